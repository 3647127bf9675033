#include "tests/MessageFlow/rows/RowsTestSupport.h"

#include "MessageFlow/menus/ZVMessageMenu.h"
#include "MessageFlow/rows/ZVMessageMenuHandler.h"
#include "MessageFlow/rows/cells/ZVAvatarMessageCell.h"
#include "MessageFlow/views/ZVBaseMessageView.h"
#include "ZelvoKit/ZelvoApi/api/ZVApiRequest.h"
#include "files/downloads/ZVModalFileDownloader.h"
#include "files/views/ZVFileView.h"
#include "platform/ui/controls/ActivityIndicator.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/text/TextFrame.h"
#include "toolkit/richtext/ZVRichText.h"

#include <QtCore/QJsonArray>
#include <QtCore/QUrl>

#include <algorithm>

#include <gtest/gtest.h>

namespace rowstest {
namespace {

// The long-press menu as the message menus will register it: here it only says whether it shows.
class FixtureMenu : public ZVMessageMenuHandler {
public:
    bool menuShowing() const override { return showing; }
    bool showing = false;
};

class RowTaps : public RowsTest {
protected:
    void SetUp() override {
        RowsTest::SetUp();
        ZVMessageMenuFactory::setFactory(
            [this](const std::shared_ptr<ZVTableView>&, int) { return menu; });
        ZVModalFileDownloader::setDocumentOpener(
            [this](const QUrl& url, platform::View*) { opened << url.toString(); });
    }
    void TearDown() override {
        // The start-up registration back, for the tests that follow.
        ZVMessageMenu::registerFactory();
        ZVModalFileDownloader::setDocumentOpener(nullptr);
        RowsTest::TearDown();
    }
    // Message `nr` with one document already on the device.
    std::shared_ptr<Message> withLocalFile(std::int64_t nr) {
        const QString key = u"doc%1"_s.arg(nr);
        QJsonObject record = fileRecord(nr, key);
        record.insert(u"file_url"_s, u"file:///tmp/%1.pdf"_s.arg(key));
        apply({record});
        return row(nr, nr, u"text"_s, u"<msg>See this %1</msg>"_s.arg(fileElement(key)));
    }
    std::shared_ptr<ZVFileView> fileViewOf(int rowIndex) {
        const auto cell = cellAt(rowIndex);
        auto* view = cell ? dynamic_cast<ZVBaseMessageView*>(cell->messageView().get()) : nullptr;
        return view && !view->fileViews().empty() ? view->fileViews().front() : nullptr;
    }
    QPointF centreOf(const platform::View& view) {
        return view.convertRectTo(view.bounds(), nullptr).center();
    }
    // A finger down at `at`, held long enough for the row to light, then lifted.
    void tap(QPointF at, double hold = 0.2) {
        window->sendTouch(1, platform::TouchPhase::Began, at);
        scheduler().advance(hold);
        window->sendTouch(1, platform::TouchPhase::Ended, at);
    }

    std::shared_ptr<FixtureMenu> menu = std::make_shared<FixtureMenu>();
    QStringList opened;
};

// A file of a stored message opens a tenth of a second after the tap; one of a message not yet
// stored, or tapped while the menu shows, never does; nor does one whose row was given another
// message meanwhile.
TEST_F(RowTaps, ATappedFileOpensOnlyInAStoredMessage) {
    const auto stored = withLocalFile(1);
    const auto pendingNr = Message::kFirstPendingMessageNr + 7;
    const auto pending = withLocalFile(pendingNr);
    show(listOf({stored, pending}));
    cells->addMessageMenuHandler(table);
    ASSERT_TRUE(fileViewOf(0) && fileViewOf(1));

    tap(centreOf(*fileViewOf(0)));
    scheduler().advance(0.09);
    EXPECT_TRUE(opened.isEmpty());
    scheduler().advance(0.02);
    EXPECT_EQ(opened, QStringList{u"file:///tmp/doc1.pdf"_s});

    tap(centreOf(*fileViewOf(1)));
    scheduler().advance(1.0);
    EXPECT_EQ(opened.size(), 1) << "the pending message's file";

    menu->showing = true;
    tap(centreOf(*fileViewOf(0)));
    scheduler().advance(1.0);
    EXPECT_EQ(opened.size(), 1) << "under the menu";
    menu->showing = false;

    tap(centreOf(*fileViewOf(0)), 0);
    cellAt(0)->setMessage(row(2, 2));
    scheduler().advance(1.0);
    EXPECT_EQ(opened.size(), 1) << "the row shows another message";
}

// A grouped row with avatars shows its time while touched, for 3 seconds, in the avatar column
// it leaves empty: whole, clear of the text, which does not move for it. Without an avatar column
// it never shows.
TEST_F(RowTaps, AGroupedRowShowsItsTimeForThreeSeconds) {
    const QString words =
        u"<msg>%1</msg>"_s.arg(QString(u"Words to fill the row's first line "_s).repeated(6));
    // The widest short times ("12:57 PM") take two lines in either column.
    constexpr qint64 kPastNoon = 5 * 60 + 56;
    const auto first = row(1, kPastNoon, u"text"_s, words);
    const auto grouped = row(2, kPastNoon + 1, u"text"_s, words);
    for (const int avatarSize : {2, 1, 0}) {
        SCOPED_TRACE(avatarSize);
        // Small avatars are the narrowest phone's.
        show(listOf({first, grouped}), avatarSize == 1 ? 320 : kPhoneWidth, avatarSize);
        const auto cell = cellAt(1);
        ASSERT_TRUE(cell && cell->groupedWithPrevious());
        const auto* view = dynamic_cast<ZVBaseMessageView*>(cell->messageView().get());
        ASSERT_TRUE(view);
        const auto inWindow = [](const platform::View& v) {
            return v.convertRectTo(v.bounds(), nullptr);
        };
        const QRectF text = inWindow(*view->text());
        tap(centreOf(*cell));
        if (avatarSize == 0) {
            EXPECT_FALSE(cell->timeLabel());
            continue;
        }
        ASSERT_TRUE(cell->timeLabel());
        EXPECT_FALSE(cell->timeLabel()->text().isEmpty());
        cell->layoutIfNeeded();
        const QRectF time = inWindow(*cell->timeLabel());
        EXPECT_EQ(inWindow(*view->text()), text);
        EXPECT_LE(time.right(), text.left());
        EXPECT_GE(time.left(), inWindow(*cell).left());
        EXPECT_LE(cell->timeLabel()->sizeThatFits(QSizeF(time.width(), 0)).height(), time.height())
            << "cut short";
        // On two lines the time breaks between its words, never inside one ("12:57 A" / "M").
        const QString shown = cell->timeLabel()->text();
        for (const platform::TextLineInfo& line : cell->timeLabel()->textLayout().lines()) {
            EXPECT_TRUE(line.location == 0 || !shown.at(line.location - 1).isLetterOrNumber())
                << shown.toStdString() << " breaks at " << line.location;
        }
        // The row lit up kHighlightDelay into the 0.2 s touch.
        const double hidesIn =
            platform::TableView::kHighlightDelay + ZVMessageCell::kTimeShownFor - 0.2;
        scheduler().advance(hidesIn - 0.05);
        EXPECT_TRUE(cell->timeLabel());
        scheduler().advance(0.1);
        EXPECT_FALSE(cell->timeLabel());
    }
}

// An edited message shows its edit mark beside its header; in a grouped row of the avatar kind
// (here one with a gap after it) there is none, until its time has shown and gone: then the
// plain rule brings it.
TEST_F(RowTaps, TheEditMarkOfAGroupedRowComesBackAfterItsTime) {
    const QJsonObject edited{{u"edit_account_id"_s, displaytest::kFox}};
    const auto first = row(1, 0, u"text"_s, u"<msg>One</msg>"_s, edited);
    const auto grouped = row(2, 1, u"text"_s, u"<msg>Two</msg>"_s, edited);
    const auto afterGap = row(9, 2, u"text"_s, u"<msg>Three</msg>"_s, {{u"prev_message_nr"_s, 5}});
    show(listOf({first, grouped, afterGap}));
    EXPECT_TRUE(cellAt(0)->showsEditIcon());
    const auto cell = std::dynamic_pointer_cast<ZVAvatarMessageCell>(cellAt(1));
    ASSERT_TRUE(cell && cell->groupedWithPrevious());
    EXPECT_FALSE(cell->showsEditIcon());
    tap(centreOf(*cell));
    ASSERT_TRUE(cell->timeLabel());
    EXPECT_FALSE(cell->showsEditIcon());
    scheduler().advance(ZVMessageCell::kTimeShownFor);
    EXPECT_FALSE(cell->timeLabel());
    EXPECT_TRUE(cell->showsEditIcon());
}

// The edit mark follows the message a row shows, also when the row is given another; it sits
// after the header's text, over the header and under the message view, wherever it was first
// needed.
TEST_F(RowTaps, TheEditMarkFollowsTheRowsMessageInItsPlace) {
    const QJsonObject edited{{u"edit_account_id"_s, displaytest::kFox}};
    const auto plain = row(1, 0, u"text"_s, u"<msg>One</msg>"_s);
    const auto changed =
        row(9, 2, u"text"_s, u"<msg>Two</msg>"_s,
            {{u"edit_account_id"_s, displaytest::kFox}, {u"prev_message_nr"_s, 5}});
    show(listOf({plain, changed}));
    const auto first = std::dynamic_pointer_cast<ZVAvatarMessageCell>(cellAt(0));
    const auto second = std::dynamic_pointer_cast<ZVAvatarMessageCell>(cellAt(1));
    ASSERT_TRUE(first && second);
    EXPECT_FALSE(first->showsEditIcon());
    ASSERT_TRUE(second->showsEditIcon());

    const auto placed = [](ZVAvatarMessageCell& cell) {
        cell.layoutIfNeeded();
        const auto& views = cell.contentView()->subviews();
        const auto at = [&](const platform::View* view) {
            return std::find_if(views.begin(), views.end(),
                                [view](const auto& each) { return each.get() == view; }) -
                   views.begin();
        };
        const QRectF header = cell.header()->frame();
        const QRectF icon = cell.editIcon()->frame();
        EXPECT_DOUBLE_EQ(icon.left(),
                         header.left() + cell.header()->textWidth() + ZVMessageCell::kEditIconGap);
        EXPECT_FALSE(icon.isEmpty());
        EXPECT_LT(at(cell.header().get()), at(cell.editIcon().get()));
        EXPECT_LT(at(cell.editIcon().get()), at(cell.messageView().get()));
    };
    placed(*second);

    // The same rows given the other's message: the mark moves with the message.
    second->setMessage(plain);
    EXPECT_FALSE(second->showsEditIcon());
    first->setMessage(changed);
    ASSERT_TRUE(first->showsEditIcon());
    placed(*first);
}

// An edited message's mark, and the spinner of one still sending, which stands in the mark's
// place, stay clear of every word, as wide as a small phone's row or a tablet's: after the header
// of a row that starts a group, however long the poster's name, and beside the text of a grouped
// row, whose text is measured and laid out short of it. An edited message edited again shows the
// spinner alone, in either row, until the service's answer brings the mark back.
TEST_F(RowTaps, TheEditMarkNeverCoversText) {
    const QString longNamed = u"5d1c9e2a-7b3f-4c8d-a6e0-2f4b6d8a0c1e"_s;
    apply({contactRecord(longNamed, u"Bartholomew Fitzgerald-Kensington of Lower Wallop"_s)});
    const QString words =
        u"<msg>%1</msg>"_s.arg(u"Every line of this note runs to its end. "_s.repeated(4));
    const auto inWindow = [](const platform::View& view) {
        return view.convertRectTo(view.bounds(), nullptr);
    };
    const QJsonObject edited{{u"account_id"_s, longNamed}, {u"edit_account_id"_s, longNamed}};
    struct Kind {
        const char* name;
        std::int64_t firstNr;
        QJsonObject fields;
        // Edited again here, the edit waiting for the service.
        bool editedAgain = false;
    };
    const Kind kinds[] = {
        {"edited", 1, edited},
        {"sending", Message::kFirstPendingMessageNr + 1, {{u"account_id"_s, longNamed}}},
        {"edited again, waiting", 11, edited, true},
    };
    for (const Kind& kind : kinds) {
        const auto first = row(kind.firstNr, 0, u"text"_s, words, kind.fields);
        const auto grouped = row(kind.firstNr + 1, 1, u"text"_s, words, kind.fields);
        if (kind.editedAgain) {
            first->edit(u"Every line of this note runs to its end, again. "_s.repeated(4));
            grouped->edit(u"Every line of this note runs to its end, again. "_s.repeated(4));
        }
        const bool sending =
            first->isPending() || first->editState() == Message::EditState::Pending;
        for (const qreal width : {320.0, 1024.0}) {
            show(listOf({first, grouped}), width);
            for (int index : {0, 1}) {
                SCOPED_TRACE(QString(u"%1, width %2, row %3"_s.arg(QString::fromLatin1(kind.name))
                                         .arg(width)
                                         .arg(index))
                                 .toStdString());
                const auto cell = cellAt(index);
                ASSERT_TRUE(cell);
                EXPECT_EQ(cell->groupedWithPrevious(), index == 1);
                ASSERT_EQ(cell->showsEditIcon(), !sending);
                ASSERT_EQ(cell->activityIndicator() != nullptr, sending);
                cell->layoutIfNeeded();
                const QRectF mark =
                    sending ? inWindow(*cell->activityIndicator()) : inWindow(*cell->editIcon());
                const auto* view = dynamic_cast<ZVBaseMessageView*>(cell->messageView().get());
                ASSERT_TRUE(view);
                // The text fits the room it was measured for, and none of it lies under the mark.
                EXPECT_EQ(view->text()->truncationState(), ZVRichText::kAllFits);
                EXPECT_FALSE(inWindow(*view->text()).intersects(mark));
                EXPECT_DOUBLE_EQ(cell->frame().height(), cells->heightForRowAtIndex(index));
                // Within the row, short of its edge spacing.
                EXPECT_LE(mark.right(),
                          inWindow(*cell).right() - cells->screenEdgeSpacing() + 0.01);
                if (const auto avatar = std::dynamic_pointer_cast<ZVAvatarMessageCell>(cell);
                    avatar && !avatar->header()->isHidden()) {
                    const QRectF header = inWindow(*avatar->header());
                    EXPECT_GE(mark.left(), header.left() + avatar->header()->textWidth());
                }
            }
        }
        if (kind.editedAgain) {
            // The service took both edits: the mark, and no spinner, in either row.
            for (const auto& shown : {first, grouped}) {
                const auto request = shown->getStoreRequest(false);
                ASSERT_TRUE(request);
                request->successHandler()();
                ASSERT_EQ(shown->editState(), Message::EditState::None);
            }
            show(listOf({first, grouped}));
            for (int index : {0, 1}) {
                SCOPED_TRACE(index);
                EXPECT_TRUE(cellAt(index)->showsEditIcon());
                EXPECT_FALSE(cellAt(index)->activityIndicator());
            }
        }
    }
}

// Selecting the text of a collapsed message expands it first and selects a second later; a tap
// on an expandable row flips it.
TEST_F(RowTaps, ACollapsedMessageExpandsBeforeItsTextIsSelected) {
    const QString longText =
        u"<msg>%1</msg>"_s.arg(u"Line after line of words to read. "_s.repeated(200));
    const auto shown = row(1, 0, u"text"_s, longText);
    show(listOf({shown}));
    ASSERT_TRUE(model(shown)->expandable());
    ASSERT_FALSE(model(shown)->expanded());
    const qreal collapsed = cells->heightForRowAtIndex(0);

    auto cell = cellAt(0);
    cell->beginSelection();
    EXPECT_TRUE(model(shown)->expanded());
    EXPECT_FALSE(cell->selecting());
    scheduler().advance(ZVMessageCell::kSelectionRetryDelay - 0.05);
    EXPECT_FALSE(cell->selecting());
    scheduler().advance(0.1);
    cell = cellAt(0);
    ASSERT_TRUE(cell);
    EXPECT_TRUE(cell->selecting());
    EXPECT_GT(cell->frame().height(), collapsed);

    table->setSelectionCell(nullptr);
    cells->tableViewDidSelectRowAtIndexPath(*table, {0, 0});
    EXPECT_FALSE(model(shown)->expanded());
    scheduler().advance(0.2);
    window->updateNow();
    EXPECT_DOUBLE_EQ(cellAt(0)->frame().height(), collapsed);
}

// A read pin is kept short in the conversation, its code cut and its files shown as names, and
// offers "SHOW MORE" under it: a click where the button is drawn opens it whole, and the button
// then reads "SHOW LESS". A pin that fits whole has no button.
TEST_F(RowTaps, AFoldedPinOpensByTheShowMoreDrawnUnderIt) {
    const QJsonObject pinned{{u"tags"_s, QJsonArray{u"pin"_s}}};
    const auto whole = row(1, 0, u"text"_s, u"<msg>Release checklist</msg>"_s, pinned);
    apply({fileRecord(3, u"minutes"_s), fileRecord(3, u"agenda"_s)});
    const struct {
        const char* name;
        std::shared_ptr<Message> message;
    } cases[] = {
        {"a pin with a code block",
         row(2, 1, u"text"_s,
             u"<msg>The fix:<br/><pre zvp=\"```\" zvs=\"```\">\n%1</pre></msg>"_s.arg(
                 u"ship();\n"_s.repeated(8)),
             pinned)},
        {"a pin with files",
         row(3, 2, u"text"_s,
             u"<msg>Minutes%1%2</msg>"_s.arg(fileElement(u"minutes"_s), fileElement(u"agenda"_s)),
             pinned)},
    };
    std::vector<std::shared_ptr<Message>> listed{whole};
    for (const auto& c : cases) {
        listed.push_back(c.message);
    }
    show(listOf(listed));
    const auto viewAt = [&](int rowIndex) {
        const auto cell = cellAt(rowIndex);
        return cell ? std::dynamic_pointer_cast<ZVBaseMessageView>(cell->messageView()) : nullptr;
    };
    const auto button = viewAt(0) ? viewAt(0)->expandButton() : nullptr;
    EXPECT_TRUE(!button || button->isHidden()) << "a pin that fits whole folds nothing";

    for (int i = 0; i < int(std::size(cases)); ++i) {
        SCOPED_TRACE(cases[i].name);
        const int rowIndex = i + 1;
        ASSERT_FALSE(model(cases[i].message)->expanded());
        const qreal folded = cellAt(rowIndex)->frame().height();
        auto view = viewAt(rowIndex);
        ASSERT_TRUE(view);
        const bool cut = view->text()->truncationState() != ZVRichText::kAllFits;
        const bool names = !view->fileViews().empty() &&
                           view->fileViews().front()->frame().height() ==
                               ZVFileView::heightForFile(nullptr, ZVFileView::kTinyRows);
        EXPECT_TRUE(cut || names) << "shown folded";
        ASSERT_TRUE(view->expandButton());
        ASSERT_FALSE(view->expandButton()->isHidden());
        EXPECT_EQ(view->expandButton()->currentTitle(), u"SHOW MORE"_s);

        tap(centreOf(*view->expandButton()));
        scheduler().advance(0.2);
        window->updateNow();
        EXPECT_TRUE(model(cases[i].message)->expanded());
        view = viewAt(rowIndex);
        ASSERT_TRUE(view);
        EXPECT_GT(cellAt(rowIndex)->frame().height(), folded);
        EXPECT_EQ(view->text()->truncationState(), ZVRichText::kAllFits);
        for (const auto& file : view->fileViews()) {
            EXPECT_GT(file->frame().height(),
                      ZVFileView::heightForFile(nullptr, ZVFileView::kTinyRows));
        }
        ASSERT_TRUE(view->expandButton());
        EXPECT_EQ(view->expandButton()->currentTitle(), u"SHOW LESS"_s);
    }
}

}  // namespace
}  // namespace rowstest
