#include "platform/ui/view/LayerPainting.h"
#include "platform/ui/view/PixelCache.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace platform;

namespace {

// A device of 160 by 120 points at `scale`, striped so that any blending shows.
QImage stripedDevice(qreal scale) {
    QImage image((QSizeF(160, 120) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < image.height(); y += 6) {
        painter.fillRect(QRect(0, y, image.width(), 3), QColor(90, 140, 200));
    }
    return image;
}

// The shape rasterised whole into an image of its own, at its pixel phase, and copied onto the
// device: the drawing the kept one stands for.
QImage drawnWhole(qreal scale, const QRectF& bounds,
                  const std::function<void(QPainter&, QSizeF)>& shape) {
    QImage device = stripedDevice(scale);
    QPainter painter(&device);
    painter.scale(scale, scale);
    const auto placement = devicePlacement(painter, bounds);
    if (!placement) {
        ADD_FAILURE() << "no placement";
        return device;
    }
    QImage whole(placement->pixels, QImage::Format_ARGB32_Premultiplied);
    whole.fill(Qt::transparent);
    {
        QPainter inside(&whole);
        inside.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        inside.translate(placement->phase);
        inside.scale(placement->scale, placement->scale);
        shape(inside, bounds.size());
    }
    painter.resetTransform();
    painter.drawImage(placement->origin, whole);
    return device;
}

void fillShape(QPainter& painter, QSizeF size, qreal radius, const QColor& colour) {
    painter.fillPath(roundedShape(QRectF(QPointF(0, 0), size), radius), colour);
}

void ringShape(QPainter& painter, QSizeF size, qreal radius, qreal width, const QColor& colour) {
    const qreal inset = width / 2;
    painter.strokePath(
        roundedShape(QRectF(QPointF(0, 0), size).adjusted(inset, inset, -inset, -inset),
                     std::max<qreal>(0, radius - inset)),
        QPen(colour, width));
}

}  // namespace

// Rounded backgrounds and borders of any size, on or off the pixel grid, hairlines too, are
// drawn from kept pixels, the rim copied and the rest filled: made or kept, each looks pixel for
// pixel as its shape rasterised whole.
TEST(LayerPainting, KeptRoundedShapesMatchTheirShapeRasterisedWhole) {
    struct Case {
        const char* name;
        qreal scale;
        QRectF bounds;
        qreal radius;
        qreal border;
        QColor colour;
    };
    const std::vector<Case> cases = {
        {"small, all corners", 2, QRectF(10, 10, 20, 14), 6, 1, QColor(200, 30, 40)},
        {"long and tall on whole pixels", 2, QRectF(4, 6, 150, 100), 8, 1, QColor(20, 160, 40)},
        {"edges off the grid", 2, QRectF(4.3, 6.7, 141.1, 93.35), 10, 1.5, QColor(200, 30, 40)},
        {"half points", 2, QRectF(2.5, 3.5, 120.5, 60.5), 12, 2, QColor(0, 0, 0)},
        {"at scale 1, off the grid", 1, QRectF(3.25, 5.5, 150.5, 110.75), 9, 1, Qt::darkGray},
        {"see-through", 2, QRectF(5, 5, 140, 80), 16, 3, QColor(0, 0, 255, 90)},
        {"long and low", 2, QRectF(1, 40, 156, 22), 11, 1, QColor(240, 200, 20)},
        {"narrow and tall", 2, QRectF(70, 2, 23, 115), 7.5, 2.5, QColor(120, 0, 120, 200)},
        {"hairline at scale 1", 1, QRectF(3.5, 4.25, 140.5, 100.5), 8, 0.5, QColor(20, 20, 20)},
        {"at scale 3", 3, QRectF(3.33, 4.67, 130.2, 90.9), 13, 1, QColor(200, 100, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fill = [&](QPainter& painter, QSizeF size) {
            fillShape(painter, size, c.radius, c.colour);
        };
        const auto ring = [&](QPainter& painter, QSizeF size) {
            ringShape(painter, size, c.radius, c.border, c.colour);
        };
        for (int draw = 0; draw < 2; ++draw) {
            SCOPED_TRACE(draw == 0 ? "made" : "kept");
            QImage filled = stripedDevice(c.scale);
            QImage bordered = stripedDevice(c.scale);
            {
                QPainter painter(&filled);
                painter.scale(c.scale, c.scale);
                ASSERT_TRUE(paintKeptRoundedFill(painter, c.bounds, c.radius, c.colour));
                QPainter ringPainter(&bordered);
                ringPainter.scale(c.scale, c.scale);
                ASSERT_TRUE(paintKeptBorder(ringPainter, c.bounds, c.radius, c.border, c.colour));
            }
            EXPECT_EQ(filled, drawnWhole(c.scale, c.bounds, fill)) << "background";
            EXPECT_EQ(bordered, drawnWhole(c.scale, c.bounds, ring)) << "border";
        }
    }
}

// A square outline, as a paragraph's frame draws with a pen, comes from kept pixels alike: pixel
// for pixel what the pen draws, its bevelled corners too.
TEST(LayerPainting, AKeptSquareOutlineMatchesWhatThePenDraws) {
    struct Case {
        const char* name;
        qreal scale;
        QRectF box;
        qreal width;
        QColor colour;
    };
    const std::vector<Case> cases = {
        {"half points in at scale 2", 2, QRectF(4.5, 6.5, 120, 40), 1, QColor(200, 30, 40)},
        {"see-through", 2, QRectF(10.5, 3.5, 60, 70), 1, QColor(0, 0, 255, 90)},
        {"at scale 1", 1, QRectF(3.5, 5.5, 100, 50), 1, QColor(20, 160, 40)},
        {"two points wide", 2, QRectF(8, 8, 90, 30), 2, QColor(90, 90, 90)},
        {"off the grid", 2, QRectF(4.3, 6.55, 120.1, 40.3), 1, QColor(200, 30, 40)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qreal half = c.width / 2;
        for (int draw = 0; draw < 2; ++draw) {
            QImage kept = stripedDevice(c.scale);
            QImage stroked = stripedDevice(c.scale);
            {
                QPainter painter(&kept);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.scale(c.scale, c.scale);
                ASSERT_TRUE(paintKeptBorder(painter, c.box.adjusted(-half, -half, half, half), 0,
                                            c.width, c.colour));
                QPainter pen(&stroked);
                pen.setRenderHint(QPainter::Antialiasing);
                pen.scale(c.scale, c.scale);
                pen.setPen(QPen(c.colour, c.width));
                pen.setBrush(Qt::NoBrush);
                pen.drawRect(c.box);
            }
            EXPECT_EQ(kept, stroked) << draw;
        }
    }
}

// A long or tall shape keeps its rim, not its area: across lengths, heights and pixel phases,
// each still looks pixel for pixel as its shape rasterised whole.
TEST(LayerPainting, LongAndTallRoundedShapesKeepTheirRimOnly) {
    int round = 0;
    for (const qreal scale : {1.0, 2.0, 3.0}) {
        for (const qreal phase : {0.0, 0.25, 0.5, 0.3}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << ", phase " << phase);
            // A colour of its own, so that no earlier round's pictures serve.
            const QColor colour(30, 120, 200, 200 + round++);
            const qreal radius = 6.5;
            const qreal border = 1.5;
            const QRectF first(2 + phase, 3 + phase / 2, 20.4, 14.6);
            for (const QSizeF grown : {QSizeF(0, 0), QSizeF(17, 3), QSizeF(3, 41),
                                       QSizeF(80.3, 60.9), QSizeF(130, 95)}) {
                const QRectF bounds = first.adjusted(0, 0, grown.width(), grown.height());
                SCOPED_TRACE(testing::Message() << bounds.width() << " by " << bounds.height());
                const qint64 before = pixelCacheTurnover();
                QImage filled = stripedDevice(scale);
                QImage bordered = stripedDevice(scale);
                {
                    QPainter painter(&filled);
                    painter.scale(scale, scale);
                    ASSERT_TRUE(paintKeptRoundedFill(painter, bounds, radius, colour));
                    QPainter ringPainter(&bordered);
                    ringPainter.scale(scale, scale);
                    ASSERT_TRUE(paintKeptBorder(ringPainter, bounds, radius, border, colour));
                }
                EXPECT_EQ(filled, drawnWhole(scale, bounds,
                                             [&](QPainter& p, QSizeF size) {
                                                 fillShape(p, size, radius, colour);
                                             }))
                    << "background";
                EXPECT_EQ(bordered, drawnWhole(scale, bounds,
                                               [&](QPainter& p, QSizeF size) {
                                                   ringShape(p, size, radius, border, colour);
                                               }))
                    << "border";
                // Of the largest, the background's and the border's pixels kept are a small
                // share of two images of the shape's area.
                if (grown.width() >= 100) {
                    const qint64 area = qint64(std::ceil(bounds.width() * scale) + 1) *
                                        qint64(std::ceil(bounds.height() * scale) + 1) * 4;
                    EXPECT_LT(pixelCacheTurnover() - before, 2 * area / 4);
                }
            }
        }
    }
}
