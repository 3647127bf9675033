/*
 * Plays both data source and delegate of a TableView over a vector of sections holding item
 * numbers. Each count, cell or height the table asks for bumps a counter, so tests can see how
 * often the table asks. Highlight and selection callbacks append "what section.row" lines to
 * events. Commit-delete and move change sections so that later questions get answers that match
 * the rows the table now shows. Tests steer the answers through rowCountError, heightOverrides and
 * redirect.
 */
#pragma once

#include "platform/ui/table/TableView.h"
#include "platform/ui/view/Window.h"

#include <QtCore/QStringList>

#include <map>
#include <string>
#include <vector>

// A data source and delegate over sections of numbered items, which writes down what the table
// asks and tells. Item n is 20 + (n % 3) * 20 points high, so rows of one table differ.
class RecordingTable : public platform::TableViewDataSource, public platform::TableViewDelegate {
public:
    // The same identifier names the cells made here and the ones dequeued, so a dequeued cell
    // casts back to ItemCell.
    static constexpr const char* kIdentifier = "item";

    // A cell that knows which item it shows and counts its reuses.
    class ItemCell : public platform::TableViewCell {
    public:
        ItemCell() : TableViewCell(Style::Default, kIdentifier) {}
        // -1 means the cell shows no item; reuse puts it back to -1.
        int item = -1;
        int reuses = 0;
        // Each highlight change with its animated flag, as "on", "off", "on animated"...
        std::vector<std::string> highlights;
        void setHighlighted(bool highlighted, bool animated) override {
            TableViewCell::setHighlighted(highlighted, animated);
            highlights.push_back(std::string(highlighted ? "on" : "off") +
                                 (animated ? " animated" : ""));
        }
        // A reused cell starts with no item and an empty highlight history, so a test sees only
        // what happened since the reuse.
        void prepareForReuse() override {
            TableViewCell::prepareForReuse();
            ++reuses;
            item = -1;
            highlights.clear();
        }
    };

    std::vector<std::vector<int>> sections;
    // Counts this far off what `sections` holds, to play a data source at fault.
    int rowCountError = 0;
    int cellsMade = 0;
    // Cells handed out for rows, made or reused.
    int rowsFilled = 0;
    int heightQuestions = 0;
    std::vector<std::string> events;
    // Keyed by item number, not by path, so an override stays with its item when rows move.
    std::map<int, qreal> heightOverrides;
    // When empty, will-select returns the path it was asked about.
    std::function<std::optional<platform::IndexPath>(platform::IndexPath)> redirect;

    // Item 0 → 20, 1 → 40, 2 → 60, 3 → 20 again.
    static qreal heightOf(int item) { return 20 + (item % 3) * 20; }

    int numberOfSectionsInTableView(platform::TableView&) override {
        return static_cast<int>(sections.size());
    }
    int tableViewNumberOfRowsInSection(platform::TableView&, int section) override {
        return static_cast<int>(sections[static_cast<std::size_t>(section)].size()) + rowCountError;
    }
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView& table, platform::IndexPath path) override {
        // A dequeued cell that is not an ItemCell casts to null and a new one is made. Only new
        // cells count in cellsMade, so rowsFilled minus cellsMade gives the rows served from
        // reused cells.
        auto cell = std::dynamic_pointer_cast<ItemCell>(
            table.dequeueReusableCell(QString::fromLatin1(kIdentifier)));
        if (!cell) {
            cell = platform::View::make<ItemCell>();
            ++cellsMade;
        }
        ++rowsFilled;
        cell->item = itemAt(path);
        return cell;
    }
    std::optional<qreal> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                          platform::IndexPath path) override {
        ++heightQuestions;
        const int item = itemAt(path);
        const auto it = heightOverrides.find(item);
        // An override for the item wins over the computed height.
        return it != heightOverrides.end() ? it->second : heightOf(item);
    }
    void tableViewDidHighlightRowAtIndexPath(platform::TableView&,
                                             platform::IndexPath path) override {
        note("did highlight", path);
    }
    void tableViewDidUnhighlightRowAtIndexPath(platform::TableView&,
                                               platform::IndexPath path) override {
        note("did unhighlight", path);
    }
    std::optional<platform::IndexPath> tableViewWillSelectRowAtIndexPath(
        platform::TableView&, platform::IndexPath path) override {
        note("will select", path);
        return redirect ? redirect(path) : path;
    }
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, platform::IndexPath path) override {
        note("did select", path);
    }
    bool tableViewCanMoveRowAtIndexPath(platform::TableView&, platform::IndexPath) override {
        return true;
    }
    void tableViewCommitEditingStyle(platform::TableView& table,
                                     platform::TableViewCell::EditingStyle,
                                     platform::IndexPath path) override {
        note("commit delete", path);
        // The row leaves the model before deleteRows, so any row count read after that call
        // already shows one less.
        auto& rows = sections[static_cast<std::size_t>(path.section)];
        rows.erase(rows.begin() + path.row);
        table.deleteRows({path}, platform::TableRowAnimation::Fade);
    }
    void tableViewMoveRowAtIndexPath(platform::TableView&, platform::IndexPath from,
                                     platform::IndexPath to) override {
        note("move from", from);
        auto& source = sections[static_cast<std::size_t>(from.section)];
        const int item = source[static_cast<std::size_t>(from.row)];
        // The target index counts after the removal: in {1,2,3}, moving row 0 to row 2 gives {2,3}
        // and then {2,3,1}.
        source.erase(source.begin() + from.row);
        auto& target = sections[static_cast<std::size_t>(to.section)];
        target.insert(target.begin() + to.row, item);
    }

    int itemAt(platform::IndexPath path) const {
        return sections[static_cast<std::size_t>(path.section)][static_cast<std::size_t>(path.row)];
    }

    // The items the table's visible cells show, in order.
    static std::vector<int> shownItems(platform::TableView& table) {
        std::vector<int> items;
        for (const auto& cell : table.visibleCells()) {
            // Every visible cell must have come from this data source, as the cast takes it for an
            // ItemCell.
            items.push_back(static_cast<ItemCell&>(*cell).item);
        }
        return items;
    }

private:
    // Events read like "did select 0.2", i.e. section, a dot, then row.
    void note(const char* what, platform::IndexPath path) {
        events.push_back(std::string(what) + " " + std::to_string(path.section) + "." +
                         std::to_string(path.row));
    }
};
