/*
 * Works out which controllers speak for a window and acts for them. The top full-screen controller
 * decides rotation, the status-bar controller fills the window's status-bar record, and the back
 * keys search the frontmost shown layer for a way back. Rotation and resize share one path:
 * controllers along the presentation chain hear the new size, then one animation sets the window's
 * profile, refits the presentation containers and lays out. The coordinator completes when that
 * animation ends.
 */
#include "platform/ui/controllers/WindowControllers.h"

#include "platform/ui/animation/ViewAnimation.h"
#include "platform/ui/controllers/PresentationContainerView.h"
#include "platform/ui/controllers/ViewController.h"
#include "platform/ui/view/Control.h"
#include "platform/ui/view/LastWayBack.h"
#include "platform/ui/view/Window.h"

#include <memory>

namespace platform {

// Walks the presentation chain from the root while each presented controller is FullScreen; an
// OverFullScreen or Popover one stops the walk, so the controller below it keeps answering. For
// example, if the root presents FullScreen A and A presents Popover B, the result is A.
ViewController* topFullScreenController(Window& window) {
    ViewController* top = window.rootViewController().get();
    while (top != nullptr) {
        const auto presented = top->presentedViewController();
        if (!presented || presented->modalPresentationStyle() !=
                              ViewController::ModalPresentationStyle::FullScreen) {
            break;
        }
        top = presented.get();
    }
    return top;
}

// Follows childViewControllerForStatusBar from the top controller, one step at a time, until a
// controller names no child.
ViewController* statusBarController(Window& window) {
    ViewController* controller = topFullScreenController(window);
    while (controller != nullptr) {
        ViewController* child = controller->childViewControllerForStatusBar();
        if (child == nullptr) {
            break;
        }
        controller = child;
    }
    return controller;
}

namespace {

// Marks the views of `controller` and of every controller it holds or presents for layout.
void markForLayout(const ViewController& controller) {
    if (const auto view = controller.viewIfLoaded()) {
        view->setNeedsLayout();
    }
    for (const auto& child : controller.childViewControllers()) {
        markForLayout(*child);
    }
    if (const auto presented = controller.presentedViewController()) {
        markForLayout(*presented);
    }
}

}  // namespace

void updateStatusBarAppearance(Window& window) {
    const ViewController* controller = statusBarController(window);
    // With no root controller there is no answer, and the window's record is left unchanged.
    if (controller == nullptr) {
        return;
    }
    StatusBarAppearance appearance;
    appearance.hidden = controller->prefersStatusBarHidden();
    appearance.style = static_cast<int>(controller->preferredStatusBarStyle());
    appearance.animation = static_cast<int>(controller->preferredStatusBarUpdateAnimation());
    const bool wasHidden = window.statusBarAppearance().hidden;
    window.setStatusBarAppearance(appearance);
    // Layout is forced only when hidden flips; a change of style or animation alone leaves the
    // views as they are.
    if (appearance.hidden != wasHidden && window.rootViewController()) {
        // Bars at the top move into the status bar's place or out of it, and the screens below
        // them follow, within the caller's animation: a screen laid out before the change would
        // keep a strip under the bar, or leave one empty above it.
        markForLayout(*window.rootViewController());
        window.layoutIfNeeded();
    }
}

namespace {

void transitionToSize(Window& window, QSizeF size, TimeInterval duration) {
    // A size equal to the current one does nothing: no controller hears it and no coordinator is
    // made.
    if (size == window.profile().size) {
        return;
    }
    auto coordinator = std::make_shared<TransitionCoordinator>(duration, duration > 0, false);
    // Only the root and its chain of presented controllers are called here; their children hear
    // the size through each one's viewWillTransitionToSize.
    for (ViewController* c = window.rootViewController().get(); c != nullptr;
         c = c->presentedViewController().get()) {
        c->viewWillTransitionToSize(size, *coordinator);
    }
    DeviceProfile profile = window.profile();
    profile.size = size;
    ViewAnimation::animate(
        duration,
        [&] {
            window.setProfile(profile);
            // Only PresentationContainerView layers are refitted to the new bounds; other window
            // subviews keep their frames and get only the layout pass below.
            for (const auto& subview : window.subviews()) {
                if (dynamic_cast<PresentationContainerView*>(subview.get()) != nullptr) {
                    subview->setFrame(window.bounds());
                }
            }
            window.layoutIfNeeded();
            coordinator->runAlongsideAnimations();
        },
        [coordinator](bool) { coordinator->complete(false); });
}

bool isShown(const View& view) {
    // A view counts as shown when it is not hidden and not fully transparent; its ancestors are
    // not checked here.
    return !view.isHidden() && view.alpha() > 0;
}

// Front to back through `view`, as hit testing goes: the first way back shown within the
// window's bounds (a column slid out of sight keeps its bar, off screen); the first last way back
// shown (see LastWayBack) is kept in `last` meanwhile.
Control* shownWayBack(View& view, const QRectF& windowBounds, View*& last) {
    // A hidden, transparent or non-interactive view hides its whole subtree, as hit testing would
    // skip it.
    if (!isShown(view) || !view.isUserInteractionEnabled()) {
        return nullptr;
    }
    const auto inWindow = [&] {
        return view.convertRectTo(view.bounds(), nullptr).intersects(windowBounds);
    };
    // A control that answers back keys ends the search of its own subtree: if it lies outside the
    // window, null comes back, its subviews are skipped and the caller goes on to the siblings.
    if (auto* control = dynamic_cast<Control*>(&view);
        control != nullptr && control->answersBackKeys()) {
        return inWindow() ? control : nullptr;
    }
    // Only the first LastWayBack met front to back is kept; a control found later still wins,
    // since controls return at once.
    if (const auto* closer = dynamic_cast<const LastWayBack*>(&view);
        last == nullptr && closer != nullptr && closer->closesByBackKeys() && inWindow()) {
        last = &view;
    }
    const auto& subviews = view.subviews();
    // Subviews are walked from last to first, so the last added, which is frontmost, is searched
    // first.
    for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
        if (Control* found = shownWayBack(**it, windowBounds, last)) {
            return found;
        }
    }
    return nullptr;
}

}  // namespace

bool tapWayBack(View& layer) {
    const Window* window = layer.window();
    // Without a window there are no bounds to tell what is on screen, so nothing is tapped.
    if (window == nullptr) {
        return false;
    }
    View* last = nullptr;
    if (Control* back = shownWayBack(layer, window->bounds(), last)) {
        // A greyed button is not tapped either.
        if (!back->isEnabled()) {
            return false;
        }
        back->sendActionsForEvents(Control::TouchUpInside);
        return true;
    }
    if (last != nullptr) {
        // The view may go with what it closes.
        const auto keep = last->shared_from_this();
        // last is set only from a view that passed the LastWayBack cast in shownWayBack, so this
        // cast holds.
        dynamic_cast<LastWayBack&>(*last).closeByBackKeys();
        return true;
    }
    return false;
}

bool goBack(Window& window) {
    // The layers are held in a local copy, so a tap that adds or removes layers does not disturb
    // this walk.
    const auto layers = window.subviews();
    for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
        // Only the frontmost shown layer is tried; when it has no way back the result is false,
        // and the layers behind it are not searched.
        if (isShown(**layer)) {
            return tapWayBack(**layer);
        }
    }
    return false;
}

bool rotateWindow(Window& window, InterfaceOrientation orientation, TimeInterval duration) {
    ViewController* top = topFullScreenController(window);
    // Refused without change when the top controller will not autorotate or its mask lacks the
    // orientation; with no root controller the rotation is allowed.
    if (top != nullptr && (!top->shouldAutorotate() ||
                           (top->supportedInterfaceOrientations() & maskOf(orientation)) == 0)) {
        return false;
    }
    const QSizeF current = window.profile().size;
    // The sides come from the current size, so the area is kept: 800x600 turned to portrait
    // becomes 600x800.
    const qreal shortSide = std::min(current.width(), current.height());
    const qreal longSide = std::max(current.width(), current.height());
    // The orientation is recorded before the size transition, so controllers hearing the new size
    // can already read it.
    window.setInterfaceOrientation(static_cast<int>(orientation));
    transitionToSize(
        window,
        isLandscape(orientation) ? QSizeF(longSide, shortSide) : QSizeF(shortSide, longSide),
        duration);
    return true;
}

void resizeWindow(Window& window, QSizeF size, TimeInterval duration) {
    // The orientation is inferred from the shape: a square counts as portrait, and a landscape
    // orientation already set (either side) is kept. Resizing to 1024x768 while Portrait sets
    // LandscapeLeft.
    const bool landscape = size.width() > size.height();
    if (landscape !=
        isLandscape(static_cast<InterfaceOrientation>(window.interfaceOrientation()))) {
        window.setInterfaceOrientation(static_cast<int>(
            landscape ? InterfaceOrientation::LandscapeLeft : InterfaceOrientation::Portrait));
    }
    transitionToSize(window, size, duration);
}

}  // namespace platform
