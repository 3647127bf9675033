#pragma once

#include <QtCore/QPoint>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSize>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <functional>
#include <optional>
#include <vector>

class QPainter;
class QRegion;

namespace platform {

// Where a rectangle of a painter's coordinates lands in device pixels, when the painter maps
// points to pixels by a uniform scale and a shift only (no turn, no flip, no perspective).
struct DevicePlacement {
    // The pixel that holds the rectangle's top-left corner.
    QPoint origin;
    // The corner's offset inside that pixel, from 0 up to 1.
    QPointF phase;
    // Pixels that cover the rectangle from `origin`.
    QSize pixels;
    // Pixels per point.
    qreal scale = 1;
};
std::optional<DevicePlacement> devicePlacement(const QPainter& painter, const QRectF& rect);
// Whether the painter maps points to pixels that way, so that what it draws can be placed.
bool mapsByScaleAndShift(const QPainter& painter);
// Whether a coordinate in device pixels lies on a pixel edge, give or take the mapping's rounding.
bool onPixelEdge(qreal value);

// Drawings that stay the same from frame to frame (a rounded background, a border, a spinner's
// step) rasterised once and copied pixel for pixel afterwards. Antialiased shapes go through the
// paint engine's generic blending, which hands large ones to worker threads at every call; a
// kept image is one plain copy. A drawing is kept under everything it depends on: the pixel
// size and phase, the scale, the shape's measures and its colours; a text's lines under the text
// frame's own stamp, which changes with every layout.
enum class PixelCacheKind { RoundedFill, Border, RoundedMask, Spinner, TextLines };

struct PixelCacheKey {
    PixelCacheKind kind = PixelCacheKind::RoundedFill;
    QSize pixels;
    QPointF phase;
    qreal scale = 1;
    QSizeF size;
    // The shape's own measures (a corner radius, a line width).
    qreal first = 0;
    qreal second = 0;
    QRgb colour = 0;
    // The opaque pixel a drawing was made over; 0 for one made on transparency.
    QRgb backdrop = 0;
    // Which of a drawing's states (a spinner's leading spoke, a text's render hints).
    int step = 0;
    // What is drawn, where measures and colours cannot tell it (a text frame's layout stamp).
    quint64 source = 0;
    bool operator==(const PixelCacheKey&) const = default;

    // A drawing of `kind` over a rectangle of `size` placed on the device at `placement`, in
    // `colour`; the other fields left for the caller.
    static PixelCacheKey placed(PixelCacheKind kind, const DevicePlacement& placement, QSizeF size,
                                QRgb colour) {
        PixelCacheKey key;
        key.kind = kind;
        key.pixels = placement.pixels;
        key.phase = placement.phase;
        key.scale = placement.scale;
        key.size = size;
        key.colour = colour;
        return key;
    }
};

// The kept image under `key`, drawn by `draw` when missing: a transparent image of
// `key.pixels` whose painter maps points from the rectangle's top-left at the key's phase and
// scale.
const QImage& cachedPixels(const PixelCacheKey& key, const std::function<void(QPainter&)>& draw);

// The kept image under `key`, or null; found, it counts as just used.
const QImage* findCachedPixels(const PixelCacheKey& key);

// Bytes of images asked of the cache and missing there, made or (see declineCachedPixels())
// not: a running count. An image made when it was last asked for is still kept while less than
// the budget has been asked since (the oldest are dropped first), so a caller can tell from it
// whether keeping an image would pay before its next use.
qint64 pixelCacheTurnover();

// Counts an image of `bytes` as asked for though its caller draws without it: the images it
// would have pushed out are as good as gone for everyone who keeps the same pace.
void declineCachedPixels(qint64 bytes);

// Fills `rect` (the painter's coordinates) as fillPixels() does when it lies on whole device
// pixels, which the same fill antialiased covers alike; false, having drawn nothing, otherwise.
bool fillWholePixels(QPainter& painter, const QRectF& rect, const QColor& color);

// Copies `image` (device pixels, scale 1) to the device at `origin`, with the painter's clip
// and opacity.
void blitPixels(QPainter& painter, QPoint origin, const QImage& image);
// The same for the listed parts of the image only (image pixels).
void blitParts(QPainter& painter, QPoint origin, const QImage& image,
               const std::vector<QRect>& parts);
// A part of an image (its pixels) and the device pixel its top-left goes to.
struct PixelPiece {
    QPoint at;
    QRect source;
};
// Copies each piece of `image` to the device, as blitPixels() does.
void blitPieces(QPainter& painter, const QImage& image, const std::vector<PixelPiece>& pieces);
// Fills device pixels with a colour, with the painter's clip and opacity, in bands short enough
// that the engine blends each on the calling thread.
void fillPixels(QPainter& painter, const QRect& pixels, const QColor& color);
// The same for each rectangle of a region of device pixels.
void fillPixels(QPainter& painter, const QRegion& pixels, const QColor& color);

// What the kept images weigh at most, in bytes.
constexpr qsizetype kPixelCacheBudget = 16 * 1024 * 1024;

}  // namespace platform
