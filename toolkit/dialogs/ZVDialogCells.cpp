/*
 * Builds a one-section table of dialog rows from a list of entries, each entry either one cell or
 * a group that supplies several rows. Two adapters forward callbacks back into this controller.
 * TableWiring answers row queries through cellSourceForRow, which skips hidden cells and expands
 * groups. TextWiring routes text view and text field events to handlers that tell the delegate.
 * Adding an entry wires its text view or field (delegate, change target, height observation) and
 * removing it unwires it, with the per-entry handles kept in its Slot. Keyboard notifications
 * scroll the focused field above the keyboard and pad the table's bottom inset.
 */
#include "toolkit/dialogs/ZVDialogCells.h"

#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/table/TableViewDataSource.h"
#include "platform/ui/table/TableViewDelegate.h"
#include "toolkit/dialogs/ZVCellGroup.h"
#include "toolkit/dialogs/ZVCellMenu.h"
#include "toolkit/dialogs/ZVDialogCell.h"
#include "toolkit/dialogs/ZVDialogCellsDelegate.h"
#include "toolkit/dialogs/ZVHeaderCell.h"
#include "toolkit/dialogs/ZVTextFieldCell.h"
#include "toolkit/dialogs/ZVTextViewCell.h"
#include "toolkit/screens/ZVScreenCoordinator.h"
#include "toolkit/tables/ZVTableView.h"
#include "toolkit/tables/ZVTextView.h"

using platform::IndexPath;
using platform::TableView;

// Forwards each table query to the owner and ignores the section argument, so the table behaves as
// one section. It keeps a plain reference to the owner, which holds it in tableWiring_.
class ZVDialogCells::TableWiring : public platform::TableViewDataSource,
                                   public platform::TableViewDelegate {
public:
    explicit TableWiring(ZVDialogCells& owner) : owner_(owner) {}

    int tableViewNumberOfRowsInSection(TableView&, int) override { return owner_.numberOfRows(); }
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        TableView&, IndexPath path) override {
        return owner_.cellForRow(path.row);
    }
    std::optional<qreal> tableViewHeightForRowAtIndexPath(TableView&, IndexPath path) override {
        return owner_.heightForRow(path.row);
    }
    std::optional<qreal> tableViewUniformRowHeightInSection(TableView&, int) override {
        return owner_.uniformRowHeight();
    }
    // Every row highlights when touched; what a tap does is decided in didSelectRow.
    bool tableViewShouldHighlightRowAtIndexPath(TableView&, IndexPath) override { return true; }
    void tableViewDidSelectRowAtIndexPath(TableView&, IndexPath path) override {
        owner_.didSelectRow(path.row);
    }

private:
    ZVDialogCells& owner_;
};

class ZVDialogCells::TextWiring : public platform::TextViewDelegate,
                                  public platform::TextFieldDelegate {
public:
    explicit TextWiring(ZVDialogCells& owner) : owner_(owner) {}

    void textViewDidBeginEditing(platform::TextView& view) override {
        owner_.textViewDidBeginEditing(view);
    }
    void textViewDidEndEditing(platform::TextView& view) override {
        owner_.textViewDidEndEditing(view);
    }
    void textViewDidChange(platform::TextView& view) override { owner_.textViewDidChange(view); }
    bool textViewShouldChangeText(platform::TextView& view, platform::TextRange range,
                                  const QString& replacement) override {
        return owner_.textViewShouldChangeText(view, range, replacement);
    }
    void textFieldDidBeginEditing(platform::TextField& field) override {
        owner_.textFieldDidBeginEditing(field);
    }
    bool textFieldShouldReturn(platform::TextField& field) override {
        return owner_.textFieldShouldReturn(field);
    }
    bool textFieldShouldChangeCharacters(platform::TextField& field, platform::TextRange range,
                                         const QString& replacement) override {
        return owner_.textFieldShouldChangeCharacters(field, range, replacement);
    }
    // Not a delegate override: the EditingChanged target installed by wire calls it.
    void textFieldChanged(platform::TextField& field) { owner_.textFieldChanged(field); }

private:
    ZVDialogCells& owner_;
};

namespace {

// Empty when the coordinator has no left navigation controller, and the table then starts with an
// empty frame.
QRectF leftNavigationBounds() {
    const auto navigation = ZVScreenCoordinator::shared().leftNavigationController();
    return navigation ? navigation->view()->bounds() : QRectF();
}

// Null for a group entry; callers use this to tell cells from groups.
std::shared_ptr<ZVDialogCell> cellOf(const ZVDialogEntry& entry) {
    const auto* cell = std::get_if<std::shared_ptr<ZVDialogCell>>(&entry);
    return cell ? *cell : nullptr;
}

// The height of a row the entry makes: a cell's own, or one of a group's rows.
qreal rowHeightOf(const ZVDialogEntry& entry) {
    // Example: a cell of height 44 with insets of 5 at the top and 5 at the bottom gives 54; a
    // group adds kGroupRowSpacing to its own row height.
    if (const auto cell = cellOf(entry)) {
        const platform::EdgeInsets insets = cell->contentViewInsets();
        return cell->height() + insets.top + insets.bottom;
    }
    return std::get<std::shared_ptr<ZVCellGroup>>(entry)->rowHeight() +
           ZVDialogCells::kGroupRowSpacing;
}

}  // namespace

// The table is sized to the left navigation view when constructed, and both wiring objects are
// bound to this controller before the table is given them.
ZVDialogCells::ZVDialogCells()
    : tableView_(
          platform::View::make<ZVTableView>(leftNavigationBounds(), TableView::Style::Plain)),
      tableWiring_(std::make_shared<TableWiring>(*this)),
      textWiring_(std::make_shared<TextWiring>(*this)) {
    tableView_->setDataSource(tableWiring_);
    tableView_->setDelegate(tableWiring_);
    cellMenu_ = ZVActionMenuHost::attach<ZVCellMenu>(tableView_);
}

ZVDialogCells::~ZVDialogCells() {
    // Each slot is unwired so that no field's change target or height observation is left attached
    // by this controller.
    for (Slot& slot : entries_) {
        unwire(slot);
    }
}

void ZVDialogCells::loadView() {
    setView(tableView_);
}

// --- the entries ---

int ZVDialogCells::addCell(const ZVDialogEntry& entry) {
    // Returns the new entry's index, not a row number: hidden cells and groups make the two
    // differ.
    insertCell(entry, count());
    return count() - 1;
}

void ZVDialogCells::addCells(const std::vector<ZVDialogEntry>& entries) {
    for (const ZVDialogEntry& entry : entries) {
        addCell(entry);
    }
}

void ZVDialogCells::insertCell(const ZVDialogEntry& entry, int index) {
    // Out-of-range indices are clamped, not refused: with 3 entries, 7 appends at 3 and −2 inserts
    // at 0. The new slot starts with no observation and −1 for no change target.
    index = std::clamp(index, 0, count());
    auto at = entries_.insert(entries_.begin() + index, Slot{entry, {}, -1});
    wire(*at);
}

void ZVDialogCells::removeCellAtIndex(int index) {
    if (index < 0 || index >= count()) {
        return;
    }
    // Unwired before erasing, because unwire needs the slot's entry to reach its text field.
    unwire(entries_[static_cast<std::size_t>(index)]);
    entries_.erase(entries_.begin() + index);
}

void ZVDialogCells::resetCells() {
    for (Slot& slot : entries_) {
        unwire(slot);
    }
    entries_.clear();
}

void ZVDialogCells::addHeader(const QString& title) {
    auto header = std::make_shared<ZVHeaderCell>();
    header->setTitle(title, 0);
    addCell(header);
}

void ZVDialogCells::wire(Slot& slot) {
    const auto cell = cellOf(slot.entry);
    // Only text view and text field cells are wired; other cells and groups get nothing.
    if (const auto textCell = std::dynamic_pointer_cast<ZVTextViewCell>(cell)) {
        // The row grows with its text: the table moves the rows below, animated, once a change.
        slot.height = textCell->observe(ZVDialogCell::kHeightKey, [this](const QString&) {
            tableView_->beginUpdates();
            tableView_->endUpdates();
        });
        textCell->textView()->setDelegate(textWiring_);
    } else if (const auto fieldCell = std::dynamic_pointer_cast<ZVTextFieldCell>(cell)) {
        fieldCell->textField()->setDelegate(textWiring_);
        // The target holds the wiring weakly, so once the wiring is gone the field's changes call
        // nothing.
        std::weak_ptr<TextWiring> weak = textWiring_;
        // The returned id is kept so unwire can remove exactly this target.
        slot.changedTarget = fieldCell->textField()->addTarget(
            platform::Control::EditingChanged, [weak](platform::Control& control) {
                if (const auto wiring = weak.lock()) {
                    wiring->textFieldChanged(static_cast<platform::TextField&>(control));
                }
            });
    }
}

void ZVDialogCells::unwire(Slot& slot) {
    // Resetting the handle drops the height observation; changedTarget returns to −1, so a second
    // unwire does nothing.
    slot.height = {};
    if (const auto fieldCell = std::dynamic_pointer_cast<ZVTextFieldCell>(cellOf(slot.entry));
        fieldCell && slot.changedTarget >= 0) {
        fieldCell->textField()->removeTarget(slot.changedTarget);
        slot.changedTarget = -1;
    }
}

// Linear search by identity over directly held cells only; cells made by groups never match, so
// their text events reach no delegate.
std::shared_ptr<ZVDialogCell> ZVDialogCells::cellByView(const platform::View& view) const {
    for (const Slot& slot : entries_) {
        const auto cell = cellOf(slot.entry);
        if (const auto* textCell = dynamic_cast<const ZVTextViewCell*>(cell.get());
            textCell && textCell->textView().get() == &view) {
            return cell;
        }
        if (const auto* fieldCell = dynamic_cast<const ZVTextFieldCell*>(cell.get());
            fieldCell && fieldCell->textField().get() == &view) {
            return cell;
        }
    }
    return nullptr;
}

// --- rows ---

std::optional<ZVDialogCells::RowSource> ZVDialogCells::cellSourceForRow(int row) const {
    // Walks every entry and numbers its rows: a hidden cell makes none, a group makes count() rows
    // whatever its visibility. The walk goes on after a match so that first and last end as the
    // first and last entries not skipped; isFirst and isLast then say whether the row opens or
    // closes the whole table. Example: for [cell A, hidden cell B, group G of 3], row 0 is A with
    // isFirst and rows 1 to 3 are G's rows 0 to 2. Row 3 has isLast, and row 4 gives nullopt.
    const Slot* first = nullptr;
    const Slot* last = nullptr;
    std::optional<RowSource> found;
    const Slot* foundSlot = nullptr;
    int n = 0;
    for (const Slot& slot : entries_) {
        const auto cell = cellOf(slot.entry);
        if (cell && cell->isHidden()) {
            continue;
        }
        if (!first) {
            first = &slot;
        }
        last = &slot;
        if (cell) {
            if (!found && row == n) {
                found = RowSource{slot.entry, 0, false, false};
                foundSlot = &slot;
            }
            n += 1;
        } else {
            const int rows = std::get<std::shared_ptr<ZVCellGroup>>(slot.entry)->count();
            if (!found && row >= n && row < n + rows) {
                found = RowSource{slot.entry, row - n, false, false};
                foundSlot = &slot;
            }
            n += rows;
        }
    }
    if (!found) {
        return std::nullopt;
    }
    found->isFirst = foundSlot == first && found->adjustedRow == 0;
    const auto* group = std::get_if<std::shared_ptr<ZVCellGroup>>(&found->entry);
    found->isLast = foundSlot == last && (!group || found->adjustedRow == (*group)->count() - 1);
    return found;
}

int ZVDialogCells::numberOfRows() const {
    int rows = 0;
    for (const Slot& slot : entries_) {
        // Counted the same way cellSourceForRow numbers rows, so every row below this count
        // resolves to a source.
        if (const auto cell = cellOf(slot.entry)) {
            rows += cell->isHidden() ? 0 : 1;
        } else {
            // Groups count whatever their visibility.
            rows += std::get<std::shared_ptr<ZVCellGroup>>(slot.entry)->count();
        }
    }
    return rows;
}

qreal ZVDialogCells::heightForRow(int row) const {
    const auto source = cellSourceForRow(row);
    if (!source) {
        // A row past the end gets height 0 instead of failing.
        return 0;
    }
    return rowHeightOf(source->entry);
}

std::optional<qreal> ZVDialogCells::uniformRowHeight() const {
    // Yields a height only if every entry that makes rows has the same one. Heights 54 and 54 give
    // 54, a 60 among them gives nullopt, and no rows at all give nullopt.
    std::optional<qreal> uniform;
    for (const Slot& slot : entries_) {
        // Entries that make no row (a hidden cell, an empty group) have no say.
        const auto cell = cellOf(slot.entry);
        if (cell ? cell->isHidden()
                 : std::get<std::shared_ptr<ZVCellGroup>>(slot.entry)->count() == 0) {
            continue;
        }
        const qreal height = rowHeightOf(slot.entry);
        if (uniform && *uniform != height) {
            return std::nullopt;
        }
        uniform = height;
    }
    return uniform;
}

std::shared_ptr<ZVDialogCell> ZVDialogCells::cellForRow(int row) {
    const auto source = cellSourceForRow(row);
    if (!source) {
        return nullptr;
    }
    if (const auto cell = cellOf(source->entry)) {
        return cell;
    }
    const auto& group = std::get<std::shared_ptr<ZVCellGroup>>(source->entry);
    // A group builds its cell on demand, given the table. The begins and ends flags are set only
    // on its first and last rows, and only when the group itself begins or ends a group.
    const auto cell = group->cellAtIndex(*tableView_, source->adjustedRow);
    if (cell) {
        cell->setBeginsGroup(source->adjustedRow == 0 && group->beginsGroup());
        cell->setEndsGroup(source->adjustedRow == group->count() - 1 && group->endsGroup());
    }
    return cell;
}

void ZVDialogCells::didSelectRow(int row) {
    if (cancelEditWhenTapped_) {
        // With cancelEditWhenTapped_ set, any editing in the table is ended by force before the
        // tap is reported.
        tableView_->endEditing(true);
    }
    // The cell comes from the table, not from the entries, so a cell built by a group is reported
    // too. If the table gives no dialog cell for the row, the delegate hears nothing.
    const auto cell =
        std::dynamic_pointer_cast<ZVDialogCell>(tableView_->cellForRowAtIndexPath({0, row}));
    if (const auto delegate = delegate_.lock(); delegate && cell) {
        delegate->cellTapped(*cell);
    }
}

// --- editing ---

void ZVDialogCells::commitEdit() {
    // Editing on the table ends first, so the focused field finishes its edit before the base
    // class commits; cancelEdit keeps the same order.
    tableView_->endEditing(true);
    ZVViewController::commitEdit();
}

void ZVDialogCells::cancelEdit() {
    tableView_->endEditing(true);
    ZVViewController::cancelEdit();
}

std::optional<qreal> ZVDialogCells::focusedFieldBottom() {
    // Asks the table for each row's cell and looks for the text field or text view that has focus.
    // Returns that field's bottom edge in the table's coordinates, or nullopt when none has focus.
    const int rows = numberOfRows();
    for (int row = 0; row < rows; ++row) {
        const auto cell = tableView_->cellForRowAtIndexPath({0, row});
        std::shared_ptr<platform::View> field;
        if (const auto* fieldCell = dynamic_cast<ZVTextFieldCell*>(cell.get())) {
            field = fieldCell->textField();
        } else if (const auto* textCell = dynamic_cast<ZVTextViewCell*>(cell.get())) {
            field = textCell->textView();
        }
        if (field && field->isFirstResponder()) {
            return field->convertRectTo(field->bounds(), tableView_.get()).bottom();
        }
    }
    return std::nullopt;
}

void ZVDialogCells::keyboardWillShow(const platform::Notification& notification) {
    ZVViewController::keyboardWillShow(notification);
    startKeyboardAnimation(notification, [this] {
        // Example: visible 600, keyboard 300, content 1000, field bottom 500. Then target = 500 −
        // 300 = 200 and largest = 1000 − 600 + 300 = 700, so an offset of 0 moves to 200 and the
        // field's bottom meets the keyboard's top. The table only scrolls further down here, never
        // back up, and never past largest.
        const qreal visible = tableView_->frame().height();
        const qreal content = tableView_->contentSize().height();
        const qreal keyboard = keyboardHeight();
        const qreal largest = std::max<qreal>(0, content - visible + keyboard);
        // The whole field above the keyboard, not only its top edge.
        if (const auto bottom = focusedFieldBottom()) {
            const qreal target = *bottom - (visible - keyboard);
            if (tableView_->contentOffset().y() < target) {
                tableView_->setContentOffset(QPointF(0, std::min(target, largest)));
            }
        }
        // A bottom inset the height of the keyboard lets the last rows scroll clear of it.
        tableView_->doSetContentInset({0, 0, keyboard, 0});
    });
}

void ZVDialogCells::keyboardWillHide(const platform::Notification& notification) {
    startKeyboardAnimation(notification, [this] { tableView_->doSetContentInset({}); });
}

void ZVDialogCells::setTopInset(qreal inset) {
    ZVViewController::setTopInset(inset);
    // Only the top inset changes; any bottom inset set for the keyboard is kept.
    platform::EdgeInsets insets = tableView_->contentInset();
    insets.top = inset;
    tableView_->doSetContentInset(insets);
}

// --- the text rows ---

void ZVDialogCells::textFieldDidBeginEditing(platform::TextField& /*field*/) {
    // Starting to edit a text field puts the screen into editing mode, animated.
    setEditing(true, true);
}

void ZVDialogCells::textFieldChanged(platform::TextField& field) {
    const auto delegate = delegate_.lock();
    if (const auto cell = cellByView(field); delegate && cell) {
        delegate->textCellDidChange(*cell);
    }
}

bool ZVDialogCells::focusNextTextCell(const ZVDialogCell& current) {
    // Walks directly held cells in entry order. After current, the first text view or text field
    // cell takes focus and its becomeFirstResponder result is returned. Returns false when current
    // is not found or no editable cell follows; group cells are never reached.
    bool after = false;
    for (const Slot& slot : entries_) {
        const auto cell = cellOf(slot.entry);
        if (!cell) {
            continue;
        }
        if (!after) {
            after = cell.get() == &current;
            continue;
        }
        if (const auto* textCell = dynamic_cast<ZVTextViewCell*>(cell.get())) {
            return textCell->textView()->becomeFirstResponder();
        }
        if (const auto* fieldCell = dynamic_cast<ZVTextFieldCell*>(cell.get())) {
            return fieldCell->textField()->becomeFirstResponder();
        }
    }
    return false;
}

bool ZVDialogCells::textFieldShouldReturn(platform::TextField& field) {
    // A field this controller does not hold keeps the default return behaviour.
    const auto cell = cellByView(field);
    if (!cell) {
        return true;
    }
    // Next moves focus to the following text cell and Done lets the delegate act; other return key
    // types do nothing extra, and the return is allowed in every case.
    if (field.returnKeyType() == platform::ReturnKeyType::Next) {
        focusNextTextCell(*cell);
    } else if (field.returnKeyType() == platform::ReturnKeyType::Done) {
        if (const auto delegate = delegate_.lock()) {
            delegate->textCellWillReturn(*cell);
        }
    }
    return true;
}

bool ZVDialogCells::textFieldShouldChangeCharacters(platform::TextField& field,
                                                    platform::TextRange range,
                                                    const QString& replacement) {
    const qsizetype length = field.text().size();
    // A range outside the current text is refused before any length arithmetic.
    if (range.location < 0 || range.length < 0 || range.location + range.length > length) {
        return false;
    }
    // A password typed or filled in whole must reach the service whole.
    if (field.isSecureTextEntry()) {
        return true;
    }
    // Example: 10 characters, replacing 2 of them with 5 gives 10 − 2 + 5 = 13, allowed only if
    // kMaxTextFieldLength is at least 13. A deletion always passes while the text is within the
    // limit.
    return length - range.length + replacement.size() <= kMaxTextFieldLength;
}

void ZVDialogCells::textViewDidBeginEditing(platform::TextView& view) {
    setEditing(true, true);
    const auto delegate = delegate_.lock();
    if (const auto cell = cellByView(view); delegate && cell) {
        delegate->textCellDidBeginEditing(*cell);
    }
}

void ZVDialogCells::textViewDidChange(platform::TextView& view) {
    const auto cell = cellByView(view);
    // A text view cell hears about the change before the delegate does.
    if (auto* textCell = dynamic_cast<ZVTextViewCell*>(cell.get())) {
        textCell->notifyTextChange();
    }
    if (const auto delegate = delegate_.lock(); delegate && cell) {
        delegate->textCellDidChange(*cell);
    }
}

void ZVDialogCells::textViewDidEndEditing(platform::TextView& view) {
    const auto delegate = delegate_.lock();
    if (const auto cell = cellByView(view); delegate && cell) {
        delegate->textCellDidEndEditing(*cell);
    }
}

bool ZVDialogCells::textViewShouldChangeText(platform::TextView& view, platform::TextRange,
                                             const QString& replacement) {
    // A newline typed in a Done-key text view is not inserted; instead commitEdit runs after
    // kCommitDelay. Storing the new handle in commitTimer_ replaces any earlier one.
    if (replacement == QStringLiteral("\n") &&
        view.returnKeyType() == platform::ReturnKeyType::Done) {
        // The screen ends the edit once the key's own handling is over.
        commitTimer_ = platform::Scheduler::main().after(kCommitDelay, [this] { commitEdit(); });
        return false;
    }
    // Any other text is accepted, with no length limit like the one text fields have.
    return true;
}
