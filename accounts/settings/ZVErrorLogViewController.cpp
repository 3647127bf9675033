/*
 * Provides the error-log screen, with rows to view the log, post it to support and delete it.
 * Opening the screen first appends a snapshot to the log: the app version, the session and
 * cumulative API stats, and the data model's status. The size shown on the post row therefore
 * includes that snapshot. Viewing reads the flushed log into a read-only text view. Posting copies
 * the log into a private temporary folder, turns the copy into a `File` through the session and
 * posts it to the support conversation. The folder is removed once the upload has its own copy, or
 * when making the file fails. Deleting asks for confirmation, removes the log file and leaves the
 * screen.
 */
#include "accounts/settings/ZVErrorLogViewController.h"

#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/ZelvoApi/api/ZVApiStats.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "ZelvoKit/support/text/ZVLocalization.h"
#include "accounts/ZVServiceAddresses.h"
#include "app/shell/ZVGlobals.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextView.h"
#include "toolkit/alerts/ZVAlertView.h"
#include "toolkit/dialogs/ZVButtonCell.h"
#include "toolkit/dialogs/ZVLabelCell.h"
#include "toolkit/screens/ZVViewController.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUuid>

namespace {

// Whatever the log's own file name is, the posted attachment carries this name.
const QString kPostedErrorLogName = QStringLiteral("errors.log");

// A copy of the log as it is now, in a folder of its own so that the copy keeps the log's name
// and no later post reuses it. Null, with the reason in `error`, when the log cannot be read.
// The copy goes with its own folder once the post has taken its bytes.
void removeErrorLogCopy(const QString& copy) {
    // This removes the whole per-copy folder, not only the file, so no empty folder is left
    // behind.
    QDir(QFileInfo(copy).absolutePath()).removeRecursively();
}

QString copyErrorLogNow(QString& error) {
    ZVErrorLog& log = ZVErrorLog::errorLog();
    // The log is flushed first so that lines still buffered are part of the copy.
    log.flush();
    QFile source(log.logFilePath());
    if (!source.open(QIODevice::ReadOnly)) {
        error = source.errorString();
        return {};
    }
    // The whole log is read into memory and written out in a single call.
    const QByteArray bytes = source.readAll();
    // Each copy's folder is named by a fresh UUID, so two posts never share a folder.
    const QString folder = QDir(platform::Paths::temporaryDirectory())
                               .filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
    // The log is the user's alone, and so is its copy, whatever the umask.
    if (!QDir().mkpath(folder) ||
        !QFile::setPermissions(
            folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner)) {
        error = QStringLiteral("Cannot create a folder for the copy");
        return {};
    }
    QFile copy(QDir(folder).filePath(kPostedErrorLogName));
    // `NewOnly` refuses a file that already exists. A short write counts as a failure just like an
    // open error.
    if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        copy.write(bytes) != bytes.size()) {
        error = copy.errorString();
        removeErrorLogCopy(copy.fileName());
        return {};
    }
    return copy.fileName();
}

// The data model's status: the numbers of conversations and contacts, the stream position and
// the rows of each stored entity.
QString dataModelStatusOf(const ZVRepositorySession& session) {
    QString info = QStringLiteral("Data model status:\n");
    // The counts are cast to `long` to match `%ld`.
    info += platform::format(u"Conversations: %ld, contacts: %ld\n",
                             static_cast<long>(session.conversations().size()),
                             static_cast<long>(session.contacts().size()));
    info += platform::format(u"Event horizon: %ld\n\n", static_cast<long>(session.eventHorizon()));
    // Without a repository, the status holds only the counts and the event horizon.
    if (const auto& repository = session.repository()) {
        info += repository->techInfo();
    }
    return info;
}

}  // namespace

// This joins the short version and the build with a dot: "2.3" and "145" give "2.3.145".
QString ZVErrorLogViewController::appVersion() {
    const auto& application = platform::Application::shared();
    return platform::format(u"%@.%@", application.shortVersion(), application.buildVersion());
}

// This gives an empty string when the log cannot be opened, and it decodes the bytes as UTF-8.
QString ZVErrorLogViewController::logText() {
    ZVErrorLog& log = ZVErrorLog::errorLog();
    log.flush();
    QFile file(log.logFilePath());
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

ZVErrorLogViewController::ZVErrorLogViewController(std::shared_ptr<ZVRepositorySession> session)
    : session_(std::move(session)) {
    setTitle(kTitle);
    // The snapshot is written before the post row reads the log's size, so that size counts the
    // snapshot's lines.
    writeSnapshot();

    viewCell_ = std::make_shared<ZVLabelCell>();
    viewCell_->setLabelText(QStringLiteral("View"));
    viewCell_->setDetailStyle(true);
    viewCell_->setBeginsGroup(true);
    postCell_ = std::make_shared<ZVLabelCell>();
    postCell_->setLabelText(QStringLiteral("Post to support"));
    postCell_->setDetailText(ZVLocalization::formatFileSize(ZVErrorLog::errorLog().logFileSize()));
    postCell_->setEndsGroup(true);
    deleteLog_ =
        std::make_shared<ZVButtonCell>(QStringLiteral("Delete error log"), kDeleteButtonStyle);
    deleteLog_->button()->addTarget(platform::Control::TouchUpInside,
                                    [this](platform::Control&) { deleteLog(); });
    addCells({viewCell_, postCell_, deleteLog_});
}

ZVErrorLogViewController::~ZVErrorLogViewController() = default;

void ZVErrorLogViewController::writeSnapshot() {
    ZVErrorLog& log = ZVErrorLog::errorLog();
    ZVApi& api = ZVApi::api();
    const auto statsText = [](const std::shared_ptr<ZVApiStats>& stats) {
        // When either stats object is null, the description of a default `ZVApiStats` takes its
        // place, so both sections are always written.
        return stats ? stats->description() : ZVApiStats().description();
    };
    log.logMessage(platform::format(u"App version: %@", appVersion()));
    log.logMessage(platform::format(u"Session stats:\n%@\n", statsText(api.sessionStats())));
    log.logMessage(platform::format(u"Cumulative stats:\n%@\n", statsText(api.cumulativeStats())));
    // `session_` is dereferenced here, so the constructor needs a non-null session.
    log.logMessage(dataModelStatusOf(*session_));
    log.flush();
}

void ZVErrorLogViewController::viewLog() {
    auto screen = make<ZVViewController>();
    screen->setTitle(kTitle);
    auto text = std::make_shared<platform::TextView>();
    text->setEditable(false);
    // The text is read once, at push time; lines logged later do not appear until the screen is
    // opened again.
    text->setText(logText());
    screen->setView(text);
    // Without a navigation controller the view is built but never shown.
    if (auto* navigation = navigationController()) {
        navigation->pushViewController(screen, true);
    }
}

void ZVErrorLogViewController::postLog() {
    QString reason;
    const QString copy = copyErrorLogNow(reason);
    if (copy.isNull()) {
        ZVAlertView::showError(*ZVError::errorWithCode(
            ZVError::LocalTransferFailed, {{QString(ZVError::ErrorMessageKey), reason}}));
        return;
    }
    // The session is held weakly inside the callback. If it is gone by then, nothing is posted,
    // and the copy is still removed once the file is copied.
    const std::weak_ptr<ZVRepositorySession> weakSession = session_;
    session_->fileWithLocalUrl(
        QUrl::fromLocalFile(copy),
        [weakSession, copy](const std::shared_ptr<File>& file) {
            // A large log is copied among the uploads on a worker: its copy here goes once that
            // copy is whole.
            file->whenCopied([copy] { removeErrorLogCopy(copy); });
            const auto session = weakSession.lock();
            const auto conversation =
                session ? session->conversationFromId(ZVServiceAddresses::shared().support)
                        : nullptr;
            // Without a support conversation, the file is made but not posted.
            if (!conversation) {
                return;
            }
            // The message carries no text, only the log file.
            conversation->postMessage(QString(), QString(), {file});
            if (auto* globals = ZVGlobals::globals()) {
                // This switches the current conversation to support, so the posted log is what the
                // user sees next.
                globals->setConversationId(conversation->conversationId());
            }
        },
        [copy](const ZVErrorPtr& error) {
            // No file was made, so nothing else will remove the copy; it is removed here.
            removeErrorLogCopy(copy);
            if (error) {
                ZVAlertView::showError(*error);
            }
        });
}

void ZVErrorLogViewController::deleteLog() {
    const std::weak_ptr<ZVViewController> weak = weakSelf();
    ZVAlertView::showConfirmationWithTitle(
        QStringLiteral("Zelvo"), QStringLiteral("Delete error log?"), QStringLiteral("Delete"),
        [weak] {
            // The log is deleted even if the screen has gone by the time the user confirms; only
            // the pop depends on the screen.
            ZVErrorLog::errorLog().deleteLogFile();
            const auto self = weak.lock();
            if (auto* navigation = self ? self->navigationController() : nullptr) {
                navigation->popViewControllerAnimated(true);
            }
        });
}

// The base class handles the row first. Only cell entries are compared, and any other entry kind
// is ignored. The delete button acts through its own target, not through row selection.
void ZVErrorLogViewController::didSelectRow(int row) {
    ZVDialogCells::didSelectRow(row);
    const auto source = cellSourceForRow(row);
    const auto* cell =
        source ? std::get_if<std::shared_ptr<ZVDialogCell>>(&source->entry) : nullptr;
    if (!cell) {
        return;
    }
    if (*cell == viewCell_) {
        viewLog();
    } else if (*cell == postCell_) {
        postLog();
    }
}
