/*
 * Tests the action menu in its two forms: a card pointed at a row, and native action sheets that
 * come up when a screen reader is connected or the account carries a flag. MenuStage builds one
 * menu, records which option actions run and counts completion calls. Most tests follow one order:
 * show the menu, settle the virtual clock, act, settle again, then check the options that ran.
 * They also check that completion fired exactly once and that no card or native alert is left. The
 * remaining tests cover the verb taken from a title, an empty menu, and how icons and titles are
 * drawn.
 */
#include "AlertStage.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserCredentials.h"
#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/ZelvoApi/session/ZVApiSession.h"
#include "ZelvoKit/support/base/ZVJsonParser.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/standins/AlertController.h"
#include "toolkit/alerts/ZVActionMenu.h"
#include "toolkit/alerts/ZVActionMenuButton.h"

#include <gtest/gtest.h>

#include <optional>

using namespace Qt::Literals::StringLiterals;

namespace {

// A menu pointing at a row-like view, with two primary options (the second asks first) and
// one secondary option, counting what runs.
struct MenuStage : AlertStage {
    // The view the card points at: a 44 pt high, full-width strip starting at y 500 on the 375 by
    // 667 screen.
    std::shared_ptr<platform::View> row = platform::View::make(QRectF(0, 500, 375, 44));
    std::shared_ptr<ZVActionMenu> menu = ZVActionMenu::make();
    // Ids of the options whose actions ran, in the order they ran; each case compares this with
    // its expected list.
    std::vector<QString> ran;
    // Raised by the menu's completion handler; every ending is expected to leave it at exactly 1.
    int completions = 0;

    // Options are added in this order, so the menu's indexes are 0 copy, 1 delete, 2 the separator
    // and 3 forward. The flag is passed on to AlertStage, which makes an assistive technology look
    // connected.
    explicit MenuStage(bool screenReader = false) : AlertStage(size(), 2, screenReader) {
        root->addSubview(row);
        option("copy", "Copy text", false);
        option("delete", "Delete message", false, "The message goes for everyone.");
        option("forward", "Forward", true);
        menu->setPointAtView(row);
        // AlertStage forbids copying, so the `this` captured here stays the stage that owns the
        // menu.
        menu->setOnCompletion([this] { ++completions; });
    }
    static QSizeF size() { return {375, 667}; }
    // A non-empty `ask` gives the option a confirmation step before its action runs; the delete
    // option is the only one given one.
    void option(const char* id, const char* title, bool secondary, const QString& ask = {}) {
        auto button = menu->addOption(id, title, secondary, ask);
        // The id is a string literal, so capturing the raw pointer keeps it valid for as long as
        // the action can run.
        button->setAction([this, id] { ran.push_back(QString::fromLatin1(id)); });
    }
    // Only indexes 0, 1 and 3 are real buttons; index 2 is the separator, for which buttonByIndex
    // returns null.
    QPointF rowOf(int tag) const { return middleOf(*menu->buttonByIndex(tag)); }
    // The card the manager shows now, which may be the menu itself or a confirmation or error card
    // that replaced it.
    std::shared_ptr<ZVAlertView> current() const { return manager().currentAlertView(); }
    // Index into the shown card's button views, for example 0 Cancel and 1 Delete on the
    // confirmation.
    QPointF currentButton(int index) const {
        return middleOf(*current()->buttonViews()[static_cast<std::size_t>(index)]);
    }
};

// Four actions are the three options plus the separator. Before paging, the card holds copy,
// delete and the separator, so its height is 50 + 50 + 40. Rows are 355 pt wide, 20 less than the
// window.
TEST(ActionMenu, OptionsCountTheSeparatorAndTheCardIsAColumnOfRows) {
    MenuStage stage;
    EXPECT_EQ(stage.menu->actionCount(), 4);
    EXPECT_EQ(stage.menu->buttonByIndex(3)->title(), QStringLiteral("Forward"));
    EXPECT_EQ(stage.menu->buttonByIndex(2), nullptr);  // the separator row
    EXPECT_TRUE(stage.menu->separator()->isSeparator());
    stage.menu->show();
    stage.settle();
    EXPECT_EQ(stage.menu->bounds().height(), 50 + 50 + 40);
    EXPECT_EQ(stage.menu->buttonByIndex(0)->frame(), QRectF(0, 0, 355, 50));
    EXPECT_EQ(stage.menu->separator()->frame(), QRectF(0, 100, 355, 40));
    EXPECT_NE(stage.menu->arrow(), nullptr);
}

// With nothing to offer (no camera, no library), no card comes up as a bare arrow: the menu ends.
TEST(ActionMenu, AMenuWithNothingInItShowsNoCardAndEnds) {
    AlertStage stage;
    auto cell = platform::View::make(QRectF(0, 64, 375, 240));
    stage.root->addSubview(cell);
    auto menu = ZVActionMenu::make();
    int completions = 0;
    menu->setOnCompletion([&] { ++completions; });
    menu->setPointAtView(cell);
    menu->show();
    EXPECT_EQ(AlertStage::manager().currentAlertView(), nullptr);
    EXPECT_EQ(menu->superview(), nullptr);
    EXPECT_EQ(completions, 1);
}

// Surrounding spaces and tabs are skipped and the first word is kept; an empty title gives an
// empty verb.
TEST(ActionMenu, VerbIsTheTitlesFirstWord) {
    const std::pair<QString, QString> cases[] = {{"Delete message", "Delete"},
                                                 {"  Leave\tconversation ", "Leave"},
                                                 {"Archive", "Archive"},
                                                 {"", ""}};
    for (const auto& [title, verb] : cases) {
        EXPECT_EQ(ZVActionMenu::extractVerb(title), verb) << title.toStdString();
    }
}

// Each case gets a fresh stage. The menu is shown and settled before the case acts, and settled
// again before the checks, so late animations could still add a second completion.
TEST(ActionMenu, CardFormCompletesExactlyOnceWhateverWayItEnds) {
    struct Case {
        const char* name;
        std::function<void(MenuStage&)> act;
        std::vector<QString> ran;
    };
    const Case cases[] = {
        {"an option", [](MenuStage& s) { s.tap(s.rowOf(0)); }, {"copy"}},
        {"the overlay",
         [](MenuStage& s) {
             // (5, 5) lies on the overlay, far from the card that points at the row near y 500.
             s.tap({5, 5});
         },
         {}},
        {"a finger that leaves the rows",
         [](MenuStage& s) { s.drag(s.rowOf(0), QPointF(5, 5)); },
         {}},
        {"escape, twice",
         [](MenuStage& s) {
             // The first Escape is handled and ends the menu, so the second finds nothing to take
             // it.
             EXPECT_TRUE(s.window->sendKey({Qt::Key_Escape, {}, {}}));
             EXPECT_FALSE(s.window->sendKey({Qt::Key_Escape, {}, {}}));
         },
         {}},
        {"escape on a confirmation",
         [](MenuStage& s) {
             // Tapping delete brings up its confirmation; Escape then ends both the confirmation
             // and the menu without running delete.
             s.tap(s.rowOf(1));
             s.settle();
             s.window->sendKey({Qt::Key_Escape, {}, {}});
         },
         {}},
        {"a confirmed option",
         [](MenuStage& s) {
             s.tap(s.rowOf(1));
             // Straight after the tap and before any settle, the confirmation has already replaced
             // the menu. It is titled "Are you sure?" and its confirm button reads "Delete", the
             // first word of "Delete message".
             ASSERT_NE(s.current(), s.menu);
             EXPECT_EQ(s.current()->title(), QStringLiteral("Are you sure?"));
             EXPECT_EQ(s.current()->buttons(), (QStringList{"Cancel", "Delete"}));
             EXPECT_EQ(s.current()->pointAtView(), s.row);
             // The menu has not completed yet, because the confirmation still stands for it.
             EXPECT_EQ(s.completions, 0);
             s.settle();
             // Button 1 of the confirmation is Delete; button 0 is Cancel.
             s.tap(s.currentButton(1));
         },
         {"delete"}},
        {"a cancelled confirmation",
         [](MenuStage& s) {
             s.tap(s.rowOf(1));
             s.settle();
             s.tap(s.currentButton(0));
         },
         {}},
        {"the overlay over a confirmation",
         [](MenuStage& s) {
             s.tap(s.rowOf(1));
             s.settle();
             s.tap({5, 5});
         },
         {}},
        {"an error card in the menu's place",
         [](MenuStage& s) {
             // An error card put up in the menu's place still leaves exactly one completion once
             // its button is tapped.
             ZVAlertView::showMessage("Connection lost", QString());
             s.settle();
             s.tap(s.currentButton(0));
         },
         {}},
        {"an error card in the confirmation's place",
         [](MenuStage& s) {
             s.tap(s.rowOf(1));
             // The error card arrives before the confirmation has settled, and it takes the
             // confirmation's place.
             ZVAlertView::showMessage("Connection lost", QString());
             s.settle();
             s.tap(s.currentButton(0));
         },
         {}},
        {"the second page, then an option",
         [](MenuStage& s) {
             // Tapping the separator turns to the second page rather than ending the menu, and
             // forward (index 3) is tapped there.
             s.tap(AlertStage::middleOf(*s.menu->separator()));
             EXPECT_EQ(s.completions, 0);
             s.settle();
             EXPECT_TRUE(s.menu->secondaryState());
             s.tap(s.rowOf(3));
         },
         {"forward"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuStage stage;
        stage.menu->show();
        stage.settle();
        c.act(stage);
        stage.settle();
        EXPECT_EQ(stage.ran, c.ran);
        EXPECT_EQ(stage.completions, 1);
        EXPECT_FALSE(ZVAlertView::alertViewShowing());
    }
}

// Each choice is the title of a native action, chosen in order. Completion must stay at 0 until
// the last choice. In "a confirmed option", the second "Delete message" is the confirm action of
// the native confirmation, which carries the option's full title.
TEST(ActionMenu, NativeFormCompletesExactlyOnceWhateverWayItEnds) {
    using Choices = std::vector<QString>;
    struct Case {
        const char* name;
        Choices choices;
        std::vector<QString> ran;
    };
    const Case cases[] = {
        {"an option", {"Copy text"}, {"copy"}},
        {"cancel", {"Cancel"}, {}},
        {"a confirmed option", {"Delete message", "Delete message"}, {"delete"}},
        {"a cancelled confirmation", {"Delete message", "Cancel"}, {}},
        {"the second sheet's option", {"More...", "Forward"}, {"forward"}},
        {"the second sheet's cancel", {"More...", "Cancel"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuStage stage(true);
        stage.menu->show();
        stage.settle();
        // The connected screen reader makes the menu use native widgets, so no card shows.
        EXPECT_TRUE(stage.menu->forceNativeWidgets());
        EXPECT_FALSE(ZVAlertView::alertViewShowing());
        for (const QString& choice : c.choices) {
            EXPECT_EQ(stage.completions, 0);
            ASSERT_TRUE(stage.choose(choice)) << choice.toStdString();
            stage.settle();
        }
        EXPECT_EQ(stage.ran, c.ran);
        EXPECT_EQ(stage.completions, 1);
        // Every path ends with no native alert still presented.
        EXPECT_EQ(stage.nativeAlert(), nullptr);
    }
}

// The first sheet lists the primary options, then "More..." and Cancel; moreButtonIndex is the
// position of "More..." there, 2. On the second sheet there is no "More...", so the index is -1.
// Forward sits at 0, and copy, which is not on that sheet, reports -1.
TEST(ActionMenu, NativeSheetsListEachPageWithMoreAndCancel) {
    MenuStage stage(true);
    stage.menu->show();
    EXPECT_EQ(stage.nativeTitles(),
              (QStringList{"Copy text", "Delete message", "More...", "Cancel"}));
    EXPECT_EQ(stage.nativeAlert()->style(), platform::AlertStyle::ActionSheet);
    EXPECT_EQ(stage.menu->moreButtonIndex(), 2);
    ASSERT_TRUE(stage.choose("More..."));
    stage.settle();
    EXPECT_EQ(stage.nativeTitles(), (QStringList{"Forward", "Cancel"}));
    EXPECT_EQ(stage.menu->moreButtonIndex(), -1);
    EXPECT_EQ(stage.menu->buttonByIndex(3)->actionSheetIndex(), 0);
    EXPECT_EQ(stage.menu->buttonByIndex(0)->actionSheetIndex(), -1);

    // The confirmation of a native menu is native too: the option's title and message.
    MenuStage other(true);
    other.menu->show();
    ASSERT_TRUE(other.choose("Delete message"));
    other.settle();
    ASSERT_NE(other.nativeAlert(), nullptr);
    EXPECT_EQ(other.nativeAlert()->style(), platform::AlertStyle::Alert);
    EXPECT_EQ(other.nativeAlert()->title(), QStringLiteral("Delete message"));
    EXPECT_EQ(other.nativeAlert()->message(), QStringLiteral("The message goes for everyone."));
    EXPECT_EQ(other.nativeTitles(), (QStringList{"Cancel", "Delete message"}));
}

// The native form comes up when either source asks for it, and the card comes up only when neither
// does.
TEST(ActionMenu, EitherTheScreenReaderOrTheAccountsFlagGivesTheNativeForm) {
    struct Case {
        const char* name;
        bool screenReader;
        bool flag;
        bool native;
    };
    const Case cases[] = {{"neither", false, false, false},
                          {"screen reader", true, false, true},
                          {"account flag", false, true, true},
                          {"both", true, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MenuStage stage(c.screenReader);
        // The session must be active before show(), since the account flag is read from its
        // profile.
        auto session =
            std::make_shared<ZVApiSession>(std::make_shared<ZVUserCredentials>("a@example.com"));
        session->initWithProfiles(nullptr);
        // As the service's record names them: nothing goes out.
        QJsonArray flags;
        if (c.flag) {
            // The flag goes into client_flags only in the cases that want it; otherwise the array
            // stays empty.
            flags.append(QString(ZVUserProfile::StandardUiFlag));
        }
        ZVJsonParser record(QJsonObject{{QStringLiteral("client_flags"), flags}});
        session->profile()->updateSettings(record);
        ZVApi::api().setActiveSession(session);
        stage.menu->show();
        EXPECT_EQ(stage.nativeAlert() != nullptr, c.native);
        EXPECT_EQ(ZVAlertView::alertViewShowing(), !c.native);
        // The active session and the manager's current card are global, so they are cleared before
        // the next case starts.
        ZVApi::api().setActiveSession(nullptr);
        AlertStage::manager().setCurrentAlertView(nullptr);
        stage.settle();
    }
}

}  // namespace

// Every option of the application's menus has its icon, drawn in the title's colour, so the
// titles of one menu start at one column (a missing icon is 0 pt wide and moved its title left).
TEST(ActionMenu, IconsDrawInTheTitleColourAndTheTitlesLineUp) {
    // The comment above states the rule under test; here five options are laid out and the card is
    // drawn at scale 2.
    AlertStage stage;
    const auto menu = ZVActionMenu::make();
    const QString ids[] = {u"markasread"_s, u"archive"_s, u"star"_s, u"mute"_s, u"copy"_s};
    for (const QString& id : ids) {
        menu->addOption(id, u"Option "_s + id, false, {});
    }
    menu->show();
    stage.settle();
    const qreal scale = 2;
    const QImage picture = menu->snapshot(scale);
    // The first option's title colour is the reference for every pixel test below.
    const QColor title = menu->buttonByIndex(0)->label()->textColor();

    // Pixels near the title's colour (antialiased edges included) in a rectangle of the menu.
    const auto inTitleColour = [&](const QRectF& area) {
        // For each pixel column, the column is scanned top to bottom and recorded once, at its
        // first pixel whose summed red, green and blue distance from the title colour is under 90.
        // For example, a pixel 30 off in each channel sums to 90 and does not count. The columns
        // come out in ascending order.
        std::vector<int> columns;
        // Menu points are scaled to snapshot pixels: a 20 pt wide icon covers 40 pixel columns.
        const QRect pixels = QRectF(area.topLeft() * scale, area.size() * scale).toRect();
        for (int x = pixels.left(); x <= pixels.right(); ++x) {
            for (int y = pixels.top(); y <= pixels.bottom(); ++y) {
                const QColor c = picture.pixelColor(x, y);
                if (std::abs(c.red() - title.red()) + std::abs(c.green() - title.green()) +
                        std::abs(c.blue() - title.blue()) <
                    90) {
                    columns.push_back(x);
                    break;
                }
            }
        }
        return columns;
    };
    std::optional<int> firstTitleColumn;
    for (int index = 0; index < int(std::size(ids)); ++index) {
        SCOPED_TRACE(ids[index].toStdString());
        const auto button = menu->buttonByIndex(index);
        ASSERT_TRUE(button && button->icon());
        // Rectangles are converted into the menu's space because the snapshot is of the menu.
        const QRectF icon = button->icon()->convertRectTo(button->icon()->bounds(), menu.get());
        EXPECT_GE(icon.width(), 20);
        // More than 5 columns near the title colour means the icon was drawn and tinted.
        EXPECT_GT(inTitleColour(icon).size(), 5u) << "the icon is drawn, tinted";
        const QRectF label = button->label()->convertRectTo(button->label()->bounds(), menu.get());
        const auto columns = inTitleColour(label);
        ASSERT_FALSE(columns.empty());
        if (!firstTitleColumn) {
            firstTitleColumn = columns.front();
        }
        // Each title's first tinted column must lie within 2 pixels, that is 1 pt at scale 2, of
        // the first option's.
        EXPECT_NEAR(columns.front(), *firstTitleColumn, 2);
    }
}
