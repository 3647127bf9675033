#include "platform/ui/view/ShadowPainter.h"

#include "platform/foundation/SharedState.h"
#include "platform/ui/view/PixelCache.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>

#include <algorithm>
#include <cmath>
#include <list>
#include <vector>

namespace platform {

namespace {

// Three box blurs approach a gaussian closely enough for a shadow.
constexpr int kBlurPasses = 3;
// Shadows kept drawn: a screen shows a few shadowed shapes at a time (a card, a popover, the
// cells of one kind), and a whole-screen shadow at scale 2 weighs about a megabyte.
constexpr std::size_t kCachedShadows = 8;

void boxBlurLine(uchar* data, int count, int stride, int radius, std::vector<int>& buffer) {
    buffer.assign(static_cast<std::size_t>(count), 0);
    for (int i = 0; i < count; ++i) {
        buffer[static_cast<std::size_t>(i)] = data[i * stride];
    }
    const int window = 2 * radius + 1;
    int sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        sum += buffer[static_cast<std::size_t>(std::clamp(i, 0, count - 1))];
    }
    for (int i = 0; i < count; ++i) {
        data[i * stride] = static_cast<uchar>(sum / window);
        const int out = std::clamp(i - radius, 0, count - 1);
        const int in = std::clamp(i + radius + 1, 0, count - 1);
        sum += buffer[static_cast<std::size_t>(in)] - buffer[static_cast<std::size_t>(out)];
    }
}

void blur(QImage& mask, int radius) {
    if (radius < 1) {
        return;
    }
    std::vector<int> buffer;
    const int width = mask.width();
    const int height = mask.height();
    const int stride = static_cast<int>(mask.bytesPerLine());
    uchar* bits = mask.bits();
    for (int pass = 0; pass < kBlurPasses; ++pass) {
        for (int y = 0; y < height; ++y) {
            boxBlurLine(bits + y * stride, width, 1, radius, buffer);
        }
        for (int x = 0; x < width; ++x) {
            boxBlurLine(bits + x, height, stride, radius, buffer);
        }
    }
}

// Everything the drawn shadow depends on; where the shape sits only moves it (by whole pixels;
// the phase is the rest).
struct ShadowKey {
    QSizeF size;
    qreal cornerRadius = 0;
    qreal radius = 0;
    qreal scale = 1;
    QRgb tint = 0;
    QPointF phase;
    QSize pixels;
    bool operator==(const ShadowKey&) const = default;
};

QImage drawShadow(const ShadowKey& key, const QRectF& area, const QRectF& shapeRect) {
    const QSize pixels = !key.pixels.isEmpty()
                             ? key.pixels
                             : QSize(std::max(1, qCeil(area.width() * key.scale)),
                                     std::max(1, qCeil(area.height() * key.scale)));
    QImage mask(pixels, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainterPath shape;
        if (key.cornerRadius > 0) {
            shape.addRoundedRect(shapeRect, key.cornerRadius, key.cornerRadius);
        } else {
            shape.addRect(shapeRect);
        }
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        maskPainter.translate(key.phase);
        maskPainter.scale(key.scale, key.scale);
        maskPainter.translate(-area.topLeft());
        maskPainter.fillPath(shape, Qt::black);
    }
    // Each pass of a box of half-width r spreads by about r; three passes make the radius.
    blur(mask, static_cast<int>(std::lround(key.radius * key.scale / kBlurPasses)));
    QImage shadow(pixels, QImage::Format_ARGB32_Premultiplied);
    shadow.fill(QColor::fromRgba(key.tint));
    {
        QPainter tintPainter(&shadow);
        tintPainter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        tintPainter.drawImage(0, 0, mask);
    }
    return shadow;
}

// The smallest rectangle holding every pixel of `image` that is not wholly transparent.
QRect colouredPixels(const QImage& image) {
    const auto coloured = [&](int x, int y) {
        return reinterpret_cast<const QRgb*>(image.constScanLine(y))[x] != 0;
    };
    int top = 0;
    int bottom = image.height() - 1;
    const auto rowColoured = [&](int y) {
        for (int x = 0; x < image.width(); ++x) {
            if (coloured(x, y)) {
                return true;
            }
        }
        return false;
    };
    while (top <= bottom && !rowColoured(top)) {
        ++top;
    }
    while (bottom > top && !rowColoured(bottom)) {
        --bottom;
    }
    if (top > bottom) {
        return {};
    }
    const auto columnColoured = [&](int x) {
        for (int y = top; y <= bottom; ++y) {
            if (coloured(x, y)) {
                return true;
            }
        }
        return false;
    };
    int left = 0;
    int right = image.width() - 1;
    while (!columnColoured(left)) {
        ++left;
    }
    while (!columnColoured(right)) {
        --right;
    }
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

struct KeptShadow {
    ShadowKey key;
    QImage image;
    // Where the blur fades out before the image's edge, pixels are wholly transparent.
    QRect coloured;
};

// Most recently drawn first.
std::list<KeptShadow>& cachedShadows() {
    static std::list<KeptShadow>& shadows = []() -> std::list<KeptShadow>& {
        static std::list<KeptShadow> made;
        onResetSharedState([] { made.clear(); });
        return made;
    }();
    return shadows;
}

const KeptShadow& shadowFor(const ShadowKey& key, const QRectF& area, const QRectF& shapeRect) {
    auto& shadows = cachedShadows();
    const auto found = std::find_if(shadows.begin(), shadows.end(),
                                    [&](const KeptShadow& kept) { return kept.key == key; });
    if (found != shadows.end()) {
        shadows.splice(shadows.begin(), shadows, found);
    } else {
        QImage image = drawShadow(key, area, shapeRect);
        const QRect coloured = colouredPixels(image);
        shadows.push_front({key, std::move(image), coloured});
        if (shadows.size() > kCachedShadows) {
            shadows.pop_back();
        }
    }
    return shadows.front();
}

// The device pixels that lie wholly inside `rect`.
QRect wholePixels(const QPainter& painter, const QRectF& rect) {
    if (rect.isEmpty()) {
        return {};
    }
    const QRectF mapped = painter.deviceTransform().mapRect(rect);
    const auto inward = [](qreal edge, bool up) {
        return static_cast<int>(onPixelEdge(edge) ? std::round(edge)
                                                  : (up ? std::ceil(edge) : std::floor(edge)));
    };
    const int left = inward(mapped.left(), true);
    const int top = inward(mapped.top(), true);
    return {left, top, inward(mapped.right(), false) - left, inward(mapped.bottom(), false) - top};
}

}  // namespace

QRectF shadowArea(const QRectF& bounds, qreal radius, QPointF offset) {
    return bounds.adjusted(-radius * 2, -radius * 2, radius * 2, radius * 2).translated(offset);
}

void paintShadow(QPainter& painter, const QRectF& bounds, qreal cornerRadius, const QColor& color,
                 qreal opacity, qreal radius, QPointF offset, const std::vector<QRectF>& hidden) {
    QColor tint = color;
    tint.setAlphaF(tint.alphaF() * std::clamp<qreal>(opacity, 0, 1));
    // Drawn around the origin, so that one image serves the shape wherever it sits.
    const QRectF shapeRect(QPointF(0, 0), bounds.size());
    const QRectF area = shadowArea(shapeRect, radius, QPointF(0, 0));
    const QRectF target = area.translated(bounds.topLeft() + offset);
    if (const auto placement = devicePlacement(painter, target)) {
        // Copied pixel for pixel: scaled, the image would be resampled through the engine's
        // generic (thread-shared) path at every frame.
        const ShadowKey key{bounds.size(), cornerRadius,     radius,           placement->scale,
                            tint.rgba(),   placement->phase, placement->pixels};
        const KeptShadow& shadow = shadowFor(key, area, shapeRect);
        // Blended over, a wholly transparent pixel leaves what lies below as it was.
        QRegion shown(painter.compositionMode() == QPainter::CompositionMode_SourceOver
                          ? shadow.coloured
                          : shadow.image.rect());
        for (const QRectF& covered : hidden) {
            shown -= wholePixels(painter, covered).translated(-placement->origin);
        }
        blitParts(painter, placement->origin, shadow.image, {shown.begin(), shown.end()});
        return;
    }
    const ShadowKey key{
        bounds.size(), cornerRadius,
        radius,        std::max<qreal>(1, std::abs(painter.deviceTransform().m11())),
        tint.rgba(),   QPointF(),
        QSize()};
    painter.drawImage(target, shadowFor(key, area, shapeRect).image);
}

}  // namespace platform
