/*
 * Keeps the tree of views, each backed by a layer from which its frame is derived (position,
 * bounds and layer transform). attach and removeFromSuperview wrap the raw unlinking in
 * detachFromSuperview with will/did notifications to the view, its owner, every descendant and the
 * windows involved, in a fixed order. Layout runs top-down through layoutIfNeeded, and coordinates
 * convert by composing transformToSuperview up to the root. hitTest searches from the front-most
 * subview down, and the responder chain goes from a view to its controller, then to its superview.
 */
#include "platform/ui/view/View.h"

#include "platform/ui/gesture/GestureRecognizer.h"
#include "platform/ui/view/ViewRenderer.h"
#include "platform/ui/view/Window.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Views this transparent take no touches.
constexpr qreal kMinimumHitAlpha = 0.01;
// Pixel scale for the snapshot of a view in no window when no scale is given.
constexpr qreal kDefaultSnapshotScale = 2;

}  // namespace

View::View() : layer_(*this) {}

View::View(const QRectF& frame) : View() {
    setFrame(frame);
}

// Subviews and recognizers may outlive this view through other owners, so their raw back-pointers
// to it are cleared.
View::~View() {
    for (const auto& subview : subviews_) {
        subview->superview_ = nullptr;
    }
    for (const auto& recognizer : gestureRecognizers_) {
        recognizer->setView(nullptr);
    }
}

// The bounds rectangle centred on the layer's position, after the layer transform. Bounds 100x40
// at position (60,30) with no transform give the frame (10,10,100,40); under a rotation the frame
// is the bounding box of the turned rectangle.
QRectF View::frame() const {
    const QRectF bounds = layer_.bounds();
    const QRectF centred(-bounds.width() / 2, -bounds.height() / 2, bounds.width(),
                         bounds.height());
    const LayerTransform& transform = layer_.transform();
    const QRectF shape =
        transform.isIdentity() ? centred : transform.toQTransform().mapRect(centred);
    return shape.translated(layer_.position());
}

// Only the frame's size and centre are used: the bounds keep their origin. Under a non-identity
// transform, frame() then gives back the transformed box rather than this rectangle.
void View::setFrame(const QRectF& frame) {
    layer_.setPositionAndBounds(frame.center(), QRectF(bounds().topLeft(), frame.size()));
}

QTransform View::transform() const {
    return layer_.transform().toQTransform();
}

void View::setTransform(const QTransform& transform) {
    layer_.setTransform(LayerTransform::fromAffine(transform));
}

// Walks to the root; the root's asWindow decides the result, so a view in a tree whose root is not
// a window finds none.
Window* View::window() const {
    const View* view = this;
    while (view->superview_ != nullptr) {
        view = view->superview_;
    }
    return const_cast<View*>(view)->asWindow();
}

void View::addSubview(const std::shared_ptr<View>& view) {
    insertSubview(view, subviews_.size());
}

void View::insertSubview(const std::shared_ptr<View>& view, std::size_t index) {
    if (!view || view.get() == this) {
        return;
    }
    attach(view, index);
}

// Later subviews lie in front (hitTest tries them first), so the view goes just after the sibling;
// an unknown sibling puts it at the very front.
void View::insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling) {
    const auto it = std::find_if(subviews_.begin(), subviews_.end(),
                                 [&](const auto& s) { return s.get() == sibling; });
    const std::size_t index = it == subviews_.end()
                                  ? subviews_.size()
                                  : static_cast<std::size_t>(it - subviews_.begin()) + 1;
    insertSubview(view, index);
}

// An unknown sibling puts the view at the back, index 0.
void View::insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling) {
    const auto it = std::find_if(subviews_.begin(), subviews_.end(),
                                 [&](const auto& s) { return s.get() == sibling; });
    const std::size_t index =
        it == subviews_.end() ? 0 : static_cast<std::size_t>(it - subviews_.begin());
    insertSubview(view, index);
}

// keep holds the view alive through the callbacks. Both windows are read before anything moves.
// The order is will-move-to-window, will-move-to-superview, unlinking, insertion, didAddSubview
// and did-move-to-superview, then did-move-to-window; a move within this view skips the superview
// notifications.
void View::attach(const std::shared_ptr<View>& view, std::size_t index) {
    const std::shared_ptr<View> keep = view;
    Window* oldWindow = view->window();
    Window* newWindow = window();
    const bool movesWindow = oldWindow != newWindow;
    if (movesWindow) {
        view->notifyWillMoveToWindow(newWindow);
    }
    const bool sameSuperview = view->superview_ == this;
    if (!sameSuperview) {
        view->willMoveToSuperview(this);
    }
    // Erasing first shifts later entries down: moving b above c in [a,b,c,d] asks for index 3,
    // erasing b leaves [a,c,d], index becomes 2, giving [a,c,b,d].
    if (sameSuperview) {
        const auto it = std::find(subviews_.begin(), subviews_.end(), view);
        const auto oldIndex = static_cast<std::size_t>(it - subviews_.begin());
        subviews_.erase(it);
        if (oldIndex < index) {
            --index;
        }
    } else {
        view->detachFromSuperview();
    }
    // An index past the end appends.
    index = std::min(index, subviews_.size());
    subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), view);
    view->superview_ = this;
    if (!sameSuperview) {
        didAddSubview(view.get());
        view->didMoveToSuperview();
    }
    if (movesWindow) {
        view->notifyDidMoveToWindow();
    }
    // Every attach, even a reorder, marks the view for layout and display.
    view->setNeedsLayout();
    Window::viewNeedsDisplay(*view, true);
}

// Only unlinks; callers send the notifications around it. Display is requested while the view is
// still in the tree, before superview_ is cleared.
void View::detachFromSuperview() {
    View* superview = superview_;
    if (superview == nullptr) {
        return;
    }
    superview->willRemoveSubview(this);
    auto& siblings = superview->subviews_;
    const auto it = std::find_if(siblings.begin(), siblings.end(),
                                 [&](const auto& s) { return s.get() == this; });
    Window::viewNeedsDisplay(*this, true);
    superview_ = nullptr;
    if (it != siblings.end()) {
        siblings.erase(it);
    }
}

void View::removeFromSuperview() {
    if (superview_ == nullptr) {
        return;
    }
    // Erasing from the superview's list may drop the last owner of this view.
    const std::shared_ptr<View> keep = shared_from_this();
    Window* oldWindow = window();
    if (oldWindow != nullptr) {
        notifyWillMoveToWindow(nullptr);
    }
    willMoveToSuperview(nullptr);
    detachFromSuperview();
    didMoveToSuperview();
    if (oldWindow != nullptr) {
        notifyDidMoveToWindow();
    }
}

// The current window hears viewWillLeave only when the view leaves it for another or none.
// Subviews are walked over a copy, so callbacks that add or remove subviews do not disturb the
// loop.
void View::notifyWillMoveToWindow(Window* window) {
    if (Window* current = this->window(); current != nullptr && window != current) {
        current->viewWillLeave(*this);
    }
    willMoveToWindow(window);
    if (const auto owner = this->owner()) {
        owner->ownedViewWillMoveToWindow(window);
    }
    for (const auto& subview : std::vector(subviews_)) {
        subview->notifyWillMoveToWindow(window);
    }
}

// Runs after relinking, so window() here is already the new window.
void View::notifyDidMoveToWindow() {
    didMoveToWindow();
    if (const auto owner = this->owner()) {
        owner->ownedViewDidMoveToWindow(window());
    }
    for (const auto& subview : std::vector(subviews_)) {
        subview->notifyDidMoveToWindow();
    }
}

// A controller counts as owner only when it is a ViewOwner; a destroyed one gives null.
std::shared_ptr<ViewOwner> View::owner() const {
    return std::dynamic_pointer_cast<ViewOwner>(controller_.lock());
}

// Rotation moves just this view to the end and keeps the others' order; an unknown view changes
// nothing.
void View::bringSubviewToFront(const View* view) {
    const auto it = std::find_if(subviews_.begin(), subviews_.end(),
                                 [&](const auto& s) { return s.get() == view; });
    if (it != subviews_.end()) {
        std::rotate(it, it + 1, subviews_.end());
        Window::viewNeedsDisplay(*subviews_.back(), true);
    }
}

void View::sendSubviewToBack(const View* view) {
    const auto it = std::find_if(subviews_.begin(), subviews_.end(),
                                 [&](const auto& s) { return s.get() == view; });
    if (it != subviews_.end()) {
        std::rotate(subviews_.begin(), it, it + 1);
        Window::viewNeedsDisplay(*subviews_.front(), true);
    }
}

// A view counts as a descendant of itself.
bool View::isDescendantOf(const View* view) const {
    for (const View* v = this; v != nullptr; v = v->superview_) {
        if (v == view) {
            return true;
        }
    }
    return false;
}

// Depth-first, this view before its subviews and earlier subviews before later ones; the first
// match wins.
View* View::viewWithTag(int tag) {
    if (tag_ == tag) {
        return this;
    }
    for (const auto& subview : subviews_) {
        if (View* found = subview->viewWithTag(tag)) {
            return found;
        }
    }
    return nullptr;
}

// Outside a window only the flag is set, and the layout waits for the next layoutIfNeeded that
// reaches this view.
void View::setNeedsLayout() {
    needsLayout_ = true;
    if (Window* w = window()) {
        w->setNeedsUpdate();
    }
}

// The flag is cleared before layoutSubviews, so a layout that marks this view again stays marked
// for the next pass. Subviews are visited afterwards, over a copy, whether or not this view needed
// layout, and so see the frames just set.
void View::layoutIfNeeded() {
    if (needsLayout_) {
        needsLayout_ = false;
        const auto owner = this->owner();
        if (owner) {
            owner->ownedViewWillLayout();
        }
        layoutSubviews();
        if (owner) {
            owner->ownedViewDidLayout();
        }
        // What a view lays out it often draws from too.
        if (repaintsOnLayout_) {
            setNeedsDisplay();
        }
    }
    for (const auto& subview : std::vector(subviews_)) {
        subview->layoutIfNeeded();
    }
}

// By default the proposed size is ignored and the current bounds size kept.
QSizeF View::sizeThatFits(QSizeF) const {
    return bounds().size();
}

// The frame's top-left corner stays and only its size changes.
void View::sizeToFit() {
    const QSizeF size = sizeThatFits(bounds().size());
    const QRectF old = frame();
    setFrame(QRectF(old.topLeft(), size));
}

void View::drawRect(QPainter&, const QRectF&) {}

void View::setNeedsDisplay() {
    Window::viewNeedsDisplay(*this, false);
}

// A scale of zero or less takes the window's scale. The image covers the presentation bounds:
// 100.5x40 points at scale 2 make 201x80 pixels.
QImage View::snapshot(qreal scale) const {
    if (scale <= 0) {
        const Window* w = window();
        scale = w != nullptr ? w->scale() : kDefaultSnapshotScale;
    }
    const QRectF b = layer_.presentationBounds();
    QImage image(std::max(1, qCeil(b.width() * scale)), std::max(1, qCeil(b.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    // An opaque square background that ends on whole pixels paints every pixel first anyway.
    const QColor background = layer_.presentationBackgroundColor();
    const auto whole = [](qreal pixels) { return pixels == std::floor(pixels); };
    // A new QImage holds no defined pixels, so it is cleared unless an opaque, square-cornered
    // background fills it edge to edge; at 100.3 points and scale 2 the 200.6 pixels round up to
    // 201 and the last column would stay uncovered.
    if (!background.isValid() || background.alpha() != 255 || layer_.cornerRadius() > 0 ||
        !whole(b.width() * scale) || !whole(b.height() * scale)) {
        image.fill(Qt::transparent);
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(-b.topLeft());
    ViewRenderer::drawContents(*this, painter);
    return image;
}

// Maps bounds coordinates into the superview's: bounds centre to the origin, the layer transform,
// then to the position. Bounds (0,0,100,40) at position (60,30): point (0,0) goes to (-50,-20),
// then (10,10), the frame's corner.
QTransform View::transformToSuperview() const {
    const QPointF boundsCenter = layer_.bounds().center();
    const LayerTransform& t = layer_.transform();
    const QTransform own = t.isIdentity() ? QTransform() : t.toQTransform();
    return QTransform::fromTranslate(-boundsCenter.x(), -boundsCenter.y()) * own *
           QTransform::fromTranslate(layer_.position().x(), layer_.position().y());
}

// Qt applies the left factor first, so this view's own step comes first. The root's placement is
// never applied: window coordinates are the root's own.
QTransform View::transformToWindow() const {
    QTransform total;
    for (const View* v = this; v->superview_ != nullptr; v = v->superview_) {
        total = total * v->transformToSuperview();
    }
    return total;
}

// A null view stands for window coordinates, here and in the other conversions.
QPointF View::convertPointTo(QPointF point, const View* view) const {
    const QPointF inWindow = transformToWindow().map(point);
    return view == nullptr ? inWindow : view->transformToWindow().inverted().map(inWindow);
}

QPointF View::convertPointFrom(QPointF point, const View* view) const {
    const QPointF inWindow = view == nullptr ? point : view->transformToWindow().map(point);
    return transformToWindow().inverted().map(inWindow);
}

// mapRect gives the bounding box of the mapped rectangle, so a rotation between the views enlarges
// it.
QRectF View::convertRectTo(const QRectF& rect, const View* view) const {
    QTransform map = transformToWindow();
    if (view != nullptr) {
        map = map * view->transformToWindow().inverted();
    }
    return map.mapRect(rect);
}

QRectF View::convertRectFrom(const QRectF& rect, const View* view) const {
    QTransform map = view == nullptr ? QTransform() : view->transformToWindow();
    map = map * transformToWindow().inverted();
    return map.mapRect(rect);
}

// A hidden, disabled, nearly transparent or blocked view hides its whole subtree, and a point
// outside this view's pointInside reaches none of its subviews even where they stick out. Subviews
// are tried front-most first, the point converted into each one's bounds coordinates.
View* View::hitTest(QPointF point, const TouchEvent* event) {
    if (isHidden() || !userInteractionEnabled_ || alpha() < kMinimumHitAlpha ||
        layer_.isInteractionBlocked() || !pointInside(point, event)) {
        return nullptr;
    }
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        View* subview = it->get();
        const QPointF inSubview = subview->transformToSuperview().inverted().map(point);
        if (View* hit = subview->hitTest(inSubview, event)) {
            return hit;
        }
    }
    return this;
}

bool View::pointInside(QPointF point, const TouchEvent*) const {
    return bounds().contains(point);
}

void View::addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer) {
    if (!recognizer) {
        return;
    }
    // A recognizer belongs to one view: it leaves its previous view first, and adding it twice
    // keeps one entry.
    if (View* old = recognizer->view(); old != nullptr && old != this) {
        old->removeGestureRecognizer(recognizer.get());
    }
    if (std::find(gestureRecognizers_.begin(), gestureRecognizers_.end(), recognizer) ==
        gestureRecognizers_.end()) {
        gestureRecognizers_.push_back(recognizer);
    }
    recognizer->setView(this);
}

void View::removeGestureRecognizer(const GestureRecognizer* recognizer) {
    const auto it = std::find_if(gestureRecognizers_.begin(), gestureRecognizers_.end(),
                                 [&](const auto& r) { return r.get() == recognizer; });
    if (it != gestureRecognizers_.end()) {
        // removed keeps the recognizer alive through setView after the erase drops this view's
        // reference.
        const auto removed = *it;
        gestureRecognizers_.erase(it);
        removed->setView(nullptr);
    }
}

bool View::gestureRecognizerShouldBegin(GestureRecognizer&) {
    return true;
}

// A living controller comes before the superview in the chain.
Responder* View::nextResponder() const {
    if (auto controller = controller_.lock()) {
        return controller.get();
    }
    return superview_;
}

// True when there is no window or the first responder is not in this subtree; otherwise the
// window's answer to resigning, with force passed on.
bool View::endEditing(bool force) {
    Window* window = this->window();
    if (window == nullptr) {
        return true;
    }
    const auto* editing = dynamic_cast<const View*>(window->firstResponder());
    if (editing == nullptr || !editing->isDescendantOf(this)) {
        return true;
    }
    return window->makeFirstResponder(nullptr, force);
}

}  // namespace platform
