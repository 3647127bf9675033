/*
 * Table cell that draws its highlight as an overlay view above the content view, and works with
 * its enclosing ZVTableView for text selection and height notices. A colour set directly stays
 * until cleared. A touch highlight from setHighlighted is marked by touchHighlight_, so later
 * touches can replace it but cannot replace a colour set directly. keepHighlight_ refuses
 * removals. Colour changes fade, cross-fading an old overlay into a new one, and layout keeps the
 * overlay on the content frame. The table is found by walking up the superviews; it records the
 * one selecting cell.
 */
#include "toolkit/tables/ZVTableViewCell.h"

#include "platform/ui/animation/ViewAnimation.h"
#include "platform/ui/text/AttributedText.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/tables/ZVCellOverlay.h"
#include "toolkit/tables/ZVSelectionDelegate.h"
#include "toolkit/tables/ZVTableView.h"
#include "toolkit/tables/ZVTextView.h"

using platform::ViewAnimation;

ZVTableViewCell::ZVTableViewCell(Style style, QString reuseIdentifier)
    : TableViewCell(style, std::move(reuseIdentifier)) {
    // The platform's own selection look is off; the highlight comes from the overlay instead.
    setSelectionStyle(SelectionStyle::None);
    // Clear, not white: rows of other colours (the grey rows of a member picker) would show a
    // white box behind each text.
    textLabel()->setBackgroundColor(Qt::transparent);
    if (const auto& detail = detailTextLabel()) {
        detail->setBackgroundColor(Qt::transparent);
    }
    setBackgroundColor(platform::resolveColor(ZVColors::background()));
}

ZVTableViewCell::~ZVTableViewCell() = default;

std::shared_ptr<ZVTableViewCell> ZVTableViewCell::self() {
    // The cell must be owned by a shared_ptr, as shared_from_this requires.
    return std::static_pointer_cast<ZVTableViewCell>(shared_from_this());
}

void ZVTableViewCell::setHighlightColor(const QColor& color, double duration) {
    setHighlightColor(color, kHighlightOpacity, duration);
}

void ZVTableViewCell::setHighlightColor(const QColor& color, qreal opacity, double duration) {
    // While keepHighlight is set, only a new colour gets through; a clear is dropped, and
    // touchHighlight_ stays as it was.
    if (!color.isValid() && keepHighlight_) {
        return;
    }
    highlightColor_ = color;
    // Every colour arriving here counts as set directly; setHighlighted marks its own afterwards.
    touchHighlight_ = false;
    // Too short to animate, so the overlay is made, recoloured or removed at once.
    if (duration < kInstantDuration) {
        updateOverlay();
        return;
    }
    std::weak_ptr<ZVTableViewCell> weak = self();
    if (color.isValid()) {
        if (overlay_ && overlay_->color() != color) {
            // Cross-fade: the old overlay fades out on its own while a new one fades in.
            const auto old = std::move(overlay_);
            overlay_.reset();
            fadeOut(old, duration);
        }
        // A new overlay starts invisible so that the animation fades it in; an overlay already
        // showing this colour only has its alpha animated.
        if (!overlay_) {
            updateOverlay();
            overlay_->setAlpha(0);
        }
        const auto overlay = overlay_;
        // The animation holds the overlay itself, so it finishes on that overlay even if overlay_
        // is replaced meanwhile.
        ViewAnimation::animate(duration, 0, ViewAnimation::AllowUserInteraction,
                               [overlay, opacity, color] {
                                   overlay->setAlpha(opacity);
                                   overlay->setColor(color);
                               });
        return;
    }
    if (!overlay_) {
        return;
    }
    const auto overlay = overlay_;
    // The fade-out completion holds the cell weakly, so the animation never keeps a released cell
    // alive.
    ViewAnimation::animate(
        duration, 0, ViewAnimation::AllowUserInteraction, [overlay] { overlay->setAlpha(0); },
        [weak](bool) {
            // A colour set meanwhile keeps the overlay; otherwise it goes.
            if (const auto cell = weak.lock()) {
                cell->updateOverlay();
            }
        });
}

void ZVTableViewCell::fadeOut(const std::shared_ptr<ZVCellOverlay>& overlay, double duration) {
    // The completion keeps the overlay alive until it has been taken out of the view tree.
    ViewAnimation::animate(
        duration, 0, ViewAnimation::AllowUserInteraction, [overlay] { overlay->setAlpha(0); },
        [overlay](bool) { overlay->removeFromSuperview(); });
}

void ZVTableViewCell::updateOverlay() {
    if (!highlightColor_.isValid()) {
        clearOverlay();
        return;
    }
    if (!overlay_) {
        overlay_ = View::make<ZVCellOverlay>();
        // The overlay goes just above the content view so that its tint covers the cell's content.
        insertSubviewAbove(overlay_, contentView().get());
    }
    overlay_->setColor(highlightColor_);
    overlay_->setFrame(contentView()->frame());
    overlay_->setShape(highlightShape());
    overlay_->setAlpha(kHighlightOpacity);
    setNeedsDisplay();
    setNeedsLayout();
}

void ZVTableViewCell::clearOverlay() {
    if (overlay_) {
        overlay_->removeFromSuperview();
        overlay_.reset();
    }
}

void ZVTableViewCell::setHighlighted(bool highlighted, bool animated) {
    TableViewCell::setHighlighted(highlighted, animated);
    // Touches never override a colour set directly, and they do nothing on cells that are not
    // highlightable.
    if (!highlightable_ || (highlightColor_.isValid() && !touchHighlight_)) {
        return;
    }
    // Only an unanimated release fades, over kUnhighlightDuration; a press or an animated call
    // applies at once.
    const double duration = animated || highlighted ? 0 : kUnhighlightDuration;
    const QColor color = highlighted ? platform::resolveColor(ZVColors::cellHighlight()) : QColor();
    const bool kept = !color.isValid() && keepHighlight_;
    setHighlightColor(color, duration);
    // A removal that keepHighlight refused leaves the touch's colour the touch's.
    touchHighlight_ = highlighted || kept;
}

QPainterPath ZVTableViewCell::highlightShape() const {
    QPainterPath path;
    path.addRect(contentRect());
    return path;
}

ZVTableView* ZVTableViewCell::tableView() const {
    for (View* view = superview(); view; view = view->superview()) {
        if (auto* table = dynamic_cast<ZVTableView*>(view)) {
            return table;
        }
    }
    return nullptr;
}

void ZVTableViewCell::notifyCellHeightChangeAnimated(bool animated) {
    ZVTableView* table = tableView();
    if (!table) {
        return;
    }
    // The cell owns the timer (a cell gone is left alone) and holds its table weakly.
    std::weak_ptr<View> weakTable = table->weak_from_this();
    heightNotice_ =
        platform::Scheduler::main().after(kHeightNoticeDelay, [this, weakTable, animated] {
            const auto table = std::static_pointer_cast<ZVTableView>(weakTable.lock());
            // The notice goes only to the table that scheduled it, and only while the cell still
            // sits inside that table.
            if (table && tableView() == table.get()) {
                table->notifyCellHeightChange(animated);
            }
        });
}

bool ZVTableViewCell::selecting() const {
    const ZVTableView* table = tableView();
    // True only while the table names this cell as its selecting cell, so a cell outside a table
    // never selects.
    return table && table->selectionCell().get() == this;
}

void ZVTableViewCell::setSelecting(bool selecting) {
    // Without a change the table is not called.
    if (selecting == this->selecting()) {
        return;
    }
    if (ZVTableView* table = tableView()) {
        table->setSelectionCell(selecting ? self() : nullptr);
    }
}

void ZVTableViewCell::updateSelectionView() {
    if (selecting()) {
        // When selecting() is true a table was found, so tableView() is not null here.
        tableView()->updateSelectionViewWithCell(*this);
    }
}

void ZVTableViewCell::touchesEnded(const platform::TouchSet& touches,
                                   const platform::TouchEvent& event) {
    TableViewCell::touchesEnded(touches, event);
    // cellTapped runs after the base handling at the end of every touch.
    cellTapped();
}

void ZVTableViewCell::prepareForReuse() {
    TableViewCell::prepareForReuse();
    // Out of the table by now: the selectable copy it holds leads to the table.
    for (const auto& subview : subviews()) {
        const auto* copy = dynamic_cast<const ZVTextView*>(subview.get());
        const auto* owner =
            copy ? dynamic_cast<const ZVSelectionDelegate*>(copy->delegate().get()) : nullptr;
        const auto table = owner ? owner->table() : nullptr;
        // Only the first text view whose selection delegate points to a table that names this cell
        // is handled; that table then stops selecting.
        if (table && table->selectionCell().get() == this) {
            table->setSelectionCell(nullptr);
            return;
        }
    }
}

void ZVTableViewCell::layoutSubviews() {
    TableViewCell::layoutSubviews();
    if (overlay_) {
        // Keeps the overlay on the content view's frame and shape after size changes.
        overlay_->setFrame(contentView()->frame());
        overlay_->setShape(highlightShape());
    }
}
