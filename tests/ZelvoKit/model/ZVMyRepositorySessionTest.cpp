/*
 * Tests a repository session that loads file previews and lets the user pick a file to attach. One
 * test checks that the first synchronisation preloads previews only for files of a conversation's
 * inbox message, and that once synchronised it preloads every file the stream brings. The other
 * tests cover picking a file: the picked file reaches the caller with a completion, and a pick of
 * which no file can be made reaches the caller as a failure. Each fixture installs its hooks
 * through the ZVFileViewServices setters and resets them in TearDown.
 */
#include "ZelvoKit/model/ZVMyRepositorySession.h"

#include "tests/ZelvoKit/model/RepositoryTestSupport.h"

#include "ZelvoKit/model/ZVFileViewServices.h"
#include "platform/foundation/Paths.h"
#include "tests/support/TestEnvironment.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

namespace {

using namespace Qt::Literals::StringLiterals;
using modeltest::streamRecord;

// Sets the session class before any sign-in, so `signIn` builds a ZVMyRepositorySession, and
// records the attachment id of each file the preload hook receives.
class ZVMyRepositorySessionTest : public modeltest::RepositoryTest {
protected:
    void SetUp() override {
        RepositoryTest::SetUp();
        // This must come before `signIn`; the dynamic cast in the test below checks that the
        // session was built from this class.
        ZVApi::setSessionClass(ZVMyRepositorySession::factory());
        ZVFileViewServices::setPreloadPreview(
            [this](const std::shared_ptr<File>& file) { preloaded_.append(file->attachmentId()); });
    }
    void TearDown() override {
        // The services are reset before the base teardown, while this fixture, which the preload
        // hook captures as `this`, still exists.
        ZVFileViewServices::reset();
        RepositoryTest::TearDown();
    }

    // Builds a stream record for a file. Its file URL is a fixed prefix followed by the attachment
    // id, so each id gives a distinct URL.
    static QJsonObject fileRecord(const QString& conversationId, int messageNr,
                                  const QString& attachmentId) {
        return streamRecord(u"file"_s, {{u"conversation_id"_s, conversationId},
                                        {u"message_nr"_s, messageNr},
                                        {u"attachment_id"_s, attachmentId},
                                        {u"file_url"_s, u"https://f/"_s + attachmentId}});
    }

    // Ids are kept in call order, so a file preloaded twice or out of order makes the list
    // comparisons fail.
    QStringList preloaded_;
};

TEST_F(ZVMyRepositorySessionTest, FirstSynchronisationPreloadsOnlyTheInboxMessagesFiles) {
    const QString email = u"anna@example.com"_s;
    const QString id = emulator.addAccount(email, u"secret"_s).accountId;
    const QString conversationId = emulator.addConversation(u"Plans"_s, {id});
    QJsonObject conversation = *emulator.conversationRecord(conversationId);
    // The inbox message is number 3, so of the two files only the one on message 3 is the inbox
    // message's.
    conversation.insert(u"inbox_message_nr"_s, 3);
    emulator.appendEvents(id, {conversation, fileRecord(conversationId, 3, u"inbox"_s),
                               fileRecord(conversationId, 2, u"older"_s)});
    const auto session = signIn(email);
    ASSERT_TRUE(std::dynamic_pointer_cast<ZVMyRepositorySession>(session));
    ASSERT_TRUE(waitForStreamEnd(session));
    // The message-2 file is in the session, so its absence from `preloaded_` comes from the
    // preload rule and not from a lost record.
    ASSERT_TRUE(session->fileFromConversation(conversationId, 2, u"older"_s));
    EXPECT_EQ(preloaded_, QStringList{u"inbox"_s});

    // Once synchronised, every file the stream brings.
    ASSERT_TRUE(deliver(session, {fileRecord(conversationId, 1, u"later"_s)}));
    // Message 1 is older than the inbox message, yet it is preloaded, because the session is
    // already synchronised when it arrives.
    EXPECT_EQ(preloaded_, (QStringList{u"inbox"_s, u"later"_s}));
}

}  // namespace

namespace {

using namespace Qt::Literals::StringLiterals;

// Uses a session that is already signed in, and resets the services after each test because the
// tests set hooks that capture locals.
class FilePickerTest : public modeltest::SignedInTest {
protected:
    void TearDown() override {
        ZVFileViewServices::reset();
        SignedInTest::TearDown();
    }
};

TEST_F(FilePickerTest, APickedFileShowsAtOnceAndReachesTheCaller) {
    // No menu hook is set yet and the callbacks are empty, so no menu comes back.
    EXPECT_FALSE(session_->pickFileWithCompletion({}, false, {}));

    std::function<void(const QUrl&)> picked;
    bool frontCamera = false;
    // The int is used only for its identity: the pick must return the pointer the hook returned.
    const auto menu = std::make_shared<int>(0);
    ZVFileViewServices::setMenuOnFilePicked(
        [&](std::function<void(const QUrl&)> onPicked, bool preferFrontCamera) {
            picked = std::move(onPicked);
            frontCamera = preferFrontCamera;
            return std::static_pointer_cast<void>(menu);
        });
    QStringList associated;
    ZVFileViewServices::setAssociateLocalUrl(
        [&](const QString& url, const QString& sha) { associated << url << sha; });

    std::shared_ptr<File> file;
    // The `true` argument must reach the hook as `preferFrontCamera`; `frontCamera` records it.
    EXPECT_EQ(session_->pickFileWithCompletion(
                  [&](std::shared_ptr<File> f) { file = f; }, true,
                  [](const QUrl&, const ZVErrorPtr&) { ADD_FAILURE() << "the pick failed"; }),
              menu);
    EXPECT_TRUE(frontCamera);
    const QString path = zvtest::makeTempDir(u"picked"_s) + u"/a.txt"_s;
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("abc");
    out.close();
    // Calling the stored callback acts as the user's choice. The file is made asynchronously, so
    // the test runs the scheduler until the completion sets `file`.
    picked(QUrl::fromLocalFile(path));
    ASSERT_TRUE(scheduler().runUntil([&] { return file != nullptr; }));
    // The associate hook receives the file's URL first and its SHA-256 second.
    EXPECT_EQ(associated, (QStringList{file->fileUrl(), file->fileSha256()}));
    EXPECT_EQ(file->fileName(), u"a.txt"_s);
}

// A pick of which no file can be made reaches the caller with the picked URL and why, a why that
// shows no path of the application's data: nothing else is handed on and no file is kept.
TEST_F(FilePickerTest, APickOfWhichNoFileCanBeMadeTellsTheCallerWhy) {
    std::function<void(const QUrl&)> picked;
    ZVFileViewServices::setMenuOnFilePicked([&](std::function<void(const QUrl&)> onPicked, bool) {
        picked = std::move(onPicked);
        return std::make_shared<int>(0);
    });
    QStringList associated;
    ZVFileViewServices::setAssociateLocalUrl(
        [&](const QString& url, const QString&) { associated << url; });
    const QString folder = zvtest::makeTempDir(u"picked"_s);
    const QString notes = folder + u"/notes.txt"_s;
    QFile out(notes);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("my notes");
    out.close();
    // A file lies where the account's copies go.
    const QString uploads =
        platform::Paths::cachesDirectory() + u'/' + session_->sessionId() + u"/Uploads"_s;
    // There are three ways a pick can fail: a directory, a path that does not exist, and a
    // readable file whose copy cannot be written.
    const struct {
        const char* name;
        QString path;
        bool blockCopies;
    } cases[] = {
        {"a folder, unreadable as a file", folder, false},
        {"gone before it was read", folder + u"/gone.txt"_s, false},
        {"read, its copy not written", notes, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.blockCopies) {
            // Replaces the account's Uploads directory with a plain file of the same name, so no
            // copy can be written there.
            QDir(uploads).removeRecursively();
            QFile blocking(uploads);
            ASSERT_TRUE(blocking.open(QIODevice::WriteOnly));
        }
        std::shared_ptr<File> file;
        QUrl failedUrl;
        ZVErrorPtr failure;
        // Each case starts its own pick, and the hook replaces `picked` with that pick's callback.
        ASSERT_TRUE(session_->pickFileWithCompletion([&](std::shared_ptr<File> f) { file = f; },
                                                     false,
                                                     [&](const QUrl& url, const ZVErrorPtr& error) {
                                                         failedUrl = url;
                                                         failure = error;
                                                     }));
        const QUrl url = QUrl::fromLocalFile(c.path);
        picked(url);
        EXPECT_TRUE(scheduler().runUntil([&] { return failure != nullptr; }));
        // The blocking file is removed before the ASSERT below, so an early return does not leave
        // it in place for the later cases.
        QFile::remove(uploads);
        EXPECT_EQ(failedUrl, url);
        ASSERT_TRUE(failure);
        const QString reason = failure->localizedDescription();
        EXPECT_FALSE(reason.isEmpty());
        // The error text must not contain the application's root directory or the temporary
        // folder.
        EXPECT_FALSE(reason.contains(platform::Paths::root())) << reason.toStdString();
        EXPECT_FALSE(reason.contains(folder)) << reason.toStdString();
        EXPECT_FALSE(file);
        EXPECT_TRUE(associated.isEmpty());
        // Looks for stored files with message number 0. A null result counts as none kept, just as
        // an empty one does.
        const auto kept = session_->repository()->fetchObjects<File>(
            QString(File::kEntityName), u"message_nr = $nr"_s, {{u"nr"_s, 0}});
        EXPECT_TRUE(!kept || kept->empty());
    }
}

}  // namespace
