/*
 * Tests the username claim screen against the service emulator. A phone fixture pushes the screen
 * over a blank root controller inside a navigation controller. A tablet fixture lets the app shell
 * present it as a card after a sign-in. The phone tests check four things: the suggested name
 * fills the field and stops being observed once another screen covers it; a taken name brings an
 * alert while a free one brings a confirmation page; small screens leave the logo out; the message
 * stays whole above the field and button. The tablet test taps the buttons to the right of the
 * card's first 400 points, in both orientations.
 */
#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "accounts/pages/ZVBorderedTextField.h"
#include "accounts/signin/claim/ZVClaimIdViewController.h"
#include "accounts/signin/claim/ZVClaimView.h"
#include "platform/foundation/Application.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/view/Window.h"
#include "tests/ZelvoKit/model/RepositoryTestSupport.h"
#include "tests/app/ShellTestSupport.h"
#include "toolkit/alerts/ZVAlertView.h"
#include "toolkit/alerts/ZVAlertViewManager.h"
#include "toolkit/richtext/ZVRichText.h"
#include "toolkit/richtext/ZVRichTextLayout.h"

using namespace Qt::StringLiterals;

namespace {

// The claim screen of a signed-in account without a username, pushed in a phone's window.
class ClaimTest : public modeltest::RepositoryTest {
protected:
    // Alerts go through the shared manager, so it is pointed at this fixture's window before any
    // test opens the screen; alert() reads back what it shows.
    void SetUp() override {
        RepositoryTest::SetUp();
        ZVAlertViewManager::alertViewManager().setKeyWindow(window);
    }
    // Clears the shared manager's alert and the window's controllers before the base teardown, so
    // neither an alert nor the claim screen is still attached when the next test begins.
    void TearDown() override {
        ZVAlertViewManager::alertViewManager().setCurrentAlertView(nullptr);
        window->setRootViewController(nullptr);
        RepositoryTest::TearDown();
    }
    // Builds a fresh claim screen for the session and pushes it, unanimated, over an empty root
    // controller, so the stack holds two controllers and popping back is possible. The single
    // scheduler step lets the push and the screen's appearance run before the test inspects it.
    // Each call replaces screen and navigation.
    void open(const std::shared_ptr<ZVRepositorySession>& session) {
        screen = ZVClaimIdViewController::create(session);
        navigation = std::make_shared<platform::NavigationController>(
            std::make_shared<platform::ViewController>());
        window->setRootViewController(navigation);
        navigation->pushViewController(screen, false);
        scheduler().advance(1);
    }
    // The text currently in the claim view's username field.
    QString field() const { return screen->claimView()->idField()->textField()->text(); }
    static std::shared_ptr<ZVAlertView> alert() {
        return ZVAlertViewManager::alertViewManager().currentAlertView();
    }

    // One window per fixture, made when the fixture is constructed, before SetUp registers it with
    // the alert manager.
    std::shared_ptr<platform::Window> window = platform::Window::make();
    std::shared_ptr<platform::NavigationController> navigation;
    std::shared_ptr<ZVClaimIdViewController> screen;
};

TEST_F(ClaimTest, TheSuggestionFillsTheFieldUntilTheScreenFirstGoes) {
    const auto session = signIn(u"dora@example.com"_s);
    // The suggestion is held until the user has typed: an answer that came while the screen
    // opened would be typed over.
    emulator.injectFault(u"zelvo_address/suggest"_s,
                         zvemu::Fault::answerHeld(zvemu::ServiceEmulator::kMaxHold));
    open(session);
    const auto view = screen->claimView();
    EXPECT_EQ(view->title(), u"Claim your username"_s);
    EXPECT_EQ(screen->title(), u"Claim your username"_s);
    EXPECT_EQ(view->idField()->infoText(), u"@127.0.0.1"_s);
    EXPECT_TRUE(view->claimButton()->isEnabled()) << "nothing checks it before an edit";
    // The suggestion arrives after the user typed: it wins.
    view->idField()->textField()->setText(u"typed"_s);
    EXPECT_EQ(field(), u"typed"_s);
    // The hold may begin only after the call arrived: released until the answer is in.
    ASSERT_TRUE(scheduler().runUntil([&] {
        emulator.releaseHeld();
        return field() == u"dora"_s;
    }));
    // Only one suggest request went out, even though the hold was released on every pass of the
    // loop above.
    EXPECT_EQ(emulator.requestCount(u"zelvo_address/suggest"_s), 1);
    EXPECT_TRUE(screen->observesSuggestions());

    // Covering the screen with another controller stops its observing of suggestions; popping back
    // to it must not start that again.
    navigation->pushViewController(std::make_shared<platform::ViewController>(), false);
    scheduler().advance(1);
    EXPECT_FALSE(screen->observesSuggestions());
    navigation->popViewControllerAnimated(false);
    scheduler().advance(1);
    EXPECT_FALSE(screen->observesSuggestions()) << "not resumed";
}

TEST_F(ClaimTest, ATakenNameIsRefusedAndAFreeOneConfirmedOnceWhateverTheTaps) {
    signIn(u"eve@example.com"_s);
    const auto session = signIn(u"dora@example.com"_s);
    // Eve owns the name "taken" in the emulator, so Dora's claim of it is refused by the service.
    emulator.updateAccount(accountId(u"eve@example.com"_s),
                           [](zvemu::Account& eve) { eve.zelvoAddress = u"taken"_s; });
    open(session);
    // Waits for Dora's suggestion to land first, so it cannot replace the text typed next.
    ASSERT_TRUE(scheduler().runUntil([&] { return field() == u"dora"_s; }));
    const auto view = screen->claimView();
    view->idField()->textField()->setText(u"taken"_s);
    view->claimButton()->sendActionsForEvents(platform::Control::TouchUpInside);
    // The button turns off on the first tap; the second tap, made while it is off, must not send
    // another add request, which the count below checks.
    EXPECT_FALSE(view->claimButton()->isEnabled());
    view->claimButton()->sendActionsForEvents(platform::Control::TouchUpInside);
    ASSERT_TRUE(scheduler().runUntil([&] { return view->claimButton()->isEnabled(); }));
    EXPECT_EQ(emulator.requestCount(u"zelvo_address/add"_s), 1) << "one claim for two taps";
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), u"Failed to claim Username"_s);
    EXPECT_EQ(alert()->message(), u"Sorry, this username is not available"_s);
    EXPECT_TRUE(view->claimButton()->isEnabled());
    // Dismisses the alert, so the later check that no alert shows concerns only the second claim.
    ZVAlertViewManager::alertViewManager().setCurrentAlertView(nullptr);

    view->idField()->textField()->setText(u"dora.k"_s);
    view->claimButton()->sendActionsForEvents(platform::Control::TouchUpInside);
    // The confirmation is the screen's secondary page; one more step lets it settle before its
    // contents are read.
    ASSERT_TRUE(scheduler().runUntil([&] { return screen->secondaryPage() != nullptr; }));
    scheduler().advance(1);
    EXPECT_EQ(emulator.lastRequest(u"zelvo_address/add"_s)->body.value(u"zelvo_address"_s),
              u"dora.k"_s);
    EXPECT_FALSE(alert());
    const auto confirmation = screen->secondaryPage();
    ASSERT_TRUE(confirmation);
    EXPECT_EQ(confirmation->title(), u"Claim your username"_s);
    // Part 1 of the confirmation is its rich-text message, which spells out the name just claimed.
    const auto message = std::dynamic_pointer_cast<ZVRichText>(confirmation->parts().at(1));
    ASSERT_TRUE(message);
    EXPECT_EQ(message->attributedText().string(),
              u"Hooray!\n\nYour Username is dora.k\n\nOthers can reach you now with it\nin Zelvo "
              u"and via-email."_s);
    const auto done = confirmation->actionButton();
    EXPECT_EQ(done->currentTitle(), u"GOT IT"_s);
    done->sendActionsForEvents(platform::Control::TouchUpInside);
    scheduler().advance(1);
    // GOT IT pops the claim screen, leaving only the empty root controller that open() pushed.
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
}

TEST_F(ClaimTest, ASmallScreenLeavesTheLogoOutAndStartsTheMessageWithAnEmptyLine) {
    const auto session = signIn(u"dora@example.com"_s);
    // Each height is compared with ZVClaimView::kSmallScreenHeight, and the side it falls on picks
    // the expected layout. Below the constant, the parts begin with the message, which starts with
    // an empty line. Otherwise an image view comes first and the message sits at index 1.
    for (const qreal height : {568.0, 667.0}) {
        SCOPED_TRACE(height);
        platform::Application::shared().setScreenSize(QSizeF(320, height));
        // Each pass reopens the screen, so it is built at the newly set screen size.
        open(session);
        const auto parts = screen->claimView()->parts();
        const bool small = height < ZVClaimView::kSmallScreenHeight;
        EXPECT_EQ(std::dynamic_pointer_cast<platform::ImageView>(parts.front()) != nullptr, !small);
        const auto message = std::dynamic_pointer_cast<ZVRichText>(parts.at(small ? 0 : 1));
        ASSERT_TRUE(message);
        EXPECT_EQ(message->attributedText().string().startsWith(u"\nWelcome!"_s), small);
        EXPECT_TRUE(message->attributedText().string().contains(u"Please choose your username"_s));
    }
}

// The page is built before it has a width: placed in the window, the message is measured again,
// whole, and the field and the button sit under it on the screen.
TEST_F(ClaimTest, TheFieldAndTheButtonSitUnderTheWholeMessageOnScreen) {
    open(signIn(u"dora@example.com"_s));
    const auto view = screen->claimView();
    // Subview 2 of the claim view is expected to be the message; the cast fails the test if the
    // order differs.
    const auto message = std::dynamic_pointer_cast<ZVRichText>(view->subviews()[2]);
    ASSERT_TRUE(message);
    const qreal screenHeight = window->bounds().height();
    // All three frames are converted to window coordinates (a nullptr target), so they can be
    // compared with each other and with the window's height.
    const QRectF text = message->convertRectTo(message->bounds(), nullptr);
    const QRectF field = view->idField()->convertRectTo(view->idField()->bounds(), nullptr);
    const QRectF button =
        view->claimButton()->convertRectTo(view->claimButton()->bounds(), nullptr);
    EXPECT_GE(text.height(),
              ZVRichTextLayout::heightForText(message->attributedText(), text.width()))
        << "no line of the message is cut";
    EXPECT_GE(field.top(), text.bottom());
    EXPECT_GT(button.top(), field.bottom());
    EXPECT_LT(button.bottom(), screenHeight);
}

// On a tablet the coordinator offers the claim a moment after the sign-in, as a card over the
// split view, in portrait and in landscape.
class ClaimTabletTest : public shelltest::ShellTest, public ::testing::WithParamInterface<QSizeF> {
protected:
    // The tablet idiom and the parameter's size are set before launch. makeClaimScreen is replaced
    // so that the coordinator builds a real claim controller for the signed-in session.
    void SetUp() override {
        ShellTest::SetUp();
        shelltest::app().setUserInterfaceIdiom(platform::UserInterfaceIdiom::Pad);
        shelltest::app().setScreenSize(GetParam());
        ZVAppServices::shared().makeClaimScreen = [](const auto& session) {
            return std::shared_ptr<platform::ViewController>(
                ZVClaimIdViewController::create(session));
        };
    }
};

// Its buttons answer a click wherever they are drawn, right of the card's first 400 points too.
TEST_P(ClaimTabletTest, TheButtonAnswersAcrossTheWidthItIsDrawn) {
    launch();
    const auto anna = signIn(shelltest::kAnna);
    ASSERT_TRUE(anna);
    std::shared_ptr<ZVClaimIdViewController> claim;
    constexpr int kSteps = 20;
    constexpr int kSliceMs = 100;
    // The claim shows only after ZVGlobals::kClaimDelay, so the clock is stepped, with kSteps and
    // kSliceMs, until the left navigation controller presents a claim controller.
    ASSERT_TRUE(modeltest::stepClockUntil(
        [&] {
            const auto left = globals().leftNavigationController();
            claim = std::dynamic_pointer_cast<ZVClaimIdViewController>(
                left ? left->presentedViewController() : nullptr);
            return claim != nullptr;
        },
        ZVGlobals::kClaimDelay, kSteps, kSliceMs));
    // The suggested name is in: the claim asks for it.
    const auto& field = *claim->claimView()->idField()->textField();
    // Waits for the suggested name to reach the field, so the claim below sends a non-empty name.
    ASSERT_TRUE(modeltest::runQueueUntil([&] { return !field.text().isEmpty(); }));
    scheduler().advance(1);
    const auto window = globals().window();
    // Forces layout, so the frames read next are the ones actually drawn.
    window->updateNow();

    const auto& button = claim->claimView()->claimButton();
    const QRectF drawn = button->convertRectTo(button->bounds(), nullptr);
    constexpr qreal kCardWidth = 400;
    ASSERT_GT(drawn.right(), kCardWidth + 20) << "drawn across the window";
    // The touch point lies halfway between the card's 400-point mark and the button's right edge.
    // With a right edge at 700 it is x = 550, so only a button laid out past 400 points can
    // receive it.
    const QPointF at((kCardWidth + drawn.right()) / 2, drawn.center().y());
    window->sendTouch(1, platform::TouchPhase::Began, at);
    window->sendTouch(1, platform::TouchPhase::Ended, at);
    EXPECT_FALSE(button->isEnabled()) << "the claim runs";
    ASSERT_TRUE(modeltest::runQueueUntil([&] { return claim->secondaryPage() != nullptr; }));
    // The name sent is exactly the one the field holds, which is the untouched suggestion.
    EXPECT_EQ(emulator.lastRequest(u"zelvo_address/add"_s)->body.value(u"zelvo_address"_s),
              field.text());

    // The confirmation's GOT IT, clicked as far right, closes the card.
    scheduler().advance(1);
    window->updateNow();
    const auto& done = claim->secondaryPage()->actionButton();
    ASSERT_TRUE(done);
    const QRectF doneDrawn = done->convertRectTo(done->bounds(), nullptr);
    ASSERT_GT(doneDrawn.right(), kCardWidth + 20);
    // Same rule as for the claim button: halfway between the 400-point mark and GOT IT's right
    // edge.
    const QPointF doneAt((kCardWidth + doneDrawn.right()) / 2, doneDrawn.center().y());
    window->sendTouch(1, platform::TouchPhase::Began, doneAt);
    window->sendTouch(1, platform::TouchPhase::Ended, doneAt);
    scheduler().advance(1);
    // Closing the card leaves the left navigation controller presenting nothing.
    EXPECT_FALSE(globals().leftNavigationController()->presentedViewController());
}

// Each tablet test runs once in portrait (768×1024) and once in landscape (1024×768).
INSTANTIATE_TEST_SUITE_P(PortraitAndLandscape, ClaimTabletTest,
                         ::testing::Values(QSizeF(768, 1024), QSizeF(1024, 768)));

}  // namespace
