/*
 * Checks ZVNavigationController: its log lines for each stack change, its animating flag that the
 * coordinator waits on, an edge-pan pop that is completed or let go, and orientation taken from
 * the top screen while an alert shows. LoggedStack builds a window showing a stack over A, with an
 * EndingDelegate that ends each wait as the coordinator does, by calling notifyAnimationEnded on
 * every didShow. settle advances the main scheduler one second so that started transitions finish.
 * messages reads the log file back with dates stripped; tests note its size before acting and
 * compare only the lines from that point on.
 */
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "platform/ui/view/Window.h"
#include "tests/toolkit/screens/ScreenStage.h"
#include "toolkit/alerts/ZVAlertView.h"
#include "toolkit/alerts/ZVAlertViewManager.h"
#include "toolkit/screens/ZVNavigationController.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <gtest/gtest.h>

namespace {

// Ends the wait as the coordinator does, when the stack reports a screen shown.
class EndingDelegate : public platform::NavigationControllerDelegate {
public:
    int shown = 0;
    int cancelled = 0;
    void didShowViewController(platform::NavigationController& navigation,
                               platform::ViewController&, bool) override {
        ++shown;
        // The cast holds because in this file the delegate is only ever set on a
        // ZVNavigationController.
        static_cast<ZVNavigationController&>(navigation).notifyAnimationEnded();
    }
    void didCancelShowViewController(platform::NavigationController&,
                                     platform::ViewController&) override {
        // Only counted: a cancelled show does not call notifyAnimationEnded, so the tests can
        // check that the flag drops without it.
        ++cancelled;
    }
};

std::shared_ptr<platform::ViewController> screen(const QString& title) {
    auto c = platform::ViewController::make();
    c->setTitle(title);
    return c;
}

// A window showing a logged stack over "A".
struct LoggedStack {
    std::shared_ptr<platform::Window> window = platform::Window::make();
    std::shared_ptr<platform::ViewController> a = screen("A");
    std::shared_ptr<ZVNavigationController> navigation =
        std::make_shared<ZVNavigationController>(a);
    std::shared_ptr<EndingDelegate> delegate = std::make_shared<EndingDelegate>();

    LoggedStack() {
        navigation->setDelegate(delegate);
        window->setRootViewController(navigation);
        window->layoutIfNeeded();
        settle();
    }
    // One second on the main scheduler, enough for the transitions started here to finish.
    static void settle() { platform::Scheduler::main().advance(1); }

    // The log's messages from `from` on, without their dates.
    static QStringList messages(qsizetype from = 0) {
        QFile file(ZVErrorLog::errorLog().logFilePath());
        // A missing log file yields an empty list, so the expected comparisons fail instead of the
        // test crashing.
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        QStringList lines = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        // Lazily matches up to the first timezone offset and its space, so a line whose timestamp
        // ends in "+0200 " keeps only the message after it.
        static const QRegularExpression date(QStringLiteral(R"(^.*?[+-]\d{4} )"));
        for (QString& line : lines) {
            line.remove(date);
        }
        return lines.mid(from);
    }
};

}  // namespace

TEST(ZVNavigationControllerTest, EveryStackChangeIsLoggedAfterTheStack) {
    LoggedStack s;
    const auto b = screen("B");
    const auto c = screen("C");
    // Taken before the changes, so messages(start) holds only this test's lines.
    const qsizetype start = LoggedStack::messages().size();
    s.navigation->pushViewController(b, true);
    s.settle();
    s.navigation->pushViewController(c, false);
    s.navigation->popToViewController(b.get(), false);
    s.navigation->popViewControllerAnimated(true);
    s.settle();
    s.navigation->setViewControllers({s.a, b}, false);
    s.navigation->popToRootViewControllerAnimated(false);
    // Each screen by its class and a number it keeps; never by its title, which is the user's.
    const QString a = ZVNavigationController::describe(*s.a);
    const QString vb = ZVNavigationController::describe(*b);
    const QString vc = ZVNavigationController::describe(*c);
    EXPECT_TRUE(a.startsWith(QStringLiteral("platform::ViewController#"))) << a.toStdString();
    EXPECT_EQ(QSet<QString>({a, vb, vc}).size(), 3);
    // Describing the same screen twice gives the same string, so its number is kept rather than
    // drawn anew.
    EXPECT_EQ(ZVNavigationController::describe(*b), vb);
    // Each command is preceded by the stack it acted on and followed by NotifyAnimationEnded,
    // unanimated ones too. After the last command no stack line comes, since nothing came after
    // it.
    EXPECT_EQ(
        LoggedStack::messages(start),
        (QStringList{"ViewControllers = " + a, "PushViewController: <" + vb + "> animated = YES",
                     "NotifyAnimationEnded", "ViewControllers = " + a + " " + vb,
                     "PushViewController: <" + vc + "> animated = NO", "NotifyAnimationEnded",
                     "ViewControllers = " + a + " " + vb + " " + vc,
                     "PopToViewController: <" + vb + "> animated = NO", "NotifyAnimationEnded",
                     "ViewControllers = " + a + " " + vb, "PopViewController: animated = YES",
                     "NotifyAnimationEnded", "ViewControllers = " + a,
                     "SetViewControllers: [" + a + " " + vb + "] animated = NO",
                     "NotifyAnimationEnded", "ViewControllers = " + a + " " + vb,
                     "PopToRootViewController: animated = NO", "NotifyAnimationEnded"}));
}

// `animating` runs from an animated change to the end the delegate reports, and only when the
// change started a transition: the coordinator waits for it before opening a conversation.
TEST(ZVNavigationControllerTest, AnimatingOnlyWhileAnAnimatedTransitionRuns) {
    // PopAtRootAnimated pops a stack holding only A, and PopToTopAnimated pops to the screen
    // already on top; neither has anything to animate.
    enum Op { PushAnimated, Push, PopAnimated, PopAtRootAnimated, PopToTopAnimated, SetSame };
    const struct {
        Op op;
        bool animating;
    } cases[] = {
        {PushAnimated, true},      {Push, false},
        {PopAnimated, true},       {PopAtRootAnimated, false},
        {PopToTopAnimated, false}, {SetSame, false},
    };
    for (const auto& c : cases) {
        LoggedStack s;
        // Only these two need a second screen to pop.
        if (c.op == PopAnimated || c.op == PopToTopAnimated) {
            s.navigation->pushViewController(screen("B"), false);
        }
        const int shownBefore = s.delegate->shown;
        switch (c.op) {
            case PushAnimated:
                s.navigation->pushViewController(screen("B"), true);
                break;
            case Push:
                s.navigation->pushViewController(screen("B"), false);
                break;
            case PopAnimated:
            case PopAtRootAnimated:
                s.navigation->popViewControllerAnimated(true);
                break;
            case PopToTopAnimated:
                s.navigation->popToViewController(s.navigation->topViewController(), true);
                break;
            case SetSame:
                s.navigation->setViewControllers(s.navigation->viewControllers(), true);
                break;
        }
        // Read right after the call, before settle lets any transition end.
        EXPECT_EQ(s.navigation->animating(), c.animating) << c.op;
        s.settle();
        EXPECT_FALSE(s.navigation->animating()) << c.op;
        // didShow arrives for every change that showed a screen, animated or not: Push expects
        // false for animating but true here, while the pops and set that change nothing expect no
        // show.
        EXPECT_EQ(s.delegate->shown > shownBefore, c.animating || c.op == Push) << c.op;
    }
}

// An edge pan pops as an animated pop does; let go too early it shows nothing new, so no end
// arrives from the delegate and the flag drops by itself.
TEST(ZVNavigationControllerTest, InteractivePopAnimatesAndACancelledOneEndsTheWait) {
    // Checks the released pan first, with false, then the completed one.
    for (const bool complete : {false, true}) {
        LoggedStack s;
        s.navigation->pushViewController(screen("B"), false);
        s.settle();
        const int shownBefore = s.delegate->shown;
        const qsizetype start = LoggedStack::messages().size();
        const QPointF from(5, 300);
        // 300 points carries the pan far enough to pop B; 40 is let go too early.
        const qreal distance = complete ? 300 : 40;
        s.window->sendTouch(1, platform::TouchPhase::Began, from);
        // Four moves 0.2 seconds apart make a slow drag.
        for (int i = 1; i <= 4; ++i) {
            platform::Scheduler::main().advance(0.2);
            s.window->sendTouch(1, platform::TouchPhase::Moved,
                                from + QPointF(distance * i / 4, 0));
        }
        // The pan counts as animating while the finger is still down.
        EXPECT_TRUE(s.navigation->animating());
        platform::Scheduler::main().advance(0.2);
        s.window->sendTouch(1, platform::TouchPhase::Ended, from + QPointF(distance, 0));
        s.settle();
        EXPECT_FALSE(s.navigation->animating()) << complete;
        // A completed pop leaves A alone; a released one keeps A and B.
        EXPECT_EQ(s.navigation->viewControllers().size(), complete ? 1u : 2u);
        EXPECT_EQ(s.delegate->shown - shownBefore, complete ? 1 : 0);
        EXPECT_EQ(s.delegate->cancelled, complete ? 0 : 1);
        // The pop is logged whether or not it completes.
        EXPECT_TRUE(LoggedStack::messages(start).contains("PopViewController: animated = YES"));
    }
}

// The window asks the stack, so the top screen's upright lock under an alert must come through.
TEST(ZVNavigationControllerTest, OrientationsAreTheTopScreens) {
    ScreenStage stage;
    auto navigation = std::make_shared<ZVNavigationController>(std::make_shared<TestScreen>());
    stage.window().setRootViewController(navigation);
    stage.settle();
    // The alert goes to the stage's shown window, so it covers the stack being asked.
    ZVAlertViewManager::alertViewManager().setKeyWindow(stage.coordinator->shownWindow);
    ZVAlertView::showMessage("Message", "Title");
    stage.settle();
    // Asked while the alert shows; the expected Portrait mask is what the window must get from the
    // TestScreen at the top of the stack.
    EXPECT_EQ(navigation->supportedInterfaceOrientations(),
              platform::InterfaceOrientationMask::Portrait);
    // Dismissed and settled so the alert does not outlast the test.
    ZVAlertViewManager::alertViewManager().dismissAlert();
    stage.settle();
}
