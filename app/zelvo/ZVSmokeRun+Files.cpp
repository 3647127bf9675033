// The smoke run's files: a picture posted with a text and a file posted alone, each drawn under
// its message for the sender and, where a second account is signed in, for the other member.
#include "app/zelvo/ZVSmokeRun.h"

#include "MessageFlow/rows/ZVConversationCells.h"
#include "MessageFlow/rows/cells/ZVMessageCell.h"
#include "MessageFlow/screen/ZVConversationViewController.h"
#include "MessageFlow/views/ZVBaseMessageView.h"
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "app/shell/ZVGlobals.h"
#include "files/views/ZVFileView.h"
#include "platform/ui/table/TableView.h"
#include "toolkit/tables/ZVTableView.h"

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtGui/QImage>
#include <QtGui/QPainter>

using namespace Qt::StringLiterals;

namespace {

// The picture's size in pixels; its top-left quarter, 48 by 32, gets the second colour.
constexpr QSize kPictureSize{96, 64};

// Fills the picture with one colour, paints its top-left quarter another, and returns it
// PNG-encoded in a byte array through a QBuffer, without touching disk.
QByteArray smokePicture() {
    QImage image(kPictureSize, QImage::Format_RGB32);
    image.fill(QColor(0x2e, 0x7d, 0x32));
    QPainter painter(&image);
    painter.fillRect(QRect(QPoint(), kPictureSize / 2), QColor(0xff, 0xb3, 0x00));
    painter.end();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

}  // namespace

// Queues posting the two files, then checking that the sender's screen draws them. The check saves
// its window picture under the suffix -files.
void ZVSmokeRun::addFileSteps() {
    then(u"the picture and the file could not be attached"_s, [this] { return postFiles(); });
    then(u"the picture and the file were not drawn under their messages in time"_s,
         [this] { return filesDrawn(u"the sender"_s, u"-files"_s); });
}

// Returns false while there is no session or conversation yet. Ends the run with code 1 through
// finish when either file cannot be created.
bool ZVSmokeRun::postFiles() {
    const auto session = globals_.session();
    const auto conversation = session ? session->conversationFromId(conversationId_) : nullptr;
    if (!conversation) {
        return false;
    }
    // The millisecond stamp keeps each run's names apart, such as smoke-123.png and smoke-123.txt.
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch());
    const QString picture = u"smoke-%1.png"_s.arg(stamp);
    const QString notes = u"smoke-%1.txt"_s.arg(stamp);
    const auto pictureFile = session->fileWithData(smokePicture(), picture);
    const auto notesFile = session->fileWithData("What the smoke run attached.\n", notes);
    if (!pictureFile || !notesFile) {
        finish(1, u"the picture and the file could not be written for their upload"_s);
        return false;
    }
    // As the composer hands them over: a picture with a text, a file alone.
    conversation->postMessage(u"Smoke picture "_s + stamp, QString(), {pictureFile});
    conversation->postMessage(QString(), QString(), {notesFile});
    // Recorded by name, because filesDrawn matches file views against these names.
    sentFiles_ = {picture, notes};
    return true;
}

// Looks through the visible message rows for file views naming each sent file. Once every name is
// found, it logs the message numbers and saves a window picture. Otherwise it scrolls to the
// bottom and returns false for another try.
bool ZVSmokeRun::filesDrawn(const QString& who, const QString& shotSuffix) {
    ZVConversationViewController* screen = conversationScreen(conversationId_);
    if (!screen || !settled()) {
        return false;
    }
    // A working copy that each found view removes its name from, so a name already found is
    // skipped in later rows.
    QStringList missing = sentFiles_;
    QStringList numbers;
    for (const auto& cell : screen->cells()->tableView()->visibleCells()) {
        auto* row = dynamic_cast<ZVMessageCell*>(cell.get());
        const auto message = row ? row->message() : nullptr;
        auto* view = row ? dynamic_cast<ZVBaseMessageView*>(row->messageView().get()) : nullptr;
        // Pending messages are skipped, so only rows of stored messages count.
        if (!message || message->isPending() || !view) {
            continue;
        }
        for (const auto& fileView : view->fileViews()) {
            const auto& file = fileView ? fileView->file() : nullptr;
            // Drawn: in the row, on screen, with room.
            if (!file || fileView->isHidden() || !fileView->window() ||
                fileView->bounds().isEmpty() || !missing.contains(file->fileName())) {
                continue;
            }
            missing.removeAll(file->fileName());
            numbers.append(QString::number(message->messageNr()));
        }
    }
    // A one-point rect at the content's last line scrolls to the very bottom, without animation.
    if (!missing.isEmpty()) {
        // Unread messages open at the first of them: the newest are further down, where a user
        // scrolls to.
        const auto& table = screen->cells()->tableView();
        table->scrollRectToVisible(QRectF(0, table->contentSize().height() - 1, 1, 1), false);
        return false;
    }
    // numbers has one entry per found file in row order; files in messages 5 and 6 read as "5 and
    // 6".
    step(u"files: %1 drawn under messages %2 for %3, saved to %4"_s.arg(
        sentFiles_.join(u" and "_s), numbers.join(u" and "_s), who, saveWindow(shotSuffix)));
    return true;
}

// Adds steps only when another signed-in repository session also knows this conversation. With
// several such sessions, the last one found is used.
void ZVSmokeRun::addOtherAccountSteps() {
    std::shared_ptr<ZVApiSession> other;
    for (const auto& session : ZVApi::api().sessions()) {
        const auto repository = std::dynamic_pointer_cast<ZVRepositorySession>(session);
        if (session != globals_.session() && repository &&
            repository->conversationFromId(conversationId_)) {
            other = session;
        }
    }
    if (!other) {
        return;
    }
    // Held weakly: if that account signs out before the step runs, lock yields null and the run
    // ends with code 1.
    const std::weak_ptr<ZVApiSession> weak = other;
    then(u"the other account did not become the active one"_s, [this, weak] {
        const auto session = weak.lock();
        if (!session) {
            finish(1, u"the other account was signed out"_s);
            return false;
        }
        // Asks for the switch and returns false. The step passes only once the other session is
        // active and the screens have settled.
        if (globals_.session() != session) {
            ZVApi::api().setActiveSession(session);
            return false;
        }
        return settled();
    });
    // Reopens the conversation under the other account. The check after it saves under
    // -files-other.
    thenOpen(conversationId_, false);
    then(u"the other account's conversation did not draw the picture and the file"_s,
         [this] { return filesDrawn(u"the other account"_s, u"-files-other"_s); });
}
