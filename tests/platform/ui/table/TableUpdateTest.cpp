/*
 * Tests how TableUpdate reconciles recorded changes with the row counts per section before and
 * after them. Each case records inserts, deletes, moves or reloads of rows or sections on a fresh
 * TableUpdate, then calls resolve with both count lists. When the changes add up, the result maps
 * each surviving old row to its new place and lists removed old rows and added new rows. A third
 * argument limits the answer to chosen old rows. When the changes do not add up, the result is
 * empty and the error text is not.
 */
#include "platform/ui/table/TableUpdate.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

using namespace platform;
using A = TableRowAnimation;

namespace {

// One valid update: before and after hold the row count of each section, and changes records the
// calls on the TableUpdate under test.
struct Case {
    const char* name;
    std::vector<int> before;
    std::vector<int> after;
    std::function<void(TableUpdate&)> changes;
    // For a valid update: where old rows went, which old rows left and which new rows came.
    std::map<IndexPath, IndexPath> kept;
    std::set<IndexPath> removed;
    std::set<IndexPath> added;
};

// Keeps only the index path of each entry, so the removed and added maps that resolve returns can
// be compared with the expected sets by path alone.
template <typename Map>
std::set<IndexPath> keys(const Map& map) {
    std::set<IndexPath> out;
    for (const auto& entry : map) {
        out.insert(entry.first);
    }
    return out;
}

}  // namespace

// Worked example, the first case: 3 rows become 4 by an insert at 0.1, so old 0.0 stays put, old
// 0.1 and 0.2 are pushed to 0.2 and 0.3, nothing is removed and 0.1 is the one added row.
TEST(TableUpdate, ValidChangesMapEveryOldRow) {
    const Case cases[] = {
        {"insert in the middle",
         {3},
         {4},
         [](TableUpdate& u) {
             u.insertRows({{0, 1}}, A::Top);
         },
         {{{0, 0}, {0, 0}}, {{0, 1}, {0, 2}}, {{0, 2}, {0, 3}}},
         {},
         {{0, 1}}},
        {"deletes name old rows, inserts new ones",
         {4},
         {4},
         [](TableUpdate& u) {
             // Deletes name old positions and inserts name new ones: old 0.0 goes, old 0.1 to 0.3
             // close up to 0.0 to 0.2, and the insert at new 0.3 brings the count back to 4.
             u.deleteRows({{0, 0}}, A::Fade);
             u.insertRows({{0, 3}}, A::Fade);
         },
         {{{0, 1}, {0, 0}}, {{0, 2}, {0, 1}}, {{0, 3}, {0, 2}}},
         {{0, 0}},
         {{0, 3}}},
        {"move down within a section",
         {4},
         {4},
         [](TableUpdate& u) {
             // The rows between the two places close the gap the moved row leaves: old 0.1 and 0.2
             // move up one, while 0.3, past the destination, keeps its place.
             u.moveRow({0, 0}, {0, 2});
         },
         {{{0, 0}, {0, 2}}, {{0, 1}, {0, 0}}, {{0, 2}, {0, 1}}, {{0, 3}, {0, 3}}},
         {},
         {}},
        {"move to another section",
         {2, 1},
         {1, 2},
         [](TableUpdate& u) {
             // Counts {2, 1} become {1, 2}: the moved row takes 1.0, so the row that was 1.0 is
             // pushed to 1.1.
             u.moveRow({0, 1}, {1, 0});
         },
         {{{0, 0}, {0, 0}}, {{0, 1}, {1, 0}}, {{1, 0}, {1, 1}}},
         {},
         {}},
        {"reload replaces a row in place",
         {2},
         {2},
         [](TableUpdate& u) {
             // A reload is reported as a removal and an addition at the same path, so 0.1 is in
             // both sets and missing from kept.
             u.reloadRows({{0, 1}}, A::None);
         },
         {{{0, 0}, {0, 0}}},
         {{0, 1}},
         {{0, 1}}},
        {"section inserted before: rows shift down a section",
         {1},
         {2, 1},
         [](TableUpdate& u) { u.insertSections({0}, A::Fade); },
         {{{0, 0}, {1, 0}}},
         {},
         {{0, 0}, {0, 1}}},
        {"section deleted with its rows, a row deleted in it too",
         {2, 1},
         {1},
         [](TableUpdate& u) {
             // Old row 0.1 is named twice, by the section delete and by this row delete; the
             // expected removed set holds it once and resolve must accept the overlap.
             u.deleteSections({0}, A::Fade);
             u.deleteRows({{0, 1}}, A::Fade);
         },
         {{{1, 0}, {0, 0}}},
         {{0, 0}, {0, 1}},
         {}},
        {"section reloaded with another count",
         {1, 2},
         {1, 5},
         [](TableUpdate& u) { u.reloadSections({1}, A::Fade); },
         {{{0, 0}, {0, 0}}},
         {{1, 0}, {1, 1}},
         {{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}}},
        {"sections swapped by a move",
         {1, 2},
         {2, 1},
         [](TableUpdate& u) { u.moveSection(1, 0); },
         {{{0, 0}, {1, 0}}, {{1, 0}, {0, 0}}, {{1, 1}, {0, 1}}},
         {},
         {}},
        {"nothing but new heights",
         {2},
         {2},
         [](TableUpdate&) {},
         {{{0, 0}, {0, 0}}, {{0, 1}, {0, 1}}},
         {},
         {}},
    };
    // SCOPED_TRACE puts the case name on every failure reported in this iteration.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TableUpdate update;
        c.changes(update);
        // The same recorded update is resolved twice below, once for all old rows and once for the
        // even ones.
        const auto resolution = update.resolve(c.before, c.after);
        ASSERT_TRUE(resolution.result) << resolution.error.toStdString();
        EXPECT_EQ(resolution.result->kept, c.kept);
        EXPECT_EQ(keys(resolution.result->removed), c.removed);
        EXPECT_EQ(keys(resolution.result->added), c.added);

        // Asked about the even old rows only, it names the same places for those and no others.
        std::set<IndexPath> even;
        for (std::size_t s = 0; s < c.before.size(); ++s) {
            // Stepping by 2 picks rows 0, 2, 4 of each section; for counts {2, 1} that is 0.0 and
            // 1.0.
            for (int r = 0; r < c.before[s]; r += 2) {
                even.insert({static_cast<int>(s), r});
            }
        }
        // Added rows are compared with the full expected set: the filter only limits which old
        // rows are answered for.
        const auto some = update.resolve(c.before, c.after, &even);
        ASSERT_TRUE(some.result);
        std::map<IndexPath, IndexPath> kept;
        std::set<IndexPath> removed;
        for (const IndexPath& path : even) {
            // The expected kept map is the full one cut down to the even paths.
            if (const auto to = c.kept.find(path); to != c.kept.end()) {
                kept.insert(*to);
            }
            if (c.removed.count(path) != 0) {
                removed.insert(path);
            }
        }
        EXPECT_EQ(some.result->kept, kept);
        EXPECT_EQ(keys(some.result->removed), removed);
        EXPECT_EQ(keys(some.result->added), c.added);
    }
}

// Each case's changes contradict the counts in one way, and resolve must give no result and a
// non-empty error.
TEST(TableUpdate, ChangesThatDoNotAddUpAreRefusedWithAReason) {
    struct Invalid {
        const char* name;
        std::vector<int> before;
        std::vector<int> after;
        std::function<void(TableUpdate&)> changes;
    };
    const Invalid cases[] = {
        {"insert the data source did not make",
         {3},
         {3},
         [](TableUpdate& u) {
             // Counts stay at 3, so an insert would need the count to grow to 4.
             u.insertRows({{0, 0}}, A::Fade);
         }},
        {"delete the data source did not make",
         {3},
         {3},
         [](TableUpdate& u) {
             u.deleteRows({{0, 0}}, A::Fade);
         }},
        {"rows changed without telling", {3}, {4}, [](TableUpdate&) {}},
        {"delete past the end",
         {3},
         {2},
         [](TableUpdate& u) {
             // The old section has rows 0 to 2, so 0.3 names no old row.
             u.deleteRows({{0, 3}}, A::Fade);
         }},
        {"insert past the new end",
         {3},
         {4},
         [](TableUpdate& u) {
             // The new section has rows 0 to 3, so 0.4 names no new row.
             u.insertRows({{0, 4}}, A::Fade);
         }},
        {"section count off", {1}, {1, 1}, [](TableUpdate&) {}},
        {"two rows moved to one place",
         {3},
         {3},
         [](TableUpdate& u) {
             // Both moves end at 0.2, so two old rows would share one new place.
             u.moveRow({0, 0}, {0, 2});
             u.moveRow({0, 1}, {0, 2});
         }},
        {"a deleted row moved",
         {3},
         {2},
         [](TableUpdate& u) {
             // Old row 0.0 is both deleted and the source of a move.
             u.deleteRows({{0, 0}}, A::Fade);
             u.moveRow({0, 0}, {0, 1});
         }},
        {"section in no table",
         {1},
         {1},
         [](TableUpdate& u) {
             // The table has only section 0, so section 4 exists in neither count list.
             u.deleteRows({{4, 0}}, A::Fade);
         }},
    };
    for (const Invalid& c : cases) {
        SCOPED_TRACE(c.name);
        TableUpdate update;
        c.changes(update);
        const auto resolution = update.resolve(c.before, c.after);
        EXPECT_FALSE(resolution.result);
        EXPECT_FALSE(resolution.error.isEmpty());
    }
}
