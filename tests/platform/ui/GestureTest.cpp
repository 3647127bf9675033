/*
 * Drives gesture recognizers through a window with scripted touches and a hand-advanced main
 * scheduler clock, then checks the states each passes through and what its action targets see.
 * Recording wraps any recognizer class and logs its states from setState, and Stage holds a window
 * whose root view takes the recognizers and sends every touch as finger 1. The tests cover
 * long-press timing and failure, secondary-button clicks, pan translation and velocity, a setState
 * override that cancels, failure requirements and simultaneous recognition, swipe rules, and
 * ending delivery to every recognizer that saw a touch begin.
 */
#include "platform/ui/gesture/LongPressGestureRecognizer.h"
#include "platform/ui/gesture/PanGestureRecognizer.h"
#include "platform/ui/gesture/SwipeGestureRecognizer.h"
#include "platform/ui/gesture/TapGestureRecognizer.h"
#include "platform/ui/view/Window.h"

#include <gtest/gtest.h>

using namespace platform;
using State = GestureRecognizerState;

namespace {

// Writes down every state it passes through, whoever sets it.
template <typename Base>
class Recording : public Base {
public:
    using Base::Base;
    // Repeats of a state are dropped, except Changed, which is logged once per report, so Began,
    // Changed, Changed gives three entries.
    std::vector<State> states;
    void setState(State state) override {
        const State before = this->state();
        // The log takes the state the object reports after the base call rather than the argument,
        // so it follows whatever Base::setState settles on.
        Base::setState(state);
        if (this->state() != before || this->state() == State::Changed) {
            states.push_back(this->state());
        }
    }
};

struct Stage {
    std::shared_ptr<Window> window = Window::make();
    std::shared_ptr<View> view = View::make(QRectF(0, 0, 375, 667));
    Stage() { window->setRootView(view); }
    void touch(TouchPhase phase, QPointF at) { window->sendTouch(1, phase, at); }
    // Moves the main scheduler's clock forward, firing anything that falls due; wait(0) runs only
    // what is due now.
    static void wait(TimeInterval seconds) { Scheduler::main().advance(seconds); }
};

}  // namespace

TEST(Gestures, LongPressBeginsAfterHalfASecondAndFollowsTheFinger) {
    Stage stage;
    auto press = std::make_shared<Recording<LongPressGestureRecognizer>>();
    std::vector<State> actions;
    press->addTarget([&](GestureRecognizer& r) { actions.push_back(r.state()); });
    stage.view->addGestureRecognizer(press);

    stage.touch(TouchPhase::Began, {100, 100});
    // One hundredth short of the minimum duration the press is still Possible; the next wait(0.01)
    // reaches it exactly.
    stage.wait(LongPressGestureRecognizer::kDefaultMinimumPressDuration - 0.01);
    EXPECT_EQ(press->state(), State::Possible);
    stage.wait(0.01);
    EXPECT_EQ(press->state(), State::Began);
    stage.touch(TouchPhase::Moved, {140, 100});  // past the allowance, but it already began
    stage.touch(TouchPhase::Ended, {140, 100});
    EXPECT_EQ(actions, (std::vector<State>{State::Began, State::Changed, State::Ended}));
    // The trailing Possible is the reset after Ended; the targets never hear it.
    EXPECT_EQ(press->states,
              (std::vector<State>{State::Began, State::Changed, State::Ended, State::Possible}));

    struct Case {
        const char* name;
        std::function<void()> script;
    };
    // Each script is followed by wait(1) so that any pending timer has fired before the log is
    // checked.
    const Case failures[] = {
        {"lifted early",
         [&] {
             stage.touch(TouchPhase::Began, {100, 100});
             // 0.3 seconds is meant to fall short of kDefaultMinimumPressDuration, so lifting here
             // fails the press.
             stage.wait(0.3);
             stage.touch(TouchPhase::Ended, {100, 100});
         }},
        {"moved too far first",
         [&] {
             stage.touch(TouchPhase::Began, {100, 100});
             // One point beyond the allowance, and before the timer fires, fails the press even
             // though it is then held long enough.
             stage.touch(TouchPhase::Moved,
                         {100, 100 + LongPressGestureRecognizer::kDefaultAllowableMovement + 1});
             stage.wait(1);
             stage.touch(TouchPhase::Ended, {100, 111});
         }},
    };
    for (const Case& c : failures) {
        SCOPED_TRACE(c.name);
        // The same recognizer is reused, so it must already be back in Possible from the previous
        // run; the logs are cleared so each case is judged alone.
        press->states.clear();
        actions.clear();
        c.script();
        stage.wait(1);
        EXPECT_EQ(press->states, (std::vector<State>{State::Failed, State::Possible}));
        EXPECT_TRUE(actions.empty());
    }
}

// The secondary button is a press held long enough at once: its actions hear it begin and end,
// even when the button is released before the press had its turn.
TEST(Gestures, ASecondaryClickBeginsAndEndsAsALongPress) {
    Stage stage;
    auto press = std::make_shared<LongPressGestureRecognizer>();
    std::vector<State> actions;
    press->addTarget([&](GestureRecognizer& r) { actions.push_back(r.state()); });
    stage.view->addGestureRecognizer(press);
    // Releasing after wait(0) lets work scheduled by the press run first; releasing at once sends
    // Ended before that work has run.
    for (const bool releasedAtOnce : {false, true}) {
        SCOPED_TRACE(releasedAtOnce ? "released at once" : "released after its turn");
        actions.clear();
        stage.window->sendTouch(1, TouchPhase::Began, {100, 100}, {Qt::RightButton, {}, 1});
        if (!releasedAtOnce) {
            stage.wait(0);
        }
        stage.window->sendTouch(1, TouchPhase::Ended, {100, 100});
        // Flushes anything due now, so the Began and Ended actions have both run before the check.
        stage.wait(0);
        EXPECT_EQ(actions, (std::vector<State>{State::Began, State::Ended}));
        EXPECT_EQ(press->state(), State::Possible);
    }
}

TEST(Gestures, PanReportsTranslationAndVelocityOnTheClock) {
    Stage stage;
    auto inner = View::make(QRectF(50, 50, 200, 200));
    // Scaled twice as large, inner measures the same finger motion as half as many points.
    inner->setTransform(QTransform::fromScale(2, 2));
    stage.view->addSubview(inner);
    auto pan = std::make_shared<Recording<PanGestureRecognizer>>();
    std::vector<QPointF> translations;
    pan->addTarget([&](GestureRecognizer& r) {
        translations.push_back(static_cast<PanGestureRecognizer&>(r).translationInView(nullptr));
    });
    stage.view->addGestureRecognizer(pan);

    stage.touch(TouchPhase::Began, {100, 100});
    stage.wait(0.02);
    // A 5-point move stays within the hysteresis, so the pan does not begin yet.
    stage.touch(TouchPhase::Moved, {105, 100});  // within the hysteresis
    EXPECT_EQ(pan->state(), State::Possible);
    for (int step = 1; step <= 5; ++step) {
        stage.wait(0.02);
        // Five moves of 10 points, 0.02 s apart, take x from 115 to 155, which gives a velocity of
        // 10 / 0.02 = 500 along x.
        stage.touch(TouchPhase::Moved, {105.0 + 10 * step, 100});
    }
    const QPointF velocity = pan->velocityInView(nullptr);
    EXPECT_NEAR(velocity.x(), 10 / 0.02, 0.01);
    EXPECT_NEAR(velocity.y(), 0, 1e-6);
    // The same motion in a view drawn twice as large is half as far.
    EXPECT_NEAR(pan->translationInView(inner.get()).x(), 27.5, 1e-6);
    stage.touch(TouchPhase::Ended, {155, 100});

    EXPECT_EQ(pan->states.front(), State::Began);
    EXPECT_EQ(pan->states[pan->states.size() - 2], State::Ended);
    EXPECT_EQ(pan->states.back(), State::Possible);
    // The first move past the hysteresis (x 115) begins the pan, the moves to 125 through 155 are
    // four changes, and lifting is the sixth action.
    ASSERT_EQ(translations.size(), 6u);  // began, four changes, ended
    // 15 is 115 minus the touch-down x of 100, so translation is measured from where the finger
    // landed, not from where it crossed the hysteresis.
    EXPECT_DOUBLE_EQ(translations.front().x(), 15);
    EXPECT_DOUBLE_EQ(translations.back().x(), 55);
}

namespace {

// Refuses, once begun, any drag that started within the edge margin: as a screen's side swipe
// leaves edge drags to the system's back gesture.
class EdgeRefusingPan : public Recording<PanGestureRecognizer> {
public:
    // Compared with the touch's window x.
    static constexpr qreal kEdge = 20;
    void setState(State state) override {
        Recording::setState(state);
        // The check runs right after any Began, so a drag that started inside the margin is
        // cancelled in the same call and never reaches Changed.
        if (this->state() == State::Began && startX < kEdge) {
            Recording::setState(State::Cancelled);
        }
    }
    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override {
        // Taken before the base sees the touch, because Began is only set on a later move, by
        // which time the finger has left the edge.
        startX = touches.front()->windowLocation().x();
        PanGestureRecognizer::touchesBegan(touches, event);
    }
    qreal startX = 0;
};

}  // namespace

TEST(Gestures, OverriddenSetStateCancelsABeganGesture) {
    Stage stage;
    auto pan = std::make_shared<EdgeRefusingPan>();
    std::vector<State> actions;
    pan->addTarget([&](GestureRecognizer& r) { actions.push_back(r.state()); });
    stage.view->addGestureRecognizer(pan);

    // x = 10 lies inside the 20-point margin.
    stage.touch(TouchPhase::Began, {10, 300});
    stage.touch(TouchPhase::Moved, {60, 300});
    stage.touch(TouchPhase::Moved, {90, 300});
    stage.touch(TouchPhase::Ended, {90, 300});
    // With the state left at Cancelled, the later moves log no Changed.
    EXPECT_EQ(pan->states, (std::vector<State>{State::Began, State::Cancelled, State::Possible}));
    // Actions go out after the touch is delivered, so they see the final word.
    EXPECT_EQ(actions, (std::vector<State>{State::Cancelled}));

    pan->states.clear();
    // x = 100 lies outside the margin, so the same recognizer begins and ends normally.
    stage.touch(TouchPhase::Began, {100, 300});
    stage.touch(TouchPhase::Moved, {150, 300});
    stage.touch(TouchPhase::Ended, {150, 300});
    EXPECT_EQ(pan->states, (std::vector<State>{State::Began, State::Ended, State::Possible}));
}

TEST(Gestures, FailureRequirementsAndSimultaneousRecognition) {
    Stage stage;
    auto single = std::make_shared<Recording<TapGestureRecognizer>>();
    auto twice = std::make_shared<Recording<TapGestureRecognizer>>();
    twice->setNumberOfTapsRequired(2);
    // single may not end until twice has failed.
    single->requireGestureRecognizerToFail(twice);
    stage.view->addGestureRecognizer(single);
    stage.view->addGestureRecognizer(twice);

    // One tap: the single tap waits until the double tap has given up.
    stage.touch(TouchPhase::Began, {10, 10});
    stage.touch(TouchPhase::Ended, {10, 10});
    EXPECT_EQ(single->state(), State::Possible);
    // Once the tap interval passes with no second tap, twice fails, and only then can single end.
    stage.wait(TapGestureRecognizer::kTapInterval);
    EXPECT_EQ(single->states, (std::vector<State>{State::Ended, State::Possible}));
    EXPECT_EQ(twice->states, (std::vector<State>{State::Failed, State::Possible}));

    // Two taps: the double tap wins and the single one fails.
    single->states.clear();
    twice->states.clear();
    for (int i = 0; i < 2; ++i) {
        stage.touch(TouchPhase::Began, {10, 10});
        stage.touch(TouchPhase::Ended, {10, 10});
        // The test relies on 0.1 s being shorter than kTapInterval, so the two taps count as one
        // double tap.
        stage.wait(0.1);
    }
    EXPECT_EQ(twice->states, (std::vector<State>{State::Ended, State::Possible}));
    EXPECT_EQ(single->states, (std::vector<State>{State::Failed, State::Possible}));

    // Two drags over nested views: one wins unless a delegate lets them share the finger.
    auto inner = View::make(QRectF(0, 0, 200, 200));
    stage.view->addSubview(inner);
    auto outerPan = std::make_shared<Recording<PanGestureRecognizer>>();
    auto innerPan = std::make_shared<Recording<PanGestureRecognizer>>();
    stage.view->addGestureRecognizer(outerPan);
    inner->addGestureRecognizer(innerPan);
    const auto drag = [&] {
        // (50, 50) lies inside inner, which covers the root view's top-left corner, so both pans
        // see the finger; the 40-point move is enough to start a pan.
        stage.touch(TouchPhase::Began, {50, 50});
        stage.touch(TouchPhase::Moved, {50, 90});
        stage.touch(TouchPhase::Ended, {50, 90});
    };
    drag();
    EXPECT_EQ(innerPan->states.front(), State::Began);
    // With no delegate, the pan on the inner view takes the finger and the outer one fails.
    EXPECT_EQ(outerPan->states.front(), State::Failed);

    struct Sharing : GestureRecognizerDelegate {
        bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&,
                                                            GestureRecognizer&) override {
            return true;
        }
    };
    const auto sharing = std::make_shared<Sharing>();
    // The delegate is set on the outer pan only; answering true for any pair is enough to let both
    // begin.
    outerPan->setDelegate(sharing);
    innerPan->states.clear();
    outerPan->states.clear();
    drag();
    EXPECT_EQ(innerPan->states.front(), State::Began);
    EXPECT_EQ(outerPan->states.front(), State::Began);
}

TEST(Gestures, SwipeNeedsAQuickStraightStrokeInItsDirection) {
    struct Case {
        const char* name;
        unsigned direction;
        QPointF end;
        TimeInterval duration;
        State expected;
    };
    // Each stroke starts at (100, 100): right moves 70 across and 10 down, too short moves 40, too
    // slow moves 100 in 0.8 s, and crooked moves 70 across and 50 down.
    const Case cases[] = {
        {"right", SwipeGestureRecognizer::Right, {170, 110}, 0.2, State::Ended},
        {"too short", SwipeGestureRecognizer::Right, {140, 100}, 0.2, State::Failed},
        {"too slow", SwipeGestureRecognizer::Right, {200, 100}, 0.8, State::Failed},
        {"wrong way", SwipeGestureRecognizer::Right, {30, 100}, 0.2, State::Failed},
        {"crooked", SwipeGestureRecognizer::Right, {170, 150}, 0.2, State::Failed},
        {"either way",
         SwipeGestureRecognizer::Right | SwipeGestureRecognizer::Left,
         {30, 100},
         0.2,
         State::Ended},
        {"down", SwipeGestureRecognizer::Down, {100, 170}, 0.2, State::Ended},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh stage and recognizer for each case, so nothing carries over from the previous
        // stroke.
        Stage stage;
        auto swipe = std::make_shared<Recording<SwipeGestureRecognizer>>();
        swipe->setDirection(c.direction);
        stage.view->addGestureRecognizer(swipe);
        stage.touch(TouchPhase::Began, {100, 100});
        stage.wait(c.duration);
        stage.touch(TouchPhase::Moved, c.end);
        stage.touch(TouchPhase::Ended, c.end);
        ASSERT_FALSE(swipe->states.empty());
        // Only the first state is compared; any later entries are the return to Possible.
        EXPECT_EQ(swipe->states.front(), c.expected);
    }
}

namespace {

// Writes down the touch phases it hears.
class HearingPan : public Recording<PanGestureRecognizer> {
public:
    std::vector<TouchPhase> heard;
    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override {
        heard.push_back(TouchPhase::Began);
        Recording::touchesBegan(touches, event);
    }
    void touchesEnded(const TouchSet& touches, const TouchEvent& event) override {
        heard.push_back(TouchPhase::Ended);
        Recording::touchesEnded(touches, event);
    }
    void touchesCancelled(const TouchSet& touches, const TouchEvent& event) override {
        heard.push_back(TouchPhase::Cancelled);
        Recording::touchesCancelled(touches, event);
    }
};

}  // namespace

// A recognizer that saw a finger land hears it lift or be cancelled, even when another won the
// finger, or it was switched off meanwhile; a finger it never saw is not reported to it.
TEST(Gestures, EveryRecognizerThatSawATouchHearsItsEnd) {
    struct Case {
        const char* name;
        std::function<void(Stage&, HearingPan&)> script;
        std::vector<TouchPhase> heard;
    };
    // Held for the full minimum duration, the long press begins and takes the finger away from the
    // pan.
    const auto holdUntilThePressWins = [](Stage& stage) {
        stage.touch(TouchPhase::Began, {100, 100});
        stage.wait(LongPressGestureRecognizer::kDefaultMinimumPressDuration);
    };
    const Case cases[] = {
        {"lifted after a long press won",
         [&](Stage& stage, HearingPan&) {
             holdUntilThePressWins(stage);
             stage.touch(TouchPhase::Ended, {100, 100});
         },
         {TouchPhase::Began, TouchPhase::Ended}},
        {"cancelled after a long press won",
         [&](Stage& stage, HearingPan&) {
             holdUntilThePressWins(stage);
             stage.touch(TouchPhase::Cancelled, {100, 100});
         },
         {TouchPhase::Began, TouchPhase::Cancelled}},
        {"switched off while the finger was down",
         [](Stage& stage, HearingPan& pan) {
             stage.touch(TouchPhase::Began, {100, 100});
             // Switched off while the finger is down, the pan hears the lift as a cancel rather
             // than as an end.
             pan.setEnabled(false);
             stage.touch(TouchPhase::Ended, {100, 100});
         },
         {TouchPhase::Began, TouchPhase::Cancelled}},
        {"a second finger landed after the long press won",
         [&](Stage& stage, HearingPan&) {
             holdUntilThePressWins(stage);
             // Finger 2 lands after the press has won; the pan never hears it begin, so it must
             // not hear it end, and the expected list holds a single Began.
             stage.window->sendTouch(2, TouchPhase::Began, {200, 200});
             stage.window->sendTouch(2, TouchPhase::Ended, {200, 200});
             stage.touch(TouchPhase::Ended, {100, 100});
         },
         {TouchPhase::Began, TouchPhase::Ended}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage;
        auto press = std::make_shared<LongPressGestureRecognizer>();
        auto pan = std::make_shared<HearingPan>();
        stage.view->addGestureRecognizer(press);
        stage.view->addGestureRecognizer(pan);
        c.script(stage, *pan);
        // Flushes work that is due now, so every delivery has happened before the check.
        stage.wait(0);
        EXPECT_EQ(pan->heard, c.heard);
        ASSERT_FALSE(pan->states.empty());
        // Whatever happened, the pan has to be back in Possible to take the next finger.
        EXPECT_EQ(pan->states.back(), State::Possible) << "ready for the next finger";
    }
}
