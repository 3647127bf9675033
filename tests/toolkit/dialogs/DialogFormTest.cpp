/*
 * Tests ZVDialogCells, a form controller that lays out a list of entries, each a single cell or a
 * group of rows, in a table. The tests cover how table rows map to entries and heights, and when
 * one height can serve all rows. They also cover the 50-unit text field limit, Return and Tab
 * moving between text rows, keeping the focused field above the keyboard, row taps, and the
 * sub-page option group. Rows and Listener are test doubles. FormStage replaces the shared
 * keyboard and pasteboard with fakes and presents the form on a ScreenStage.
 */
#include "platform/ui/controls/TextField.h"
#include "platform/ui/standins/input/FakeKeyboard.h"
#include "platform/ui/standins/input/MemoryPasteboard.h"
#include "tests/toolkit/screens/ScreenStage.h"
#include "toolkit/dialogs/ZVCellGroup.h"
#include "toolkit/dialogs/ZVDialogCells.h"
#include "toolkit/dialogs/ZVDialogCellsDelegate.h"
#include "toolkit/dialogs/ZVHeaderCell.h"
#include "toolkit/dialogs/ZVLabelCell.h"
#include "toolkit/dialogs/ZVOptionCell.h"
#include "toolkit/dialogs/ZVOptionCellGroup.h"
#include "toolkit/dialogs/ZVSubPageOptionCellGroup.h"
#include "toolkit/dialogs/ZVTextFieldCell.h"
#include "toolkit/dialogs/ZVTextViewCell.h"
#include "toolkit/tables/ZVTableView.h"
#include "toolkit/tables/ZVTextView.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

namespace {

// A group of a fixed number of rows.
class Rows : public ZVCellGroup {
public:
    // A group whose row count is fixed at construction, handing out a new plain cell for every row
    // asked for.
    explicit Rows(int rows) : rows_(rows) {}
    int count() const override { return rows_; }
    std::shared_ptr<ZVDialogCell> cellAtIndex(ZVTableView&, int) override {
        return std::make_shared<ZVDialogCell>();
    }

private:
    int rows_;
};

// Records each delegate call as "<event> <entry index>", using the `name` function to turn a cell
// into its index.
class Listener : public ZVDialogCellsDelegate {
public:
    QStringList heard;
    // Must be set before any call arrives; FormStage sets it in its constructor.
    std::function<QString(ZVDialogCell&)> name;

    void textCellDidBeginEditing(ZVDialogCell& cell) override { heard << "begin " + name(cell); }
    void textCellDidEndEditing(ZVDialogCell& cell) override { heard << "end " + name(cell); }
    void textCellDidChange(ZVDialogCell& cell) override { heard << "change " + name(cell); }
    void textCellWillReturn(ZVDialogCell& cell) override { heard << "return " + name(cell); }
    void cellTapped(ZVDialogCell& cell) override { heard << "tap " + name(cell); }
};

// The entries give 5 rows: row 0 the header, rows 1 to 3 the group, and row 4 the last cell. The
// hidden cell takes no row. Heights are 30, 40 and 60, each with 10 added per row. adjustedRow is
// the row within the group: row 3 is its third row, 2.
TEST(ZVDialogCells, RowsAreNumberedAcrossEntriesSkippingHiddenRows) {
    auto header = std::make_shared<ZVHeaderCell>();
    auto hidden = std::make_shared<ZVDialogCell>();
    hidden->setHidden(true);
    auto group = std::make_shared<Rows>(3);
    auto last = std::make_shared<ZVDialogCell>();
    last->setHeight(60);
    ZVDialogCells form;
    form.addCells({header, hidden, group, last});
    EXPECT_EQ(form.numberOfRows(), 5);

    struct Case {
        int row;
        ZVDialogEntry entry;
        int adjusted;
        bool first;
        bool last;
        qreal height;
    };
    const Case cases[] = {
        {0, header, 0, true, false, 30 + 10},
        {1, group, 0, false, false, 40 + 10},
        {3, group, 2, false, false, 40 + 10},
        {4, last, 0, false, true, 60 + 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        const auto source = form.cellSourceForRow(c.row);
        ASSERT_TRUE(source.has_value());
        EXPECT_TRUE(source->entry == c.entry);
        EXPECT_EQ(source->adjustedRow, c.adjusted);
        EXPECT_EQ(source->isFirst, c.first);
        EXPECT_EQ(source->isLast, c.last);
        EXPECT_EQ(form.heightForRow(c.row), c.height);
    }
    // Row 5 is one past the last row, so it maps to no entry.
    EXPECT_FALSE(form.cellSourceForRow(5).has_value());
    // The group's rows draw its outer lines only at its ends.
    EXPECT_TRUE(form.cellForRow(1)->beginsGroup());
    EXPECT_FALSE(form.cellForRow(2)->beginsGroup());
    EXPECT_FALSE(form.cellForRow(2)->endsGroup());
    EXPECT_TRUE(form.cellForRow(3)->endsGroup());
    // A row of a single cell returns that very cell object.
    EXPECT_EQ(form.cellForRow(0), header);

    // A group of no rows visited first leaves the next cell not first.
    ZVDialogCells empty;
    empty.addCells({std::make_shared<Rows>(0), last});
    const auto only = empty.cellSourceForRow(0);
    ASSERT_TRUE(only.has_value());
    EXPECT_TRUE(only->entry == ZVDialogEntry(last));
    EXPECT_FALSE(only->isFirst);
    EXPECT_TRUE(only->isLast);

    // Removing entry 2, the group, leaves 5 - 3 = 2 rows: the header and the last cell; the hidden
    // cell is still an entry but has no row.
    form.removeCellAtIndex(2);
    EXPECT_EQ(form.numberOfRows(), 2);
    form.resetCells();
    EXPECT_EQ(form.count(), 0);
    EXPECT_EQ(form.numberOfRows(), 0);
}

// The table may take one height for all rows only where each row, asked alone, has it: its rows
// stand where the rows' own heights put them, also after a group's height changes.
TEST(ZVDialogCells, TheTablePlacesRowsByTheirOwnHeightsWhetherOrNotTheyAllMatch) {
    // A cell of a given height, optionally hidden.
    const auto cellOf = [](qreal height, bool hidden = false) {
        auto cell = std::make_shared<ZVDialogCell>();
        cell->setHeight(height);
        cell->setHidden(hidden);
        return cell;
    };
    // A group of `count` rows whose row height defaults to the group default.
    const auto rows = [](int count, int height = ZVCellGroup::kDefaultRowHeight) {
        auto group = std::make_shared<Rows>(count);
        group->setRowHeight(height);
        return group;
    };
    struct Case {
        const char* name;
        std::vector<ZVDialogEntry> entries;
        std::optional<qreal> uniform;
    };
    // A uniform height exists only when every visible row shares it. Hidden cells and empty groups
    // do not count against it, and an empty form has none.
    const Case cases[] = {
        {"one group", {rows(30)}, 40 + 10},
        {"two groups of one height", {rows(3), rows(4)}, 40 + 10},
        {"a cell as high as the group's rows", {cellOf(40), rows(3)}, 40 + 10},
        {"a group of other rows", {rows(3), rows(2, 30)}, std::nullopt},
        {"a higher cell after the group", {rows(3), cellOf(60)}, std::nullopt},
        {"a hidden cell of another height", {cellOf(60, true), rows(3)}, 40 + 10},
        {"an empty group of another height", {rows(0, 30), rows(3)}, 40 + 10},
        {"nothing", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZVDialogCells form;
        form.addCells(c.entries);
        EXPECT_EQ(form.uniformRowHeight(), c.uniform);
        const auto& table = form.tableView();
        // After a reload, each row must start where the heights above it end and be as high as
        // heightForRow says.
        const auto expectRowsByTheirHeights = [&] {
            table->reloadData();
            ASSERT_EQ(table->numberOfRowsInSection(0), form.numberOfRows());
            qreal top = 0;
            for (int row = 0; row < form.numberOfRows(); ++row) {
                const QRectF rect = table->rectForRowAtIndexPath({0, row});
                EXPECT_EQ(rect.top(), top) << row;
                EXPECT_EQ(rect.height(), form.heightForRow(row)) << row;
                top += form.heightForRow(row);
            }
        };
        expectRowsByTheirHeights();
        // Every group's rows change to 25 while single cells keep their heights, and the layout is
        // checked again.
        for (const ZVDialogEntry& entry : c.entries) {
            if (const auto* group = std::get_if<std::shared_ptr<ZVCellGroup>>(&entry)) {
                (*group)->setRowHeight(25);
            }
        }
        expectRowsByTheirHeights();
    }
}

// Ordinary fields take at most 50 UTF-16 units; the check is on the length after the edit, and a
// paste that would pass 50 is refused whole. The range is a start and a length. Secure fields
// accept any length.
TEST(ZVDialogCells, ATextFieldHoldsFiftyUnitsButAPasswordIsNeverCut) {
    struct Case {
        const char* name;
        QString text;
        platform::TextRange range;
        QString replacement;
        bool secure;
        bool allowed;
    };
    const QString fifty(50, u'x');
    const QString fortyNine(49, u'x');
    // As the case names say, this character takes two UTF-16 units: it fits after 48 units but not
    // after 49.
    const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
    const Case cases[] = {
        {"the 51st character", fifty, {50, 0}, "y", false, false},
        {"the 50th character", fortyNine, {49, 0}, "y", false, true},
        {"a paste past 50 is refused whole", QString(45, u'x'), {45, 0}, "123456", false, false},
        {"a replaced selection", fifty, {10, 5}, "12345", false, true},
        {"an emoji at 49 needs two units", fortyNine, {49, 0}, smile, false, false},
        {"an emoji at 48", QString(48, u'x'), {48, 0}, smile, false, true},
        {"a range past the text", "abc", {2, 5}, "", false, false},
        {"a password of 60", QString(59, u'x'), {59, 0}, "y", true, true},
        {"a password filled in whole", "", {0, 0}, QString(80, u'p'), true, true},
    };
    ZVDialogCells form;
    auto cell = std::make_shared<ZVTextFieldCell>();
    form.addCell(cell);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One cell serves every case, so its secure mode and text are reset each time.
        cell->textField()->setSecureTextEntry(c.secure);
        cell->textField()->setText(c.text);
        EXPECT_EQ(cell->textField()->delegate()->textFieldShouldChangeCharacters(
                      *cell->textField(), c.range, c.replacement),
                  c.allowed);
    }
}

// A ScreenStage with a fake keyboard and pasteboard and a form whose delegate is a Listener.
struct FormStage : ScreenStage {
    std::shared_ptr<platform::FakeKeyboard> keyboard = std::make_shared<platform::FakeKeyboard>();
    std::shared_ptr<platform::MemoryPasteboard> pasteboard =
        std::make_shared<platform::MemoryPasteboard>();
    std::shared_ptr<ZVDialogCells> form = platform::ViewController::make<ZVDialogCells>();
    std::shared_ptr<Listener> listener = std::make_shared<Listener>();

    FormStage() {
        // Installed as the shared keyboard and the general pasteboard, so text input during the
        // test goes to these fakes.
        platform::Keyboard::setShared(keyboard);
        platform::Pasteboard::setGeneral(pasteboard);
        form->setDelegate(listener);
        // Finds the entry that holds the cell itself, so cells inside a group come out as "?".
        // Here each entry takes one row, so entry and row numbers agree.
        listener->name = [this](ZVDialogCell& cell) {
            for (int i = 0; i < form->count(); ++i) {
                if (const auto* entry = std::get_if<std::shared_ptr<ZVDialogCell>>(&(*form)[i]);
                    entry && entry->get() == &cell) {
                    return QString::number(i);
                }
            }
            return QStringLiteral("?");
        };
    }
    // The reload and the immediate window update lay out the rows before the first tap or focus
    // change.
    void present() {
        show(form);
        form->tableView()->reloadData();
        window().updateNow();
    }
    void key(int qtKey, const QString& text = {}, Qt::KeyboardModifiers modifiers = {}) {
        window().sendKey({qtKey, modifiers, text});
    }
    // The middle of a row in window points, where a touch is sent.
    QPointF middleOfRow(int row) {
        auto& table = *form->tableView();
        return table.convertPointTo(table.rectForRowAtIndexPath({0, row}).center(), nullptr);
    }
    void tap(QPointF at) {
        down(at);
        up(at);
        settle();
    }
};

// A text field cell with the given return key.
std::shared_ptr<ZVTextFieldCell> field(platform::ReturnKeyType returnKey) {
    auto cell = std::make_shared<ZVTextFieldCell>();
    cell->textField()->setReturnKeyType(returnKey);
    return cell;
}

// Next in name goes to the text view (entry 2), skipping the label, and Next in email goes to
// code. Done in code keeps focus and tells the delegate "return 4". The full expected record is
// "change 0" from typing, "begin 2" and "end 2" from the text view, then "return 4".
TEST(ZVDialogCells, NextMovesToTheFollowingTextRowAndDoneTellsTheDelegate) {
    FormStage stage;
    const auto name = field(platform::ReturnKeyType::Next);
    auto about = std::make_shared<ZVTextViewCell>();
    const auto email = field(platform::ReturnKeyType::Next);
    const auto code = field(platform::ReturnKeyType::Done);
    stage.form->addCells({name, std::make_shared<ZVLabelCell>(), about, email, code});
    stage.present();

    name->textField()->becomeFirstResponder();
    EXPECT_TRUE(stage.form->isEditing());
    stage.key(Qt::Key_A, "a");
    stage.key(Qt::Key_Return, "\r");
    EXPECT_TRUE(about->textView()->isFirstResponder());

    email->textField()->becomeFirstResponder();
    stage.key(Qt::Key_Return, "\r");
    // The last text row but one: Next goes to the Done field.
    EXPECT_TRUE(code->textField()->isFirstResponder());
    stage.key(Qt::Key_Return, "\r");
    EXPECT_TRUE(code->textField()->isFirstResponder());
    EXPECT_EQ(stage.listener->heard, (QStringList{"change 0", "begin 2", "end 2", "return 4"}));

    // Next in the last text row stays there.
    code->textField()->setReturnKeyType(platform::ReturnKeyType::Next);
    stage.key(Qt::Key_Return, "\r");
    EXPECT_TRUE(code->textField()->isFirstResponder());
}

// With the Done return key, Return in a text view adds no line break. Editing ends only after
// kCommitDelay. With the Default key, Return types "\n".
TEST(ZVDialogCells, ReturnInADoneTextViewCommitsTheEditAMomentLater) {
    FormStage stage;
    auto about = std::make_shared<ZVTextViewCell>();
    stage.form->addCell(about);
    stage.present();
    about->textView()->becomeFirstResponder();
    stage.key(Qt::Key_H, "h");
    stage.key(Qt::Key_Return, "\r");
    EXPECT_EQ(about->textView()->text(), "h");
    EXPECT_TRUE(stage.form->isEditing());
    ScreenStage::wait(ZVDialogCells::kCommitDelay);
    EXPECT_FALSE(stage.form->isEditing());
    EXPECT_FALSE(about->textView()->isFirstResponder());

    // Another return key types its line break.
    about->textView()->setReturnKeyType(platform::ReturnKeyType::Default);
    about->textView()->becomeFirstResponder();
    stage.key(Qt::Key_Return, "\r");
    EXPECT_EQ(about->textView()->text(), "h\n");
}

// The row starts at 40 + 10. Shift-Return lines, then Default-key Return lines, make the text view
// taller than 40. The table follows each new height at once, so row 1 starts at the text view's
// height plus 10.
TEST(ZVDialogCells, ATextViewRowGrowsInTheTableAsItsTextGrows) {
    FormStage stage;
    auto about = std::make_shared<ZVTextViewCell>();
    stage.form->addCells({about, std::make_shared<ZVLabelCell>()});
    stage.present();
    auto& table = *stage.form->tableView();
    EXPECT_EQ(table.rectForRowAtIndexPath({0, 0}).height(), 40 + 10);
    about->textView()->becomeFirstResponder();
    for (int line = 0; line < 4; ++line) {
        stage.key(Qt::Key_X, "x");
        stage.key(Qt::Key_Return, "\r", Qt::ShiftModifier);
    }
    about->textView()->setReturnKeyType(platform::ReturnKeyType::Default);
    for (int line = 0; line < 3; ++line) {
        stage.key(Qt::Key_Return, "\r");
        stage.key(Qt::Key_X, "x");
    }
    EXPECT_GT(about->height(), 40);
    // The table took each new height at once: the next row starts right below.
    EXPECT_EQ(table.rectForRowAtIndexPath({0, 0}).height(), about->height() + 10);
    EXPECT_EQ(table.rectForRowAtIndexPath({0, 1}).top(), about->height() + 10);
}

// The bottom inset always equals the keyboard height while a field is focused. The offset moves
// only for a field the keyboard covers, and then so that the field's bottom meets the keyboard's
// top. For example, 600 pt visible, a 300 pt keyboard and a field bottom at 450 give an offset of
// 150.
TEST(ZVDialogCells, TheFocusedFieldIsBroughtWhollyAboveTheKeyboard) {
    FormStage stage;
    std::vector<std::shared_ptr<ZVTextFieldCell>> fields;
    for (int i = 0; i < 12; ++i) {
        fields.push_back(field(platform::ReturnKeyType::Next));
        stage.form->addCell(fields.back());
    }
    stage.present();
    auto& table = *stage.form->tableView();
    const qreal visible = table.frame().height();
    const qreal keyboard = platform::FakeKeyboard::kDefaultHeight;

    // A field already above the keyboard: nothing moves.
    fields[1]->textField()->becomeFirstResponder();
    ScreenStage::wait(1);
    EXPECT_EQ(table.contentOffset().y(), 0);
    EXPECT_EQ(table.contentInset(), (platform::EdgeInsets{0, 0, keyboard, 0}));

    fields[1]->textField()->resignFirstResponder();
    ScreenStage::wait(1);
    // Once the field resigns, the inset goes back to zero.
    EXPECT_EQ(table.contentInset(), platform::EdgeInsets());
    fields[8]->textField()->becomeFirstResponder();
    ScreenStage::wait(1);
    const QRectF field =
        fields[8]->textField()->convertRectTo(fields[8]->textField()->bounds(), &table);
    EXPECT_EQ(table.contentOffset().y(), field.bottom() - (visible - keyboard));
    EXPECT_GE(table.contentOffset().y() + visible - keyboard, field.bottom());

    // Tab on to the next field, hidden under the keyboard that stays up: the new first responder
    // announces the keyboard again, and it is brought up as well.
    stage.key(Qt::Key_Tab, "\t");
    ScreenStage::wait(1);
    ASSERT_TRUE(fields[9]->textField()->isFirstResponder());
    const QRectF next =
        fields[9]->textField()->convertRectTo(fields[9]->textField()->bounds(), &table);
    EXPECT_EQ(table.contentOffset().y(), next.bottom() - (visible - keyboard));
}

// With setCancelEditWhenTapped on, a tap on the option row ends editing in the field. It also
// checks the option and reaches the delegate as "tap 1".
TEST(ZVDialogCells, ARowTapEndsEditingWhenAskedAndReachesTheDelegate) {
    FormStage stage;
    const auto name = field(platform::ReturnKeyType::Done);
    auto option = std::make_shared<ZVOptionCell>();
    option->setTitle("Notify me");
    stage.form->addCells({name, option});
    stage.form->setCancelEditWhenTapped(true);
    stage.present();
    name->textField()->becomeFirstResponder();
    stage.tap(stage.middleOfRow(1));
    EXPECT_FALSE(name->textField()->isFirstResponder());
    EXPECT_TRUE(option->checked());
    EXPECT_EQ(stage.listener->heard, QStringList{"tap 1"});
}

// x 187 is the middle of the 375 pt width, over the rows' white labels. Each y is half a point
// inside a row edge, where a line must show through.
TEST(ZVDialogCells, TheRowsLinesShowAcrossTheirLabels) {
    FormStage stage;
    auto option = std::make_shared<ZVOptionCell>();
    option->setTitle("Sounds");
    option->setBeginsGroup(true);
    stage.form->addCells(
        {std::make_shared<ZVTextFieldCell>(), option, std::make_shared<ZVLabelCell>()});
    stage.present();
    const QImage shot = stage.window().render();
    const qreal scale = shot.devicePixelRatio();
    auto& table = *stage.form->tableView();
    // Under the text field row, above and under the option row, at the middle of the width
    // where the rows' white labels lie.
    const qreal x = 187;
    for (const qreal y : {table.rectForRowAtIndexPath({0, 0}).bottom() - 0.5,
                          table.rectForRowAtIndexPath({0, 1}).top() + 0.5,
                          table.rectForRowAtIndexPath({0, 1}).bottom() - 0.5}) {
        const QPointF at = table.convertPointTo({x, y}, nullptr) * scale;
        EXPECT_NE(shot.pixelColor(at.toPoint()), QColor(Qt::white)) << y;
    }
}

// The row's detail text is the short title of the checked option. A tap pushes a page titled with
// the label text that lists four rows for the three options. The options group, ocg, keeps the
// checked index; choosing there updates the row at once. Index 7 is past the three titles: the
// detail is empty and the page checks none.
TEST(ZVSubPageOptionCellGroup, AChoiceOnTheSubPageShowsInTheRowAtOnce) {
    FormStage stage;
    auto row = std::make_shared<ZVSubPageOptionCellGroup>();
    row->setLabelText("Notifications");
    row->setLongTitle("Send me notifications");
    row->addOptionShortTitle("All", "For every message");
    row->addOptionShortTitle("Mentions", "When I am mentioned");
    row->addOptionShortTitle("None", "Never");
    row->setCheckedIndex(1);
    EXPECT_EQ(row->detailText(), "Mentions");
    stage.form->addCell(row);
    stage.present();

    stage.tap(stage.middleOfRow(0));
    ASSERT_EQ(stage.depth(), 3u);
    const auto* page = dynamic_cast<ZVDialogCells*>(stage.left().topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), "Notifications");
    EXPECT_EQ(page->numberOfRows(), 4);
    ASSERT_NE(row->ocg(), nullptr);
    EXPECT_EQ(row->ocg()->checkedIndex(), 1);
    EXPECT_EQ(row->ocg()->optionAtIndex(2), "Never");

    row->ocg()->cells()[2]->cellTapped();
    EXPECT_EQ(row->checkedIndex(), 2);
    EXPECT_EQ(row->detailText(), "None");

    // An index outside the titles: no detail, and none checked on the page.
    row->setCheckedIndex(7);
    EXPECT_EQ(row->detailText(), "");
    EXPECT_EQ(row->ocg()->checkedIndex(), -1);
}

// Selecting a row never added to a shown form creates no options group and pushes no page, so the
// depth stays 1.
TEST(ZVSubPageOptionCellGroup, ARowNotOnTheTopScreenOpensNothing) {
    FormStage stage;
    auto row = std::make_shared<ZVSubPageOptionCellGroup>();
    row->addOptionShortTitle("A", "Option A");
    row->setSelected(true, false);
    EXPECT_EQ(row->ocg(), nullptr);
    EXPECT_EQ(stage.depth(), 1u);
}

}  // namespace
