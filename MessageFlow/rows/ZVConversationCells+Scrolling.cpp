/*
 * Keeps a reading position across reloads and scrolls the table to given messages. A save call
 * records an anchor: a message number, how far its row's top sits below the visible top, and its
 * cell's content offset. scrollToAnchorMessage later restores that distance from the row's new
 * top. An anchor number of 0 means none. Every scroll goes through the table-and-bottom screen
 * when one is present, otherwise straight to the table's content offset.
 */
#include "MessageFlow/pages/ZVTableAndBottomViewController.h"
#include "MessageFlow/rows/ZVConversationCells.h"
#include "MessageFlow/rows/cells/ZVMessageCell.h"
#include "ZelvoKit/model/ZVMessageArray.h"
#include "toolkit/tables/ZVTableView.h"

#include <algorithm>

std::shared_ptr<ZVMessageCell> ZVConversationCells::cellByMessageNr(std::int64_t messageNr) const {
    const auto table = tableView();
    if (!table) {
        return nullptr;
    }
    // Only cells on screen are searched, so this returns null for a message whose row is scrolled
    // away or not listed.
    for (const auto& visible : table->visibleCells()) {
        auto cell = std::dynamic_pointer_cast<ZVMessageCell>(visible);
        if (cell && cell->messageNumber() == messageNr) {
            return cell;
        }
    }
    return nullptr;
}

QRectF ZVConversationCells::visibleRectForMessageNr(std::int64_t messageNr) const {
    const auto table = tableView();
    if (!table) {
        return {};
    }
    if (const auto cell = cellByMessageNr(messageNr)) {
        // The rect is given in the table's superview coordinates, the same space a caller such as
        // the board's editor is framed in.
        return cell->convertRectTo(cell->bounds(), table->superview());
    }
    const QRectF tableFrame = table->frame();
    // An off-screen message maps to a strip the table's width, kOffscreenStripHeight tall, lying
    // just above the table's top edge.
    return QRectF(tableFrame.left(), tableFrame.top() - kOffscreenStripHeight, tableFrame.width(),
                  kOffscreenStripHeight);
}

qreal ZVConversationCells::rowTop(qsizetype index) const {
    const auto table = tableView();
    // Rows are always taken from section 0; with no table the top is 0.
    return table ? table->rectForRowAtIndexPath({0, static_cast<int>(index)}).top() : 0;
}

qreal ZVConversationCells::bottomScrollPos() const {
    const auto table = tableView();
    return table ? table->bottomScrollPos() : 0;
}

void ZVConversationCells::saveAnchorMessage() {
    saveAnchorFromVisibleCells();
}

void ZVConversationCells::saveAnchorFromVisibleCells() {
    const auto table = tableView();
    std::vector<std::shared_ptr<ZVMessageCell>> cells;
    if (table) {
        for (const auto& visible : table->visibleCells()) {
            if (auto cell = std::dynamic_pointer_cast<ZVMessageCell>(visible)) {
                cells.push_back(std::move(cell));
            }
        }
    }
    if (cells.empty()) {
        anchorMessageNumber_ = 0;
        return;
    }
    // The first visible row is usually cut by the top edge; the second is the one being read.
    const std::shared_ptr<ZVMessageCell>& anchor =
        cells.size() > 1 && cells[0]->messageNumber() != anchorMessageNumber_ ? cells[1] : cells[0];
    const std::int64_t number = anchor->messageNumber();
    const auto path = indexPathForMessage(number);
    if (!path) {
        anchorMessageNumber_ = 0;
        return;
    }
    // The cell is at hand: no second pass over the visible cells to find it.
    saveAnchorAt(number, path->row, anchor);
}

void ZVConversationCells::saveAnchorMessageNr(std::int64_t messageNr) {
    const auto path = indexPathForMessage(messageNr);
    if (!path || !tableView()) {
        saveAnchorFromVisibleCells();
        return;
    }
    saveAnchorAt(messageNr, path->row, cellByMessageNr(messageNr));
}

void ZVConversationCells::saveAnchorAt(std::int64_t messageNr, int row,
                                       const std::shared_ptr<ZVMessageCell>& cell) {
    const auto table = tableView();
    if (!table) {
        return;
    }
    anchorMessageNumber_ = messageNr;
    if (cell) {
        // The cell is laid out first so that its content offset, read below, is current.
        cell->layoutIfNeeded();
    }
    // This is the distance from the visible top to the row's top: a row at 1200 with the content
    // offset at 1150 gives 50.
    anchorMessageOffset_ = rowTop(row) - table->contentOffset().y();
    anchorMessageContentOffset_ = cell ? cell->contentOffset() : 0;
}

void ZVConversationCells::scrollToAnchorMessage() {
    const auto table = tableView();
    if (anchorMessageNumber_ == 0 || !table) {
        return;
    }
    const auto path = indexPathForMessage(anchorMessageNumber_);
    if (!path) {
        anchorMessageNumber_ = 0;
        return;
    }
    // The saved distance is applied to the row's new top. If the row now starts at 1400, the
    // target is 1400 - 50 = 1350.
    qreal target = rowTop(path->row) - anchorMessageOffset_;
    scrollTable(target, false);
    if (anchorMessageContentOffset_ <= kContentOffsetThreshold) {
        return;
    }
    // Something stood above the message view in its cell: keep the text, not the cell's top.
    table->setNeedsLayout();
    table->layoutIfNeeded();
    const auto cell = cellByMessageNr(anchorMessageNumber_);
    if (!cell) {
        return;
    }
    cell->layoutIfNeeded();
    // Here lowest is the deepest scroll position: content height minus frame height plus the
    // bottom inset, and never below 0. The corrected target is capped by it.
    const qreal lowest = std::max<qreal>(
        0, table->contentSize().height() - table->frame().height() + table->contentInset().bottom);
    // The target shifts by how much the cell's content offset changed. A saved offset of 40 that
    // is now 60 moves the target 20 further down.
    target = std::min(lowest, target - anchorMessageContentOffset_ + cell->contentOffset());
    scrollTable(target, false);
}

void ZVConversationCells::scrollTable(qreal offset, bool animated) {
    if (const auto screen = tableAndBottomViewController()) {
        screen->setScrollPos(offset, animated);
        return;
    }
    if (const auto table = tableView()) {
        table->setContentOffset(QPointF(0, offset), animated);
    }
}

void ZVConversationCells::scrollToMessage(std::int64_t messageNr, bool animated, qreal distance) {
    const auto table = tableView();
    const auto list = messages();
    // Numbers below 1 are rejected, including the 0 that means "no message".
    if (!table || !list || messageNr < 1 || list->isEmpty()) {
        return;
    }
    const auto path = indexPathForMessage(messageNr);
    if (!path) {
        return;
    }
    // Animation happens only when the table is in a view hierarchy.
    animated = animated && table->superview() != nullptr;
    const qreal bottom = bottomScrollPos();
    // A path past the rows of section 0 scrolls to the bottom instead.
    if (path->row >= table->numberOfRowsInSection(0)) {
        scrollTable(bottom, animated);
        return;
    }
    // The target is the row top minus distance, clamped into [0, bottom]. A row top of 30 with
    // distance 50 gives -20, which becomes 0.
    scrollTable(std::max<qreal>(0, std::min(bottom, rowTop(path->row) - distance)), animated);
}
