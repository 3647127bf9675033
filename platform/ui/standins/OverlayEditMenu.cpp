/*
 * Shows the edit menu as a bar of buttons laid over the target's window. showBar builds and places
 * the bar, then adds to the window a recognizer that notices touches outside it and a display
 * observer that places it again on each update; stopWatching removes both, and hideBar and the
 * destructor call it. Callbacks hold lifetime_ only weakly, so any that run after the menu is
 * destroyed do nothing.
 */
#include "platform/ui/standins/OverlayEditMenu.h"

#include "platform/foundation/Scheduler.h"
#include "platform/ui/standins/SheetButtons.h"
#include "platform/ui/standins/WindowOverlay.h"
#include "platform/ui/view/Window.h"

namespace platform {

namespace {

const QColor kBarColor(34, 34, 34, 240);
const QColor kTitleColor(Qt::white);
const EdgeInsets kButtonInsets{10, 12, 10, 12};

// Notices a touch that begins outside the bar, then fails at once, so that the touch goes on
// as if it were not there.
class OutsideTouchWatcher : public GestureRecognizer {
public:
    OutsideTouchWatcher(std::weak_ptr<View> bar, std::function<void()> outside)
        : bar_(std::move(bar)), outside_(std::move(outside)) {
        setDelegate(beside_);
        // A click of any button elsewhere closes the menu.
        setButtonMaskRequired(Qt::AllButtons);
    }

    void touchesBegan(const TouchSet& touches, const TouchEvent& event) override {
        GestureRecognizer::touchesBegan(touches, event);
        const auto bar = bar_.lock();
        // Only the first touch of the set is checked; a bar already gone counts as no outside
        // touch.
        if (bar && !bar->bounds().contains(touches.front()->locationInView(bar.get()))) {
            outside_();
        }
        // Failing in every case leaves the touch to the window's other gestures and views.
        setState(State::Failed);
    }

private:
    // A gesture that takes a touch at once (the pointer selecting text) must not keep it from
    // the watcher.
    struct Beside : GestureRecognizerDelegate {
        bool gestureRecognizerShouldRecognizeSimultaneously(GestureRecognizer&,
                                                            GestureRecognizer&) override {
            return true;
        }
    };
    std::shared_ptr<Beside> beside_ = std::make_shared<Beside>();
    std::weak_ptr<View> bar_;
    std::function<void()> outside_;
};

// The bar itself: Escape closes the menu, as a touch outside does.
class EditMenuBar : public View {
public:
    explicit EditMenuBar(std::function<void()> escape) : escape_(std::move(escape)) {}
    bool performEscape() override {
        escape_();
        return true;
    }

private:
    std::function<void()> escape_;
};

}  // namespace

OverlayEditMenu::~OverlayEditMenu() {
    stopWatching();
    if (bar_) {
        bar_->removeFromSuperview();
    }
}

void OverlayEditMenu::stopWatching() {
    // A window already destroyed is skipped, yet the fields below are reset all the same.
    if (const auto window = std::static_pointer_cast<Window>(watchedWindow_.lock())) {
        if (watcher_) {
            window->removeGestureRecognizer(watcher_.get());
        }
        if (displayObserver_ != 0) {
            window->removeDisplayObserver(displayObserver_);
        }
    }
    displayObserver_ = 0;
    watcher_.reset();
    watchedWindow_.reset();
}

void OverlayEditMenu::followTarget() {
    const auto target = targetView();
    Window* window = target ? target->window() : nullptr;
    // Nothing moves unless the bar is still a direct subview of the target's current window.
    if (!bar_ || window == nullptr || bar_->superview() != window) {
        return;
    }
    const QRectF placed = WindowOverlay::placeNear(
        bar_->bounds().size(), target->convertRectTo(targetRect(), nullptr), window->bounds(),
        window->profile().statusBarHeight);
    // Set only on a real change, since this runs on every window update.
    if (placed != bar_->frame()) {
        bar_->setFrame(placed);
    }
}

void OverlayEditMenu::showBar(const QList<EditMenuItem>& items, View& view, const QRectF& rect,
                              bool animated) {
    if (bar_) {
        bar_->removeFromSuperview();
    }
    Window* window = view.window();
    // The bar holds this menu by raw pointer; the weak lifetime check keeps an Escape after the
    // menu's destruction from reaching it.
    bar_ = std::make_shared<EditMenuBar>([this, alive = std::weak_ptr<int>(lifetime_)] {
        if (!alive.expired()) {
            setMenuVisible(false, true);
        }
    });
    bar_->setBackgroundColor(kBarColor);
    bar_->layer().setCornerRadius(kCornerRadius);
    bar_->setClipsToBounds(true);
    qreal x = 0;
    // Buttons are laid side by side at their fitting widths and x ends as the bar's width: widths
    // 50 and 60 put buttons at 0 and 50 in a bar 110 wide.
    for (int i = 0; i < items.size(); ++i) {
        auto button = makeSheetButton(items.at(i).title, [this, i] { chooseItem(i); });
        button->setTitleColor(kTitleColor, Button::Normal);
        button->setContentEdgeInsets(kButtonInsets);
        const qreal width = button->sizeThatFits({}).width();
        button->setFrame({x, 0, width, kBarHeight});
        bar_->addSubview(button);
        x += width;
    }
    const QRectF target = view.convertRectTo(rect, nullptr);
    bar_->setFrame(WindowOverlay::placeNear({x, kBarHeight}, target, window->bounds(),
                                            window->profile().statusBarHeight));
    WindowOverlay::show(bar_, *window, animated);
    // The last showing's watcher and observer are removed before new ones are added, so one
    // watcher at most sees the window.
    stopWatching();
    // A hide posted by an earlier showing's touch finds a different count and leaves this showing
    // alone.
    const int showing = ++showing_;
    watcher_ = std::make_shared<OutsideTouchWatcher>(
        bar_, [this, showing, alive = std::weak_ptr<int>(lifetime_)] {
            // After the touch has been delivered: what it touched may show the menu anew.
            Scheduler::main().post([this, showing, alive] {
                if (!alive.expired() && showing == showing_) {
                    setMenuVisible(false, true);
                }
            });
        });
    window->addGestureRecognizer(watcher_);
    // Kept so stopWatching undoes the additions on this same window even if the target moves
    // elsewhere.
    watchedWindow_ = window->weak_from_this();
    displayObserver_ = window->addDisplayObserver([this, alive = std::weak_ptr<int>(lifetime_)] {
        if (!alive.expired()) {
            followTarget();
        }
    });
}

void OverlayEditMenu::hideBar(bool animated) {
    stopWatching();
    // Clearing bar_ first makes followTarget stop placing a bar that is on its way out.
    WindowOverlay::hide(std::exchange(bar_, nullptr), animated);
}

}  // namespace platform
