/*
 * Adds optional top and bottom accessory strips around the avatar message cell's content. The
 * accessory classes are fixed at construction, and setUp makes their views through the accessory
 * factory. Strip heights come from ZVMessageAccessoryHeight for the message currently shown, so
 * contentRect and layoutAccessories use the same heights the row was measured with. contentRect
 * also subtracts markerHeight, while layoutAccessories frames the strips and returns the rect left
 * for the message.
 */
#include "MessageFlow/rows/cells/ZVAccessorizedMessageCell.h"

#include "MessageFlow/rows/accessories/ZVMessageDateView.h"
#include "MessageFlow/rows/accessories/ZVMessageLoadMoreViewTop.h"
#include "ZelvoKit/model/Message.h"
#include "toolkit/style/Geometry.h"

ZVAccessorizedMessageCell::ZVAccessorizedMessageCell(std::weak_ptr<ZVConversationCells> cells,
                                                     ZVMessageViewClass viewClass,
                                                     QString reuseIdentifier,
                                                     ZVMessageAccessoryClass topAccessory,
                                                     ZVMessageAccessoryClass bottomAccessory)
    : ZVAvatarMessageCell(std::move(cells), viewClass, std::move(reuseIdentifier)),
      topClass_(topAccessory),
      bottomClass_(bottomAccessory) {}

ZVAccessorizedMessageCell::~ZVAccessorizedMessageCell() = default;

void ZVAccessorizedMessageCell::setUp() {
    ZVAvatarMessageCell::setUp();
    // The base setUp runs first, and the accessories are then added to the content view it
    // provides.
    topAccessory_ = ZVMakeMessageAccessory(topClass_, weakCell());
    bottomAccessory_ = ZVMakeMessageAccessory(bottomClass_, weakCell());
    for (const auto& accessory : {topAccessory_, bottomAccessory_}) {
        // The None class yields no view, so a null accessory is skipped.
        if (accessory) {
            contentView()->addSubview(accessory);
        }
    }
}

void ZVAccessorizedMessageCell::setMessage(const std::shared_ptr<Message>& message) {
    ZVAvatarMessageCell::setMessage(message);
    // Only a date strip on top takes the posted time; a null message leaves its date as it was.
    if (auto* date = dynamic_cast<ZVMessageDateView*>(topAccessory_.get()); date && message) {
        date->setDate(message->postedTime());
    }
    if (bottomAccessory_) {
        // Its text may follow the message.
        bottomAccessory_->setNeedsLayout();
    }
}

void ZVAccessorizedMessageCell::setMessageInterval(double interval) {
    // Only the top load-more bar uses the interval; other top classes ignore it.
    if (auto* bar = dynamic_cast<ZVMessageLoadMoreViewTop*>(topAccessory_.get())) {
        bar->setInterval(interval);
    }
}

void ZVAccessorizedMessageCell::setBackgroundColor(const QColor& color) {
    ZVAvatarMessageCell::setBackgroundColor(color);
    for (const auto& accessory : {topAccessory_, bottomAccessory_}) {
        if (accessory) {
            accessory->setBackgroundColor(color);
        }
    }
}

qreal ZVAccessorizedMessageCell::accessoryHeight(ZVMessageAccessoryClass accessoryClass,
                                                 qreal width) const {
    // Reads the cell's current message, so heights follow the most recent setMessage.
    const auto shown = message();
    return ZVMessageAccessoryHeight(accessoryClass, shown.get(), width);
}

QRectF ZVAccessorizedMessageCell::contentRect() const {
    QRectF rect = bounds();
    CGRectExtractTop(rect, accessoryHeight(topClass_, rect.width()));
    CGRectExtractBottom(rect, accessoryHeight(bottomClass_, rect.width()));
    // The marker sits below the top strip. It is subtracted here but not in layoutAccessories.
    CGRectExtractTop(rect, markerHeight());
    return rect;
}

QRectF ZVAccessorizedMessageCell::layoutAccessories(const QRectF& rect) {
    QRectF rest = rect;
    // Both heights are computed for the full rect width, matching contentRect.
    const QRectF top = CGRectExtractTop(rest, accessoryHeight(topClass_, rect.width()));
    const QRectF bottom = CGRectExtractBottom(rest, accessoryHeight(bottomClass_, rect.width()));
    if (topAccessory_) {
        topAccessory_->setFrame(top);
    }
    if (bottomAccessory_) {
        bottomAccessory_->setFrame(bottom);
    }
    return rest;
}
