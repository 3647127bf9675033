#include "platform/ui/view/ViewRenderer.h"

#include "platform/ui/animation/TransitionAnimation.h"
#include "platform/ui/view/LayerPainting.h"
#include "platform/ui/view/PixelCache.h"
#include "platform/ui/view/ShadowPainter.h"
#include "platform/ui/view/View.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace platform {

namespace {

// The viewing distance of transition flips, in points.
constexpr qreal kFlipPerspective = -1.0 / 500.0;

// Slack for coordinates that land on a pixel edge give or take rounding.
constexpr qreal kPixelEdgeSlack = 1e-6;

// Past this many parts a background left showing between subviews is filled whole.
constexpr int kMaxBackgroundParts = 4;

// The pixels wholly inside `rect` (window pixels).
QRect innerPixels(const QRectF& rect) {
    const int left = qCeil(rect.left() - kPixelEdgeSlack);
    const int top = qCeil(rect.top() - kPixelEdgeSlack);
    const int right = qFloor(rect.right() + kPixelEdgeSlack);
    const int bottom = qFloor(rect.bottom() + kPixelEdgeSlack);
    return right > left && bottom > top ? QRect(left, top, right - left, bottom - top) : QRect();
}

QTransform presentationToSuperview(const View& view) {
    const Layer& layer = view.layer();
    const QPointF boundsCenter = layer.presentationBounds().center();
    const QPointF position = layer.presentationPosition();
    const LayerTransform t = layer.presentationTransform();
    const QTransform own = t.isIdentity() ? QTransform() : t.toQTransform();
    return QTransform::fromTranslate(-boundsCenter.x(), -boundsCenter.y()) * own *
           QTransform::fromTranslate(position.x(), position.y());
}

// Turning by `angle` about the vertical (or horizontal) axis through the centre of `bounds`.
QTransform flipAbout(const QRectF& bounds, qreal angle, bool vertical) {
    const qreal c = std::cos(angle);
    const qreal s = std::sin(angle);
    const QTransform turn = vertical ? QTransform(c, 0, kFlipPerspective * s, 0, 1, 0, 0, 0, 1)
                                     : QTransform(1, 0, 0, 0, c, kFlipPerspective * s, 0, 0, 1);
    const QPointF centre = bounds.center();
    return QTransform::fromTranslate(-centre.x(), -centre.y()) * turn *
           QTransform::fromTranslate(centre.x(), centre.y());
}

void drawTransition(const View& view, QPainter& painter, const TransitionAnimation& transition) {
    const qreal progress = transition.progressAt(Scheduler::main().now());
    const QRectF bounds = view.layer().presentationBounds();
    if (transition.kind() == TransitionAnimation::Kind::CrossDissolve) {
        const qreal opacity = painter.opacity();
        painter.setOpacity(opacity * progress);
        ViewRenderer::drawContents(view, painter);
        painter.setOpacity(opacity * (1 - progress));
        painter.drawImage(bounds, transition.oldPicture());
        painter.setOpacity(opacity);
        return;
    }
    const bool vertical = transition.kind() == TransitionAnimation::Kind::FlipFromLeft ||
                          transition.kind() == TransitionAnimation::Kind::FlipFromRight;
    const qreal direction = transition.kind() == TransitionAnimation::Kind::FlipFromLeft ||
                                    transition.kind() == TransitionAnimation::Kind::FlipFromTop
                                ? 1
                                : -1;
    // The old side turns away for the first half, the new side turns in for the second.
    const bool oldSide = progress < 0.5;
    const qreal angle = direction * M_PI * (oldSide ? progress : progress - 1);
    painter.save();
    painter.setTransform(flipAbout(bounds, angle, vertical), true);
    if (oldSide) {
        painter.drawImage(bounds, transition.oldPicture());
    } else {
        ViewRenderer::drawContents(view, painter);
    }
    painter.restore();
}

// What a partial repaint draws: only views that show in `region` (window points) of `device`.
// Another tree drawn meanwhile (into an image of its own) is drawn whole.
struct PartialRepaint {
    const QPaintDevice* device = nullptr;
    QRegion region;
    // From the painter's world coordinates to the window's points.
    QTransform worldToWindow;
};
const PartialRepaint* partialRepaint = nullptr;

bool showsInRepaint(const QPainter& painter, const QRectF& rect) {
    if (partialRepaint == nullptr || painter.device() != partialRepaint->device) {
        return true;
    }
    const QRect pixels = (painter.worldTransform() * partialRepaint->worldToWindow)
                             .mapRect(rect)
                             .toAlignedRect()
                             .adjusted(-1, -1, 1, 1);
    return partialRepaint->region.intersects(pixels);
}

// What the layer itself paints (its subviews aside), in its bounds' coordinates.
QRectF ownExtent(const Layer& layer) {
    const QRectF bounds = layer.presentationBounds();
    if (layer.shadowOpacity() > 0 && layer.shadowColor().alpha() > 0) {
        return bounds | shadowArea(bounds, layer.shadowRadius(), layer.shadowOffset());
    }
    return bounds;
}

// Whether a transform only moves what it applies to: a slid view still covers a whole rectangle
// (a side menu pushes the screen aside this way while it is dragged).
bool onlyMoves(const LayerTransform& transform) {
    return transform.scale == QPointF(1, 1) && transform.rotation == 0 && transform.rotationX == 0;
}

// Whether a subview is sure to paint every pixel wholly inside its (rounded) shape with an opaque
// colour.
bool fillsItsShapeOpaquely(const Layer& layer) {
    const QColor background = layer.presentationBackgroundColor();
    return !layer.isHidden() && layer.presentationOpacity() >= 1 && background.isValid() &&
           background.alpha() == 255 && onlyMoves(layer.presentationTransform()) &&
           !layer.animationForKey(TransitionAnimation::kKey);
}

// Whether a subview is sure to paint every pixel wholly inside its frame with an opaque colour.
bool paintsOpaquely(const Layer& layer) {
    return fillsItsShapeOpaquely(layer) && layer.cornerRadius() <= 0;
}

// What a rectangle rounded by `radius` covers whole: the band between its corners' rows and the
// band between its corners' columns (a radius the shape clamps smaller only narrows them).
void addRoundedInside(const QRectF& rect, qreal radius, std::vector<QRectF>& inside) {
    const qreal corner = std::max<qreal>(0, radius);
    for (const QRectF& band :
         {rect.adjusted(0, corner, 0, -corner), rect.adjusted(corner, 0, -corner, 0)}) {
        if (!band.isEmpty()) {
            inside.push_back(band);
        }
        if (corner == 0) {
            break;
        }
    }
}

// Where, in the bounds' coordinates, the view's shadow is certain to be painted over opaquely
// next: by the view's own background or by its opaque subviews, which all draw after it. Blending
// the shadow there would be wasted (a card's face is mostly a subview over a clear card).
std::vector<QRectF> hiddenUnderShadow(const View& view, const QPainter& painter) {
    std::vector<QRectF> hidden;
    if (painter.opacity() < 1 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver) {
        return hidden;
    }
    const Layer& layer = view.layer();
    const QRectF bounds = layer.presentationBounds();
    const QColor background = layer.presentationBackgroundColor();
    if (background.isValid() && background.alpha() == 255) {
        addRoundedInside(bounds, layer.cornerRadius(), hidden);
    }
    std::vector<QRectF> bySubviews;
    for (const auto& subview : view.subviews()) {
        const Layer& sublayer = subview->layer();
        if (fillsItsShapeOpaquely(sublayer)) {
            addRoundedInside(
                presentationToSuperview(*subview).mapRect(sublayer.presentationBounds()),
                sublayer.cornerRadius(), bySubviews);
        }
    }
    if (!layer.masksToBounds()) {
        hidden.insert(hidden.end(), bySubviews.begin(), bySubviews.end());
        return hidden;
    }
    // Clipped to the view's own shape, the subviews cover whole only what lies inside it too.
    std::vector<QRectF> clip;
    addRoundedInside(bounds, layer.cornerRadius(), clip);
    for (const QRectF& covered : bySubviews) {
        for (const QRectF& within : clip) {
            if (const QRectF both = covered & within; !both.isEmpty()) {
                hidden.push_back(both);
            }
        }
    }
    return hidden;
}

// The device pixels of the view's background that its opaque subviews leave showing: the fill
// is skipped where they paint every pixel anyway (a screen stacks full-size views, each a few
// megabytes of fill at scale 2). Null when that cannot be told or no subview hides any.
// Where some of it shows, only subviews lying exactly on whole pixels count: those the engine
// fills as whole pixels, where an antialiased edge may leave a pixel just short of opaque even
// inside, which would then blend with what the memory held before.
std::optional<QRegion> uncoveredPixels(const View& view, const QPainter& painter) {
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale ||
        std::none_of(view.subviews().begin(), view.subviews().end(),
                     [](const auto& subview) { return paintsOpaquely(subview->layer()); })) {
        return std::nullopt;
    }
    const QRect filled = device.mapRect(view.layer().presentationBounds()).toAlignedRect();
    QRegion left(filled);
    QRegion leftByWholePixels(filled);
    for (const auto& subview : view.subviews()) {
        const Layer& layer = subview->layer();
        if (!paintsOpaquely(layer)) {
            continue;
        }
        const QRectF pixels =
            device.mapRect(presentationToSuperview(*subview).mapRect(layer.presentationBounds()));
        left -= innerPixels(pixels);
        if (left.isEmpty()) {
            return left;
        }
        if (const QRect whole = pixels.toRect(); QRectF(whole) == pixels) {
            leftByWholePixels -= whole;
        }
    }
    if (leftByWholePixels == QRegion(filled)) {
        return std::nullopt;
    }
    return leftByWholePixels;
}

// A background filled only where the subviews leave it showing, each part clipped to the
// bounds as the whole fill would be (so that its edges blend alike). A region of many parts
// (rows with gaps between them) is filled whole: one span fill beats many small ones.
void fillBackground(const View& view, QPainter& painter, const QRectF& bounds,
                    const QColor& background) {
    const auto fill = [&](const QRectF& area) {
        if (!fillWholePixels(painter, area, background)) {
            painter.fillRect(area, background);
        }
    };
    const std::optional<QRegion> left = uncoveredPixels(view, painter);
    if (!left || left->rectCount() > kMaxBackgroundParts) {
        fill(bounds);
        return;
    }
    const QTransform toPoints = painter.deviceTransform().inverted();
    for (const QRect& part : *left) {
        const QRectF area = bounds & toPoints.mapRect(QRectF(part));
        if (!area.isEmpty()) {
            fill(area);
        }
    }
}

// The shift from a view's bounds to its superview's when its transform is the identity, as it
// mostly is: a mark for repaint is asked at every move of every view, and a shift is cheaper than
// a transform made and multiplied.
std::optional<QPointF> shiftToSuperview(const View& view) {
    const Layer& layer = view.layer();
    if (!layer.presentationTransform().isIdentity()) {
        return std::nullopt;
    }
    return layer.presentationPosition() - layer.presentationBounds().center();
}

QRectF toSuperview(const View& view, const QRectF& rect) {
    const std::optional<QPointF> shift = shiftToSuperview(view);
    return shift ? rect.translated(*shift) : presentationToSuperview(view).mapRect(rect);
}

QRectF treeExtent(const View& view) {
    QRectF extent = ownExtent(view.layer());
    if (view.layer().masksToBounds()) {
        return extent;
    }
    for (const auto& subview : view.subviews()) {
        if (!subview->layer().isHidden()) {
            extent |= toSuperview(*subview, treeExtent(*subview));
        }
    }
    return extent;
}

}  // namespace

QRectF ViewRenderer::shownRect(const View& view, bool withSubviews) {
    const QRectF rect = withSubviews ? treeExtent(view) : ownExtent(view.layer());
    QPointF shift;
    for (const View* v = &view; v->superview() != nullptr; v = v->superview()) {
        const std::optional<QPointF> step = shiftToSuperview(*v);
        if (!step) {
            // Turned or scaled on the way: the whole way as one transform, whose box is the
            // least that holds the rectangle.
            QTransform toWindow;
            for (const View* w = &view; w->superview() != nullptr; w = w->superview()) {
                toWindow = toWindow * presentationToSuperview(*w);
            }
            return toWindow.mapRect(rect);
        }
        shift += *step;
    }
    return rect.translated(shift);
}

void ViewRenderer::drawContents(const View& view, QPainter& painter, const QRegion& region) {
    const PartialRepaint repaint{painter.device(), region, painter.worldTransform().inverted()};
    const PartialRepaint* outer = partialRepaint;
    partialRepaint = &repaint;
    painter.save();
    painter.setClipRegion(region, Qt::IntersectClip);
    drawContents(view, painter);
    painter.restore();
    partialRepaint = outer;
}

void ViewRenderer::draw(const View& view, QPainter& painter) {
    const Layer& layer = view.layer();
    const qreal opacity = layer.presentationOpacity();
    if (layer.isHidden() || opacity <= 0) {
        return;
    }
    const QTransform viewToSuperview = presentationToSuperview(view);
    // A view whose subviews cannot show outside its own area is skipped whole when that area is
    // not being repainted.
    if ((layer.masksToBounds() || view.subviews().empty()) &&
        !showsInRepaint(painter, viewToSuperview.mapRect(ownExtent(layer)))) {
        return;
    }
    // Only the transform and the opacity are set here, and put back by hand: what a view's
    // drawing changes besides is put back inside drawContents(), and a painter's whole state
    // saved for every view of a tree is an allocation and a copy each.
    const QTransform world = painter.worldTransform();
    const qreal outerOpacity = painter.opacity();
    painter.setTransform(viewToSuperview, true);
    painter.setOpacity(outerOpacity * std::min<qreal>(opacity, 1));
    if (const auto transition = std::dynamic_pointer_cast<TransitionAnimation>(
            layer.animationForKey(TransitionAnimation::kKey))) {
        drawTransition(view, painter, *transition);
    } else {
        drawContents(view, painter);
    }
    painter.setOpacity(outerOpacity);
    painter.setWorldTransform(world);
}

void ViewRenderer::drawContents(const View& view, QPainter& painter) {
    // Views draw with the window's hints, set once for a whole tree: a hint a view turns on
    // inside a path clip makes the raster engine rasterise the clip again.
    const QPainter::RenderHints given = painter.renderHints();
    if ((given & kRenderHints) != kRenderHints) {
        painter.setRenderHints(kRenderHints);
        drawContents(view, painter);
        painter.setRenderHints(kRenderHints & ~given, false);
        return;
    }
    const Layer& layer = view.layer();
    const QRectF bounds = layer.presentationBounds();
    const QColor background = layer.presentationBackgroundColor();
    // Outside a partial repaint's region only the subviews may still have something to draw.
    const bool ownShows = showsInRepaint(painter, ownExtent(layer));
    const qreal radius = layer.cornerRadius();
    if (ownShows && layer.shadowOpacity() > 0 && layer.shadowColor().alpha() > 0) {
        paintShadow(painter, bounds, radius, layer.shadowColor(), layer.shadowOpacity(),
                    layer.shadowRadius(), layer.shadowOffset(), hiddenUnderShadow(view, painter));
    }
    if (ownShows && background.isValid() && background.alpha() > 0) {
        // A rectangle fills by spans; a rounded one is kept rasterised.
        if (radius <= 0) {
            fillBackground(view, painter, bounds, background);
        } else if (const std::optional<QRegion> showing = uncoveredPixels(view, painter);
                   !paintKeptRoundedFill(painter, bounds, radius, background,
                                         showing ? &*showing : nullptr)) {
            painter.fillPath(roundedShape(bounds, radius), background);
        }
    }
    std::optional<MaskedContents> masked;
    if (layer.masksToBounds() && radius > 0) {
        masked.emplace(painter, bounds, radius);
    }
    QPainter& inside = masked && masked->isActive() ? masked->painter() : painter;
    inside.save();
    if (layer.masksToBounds() && !(masked && masked->isActive())) {
        // A rectangle clips without a mask; a path clip makes the raster engine allocate and
        // clear span buffers the height of the whole device, for every view drawn.
        if (radius > 0) {
            inside.setClipPath(roundedShape(bounds, radius), Qt::IntersectClip);
        } else {
            inside.setClipRect(bounds, Qt::IntersectClip);
        }
    }
    if (ownShows) {
        const_cast<View&>(view).drawRect(inside, bounds);
    }
    const auto below = [](const auto& a, const auto& b) {
        return a->layer().zPosition() < b->layer().zPosition();
    };
    // Subviews mostly share one depth, and are drawn as they are: a sorted copy of them would
    // be one more allocation for every view drawn.
    const auto& subviews = view.subviews();
    if (std::is_sorted(subviews.begin(), subviews.end(), below)) {
        // By index: a view laid out as it is drawn may add a subview to the list meanwhile.
        for (std::size_t i = 0; i < subviews.size(); ++i) {
            draw(*subviews[i], inside);
        }
    } else {
        std::vector<const View*> ordered;
        ordered.reserve(subviews.size());
        for (const auto& subview : subviews) {
            ordered.push_back(subview.get());
        }
        std::stable_sort(ordered.begin(), ordered.end(), below);
        for (const View* subview : ordered) {
            draw(*subview, inside);
        }
    }
    inside.restore();
    if (masked) {
        masked->finish();
    }
    const qreal borderWidth = layer.borderWidth();
    if (ownShows && borderWidth > 0 && layer.borderColor().alpha() > 0 &&
        !paintKeptBorder(painter, bounds, radius, borderWidth, layer.borderColor())) {
        const qreal inset = borderWidth / 2;
        const QPainterPath border = roundedShape(bounds.adjusted(inset, inset, -inset, -inset),
                                                 std::max<qreal>(0, radius - inset));
        painter.strokePath(border, QPen(layer.borderColor(), borderWidth));
    }
}

namespace {

// Adds what `view` paints opaquely; `origin` is its superview's bounds origin in window points.
void addOpaquePixels(const View& view, QPointF origin, qreal scale, QRegion& region) {
    const Layer& layer = view.layer();
    // Anything turned, scaled, faded or mid-transition may leave parts of its frame unpainted.
    const LayerTransform transform = layer.presentationTransform();
    if (layer.isHidden() || layer.presentationOpacity() < 1 || !onlyMoves(transform) ||
        layer.animationForKey(TransitionAnimation::kKey)) {
        return;
    }
    const QRectF bounds = layer.presentationBounds();
    const QPointF shift =
        origin + layer.presentationPosition() - bounds.center() + transform.translation;
    const QRect pixels =
        innerPixels(QRectF((bounds.topLeft() + shift) * scale, bounds.size() * scale));
    const QColor background = layer.presentationBackgroundColor();
    if (background.isValid() && background.alpha() == 255 && layer.cornerRadius() <= 0) {
        region += pixels;
    }
    QRegion inside;
    for (const auto& subview : view.subviews()) {
        addOpaquePixels(*subview, shift, scale, inside);
    }
    region += layer.masksToBounds() ? inside.intersected(pixels) : inside;
}

}  // namespace

QRegion ViewRenderer::opaquePixels(const View& view, qreal scale) {
    QRegion region;
    addOpaquePixels(view, QPointF(0, 0), scale, region);
    return region;
}

}  // namespace platform
