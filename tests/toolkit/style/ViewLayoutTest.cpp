/*
 * Checks the free layout functions of ViewLayout on plain views and labels. alignViews places a
 * row inside a rectangle according to flag bits and returns the width the row takes. layoutViews
 * fills a grid, and bezierPathWithArrowInRect builds an arrow path. The row cases fix a 5 point
 * gap between visible views and a 10 point inset for kAlignInset. The repaint test checks, through
 * a window's changed region, that each view is drawn only at its old and new frames.
 */
#include "platform/ui/controls/Label.h"
#include "platform/ui/view/View.h"
#include "platform/ui/view/Window.h"
#include "toolkit/style/ViewLayout.h"

#include <gtest/gtest.h>

#include <QtGui/QRegion>

#include <cmath>

namespace {

// All views start at the origin, so any x other than 0 comes from the layout.
ViewList makeViews(int count, QSizeF size) {
    ViewList views;
    for (int i = 0; i < count; ++i) {
        views.push_back(platform::View::make(QRectF(QPointF(0, 0), size)));
    }
    return views;
}

std::vector<qreal> xs(const ViewList& views) {
    std::vector<qreal> result;
    for (const auto& view : views) {
        result.push_back(view->frame().x());
    }
    return result;
}

TEST(ViewLayout, RowPlacementByFlags) {
    const QRectF rect(0, 0, 100, 40);
    // Three 20-wide views with two 5 point gaps take 70 of the 100. Centred, the row starts at
    // (100 - 70) / 2 = 15, right-aligned at 30, and inset-left at 10. Vertically, 40 - 20 gives 10
    // when centred and 20 at the bottom.
    const struct {
        int flags;
        std::vector<qreal> x;
        qreal y;
    } cases[] = {
        {kAlignCenterX | kAlignCenterY, {15, 40, 65}, 10},
        {kAlignLeft | kAlignTop, {0, 25, 50}, 0},
        {kAlignRight | kAlignBottom, {30, 55, 80}, 20},
        {kAlignInset | kAlignLeft | kAlignTop, {10, 35, 60}, 10},
    };
    for (const auto& c : cases) {
        const ViewList views = makeViews(3, {20, 20});
        EXPECT_EQ(alignViews(views, rect, c.flags), 70) << c.flags;
        EXPECT_EQ(xs(views), c.x) << c.flags;
        EXPECT_EQ(views[1]->frame().y(), c.y) << c.flags;
    }
    // Without a horizontal placement nothing moves.
    const ViewList still = makeViews(3, {20, 20});
    alignViews(still, rect, kAlignTop);
    EXPECT_EQ(xs(still), (std::vector<qreal>{0, 0, 0}));
}

TEST(ViewLayout, HiddenViewsTakeNoRoomAndTheStretchViewTakesWhatIsLeft) {
    const ViewList views = makeViews(3, {20, 20});
    views[1]->setHidden(true);
    // With the middle view hidden only two views count: 20 + 5 + 20 = 45, and the third view moves
    // up to x 25.
    EXPECT_EQ(alignViews(views, QRectF(0, 0, 100, 20), kAlignLeft | kAlignTop), 45);
    EXPECT_EQ(views[2]->frame().x(), 25);

    const ViewList row = makeViews(3, {20, 20});
    // The fourth argument names the view to stretch: 100 - 20 - 20 - 2 * 5 leaves it 50 wide,
    // which pushes the last view to 80.
    alignViews(row, QRectF(0, 0, 100, 20), kAlignLeft | kAlignTop, row[1]);
    EXPECT_EQ(row[1]->frame().width(), 50);
    EXPECT_EQ(xs(row), (std::vector<qreal>{0, 25, 80}));
}

TEST(ViewLayout, LabelsAreSizedToTheirTextOnlyWhenAsked) {
    auto label = std::make_shared<platform::Label>(QRectF(0, 0, 200, 50));
    label->setText(QStringLiteral("Unread"));
    const QSizeF fitting = label->sizeThatFits(QSizeF(200, 50));
    const ViewList row{makeViews(1, {20, 20})[0], label};

    alignViews(row, QRectF(0, 0, 300, 60), kAlignLeft | kAlignTop);
    EXPECT_EQ(label->frame().size(), QSizeF(200, 50));

    // With kAlignSizeLabelsToFit the label takes its fitting size rounded up to whole points, so
    // its frame lies on integral edges.
    alignViews(row, QRectF(0, 0, 300, 60), kAlignLeft | kAlignTop | kAlignSizeLabelsToFit);
    const QRectF frame = label->frame();
    EXPECT_EQ(frame.x(), 25);
    EXPECT_EQ(frame.width(), std::ceil(fitting.width()));
    EXPECT_EQ(frame.height(), std::ceil(fitting.height()));
    EXPECT_EQ(frame, QRectF(frame.toAlignedRect()));
}

// Each view of a row moves once, to where it ends: a label sized to its text where it stood,
// then stretched and placed, would also repaint that passing place.
TEST(ViewLayout, EachViewIsRepaintedOnlyWhereItWasAndWhereItEnds) {
    const auto window =
        platform::Window::make({platform::DeviceProfile::Idiom::Phone, {400, 100}, 1, 20});
    const auto root = platform::View::make(window->bounds());
    window->setRootView(root);
    const int observer = window->addDisplayObserver([] {});
    auto label = std::make_shared<platform::Label>(QRectF(300, 40, 60, 8));
    label->setText(QStringLiteral("Unread"));
    const auto mark = platform::View::make(QRectF(350, 0, 20, 20));
    root->addSubview(label);
    root->addSubview(mark);
    // Draws once first, so the changed region read below holds only what the alignment changes.
    window->updateNow();
    ASSERT_GT(label->sizeThatFits(label->bounds().size()).height(), label->frame().height())
        << "sized where it stood, the label would reach below its old place";
    const QRectF labelFrom = label->frame();
    const QRectF markFrom = mark->frame();
    alignViews({mark, label}, QRectF(0, 0, 200, 60), kAlignLeft | kAlignTop | kAlignSizeLabelsToFit,
               label);
    window->updateNow();
    const QRect whole = window->bounds().toAlignedRect();
    // A frame's place is its aligned rectangle grown by one pixel each way and clipped to the
    // window.
    const auto place = [&whole](const QRectF& frame) {
        return frame.toAlignedRect().adjusted(-1, -1, 1, 1) & whole;
    };
    const QRegion places =
        QRegion(place(labelFrom)) + place(label->frame()) + place(markFrom) + place(mark->frame());
    EXPECT_TRUE((window->changedRegion() - places).isEmpty());
    // The stretched label starts after the 20-wide mark and one 5 point gap, at 25, and takes the
    // rest of the 200: 175.
    EXPECT_EQ(label->frame(), QRectF(25, 0, 175, label->frame().height()));
    window->removeDisplayObserver(observer);
}

TEST(ViewLayout, GridFillsRowsThenGoesOnBelow) {
    const ViewList views = makeViews(5, {1, 1});
    // Columns are (110 - 10) / 2 = 50 wide and rows (50 - 10) / 2 = 20 tall. The fifth view goes
    // on past the two rows to y 2 * (20 + 10) = 60.
    layoutViews(views, QRectF(0, 0, 110, 50), 2, 2, 10);
    EXPECT_EQ(views[0]->frame(), QRectF(0, 0, 50, 20));
    EXPECT_EQ(views[1]->frame(), QRectF(60, 0, 50, 20));
    EXPECT_EQ(views[3]->frame(), QRectF(60, 30, 50, 20));
    EXPECT_EQ(views[4]->frame(), QRectF(0, 60, 50, 20));
}

TEST(ViewLayout, ArrowPointsUpOrDown) {
    const QRectF rect(0, 0, 10, 6);
    // In the 10 by 6 rectangle, up covers the bottom middle but not the top-left corner; down
    // covers the top middle but not the bottom-left corner.
    const QPainterPath up = bezierPathWithArrowInRect(rect, true);
    EXPECT_TRUE(up.contains(QPointF(5, 5)));
    EXPECT_FALSE(up.contains(QPointF(1, 1)));
    const QPainterPath down = bezierPathWithArrowInRect(rect, false);
    EXPECT_TRUE(down.contains(QPointF(5, 1)));
    EXPECT_FALSE(down.contains(QPointF(1, 5)));
}

}  // namespace
