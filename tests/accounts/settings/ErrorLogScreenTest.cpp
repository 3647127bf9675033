/*
 * Tests the error log screen. Each opening writes a snapshot of four entries to the log: app
 * version, session stats, cumulative stats and data model status. Viewing shows the log in a
 * read-only text view, with bytes that are not UTF-8 replaced. Posting uploads the log as it was
 * at the tap, named errors.log, to a conversation that includes support, reading from a private
 * temporary folder that is removed afterwards. An unreadable log shows an error and posts nothing,
 * and deleting asks first. SetUp fixes the version strings and deletes the log, so each test
 * starts from a known log.
 */
#include "accounts/settings/ZVErrorLogViewController.h"

#include "tests/accounts/settings/SettingsTestSupport.h"

#include "ZelvoKit/ZelvoApi/api/ZVApiStats.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "ZelvoKit/support/media/ZVFileURLRepresentation.h"
#include "ZelvoKit/support/text/ZVLocalization.h"
#include "accounts/ZVServiceAddresses.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Paths.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextView.h"
#include "tests/support/FileModes.h"
#include "toolkit/dialogs/ZVButtonCell.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>

using namespace Qt::StringLiterals;

namespace settingstest {
namespace {

class ErrorLogScreenTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // These two values make the snapshot's first entry read "App version: 1.2.345".
        platform::Application::shared().setShortVersion(u"1.2"_s);
        platform::Application::shared().setBuildVersion(u"345"_s);
        ZVErrorLog::errorLog().deleteLogFile();
    }
    std::shared_ptr<ZVErrorLogViewController> open() {
        auto screen = platform::ViewController::make<ZVErrorLogViewController>(session);
        push(screen);
        return screen;
    }
    // The snapshot's entries in the log, by their first line, in order: screens write other
    // lines between them.
    static QStringList snapshotEntries() {
        // A match is three whitespace-free tokens and one of the four heads, and the head is
        // captured. For example, "a b c Session stats:" yields "Session stats:".
        static const QRegularExpression entry(
            u"^\\S+ \\S+ \\S+ (App version: .*|Session stats:|Cumulative stats:|Data model status:)$"_s);
        QStringList heads;
        for (const QString& line : ZVErrorLogViewController::logText().split(u'\n')) {
            if (const auto match = entry.match(line); match.hasMatch()) {
                heads << match.captured(1);
            }
        }
        return heads;
    }
    // Posted messages are the recorded requests whose path starts with message/store/, kept in
    // recording order.
    QList<zvemu::RecordedRequest> messagesPosted() const {
        QList<zvemu::RecordedRequest> posted;
        for (const auto& request : emulator.requests()) {
            if (request.path.startsWith(u"message/store/"_s)) {
                posted << request;
            }
        }
        return posted;
    }
};

TEST_F(ErrorLogScreenTest, EveryOpeningWritesTheSnapshotInOrder) {
    const QStringList snapshot{u"App version: 1.2.345"_s, u"Session stats:"_s,
                               u"Cumulative stats:"_s, u"Data model status:"_s};
    // The size is read before the push.
    auto screen = platform::ViewController::make<ZVErrorLogViewController>(session);
    // The size shown is the log's after the snapshot.
    EXPECT_EQ(screen->postCell()->detailText(),
              ZVLocalization::formatFileSize(ZVErrorLog::errorLog().logFileSize()));
    push(screen);
    EXPECT_EQ(snapshotEntries(), snapshot) << ZVErrorLogViewController::logText().toStdString();
    const QString text = ZVErrorLogViewController::logText();
    EXPECT_TRUE(text.contains(api().sessionStats()->description()));
    // The data model entry includes the session's conversation and contact counts.
    EXPECT_TRUE(text.contains(platform::format(u"Conversations: %ld, contacts: %ld\n",
                                               long(session->conversations().size()),
                                               long(session->contacts().size()))));
    EXPECT_TRUE(screen->viewCell()->detailStyle());

    navigation()->popViewControllerAnimated(false);
    screen = open();
    // Popping and opening again appends a second snapshot, so the four heads appear twice in
    // order.
    EXPECT_EQ(snapshotEntries(), snapshot + snapshot);
}

TEST_F(ErrorLogScreenTest, ALogThatIsNoUtf8IsShownLossily) {
    ZVErrorLog::errorLog().logMessage(u"before"_s);
    // Flushing first puts "before" in the file ahead of the bytes appended below.
    ZVErrorLog::errorLog().flush();
    {
        QFile file(ZVErrorLog::errorLog().logFilePath());
        ASSERT_TRUE(file.open(QIODevice::Append));
        // 0xff and 0xfe are not valid UTF-8, so each must be shown as U+FFFD.
        file.write("broken \xff\xfe bytes\n");
    }
    const auto screen = open();
    // Tapping the view row pushes the log view, and settle lets the push finish.
    tapRow(screen->viewCell());
    settle();
    const auto shown = std::dynamic_pointer_cast<platform::TextView>(top()->view());
    ASSERT_TRUE(shown);
    EXPECT_EQ(top()->title(), u"Error log"_s);
    EXPECT_FALSE(shown->isEditable());
    EXPECT_TRUE(shown->text().contains(u"before"_s));
    EXPECT_TRUE(shown->text().contains(u"broken \uFFFD\uFFFD bytes"_s));
    EXPECT_TRUE(shown->text().contains(u"App version: 1.2.345"_s));
}

TEST_F(ErrorLogScreenTest, PostingSendsTheLogAsItWasToTheSupportConversation) {
    const QString supportId = account(ZVServiceAddresses::shared().support);
    ZVLogError(u"the line support needs");
    const auto screen = open();
    // The bytes at the moment of posting are what the attachment must equal.
    const QByteArray atPost = ZVErrorLogViewController::logText().toUtf8();
    tapRow(screen->postCell());
    // What happens after the post changes nothing of what is sent.
    ZVLogError(u"a line written later");
    ZVErrorLog::errorLog().deleteLogFile();

    ASSERT_TRUE(waitUntil([&] { return !messagesPosted().isEmpty(); }));
    ASSERT_FALSE(pagesOpened.empty());
    // The message went to a conversation of the user and support, which was opened.
    const QString posted = messagesPosted().front().path.section(u'/', 2);
    const auto record = emulator.conversationRecord(posted);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->value(u"members"_s).toArray().contains(QJsonValue(supportId)));
    const auto uploads = emulator.requests(u"file/upload"_s);
    ASSERT_EQ(uploads.size(), 1);
    ASSERT_EQ(messagesPosted().size(), 1);
    const QJsonObject body = messagesPosted().front().body;
    // The post has no text and exactly one attachment.
    EXPECT_TRUE(body.value(u"message"_s).toString().isEmpty());
    const QJsonArray attachments = body.value(u"attachments"_s).toArray();
    ASSERT_EQ(attachments.size(), 1);
    const auto stored = emulator.storedFile(attachments.first().toString());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->data, atPost);
    EXPECT_EQ(stored->name, u"errors.log"_s);
}

// The copy that the post reads is the user's alone, whatever the umask, and it is gone once the
// post has taken its bytes. A large log is read on a worker, so the copy is seen meanwhile.
TEST_F(ErrorLogScreenTest, ThePostedCopyIsTheUsersAloneAndGoesWhenThePostHasIt) {
    account(ZVServiceAddresses::shared().support);
    // With umask 0, default modes would be open to all, so 0700 and 0600 below can only come from
    // the code setting them.
    const zvtest::ScopedUmask anyMode(0);
    // One entry of kLargeFileBytes characters makes the log large.
    ZVLogError(u"%@", QString(int(ZVFileURLRepresentation::kLargeFileBytes), u'x'));
    const auto screen = open();
    const QDir temporary(platform::Paths::temporaryDirectory());
    // Directories present before the tap are removed from the later listing, leaving exactly the
    // one folder the post made.
    const QStringList before = temporary.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    tapRow(screen->postCell());
    QStringList made = temporary.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& name : before) {
        made.removeAll(name);
    }
    ASSERT_EQ(made.size(), 1);
    const QString folder = temporary.filePath(made.front());
    EXPECT_EQ(zvtest::fileMode(folder), 0700u);
    EXPECT_EQ(zvtest::fileMode(QDir(folder).filePath(u"errors.log"_s)), 0600u);

    ASSERT_TRUE(waitUntil([&] { return !messagesPosted().isEmpty(); }));
    // Once the message is posted, the whole folder is gone.
    EXPECT_FALSE(QFile::exists(folder));
}

TEST_F(ErrorLogScreenTest, AnUnreadableLogShowsTheErrorAndPostsNothing) {
    const auto screen = open();
    // Where the log was, something no one reads as a file.
    const QString path = ZVErrorLog::errorLog().logFilePath();
    // Replaces the log file with a directory of the same name.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkdir(path));
    tapRow(screen->postCell());
    ASSERT_TRUE(card());
    EXPECT_EQ(card()->title(), u"Request failed"_s);
    // Removes the directory, then lets deferred work run, to show nothing was opened, uploaded or
    // posted.
    QDir().rmdir(path);
    scheduler().advance(2);
    EXPECT_TRUE(pagesOpened.empty());
    EXPECT_EQ(emulator.requestCount(u"file/upload"_s), 0);
    EXPECT_TRUE(messagesPosted().isEmpty());
}

TEST_F(ErrorLogScreenTest, DeletingAsksFirst) {
    const auto screen = open();
    const qint64 size = ZVErrorLog::errorLog().logFileSize();
    // Opening wrote the snapshot, so the log is not empty.
    ASSERT_GT(size, 0);
    screen->deleteLogCell()->button()->sendActionsForEvents(platform::Control::TouchUpInside);
    ASSERT_TRUE(card());
    EXPECT_EQ(card()->title(), u"Zelvo"_s);
    EXPECT_EQ(card()->message(), u"Delete error log?"_s);
    // Cancel leaves both the log size and the screen as they were.
    ASSERT_TRUE(tapCardButton(u"Cancel"_s));
    EXPECT_EQ(ZVErrorLog::errorLog().logFileSize(), size);
    EXPECT_EQ(top(), screen);

    screen->deleteLogCell()->button()->sendActionsForEvents(platform::Control::TouchUpInside);
    ASSERT_TRUE(tapCardButton(u"Delete"_s));
    // Deleting drops the snapshot entries, shrinks the log and leaves the screen.
    EXPECT_TRUE(snapshotEntries().isEmpty());
    EXPECT_LT(ZVErrorLog::errorLog().logFileSize(), size);
    EXPECT_NE(top(), screen);
}

}  // namespace
}  // namespace settingstest
