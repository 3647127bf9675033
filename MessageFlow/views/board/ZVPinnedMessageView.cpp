/*
 * Draws a pinned message as a rounded card in the pin colour: the base message view inset by
 * kMargin, with a status line at the bottom. The status line reads sending, locked by someone
 * else, or created, edited or deleted by a named person with a date. heightForMessage() adds up
 * the same parts that layoutWithRect() and the base class place: the base height at the inner
 * width, the margins, the status line unless the row is collapsed, and a fold button only when the
 * text folds at the inner width.
 */
#include "MessageFlow/views/board/ZVPinnedMessageView.h"

#include "MessageFlow/views/board/ZVBoardLines.h"
#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/ZelvoApi/session/ZVApiSession.h"
#include "ZelvoKit/model/Message.h"
#include "platform/foundation/Format.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/text/AttributedText.h"
#include "toolkit/style/ColorUtils.h"
#include "toolkit/style/Geometry.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/style/ZVTextStyles.h"

namespace {
// The platform's red, for a pin someone else is editing.
const QColor kLockedColor = QColor(255, 59, 48);
}  // namespace

ZVPinnedMessageView::ZVPinnedMessageView(std::weak_ptr<ZVMessageViewCell> cell)
    : ZVBaseMessageView(std::move(cell)), statusText_(std::make_shared<platform::Label>()) {
    ZVTextStyles::styleLabel(*statusText_, kStatusStyle);
    layer().setCornerRadius(kCornerRadius);
    addSubview(statusText_);
    // Goes through the override, so the card takes the pin colour from the start; the argument is
    // ignored.
    setBackgroundColor(QColor());
}

ZVPinnedMessageView::~ZVPinnedMessageView() = default;

void ZVPinnedMessageView::setBackgroundColor(const QColor& /*color*/) {
    // A pin always sits on its own colour, whatever the row around it.
    const QColor pin = platform::resolveColor(ZVColors::pin());
    ZVBaseMessageView::setBackgroundColor(pin);
    // The status label is painted too, and so is everything the base class colours.
    statusText_->setBackgroundColor(pin);
}

void ZVPinnedMessageView::setMessage(const std::shared_ptr<Message>& message) {
    ZVBaseMessageView::setMessage(message);
    // A null message leaves the previous status text in place.
    if (message) {
        updateStatusTextWithMessage(*message);
    }
    setNeedsLayout();
}

void ZVPinnedMessageView::updateStatusTextWithMessage(const Message& message) {
    // Sending comes before the lock and authorship checks.
    if (message.isSending()) {
        statusText_->setText(kSendingText);
        statusText_->setTextColor(platform::resolveColor(ZVColors::gray()));
        return;
    }
    const QString locker = message.lockAccountId();
    const auto session = message.session();
    // Without a session or profile nobody counts as self, so any non-empty locker shows as someone
    // else.
    const bool lockedBySelf = session && session->profile() && session->profile()->isSelf(locker);
    if (!locker.isEmpty() && !lockedBySelf) {
        statusText_->setText(
            platform::format(kLockedByFormat, ZVBoardLines::fullNameOf(message, locker)));
        statusText_->setTextColor(kLockedColor);
        return;
    }
    QString format = kCreatedByFormat;
    QDateTime date = message.postedTime();
    // Deletion takes precedence over an edit by others. The edit time replaces the posting time
    // only when it is valid.
    if (message.isDeletedMessage() || message.hasTag(Message::TagEditedByOthers)) {
        format = message.isDeletedMessage() ? kDeletedByFormat : kLastEditByFormat;
        if (message.editedTime().isValid()) {
            date = message.editedTime();
        }
    }
    // The editor's account is named even under the created-by format, falling back to the poster
    // only when no editor is recorded.
    QString author = message.editAccountId();
    if (author.isEmpty()) {
        author = message.accountId();
    }
    const QString filled = platform::format(format, ZVBoardLines::fullNameOf(message, author));
    statusText_->setText(filled + u' ' + ZVBoardLines::formatDate(date));
    statusText_->setTextColor(platform::resolveColor(ZVColors::gray()));
}

QRectF ZVPinnedMessageView::layoutWithRect(const QRectF& rect) {
    // Uses the same collapsed-row test that heightForMessage() uses to leave out the status line.
    statusText_->setHidden(ZVBoardLines::isCollapsedRow(cells(), expandState()));
    // The margins are taken off every side first. The status line then comes off the bottom of the
    // inner rectangle, and the base class stacks its files above it.
    QRectF rest = rect.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    if (!statusText_->isHidden()) {
        statusText_->setFrame(
            CGRectExtractBottom(rest, ZVTextStyles::lineHeightForStyle(kStatusStyle)));
    }
    return ZVBaseMessageView::layoutWithRect(rest);
}

qreal ZVPinnedMessageView::foldButtonHeight(const std::shared_ptr<Message>& message, qreal width) {
    const auto model = message ? ZVRichMessageRepresentation::of(message) : nullptr;
    // Returns zero for a missing model, a non-expandable message, or text that does not fold at
    // the inner width; a row 300 wide asks about 300 − 2·kMargin.
    if (!model || expandStateOf(*model) == kNotExpandable ||
        !model->foldsAtWidth(width - 2 * kMargin)) {
        return 0;
    }
    return ZVTextStyles::lineHeightForStyle(kButtonStyle);
}

bool ZVPinnedMessageView::showsExpandButtonAtWidth(qreal width) const {
    // The button shows only when the message is expandable and folding would hide something at
    // this width.
    return ZVBaseMessageView::showsExpandButtonAtWidth(width) &&
           foldButtonHeight(message(), width) > 0;
}

qreal ZVPinnedMessageView::heightForMessage(const std::shared_ptr<Message>& message, qreal width,
                                            const ZVMessageViewCells& cells) {
    const auto model = message ? ZVRichMessageRepresentation::of(message) : nullptr;
    if (!model) {
        return 0;
    }
    // The base is measured at the inner width, and the margin is then added above and below.
    qreal height = ZVBaseMessageView::heightForMessage(message, width - 2 * kMargin, cells);
    height += 2 * kMargin;
    if (!ZVBoardLines::isCollapsedRow(&cells, expandStateOf(*model))) {
        height += ZVTextStyles::lineHeightForStyle(kStatusStyle);
    }
    // The fold button's strip is counted under the same test that showsExpandButtonAtWidth() uses.
    return height + foldButtonHeight(message, width);
}
