/*
 * Tests how the shell's globals open and close the conversation on the right-hand navigation stack
 * while pages move. Each test starts signed in as Anna, with three conversations delivered through
 * the emulator's stream. A request made while a page is appearing waits until the transition ends
 * and then for kDeferredChangeDelay, and only the last such request runs. A pop back to the first
 * screen closes the conversation after the same delay, a cancelled pop keeps it open, and the
 * screen coordinator shares the globals' window, navigation controllers and conversation id until
 * quit.
 */
#include "tests/app/ShellTestSupport.h"

#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/view/Window.h"
#include "toolkit/screens/ZVScreenCoordinator.h"

using namespace Qt::StringLiterals;
using platform::TouchPhase;

namespace shelltest {
namespace {

// Longer than any navigation animation.
constexpr double kAnimationsDone = 1.0;

class ZVGlobalsConversationTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        launch();
        session = signIn(kAnna);
        ASSERT_TRUE(session);
        ASSERT_TRUE(waitForStreamEnd(session));
        // Each conversation reaches Anna's session as an event that carries its own record.
        for (const QString& topic : {u"first"_s, u"second"_s, u"third"_s}) {
            const QString id = emulator.addConversation(topic, {account(kAnna)});
            emulator.appendEvent(account(kAnna), *emulator.conversationRecord(id));
            conversations << id;
        }
        // Waited out again so all three conversations are known to the session before any test
        // runs.
        ASSERT_TRUE(waitForStreamEnd(session));
        navigation = globals().rightNavigationController();
        ASSERT_TRUE(navigation);
        // Laid out before any test pushes or drags, so the views have their frames for the touches
        // below.
        globals().window()->layoutIfNeeded();
    }

    // A blank page on the right stack; when animated, pageIsAppearing stays true until its
    // transition ends.
    void push(bool animated) {
        navigation->pushViewController(std::make_shared<platform::ViewController>(), animated);
    }
    // Moves the clock in small steps until the running transition has ended.
    void finishTransition() {
        constexpr double kStep = 0.01;
        // Stops at the first step with no page appearing, or after kAnimationsDone in 0.01 s steps
        // (100 of them); the assert then fails if a transition outlasted that.
        for (double t = 0; t < kAnimationsDone && globals().pageIsAppearing(); t += kStep) {
            scheduler().advance(kStep);
        }
        ASSERT_FALSE(globals().pageIsAppearing());
    }
    QStringList opened() const {
        QStringList ids;
        for (const ZVOpenRequest& request : pagesOpened) {
            ids << request.conversationId;
        }
        return ids;
    }

    std::shared_ptr<ZVRepositorySession> session;
    QStringList conversations;
    std::shared_ptr<platform::NavigationController> navigation;
};

TEST_F(ZVGlobalsConversationTest, OpensDuringAnAnimationWaitAndTheLastRequestRunsWhole) {
    // Both requests below arrive during the push animation, so neither opens anything yet.
    push(true);
    ASSERT_TRUE(globals().pageIsAppearing());
    globals().setConversationId(ZVOpenRequest{conversations[0], {}, {}}, true);
    // The fields past the id are set so that the check below shows the whole last request was
    // kept, not only its id.
    const ZVOpenRequest last{conversations[1], 2, 7};
    globals().setConversationId(last, true);
    EXPECT_TRUE(pagesOpened.empty());

    finishTransition();
    EXPECT_TRUE(pagesOpened.empty()) << "runs 0.1 s after the animation";
    scheduler().advance(ZVGlobals::kDeferredChangeDelay);
    ASSERT_EQ(pagesOpened.size(), 1u);
    // One page opening only: the earlier request was dropped in favour of the last.
    EXPECT_EQ(pagesOpened[0], last);
    EXPECT_EQ(globals().conversationId(), conversations[1]);

    // Unknown ids open nothing; another conversation replaces the pages.
    globals().setConversationId(u"no-such-conversation"_s);
    // An unknown id leaves the open conversation as it was.
    EXPECT_EQ(globals().conversationId(), conversations[1]);
    globals().setConversationId(conversations[2]);
    // conversations[1] from the deferred open and conversations[2] from this direct one; the
    // single reset is that replacement.
    EXPECT_EQ(opened(), (QStringList{conversations[1], conversations[2]}));
    EXPECT_EQ(pagesReset, 1);
}

TEST_F(ZVGlobalsConversationTest, GoingBackToTheFirstScreenClosesAfterTheAnimation) {
    globals().setConversationId(conversations[0]);
    push(false);
    int announcements = 0;
    const auto watch = globals().observe(QString(ZVGlobals::kConversationIdKey),
                                         [&](const QString&) { ++announcements; });
    navigation->popViewControllerAnimated(true);
    // Still open while the pop animates and just after it ends; only the deferred change closes
    // it.
    EXPECT_EQ(globals().conversationId(), conversations[0]);
    finishTransition();
    EXPECT_EQ(globals().conversationId(), conversations[0]);
    scheduler().advance(ZVGlobals::kDeferredChangeDelay);
    EXPECT_EQ(globals().conversationId(), u""_s);
    EXPECT_EQ(announcements, 1);

    // Back to the inbox at once (a handed file), announced as every close is: whoever keeps the
    // open conversation in view hears of it.
    globals().setConversationId(conversations[1]);
    announcements = 0;
    globals().navigateToInbox();
    EXPECT_EQ(globals().conversationId(), u""_s);
    EXPECT_EQ(announcements, 1);
}

TEST_F(ZVGlobalsConversationTest, AConversationAskedForBeforeTheCloseRunsStaysOpen) {
    // Asked for in the moment between the end of the way back and the close it asked for: the
    // same conversation again, or another one.
    for (const int asked : {0, 1}) {
        SCOPED_TRACE(asked);
        globals().setConversationId(conversations[0]);
        push(false);
        navigation->popViewControllerAnimated(true);
        finishTransition();
        // Falls between the end of the transition and the deferred close.
        globals().setConversationId(conversations[asked]);
        // Long enough for the deferred close to have run, yet the conversation asked for is the
        // one still open.
        scheduler().advance(kAnimationsDone);
        EXPECT_EQ(globals().conversationId(), conversations[asked]);
        ASSERT_FALSE(pagesOpened.empty());
        EXPECT_EQ(pagesOpened.back().conversationId, conversations[asked]);
        // Back to the inbox, so the next round starts with no conversation open.
        globals().navigateToInbox();
    }
}

TEST_F(ZVGlobalsConversationTest, ACancelledPopKeepsTheConversationAndRunsWhatWasAskedMeanwhile) {
    const auto window = globals().window();
    // A touch starting at the left edge (x 5) and moving right to x 125 starts an interactive pop;
    // holding still for 0.5 s and then lifting calls it off.
    const auto drag = [&](bool askMeanwhile) {
        push(false);
        window->sendTouch(1, TouchPhase::Began, {5, 300});
        window->sendTouch(1, TouchPhase::Moved, {40, 300});
        scheduler().advance(0.05);
        window->sendTouch(1, TouchPhase::Moved, {125, 300});
        ASSERT_TRUE(globals().pageIsAppearing());
        ASSERT_TRUE(navigation->isTransitioning());
        if (askMeanwhile) {
            globals().setConversationId(ZVOpenRequest{conversations[2], {}, 4}, true);
        }
        scheduler().advance(0.5);
        // Held still and let go: called off.
        window->sendTouch(1, TouchPhase::Ended, {125, 300});
        scheduler().advance(kAnimationsDone);
        EXPECT_FALSE(globals().pageIsAppearing());
    };

    globals().setConversationId(conversations[0]);
    drag(false);
    scheduler().advance(ZVGlobals::kDeferredChangeDelay);
    EXPECT_EQ(globals().conversationId(), conversations[0]);
    // The page pushed before the drag is still on the stack, above the first screen.
    EXPECT_EQ(navigation->viewControllers().size(), 2u);

    drag(true);
    scheduler().advance(ZVGlobals::kDeferredChangeDelay);
    // The request made during the drag runs once the deferred delay has passed after the cancel,
    // with its message number kept.
    EXPECT_EQ(globals().conversationId(), conversations[2]);
    ASSERT_FALSE(pagesOpened.empty());
    EXPECT_EQ(pagesOpened.back().messageNr, 4);
}

TEST_F(ZVGlobalsConversationTest, TheSharedScreensReachTheCoordinator) {
    // Changes made through the coordinator reach the globals, and the coordinator reads them back.
    ZVScreenCoordinator& seen = ZVScreenCoordinator::shared();
    EXPECT_EQ(seen.window(), globals().window());
    EXPECT_EQ(seen.leftNavigationController(), globals().leftNavigationController());
    EXPECT_EQ(seen.rightNavigationController(), globals().rightNavigationController());
    seen.setConversationId(conversations[0], false);
    EXPECT_EQ(globals().conversationId(), conversations[0]);
    EXPECT_EQ(seen.conversationId(), conversations[0]);
    seen.setConversationId(QString(), false);
    EXPECT_EQ(globals().conversationId(), u""_s);

    // Gone with the coordinator.
    quit();
    EXPECT_FALSE(ZVScreenCoordinator::shared().window());
}

TEST_F(ZVGlobalsConversationTest, PagesThatCannotBeMadeLeaveNothingOpen) {
    // With no factory for pages, the open fails: the id stays empty and the failure goes to
    // stderr, captured here for the check.
    ZVAppServices::shared().makeConversationPages = nullptr;
    testing::internal::CaptureStderr();
    globals().setConversationId(conversations[0]);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(globals().conversationId(), u""_s);
    EXPECT_NE(log.find("Failed to initialize pages"), std::string::npos) << log;
}

}  // namespace
}  // namespace shelltest
