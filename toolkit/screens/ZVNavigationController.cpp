/*
 * Subclasses the platform navigation controller so that each stack operation logs the current
 * stack and the requested change to the error log, runs the base operation, then recomputes
 * animating_. Each override sets animatingPending_ to the requested animated flag before the base
 * call, and updateAnimating afterwards keeps it only if the base call actually started a
 * transition; notifyAnimationEnded clears it. Screens are named in the log by their demangled
 * class name and a number taken from a static registry. Callbacks given to the pan gesture and the
 * transition coordinator hold only a weak reference to alive_, which dies with the controller, so
 * after destruction they do nothing.
 */
#include "toolkit/screens/ZVNavigationController.h"

#include "ZelvoKit/support/log/ZVErrorLog.h"

#include <QtCore/QStringList>

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>
#include <vector>

namespace {

QString yesNo(bool flag) {
    return flag ? QStringLiteral("YES") : QStringLiteral("NO");
}

// Names the dynamic type through the C++ ABI demangler. If demangling fails (nonzero status or a
// null result), the raw mangled name is used instead. The demangler's buffer is malloc'd, so it is
// released with std::free, which also accepts the null it returns on failure.
QString className(const platform::ViewController& controller) {
    const char* mangled = typeid(controller).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    const QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    return name;
}

// Screens are named in the log by class and a number each keeps for its life: titles are
// conversation topics, names and subjects, and the log is posted to support.
int stableNumber(const platform::ViewController& controller) {
    struct Numbered {
        std::weak_ptr<const platform::ViewController> screen;
        int number;
    };
    // Lives for the whole program. Numbers start at 1 and are never reused because next only
    // grows. Entries for expired screens are dropped on every call, so the vector holds only
    // living screens.
    static std::vector<Numbered> numbered;
    static int next = 0;
    std::erase_if(numbered, [](const Numbered& entry) { return entry.screen.expired(); });
    const std::weak_ptr<const platform::ViewController> screen = controller.weak_from_this();
    // A screen not yet held by any shared_ptr cannot be tracked and is logged as number 0.
    if (screen.expired()) {
        return 0;
    }
    for (const Numbered& entry : numbered) {
        // Owner-based equivalence: two weak pointers name the same object when neither orders
        // before the other, and this works without locking them.
        if (!entry.screen.owner_before(screen) && !screen.owner_before(entry.screen)) {
            return entry.number;
        }
    }
    // First sighting of this screen: if next was 2, the screen becomes #3 and keeps that number
    // for its life.
    numbered.push_back({screen, ++next});
    return next;
}

QString describeAll(const platform::NavigationController::Stack& stack) {
    QStringList names;
    for (const auto& controller : stack) {
        names << (controller ? ZVNavigationController::describe(*controller)
                             : QStringLiteral("(null)"));
    }
    return names.join(QLatin1Char(' '));
}

}  // namespace

ZVNavigationController::ZVNavigationController(std::shared_ptr<platform::ViewController> root)
    : platform::NavigationController(std::move(root)) {
    // The edge pan changes the stack without a pop call: follow it here.
    interactivePopGestureRecognizer()->addTarget(
        [alive = std::weak_ptr<bool>(alive_), this](platform::GestureRecognizer&) {
            // The recognizer can outlive this controller; the expired token guards the captured
            // this.
            if (!alive.expired()) {
                interactivePopChanged();
            }
        });
}

ZVNavigationController::~ZVNavigationController() = default;

QString ZVNavigationController::describe(const platform::ViewController& controller) {
    return className(controller) + QLatin1Char('#') + QString::number(stableNumber(controller));
}

void ZVNavigationController::logState() const {
    ZVLogError(u"ViewControllers = %@", describeAll(viewControllers()));
}

void ZVNavigationController::notifyAnimationEnded() {
    ZVLogError(u"NotifyAnimationEnded");
    animating_ = false;
}

void ZVNavigationController::updateAnimating() {
    // Called straight after the base operation. If no transition started, animating stays false
    // even for animated = true.
    animating_ = animatingPending_ && isTransitioning();
}

void ZVNavigationController::interactivePopChanged() {
    // Only the start of the pan counts, so the log line and the flag are set once per gesture.
    if (interactivePopGestureRecognizer()->state() != platform::GestureRecognizerState::Began) {
        return;
    }
    platform::TransitionCoordinator* transition = transitionCoordinator();
    if (transition == nullptr || !transition->isInteractive()) {
        return;
    }
    logState();
    // Logged exactly as a popViewControllerAnimated(true) call would be, so both kinds of pop read
    // the same in the log.
    ZVLogError(u"PopViewController: animated = %@", yesNo(true));
    animatingPending_ = true;
    updateAnimating();
    // A pop let go too early shows nothing new: no did-show will end the wait.
    transition->animateAlongsideTransition(
        {}, [alive = std::weak_ptr<bool>(alive_), this](const platform::TransitionCoordinator& t) {
            // On completion animating_ stays true until notifyAnimationEnded; only a cancelled pop
            // clears it here.
            if (!alive.expired() && t.isCancelled()) {
                animating_ = false;
            }
        });
}

void ZVNavigationController::setViewControllers(Stack controllers, bool animated) {
    animatingPending_ = animated;
    logState();
    ZVLogError(u"SetViewControllers: [%@] animated = %@", describeAll(controllers),
               yesNo(animated));
    // The stack has already been described for the log, so it can now be moved into the base call.
    platform::NavigationController::setViewControllers(std::move(controllers), animated);
    updateAnimating();
}

void ZVNavigationController::pushViewController(
    const std::shared_ptr<platform::ViewController>& controller, bool animated) {
    logState();
    ZVLogError(u"PushViewController: <%@> animated = %@",
               controller ? describe(*controller) : QString(), yesNo(animated));
    animatingPending_ = animated;
    platform::NavigationController::pushViewController(controller, animated);
    updateAnimating();
}

std::shared_ptr<platform::ViewController> ZVNavigationController::popViewControllerAnimated(
    bool animated) {
    logState();
    ZVLogError(u"PopViewController: animated = %@", yesNo(animated));
    animatingPending_ = animated;
    auto popped = platform::NavigationController::popViewControllerAnimated(animated);
    updateAnimating();
    return popped;
}

platform::NavigationController::Stack ZVNavigationController::popToRootViewControllerAnimated(
    bool animated) {
    logState();
    ZVLogError(u"PopToRootViewController: animated = %@", yesNo(animated));
    animatingPending_ = animated;
    // Not through popToViewController, which would log a second change.
    Stack popped;
    // With an empty stack nothing is popped and an empty stack is returned.
    if (!viewControllers().empty()) {
        popped = platform::NavigationController::popToViewController(
            viewControllers().front().get(), animated);
    }
    updateAnimating();
    return popped;
}

platform::NavigationController::Stack ZVNavigationController::popToViewController(
    const platform::ViewController* controller, bool animated) {
    logState();
    ZVLogError(u"PopToViewController: <%@> animated = %@",
               controller ? describe(*controller) : QString(), yesNo(animated));
    animatingPending_ = animated;
    auto popped = platform::NavigationController::popToViewController(controller, animated);
    updateAnimating();
    return popped;
}

unsigned ZVNavigationController::supportedInterfaceOrientations() const {
    // The top screen decides the orientations; with an empty stack the base answer is used.
    if (const platform::ViewController* top = topViewController()) {
        return top->supportedInterfaceOrientations();
    }
    return platform::NavigationController::supportedInterfaceOrientations();
}
