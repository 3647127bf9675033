/*
 * Holds one row's message and cell as weak pointers and registers the view as the presenting view
 * on the message's display model. It keeps an expand state and lazily creates a "SHOW MORE"/"SHOW
 * LESS" button that asks the cell to toggle. layoutSubviews() takes a bottom strip of the bounds
 * for the button when it shows, then hands the rest to layoutWithRect(), which subclasses
 * override. The static height helpers read the display model directly, with no view.
 */
#include "MessageFlow/views/ZVMessageView.h"

#include "MessageFlow/views/ZVMessageViewCell.h"
#include "ZelvoKit/model/Message.h"
#include "platform/ui/controls/Button.h"
#include "toolkit/style/Geometry.h"
#include "toolkit/style/ZVTextStyles.h"
#include "toolkit/widgets/ZVBranding.h"

ZVMessageView::ZVMessageView(std::weak_ptr<ZVMessageViewCell> cell) : cell_(std::move(cell)) {}

ZVMessageView::~ZVMessageView() = default;

// Derived again on each call; null once the weakly held message is gone.
std::shared_ptr<ZVRichMessageRepresentation> ZVMessageView::model() const {
    const auto shown = message();
    return shown ? ZVRichMessageRepresentation::of(shown) : nullptr;
}

const ZVMessageViewCells* ZVMessageView::cells() const {
    const auto holder = cell();
    return holder ? holder->cells() : nullptr;
}

void ZVMessageView::setMessage(const std::shared_ptr<Message>& message) {
    // The old model is released before `message_` changes, because model() reads `message_`.
    if (const auto old = model()) {
        // Another view may have taken the model over since.
        if (old->presentingView().get() == this) {
            old->setPresentingView(nullptr);
        }
    }
    message_ = message;
    if (const auto current = model()) {
        current->setPresentingView(shared_from_this());
    }
}

void ZVMessageView::updateMessage() {
    // Goes through the virtual setMessage(), so subclasses rebuild their text and files for the
    // same message.
    setMessage(message());
}

void ZVMessageView::setExpandState(int state) {
    if (state == expandState_) {
        return;
    }
    expandState_ = state;
    // Classes that hide the button only record the state, and no button is created for them.
    if (!showsExpandButton()) {
        return;
    }
    // Created on the first state change that needs it, and reused from then on.
    if (!expandButton_) {
        expandButton_ = ZVBranding::createPlainButtonWithTitle(kShowMoreTitle);
        expandButton_->addTarget(platform::Control::TouchUpInside, [this](platform::Control&) {
            if (const auto holder = cell()) {
                holder->toggleExpand();
            }
        });
        addSubview(expandButton_);
    }
    expandButton_->setHidden(state == kNotExpandable);
    // A collapsed message reads "SHOW MORE" and an expanded one "SHOW LESS", both upper-cased; a
    // non-expandable one hides the button.
    expandButton_->setTitle(
        state == kExpanded ? kShowLessTitle.toUpper() : kShowMoreTitle.toUpper(),
        platform::Button::Normal);
    expandButton_->sizeToFit();
    setNeedsLayout();
}

bool ZVMessageView::showsExpandButtonAtWidth(qreal /*width*/) const {
    return expandState_ != kNotExpandable;
}

void ZVMessageView::layoutSubviews() {
    QRectF rect = bounds();
    if (expandButton_) {
        // Visibility is decided again at each layout for the current width, overriding what
        // setExpandState() set.
        expandButton_->setHidden(!showsExpandButtonAtWidth(rect.width()));
    }
    if (expandButton_ && !expandButton_->isHidden()) {
        // The strip is taken off the bottom only while the button shows; otherwise
        // layoutWithRect() gets all of the bounds.
        const QRectF strip =
            CGRectExtractBottom(rect, ZVTextStyles::lineHeightForStyle(kButtonStyle));
        expandButton_->setCenter(CGRectGetCenter(strip));
    }
    layoutWithRect(rect);
}

QRectF ZVMessageView::layoutWithRect(const QRectF& rect) {
    return rect;
}

int ZVMessageView::expandStateOf(const ZVRichMessageRepresentation& model) {
    if (!model.expandable()) {
        return kNotExpandable;
    }
    return model.expanded() ? kExpanded : kCollapsed;
}

qreal ZVMessageView::expandButtonHeight(const std::shared_ptr<Message>& message) {
    const auto model = message ? ZVRichMessageRepresentation::of(message) : nullptr;
    // Any expandable message gets the strip, whether collapsed or expanded.
    return model && model->expandable() ? ZVTextStyles::lineHeightForStyle(kButtonStyle) : 0;
}

qreal ZVMessageView::heightForMessage(const std::shared_ptr<Message>& /*message*/, qreal /*width*/,
                                      const ZVMessageViewCells& /*cells*/) {
    // The bare view shows hidden and creation messages: nothing, and no button.
    return 0;
}
