/*
 * Builds an alert or action sheet as a view controller. Actions and text fields are collected
 * before presentation, and present picks the topmost controller of the view's window and the
 * presentation style. loadView then makes one of two views: a full-screen dimming backdrop that
 * holds a card, or, for an action sheet shown as a popover on a tablet, the card alone. Choosing
 * an action, Escape and a touch outside the popover each set finished_ and take the controller off
 * the screen, so a finished alert is never presented again. A chosen action's handler runs in the
 * dismissal's completion.
 */
#include "platform/ui/standins/AlertController.h"

#include "platform/ui/controllers/PopoverPresentation.h"
#include "platform/ui/standins/AlertCardView.h"
#include "platform/ui/standins/TopmostController.h"
#include "platform/ui/view/Window.h"

#include <algorithm>

namespace platform {

namespace {

// Black at an alpha of 100 out of 255, drawn over the screens behind the card.
const QColor kDimColor(0, 0, 0, 100);

// Behind an alert or phone action sheet: dims the screens and keeps their touches, and lays the
// card out for the width it gets.
class AlertBackdrop : public View {
public:
    // The alert is held weakly; every use locks it and does nothing once the alert is gone.
    explicit AlertBackdrop(std::weak_ptr<AlertController> alert) : alert_(std::move(alert)) {
        setBackgroundColor(kDimColor);
    }

    std::shared_ptr<AlertCardView> card() const { return card_; }

    // The card is rebuilt only when the width it needs changes. An action sheet spans the backdrop
    // less kSheetInset on each side, and an alert has the fixed kAlertWidth. For example, a
    // 390-wide backdrop with an inset of 8 would give a 374-wide sheet card.
    void layoutSubviews() override {
        const auto alert = alert_.lock();
        if (!alert) {
            return;
        }
        const QRectF area = bounds();
        const bool sheet = alert->style() == AlertStyle::ActionSheet;
        const qreal width =
            sheet ? area.width() - 2 * AlertController::kSheetInset : AlertCardView::kAlertWidth;
        // Comparing the card's own width catches both the first layout and a resize that changes
        // the sheet width.
        if (!card_ || card_->bounds().width() != width) {
            if (card_) {
                card_->removeFromSuperview();
            }
            card_ = std::make_shared<AlertCardView>(alert, width);
            addSubview(card_);
        }
        const QSizeF size = card_->bounds().size();
        // A sheet sits at the bottom, kSheetInset in from the left and bottom edges; its top is
        // the bottom less the inset less the card's height. An alert is centred.
        if (sheet) {
            card_->setFrame({QPointF(AlertController::kSheetInset,
                                     area.bottom() - AlertController::kSheetInset - size.height()),
                             size});
        } else {
            card_->setFrame({area.center() - QPointF(size.width() / 2, size.height() / 2), size});
        }
    }

    // Empty touch handlers keep touches that land beside the card from reaching the screens
    // underneath.
    void touchesBegan(const TouchSet&, const TouchEvent&) override {}
    void touchesMoved(const TouchSet&, const TouchEvent&) override {}
    void touchesEnded(const TouchSet&, const TouchEvent&) override {}
    void touchesCancelled(const TouchSet&, const TouchEvent&) override {}

    // Escape is the cancel button; an alert without one stays.
    bool performEscape() override {
        // Goes through chooseAction like a tap on the cancel button, so the same checks apply
        // (presented, enabled) and its handler runs after the dismissal. Returns false when there
        // is no cancel action or chooseAction refuses it.
        const auto alert = alert_.lock();
        const auto cancel = alert ? alert->cancelAction() : nullptr;
        if (!cancel) {
            return false;
        }
        const auto& actions = alert->actions();
        const auto at = std::find(actions.begin(), actions.end(), cancel);
        return alert->chooseAction(static_cast<int>(at - actions.begin()));
    }

private:
    std::weak_ptr<AlertController> alert_;
    std::shared_ptr<AlertCardView> card_;
};

}  // namespace

// Starts as a full-screen overlay; an alert fades in and an action sheet slides up. present may
// later switch an action sheet to the popover style.
AlertController::AlertController(QString title, QString message, AlertStyle style)
    : title_(std::move(title)), message_(std::move(message)), style_(style) {
    setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
    setModalTransitionStyle(style_ == AlertStyle::Alert ? ModalTransitionStyle::CrossDissolve
                                                        : ModalTransitionStyle::CoverVertical);
}

// Refuses null and a second Cancel action, so cancelAction finds the one added. Actions keep the
// order they were added in, and chooseAction's index follows that order.
bool AlertController::addAction(const std::shared_ptr<AlertAction>& action) {
    if (!action || (action->style() == AlertActionStyle::Cancel && cancelAction())) {
        return false;
    }
    actions_.push_back(action);
    return true;
}

std::shared_ptr<AlertAction> AlertController::cancelAction() const {
    for (const auto& action : actions_) {
        if (action->style() == AlertActionStyle::Cancel) {
            return action;
        }
    }
    return nullptr;
}

// Only alerts take text fields; an action sheet refuses them. configure, if given, runs before the
// field is stored.
bool AlertController::addTextField(std::function<void(AlertTextField&)> configure) {
    if (style_ != AlertStyle::Alert) {
        return false;
    }
    auto field = std::make_shared<AlertTextField>();
    if (configure) {
        configure(*field);
    }
    textFields_.push_back(std::move(field));
    return true;
}

void AlertController::setSourceView(const std::shared_ptr<View>& view) {
    popoverPresentationController().setSourceView(view);
}

void AlertController::setSourceRect(const QRectF& rect) {
    popoverPresentationController().setSourceRect(rect);
}

// Presents over the topmost controller of the view's window. Refused when the view has no window,
// when this controller is already presented, or once it has finished. The style is settled here:
// an action sheet on a tablet becomes a popover, and anything else covers the full screen.
bool AlertController::present(View& from, bool animated, Completion completion) {
    Window* window = from.window();
    ViewController* presenter = window != nullptr ? topmostController(*window) : nullptr;
    if (presenter == nullptr || presentingViewController() != nullptr || finished_) {
        return false;
    }
    const bool tablet = window->profile().idiom == DeviceProfile::Idiom::Tablet;
    setModalPresentationStyle(style_ == AlertStyle::ActionSheet && tablet
                                  ? ModalPresentationStyle::Popover
                                  : ModalPresentationStyle::OverFullScreen);
    return presenter->presentViewController(shared_from_this(), animated, std::move(completion));
}

void AlertController::watchTouchesOutside() {
    // A touch outside the popover cancels: no action can be chosen from then on, and the cancel
    // handler runs once the popover has gone.
    const std::weak_ptr<AlertController> weak =
        std::static_pointer_cast<AlertController>(shared_from_this());
    PopoverPresentation& popover = popoverPresentationController();
    // Both hooks hold the alert weakly, so a popover that outlives the alert calls nothing on it.
    popover.shouldDismiss = [weak] {
        if (const auto self = weak.lock()) {
            self->finished_ = true;
        }
        return true;
    };
    // Runs the cancel action's handler, if any, without going through chooseAction. When there is
    // no cancel action, a touch outside just closes the sheet.
    popover.didDismiss = [weak] {
        const auto self = weak.lock();
        const auto cancel = self ? self->cancelAction() : nullptr;
        if (cancel && cancel->handler_) {
            cancel->handler_(*cancel);
        }
    };
}

// The card on screen, or null before the view loads. The backdrop is laid out first, because it
// only makes its card in layoutSubviews; as a popover, the view is the card itself.
std::shared_ptr<AlertCardView> AlertController::card() {
    if (!isViewLoaded()) {
        return nullptr;
    }
    const auto loaded = view();
    if (const auto backdrop = std::dynamic_pointer_cast<AlertBackdrop>(loaded)) {
        backdrop->layoutIfNeeded();
        return backdrop->card();
    }
    return std::dynamic_pointer_cast<AlertCardView>(loaded);
}

void AlertController::loadView() {
    const auto self = std::static_pointer_cast<AlertController>(shared_from_this());
    // Loaded as its presentation starts: whoever presented it, an action sheet in the popover
    // style on a tablet is a popover.
    const ViewController* presenter = presentingViewController();
    const Window* window = presenter != nullptr ? presenter->window() : nullptr;
    // All three conditions must hold; otherwise the sheet is drawn over the dimming backdrop like
    // a phone's.
    popover_ = style_ == AlertStyle::ActionSheet &&
               modalPresentationStyle() == ModalPresentationStyle::Popover && window != nullptr &&
               window->profile().idiom == DeviceProfile::Idiom::Tablet;
    if (popover_) {
        watchTouchesOutside();
        auto card = std::make_shared<AlertCardView>(self, AlertCardView::kPopoverWidth);
        // The popover takes the card's size as its content size.
        setPreferredContentSize(card->bounds().size());
        setView(card);
        return;
    }
    setView(std::make_shared<AlertBackdrop>(self));
}

void AlertController::viewDidAppear(bool /*animated*/) {
    // The first field takes the keyboard as soon as the alert shows.
    if (const auto shown = card(); shown && !shown->fields().empty()) {
        shown->fields().front()->becomeFirstResponder();
    }
}

// Acts only while presented, for an index within actions_ and an enabled action. For example, with
// two actions, index 2 or -1 returns false and nothing is dismissed.
bool AlertController::chooseAction(int index) {
    if (!isPresented() || index < 0 || index >= static_cast<int>(actions_.size()) ||
        !actions_[index]->isEnabled()) {
        return false;
    }
    finish(actions_[index]);
    return true;
}

// Closes without running any handler; finished_ still keeps the alert from being presented again.
void AlertController::dismiss(bool animated, Completion completion) {
    if (!isPresented()) {
        return;
    }
    finished_ = true;
    dismissViewController(animated, std::move(completion));
}

void AlertController::finish(const std::shared_ptr<AlertAction>& action) {
    // Set before the animated dismissal, so present refuses this alert from now on.
    finished_ = true;
    // The handler runs once the alert is off the screen, with the alert kept alive till then.
    dismissViewController(true, [self = shared_from_this(), action] {
        if (action && action->handler_) {
            action->handler_(*action);
        }
    });
}

}  // namespace platform
