/*
 * Exercises ZVTableViewCell's highlight overlay on rows of a TableStage table. Touches are driven
 * through the stage, time is advanced by TableStage::wait, and the overlay is checked by its
 * colour, opacity, frame and place among the cell's subviews. A touch highlight fades after
 * release unless keepHighlight holds it or other code has set a highlight colour. A new colour
 * cross-fades between two overlays, and an action menu host keeps its row lit while the menu is
 * open. The last test checks by pixel that the cell's labels draw no background on a coloured row.
 */
#include "TableStage.h"

#include "platform/ui/text/AttributedText.h"
#include "toolkit/alerts/ZVActionMenu.h"
#include "toolkit/alerts/ZVActionMenuButton.h"
#include "toolkit/alerts/ZVActionMenuHost.h"
#include "toolkit/alerts/ZVAlertViewManager.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/tables/ZVCellOverlay.h"

#include <gtest/gtest.h>

namespace {

using platform::TouchPhase;

// The highlight colour as it resolves now; overlay colours are compared with this value.
QColor cellHighlight() {
    return platform::resolveColor(ZVColors::cellHighlight());
}

// Row 2 of the stage's table spans y 120 to 180.
constexpr QPointF kRow2{100, 150};
// Animations end at the first display frame past their duration.
constexpr double kFrames = 0.05;

TEST(ZVTableViewCell, ATouchHighlightsAtOnceAndFadesOutAfterTheRelease) {
    TableStage stage;
    const auto cell = stage.rowAt(2);
    // The highlight appears only after the table's highlight delay, so each touch test waits that
    // long before checking.
    stage.touch(TouchPhase::Began, kRow2);
    TableStage::wait(platform::TableView::kHighlightDelay);
    const auto overlay = cell->overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->alpha(), ZVTableViewCell::kHighlightOpacity);
    EXPECT_EQ(overlay->color(), cellHighlight());
    EXPECT_EQ(overlay->frame(), cell->contentView()->frame());
    // Right above the content.
    const auto& subviews = cell->subviews();
    // The overlay must be the subview directly after the content view, so it sits above the
    // content and under anything added later.
    const auto content = std::find(subviews.begin(), subviews.end(), cell->contentView());
    ASSERT_NE(content + 1, subviews.end());
    EXPECT_EQ(*(content + 1), overlay);

    stage.touch(TouchPhase::Ended, kRow2);
    // Halfway through the fade the overlay is still attached, with an opacity strictly between 0
    // and the highlight opacity. After the second half plus the frame margin it has left the cell.
    TableStage::wait(ZVTableViewCell::kUnhighlightDuration / 2);
    EXPECT_EQ(overlay->superview(), cell.get());
    EXPECT_GT(overlay->layer().presentationOpacity(), 0);
    EXPECT_LT(overlay->layer().presentationOpacity(), ZVTableViewCell::kHighlightOpacity);
    TableStage::wait(ZVTableViewCell::kUnhighlightDuration / 2 + kFrames);
    EXPECT_EQ(cell->overlay(), nullptr);
    EXPECT_EQ(overlay->superview(), nullptr);
}

TEST(ZVTableViewCell, KeepHighlightHoldsTheOverlayUntilItIsClearedAndTheColourRemoved) {
    TableStage stage;
    const auto cell = stage.rowAt(2);
    stage.touch(TouchPhase::Began, kRow2);
    TableStage::wait(platform::TableView::kHighlightDelay);
    // Set while the finger is still down, so the release starts no fade, even a full second later.
    cell->setKeepHighlight(true);
    stage.touch(TouchPhase::Ended, kRow2);
    TableStage::wait(1);
    ASSERT_NE(cell->overlay(), nullptr);
    EXPECT_EQ(cell->overlay()->alpha(), ZVTableViewCell::kHighlightOpacity);

    // With keepHighlight cleared, an invalid QColor removes the overlay at once, with no wait.
    cell->setKeepHighlight(false);
    cell->setHighlightColor(QColor());
    EXPECT_EQ(cell->overlay(), nullptr);
}

TEST(ZVTableViewCell, AnotherColourCrossFadesFromTheOldOverlayToANewOne) {
    TableStage stage;
    const auto cell = stage.rowAt(2);
    cell->setHighlightColor(Qt::red);
    const auto red = cell->overlay();
    ASSERT_NE(red, nullptr);
    // A different colour builds a new overlay and fades the red one out while the blue one fades
    // in. Both fades end within 0.3 s plus the frame margin, when the red overlay leaves the cell.
    cell->setHighlightColor(Qt::blue, 0.3);
    const auto blue = cell->overlay();
    ASSERT_NE(blue, nullptr);
    EXPECT_NE(blue, red);
    EXPECT_EQ(blue->color(), QColor(Qt::blue));
    TableStage::wait(0.15);
    EXPECT_LT(red->layer().presentationOpacity(), ZVTableViewCell::kHighlightOpacity);
    EXPECT_GT(blue->layer().presentationOpacity(), 0);
    EXPECT_EQ(red->superview(), cell.get());
    TableStage::wait(0.15 + kFrames);
    EXPECT_EQ(red->superview(), nullptr);
    EXPECT_EQ(blue->superview(), cell.get());
    EXPECT_EQ(blue->alpha(), ZVTableViewCell::kHighlightOpacity);

    // The same colour again changes nothing but the opacity.
    cell->setHighlightColor(Qt::blue, 0.5, 0.3);
    // The blue overlay stays in place, and its alpha reaches 0.5 by the end of 0.3 s.
    TableStage::wait(0.3);
    EXPECT_EQ(cell->overlay(), blue);
    EXPECT_EQ(blue->alpha(), 0.5);
}

TEST(ZVTableViewCell, AHighlightSetByOtherCodeOutlastsATouchEvenInTheSameColour) {
    TableStage stage;
    const auto cell = stage.rowAt(2);
    // A menu's highlight, equal in value to the touch highlight.
    cell->setHighlightColor(cellHighlight());
    stage.touch(TouchPhase::Began, kRow2);
    TableStage::wait(platform::TableView::kHighlightDelay);
    stage.touch(TouchPhase::Ended, kRow2);
    TableStage::wait(1);
    ASSERT_NE(cell->overlay(), nullptr);
    // The touch leaves the other code's colour and overlay in place, although the two colours are
    // equal in value.
    EXPECT_EQ(cell->highlightColor(), cellHighlight());

    // Once that code has taken its colour away, touches highlight again.
    cell->setHighlightColor(QColor());
    stage.touch(TouchPhase::Began, kRow2);
    TableStage::wait(platform::TableView::kHighlightDelay);
    EXPECT_NE(cell->overlay(), nullptr);
    stage.touch(TouchPhase::Ended, kRow2);
    TableStage::wait(1);
    EXPECT_EQ(cell->overlay(), nullptr);
}

TEST(ZVTableViewCell, ARowThatIsNotHighlightableIgnoresTouches) {
    TableStage stage;
    const auto cell = stage.rowAt(2);
    // With highlighting off, no overlay appears at the highlight delay; the release is still sent
    // so that the touch ends.
    cell->setHighlightable(false);
    stage.touch(TouchPhase::Began, kRow2);
    TableStage::wait(platform::TableView::kHighlightDelay);
    EXPECT_EQ(cell->overlay(), nullptr);
    stage.touch(TouchPhase::Ended, kRow2);
}

// A host that offers one command, for a long press on the stage's rows.
class Host : public ZVActionMenuHost {
public:
    using ZVActionMenuHost::ZVActionMenuHost;
    // The option is added before the base menuWillAppear runs, each time the menu is about to
    // appear.
    void menuWillAppear() override {
        addOption("copy", "Copy", [] {});
        ZVActionMenuHost::menuWillAppear();
    }
};

TEST(ZVTableViewCell, ARowUnderAnOpenActionMenuStaysHighlightedAndFadesWhenItCloses) {
    TableStage stage;
    ZVAlertViewManager::alertViewManager().setKeyWindow(stage.window);
    // attach ties the host to the table, so a long press on a row opens this menu.
    const auto host = ZVActionMenuHost::attach<Host>(stage.table);
    const auto cell = stage.rowAt(2);
    stage.touch(TouchPhase::Began, kRow2);
    // Holding 0.01 s past the long press minimum opens the menu. The pressed row is then held lit
    // by keepHighlight, still a second after release.
    TableStage::wait(platform::LongPressGestureRecognizer::kDefaultMinimumPressDuration + 0.01);
    ASSERT_TRUE(host->menuShowing());
    stage.touch(TouchPhase::Ended, kRow2);
    TableStage::wait(1);
    ASSERT_NE(cell->overlay(), nullptr);
    EXPECT_TRUE(cell->keepHighlight());

    const auto& button = *host->menu()->buttonByIndex(0);
    // Taps the Copy button at its centre, converted to window coordinates. Choosing it closes the
    // menu and clears keepHighlight, and within 3 s the overlay has faded away.
    stage.tap(button.convertPointTo(button.bounds().center(), nullptr));
    EXPECT_FALSE(host->menuShowing());
    EXPECT_FALSE(cell->keepHighlight());
    TableStage::wait(3);
    EXPECT_EQ(cell->overlay(), nullptr);
}

// A row of another colour than white shows that colour all around its texts: the labels draw no
// ground of their own (white boxes showed behind the names on grey rows).
TEST(ZVTableViewCell, TheTextsShowTheRowsColourAroundThem) {
    const QColor grey(0xee, 0xee, 0xee);
    auto cell = platform::View::make<ZVTableViewCell>(ZVTableViewCell::Style::Subtitle,
                                                      QStringLiteral("row"));
    cell->setFrame({0, 0, 320, 60});
    cell->setBackgroundColor(grey);
    cell->contentView()->setBackgroundColor(grey);
    cell->textLabel()->setText(QStringLiteral("Ada"));
    cell->detailTextLabel()->setText(QStringLiteral("ada@example.com"));
    cell->layoutIfNeeded();
    const QImage image = cell->snapshot(1);
    for (const auto& label : {cell->textLabel(), cell->detailTextLabel()}) {
        const QRectF shown = label->convertRectTo(label->bounds(), cell.get());
        ASSERT_FALSE(shown.isEmpty());
        // The label's right end, past its short text.
        const QPoint probe = QPointF(shown.right() - 2, shown.center().y()).toPoint();
        // The snapshot is taken at scale 1, so its pixels match cell points and the probe reads
        // the label's area directly, which must show the row's grey.
        EXPECT_EQ(image.pixelColor(probe), grey) << label->text().toStdString();
    }
}

}  // namespace
