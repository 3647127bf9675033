#pragma once

#include "platform/ui/view/PixelCache.h"

#include <QtCore/QPoint>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <memory>
#include <vector>

class QPainterPath;
class QRegion;

namespace platform {

// The outline of a layer's bounds with rounded corners (a plain rectangle without a radius).
QPainterPath roundedShape(const QRectF& rect, qreal cornerRadius);

// A layer's rounded background and its border drawn from kept pixels (see PixelCache.h) where
// the painter maps points to pixels by a scale and a shift; false where it does not, and then
// the caller draws them itself.
// Where `showing` is given, the pixels the rounded shape covers whole are filled only inside it
// (device pixels): what the subviews drawn over them leave showing.
bool paintKeptRoundedFill(QPainter& painter, const QRectF& bounds, qreal cornerRadius,
                          const QColor& color, const QRegion* showing = nullptr);
bool paintKeptBorder(QPainter& painter, const QRectF& bounds, qreal cornerRadius, qreal width,
                     const QColor& color);

// What a layer with rounded corners that clips its contents draws inside them. Where the
// painter draws into an image it can mend, the contents go straight onto it inside the bounds'
// whole pixels, and afterwards the rim's pixels (the corners and the edges the outline covers in
// part) are mixed back towards what lay under them by the kept mask's coverage; elsewhere they
// are drawn into an image of their own, cut to the corners and copied out. A path clip would
// rasterise the corners over the device's whole height for every such layer, and blend every
// span drawn under it through the engine's generic (thread-shared) path.
class MaskedContents {
public:
    // Inactive (draw with a path clip instead) where the painter turns or flips, or, drawing
    // into an image of its own, the area is too large to be worth it.
    MaskedContents(QPainter& outer, const QRectF& bounds, qreal cornerRadius);
    ~MaskedContents();
    MaskedContents(const MaskedContents&) = delete;
    MaskedContents& operator=(const MaskedContents&) = delete;

    bool isActive() const { return device_ != nullptr || painter_ != nullptr; }
    // Where to draw the contents, in the same coordinates as the outer painter.
    QPainter& painter() { return painter_ ? *painter_ : outer_; }
    // Cuts the contents to the corners.
    void finish();

private:
    // Mixes the rim back towards what lay under it, by the mask's coverage.
    void mendRim();

    QPainter& outer_;
    QRectF bounds_;
    qreal cornerRadius_ = 0;
    DevicePlacement placement_;
    // Drawing straight onto the outer painter's image.
    QImage* device_ = nullptr;
    // Pixels of one device row, from `begin` up to `end`.
    struct Run {
        int y = 0;
        int begin = 0;
        int end = 0;
    };
    // The device's pixels that the outline does not cover whole, before the contents were
    // drawn, run by run.
    std::vector<Run> runs_;
    std::vector<uint> saved_;
    // Drawing into an image of its own.
    QImage pixels_;
    std::unique_ptr<QPainter> painter_;
};

}  // namespace platform
