/*
 * Tests of NavigationController in a phone-sized window, driven by pushes, pops, stack
 * replacement, presentation, edge drags and taps. Recording controllers and
 * RecordingNavigationDelegate append to one shared CallLog, so each test checks controller and
 * delegate callbacks as a single ordered sequence. Animated changes only move on when advance
 * pushes the main scheduler's clock forward, so a test can stop mid-slide and look at the state
 * there. Stack builds a stack over "A" and clears the log once it shows, so each test sees only
 * the calls its own steps cause.
 */
#include "platform/ui/controllers/WindowControllers.h"
#include "platform/ui/controllers/navigation/BarButtons.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/view/ViewRenderer.h"
#include "platform/ui/view/Window.h"
#include "tests/platform/ui/controllers/RecordingControllers.h"

#include <gtest/gtest.h>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

using namespace platform;

namespace {

// Writes one log line per navigation callback and adds " animated" for animated shows, so its
// entries fall between the controllers' own entries in the order the calls happen.
class RecordingNavigationDelegate : public platform::NavigationControllerDelegate {
public:
    // Takes the same log the screens write to; it is used through *, so the delegate's lines land
    // in the list the tests compare.
    explicit RecordingNavigationDelegate(CallLog log) : log_(std::move(log)) {}

    void willShowViewController(platform::NavigationController&, platform::ViewController& c,
                                bool animated) override {
        *log_ << QStringLiteral("delegate willShow %1%2")
                     .arg(c.title(), animated ? QStringLiteral(" animated") : QString());
    }
    void didShowViewController(platform::NavigationController&, platform::ViewController& c,
                               bool animated) override {
        *log_ << QStringLiteral("delegate didShow %1%2")
                     .arg(c.title(), animated ? QStringLiteral(" animated") : QString());
    }
    // Called when an interactive pop is called off, as the edge-drag tests expect; it carries no
    // animated flag, so its line has no suffix.
    void didCancelShowViewController(platform::NavigationController&,
                                     platform::ViewController& c) override {
        *log_ << QStringLiteral("delegate didCancelShow %1").arg(c.title());
    }

private:
    CallLog log_;
};

// Moves the main scheduler's clock forward by the given seconds; the tests expect animations that
// fall due in that span to finish, with their end callbacks.
void advance(TimeInterval seconds) {
    Scheduler::main().advance(seconds);
}

// A phone window whose root is a navigation stack over "A", with a recording delegate.
struct Stack {
    // One log for every screen and for the delegate, so the order between their calls can be
    // checked.
    CallLog log = makeLog();
    std::shared_ptr<Window> window = Window::make();
    std::shared_ptr<RecordingController> a = recording("A", log);
    std::shared_ptr<NavigationController> navigation = std::make_shared<NavigationController>(a);
    std::shared_ptr<RecordingNavigationDelegate> delegate =
        std::make_shared<RecordingNavigationDelegate>(log);

    // The delegate is set before the window gets the stack, so the root's first show goes through
    // it; the log is then cleared, so tests start empty with A already showing.
    Stack() {
        navigation->setTitle("nav");
        navigation->setDelegate(delegate);
        window->setRootViewController(navigation);
        // Laying out loads and shows A now, so its load and appearance lines are written before
        // the clear and not left for the test.
        window->layoutIfNeeded();
        log->clear();
    }

    // Makes a screen that is already loaded and does not log willMove/didMove, so a later push
    // logs only appearance and delegate lines; compare the D entries in the stack-change test,
    // where "D didLoad" and containment lines do show.
    std::shared_ptr<RecordingController> screen(const QString& name) {
        auto c = recording(name, log);
        c->view();
        c->showContainment = false;
        log->clear();
        return c;
    }

    // Titles from bottom to top; the last one is the top screen.
    QStringList titles() const {
        QStringList names;
        for (const auto& c : navigation->viewControllers()) {
            names << c->title();
        }
        return names;
    }

    // Sends one finger (touch 1): Began at from, then steps evenly spaced Moved events, each after
    // stepTime, then Ended at to after one more stepTime. Example: (5,300) to (250,300) in 5 steps
    // of 0.05 moves through x = 54, 103, 152, 201, 250 and takes 0.3 s in all.
    void drag(QPointF from, QPointF to, int steps, TimeInterval stepTime) {
        window->sendTouch(1, TouchPhase::Began, from);
        for (int i = 1; i <= steps; ++i) {
            advance(stepTime);
            window->sendTouch(1, TouchPhase::Moved, from + (to - from) * i / steps);
        }
        advance(stepTime);
        window->sendTouch(1, TouchPhase::Ended, to);
    }
};

}  // namespace

// The delegate's willShow comes between the root's load and its willAppear, and its didShow comes
// after didAppear.
TEST(NavigationController, TheRootAppearsWithTheStackAndTheDelegateHearsOfIt) {
    const auto log = makeLog();
    auto window = Window::make();
    const auto root = recording("A", log);
    root->showAnimated = true;
    const auto navigation = std::make_shared<NavigationController>(root);
    const auto delegate = std::make_shared<RecordingNavigationDelegate>(log);
    navigation->setDelegate(delegate);
    window->setRootViewController(navigation);
    window->layoutIfNeeded();
    EXPECT_EQ(*log, (QStringList{"A willMove()", "A didMove()", "A didLoad", "delegate willShow A",
                                 "A willAppear", "A didAppear", "delegate didShow A"}));
    EXPECT_EQ(root->parentViewController(), navigation.get());
    EXPECT_EQ(root->navigationController(), navigation.get());
    // Under the bar and the status bar.
    EXPECT_EQ(navigation->navigationBar().frame(), QRectF(0, 20, 375, 44));
    // With the default edges the screen fills the window under the 20-point status bar and the
    // 44-point bar.
    EXPECT_EQ(root->view()->frame(), QRectF(0, 0, 375, 667)) << "the platform's default: under";
    root->setEdgesForExtendedLayout(ViewController::EdgeNone);
    // The layout is forced so that the new edges apply before the frame is read.
    navigation->view()->setNeedsLayout();
    navigation->view()->layoutIfNeeded();
    // Below the bar: y = 20 + 44 = 64, height = 667 - 64 = 603.
    EXPECT_EQ(root->view()->frame(), QRectF(0, 64, 375, 603));
    // With the bar hidden and no animation, the screen has the whole window again at once.
    navigation->setNavigationBarHidden(true, false);
    EXPECT_EQ(root->view()->frame(), QRectF(0, 0, 375, 667));
}

TEST(NavigationController, PushAndPopRunWillThenDidAroundTheAnimation) {
    Stack s;
    // With containment lines off, only appearance and delegate lines are compared.
    s.a->showContainment = false;
    const auto b = s.screen("B");
    s.navigation->pushViewController(b, true);
    EXPECT_TRUE(s.navigation->isTransitioning());
    EXPECT_EQ(s.navigation->topViewController(), b.get());
    EXPECT_EQ(*s.log,
              (QStringList{"delegate willShow B animated", "A willDisappear", "B willAppear"}));
    EXPECT_TRUE(b->isMovingToParentViewController());
    // Just before the slide ends: no did* lines yet, and B's presentation layer is still right of
    // its model centre, so it is still coming in.
    advance(NavigationController::kTransitionDuration - 0.05);
    EXPECT_EQ(s.log->size(), 3) << "nothing more until the slide ends";
    EXPECT_GT(b->view()->layer().presentationPosition().x(), b->view()->center().x());
    // Now 0.05 s past the end, so the did* lines and the delegate's didShow follow.
    advance(0.1);
    EXPECT_EQ(s.log->mid(3),
              (QStringList{"A didDisappear", "B didAppear", "delegate didShow B animated"}));
    EXPECT_FALSE(b->isMovingToParentViewController());
    EXPECT_EQ(s.a->view()->window(), nullptr) << "the covered screen leaves the window";

    s.log->clear();
    bool movingDuringDisappear = false;
    const auto popped = s.navigation->popViewControllerAnimated(true);
    EXPECT_EQ(popped, b);
    // Read right after the pop call, while B is still sliding out, before the flag clears.
    movingDuringDisappear = b->isMovingFromParentViewController();
    advance(NavigationController::kTransitionDuration + 0.05);
    EXPECT_TRUE(movingDuringDisappear);
    EXPECT_EQ(*s.log,
              (QStringList{"delegate willShow A animated", "B willDisappear", "A willAppear",
                           "B didDisappear", "A didAppear", "delegate didShow A animated"}));
    EXPECT_EQ(b->parentViewController(), nullptr);
    EXPECT_EQ(b->view()->window(), nullptr);
    // The root can't be popped: the call returns null and the stack stays as it is.
    EXPECT_EQ(s.navigation->popViewControllerAnimated(true), nullptr) << "the root stays";
}

// B, C and D come from recording rather than screen, so their containment and load lines show up
// in the log.
TEST(NavigationController, StackChangesWithoutAnimationAndTheirContainmentCalls) {
    Stack s;
    const auto b = recording("B", s.log);
    const auto c = recording("C", s.log);
    const auto d = recording("D", s.log);
    s.navigation->pushViewController(b, false);
    s.navigation->pushViewController(c, false);
    EXPECT_EQ(s.titles(), (QStringList{"A", "B", "C"}));
    s.log->clear();
    const auto popped = s.navigation->popToRootViewControllerAnimated(false);
    ASSERT_EQ(popped.size(), 2u);
    // Popped screens are returned bottom first: B, then C.
    EXPECT_EQ(popped[0], b);
    EXPECT_EQ(*s.log,
              (QStringList{"B willMove(none)", "C willMove(none)", "delegate willShow A",
                           "C willDisappear", "A willAppear", "C didDisappear", "A didAppear",
                           "B didMove(none)", "C didMove(none)", "delegate didShow A"}));
    EXPECT_EQ(s.titles(), QStringList{"A"});

    // A new stack whose top is new slides in as a push; the old screens leave.
    s.log->clear();
    // The new stack keeps B, brings in D and drops A. A is detached and D's view loads only now,
    // just before it appears.
    s.navigation->setViewControllers({b, d}, false);
    EXPECT_EQ(s.titles(), (QStringList{"B", "D"}));
    EXPECT_EQ(*s.log,
              (QStringList{"B willMove(nav)", "D willMove(nav)", "A willMove(none)",
                           "delegate willShow D", "A willDisappear", "D didLoad", "D willAppear",
                           "A didDisappear", "D didAppear", "A didMove(none)", "B didMove(nav)",
                           "D didMove(nav)", "delegate didShow D"}));
}

// Each request below repeats a screen, passes null, takes a screen with another parent or names
// one that isn't in the stack; the stack and the log must stay as they were.
TEST(NavigationController, BadRequestsChangeNothing) {
    Stack s;
    const auto b = s.screen("B");
    s.navigation->pushViewController(b, false);
    s.log->clear();
    s.navigation->pushViewController(b, false);
    s.navigation->pushViewController(nullptr, false);
    const auto elsewhere = ViewController::make();
    const auto otherParent = ViewController::make();
    otherParent->addChildViewController(elsewhere);
    s.navigation->pushViewController(elsewhere, false);
    EXPECT_TRUE(s.navigation->popToViewController(ViewController::make().get(), false).empty());
    s.navigation->setViewControllers({b, b}, false);
    s.navigation->setViewControllers({b, nullptr}, false);
    EXPECT_EQ(s.titles(), (QStringList{"A", "B"}));
    EXPECT_TRUE(s.log->isEmpty());
}

// The second push ends the first slide at once: all of B's did* lines come before C's willShow.
TEST(NavigationController, AChangeAskedDuringASlideEndsThatSlideFirst) {
    Stack s;
    const auto b = s.screen("B");
    const auto c = s.screen("C");
    s.navigation->pushViewController(b, true);
    s.navigation->pushViewController(c, true);
    EXPECT_EQ(*s.log,
              (QStringList{"delegate willShow B animated", "A willDisappear", "B willAppear",
                           "A didDisappear", "B didAppear", "delegate didShow B animated",
                           "delegate willShow C animated", "B willDisappear", "C willAppear"}));
    advance(1);
    EXPECT_EQ(s.log->last(), "delegate didShow C animated");
    EXPECT_EQ(s.titles(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(b->view()->window(), nullptr);
    // When C's slide ends, C's view sits in the content frame the controller works out for it.
    EXPECT_EQ(c->view()->frame(), s.navigation->contentFrameFor(*c));
}

TEST(NavigationController, AnEdgeDragPopsOrIsCalledOffAndTheCancelIsReported) {
    Stack s;
    s.a->showContainment = false;
    const auto b = s.screen("B");
    s.navigation->pushViewController(b, false);
    s.log->clear();
    bool cancelledSeen = false;

    // Dragged a third of the way, then held still and let go: called off.
    s.window->sendTouch(1, TouchPhase::Began, {5, 300});
    s.window->sendTouch(1, TouchPhase::Moved, {40, 300});
    ASSERT_TRUE(s.navigation->isTransitioning());
    // Records whether the coordinator says the pop was cancelled when the finger lifts.
    s.navigation->transitionCoordinator()->notifyWhenInteractionEnds(
        [&](const TransitionCoordinator& c) { cancelledSeen = c.isCancelled(); });
    advance(0.05);
    s.window->sendTouch(1, TouchPhase::Moved, {125, 300});
    // The top screen follows the finger's travel: 125 - 5 = 120.
    EXPECT_NEAR(b->view()->frame().x(), 120, 0.5) << "the top screen follows the finger";
    // Held still for half a second, so the release has no speed, and 120 of 375 points is short of
    // half way.
    advance(0.5);
    s.window->sendTouch(1, TouchPhase::Ended, {125, 300});
    EXPECT_TRUE(cancelledSeen);
    advance(1);
    // A cancelled pop replays appearance in reverse (A willDisappear, B willAppear) and the
    // delegate hears didCancelShow instead of didShow.
    EXPECT_EQ(*s.log, (QStringList{"delegate willShow A animated", "B willDisappear",
                                   "A willAppear", "A willDisappear", "B willAppear",
                                   "A didDisappear", "B didAppear", "delegate didCancelShow A"}));
    EXPECT_EQ(s.titles(), (QStringList{"A", "B"}));
    EXPECT_EQ(b->view()->frame().x(), 0);
    EXPECT_EQ(s.a->view()->window(), nullptr);
    EXPECT_FALSE(b->isMovingFromParentViewController());

    // Dragged past half way: the pop completes after the finger lifts.
    s.log->clear();
    // Ends at x = 250, i.e. 245 of 375 points moved, which is past half way.
    s.drag({5, 300}, {250, 300}, 5, 0.05);
    advance(1);
    EXPECT_EQ(*s.log,
              (QStringList{"delegate willShow A animated", "B willDisappear", "A willAppear",
                           "B didDisappear", "A didAppear", "delegate didShow A animated"}));
    EXPECT_EQ(s.titles(), QStringList{"A"});
    EXPECT_EQ(b->parentViewController(), nullptr);

    // A drag that starts away from the edge, or on the root, pops nothing.
    s.navigation->pushViewController(b, false);
    s.log->clear();
    // Starting at x = 30 is too far from the edge to start a pop.
    s.drag({30, 300}, {300, 300}, 5, 0.05);
    advance(1);
    EXPECT_EQ(s.titles(), (QStringList{"A", "B"}));
    s.navigation->popViewControllerAnimated(false);
    s.log->clear();
    // With only the root left there is nothing to pop, so the drag logs nothing.
    s.drag({5, 300}, {300, 300}, 5, 0.05);
    advance(1);
    EXPECT_TRUE(s.log->isEmpty());
}

TEST(NavigationController, AFlickCompletesAShortDragAndAPushCallsOffADragInProgress) {
    Stack s;
    const auto b = s.screen("B");
    s.navigation->pushViewController(b, false);
    // Two moves of 0.01 s, through x = 52.5 and 100: 95 points in 0.03 s, short of half way but
    // fast enough to complete.
    s.drag({5, 300}, {100, 300}, 2, 0.01);
    advance(1);
    EXPECT_EQ(s.titles(), QStringList{"A"}) << "fast enough to count as a flick";

    s.navigation->pushViewController(b, false);
    s.log->clear();
    s.window->sendTouch(1, TouchPhase::Began, {5, 300});
    s.window->sendTouch(1, TouchPhase::Moved, {60, 300});
    const auto c = s.screen("C");
    // A push while the finger is still down cancels the interactive pop, and the push still takes
    // place.
    s.navigation->pushViewController(c, false);
    EXPECT_TRUE(s.log->contains("delegate didCancelShow A"));
    EXPECT_EQ(s.titles(), (QStringList{"A", "B", "C"}));
    // Later moves and the lift belong to the cancelled drag and must not pop C.
    s.window->sendTouch(1, TouchPhase::Moved, {200, 300});
    s.window->sendTouch(1, TouchPhase::Ended, {200, 300});
    advance(1);
    EXPECT_EQ(s.titles(), (QStringList{"A", "B", "C"})) << "the old drag has no say any more";
}

TEST(NavigationController, TheBarShowsTheTopItemAndABackButtonNamingTheOneBelow) {
    Stack s;
    auto& bar = s.navigation->navigationBar();
    EXPECT_EQ(bar.shownTitle(), "A");
    EXPECT_EQ(bar.backButton(), nullptr);

    const auto b = s.screen("B");
    s.navigation->pushViewController(b, false);
    ASSERT_NE(bar.backButton(), nullptr);
    // The back button is titled after the screen below.
    EXPECT_EQ(bar.backButton()->currentTitle(), "A");
    s.a->navigationItem().setBackBarButtonItem(
        BarButtonItem::withTitle("", BarButtonItem::Style::Plain, {}));
    EXPECT_EQ(bar.backButton()->currentTitle(), "") << "an empty back item leaves only the arrow";
    s.a->navigationItem().setBackBarButtonItem(nullptr);
    s.a->setTitle(QString());
    // With no back item and no title on A, the bar falls back to the default back title.
    EXPECT_EQ(bar.backButton()->currentTitle(), NavigationBar::kDefaultBackTitle);
    // A back item says what shows, even nothing: a null title is no title. Its picture (an unread
    // count's badge) follows the arrow in the picture's own colours, drawn, not tinted over.
    s.a->navigationItem().setBackBarButtonItem(
        BarButtonItem::withTitle(QString(), BarButtonItem::Style::Plain, {}));
    EXPECT_EQ(bar.backButton()->currentTitle(), "");
    // 40 pixels at ratio 2 is a 20-point badge.
    QImage badge(QSize(40, 40), QImage::Format_ARGB32_Premultiplied);
    badge.setDevicePixelRatio(2);
    badge.fill(Qt::red);
    s.a->navigationItem().setBackBarButtonItem(
        BarButtonItem::withImage(badge, BarButtonItem::Style::Plain, {}));
    EXPECT_EQ(bar.backButton()->currentTitle(), "");
    bar.layoutIfNeeded();
    {
        const QRectF shown = bar.backButton()->imageView()->frame();
        // The image view is wider than the badge plus the arrow gap, so it holds the arrow as well
        // as the badge.
        EXPECT_GT(shown.width(), 20 + BarButtons::kArrowGap);
        QImage drawn(bar.bounds().size().toSize(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::white);
        QPainter painter(&drawn);
        ViewRenderer::drawContents(bar, painter);
        painter.end();
        // 10 points in from the image view's right edge lies in the badge; reading red there shows
        // it was drawn in its own colour, not tinted white.
        const QPointF inBadge = bar.backButton()->imageView()->convertPointTo(
            QPointF(shown.width() - 10, shown.height() / 2), &bar);
        EXPECT_EQ(drawn.pixelColor(inBadge.toPoint()), QColor(Qt::red));
    }
    s.a->navigationItem().setBackBarButtonItem(nullptr);

    // Right items from the right edge inwards, a fixed space shifting the next one; a custom
    // view keeps its size; left items take the back button's place.
    const auto menu = BarButtonItem::withTitle("Menu", BarButtonItem::Style::Plain, {});
    // Items are laid out from the right edge inwards, so this negative space is the rightmost one
    // and pushes the next item 10 points further right.
    const auto space = BarButtonItem::fixedSpace(-10);
    const auto custom = BarButtonItem::withCustomView(View::make(QRectF(0, 0, 30, 20)));
    b->navigationItem().setRightBarButtonItems({space, menu, custom});
    bar.layoutIfNeeded();
    const auto frames = bar.itemFrames();
    ASSERT_EQ(frames.size(), 3u);
    // The space's right edge sits at the edge margin, and its width stays negative.
    EXPECT_EQ(frames[0].second.right(), 375 - NavigationBar::kEdgeMargin);
    EXPECT_EQ(frames[0].second.width(), -10);
    // Menu's right edge = 375 - margin + 10, because of the -10 space.
    EXPECT_EQ(frames[1].second.right(), 375 - NavigationBar::kEdgeMargin + 10);
    EXPECT_EQ(frames[2].second.size(), QSizeF(30, 20));
    EXPECT_LT(frames[2].second.right(), frames[1].second.left());
    // The custom view is placed in the bar itself, at its own 30 by 20 size.
    EXPECT_EQ(custom->customView()->superview(), &bar);
    b->navigationItem().setLeftBarButtonItem(
        BarButtonItem::withTitle("Cancel", BarButtonItem::Style::Plain, {}));
    EXPECT_EQ(bar.backButton(), nullptr);
    b->navigationItem().setLeftBarButtonItem(nullptr);
    b->navigationItem().setHidesBackButton(true);
    EXPECT_EQ(bar.backButton(), nullptr);
    b->navigationItem().setHidesBackButton(false);

    // A title too long for the bar is kept apart from the items on both sides and cut short.
    b->setTitle("release team review review and retro notes");
    bar.layoutIfNeeded();
    // The title stays at least item spacing plus title gap away from the back button on its left
    // and from the custom view on its right.
    EXPECT_GE(bar.titleFrame().left(), bar.backButton()->frame().right() +
                                           NavigationBar::kItemSpacing + NavigationBar::kTitleGap);
    EXPECT_LE(bar.titleFrame().right(),
              frames[2].second.left() - NavigationBar::kItemSpacing - NavigationBar::kTitleGap);
    // The frame is narrower than the full text width, so the title is cut short.
    EXPECT_LT(bar.titleFrame().width(),
              QFontMetricsF(bar.titleFont()).horizontalAdvance(b->title()));
    b->setTitle("B");

    // A title view stands in for the title.
    const auto titleView = View::make(QRectF(0, 0, 100, 30));
    b->navigationItem().setTitleView(titleView);
    bar.layoutIfNeeded();
    EXPECT_EQ(titleView->superview(), &bar);
    // Centred in the bar: 375 / 2 = 187.5.
    EXPECT_EQ(titleView->frame().center().x(), 187.5);
    EXPECT_EQ(bar.shownTitle(), "");

    // Tapping an item sends its action; tapping back pops.
    int taps = 0;
    menu->setAction([&](BarButtonItem&) { ++taps; });
    const QPointF menuPoint =
        menu->shownView()->convertPointTo(menu->shownView()->bounds().center(), nullptr);
    // Each tap uses a new touch id, so no tap is taken as a continuation of the one before.
    s.window->sendTouch(1, TouchPhase::Began, menuPoint);
    s.window->sendTouch(1, TouchPhase::Ended, menuPoint);
    EXPECT_EQ(taps, 1);
    menu->setEnabled(false);
    // The view shown for the item is a Control, and disabling the item disables it.
    EXPECT_FALSE(std::dynamic_pointer_cast<Control>(menu->shownView())->isEnabled());
    const QPointF again =
        menu->shownView()->convertPointTo(menu->shownView()->bounds().center(), nullptr);
    s.window->sendTouch(2, TouchPhase::Began, again);
    s.window->sendTouch(2, TouchPhase::Ended, again);
    EXPECT_EQ(taps, 1) << "a disabled item does nothing";
    const QPointF back =
        bar.backButton()->convertPointTo(bar.backButton()->bounds().center(), nullptr);
    s.window->sendTouch(3, TouchPhase::Began, back);
    s.window->sendTouch(3, TouchPhase::Ended, back);
    advance(1);
    // The back tap popped B; A's title was cleared earlier, so the only title left is empty.
    EXPECT_EQ(s.titles(), QStringList{""});
    EXPECT_EQ(bar.shownTitle(), "");
}

TEST(NavigationController, TheTopScreenAnswersForTheStatusBar) {
    // A screen that asks for a hidden status bar, to show which screen the window asks.
    class Dark : public RecordingController {
    public:
        using RecordingController::RecordingController;
        bool prefersStatusBarHidden() const override { return true; }
    };
    Stack s;
    s.navigation->pushViewController(recording<Dark>("D", s.log), false);
    // The window asks the top of the stack, not the navigation controller.
    EXPECT_EQ(statusBarController(*s.window), s.navigation->topViewController());
    EXPECT_TRUE(s.window->statusBarAppearance().hidden);
    s.navigation->popViewControllerAnimated(false);
    EXPECT_FALSE(s.window->statusBarAppearance().hidden);
}

TEST(NavigationController, BarsMadeAfterAnAppearanceChangeTakeIt) {
    // Set before Stack is built: the test expects bars made after this to take the new values.
    auto& look = NavigationBar::appearance();
    look.barTintColor = QColor(0x12, 0x34, 0x56);
    look.tintColor = Qt::white;
    look.translucent = false;
    QImage arrow(QSize(20, 40), QImage::Format_ARGB32_Premultiplied);
    arrow.fill(Qt::black);
    look.backIndicatorImage = arrow;

    Stack s;
    auto& bar = s.navigation->navigationBar();
    EXPECT_EQ(bar.barTintColor(), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(bar.tintColor(), QColor(Qt::white));
    // An opaque bar keeps even a screen that extends under the top edge below it.
    EXPECT_EQ(s.a->view()->frame(), QRectF(0, 64, 375, 603));
    s.navigation->pushViewController(s.screen("B"), false);
    ASSERT_NE(bar.backButton(), nullptr);
    EXPECT_EQ(bar.backButton()->currentImage().size(), arrow.size());
    EXPECT_EQ(bar.backButton()->tintColor(), QColor(Qt::white));
}

TEST(NavigationController, AfterAPresentedScreenGoesTheDelegateHearsOnlyOfANewTop) {
    Stack s;
    s.a->showContainment = false;
    const auto modal = s.screen("M");
    // The delegate hears nothing about A coming back, because the top of the stack didn't change.
    s.navigation->presentViewController(modal, false);
    s.navigation->dismissViewController(false);
    EXPECT_EQ(*s.log,
              (QStringList{"A willDisappear", "M willAppear", "A didDisappear", "M didAppear",
                           "M willDisappear", "A willAppear", "M didDisappear", "A didAppear"}));

    // A screen pushed while the stack was covered is announced when the stack shows again.
    s.navigation->presentViewController(modal, false);
    // B is pushed while M covers the stack, so neither appearance nor delegate lines are logged
    // for it yet.
    s.navigation->pushViewController(s.screen("B"), false);
    s.log->clear();
    s.navigation->dismissViewController(false);
    // On dismiss, B is the one that appears, and the delegate is told about it then.
    EXPECT_EQ(*s.log, (QStringList{"M willDisappear", "delegate willShow B", "B willAppear",
                                   "M didDisappear", "B didAppear", "delegate didShow B"}));
}

TEST(NavigationController, ADelegateThatChangesTheStackFromWillShowGetsBothTransitionsWhole) {
    // A delegate that pushes one more screen from inside its willShow callback.
    class Pushing : public RecordingNavigationDelegate {
    public:
        using RecordingNavigationDelegate::RecordingNavigationDelegate;
        void willShowViewController(NavigationController& navigation, ViewController& shown,
                                    bool animated) override {
            RecordingNavigationDelegate::willShowViewController(navigation, shown, animated);
            if (next) {
                // Taking next and clearing it in one step makes the push happen once, so C's own
                // willShow doesn't push again.
                navigation.pushViewController(std::exchange(next, nullptr), true);
            }
        }
        std::shared_ptr<ViewController> next;
    };
    Stack s;
    s.a->showContainment = false;
    const auto pushing = std::make_shared<Pushing>(s.log);
    s.navigation->setDelegate(pushing);
    const auto b = s.screen("B");
    pushing->next = s.screen("C");
    s.navigation->pushViewController(b, true);
    advance(1);
    // B's slide runs whole before C's starts: the delegate's didShow for B comes before its
    // willShow for C.
    EXPECT_EQ(*s.log,
              (QStringList{"delegate willShow B animated", "A willDisappear", "B willAppear",
                           "A didDisappear", "B didAppear", "delegate didShow B animated",
                           "delegate willShow C animated", "B willDisappear", "C willAppear",
                           "B didDisappear", "C didAppear", "delegate didShow C animated"}));
    EXPECT_EQ(s.titles(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(b->view()->window(), nullptr);
    EXPECT_EQ(s.navigation->topViewController()->view()->window(), s.window.get());
}
