#pragma once

#include "MessageEditor/ZVAutoCompletePickerItem.h"
#include "platform/ui/controls/TextRange.h"

#include <QtCore/QString>
#include <QtCore/QVariantList>

#include <memory>
#include <optional>
#include <vector>

class ZVDialogCells;
class ZVTableView;
namespace platform {
class TextView;
class View;
}  // namespace platform

// Suggestions for the word being typed in an editor when it starts with a registered trigger
// ("@" for members, "/" for commands). The picker owns no text: the editor calls update() after
// every change of its text or caret, lays the suggestion table out (tableHeight() high) in the
// superview, and a tap on a row puts the row's text in place of the typed word. Main thread.
class ZVAutoCompletePicker {
public:
    // No more rows than this count towards the table's height; the rest scroll.
    static constexpr int kMaxVisibleRows = 4;

    // Both are held weakly.
    ZVAutoCompletePicker(const std::shared_ptr<platform::View>& superview,
                         const std::shared_ptr<platform::TextView>& editor);
    ~ZVAutoCompletePicker();
    ZVAutoCompletePicker(const ZVAutoCompletePicker&) = delete;
    ZVAutoCompletePicker& operator=(const ZVAutoCompletePicker&) = delete;

    // Types are tried in the order they were added.
    void addItemType(char prefix, bool allowedAnywhere,
                     ZVAutoCompletePickerItem::PopulateProc populateProc,
                     ZVArrayCellGroup::CellClass itemClass, qreal height);
    const std::vector<std::shared_ptr<ZVAutoCompletePickerItem>>& itemTypes() const {
        return itemTypes_;
    }

    // The range of the word after `prefix` around the caret, or none (see the .cpp).
    std::optional<platform::TextRange> textRangeWithPrefix(char prefix) const;

    void update();
    // Whether update() could change what the picker holds: false when it holds nothing and no
    // trigger stands in the word at the caret, where update() would find nothing again.
    bool mayChange() const;

    // The suggestion table; null while none shows.
    std::shared_ptr<ZVTableView> tableView() const;
    qreal tableHeight() const;
    const QVariantList& items() const { return items_; }
    // The word last looked up; null when none is.
    const QString& text() const { return text_; }
    platform::TextRange textRange() const { return textRange_; }

private:
    class Wiring;
    // Puts a chosen row's text in place of the typed word.
    void choose(const QString& replacement);
    // Lets go of the rows found for the last word; the table must be refilled or removed next.
    void releaseRows();
    void removeTable();
    // Lets the kept table go.
    void releaseParked();
    void showTable(const std::shared_ptr<ZVAutoCompletePickerItem>& type);

    std::weak_ptr<platform::View> superview_;
    std::weak_ptr<platform::TextView> editor_;
    std::vector<std::shared_ptr<ZVAutoCompletePickerItem>> itemTypes_;
    std::shared_ptr<ZVDialogCells> cells_;
    std::shared_ptr<Wiring> wiring_;
    QVariantList items_;
    platform::TextRange textRange_;
    QString text_;
    // The type `text_` was looked up for: the same word after another trigger is a new lookup.
    std::shared_ptr<ZVAutoCompletePickerItem> textType_;
    // The type whose rows the table shows.
    std::shared_ptr<ZVAutoCompletePickerItem> tableType_;
    // The last table taken away, kept for the next word of its type.
    std::shared_ptr<ZVDialogCells> parked_;
    std::shared_ptr<ZVAutoCompletePickerItem> parkedType_;
    qreal rowHeight_ = 0;
};
