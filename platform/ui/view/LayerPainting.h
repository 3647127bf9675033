#pragma once

#include <QtCore/QPoint>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <memory>

class QPainterPath;

namespace platform {

// The outline of a layer's bounds with rounded corners (a plain rectangle without a radius).
QPainterPath roundedShape(const QRectF& rect, qreal cornerRadius);

// A layer's rounded background and its border drawn from kept pixels (see PixelCache.h) where
// the painter maps points to pixels by a scale and a shift; false where it does not, and then
// the caller draws them itself.
bool paintKeptRoundedFill(QPainter& painter, const QRectF& bounds, qreal cornerRadius,
                          const QColor& color);
bool paintKeptBorder(QPainter& painter, const QRectF& bounds, qreal cornerRadius, qreal width,
                     const QColor& color);

// What a layer with rounded corners that clips its contents draws inside them: drawn into an
// image of its own pixels, cut to the corners by a kept mask, then copied to the painter. A
// path clip would rasterise the corners over the device's whole height for every such layer,
// and blend every span drawn under it through the engine's generic (thread-shared) path.
class MaskedContents {
public:
    // Inactive (draw with a path clip instead) where the painter turns or flips, or the area is
    // too large to be worth an image of its own.
    MaskedContents(QPainter& outer, const QRectF& bounds, qreal cornerRadius);
    ~MaskedContents();
    MaskedContents(const MaskedContents&) = delete;
    MaskedContents& operator=(const MaskedContents&) = delete;

    bool isActive() const { return painter_ != nullptr; }
    // Where to draw the contents, in the same coordinates as the outer painter.
    QPainter& painter() { return *painter_; }
    // Cuts the contents to the corners and copies them out.
    void finish();

private:
    QPainter& outer_;
    QRectF bounds_;
    qreal cornerRadius_ = 0;
    QPoint origin_;
    QPointF phase_;
    qreal scale_ = 1;
    QImage pixels_;
    std::unique_ptr<QPainter> painter_;
};

}  // namespace platform
