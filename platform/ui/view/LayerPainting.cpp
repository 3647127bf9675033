#include "platform/ui/view/LayerPainting.h"

#include "platform/ui/view/PixelCache.h"

#include <QtGui/QPaintDevice>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>

namespace platform {

namespace {

// Larger clipped areas keep the path clip: an image of their own would cost more to fill and
// copy than the clip saves.
constexpr qint64 kMaxMaskedPixels = 1024 * 1024;
constexpr uint kOpaque = 255;

// A premultiplied pixel scaled by alpha / 255.
uint scaledPixel(uint pixel, uint alpha) {
    uint redBlue = (pixel & 0xff00ff) * alpha;
    redBlue = ((redBlue + ((redBlue >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    uint alphaGreen = ((pixel >> 8) & 0xff00ff) * alpha;
    alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return alphaGreen | redBlue;
}

// Rows at the top and the bottom of a rounded shape's pixels that its corners reach into; the
// rows between are covered whole but for one pixel at either end.
int cornerRows(const DevicePlacement& placement, qreal cornerRadius) {
    return static_cast<int>(std::ceil(placement.phase.y() + cornerRadius * placement.scale)) + 1;
}

// Keeps of each pixel of `image` the share that `mask`'s alpha covers, where the mask is not
// whole: in the corner rows and at both ends of the rows between.
void cutToMask(QImage& image, const QImage& mask, int corner) {
    const int width = std::min(image.width(), mask.width());
    const int height = std::min(image.height(), mask.height());
    const auto cut = [&](int y, int from, int to) {
        auto* line = reinterpret_cast<uint*>(image.scanLine(y));
        const auto* cover = reinterpret_cast<const uint*>(mask.constScanLine(y));
        for (int x = from; x < to; ++x) {
            const uint alpha = qAlpha(cover[x]);
            if (alpha != kOpaque) {
                line[x] = alpha == 0 ? 0 : scaledPixel(line[x], alpha);
            }
        }
    };
    for (int y = 0; y < height; ++y) {
        if (y < corner || y >= height - corner) {
            cut(y, 0, width);
        } else {
            cut(y, 0, std::min(1, width));
            cut(y, std::max(0, width - 1), width);
        }
    }
}

PixelCacheKey keyFor(PixelCacheKind kind, const DevicePlacement& placement, const QRectF& bounds,
                     qreal first, qreal second, const QColor& color) {
    PixelCacheKey key;
    key.kind = kind;
    key.pixels = placement.pixels;
    key.phase = placement.phase;
    key.scale = placement.scale;
    key.size = bounds.size();
    key.first = first;
    key.second = second;
    key.colour = color.rgba();
    return key;
}

// A drawing over `bounds` as kept pixels, and where they land on the device.
struct KeptDrawing {
    DevicePlacement placement;
    const QImage& image;
};

// None where the painter turns or flips; `draw` paints the shape from (0, 0) at `size`.
std::optional<KeptDrawing> keptDrawing(const QPainter& painter, const QRectF& bounds,
                                       PixelCacheKind kind, qreal first, qreal second,
                                       const QColor& color,
                                       const std::function<void(QPainter&, QSizeF)>& draw) {
    const auto placement = devicePlacement(painter, bounds);
    if (!placement) {
        return std::nullopt;
    }
    const QSizeF size = bounds.size();
    const QImage& image = cachedPixels(keyFor(kind, *placement, bounds, first, second, color),
                                       [&](QPainter& shape) { draw(shape, size); });
    return KeptDrawing{*placement, image};
}

}  // namespace

QPainterPath roundedShape(const QRectF& rect, qreal cornerRadius) {
    QPainterPath path;
    if (cornerRadius > 0) {
        path.addRoundedRect(rect, cornerRadius, cornerRadius);
    } else {
        path.addRect(rect);
    }
    return path;
}

bool paintKeptRoundedFill(QPainter& painter, const QRectF& bounds, qreal cornerRadius,
                          const QColor& color) {
    const auto kept = keptDrawing(
        painter, bounds, PixelCacheKind::RoundedFill, cornerRadius, 0, color,
        [&](QPainter& shape, QSizeF size) {
            shape.fillPath(roundedShape(QRectF(QPointF(0, 0), size), cornerRadius), color);
        });
    if (!kept) {
        return false;
    }
    // The corners and edges come from the image; what lies wholly inside is a plain fill.
    const int corner = cornerRows(kept->placement, cornerRadius);
    const QSize pixels = kept->image.size();
    blitRim(painter, kept->placement.origin, kept->image, 1, corner);
    if (2 * corner < pixels.height() && pixels.width() > 2) {
        fillPixels(painter,
                   QRect(kept->placement.origin + QPoint(1, corner),
                         QSize(pixels.width() - 2, pixels.height() - 2 * corner)),
                   color);
    }
    return true;
}

bool paintKeptBorder(QPainter& painter, const QRectF& bounds, qreal cornerRadius, qreal width,
                     const QColor& color) {
    const auto kept = keptDrawing(
        painter, bounds, PixelCacheKind::Border, cornerRadius, width, color,
        [&](QPainter& ring, QSizeF size) {
            const qreal inset = width / 2;
            ring.strokePath(
                roundedShape(QRectF(QPointF(0, 0), size).adjusted(inset, inset, -inset, -inset),
                             std::max<qreal>(0, cornerRadius - inset)),
                QPen(color, width));
        });
    if (!kept) {
        return false;
    }
    // Inside the ring the image is empty.
    const int ring = static_cast<int>(std::ceil(width * kept->placement.scale)) + 2;
    blitRim(painter, kept->placement.origin, kept->image, ring,
            std::max(ring, cornerRows(kept->placement, cornerRadius)));
    return true;
}

MaskedContents::MaskedContents(QPainter& outer, const QRectF& bounds, qreal cornerRadius)
    : outer_(outer), bounds_(bounds), cornerRadius_(cornerRadius) {
    const auto placement = devicePlacement(outer, bounds);
    if (!placement ||
        qint64(placement->pixels.width()) * placement->pixels.height() > kMaxMaskedPixels) {
        return;
    }
    origin_ = placement->origin;
    phase_ = placement->phase;
    scale_ = placement->scale;
    pixels_ = QImage(placement->pixels, QImage::Format_ARGB32_Premultiplied);
    pixels_.fill(Qt::transparent);
    const qreal ratio = outer.device() != nullptr ? outer.device()->devicePixelRatio() : 1;
    pixels_.setDevicePixelRatio(ratio);
    painter_ = std::make_unique<QPainter>(&pixels_);
    // The same mapping as the outer painter's, moved by whole pixels.
    painter_->setWorldTransform(
        outer.worldTransform() *
        QTransform::fromTranslate(-origin_.x() / ratio, -origin_.y() / ratio));
    painter_->setRenderHints(outer.renderHints());
    painter_->setOpacity(outer.opacity());
    painter_->setFont(outer.font());
    painter_->setPen(outer.pen());
    painter_->setBrush(outer.brush());
}

MaskedContents::~MaskedContents() = default;

void MaskedContents::finish() {
    if (!painter_) {
        return;
    }
    painter_.reset();
    pixels_.setDevicePixelRatio(1);
    DevicePlacement placement;
    placement.origin = origin_;
    placement.phase = phase_;
    placement.pixels = pixels_.size();
    placement.scale = scale_;
    const QSizeF size = bounds_.size();
    const qreal radius = cornerRadius_;
    const QImage& mask = cachedPixels(
        keyFor(PixelCacheKind::RoundedMask, placement, bounds_, radius, 0, Qt::black),
        [&](QPainter& shape) {
            shape.fillPath(roundedShape(QRectF(QPointF(0, 0), size), radius), Qt::black);
        });
    cutToMask(pixels_, mask, cornerRows(placement, radius));
    // The contents were drawn with the outer opacity already.
    const qreal opacity = outer_.opacity();
    outer_.setOpacity(1);
    blitPixels(outer_, origin_, pixels_);
    outer_.setOpacity(opacity);
}

}  // namespace platform
