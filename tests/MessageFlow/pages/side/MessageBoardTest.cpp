#include "tests/MessageFlow/pages/side/SidePagesTestSupport.h"

#include "MessageEditor/ZVAutoCompletePicker.h"
#include "MessageEditor/ZVFlatMessageEditor.h"
#include "MessageFlow/pages/ZVTasksViewController.h"
#include "MessageFlow/pages/side/ZVMessageBoardViewController.h"
#include "MessageFlow/pages/side/ZVPinsViewController.h"
#include "MessageFlow/rows/ZVConversationCells.h"
#include "MessageFlow/rows/cells/ZVMessageCell.h"
#include "MessageFlow/views/ZVBaseMessageView.h"
#include "ZelvoKit/model/ConversationWriters.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/ZVMessageArray.h"
#include "ZelvoKit/model/ZVMessageQueue.h"
#include "platform/foundation/Application.h"
#include "platform/ui/animation/AnimationDriver.h"
#include "platform/ui/controllers/WindowControllers.h"
#include "platform/ui/controllers/navigation/BarButtonItem.h"
#include "platform/ui/controllers/navigation/NavigationBar.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/standins/input/FakeKeyboard.h"
#include "platform/ui/standins/input/Keyboard.h"
#include "platform/ui/standins/input/Pasteboard.h"
#include "platform/ui/text/AttributedText.h"
#include "toolkit/alerts/ZVActionMenu.h"
#include "toolkit/alerts/ZVAlertViewManager.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/tables/ZVTableView.h"
#include "toolkit/tables/ZVTextView.h"
#include "toolkit/widgets/ZVSearchBar.h"

#include <gtest/gtest.h>

namespace sidetest {
namespace {

class MessageBoard : public SidePagesTest {
protected:
    void SetUp() override {
        SidePagesTest::SetUp();
        applyConversation({{u"can_post"_s, true}});
    }
    void TearDown() override {
        board.reset();
        SidePagesTest::TearDown();
    }
    void openPins() {
        board = ZVMessageBoardViewController::make(
            conversation(), 2, [](const std::weak_ptr<ZVMessageBoard>& shown) {
                return std::make_unique<ZVPinsViewController>(shown);
            });
        show(*board);
    }
    void openTasks() {
        board = ZVMessageBoardViewController::make(
            conversation(), 4, [](const std::weak_ptr<ZVMessageBoard>& shown) {
                return std::make_unique<ZVTasksViewController>(shown);
            });
        show(*board);
    }
    bool hasButton(const std::shared_ptr<platform::BarButtonItem>& button) {
        const auto& items = board->navigationItem().rightBarButtonItems();
        return std::find(items.begin(), items.end(), button) != items.end();
    }
    std::vector<std::int64_t> listed() const {
        std::vector<std::int64_t> numbers;
        if (const auto messages = board->cells()->messages()) {
            for (const auto& message : *messages) {
                numbers.push_back(message->messageNr());
            }
        }
        return numbers;
    }
    void search(const QString& text) {
        board->searchBar()->setText(text);
        board->searchBarTextDidChange(board->searchBar()->dummySearchBar(), text);
    }

    std::shared_ptr<ZVMessageBoardViewController> board;
};

// "new" shows with a message and the right to post (an empty board has its link instead), "Edit"
// with three or more.
TEST_F(MessageBoard, TheButtonsFollowTheListedMessages) {
    struct Case {
        int pins;
        bool canPost;
        bool newButton;
        bool reorderButton;
    };
    const Case cases[] = {
        {0, true, false, false},
        {2, true, true, false},
        {3, true, true, true},
        {3, false, false, true},
    };
    int nr = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pins << " pins, may post: " << c.canPost);
        applyConversation({{u"can_post"_s, c.canPost}});
        while (nr < c.pins) {
            ++nr;
            pin(nr, u"Pin %1"_s.arg(nr), 100.0 * nr);
        }
        openPins();
        ASSERT_EQ(listed().size(), std::size_t(c.pins));
        EXPECT_EQ(hasButton(board->newButton()), c.newButton);
        EXPECT_EQ(hasButton(board->reorderButton()), c.reorderButton);
        board.reset();
    }
    // Losing the right to post takes "new" away at once.
    applyConversation({{u"can_post"_s, true}});
    openPins();
    ASSERT_TRUE(hasButton(board->newButton()));
    applyConversation({{u"can_post"_s, false}});
    ASSERT_TRUE(settle([&] { return !hasButton(board->newButton()); }));
    EXPECT_TRUE(board->cells()->createNewText().isEmpty());
}

// As first shown in a phone's window (the rows made before the page had a view), then the window
// resized wide, to a phone's narrowest and back to a tablet's width: the rows are measured for the
// width they now have, so no text is cut and no line is left blank.
TEST_F(MessageBoard, ResizedRowsAreMeasuredAtTheNewWidth) {
    for (int nr = 1; nr <= 4; ++nr) {
        pin(nr, u"Pin %1: bring the signed forms and the keys to the front desk"_s.arg(nr),
            100.0 * nr);
    }
    openPins();
    // The board as the window's page, so that the window's size reaches it as the user's does.
    root->removeFromSuperview();
    window->setRootViewController(board);
    for (const QSizeF size : {QSizeF(kPhoneWidth, kPhoneHeight), QSizeF(1400, 900),
                              QSizeF(320, 480), QSizeF(768, 1024)}) {
        SCOPED_TRACE(QString(u"%1 x %2"_s.arg(size.width()).arg(size.height())).toStdString());
        platform::resizeWindow(*window, size);
        window->updateNow();
        const auto& table = board->table();
        ASSERT_EQ(table->bounds().width(), size.width());
        int checked = 0;
        for (const auto& visible : table->visibleCells()) {
            const auto cell = std::dynamic_pointer_cast<ZVMessageCell>(visible);
            const auto view =
                cell ? std::dynamic_pointer_cast<ZVBaseMessageView>(cell->messageView()) : nullptr;
            const auto path = cell ? table->indexPathForCell(*cell) : std::nullopt;
            if (!view || !path) {
                continue;
            }
            SCOPED_TRACE(cell->messageNumber());
            EXPECT_EQ(cell->frame().height(), board->cells()->heightForRowAtIndex(path->row));
            EXPECT_EQ(view->text()->truncationState(), ZVRichText::kAllFits);
            EXPECT_LE(view->frame().right(), table->bounds().width());
            ++checked;
        }
        EXPECT_EQ(checked, 4);
    }
}

// A search lists the matches, highlighted; emptying it lists the board again without highlights;
// entering reorder mode empties a search first.
TEST_F(MessageBoard, SearchingReplacesTheListAndRestoresIt) {
    const auto launch = pin(1, u"Plan the launch"_s, 300);
    pin(2, u"Book rooms"_s, 200);
    const auto dinner = pin(3, u"Plan dinner"_s, 100);
    openPins();
    ASSERT_EQ(listed(), (std::vector<std::int64_t>{1, 2, 3}));

    search(u"plan"_s);
    EXPECT_EQ(listed(), (std::vector<std::int64_t>{1, 3}));
    EXPECT_TRUE(model(launch)->isShowingMatch());
    EXPECT_TRUE(board->searchBarShown());

    search(QString());
    EXPECT_EQ(listed(), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_FALSE(board->searchMessages());
    EXPECT_FALSE(model(launch)->isShowingMatch());
    EXPECT_FALSE(model(dinner)->isShowingMatch());

    search(u"book"_s);
    board->startReorder();
    EXPECT_TRUE(board->searchText().isEmpty());
    EXPECT_EQ(listed(), (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_TRUE(board->table()->isEditing());
    EXPECT_FALSE(board->navigationItem().leftBarButtonItem());
    const auto& done = board->navigationItem().rightBarButtonItems();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(done.front()->title(), u"Done"_s);
}

// A pin dragged between two others takes the mean of their weights, and the service hears it.
TEST_F(MessageBoard, ADraggedPinTakesTheMeanWeight) {
    pin(1, u"Top"_s, 300);
    pin(2, u"Middle"_s, 200);
    const auto bottom = pin(3, u"Bottom"_s, 100);
    openPins();
    board->startReorder();
    auto table = board->table();
    table->dataSource()->tableViewMoveRowAtIndexPath(*table, {0, 2}, {0, 1});
    EXPECT_DOUBLE_EQ(bottom->pinWeight().value_or(0), 250);
    const QString path = u"message/store/"_s + displaytest::kConversationId;
    ASSERT_TRUE(waitForAnswered(path));
    EXPECT_DOUBLE_EQ(emulator.requests(path).front().body.value(u"pin_weight"_s).toDouble(), 250);
}

// A new pin is written in a strip in the pin colour, a new task in white; "Done" on a blank new
// message posts nothing, on written words posts them with the board's modifier.
TEST_F(MessageBoard, ANewMessageIsPostedOnlyWithContent) {
    pin(1, u"Old pin"_s, 100);
    openTasks();
    board->createNew();
    ASSERT_TRUE(board->editor());
    EXPECT_EQ(board->editor()->backgroundColor(), QColor(Qt::white));
    board->cancelEdit();
    board.reset();

    openPins();
    board->createNew();
    const auto editor = board->editor();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->backgroundColor(), platform::resolveColor(ZVColors::pin()));
    EXPECT_EQ(editor->frame().height(), ZVMessageBoardViewController::kNewEditorHeight);
    EXPECT_TRUE(board->isEditing());

    const auto queue = conversation()->messageQueue();
    editor->textView()->setText(u"  \n "_s);
    board->commitEdit();
    EXPECT_FALSE(board->isEditing());
    EXPECT_FALSE(board->editor());
    EXPECT_EQ(queue->messages().count(), 0);
    // The editor shrinks away and goes.
    scheduler().advance(ZVMessageBoardViewController::kEditorCloseDuration +
                        platform::AnimationDriver::kFrameInterval);
    EXPECT_EQ(editor->superview(), nullptr);

    board->createNew();
    board->editor()->textView()->setText(u"Order cake"_s);
    board->commitEdit();
    ASSERT_EQ(queue->messages().count(), 1);
    const auto posted = queue->messages()[0];
    EXPECT_TRUE(posted->isPinned());
}

// The editor of a new pin, used as the user uses it: the "new" button, a long paste through the
// keys (a file, as in the composer), "@" offering the other members, the file button's menu; two
// quick taps on "Done" post the pin with its file once.
TEST_F(MessageBoard, ANewPinIsWrittenWithTheComposersAids) {
    pin(1, u"Old pin"_s, 100);
    // The service knows the conversation as the stream brought it, so that it takes the pin and
    // its loads keep the members "@" offers.
    emulator.seedConversation(
        {{u"conversation_id"_s, displaytest::kConversationId},
         {u"members"_s, QJsonArray{self, displaytest::kFox, displaytest::kOwl}},
         {u"last_message_nr"_s, 100},
         {u"read_message_nr"_s, 100}},
        self);
    const auto keyboard = platform::Keyboard::shared();
    platform::Keyboard::setShared(std::make_shared<platform::FakeKeyboard>());
    board = ZVMessageBoardViewController::make(
        conversation(), 2, [](const std::weak_ptr<ZVMessageBoard>& shown) {
            return std::make_unique<ZVPinsViewController>(shown);
        });
    const auto navigation = std::make_shared<platform::NavigationController>(board);
    window = platform::Window::make();
    window->setRootViewController(navigation);
    ZVAlertViewManager::alertViewManager().setKeyWindow(window);
    window->updateNow();
    const auto tap = [&](QPointF at) {
        window->updateNow();
        window->sendTouch(1, platform::TouchPhase::Began, at);
        window->sendTouch(1, platform::TouchPhase::Ended, at);
    };
    // Where the bar draws the item, in the window.
    const auto itemPoint = [&](const std::function<bool(const platform::BarButtonItem&)>& which) {
        window->updateNow();
        auto& bar = navigation->navigationBar();
        for (const auto& [item, frame] : bar.itemFrames()) {
            if (item && which(*item)) {
                return bar.convertPointTo(frame.center(), nullptr);
            }
        }
        ADD_FAILURE() << "no such bar item";
        return QPointF(-1, -1);
    };
    tap(itemPoint([&](const auto& item) { return &item == board->newButton().get(); }));
    const auto editor = board->editor();
    ASSERT_TRUE(editor);
    ASSERT_TRUE(editor->textView()->isFirstResponder());
    scheduler().advance(1);

    platform::Pasteboard::general()->setString(QString(5000, u'p'));
    window->sendKey({Qt::Key_V, Qt::ControlModifier, QString()});
    EXPECT_EQ(editor->text(), QString());
    ASSERT_EQ(editor->files().size(), 1u);
    EXPECT_EQ(editor->files()[0]->fileName(), ZVFlatMessageEditor::kCopiedTextName);
    EXPECT_EQ(editor->files()[0]->conversationId(), displaytest::kConversationId);

    for (const QChar c : u"Cake @"_s) {
        window->sendKey({0, Qt::NoModifier, QString(c)});
    }
    scheduler().advance(ZVFlatMessageEditor::kSuggestionDelay * 2);
    ASSERT_TRUE(editor->autoCompletePicker()->tableView());
    EXPECT_EQ(editor->autoCompletePicker()->items().size(), 2);

    tap(editor->fileButton()->convertPointTo(editor->fileButton()->bounds().center(), nullptr));
    const auto menu = std::dynamic_pointer_cast<ZVActionMenu>(
        ZVAlertViewManager::alertViewManager().currentAlertView());
    ASSERT_TRUE(menu);
    menu->hide();
    ZVAlertViewManager::alertViewManager().setCurrentAlertView(nullptr);

    const QPointF done = itemPoint([](const auto& item) { return item.title() == u"Done"_s; });
    tap(done);
    tap(done);
    EXPECT_FALSE(board->isEditing() && board->editor() == editor);
    // One pin goes to the send queue, with the pasted text as its file.
    const auto queue = conversation()->messageQueue();
    ASSERT_EQ(queue->messages().count(), 1);
    const auto posted = queue->messages()[0];
    EXPECT_TRUE(posted->isPinned());
    EXPECT_TRUE(posted->message().startsWith(u"<msg>Cake @<file key="_s));
    const auto files = model(posted)->files();
    ASSERT_TRUE(files);
    EXPECT_EQ(files->size(), 1u);
    // At the service: one store of the pin, its file with it.
    const QString path = u"message/store/"_s + displaytest::kConversationId;
    ASSERT_TRUE(waitWithClock([&] { return queue->messages().count() == 0; }));
    EXPECT_EQ(emulator.requestCount(path), 1);
    const QJsonObject body = emulator.requests(path).front().body;
    EXPECT_EQ(body.value(u"attachments"_s).toArray().size(), 1);
    EXPECT_TRUE(body.value(u"tags"_s).toArray().contains(u"pin"_s));
    platform::Keyboard::setShared(keyboard);
}

// An existing message opens at its row, at least 80 points high, and the user is seen editing it
// until the editor closes; a message the user may not edit opens nothing.
TEST_F(MessageBoard, EditingOpensAtTheRow) {
    const auto mine = pin(1, u"Short"_s, 200);
    const auto theirs = message(2, u"text"_s, u"<msg>Theirs</msg>"_s,
                                {{u"tags"_s, QJsonArray{u"pin"_s}}, {u"pin_weight"_s, 100.0}});
    openPins();
    ASSERT_EQ(listed(), (std::vector<std::int64_t>{1, 2}));
    const QRectF row = board->cells()->visibleRectForMessageNr(1);

    board->editMessage(theirs);
    EXPECT_FALSE(board->editor());
    board->editMessage(nullptr);
    EXPECT_FALSE(board->editor());

    board->editMessage(mine);
    ASSERT_TRUE(board->editor());
    EXPECT_EQ(board->editor()->frame().top(), row.top());
    EXPECT_GE(board->editor()->frame().height(),
              ZVMessageBoardViewController::kMinimumEditorHeight);
    const auto writers = conversation()->writers();
    EXPECT_TRUE(writers->isWriting());
    EXPECT_EQ(writers->editMessageNr(), 1);

    board->editor()->textView()->setText(u"Longer now"_s);
    board->commitEdit();
    EXPECT_FALSE(writers->isWriting());
    EXPECT_EQ(mine->message(), u"<msg>Longer now</msg>"_s);
}

// Focusing a pin highlights and expands it and scrolls it to 50 points below the top.
TEST_F(MessageBoard, FocusShowsThePinExpanded) {
    const QString longText =
        u"The long plan goes on with every detail of the evening. "_s.repeated(30);
    for (int nr = 1; nr <= 30; ++nr) {
        pin(nr, nr == 25 ? longText : u"Pin %1"_s.arg(nr), 1000.0 - nr);
    }
    openPins();
    const auto hit = conversation()->messageByNumber(25);
    ASSERT_TRUE(hit);
    ASSERT_TRUE(model(hit)->expandable());
    ASSERT_FALSE(model(hit)->expanded());

    board->focusMessage(25);
    window->updateNow();
    EXPECT_TRUE(model(hit)->expanded());
    const auto row = board->cells()->indexPathForMessage(25);
    ASSERT_TRUE(row);
    const qreal top = board->table()->rectForRowAtIndexPath(*row).top();
    EXPECT_DOUBLE_EQ(board->table()->contentOffset().y(),
                     top - ZVMessageBoardViewController::kFocusDistance);
    EXPECT_TRUE(board->cells()->cellByMessageNr(25));

    // A number the board does not hold moves nothing.
    const QPointF before = board->table()->contentOffset();
    board->focusMessage(77);
    EXPECT_EQ(board->table()->contentOffset(), before);
}

// Tapping the task archive's header (number 0) opens the archive, loading it when the device
// holds none, and the task page then folds it open.
TEST_F(MessageBoard, TheArchiveHeaderLoadsTheArchive) {
    applyConversation({{u"can_post"_s, true}, {u"has_task_archive"_s, true}});
    ownMessage(1, u"Order cake"_s, {{u"tags"_s, QJsonArray{u"is_todo"_s}}});
    openTasks();
    const auto rows = listed();
    const auto headerRow = std::find(rows.begin(), rows.end(), 0) - rows.begin();
    ASSERT_LT(headerRow, qsizetype(rows.size()));
    const auto header = conversation()->taskArchiveHeader();
    ASSERT_TRUE(header);
    ASSERT_FALSE(model(header)->expanded());

    board->tableViewDidSelectRowAtIndexPath(*board->table(), {0, int(headerRow)});
    EXPECT_TRUE(conversation()->isLoading());
    EXPECT_TRUE(model(header)->expanded());
    const QString path = u"conversation/sync/"_s + displaytest::kConversationId;
    ASSERT_TRUE(settle([&] {
        for (const auto& request : emulator.requests(path)) {
            if (request.body.value(u"mk_direction"_s).toString() == u"ic_tasks"_s) {
                return true;
            }
        }
        return false;
    }));
}

// With the keyboard up the editor fills the page above it on a phone, and the whole page on a
// tablet; with the keyboard gone, the whole page.
TEST_F(MessageBoard, TheEditorRidesOnTheKeyboard) {
    pin(1, u"Old pin"_s, 100);
    for (const bool tablet : {false, true}) {
        SCOPED_TRACE(tablet ? "tablet" : "phone");
        platform::Application::shared().setUserInterfaceIdiom(
            tablet ? platform::UserInterfaceIdiom::Pad : platform::UserInterfaceIdiom::Phone);
        openPins();
        board->createNew();
        const auto editor = board->editor();
        ASSERT_TRUE(editor);
        constexpr qreal kKeyboard = 260;
        const QRectF bounds = board->view()->bounds();
        const platform::Notification shown{
            QString(platform::Keyboard::WillShowNotification),
            nullptr,
            {},
            {{QString(platform::Keyboard::FrameEndUserInfoKey),
              QRectF(0, bounds.height() - kKeyboard, bounds.width(), kKeyboard)}}};
        board->keyboardWillShow(shown);
        scheduler().advance(1.0);
        EXPECT_EQ(editor->frame(),
                  QRectF(0, 0, bounds.width(), bounds.height() - (tablet ? 0 : kKeyboard)));
        EXPECT_EQ(editor->alpha(), 1);
        board->keyboardWillHide(platform::Notification{
            QString(platform::Keyboard::WillHideNotification), nullptr, {}, {}});
        EXPECT_EQ(editor->frame(), bounds);
        board->cancelEdit();
        board.reset();
    }
}

// The rows show file previews unless the account turned inline images off, and follow the switch.
TEST_F(MessageBoard, FilePreviewsFollowTheClientFlag) {
    pin(1, u"Pin"_s, 100);
    openPins();
    EXPECT_TRUE(board->cells()->showFilePreviews());
    session_->profile()->setClientFlag(QString(ZVUserProfile::NoInlineImagesFlag), true);
    ASSERT_TRUE(settle([&] { return !board->cells()->showFilePreviews(); }));
    session_->profile()->setClientFlag(QString(ZVUserProfile::NoInlineImagesFlag), false);
    ASSERT_TRUE(settle([&] { return board->cells()->showFilePreviews(); }));
}

}  // namespace
}  // namespace sidetest
