/*
 * Keeps one touch's state in window coordinates. The window and the gesture arena move it from
 * phase to phase through moveTo, and a location is turned into a view's coordinates only when
 * asked.
 */
#include "platform/ui/view/Touch.h"

#include "platform/ui/gesture/GestureRecognizer.h"
#include "platform/ui/view/View.h"

namespace platform {

// Before any movement the previous location equals the landing point, so the first step reads as
// zero.
Touch::Touch(int identifier, QPointF windowLocation, TimeInterval timestamp, TouchOrigin origin)
    : identifier_(identifier),
      location_(windowLocation),
      previous_(windowLocation),
      timestamp_(timestamp),
      origin_(origin) {}

QPointF Touch::locationInView(const View* view) const {
    return view != nullptr ? view->convertFromWindow(location_) : location_;
}

QPointF Touch::previousLocationInView(const View* view) const {
    return view != nullptr ? view->convertFromWindow(previous_) : previous_;
}

// Recognizers are held weakly, so those already destroyed are left out and the result can be
// shorter than the list kept.
std::vector<std::shared_ptr<GestureRecognizer>> Touch::gestureRecognizers() const {
    std::vector<std::shared_ptr<GestureRecognizer>> live;
    for (const auto& weak : recognizers_) {
        if (auto recognizer = weak.lock()) {
            live.push_back(recognizer);
        }
    }
    return live;
}

// The current location becomes the previous one before the new one is stored, so
// previousLocationInView reports where the step just made began.
void Touch::moveTo(QPointF location, TouchPhase phase, TimeInterval timestamp) {
    previous_ = location_;
    location_ = location;
    phase_ = phase;
    timestamp_ = timestamp;
}

}  // namespace platform
