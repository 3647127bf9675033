#include "platform/ui/view/Window.h"

#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/controllers/WindowControllers.h"
#include "platform/ui/view/ViewRenderer.h"

#include <QtCore/QVariant>
#include <QtGui/QPainter>
#include <QtGui/QRegion>

#include <algorithm>
#include <cmath>
#include <limits>

namespace platform {

namespace {

// Separate areas to repaint: past that, the two that cost least to repaint together are joined.
constexpr int kMostDirtyRects = 8;
// Layout passes one update runs while its layout keeps asking for more; past that, what is left
// waits for the next update, so that a view that always asks again cannot hold the run loop.
constexpr int kMostLayoutPasses = 4;
// Once the areas to repaint add up to the whole window, whether together they cover it is worked
// out again each time they grow by this share of it.
constexpr int kCoverChecksPerWindow = 4;

qint64 areaOf(const QRect& rect) {
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

// Whether `outer` holds `inner` whole, on the edges alone for the areas a window gathers (never
// empty): each area added is tried against every one gathered.
bool holds(const QRect& outer, const QRect& inner) {
    if (outer.isEmpty() || inner.isEmpty()) {
        return outer.contains(inner);
    }
    return inner.left() >= outer.left() && inner.right() <= outer.right() &&
           inner.top() >= outer.top() && inner.bottom() <= outer.bottom();
}

// What joining two areas into their bounding rectangle repaints beyond the two. Worked out on
// the edges alone: a list's changes try every pair of areas at each one added.
qint64 joiningCost(const QRect& a, const QRect& b) {
    if (a.isEmpty() || b.isEmpty()) {
        return 0;
    }
    const qint64 box = qint64(std::max(a.right(), b.right()) - std::min(a.left(), b.left()) + 1) *
                       (std::max(a.bottom(), b.bottom()) - std::min(a.top(), b.top()) + 1);
    const int overlapWidth = std::min(a.right(), b.right()) - std::max(a.left(), b.left()) + 1;
    const int overlapHeight = std::min(a.bottom(), b.bottom()) - std::max(a.top(), b.top()) + 1;
    const qint64 overlap =
        overlapWidth > 0 && overlapHeight > 0 ? qint64(overlapWidth) * overlapHeight : 0;
    return box - areaOf(a) - areaOf(b) + overlap;
}

}  // namespace

bool coversWhole(const std::vector<QRect>& rects, const QRect& whole) {
    QRegion left(whole);
    for (const QRect& rect : rects) {
        left -= rect;
    }
    return left.isEmpty();
}

QRect addDirtyRect(std::vector<QRect>& rects, const QRect& area, int most) {
    for (const QRect& rect : rects) {
        if (holds(rect, area)) {
            return rect;
        }
    }
    std::erase_if(rects, [&](const QRect& rect) { return holds(area, rect); });
    rects.push_back(area);
    if (static_cast<int>(rects.size()) <= std::max(1, most)) {
        return area;
    }
    // Too many areas join the two that cost least to repaint together: changes scattered over
    // a few rows become those rows, not the box around everything between them.
    std::size_t first = 0;
    std::size_t second = 1;
    qint64 least = std::numeric_limits<qint64>::max();
    for (std::size_t i = 0; i < rects.size(); ++i) {
        for (std::size_t j = i + 1; j < rects.size(); ++j) {
            if (const qint64 cost = joiningCost(rects[i], rects[j]); cost < least) {
                least = cost;
                first = i;
                second = j;
            }
        }
    }
    const QRect joined = rects[first].united(rects[second]);
    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(second));
    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(first));
    // The joined area may now hold others whole.
    std::erase_if(rects, [&](const QRect& rect) { return holds(joined, rect); });
    rects.push_back(joined);
    // Unless joined, the area stays as it was added.
    return holds(joined, area) ? joined : area;
}

Window::Window(DeviceProfile profile)
    : profile_(profile), arena_([this](GestureRecognizer& r) { takeTouchesFromViews(r); }) {
    setFrame(QRectF(QPointF(0, 0), profile_.size));
}

Window::~Window() {
    // The controllers may still take their views out of the window: it must be whole then.
    rootViewController_.reset();
}

void Window::setProfile(const DeviceProfile& profile) {
    profile_ = profile;
    setFrame(QRectF(QPointF(0, 0), profile_.size));
}

void Window::setRootView(const std::shared_ptr<View>& view) {
    if (rootView_ == view) {
        return;
    }
    if (rootView_) {
        rootView_->removeFromSuperview();
    }
    rootView_ = view;
    if (rootView_) {
        rootView_->setFrame(bounds());
        insertSubview(rootView_, 0);
    }
}

void Window::setRootViewController(const std::shared_ptr<ViewController>& controller) {
    if (controller == rootViewController_) {
        return;
    }
    const auto old = rootViewController_;
    if (old) {
        old->beginAppearanceTransition(false, false);
    }
    rootViewController_ = controller;
    if (controller) {
        controller->beginAppearanceTransition(true, false);
    }
    setRootView(controller ? controller->view() : nullptr);
    if (old) {
        old->endAppearanceTransition();
    }
    if (controller) {
        controller->endAppearanceTransition();
        updateStatusBarAppearance(*this);
    }
}

void Window::layoutSubviews() {
    if (rootView_) {
        rootView_->setFrame(bounds());
    }
}

bool Window::makeFirstResponder(Responder* responder, bool force) {
    if (responder == firstResponder_) {
        return true;
    }
    Responder* old = firstResponder_;
    if (old != nullptr && !force && !old->canResignFirstResponder()) {
        return false;
    }
    firstResponder_ = responder;
    if (old != nullptr) {
        old->didResignFirstResponder();
    }
    if (responder != nullptr) {
        responder->didBecomeFirstResponder();
    }
    return true;
}

void Window::setNeedsUpdate() {
    if (layingOut_) {
        // A view laid out before the one that asks is laid out again by this update.
        layoutAskedWhileLayingOut_ = true;
        return;
    }
    scheduleUpdate();
}

void Window::scheduleUpdate() {
    // While laying out, what is marked is gathered after the layout, by the same update.
    if (updateScheduled_ || layingOut_) {
        return;
    }
    updateScheduled_ = true;
    updateTimer_ = Scheduler::main().after(0, [this] { updateNow(); });
}

void Window::setNeedsDisplay(const View& view, bool withSubviews) {
    scheduleUpdate();
    if (displayObservers_.empty() || dirtyEverywhere_) {
        return;
    }
    setNeedsDisplayIn(ViewRenderer::shownRect(view, withSubviews));
}

void Window::setNeedsDisplayIn(const QRectF& shown) {
    scheduleUpdate();
    if (displayObservers_.empty() || dirtyEverywhere_) {
        return;
    }
    const QRect whole = bounds().toAlignedRect();
    // Antialiased edges reach into the pixels around a shape.
    const QRect area = shown.toAlignedRect().adjusted(-1, -1, 1, 1).intersected(whole);
    if (area.isEmpty()) {
        return;
    }
    addDirtyRect(dirtyRects_, area, kMostDirtyRects);
    // Rows changed all over a list join into overlapping bands that together cover the window,
    // none of them the whole: once they do, the rest of this update's changes need no
    // bookkeeping. Areas adding up to less than the whole cannot cover it, and past that the
    // union is worked out again only once they have grown by a share of the window.
    qint64 sum = 0;
    for (const QRect& rect : dirtyRects_) {
        sum += areaOf(rect);
    }
    const qint64 wholeArea = areaOf(whole);
    if (sum >= wholeArea && sum >= coverCheckedAt_ + wholeArea / kCoverChecksPerWindow) {
        coverCheckedAt_ = sum;
        if (coversWhole(dirtyRects_, whole)) {
            setNeedsDisplayEverywhere();
        }
    }
}

void Window::viewNeedsDisplay(const View& view, bool withSubviews) {
    if (Window* window = view.window()) {
        window->setNeedsDisplay(view, withSubviews);
    }
}

void Window::setNeedsDisplayEverywhere() {
    scheduleUpdate();
    dirtyEverywhere_ = true;
    dirtyRects_.clear();
    coverCheckedAt_ = 0;
}

void Window::updateNow() {
    // Called directly, this update does what the scheduled one would have.
    updateTimer_.cancel();
    updateScheduled_ = false;
    layingOut_ = true;
    int passes = 0;
    do {
        layoutAskedWhileLayingOut_ = false;
        layoutIfNeeded();
    } while (layoutAskedWhileLayingOut_ && ++passes < kMostLayoutPasses);
    layingOut_ = false;
    if (layoutAskedWhileLayingOut_) {
        scheduleUpdate();
    }
    changedRegion_ = QRegion();
    if (dirtyEverywhere_) {
        changedRegion_ = QRegion(bounds().toAlignedRect());
    } else {
        for (const QRect& rect : dirtyRects_) {
            changedRegion_ += rect;
        }
    }
    dirtyRects_.clear();
    coverCheckedAt_ = 0;
    dirtyEverywhere_ = false;
    const auto observers = displayObservers_;
    for (const auto& [id, observer] : observers) {
        observer();
    }
}

int Window::addDisplayObserver(std::function<void()> observer) {
    displayObservers_[++nextObserverId_] = std::move(observer);
    // Nothing was collected while nobody observed.
    setNeedsDisplayEverywhere();
    return nextObserverId_;
}

void Window::removeDisplayObserver(int id) {
    displayObservers_.erase(id);
}

QImage Window::render() {
    const QSize pixels = (profile_.size * profile_.scale).toSize();
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(profile_.scale);
    layoutIfNeeded();
    // Black below what the views leave uncovered only: an opaque screen paints the rest anyway.
    const QRegion uncovered =
        QRegion(image.rect()) - ViewRenderer::opaquePixels(*this, profile_.scale);
    const QRgb black = qRgb(0, 0, 0);
    for (const QRect& area : uncovered) {
        for (int y = area.top(); y <= area.bottom(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            std::fill(line + area.left(), line + area.right() + 1, black);
        }
    }
    QPainter painter(&image);
    render(painter);
    return image;
}

void Window::render(QPainter& painter) {
    layoutIfNeeded();
    painter.setRenderHints(ViewRenderer::kRenderHints);
    ViewRenderer::drawContents(*this, painter);
}

void Window::render(QPainter& painter, const QRegion& region) {
    layoutIfNeeded();
    // Black below what the views leave uncovered, as in a whole render.
    for (const QRect& area : region - ViewRenderer::opaquePixels(*this, 1)) {
        painter.fillRect(area, Qt::black);
    }
    painter.setRenderHints(ViewRenderer::kRenderHints);
    ViewRenderer::drawContents(*this, painter, region);
}

std::vector<std::shared_ptr<GestureRecognizer>> Window::recognizersFor(
    const std::shared_ptr<Touch>& touch, View* hit) {
    std::vector<std::shared_ptr<GestureRecognizer>> result;
    for (View* view = hit; view != nullptr; view = view->superview()) {
        for (const auto& recognizer : view->gestureRecognizers()) {
            const auto delegate = recognizer->delegate();
            if (recognizer->isEnabled() &&
                (!touch->isPointer() || recognizer->acceptsButton(touch->button())) &&
                (!delegate || delegate->gestureRecognizerShouldReceiveTouch(*recognizer, *touch))) {
                result.push_back(recognizer);
            }
        }
    }
    return result;
}

void Window::sendTouch(int identifier, TouchPhase phase, QPointF location, TouchOrigin origin) {
    const TimeInterval now = Scheduler::main().now();
    std::shared_ptr<Touch> touch;
    if (phase == TouchPhase::Began) {
        if (activeTouches_.count(identifier) != 0) {
            return;
        }
        touch = std::make_shared<Touch>(identifier, location, now, origin);
        View* hit = hitTest(location, nullptr);
        touch->view_ = hit != nullptr ? hit->weak_from_this() : weak_from_this();
        const bool first = activeTouches_.empty();
        activeTouches_[identifier] = touch;
        const auto recognizers = recognizersFor(touch, hit);
        for (const auto& recognizer : recognizers) {
            touch->recognizers_.push_back(recognizer);
        }
        arena_.join(recognizers, first);
    } else {
        const auto it = activeTouches_.find(identifier);
        if (it == activeTouches_.end()) {
            return;
        }
        touch = it->second;
        touch->moveTo(location, phase, now);
    }
    // Whatever the touch's handlers do to the screens, the views and controllers it goes through
    // live until it has gone through.
    const ResponderChainHold hold(touch->view().get());
    TouchEvent event{now, {}};
    for (const auto& [id, active] : activeTouches_) {
        event.allTouches.push_back(active);
    }
    const TouchSet touches{touch};
    const bool lifted = phase == TouchPhase::Ended || phase == TouchPhase::Cancelled;
    arena_.beginDelivery();
    for (const auto& recognizer : touch->gestureRecognizers()) {
        if (recognizer->isEnabled() && !GestureRecognizer::isFinal(recognizer->state())) {
            deliverTouches(*recognizer, phase, touches, event);
        } else if (lifted && recognizer->tracks(*touch)) {
            // One that lost to another, finished early or was switched off still hears the end
            // of a touch it saw begin: what it holds for the touch (a scroll view's finger)
            // must not outlive it. Switched off, it hears the touch taken away.
            deliverTouches(*recognizer, recognizer->isEnabled() ? phase : TouchPhase::Cancelled,
                           touches, event);
        }
    }
    deliverToView(touch, phase, event);
    if (phase == TouchPhase::Ended || phase == TouchPhase::Cancelled) {
        activeTouches_.erase(identifier);
    }
    arena_.endDelivery(!activeTouches_.empty());
}

void Window::deliverToView(const std::shared_ptr<Touch>& touch, TouchPhase phase,
                           const TouchEvent& event) {
    const auto view = touch->view();
    if (touch->takenFromView_ || !view) {
        return;
    }
    if (phase == TouchPhase::Began) {
        touch->viewBegan_ = true;
    }
    if (phase == TouchPhase::Ended && !touch->isPrimary()) {
        phase = TouchPhase::Cancelled;
    }
    deliverTouches(*view, phase, {touch}, event);
}

bool Window::isTouchTakenFromViews(int identifier) const {
    const auto it = activeTouches_.find(identifier);
    return it != activeTouches_.end() && it->second->takenFromView_;
}

void Window::takeTouchesFromViews(GestureRecognizer& recognizer) {
    const TimeInterval now = Scheduler::main().now();
    for (const auto& [id, touch] : std::map(activeTouches_)) {
        if (touch->takenFromView_) {
            continue;
        }
        const auto recognizers = touch->gestureRecognizers();
        const bool watched = std::any_of(recognizers.begin(), recognizers.end(),
                                         [&](const auto& r) { return r.get() == &recognizer; });
        if (!watched) {
            continue;
        }
        touch->takenFromView_ = true;
        if (const auto view = touch->view(); view && touch->viewBegan_) {
            view->touchesCancelled({touch}, TouchEvent{now, {touch}});
        }
    }
}

void Window::viewWillLeave(View& view) {
    if (auto* responderView = dynamic_cast<View*>(firstResponder_);
        responderView != nullptr && responderView->isDescendantOf(&view)) {
        // A responder that refuses to resign still cannot stay once it has left the window; it is
        // told, so that it stops editing.
        makeFirstResponder(nullptr, true);
    }
    for (const auto& [id, touch] : activeTouches_) {
        const auto touched = touch->view();
        if (touched && touched->isDescendantOf(&view)) {
            touch->takenFromView_ = true;
        }
    }
}

namespace {

bool isShown(const View& view) {
    return !view.isHidden() && view.alpha() > 0;
}

void collectFocusable(View& view, std::vector<View*>& found) {
    if (!isShown(view)) {
        return;
    }
    if (view.canBecomeFocused()) {
        found.push_back(&view);
    }
    for (const auto& subview : view.subviews()) {
        collectFocusable(*subview, found);
    }
}

// Modifiers that make Tab something else (a shortcut of its own).
constexpr Qt::KeyboardModifiers kTabCommandModifiers =
    Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// The keys that go back as a navigation bar's back arrow does, as in a desktop's browsers.
bool isBackKey(const KeyPress& key) {
    const Qt::KeyboardModifiers held = key.modifiers & (Qt::ShiftModifier | Qt::ControlModifier |
                                                        Qt::AltModifier | Qt::MetaModifier);
    return (key.key == Qt::Key_Escape && held == Qt::NoModifier) || key.key == Qt::Key_Back ||
           (key.key == Qt::Key_Left && held == Qt::AltModifier);
}

// A text field or view that takes typing now, as the host's input method asks.
bool isTypingIn(const Responder& responder) {
    const QVariant readOnly = responder.inputMethodQuery(Qt::ImReadOnly);
    return readOnly.isValid() && !readOnly.toBool();
}

// Whether a shown layer lies above the one that holds `responder`: a popover or a card over a
// field that still has the keyboard. The way back is then the cover's, not the field's.
bool isCovered(const Window& window, const Responder* responder) {
    const View* layer = dynamic_cast<const View*>(responder);
    while (layer != nullptr && layer->superview() != &window) {
        layer = layer->superview();
    }
    if (layer == nullptr) {
        return false;
    }
    const auto layers = window.subviews();
    const auto own = std::find_if(layers.begin(), layers.end(), [layer](const auto& candidate) {
        return candidate.get() == layer;
    });
    return own != layers.end() && std::any_of(std::next(own), layers.end(),
                                              [](const auto& above) { return isShown(*above); });
}

}  // namespace

std::vector<View*> Window::focusableViews() {
    std::vector<View*> found;
    const auto layers = subviews();
    for (auto layer = layers.rbegin(); layer != layers.rend() && found.empty(); ++layer) {
        collectFocusable(**layer, found);
    }
    // Line by line, then left to right: rounded tops keep fields of one line together.
    std::vector<std::pair<QPointF, View*>> placed;
    for (View* view : found) {
        const QPointF corner = view->convertPointTo(QPointF(0, 0), nullptr);
        placed.emplace_back(QPointF(std::round(corner.x()), std::round(corner.y())), view);
    }
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) {
        return a.first.y() != b.first.y() ? a.first.y() < b.first.y() : a.first.x() < b.first.x();
    });
    found.clear();
    for (const auto& [corner, view] : placed) {
        found.push_back(view);
    }
    return found;
}

bool Window::moveFocus(bool forward) {
    const std::vector<View*> fields = focusableViews();
    if (fields.empty()) {
        return false;
    }
    const auto n = static_cast<std::ptrdiff_t>(fields.size());
    const auto current =
        std::find(fields.begin(), fields.end(), dynamic_cast<View*>(firstResponder_));
    std::ptrdiff_t at = current == fields.end() ? (forward ? -1 : n) : current - fields.begin();
    // A field whose delegate refuses to begin is passed over.
    for (std::ptrdiff_t step = 0; step < n; ++step) {
        at = ((forward ? at + 1 : at - 1) % n + n) % n;
        if (fields[static_cast<std::size_t>(at)] == firstResponder_ ||
            fields[static_cast<std::size_t>(at)]->becomeFirstResponder()) {
            return true;
        }
    }
    return true;
}

bool Window::sendKey(const KeyPress& key) {
    const ResponderChainHold hold(firstResponder_);
    const bool coveredBack = isBackKey(key) && isCovered(*this, firstResponder_);
    if (!coveredBack && firstResponder_ != nullptr && firstResponder_->keyPressed(key)) {
        return true;
    }
    if ((key.key == Qt::Key_Tab || key.key == Qt::Key_Backtab) &&
        (key.modifiers & kTabCommandModifiers) == 0) {
        return moveFocus(key.key == Qt::Key_Tab && (key.modifiers & Qt::ShiftModifier) == 0);
    }
    if (key.key == Qt::Key_Escape || coveredBack) {
        const auto layers = subviews();
        for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
            if (isShown(**layer) && (*layer)->performEscape()) {
                return true;
            }
        }
        // Text being typed keeps its screen: Escape ends the typing, the text stays, and the
        // next Escape goes back.
        if (!coveredBack && firstResponder_ != nullptr && isTypingIn(*firstResponder_)) {
            makeFirstResponder(nullptr);
            return true;
        }
    }
    return isBackKey(key) && goBack(*this);
}

bool Window::sendTextInput(const TextInput& input) {
    const ResponderChainHold hold(firstResponder_);
    return firstResponder_ != nullptr && firstResponder_->textInput(input);
}

}  // namespace platform
