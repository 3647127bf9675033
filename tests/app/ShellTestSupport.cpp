/*
 * Runs the shell's tests against a loopback service emulator, with a delegate launched the way the
 * platform launches one. SetUp starts the emulator and saves the shared app services, the device
 * idiom and the screen size. It then swaps in factories that count inboxes and pre-login roots,
 * record each conversation opening as a FakePages, and give no claim screen. launch points the API
 * at the emulator and installs the delegate. quit drops the delegate and resets shared state, so a
 * later launch reads only what was saved to files. TearDown calls quit before it stops the
 * emulator and puts the saved services and device back.
 */
#include "tests/app/ShellTestSupport.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserCredentials.h"
#include "accounts/settings/ZVSettingsPage.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/SharedState.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/view/Window.h"
#include "tests/ZelvoKit/model/RepositoryTestSupport.h"
#include "toolkit/alerts/ZVAlertButton.h"
#include "toolkit/alerts/ZVAlertView.h"
#include "toolkit/alerts/ZVAlertViewManager.h"
#include "toolkit/dialogs/ZVLabelCell.h"
#include "toolkit/tables/ZVTableView.h"

#include <chrono>

using namespace Qt::StringLiterals;

namespace shelltest {

namespace {

// Longer than any test waits: a poll is answered when records arrive, not when the hold ends.
constexpr std::chrono::milliseconds kPollHold{20000};

}  // namespace

void ShellTest::SetUp() {
    ASSERT_TRUE(emulator.start());
    emulator.setPollHoldLimit(kPollHold);
    // Copied before any factory is replaced; TearDown assigns it back whole, so the next test
    // finds the services as they were.
    savedServices_ = ZVAppServices::shared();
    savedIdiom_ = platform::Application::shared().userInterfaceIdiom();
    savedScreenSize_ = platform::Application::shared().screenSize();
    ZVAppServices& services = ZVAppServices::shared();
    // Captured by value, so the wrappers below call the factories as they stood before this SetUp
    // replaced them.
    const ZVAppServices defaults = savedServices_;
    services.makeInbox = [this, defaults] {
        ++inboxesMade;
        return defaults.inbox();
    };
    services.makePreLoginRoot = [this, defaults] {
        ++preLoginRootsMade;
        return defaults.preLoginRoot();
    };
    // Reads signupFlow at each call, so a test can change the member after SetUp and before the
    // coordinator asks.
    services.inSignupFlow = [this](const auto&) { return signupFlow; };
    // The accounts here have no username: the claim screen would cover the inbox a second after
    // each sign-in.
    services.makeClaimScreen = [](const auto&) -> std::shared_ptr<platform::ViewController> {
        return nullptr;
    };
    services.makeConversationPages = [this](const auto&, const ZVOpenRequest& request,
                                            const auto&) -> std::unique_ptr<ZVConversationPages> {
        // The request is recorded before the fake is made; the fake holds a reference to
        // pagesReset, so its reset() calls are counted in this fixture.
        pagesOpened.push_back(request);
        return std::make_unique<FakePages>(request, pagesReset);
    };
}

void ShellTest::TearDown() {
    // Runs while the emulator is still up, so any work the scheduler runs while quitting can still
    // reach the service.
    quit();
    emulator.stop();
    ZVAppServices::shared() = savedServices_;
    // A test that made the device a tablet or resized its window leaves the next one a phone.
    platform::Application::shared().setUserInterfaceIdiom(savedIdiom_);
    platform::Application::shared().setScreenSize(savedScreenSize_);
}

void ShellTest::launch() {
    delegate_ = std::make_shared<ZVAppDelegate>(ZVAppDelegate::Options{false});
    // Set before launch, so saved accounts that sign in at launch talk to the emulator.
    api().setCustomBaseURL(emulator.baseUrl());
    platform::Application::shared().setDelegate(delegate_);
    platform::Application::shared().launch();
}

void ShellTest::quit() {
    // Without a delegate there is nothing to end, so TearDown may call this after a test has
    // already quit or never launched.
    if (!delegate_) {
        return;
    }
    platform::Application::shared().setDelegate({});
    delegate_.reset();
    // Every process-wide object starts again from the files, as after a relaunch.
    platform::resetSharedState();
    // Reset on both sides of runPending: work left from the old delegate runs once, and nothing it
    // queues carries over into the next launch.
    scheduler().reset();
    scheduler().runPending();
    scheduler().reset();
}

QString ShellTest::account(const QString& email) {
    // An e-mail the emulator already knows returns its id, so tests can call this again just to
    // look the id up.
    if (const auto existing = emulator.account(email)) {
        return existing->accountId;
    }
    return emulator.addAccount(email, QString::fromUtf16(kPassword), email.section(u'@', 0, 0))
        .accountId;
}

std::shared_ptr<ZVRepositorySession> ShellTest::signIn(const QString& email) {
    account(email);
    api().loginWithEmail(email, QString::fromUtf16(kPassword));
    // Both conditions are needed, because the signed-in status alone could come from another
    // account that is already signed in.
    if (!scheduler().runUntil([&] {
            return api().loginStatus() == ZVApi::LoginStatusSignedIn && sessionOf(email);
        })) {
        // A failure is added rather than asserted, so the caller gets null and decides; the API's
        // login error, if any, explains the timeout.
        const ZVErrorPtr& error = api().loginError();
        ADD_FAILURE() << "the sign-in of " << email.toStdString() << " did not end: "
                      << (error ? error->description() : u"no error"_s).toStdString();
        return nullptr;
    }
    return sessionOf(email);
}

std::shared_ptr<ZVRepositorySession> ShellTest::sessionOf(const QString& email) {
    for (const auto& session : api().sessions()) {
        // Sessions without credentials are skipped. The first exact e-mail match is returned, or
        // null if it is not a ZVRepositorySession.
        if (session->credentials() && session->credentials()->email() == email) {
            return std::dynamic_pointer_cast<ZVRepositorySession>(session);
        }
    }
    return nullptr;
}

void ShellTest::tapResetLocalData() {
    const auto touch = [](const platform::View& view) {
        platform::Window* shown = view.window();
        ASSERT_TRUE(shown);
        // The window lays out and draws before the centre is converted to window coordinates
        // (nullptr), so Began and Ended at one point make a tap where the view is drawn now.
        shown->updateNow();
        const QPointF at = view.convertPointTo(view.bounds().center(), nullptr);
        shown->sendTouch(1, platform::TouchPhase::Began, at);
        shown->sendTouch(1, platform::TouchPhase::Ended, at);
    };
    globals().showSettings();
    // One tick lets the settings page be pushed, so back() is that page.
    scheduler().advance(1);
    const auto settings = std::dynamic_pointer_cast<ZVSettingsPage>(
        globals().leftNavigationController()->viewControllers().back());
    ASSERT_TRUE(settings);
    int row = -1;
    // Stops at the first label cell that reads exactly "Reset local data"; row stays -1 when there
    // is none, and the assertion below fails.
    for (int r = 0; r < settings->numberOfRows() && row < 0; ++r) {
        const auto label = std::dynamic_pointer_cast<ZVLabelCell>(settings->cellForRow(r));
        row = label && label->labelText() == u"Reset local data"_s ? r : -1;
    }
    ASSERT_GE(row, 0);
    // Scrolls without animation and forces layout, so the cell exists and is on screen before it
    // is fetched and touched.
    settings->tableView()->scrollToRowAtIndexPath(
        {0, row}, platform::TableView::ScrollPosition::Middle, false);
    globals().window()->layoutIfNeeded();
    const auto cell = settings->cellForRow(row);
    ASSERT_TRUE(cell);
    touch(*cell);
    scheduler().advance(1);
    const auto card = ZVAlertViewManager::alertViewManager().currentAlertView();
    ASSERT_TRUE(card) << "no card asks to reset";
    // The title's index in buttons() picks the view at the same index in buttonViews().
    const auto reset = card->buttons().indexOf(u"Reset"_s);
    ASSERT_GE(reset, 0);
    touch(*card->buttonViews()[static_cast<std::size_t>(reset)]);
}

bool ShellTest::waitForStreamEnd(const std::shared_ptr<ZVRepositorySession>& session) {
    return modeltest::waitForStreamEnd(emulator, session);
}

}  // namespace shelltest
