/*
 * Checks the about screen on a 320 by 568 phone window: its version text, its orientation and
 * transition, the frames of its centred block and its footer, a rendered snapshot, and four ways
 * to close it. AboutStage gives each test a new window with a plain root that presents the screen,
 * and it detaches the root when it ends. After any input, settle must run so scheduled work
 * finishes and frames are current before they are read. The link tests use the settings fixture,
 * with a fake web page factory installed before its setup and removed after its teardown.
 */
#include "accounts/settings/ZVAboutViewController.h"

#include "tests/accounts/settings/SettingsTestSupport.h"

#include "accounts/settings/ZVAboutBackground.h"
#include "platform/foundation/Application.h"
#include "platform/ui/controllers/InterfaceOrientation.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/host/WindowHost.h"
#include "platform/ui/standins/FakeWebPage.h"
#include "tests/platform/ui/HostKeys.h"
#include "toolkit/style/ZVTextStyles.h"

#include <QtCore/QDir>
#include <QtGui/QImage>

#include <functional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// The about screen presented over a plain root in a window of the smallest phone.
struct AboutStage {
    // The layout test's width and height constants repeat these 320 by 568 points, so change them
    // together.
    std::shared_ptr<platform::Window> window =
        platform::Window::make({platform::DeviceProfile::Idiom::Phone, {320, 568}, 2, 20});
    std::shared_ptr<platform::ViewController> root = platform::ViewController::make();
    std::shared_ptr<ZVAboutViewController> about;

    AboutStage() {
        // The versions are set before the screen is created. The first test expects them joined as
        // "Version 1.2.345": the short version, a dot, then the build.
        platform::Application::shared().setShortVersion(u"1.2"_s);
        platform::Application::shared().setBuildVersion(u"345"_s);
        window->setRootViewController(root);
        about = platform::ViewController::make<ZVAboutViewController>();
        // The screen is presented without animation, so one settle leaves it fully shown.
        root->presentViewController(about, false);
        settle();
    }
    ~AboutStage() { window->setRootViewController(nullptr); }
    void settle() {
        // One scheduler tick runs the pending work, and the layout pass that follows updates every
        // frame read afterwards.
        platform::Scheduler::main().advance(1);
        window->layoutIfNeeded();
    }
    QRectF frameOf(const platform::View& view) const {
        // Converting to a null view gives window coordinates, so frames of views under different
        // parents compare directly.
        return view.convertRectTo(view.bounds(), nullptr);
    }
    // Touch 1 begins and ends at the same point, which makes a tap. The settle afterwards runs
    // whatever the tap scheduled, such as a dismissal.
    void tap(QPointF at) {
        window->sendTouch(1, platform::TouchPhase::Began, at);
        window->sendTouch(1, platform::TouchPhase::Ended, at);
        settle();
    }
};

TEST(AboutScreen, ShowsTheVersionAndBuildAndStaysUpright) {
    AboutStage stage;
    EXPECT_EQ(stage.about->versionLabel()->text(), u"Version 1.2.345"_s);
    EXPECT_EQ(stage.about->supportedInterfaceOrientations(),
              platform::InterfaceOrientationMask::Portrait);
    EXPECT_EQ(stage.about->modalTransitionStyle(),
              platform::ViewController::ModalTransitionStyle::CrossDissolve);
    // The close test's static cast of the view relies on this check.
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVAboutBackground>(stage.about->view()));
}

TEST(AboutScreen, LaysOutItsNineStepsAndDrawsLogoAndLine) {
    AboutStage stage;
    const auto& about = *stage.about;
    const qreal width = 320;
    const qreal height = 568;
    const QRectF logo = stage.frameOf(*about.logo());
    const QRectF text = stage.frameOf(*about.aboutText());
    const QRectF version = stage.frameOf(*about.versionLabel());
    const QRectF container = stage.frameOf(*about.container());
    EXPECT_DOUBLE_EQ(logo.center().x(), width / 2);
    EXPECT_DOUBLE_EQ(logo.top(), container.top());
    // The text starts 25 points below the logo. With 20-point margins on each side its width is
    // 320 − 40 = 280.
    EXPECT_DOUBLE_EQ(text.top(), logo.bottom() + 25);
    EXPECT_DOUBLE_EQ(text.left(), 20);
    EXPECT_DOUBLE_EQ(text.width(), width - 40);
    EXPECT_DOUBLE_EQ(version.top(), text.bottom() + 16);
    const QRectF band = about.copyrightBand();
    // The band is given in the container's coordinates, so the container's top is added before
    // comparing with the window frame of the version label.
    EXPECT_DOUBLE_EQ(band.top() + container.top(), version.bottom() + 16);
    EXPECT_DOUBLE_EQ(band.height(), 2 * ZVTextStyles::lineHeightForStyle(0));
    EXPECT_DOUBLE_EQ(container.height(), band.bottom() + 16);
    // The container ends 16 points below the band and is centred vertically, at y = 284.
    EXPECT_DOUBLE_EQ(container.center().y(), height / 2);

    const QRectF separator = stage.frameOf(*about.separator());
    const QRectF terms = stage.frameOf(*about.termsButton());
    const QRectF privacy = stage.frameOf(*about.privacyButton());
    const QRectF line = stage.frameOf(*about.line());
    const QRectF tagline = stage.frameOf(*about.tagline());
    EXPECT_DOUBLE_EQ(separator.center().x(), width / 2);
    // The separator's centre sits its own height plus 20 points above the bottom. For example, a
    // height of 10 puts it at 568 − 20 − 10 = 538.
    EXPECT_DOUBLE_EQ(separator.center().y(), height - 20 - separator.height());
    EXPECT_DOUBLE_EQ(terms.right(), separator.left() - 5);
    EXPECT_DOUBLE_EQ(privacy.left(), separator.right() + 5);
    EXPECT_DOUBLE_EQ(terms.center().y(), separator.center().y());
    // The line spans from the left edge of the terms button to the right edge of the privacy
    // button, at the buttons' top, and is 2 points tall. The tagline ends 5 points above it.
    EXPECT_DOUBLE_EQ(line.left(), terms.left());
    EXPECT_DOUBLE_EQ(line.right(), privacy.right());
    EXPECT_DOUBLE_EQ(line.top(), terms.top());
    EXPECT_DOUBLE_EQ(line.height(), 2);
    EXPECT_DOUBLE_EQ(tagline.bottom(), line.top() - 5);
    EXPECT_DOUBLE_EQ(tagline.width(), line.width());

    const QImage image = stage.window->render();
    // The snapshot goes under "snapshots" in the working directory, and mkpath creates the folder
    // if it is missing.
    QDir().mkpath(u"snapshots"_s);
    image.save(u"snapshots/about-320.png"_s);
    const qreal scale = stage.window->scale();
    // Points are scaled to pixels, so with scale 2 the point (5, 563) is read at pixel (10, 1126).
    const auto at = [&](QPointF point) { return image.pixelColor((point * scale).toPoint()); };
    // The line: white at half strength over the blue background, lighter than beside it.
    const QColor onLine = at(QPointF(line.center().x(), line.top() + 1));
    // This point, 5 points in from the bottom-left corner, lies clear of every control checked
    // above.
    const QColor background = at(QPointF(5, height - 5));
    EXPECT_GT(onLine.lightness(), background.lightness() + 40);
    EXPECT_GT(background.blue(), background.red() + 40);
    // The logo stands out from the background somewhere inside its frame.
    bool logoDrawn = false;
    // The scan steps 2 points each way and stops at the first pixel whose lightness differs from
    // the background by more than 60.
    for (qreal y = logo.top(); y < logo.bottom() && !logoDrawn; y += 2) {
        for (qreal x = logo.left(); x < logo.right() && !logoDrawn; x += 2) {
            logoDrawn = std::abs(at(QPointF(x, y)).lightness() - background.lightness()) > 60;
        }
    }
    EXPECT_TRUE(logoDrawn);
}

// A tap on the background or its arrow closes it, and so do the back keys through the window's
// host, as the arrow does.
TEST(AboutScreen, TheBackgroundItsArrowAndTheBackKeysCloseIt) {
    // Each way pairs a trace name with the action that should dismiss the screen.
    struct Way {
        const char* name;
        std::function<void(AboutStage&, const ZVAboutBackground&)> act;
    };
    std::vector<Way> ways{
        {"the background", [](AboutStage& stage, auto&) { stage.tap(QPointF(160, 200)); }},
        {"the arrow",
         [](AboutStage& stage, const ZVAboutBackground& background) {
             stage.tap(stage.frameOf(*background.backButton()).center());
         }},
    };
    // One way is added per back key. Each lambda holds a reference to its entry in kBackKeys, not
    // a copy.
    for (const auto& key : hostkeys::kBackKeys) {
        ways.push_back({key.name, [&key](AboutStage& stage, auto&) {
                            platform::WindowHost host(stage.window);
                            hostkeys::press(host, key.key, key.modifiers);
                            stage.settle();
                        }});
    }
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        // Each way gets a new stage, so every action starts with the screen presented.
        AboutStage stage;
        ASSERT_EQ(stage.root->presentedViewController(), stage.about);
        // The static cast is valid because the first test proves that the view is a
        // ZVAboutBackground.
        const auto background = std::static_pointer_cast<ZVAboutBackground>(stage.about->view());
        ASSERT_TRUE(background->backButton());
        way.act(stage, *background);
        EXPECT_FALSE(stage.root->presentedViewController());
    }
}

// A link needs the application's coordinator, which shows the page.
class AboutLinksTest : public settingstest::SettingsTest {
protected:
    void SetUp() override {
        // The factory is set before the base setup, so any page made during setup is fake.
        // Teardown clears it only after the base teardown.
        platform::WebPage::setFactory([] { return std::make_shared<platform::FakeWebPage>(); });
        SettingsTest::SetUp();
    }
    void TearDown() override {
        SettingsTest::TearDown();
        platform::WebPage::setFactory(nullptr);
    }
};

TEST_F(AboutLinksTest, ALinkClosesTheScreenBeforeItsPageOpens) {
    const struct {
        bool terms;
        const char* title;
    } cases[] = {{true, "Terms of Use"}, {false, "Privacy Policy"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto about = platform::ViewController::make<ZVAboutViewController>();
        const auto below = top();
        below->presentViewController(about, false);
        settle();
        const auto& link = c.terms ? about->termsButton() : about->privacyButton();
        // The action is sent straight to the control, so no hit testing is involved.
        link->sendActionsForEvents(platform::Control::TouchUpInside);
        settle();
        EXPECT_FALSE(below->presentedViewController());
        // The pushed page's title names the link that was followed.
        EXPECT_EQ(top()->title(), QString::fromUtf8(c.title));
        // Popping the page returns the stack to its starting top for the next case.
        navigation()->popViewControllerAnimated(false);
        settle();
    }
}

}  // namespace
