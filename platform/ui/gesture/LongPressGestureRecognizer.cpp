/*
 * Turns touch callbacks into a long press by moving the recognizer's state. A press arms timer_ on
 * the main scheduler to go from Possible to Began, moving too far first fails it, and lifting ends
 * or fails it. A right-button press uses a zero delay and ignores movement. timer_ is cancelled on
 * end, cancel and reset.
 */
#include "platform/ui/gesture/LongPressGestureRecognizer.h"

#include <QtCore/QLineF>

namespace platform {

void LongPressGestureRecognizer::touchesBegan(const TouchSet& touches, const TouchEvent& event) {
    GestureRecognizer::touchesBegan(touches, event);
    // Only the first press arms the timer, and only while the recognizer is still Possible.
    if (state() != State::Possible || timer_.isValid()) {
        return;
    }
    start_ = touches.front()->windowLocation();
    secondaryClick_ = touches.front()->button() == Qt::RightButton;
    // The callback holds a weak pointer, so it does nothing if the recognizer is gone by then.
    const std::weak_ptr<GestureRecognizer> weak = weak_from_this();
    // With the default 0.5 and a left press, the gesture begins after 0.5 unless it moved more
    // than allowableMovement_ or lifted first.
    timer_ = Scheduler::main().after(secondaryClick_ ? 0 : minimumPressDuration_, [weak] {
        if (auto self = weak.lock(); self && self->state() == State::Possible) {
            self->setState(State::Began);
        }
    });
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet& touches, const TouchEvent&) {
    if (state() == State::Possible) {
        if (!secondaryClick_ &&
            QLineF(start_, touches.front()->windowLocation()).length() > allowableMovement_) {
            timer_.cancel();
            setState(State::Failed);
        }
    } else if (state() == State::Began || state() == State::Changed) {
        setState(State::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet& touches, const TouchEvent& event) {
    GestureRecognizer::touchesEnded(touches, event);
    timer_.cancel();
    if (state() == State::Possible && secondaryClick_) {
        // Released before its turn came (both reached the window at once): the click still is
        // the press. It ends on the next turn, once its actions have seen it begin; ended here,
        // they would hear only the end.
        setState(State::Began);
        // The end is scheduled only if the state really became Began.
        if (state() == State::Began) {
            const std::weak_ptr<GestureRecognizer> weak = weak_from_this();
            timer_ = Scheduler::main().after(0, [weak] {
                if (auto self = weak.lock(); self && self->state() == State::Began) {
                    self->setState(State::Ended);
                }
            });
        }
        return;
    }
    // A primary press lifted before its timer fired fails.
    if (state() == State::Possible) {
        setState(State::Failed);
    } else if (state() == State::Began || state() == State::Changed) {
        setState(State::Ended);
    }
}

void LongPressGestureRecognizer::touchesCancelled(const TouchSet& touches,
                                                  const TouchEvent& event) {
    timer_.cancel();
    GestureRecognizer::touchesCancelled(touches, event);
}

void LongPressGestureRecognizer::reset() {
    timer_.cancel();
}

}  // namespace platform
