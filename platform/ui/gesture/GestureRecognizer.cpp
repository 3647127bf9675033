/*
 * Base state machine of a gesture recognizer: it collects the touches it hears begin, holds
 * numbered targets and sends every state change through setState. setState lets a reset to
 * possible through at any time, keeps final states, checks whether the gesture may begin on its
 * first move out of possible, and may hold that move as pending while the window's gesture arena
 * waits for another recognizer to fail. A committed change goes to the arena with the old state
 * when the view is in a window; otherwise the actions are sent at once. sendActions keeps the
 * recognizer and its view alive and iterates over a copy of the targets.
 */
#include "platform/ui/gesture/GestureRecognizer.h"

#include "platform/ui/gesture/GestureArena.h"
#include "platform/ui/view/View.h"
#include "platform/ui/view/Window.h"

#include <algorithm>

namespace platform {

namespace {

// Null when there is no view or the view is not in a window.
GestureArena* arenaOf(const View* view) {
    Window* window = view != nullptr ? view->window() : nullptr;
    return window != nullptr ? &window->gestureArena() : nullptr;
}

}  // namespace

GestureRecognizer::GestureRecognizer(Action action) {
    addTarget(std::move(action));
}

bool GestureRecognizer::isFinal(State state) {
    return state == State::Ended || state == State::Cancelled || state == State::Failed;
}

bool GestureRecognizer::isRecognizing(State state) {
    return state == State::Began || state == State::Changed || state == State::Ended;
}

bool GestureRecognizer::mayBegin() {
    // Asked in order: delegate, own view, the views under the touches, then the arena; the first
    // refusal wins.
    if (const auto d = delegate(); d && !d->gestureRecognizerShouldBegin(*this)) {
        return false;
    }
    if (view_ != nullptr && !view_->gestureRecognizerShouldBegin(*this)) {
        return false;
    }
    // The views under the fingers have a say too: a control keeps its own taps.
    for (const auto& touch : touches_) {
        const auto hit = touch->view();
        // The recognizer's own view was already asked above, so it is skipped here.
        if (hit && hit.get() != view_ && !hit->gestureRecognizerShouldBegin(*this)) {
            return false;
        }
    }
    const GestureArena* arena = arenaOf(view_);
    return arena == nullptr || !arena->conflictsWithRunning(*this);
}

void GestureRecognizer::setState(State state) {
    const State old = state_;
    // Possible is accepted from any state, even a final one, and drops a pending state; this
    // restarts the recognizer.
    if (state == State::Possible) {
        pending_.reset();
        state_ = State::Possible;
        return;
    }
    // Final states stay until a reset to possible; repeating a state is ignored, except changed,
    // which is sent again on each move.
    if (isFinal(old) || (old == state && state != State::Changed)) {
        return;
    }
    GestureArena* arena = arenaOf(view_);
    // Only the first move out of possible (began, or ended for a discrete gesture) is checked; a
    // refusal still commits and reports failed.
    if (old == State::Possible && (state == State::Began || state == State::Ended)) {
        if (!mayBegin()) {
            state = State::Failed;
        } else if (arena != nullptr && arena->waitsForFailure(*this)) {
            // state_ stays possible, and the wanted state is kept in pending_.
            pending_ = state;
            return;
        }
    }
    state_ = state;
    pending_.reset();
    // With an arena, the arena gets the old state and decides what to send; with none, actions go
    // out now.
    if (arena != nullptr) {
        arena->stateChanged(*this, old);
    } else {
        sendActions();
    }
}

void GestureRecognizer::sendActions() {
    // Possible and failed states send nothing.
    if (state_ == State::Possible || state_ == State::Failed) {
        return;
    }
    // An action may take the recognizer's view, or the recognizer itself, off the screen: both
    // live until every target has been told.
    const auto self = weak_from_this().lock();
    const ResponderChainHold hold(view_);
    // Copied so an action that adds or removes targets does not disturb this loop.
    const auto targets = targets_;
    for (const auto& [id, action] : targets) {
        action(*this);
    }
}

int GestureRecognizer::addTarget(Action action) {
    // Ids start at 1 and only grow, so a removed id is never given again; removing an unknown id
    // does nothing.
    targets_.emplace_back(++nextTargetId_, std::move(action));
    return nextTargetId_;
}

void GestureRecognizer::removeTarget(int id) {
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                  [id](const auto& t) { return t.first == id; }),
                   targets_.end());
}

void GestureRecognizer::setEnabled(bool enabled) {
    enabled_ = enabled;
    // Disabling cancels a running gesture; a possible or finished one keeps its state.
    if (!enabled && (state_ == State::Began || state_ == State::Changed)) {
        setState(State::Cancelled);
    }
}

void GestureRecognizer::requireGestureRecognizerToFail(
    const std::shared_ptr<GestureRecognizer>& other) {
    // Kept as a weak pointer, so it does not keep `other` alive; an expired entry never matches in
    // requiresFailureOf.
    failureRequirements_.push_back(other);
}

bool GestureRecognizer::requiresFailureOf(const GestureRecognizer& other) const {
    return std::any_of(failureRequirements_.begin(), failureRequirements_.end(),
                       [&](const auto& weak) { return weak.lock().get() == &other; });
}

bool GestureRecognizer::tracks(const Touch& touch) const {
    return std::any_of(touches_.begin(), touches_.end(),
                       [&](const auto& tracked) { return tracked.get() == &touch; });
}

QPointF GestureRecognizer::locationInView(const View* view) const {
    if (touches_.empty()) {
        return {};
    }
    // The plain average of the touch locations. Example: touches at (0, 0) and (10, 20) give (5,
    // 10).
    QPointF sum;
    for (const auto& touch : touches_) {
        sum += touch->locationInView(view);
    }
    return sum / static_cast<qreal>(touches_.size());
}

void GestureRecognizer::touchesBegan(const TouchSet& touches, const TouchEvent&) {
    for (const auto& touch : touches) {
        // A touch already tracked is not added twice.
        if (std::find(touches_.begin(), touches_.end(), touch) == touches_.end()) {
            touches_.push_back(touch);
        }
    }
}

void GestureRecognizer::touchesMoved(const TouchSet&, const TouchEvent&) {}

// Ended touches stay tracked until the recognizer is reset, so that the gesture's last location
// can still be read by its actions.
void GestureRecognizer::touchesEnded(const TouchSet&, const TouchEvent&) {}

void GestureRecognizer::touchesCancelled(const TouchSet&, const TouchEvent&) {
    // A running gesture is cancelled, one not yet begun fails; final states are left as they are.
    if (state_ == State::Began || state_ == State::Changed) {
        setState(State::Cancelled);
    } else if (state_ == State::Possible) {
        setState(State::Failed);
    }
}

void GestureRecognizer::setView(View* view) {
    view_ = view;
}

}  // namespace platform
