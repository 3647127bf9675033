/*
 * Tests for the badge widgets, run against the main scheduler and plain Qt images. They check how
 * ZVUnreadBadge turns counts into text, how ZVBadge sizes itself around a fixed centre, and that
 * it fades only when its text goes between empty and non-empty. They also check how each style
 * sets the fill, outline and text colours, and how the badge renders through static images and
 * snapshots. The last test compares the badge's kept drawing with the same shape painted directly,
 * at whole and fractional pixel positions.
 */
#include "platform/foundation/Scheduler.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/text/AttributedText.h"
#include "platform/ui/view/Window.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/widgets/ZVUnreadBadge.h"

#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

using platform::resolveColor;
using platform::Scheduler;

// Expected texts: zero gives no text, values below 1000 are written out, exact thousands become
// "Nk" and thousands with a remainder "Nk+" (12345 gives "12k+"), while negatives stay plain, even
// -1000.
TEST(UnreadBadge, FormatsCounts) {
    const struct {
        long number;
        const char* text;
    } cases[] = {
        {0, ""},       {7, "7"},        {-5, "-5"},     {999, "999"},     {1000, "1k"},
        {1001, "1k+"}, {12345, "12k+"}, {12000, "12k"}, {-1000, "-1000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZVUnreadBadge::formatNumber(c.number), QString::fromLatin1(c.text)) << c.number;
    }
}

TEST(Badge, SizeFollowsTextAndKeepsItsCentre) {
    ZVBadge badge;
    EXPECT_EQ(badge.alpha(), 0) << "invisible without text";
    badge.setCenter({100, 50});

    badge.setText(QStringLiteral("7"));
    EXPECT_EQ(badge.alpha(), 1);
    // An 18 by 18 frame centred on (100, 50) starts at 100 - 9 = 91 and 50 - 9 = 41.
    EXPECT_EQ(badge.frame(), QRectF(91, 41, 18, 18));
    EXPECT_EQ(badge.path(), ZVBadge::pathForText(QStringLiteral("7"), QRectF(0, 0, 18, 18)));

    badge.setText(QStringLiteral("12k+"));
    const qreal labelWidth = badge.label()->sizeThatFits({0, 0}).width();
    // A longer text widens the badge to the label's fitted width plus 10, while the height stays
    // 18 and the centre does not move.
    EXPECT_EQ(badge.frame().width(), labelWidth + 10);
    EXPECT_EQ(badge.frame().height(), 18);
    EXPECT_EQ(badge.center(), QPointF(100, 50));

    // Several characters give a pill with corner radius 6 over the bounds; a single character
    // gives a circle filling the 18 by 18 square.
    QPainterPath pill;
    pill.addRoundedRect(badge.bounds(), 6, 6);
    EXPECT_EQ(badge.path(), pill);
    QPainterPath circle;
    circle.addEllipse(QRectF(0, 0, 18, 18));
    EXPECT_EQ(ZVBadge::pathForText(QStringLiteral("x"), QRectF(0, 0, 18, 18)), circle);
}

// setNumber with animation on: alpha jumps to its end value at once, and only the layer's
// presentation opacity fades, and only when the text changes between empty and non-empty.
TEST(Badge, FadesOnlyBetweenEmptyAndNonEmpty) {
    auto window = platform::Window::make();
    auto badge = std::make_shared<ZVUnreadBadge>();
    window->addSubview(badge);

    badge->setNumber(3, true);
    EXPECT_EQ(badge->alpha(), 1);
    Scheduler::main().advance(0.25);
    // The wide tolerance accepts any opacity from 0.2 to 0.8 a quarter second in, so the test does
    // not rest on the exact easing curve.
    EXPECT_NEAR(badge->layer().presentationOpacity(), 0.5, 0.3) << "fading in";
    EXPECT_GT(badge->layer().presentationOpacity(), 0);
    Scheduler::main().advance(0.3);
    // By 0.55 s after it starts, the fade has ended and left no animation behind.
    EXPECT_TRUE(badge->layer().animationKeys().isEmpty());

    badge->setNumber(4, true);
    EXPECT_TRUE(badge->layer().animationKeys().isEmpty()) << "a new count does not fade";
    badge->setNumber(4, true);
    EXPECT_EQ(badge->text(), QStringLiteral("4"));

    badge->setNumber(0, true);
    EXPECT_EQ(badge->alpha(), 0);
    EXPECT_FALSE(badge->layer().animationKeys().isEmpty());
    Scheduler::main().advance(0.25);
    EXPECT_GT(badge->layer().presentationOpacity(), 0);
    Scheduler::main().advance(0.3);
    EXPECT_EQ(badge->layer().presentationOpacity(), 0);

    badge->setNumber(0, true);
    EXPECT_TRUE(badge->layer().animationKeys().isEmpty()) << "the same empty text does nothing";
}

TEST(Badge, StylesColourFillOutlineAndText) {
    const QColor orange = resolveColor(ZVColors::orange());
    const QColor gray = resolveColor(ZVColors::gray());
    ZVUnreadBadge badge;
    // A new unread badge is orange; setGray(true) switches it to the outlined style, with no fill
    // and gray outline and text, while kGray fills it gray with white text.
    EXPECT_EQ(badge.style(), ZVBadge::kOrange);
    EXPECT_EQ(badge.fillColor(), orange);
    EXPECT_FALSE(badge.isGray());

    badge.setGray(true);
    EXPECT_EQ(badge.style(), ZVBadge::kOutlined);
    EXPECT_TRUE(badge.isGray());
    EXPECT_FALSE(badge.fillColor().isValid());
    EXPECT_EQ(badge.outlineColor(), gray);
    EXPECT_EQ(badge.label()->textColor(), gray);

    badge.setStyle(ZVBadge::kGray);
    EXPECT_EQ(badge.fillColor(), gray);
    EXPECT_EQ(badge.label()->textColor(), QColor(Qt::white));
    // Style 9 matches no known style, so the colours set by kGray must survive it.
    badge.setStyle(9);
    EXPECT_EQ(badge.fillColor(), gray) << "an unknown style keeps the colours";
    EXPECT_EQ(badge.label()->textColor(), QColor(Qt::white));
}

TEST(Badge, ImagesAreOrangeWhateverTheStyle) {
    // A static image needs text: an empty string, or a count of zero, which formats to empty,
    // yields a null image.
    EXPECT_TRUE(ZVBadge::badgeWithText(QString(), 1).isNull());
    EXPECT_TRUE(ZVUnreadBadge::badgeWithNumber(0).isNull());

    // The second argument is a style (3), yet the image is still expected in orange.
    const QImage one = ZVBadge::badgeWithText(QStringLiteral("5"), 3);
    ASSERT_FALSE(one.isNull());
    // Sizes are in points: pixel size divided by the device pixel ratio, so the point (9, 2) lies
    // just under the top of the circle and pixel (1, 1) lies outside its corner.
    const qreal scale = one.devicePixelRatio();
    EXPECT_EQ(one.size() / scale, QSize(18, 18));
    const QColor orange = resolveColor(ZVColors::orange());
    EXPECT_EQ(one.pixelColor(QPoint(9 * scale, 2 * scale)), orange) << "inside the circle";
    EXPECT_EQ(one.pixelColor(QPoint(1, 1)).alpha(), 0) << "outside the circle";
    bool hasWhite = false;
    for (int y = 0; y < one.height(); ++y) {
        for (int x = 0; x < one.width(); ++x) {
            const QColor c = one.pixelColor(x, y);
            // White is tested with a threshold, because anti-aliased glyph pixels never reach pure
            // white.
            hasWhite = hasWhite || (c.red() > 240 && c.green() > 240 && c.blue() > 240);
        }
    }
    EXPECT_TRUE(hasWhite) << "the text is drawn";

    const QImage wide = ZVUnreadBadge::badgeWithNumber(12345);
    ZVBadge badge;
    badge.setText(QStringLiteral("12k+"));
    // The image for 12345 must be as wide as a badge showing "12k+", the text that number formats
    // to.
    EXPECT_EQ(wide.width() / wide.devicePixelRatio(), badge.frame().width());
}

TEST(Badge, RendersItsShapeInTheFillColour) {
    auto badge = std::make_shared<ZVBadge>();
    badge->setText(QStringLiteral("42"));
    const QImage shot = badge->snapshot(1);
    const QColor orange = resolveColor(ZVColors::orange());
    // At scale 1 the middle of the top row lies on the flat top of the pill, while the corner
    // pixel lies outside its rounding.
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, 1), orange);
    EXPECT_EQ(shot.pixelColor(0, 0).alpha(), 0) << "rounded corner";
}

// The shape is copied from a kept drawing: it must match the shape drawn in place, at any
// phase of the device's pixels, and follow a change of style.
TEST(Badge, KeptShapesMatchTheShapeDrawnInPlace) {
    // At scale 2 an origin such as (3.25, 4.75) lands on device pixels 6.5 and 9.5, so the kept
    // drawing must line up at a half-pixel phase as well as on whole pixels.
    constexpr qreal kScale = 2;
    // Up to 2 of 255 per colour channel is allowed, for anti-aliasing that differs between the two
    // ways of drawing.
    constexpr int kTolerance = 2;
    const QSize pixels(120, 60);
    // Each picture is 120 by 60 pixels, filled opaque white and scaled by 2, so 60 by 30 points
    // are drawn.
    const auto drawn = [&](const std::function<void(QPainter&)>& draw) {
        QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(kScale, kScale);
        draw(painter);
        return image;
    };
    // Only red, green and blue are compared, and every pixel starts as opaque white.
    const auto near = [&](const QImage& a, const QImage& b) {
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y);
                const QRgb q = b.pixel(x, y);
                if (std::abs(qRed(p) - qRed(q)) > kTolerance ||
                    std::abs(qGreen(p) - qGreen(q)) > kTolerance ||
                    std::abs(qBlue(p) - qBlue(q)) > kTolerance) {
                    return false;
                }
            }
        }
        return true;
    };
    struct Case {
        const char* text;
        int style;
        QPointF at;
    };
    for (const Case& test :
         {Case{"5", ZVBadge::kOrange, {3, 4}}, Case{"5", ZVBadge::kOrange, {3.25, 4.75}},
          Case{"123", ZVBadge::kOutlined, {2.5, 3}}, Case{"123", ZVBadge::kOrange, {2.5, 3}},
          Case{"5", ZVBadge::kGray, {3.25, 4.75}}}) {
        SCOPED_TRACE(std::string(test.text) + " style " + std::to_string(test.style));
        ZVBadge badge;
        badge.setText(QString::fromLatin1(test.text));
        badge.setStyle(test.style);
        // The frame takes the case's origin and the badge's own size, so the direct drawing covers
        // the same area as the translated badge.
        const QRectF frame(test.at, badge.bounds().size());
        // Drawn twice: the second copy comes from the kept drawing.
        for (int pass = 0; pass < 2; ++pass) {
            const QImage kept = drawn([&](QPainter& painter) {
                painter.translate(frame.topLeft());
                badge.drawRect(painter, badge.bounds());
            });
            // The direct drawing fills the style's shape and strokes the outline on a rect inset
            // by half the pen width, so the whole stroke stays within the frame.
            const QImage direct = drawn([&](QPainter& painter) {
                painter.setRenderHint(QPainter::Antialiasing);
                if (badge.fillColor().isValid()) {
                    painter.fillPath(ZVBadge::pathForText(badge.text(), frame), badge.fillColor());
                }
                if (badge.outlineColor().isValid()) {
                    const qreal half = ZVBadge::kOutlineWidth / 2;
                    painter.strokePath(ZVBadge::pathForText(
                                           badge.text(), frame.adjusted(half, half, -half, -half)),
                                       QPen(badge.outlineColor(), ZVBadge::kOutlineWidth));
                }
            });
            EXPECT_TRUE(near(kept, direct)) << "pass " << pass;
        }
    }
}
