/*
 * Drives ZVViewController through TestScreen, mostly on a ScreenStage whose coordinator records
 * requests, insets and status bar placements. It checks the bar buttons, edit mode, appearance
 * hooks, keyboard tracking, back navigation and turning. Bar contents are compared as lists of
 * names built by the helpers below, so a failing check prints readable names rather than pointers.
 * Tests that push, pop, open menus or turn call stage.settle() before checking. The turn test
 * shows that a status bar placement arrives only after that call.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/controllers/InterfaceOrientation.h"
#include "platform/ui/controllers/WindowControllers.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/standins/input/Keyboard.h"
#include "platform/ui/table/TableView.h"
#include "tests/toolkit/screens/ScreenStage.h"
#include "toolkit/alerts/ZVAlertView.h"
#include "toolkit/alerts/ZVAlertViewManager.h"

#include <gtest/gtest.h>

using platform::BarButtonItem;

namespace {

// Names an item for comparison. A fixed space is named by its width, so the close layout's spacer
// reads "spacer -10". The screen's current right button reads "menu" or "close" according to
// showMenuButton(). Any other item reads as its title. The right button is matched by pointer, so
// an item that is no longer rightButton() reads by its title instead.
QString nameOf(const std::shared_ptr<BarButtonItem>& item, const ZVViewController& screen) {
    if (item->kind() == BarButtonItem::Kind::FixedSpace) {
        return QStringLiteral("spacer %1").arg(item->width());
    }
    if (item == screen.rightButton()) {
        return screen.showMenuButton() ? QStringLiteral("menu") : QStringLiteral("close");
    }
    return item->title();
}

// Names the right items in the order the navigation item lists them.
QStringList rightItems(ZVViewController& screen) {
    QStringList names;
    for (const auto& item : screen.navigationItem().rightBarButtonItems()) {
        names << nameOf(item, screen);
    }
    return names;
}

// Same as rightItems for the left side; an empty list means there are no left buttons.
QStringList leftItems(ZVViewController& screen) {
    QStringList names;
    for (const auto& item : screen.navigationItem().leftBarButtonItems()) {
        names << nameOf(item, screen);
    }
    return names;
}

}  // namespace

// The menu and close buttons share one slot; each setter leaves the bar showing exactly the
// current choice, and repeating a choice builds nothing new.
TEST(ZVViewControllerTest, MenuAndCloseButtonsShareTheRightSlot) {
    ScreenStage stage;
    auto screen = std::make_shared<TestScreen>();
    // Each step applies one setter and gives the full right-hand list afterwards. MenuOn gives
    // ["menu"], and switching to CloseOn puts a -10 spacer before close. CloseOff drops close but
    // leaves the spacer, and the final MenuOff, with no menu shown, changes nothing.
    enum Op { MenuOn, MenuOff, CloseOn, CloseOff };
    const struct {
        Op op;
        QStringList items;
        bool sameButton;  // the right button is the one the previous step left
    } steps[] = {
        {MenuOn, {"menu"}, false},
        {MenuOn, {"menu"}, true},
        {CloseOn, {"spacer -10", "close"}, false},
        {CloseOn, {"spacer -10", "close"}, true},
        {MenuOn, {"menu"}, false},
        {CloseOn, {"spacer -10", "close"}, false},
        {CloseOff, {"spacer -10"}, false},
        {CloseOff, {"spacer -10"}, true},
        {MenuOff, {"spacer -10"}, true},
    };
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        // Captured before the setter, so that repeat steps can check by pointer that neither the
        // right button nor the spacer was rebuilt.
        const auto before = screen->rightButton();
        const auto spacerBefore = screen->spacer();
        switch (steps[i].op) {
            case MenuOn:
                screen->setShowMenuButton(true);
                break;
            case MenuOff:
                screen->setShowMenuButton(false);
                break;
            case CloseOn:
                screen->setShowCloseButton(true);
                break;
            case CloseOff:
                screen->setShowCloseButton(false);
                break;
        }
        EXPECT_EQ(rightItems(*screen), steps[i].items) << "step " << i;
        // Steps that switch to the other button or hide it make no identity claim, so only repeats
        // are compared by pointer.
        if (steps[i].sameButton) {
            EXPECT_EQ(screen->rightButton(), before) << "step " << i;
            EXPECT_EQ(screen->spacer(), spacerBefore) << "step " << i;
        }
    }
}

TEST(ZVViewControllerTest, ButtonsActOnTheScreenAndTheCoordinator) {
    ScreenStage stage;
    // withMenus gives the screen a right slide-in menu, which the menu button opens.
    auto screen = stage.show(TestScreen::withMenus({ZVMenuSide::Right}));
    screen->setShowMenuButton(true);
    EXPECT_EQ(screen->rightButton()->accessibilityLabel(), "Conversation menu");
    // Triggering runs the button's action as a tap would; slideInMenu() then holds the very menu
    // object the screen was built with.
    screen->rightButton()->trigger();
    EXPECT_EQ(screen->slideInMenu(), screen->menus[ZVMenuSide::Right]);

    // Close takes over the menu button's slot, so rightButton() now returns the close button.
    screen->setShowCloseButton(true);
    stage.coordinator->openConversation = "c1";
    screen->rightButton()->trigger();
    // With conversation c1 open, close sends exactly one request to the coordinator, and that
    // request carries an empty string.
    EXPECT_EQ(stage.coordinator->conversationRequests, QStringList{QString()});
}

// Entering edit mode, and leaving it by Done or by Cancel, each announce the change; leaving it
// puts the screen's own buttons back.
TEST(ZVViewControllerTest, EditModeSwapsTheButtonsAndAnnouncesEveryChange) {
    ScreenStage stage;
    auto screen = stage.show(std::make_shared<TestScreen>());
    screen->setShowCloseButton(true);
    std::vector<bool> heard;
    // Registered with the screen as the notification's object. The handler casts the object to a
    // ZVViewController shared pointer, checks that it is this screen, and records the editing
    // state at the moment of posting.
    auto observation = platform::NotificationCenter::defaultCenter().addObserverForName(
        ZVViewController::kEditingChangedNotification, screen.get(),
        [&](const platform::Notification& n) {
            const auto object = std::any_cast<std::shared_ptr<ZVViewController>>(n.object);
            EXPECT_EQ(object, screen);
            heard.push_back(object->isEditing());
        });

    // Each pass enters edit mode and leaves it by one of the two buttons, so the four recorded
    // states come as true, false, twice over.
    for (const QString& button : {QStringLiteral("Done"), QStringLiteral("Cancel")}) {
        // While editing, Cancel is the only left item and a Done-styled Done is the only right
        // item; the spacer and close button are off the bar.
        screen->setEditing(true, false);
        EXPECT_EQ(leftItems(*screen), QStringList{"Cancel"});
        EXPECT_EQ(rightItems(*screen), QStringList{"Done"});
        EXPECT_EQ(screen->navigationItem().rightBarButtonItem()->style(),
                  BarButtonItem::Style::Done);
        const auto item = button == "Done" ? screen->navigationItem().rightBarButtonItem()
                                           : screen->navigationItem().leftBarButtonItem();
        // Either button ends editing. Afterwards the left side is empty, and the right side is
        // back to the spacer and close button set before editing.
        item->trigger();
        EXPECT_FALSE(screen->isEditing()) << qPrintable(button);
        EXPECT_TRUE(leftItems(*screen).isEmpty());
        EXPECT_EQ(rightItems(*screen), (QStringList{"spacer -10", "close"}));
    }
    EXPECT_EQ(heard, (std::vector<bool>{true, false, true, false}));
}

TEST(ZVViewControllerTest, AppearanceTakesTheInsetAttachesTheSwipeAndHoldsTheFirstTable) {
    ScreenStage stage;
    stage.coordinator->inset = 30;
    auto screen = std::make_shared<TestScreen>();
    auto first = std::make_shared<platform::TableView>();
    auto second = std::make_shared<platform::TableView>();
    // A plain view comes first, so "first table" means the first TableView among the subviews, not
    // the first subview.
    screen->view()->addSubview(platform::View::make());
    screen->view()->addSubview(first);
    screen->view()->addSubview(second);
    stage.show(screen);

    // insets gets one value per appearance; show() brings the first, taken from the coordinator's
    // inset of 30.
    EXPECT_EQ(screen->insets, std::vector<qreal>{30});
    const auto& swipe = screen->swipeGestureRecognizer();
    EXPECT_EQ(swipe->view(), screen->view().get());
    EXPECT_EQ(swipe->viewController(), screen);
    // Without a target of its own the screen goes back on a swipe.
    ASSERT_NE(swipe->target(), nullptr);
    EXPECT_EQ(swipe->target()->menuForSide(ZVMenuSide::Right), nullptr);
    // Only the first table's pan waits for the swipe to fail; the second table's pan does not
    // wait.
    EXPECT_TRUE(first->panGestureRecognizer().requiresFailureOf(*swipe));
    EXPECT_FALSE(second->panGestureRecognizer().requiresFailureOf(*swipe));

    // Each appearance takes the inset of the moment.
    stage.coordinator->inset = 0;
    // Pushing a screen over this one and popping it makes this screen appear again, which appends
    // the current inset 0 after the earlier 30.
    stage.left().pushViewController(std::make_shared<TestScreen>(), false);
    stage.settle();
    stage.left().popViewControllerAnimated(false);
    stage.settle();
    EXPECT_EQ(screen->insets, (std::vector<qreal>{30, 0}));
}

TEST(ZVViewControllerTest, ScreenWithoutCoordinatorOrViewCopes) {
    auto screen = std::make_shared<TestScreen>();
    // With no stage there is no window and no coordinator. The size is an empty QSizeF, the
    // navigation calls must complete, and updateBackButton leaves the left side empty.
    EXPECT_EQ(screen->screenSize(), QSizeF());
    screen->navigateToInbox();
    screen->navigateBack();
    screen->updateBackButton();
    EXPECT_TRUE(screen->navigationItem().leftBarButtonItems().empty());
    // No window to show a menu in: it is still the screen's, and nothing breaks.
    auto withMenu = TestScreen::withMenus({ZVMenuSide::Right});
    withMenu->showRightMenu();
    EXPECT_EQ(withMenu->slideInMenu(), withMenu->menus[ZVMenuSide::Right]);
    EXPECT_EQ(withMenu->slideInMenu()->superview(), nullptr);
}

// The keyboard's height is how much of the view it covers: never more than the keyboard, never
// below zero when it sits under the view.
TEST(ZVViewControllerTest, KeyboardHeightIsTheOverlapWithTheView) {
    ScreenStage stage;
    auto screen = stage.show(std::make_shared<TestScreen>());
    // The screen sits under the bar: y 64 to 667 in the window.
    ASSERT_EQ(screen->view()->convertRectTo(screen->view()->bounds(), nullptr),
              QRectF(0, 64, 375, 603));
    // Posts a keyboard notification with no sender, carrying the keyboard's end frame in window
    // coordinates under FrameEndUserInfoKey.
    const auto post = [](QLatin1StringView name, QRectF end) {
        platform::NotificationCenter::defaultCenter().postNotificationName(
            QString(name), nullptr, {}, {{QString(platform::Keyboard::FrameEndUserInfoKey), end}});
    };
    // Height is the overlap of the keyboard's end frame with the view's window span of 64 to 667.
    // A top of 451 gives 667 - 451 = 216, the whole keyboard; 551 gives 116; and 700 lies below
    // the view, giving 0. A hide notification gives 0 whatever the frame.
    const struct {
        QLatin1StringView notification;
        QRectF end;
        qreal height;
    } cases[] = {
        {platform::Keyboard::WillShowNotification, {0, 451, 375, 216}, 216},
        {platform::Keyboard::WillChangeFrameNotification, {0, 551, 375, 216}, 116},
        {platform::Keyboard::WillChangeFrameNotification, {0, 700, 375, 216}, 0},
        {platform::Keyboard::WillShowNotification, {0, 451, 375, 216}, 216},
        {platform::Keyboard::WillHideNotification, {0, 451, 375, 216}, 0},
    };
    for (const auto& c : cases) {
        post(c.notification, c.end);
        EXPECT_EQ(screen->keyboardHeight(), c.height) << c.end.y();
    }

    // Off the screen, and after it is retired, the keyboard is not followed.
    post(platform::Keyboard::WillShowNotification, {0, 451, 375, 216});
    // Pushing another screen takes this one off display, so the hide posted next is ignored and
    // the height stays 216.
    stage.left().pushViewController(std::make_shared<TestScreen>(), false);
    stage.settle();
    post(platform::Keyboard::WillHideNotification, {0, 451, 375, 216});
    EXPECT_EQ(screen->keyboardHeight(), 216);
    stage.left().popViewControllerAnimated(false);
    stage.settle();
    // After the pop the screen shows again, but releaseObservers() has unsubscribed it, so a later
    // hide still changes nothing.
    screen->releaseObservers();
    post(platform::Keyboard::WillHideNotification, {0, 451, 375, 216});
    EXPECT_EQ(screen->keyboardHeight(), 216);
}

// Back from the conversation's first screen closes the conversation; anywhere else it pops.
TEST(ZVViewControllerTest, NavigateBackClosesTheConversationOnlyFromItsFirstScreen) {
    // depth counts the stage's screens including its root: the loop shows depth - 1 TestScreens,
    // and top is the last one shown.
    const struct {
        int depth;
        QString conversation;
        bool closes;
    } cases[] = {
        {2, "c1", true},
        {2, "", false},
        {3, "c1", false},
    };
    for (const auto& c : cases) {
        ScreenStage stage;
        stage.coordinator->openConversation = c.conversation;
        std::shared_ptr<TestScreen> top;
        for (int i = 1; i < c.depth; ++i) {
            top = stage.show(std::make_shared<TestScreen>());
        }
        // With c1 open and top second on the stack, back becomes one close request and the stack
        // stays at 2. With no open conversation, or from the third level, back pops one screen
        // instead.
        top->navigateBack();
        stage.settle();
        EXPECT_EQ(stage.coordinator->conversationRequests.size(), c.closes ? 1 : 0) << c.depth;
        EXPECT_EQ(stage.depth(), static_cast<std::size_t>(c.closes ? c.depth : c.depth - 1));
    }
}

// On a phone the screen may not turn while an alert card shows; a tablet turns as ever. A turn
// places the status bar again once it has ended.
TEST(ZVViewControllerTest, TurnsPlaceTheStatusBarAndAPhoneStaysUprightUnderAnAlert) {
    for (const auto& profile :
         {platform::DeviceProfile::phone(), platform::DeviceProfile::tablet()}) {
        // Both idioms run the same script; only whether the first turn is refused differs.
        const bool phone = profile.idiom == platform::DeviceProfile::Idiom::Phone;
        ScreenStage stage(profile);
        stage.show(std::make_shared<TestScreen>());
        // The alert manager is pointed at the stage's window so that the alert card shows there.
        ZVAlertViewManager::alertViewManager().setKeyWindow(stage.coordinator->shownWindow);
        ZVAlertView::showMessage("Message", "Title");
        stage.settle();
        ASSERT_TRUE(ZVAlertView::alertViewShowing());
        // rotateWindow reports whether the turn happened: false on the phone under the alert, true
        // on the tablet.
        EXPECT_EQ(
            platform::rotateWindow(stage.window(), platform::InterfaceOrientation::LandscapeLeft),
            !phone);
        ZVAlertViewManager::alertViewManager().dismissAlert();
        stage.settle();
        // Placements are counted from here, after the alert is gone, so that only the next turn's
        // placement is measured.
        const int placements = stage.coordinator->statusViewPlacements;

        // The phone has not turned yet, so it turns to LandscapeLeft now. The tablet already did,
        // so it turns back to Portrait. With no alert showing, either turn is allowed.
        ASSERT_TRUE(platform::rotateWindow(stage.window(),
                                           phone ? platform::InterfaceOrientation::LandscapeLeft
                                                 : platform::InterfaceOrientation::Portrait));
        // No new placement appears until settle() runs the turn's pending work; then exactly one
        // appears.
        EXPECT_EQ(stage.coordinator->statusViewPlacements, placements);
        stage.settle();
        EXPECT_EQ(stage.coordinator->statusViewPlacements, placements + 1);
    }
}

TEST(ZVViewControllerTest, TabletShowsTheDisplayModeButtonOnTheLeft) {
    ScreenStage stage(platform::DeviceProfile::tablet());
    auto screen = stage.show(std::make_shared<TestScreen>());
    // On a tablet the left slot takes the coordinator's display mode item, the same object by
    // pointer.
    screen->updateBackButton();
    EXPECT_EQ(screen->leftButton(), stage.coordinator->modeItem);
    EXPECT_EQ(screen->navigationItem().leftBarButtonItem(), stage.coordinator->modeItem);

    ScreenStage phone;
    auto phoneScreen = phone.show(std::make_shared<TestScreen>());
    // The default stage is a phone, where no left button is set.
    phoneScreen->updateBackButton();
    EXPECT_EQ(phoneScreen->leftButton(), nullptr);
}

// The tablet's left button as a view of its own goes back when tapped, and lights up while the
// left menu shows.
TEST(ZVViewControllerTest, CustomLeftButtonGoesBackAndShowsTheOpenMenu) {
    ScreenStage stage(platform::DeviceProfile::tablet());
    auto button = std::make_shared<platform::Button>();
    // The mode item wraps a Button as its custom view, so highlight and taps can be checked on
    // that control.
    stage.coordinator->modeItem = BarButtonItem::withCustomView(button);
    auto screen = TestScreen::withMenus({ZVMenuSide::Left});
    screen->updateBackButton();
    stage.show(screen);

    // showLeftMenu toggles. The first call opens the left menu and lights the button, and the
    // second closes it and clears the highlight.
    screen->showLeftMenu();
    stage.settle();
    EXPECT_TRUE(button->isHighlighted());
    screen->showLeftMenu();
    stage.settle();
    EXPECT_FALSE(button->isHighlighted());

    // A tap on the custom view goes back. This screen is the only one above the root and no
    // conversation is open, so the stage is left at depth 1.
    button->sendActionsForEvents(platform::Control::TouchUpInside);
    stage.settle();
    EXPECT_EQ(stage.depth(), 1u);
}
