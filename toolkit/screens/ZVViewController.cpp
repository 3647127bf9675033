/*
 * Base class for the app's screens, adding shared behaviour on top of the platform view
 * controller. It manages the navigation bar: a back button without a title, a menu or close button
 * on the right, the tablet display-mode button on the left, and Cancel and Done while editing,
 * with the previous left items saved and restored afterwards. A swipe gesture recognizer and its
 * target open side slide-in menus. Keyboard observers are live from viewWillAppear to
 * viewWillDisappear and record the keyboard's overlap. Bar button actions come from bind, which
 * guards the call with a weak reference to alive_ so buttons can be created before the screen has
 * a shared owner.
 */
#include "toolkit/screens/ZVViewController.h"

#include "ZelvoKit/support/tracking/ZVEventTracker.h"
#include "platform/foundation/Scheduler.h"
#include "platform/ui/animation/ViewAnimation.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/resources/Images.h"
#include "platform/ui/standins/input/Keyboard.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/view/Control.h"
#include "platform/ui/view/Window.h"
#include "toolkit/alerts/ZVAlertView.h"
#include "toolkit/menus/ZVSlideInMenu.h"
#include "toolkit/screens/ZVDefaultSwipeTarget.h"
#include "toolkit/screens/ZVScreenCoordinator.h"
#include "toolkit/screens/ZVSwipeGestureRecognizer.h"

#include <algorithm>
#include <utility>

using platform::BarButtonItem;
using platform::Keyboard;

// setEditing posts this on every call, with the screen as sender.
const QString ZVViewController::kEditingChangedNotification =
    QStringLiteral("ZVViewControllerEditingChangedNotification");

namespace {

const QString kMenuImage = QStringLiteral("icon-menu-burger");
const QString kCloseImage = QStringLiteral("icon-close-white");
// The screens at the foot of a stack that carry the display-mode button.
constexpr std::ptrdiff_t kDisplayModeButtonDepth = 2;

// Whether two references name the same object, without comparing addresses.
template <typename A, typename B>
bool sameObject(const std::shared_ptr<A>& a, const std::shared_ptr<B>& b) {
    // A null on either side gives false.
    return a && b && !a.owner_before(b) && !b.owner_before(a);
}

}  // namespace

ZVViewController::ZVViewController()
    : swipeGestureRecognizer_(std::make_shared<ZVSwipeGestureRecognizer>()) {
    // Pushed screens show a back arrow without a title.
    navigationItem().setBackBarButtonItem(
        BarButtonItem::withTitle(QString(), BarButtonItem::Style::Plain, {}));
    setEdgesForExtendedLayout(EdgeNone);
}

ZVViewController::~ZVViewController() = default;

std::weak_ptr<ZVViewController> ZVViewController::weakSelf() {
    // Returns an empty pointer while no shared owner exists yet, for example during construction.
    return std::static_pointer_cast<ZVViewController>(weak_from_this().lock());
}

BarButtonItem::Action ZVViewController::bind(void (ZVViewController::*operation)()) {
    // Screens set their buttons up in their constructors, before a shared owner exists.
    return [alive = std::weak_ptr<bool>(alive_), this, operation](BarButtonItem&) {
        // Once the screen is gone the token is expired and the button does nothing. The call
        // through the member pointer still dispatches to subclass overrides.
        if (!alive.expired()) {
            (this->*operation)();
        }
    };
}

// Uses the screen's own window first, then the coordinator's; before either exists, the phone
// idiom is assumed.
platform::DeviceProfile::Idiom ZVViewController::idiom() const {
    if (const platform::Window* w = window()) {
        return w->profile().idiom;
    }
    if (const auto w = ZVScreenCoordinator::shared().window()) {
        return w->profile().idiom;
    }
    return platform::DeviceProfile::Idiom::Phone;
}

// --- hooks ---

void ZVViewController::setTopInset(qreal) {}

void ZVViewController::keyboardWillShow(const platform::Notification& notification) {
    // This is the overlap height clipped to the view, which is 0 when the view is not loaded or
    // the keyboard lies below it.
    keyboardHeight_ = extractKeyboardSizeFromNotification(notification).height();
}

void ZVViewController::keyboardWillChangeFrame(const platform::Notification& notification) {
    // A frame change is measured exactly like a show.
    keyboardWillShow(notification);
}

void ZVViewController::keyboardWillHide(const platform::Notification&) {
    keyboardHeight_ = 0;
}

void ZVViewController::commitEdit() {
    // Does the same as cancelEdit here: both leave editing mode with animation.
    setEditing(false, true);
}

void ZVViewController::cancelEdit() {
    setEditing(false, true);
}

void ZVViewController::releaseObservers() {
    // Removes the keyboard observers.
    setKeyboardObservers(false);
}

void ZVViewController::navigateBack() {
    platform::NavigationController* navigation = navigationController();
    // A screen outside a navigation stack has nothing to go back to.
    if (navigation == nullptr) {
        return;
    }
    auto& coordinator = ZVScreenCoordinator::shared();
    // The conversation's first screen on the right: going back closes the conversation.
    if (sameObject(navigation->shared_from_this(), coordinator.rightNavigationController()) &&
        navigation->viewControllers().size() == 2 && !coordinator.conversationId().isEmpty()) {
        coordinator.setConversationId(QString());
        return;
    }
    // Every other case is an ordinary animated pop.
    navigation->popViewControllerAnimated(true);
}

// --- bar buttons ---

platform::NavigationItem::Items ZVViewController::rightItems() const {
    // The spacer comes before the right button; a null item is left out.
    platform::NavigationItem::Items items;
    for (const auto& item : {spacer_, rightButton_}) {
        if (item) {
            items.push_back(item);
        }
    }
    return items;
}

void ZVViewController::setShowMenuButton(bool show) {
    if (show == showMenuButton()) {
        return;
    }
    if (show) {
        // The menu button opens or closes the right slide-in menu via showRightMenu.
        rightButton_ = BarButtonItem::withImage(platform::Images::named(kMenuImage),
                                                BarButtonItem::Style::Plain,
                                                bind(&ZVViewController::showRightMenu));
        rightButton_->setAccessibilityLabel(QStringLiteral("Conversation menu"));
        rightButtonRole_ = RightButton::Menu;
    } else {
        // Hiding drops whatever right button is held, whichever role it had.
        rightButton_.reset();
    }
    // This sets a single item, so any spacer is not shown.
    navigationItem().setRightBarButtonItem(rightButton_);
}

void ZVViewController::setShowCloseButton(bool show) {
    if (show == showCloseButton()) {
        return;
    }
    if (show) {
        rightButton_ = BarButtonItem::withImage(platform::Images::named(kCloseImage),
                                                BarButtonItem::Style::Plain,
                                                bind(&ZVViewController::navigateToInbox));
        rightButtonRole_ = RightButton::Close;
    } else {
        rightButton_.reset();
    }
    // Pulls the close button to the bar's edge.
    spacer_ = BarButtonItem::fixedSpace(kSpacerWidth);
    // The spacer is rebuilt on every change and shown along with the close button, if there is
    // one.
    navigationItem().setRightBarButtonItems(rightItems());
}

bool ZVViewController::carriesDisplayModeButton(const platform::ViewController& screen) {
    const platform::NavigationController* navigation = screen.navigationController();
    if (navigation == nullptr) {
        // A screen outside any stack always carries the button.
        return true;
    }
    const auto& stack = navigation->viewControllers();
    const auto self = screen.weak_from_this().lock();
    const auto at = std::find_if(stack.begin(), stack.end(),
                                 [&](const auto& shown) { return sameObject(shown, self); });
    // Only stack positions 0 and 1 qualify: a screen at index 2, or one not found in the stack,
    // gives false.
    return at != stack.end() && at - stack.begin() < kDisplayModeButtonDepth;
}

void ZVViewController::setRestingLeftItems(platform::NavigationItem::Items items) {
    // While editing, the slot shows Cancel, so new items are stored and come back when editing
    // ends.
    if (isEditing()) {
        leftItemsBeforeEditing_ = std::move(items);
    } else {
        navigationItem().setLeftBarButtonItems(std::move(items));
    }
}

void ZVViewController::updateBackButton() {
    // Only tablets have a display-mode button, so phones change nothing.
    if (idiom() != platform::DeviceProfile::Idiom::Tablet) {
        return;
    }
    const auto mode = ZVScreenCoordinator::shared().displayModeButtonItem();
    if (carriesDisplayModeButton(*this)) {
        // Kept in leftButton_ so that updateMenuButtons and viewDidAppear can reach its custom
        // view.
        leftButton_ = mode;
        setRestingLeftItems(mode ? platform::NavigationItem::Items{mode}
                                 : platform::NavigationItem::Items{});
        return;
    }
    // A screen pushed over the conversation: the bar draws its back arrow only in an empty slot.
    // Items of the screen's own stay.
    leftButton_.reset();
    const auto& resting =
        isEditing() ? leftItemsBeforeEditing_ : navigationItem().leftBarButtonItems();
    // The slot is cleared only when it holds exactly the mode button and nothing else.
    if (mode && resting.size() == 1 && resting.front() == mode) {
        setRestingLeftItems({});
    }
}

void ZVViewController::updateMenuButtons() {
    // The side of the open menu, if any. The matching button is highlighted: with the left menu
    // open, only the left button lights. With no menu open, nullopt matches neither side, so both
    // are cleared.
    const auto side = slideInMenu_ ? std::optional(slideInMenu_->side()) : std::nullopt;
    for (const auto& [button, buttonSide] :
         {std::pair{leftButton_, ZVMenuSide::Left}, std::pair{rightButton_, ZVMenuSide::Right}}) {
        if (const auto control = std::dynamic_pointer_cast<platform::Control>(
                button ? button->customView() : nullptr)) {
            control->setHighlighted(side == buttonSide);
        }
    }
}

void ZVViewController::navigateToInbox() {
    ZVScreenCoordinator::shared().setConversationId(QString());
}

// --- side menus ---

void ZVViewController::showSlideInMenu(ZVMenuSide side) {
    const auto target = swipeGestureRecognizer_->target();
    const auto menu = target ? target->menuForSide(side) : nullptr;
    // A second request for the open side closes the menu. If the target has no menu and none is
    // open, both are null and setSlideInMenu returns at once.
    if (menu == slideInMenu_) {
        setSlideInMenu(nullptr);
        return;
    }
    setSlideInMenu(menu);
    if (menu) {
        menu->appearWithSpeed(0);
    }
}

void ZVViewController::setSlideInMenu(const std::shared_ptr<ZVSlideInMenu>& menu) {
    if (menu == slideInMenu_) {
        return;
    }
    if (const auto old = slideInMenu_) {
        // Only a menu still in a window is told to disappear; it is then detached from this screen
        // either way.
        if (old->window() != nullptr) {
            old->disappearWithSpeed(0);
        }
        old->setViewController({});
    }
    slideInMenu_ = menu;
    platform::ViewAnimation::animate(kStatusBarAnimationDuration, [this] {
        setNeedsStatusBarAppearanceUpdate();
        // The navigation bar moved with the status bar; the connection bar hangs from it.
        ZVScreenCoordinator::shared().updateStatusViewLocation();
    });
    if (menu) {
        menu->setViewController(weakSelf());
        // The swipe waits for the menu's own pan to fail. The check keeps the dependency from
        // being added twice.
        if (!swipeGestureRecognizer_->requiresFailureOf(*menu->panGestureRecognizer())) {
            swipeGestureRecognizer_->requireGestureRecognizerToFail(menu->panGestureRecognizer());
        }
        if (const auto window = ZVScreenCoordinator::shared().window()) {
            // The menu is placed in the coordinator's window, not in this screen's view; with no
            // window it is not added.
            window->addSubview(menu);
        }
        menu->setPosition(0);
        menu->menuWillShow();
        menu->appear();
    }
    // The button highlight is updated after kMenuButtonsDelay rather than at once.
    menuButtonsTimer_ =
        platform::Scheduler::main().after(kMenuButtonsDelay, [this] { updateMenuButtons(); });
}

// --- keyboard ---

QRectF ZVViewController::extractKeyboardSizeFromNotification(
    const platform::Notification& notification) const {
    const auto view = viewIfLoaded();
    // Without a loaded view the result is an empty rect, so the keyboard height becomes 0.
    if (!view) {
        return {};
    }
    const QRectF end =
        notification.userInfo.value(QString(Keyboard::FrameEndUserInfoKey)).toRectF();
    QRectF keyboard = view->convertRectFrom(end, nullptr);
    // A keyboard below the view overlaps none of it. Measured from the bounds' top: a scrolled
    // view's coordinates include its offset.
    const qreal bottom = view->bounds().top() + view->frame().height();
    // Example with bounds top 0 and frame height 600: a keyboard at y 400 with height 300 gives
    // min(300, 200) = 200. A keyboard at y 650 gives -50, which is clamped to 0.
    keyboard.setHeight(std::max<qreal>(0, std::min(keyboard.height(), bottom - keyboard.y())));
    return keyboard;
}

void ZVViewController::startKeyboardAnimation(const platform::Notification& notification,
                                              const std::function<void()>& changes) {
    const double duration =
        notification.userInfo.value(QString(Keyboard::AnimationDurationUserInfoKey)).toDouble();
    const unsigned curve =
        notification.userInfo.value(QString(Keyboard::AnimationCurveUserInfoKey)).toUInt();
    // The notification's curve value is shifted 16 bits up into the animation options and masked
    // to the curve field.
    const unsigned curveShift = 16;
    platform::ViewAnimation::animate(
        duration, 0, (curve << curveShift) & platform::ViewAnimation::kCurveMask, changes);
}

void ZVViewController::setKeyboardObservers(bool active) {
    // Repeated calls with the same value do nothing.
    if (active == keyboardObserversActive_) {
        return;
    }
    keyboardObserversActive_ = active;
    // Dropping the old observation handles ends those observations before any new ones are made.
    keyboardObservers_.clear();
    if (!active) {
        return;
    }
    auto& center = platform::NotificationCenter::defaultCenter();
    using Hook = void (ZVViewController::*)(const platform::Notification&);
    const std::pair<QLatin1StringView, Hook> hooks[] = {
        {Keyboard::WillShowNotification, &ZVViewController::keyboardWillShow},
        {Keyboard::WillHideNotification, &ZVViewController::keyboardWillHide},
        {Keyboard::DidShowNotification, &ZVViewController::keyboardDidShow},
        {Keyboard::DidHideNotification, &ZVViewController::keyboardDidHide},
        {Keyboard::WillChangeFrameNotification, &ZVViewController::keyboardWillChangeFrame},
    };
    for (const auto& [name, method] : hooks) {
        // The observations are members: they end with the screen.
        keyboardObservers_.push_back(center.addObserverForName(
            QString(name),
            [this, hook = method](const platform::Notification& n) { (this->*hook)(n); }));
    }
}

QSizeF ZVViewController::screenSize() const {
    const auto view = viewIfLoaded();
    return view ? view->bounds().size() : QSizeF();
}

void ZVViewController::reportAction(const QString& action, const QString& label) {
    // A tracking category of 0 means the screen reports nothing.
    if (trackingCategory_ != 0) {
        ZVEventTracker::tracker().reportEventWithCategory(trackingCategory_, action, label);
    }
}

// --- appearance ---

void ZVViewController::viewWillAppear(bool animated) {
    if (trackingCategory_ != 0) {
        ZVEventTracker::tracker().reportPage(trackingCategory_);
    }
    platform::ViewController::viewWillAppear(animated);
    setKeyboardObservers(true);
    // Each appearance re-reads the status view inset from the coordinator.
    setTopInset(ZVScreenCoordinator::shared().statusViewContentInset());
}

void ZVViewController::viewDidAppear(bool animated) {
    platform::ViewController::viewDidAppear(animated);
    if (const auto control = std::dynamic_pointer_cast<platform::Control>(
            leftButton_ ? leftButton_->customView() : nullptr);
        control && !control->hasTargetsFor(~0u)) {
        control->addTarget(platform::Control::TouchUpInside,
                           [weak = weakSelf()](platform::Control&) {
                               // The handler holds the screen weakly, so the control does not keep
                               // the screen alive.
                               if (const auto self = weak.lock()) {
                                   self->navigateBack();
                               }
                           });
    }
    swipeGestureRecognizer_->setViewController(weakSelf());
    // The default target is created only when none is set, so a target set earlier is kept.
    if (!swipeGestureRecognizer_->target()) {
        // The recognizer holds its target weakly; the screen keeps it.
        defaultSwipeTarget_ = std::make_shared<ZVDefaultSwipeTarget>(weakSelf());
        swipeGestureRecognizer_->setTarget(defaultSwipeTarget_);
    }
    const auto v = view();
    v->addGestureRecognizer(swipeGestureRecognizer_);
    // A table scrolls only once the finger has shown it is not swiping sideways.
    for (const auto& subview : v->subviews()) {
        if (auto* table = dynamic_cast<platform::TableView*>(subview.get())) {
            auto& pan = table->panGestureRecognizer();
            if (!pan.requiresFailureOf(*swipeGestureRecognizer_)) {
                pan.requireGestureRecognizerToFail(swipeGestureRecognizer_);
            }
            // Only the first table among the direct subviews is tied to the swipe.
            break;
        }
    }
}

void ZVViewController::viewWillLayoutSubviews() {
    // A view wider than it is tall (landscape) closes any open menu.
    if (const auto v = viewIfLoaded(); v && v->frame().width() > v->frame().height()) {
        swipeGestureRecognizer_->hideMenu();
    }
    platform::ViewController::viewWillLayoutSubviews();
}

void ZVViewController::viewWillDisappear(bool animated) {
    platform::ViewController::viewWillDisappear(animated);
    // The menu is sent away, but slideInMenu_ still refers to it.
    if (slideInMenu_) {
        slideInMenu_->disappearWithSpeed(0);
    }
    setKeyboardObservers(false);
}

void ZVViewController::viewWillTransitionToSize(QSizeF size,
                                                platform::TransitionCoordinator& coordinator) {
    platform::ViewController::viewWillTransitionToSize(size, coordinator);
    coordinator.animateAlongsideTransition({}, [](const platform::TransitionCoordinator&) {
        // The status view is repositioned alongside the size change animation.
        ZVScreenCoordinator::shared().updateStatusViewLocation();
    });
}

unsigned ZVViewController::supportedInterfaceOrientations() const {
    // The alert card does not turn: the screen under it stays upright.
    if (idiom() == platform::DeviceProfile::Idiom::Phone && ZVAlertView::alertViewShowing()) {
        // On a phone, while an alert shows, only portrait is allowed.
        return platform::InterfaceOrientationMask::Portrait;
    }
    return platform::ViewController::supportedInterfaceOrientations();
}

// --- editing ---

void ZVViewController::setEditing(bool editing, bool animated) {
    // Read before the base call changes isEditing.
    const bool wasEditing = isEditing();
    platform::ViewController::setEditing(editing, animated);
    if (editing) {
        if (!wasEditing) {
            // Saved only on entering editing, so a repeated setEditing(true) keeps the original
            // items rather than saving the Cancel button.
            leftItemsBeforeEditing_ = navigationItem().leftBarButtonItems();
        }
        auto cancel =
            BarButtonItem::withTitle(QStringLiteral("Cancel"), BarButtonItem::Style::Plain,
                                     bind(&ZVViewController::cancelEdit));
        // Cancel also answers the back keys.
        cancel->setAnswersBackKeys(true);
        navigationItem().setLeftBarButtonItem(cancel, animated);
        navigationItem().setRightBarButtonItems(
            {BarButtonItem::withTitle(QStringLiteral("Done"), BarButtonItem::Style::Done,
                                      bind(&ZVViewController::commitEdit))},
            animated);
    } else {
        if (wasEditing) {
            // What the slot held comes back: on a tablet the split view's display-mode button,
            // without which the bar would offer its back arrow and close the conversation.
            navigationItem().setLeftBarButtonItems(std::exchange(leftItemsBeforeEditing_, {}),
                                                   animated);
        }
        // The right items are rebuilt on every non-editing call, including when editing was not
        // on.
        navigationItem().setRightBarButtonItems(rightItems(), animated);
    }
    // Posted on every call, even one that changed nothing. The object is weakSelf().lock(), which
    // is null while the screen has no shared owner.
    platform::NotificationCenter::defaultCenter().postNotificationName(kEditingChangedNotification,
                                                                       this, weakSelf().lock());
}
