/*
 * Shows a popover over a window: a drawn body with an arrow, the content view inside the body, and
 * the host's own area around it, where touches are reported as touches outside. setAnchor,
 * setContentView and setContentSize only store state and request layout. layoutSubviews converts
 * the anchor into host coordinates, asks PopoverPlacement for a placement, then positions the
 * popover and the content within it. Escape tries the content first and then the outside-touch
 * handler.
 */
#include "platform/ui/controllers/popover/PopoverHostView.h"

#include "platform/ui/controllers/WindowControllers.h"
#include "platform/ui/view/Window.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

namespace platform {

// Fill of the body and the arrow.
const QColor PopoverHostView::kBodyColor(Qt::white);

namespace {

// Draws the body and its arrow; the content sits in the body.
class PopoverView : public View {
public:
    // The host hands over its placement at each layout, so drawing uses the same frame and arrow
    // offset as layout.
    void setPlacement(const PopoverPlacement& placement) {
        placement_ = placement;
        setNeedsDisplay();
    }

    // Touches on the body around the content stay with the popover.
    void touchesBegan(const TouchSet&, const TouchEvent&) override {}
    void touchesMoved(const TouchSet&, const TouchEvent&) override {}
    void touchesEnded(const TouchSet&, const TouchEvent&) override {}
    void touchesCancelled(const TouchSet&, const TouchEvent&) override {}

    void drawRect(QPainter& painter, const QRectF&) override {
        const QPointF origin = placement_.frame.topLeft();
        // Drawing happens in the popover's own coordinates, so the body is shifted back by the
        // frame's origin.
        const QRectF body = placement_.bodyFrame().translated(-origin);
        QPainterPath path;
        path.addRoundedRect(body, PopoverPlacement::kCornerRadius, PopoverPlacement::kCornerRadius);
        const qreal h = PopoverPlacement::kArrowHeight;
        const qreal half = PopoverPlacement::kArrowBase / 2;
        // arrowOffset runs along the edge the arrow sits on, in popover coordinates: x for Up and
        // Down, y for Left and Right.
        const qreal at = placement_.arrowOffset;
        QPolygonF arrow;
        switch (placement_.arrowDirection) {
            case PopoverArrowDirection::Up:
                // Up puts the apex at y 0 and the base h lower.
                arrow << QPointF(at - half, h) << QPointF(at, 0) << QPointF(at + half, h);
                break;
            case PopoverArrowDirection::Down:
                arrow << QPointF(at - half, body.bottom()) << QPointF(at, body.bottom() + h)
                      << QPointF(at + half, body.bottom());
                break;
            case PopoverArrowDirection::Left:
                arrow << QPointF(h, at - half) << QPointF(0, at) << QPointF(h, at + half);
                break;
            case PopoverArrowDirection::Right:
                arrow << QPointF(body.right(), at - half) << QPointF(body.right() + h, at)
                      << QPointF(body.right(), at + half);
                break;
            // Any other direction gives no arrow, so only the rounded body is filled.
            default:
                break;
        }
        if (!arrow.isEmpty()) {
            QPainterPath arrowPath;
            arrowPath.addPolygon(arrow);
            // Uniting the shapes gives one outline, so the fill has no seam where the arrow meets
            // the body.
            path = path.united(arrowPath);
        }
        painter.fillPath(path, PopoverHostView::kBodyColor);
    }

private:
    PopoverPlacement placement_;
};

}  // namespace

PopoverHostView::PopoverHostView() : popover_(std::make_shared<PopoverView>()) {
    addSubview(popover_);
    // The shadow is set on the popover's layer, so it follows the body's drawn shape rather than
    // the clear host.
    popover_->layer().setShadowOpacity(0.3);
    popover_->layer().setShadowRadius(8);
}

void PopoverHostView::setAnchor(const std::weak_ptr<View>& view, const QRectF& rect,
                                unsigned permitted) {
    anchorView_ = view;
    anchorRect_ = rect;
    permitted_ = permitted;
    setNeedsLayout();
}

void PopoverHostView::setContentView(const std::shared_ptr<View>& content) {
    // The old content is removed only when it differs from the new one and is still inside the
    // popover.
    if (const auto old = content_.lock();
        old && old != content && old->superview() == popover_.get()) {
        old->removeFromSuperview();
    }
    content_ = content;
    // Null content just clears it. The host keeps content only weakly, so it does not own it.
    if (content) {
        popover_->addSubview(content);
    }
    setNeedsLayout();
}

void PopoverHostView::setContentSize(QSizeF size) {
    contentSize_ = size;
    setNeedsLayout();
}

QRectF PopoverHostView::availableArea(const Window& window) {
    // The top margin clears a shown status bar: a 20-point bar gives a top inset of 20, and a
    // hidden one gives 10.
    const qreal top = window.statusBarAppearance().hidden
                          ? kScreenMargin
                          : std::max(kScreenMargin, window.profile().statusBarHeight);
    return window.bounds().adjusted(kScreenMargin, top, -kScreenMargin, -kScreenMargin);
}

void PopoverHostView::layoutSubviews() {
    const Window* w = window();
    // Without a window, the host's own bounds are the area.
    const QRectF area = w != nullptr ? availableArea(*w) : bounds();
    QRectF anchor;
    if (const auto view = anchorView_.lock()) {
        // The anchor rect goes through window coordinates (null) into the host's. If the anchor
        // view is gone, the rect stays empty.
        anchor = convertRectFrom(view->convertRectTo(anchorRect_, nullptr), nullptr);
    }
    placement_ = PopoverPlacement::place(anchor, contentSize_, area, permitted_);
    popover_->setFrame(placement_.frame);
    // popover_ is always the PopoverView made in the constructor, so this cast holds.
    static_cast<PopoverView*>(popover_.get())->setPlacement(placement_);
    if (const auto content = content_.lock()) {
        // The content fills the body, expressed in popover coordinates.
        content->setFrame(placement_.bodyFrame().translated(-placement_.frame.topLeft()));
    }
}

void PopoverHostView::touchesBegan(const TouchSet&, const TouchEvent&) {
    // Touches inside the body go to the content; only those outside reach the host itself.
    if (onTouchOutside_) {
        // Copied before the call so the handler survives even if it replaces itself.
        const auto handler = onTouchOutside_;
        handler();
    }
}

bool PopoverHostView::performEscape() {
    if (const auto content = content_.lock();
        content && (content->performEscape() || tapWayBack(*content))) {
        return true;
    }
    if (!onTouchOutside_) {
        return false;
    }
    // The handler may take this view away.
    const auto keep = shared_from_this();
    onTouchOutside_();
    return true;
}

}  // namespace platform
