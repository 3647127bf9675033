#include "platform/ui/view/PixelCache.h"

#include <QtCore/QHashFunctions>
#include <QtGui/QPaintDevice>
#include <QtGui/QPainter>
#include <QtGui/QRegion>
#include "platform/foundation/SharedState.h"

#include <algorithm>
#include <cmath>
#include <list>
#include <unordered_map>

namespace platform {

namespace {

// Coordinates this close to a pixel edge are on it (rounding of the mapping).
constexpr qreal kEdgeSlack = 1e-6;

struct KeyHash {
    std::size_t operator()(const PixelCacheKey& key) const {
        return qHashMulti(0, static_cast<int>(key.kind), key.pixels.width(), key.pixels.height(),
                          key.phase.x(), key.phase.y(), key.scale, key.size.width(),
                          key.size.height(), key.first, key.second, key.colour, key.backdrop,
                          key.step, key.source);
    }
};

struct Kept {
    PixelCacheKey key;
    QImage image;
};

// Most recently used first.
struct Cache {
    std::list<Kept> order;
    std::unordered_map<PixelCacheKey, std::list<Kept>::iterator, KeyHash> index;
    qsizetype bytes = 0;
    qint64 turnover = 0;
};

Cache& cache() {
    static Cache& kept = []() -> Cache& {
        static Cache made;
        // Emptied with the other shared state, while the application is still there.
        onResetSharedState([] { made = Cache(); });
        return made;
    }();
    return kept;
}

}  // namespace

bool onPixelEdge(qreal value) {
    return std::abs(value - std::round(value)) < kEdgeSlack;
}

bool mapsByScaleAndShift(const QPainter& painter) {
    const QTransform device = painter.deviceTransform();
    return device.type() <= QTransform::TxScale && device.m11() > 0 &&
           std::abs(device.m11() - device.m22()) <= kEdgeSlack;
}

std::optional<DevicePlacement> devicePlacement(const QPainter& painter, const QRectF& rect) {
    if (!mapsByScaleAndShift(painter)) {
        return std::nullopt;
    }
    const QTransform device = painter.deviceTransform();
    const QRectF mapped = device.mapRect(rect);
    DevicePlacement placement;
    placement.scale = device.m11();
    const qreal left = onPixelEdge(mapped.left()) ? std::round(mapped.left()) : mapped.left();
    const qreal top = onPixelEdge(mapped.top()) ? std::round(mapped.top()) : mapped.top();
    placement.origin =
        QPoint(static_cast<int>(std::floor(left)), static_cast<int>(std::floor(top)));
    placement.phase = QPointF(left - placement.origin.x(), top - placement.origin.y());
    const auto cover = [](qreal extent) {
        return static_cast<int>(onPixelEdge(extent) ? std::round(extent) : std::ceil(extent));
    };
    placement.pixels = QSize(cover(placement.phase.x() + mapped.width()),
                             cover(placement.phase.y() + mapped.height()));
    if (placement.pixels.isEmpty()) {
        return std::nullopt;
    }
    return placement;
}

const QImage* findCachedPixels(const PixelCacheKey& key) {
    Cache& kept = cache();
    const auto found = kept.index.find(key);
    if (found == kept.index.end()) {
        return nullptr;
    }
    kept.order.splice(kept.order.begin(), kept.order, found->second);
    return &found->second->image;
}

qint64 pixelCacheTurnover() {
    return cache().turnover;
}

void declineCachedPixels(qint64 bytes) {
    cache().turnover += bytes;
}

const QImage& cachedPixels(const PixelCacheKey& key, const std::function<void(QPainter&)>& draw) {
    if (const QImage* found = findCachedPixels(key)) {
        return *found;
    }
    Cache& kept = cache();
    QImage image(key.pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.translate(key.phase);
        painter.scale(key.scale, key.scale);
        draw(painter);
    }
    kept.bytes += image.sizeInBytes();
    kept.turnover += image.sizeInBytes();
    kept.order.push_front({key, std::move(image)});
    kept.index[key] = kept.order.begin();
    // The one just made stays, however large.
    while (kept.bytes > kPixelCacheBudget && kept.order.size() > 1) {
        const Kept& oldest = kept.order.back();
        kept.bytes -= oldest.image.sizeInBytes();
        kept.index.erase(oldest.key);
        kept.order.pop_back();
    }
    return kept.order.front().image;
}

// Spans of more rows than this are blended by worker threads, each call waking them.
constexpr int kBandRows = 64;

// Runs `draw` with the painter mapping device pixels one to one.
template <typename Draw>
void inPixels(QPainter& painter, Draw draw) {
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatio() : 1;
    painter.save();
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    // Pixel for pixel nothing is resampled; with smoothing on, the engine blends through its
    // generic path, shared out to worker threads for images a hundred rows high. Nor has any edge
    // a pixel partly covered: antialiased, a rectangle goes through the rasteriser and is blended
    // span by span, where without it it is a plain fill of memory. Both go in one change: each
    // change of hints has the engine work out its drawing state anew.
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing, false);
    draw();
    painter.restore();
}

void blitPieces(QPainter& painter, const QImage& image, const std::vector<PixelPiece>& pieces) {
    inPixels(painter, [&] {
        for (const PixelPiece& piece : pieces) {
            painter.drawImage(piece.at, image, piece.source);
        }
    });
}

void blitParts(QPainter& painter, QPoint origin, const QImage& image,
               const std::vector<QRect>& parts) {
    inPixels(painter, [&] {
        for (const QRect& part : parts) {
            painter.drawImage(origin + part.topLeft(), image, part);
        }
    });
}

namespace {

void fillInBands(QPainter& painter, const QRect& pixels, const QColor& color) {
    for (int top = pixels.top(); top <= pixels.bottom(); top += kBandRows) {
        painter.fillRect(QRect(pixels.left(), top, pixels.width(),
                               std::min(kBandRows, pixels.bottom() + 1 - top)),
                         color);
    }
}

}  // namespace

void fillPixels(QPainter& painter, const QRect& pixels, const QColor& color) {
    inPixels(painter, [&] { fillInBands(painter, pixels, color); });
}

void fillPixels(QPainter& painter, const QRegion& pixels, const QColor& color) {
    inPixels(painter, [&] {
        for (const QRect& part : pixels) {
            fillInBands(painter, part, color);
        }
    });
}

bool fillWholePixels(QPainter& painter, const QRectF& rect, const QColor& color) {
    if (!mapsByScaleAndShift(painter)) {
        return false;
    }
    const QRectF mapped = painter.deviceTransform().mapRect(rect);
    const QRect pixels(QPoint(qRound(mapped.left()), qRound(mapped.top())),
                       QPoint(qRound(mapped.right()) - 1, qRound(mapped.bottom()) - 1));
    if (!onPixelEdge(mapped.left()) || !onPixelEdge(mapped.top()) || !onPixelEdge(mapped.right()) ||
        !onPixelEdge(mapped.bottom())) {
        return false;
    }
    if (!pixels.isEmpty()) {
        fillPixels(painter, pixels, color);
    }
    return true;
}

void blitPixels(QPainter& painter, QPoint origin, const QImage& image) {
    inPixels(painter, [&] { painter.drawImage(origin, image); });
}

}  // namespace platform
