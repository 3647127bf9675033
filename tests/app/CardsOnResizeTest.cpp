#include "platform/foundation/Scheduler.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/host/WindowHost.h"
#include "platform/ui/scroll/ScrollView.h"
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
#include <string>
#include <vector>

using namespace Qt::StringLiterals;

namespace cardsonresize {
namespace {

// Longer than any card's animation and spring.
constexpr double kCardSettle = 3;

// A screen whose one row sits at the bottom, across the middle, over a list scrolled down to a
// row taller than a small window, which keeps its distance from the window's bottom as a
// conversation's newest message does: a new window size moves both.
class BottomRowView : public platform::View {
public:
    static constexpr QSizeF kRowSize{200, 44};
    static constexpr qreal kBottomGap = 20;
    static constexpr QSizeF kTallSize{200, 600};
    static constexpr qreal kTallFromBottom = 400;
    static constexpr qreal kListOffset = 600;

    BottomRowView() {
        setBackgroundColor(Qt::white);
        list->setContentSize({kRowSize.width(), 3 * kTallSize.height()});
        list->setContentOffset({0, kListOffset});
        list->addSubview(tall);
        addSubview(list);
        addSubview(row);
    }
    void layoutSubviews() override {
        const QRectF b = bounds();
        row->setFrame(QRectF(b.center().x() - kRowSize.width() / 2,
                             b.bottom() - kBottomGap - kRowSize.height(), kRowSize.width(),
                             kRowSize.height()));
        list->setFrame(b);
        tall->setFrame(QRectF(b.center().x() - kTallSize.width() / 2,
                              kListOffset + b.height() - kTallFromBottom, kTallSize.width(),
                              kTallSize.height()));
    }

    std::shared_ptr<platform::View> row = platform::View::make();
    std::shared_ptr<platform::ScrollView> list =
        std::make_shared<platform::ScrollView>(QRectF(0, 0, 375, 667));
    std::shared_ptr<platform::View> tall = platform::View::make();
};

class BottomRowScreen : public platform::ViewController {
public:
    void loadView() override { setView(platform::View::make<BottomRowView>()); }
    std::shared_ptr<BottomRowView> rows() {
        return std::static_pointer_cast<BottomRowView>(view());
    }
    std::shared_ptr<platform::View> row() { return rows()->row; }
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
// its arrow still under the row's middle. A card above a tall row that the smaller window leaves
// no room above scrolls the list, as one shown anew there does, and the list goes back to where
// it was when the card goes.
TEST_F(CardsOnResize, TheDimmingCoversTheNewWindowAndTheCardKeepsToItsRowOrCentre) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<ZVAlertView>(const std::shared_ptr<platform::View>& row)>
            show;
        // One after the other.
        std::vector<QSize> sizes;
        // The card points at the tall row of the list rather than the bottom row.
        bool tall = false;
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
    // An e-mail's menu, as a right-click on one opens it.
    const auto emailMenu = [](const std::shared_ptr<platform::View>& row) {
        auto shown = std::make_shared<ZVActionMenu>();
        shown->addOption(u"forward"_s, u"Forward"_s);
        shown->addOption(u"unread"_s, u"Mark unread"_s);
        shown->addOption(u"email"_s, u"Show email"_s);
        shown->setPointAtView(row);
        shown->show();
        return std::static_pointer_cast<ZVAlertView>(shown);
    };
    const Case cases[] = {
        {"a confirmation, larger", confirmation, {{900, 800}}},
        {"a prompt, wide and low", prompt, {{1000, 560}}},
        {"a menu on the row, larger", menu, {{800, 900}}},
        {"a menu on the row, narrower and shorter", menu, {{330, 500}}},
        {"a menu on the tall row, smallest", emailMenu, {{320, 480}}, true},
        {"a menu on the tall row, smaller twice", emailMenu, {{320, 540}, {320, 480}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(resizeTo({375, 667}));
        settle();
        const auto list = screen->rows()->list;
        const QPointF listOffset = list->contentOffset();
        const auto row = c.tall ? screen->rows()->tall : screen->row();
        const auto card = c.show(row);
        settle();
        ASSERT_EQ(manager().currentAlertView(), card);
        ASSERT_EQ(list->contentOffset(), listOffset) << "room above the row at first";

        for (const QSize size : c.sizes) {
            ASSERT_TRUE(resizeTo(size));
            settle();
        }
        const QRectF bounds = window->bounds();
        ASSERT_TRUE(manager().overlay());
        EXPECT_EQ(manager().overlay()->frame(), bounds);
        const QRectF shown = card->untransformedFrame();
        EXPECT_TRUE(bounds.contains(shown));
        if (const auto& arrow = card->arrow()) {
            const QRectF target = row->convertRectTo(row->bounds(), nullptr);
            const QRectF tip = arrow->convertRectTo(arrow->bounds(), nullptr);
            EXPECT_NEAR(tip.center().x(), target.center().x(), 1);
            EXPECT_FALSE(card->arrowAbove()) << "no room below the row: the card stays above";
            EXPECT_NEAR(shown.bottom(), target.top(), 1);
        } else {
            const qreal lift = card->keyboardSetting() == ZVAlertView::kKeyboardPrompt
                                   ? ZVAlertViewManager::kPromptLift
                                   : 0;
            EXPECT_EQ(shown.center(), bounds.center() - QPointF(0, lift));
        }
        manager().setCurrentAlertView(nullptr);
        settle();
        EXPECT_EQ(list->contentOffset(), listOffset);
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
    // The colour the screen shows at the page's middle, near enough to `colour`. A miss says what
    // the screen showed last and what stood in the page's place: its widget or its picture.
    const auto shows = [&](const QColor& colour) -> ::testing::AssertionResult {
        QColor seen;
        const bool shown = settleUntil([&] {
            window->updateNow();
            page->setFrame(screen->row()->bounds());
            const QPoint middle = page->convertRectTo(page->bounds(), nullptr).center().toPoint();
            const QImage shot =
                host->screen()->grabWindow(host->winId(), middle.x(), middle.y(), 1, 1).toImage();
            if (shot.isNull()) {
                return false;
            }
            seen = shot.pixelColor(0, 0);
            constexpr int kBlend = 8;
            return std::abs(seen.red() - colour.red()) <= kBlend &&
                   std::abs(seen.green() - colour.green()) <= kBlend &&
                   std::abs(seen.blue() - colour.blue()) <= kBlend;
        });
        if (shown) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure()
               << "wanted " << colour.name().toStdString() << ", the screen showed "
               << (seen.isValid() ? seen.name().toStdString() : std::string("nothing"))
               << "; the page's widget shown: " << page->isShowingNativeWidget()
               << ", its picture drawn: " << page->isShowingPicture();
    };
    // The screen is read once the window holds what it should show: the page's picture under a
    // dimming that covers the whole window, the widget hidden.
    const auto pictured = [&] {
        return settleUntil([&] {
            window->updateNow();
            return page->isShowingPicture() && !page->isShowingNativeWidget() &&
                   manager().overlay() && manager().overlay()->frame() == window->bounds();
        });
    };
    ASSERT_TRUE(settleUntil([&] {
        window->updateNow();
        return page->isShowingNativeWidget();
    }));
    ASSERT_TRUE(shows(Qt::red));
    ZVAlertView::showConfirmationWithTitle(u"Zelvo"_s, u"Leave the conversation?"_s, u"Leave"_s,
                                           [] {});
    settle();
    ASSERT_TRUE(pictured());
    const auto dimmed = QColor::fromRgbF(1 - ZVAlertViewManager::kOverlayAlpha, 0, 0);
    ASSERT_TRUE(shows(dimmed));

    ASSERT_TRUE(resizeTo({800, 900}));
    settle();
    EXPECT_GT(page->convertRectTo(page->bounds(), nullptr).top(), 667);
    ASSERT_TRUE(pictured());
    EXPECT_TRUE(shows(dimmed));
}

}  // namespace
}  // namespace cardsonresize
