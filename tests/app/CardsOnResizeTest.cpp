#include "platform/foundation/Scheduler.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/host/WindowHost.h"
#include "platform/ui/standins/WebView.h"
#include "platform/ui/view/Window.h"
#include "tests/platform/ui/RealWindowSupport.h"
#include "toolkit/alerts/ZVActionMenu.h"
#include "toolkit/alerts/ZVAlertView.h"
#include "toolkit/alerts/ZVAlertViewManager.h"
#include "toolkit/alerts/ZVArrowView.h"
#include "toolkit/alerts/ZVConfirmationAlertView.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

using namespace Qt::StringLiterals;

namespace cardsonresize {
namespace {

// Longer than any card's animation and spring.
constexpr double kCardSettle = 3;

// A screen whose one row sits at the bottom, across the middle: a new window size moves it.
class BottomRowView : public platform::View {
public:
    static constexpr QSizeF kRowSize{200, 44};
    static constexpr qreal kBottomGap = 20;

    BottomRowView() {
        setBackgroundColor(Qt::white);
        addSubview(row);
    }
    void layoutSubviews() override {
        const QRectF b = bounds();
        row->setFrame(QRectF(b.center().x() - kRowSize.width() / 2,
                             b.bottom() - kBottomGap - kRowSize.height(), kRowSize.width(),
                             kRowSize.height()));
    }

    std::shared_ptr<platform::View> row = platform::View::make();
};

class BottomRowScreen : public platform::ViewController {
public:
    void loadView() override { setView(platform::View::make<BottomRowView>()); }
    std::shared_ptr<platform::View> row() {
        return std::static_pointer_cast<BottomRowView>(view())->row;
    }
};

// A phone-sized window in a window host with a card up over its screen, resized as the user
// drags the window's corner.
class CardsOnResize : public ::testing::Test, protected RealWindowSupport {
protected:
    void SetUp() override {
        window = platform::Window::make({platform::DeviceProfile::Idiom::Phone, {375, 667}, 1, 20});
        window->setRootViewController(screen);
        manager().setKeyWindow(window);
        host = std::make_unique<platform::WindowHost>(window);
        ASSERT_TRUE(showAndWaitUntilExposed(*host));
    }
    void TearDown() override {
        manager().setCurrentAlertView(nullptr);
        settle();
        host.reset();
    }
    static ZVAlertViewManager& manager() { return ZVAlertViewManager::alertViewManager(); }
    void settle() {
        platform::Scheduler::main().advance(kCardSettle);
        window->updateNow();
    }
    bool resizeTo(QSize size) {
        host->resize(size);
        return settleUntil([&] { return window->bounds().size() == QSizeF(size); });
    }

    std::shared_ptr<BottomRowScreen> screen = std::make_shared<BottomRowScreen>();
    std::shared_ptr<platform::Window> window;
    std::unique_ptr<platform::WindowHost> host;
};

// Each kind of card: the dimming covers the whole new window, a centred card is centred in it
// again (a prompt 100 points above the centre), and a card pointing at a row goes with the row,
// its arrow still under the row's middle.
TEST_F(CardsOnResize, TheDimmingCoversTheNewWindowAndTheCardKeepsToItsRowOrCentre) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ZVAlertView>(const std::shared_ptr<platform::View>& row)>
            show;
        QSize size;
    };
    const auto confirmation = [](const std::shared_ptr<platform::View>&) {
        return std::static_pointer_cast<ZVAlertView>(ZVAlertView::showConfirmationWithTitle(
            u"Zelvo"_s, u"Leave the conversation?"_s, u"Leave"_s, [] {}));
    };
    const auto prompt = [](const std::shared_ptr<platform::View>&) {
        auto card = ZVAlertView::inputViewWithTitle(u"Rename"_s, QString(), u"Save"_s,
                                                    [](const QString&) {}, std::nullopt, {});
        card->show();
        return std::static_pointer_cast<ZVAlertView>(card);
    };
    const auto menu = [](const std::shared_ptr<platform::View>& row) {
        auto shown = std::make_shared<ZVActionMenu>();
        shown->addOption(u"copy"_s, u"Copy"_s);
        shown->addOption(u"pin"_s, u"Pin"_s);
        shown->setPointAtView(row);
        shown->show();
        return std::static_pointer_cast<ZVAlertView>(shown);
    };
    const Case cases[] = {
        {"a confirmation, larger", confirmation, {900, 800}},
        {"a prompt, wide and low", prompt, {1000, 560}},
        {"a menu on the row, larger", menu, {800, 900}},
        {"a menu on the row, narrower and shorter", menu, {330, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(resizeTo({375, 667}));
        settle();
        const auto card = c.show(screen->row());
        settle();
        ASSERT_EQ(manager().currentAlertView(), card);

        ASSERT_TRUE(resizeTo(c.size));
        settle();
        const QRectF bounds = window->bounds();
        ASSERT_TRUE(manager().overlay());
        EXPECT_EQ(manager().overlay()->frame(), bounds);
        const QRectF shown = card->untransformedFrame();
        EXPECT_TRUE(bounds.contains(shown));
        if (const auto& arrow = card->arrow()) {
            const auto row = screen->row();
            const QRectF target = row->convertRectTo(row->bounds(), nullptr);
            const QRectF tip = arrow->convertRectTo(arrow->bounds(), nullptr);
            EXPECT_NEAR(tip.center().x(), target.center().x(), 1);
            EXPECT_FALSE(card->arrowAbove()) << "the row is at the bottom: the card stays above";
            EXPECT_NEAR(shown.bottom(), target.top(), 1);
        } else {
            const qreal lift = card->keyboardSetting() == ZVAlertView::kKeyboardPrompt
                                   ? ZVAlertViewManager::kPromptLift
                                   : 0;
            EXPECT_EQ(shown.center(), bounds.center() - QPointF(0, lift));
        }
        manager().setCurrentAlertView(nullptr);
        settle();
    }
}

// An e-mail's page low on the screen under a card, the window made larger: the page moves out of
// where the old window was and stays under the card's dimming, as the screen shows it.
TEST_F(CardsOnResize, AnEmailPageUnderTheCardStaysDimmed) {
    auto page = std::make_shared<platform::WebView>(QRectF(0, 0, 200, 44));
    page->loadHtmlString(u"<html><body style=\"margin:0;background:#ff0000\"></body></html>"_s,
                         QUrl(u"https://z.test/"_s));
    screen->row()->addSubview(page);
    screen->row()->setClipsToBounds(true);
    page->setFrame(screen->row()->bounds());
    // The colour the screen shows at the page's middle, near enough to `colour`.
    const auto shows = [&](const QColor& colour) {
        return settleUntil([&] {
            window->updateNow();
            page->setFrame(screen->row()->bounds());
            const QPoint middle = page->convertRectTo(page->bounds(), nullptr).center().toPoint();
            const QImage shot =
                host->screen()->grabWindow(host->winId(), middle.x(), middle.y(), 1, 1).toImage();
            if (shot.isNull()) {
                return false;
            }
            const QColor seen = shot.pixelColor(0, 0);
            constexpr int kBlend = 8;
            return std::abs(seen.red() - colour.red()) <= kBlend &&
                   std::abs(seen.green() - colour.green()) <= kBlend &&
                   std::abs(seen.blue() - colour.blue()) <= kBlend;
        });
    };
    ASSERT_TRUE(shows(Qt::red));
    ZVAlertView::showConfirmationWithTitle(u"Zelvo"_s, u"Leave the conversation?"_s, u"Leave"_s,
                                           [] {});
    settle();
    const auto dimmed = QColor::fromRgbF(1 - ZVAlertViewManager::kOverlayAlpha, 0, 0);
    ASSERT_TRUE(shows(dimmed));

    ASSERT_TRUE(resizeTo({800, 900}));
    settle();
    EXPECT_GT(page->convertRectTo(page->bounds(), nullptr).top(), 667);
    EXPECT_TRUE(shows(dimmed));
}

}  // namespace
}  // namespace cardsonresize
