/*
 * Computes the vertical geometry of a sectioned table: a table header, then each section's header,
 * rows and footer stacked in order, then a table footer. rebuild() asks a Heights source for every
 * height, clamps each one to zero or more, and stores each section's row tops as running sums. It
 * then calls placeSections() to give every section its top. Queries for rectangles, visible
 * sections, visible rows and the row at a y binary-search these sorted arrays. Changing the table
 * header height moves every section, while the footer height only changes contentHeight().
 */
#include "platform/ui/table/TableLayout.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Negative heights from a delegate would fold rows over each other.
qreal nonNegative(qreal height) {
    // NaN also fails the comparison and becomes 0.
    return height > 0 ? height : 0;
}

}  // namespace

void TableLayout::rebuild(const Heights& heights) {
    // A negative section count is treated as no sections.
    const int count = std::max(0, heights.sections());
    sections_.assign(static_cast<std::size_t>(count), Section{});
    for (int s = 0; s < count; ++s) {
        Section& section = sections_[static_cast<std::size_t>(s)];
        section.header = nonNegative(heights.header(s));
        section.footer = nonNegative(heights.footer(s));
        const int rows = std::max(0, heights.rows(s));
        // There are rows + 1 entries: entry r is row r's top, measured from the section's first
        // row, and the last entry is the total height of the rows. For example, heights 10, 0 and
        // 30 give {0, 10, 10, 40}.
        section.rowTops.resize(static_cast<std::size_t>(rows) + 1);
        const std::optional<qreal> uniform =
            heights.uniformRow ? heights.uniformRow(s) : std::nullopt;
        qreal y = 0;
        for (int r = 0; r < rows; ++r) {
            section.rowTops[static_cast<std::size_t>(r)] = y;
            y += nonNegative(uniform ? *uniform : heights.row({s, r}));
        }
        section.rowTops.back() = y;
    }
    // Section tops depend on every height just rebuilt, so they are placed again.
    placeSections();
}

void TableLayout::setTableHeaderHeight(qreal height) {
    tableHeader_ = nonNegative(height);
    placeSections();
}

void TableLayout::setTableFooterHeight(qreal height) {
    // The table footer lies after every section, so nothing is re-placed.
    tableFooter_ = nonNegative(height);
}

void TableLayout::placeSections() {
    qreal y = tableHeader_;
    for (Section& section : sections_) {
        section.top = y;
        y += section.height();
    }
}

int TableLayout::rowCount(int section) const {
    if (section < 0 || section >= sectionCount()) {
        return 0;
    }
    // Subtracting 1 turns the rows + 1 tops back into a row count. A section out of range counts 0
    // rows.
    return static_cast<int>(sections_[static_cast<std::size_t>(section)].rowTops.size()) - 1;
}

bool TableLayout::contains(IndexPath path) const {
    return path.row >= 0 && path.row < rowCount(path.section);
}

qreal TableLayout::tableFooterTop() const {
    // With no sections, the table footer starts directly under the table header.
    return sections_.empty() ? tableHeader_ : sections_.back().top + sections_.back().height();
}

qreal TableLayout::contentHeight() const {
    return tableFooterTop() + tableFooter_;
}

QRectF TableLayout::rectForRow(IndexPath path, qreal width) const {
    if (!contains(path)) {
        return {};
    }
    const Section& section = sections_[static_cast<std::size_t>(path.section)];
    const auto r = static_cast<std::size_t>(path.row);
    // A row's height is the gap between its own top and the next top, so a zero-height row yields
    // an empty rectangle.
    return {0, section.rowsTop() + section.rowTops[r], width,
            section.rowTops[r + 1] - section.rowTops[r]};
}

QRectF TableLayout::rectForSection(int section, qreal width) const {
    if (section < 0 || section >= sectionCount()) {
        return {};
    }
    const Section& s = sections_[static_cast<std::size_t>(section)];
    return {0, s.top, width, s.height()};
}

QRectF TableLayout::rectForHeader(int section, qreal width) const {
    if (section < 0 || section >= sectionCount()) {
        return {};
    }
    const Section& s = sections_[static_cast<std::size_t>(section)];
    return {0, s.top, width, s.header};
}

QRectF TableLayout::rectForFooter(int section, qreal width) const {
    if (section < 0 || section >= sectionCount()) {
        return {};
    }
    const Section& s = sections_[static_cast<std::size_t>(section)];
    return {0, s.rowsTop() + s.rowTops.back(), width, s.footer};
}

std::vector<int> TableLayout::sectionsBetween(qreal top, qreal bottom) const {
    std::vector<int> found;
    // The first section that ends below `top`.
    auto it = std::partition_point(sections_.begin(), sections_.end(),
                                   [&](const Section& s) { return s.top + s.height() <= top; });
    // The range is half-open. With sections at [0, 100) and [100, 250), the range top 100 to
    // bottom 150 finds only section 1.
    for (; it != sections_.end() && it->top < bottom; ++it) {
        found.push_back(static_cast<int>(it - sections_.begin()));
    }
    return found;
}

std::vector<IndexPath> TableLayout::rowsBetween(qreal top, qreal bottom) const {
    std::vector<IndexPath> found;
    for (const int s : sectionsBetween(top, bottom)) {
        const Section& section = sections_[static_cast<std::size_t>(s)];
        const auto& tops = section.rowTops;
        // The window is shifted into the section's row coordinates so it can be compared with
        // rowTops.
        const qreal from = top - section.rowsTop();
        const qreal to = bottom - section.rowsTop();
        // Rows [i, i + 1) whose bottom lies below `from` and whose top lies above `to`; rows of
        // no height show nothing.
        auto first = std::upper_bound(tops.begin() + 1, tops.end(), from);
        for (auto it = first; it != tops.end() && *(it - 1) < to; ++it) {
            if (*it > *(it - 1)) {
                found.push_back({s, static_cast<int>(it - tops.begin()) - 1});
            }
        }
    }
    return found;
}

std::optional<IndexPath> TableLayout::rowAt(qreal y) const {
    // The span is the smallest one above y, so it finds the row containing y. With tops {0, 10,
    // 10, 40}, y = 10 gives row 2, because row 0 ends at 10 and row 1 has no height. A y inside a
    // header, a footer or past the end gives no row.
    const auto rows = rowsBetween(y, std::nextafter(y, y + 1));
    if (rows.empty()) {
        return std::nullopt;
    }
    return rows.front();
}

}  // namespace platform
