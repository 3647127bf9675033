#include "platform/ui/view/LayerPainting.h"

#include "platform/ui/view/PixelCache.h"

#include <QtGui/QPaintDevice>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

namespace platform {

namespace {

// Larger clipped areas keep the path clip: an image of their own would cost more to fill and
// copy than the clip saves.
constexpr qint64 kMaxMaskedPixels = 1024 * 1024;
constexpr uint kOpaque = 255;
// Past this many pieces a part of a rounded fill left showing between subviews is filled whole.
constexpr int kMaxFillPieces = 16;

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

PixelCacheKey keyFor(PixelCacheKind kind, const DevicePlacement& placement, QSizeF size,
                     qreal first, qreal second, const QColor& color) {
    PixelCacheKey key = PixelCacheKey::placed(kind, placement, size, color.rgba());
    key.first = first;
    key.second = second;
    return key;
}

// A rounded shape's pixels as kept. Nothing but its rim is ever copied (inside, the shape is
// filled plainly or empty), so a shape with a middle keeps its `rows` top and bottom rows whole,
// one above the other in one image, and the `edge` columns at either side of the rows between,
// side by side in another: a long row or a tall card keeps its rim, not its area. A shape too
// small for a middle is kept whole.
struct KeptRim {
    // Where the whole shape lands on the device.
    DevicePlacement placement;
    int rows = 0;
    int edge = 0;
    // Copies, not references into the cache: keeping the second image may push out the first.
    QImage bands;
    QImage sides;
    bool whole = false;
};

// Which of a rim's images a key stands for.
enum RimPart { kWholeShape = 0, kBands = 1, kSides = 2 };

// `draw` paints the shape from (0, 0) at the size it is given. Each piece of the rim is the
// shape drawn moved by whole pixels and clipped to the piece's place in its image.
KeptRim keptRim(const DevicePlacement& placement, QSizeF size, int rows, int edge,
                PixelCacheKind kind, qreal first, qreal second, const QColor& color,
                const std::function<void(QPainter&, QSizeF)>& draw) {
    const int width = placement.pixels.width();
    const int height = placement.pixels.height();
    KeptRim rim;
    rim.placement = placement;
    rim.rows = rows;
    rim.edge = edge;
    PixelCacheKey key = keyFor(kind, placement, size, first, second, color);
    if (2 * rows >= height || 2 * edge >= width) {
        rim.whole = true;
        key.step = kWholeShape;
        rim.bands = cachedPixels(key, [&](QPainter& shape) { draw(shape, size); });
        return rim;
    }
    // Each piece: where it lies in the image, and how far the shape moves to put it there.
    struct Piece {
        QRect place;
        QPoint shift;
    };
    const auto keep = [&](RimPart part, QSize pixels, std::initializer_list<Piece> pieces) {
        key.step = part;
        key.pixels = pixels;
        return cachedPixels(key, [&](QPainter& shape) {
            const QTransform placed = shape.transform();
            for (const Piece& piece : pieces) {
                shape.save();
                shape.resetTransform();
                shape.setClipRect(piece.place);
                shape.setTransform(placed *
                                   QTransform::fromTranslate(piece.shift.x(), piece.shift.y()));
                draw(shape, size);
                shape.restore();
            }
        });
    };
    const int between = height - 2 * rows;
    rim.bands = keep(kBands, QSize(width, 2 * rows),
                     {{QRect(0, 0, width, rows), QPoint(0, 0)},
                      {QRect(0, rows, width, rows), QPoint(0, 2 * rows - height)}});
    if (edge > 0) {
        rim.sides = keep(kSides, QSize(2 * edge, between),
                         {{QRect(0, 0, edge, between), QPoint(0, -rows)},
                          {QRect(edge, 0, edge, between), QPoint(2 * edge - width, -rows)}});
    }
    return rim;
}

// Copies the listed parts of a kept rounded shape's pixels (the whole shape's pixels; each part
// inside its rim) to the device.
void blitRim(QPainter& painter, const KeptRim& rim, const std::vector<QRect>& parts) {
    const QPoint origin = rim.placement.origin;
    if (rim.whole) {
        blitParts(painter, origin, rim.bands, parts);
        return;
    }
    const int width = rim.placement.pixels.width();
    const int height = rim.placement.pixels.height();
    const int rows = rim.rows;
    const int edge = rim.edge;
    std::vector<PixelPiece> fromBands;
    std::vector<PixelPiece> fromSides;
    const auto take = [&](std::vector<PixelPiece>& from, const QRect& piece, QPoint shift) {
        if (!piece.isEmpty()) {
            from.push_back({origin + piece.topLeft(), piece.translated(shift)});
        }
    };
    for (const QRect& part : parts) {
        take(fromBands, part & QRect(0, 0, width, rows), QPoint(0, 0));
        take(fromBands, part & QRect(0, height - rows, width, rows), QPoint(0, 2 * rows - height));
        take(fromSides, part & QRect(0, rows, edge, height - 2 * rows), QPoint(0, -rows));
        take(fromSides, part & QRect(width - edge, rows, edge, height - 2 * rows),
             QPoint(2 * edge - width, -rows));
    }
    blitPieces(painter, rim.bands, fromBands);
    if (!fromSides.empty()) {
        blitPieces(painter, rim.sides, fromSides);
    }
}

// Columns at the left and the right of a rounded shape's pixels that its corners reach into.
int cornerColumns(const DevicePlacement& placement, qreal cornerRadius) {
    return static_cast<int>(std::ceil(placement.phase.x() + cornerRadius * placement.scale)) + 1;
}

// How a rounded shape's pixels split: the rim, which its outline covers in part or not at all
// (the four corner boxes, and the edge lines that end inside a pixel), and the rest, covered
// whole.
struct ShapePixels {
    std::vector<QRect> rim;
    std::vector<QRect> whole;
};

ShapePixels shapePixels(const DevicePlacement& placement, QSizeF size, qreal cornerRadius) {
    const int width = placement.pixels.width();
    const int height = placement.pixels.height();
    const int columns = cornerColumns(placement, cornerRadius);
    const int rows = cornerRows(placement, cornerRadius);
    ShapePixels split;
    if (2 * columns >= width || 2 * rows >= height) {
        split.rim.push_back(QRect(QPoint(0, 0), placement.pixels));
        return split;
    }
    // One-pixel lines along the edges that do not fall on pixel edges.
    const int left = onPixelEdge(placement.phase.x()) ? 0 : 1;
    const int top = onPixelEdge(placement.phase.y()) ? 0 : 1;
    const int right = onPixelEdge(placement.phase.x() + size.width() * placement.scale) ? 0 : 1;
    const int bottom = onPixelEdge(placement.phase.y() + size.height() * placement.scale) ? 0 : 1;
    const int between = width - 2 * columns;
    const int middle = height - 2 * rows;
    split.rim = {QRect(0, 0, columns, rows), QRect(width - columns, 0, columns, rows),
                 QRect(0, height - rows, columns, rows),
                 QRect(width - columns, height - rows, columns, rows)};
    const QRect lines[] = {QRect(columns, 0, between, top),
                           QRect(columns, height - bottom, between, bottom),
                           QRect(0, rows, left, middle), QRect(width - right, rows, right, middle)};
    const QRect covered[] = {QRect(left, rows, width - left - right, middle),
                             QRect(columns, top, between, rows - top),
                             QRect(columns, height - rows, between, rows - bottom)};
    for (const QRect& line : lines) {
        if (!line.isEmpty()) {
            split.rim.push_back(line);
        }
    }
    for (const QRect& part : covered) {
        if (!part.isEmpty()) {
            split.whole.push_back(part);
        }
    }
    return split;
}

// The image a painter draws into where its pixels can be read and mended in place afterwards.
QImage* writableImage(const QPainter& painter) {
    QPaintDevice* device = painter.device();
    if (device == nullptr || device->devType() != QInternal::Image ||
        painter.paintEngine() == nullptr || painter.paintEngine()->type() != QPaintEngine::Raster) {
        return nullptr;
    }
    auto* image = static_cast<QImage*>(device);
    return image->format() == QImage::Format_ARGB32_Premultiplied && image->isDetached() ? image
                                                                                         : nullptr;
}

// `under` with `over` mixed in by `share` / 255, two channels at a time (premultiplied pixels:
// no channel passes 255 * 255 in its 16 bits).
inline uint mixedPixel(uint under, uint over, uint share) {
    const uint keep = kOpaque - share;
    uint redBlue = (under & 0xff00ff) * keep + (over & 0xff00ff) * share;
    redBlue = ((redBlue + ((redBlue >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    uint alphaGreen = ((under >> 8) & 0xff00ff) * keep + ((over >> 8) & 0xff00ff) * share;
    alphaGreen = (alphaGreen + ((alphaGreen >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return alphaGreen | redBlue;
}

// The kept coverage of a rounded shape at its placement.
const QImage& maskFor(const DevicePlacement& placement, const QRectF& bounds, qreal radius) {
    const QSizeF size = bounds.size();
    return cachedPixels(keyFor(PixelCacheKind::RoundedMask, placement, size, radius, 0, Qt::black),
                        [&](QPainter& shape) {
                            shape.fillPath(roundedShape(QRectF(QPointF(0, 0), size), radius),
                                           Qt::black);
                        });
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
                          const QColor& color, const QRegion* showing) {
    const auto placement = devicePlacement(painter, bounds);
    if (!placement) {
        return false;
    }
    const ShapePixels split = shapePixels(*placement, bounds.size(), cornerRadius);
    // The rim: the corner rows whole, and at either side of the rows between the one-pixel edge
    // line where the side does not fall on a pixel edge. Too narrow for a middle, it is whole.
    const int across = placement->pixels.width();
    const int rows = cornerRows(*placement, cornerRadius);
    const bool sideLines = !onPixelEdge(placement->phase.x()) ||
                           !onPixelEdge(placement->phase.x() + bounds.width() * placement->scale);
    const int edge =
        2 * cornerColumns(*placement, cornerRadius) >= across ? across : (sideLines ? 1 : 0);
    const KeptRim kept =
        keptRim(*placement, bounds.size(), rows, edge, PixelCacheKind::RoundedFill, cornerRadius, 0,
                color, [&](QPainter& shape, QSizeF size) {
                    shape.fillPath(roundedShape(QRectF(QPointF(0, 0), size), cornerRadius), color);
                });
    // The rim comes from the kept pixels; what the shape covers whole is a plain fill.
    blitRim(painter, kept, split.rim);
    for (const QRect& part : split.whole) {
        const QRect pixels = part.translated(placement->origin);
        const QRegion shown = showing != nullptr ? *showing & pixels : QRegion(pixels);
        // Many small pieces cost more to fill one by one than the whole part does.
        if (shown.rectCount() > kMaxFillPieces) {
            fillPixels(painter, pixels, color);
        } else {
            fillPixels(painter, shown, color);
        }
    }
    return true;
}

bool paintKeptBorder(QPainter& painter, const QRectF& bounds, qreal cornerRadius, qreal width,
                     const QColor& color) {
    const auto placement = devicePlacement(painter, bounds);
    if (!placement) {
        return false;
    }
    // Inside the ring the pixels are empty: its rim is all there is to copy. A line no wider
    // than a pixel goes through the engine's hairline stroker, whose pixels depend on where the
    // line is cut, so such a ring is kept whole.
    const int ring = width * placement->scale <= 1
                         ? placement->pixels.width()
                         : static_cast<int>(std::ceil(width * placement->scale)) + 2;
    const KeptRim kept = keptRim(
        *placement, bounds.size(), std::max(ring, cornerRows(*placement, cornerRadius)), ring,
        PixelCacheKind::Border, cornerRadius, width, color, [&](QPainter& shape, QSizeF size) {
            const qreal inset = width / 2;
            shape.strokePath(
                roundedShape(QRectF(QPointF(0, 0), size).adjusted(inset, inset, -inset, -inset),
                             std::max<qreal>(0, cornerRadius - inset)),
                QPen(color, width));
        });
    blitRim(painter, kept, {QRect(QPoint(0, 0), placement->pixels)});
    return true;
}

MaskedContents::MaskedContents(QPainter& outer, const QRectF& bounds, qreal cornerRadius)
    : outer_(outer), bounds_(bounds), cornerRadius_(cornerRadius) {
    const auto placement = devicePlacement(outer, bounds);
    if (!placement) {
        return;
    }
    placement_ = *placement;
    const qreal ratio = outer.device() != nullptr ? outer.device()->devicePixelRatio() : 1;
    if (QImage* device = writableImage(outer)) {
        device_ = device;
        // What lies under the rim's pixels that the outline does not cover whole, to be mixed
        // back in where the corners cut the contents. The pixels it covers whole make one run
        // of each row, so the others lie at either end of it.
        const QImage& mask = maskFor(placement_, bounds, cornerRadius);
        const uchar* cover = mask.constBits();
        const qsizetype coverStride = mask.bytesPerLine();
        // Two runs a row at most, each a few pixels long but for the shape's first and last rows.
        runs_.reserve(2 * static_cast<std::size_t>(placement_.pixels.height()));
        saved_.reserve(
            4 * static_cast<std::size_t>(placement_.pixels.width() + placement_.pixels.height()));
        const QRect area = device->rect();
        const auto* bits = device->constBits();
        const qsizetype stride = device->bytesPerLine();
        const auto keep = [&](int y, int from, int to) {
            if (from < to) {
                runs_.push_back({y, from, to});
                const auto* line = reinterpret_cast<const uint*>(bits + y * stride);
                saved_.insert(saved_.end(), line + from, line + to);
            }
        };
        for (const QRect& part : shapePixels(placement_, bounds.size(), cornerRadius).rim) {
            const QRect onDevice = part.translated(placement_.origin) & area;
            for (int y = onDevice.top(); y <= onDevice.bottom(); ++y) {
                const auto* row = reinterpret_cast<const uint*>(
                    cover + (y - placement_.origin.y()) * coverStride);
                const int shift = placement_.origin.x();
                int first = onDevice.left();
                const int end = onDevice.right() + 1;
                while (first < end && qAlpha(row[first - shift]) != kOpaque) {
                    ++first;
                }
                int last = end;
                while (last > first && qAlpha(row[last - 1 - shift]) != kOpaque) {
                    --last;
                }
                keep(y, onDevice.left(), first);
                keep(y, last, end);
            }
        }
        // Restored by finish(). The clip is a rectangle of whole pixels, which the engine cuts by
        // spans; the pixels the corners cover in part are mended afterwards.
        outer.save();
        const QTransform world = outer.worldTransform();
        outer.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
        outer.setClipRect(QRect(placement_.origin, placement_.pixels), Qt::IntersectClip);
        outer.setWorldTransform(world);
        return;
    }
    if (qint64(placement_.pixels.width()) * placement_.pixels.height() > kMaxMaskedPixels) {
        return;
    }
    pixels_ = QImage(placement_.pixels, QImage::Format_ARGB32_Premultiplied);
    pixels_.fill(Qt::transparent);
    pixels_.setDevicePixelRatio(ratio);
    painter_ = std::make_unique<QPainter>(&pixels_);
    // The same mapping as the outer painter's, moved by whole pixels.
    painter_->setWorldTransform(
        outer.worldTransform() *
        QTransform::fromTranslate(-placement_.origin.x() / ratio, -placement_.origin.y() / ratio));
    painter_->setRenderHints(outer.renderHints());
    painter_->setOpacity(outer.opacity());
    painter_->setFont(outer.font());
    painter_->setPen(outer.pen());
    painter_->setBrush(outer.brush());
}

MaskedContents::~MaskedContents() = default;

void MaskedContents::finish() {
    if (device_ != nullptr) {
        outer_.restore();
        mendRim();
        return;
    }
    if (!painter_) {
        return;
    }
    painter_.reset();
    pixels_.setDevicePixelRatio(1);
    cutToMask(pixels_, maskFor(placement_, bounds_, cornerRadius_),
              cornerRows(placement_, cornerRadius_));
    // The contents were drawn with the outer opacity already.
    const qreal opacity = outer_.opacity();
    outer_.setOpacity(1);
    blitPixels(outer_, placement_.origin, pixels_);
    outer_.setOpacity(opacity);
}

void MaskedContents::mendRim() {
    QImage& device = *device_;
    device_ = nullptr;
    const QImage& mask = maskFor(placement_, bounds_, cornerRadius_);
    // A copy of the device taken meanwhile shares its pixels: writing them in place would part
    // the two, so then the mended ones go through the painter.
    const bool inPlace = device.isDetached();
    uchar* bits = inPlace ? device.bits() : nullptr;
    const uchar* painted = device.constBits();
    const qsizetype stride = device.bytesPerLine();
    uint* under = saved_.data();
    for (const Run& run : runs_) {
        const auto* cover =
            reinterpret_cast<const uint*>(mask.constScanLine(run.y - placement_.origin.y())) +
            (run.begin - placement_.origin.x());
        const auto* now = reinterpret_cast<const uint*>(painted + run.y * stride) + run.begin;
        const int width = run.end - run.begin;
        for (int x = 0; x < width; ++x) {
            // Outside the outline what lay under stays.
            const uint alpha = qAlpha(cover[x]);
            uint& pixel = under[x];
            if (alpha == kOpaque) {
                pixel = now[x];
            } else if (alpha != 0) {
                pixel = mixedPixel(pixel, now[x], alpha);
            }
        }
        if (inPlace) {
            std::memcpy(reinterpret_cast<uint*>(bits + run.y * stride) + run.begin, under,
                        width * sizeof(uint));
        } else {
            const QImage mended(reinterpret_cast<const uchar*>(under), width, 1,
                                width * static_cast<qsizetype>(sizeof(uint)),
                                QImage::Format_ARGB32_Premultiplied);
            outer_.save();
            outer_.setOpacity(1);
            outer_.setCompositionMode(QPainter::CompositionMode_Source);
            blitPixels(outer_, QPoint(run.begin, run.y), mended);
            outer_.restore();
        }
        under += width;
    }
    runs_.clear();
    saved_.clear();
}

}  // namespace platform
