/*
 * The header of a label's section shows the label's name in capitals, a team icon when the label
 * has a team id, the unread badge, and a toggle arrow turned a quarter left while collapsed. A tap
 * that ends inside it flips the item's collapsed state, which the item stores in the label. It
 * then recomputes the item's "SHOW MORE" row and badge and has the data source reload the section.
 * Touches darken the background while pressed.
 */
#include "app/inbox/sections/ZVSectionHeader.h"

#include "ZelvoKit/model/Label.h"
#include "app/inbox/sections/ZVInboxDataSource.h"
#include "app/inbox/sections/ZVInboxItem.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/resources/Images.h"
#include "platform/ui/text/AttributedText.h"
#include "platform/ui/view/Touch.h"
#include "toolkit/style/ColorUtils.h"
#include "toolkit/style/Geometry.h"
#include "toolkit/style/ViewLayout.h"
#include "toolkit/style/ZVTextStyles.h"
#include "toolkit/widgets/ZVUnreadBadge.h"

#include <numbers>

using namespace Qt::Literals::StringLiterals;

namespace {

// An opaque gray with all three channels at level, where 0 is black and 1 is white.
QColor white(qreal level) {
    return QColor::fromRgbF(level, level, level);
}

}  // namespace

ZVSectionHeader::ZVSectionHeader(const std::shared_ptr<ZVInboxItem>& item)
    : platform::View(QRectF(0, 0, kWidth, kHeight)),
      item_(item),
      label_(platform::View::make<platform::Label>()),
      icon_(platform::View::make<platform::ImageView>(platform::Images::named(u"icon-toggle"_s))),
      badge_(platform::View::make<ZVUnreadBadge>()) {
    ZVTextStyles::styleLabel(*label_, kNameStyle);
    label_->setTextColor(platform::resolveColor(colorWithName(u"darkGray"_s)));
    icon_->sizeToFit();
    addSubview(label_);
    addSubview(icon_);
    addSubview(badge_);
    // Only a label with a non-empty team id gets the team icon, and only here at construction.
    const auto label = item ? item->label() : nullptr;
    if (label && !label->teamId().isEmpty()) {
        teamIcon_ =
            platform::View::make<platform::ImageView>(platform::Images::named(u"icon-team"_s));
        teamIcon_->sizeToFit();
        addSubview(teamIcon_);
    }
    setBackgroundColor(white(kWhite));
    updateName();
}

ZVSectionHeader::~ZVSectionHeader() = default;

void ZVSectionHeader::updateName() {
    const auto item = this->item();
    const auto label = item ? item->label() : nullptr;
    label_->setText(label ? label->label().toUpper() : QString());
    label_->sizeToFit();
    setNeedsLayout();
}

void ZVSectionHeader::setUnreadCount(long count, bool gray, bool animated) {
    // Every answer recounts the label: the same badge laid out again would repaint the header.
    if (count == badge_->number() && gray == badge_->isGray()) {
        return;
    }
    badge_->setGray(gray);
    badge_->setNumber(count, animated);
    setNeedsLayout();
}

long ZVSectionHeader::badgeNumber() const {
    return badge_->number();
}

void ZVSectionHeader::toggleExpand() {
    const auto item = this->item();
    if (!item) {
        return;
    }
    // The collapsed state is set first because the footer and badge updates below read it. The
    // badge counts only while collapsed: unread 0 and muted 4 gives a gray 4, and expanding sets
    // it to 0.
    item->setCollapsed(!item->collapsed());
    // The label may have grown or been cut back while collapsed: its "SHOW MORE" row follows.
    item->updateShowFooter();
    item->updateBadge();
    if (item->collapsed()) {
        if (const auto label = item->label()) {
            label->resetState();
        }
    }
    // The header is laid out at once, so the arrow and badge show the new state before the data
    // source reloads the section.
    layoutIfNeeded();
    setNeedsLayout();
    if (auto* owner = item->dataSource()) {
        owner->updateGroup(item);
    }
    setNeedsDisplay();
}

void ZVSectionHeader::setSeparator(bool separator) {
    separator_ = separator;
    setNeedsDisplay();
}

void ZVSectionHeader::setBackgroundColor(const QColor& color) {
    platform::View::setBackgroundColor(color);
    label_->setBackgroundColor(color);
}

void ZVSectionHeader::layoutSubviews() {
    QRectF content = bounds().adjusted(kInsetX, kInsetY, -kInsetX, -kInsetY);
    const auto item = this->item();
    const bool collapsed = item && item->collapsed();
    // The transform is cleared before centring, so the icon is placed by its unrotated frame and
    // then turned again.
    icon_->setTransform(QTransform());
    // Each extract call cuts a strip off content. The arrow takes the right edge, then a gap and
    // the badge when it shows a number; the team icon and a gap take the left edge; the name gets
    // the rest, raised one point.
    icon_->setCenter(CGRectGetCenter(CGRectExtractRight(content, icon_->bounds().width())));
    icon_->setTransform(collapsed ? QTransform().rotate(-90) : QTransform());
    if (!badge_->isHidden() && badge_->number() != 0) {
        CGRectExtractRight(content, kGap);
        badge_->setCenter(CGRectGetCenter(CGRectExtractRight(content, badge_->bounds().width())));
    }
    if (teamIcon_) {
        teamIcon_->setCenter(
            CGRectGetCenter(CGRectExtractLeft(content, teamIcon_->bounds().width())));
        CGRectExtractLeft(content, kGap);
    }
    label_->setFrame(content.translated(0, -1));
}

void ZVSectionHeader::drawRect(QPainter& painter, const QRectF&) {
    const auto item = this->item();
    const bool collapsed = item && item->collapsed();
    // The bottom line is drawn while expanded, and while collapsed only for the list's last
    // section.
    const bool bottom = !collapsed || (item && item->isLastInList());
    drawSeparator(painter, bounds(), true, bottom, true);
}

void ZVSectionHeader::touchesBegan(const platform::TouchSet&, const platform::TouchEvent&) {
    setBackgroundColor(white(kPressedWhite));
}

void ZVSectionHeader::touchesEnded(const platform::TouchSet& touches, const platform::TouchEvent&) {
    setBackgroundColor(white(kWhite));
    // The pressed colour is undone for any ending. Only a touch lifted inside the bounds toggles,
    // and one such touch is enough.
    for (const auto& touch : touches) {
        if (bounds().contains(touch->locationInView(this))) {
            toggleExpand();
            return;
        }
    }
}

void ZVSectionHeader::touchesCancelled(const platform::TouchSet&, const platform::TouchEvent&) {
    setBackgroundColor(white(kWhite));
}
