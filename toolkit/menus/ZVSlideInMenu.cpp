/*
 * Drives a menu that slides in from one screen edge. The menu's frame is placed from an open
 * distance, and the main content view is moved by the same distance in the opening direction. The
 * menu's own pan recognizer either moves the menu or, until the finger moves sideways, lets it
 * pick items; on release the menu animates open or closed. Closing sets the disappearing flag, and
 * only a close animation that still finds the flag set removes the menu, so an appear in between
 * wins.
 */
#include "toolkit/menus/ZVSlideInMenu.h"

#include "platform/ui/animation/ViewAnimation.h"
#include "platform/ui/controllers/SnapshotView.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/view/Window.h"
#include "toolkit/screens/ZVScreenCoordinator.h"
#include "toolkit/screens/ZVViewController.h"

#include <QtCore/QLineF>
#include <QtCore/QtMath>

#include <algorithm>

using platform::ViewAnimation;

namespace {

// Settling starts from where a running animation has the menu, so reversing mid-slide continues
// smoothly, and touches still reach views meanwhile.
constexpr unsigned kSettleOptions =
    ViewAnimation::BeginFromCurrentState | ViewAnimation::AllowUserInteraction;

}  // namespace

// Watches the whole window while the menu is in it. A touch that comes down beside the open menu is
// taken from the views under it, so that the click that closes the menu does nothing else, as a
// card's does; let go within a tap's distance, it closes the menu. So is one that comes down while
// the menu slides away: the second press of a double click is the menu's too, not the page's that
// slides back under it. It runs beside every other recognizer: a drag there still moves the menu.
class ZVSlideInMenu::BesideTap : public platform::GestureRecognizer,
                                 public platform::GestureRecognizerDelegate {
public:
    explicit BesideTap(ZVSlideInMenu* menu) : menu_(menu) {}
    void forget() { menu_ = nullptr; }

    void touchesBegan(const platform::TouchSet& touches,
                      const platform::TouchEvent& event) override {
        GestureRecognizer::touchesBegan(touches, event);
        // Fails for multi-finger touches, once the menu is gone, when the menu is closed and not
        // leaving, or for a touch on the menu itself.
        if (touches.size() != 1 || menu_ == nullptr ||
            (!menu_->disappearing_ && menu_->position() <= 0) ||
            menu_->bounds().contains(touches.front()->locationInView(menu_))) {
            setState(State::Failed);
            return;
        }
        start_ = touches.front()->windowLocation();
        setState(State::Began);
    }
    void touchesMoved(const platform::TouchSet& touches,
                      const platform::TouchEvent& event) override {
        GestureRecognizer::touchesMoved(touches, event);
        // From (100, 100) to (106, 108) is exactly 10 points and still a tap; to (106, 109) it is
        // about 10.8 and drops the touch.
        if (!touches.empty() && QLineF(start_, touches.front()->windowLocation()).length() >
                                    ZVSlideInMenu::kTapDistance) {
            setState(State::Cancelled);
        }
    }
    void touchesEnded(const platform::TouchSet& touches,
                      const platform::TouchEvent& event) override {
        GestureRecognizer::touchesEnded(touches, event);
        // Only a touch still in Began closes the menu; speed 0 is below the slow threshold, so the
        // close takes the full duration.
        if (state() == State::Began && menu_ != nullptr) {
            menu_->disappearWithSpeed(0);
        }
        setState(State::Ended);
    }
    void touchesCancelled(const platform::TouchSet& touches,
                          const platform::TouchEvent& event) override {
        GestureRecognizer::touchesCancelled(touches, event);
        setState(State::Cancelled);
    }

    bool gestureRecognizerShouldRecognizeSimultaneously(platform::GestureRecognizer&,
                                                        platform::GestureRecognizer&) override {
        return true;
    }

private:
    ZVSlideInMenu* menu_;
    QPointF start_;
};

ZVSlideInMenu::ZVSlideInMenu(ZVMenuSide side)
    : ZVVerticalMenu(kColorScheme),
      side_(side),
      panGestureRecognizer_(std::make_shared<platform::PanGestureRecognizer>()) {
    setItemHeight(kItemHeight);
    setFrame(QRectF(0, 0, kWidth, kInitialHeight));
    setPosition(0);
    // The target holds only a weak pointer to alive_, which the menu alone owns, so a gesture
    // arriving after the menu is destroyed is ignored.
    panGestureRecognizer_->addTarget(
        [alive = std::weak_ptr<bool>(alive_), this](platform::GestureRecognizer& recognizer) {
            if (!alive.expired()) {
                handleGesture(static_cast<platform::PanGestureRecognizer&>(recognizer));
            }
        });
    addGestureRecognizer(panGestureRecognizer_);
    besideTap_ = std::make_shared<BesideTap>(this);
    besideTap_->setDelegate(
        std::static_pointer_cast<platform::GestureRecognizerDelegate>(besideTap_));
    // The items start below the status bar.
    const auto window = ZVScreenCoordinator::shared().window();
    setTopOffset(window ? window->profile().statusBarHeight
                        : platform::DeviceProfile().statusBarHeight);
}

ZVSlideInMenu::~ZVSlideInMenu() {
    // The recognizer lives on the window, which can outlive the menu, so it forgets the menu
    // before it leaves its view.
    besideTap_->forget();
    if (platform::View* watched = besideTap_->view()) {
        watched->removeGestureRecognizer(besideTap_.get());
    }
}

void ZVSlideInMenu::willMoveToWindow(platform::Window* newWindow) {
    ZVVerticalMenu::willMoveToWindow(newWindow);
    // A move within the same window leaves the recognizer in place; leaving every window only
    // removes it.
    if (platform::View* watched = besideTap_->view(); watched != newWindow) {
        if (watched != nullptr) {
            watched->removeGestureRecognizer(besideTap_.get());
        }
        if (newWindow != nullptr) {
            newWindow->addGestureRecognizer(besideTap_);
        }
    }
}

std::weak_ptr<ZVSlideInMenu> ZVSlideInMenu::weakSelf() {
    // Empty when no shared pointer owns the menu, so completions that capture it then do nothing.
    return std::static_pointer_cast<ZVSlideInMenu>(weak_from_this().lock());
}

QRectF ZVSlideInMenu::referenceFrame() const {
    // The left navigation view sets the frame when loaded; otherwise the superview's bounds do, or
    // an empty rectangle without one.
    if (const auto left = ZVScreenCoordinator::shared().leftNavigationController()) {
        if (const auto view = left->viewIfLoaded()) {
            return view->frame();
        }
    }
    return superview() != nullptr ? superview()->bounds() : QRectF();
}

std::shared_ptr<platform::View> ZVSlideInMenu::contentView() const {
    const auto right = ZVScreenCoordinator::shared().rightNavigationController();
    const auto window = ZVScreenCoordinator::shared().window();
    if (!right || !window) {
        return nullptr;
    }
    // The ancestor of the right navigation view whose parent is the window; null when none is
    // found.
    for (platform::View* v = right->viewIfLoaded().get(); v != nullptr; v = v->superview()) {
        if (v->superview() == window.get()) {
            return v->shared_from_this();
        }
    }
    return nullptr;
}

qreal ZVSlideInMenu::position() const {
    if (superview() == nullptr) {
        return 0;
    }
    // A left menu of width 200 at x -50 gives 150; a right menu in a 1000-wide reference at x 850
    // also gives 150.
    const QRectF frame = this->frame();
    // Measured against the same edge setPosition places the menu by.
    return side_ == ZVMenuSide::Right ? referenceFrame().width() - frame.x()
                                      : frame.x() + frame.width();
}

void ZVSlideInMenu::setPosition(qreal position) {
    if (superview() == nullptr) {
        return;
    }
    const qreal width = frame().width();
    // With a right menu of width 200 in a 1000-wide reference, position 150 puts x at 850, and the
    // content shifts 150 points left.
    const qreal p = std::clamp<qreal>(position, 0, width);
    const QRectF reference = referenceFrame();
    const qreal x = side_ == ZVMenuSide::Right ? reference.width() - p : p - width;
    setFrame(QRectF(x, 0, width, reference.height()));
    if (const auto content = contentView()) {
        content->setTransform(QTransform::fromTranslate(openingSign() * p, 0));
    }
}

void ZVSlideInMenu::menuWillShow() {
    if (platform::Window* w = window()) {
        if (platform::Responder* responder = w->firstResponder()) {
            responder->resignFirstResponder();
        }
    }
}

void ZVSlideInMenu::appear() {
    disappearing_ = false;
}

platform::TimeInterval ZVSlideInMenu::durationForSpeed(qreal speed) const {
    // Width 200 at position 50: at 3000 points a second, 3 × 150 / 3000 = 0.15 seconds; at 900 the
    // formula gives 0.5, capped to 0.3.
    const qreal magnitude = qAbs(speed);
    if (magnitude < kSlowSpeed) {
        return kDuration;
    }
    return std::min<platform::TimeInterval>(
        kDuration, kSpeedDurationFactor * (frame().width() - position()) / magnitude);
}

void ZVSlideInMenu::appearWithSpeed(qreal speed) {
    // Clearing the flag first means a close animation still running finds it false and leaves the
    // menu in place.
    appear();
    ViewAnimation::animate(durationForSpeed(speed), 0, kSettleOptions,
                           [this] { setPosition(frame().width()); });
}

void ZVSlideInMenu::disappearWithSpeed(qreal speed) {
    // A second close, such as a beside tap followed by Escape, starts no second animation.
    if (superview() == nullptr || disappearing_) {
        return;
    }
    disappearing_ = true;
    ViewAnimation::animate(
        durationForSpeed(speed), 0, kSettleOptions, [this] { setPosition(0); },
        [weak = weakSelf()](bool) {
            // An appear in between called the hide off.
            if (const auto self = weak.lock(); self && self->disappearing_) {
                self->finishHiding();
            }
        });
}

void ZVSlideInMenu::finishHiding() {
    // The strong reference keeps the menu alive after the screen lets go of it, until it has left
    // its superview and called menuDidHide.
    const auto keep = shared_from_this();
    if (const auto screen = viewController(); screen && screen->slideInMenu() == keep) {
        screen->setSlideInMenu(nullptr);
    }
    removeFromSuperview();
    menuDidHide();
}

void ZVSlideInMenu::completeTransitionWithSpeed(qreal speed) {
    // Half the speed is added as a lead. With width 200 at position 80, speed 100 gives 130 and
    // opens; speed -200 gives -20 and closes.
    if (speed / 2 + position() >= frame().width() / 2) {
        appearWithSpeed(speed);
    } else {
        disappearWithSpeed(speed);
    }
}

void ZVSlideInMenu::disappearLeft() {
    platform::View* parent = superview();
    const auto content = contentView();
    if (parent == nullptr || !content) {
        disappearWithSpeed(0);
        return;
    }
    const QRectF contentBounds = content->bounds();
    // The snapshot keeps the screen as it looked with the menu open; the menu closes at once and
    // the content jumps one width right.
    auto snapshot = platform::View::make<platform::SnapshotView>(
        QRectF(QPointF(), contentBounds.size()), parent->snapshot());
    const auto window = ZVScreenCoordinator::shared().window();
    (window ? window.get() : parent)->addSubview(snapshot);
    setPosition(0);
    content->setTransform(QTransform::fromTranslate(contentBounds.width(), 0));
    disappearing_ = true;
    // The snapshot slides off to the left as the content slides back; the completion then finishes
    // hiding unless an appear cleared the flag.
    ViewAnimation::animate(
        kDuration,
        [&] {
            QRectF frame = snapshot->frame();
            frame.moveLeft(-frame.width());
            snapshot->setFrame(frame);
            content->setTransform(QTransform());
        },
        [weak = weakSelf(), snapshot](bool) {
            snapshot->removeFromSuperview();
            if (const auto self = weak.lock()) {
                self->setPosition(0);
                if (self->disappearing_) {
                    self->finishHiding();
                }
            }
        });
}

void ZVSlideInMenu::handleGesture(platform::PanGestureRecognizer& recognizer) {
    using State = platform::GestureRecognizerState;
    const State state = recognizer.state();
    if (state == State::Began) {
        // Records where the menu started and opens a selection change, so the finger picks items
        // until it moves sideways.
        initialPos_ = position();
        startSelectionChange();
    }
    const QPointF t = recognizer.translationInView(this);
    if (selectionChanging()) {
        selectItemByPos(recognizer.locationInView(this));
    }
    // A move of (12, 5) drags the menu, while (12, 15) stays a selection.
    const bool horizontal = qAbs(t.x()) > kHorizontalDragDistance && qAbs(t.x()) > qAbs(t.y());
    if (!selectionChanging() || horizontal) {
        // A sideways drag moves the menu and gives the selection back.
        if (selectionChanging()) {
            cancelSelectionChange();
        }
        // Once the selection is given back, later updates move the menu; for a right menu, a
        // 30-point leftward drag adds 30.
        setPosition(initialPos_ + openingSign() * t.x());
    }
    if (state == State::Ended || state == State::Failed || state == State::Cancelled) {
        completeTransitionWithSpeed(openingSign() * recognizer.velocityInView(this).x());
        if (selectionChanging()) {
            // Ended before the announcement, so that the next touch starts from the item chosen
            // now (toggle mode compares with it).
            endSelectionChange();
            willChangeValueForKey(SelectedItemIndexKey);
            didChangeValueForKey(SelectedItemIndexKey);
        }
    }
}

bool ZVSlideInMenu::performEscape() {
    // A menu on its way out leaves the key to what lies below.
    if (superview() == nullptr || disappearing_) {
        return false;
    }
    disappearWithSpeed(0);
    return true;
}

void ZVSlideInMenu::layoutSubviews() {
    ZVVerticalMenu::layoutSubviews();
    if (qAbs(bounds().height() - height_) >= 1) {
        height_ = bounds().height();
    }
}
