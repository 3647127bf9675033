/*
 * Tests the settings page as the shell opens it: its rows and their grouping, the screen each row
 * leads to, the sign-out and reset confirmations with their effects, and its DONE button when
 * presented. The fixture opens the page through the shell and replaces the system URL opener with
 * one that records URLs instead. Its tear-down registers the application's screen factories again,
 * undoing any factory a test swapped in. The helpers choose a row by its title and press the
 * sign-out button directly.
 */
#include "accounts/settings/ZVSettingsPage.h"

#include "tests/accounts/settings/SettingsTestSupport.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserCredentials.h"
#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/ZVConversationMembers.h"
#include "accounts/ZVServiceAddresses.h"
#include "accounts/settings/StartUp.h"
#include "accounts/settings/ZVAboutViewController.h"
#include "accounts/settings/ZVAccountProfileViewController.h"
#include "accounts/settings/ZVAccountSettingsViewController.h"
#include "accounts/settings/ZVChangePasswordViewController.h"
#include "accounts/settings/ZVNotificationOptionsViewController.h"
#include "accounts/settings/ZVTechInfoViewController.h"
#include "app/shell/ZVAppURLHandler.h"
#include "platform/ui/controllers/navigation/BarButtonItem.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/standins/CookieStorage.h"
#include "toolkit/dialogs/ZVButtonCell.h"
#include "toolkit/richtext/ZVRichText.h"

#include <QtNetwork/QNetworkCookie>

using namespace Qt::StringLiterals;

namespace settingstest {
namespace {

class SettingsPageTest : public SettingsTest {
protected:
    void SetUp() override {
        SettingsTest::SetUp();
        // Returning true reports each URL as opened; `opened` keeps them in order for the checks.
        ZVAppURLHandler::setSystemOpener([this](const QString& url) {
            opened << url;
            return true;
        });
        // The shell's seam: the switcher's "Settings" row opens the page.
        globals().showSettings();
        settle();
        // If the shell did not leave the settings page on top, every test stops here.
        page = std::dynamic_pointer_cast<ZVSettingsPage>(top());
        ASSERT_TRUE(page);
    }
    void TearDown() override {
        // The factories the application registers.
        ZVStartUpSettings();
        ZVAppURLHandler::setSystemOpener(nullptr);
        page.reset();
        SettingsTest::TearDown();
    }
    void select(const QString& title) {
        // Selects through the page's own row handler rather than a touch, then lets the pushed or
        // presented screen settle.
        page->didSelectRow(rowIndex(*page, title));
        settle();
    }
    void pressSignOut() {
        // Fires the button's action without locating it on screen.
        page->signout()->button()->sendActionsForEvents(platform::Control::TouchUpInside);
        settle();
    }

    std::shared_ptr<ZVSettingsPage> page;
    // URLs handed to the system opener since set-up.
    QStringList opened;
};

// Each group is a header followed by its label rows. A "title=" entry has an empty detail, and the
// last entry is a row that is not a label row.
TEST_F(SettingsPageTest, RowsInThreeGroupsAndASignOutButton) {
    EXPECT_EQ(page->title(), u"Settings"_s);
    EXPECT_EQ(page->session(), session);
    EXPECT_EQ(rowTexts(*page),
              (QStringList{u"# ACCOUNT"_s, u"Your profile="_s, u"Notifications="_s, u"Settings="_s,
                           u"Change password="_s, u"# ZELVO"_s, u"Get support="_s, u"About="_s,
                           u"Rate Zelvo="_s, u"# ADVANCED"_s, u"Technical info="_s,
                           u"Reset local data="_s, u"(cell)"_s}));
    // `begins` and `ends` mark the first and last row of each group; `disclosure` is compared with
    // the row's detail style.
    const struct {
        const char* title;
        bool begins;
        bool ends;
        bool disclosure;
    } cases[] = {
        {"Your profile", true, false, true},      {"Notifications", false, false, true},
        {"Settings", false, false, true},         {"Change password", false, true, true},
        {"Get support", true, false, false},      {"About", false, false, false},
        {"Rate Zelvo", false, true, false},       {"Technical info", true, false, true},
        {"Reset local data", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const auto row = labelRow(*page, QString::fromUtf8(c.title));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->beginsGroup(), c.begins);
        EXPECT_EQ(row->endsGroup(), c.ends);
        EXPECT_EQ(row->detailStyle(), c.disclosure);
    }
    EXPECT_EQ(page->signout()->button()->currentTitle(), u"Sign out"_s);
    // Pushed, the page has no "DONE".
    EXPECT_TRUE(page->navigationItem().rightBarButtonItems().empty());
}

// Each pushed screen is checked for its type, and where the screen exposes one, for the page's
// session. The page is popped back to the top before the next row is chosen.
TEST_F(SettingsPageTest, RowsOpenTheirScreensWithTheSession) {
    const struct {
        const char* title;
        std::function<bool(const std::shared_ptr<platform::ViewController>&)> is;
    } cases[] = {
        {"Your profile",
         [this](const auto& s) {
             const auto profile = std::dynamic_pointer_cast<ZVAccountProfileViewController>(s);
             return profile && profile->session() == session;
         }},
        {"Notifications",
         [](const auto& s) {
             return bool(std::dynamic_pointer_cast<ZVNotificationOptionsViewController>(s));
         }},
        {"Settings",
         [](const auto& s) {
             return bool(std::dynamic_pointer_cast<ZVAccountSettingsViewController>(s));
         }},
        {"Change password",
         [](const auto& s) {
             return bool(std::dynamic_pointer_cast<ZVChangePasswordViewController>(s));
         }},
        {"Technical info",
         [](const auto& s) {
             const auto info = std::dynamic_pointer_cast<ZVTechInfoViewController>(s);
             return info && info->session();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        select(QString::fromUtf8(c.title));
        EXPECT_TRUE(c.is(top()));
        navigation()->popToViewController(page.get(), false);
        settle();
    }

    // A registered factory is given the page's session.
    std::shared_ptr<ZVRepositorySession> given;
    // The replacement factory records the session it is given and returns a plain controller,
    // which is what gets pushed.
    ZVSettingsPage::setScreenFactory(ZVSettingsPage::Screen::AccountProfile,
                                     [&](const std::shared_ptr<ZVRepositorySession>& s) {
                                         given = s;
                                         return platform::ViewController::make();
                                     });
    select(u"Your profile"_s);
    EXPECT_NE(top(), page);
    EXPECT_EQ(given, session);
    navigation()->popToViewController(page.get(), false);
    settle();

    // About is presented, not pushed.
    select(u"About"_s);
    // A presented screen leaves the navigation stack as it was, so the page stays on top.
    EXPECT_TRUE(std::dynamic_pointer_cast<ZVAboutViewController>(page->presentedViewController()));
    EXPECT_EQ(top(), page);
    page->dismissViewController(false);
    settle();

    select(u"Rate Zelvo"_s);
    // Rating only hands the store address to the system opener; nothing is pushed.
    EXPECT_EQ(opened, QStringList{ZVServiceAddresses::shared().store});
    EXPECT_EQ(top(), page);
}

TEST_F(SettingsPageTest, GetSupportLeavesForTheSupportConversation) {
    // The support address gets an account on the service before the row is chosen.
    account(ZVServiceAddresses::shared().support);
    select(u"Get support"_s);
    EXPECT_NE(top(), page);
    // Choosing the row opens conversation pages, which are recorded in `pagesOpened`.
    ASSERT_FALSE(pagesOpened.empty());
    // The one-to-one conversation with the support address, made locally for now.
    const auto support = session->newConversation();
    ASSERT_TRUE(support);
    EXPECT_TRUE(support->sortedMembers()->containsEmail(ZVServiceAddresses::shared().support));
    // The most recently opened pages are for that conversation.
    EXPECT_EQ(pagesOpened.back().conversationId, support->conversationId());
}

TEST_F(SettingsPageTest, SignOutNamesTheAccountOnlyBesideAnother) {
    // With a single account signed in, the confirmation names no address.
    pressSignOut();
    ASSERT_TRUE(card());
    EXPECT_EQ(card()->title(), u"Sign out"_s);
    EXPECT_EQ(card()->message(), u"Are you sure you would like to sign out from Zelvo?"_s);
    ASSERT_TRUE(tapCardButton(u"Cancel"_s));

    // Beside another account the page names its own, in bold: an address holding "&" arrives
    // whole.
    const auto other = signIn(u"ben&co@example.com"_s);
    ASSERT_TRUE(other);
    ASSERT_EQ(api().sessions().size(), 2);
    const auto otherPage = platform::ViewController::make<ZVSettingsPage>(other);
    push(otherPage);
    otherPage->signout()->button()->sendActionsForEvents(platform::Control::TouchUpInside);
    settle();
    ASSERT_TRUE(card());
    EXPECT_EQ(
        card()->message(),
        u"Are you sure you would like to sign out from the account <b>ben&amp;co@example.com</b>?"_s);
    EXPECT_TRUE(card()->textLabel()->attributedText().string().contains(u"ben&co@example.com"_s));
    ASSERT_TRUE(tapCardButton(u"Cancel"_s));
    // calls() first lets everything outstanding be answered, so zero here means cancelling sent no
    // logout at all.
    EXPECT_EQ(calls(u"account/logout"_s), 0);
    EXPECT_EQ(api().sessions().size(), 2);
}

TEST_F(SettingsPageTest, ConfirmedSignOutClosesTheConversationDropsCookiesAndLogsOut) {
    const QString open = emulator.addConversation(u"Plans"_s, {account(shelltest::kAnna)});
    emulator.appendEvent(account(shelltest::kAnna), *emulator.conversationRecord(open));
    ASSERT_TRUE(waitForStreamEnd(session));
    globals().setConversationId(open);
    ASSERT_TRUE(waitUntil([&] { return globals().conversationId() == open; }));
    // Pages are expected to be reset by the sign-out, so the count is taken before it.
    const int resetsBefore = pagesReset;
    // A cookie a page of the service set in the web view.
    QNetworkCookie cookie("visited", "yes");
    cookie.setDomain(api().baseURL().host());
    cookie.setPath(u"/"_s);
    ASSERT_TRUE(platform::CookieStorage::shared()->setCookie(cookie));
    const QString ticket = session->credentials()->ticket();
    const QString token = session->credentials()->cookie();

    pressSignOut();
    ASSERT_TRUE(tapCardButton(u"Sign out"_s));
    // A non-zero status means the service has answered the logout.
    ASSERT_TRUE(waitUntil([&] {
        const auto logout = emulator.lastRequest(u"account/logout"_s);
        return logout && logout->status != 0;
    }));
    // The service ends the sign-in and says so, though the client no longer waits to hear it.
    EXPECT_EQ(emulator.requestCount(u"account/logout"_s), 1);
    EXPECT_EQ(emulator.lastRequest(u"account/logout"_s)->status, 200);
    // The old ticket and cookie no longer resolve to an account on the service.
    EXPECT_FALSE(emulator.accountForCredentials(ticket, token));
    EXPECT_GT(pagesReset, resetsBefore);
    EXPECT_TRUE(globals().conversationId().isEmpty());
    EXPECT_TRUE(platform::CookieStorage::shared()->cookies().isEmpty());
    EXPECT_TRUE(session->hasEnded());
}

// Cancelling leaves the session running and the page on top. Confirming ends the session without a
// logout request, and a new session object for the same account then appears.
TEST_F(SettingsPageTest, ResetAsksThenSignsInAgainWithFreshData) {
    select(u"Reset local data"_s);
    ASSERT_TRUE(card());
    EXPECT_EQ(card()->title(), u"Reset data"_s);
    EXPECT_EQ(
        card()->message(),
        u"This will delete all Zelvo data stored on the device, including downloaded files."_s);
    ASSERT_TRUE(tapCardButton(u"Cancel"_s));
    EXPECT_FALSE(session->hasEnded());
    EXPECT_EQ(top(), page);

    select(u"Reset local data"_s);
    ASSERT_TRUE(tapCardButton(u"Reset"_s));
    EXPECT_TRUE(session->hasEnded());
    EXPECT_EQ(emulator.requestCount(u"account/logout"_s), 0);
    ASSERT_TRUE(waitUntil([&] {
        const auto again = sessionOf(shelltest::kAnna);
        return again && again != session;
    }));
    EXPECT_NE(top(), page);
}

TEST_F(SettingsPageTest, PresentedThePageHasADoneButtonThatClosesIt) {
    // The pushed page is popped first, so that the presented one is the only settings page.
    navigation()->popViewControllerAnimated(false);
    settle();
    auto presented = platform::ViewController::make<ZVSettingsPage>(session);
    // Presented inside its own navigation controller, the page shows a single right-hand item
    // whose custom view is the DONE button.
    auto stack = std::make_shared<platform::NavigationController>(presented);
    top()->presentViewController(stack, false);
    settle();
    const auto& items = presented->navigationItem().rightBarButtonItems();
    ASSERT_EQ(items.size(), 1u);
    const auto done = std::dynamic_pointer_cast<platform::Button>(items.front()->customView());
    ASSERT_TRUE(done);
    EXPECT_EQ(done->currentTitle(), u"DONE"_s);
    done->sendActionsForEvents(platform::Control::TouchUpInside);
    settle();
    // Tapping DONE dismisses the presented stack.
    EXPECT_FALSE(top()->presentedViewController());
}

}  // namespace
}  // namespace settingstest
