#pragma once

#include "platform/ui/table/TableView.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tabletest {

// Where a view shows now in its superview, as the frames of an animation draw it.
inline QRectF shownFrame(const platform::View& view) {
    const QRectF bounds = view.layer().presentationBounds();
    const QPointF centre = view.layer().presentationPosition();
    return QRectF(centre.x() - bounds.width() / 2, centre.y() - bounds.height() / 2, bounds.width(),
                  bounds.height());
}

// What is wrong with the table's rows and section headers as shown now, those leaving it
// included: two that overlap, or a row above its own section's header. Empty when nothing is.
inline std::string shownOverlaps(platform::TableView& table) {
    constexpr qreal kTolerance = 0.01;
    std::vector<std::pair<std::string, QRectF>> shown;
    std::set<const platform::View*> current{
        table.tableHeaderView().get(), table.tableFooterView().get(), table.backgroundView().get()};
    for (int s = 0; s < table.numberOfSections(); ++s) {
        const auto header = table.headerViewForSection(s);
        const QRectF headerFrame = header ? shownFrame(*header) : QRectF();
        if (header) {
            shown.emplace_back("header " + std::to_string(s), headerFrame);
            current.insert(header.get());
        }
        for (int r = 0; r < table.numberOfRowsInSection(s); ++r) {
            const auto cell = table.cellForRowAtIndexPath({s, r});
            if (!cell) {
                continue;
            }
            const std::string name = "row " + std::to_string(s) + "." + std::to_string(r);
            const QRectF frame = shownFrame(*cell);
            if (header && frame.top() < headerFrame.bottom() - kTolerance) {
                return name + " is above its header";
            }
            shown.emplace_back(name, frame);
            current.insert(cell.get());
        }
    }
    // What is still in the table besides them is a row or a section view on its way out.
    for (const auto& view : table.subviews()) {
        if (current.count(view.get()) == 0 && !view->isHidden()) {
            const bool row = dynamic_cast<const platform::TableViewCell*>(view.get()) != nullptr;
            shown.emplace_back(row ? "a leaving row" : "a leaving section view", shownFrame(*view));
        }
    }
    for (std::size_t i = 0; i < shown.size(); ++i) {
        for (std::size_t j = i + 1; j < shown.size(); ++j) {
            const QRectF both = shown[i].second & shown[j].second;
            if (both.height() > kTolerance && both.width() > kTolerance) {
                return shown[i].first + " overlaps " + shown[j].first;
            }
        }
    }
    return {};
}

}  // namespace tabletest
