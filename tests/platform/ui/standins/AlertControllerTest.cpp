/*
 * Tests AlertController and the ShareSheet built on it: presenting, card layout, choosing actions
 * and dismissing them. PresentingWindow supplies a window of 375 by 667 points (as the expected
 * frames show), and a tablet one with popovers. Advancing the scheduler by kPastTheFade finishes
 * the present and dismiss animations. A chosen action's handler runs only after the fade-out, and
 * a tablet action sheet becomes a popover anchored at a source rectangle.
 */
#include "platform/foundation/Scheduler.h"
#include "platform/ui/controllers/popover/PopoverHostView.h"
#include "platform/ui/standins/AlertCardView.h"
#include "platform/ui/standins/ShareSheet.h"
#include "platform/ui/standins/input/MemoryPasteboard.h"
#include "platform/ui/view/Window.h"

#include "tests/platform/ui/standins/PresentingWindow.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

// Advancing by this much completes any present or dismiss fade.
constexpr double kPastTheFade = PresentingWindow::kPastTheAnimation;

class AlertTest : public ::testing::Test {
protected:
    // A tap at a point of the window, and what it sets off.
    void tap(QPointF at) {
        // Touch id 0 begins and ends at the same point, then the scheduler passes the fade, so a
        // dismissal and its handler have finished on return.
        window->sendTouch(0, TouchPhase::Began, at);
        window->sendTouch(0, TouchPhase::Ended, at);
        Scheduler::main().advance(kPastTheFade);
    }
    QPointF centreOf(const View& view) {
        // A null target view gives window coordinates, so the points can go straight to sendTouch.
        return view.convertRectTo(view.bounds(), nullptr).center();
    }
    QStringList buttonTitles(const AlertCardView& card) {
        QStringList titles;
        // The second member of each pair, the action index, is not needed here.
        for (const auto& [button, index] : card.buttons()) {
            titles.append(button->currentTitle());
        }
        return titles;
    }
    std::shared_ptr<AlertAction> counting(const QString& title, AlertActionStyle style) {
        // Each handler appends its title to ran, which records which handlers ran and in what
        // order.
        return AlertAction::make(title, style, [this, title](AlertAction&) { ran.append(title); });
    }

    PresentingWindow presenting;
    std::shared_ptr<Window> window = presenting.window;
    std::shared_ptr<View> root = presenting.root;
    QStringList ran;
};

TEST_F(AlertTest, AnActionRunsItsHandlerOnceAfterTheAlertHasGone) {
    auto alert = AlertController::make(QStringLiteral("Leave conversation?"),
                                       QStringLiteral("You will no longer see new messages."),
                                       AlertStyle::Alert);
    alert->addAction(counting(QStringLiteral("Leave"), AlertActionStyle::Destructive));
    alert->addAction(counting(QStringLiteral("Cancel"), AlertActionStyle::Cancel));
    alert->addAction(counting(QStringLiteral("Mute instead"), AlertActionStyle::Default));
    // An alert takes only one Cancel action, so the second is refused.
    EXPECT_FALSE(alert->addAction(counting(QStringLiteral("Never"), AlertActionStyle::Cancel)));

    bool shown = false;
    ASSERT_TRUE(alert->present(*root, true, [&] { shown = true; }));
    // An alert already presented cannot be presented again.
    EXPECT_FALSE(alert->present(*root, true));
    EXPECT_FALSE(shown);
    Scheduler::main().advance(kPastTheFade);
    EXPECT_TRUE(shown);

    const auto card = alert->card();
    ASSERT_TRUE(card);
    // Cancel is listed last whatever the add order; the other actions keep theirs.
    EXPECT_EQ(buttonTitles(*card), (QStringList{"Leave", "Mute instead", "Cancel"}));
    // Centred in the window: 375 / 2 and 667 / 2.
    EXPECT_EQ(centreOf(*card), QPointF(187.5, 333.5));

    // A touch on the screen beneath reaches the dimming cover, not the screen.
    EXPECT_NE(window->hitTest(QPointF(5, 5), nullptr), root.get());

    // Index 1 is "Mute instead", as the order above shows.
    const QPointF mute = centreOf(*card->buttons()[1].first);
    window->sendTouch(0, TouchPhase::Began, mute);
    window->sendTouch(0, TouchPhase::Ended, mute);
    // Running pending work handles the touch and starts the dismissal.
    Scheduler::main().runPending();
    // Chosen, but the handler waits for the alert to fade out.
    EXPECT_FALSE(alert->isPresented());
    EXPECT_TRUE(ran.isEmpty());
    Scheduler::main().advance(kPastTheFade);
    EXPECT_EQ(ran, QStringList{"Mute instead"});
    EXPECT_EQ(card->window(), nullptr);
    // Once the cover has gone, the screen beneath gets touches again.
    EXPECT_EQ(window->hitTest(QPointF(5, 5), nullptr), root.get());

    tap(mute);
    // After dismissal, neither a tap on the old spot nor choosing by index runs a handler.
    EXPECT_FALSE(alert->chooseAction(0));
    Scheduler::main().advance(kPastTheFade);
    EXPECT_EQ(ran, QStringList{"Mute instead"});
}

TEST_F(AlertTest, AnActionSheetSitsAtTheBottomAndItsCancelRunsOnlyTheCancelHandler) {
    auto sheet = AlertController::make(QString(), QString(), AlertStyle::ActionSheet);
    sheet->addAction(counting(QStringLiteral("Cancel"), AlertActionStyle::Cancel));
    sheet->addAction(counting(QStringLiteral("Take photo"), AlertActionStyle::Default));
    sheet->addAction(counting(QStringLiteral("Choose from library"), AlertActionStyle::Default));
    // Action sheets refuse text fields.
    EXPECT_FALSE(sheet->addTextField());
    ASSERT_TRUE(sheet->present(*root, false));
    EXPECT_FALSE(sheet->isPopover());

    const auto card = sheet->card();
    ASSERT_TRUE(card);
    EXPECT_EQ(buttonTitles(*card), (QStringList{"Take photo", "Choose from library", "Cancel"}));
    // Bottom edge inset from 667; width 375 less an inset on each side.
    EXPECT_DOUBLE_EQ(card->frame().bottom(), 667 - AlertController::kSheetInset);
    EXPECT_DOUBLE_EQ(card->frame().width(), 375 - 2 * AlertController::kSheetInset);
    // No title or message: the buttons start at the top.
    EXPECT_DOUBLE_EQ(card->frame().height(), 3 * AlertCardView::kButtonHeight);

    // Outside the card on a phone: nothing.
    tap(QPointF(100, 100));
    EXPECT_TRUE(sheet->isPresented());
    tap(centreOf(*card->buttons()[2].first));
    EXPECT_EQ(ran, QStringList{"Cancel"});
    EXPECT_FALSE(sheet->isPresented());
}

TEST_F(AlertTest, OnATabletAnActionSheetIsAPopoverThatATapOutsideCancels) {
    // A tablet window of its own; the handlers still log to the fixture's ran.
    PresentingWindow tablet(DeviceProfile::tablet());
    auto anchor = View::make(QRectF(600, 500, 100, 40));
    tablet.root->addSubview(anchor);
    for (const bool withCancel : {true, false}) {
        auto sheet = AlertController::make(QString(), QString(), AlertStyle::ActionSheet);
        sheet->addAction(counting(QStringLiteral("Pin"), AlertActionStyle::Default));
        if (withCancel) {
            sheet->addAction(counting(QStringLiteral("Cancel"), AlertActionStyle::Cancel));
        }
        sheet->setSourceView(anchor);
        sheet->setSourceRect(anchor->bounds());
        ASSERT_TRUE(sheet->present(*tablet.root, false));
        EXPECT_TRUE(sheet->isPopover());
        const auto card = sheet->card();
        ASSERT_TRUE(card);
        // In a popover no Cancel button is shown: a tap outside stands in for it.
        EXPECT_EQ(buttonTitles(*card), QStringList{"Pin"});
        // Beside its anchor, inside the window.
        const QRectF shown = card->convertRectTo(card->bounds(), nullptr);
        EXPECT_FALSE(shown.intersects(QRectF(600, 500, 100, 40)));
        EXPECT_TRUE(tablet.window->bounds().contains(shown));
        EXPECT_EQ(shown.size(), QSizeF(AlertCardView::kPopoverWidth, AlertCardView::kButtonHeight));

        // A point well away from both the anchor and the card.
        tablet.window->sendTouch(0, TouchPhase::Began, QPointF(50, 900));
        tablet.window->sendTouch(0, TouchPhase::Ended, QPointF(50, 900));
        Scheduler::main().runPending();
        // Cancelled at the touch; the handler runs once the popover has gone.
        EXPECT_FALSE(sheet->isPresented());
        // After the popover has gone, choosing by index fails.
        EXPECT_FALSE(sheet->chooseAction(0));
        Scheduler::main().advance(kPastTheFade);
        EXPECT_FALSE(tablet.alert());
    }
    // Once for the sheet with a cancel action; the other just went.
    EXPECT_EQ(ran, QStringList{"Cancel"});
}

TEST_F(AlertTest, AScreenMayPresentTheAlertItselfAsTheScreensOfTheApplicationDo) {
    PresentingWindow tablet(DeviceProfile::tablet());
    auto sheet = AlertController::make(QString(), QString(), AlertStyle::ActionSheet);
    sheet->addAction(counting(QStringLiteral("More..."), AlertActionStyle::Default));
    sheet->addAction(counting(QStringLiteral("Cancel"), AlertActionStyle::Cancel));
    // Presenting through a view controller with the popover style is the other way in, alongside
    // present().
    sheet->setModalPresentationStyle(ViewController::ModalPresentationStyle::Popover);
    sheet->setSourceView(tablet.root);
    sheet->setSourceRect(QRectF(10, 100, 40, 40));
    ASSERT_TRUE(tablet.controller->presentViewController(sheet, false));
    EXPECT_TRUE(sheet->isPopover());
    EXPECT_TRUE(sheet->isPresented());
    // Already shown by the controller, so present() refuses.
    EXPECT_FALSE(sheet->present(*tablet.root, false));
    ASSERT_TRUE(tablet.choose(QStringLiteral("More...")));
    // The first choice dismisses the sheet, so a second choice finds nothing.
    EXPECT_FALSE(tablet.choose(QStringLiteral("More...")));
    Scheduler::main().advance(kPastTheFade);
    EXPECT_EQ(ran, QStringList{"More..."});
    EXPECT_FALSE(tablet.alert());
}

TEST_F(AlertTest, AnInputAlertHandsTheTypedTextToItsAction) {
    auto alert = AlertController::make(QStringLiteral("Rename"), QString(), AlertStyle::Alert);
    ASSERT_TRUE(alert->addTextField(
        [](AlertTextField& field) { field.placeholder = QStringLiteral("Topic"); }));
    QString received;
    alert->addAction(
        AlertAction::make(QStringLiteral("Save"), AlertActionStyle::Default,
                          [&](AlertAction&) { received = alert->textFields()[0]->text; }));
    ASSERT_TRUE(alert->present(*root, false));
    // The field takes the keyboard at once.
    window->sendTextInput({QString(), QStringLiteral("Plans "), 0, 0});
    window->sendTextInput({QString(), QStringLiteral("\U0001F600"), 0, 0});
    // Backspace removes the whole emoji, which is two UTF-16 units, leaving "Plans " before "a" is
    // typed.
    window->sendKey({Qt::Key_Backspace, Qt::NoModifier, QString()});
    window->sendKey({Qt::Key_A, Qt::NoModifier, QStringLiteral("a")});
    EXPECT_EQ(alert->textFields()[0]->text, QStringLiteral("Plans a"));
    // Save is the only action, so it is index 0.
    ASSERT_TRUE(alert->chooseAction(0));
    Scheduler::main().advance(kPastTheFade);
    EXPECT_EQ(received, QStringLiteral("Plans a"));
    // Nothing of the alert keeps it after it has gone.
    const std::weak_ptr<AlertController> weak = alert;
    alert.reset();
    EXPECT_TRUE(weak.expired());
}

TEST_F(AlertTest, ADisabledActionCannotBeChosenAndAWindowlessViewPresentsNothing) {
    auto alert = AlertController::make(QStringLiteral("T"), QString(), AlertStyle::Alert);
    auto save = counting(QStringLiteral("Save"), AlertActionStyle::Default);
    save->setEnabled(false);
    alert->addAction(save);
    // A view with no window cannot present.
    EXPECT_FALSE(alert->present(*View::make(), false));
    ASSERT_TRUE(alert->present(*root, false));
    EXPECT_FALSE(alert->chooseAction(0));
    // Index 7 is out of range and is refused like the disabled action.
    EXPECT_FALSE(alert->chooseAction(7));
    // Dismissing without animation runs no handler.
    alert->dismiss(false);
    EXPECT_FALSE(alert->isPresented());
    EXPECT_TRUE(ran.isEmpty());
    EXPECT_FALSE(presenting.alert());
    // Shown once: never again.
    EXPECT_FALSE(alert->present(*root, false));
}

class ShareSheetTest : public ::testing::Test {
protected:
    // Installs the memory pasteboard as the general one, so the Copy activity writes where the
    // test can read it.
    void SetUp() override { Pasteboard::setGeneral(pasteboard); }
    std::shared_ptr<MemoryPasteboard> pasteboard = std::make_shared<MemoryPasteboard>();
    PresentingWindow presenting;
    std::shared_ptr<View> root = presenting.root;
};

TEST_F(ShareSheetTest, TheChosenActivityIsPerformedAndReportedOnce) {
    const QUrl link(QStringLiteral("https://example.org/a?b=1"));
    std::vector<std::pair<QString, bool>> completions;
    auto share = ShareSheet::make({link});
    share->setCompletion(
        [&](const QString& type, bool completed) { completions.emplace_back(type, completed); });
    // A URL offers copy and open; the plain string below offers only copy.
    EXPECT_EQ(share->activityTypes(),
              (QStringList{ShareSheet::kCopyActivity, ShareSheet::kOpenActivity}));
    ASSERT_TRUE(share->present(*root, false));
    ASSERT_TRUE(presenting.alert());
    // The share sheet presents its own action sheet alert.
    EXPECT_EQ(presenting.alert(), share->sheet());
    EXPECT_EQ(share->sheet()->style(), AlertStyle::ActionSheet);
    ASSERT_TRUE(presenting.choose(QStringLiteral("Copy")));
    // Lets the dismissal finish so the activity runs and the completion is reported.
    PresentingWindow::finishAnimations();
    EXPECT_EQ(pasteboard->string(), link.toString());
    ASSERT_EQ(completions.size(), 1u);
    EXPECT_EQ(completions[0], std::make_pair(ShareSheet::kCopyActivity, true));
    // The sheet has gone, so Cancel is no longer there to choose and no second completion is
    // reported.
    EXPECT_FALSE(presenting.choose(QStringLiteral("Cancel")));
    EXPECT_EQ(completions.size(), 1u);

    // Cancelled: no activity, nothing copied.
    pasteboard->clear();
    auto cancelled = ShareSheet::make({QStringLiteral("plain words")});
    cancelled->setCompletion(
        [&](const QString& type, bool completed) { completions.emplace_back(type, completed); });
    EXPECT_EQ(cancelled->activityTypes(), QStringList{ShareSheet::kCopyActivity});
    ASSERT_TRUE(cancelled->present(*root, false));
    ASSERT_TRUE(presenting.choose(QStringLiteral("Cancel")));
    PresentingWindow::finishAnimations();
    ASSERT_EQ(completions.size(), 2u);
    // A cancel reports a null activity type and false.
    EXPECT_TRUE(completions[1].first.isNull());
    EXPECT_FALSE(completions[1].second);
    EXPECT_TRUE(pasteboard->string().isNull());

    // Nothing to share: no sheet.
    EXPECT_FALSE(ShareSheet::make({QVariant(42)})->present(*root, false));
    EXPECT_FALSE(presenting.alert());
}

// On a tablet the sheet is a popover pointing at its source rectangle: one of the source view
// when the sheet has one, else of the view it is presented from.
TEST_F(ShareSheetTest, OnATabletThePopoverPointsAtTheSourceRectangle) {
    PresentingWindow tablet(DeviceProfile::tablet());
    auto from = View::make(QRectF(400, 300, 300, 100));
    auto other = View::make(QRectF(100, 600, 200, 50));
    tablet.root->addSubview(from);
    tablet.root->addSubview(other);
    const QRectF rect(20, 10, 60, 20);
    const struct {
        const char* name;
        std::shared_ptr<View> source;
        QRectF anchor;  // in the window
    } cases[] = {
        {"no source view", nullptr, QRectF(420, 310, 60, 20)},
        {"a source view", other, QRectF(120, 610, 60, 20)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto share = ShareSheet::make({QUrl(QStringLiteral("https://example.org/a"))});
        share->setSourceView(c.source);
        share->setSourceRect(rect);
        ASSERT_TRUE(share->present(*from, false));
        ASSERT_TRUE(share->sheet()->isPopover());
        std::shared_ptr<PopoverHostView> host;
        // Looks through the window's layers for the popover host; if there are several, the last
        // one found is used.
        for (const auto& layer : tablet.window->subviews()) {
            if (const auto found = std::dynamic_pointer_cast<PopoverHostView>(layer)) {
                host = found;
            }
        }
        ASSERT_TRUE(host);
        const PopoverPlacement& placed = host->placement();
        ASSERT_EQ(placed.arrowDirection, PopoverArrowDirection::Up);
        // The arrow points up, so the popover's top meets the anchor's bottom.
        EXPECT_DOUBLE_EQ(placed.frame.top(), c.anchor.bottom());
        // The arrow tip sits under the anchor's centre, e.g. 420 + 60 / 2 = 450 in the first case.
        EXPECT_DOUBLE_EQ(placed.frame.left() + placed.arrowOffset, c.anchor.center().x());
        // Cancelling clears the popover before the next case presents.
        ASSERT_TRUE(tablet.choose(QStringLiteral("Cancel")));
        PresentingWindow::finishAnimations();
    }
}

}  // namespace
}  // namespace platform
