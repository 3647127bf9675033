/*
 * The "SHOW MORE" row that closes a label's section. It is a button whose tap asks the item's
 * label to load more, a spinner to its left while the label loads, and a one-point line along the
 * bottom. The owning item makes it when first shown and then feeds it the unread count and loading
 * state from its badge updates. Both setters mark the cell for layout, which places all three.
 */
#include "app/inbox/sections/ZVSectionFooter.h"

#include "ZelvoKit/model/Label.h"
#include "app/inbox/sections/ZVInboxItem.h"
#include "platform/foundation/Format.h"
#include "platform/ui/controls/ActivityIndicator.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/text/AttributedText.h"
#include "toolkit/style/ColorUtils.h"
#include "toolkit/widgets/ZVBranding.h"

using namespace Qt::Literals::StringLiterals;

ZVSectionFooter::ZVSectionFooter(const std::shared_ptr<ZVInboxItem>& item)
    : platform::TableViewCell(Style::Default),
      item_(item),
      button_(ZVBranding::createPlainButtonWithTitle(kTitle)),
      separatorLine_(platform::View::make<platform::View>()) {
    // The fixed frame gives the item a height to report before the table has laid the row out.
    setFrame(QRectF(0, 0, kWidth, kHeight));
    button_->addTarget(platform::Control::TouchUpInside,
                       [this](platform::Control&) { showMore(); });
    separatorLine_->setBackgroundColor(platform::resolveColor(colorWithName(u"lightborder"_s)));
    contentView()->addSubview(button_);
    contentView()->addSubview(separatorLine_);
    setBackgroundColor(Qt::white);
}

ZVSectionFooter::~ZVSectionFooter() = default;

void ZVSectionFooter::setUnreadCount(std::int64_t count) {
    // Every answer recounts the label: measuring the same title again would cost a text layout.
    if (count == unreadCount_) {
        return;
    }
    unreadCount_ = count;
    // With 3 unread conversations not yet in view, the title gets " (3)" after it; at 0 the plain
    // title comes back.
    button_->setTitle(count >= 1 ? platform::format(u"%@ (%ld)", kTitle, count) : kTitle, 0);
    button_->sizeToFit();
    setNeedsLayout();
}

void ZVSectionFooter::setLoading(bool loading) {
    if (loading == this->loading()) {
        return;
    }
    // A new spinner is made at each start and dropped at each stop, so an idle cell holds none.
    if (loading) {
        activityIndicator_ = platform::View::make<platform::ActivityIndicator>(
            platform::ActivityIndicator::Style::Gray);
        contentView()->addSubview(activityIndicator_);
        activityIndicator_->startAnimating();
    } else {
        activityIndicator_->removeFromSuperview();
        activityIndicator_.reset();
    }
    setNeedsLayout();
}

void ZVSectionFooter::showMore() {
    const auto item = this->item();
    if (const auto label = item ? item->label() : nullptr) {
        label->loadMore();
    }
}

void ZVSectionFooter::setBackgroundColor(const QColor& color) {
    platform::View::setBackgroundColor(color);
    // The button takes the cell's colour so it paints no background of its own.
    button_->setBackgroundColor(color);
}

void ZVSectionFooter::layoutSubviews() {
    platform::TableViewCell::layoutSubviews();
    const QRectF b = contentView()->bounds();
    button_->setCenter(b.center());
    if (activityIndicator_) {
        const QRectF button = button_->frame();
        // The spinner's right edge sits kIndicatorGap left of the button: with the button's left
        // at 100, a gap of 8 and a width of 20, its centre x is 82.
        activityIndicator_->setCenter(
            QPointF(button.left() - kIndicatorGap - activityIndicator_->bounds().width() / 2,
                    button.center().y()));
    }
    separatorLine_->setFrame(QRectF(0, b.height() - 1, b.width(), 1));
}
