/*
 * Layer holds a view's drawn properties and keeps the screen in step with them. Each setter passes
 * the old and new value to ViewAnimation::recordChange, then marks the view for repaint, often
 * both before and after the change so the old and the new place are redrawn. Animations live in a
 * map by key. Adding one replaces the entry and hands it to the shared driver, which calls back
 * through animationStepped and animationEnded. Presentation getters read a running animation at
 * the main scheduler's current time and otherwise fall back to the model value, while
 * repaintAnimated tracks animatedArea_ so each frame repaints where the view last showed and where
 * it shows now.
 */
#include "platform/ui/view/Layer.h"

#include "platform/ui/animation/Animation.h"
#include "platform/ui/animation/AnimationDriver.h"
#include "platform/ui/animation/TransitionAnimation.h"
#include "platform/ui/animation/ViewAnimation.h"
#include "platform/ui/view/View.h"
#include "platform/ui/view/ViewRenderer.h"
#include "platform/ui/view/Window.h"

namespace platform {

namespace {

// Keys shared by valueForKey, setValueForKey, the presentation getters and the animation map; a
// key outside this list reads and writes the whole transform.
const QString kPosition = QStringLiteral("position");
const QString kBounds = QStringLiteral("bounds");
const QString kOpacity = QStringLiteral("opacity");
const QString kBackgroundColor = QStringLiteral("backgroundColor");
const QString kTransform = QStringLiteral("transform");
const QString kScale = QStringLiteral("transform.scale");
const QString kTranslation = QStringLiteral("transform.translation");
const QString kRotationX = QStringLiteral("transform.rotation.x");

// Returns the variant's value when it holds a T, else `fallback`: a QRectF handed for "position"
// leaves the position as it was.
template <typename T>
T as(const AnimatableValue& value, const T& fallback) {
    const T* v = std::get_if<T>(&value);
    return v != nullptr ? *v : fallback;
}

// A transition draws the view's pictures by its own geometry: the window repaints whole while one
// runs, and once more as it ends.
void repaintWholeWindow(const View& view) {
    if (Window* window = view.window()) {
        window->setNeedsDisplayEverywhere();
    }
}

}  // namespace

Layer::Layer(View& view) : view_(view) {}

Layer::~Layer() {
    // The view is going away: its animations end unfinished at the driver's next frame rather than
    // running completions from inside a destructor.
    for (const auto& [key, animation] : animations_) {
        animation->attach(nullptr, key);
    }
}

// Equal values record nothing, so setters that skip their own equality check (background colour)
// still record no animation for a same-value set.
void Layer::change(const QString& key, const AnimatableValue& from, const AnimatableValue& to) {
    if (from != to) {
        ViewAnimation::recordChange(*this, key, from, to);
    }
}

// Marks only the view's own drawing; setters that change where the view shows use
// Window::viewNeedsDisplay instead.
void Layer::changed() {
    view_.setNeedsDisplay();
}

void Layer::setPosition(QPointF position) {
    setPositionAndBounds(position, bounds_);
}

void Layer::setBounds(const QRectF& bounds) {
    setPositionAndBounds(position_, bounds);
}

void Layer::setPositionAndBounds(QPointF position, const QRectF& bounds) {
    const bool moved = position != position_;
    // Both are compared before either is stored; when neither differs nothing is recorded or
    // repainted.
    const bool reshaped = bounds != bounds_;
    if (!moved && !reshaped) {
        return;
    }
    if (moved) {
        change(kPosition, position_, position);
    }
    if (reshaped) {
        change(kBounds, bounds_, bounds);
    }
    // Compared against the old bounds before they are overwritten; a bounds change that keeps the
    // size (a new origin) needs no relayout.
    const bool resized = bounds.size() != bounds_.size();
    // Marked before and after the assignment: the first covers where it showed, the second where
    // it shows now, e.g. a move from x 10 to x 100 repaints both spots.
    Window::viewNeedsDisplay(view_, true);
    position_ = position;
    bounds_ = bounds;
    if (resized) {
        view_.setNeedsLayout();
    }
    Window::viewNeedsDisplay(view_, true);
}

void Layer::setOpacity(qreal opacity) {
    if (opacity == opacity_) {
        return;
    }
    change(kOpacity, opacity_, opacity);
    opacity_ = opacity;
    // Opacity does not change where the view shows, so one mark after the change is enough.
    Window::viewNeedsDisplay(view_, true);
}

void Layer::setBackgroundColor(const QColor& color) {
    change(kBackgroundColor, backgroundColor_, color);
    backgroundColor_ = color;
    changed();
}

void Layer::setTransform(const LayerTransform& transform) {
    if (transform == transform_) {
        return;
    }
    change(kTransform, transform_, transform);
    Window::viewNeedsDisplay(view_, true);
    transform_ = transform;
    Window::viewNeedsDisplay(view_, true);
}

void Layer::setHidden(bool hidden) {
    if (hidden == hidden_) {
        return;
    }
    // Where it shows, whether it is hidden or not.
    hidden_ = hidden;
    Window::viewNeedsDisplay(view_, true);
}

void Layer::setMasksToBounds(bool masks) {
    if (masks == masksToBounds_) {
        return;
    }
    Window::viewNeedsDisplay(view_, true);
    masksToBounds_ = masks;
    Window::viewNeedsDisplay(view_, true);
}

void Layer::setCornerRadius(qreal radius) {
    cornerRadius_ = radius;
    changed();
}

void Layer::setBorderWidth(qreal width) {
    borderWidth_ = width;
    changed();
}

void Layer::setBorderColor(const QColor& color) {
    borderColor_ = color;
    changed();
}

void Layer::setShadowColor(const QColor& color) {
    // A shadow that turns invisible no longer counts in the layer's area: mark it before too.
    changed();
    shadowColor_ = color;
    changed();
}

void Layer::setShadowOpacity(qreal opacity) {
    changed();
    shadowOpacity_ = opacity;
    changed();
}

void Layer::setShadowRadius(qreal radius) {
    changed();
    shadowRadius_ = radius;
    changed();
}

void Layer::setShadowOffset(QPointF offset) {
    changed();
    shadowOffset_ = offset;
    changed();
}

void Layer::setZPosition(qreal z) {
    // No change is recorded, so z position does not animate; the area is still marked since the
    // drawing order among siblings moves.
    zPosition_ = z;
    Window::viewNeedsDisplay(view_, true);
}

AnimatableValue Layer::valueForKey(const QString& key) const {
    if (key == kPosition) {
        return position_;
    }
    if (key == kBounds) {
        return bounds_;
    }
    if (key == kOpacity) {
        return opacity_;
    }
    if (key == kBackgroundColor) {
        return backgroundColor_;
    }
    if (key == kScale) {
        return transform_.scale;
    }
    if (key == kTranslation) {
        return transform_.translation;
    }
    if (key == kRotationX) {
        return transform_.rotationX;
    }
    // "transform" and any unknown key land here.
    return transform_;
}

void Layer::setValueForKey(const QString& key, const AnimatableValue& value) {
    // Setting without animating: the setters' change calls inside this block must not record
    // animations.
    ViewAnimation::performWithoutAnimation([&] {
        if (key == kPosition) {
            setPosition(as(value, position_));
        } else if (key == kBounds) {
            setBounds(as(value, bounds_));
        } else if (key == kOpacity) {
            setOpacity(as(value, opacity_));
        } else if (key == kBackgroundColor) {
            setBackgroundColor(as(value, backgroundColor_));
        } else {
            // A part is written into a copy and applied through setTransform, so the equality
            // check and the repaint happen once.
            LayerTransform t = transform_;
            if (key == kScale) {
                t.scale = as(value, t.scale);
            } else if (key == kTranslation) {
                t.translation = as(value, t.translation);
            } else if (key == kRotationX) {
                t.rotationX = as(value, t.rotationX);
            } else {
                // A value that is not a LayerTransform keeps `t`, so setTransform sees no change
                // and does nothing.
                t = as(value, t);
            }
            setTransform(t);
        }
    });
}

AnimatableValue Layer::presentationValueForKey(const QString& key) const {
    const auto it = animations_.find(key);
    if (it != animations_.end()) {
        if (auto shown = it->second->presentationAt(Scheduler::main().now())) {
            // A key whose animation yields no value falls through to the model value below.
            return *shown;
        }
    }
    return valueForKey(key);
}

QPointF Layer::presentationPosition() const {
    // With no animations running the model value is what shows, and the map lookup is skipped.
    return animations_.empty() ? position_ : as(presentationValueForKey(kPosition), position_);
}

QRectF Layer::presentationBounds() const {
    return animations_.empty() ? bounds_ : as(presentationValueForKey(kBounds), bounds_);
}

qreal Layer::presentationOpacity() const {
    return animations_.empty() ? opacity_ : as(presentationValueForKey(kOpacity), opacity_);
}

QColor Layer::presentationBackgroundColor() const {
    return animations_.empty() ? backgroundColor_
                               : as(presentationValueForKey(kBackgroundColor), backgroundColor_);
}

LayerTransform Layer::presentationTransform() const {
    if (animations_.empty()) {
        return transform_;
    }
    // The whole-transform animation is applied first, then each running part animation overrides
    // just its field, e.g. a scale animation over a running transform animation.
    LayerTransform t = as(presentationValueForKey(kTransform), transform_);
    if (animations_.count(kScale) != 0) {
        t.scale = as(presentationValueForKey(kScale), t.scale);
    }
    if (animations_.count(kTranslation) != 0) {
        t.translation = as(presentationValueForKey(kTranslation), t.translation);
    }
    if (animations_.count(kRotationX) != 0) {
        t.rotationX = as(presentationValueForKey(kRotationX), t.rotationX);
    }
    return t;
}

void Layer::addAnimation(const std::shared_ptr<Animation>& animation, const QString& key) {
    // The old animation under this key is stopped and its area repainted before the new one is
    // attached.
    removeAnimationForKey(key);
    animation->attach(this, key);
    animations_[key] = animation;
    AnimationDriver::shared().start(animation);
    repaintAnimated(key, true);
}

std::shared_ptr<Animation> Layer::animationForKey(const QString& key) const {
    const auto it = animations_.find(key);
    return it == animations_.end() ? nullptr : it->second;
}

void Layer::removeAnimationForKey(const QString& key) {
    const auto it = animations_.find(key);
    if (it == animations_.end()) {
        return;
    }
    // `key` may be the entry's own (removing them all): it goes with the entry.
    const QString removed = key;
    // Copied before the erase so the animation stays alive for the driver's stop call.
    const auto animation = it->second;
    animations_.erase(it);
    AnimationDriver::shared().stop(animation);
    repaintAnimated(removed, false);
}

void Layer::removeAllAnimations() {
    // Each pass erases the first entry, so the loop ends; the key passed refers into that entry,
    // which is why removeAnimationForKey copies it.
    while (!animations_.empty()) {
        removeAnimationForKey(animations_.begin()->first);
    }
}

QStringList Layer::animationKeys() const {
    QStringList keys;
    for (const auto& [key, animation] : animations_) {
        keys.append(key);
    }
    return keys;
}

bool Layer::isInteractionBlocked() const {
    for (const auto& [key, animation] : animations_) {
        if (animation->blocksInteraction()) {
            return true;
        }
    }
    return false;
}

void Layer::animationStepped() {
    // While a transition runs, its key makes every step repaint the whole window.
    repaintAnimated(
        animations_.count(TransitionAnimation::kKey) != 0 ? TransitionAnimation::kKey : QString(),
        false);
}

void Layer::animationEnded(const std::shared_ptr<Animation>& animation) {
    const auto it = animations_.find(animation->key());
    // Only erased when the entry is still this animation: one replaced under the same key and
    // ending late leaves its replacement in place.
    if (it != animations_.end() && it->second == animation) {
        animations_.erase(it);
    }
    repaintAnimated(animation->key(), false);
}

void Layer::repaintAnimated(const QString& key, bool starting) {
    Window* window = view_.window();
    if (window == nullptr) {
        // Out of a window nothing is shown, so the last frame's area no longer applies.
        animatedArea_.reset();
        return;
    }
    // Where a view that came into the window mid-animation showed at the last frame is not known.
    if (key == TransitionAnimation::kKey || (!starting && !animatedArea_)) {
        repaintWholeWindow(view_);
    }
    // Nothing else marks where a running animation moved the layer between two frames.
    const QRectF shown = ViewRenderer::shownRect(view_, true);
    if (animatedArea_) {
        window->setNeedsDisplayIn(*animatedArea_);
    }
    window->setNeedsDisplayIn(shown);
    // Cleared once no animation remains, so a later call that is not a start finds no last area
    // and repaints the whole window.
    animatedArea_ = animations_.empty() ? std::nullopt : std::optional(shown);
}

}  // namespace platform
