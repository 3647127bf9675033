// What a phone shows around its side menus, as a user opens them: the pages chosen in the
// conversation menu start below the navigation bar, and the page that slides aside for a menu
// has its bar at the top of the window, with no empty status-bar strip above it. Each check is
// a small probe of the rendered window.
#include "tests/app/ShellTestSupport.h"

#include "MessageFlow/menus/StartUp.h"
#include "MessageFlow/pages/StartUp.h"
#include "MessageFlow/pages/ZVConversationPageRegistry.h"
#include "MessageFlow/pages/ZVConversationPageSet.h"
#include "MessageFlow/screen/StartUp.h"
#include "accounts/people/StartUp.h"
#include "platform/ui/controllers/navigation/BarButtonItem.h"
#include "platform/ui/controllers/navigation/NavigationBar.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/view/Window.h"
#include "tests/emulator/Fixture.h"
#include "toolkit/menus/ZVSlideInMenu.h"
#include "toolkit/menus/ZVVerticalMenuItem.h"
#include "toolkit/screens/ZVViewController.h"

#include <QtGui/QImage>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Longer than any navigation, menu or status-bar animation.
constexpr double kSettle = 1.0;
// The strip of a page compared with what the window shows of it: the status bar's height, which
// the pages lost under the bar.
constexpr qreal kProbeHeight = 20;
// Pixels that may differ (antialiasing at a page's edge); a strip shifted by 20 pt differs in
// every row that draws something.
constexpr double kMatchingShare = 0.98;

// The colour channels of two pixels differ by at most this in sum.
bool near(QRgb a, QRgb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) +
               std::abs(qBlue(a) - qBlue(b)) <=
           6;
}

class SidePagesPicture : public shelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        savedRegistry_ = ZVConversationPageRegistry::shared();
        // Other tests may have emptied the registry: the pages' own start-up fills it again.
        ZVStartUpPages();
        ZVStartUpConversationMenus();
        ZVStartUpPeople();
        ZVStartUpConversationScreen();
        ZVAppServices::shared().makeConversationPages = &ZVConversationPageSet::make;
        launch();
        session_ = signIn(shelltest::kAnna);
        ASSERT_TRUE(session_);
        // A conversation with members, messages and files, which the service serves as well.
        zvemu::FixtureSize size;
        size.contacts = 4;
        size.conversations = 1;
        size.messages = 12;
        const QString self = account(shelltest::kAnna);
        fixture_ = zvemu::generateFixture(self, shelltest::kAnna, size, 7);
        // The last message carries a file, for a row on the files page.
        QJsonObject& last = fixture_.messages.back();
        last.insert(u"message"_s, u"<msg><file key=\"k1\">k1</file></msg>"_s);
        fixture_.files.append({{u"mk_rec_type"_s, u"file"_s},
                               {u"conversation_id"_s, last.value(u"conversation_id"_s)},
                               {u"message_nr"_s, last.value(u"message_nr"_s)},
                               {u"attachment_id"_s, u"k1"_s},
                               {u"account_id"_s, last.value(u"account_id"_s)},
                               {u"posted_time"_s, last.value(u"posted_time"_s)},
                               {u"file_name"_s, u"Plans for the harbour.pdf"_s},
                               {u"file_size"_s, 48213},
                               {u"file_type"_s, u"application/pdf"_s},
                               {u"file_url"_s, u"https://files.example/k1"_s},
                               {u"file_sha256"_s, u"k1-sha"_s}});
        service.seed(self, fixture_);
        ASSERT_TRUE(waitForStreamEnd(session_));
        window = globals().window();
    }
    void TearDown() override {
        window.reset();
        session_.reset();
        ShellTest::TearDown();
        ZVConversationPageRegistry::shared() = savedRegistry_;
    }

    void settle() {
        scheduler().advance(kSettle);
        window->updateNow();
    }
    void tap(const platform::View& view) {
        window->updateNow();
        const QPointF at = view.convertPointTo(view.bounds().center(), nullptr);
        window->sendTouch(1, platform::TouchPhase::Began, at);
        window->sendTouch(1, platform::TouchPhase::Ended, at);
    }
    ZVViewController& messagesScreen() {
        auto* pages = ZVConversationPageSet::conversationPages();
        EXPECT_TRUE(pages);
        return dynamic_cast<ZVViewController&>(
            *pages->viewControllerForPage(ZVConversationPageSet::MessagesPage));
    }
    // The menu button of the messages page's bar, tapped.
    void tapMenuButton() {
        auto& bar = globals().rightNavigationController()->navigationBar();
        const auto items = messagesScreen().navigationItem().rightBarButtonItems();
        ASSERT_FALSE(items.empty());
        window->updateNow();
        for (const auto& [item, frame] : bar.itemFrames()) {
            if (item == items.back()) {
                const QPointF at = bar.convertPointTo(frame.center(), nullptr);
                window->sendTouch(1, platform::TouchPhase::Began, at);
                window->sendTouch(1, platform::TouchPhase::Ended, at);
                settle();
                return;
            }
        }
        FAIL() << "the menu button is not in the bar";
    }
    QRectF barFrame() {
        auto& bar = globals().rightNavigationController()->navigationBar();
        return bar.convertRectTo(bar.bounds(), nullptr);
    }

    ZVConversationPageRegistry savedRegistry_;
    std::shared_ptr<ZVRepositorySession> session_;
    zvemu::Fixture fixture_;
    std::shared_ptr<platform::Window> window;
};

// Every page the conversation menu offers, chosen there, starts at the bar's lower edge: the top
// strip of the page, drawn alone, is what the window shows just below the bar (the pages lay
// out while the menu hides the status bar, and kept a 20 pt strip under the bar once it showed).
TEST_F(SidePagesPicture, PagesChosenInTheMenuStartBelowTheBar) {
    const QString id = fixture_.conversations.front().value(u"conversation_id"_s).toString();
    session_->conversationFromId(id)->setSearchText(u"a"_s);
    globals().setConversationId(ZVOpenRequest{id, {}, {}}, false);
    settle();
    auto* pages = ZVConversationPageSet::conversationPages();
    ASSERT_TRUE(pages);

    int checked = 0;
    for (int page = 1; page < ZVConversationPageSet::kPageCount; ++page) {
        SCOPED_TRACE(page);
        tapMenuButton();
        const auto menu = messagesScreen().slideInMenu();
        ASSERT_TRUE(menu);
        std::shared_ptr<ZVVerticalMenuItem> item;
        for (const auto& offered : menu->items()) {
            item = offered->tag() == page ? offered : item;
        }
        ASSERT_TRUE(item);
        tap(*item);
        settle();
        ASSERT_EQ(pages->activePageIndex(), page);
        EXPECT_FALSE(messagesScreen().slideInMenu());
        EXPECT_FALSE(window->statusBarAppearance().hidden);

        const auto screen = pages->viewControllerForPage(page)->view();
        const QRectF shown = screen->convertRectTo(screen->bounds(), nullptr);
        const QRectF bar = barFrame();
        EXPECT_EQ(bar.top(), window->profile().statusBarHeight);
        EXPECT_EQ(shown.top(), bar.bottom());

        const qreal scale = window->profile().scale;
        const QImage picture = window->render();
        const QImage alone = screen->snapshot(scale);
        const int rows = int(kProbeHeight * scale);
        const int top = int(bar.bottom() * scale);
        int same = 0;
        int drawn = 0;
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < alone.width(); ++x) {
                const QRgb own = alone.pixel(x, y);
                if (qAlpha(own) < 255) {
                    continue;
                }
                ++drawn;
                same += near(own, picture.pixel(x, top + y)) ? 1 : 0;
            }
        }
        ASSERT_GT(drawn, 0) << "the page draws its top strip";
        EXPECT_GE(same, kMatchingShare * drawn);
        ++checked;

        pages->setActivePageIndex(ZVConversationPageSet::MessagesPage, false);
        settle();
    }
    EXPECT_EQ(checked, ZVConversationPageSet::kPageCount - 1);
}

// While a side menu is open the status bar is hidden: the page pushed aside has its bar at the
// window's top, so the strip beside the menu shows the bar's colour and nothing black; closed,
// the bar returns below the status bar.
TEST_F(SidePagesPicture, APageBesideAnOpenMenuHasNoEmptyStripAbove) {
    const QString id = fixture_.conversations.front().value(u"conversation_id"_s).toString();
    globals().setConversationId(ZVOpenRequest{id, {}, {}}, false);
    settle();
    const QRectF closed = barFrame();
    ASSERT_EQ(closed.top(), window->profile().statusBarHeight);

    tapMenuButton();
    const auto menu = messagesScreen().slideInMenu();
    ASSERT_TRUE(menu);
    ASSERT_TRUE(window->statusBarAppearance().hidden);
    const QRectF open = barFrame();
    EXPECT_EQ(open.top(), 0);

    const qreal scale = window->profile().scale;
    const QImage picture = window->render();
    int black = 0;
    const int besideMenu = int(menu->frame().left() * scale);
    for (int y = 0; y < int(window->profile().statusBarHeight * scale); ++y) {
        for (int x = 0; x < besideMenu; ++x) {
            black += qGray(picture.pixel(x, y)) < 16 ? 1 : 0;
        }
    }
    EXPECT_EQ(black, 0);

    // The page's menu button, tapped again, closes it.
    tapMenuButton();
    EXPECT_FALSE(messagesScreen().slideInMenu());
    EXPECT_FALSE(window->statusBarAppearance().hidden);
    EXPECT_EQ(barFrame(), closed);
}

}  // namespace
