/*
 * Message row that adds, on top of the base message cell, an avatar column, a header line with the
 * poster's name, an optional via-note and the time, an edit mark after the header, and an email
 * badge on the avatar. The avatar view exists only while the avatar size is non-zero; setUp takes
 * that size from the conversation model. setMessage refreshes header visibility before the edit
 * mark and header text, because both depend on it. heightWithMessage adds a header line for
 * messages that are neither tasks nor pinned and not grouped with the previous one. layoutWithRect
 * places the avatar to the left of the given rect and the header above the message view.
 */
#include "MessageFlow/rows/cells/ZVAvatarMessageCell.h"

#include "MessageFlow/rows/ZVConversationCells.h"
#include "MessageFlow/views/ZVMessageView.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/text/ZVLocalization.h"
#include "platform/foundation/Format.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/resources/Images.h"
#include "platform/ui/text/AttributedText.h"
#include "toolkit/richtext/ZVRichText.h"
#include "toolkit/richtext/message/ZVRichMessageRepresentation.h"
#include "toolkit/style/Geometry.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/style/ZVTextStyles.h"
#include "toolkit/widgets/avatars/ZVAvatarView.h"

#include <algorithm>

namespace {

bool avatarCellIsPinOrTaskView(ZVMessageViewClass viewClass) {
    // Pinned and task views never show a header, and they put the avatar at the top of the rect.
    return viewClass == ZVMessageViewClass::Pinned || viewClass == ZVMessageViewClass::Task;
}

}  // namespace

ZVAvatarMessageCell::~ZVAvatarMessageCell() = default;

void ZVAvatarMessageCell::setUp() {
    ZVMessageCell::setUp();
    const auto model = conversationCells();
    setAvatarSize(model ? model->avatarSize() : 0);
    headerText_ = std::make_shared<ZVRichText>();
    contentView()->addSubview(headerText_);
    // The header frame reaches kHeaderOverhang into the message's area, so the message view is
    // kept in front of it.
    contentView()->bringSubviewToFront(messageView().get());
    headerText_->setHidden(avatarCellIsPinOrTaskView(messageViewClass()));
}

qreal ZVAvatarMessageCell::heightWithMessage(const std::shared_ptr<Message>& message,
                                             const ZVConversationCells& cells, bool groupedWithNext,
                                             bool groupedWithPrevious) {
    qreal height =
        ZVMessageCell::heightWithMessage(message, cells, groupedWithNext, groupedWithPrevious);
    if (!message->isTask() && !message->isPinned() && !groupedWithPrevious) {
        height += ZVTextStyles::lineHeightForStyle(kNameStyle);
        const auto model = ZVRichMessageRepresentation::of(message);
        // Files-only messages get an extra gap below the header; layoutWithRect removes the same
        // kFilesOnlyGap.
        if (model && model->containsFilesOnly()) {
            height += kFilesOnlyGap;
        }
    }
    return height;
}

void ZVAvatarMessageCell::setAvatarSize(int size) {
    // avatarSize reports 0 when there is no avatar, so setting 0 on an avatar-less cell returns
    // here.
    if (size == avatarSize()) {
        return;
    }
    // Size 0 removes the avatar and also the email badge, which is only shown with an avatar.
    if (size == 0) {
        if (avatar_) {
            avatar_->removeFromSuperview();
            avatar_.reset();
        }
        if (email_) {
            email_->removeFromSuperview();
            email_.reset();
        }
        setNeedsLayout();
        return;
    }
    if (!avatar_) {
        avatar_ = std::make_shared<ZVAvatarView>();
        contentView()->addSubview(avatar_);
    }
    // An existing avatar is resized in place rather than rebuilt.
    avatar_->setSize(size);
    setNeedsLayout();
}

int ZVAvatarMessageCell::avatarSize() const {
    return avatar_ ? avatar_->size() : 0;
}

bool ZVAvatarMessageCell::headerAllowed() const {
    if (avatarCellIsPinOrTaskView(messageViewClass()) || groupedWithPrevious()) {
        return false;
    }
    const auto shown = message();
    // With no message, the header is allowed, decided by view class and grouping alone.
    return !shown || (!shown->isTask() && !shown->isPinned());
}

void ZVAvatarMessageCell::updateHeaderVisibility() {
    if (headerText_) {
        headerText_->setHidden(!headerAllowed());
    }
}

void ZVAvatarMessageCell::setGroupedWithPrevious(bool grouped) {
    ZVMessageCell::setGroupedWithPrevious(grouped);
    if (avatar_) {
        // Grouped rows hide the avatar but keep it, so ungrouping shows it again without
        // recreating it.
        avatar_->setHidden(grouped);
    }
    updateHeaderVisibility();
}

void ZVAvatarMessageCell::setMessage(const std::shared_ptr<Message>& message) {
    ZVMessageCell::setMessage(message);
    updateHeaderVisibility();
    // A null message updates only header visibility; the avatar and header keep the previous
    // message's content.
    if (!message) {
        return;
    }
    updateAvatar(*message);
    // Runs after updateHeaderVisibility because it reads whether the header is hidden.
    updateEditIcon();
    if (!headerText_->isHidden()) {
        headerText_->setAttributedText(headerText(message));
    }
    updateEmailBadge(*message);
}

void ZVAvatarMessageCell::updateAvatar(const Message& message) {
    if (!avatar_) {
        return;
    }
    const auto session = std::dynamic_pointer_cast<ZVRepositorySession>(message.session());
    if (message.isPinned()) {
        avatar_->setType(message.isArchived() ? ZVAvatarView::kFadedPin : ZVAvatarView::kPin);
    } else if (message.isTask()) {
        // Completed and uncompleted tasks get different avatar types.
        avatar_->setType(message.isCompletedTask() ? ZVAvatarView::kTaskCompletedToo
                                                   : ZVAvatarView::kTaskCompleted);
    } else if (message.isTextMessage() && session) {
        // A hook key takes precedence over the poster's account.
        if (!message.hookKey().isEmpty()) {
            avatar_->setHook(session->hookFromId(message.hookKey()));
        } else {
            avatar_->setContact(session->contactFromId(message.accountId()));
        }
    } else {
        avatar_->setType(ZVAvatarView::kSystemMessage);
    }
    avatar_->setAlpha(message.isPending() ? kPendingAvatarAlpha : 1.0);
}

void ZVAvatarMessageCell::updateEmailBadge(const Message& message) {
    // The badge needs an avatar; it is created once when first needed and afterwards only hidden
    // or shown.
    const bool show = message.isOfType(Message::TypeEmail) && avatar_ && !message.isPinned();
    if (show && !email_) {
        email_ = std::make_shared<platform::ImageView>(platform::Images::named(kEmailBadgeName));
        email_->sizeToFit();
        contentView()->addSubview(email_);
    }
    if (email_) {
        email_->setHidden(!show);
        if (show) {
            contentView()->bringSubviewToFront(email_.get());
        }
    }
}

void ZVAvatarMessageCell::updateEditIcon() {
    const auto shown = message();
    setEditIconShown(shown && shown->isEdited() && headerText_ && !headerText_->isHidden());
}

void ZVAvatarMessageCell::insertEditIcon(const std::shared_ptr<platform::ImageView>& icon) {
    // Over the header, under the message view.
    contentView()->insertSubviewBelow(icon, messageView().get());
}

platform::AttributedString ZVAvatarMessageCell::headerText(const std::shared_ptr<Message>& shown) {
    const Message& message = *shown;
    // The time carries a leading space so it follows the name or note.
    const QString time =
        platform::format(QStringLiteral(" %@"), ZVLocalization::formatTime(message.postedTime()));
    const auto& noteAttributes = ZVTextStyles::attributesForStyle(kNoteStyle);
    // A non-text message shows the fixed system name in the system colour, then the time.
    if (!message.isTextMessage()) {
        platform::TextAttributes name = ZVTextStyles::attributesForStyle(kNameStyle);
        name.insert(platform::TextAttribute::ForegroundColor,
                    QVariant::fromValue(ZVTextStyles::colorForStyle(kSystemNameColorStyle)));
        platform::AttributedString text(kSystemName, name);
        text.append(time, noteAttributes);
        return text;
    }
    const auto model = ZVRichMessageRepresentation::of(shown);
    platform::TextAttributes name = ZVTextStyles::attributesForStyle(kNameStyle);
    if (message.isPending()) {
        name.insert(platform::TextAttribute::ForegroundColor,
                    QVariant::fromValue(ZVColors::gray()));
    }
    platform::AttributedString text(model ? model->posterName() : QString(), name);
    QString note;
    if (message.isOfType(Message::TypeEmail) || message.isOfType(Message::TypeHtmlEmail)) {
        note = kViaEmail;
    } else if (!message.hookKey().isEmpty()) {
        // Names the hook only when the sender name is set and a model exists; otherwise the
        // generic via-hook note is used.
        note = !message.senderName().isEmpty() && model
                   ? platform::format(kViaFormat, model->hookName())
                   : kViaHook;
    }
    if (!note.isEmpty()) {
        // The result reads: name, a space and the note, then a space and the time.
        text.append(u' ' + note, noteAttributes);
    }
    text.append(time, noteAttributes);
    return text;
}

void ZVAvatarMessageCell::setBackgroundColor(const QColor& color) {
    ZVMessageCell::setBackgroundColor(color);
    if (headerText_) {
        headerText_->setBackgroundColor(color);
    }
}

QPainterPath ZVAvatarMessageCell::highlightShape() const {
    // The round avatar highlight applies only when no file is highlighted; the ellipse is moved
    // from content-view into cell coordinates.
    if (!highlightedFile() && avatar_ && avatar_->isHighlighted()) {
        QPainterPath path;
        path.addEllipse(avatar_->frame().translated(contentView()->frame().topLeft()));
        return path;
    }
    return ZVMessageCell::highlightShape();
}

QRectF ZVAvatarMessageCell::layoutWithRect(const QRectF& rect) {
    QRectF rest = rect;
    const auto model = conversationCells();
    if (avatar_ && model) {
        const qreal side = ZVAvatarView::pointsForSize(avatar_->size());
        const qreal top = avatarCellIsPinOrTaskView(messageViewClass()) ? 0 : kAvatarTop;
        // The avatar's right edge sits avatarSpacing left of the rect: with left 60, spacing 8 and
        // a 40-point side, x is 12.
        avatar_->setFrame(
            QRectF(rect.left() - model->avatarSpacing() - side, rect.top() + top, side, side));
        if (email_ && !email_->isHidden()) {
            const QRectF avatarFrame = avatar_->frame();
            // Centres the badge near the avatar's bottom-right corner, inset by the badge offsets.
            email_->setCenter(
                QPointF(avatarFrame.right() - kBadgeInsetX, avatarFrame.bottom() - kBadgeInsetY));
        }
    }
    const bool headerShown = headerText_ && !headerText_->isHidden();
    if (headerShown) {
        QRectF strip = CGRectExtractTop(rest, ZVTextStyles::lineHeightForStyle(kNameStyle));
        // The overhang extends the header into the message's area without taking that space from
        // rest.
        strip.setHeight(strip.height() + kHeaderOverhang);
        if (showsEditIcon() || activityIndicator()) {
            // A long name is cut short of the mark or spinner that follows it, not run under it.
            strip.setWidth(std::max<qreal>(0, strip.width() - editMarkColumnWidth()));
        }
        headerText_->setFrame(strip);
        const auto shownModel = model ? this->model() : nullptr;
        if (shownModel && shownModel->containsFilesOnly()) {
            CGRectExtractTop(rest, kFilesOnlyGap);
        }
    }
    // Clamped so a rect eaten away by the header never reaches the base layout with a negative
    // height.
    rest.setHeight(std::max<qreal>(0, rest.height()));
    const QRectF given = ZVMessageCell::layoutWithRect(rest);
    if (headerShown && editIcon()) {
        // Lays out the header first, so textWidth reflects its current frame.
        headerText_->layoutIfNeeded();
        const QRectF header = headerText_->frame();
        const QSizeF iconSize = editIcon()->frame().size();
        // The mark follows the text's end but never passes the frame's right edge; vertically it
        // is centred in the strip without the overhang.
        const qreal textEnd = std::min(header.left() + headerText_->textWidth(), header.right());
        editIcon()->setFrame(QRectF(
            QPointF(textEnd + kEditIconGap,
                    header.top() + (header.height() - kHeaderOverhang - iconSize.height()) / 2),
            iconSize));
    }
    return given;
}
