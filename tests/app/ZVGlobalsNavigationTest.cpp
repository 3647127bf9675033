/*
 * Tests the shell's navigation helpers after a signed-in launch: finding the navigation stack that
 * shows a given view, where the internal browser is pushed and which address it loads, and how the
 * navigation bar is styled and drawn. SetUp installs a web page factory before launch, so every
 * fake page made from then on is kept in `pages` in creation order, and the last entry is the page
 * a test just opened. TearDown removes that factory before the base teardown. Each test works on
 * the left navigation controller or on a stack presented over its top screen.
 */
#include "tests/app/ShellTestSupport.h"

#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/controllers/navigation/NavigationBar.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/resources/Images.h"
#include "platform/ui/standins/FakeWebPage.h"
#include "platform/ui/standins/WebView.h"
#include "platform/ui/text/AttributedText.h"
#include "platform/ui/view/Window.h"
#include "toolkit/style/ZVColorTable.h"
#include "toolkit/style/ZVTextStyles.h"

using namespace Qt::StringLiterals;

namespace shelltest {
namespace {

class ZVGlobalsNavigationTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The factory lambda captures this, so it must be cleared in TearDown before the fixture
        // and its `pages` vector are destroyed.
        platform::WebPage::setFactory([this] {
            auto page = std::make_shared<platform::FakeWebPage>();
            pages.push_back(page);
            return page;
        });
        launch();
        // A fatal failure here skips the test body, so no test runs without a signed-in session.
        ASSERT_TRUE(signIn(u"anna@example.com"_s));
        // Laying out first gives views their frames, so later frame conversions and renders see
        // real geometry.
        globals().window()->layoutIfNeeded();
    }
    void TearDown() override {
        platform::WebPage::setFactory(nullptr);
        ShellTest::TearDown();
    }

    // Holding each page as a shared_ptr keeps it alive, so its recorded loads can still be read
    // after the browser screen has moved on.
    std::vector<std::shared_ptr<platform::FakeWebPage>> pages;
};

// A view several levels inside the top screen of the left stack still maps to that stack, because
// the lookup goes through its ancestors.
TEST_F(ZVGlobalsNavigationTest, TheStackShowingAViewIsFound) {
    const auto left = globals().leftNavigationController();
    auto screen = std::make_shared<platform::ViewController>();
    left->pushViewController(screen, false);
    auto inside = std::make_shared<platform::View>();
    screen->view()->addSubview(inside);
    EXPECT_EQ(globals().navigationControllerByView(*inside), left);
    // A view in no window belongs to no stack, so the lookup gives nullptr rather than a default
    // stack.
    EXPECT_EQ(globals().navigationControllerByView(platform::View()), nullptr);

    // A stack presented over the top screen is the one that shows its views.
    auto presentedRoot = std::make_shared<platform::ViewController>();
    auto presented = std::make_shared<platform::NavigationController>(presentedRoot);
    // ASSERT because every check below depends on the presented stack being on screen.
    ASSERT_TRUE(screen->presentViewController(presented, false));
    EXPECT_EQ(globals().navigationControllerByView(*presentedRoot->view()), presented);

    // The internal browser goes onto the presented stack.
    globals().showUrlInInternalBrowser(u"help/start"_s, u"Help"_s);
    // Two means the presented root plus the browser, and the left stack has not grown.
    ASSERT_EQ(presented->viewControllers().size(), 2u);
    EXPECT_EQ(presented->viewControllers().back()->title(), u"Help"_s);
    ASSERT_FALSE(pages.empty());
    ASSERT_FALSE(pages.back()->loads().empty());
    // The relative address "help/start" is resolved against the API base URL with QUrl::resolved
    // before it is loaded.
    EXPECT_EQ(pages.back()->loads().back().url, api().baseURL().resolved(QUrl(u"help/start"_s)));
}

// Absolute http and https addresses come back unchanged, query included; with nothing presented,
// the browser goes onto the left stack.
TEST_F(ZVGlobalsNavigationTest, WebAddressesStayAsTheyAre) {
    EXPECT_EQ(globals().internalBrowserUrl(u"https://example.com/terms"_s),
              QUrl(u"https://example.com/terms"_s));
    EXPECT_EQ(globals().internalBrowserUrl(u"http://example.com/a?b"_s),
              QUrl(u"http://example.com/a?b"_s));
    globals().showUrlInInternalBrowser(u"https://example.com/terms"_s, u"Terms"_s);
    EXPECT_EQ(globals().leftNavigationController()->viewControllers().back()->title(), u"Terms"_s);
}

TEST_F(ZVGlobalsNavigationTest, NavigationBarsShowWhiteOnTheApplicationsBarColour) {
    // The bar colour is looked up by the name the application uses; the ASSERT_NE below rules out
    // the unknown-colour fallback, which would make every colour check compare two fallbacks.
    const QColor barColor = platform::resolveColor(
        ZVColorTable::colorWithName(QString(ZVGlobals::kNavigationBarColor)));
    ASSERT_NE(barColor, platform::resolveColor(ZVColorTable::kUnknownColor));
    const auto left = globals().leftNavigationController();
    auto screen = std::make_shared<platform::ViewController>();
    screen->setTitle(u"Details"_s);
    left->pushViewController(screen, false);

    platform::NavigationBar& bar = left->navigationBar();
    EXPECT_EQ(bar.barTintColor(), barColor);
    // An opaque bar keeps rendered pixels at exactly the tint colour, which the pixel check at the
    // bar's right end depends on.
    EXPECT_FALSE(bar.isTranslucent());
    EXPECT_EQ(bar.titleFont(), ZVTextStyles::qfontForStyle(ZVGlobals::kNavigationTitleStyle));
    EXPECT_EQ(bar.titleColor(), platform::resolveColor(
                                    ZVTextStyles::colorForStyle(ZVGlobals::kNavigationTitleStyle)));
    const QImage arrow = platform::Images::named(QString(ZVGlobals::kBackIndicatorImage));
    // A missing image would make the comparison below pass with two null images, so its presence
    // is asserted first.
    ASSERT_FALSE(arrow.isNull());
    EXPECT_EQ(bar.backIndicatorImage(), arrow);
    ASSERT_NE(bar.backButton(), nullptr);
    EXPECT_EQ(bar.backButton()->tintColor(), QColor(Qt::white));
    // The inbox below asks for the arrow and its unread badge alone, no "Back" beside the title.
    EXPECT_EQ(bar.backButton()->currentTitle(), u""_s);

    const auto window = globals().window();
    // Flushing pending updates before rendering makes the frame include the screen that was just
    // pushed.
    window->updateNow();
    const QImage frame = window->render();
    // Converts a point in window coordinates to image pixels by the window scale; at scale 2 the
    // point (10, 5) reads pixel (20, 10). rgb() drops alpha so colours compare opaque.
    const auto pixelAt = [&](QPointF point) {
        return frame.pixelColor((point * window->scale()).toPoint()).rgb();
    };
    // The bar's right end holds no item.
    const QRectF barRect = bar.convertRectTo(bar.bounds(), nullptr);
    // Two points in from the right edge, at mid height, is where a right bar item would be drawn.
    EXPECT_EQ(pixelAt({barRect.right() - 2, barRect.center().y()}), barColor.rgb());
    // The back button is drawn in white.
    const QRectF back = bar.backButton()->convertRectTo(bar.backButton()->bounds(), nullptr);
    int whitePixels = 0;
    // Stepping by half a point reaches every pixel at scale 2; a single pure-white pixel anywhere
    // in the button is enough to pass.
    for (qreal x = back.left(); x < back.right(); x += 0.5) {
        for (qreal y = back.top(); y < back.bottom(); y += 0.5) {
            whitePixels += pixelAt({x, y}) == QColor(Qt::white).rgb() ? 1 : 0;
        }
    }
    EXPECT_GT(whitePixels, 0);
}

}  // namespace
}  // namespace shelltest
