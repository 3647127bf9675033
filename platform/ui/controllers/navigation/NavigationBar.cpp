/*
 * Keeps a stack of navigation items and shows the top one: its left and right bar items as views,
 * its title as drawn text or as its title view, and a back button naming the item below. Each
 * change to the stack, the tint or the arrow goes through rebuild. So does a followed key on the
 * top two items or on a shown bar item. rebuild clears the shown views, recreates them, subscribes
 * to their items, then requests layout and display. layoutSubviews places the back button and the
 * left items from the left edge and the right items from the right edge, then fits the title
 * between them; drawRect draws the text title in the frame computed there.
 */
#include "platform/ui/controllers/navigation/NavigationBar.h"

#include "platform/foundation/SharedSlot.h"
#include "platform/ui/controllers/navigation/BarButtons.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/text/FontTable.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

namespace platform {

// The back button's title when the screen below has neither a back item nor a title.
const QString NavigationBar::kDefaultBackTitle = QStringLiteral("Back");

namespace {

// Keys of the top and back items whose changes remake the whole bar.
const QStringList kItemKeys{QStringLiteral("title"),
                            QStringLiteral("titleView"),
                            QStringLiteral("leftBarButtonItems"),
                            QStringLiteral("rightBarButtonItems"),
                            QStringLiteral("backBarButtonItem"),
                            QStringLiteral("hidesBackButton")};
// Keys of each shown bar item. A change to "enabled" is applied to the existing button; any other
// key remakes the bar.
const QStringList kButtonKeys{QStringLiteral("title"), QStringLiteral("image"),
                              QStringLiteral("enabled"), QStringLiteral("width"),
                              QStringLiteral("customView")};

}  // namespace

// Only the height is fixed here; the width starts at zero and comes from whoever frames the bar.
// The appearance is copied now, so later edits to it do not reach bars that already exist.
NavigationBar::NavigationBar() : View(QRectF(0, 0, 0, kHeight)) {
    const NavigationBarAppearance& look = appearance();
    setBackgroundColor(look.barTintColor);
    tint_ = look.tintColor;
    titleColor_ = look.titleColor;
    titleFont_ = look.titleFontFamily.isEmpty()
                     ? FontTable::systemFont(look.titleFontSize, look.titleFontBold)
                     : FontTable::font(look.titleFontFamily, look.titleFontSize);
    translucent_ = look.translucent;
    backIndicator_ = look.backIndicatorImage;
}

NavigationBar::~NavigationBar() = default;

NavigationBarAppearance& NavigationBar::appearance() {
    // Returned by reference from sharedSlot, so writing to it changes what the constructor reads
    // for bars made afterwards.
    return sharedSlot<NavigationBarAppearance>();
}

void NavigationBar::setBackIndicatorImage(const QImage& image) {
    backIndicator_ = image;
    rebuild();
}

// `animated` is ignored and the stack changes at once. Observations are renewed before the rebuild
// because the top and back items may have changed.
void NavigationBar::setItems(Items items, bool /*animated*/) {
    items_ = std::move(items);
    observeTopItem();
    rebuild();
}

void NavigationBar::pushNavigationItem(const std::shared_ptr<NavigationItem>& item, bool animated) {
    // A null item is ignored rather than pushed.
    if (!item) {
        return;
    }
    // Works on a copy so setItems receives the whole new stack in one call.
    Items items = items_;
    items.push_back(item);
    setItems(std::move(items), animated);
}

std::shared_ptr<NavigationItem> NavigationBar::popNavigationItem(bool animated) {
    // The bottom item is never popped: with zero or one item nothing changes and null is answered.
    if (items_.size() < 2) {
        return nullptr;
    }
    Items items = items_;
    auto popped = items.back();
    items.pop_back();
    setItems(std::move(items), animated);
    return popped;
}

std::shared_ptr<NavigationItem> NavigationBar::topItem() const {
    return items_.empty() ? nullptr : items_.back();
}

std::shared_ptr<NavigationItem> NavigationBar::backItem() const {
    // The item just under the top, e.g. index 1 of three items.
    return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
}

void NavigationBar::setBarTintColor(const QColor& color) {
    // The bar tint is only the background colour; no button uses it, so nothing is rebuilt.
    setBackgroundColor(color);
}

void NavigationBar::setTintColor(const QColor& color) {
    // Buttons keep the tint they were made with, so all of them are remade.
    tint_ = color;
    rebuild();
}

void NavigationBar::setTitleColor(const QColor& color) {
    titleColor_ = color;
    // Only the drawn title uses this colour, so layout is not redone.
    setNeedsDisplay();
}

void NavigationBar::setTitleFont(const QFont& font) {
    titleFont_ = font;
    // Layout measures the title's width with this font, so both layout and display are redone.
    setNeedsLayout();
    setNeedsDisplay();
}

QString NavigationBar::shownTitle() const {
    const auto top = topItem();
    // The text title is empty while a title view is shown, so drawRect draws nothing over the view
    // and layout measures the view instead.
    return top && !titleView_ ? top->title() : QString();
}

void NavigationBar::observeTopItem() {
    // Previous subscriptions are dropped first, so items that left the top two are no longer
    // followed.
    itemObservations_.clear();
    // The back button names the item below, so both are followed.
    for (const auto& item : {topItem(), backItem()}) {
        if (item) {
            itemObservations_.push_back(
                item->observe(kItemKeys, [this](const QString&) { rebuild(); }));
        }
    }
}

std::shared_ptr<View> NavigationBar::viewFor(const std::shared_ptr<BarButtonItem>& item) {
    // Spaces have no view; layout still gives a FixedSpace the item's width.
    switch (item->kind()) {
        case BarButtonItem::Kind::CustomView:
            return item->customView();
        case BarButtonItem::Kind::FixedSpace:
        case BarButtonItem::Kind::FlexibleSpace:
            return nullptr;
        case BarButtonItem::Kind::Button:
            return BarButtons::forItem(item, tint_);
    }
    // Reached only for a kind value outside the listed cases.
    return nullptr;
}

void NavigationBar::clearShown() {
    for (auto* placed : {&left_, &right_}) {
        for (const auto& p : *placed) {
            // Only views still inside this bar are removed; a custom view moved elsewhere is left
            // where it is.
            if (p.view && p.view->superview() == this) {
                p.view->removeFromSuperview();
            }
            // The item's shown view is reset only while it is still the view this bar set.
            if (p.item->shownView() == p.view) {
                p.item->setShownView(nullptr);
            }
        }
        placed->clear();
    }
    // A title view that stays (the bar is remade for another of the item's changes) is not taken
    // out: leaving the window would end its editing, a search field's keyboard with it.
    const auto top = topItem();
    // The title view stays when the top item still names the same view.
    const bool stays = titleView_ && top && top->titleView() == titleView_;
    if (titleView_ && titleView_->superview() == this && !stays) {
        titleView_->removeFromSuperview();
    }
    // The pointer is dropped either way; rebuild sets it again and skips addSubview while the view
    // is still a subview.
    titleView_.reset();
    if (backButton_) {
        backButton_->removeFromSuperview();
        backButton_.reset();
    }
}

void NavigationBar::rebuild() {
    clearShown();
    // Subscriptions to the old bar items go along with their views; new ones are made as each item
    // is placed.
    buttonObservations_.clear();
    const auto top = topItem();
    if (top) {
        const auto place = [this](const NavigationItem::Items& items, std::vector<Placed>& into) {
            for (const auto& item : items) {
                // Null entries in an item list are skipped and get no slot.
                if (!item) {
                    continue;
                }
                auto view = viewFor(item);
                if (view) {
                    addSubview(view);
                    item->setShownView(view);
                }
                // Items without a view, such as spaces, still get a slot so layout can give them
                // width.
                into.push_back({item, view, {}});
                // A change of state keeps the button (a finger may be on it); others remake
                // the bar.
                const std::weak_ptr<View> shown = view;
                const std::weak_ptr<BarButtonItem> weakItem = item;
                buttonObservations_.push_back(
                    item->observe(kButtonKeys, [this, weakItem, shown](const QString& key) {
                        const auto button = std::dynamic_pointer_cast<Button>(shown.lock());
                        const auto observed = weakItem.lock();
                        if (key == QLatin1String("enabled") && button && observed) {
                            button->setEnabled(observed->isEnabled());
                        } else {
                            rebuild();
                        }
                    }));
            }
        };
        place(top->leftBarButtonItems(), left_);
        place(top->rightBarButtonItems(), right_);
        // The back button appears only when there is an item below, the top item has no left items
        // and it does not hide the back button.
        if (const auto back = backItem(); back && left_.empty() && !top->hidesBackButton()) {
            // A back item of the screen below says what the button shows, nothing but the arrow
            // included; without one, the screen's title names it, and failing that "Back".
            const auto item = back->backBarButtonItem();
            // With no back item and a null title on the screen below, the button reads "Back". An
            // empty but non-null title stays empty, and so does a back item's title.
            QString title = item ? item->title() : back->title();
            if (!item && title.isNull()) {
                title = kDefaultBackTitle;
            }
            backButton_ = BarButtons::back(
                title, tint_, backIndicator_,
                [this] {
                    if (backAction_) {
                        // Copied before the call so replacing backAction_ from inside the handler
                        // cannot destroy it while it runs.
                        const auto action = backAction_;
                        action();
                    } else {
                        popNavigationItem(true);
                    }
                },
                item ? item->image() : QImage());
            addSubview(backButton_);
        }
        titleView_ = top->titleView();
        // A title view kept across rebuilds is still a subview and is not added again.
        if (titleView_ && titleView_->superview() != this) {
            addSubview(titleView_);
        }
    }
    // Layout and drawing are requested even when there is no top item and everything was cleared.
    setNeedsLayout();
    setNeedsDisplay();
}

// The frames are those from the last layoutSubviews, left items first and then right items, each
// in list order.
std::vector<std::pair<std::shared_ptr<BarButtonItem>, QRectF>> NavigationBar::itemFrames() const {
    std::vector<std::pair<std::shared_ptr<BarButtonItem>, QRectF>> frames;
    for (const auto* placed : {&left_, &right_}) {
        for (const auto& p : *placed) {
            frames.emplace_back(p.item, p.frame);
        }
    }
    return frames;
}

QSizeF NavigationBar::sizeThatFits(QSizeF size) const {
    // The height is always kHeight; the width is whatever is offered.
    return QSizeF(size.width(), kHeight);
}

void NavigationBar::layoutSubviews() {
    const QRectF b = bounds();
    // A fixed space takes the item's width, a missing view takes none, a custom view keeps its own
    // width, and a button takes its fitted width.
    const auto widthOf = [&](const Placed& p) {
        if (p.item->kind() == BarButtonItem::Kind::FixedSpace) {
            return p.item->width();
        }
        if (!p.view) {
            return 0.0;
        }
        if (p.item->kind() == BarButtonItem::Kind::CustomView) {
            return p.view->bounds().width();
        }
        return p.view->sizeThatFits(b.size()).width();
    };
    // Custom views keep their own height and are centred vertically; everything else spans the
    // bar's height.
    const auto heightOf = [&](const Placed& p) {
        return p.item->kind() == BarButtonItem::Kind::CustomView && p.view
                   ? p.view->bounds().height()
                   : b.height();
    };
    // Left items run rightwards after the back button. A 60-point back button in a bar at x 0 puts
    // the first left item at 8 + 60 + 4 = 72.
    qreal left = b.left() + kEdgeMargin;
    if (backButton_) {
        const QSizeF size = backButton_->sizeThatFits(b.size());
        backButton_->setFrame(QRectF(left, b.top(), size.width(), b.height()));
        left += size.width() + kItemSpacing;
    }
    for (auto& p : left_) {
        const qreal w = widthOf(p);
        const qreal h = heightOf(p);
        p.frame = QRectF(left, b.top() + (b.height() - h) / 2, w, h);
        if (p.view) {
            p.view->setFrame(p.frame);
        }
        // A fixed space adds no spacing after it, so its width alone sets the gap.
        left += w + (p.item->kind() == BarButtonItem::Kind::FixedSpace ? 0 : kItemSpacing);
    }
    qreal right = b.right() - kEdgeMargin;
    // Right items run leftwards from the right edge, so the first item in the list is the
    // rightmost.
    for (auto& p : right_) {
        const qreal w = widthOf(p);
        const qreal h = heightOf(p);
        p.frame = QRectF(right - w, b.top() + (b.height() - h) / 2, w, h);
        if (p.view) {
            p.view->setFrame(p.frame);
        }
        right -= w + (p.item->kind() == BarButtonItem::Kind::FixedSpace ? 0 : kItemSpacing);
    }
    // The title is centred on the bar when it fits there, else in the room between the items,
    // kept apart from them.
    if (backButton_ || !left_.empty()) {
        // The cursor already includes one kItemSpacing after the last item, so the title sits 4 +
        // 8 = 12 points from it.
        left += kTitleGap;
    }
    if (!right_.empty()) {
        right -= kTitleGap;
    }
    const qreal titleWidth = titleView_ ? titleView_->bounds().width()
                                        : QFontMetricsF(titleFont_).horizontalAdvance(shownTitle());
    const qreal titleHeight = titleView_ ? titleView_->bounds().height() : b.height();
    // The title is centred on the bar, then clamped into [left, right - width]. With left 150,
    // right 310 and a 100-point title on a 320 bar, the centred x of 110 is clamped to 150.
    const qreal room = std::max<qreal>(0, right - left);
    const qreal width = std::min(titleWidth, room);
    // When the items overlap, room and width are 0 and right - width falls below left; std::max
    // keeps the clamp's range valid.
    const qreal x = std::clamp(b.center().x() - width / 2, left, std::max(left, right - width));
    titleRect_ = QRectF(x, b.top() + (b.height() - titleHeight) / 2, width, titleHeight);
    if (titleView_) {
        titleView_->setFrame(titleRect_);
    }
}

void NavigationBar::drawRect(QPainter& painter, const QRectF&) {
    const QString title = shownTitle();
    // Nothing is drawn with a title view, with no top item, or with an empty title.
    if (title.isEmpty()) {
        return;
    }
    painter.setFont(titleFont_);
    painter.setPen(titleColor_);
    const QFontMetricsF metrics(titleFont_);
    // Text longer than the laid-out width is cut with a trailing ellipsis.
    painter.drawText(titleRect_, Qt::AlignCenter,
                     metrics.elidedText(title, Qt::ElideRight, titleRect_.width()));
}

}  // namespace platform
