#include "platform/foundation/Scheduler.h"
#include "platform/ui/animation/ViewAnimation.h"
#include "platform/ui/controls/ActivityIndicator.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/view/ShadowPainter.h"
#include "platform/ui/view/ViewRenderer.h"
#include "platform/ui/view/Window.h"
#include "tests/platform/ui/SmallWindow.h"
#include "tools/gallery/SampleScreen.h"

#include <QtCore/QDir>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRegion>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace platform;
using gallery::SampleScreen;

namespace {

// Colours compared channel by channel within a tolerance: edges are antialiased and text is
// rasterised differently across font versions, so nothing is compared exactly.
bool within(const QColor& actual, const QColor& expected, int tolerance) {
    return std::max({std::abs(actual.red() - expected.red()),
                     std::abs(actual.green() - expected.green()),
                     std::abs(actual.blue() - expected.blue())}) <= tolerance;
}

::testing::AssertionResult near(const QColor& actual, const QColor& expected, int tolerance = 6) {
    if (within(actual, expected, tolerance)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << actual.name().toStdString() << " is not near " << expected.name().toStdString();
}

QColor at(const QImage& image, QPointF point) {
    const qreal scale = image.devicePixelRatio();
    return image.pixelColor((point * scale).toPoint());
}

int countNear(const QImage& image, const QRectF& area, const QColor& colour, int tolerance) {
    const qreal scale = image.devicePixelRatio();
    const QRect pixels = QRectF(area.topLeft() * scale, area.size() * scale).toRect();
    int count = 0;
    for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            count += within(image.pixelColor(x, y), colour, tolerance) ? 1 : 0;
        }
    }
    return count;
}

// How many pixels two renderings of the same size differ in.
int differingPixels(const QImage& a, const QImage& b) {
    int differing = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            differing += a.pixel(x, y) == b.pixel(x, y) ? 0 : 1;
        }
    }
    return differing;
}

// A window of 100 by 100 points at `scale` whose root view is white.
std::pair<std::shared_ptr<Window>, std::shared_ptr<View>> whiteWindow(qreal scale) {
    auto window = Window::make({DeviceProfile::Idiom::Phone, {100, 100}, scale, 20});
    auto root = View::make(window->bounds());
    root->setBackgroundColor(Qt::white);
    window->setRootView(root);
    return {window, root};
}

// Takes the root's background away and gives it opaque children.
void clearWithChildren(View& root, const std::vector<std::pair<QRectF, QColor>>& children) {
    root.setBackgroundColor(QColor());
    for (const auto& [frame, colour] : children) {
        auto child = View::make(frame);
        child->setBackgroundColor(colour);
        root.addSubview(child);
    }
}

}  // namespace

TEST(Rendering, SampleScreenDrawsItsLayersWhereTheyBelong) {
    for (const DeviceProfile& profile : {DeviceProfile::phone(), DeviceProfile::tablet()}) {
        SCOPED_TRACE(profile.size.width());
        auto window = Window::make(profile);
        const SampleScreen screen = SampleScreen::make(profile.size);
        window->setRootView(screen.root);
        const QImage image = window->render();
        ASSERT_EQ(image.size(), (profile.size * profile.scale).toSize());
        QDir().mkpath(QStringLiteral("snapshots"));
        image.save(QStringLiteral("snapshots/sample-screen-%1.png").arg(profile.size.width()));

        EXPECT_TRUE(near(at(image, {4, 4}), SampleScreen::kBackground));
        EXPECT_TRUE(near(at(image, screen.cardInsidePoint()), SampleScreen::kCardFill));
        EXPECT_TRUE(near(at(image, screen.cardBorderPoint()), SampleScreen::kCardBorder));
        EXPECT_TRUE(near(at(image, screen.picturePoint()), SampleScreen::kPictureFill));
        EXPECT_TRUE(near(at(image, screen.targetPoint()), SampleScreen::kTargetIdle));
        EXPECT_TRUE(near(at(image, screen.checkboxPoint()), SampleScreen::kCheckboxFill));
        EXPECT_TRUE(near(at(image, screen.tintedCheckboxPoint()), SampleScreen::kTint));
        // The shadow darkens the background below the card, fading with distance.
        const QColor shadow = at(image, screen.shadowPoint());
        EXPECT_LT(shadow.lightness(), SampleScreen::kBackground.lightness() - 10);
        EXPECT_GT(shadow.lightness(), 60);
        // The rounded corner leaves the card's outer corner pixel to the background.
        const QPointF corner = screen.card->convertPointTo({0.5, 0.5}, nullptr);
        EXPECT_FALSE(near(at(image, corner), SampleScreen::kCardBorder, 40));
        // Text and its inline placeholder are drawn inside the rich-text view.
        const QRectF textArea = screen.richText->convertRectTo(screen.richText->bounds(), nullptr);
        EXPECT_GT(countNear(image, textArea, Qt::black, 60), 100);
        EXPECT_GT(countNear(image, textArea, QColor(0xF5, 0xC5, 0x18), 10), 50);
        const QRectF titleArea = screen.title->convertRectTo(screen.title->bounds(), nullptr);
        EXPECT_GT(countNear(image, titleArea, QColor(0x22, 0x22, 0x22), 40), 50);
    }
}

TEST(Rendering, ClippingZOrderAndAlphaShowInPixels) {
    SmallWindow small;
    const auto& window = small.window;
    const auto& root = small.root;
    auto clipper = View::make(QRectF(10, 10, 40, 40));
    clipper->setClipsToBounds(true);
    auto overflowing = View::make(QRectF(20, 20, 60, 60));
    overflowing->setBackgroundColor(Qt::red);
    clipper->addSubview(overflowing);
    auto low = View::make(QRectF(60, 60, 30, 30));
    low->setBackgroundColor(Qt::green);
    low->layer().setZPosition(1);
    auto high = View::make(QRectF(60, 60, 30, 30));
    high->setBackgroundColor(Qt::blue);
    root->addSubview(clipper);
    root->addSubview(low);
    root->addSubview(high);  // added later but lower in z
    auto faint = View::make(QRectF(0, 80, 20, 20));
    faint->setBackgroundColor(Qt::black);
    faint->setAlpha(0.5);
    root->addSubview(faint);

    const QImage image = window->render();
    EXPECT_TRUE(near(image.pixelColor(40, 40), Qt::red));
    EXPECT_TRUE(near(image.pixelColor(55, 40), Qt::white)) << "clipped away";
    EXPECT_TRUE(near(image.pixelColor(75, 75), Qt::green)) << "z position wins over order";
    EXPECT_TRUE(near(image.pixelColor(10, 90), QColor(128, 128, 128), 2));
    // A snapshot is the view alone, in its own coordinates.
    const QImage snap = clipper->snapshot(1);
    EXPECT_EQ(snap.size(), QSize(40, 40));
    EXPECT_TRUE(near(snap.pixelColor(30, 30), Qt::red));
    EXPECT_EQ(snap.pixelColor(2, 2).alpha(), 0);
}

// Each view's place and opacity apply to it and its subviews only: a sibling drawn after a
// faded, moved or turned one (itself with faded, moved children) is drawn at its own place and
// fully opaque, in front of it or behind.
TEST(Rendering, APlaceAndOpacityEndWithTheirViewsTree) {
    const struct {
        const char* name;
        QTransform transform;
        qreal alpha;
        int zOfLater;
    } cases[] = {
        {"faded", QTransform(), 0.5, 0},
        {"moved", QTransform::fromTranslate(5, 5), 1, 0},
        {"turned and faded", QTransform().rotate(15), 0.5, 0},
        {"moved, the sibling drawn first", QTransform::fromTranslate(5, 5), 0.5, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto root = View::make(QRectF(0, 0, 100, 100));
        root->setBackgroundColor(Qt::white);
        auto first = View::make(QRectF(10, 10, 30, 30));
        first->setBackgroundColor(Qt::black);
        first->setTransform(c.transform);
        first->setAlpha(c.alpha);
        auto inner = View::make(QRectF(5, 5, 10, 10));
        inner->setBackgroundColor(Qt::red);
        inner->setAlpha(0.5);
        inner->setTransform(QTransform::fromTranslate(2, 2));
        first->addSubview(inner);
        auto later = View::make(QRectF(60, 60, 20, 20));
        later->setBackgroundColor(Qt::blue);
        later->layer().setZPosition(c.zOfLater);
        root->addSubview(first);
        root->addSubview(later);
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            ViewRenderer::drawContents(*root, painter);
            // What the tree leaves the painter with is what it was given.
            EXPECT_EQ(painter.opacity(), 1);
            EXPECT_TRUE(painter.worldTransform().isIdentity());
        }
        // Every pixel wholly inside the sibling is its own opaque blue (alpha too: the page
        // under an opaque view is left unfilled), and none beside it.
        int opaqueBlue = 0;
        for (int y = 61; y < 79; ++y) {
            for (int x = 61; x < 79; ++x) {
                opaqueBlue += image.pixel(x, y) == qRgb(0, 0, 255) ? 1 : 0;
            }
        }
        EXPECT_EQ(opaqueBlue, 18 * 18);
        EXPECT_TRUE(near(image.pixelColor(85, 85), Qt::white));
        EXPECT_TRUE(near(image.pixelColor(55, 70), Qt::white));
    }
}

// The window skips clearing to black where an opaque view covers it; everything else must still
// show over opaque black (a fresh image is transparent, a reused one holds old pixels).
TEST(Rendering, WindowIsClearedWhereNoOpaqueViewCoversIt) {
    struct Case {
        const char* name;
        std::function<void(View& root)> setUp;
        bool covers;
        QPoint probe;
        QColor expected;
    };
    const QColor grey(128, 128, 128);
    const std::vector<Case> cases = {
        {"opaque root", [](View&) {}, true, {50, 50}, Qt::white},
        {"translucent background",
         [](View& r) { r.setBackgroundColor(QColor(255, 255, 255, 128)); },
         false,
         {50, 50},
         grey},
        {"faded root", [](View& r) { r.setAlpha(0.5); }, false, {50, 50}, grey},
        {"rounded corners",
         [](View& r) { r.layer().setCornerRadius(30); },
         false,
         {0, 0},
         Qt::black},
        {"hidden root", [](View& r) { r.setHidden(true); }, false, {50, 50}, Qt::black},
        {"turned root",
         [](View& r) { r.setTransform(QTransform().rotate(10)); },
         false,
         {1, 1},
         Qt::black},
        {"slid root",
         [](View& r) { r.setTransform(QTransform::fromTranslate(30, 0)); },
         false,
         {10, 50},
         Qt::black},
        {"clear root, a page slid aside and a menu where it was",
         [](View& r) {
             clearWithChildren(
                 r, {{QRectF(0, 0, 100, 100), Qt::blue}, {QRectF(60, 0, 40, 100), Qt::green}});
             r.subviews().front()->setTransform(QTransform::fromTranslate(-40, 0));
         },
         true,
         {30, 50},
         Qt::blue},
        {"clear root, a page slid off the pixel grid",
         [](View& r) {
             clearWithChildren(r, {{QRectF(0, 0, 100, 100), Qt::blue}});
             r.subviews().front()->setTransform(QTransform::fromTranslate(0.5, 0));
         },
         false,
         {0, 50},
         QColor(0, 0, 128)},
        {"clear root, opaque child over all",
         [](View& r) {
             clearWithChildren(r, {{QRectF(-5, -5, 110, 110), Qt::blue}});
         },
         true,
         {50, 50},
         Qt::blue},
        {"clear root, a bar and a page below it",
         [](View& r) {
             clearWithChildren(
                 r, {{QRectF(0, 0, 100, 20), Qt::blue}, {QRectF(0, 20, 100, 80), Qt::green}});
         },
         true,
         {50, 60},
         Qt::green},
        {"clear root, opaque child over part",
         [](View& r) {
             clearWithChildren(r, {{QRectF(0, 0, 100, 50), Qt::blue}});
         },
         false,
         {50, 75},
         Qt::black},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SmallWindow small;
        c.setUp(*small.root);
        const QRegion uncovered =
            QRegion(0, 0, 100, 100) - ViewRenderer::opaquePixels(*small.window, 1);
        EXPECT_EQ(uncovered.isEmpty(), c.covers);
        // Twice: the second image may reuse the first one's memory.
        for (int run = 0; run < 2; ++run) {
            const QImage image = small.window->render();
            const QColor pixel = image.pixelColor(c.probe);
            EXPECT_EQ(pixel.alpha(), 255);
            EXPECT_TRUE(near(pixel, c.expected, 2));
        }
    }
}

// A picture shown at its own size off the pixel grid lands on whole pixels, unblurred.
TEST(Rendering, PicturesAtTheirOwnSizeLandOnWholePixels) {
    const auto [window, root] = whiteWindow(2);
    QImage square(20, 20, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::red);
    square.setDevicePixelRatio(2);
    auto view = std::make_shared<ImageView>(QRectF(10.3, 20.6, 10, 10));
    view->setImage(square);
    root->addSubview(view);
    const QImage image = window->render();
    // At (20.6, 41.2) in pixels, moved by less than half a pixel to (21, 41), each pixel whole.
    EXPECT_EQ(image.pixelColor(21, 41), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(40, 60), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(20, 41), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(41, 60), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(30, 40), QColor(Qt::white));
}

// Rounded backgrounds, borders, corner masks and spinner steps are drawn once and copied after:
// each change of what they depend on shows in the next frame, at scale 1 and at scale 2.
TEST(Rendering, KeptDrawingsFollowTheChangesOfWhatTheyDependOn) {
    struct Case {
        const char* name;
        QPointF probe;
        std::function<void(View& card, View& inside)> change;
        QColor before;
        QColor after;
    };
    const std::vector<Case> cases = {
        {"background colour",
         {40, 40},
         [](View& c, View&) { c.setBackgroundColor(Qt::green); },
         Qt::red,
         Qt::green},
        {"size",
         {75, 40},
         [](View& c, View&) { c.setFrame(QRectF(10, 10, 80, 40)); },
         Qt::white,
         Qt::red},
        {"corner radius",
         {14, 46},
         [](View& c, View&) { c.layer().setCornerRadius(2); },
         Qt::white,
         Qt::red},
        {"border colour",
         {11, 30},
         [](View& c, View&) { c.layer().setBorderColor(Qt::green); },
         Qt::black,
         Qt::green},
        {"border width",
         {15, 30},
         [](View& c, View&) { c.layer().setBorderWidth(8); },
         Qt::red,
         Qt::black},
        {"clipped contents",
         {40, 20},
         [](View&, View& in) { in.setBackgroundColor(Qt::yellow); },
         Qt::blue,
         Qt::yellow},
        {"clip removed",
         {88, 20},
         [](View& c, View&) { c.setClipsToBounds(false); },
         Qt::white,
         Qt::blue},
    };
    for (const qreal scale : {1.0, 2.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " at scale " << scale);
            const auto [window, root] = whiteWindow(scale);
            auto card = View::make(QRectF(10, 10, 60, 40));
            card->setBackgroundColor(Qt::red);
            card->layer().setCornerRadius(16);
            card->layer().setBorderWidth(2);
            card->layer().setBorderColor(Qt::black);
            card->setClipsToBounds(true);
            // A band wider than the card: only the clip keeps it inside.
            auto inside = View::make(QRectF(4, 4, 100, 12));
            inside->setBackgroundColor(Qt::blue);
            card->addSubview(inside);
            root->addSubview(card);
            EXPECT_TRUE(near(at(window->render(), c.probe), c.before));
            c.change(*card, *inside);
            EXPECT_TRUE(near(at(window->render(), c.probe), c.after));
        }
    }
}

TEST(Rendering, ASpinnerShowsEachStepItTurnsTo) {
    SmallWindow small;
    auto spinner = std::make_shared<ActivityIndicator>(ActivityIndicator::Style::Gray);
    spinner->setCenter(QPointF(50, 50));
    small.root->addSubview(spinner);
    spinner->startAnimating();
    const QImage first = small.window->render();
    Scheduler::main().useVirtualClock();
    Scheduler::main().advance(ActivityIndicator::kStepInterval);
    const QImage second = small.window->render();
    EXPECT_NE(first, second);
    // A whole turn later it looks as it did.
    Scheduler::main().advance(ActivityIndicator::kStepInterval * (ActivityIndicator::kSpokes - 1));
    EXPECT_EQ(small.window->render(), first);
}

// A background its opaque subviews hide is not filled; one they leave a sliver of (a seam off
// the pixel grid) still shows in that sliver.
TEST(Rendering, ABackgroundShowsWhereverItsSubviewsLeaveAnyOfIt) {
    struct Case {
        const char* name;
        qreal seam;
        bool backgroundShows;
    };
    for (const Case& c : {Case{"on the pixel grid", 50, false}, Case{"off it", 50.25, true}}) {
        SCOPED_TRACE(c.name);
        SmallWindow small;
        auto parent = View::make(QRectF(0, 0, 100, 100));
        parent->setBackgroundColor(Qt::red);
        for (const QRectF& frame :
             {QRectF(0, 0, 100, c.seam), QRectF(0, c.seam, 100, 100 - c.seam)}) {
            auto child = View::make(frame);
            child->setBackgroundColor(Qt::blue);
            parent->addSubview(child);
        }
        small.root->addSubview(parent);
        const QImage image = small.window->render();
        EXPECT_TRUE(near(image.pixelColor(50, 20), Qt::blue));
        EXPECT_TRUE(near(image.pixelColor(50, 80), Qt::blue));
        const QColor seam = image.pixelColor(50, 50);
        EXPECT_EQ(seam.red() > 20, c.backgroundShows) << seam.name().toStdString();
        EXPECT_EQ(seam.alpha(), 255);
    }
}

// A background filled only where its opaque subviews leave it showing gives, there, the very
// pixels of a whole fill (its edges off the pixel grid blended alike), and the subviews' colour
// under them: compared with the same parent without subviews, at scale 1 and 2. The
// subviews lie on whole pixels, so that none of theirs is a blend.
TEST(Rendering, ABackgroundPartlyCoveredMatchesAWholeFillWhereItShows) {
    struct Case {
        const char* name;
        qreal scale;
        QRectF parent;
        std::vector<QRectF> children;
        qreal radius = 0;
    };
    const std::vector<Case> cases = {
        {"a band inside, the edges off the grid",
         1,
         QRectF(10.25, 10.5, 60.5, 70.25),
         {QRectF(0.75, 9.5, 59, 20)}},
        {"rows across with gaps between them",
         2,
         QRectF(5.25, 7.75, 80.5, 80.125),
         {QRectF(-0.25, 2.25, 81, 10), QRectF(-0.25, 22.25, 81, 10.5),
          QRectF(-0.25, 52.25, 81, 25)}},
        {"more parts than are filled one by one",
         2,
         QRectF(0.5, 0.5, 90, 90),
         {QRectF(10, 10, 20, 20), QRectF(40, 40, 20, 20), QRectF(10, 60, 20, 20),
          QRectF(60, 10, 20, 20)}},
        {"rounded, rows across with gaps between them",
         2,
         QRectF(5.25, 7.75, 80.5, 80.125),
         {QRectF(-0.25, 2.25, 81, 10), QRectF(-0.25, 22.25, 81, 10.5),
          QRectF(-0.25, 52.25, 81, 25)},
         12},
        {"rounded, a band inside, the edges off the grid",
         1,
         QRectF(10.25, 10.5, 60.5, 70.25),
         {QRectF(0.75, 9.5, 59, 20)},
         10},
        {"rounded, covered whole but for the corners",
         2,
         QRectF(4, 4, 80, 60),
         {QRectF(0, 8, 80, 44), QRectF(8, 0, 64, 8), QRectF(8, 52, 64, 8)},
         8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [window, root] = whiteWindow(c.scale);
        auto parent = View::make(c.parent);
        parent->setBackgroundColor(QColor(200, 30, 40));
        parent->layer().setCornerRadius(c.radius);
        root->addSubview(parent);
        QRegion covered;
        for (const QRectF& frame : c.children) {
            auto child = View::make(frame);
            child->setBackgroundColor(Qt::blue);
            parent->addSubview(child);
            const QRectF pixels(frame.translated(c.parent.topLeft()).topLeft() * c.scale,
                                frame.size() * c.scale);
            covered += QRect(QPoint(qCeil(pixels.left()), qCeil(pixels.top())),
                             QPoint(qFloor(pixels.right()) - 1, qFloor(pixels.bottom()) - 1));
        }
        const QImage partly = window->render();
        while (!parent->subviews().empty()) {
            parent->subviews().front()->removeFromSuperview();
        }
        const QImage whole = window->render();
        int differing = 0;
        for (int y = 0; y < partly.height(); ++y) {
            for (int x = 0; x < partly.width(); ++x) {
                const QRgb expected =
                    covered.contains(QPoint(x, y)) ? QColor(Qt::blue).rgba() : whole.pixel(x, y);
                differing += partly.pixel(x, y) == expected ? 0 : 1;
            }
        }
        EXPECT_EQ(differing, 0);
    }
}

// A shadowed shape skips blending the shadow that its opaque background or its opaque subviews
// hide; the pixels must be those of the whole shadow blended and the same faces drawn over it. The
// reference draws the faces in a twin of the shape laid over it (same frame, corners and clipping)
// that casts no shadow, so that nothing of the shadow is skipped there.
TEST(Rendering, AnOpaqueShapeOverItsOwnShadowMatchesTheWholeShadowCovered) {
    struct Case {
        const char* name;
        qreal scale;
        QRectF frame;
        qreal cornerRadius;
        // No face: the shape's own background is the face, its whole bounds.
        std::optional<QRectF> face;
        qreal faceRadius;
        bool clips;
        qreal faceAlpha;
        QTransform faceTransform;
    };
    const QRectF offGrid(20.25, 15.75, 55.5, 60.25);
    const QRectF whole(QPointF(0, 0), offGrid.size());
    const std::vector<Case> cases = {
        {"square corners on the grid", 1, QRectF(20, 20, 50, 40), 0, std::nullopt, 0, false, 1, {}},
        {"rounded, the edges off the grid", 2, offGrid, 12, std::nullopt, 0, false, 1, {}},
        {"corners as tall as the shape",
         2,
         QRectF(25.5, 30, 40, 24),
         12,
         std::nullopt,
         0,
         false,
         1,
         {}},
        {"a rounded face over a clear shape", 2, offGrid, 0, whole, 5, false, 1, {}},
        {"a face off the grid, clipped to the shape's corners",
         2,
         offGrid,
         12,
         QRectF(-3.25, 4.5, 70, 30.25),
         3,
         true,
         1,
         {}},
        {"a face rounded past half its height",
         1,
         offGrid,
         0,
         QRectF(4.5, 6.25, 40, 20),
         30,
         false,
         1,
         {}},
        {"a see-through face", 2, offGrid, 0, whole, 5, false, 0.6, {}},
        {"a turned face", 2, offGrid, 0, whole, 0, false, 1, QTransform().rotate(25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QColor fill(40, 160, 90);
        const auto shaped = [&](bool casts) {
            auto shape = View::make(c.frame);
            shape->layer().setCornerRadius(c.cornerRadius);
            shape->setClipsToBounds(c.clips);
            if (casts) {
                shape->layer().setShadowColor(Qt::black);
                shape->layer().setShadowOpacity(0.5);
                shape->layer().setShadowRadius(6);
                shape->layer().setShadowOffset(QPointF(0, 3));
            }
            return shape;
        };
        const auto addFace = [&](View& shape) {
            if (!c.face) {
                shape.setBackgroundColor(fill);
                return;
            }
            auto face = View::make(*c.face);
            face->layer().setCornerRadius(c.faceRadius);
            face->setBackgroundColor(fill);
            face->setAlpha(c.faceAlpha);
            if (!c.faceTransform.isIdentity()) {
                face->setTransform(c.faceTransform);
            }
            shape.addSubview(face);
        };
        const auto render = [&](bool twin) {
            const auto [window, root] = whiteWindow(c.scale);
            auto card = shaped(true);
            root->addSubview(card);
            if (twin) {
                auto over = shaped(false);
                root->addSubview(over);
                addFace(*over);
            } else {
                addFace(*card);
            }
            return window->render();
        };
        const QImage skipped = render(false);
        const QImage whole = render(true);
        ASSERT_EQ(skipped.size(), whole.size());
        EXPECT_EQ(differingPixels(skipped, whole), 0);
    }
}

// Over what lies below, a shadow blends only the pixels its blur reaches; copied over a clear
// image, it is copied whole. Both must give the same pixels, wherever the shape sits on the pixel
// grid and however faint the shadow's edge.
TEST(Rendering, AShadowBlendedOverMatchesTheWholeShadowCopied) {
    struct Case {
        const char* name;
        qreal scale;
        QRectF bounds;
        qreal cornerRadius;
        QColor colour;
        qreal radius;
        QPointF offset;
    };
    const std::vector<Case> cases = {
        {"on the grid", 1, QRectF(20, 20, 40, 30), 0, Qt::black, 6, QPointF(0, 3)},
        {"off the grid, rounded", 2, QRectF(20.25, 15.75, 35.5, 20.25), 8, Qt::black, 10,
         QPointF(5, 5)},
        {"a faint colour, a wide blur", 2, QRectF(30.5, 30, 20, 10), 3, QColor(0, 0, 200, 20), 14,
         QPointF(-4.5, 2.25)},
        {"no blur", 1, QRectF(30.5, 25.5, 30, 30), 4, Qt::black, 0, QPointF(2, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto draw = [&](QPainter::CompositionMode mode) {
            QImage image(QSize(100, 80) * c.scale, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.scale);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            painter.setCompositionMode(mode);
            paintShadow(painter, c.bounds, c.cornerRadius, c.colour, 0.5, c.radius, c.offset);
            return image;
        };
        const QImage blended = draw(QPainter::CompositionMode_SourceOver);
        const QImage copied = draw(QPainter::CompositionMode_Source);
        EXPECT_EQ(differingPixels(blended, copied), 0);
        // The shadow shows at all.
        EXPECT_NE(copied.pixel(copied.width() / 2, copied.height() / 2), 0u);
    }
}

// A background is filled as the engine fills an antialiased rectangle, whether it lies on whole
// pixels (filled as plain memory) or not, opaque or not, at full opacity or faded.
TEST(Rendering, ABackgroundMatchesAnAntialiasedFillOnAndOffThePixelGrid) {
    struct Case {
        const char* name;
        qreal scale;
        QRectF frame;
        QColor colour;
        qreal opacity;
    };
    const std::vector<Case> cases = {
        {"whole pixels at scale 2", 2, QRectF(10.5, 20, 40, 30.5), QColor(200, 30, 40), 1},
        {"whole pixels, see-through colour", 2, QRectF(3, 4, 50, 20), QColor(0, 0, 255, 90), 1},
        {"whole pixels, faded view", 1, QRectF(5, 5, 60, 60), QColor(20, 160, 40), 0.5},
        {"edges off the grid", 2, QRectF(10.3, 20.7, 40.1, 30.2), QColor(200, 30, 40), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto [window, root] = whiteWindow(c.scale);
        auto view = View::make(c.frame);
        view->setBackgroundColor(c.colour);
        view->setAlpha(c.opacity);
        root->addSubview(view);
        const QImage drawn = window->render();
        QImage expected(drawn.size(), QImage::Format_ARGB32_Premultiplied);
        expected.fill(Qt::white);
        {
            QPainter painter(&expected);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.scale(c.scale, c.scale);
            painter.setOpacity(c.opacity);
            painter.fillRect(c.frame, c.colour);
        }
        EXPECT_EQ(differingPixels(drawn, expected), 0);
    }
}

// A snapshot holds what the view draws and nothing else, whatever memory its image reuses: an
// opaque square view fills it, anything else leaves the rest clear.
TEST(Rendering, ASnapshotHoldsOnlyWhatTheViewDraws) {
    struct Case {
        const char* name;
        QSizeF size;
        qreal cornerRadius;
        QPoint probe;
        int alpha;
    };
    const std::vector<Case> cases = {
        {"opaque, on whole pixels", {40, 30}, 0, {39, 29}, 255},
        {"opaque, ending inside a pixel", {40.5, 30}, 0, {40, 10}, 128},
        {"rounded", {40, 30}, 10, {0, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int run = 0; run < 2; ++run) {
            {
                // Leaves its memory to the snapshot's image.
                QImage dirty(41, 30, QImage::Format_ARGB32_Premultiplied);
                dirty.fill(Qt::green);
            }
            auto view = View::make(QRectF(QPointF(), c.size));
            view->setBackgroundColor(Qt::red);
            view->layer().setCornerRadius(c.cornerRadius);
            const QImage snap = view->snapshot(1);
            EXPECT_NEAR(snap.pixelColor(c.probe).alpha(), c.alpha, 2);
            EXPECT_EQ(snap.pixelColor(c.probe).green(), 0);
        }
    }
}

namespace {

// The largest difference of any channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b) {
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int y = 0; y < left.height(); ++y) {
        for (int x = 0; x < left.width(); ++x) {
            const QRgb p = left.pixel(x, y);
            const QRgb q = right.pixel(x, y);
            largest =
                std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

// Keeps a copy of the image it is drawn into, as a view that takes in what lies under it would.
class DeviceKeeper : public View {
public:
    using View::View;
    void drawRect(QPainter& painter, const QRectF& /*rect*/) override {
        if (keeps && painter.device()->devType() == QInternal::Image) {
            kept = *static_cast<QImage*>(painter.device());
        }
    }
    bool keeps = false;
    QImage kept;
};

}  // namespace

// A layer that clips to rounded corners cuts what it holds as an antialiased path clip would,
// whether its contents go straight onto the image and the rim is mended afterwards, the image is
// shared meanwhile, or the contents are drawn apart (an image the rim cannot be mended in).
TEST(Rendering, RoundedClipsCutTheirContentsAsAPathClipWould) {
    struct Case {
        const char* name;
        QImage::Format format;
        bool sharedWhileDrawn;
    };
    const std::vector<Case> cases = {
        {"mended in place", QImage::Format_ARGB32_Premultiplied, false},
        {"image shared meanwhile", QImage::Format_ARGB32_Premultiplied, true},
        {"drawn apart", QImage::Format_RGB32, false},
    };
    const QRectF frame(10.3, 7.6, 61.5, 43.25);
    constexpr qreal kRadius = 13;
    const QColor under(40, 90, 200);
    const QColor band(250, 180, 20, 200);
    for (const qreal scale : {1.0, 2.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << " at scale " << scale);
            auto root = View::make(QRectF(0, 0, 90, 60));
            root->setBackgroundColor(under);
            auto card = View::make(frame);
            card->layer().setCornerRadius(kRadius);
            card->setClipsToBounds(true);
            // Wider and taller than the card: only the clip keeps it inside.
            auto inside = View::make<DeviceKeeper>(QRectF(-5, -5, 100, 100));
            inside->setBackgroundColor(band);
            card->addSubview(inside);
            root->addSubview(card);

            QImage drawn((root->bounds().size() * scale).toSize(), c.format);
            drawn.setDevicePixelRatio(scale);
            inside->keeps = c.sharedWhileDrawn;
            {
                QPainter painter(&drawn);
                ViewRenderer::draw(*root, painter);
            }
            EXPECT_EQ(inside->kept.isNull(), !c.sharedWhileDrawn);
            QImage expected((root->bounds().size() * scale).toSize(), c.format);
            expected.setDevicePixelRatio(scale);
            {
                QPainter painter(&expected);
                painter.setRenderHints(ViewRenderer::kRenderHints);
                painter.fillRect(root->bounds(), under);
                QPainterPath corners;
                corners.addRoundedRect(frame, kRadius, kRadius);
                painter.setClipPath(corners);
                painter.fillRect(frame.adjusted(-5, -5, 5, 5), band);
            }
            EXPECT_LE(largestDifference(drawn, expected), 2);
        }
    }
}

// A running animation repaints, frame by frame, where the view was at the frame before and where
// it is now, not the whole window; and what the window then shows is what a whole repaint shows.
TEST(Rendering, AnAnimatedMoveRepaintsWhereTheViewWasAndIsEachFrame) {
    SmallWindow small;
    auto box = View::make(QRectF(10, 10, 20, 20));
    box->setBackgroundColor(Qt::blue);
    small.root->addSubview(box);
    // What the window was told to repaint since the last frame was drawn: the clock's turns may
    // update it too.
    QRegion changed;
    small.window->addDisplayObserver([&] { changed += small.window->changedRegion(); });
    QImage shown = small.window->render();
    QRegion drawn;
    const auto repaint = [&] {
        small.window->updateNow();
        QPainter painter(&shown);
        small.window->render(painter, changed);
        drawn = std::exchange(changed, QRegion());
    };
    repaint();
    Scheduler::main().useVirtualClock();
    constexpr TimeInterval kDuration = 0.2;
    constexpr TimeInterval kFrame = 1.0 / 60;
    const auto shownRect = [&] { return ViewRenderer::shownRect(*box, true).toAlignedRect(); };
    QRect before = shownRect();
    ViewAnimation::animate(kDuration, [&] { box->setCenter(QPointF(70, 20)); });
    int frames = 0;
    for (TimeInterval t = 0; t < kDuration + kFrame; t += kFrame) {
        Scheduler::main().advance(kFrame);
        repaint();
        const QRect now = shownRect();
        SCOPED_TRACE(frames);
        // The moved box and the pixel of antialiasing around it, before and after.
        const QRegion allowed = QRegion(before.adjusted(-2, -2, 2, 2)) + now.adjusted(-2, -2, 2, 2);
        EXPECT_TRUE((drawn - allowed).isEmpty())
            << drawn.boundingRect().width() << "x" << drawn.boundingRect().height();
        if (now != before) {
            EXPECT_TRUE((QRegion(before) + now - drawn).isEmpty());
        }
        EXPECT_EQ(shown, small.window->render());
        before = now;
        ++frames;
    }
    EXPECT_EQ(box->layer().presentationPosition(), QPointF(70, 20));
    EXPECT_GT(frames, 5);
}
