/*
 * Tests how a card ends and what its delegate hears. It covers the button index reported for each
 * way out and whether the card was still current when the delegate heard it. It also checks that
 * the card, and at the end the overlay, leave the screen after settling. Shown puts up a card with
 * Cancel, Go and Stop whose RecordingDelegate keeps every call. Later tests cover a card shown
 * from inside the delegate callback, out-of-range setButton calls, confirmation cards and the text
 * that message and error cards show.
 */
#include "AlertStage.h"

#include "ZelvoKit/support/base/ZVError.h"
#include "platform/ui/controls/Button.h"
#include "toolkit/alerts/ZVAlertButton.h"
#include "toolkit/alerts/ZVConfirmationAlertView.h"
#include "toolkit/richtext/ZVRichText.h"

#include <gtest/gtest.h>

namespace {

// Buttons are indexed 0 Cancel, 1 Go and 2 Stop; settling first lets taps land on a card at rest.
struct Shown {
    std::shared_ptr<RecordingDelegate> delegate = std::make_shared<RecordingDelegate>();
    std::shared_ptr<ZVAlertView> alert;
    explicit Shown(AlertStage& stage) {
        alert = ZVAlertView::make("Title", "Message", delegate, "Cancel", {"Go", "Stop"});
        alert->show();
        stage.settle();
    }
    QPointF button(int index) const {
        return AlertStage::middleOf(*alert->buttonViews()[static_cast<std::size_t>(index)]);
    }
};

// One stage serves every case, and each case puts up its own card. -1 is what the delegate hears
// for the close button, the overlay and a finger lifted off the buttons. Only cancelTapped is
// heard after the card stopped being current, and hide() tells the delegate nothing.
TEST(AlertViewDismissal, EveryWayOutTellsTheDelegateOnceInItsOrderWithHiding) {
    AlertStage stage;
    struct Case {
        const char* name;
        std::function<void(AlertStage&, Shown&)> act;
        std::vector<int> heard;
        // Whether the card was still the current one when the delegate heard of it.
        bool heardWhileShowing;
        bool staysShowing;
    };
    const Case cases[] = {
        {"lift on a button", [](AlertStage& s, Shown& c) { s.tap(c.button(1)); }, {1}, true, false},
        {"slide from a button to another",
         [](AlertStage& s, Shown& c) { s.drag(c.button(0), c.button(2)); },
         {2},
         true,
         false},
        {"lift off the buttons",
         [](AlertStage& s, Shown& c) {
             // The finger starts on Cancel and is lifted over the title, off every button, so -1
             // is heard.
             s.drag(c.button(0), AlertStage::middleOf(*c.alert->titleBackground()));
         },
         {-1},
         true,
         false},
        {"close button",
         [](AlertStage&, Shown& c) { c.alert->cancelTapped(); },
         {-1},
         false,
         false},
        {"overlay",
         [](AlertStage& s, Shown&) {
             // (5, 5) is on the overlay outside the centred card.
             s.tap({5, 5});
         },
         {-1},
         true,
         false},
        {"disabled button",
         [](AlertStage& s, Shown& c) {
             // Go is disabled before it is tapped: nothing is heard and the card stays.
             c.alert->setButton(1, false);
             s.tap(c.button(1));
         },
         {},
         false,
         true},
        {"escape is the cancel button, once",
         [](AlertStage& s, Shown&) {
             s.window->sendKey({Qt::Key_Escape, {}, {}});
             // The second Escape reaches no card, so the delegate still hears only the single 0.
             s.window->sendKey({Qt::Key_Escape, {}, {}});
         },
         {0},
         true,
         false},
        {"hide", [](AlertStage&, Shown& c) { c.alert->hide(); }, {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shown shown(stage);
        c.act(stage, shown);
        EXPECT_EQ(shown.delegate->indexes(), c.heard);
        for (const auto& heard : shown.delegate->heard) {
            EXPECT_EQ(heard.wasCurrent, c.heardWhileShowing);
        }
        // Checked before settling: a dismissed card stops counting as showing at once, while its
        // view leaves only after the animation.
        EXPECT_EQ(ZVAlertView::alertViewShowing(), c.staysShowing);
        stage.settle();
        EXPECT_EQ(shown.alert->superview() != nullptr, c.staysShowing);
        // Settling must not bring a second, late call to the delegate.
        EXPECT_EQ(shown.delegate->heard.size(), c.heard.size());
        if (c.staysShowing) {
            // The card that stayed up is hidden so that the next case starts with none.
            shown.alert->hide();
            stage.settle();
        }
    }
    EXPECT_EQ(AlertStage::manager().overlay(), nullptr);
}

// A card shown from the delegate callback becomes current at once. After settling, it stays in the
// window with its overlay while the first card is removed.
TEST(AlertViewDismissal, ACardShownFromTheCallbackStaysOnScreen) {
    AlertStage stage;
    Shown first(stage);
    std::shared_ptr<ZVAlertView> next;
    first.delegate->also = [&](ZVAlertView&, int) {
        next = ZVAlertView::make("Next", "Shown from the callback", {}, QString(), {"OK"});
        next->show();
    };
    stage.tap(first.button(1));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(AlertStage::manager().currentAlertView(), next);
    stage.settle();
    EXPECT_NE(next->superview(), nullptr);
    EXPECT_EQ(first.alert->superview(), nullptr);
    EXPECT_NE(AlertStage::manager().overlay(), nullptr);
}

// -1, 3 (one past Stop) and 100 fall outside the three buttons and must not disable any of them.
TEST(AlertViewDismissal, SetButtonEnabledOutsideTheButtonsChangesNothing) {
    AlertStage stage;
    Shown shown(stage);
    for (int index : {-1, 3, 100}) {
        shown.alert->setButton(index, false);
    }
    for (const auto& button : shown.alert->buttonViews()) {
        EXPECT_TRUE(button->isEnabled());
    }
}

// The confirmation gets Cancel plus the given confirm title, which is the default button; only
// tapping it, index 1, runs the action.
TEST(AlertViewDismissal, ConfirmationRunsItsActionOnlyThroughTheConfirmButton) {
    AlertStage stage;
    struct Case {
        const char* name;
        int button;
        int runs;
    };
    for (const Case& c : {Case{"cancel", 0, 0}, Case{"confirm", 1, 1}}) {
        SCOPED_TRACE(c.name);
        int runs = 0;
        auto alert = ZVAlertView::showConfirmationWithTitle("Leave?", "Leave <b>Team</b>", "Leave",
                                                            [&] { ++runs; });
        EXPECT_EQ(alert->buttons(), (QStringList{"Cancel", "Leave"}));
        EXPECT_EQ(alert->defaultButtonIndex(), 1);
        stage.settle();
        stage.tap(AlertStage::middleOf(*alert->buttonViews()[static_cast<std::size_t>(c.button)]));
        EXPECT_EQ(runs, c.runs);
        stage.settle();
    }
}

// showMessage shows its text as typed, markup and ampersand included, with a single OK and no
// delegate.
TEST(AlertViewDismissal, PlainTextMessagesShowAsTyped) {
    AlertStage stage;
    const QString typed = QStringLiteral("<b>not bold</b> & a@b.c");
    auto alert = ZVAlertView::showMessage(typed, "Sent to");
    EXPECT_EQ(alert->textLabel()->attributedText().string(), typed);
    EXPECT_EQ(alert->buttons(), QStringList{"OK"});
    EXPECT_EQ(alert->delegate(), nullptr);

    // A message set as markup that does not parse shows as the text it is.
    alert->setMessage(QStringLiteral("<b>open"));
    EXPECT_EQ(alert->textLabel()->attributedText().string(), QStringLiteral("<b>open"));
}

// An empty title gives "Request failed"; the card's text is always the error's localized
// description.
TEST(AlertViewDismissal, ErrorsShowTheirTextUnderTheGivenTitleOrRequestFailed) {
    AlertStage stage;
    const ZVError error(QStringLiteral("Test"), 7,
                        QJsonObject{{QStringLiteral("error_message"), QStringLiteral("<Nope>")}});
    const std::pair<QString, QString> titles[] = {{QString(), "Request failed"},
                                                  {"Upload", "Upload"}};
    for (const auto& [given, shown] : titles) {
        auto alert = ZVAlertView::showError(error, given);
        EXPECT_EQ(alert->title(), shown);
        EXPECT_EQ(alert->textLabel()->attributedText().string(), error.localizedDescription());
    }
}

}  // namespace
