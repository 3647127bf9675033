#include "tests/app/ShellTestSupport.h"

#include "tests/support/TestEnvironment.h"

#include "ZelvoKit/model/Contact.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "ZelvoKit/support/log/ZVStandardErrorPipe.h"
#include "app/shell/ZVAppURLHandler.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/SharedState.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/controllers/popover/PopoverHostView.h"
#include "platform/ui/standins/AlertController.h"
#include "platform/ui/view/Window.h"
#include "toolkit/alerts/ZVAlertView.h"
#include "toolkit/alerts/ZVAlertViewManager.h"
#include "toolkit/richtext/ZVRichText.h"
#include "toolkit/style/RichTextAttributes.h"
#include "toolkit/style/ZVTextStyles.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>

#include <algorithm>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace shelltest {
namespace {

// The request path whose count and last body show whether a link caused a join, and with which
// key.
const QString kJoin = u"conversation/autojoin"_s;

// Records what reaches the inbox.
class RecordingInbox : public ZVInboxScreen {
public:
    // pending refers to the fixture's pendingFile, so the file outlives the inbox's view of it
    // until TearDown resets it.
    explicit RecordingInbox(std::unique_ptr<ZVInboxScreen> inner, std::shared_ptr<File>& pending)
        : inner_(std::move(inner)), pending_(pending) {}
    std::shared_ptr<platform::ViewController> viewController() override {
        return inner_->viewController();
    }
    // Only the view controller reaches the wrapped inbox; the other calls are dropped, apart from
    // the pending file, which is captured.
    void setSession(const std::shared_ptr<ZVRepositorySession>&) override {}
    void setPendingFile(const std::shared_ptr<File>& file) override { pending_ = file; }
    void updateUnreadCount() override {}
    void releaseObservers() override {}

private:
    std::unique_ptr<ZVInboxScreen> inner_;
    std::shared_ptr<File>& pending_;
};

class ZVAppURLHandlerTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        const ZVAppServices defaults = ZVAppServices::shared();
        // Taken after ShellTest::SetUp, so the wrapped inbox comes from the services as the base
        // fixture left them.
        ZVAppServices::shared().makeInbox = [this, defaults] {
            return std::make_unique<RecordingInbox>(defaults.inbox(), pendingFile);
        };
        ZVAppServices::shared().showContactProfile = [this](const auto& contact, auto*) {
            // A null contact is recorded as an empty string, so a call with no contact still shows
            // in profiles.
            profiles << (contact ? contact->accountId() : QString());
        };
        // Returns true without starting anything, so links handed to the desktop are only
        // recorded.
        ZVAppURLHandler::setSystemOpener([this](const QString& url) {
            system << url;
            return true;
        });
        // Launched last, so the delegate is made with the replaced services and opener.
        launch();
    }
    void TearDown() override {
        // Before its account's store goes.
        pendingFile.reset();
        // Cleared so that later tests do not call a lambda holding this fixture's pointer.
        ZVAppURLHandler::setSystemOpener(nullptr);
        ShellTest::TearDown();
    }
    static bool open(const QString& url) { return ZVURLHandler::handler().handle(url); }
    // Waits for the calls-th join request and returns the key of the latest one, or nullopt on
    // timeout. nullopt compares unequal to any key, so a missing join fails the EXPECT_EQ.
    // Example: after two joins, joinKeyAsked(2) gives the second key.
    std::optional<QString> joinKeyAsked(int calls) {
        if (!scheduler().runUntil([&] { return emulator.requestCount(kJoin) >= calls; })) {
            return std::nullopt;
        }
        return emulator.lastRequest(kJoin)->body.value(u"conv_url_key"_s).toString();
    }
    static QString alertTitle() {
        const auto alert = ZVAlertViewManager::alertViewManager().currentAlertView();
        return alert ? alert->title() : QString();
    }

    QStringList system;
    QStringList profiles;
    std::shared_ptr<File> pendingFile;
};

TEST_F(ZVAppURLHandlerTest, SignedOutOnlyAConfirmationLinkWorks) {
    const QString id = account(kAnna);
    // Signed out, conversation and profile links are refused before any profile is shown or any
    // join is sent.
    EXPECT_FALSE(open(u"zelvo:"_s + ZVURLHandler::urlEncodeUUID(id)));
    EXPECT_FALSE(open(u"zelvo:?profile&account_id="_s + id));
    EXPECT_TRUE(profiles.isEmpty());
    EXPECT_EQ(emulator.requestCount(kJoin), 0);

    // The e-mailed link signs the account in.
    emulator.updateAccount(
        id, [](zvemu::Account& account) { account.notificationId = u"confirm-0451"_s; });
    // The link's notification_id matches the one just set on the account, which is how the service
    // finds whom to sign in.
    EXPECT_TRUE(open(u"zelvo:?confirm&notification_id=confirm-0451"_s));
    ASSERT_TRUE(scheduler().runUntil([&] { return globals().isLoggedIn(); }));
    ASSERT_TRUE(globals().session());
    EXPECT_EQ(globals().session()->sessionId(), id);
}

TEST_F(ZVAppURLHandlerTest, ConversationLinksOpenOrJoin) {
    const auto anna = signIn(kAnna);
    ASSERT_TRUE(anna);
    ASSERT_TRUE(waitForStreamEnd(anna));
    // Anna is a member only of "member". Appending both records to her stream makes both
    // conversations known locally before any link is opened.
    const QString member = emulator.addConversation(u"member"_s, {account(kAnna)});
    const QString left = emulator.addConversation(u"left"_s, {account(kBen)});
    for (const QString& id : {member, left}) {
        emulator.appendEvent(account(kAnna), *emulator.conversationRecord(id));
    }
    ASSERT_TRUE(waitForStreamEnd(anna));

    // A conversation she belongs to opens at once and returns true, with no join.
    EXPECT_TRUE(open(u"zelvo:"_s + ZVURLHandler::urlEncodeUUID(member)));
    EXPECT_EQ(globals().conversationId(), member);
    EXPECT_EQ(emulator.requestCount(kJoin), 0);

    // Known here but left: opened, and joined by the link's key.
    const QString leftKey = ZVURLHandler::urlEncodeUUID(left);
    // Returns false even though the conversation opens; the join goes on asynchronously, so its
    // key is waited for.
    EXPECT_FALSE(open(u"zelvo://"_s + leftKey));
    EXPECT_EQ(globals().conversationId(), left);
    EXPECT_EQ(joinKeyAsked(1), leftKey);

    // Not known here: the key goes as written, case and all.
    const QString other =
        emulator.addConversation(u"other"_s, {account(kBen)}, u"Key_Mixed-Case"_s);
    EXPECT_FALSE(open(u"zelvo://Key_Mixed-Case"_s));
    EXPECT_EQ(joinKeyAsked(2), u"Key_Mixed-Case"_s);
    // Joined: the conversation the service names opens.
    EXPECT_TRUE(scheduler().runUntil([&] { return globals().conversationId() == other; }));

    // A refused join is shown.
    EXPECT_FALSE(open(u"zelvo:NoSuchKey"_s));
    EXPECT_EQ(joinKeyAsked(3), u"NoSuchKey"_s);
    // The refusal arrives asynchronously, so the test waits for any alert before checking its
    // title.
    ASSERT_TRUE(scheduler().runUntil([&] { return !alertTitle().isEmpty(); }));
    EXPECT_EQ(alertTitle(), u"Unable to join"_s);
}

TEST_F(ZVAppURLHandlerTest, ProfilesPhonesFilesAndTheRest) {
    const auto anna = signIn(kAnna);
    ASSERT_TRUE(anna);
    const QString ben = account(kBen);
    EXPECT_TRUE(open(u"zelvo:?profile&account_id="_s + ben));
    EXPECT_EQ(profiles, QStringList{ben});
    // A profile link without account_id is refused, and profiles stays at Ben alone.
    EXPECT_FALSE(open(u"zelvo:?profile"_s));

    // A phone link goes neither to the system nor dials: it asks in an alert that shows the number
    // as written.
    EXPECT_TRUE(open(u"tel://+1(555)#2"_s));
    EXPECT_EQ(alertTitle(), u"Call"_s);
    EXPECT_EQ(ZVAlertViewManager::alertViewManager().currentAlertView()->message(), u"+1(555)#2"_s);
    EXPECT_TRUE(system.isEmpty()) << "a call waits for the user's yes";

    for (const QString& url : {u"https://example.com/a"_s, u"mailto:a@b.c"_s}) {
        EXPECT_TRUE(open(url));
    }
    // Web and mail links go to the system opener in the order they were opened.
    EXPECT_EQ(system, (QStringList{u"https://example.com/a"_s, u"mailto:a@b.c"_s}));

    // A document handed over by the desktop becomes the inbox's pending file, not sent yet.
    const QString path = zvtest::makeTempDir() + u"/notes.txt"_s;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("notes");
    file.close();
    // OpenUrlEvent marks the link as coming from the desktop rather than from a link inside the
    // app.
    EXPECT_TRUE(ZVURLHandler::handler().handle(QUrl::fromLocalFile(path).toString(),
                                               ZVURLHandler::Source::OpenUrlEvent));
    // The pending file is set asynchronously, and no upload request reaches the service.
    ASSERT_TRUE(scheduler().runUntil([&] { return pendingFile != nullptr; }));
    EXPECT_EQ(pendingFile->fileName(), u"notes.txt"_s);
    EXPECT_EQ(emulator.requestCount(u"file/upload"_s), 0);
}

// A web link held where a text draws it in a tablet's window: the application's "Copy" and "Open
// in Browser" come in a popover whose arrow points at the link, not at a corner of the window.
class HeldLinkTest : public ShellTest {};

TEST_F(HeldLinkTest, OnATabletTheShareMenuPointsAtTheLinkHeld) {
    launch();
    const auto window = platform::Window::make(platform::DeviceProfile::tablet());
    const auto screen = platform::ViewController::make();
    window->setRootViewController(screen);
    // The Link and ZVLinkIndexAttributeName attributes make the run a link, so highlightFrame
    // gives its rectangle.
    platform::TextAttributes attributes = ZVTextStyles::attributesForStyle(0);
    attributes.insert(platform::TextAttribute::Link, u"https://example.com/plan"_s);
    attributes.insert(ZVLinkIndexAttributeName, 1);
    const auto text = platform::View::make<ZVRichText>();
    text->setFrame(QRectF(300, 400, 300, 60));
    text->setAttributedText(platform::AttributedString(u"the plan"_s, attributes));
    screen->view()->addSubview(text);
    window->updateNow();
    // Converted to window coordinates, in which touches are sent and the popover frame is
    // compared.
    const QRectF link = text->convertRectTo(text->highlightFrame(), nullptr);
    ASSERT_FALSE(link.isEmpty());

    window->sendTouch(1, platform::TouchPhase::Began, link.center());
    // Holding for kMenuDelay before lifting makes the touch a long press, which opens the menu.
    scheduler().advance(ZVRichText::kMenuDelay);
    window->sendTouch(1, platform::TouchPhase::Ended, link.center());
    scheduler().advance(1);
    ASSERT_TRUE(text->menuShowing());
    const auto sheet =
        std::dynamic_pointer_cast<platform::AlertController>(screen->presentedViewController());
    ASSERT_TRUE(sheet);
    ASSERT_TRUE(sheet->isPopover());
    QStringList titles;
    for (const auto& action : sheet->actions()) {
        titles << action->title();
    }
    EXPECT_EQ(titles, (QStringList{u"Copy"_s, u"Open in Browser"_s, u"Cancel"_s}));
    std::shared_ptr<platform::PopoverHostView> host;
    // The last PopoverHostView among the window's subviews is kept.
    for (const auto& layer : window->subviews()) {
        if (const auto found = std::dynamic_pointer_cast<platform::PopoverHostView>(layer)) {
            host = found;
        }
    }
    ASSERT_TRUE(host);
    // Below the link, the arrow's tip at the middle of the link's lower edge.
    const platform::PopoverPlacement& placed = host->placement();
    ASSERT_EQ(placed.arrowDirection, platform::PopoverArrowDirection::Up);
    // Within half a point: the popover's top meets the link's bottom, and the arrow's tip is at
    // the link's middle.
    EXPECT_NEAR(placed.frame.top(), link.bottom(), 0.5);
    EXPECT_NEAR(placed.frame.left() + placed.arrowOffset, link.center().x(), 0.5);
    // Index 2 is "Cancel"; choosing it must close the menu.
    ASSERT_TRUE(sheet->chooseAction(2));
    scheduler().advance(1);
    EXPECT_FALSE(text->menuShowing());
}

// Names read by both the parent test and the child run, passed through the child's environment.
const char* const kOpenerFolderVariable = "ZV_OPENER_FOLDER";
const char* const kClientEndingVariable = "ZV_CLIENT_ENDING";
const QString kOpenedLink = u"https://example.com/a?b=c"_s;

// Stands in for the desktop's opener: tells the client it has started, waits until told that the
// client has gone, then writes to its standard error and tells how that went.
const char kOpenerScript[] = R"(#!/bin/sh
folder=$ZV_OPENER_FOLDER
echo started > "$folder/started"
read -r _ < "$folder/quit"
( echo "a late line about $1" >&2 )
echo $? > "$folder/status"
)";

// The line the FIFO at `path` is given, or an empty one when none comes within the limit.
QByteArray readFifo(const QString& path) {
    // 30 s; a FIFO opened non-blocking for reading does not wait for a writer, so poll alone
    // bounds the wait.
    constexpr int kLimitMs = 30000;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK);
    QByteArray line;
    pollfd ready{fd, POLLIN, 0};
    if (fd >= 0 && ::poll(&ready, 1, kLimitMs) == 1) {
        char buffer[64];
        // A failed read returns -1, which max turns into an empty line; the line is trimmed, so
        // "started\n" compares equal to "started".
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        line = QByteArray(buffer, std::max<ssize_t>(count, 0)).trimmed();
    }
    ::close(fd);
    return line;
}

// A program the client starts for a link (here a browser's opener) outlives the client, however
// the client ends, and keeps the standard error the client was started with.
TEST(ZVAppURLHandlerProgramTest, AProgramOpenedForALinkOutlivesTheClient) {
    // The same checks run for a normal return and for SIGKILL, each in a fresh folder.
    for (const char* ending : {"quits", "is killed"}) {
        SCOPED_TRACE(ending);
        const QString folder = zvtest::makeTempDir(u"opener"_s);
        QDir().mkpath(folder + u"/bin"_s);
        QFile opener(folder + u"/bin/xdg-open"_s);
        ASSERT_TRUE(opener.open(QIODevice::WriteOnly));
        opener.write(kOpenerScript);
        opener.close();
        // Owner execute permission lets the client run the script as xdg-open.
        opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The script writes "started", blocks reading "quit", then writes its exit status to
        // "status".
        for (const char* fifo : {"started", "quit", "status"}) {
            ASSERT_EQ(::mkfifo(QFile::encodeName(folder + u'/' + QLatin1String(fifo)), 0600), 0);
        }

        QProcess client;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Prepending the folder's bin puts the script ahead of any real xdg-open.
        environment.insert(u"PATH"_s, folder + u"/bin:"_s + environment.value(u"PATH"_s));
        environment.insert(QString::fromLatin1(kOpenerFolderVariable), folder);
        environment.insert(QString::fromLatin1(kClientEndingVariable), QString::fromLatin1(ending));
        client.setProcessEnvironment(environment);
        // Output and error merged into one file: the script inherits that error stream from the
        // client, so its late line lands there too.
        client.setProcessChannelMode(QProcess::MergedChannels);
        client.setStandardOutputFile(folder + u"/terminal"_s);
        // Disabled tests are allowed and filtered to the child test, so only it runs in the
        // client.
        client.start(zvtest::executablePath(),
                     {u"--gtest_also_run_disabled_tests"_s,
                      u"--gtest_filter=ZVAppURLHandlerProgramChild.DISABLED_OpensALink"_s});
        // The client must end while the script still waits on "quit".
        ASSERT_TRUE(client.waitForFinished(60000));

        // The client has gone: the program writes now.
        QFile quit(folder + u"/quit"_s);
        ASSERT_TRUE(quit.open(QIODevice::WriteOnly));
        // Writing to "quit" releases the script only now that the client has gone.
        quit.write("gone\n");
        quit.close();
        // "0" means the script's write to standard error succeeded after the client had ended.
        EXPECT_EQ(readFifo(folder + u"/status"_s), "0") << "141: ended by SIGPIPE";
        QFile terminal(folder + u"/terminal"_s);
        ASSERT_TRUE(terminal.open(QIODevice::ReadOnly));
        // The script's line names its argument, so the file shows that it got the link as handed
        // over.
        EXPECT_TRUE(terminal.readAll().contains("a late line about " + kOpenedLink.toUtf8()));
    }
}

// Run only as a child of the test above: the client, its standard error taken for its log, opens
// a link through its own path and ends once the program has started.
TEST(ZVAppURLHandlerProgramChild, DISABLED_OpensALink) {
    const QString folder = qEnvironmentVariable(kOpenerFolderVariable);
    // Run directly, with no folder in the environment, the test skips instead of failing.
    if (folder.isEmpty()) {
        GTEST_SKIP() << "runs only as a child process";
    }
    // The pipe reader starts before standard error is redirected. Paths move under the folder, and
    // shared state is reset so that the new root takes effect.
    ZVStandardErrorPipe::startReader();
    platform::Paths::setRoot(folder + u"/root"_s);
    platform::resetSharedState();
    ZVErrorLog::errorLog().redirectStdErr();
    ASSERT_TRUE(ZVStandardErrorPipe::isStarted());
    ASSERT_TRUE(ZVURLHandler::handler().handle(kOpenedLink, ZVURLHandler::Source::Link));
    // Waits until the script has started, so the program exists before the client ends.
    ASSERT_EQ(readFifo(folder + u"/started"_s), "started");
    if (qEnvironmentVariable(kClientEndingVariable) == u"is killed"_s) {
        // SIGKILL ends the client with no cleanup at all; in the other case the test returns and
        // the process exits normally.
        std::raise(SIGKILL);
    }
}

}  // namespace
}  // namespace shelltest
