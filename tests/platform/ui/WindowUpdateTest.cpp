#include "platform/foundation/Scheduler.h"
#include "platform/ui/view/Window.h"
#include "tests/platform/ui/SmallWindow.h"

#include <QtGui/QPainter>
#include <QtGui/QRegion>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

using namespace platform;

namespace {

// A view whose layout runs `onLayout`, as a cell that recolours itself from what it lays out.
class LaysOut : public View {
public:
    using View::View;
    std::function<void()> onLayout;
    void layoutSubviews() override {
        if (onLayout) {
            onLayout();
        }
    }
};

// A window shown as a host shows it: each update's changed region is repainted into `shown`.
struct Hosted {
    SmallWindow small;
    std::shared_ptr<LaysOut> first = View::make<LaysOut>(QRectF(0, 0, 50, 50));
    std::shared_ptr<LaysOut> second = View::make<LaysOut>(QRectF(50, 0, 50, 50));
    QImage shown;
    int frames = 0;
    std::function<void()> afterFrame;

    Hosted() {
        Scheduler::main().useVirtualClock();
        first->setBackgroundColor(Qt::white);
        second->setBackgroundColor(Qt::white);
        small.root->addSubview(first);
        small.root->addSubview(second);
        shown = small.window->render();
        small.window->addDisplayObserver([this] {
            ++frames;
            QPainter painter(&shown);
            small.window->render(painter, small.window->changedRegion());
            if (afterFrame) {
                afterFrame();
            }
        });
        settle();
        frames = 0;
    }
    // Several turns of the run loop: enough for any update a turn schedules for the next.
    void settle() {
        for (int turn = 0; turn < 4; ++turn) {
            Scheduler::main().runPending();
        }
    }
};

}  // namespace

// One change makes one frame, and what a layout marks while the window lays out is drawn in it,
// whichever view it marks: one laid out after it, or one laid out before it.
TEST(WindowUpdate, ALayoutsChangesAreDrawnInTheFrameItBelongsTo) {
    struct Case {
        std::string name;
        bool secondChangesFirst;
    };
    for (const Case& c : {Case{"a view recolours itself", false},
                          Case{"a later view relays out an earlier one", true}}) {
        SCOPED_TRACE(c.name);
        Hosted hosted;
        if (c.secondChangesFirst) {
            hosted.first->onLayout = [&] { hosted.first->setBackgroundColor(Qt::red); };
            hosted.second->onLayout = [&] { hosted.first->setNeedsLayout(); };
            hosted.second->setNeedsLayout();
        } else {
            hosted.first->onLayout = [&] { hosted.first->setBackgroundColor(Qt::red); };
            hosted.first->setNeedsLayout();
        }
        hosted.settle();
        EXPECT_EQ(hosted.frames, 1);
        EXPECT_EQ(hosted.shown.pixelColor(25, 25), QColor(Qt::red));
        EXPECT_EQ(hosted.shown, hosted.small.window->render());
    }
}

// A change made after the layout, while the frame is drawn, is not lost: it makes the next one.
TEST(WindowUpdate, AChangeMadeWhileAFrameIsDrawnMakesTheNext) {
    Hosted hosted;
    bool changed = false;
    hosted.afterFrame = [&] {
        if (!std::exchange(changed, true)) {
            hosted.second->setBackgroundColor(Qt::blue);
        }
    };
    hosted.first->setBackgroundColor(Qt::red);
    hosted.settle();
    EXPECT_EQ(hosted.frames, 2);
    EXPECT_EQ(hosted.shown.pixelColor(75, 25), QColor(Qt::blue));
    EXPECT_EQ(hosted.shown, hosted.small.window->render());
}

// A view that asks for layout again at each of its layouts, for longer than one update lays out,
// is still laid out each time it asks, and its last change is drawn.
TEST(WindowUpdate, ALayoutThatKeepsAskingAgainIsLaidOutUntilItStops) {
    constexpr int kAsks = 10;
    Hosted hosted;
    int layouts = 0;
    hosted.first->onLayout = [&] {
        if (++layouts <= kAsks) {
            hosted.first->setNeedsLayout();
        } else {
            hosted.first->setBackgroundColor(Qt::red);
        }
    };
    hosted.first->setNeedsLayout();
    hosted.settle();
    EXPECT_EQ(layouts, kAsks + 1);
    EXPECT_EQ(hosted.shown.pixelColor(25, 25), QColor(Qt::red));
    EXPECT_EQ(hosted.shown, hosted.small.window->render());
}

// An update run directly, as a host does when it paints at once, takes the place of the scheduled
// one: no second frame follows it.
TEST(WindowUpdate, AnUpdateRunDirectlyReplacesTheScheduledOne) {
    Hosted hosted;
    hosted.first->setBackgroundColor(Qt::red);
    hosted.small.window->updateNow();
    EXPECT_EQ(hosted.frames, 1);
    hosted.settle();
    EXPECT_EQ(hosted.frames, 1);
    EXPECT_EQ(hosted.shown, hosted.small.window->render());
}

// The areas to repaint stay few: an area inside another adds nothing, one holding others takes
// their place, and past the most the two cheapest to repaint together are joined, not everything
// into one box.
TEST(WindowUpdate, TooManyAreasToRepaintJoinTheClosestOnes) {
    constexpr int kMost = 3;
    struct Case {
        const char* name;
        std::vector<QRect> added;
        QRegion expected;
    };
    const std::vector<Case> cases{
        {"inside another", {QRect(0, 0, 50, 50), QRect(10, 10, 5, 5)}, QRegion(0, 0, 50, 50)},
        {"holding others",
         {QRect(10, 10, 5, 5), QRect(30, 30, 5, 5), QRect(0, 0, 50, 50)},
         QRegion(0, 0, 50, 50)},
        {"one too many, two on one line",
         {QRect(0, 0, 10, 10), QRect(20, 0, 10, 10), QRect(0, 500, 10, 10), QRect(0, 900, 10, 10)},
         QRegion(0, 0, 30, 10) + QRect(0, 500, 10, 10) + QRect(0, 900, 10, 10)},
        {"rows far apart, each changed in two places",
         {QRect(0, 0, 10, 10), QRect(0, 800, 10, 10), QRect(90, 0, 10, 10), QRect(90, 800, 10, 10),
          QRect(0, 400, 100, 10)},
         QRegion(0, 0, 100, 10) + QRect(0, 800, 100, 10) + QRect(0, 400, 100, 10)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        std::vector<QRect> rects;
        QRegion added;
        for (const QRect& area : test.added) {
            const QRect holding = addDirtyRect(rects, area, kMost);
            EXPECT_TRUE(holding.contains(area));
            EXPECT_LE(static_cast<int>(rects.size()), kMost);
            added += area;
        }
        QRegion region;
        for (const QRect& rect : rects) {
            region += rect;
        }
        EXPECT_EQ(region, test.expected);
        EXPECT_TRUE((added - region).isEmpty()) << "every area added is repainted";
    }
}

// Whether areas cover a whole is worked out on their union: overlapping bands cover it with none
// of them the whole, a one-point gap leaves it uncovered however much the areas add up to.
TEST(WindowUpdate, AreasCoverTheWholeOnlyWhenTheirUnionDoes) {
    const QRect whole(0, 0, 100, 100);
    struct Case {
        const char* name;
        std::vector<QRect> rects;
        bool covers;
    };
    const std::vector<Case> cases{
        {"nothing", {}, false},
        {"the whole itself", {whole}, true},
        {"overlapping bands", {QRect(0, 0, 100, 60), QRect(0, 40, 100, 60)}, true},
        {"bands and a square inside",
         {QRect(0, 0, 100, 50), QRect(10, 10, 20, 20), QRect(0, 50, 100, 50)},
         true},
        {"more than the whole in sum, a one-point gap",
         {QRect(0, 0, 100, 70), QRect(0, 30, 100, 40), QRect(0, 71, 100, 29)},
         false},
        {"a corner left out", {QRect(0, 0, 100, 99), QRect(0, 99, 99, 1)}, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(coversWhole(test.rects, whole), test.covers);
    }
}

// Rows changed all over the window join into bands that together cover it: the frame repaints it
// whole, and what changes after that, with nothing gathered for it, is in the frame too.
TEST(WindowUpdate, ChangesCoveringTheWindowRepaintItWhole) {
    constexpr int kRows = 12;
    constexpr qreal kRowHeight = 100.0 / kRows;
    Hosted hosted;
    std::vector<std::shared_ptr<View>> rows;
    for (int row = 0; row < kRows; ++row) {
        rows.push_back(View::make<View>(QRectF(0, row * kRowHeight, 100, kRowHeight)));
        rows.back()->setBackgroundColor(Qt::white);
        hosted.small.root->addSubview(rows.back());
    }
    hosted.settle();
    hosted.small.window->updateNow();
    for (int row = 0; row < kRows; ++row) {
        rows[static_cast<std::size_t>(row)]->setBackgroundColor(row % 2 == 0 ? Qt::red : Qt::blue);
    }
    // A change after the rows cover the window, in a corner of one of them.
    const auto mark = View::make<View>(QRectF(90, 90, 5, 5));
    rows.back()->addSubview(mark);
    mark->setFrame(QRectF(0, 0, 5, 5));
    mark->setBackgroundColor(Qt::green);
    hosted.small.window->updateNow();
    EXPECT_EQ(hosted.small.window->changedRegion(),
              QRegion(hosted.small.window->bounds().toAlignedRect()));
    EXPECT_EQ(hosted.shown, hosted.small.window->render());
}

// A view given a new frame repaints where it was and where it is, and nothing between: a label
// sized to fit and then stretched, or a row's mark moved down a line, would otherwise repaint
// what lies where its new centre and old size would have put it.
TEST(WindowUpdate, ANewFrameRepaintsOnlyTheOldAndTheNewPlace) {
    struct Case {
        const char* name;
        QRectF from;
        QRectF to;
    };
    const std::vector<Case> cases{
        {"narrowed, as a label sized to fit", QRectF(60, 0, 40, 10), QRectF(60, 0, 10, 10)},
        {"widened from its left end", QRectF(60, 0, 10, 10), QRectF(60, 0, 40, 10)},
        {"moved and resized", QRectF(0, 0, 20, 20), QRectF(50, 50, 10, 30)},
        {"only moved", QRectF(0, 0, 20, 20), QRectF(30, 0, 20, 20)},
        {"only resized", QRectF(0, 0, 20, 20), QRectF(0, 0, 30, 10)},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Hosted hosted;
        const auto moved = View::make<View>(test.from);
        moved->setBackgroundColor(Qt::red);
        hosted.small.root->addSubview(moved);
        hosted.settle();
        hosted.small.window->updateNow();
        moved->setFrame(test.to);
        hosted.small.window->updateNow();
        // A repainted place takes the pixel around it too, for antialiased edges, within the
        // window.
        const QRect window = hosted.small.window->bounds().toAlignedRect();
        const auto place = [&window](const QRectF& frame) {
            return frame.toAlignedRect().adjusted(-1, -1, 1, 1) & window;
        };
        const QRegion places = QRegion(place(test.from)) + place(test.to);
        const QRegion changed = hosted.small.window->changedRegion();
        EXPECT_TRUE((places - changed).isEmpty()) << "both places are repainted";
        EXPECT_TRUE((changed - places.boundingRect()).isEmpty())
            << "nothing beyond the two places is repainted";
        EXPECT_EQ(moved->frame(), test.to);
        EXPECT_EQ(hosted.shown, hosted.small.window->render());
    }
}
