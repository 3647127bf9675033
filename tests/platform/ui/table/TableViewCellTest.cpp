/*
 * Checks TableViewCell on its own: where each style puts the title and detail labels inside the
 * content view beside an accessory, how highlight and selection can be overridden and how they
 * paint by default, and that setting the separator colour again to the colour it already has adds
 * nothing to the window's changed region. Drawing is read back from the cell's snapshot or from
 * the display observer of a small window.
 */
#include "platform/ui/table/TableViewCell.h"
#include "tests/platform/ui/SmallWindow.h"

#include <QtGui/QRegion>

#include <gtest/gtest.h>

using namespace platform;
using Style = TableViewCell::Style;

namespace {

// Converts the view's own bounds into cell coordinates, so labels nested in the content view
// compare directly with the content view's frame.
QRectF inCell(const TableViewCell& cell, const View& view) {
    return view.convertRectTo(view.bounds(), &cell);
}

}  // namespace

TEST(TableViewCell, LabelsSitByStyleInsideTheContentView) {
    struct Case {
        Style style;
        // Where the detail lies from the title: right of it, or below it.
        bool detailBelow;
    };
    // Subtitle puts the detail under the title; Value1 and Value2 put it to the right.
    const Case cases[] = {{Style::Subtitle, true}, {Style::Value1, false}, {Style::Value2, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.style));
        auto cell = View::make<TableViewCell>(c.style, QStringLiteral("id"));
        cell->setFrame(QRectF(0, 0, 320, 60));
        cell->textLabel()->setText(QStringLiteral("Title"));
        cell->detailTextLabel()->setText(QStringLiteral("Detail"));
        cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
        cell->layoutIfNeeded();

        const QRectF content = inCell(*cell, *cell->contentView());
        // The disclosure accessory takes kAccessoryWidth off the right of the 320 pt cell, and the
        // content view fills the rest at full height.
        EXPECT_EQ(content, QRectF(0, 0, 320 - TableViewCell::kAccessoryWidth, 60));
        const QRectF title = inCell(*cell, *cell->textLabel());
        const QRectF detail = inCell(*cell, *cell->detailTextLabel());
        EXPECT_TRUE(content.contains(title));
        EXPECT_TRUE(content.contains(detail));
        EXPECT_FALSE(title.intersects(detail));
        if (c.detailBelow) {
            EXPECT_GE(detail.top(), title.bottom());
        } else {
            EXPECT_GE(detail.left(), title.right());
        }
        EXPECT_FALSE(title.isEmpty());
        EXPECT_FALSE(detail.isEmpty());
    }
    auto plain = View::make<TableViewCell>();
    // A cell built without a style has no detail label at all.
    EXPECT_EQ(plain->detailTextLabel(), nullptr);
}

TEST(TableViewCell, HighlightAndSelectionAreOverridableAndShownByDefault) {
    class OwnLook : public TableViewCell {
    public:
        using TableViewCell::TableViewCell;
        std::vector<std::pair<bool, bool>> highlights;  // (highlighted, animated)
        // The base is not called, so the cell's own state is never set; the check two lines down
        // depends on that.
        void setHighlighted(bool highlighted, bool animated) override {
            highlights.emplace_back(highlighted, animated);
        }
    };
    auto own = View::make<OwnLook>();
    own->setHighlighted(true, true);
    EXPECT_EQ(own->highlights, (std::vector<std::pair<bool, bool>>{{true, true}}));
    EXPECT_FALSE(own->isHighlighted()) << "the override decided not to keep the state";

    auto cell = View::make<TableViewCell>(Style::Default, QStringLiteral("id"));
    cell->setFrame(QRectF(0, 0, 100, 40));
    cell->textLabel()->setText(QStringLiteral("x"));
    cell->layoutIfNeeded();
    // The pixel at x 95, y 20 of the 100 × 40 cell lies right of the one-letter title, so it shows
    // the background and not text.
    auto shade = [&] { return cell->snapshot(1).pixelColor(95, 20); };
    EXPECT_EQ(shade(), QColor(Qt::white));
    cell->setSelected(true);
    EXPECT_EQ(shade(), TableViewCell::kSelectionColor);
    EXPECT_TRUE(cell->textLabel()->isHighlighted());
    // prepareForReuse clears the selection, and the background returns to white.
    cell->prepareForReuse();
    EXPECT_FALSE(cell->isSelected());
    EXPECT_EQ(shade(), QColor(Qt::white));
    // With SelectionStyle::None a highlight leaves the background unchanged.
    cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    cell->setHighlighted(true);
    EXPECT_EQ(shade(), QColor(Qt::white));
}

// A table configures a cell each time it shows it, a reload handing most rows the cell they had:
// the separator's colour set again asks for no repaint, another colour repaints the line.
TEST(TableViewCell, OnlyAnotherSeparatorColourRepaintsTheLine) {
    SmallWindow small;
    const auto cell = View::make<TableViewCell>(Style::Default, QStringLiteral("row"));
    cell->setFrame(QRectF(0, 0, 100, 44));
    small.root->addSubview(cell);
    // The first colour is set before the observer, so the first update is sure to paint something
    // and the later checks start from a settled state.
    cell->setSeparatorColor(Qt::gray);
    QRegion changed;
    const int observer =
        small.window->addDisplayObserver([&] { changed = small.window->changedRegion(); });
    small.window->updateNow();
    ASSERT_FALSE(changed.isEmpty());

    // The same grey again must leave the changed region empty.
    cell->setSeparatorColor(Qt::gray);
    small.window->updateNow();
    EXPECT_TRUE(changed.isEmpty());

    cell->setSeparatorColor(Qt::red);
    small.window->updateNow();
    EXPECT_FALSE(changed.isEmpty());
    // The repaint must reach the separator at the bottom of the 44 pt cell, between y 42 and 44.
    EXPECT_LE(changed.boundingRect().top(), 44);
    EXPECT_GE(changed.boundingRect().bottom(), 42);
    small.window->removeDisplayObserver(observer);
}
