/*
 * Exercises TableView against the RecordingTable data source through TableStage, which sets up a
 * 320 × 480 window and lays the table out once. The tests check row placement from delegate
 * heights, cell making and reuse, deferred rows, scripted row and section updates and the fallback
 * reload when an update does not add up, animated height changes and deletions, the order of
 * highlight and selection callbacks for taps, drags and flicks, editing, pinned section headers,
 * scrolling to a row and separators. Later tests step animations frame by frame and check overlaps
 * with tabletest::shownOverlaps, and compare repainted regions after reloads. Time moves only
 * through Scheduler::main().advance, and ViewAnimation::setInstant is a global switch that each
 * test sets and TableStage resets.
 */
#include "platform/ui/animation/ViewAnimation.h"
#include "platform/ui/table/TableView.h"
#include "tests/platform/ui/table/RecordingTable.h"
#include "tests/platform/ui/table/ShownRows.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QRegion>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <utility>

using namespace platform;
using Events = std::vector<std::string>;

namespace {

// One frame at 60 Hz, the step used to advance animations and to space touch moves.
constexpr TimeInterval kTableFrame = 1.0 / 60;

// A 320 × 480 table at scale 1 over the recording data source.
struct TableStage {
    std::shared_ptr<Window> window = Window::make({DeviceProfile::Idiom::Phone, {320, 480}, 1, 20});
    std::shared_ptr<TableView> table = View::make<TableView>(QRectF(0, 0, 320, 480));
    std::shared_ptr<RecordingTable> source = std::make_shared<RecordingTable>();

    // instant true makes animations end at once; it is a global setting, so the destructor puts it
    // back to animated for the tests that follow. The same object serves as data source and
    // delegate, and updateNow runs the first layout.
    explicit TableStage(std::vector<std::vector<int>> sections, bool instant = true) {
        ViewAnimation::setInstant(instant);
        source->sections = std::move(sections);
        table->setDataSource(source);
        table->setDelegate(source);
        window->setRootView(table);
        window->updateNow();
    }
    ~TableStage() { ViewAnimation::setInstant(false); }

    // Consecutive numbers starting at from, for example items(100, 3) gives {100, 101, 102}.
    static std::vector<int> items(int from, int count) {
        std::vector<int> out(static_cast<std::size_t>(count));
        std::iota(out.begin(), out.end(), from);
        return out;
    }

    // The items that should show at the table's offset, by the model's own heights.
    std::vector<int> expectedShown() const {
        std::vector<int> shown;
        qreal y = 0;
        const qreal top = table->contentOffset().y();
        const qreal bottom = top + table->bounds().height();
        for (const auto& section : source->sections) {
            for (const int item : section) {
                const qreal h = RecordingTable::heightOf(item);
                if (y + h > top && y < bottom) {
                    shown.push_back(item);
                }
                y += h;
            }
        }
        return shown;
    }

    // Every touch uses the same touch id, 1.
    void touch(TouchPhase phase, QPointF at) { window->sendTouch(1, phase, at); }
};

}  // namespace

TEST(TableView, RowsArePlacedByTheDelegatesHeightsWithoutMakingCells) {
    TableStage stage({TableStage::items(0, 1000)});
    // Heights are asked for all 1000 rows, once each, while cells are made only for the rows on
    // screen.
    EXPECT_EQ(stage.source->heightQuestions, 1000);
    const std::vector<int> shown = RecordingTable::shownItems(*stage.table);
    EXPECT_EQ(shown, stage.expectedShown());
    EXPECT_EQ(stage.source->cellsMade, static_cast<int>(shown.size()))
        << "cells only for the rows that show";

    qreal y = 0;
    for (int item = 0; item < 999; ++item) {
        y += RecordingTable::heightOf(item);
    }
    // Heights cycle 20, 40, 60 by item % 3; item 999 has 999 % 3 = 0, so it is 20 pt tall.
    EXPECT_EQ(stage.table->rectForRowAtIndexPath({0, 999}), QRectF(0, y, 320, 20 + 999 % 3 * 20));
    EXPECT_EQ(stage.table->contentSize().height(), y + RecordingTable::heightOf(999));
    // One point below the row's top still falls inside row 999.
    EXPECT_EQ(stage.table->indexPathForRowAtPoint({10, y + 1}), IndexPath({0, 999}));
    // A path past the last row gives an empty rectangle.
    EXPECT_TRUE(stage.table->rectForRowAtIndexPath({0, 1000}).isEmpty());
    EXPECT_EQ(stage.source->cellsMade, static_cast<int>(shown.size()))
        << "asking for a rectangle makes no cell";

    const auto cells = stage.table->visibleCells();
    const auto paths = stage.table->indexPathsForVisibleRows();
    ASSERT_EQ(cells.size(), paths.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        // visibleCells and indexPathsForVisibleRows come in the same order, so the two lists can
        // be walked by one index.
        EXPECT_EQ(cells[i]->frame(), stage.table->rectForRowAtIndexPath(paths[i]));
        EXPECT_EQ(stage.table->cellForRowAtIndexPath(paths[i]), cells[i]);
    }
}

TEST(TableView, ScrolledOutCellsAreReusedForRowsScrollingIn) {
    TableStage stage({TableStage::items(0, 500)});
    auto scrollBy = [&](qreal dy) {
        stage.table->setContentOffset(stage.table->contentOffset() + QPointF(0, dy));
        stage.window->updateNow();
        ASSERT_EQ(RecordingTable::shownItems(*stage.table), stage.expectedShown());
    };
    // 30 steps of 24 pt make 720 pt, which fills the reuse pool before counting starts.
    for (int i = 0; i < 30; ++i) {  // warm up: a screen and a half, in small steps
        scrollBy(24);
    }
    const int afterWarmUp = stage.source->cellsMade;
    int reuses = 0;
    const qreal end = stage.table->contentSize().height() - stage.table->bounds().height();
    // Stops while one more step fits, so the offset never passes the end.
    while (stage.table->contentOffset().y() + 37 < end) {
        scrollBy(37);
    }
    while (stage.table->contentOffset().y() > 0) {
        // The last step is clamped so the offset lands on exactly 0.
        scrollBy(-std::min<qreal>(53, stage.table->contentOffset().y()));
    }
    for (const auto& cell : stage.table->visibleCells()) {
        // reuses counts how often each cell was handed to another row.
        reuses += static_cast<RecordingTable::ItemCell&>(*cell).reuses;
    }
    // Once warmed up, cells leaving at one edge cover every row entering at the other.
    EXPECT_EQ(stage.source->cellsMade, afterWarmUp) << "no new cell after warm-up";
    EXPECT_GT(reuses, 0);
}

// A screen that opens at a row far down fills only the rows shown there: a reload or a layout
// while the rows are deferred fills none, and the rows come at the layout after.
TEST(TableView, ReloadingAndScrollingBeforeTheNextLayoutFillOnlyTheRowsShownThere) {
    TableStage stage({TableStage::items(0, 500)});
    const int before = stage.source->rowsFilled;
    // While rows are deferred, neither the reload nor the layout fills any row, and nothing shows.
    stage.table->setDefersRows(true);
    stage.table->reloadData();
    stage.window->updateNow();
    EXPECT_EQ(stage.source->rowsFilled, before);
    EXPECT_TRUE(RecordingTable::shownItems(*stage.table).empty());
    stage.table->scrollToRowAtIndexPath({0, 300}, TableView::ScrollPosition::Top, false);
    // The reload and the scroll to row 320 both come before any window update, so only the rows at
    // row 320's place get filled, none at the top or at row 300.
    stage.table->setDefersRows(false);
    stage.table->reloadData();
    stage.table->scrollToRowAtIndexPath({0, 320}, TableView::ScrollPosition::Top, false);
    const std::vector<int> shown = RecordingTable::shownItems(*stage.table);
    EXPECT_EQ(shown, stage.expectedShown());
    EXPECT_EQ(shown.front(), 320);
    // Each shown row was filled exactly once.
    EXPECT_EQ(stage.source->rowsFilled, before + static_cast<int>(shown.size()));
}

TEST(TableView, ScriptedChangesKeepTheRowsTheDataSourceHas) {
    TableStage stage({TableStage::items(0, 8), TableStage::items(100, 8)});
    auto& model = stage.source->sections;
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const Step steps[] = {
        {"insert two at the top",
         [&] {
             // The model changes before the table is told, as a data source must do.
             model[0].insert(model[0].begin(), {50, 51});
             stage.table->insertRows({{0, 0}, {0, 1}}, TableRowAnimation::Top);
         }},
        {"delete the third",
         [&] {
             model[0].erase(model[0].begin() + 2);
             stage.table->deleteRows({{0, 2}}, TableRowAnimation::Fade);
         }},
        {"move the first to the end of its section",
         [&] {
             // Rotating by one sends the first item to the end of the section.
             std::rotate(model[0].begin(), model[0].begin() + 1, model[0].end());
             // The move keeps the count, so the last index is size minus one.
             stage.table->moveRow({0, 0}, {0, static_cast<int>(model[0].size()) - 1});
         }},
        {"move a row into the next section",
         [&] {
             const int item = model[0][1];
             model[0].erase(model[0].begin() + 1);
             model[1].insert(model[1].begin(), item);
             stage.table->moveRow({0, 1}, {1, 0});
         }},
        {"a batch: delete old rows 0 and 3, insert new rows 0 and 5",
         [&] {
             // Inside the batch, deletes name old rows and inserts new ones: erasing index 3
             // before index 0 keeps 3 pointing at old row 3, and 60 at 0 then 61 at 5 land at new
             // rows 0 and 5.
             stage.table->beginUpdates();
             model[0].erase(model[0].begin() + 3);
             model[0].erase(model[0].begin());
             stage.table->deleteRows({{0, 0}, {0, 3}}, TableRowAnimation::Left);
             model[0].insert(model[0].begin(), 60);
             model[0].insert(model[0].begin() + 5, 61);
             stage.table->insertRows({{0, 0}, {0, 5}}, TableRowAnimation::Right);
             stage.table->endUpdates();
         }},
        {"insert a section before",
         [&] {
             model.insert(model.begin(), TableStage::items(200, 3));
             stage.table->insertSections({0}, TableRowAnimation::Fade);
         }},
        {"delete the middle section",
         [&] {
             model.erase(model.begin() + 1);
             stage.table->deleteSections({1}, TableRowAnimation::Fade);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        // Cells shown before the step, kept to find which of them survive it.
        const auto before = stage.table->visibleCells();
        const int made = stage.source->cellsMade;
        step.change();
        stage.window->updateNow();
        EXPECT_EQ(RecordingTable::shownItems(*stage.table), stage.expectedShown());
        for (std::size_t s = 0; s < model.size(); ++s) {
            EXPECT_EQ(stage.table->numberOfRowsInSection(static_cast<int>(s)),
                      static_cast<int>(model[s].size()));
        }
        // No reload behind the update: rows that stayed kept their very cells.
        int keptCells = 0;
        for (const auto& cell : stage.table->visibleCells()) {
            // Counts, by pointer, cells that were on screen both before and after the step.
            keptCells += std::count(before.begin(), before.end(), cell) > 0 ? 1 : 0;
        }
        EXPECT_GT(keptCells, 0);
        // Rows coming into sight take cells from rows leaving it, so the data source makes no new
        // cell.
        EXPECT_EQ(stage.source->cellsMade, made) << "rows that came in took the cells that left";
    }
}

// Each change leaves the table's old counts and the model at odds; the table must reload and still
// show the model's rows and counts.
TEST(TableView, AnUpdateThatDoesNotAddUpReloadsTheTable) {
    struct Case {
        const char* name;
        std::function<void(TableStage&)> change;
    };
    const Case cases[] = {
        {"an insert the data source does not have",
         [](TableStage& s) {
             s.table->insertRows({{0, 2}}, TableRowAnimation::Fade);
         }},
        {"rows added without telling, then one insert",
         [](TableStage& s) {
             // Two items are added, yet the table is told of one.
             s.source->sections[0].insert(s.source->sections[0].begin(), {70, 71});
             s.table->insertRows({{0, 0}}, TableRowAnimation::Fade);
         }},
        {"a section count that is off",
         [](TableStage& s) {
             // A section is added and an empty batch follows, so only the section count is off.
             s.source->sections.push_back({90});
             s.table->beginUpdates();
             s.table->endUpdates();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableStage stage({TableStage::items(0, 30)});
        // The table is scrolled down before the change, so the check is made away from the top.
        stage.table->setContentOffset({0, 100});
        c.change(stage);
        stage.window->updateNow();
        EXPECT_EQ(RecordingTable::shownItems(*stage.table), stage.expectedShown());
        EXPECT_EQ(stage.table->numberOfSections(), static_cast<int>(stage.source->sections.size()));
        EXPECT_EQ(stage.table->numberOfRowsInSection(0),
                  static_cast<int>(stage.source->sections[0].size()));
    }
}

TEST(TableView, HeightsAreAskedAgainAtEndUpdatesAndRowsMoveThereOverTime) {
    // Animations are real here, so the row can be seen part way through its move.
    TableStage stage({TableStage::items(0, 10)}, false);
    const auto second = stage.table->cellForRowAtIndexPath({0, 1});
    const QRectF secondBefore = second->frame();
    stage.source->heightOverrides[0] = 100;  // item 0 grows from 20 to 100
    stage.table->beginUpdates();
    // An empty batch asks for heights again and starts the animated move.
    stage.table->endUpdates();
    // The model rectangle moves by the full 80 pt at once, while the cell is still drawn at its
    // old place.
    EXPECT_EQ(stage.table->rectForRowAtIndexPath({0, 1}), secondBefore.translated(0, 80));
    Scheduler::main().advance(TableView::kUpdateAnimationDuration / 2);
    stage.window->updateNow();
    // The presentation position is the cell's centre, so half its height is taken off to get its
    // shown top.
    const qreal midway = second->layer().presentationPosition().y() - second->bounds().height() / 2;
    EXPECT_GT(midway, secondBefore.top());
    EXPECT_LT(midway, secondBefore.top() + 80);
    Scheduler::main().advance(TableView::kUpdateAnimationDuration);
    // After a full duration the cell's frame has reached the new place.
    EXPECT_EQ(second->frame(), secondBefore.translated(0, 80));
    EXPECT_EQ(stage.table->cellForRowAtIndexPath({0, 1}), second) << "the same cell moved";
}

TEST(TableView, DeletedRowsLeaveAnimatedAndTheirCellsAreReusedAfterwards) {
    TableStage stage({TableStage::items(0, 10)}, false);
    const auto first = stage.table->cellForRowAtIndexPath({0, 0});
    stage.source->sections[0].erase(stage.source->sections[0].begin());
    stage.table->deleteRows({{0, 0}}, TableRowAnimation::Fade);
    EXPECT_EQ(first->superview(), stage.table.get()) << "still fading out";
    // The leaving cell belongs to no row, though it stays a subview while it fades.
    EXPECT_FALSE(stage.table->indexPathForCell(*first));
    // One frame more than the duration lets the animation's end be handled.
    Scheduler::main().advance(TableView::kUpdateAnimationDuration + kTableFrame);
    EXPECT_EQ(first->superview(), nullptr);
    // Once removed, the cell is the one the reuse queue hands out for kIdentifier.
    EXPECT_EQ(stage.table->dequeueReusableCell(QString::fromLatin1(RecordingTable::kIdentifier)),
              first);
}

TEST(TableView, TapHighlightsOnceCertainThenSelects) {
    TableStage stage({TableStage::items(0, 40)});
    const QPointF row2 = stage.table->rectForRowAtIndexPath({0, 2}).center();
    auto& events = stage.source->events;

    stage.touch(TouchPhase::Began, row2);
    // Half the highlight delay: the touch may still turn into a drag, so nothing is reported yet.
    Scheduler::main().advance(TableView::kHighlightDelay / 2);
    EXPECT_TRUE(events.empty()) << "no highlight before the tap is certain";
    // Now one and a half delays have passed, beyond the threshold.
    Scheduler::main().advance(TableView::kHighlightDelay);
    EXPECT_EQ(events, Events{"did highlight 0.2"});
    EXPECT_TRUE(stage.table->cellForRowAtIndexPath({0, 2})->isHighlighted());
    stage.touch(TouchPhase::Ended, row2);
    // On lift the order is will select, did select, then the highlight goes.
    EXPECT_EQ(events, (Events{"did highlight 0.2", "will select 0.2", "did select 0.2",
                              "did unhighlight 0.2"}));
    EXPECT_EQ(stage.table->indexPathForSelectedRow(), IndexPath({0, 2}));
    EXPECT_TRUE(stage.table->cellForRowAtIndexPath({0, 2})->isSelected());
    EXPECT_FALSE(stage.table->cellForRowAtIndexPath({0, 2})->isHighlighted());
    // Cells that fade a highlight out (and keep it without animation) are told: not animated.
    const auto& row2Cell =
        static_cast<RecordingTable::ItemCell&>(*stage.table->cellForRowAtIndexPath({0, 2}));
    // The last two highlight calls the cell received, on and off.
    EXPECT_EQ(std::vector<std::string>(row2Cell.highlights.end() - 2, row2Cell.highlights.end()),
              (std::vector<std::string>{"on", "off"}));

    struct Case {
        const char* name;
        std::function<std::optional<IndexPath>(IndexPath)> redirect;
        Events expected;
        std::optional<IndexPath> selected;
    };
    // These touches begin and end with no time between, so the highlight first comes at the lift;
    // the cases run in order and the last one relies on the selection the second leaves.
    const Case quickTaps[] = {
        {"lifted at once: the whole sequence at the lift",
         {},
         {"did highlight 0.3", "will select 0.3", "did select 0.3", "did unhighlight 0.3"},
         IndexPath{0, 3}},
        {"redirected by will-select",
         [](IndexPath) {
             // Selection goes to 0.5, but the highlight calls still name the touched row 0.3.
             return IndexPath{0, 5};
         },
         {"did highlight 0.3", "will select 0.3", "did select 0.5", "did unhighlight 0.3"},
         IndexPath{0, 5}},
        {"refused by will-select: the selection stays",
         [](IndexPath) { return std::nullopt; },
         {"did highlight 0.3", "will select 0.3", "did unhighlight 0.3"},
         IndexPath{0, 5}},
    };
    const QPointF row3 = stage.table->rectForRowAtIndexPath({0, 3}).center();
    for (const Case& c : quickTaps) {
        SCOPED_TRACE(c.name);
        events.clear();
        stage.source->redirect = c.redirect;
        stage.touch(TouchPhase::Began, row3);
        stage.touch(TouchPhase::Ended, row3);
        EXPECT_EQ(events, c.expected);
        EXPECT_EQ(stage.table->indexPathForSelectedRow(), c.selected);
    }
    // Row 2 lost its selection when later taps selected other rows.
    EXPECT_FALSE(stage.table->cellForRowAtIndexPath({0, 2})->isSelected());
}

TEST(TableView, ADragOrATouchThatStopsTheRowsIsNoTap) {
    TableStage stage({TableStage::items(0, 40)});
    const QPointF start = stage.table->rectForRowAtIndexPath({0, 4}).center();
    stage.touch(TouchPhase::Began, start);
    // Six moves of 8 pt, one frame apart, drag the finger 48 pt up.
    for (int i = 1; i <= 6; ++i) {
        Scheduler::main().advance(kTableFrame);
        stage.touch(TouchPhase::Moved, start - QPointF(0, 8 * i));
    }
    Scheduler::main().advance(1);
    stage.touch(TouchPhase::Ended, start - QPointF(0, 48));
    EXPECT_TRUE(stage.source->events.empty());
    EXPECT_GT(stage.table->contentOffset().y(), 0) << "the drag scrolled instead";
    EXPECT_FALSE(stage.table->indexPathForSelectedRow());

    // A flick, then a tap on the moving rows: it stops them and selects nothing.
    stage.touch(TouchPhase::Began, {100, 400});
    for (int i = 1; i <= 6; ++i) {
        Scheduler::main().advance(kTableFrame);
        stage.touch(TouchPhase::Moved, {100, 400 - 40.0 * i});
    }
    stage.touch(TouchPhase::Ended, {100, 160});
    Scheduler::main().advance(0.1);
    ASSERT_TRUE(stage.table->isDecelerating());
    stage.touch(TouchPhase::Began, {100, 200});
    // Held for twice the highlight delay, which would highlight a row in a still table; here the
    // touch only stops the scrolling.
    Scheduler::main().advance(TableView::kHighlightDelay * 2);
    stage.touch(TouchPhase::Ended, {100, 200});
    EXPECT_FALSE(stage.table->isDecelerating());
    EXPECT_TRUE(stage.source->events.empty());
    EXPECT_FALSE(stage.table->indexPathForSelectedRow());
}

TEST(TableView, EditingDeletesAndMovesRows) {
    TableStage stage({TableStage::items(0, 6)});
    // Editing without animation, so the controls are in place at the next update.
    stage.table->setEditing(true, false);
    stage.window->updateNow();
    auto& events = stage.source->events;

    // The red control at the left of row 1.
    const QRectF row1 = stage.table->rectForRowAtIndexPath({0, 1});
    // Half the editing control's width in from the left edge, at row 1's height.
    const QPointF control(TableViewCell::kEditingControlWidth / 2, row1.center().y());
    stage.touch(TouchPhase::Began, control);
    stage.touch(TouchPhase::Ended, control);
    // The tap commits the delete, and RecordingTable drops item 1 from its model.
    EXPECT_EQ(events, Events{"commit delete 0.1"});
    EXPECT_EQ(stage.source->sections[0], (std::vector<int>{0, 2, 3, 4, 5}));
    stage.window->updateNow();
    EXPECT_EQ(RecordingTable::shownItems(*stage.table), (std::vector<int>{0, 2, 3, 4, 5}));

    // Row 0 (20 pt) dragged by its grip down past rows 1 and 2 (60 and 20 pt).
    const QPointF grip(320 - TableViewCell::kReorderControlWidth / 2, 10);
    stage.touch(TouchPhase::Began, grip);
    // The grip moves from y 20 to y 90 in 10 pt steps, past the rows spanning 20 to 80 and 80 to
    // 100.
    for (int y = 20; y <= 90; y += 10) {
        Scheduler::main().advance(kTableFrame);
        stage.touch(TouchPhase::Moved, {grip.x(), qreal(y)});
    }
    EXPECT_EQ(stage.table->contentOffset().y(), 0) << "the grip's drag does not scroll";
    stage.touch(TouchPhase::Ended, {grip.x(), 90});
    EXPECT_EQ(events.back(), "move from 0.0");
    EXPECT_EQ(stage.source->sections[0], (std::vector<int>{2, 3, 0, 4, 5}));
    stage.window->updateNow();
    EXPECT_EQ(RecordingTable::shownItems(*stage.table), (std::vector<int>{2, 3, 0, 4, 5}));
    const auto cells = stage.table->visibleCells();
    // The moved cell's frame matches the model rectangle of its new row.
    EXPECT_EQ(cells[2]->frame(), stage.table->rectForRowAtIndexPath({0, 2}));

    events.clear();
    const QPointF row0 = stage.table->rectForRowAtIndexPath({0, 0}).center();
    stage.touch(TouchPhase::Began, row0);
    stage.touch(TouchPhase::Ended, row0);
    EXPECT_TRUE(events.empty()) << "rows are not selected while editing";
}

TEST(TableView, SectionViewsAndTheTablesOwnHeaderAndFooter) {
    class Sections : public RecordingTable {
    public:
        // Every section header is 30 pt tall.
        std::optional<qreal> tableViewHeightForHeaderInSection(TableView&, int) override {
            return 30;
        }
        std::shared_ptr<View> tableViewViewForHeaderInSection(TableView&, int section) override {
            auto view = View::make();
            // The tag is section + 1, so each header view can be matched to its section and none
            // has tag 0.
            view->setTag(section + 1);
            return view;
        }
    };
    auto source = std::make_shared<Sections>();
    source->sections = {TableStage::items(0, 12), TableStage::items(20, 12)};
    // The stage starts empty; the data source and delegate are then replaced by this one.
    TableStage stage({});
    stage.table->setDataSource(source);
    stage.table->setDelegate(source);
    auto header = View::make(QRectF(0, 0, 320, 50));
    auto footer = View::make(QRectF(0, 0, 320, 40));
    stage.table->setTableHeaderView(header);
    stage.table->setTableFooterView(footer);
    stage.window->updateNow();

    // 12 rows of 20, 40 and 60 points: 480 per section.
    EXPECT_EQ(stage.table->rectForHeaderInSection(0), QRectF(0, 50, 320, 30));
    EXPECT_EQ(stage.table->rectForRowAtIndexPath({0, 0}), QRectF(0, 80, 320, 20));
    // 50 for the table header, 30 for header 0 and 480 for its rows give 560.
    EXPECT_EQ(stage.table->rectForHeaderInSection(1), QRectF(0, 560, 320, 30));
    // 50 + 2 × 510 + 40 = 1110, so the footer sits at 1110 − 40 = 1070.
    EXPECT_EQ(stage.table->contentSize().height(), 50 + 2 * (30 + 480) + 40);
    EXPECT_EQ(footer->frame(), QRectF(0, 1070, 320, 40));
    EXPECT_EQ(header->frame(), QRectF(0, 0, 320, 50));

    struct Case {
        qreal offset;
        qreal firstHeaderTop;  // nan: not showing
        qreal secondHeaderTop;
    };
    // NaN marks a header that must not be shown.
    const qreal none = std::nan("");
    // At 545 section 0 ends at 560, so its 30 pt header is pushed up to 530; at 700 section 0 is
    // gone and header 1 is pinned at the offset.
    const Case cases[] = {
        {0, 50, none},
        {200, 200, 560},  // pinned at the top while its section scrolls under it
        {545, 530, 560},  // pushed up by the next section's header
        {700, none, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset);
        stage.table->setContentOffset({0, c.offset});
        for (const auto& [section, expected] :
             {std::pair{0, c.firstHeaderTop}, std::pair{1, c.secondHeaderTop}}) {
            const auto view = stage.table->headerViewForSection(section);
            if (std::isnan(expected)) {
                // A header that is not shown has no view.
                EXPECT_EQ(view, nullptr);
            } else {
                ASSERT_NE(view, nullptr);
                EXPECT_EQ(view->tag(), section + 1);
                EXPECT_EQ(view->frame().top(), expected);
            }
        }
    }
}

TEST(TableView, ScrollToARow) {
    TableStage stage({TableStage::items(0, 100)});
    // A 40 pt bottom inset leaves 440 pt of the 480 visible.
    stage.table->setContentInset({0, 0, 40, 0});
    struct Case {
        const char* name;
        TableView::ScrollPosition position;
        int row;
    };
    const Case cases[] = {
        {"top", TableView::ScrollPosition::Top, 30},
        {"middle", TableView::ScrollPosition::Middle, 30},
        {"bottom, above the inset", TableView::ScrollPosition::Bottom, 30},
        {"top of the last row: no further than the end", TableView::ScrollPosition::Top, 99},
    };
    const qreal visible = 480 - 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stage.table->setContentOffset({0, 0});
        stage.table->scrollToRowAtIndexPath({0, c.row}, c.position, false);
        const QRectF rect = stage.table->rectForRowAtIndexPath({0, c.row});
        const qreal y = stage.table->contentOffset().y();
        switch (c.position) {
            case TableView::ScrollPosition::Top:
                // A top position is clamped to the largest offset, so row 99 cannot reach the top.
                EXPECT_EQ(y, std::min(rect.top(), stage.table->maximumContentOffset().y()));
                break;
            case TableView::ScrollPosition::Middle:
                // The row's centre is placed at the middle of the 440 visible points.
                EXPECT_EQ(y, rect.center().y() - visible / 2);
                break;
            default:
                // The row's bottom meets the edge of the bottom inset.
                EXPECT_EQ(y, rect.bottom() - visible);
                break;
        }
        // The row has a cell once the table has scrolled to it.
        EXPECT_NE(stage.table->cellForRowAtIndexPath({0, c.row}), nullptr);
    }
}

TEST(TableView, RowsAreSeparatedByHairlinesInTheTablesColour) {
    TableStage stage({TableStage::items(0, 5)});
    const QRectF row = stage.table->rectForRowAtIndexPath({0, 1});
    auto pixelAboveNextRow = [&] {
        stage.window->updateNow();
        // Scale 1: the half-point hairline covers the row's last pixel half.
        return stage.window->render().pixelColor(160, qRound(row.bottom()) - 1);
    };
    const QColor shown = pixelAboveNextRow();
    EXPECT_NE(shown, QColor(Qt::white));
    // A transparent separator leaves the pixel as white as the background.
    stage.table->setSeparatorColor(Qt::transparent);
    EXPECT_EQ(pixelAboveNextRow(), QColor(Qt::white));
    // The reload makes or reuses cells, which must still draw no line.
    stage.table->reloadData();
    EXPECT_EQ(pixelAboveNextRow(), QColor(Qt::white)) << "cells made or reused keep the colour";
}

namespace {

// Sections with a 30 pt header each, and cells whose content the delegate sets as the row comes
// into sight: a marker the cell places 40 pt in when it lays out.
struct HeadedTable : RecordingTable {
    // The marker starts zero-sized and gets its place only in layoutSubviews, so a cell that was
    // never laid out shows it at x 0.
    struct MarkedCell : ItemCell {
        std::shared_ptr<View> marker = View::make(QRectF(0, 0, 0, 0));
        MarkedCell() { contentView()->addSubview(marker); }
        void layoutSubviews() override {
            ItemCell::layoutSubviews();
            marker->setFrame(QRectF(40, 2, 100, 10));
        }
    };
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView&,
                                                                  IndexPath path) override {
        // Makes a new cell every time; nothing is dequeued.
        auto cell = View::make<MarkedCell>();
        cell->item = itemAt(path);
        return cell;
    }
    // An empty section shows no header, as the inbox's: it comes with the first row.
    std::optional<qreal> tableViewHeightForHeaderInSection(TableView&, int section) override {
        return sections[static_cast<std::size_t>(section)].empty() ? 0 : 30;
    }
    std::shared_ptr<View> tableViewViewForHeaderInSection(TableView&, int) override {
        auto header = View::make();
        // The header holds a subview, so its contents are there to be laid out too.
        header->addSubview(View::make());
        return header;
    }
    void tableViewWillDisplayCell(TableView&, TableViewCell& cell, IndexPath) override {
        // Each cell is marked for layout as it comes into sight, so the table must lay it out
        // before it is drawn.
        cell.setNeedsLayout();
    }
};

}  // namespace

// Rows and section headers that an animated update brings are in place, laid out and coloured,
// from the update's first frame: only the rows that were there already move. (Made inside the
// update, their colours faded in from nothing, headers floated over the rows and titles sat at
// x 0 for the length of the animation.)
TEST(TableView, WhatAnAnimatedInsertBringsShowsInPlaceAtOnce) {
    ViewAnimation::setInstant(false);
    auto window = Window::make({DeviceProfile::Idiom::Phone, {320, 480}, 1, 20});
    auto table = View::make<TableView>(QRectF(0, 0, 320, 480));
    auto source = std::make_shared<HeadedTable>();
    source->sections = {{0, 1}};
    table->setDataSource(source);
    table->setDelegate(source);
    window->setRootView(table);
    window->updateNow();

    // A new section with items 5 and 6 goes in front of the old one.
    source->sections.insert(source->sections.begin(), {5, 6});
    table->insertSections({0}, TableRowAnimation::None);

    const auto header = table->headerViewForSection(0);
    ASSERT_TRUE(header);
    // The new header runs no animation and is already shown at its model place.
    EXPECT_TRUE(header->layer().animationKeys().isEmpty());
    EXPECT_EQ(header->layer().presentationPosition(), header->center());
    for (const auto& row : {IndexPath{0, 0}, IndexPath{0, 1}}) {
        const auto cell =
            std::dynamic_pointer_cast<HeadedTable::MarkedCell>(table->cellForRowAtIndexPath(row));
        ASSERT_TRUE(cell);
        EXPECT_TRUE(cell->layer().animationKeys().isEmpty())
            << row.row << ": " << cell->layer().animationKeys().join(u',').toStdString();
        EXPECT_TRUE(cell->marker->layer().animationKeys().isEmpty()) << row.row;
        // The marker is laid out at x 40 from the start, not later in the animation.
        EXPECT_EQ(cell->marker->frame().x(), 40);
    }
    const auto moved = table->cellForRowAtIndexPath({1, 0});
    ASSERT_TRUE(moved);
    // The old row, now 1.0, moves down to make room.
    EXPECT_FALSE(moved->layer().animationKeys().isEmpty()) << "a row that was there moves";
    // Runs the animation out so it does not carry over on the shared scheduler.
    Scheduler::main().advance(TableView::kUpdateAnimationDuration + kTableFrame);
}

// Rows that an update slides in from the top open their place as the rows after them move
// down, and rows it slides out close theirs as the rows after them move up: at no frame of the
// animation does a row lie over another row or a section header, or above its own section's
// header. (Entering rows started a row's height above their place, over the header or the row
// before them; leaving rows slid down over the row below as it moved up, for the length of the
// animation.)
TEST(TableView, RowsSlidingInOrOutNeverOverlapWhatIsAroundThem) {
    using Sections = std::vector<std::vector<int>>;
    struct Case {
        const char* name;
        Sections before;
        // Changes the rows and tells the table, as a data source does.
        std::function<void(TableView&, Sections&)> change;
        std::vector<int> shownAfter;
    };
    const auto top = TableRowAnimation::Top;
    const auto bottom = TableRowAnimation::Bottom;
    const Case cases[] = {
        {"the first rows of a section, whose header comes with them",
         {{}, {9}},
         [&](TableView& t, Sections& s) {
             // Section 0 starts empty and so shows no header; the header appears with these rows.
             s[0] = {0, 1, 2};
             t.insertRows({{0, 0}, {0, 1}, {0, 2}}, top);
         },
         {0, 1, 2, 9}},
        {"rows among those of a section",
         {{0, 1, 2}, {9}},
         [&](TableView& t, Sections& s) {
             s[0] = {5, 0, 6, 1, 2};
             t.insertRows({{0, 0}, {0, 2}}, top);
         },
         {5, 0, 6, 1, 2, 9}},
        {"a new section between two",
         {{0, 1}, {9}},
         [&](TableView& t, Sections& s) {
             s.insert(s.begin() + 1, {5, 6});
             t.insertSections({1}, top);
         },
         {0, 1, 5, 6, 9}},
        {"a row while the one before still slides in",
         {{}, {9}},
         [&](TableView& t, Sections& s) {
             // The second insert starts a third of the way through the first one's animation.
             s[0] = {3};
             t.insertRows({{0, 0}}, top);
             Scheduler::main().advance(TableView::kUpdateAnimationDuration / 3);
             s[0] = {4, 3};
             t.insertRows({{0, 0}}, top);
         },
         {4, 3, 9}},
        {"a row removed among others",
         {{0, 1, 2, 3}, {9}},
         [&](TableView& t, Sections& s) {
             s[0] = {0, 2, 3};
             t.deleteRows({{0, 1}}, bottom);
         },
         {0, 2, 3, 9}},
        {"the last row of a section, whose header goes with it",
         {{0}, {9, 10}},
         [&](TableView& t, Sections& s) {
             s[0] = {};
             t.deleteRows({{0, 0}}, bottom);
         },
         {9, 10}},
        {"a section between two",
         {{0, 1}, {5, 6}, {9}},
         [&](TableView& t, Sections& s) {
             s.erase(s.begin() + 1);
             t.deleteSections({1}, top);
         },
         {0, 1, 9}},
        {"several rows at once, one of them the first",
         {{0, 1, 2, 3, 4}, {9}},
         [&](TableView& t, Sections& s) {
             s[0] = {1, 3};
             t.deleteRows({{0, 0}, {0, 2}, {0, 4}}, bottom);
         },
         {1, 3, 9}},
        {"a row while one inserted before it still slides in",
         {{0, 1}, {9}},
         [&](TableView& t, Sections& s) {
             s[0] = {4, 0, 1};
             t.insertRows({{0, 0}}, top);
             Scheduler::main().advance(TableView::kUpdateAnimationDuration / 3);
             s[0] = {4, 1};
             t.deleteRows({{0, 1}}, bottom);
         },
         {4, 1, 9}},
        {"a row of a full table, whose next row comes into sight",
         {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18}, {9}},
         [&](TableView& t, Sections& s) {
             // The deleted row's removal brings a row from below into sight, which must slide up
             // without covering another row.
             s[0].erase(s[0].begin() + 2);
             t.deleteRows({{0, 2}}, bottom);
         },
         {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has its own window and table, animated.
        ViewAnimation::setInstant(false);
        auto window = Window::make({DeviceProfile::Idiom::Phone, {320, 480}, 1, 20});
        auto table = View::make<TableView>(QRectF(0, 0, 320, 480));
        auto source = std::make_shared<HeadedTable>();
        source->sections = c.before;
        table->setDataSource(source);
        table->setDelegate(source);
        window->setRootView(table);
        window->updateNow();

        c.change(*table, source->sections);
        // Steps through the whole animation and one frame more, checking after each update what
        // the screen shows.
        for (TimeInterval t = 0; t <= TableView::kUpdateAnimationDuration + kTableFrame;
             t += kTableFrame) {
            window->updateNow();
            const std::string fault = tabletest::shownOverlaps(*table);
            EXPECT_EQ(fault, "") << "at " << t << " s";
            Scheduler::main().advance(kTableFrame);
            if (!fault.empty()) {
                // The next case, in a table of its own, once this one's animation is over.
                Scheduler::main().advance(TableView::kUpdateAnimationDuration);
                break;
            }
        }
        EXPECT_EQ(RecordingTable::shownItems(*table), c.shownAfter);
        const auto cells = table->visibleCells();
        ASSERT_FALSE(cells.empty());
        const auto first = table->indexPathForCell(*cells.front());
        ASSERT_TRUE(first);
        // Once settled, the first visible cell is drawn exactly at its model rectangle, with
        // nothing left animating.
        EXPECT_EQ(tabletest::shownFrame(*cells.front()), table->rectForRowAtIndexPath(*first))
            << "all in place";
        std::size_t headers = 0;
        for (int s = 0; s < table->numberOfSections(); ++s) {
            headers += table->headerViewForSection(s) ? 1 : 0;
        }
        // Only visible cells and shown headers remain as subviews; every leaving view has been
        // removed.
        EXPECT_EQ(table->subviews().size(), cells.size() + headers) << "nothing left behind";
    }
}

namespace {

// Rows of 40 pt showing a title each, from a list a test changes before it reloads. The cells
// draw nothing from their layout, as the inbox's rows: only what changes in them repaints.
struct TitledRows : TableViewDataSource, TableViewDelegate {
    struct TitledCell : TableViewCell {
        explicit TitledCell(const QString& identifier) : TableViewCell(Style::Default, identifier) {
            // Layout alone does not repaint the cell; only changes such as a new title do.
            setRepaintsOnLayout(false);
        }
    };
    QStringList titles;
    int tableViewNumberOfRowsInSection(TableView&, int) override {
        return static_cast<int>(titles.size());
    }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table,
                                                                  IndexPath path) override {
        static const QString identifier = QStringLiteral("titled");
        // Reuses a queued cell where there is one, otherwise makes one.
        auto cell = table.dequeueReusableCell(identifier);
        if (!cell) {
            cell = View::make<TitledCell>(identifier);
        }
        // The title is set every time, on a new cell or a reused one.
        cell->textLabel()->setText(titles[path.row]);
        return cell;
    }
    std::optional<qreal> tableViewHeightForRowAtIndexPath(TableView&, IndexPath) override {
        return 40;
    }
};

}  // namespace

// A reload gives each row back its cell in place: only what changed in the rows is repainted,
// not the rows between them, and what the window then shows is what a whole repaint shows.
TEST(TableView, AReloadRepaintsOnlyWhatChangedInTheRows) {
    auto window = Window::make({DeviceProfile::Idiom::Phone, {320, 480}, 1, 20});
    auto table = View::make<TableView>(QRectF(0, 0, 320, 480));
    auto source = std::make_shared<TitledRows>();
    for (int row = 0; row < 10; ++row) {
        source->titles.append(QStringLiteral("Row %1").arg(row));
    }
    table->setDataSource(source);
    table->setDelegate(source);
    window->setRootView(table);
    QRegion changed;
    // Changed regions are added up across displays until repaint takes them.
    const int observer = window->addDisplayObserver([&] { changed += window->changedRegion(); });
    QImage shown = window->render();
    QRegion drawn;
    // Paints only the changed region onto the kept image, then takes and clears that region, so
    // the image shows what an incremental display would.
    const auto repaint = [&] {
        window->updateNow();
        QPainter painter(&shown);
        window->render(painter, changed);
        drawn = std::exchange(changed, QRegion());
    };
    // The first repaint covers the whole table and sets the starting image.
    repaint();
    const auto rows = [&](std::initializer_list<int> list) {
        QRegion region;
        for (const int row : list) {
            // Each row rectangle is widened by one pixel on every side.
            region += table->rectForRowAtIndexPath({0, row}).toAlignedRect().adjusted(-1, -1, 1, 1);
        }
        return region;
    };

    struct Case {
        const char* name;
        std::function<void(QStringList&)> change;
        // Where the reload may repaint (empty: anywhere).
        QRegion allowed;
        // Reloads before the rows are made again (a list told of twice in one turn).
        int reloads = 1;
    };
    const std::vector<Case> cases{
        {"one title changes",
         [](QStringList& titles) { titles[3] = QStringLiteral("Another title"); }, rows({3})},
        {"every other title changes",
         [](QStringList& titles) {
             for (int row = 0; row < 10; row += 2) {
                 titles[row] = QStringLiteral("Changed %1").arg(row);
             }
         },
         rows({0, 2, 4, 6, 8})},
        {"nothing changes", [](QStringList&) {}, QRegion(0, 0, 1, 1)},
        {"one title changes, reloaded twice",
         [](QStringList& titles) { titles[5] = QStringLiteral("Twice told"); }, rows({5}), 2},
        {"rows leave", [](QStringList& titles) { titles.resize(4); }, QRegion()},
        {"rows come and all move down",
         [](QStringList& titles) {
             for (int row = 0; row < 8; ++row) {
                 titles.prepend(QStringLiteral("New %1").arg(row));
             }
         },
         QRegion()},
    };
    // The titles carry over from one case to the next, so the cases depend on their order.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        test.change(source->titles);
        // Several reloads in one turn must act as a single one.
        for (int reload = 0; reload < test.reloads; ++reload) {
            table->reloadData();
        }
        repaint();
        if (!test.allowed.isEmpty()) {
            EXPECT_TRUE((drawn - test.allowed).isEmpty())
                << drawn.boundingRect().y() << " " << drawn.boundingRect().height();
        }
        // The incrementally painted image must match a full render, so nothing stale is left.
        EXPECT_EQ(shown, window->render());
        // A cell no row took back has left the table.
        const auto& views = table->subviews();
        const auto cellsIn = std::count_if(views.begin(), views.end(), [](const auto& view) {
            return dynamic_cast<const TableViewCell*>(view.get()) != nullptr;
        });
        // Rows are 40 pt in a 480 pt table, so at most 12 show; after resize(4) only 4 cells stay.
        EXPECT_EQ(cellsIn, std::min<qsizetype>(12, source->titles.size()));
        EXPECT_EQ(static_cast<qsizetype>(table->visibleCells().size()), cellsIn);
    }
    window->removeDisplayObserver(observer);
}
