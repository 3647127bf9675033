#include "tests/app/ShellTestSupport.h"

#include "ZelvoKit/support/url/ZVURLHandler.h"
#include "app/inbox/cells/ZVInboxTableViewCell.h"
#include "app/inbox/screen/ZVInboxViewController.h"
#include "platform/foundation/Application.h"
#include "platform/ui/controllers/SplitViewController.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/controllers/WindowControllers.h"
#include "platform/ui/controllers/navigation/BarButtonItem.h"
#include "platform/ui/controllers/navigation/NavigationBar.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controllers/navigation/NavigationItem.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/host/WindowHost.h"
#include "platform/ui/view/Window.h"
#include "tests/app/inbox/InboxTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "toolkit/screens/ZVScreenCoordinator.h"
#include "toolkit/screens/ZVViewController.h"
#include "toolkit/widgets/ZVMessageBanner.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QUrl>
#include <QtGui/QKeyEvent>

#include <functional>
#include <memory>

using namespace Qt::StringLiterals;
using Mode = platform::SplitViewController::DisplayMode;
using platform::TouchPhase;

namespace shelltest {
namespace {

class ZVGlobalsTabletTest : public ShellTest {};

TEST_F(ZVGlobalsTabletTest, BothSidesShowInASplitViewThatFollowsTheOpenConversation) {
    platform::Application::shared().setUserInterfaceIdiom(platform::UserInterfaceIdiom::Pad);
    launch();
    EXPECT_EQ(ZVApi::applicationId(), u"ZelvoIPad"_s);
    const auto anna = signIn(kAnna);
    ASSERT_TRUE(anna);
    ASSERT_TRUE(waitForStreamEnd(anna));

    const auto split = globals().splitViewController();
    ASSERT_TRUE(split);
    EXPECT_EQ(globals().window()->rootViewController(), split);
    const auto left = globals().leftNavigationController();
    const auto right = globals().rightNavigationController();
    ASSERT_NE(left, right);
    EXPECT_EQ(split->viewControllers(),
              (std::vector<std::shared_ptr<platform::ViewController>>{left, right}));
    EXPECT_DOUBLE_EQ(split->preferredPrimaryColumnWidthFraction(), 0.3);
    EXPECT_DOUBLE_EQ(split->minimumPrimaryColumnWidth(), 320);
    EXPECT_DOUBLE_EQ(split->maximumPrimaryColumnWidth(), 400);
    EXPECT_EQ(ZVScreenCoordinator::shared().displayModeButtonItem(),
              split->displayModeButtonItem());
    globals().window()->layoutIfNeeded();

    // In portrait: both columns until a conversation opens, then the inbox column may hide.
    scheduler().advance(ZVGlobals::kSplitViewSetUpDelay);
    EXPECT_EQ(split->preferredDisplayMode(), Mode::AllVisible);
    const QString conversation = emulator.addConversation(u"plans"_s, {account(kAnna)});
    emulator.appendEvent(account(kAnna), *emulator.conversationRecord(conversation));
    ASSERT_TRUE(waitForStreamEnd(anna));
    globals().setConversationId(conversation);
    scheduler().advance(ZVGlobals::kSplitViewDelay);
    EXPECT_EQ(split->preferredDisplayMode(), Mode::Automatic);

    // The conversation's screen carries the display-mode button; a screen pushed over it shows
    // the back arrow in its place.
    auto page = std::make_shared<platform::ViewController>();
    right->pushViewController(page, false);
    EXPECT_EQ(page->navigationItem().leftBarButtonItem(), split->displayModeButtonItem());
    auto above = std::make_shared<platform::ViewController>();
    right->pushViewController(above, false);
    EXPECT_TRUE(above->navigationItem().leftBarButtonItems().empty());
    EXPECT_TRUE(right->navigationBar().backButton());

    globals().setConversationId(std::nullopt, false);
    EXPECT_EQ(right->viewControllers().size(), 1u);
    scheduler().advance(ZVGlobals::kSplitViewDelay);
    EXPECT_EQ(split->preferredDisplayMode(), Mode::AllVisible);

    anna->endSession(ZVApiSession::EndReason::Logout);
    ASSERT_TRUE(scheduler().runUntil([&] { return !globals().isLoggedIn(); }));
    EXPECT_FALSE(globals().splitViewController());
}

// A tablet signed in with a conversation open: its screen on the conversation side, in a window
// host that keys go through.
class ZVGlobalsTabletScreensTest : public ZVGlobalsTabletTest {
protected:
    void SetUp() override {
        ZVGlobalsTabletTest::SetUp();
        platform::Application::shared().setUserInterfaceIdiom(platform::UserInterfaceIdiom::Pad);
        emulator.appendEvent(account(kAnna),
                             inboxtest::labelRecord(u"all"_s, u"Recent"_s, u"recent"_s, 0));
        launch();
        const auto anna = signIn(kAnna);
        ASSERT_TRUE(anna && waitForStreamEnd(anna));
        plans = emulator.addConversation(u"plans"_s, {account(kAnna)});
        emulator.appendEvent(account(kAnna), *emulator.conversationRecord(plans));
        ASSERT_TRUE(waitForStreamEnd(anna));
        host = std::make_unique<platform::WindowHost>(globals().window());
        globals().setConversationId(plans);
        right = globals().rightNavigationController();
        conversation = std::make_shared<ZVViewController>();
        right->pushViewController(conversation, false);
        settle();
    }
    void TearDown() override {
        host.reset();
        ZVGlobalsTabletTest::TearDown();
    }

    void settle() {
        scheduler().advance(kSettle);
        globals().window()->updateNow();
    }
    void tap(const platform::View& view) {
        settle();
        const QPointF at = view.convertPointTo(view.bounds().center(), nullptr);
        globals().window()->sendTouch(1, TouchPhase::Began, at);
        globals().window()->sendTouch(1, TouchPhase::Ended, at);
        settle();
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(host.get(), &event);
        settle();
    }

    static constexpr double kSettle = 1;
    std::unique_ptr<platform::WindowHost> host;
    QString plans;
    std::shared_ptr<platform::NavigationController> right;
    std::shared_ptr<ZVViewController> conversation;
};

// A screen pushed over the conversation ("Show email") shows the back arrow where the display-mode
// button was, and each way back leaves it for the conversation, which keeps its button: the
// arrow, the back keys, a drag from the edge, and the conversation's row in the inbox beside it.
TEST_F(ZVGlobalsTabletScreensTest, EveryScreenAboveTheConversationHasAWayBack) {
    const auto split = globals().splitViewController();
    const auto mode = split->displayModeButtonItem();
    ASSERT_EQ(conversation->navigationItem().leftBarButtonItem(), mode);
    // In a narrow window the inbox shown over the conversation by "Menu" gives way to it when the
    // conversation's row is tapped.
    ASSERT_EQ(split->displayMode(), Mode::PrimaryHidden);
    ASSERT_TRUE(mode->shownView());
    tap(*mode->shownView());
    ASSERT_EQ(split->displayMode(), Mode::PrimaryOverlay);
    // The account's list brings the conversation in once its label has loaded.
    ASSERT_TRUE(
        scheduler().runUntil([&] { return inboxtest::inboxRowOf(globals(), plans) != nullptr; }));
    const auto row = inboxtest::inboxRowOf(globals(), plans);
    ASSERT_TRUE(row);
    tap(*row);
    EXPECT_EQ(split->displayMode(), Mode::PrimaryHidden);
    EXPECT_EQ(globals().conversationId(), plans);

    const QSizeF portrait = globals().window()->bounds().size();
    platform::resizeWindow(*globals().window(), portrait.transposed());
    settle();
    ASSERT_EQ(split->displayMode(), Mode::AllVisible);
    const struct {
        const char* name;
        std::function<void()> goBack;
    } ways[] = {
        {"the back arrow", [&] { tap(*right->navigationBar().backButton()); }},
        {"Escape", [&] { press(Qt::Key_Escape); }},
        {"Alt+Left", [&] { press(Qt::Key_Left, Qt::AltModifier); }},
        {"a drag from the edge",
         [&] {
             const QPointF edge = right->view()->convertPointTo(QPointF(5, 300), nullptr);
             const auto window = globals().window();
             window->sendTouch(1, TouchPhase::Began, edge);
             for (int step = 1; step <= 4; ++step) {
                 scheduler().advance(0.05);
                 window->sendTouch(1, TouchPhase::Moved, edge + QPointF(100 * step, 0));
             }
             window->sendTouch(1, TouchPhase::Ended, edge + QPointF(400, 0));
             settle();
         }},
        {"its row in the inbox",
         [&] {
             const auto row = inboxtest::inboxRowOf(globals(), plans);
             ASSERT_TRUE(row);
             tap(*row);
         }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        auto email = std::make_shared<ZVViewController>();
        email->setTitle(u"Quarterly plan"_s);
        right->pushViewController(email, true);
        settle();
        EXPECT_TRUE(email->navigationItem().leftBarButtonItems().empty());
        ASSERT_TRUE(right->navigationBar().backButton());

        way.goBack();
        EXPECT_EQ(right->topViewController(), conversation.get());
        EXPECT_FALSE(globals().conversationId().isEmpty());
        EXPECT_EQ(conversation->navigationItem().leftBarButtonItem(), mode);
    }
    // On the conversation itself the keys leave it as it is: its way out is the close button.
    press(Qt::Key_Escape);
    EXPECT_EQ(right->topViewController(), conversation.get());
    EXPECT_FALSE(globals().conversationId().isEmpty());
}

// A file handed over empties the conversation side for the inbox's "Select destination" banner.
// Closing the banner (its close button tapped, or a back key) drops the file and brings the
// conversation back beside the inbox, as compose then Cancel does.
TEST_F(ZVGlobalsTabletScreensTest, ClosingTheHandedFilesBannerBringsBackTheConversation) {
    const QString path = zvtest::makeTempDir() + u"/notes.txt"_s;
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("my notes") > 0);
    }
    const auto inbox = std::dynamic_pointer_cast<ZVInboxViewController>(
        globals().inboxViewController()->viewController());
    ASSERT_TRUE(inbox);
    const struct {
        const char* name;
        std::function<void()> close;
    } ways[] = {
        {"its close button", [&] { tap(*inbox->fileBanner()->closeButton()); }},
        {"Escape", [&] { press(Qt::Key_Escape); }},
        {"Alt+Left", [&] { press(Qt::Key_Left, Qt::AltModifier); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_EQ(globals().conversationId(), plans);
        ASSERT_TRUE(ZVURLHandler::handler().handle(QUrl::fromLocalFile(path).toString(),
                                                   ZVURLHandler::Source::OpenUrlEvent));
        ASSERT_TRUE(scheduler().runUntil([&] { return inbox->fileBanner() != nullptr; }));
        settle();
        ASSERT_TRUE(globals().conversationId().isEmpty());

        way.close();
        settle();
        EXPECT_FALSE(inbox->fileBanner());
        EXPECT_FALSE(inbox->pendingFile());
        EXPECT_EQ(globals().conversationId(), plans);
        ASSERT_FALSE(pagesOpened.empty());
        EXPECT_EQ(pagesOpened.back().conversationId, plans);
    }
}

// An edit's Cancel stays through the display-mode changes of a narrowed and widened window, and
// the display-mode button comes back when Cancel is tapped.
TEST_F(ZVGlobalsTabletScreensTest, AnEditKeepsCancelWhileTheDisplayModeChanges) {
    const auto mode = globals().splitViewController()->displayModeButtonItem();
    const auto split = globals().splitViewController();
    const QSizeF wide = globals().window()->bounds().size().transposed();
    platform::resizeWindow(*globals().window(), wide);
    settle();
    conversation->setEditing(true, false);
    const auto cancel = conversation->navigationItem().leftBarButtonItem();
    ASSERT_TRUE(cancel);
    ASSERT_EQ(cancel->title(), u"Cancel"_s);
    const auto modeBefore = split->displayMode();
    for (const QSizeF size : {wide.transposed(), wide}) {
        platform::resizeWindow(*globals().window(), size);
        settle();
        EXPECT_EQ(conversation->navigationItem().leftBarButtonItem(), cancel);
    }
    EXPECT_EQ(split->displayMode(), modeBefore);

    const auto shown = cancel->shownView();
    ASSERT_TRUE(shown);
    tap(*shown);
    EXPECT_FALSE(conversation->isEditing());
    EXPECT_EQ(conversation->navigationItem().leftBarButtonItem(), mode);
}

}  // namespace
}  // namespace shelltest
