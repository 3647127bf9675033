/*
 * Builds the failed-send strip: a label, then RESEND and DELETE buttons split by a "|" separator,
 * on an orange band below a thin strip that holds an upward arrow. Taps on the buttons call the
 * owning cell, which is held weakly and looked up at each tap. Heights come from heightForText,
 * which keeps results per text and width and otherwise measures by laying out a private prototype
 * strip, first on one line and then wrapped. layoutSubviews asks for the same cached height, so
 * the shape it lays out matches the height the row reserved.
 */
#include "MessageFlow/rows/accessories/ZVMessageResendControlsView.h"

#include "MessageFlow/rows/ZVConversationCells.h"
#include "MessageFlow/rows/cells/ZVMessageCell.h"
#include "ZelvoKit/model/Message.h"
#include "platform/foundation/SharedState.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/text/AttributedText.h"
#include "toolkit/style/Geometry.h"
#include "toolkit/style/ViewLayout.h"
#include "toolkit/style/ZVColorTable.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/style/ZVTextStyles.h"
#include "toolkit/widgets/ZVBranding.h"
#include "toolkit/widgets/avatars/ZVAvatarView.h"

#include <QtGui/QPainter>

#include <cstddef>
#include <map>
#include <utility>

ZVMessageResendControlsView::ZVMessageResendControlsView(std::weak_ptr<ZVMessageCell> cell)
    : ZVMessageAccessoryView(std::move(cell), kHeight),
      label_(std::make_shared<platform::Label>()),
      resendButton_(ZVBranding::createPlainButtonWithTitle(kResendTitle)),
      deleteButton_(ZVBranding::createPlainButtonWithTitle(kDeleteTitle)),
      separator_(std::make_shared<platform::Label>()) {
    ZVTextStyles::styleLabel(*label_, kLabelStyle);
    // Sized to the default text here; layoutSubviews replaces it with the message's text later.
    label_->setText(kFailedText);
    label_->sizeToFit();
    const QColor buttonColor =
        platform::resolveColor(ZVColorTable::colorWithName(kButtonColorName));
    for (const auto& button : {resendButton_, deleteButton_}) {
        button->setTitleColor(buttonColor, platform::Button::Normal);
    }
    resendButton_->addTarget(platform::Control::TouchUpInside, [this](platform::Control&) {
        // The cell is looked up when the tap happens; if it is gone, the tap does nothing.
        if (const auto holder = this->cell()) {
            holder->resendMessage();
        }
    });
    deleteButton_->addTarget(platform::Control::TouchUpInside, [this](platform::Control&) {
        if (const auto holder = this->cell()) {
            holder->deleteMessage();
        }
    });
    ZVTextStyles::styleLabel(*separator_, kSeparatorStyle);
    separator_->setText(kSeparatorText);
    separator_->setAlpha(kSeparatorAlpha);
    separator_->sizeToFit();
    addSubview(label_);
    addSubview(resendButton_);
    addSubview(separator_);
    addSubview(deleteButton_);
}

ZVMessageResendControlsView::~ZVMessageResendControlsView() = default;

QString ZVMessageResendControlsView::textForMessage(const Message* message) {
    // A failed edit says why; a new message's failure says it in the row's text.
    const QString reason = message ? message->editFailureReason() : QString();
    // A null message or an empty reason gives "Sending failed"; a reason "Too long" gives "Sending
    // failed: Too long".
    return reason.isEmpty() ? kFailedText : kFailedText + QStringLiteral(": ") + reason;
}

qreal ZVMessageResendControlsView::heightForMessage(const Message* message, qreal width) {
    return heightForText(textForMessage(message), width);
}

qreal ZVMessageResendControlsView::heightForText(const QString& text, qreal width) {
    // The last row is measured at every layout of the table: its strip is measured once per text
    // and width, until fonts may have changed.
    static std::map<std::pair<QString, qreal>, qreal>* const heights = [] {
        // Allocated once and never deleted here; the callback handed to onResetSharedState empties
        // it when shared state is reset.
        auto* made = new std::map<std::pair<QString, qreal>, qreal>;
        platform::onResetSharedState([made] { made->clear(); });
        return made;
    }();
    constexpr std::size_t kKeptHeights = 64;
    // The width is part of the key as an exact qreal, so two slightly different widths are stored
    // as separate entries.
    const auto key = std::make_pair(text, width);
    if (const auto found = heights->find(key); found != heights->end()) {
        return found->second;
    }
    // A full cache is dropped whole rather than trimmed: with 64 pairs kept, a new pair clears
    // them all and is stored as the only entry.
    if (heights->size() >= kKeptHeights) {
        heights->clear();
    }
    const qreal height = measure(text, width);
    heights->emplace(key, height);
    return height;
}

qreal ZVMessageResendControlsView::measure(const QString& text, qreal width) {
    static std::shared_ptr<ZVMessageResendControlsView>* const prototype = [] {
        // The prototype has no cell, so its arrowRect is always empty; it exists only to be
        // measured.
        auto* made = new std::shared_ptr<ZVMessageResendControlsView>;
        platform::onResetSharedState([made] { made->reset(); });
        return made;
    }();
    // Made lazily on the first measurement, and again after a reset has emptied the pointer.
    if (!*prototype) {
        *prototype = std::make_shared<ZVMessageResendControlsView>(std::weak_ptr<ZVMessageCell>());
    }
    ZVMessageResendControlsView& strip = **prototype;
    const QRectF area = contentArea(width, kHeight);
    // Both 13-point side insets come off the width, so any row 26 points wide or less returns the
    // fixed height without a layout.
    if (area.width() <= 0) {
        return kHeight;
    }
    strip.label_->setText(text);
    // The one-line attempt comes first; the label's frame after alignViews decides whether the
    // text fits.
    strip.label_->setNumberOfLines(1);
    strip.layOutOneLine(area);
    if (strip.fitsOneLine()) {
        return kHeight;
    }
    strip.label_->setNumberOfLines(0);
    // Wrapped height is kHeight plus the text's height at the area's width plus the gap; for a
    // 300-wide row the text wraps within 274 points, and 34 points of text give 48 + 34 + 2 = 84.
    return kHeight + strip.label_->sizeThatFits(QSizeF(area.width(), 0)).height() + kWrappedGap;
}

QRectF ZVMessageResendControlsView::contentArea(qreal width, qreal height) {
    QRectF area(0, 0, width, height);
    CGRectExtractTop(area, kArrowStrip);
    return area.adjusted(kSideInset, kVerticalInset, -kSideInset, -kVerticalInset);
}

void ZVMessageResendControlsView::layOutOneLine(const QRectF& area) {
    // sizeToFit first, so fitsOneLine compares the text's natural width with the width alignViews
    // leaves the label.
    label_->sizeToFit();
    alignViews({label_, resendButton_, separator_, deleteButton_}, area, kRowFlags, label_);
}

bool ZVMessageResendControlsView::fitsOneLine() const {
    // True when the label's unconstrained width is no larger than its frame's width.
    return label_->sizeThatFits(QSizeF()).width() <= label_->frame().width();
}

void ZVMessageResendControlsView::layoutSubviews() {
    const auto holder = cell();
    const auto shown = holder ? holder->message() : nullptr;
    const QString text = textForMessage(shown.get());
    if (label_->text() != text) {
        label_->setText(text);
    }
    // The same cached height the row was measured with, so this layout and the row's height agree.
    const qreal height = heightForText(text, bounds().width());
    // A height of exactly kHeight means the text fit on the buttons' line.
    if (height <= kHeight) {
        label_->setNumberOfLines(1);
        label_->setLineBreakMode(platform::LineBreakMode::TruncatingTail);
        layOutOneLine(contentArea(bounds().width(), bounds().height()));
        return;
    }
    // Wrapped whole over the strip's width, the buttons on the line below at the right, where
    // they stand on one line.
    const qreal textHeight = height - kHeight - kWrappedGap;
    QRectF area = contentArea(bounds().width(), bounds().height());
    label_->setNumberOfLines(0);
    label_->setLineBreakMode(platform::LineBreakMode::WordWrap);
    label_->setFrame(QRectF(area.left(), area.top(), area.width(), textHeight));
    // Removes the text and the gap, so the buttons are aligned in what lies below them.
    CGRectExtractTop(area, textHeight + kWrappedGap);
    alignViews({resendButton_, separator_, deleteButton_}, area, kAlignRight | kAlignCenterY);
}

std::optional<QRectF> ZVMessageResendControlsView::arrowRect() const {
    const auto holder = cell();
    const auto cells = holder ? holder->conversationCells() : nullptr;
    // An avatar size of 0 means the rows show no avatars, so there is nothing to point at.
    if (!cells || cells->avatarSize() == 0) {
        return std::nullopt;
    }
    // Centres the arrow on the avatar column: with edge spacing 8 and a 40-point avatar, x is 28
    // and the arrow spans 23 to 33.
    const qreal x =
        cells->screenEdgeSpacing() + ZVAvatarView::pointsForSize(cells->avatarSize()) / 2;
    return QRectF(x - kArrowWidth / 2, 0, kArrowWidth, kArrowStrip);
}

void ZVMessageResendControlsView::drawRect(QPainter& painter, const QRectF& rect) {
    View::drawRect(painter, rect);
    // The band starts below the arrow strip; the arrow, drawn in the same orange, rises from the
    // band into that strip.
    QRectF area = bounds();
    CGRectExtractTop(area, kArrowStrip);
    const QColor orange = platform::resolveColor(ZVColors::orange());
    painter.fillRect(area, orange);
    if (const auto arrow = arrowRect()) {
        painter.fillPath(bezierPathWithArrowInRect(*arrow, true), orange);
    }
}
