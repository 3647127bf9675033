#include "tests/ZelvoKit/model/RepositoryTestSupport.h"
#include "tests/app/ShellTestSupport.h"
#include "tests/platform/ui/RealWindowSupport.h"
#include "tests/toolkit/screens/FakeCoordinator.h"

#include "MessageEditor/StartUp.h"
#include "MessageEditor/ZVFlatMessageEditor.h"
#include "MessageEditor/ZVMessageEditor.h"
#include "MessageEditor/ZVPendingFilesView.h"
#include "MessageFlow/rows/ZVConversationCells.h"
#include "MessageFlow/rows/cells/ZVMessageCell.h"
#include "MessageFlow/screen/ZVConversationComposer.h"
#include "MessageFlow/screen/ZVConversationScreenActions.h"
#include "MessageFlow/screen/ZVConversationViewController.h"
#include "MessageFlow/screen/actions/ZVConversationMessageActions.h"
#include "MessageFlow/views/ZVMessageView.h"
#include "ZelvoKit/ZelvoApi/api/ZVApiRequest.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/ConversationWriters.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/model/ZVMessageArray.h"
#include "files/views/ZVFileView.h"
#include "platform/ui/controllers/navigation/BarButtonItem.h"
#include "platform/ui/controllers/navigation/NavigationBar.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/gesture/LongPressGestureRecognizer.h"
#include "platform/ui/host/WindowHost.h"
#include "platform/ui/standins/OverlayEditMenu.h"
#include "platform/ui/standins/WebView.h"
#include "platform/ui/standins/input/FakeKeyboard.h"
#include "platform/ui/standins/input/MemoryPasteboard.h"
#include "platform/ui/view/Window.h"
#include "toolkit/alerts/ZVActionMenu.h"
#include "toolkit/alerts/ZVAlertButton.h"
#include "toolkit/alerts/ZVAlertViewManager.h"
#include "toolkit/richtext/ZVRichText.h"
#include "toolkit/richtext/email/ZVEmailPage.h"
#include "toolkit/richtext/email/ZVLocalizedMessage.h"
#include "toolkit/richtext/message/ZVRichMessageRepresentation.h"
#include "toolkit/screens/ZVScreenCoordinator.h"
#include "toolkit/tables/ZVTableView.h"
#include "toolkit/tables/ZVTextView.h"

#include <QtGui/qtestsupport_gui.h>
#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QPointingDevice>
#include <QtGui/QTouchEvent>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>

#include <gtest/gtest.h>

#include <map>
#include <set>

using namespace Qt::Literals::StringLiterals;

namespace {

using Actions = ZVConversationMessageActions;

const QString kActionsOtherId = u"8e7d6c5b-4a39-4281-9f0e-a1b2c3d4e5f6"_s;
// The editor's growing and shrinking is over, with room for the clock's rounding.
constexpr double kPastEditorAnimation = ZVConversationMessageActions::kEditorDuration + 0.1;

// A composer that keeps what it was asked to quote.
class ActionsComposer : public ZVConversationComposer {
public:
    qreal requestedHeight() const override { return 60; }
    void updateSubject() override {}
    void pasteMessage(const std::shared_ptr<ZVClipboardMessage>&, bool) override {}
    void quoteMessage(const std::shared_ptr<Message>& message, const QString& text) override {
        quoted.emplace_back(message, text);
    }
    bool focusComposer() override { return false; }
    bool resignComposer() override { return false; }
    bool composerHasFocus() const override { return false; }

    std::vector<std::pair<std::shared_ptr<Message>, QString>> quoted;
};

// Fox's conversation with another member at the loopback service, its messages page in a phone
// window with a phone's keyboard, and the message actions installed.
class MessageActions : public shelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ZVConversationComposer::setFactory([this](const auto&, const auto&) {
            auto composer = std::make_shared<ActionsComposer>();
            composer_ = composer;
            return composer;
        });
        keyboard_ = std::make_shared<platform::FakeKeyboard>();
        platform::Keyboard::setShared(keyboard_);
        Actions::install();
        launch();
        session_ = signIn(u"fox@example.com"_s);
        ASSERT_TRUE(session_);
        self_ = session_->sessionId();
        // Known to the service, so that what the page sends about it is taken.
        conversationId_ = emulator.addConversation(u"Harbour"_s, {self_, kActionsOtherId});
    }
    void TearDown() override {
        coordinator_.reset();
        if (screen_) {
            screen_->releaseObservers();
        }
        window_.reset();
        navigation_.reset();
        screen_.reset();
        conversation_.reset();
        session_.reset();
        // What start-up installed, for the tests that follow.
        ZVStartUpMessageEditor();
        ZVConversationMessageActions::install();
        platform::Keyboard::setShared(nullptr);
        ShellTest::TearDown();
    }

    QJsonObject messageRecord(std::int64_t nr, const QString& poster, const QString& body,
                              const QJsonObject& extra = {}) {
        QJsonObject record{{u"mk_rec_type"_s, u"message"_s},
                           {u"conversation_id"_s, conversationId_},
                           {u"message_nr"_s, qint64(nr)},
                           {u"account_id"_s, poster},
                           {u"mk_message_type"_s, u"text"_s},
                           {u"inbox_nr"_s, qint64(nr)},
                           {u"message"_s, body}};
        if (nr > 1) {
            record.insert(u"prev_message_nr"_s, qint64(nr - 1));
        }
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            record.insert(it.key(), it.value());
        }
        return record;
    }
    QJsonObject fileRecord(std::int64_t nr, const QString& key) {
        return {
            {u"mk_rec_type"_s, u"file"_s},      {u"conversation_id"_s, conversationId_},
            {u"message_nr"_s, qint64(nr)},      {u"attachment_id"_s, key},
            {u"file_name"_s, key + u".pdf"_s},  {u"file_url"_s, u"https://files.example/"_s + key},
            {u"file_sha256"_s, key + u"-sha"_s}};
    }
    // Messages 1..count, all read; `own` are the user's, `special` replace the plain ones.
    void seed(std::int64_t count, const std::set<std::int64_t>& own = {},
              const std::map<std::int64_t, QJsonObject>& special = {},
              const QList<QJsonObject>& files = {}) {
        zvemu::Fixture fixture;
        fixture.ownerId = self_;
        fixture.conversations = {QJsonObject{{u"mk_rec_type"_s, u"conv"_s},
                                             {u"conversation_id"_s, conversationId_},
                                             {u"topic"_s, u"Harbour"_s},
                                             {u"members"_s, QJsonArray{self_, kActionsOtherId}},
                                             {u"can_post"_s, true},
                                             {u"last_message_nr"_s, qint64(count)},
                                             {u"read_message_nr"_s, qint64(count)},
                                             {u"unread_count"_s, 0},
                                             {u"join_message_nr"_s, 1},
                                             {u"is_init"_s, true}}};
        for (std::int64_t nr = 1; nr <= count; ++nr) {
            const auto found = special.find(nr);
            fixture.messages.push_back(
                found != special.end()
                    ? found->second
                    : messageRecord(nr, own.contains(nr) ? self_ : kActionsOtherId,
                                    u"<msg>Message %1 on the harbour.</msg>"_s.arg(nr)));
        }
        service.seed(self_, fixture);
        if (!files.isEmpty()) {
            emulator.appendEvents(self_, files);
        }
        ASSERT_TRUE(waitForStreamEnd(session_));
        conversation_ = session_->conversationFromId(conversationId_);
        ASSERT_TRUE(conversation_);
    }
    void open() {
        screen_ = ZVConversationViewController::make(conversation_, 0);
        navigation_ = std::make_shared<platform::NavigationController>(screen_);
        window_ = platform::Window::make();
        window_->setRootViewController(navigation_);
        window_->updateNow();
        settle();
        ASSERT_TRUE(scheduler().runUntil([&] { return !conversation_->isLoading(); }));
        settle();
    }
    // Every answer the opening asked for is in (a contact's, say): a row made again under a
    // finger would end its press.
    bool answersIn() {
        return scheduler().runUntil([] {
            const auto& pending = ZVApi::api().pendingRequests();
            return ZVApi::api().queuedRequests().empty() &&
                   std::all_of(pending.begin(), pending.end(), [](const auto& request) {
                       return request->tag() == ZVApiRequest::TagLongPoll;
                   });
        });
    }
    // Holds `row`'s message as a finger does: the option titled `title` of the card that opens.
    std::shared_ptr<ZVAlertButton> holdForOption(const ZVMessageCell& row, const QString& title) {
        const auto& message = *row.messageView();
        const QPointF at = message.convertPointTo(message.bounds().center(), nullptr);
        window_->sendTouch(1, platform::TouchPhase::Began, at);
        scheduler().advance(platform::LongPressGestureRecognizer::kDefaultMinimumPressDuration +
                            0.01);
        window_->sendTouch(1, platform::TouchPhase::Ended, at);
        settle();
        const auto menu = std::dynamic_pointer_cast<ZVActionMenu>(
            ZVAlertViewManager::alertViewManager().currentAlertView());
        if (!menu) {
            return nullptr;
        }
        for (const auto& action : menu->actions()) {
            if (action->title() == title) {
                return action;
            }
        }
        return nullptr;
    }
    // A finger's tap on `view` where it shows now.
    void tapAt(const platform::View& view) {
        window_->updateNow();
        const QPointF at = view.convertPointTo(view.bounds().center(), nullptr);
        window_->sendTouch(1, platform::TouchPhase::Began, at);
        window_->sendTouch(1, platform::TouchPhase::Ended, at);
    }
    // The screen opened as the page the coordinator shows, which the message menu acts on, its
    // cards shown in its window.
    void openAsThePage() {
        open();
        coordinator_ = FakeCoordinator::install();
        coordinator_->page = screen_;
        ZVAlertViewManager::alertViewManager().setKeyWindow(window_);
    }
    void settle(double seconds = 0.5) {
        scheduler().advance(seconds);
        window_->updateNow();
    }
    std::shared_ptr<Message> messageNr(std::int64_t nr) const {
        return conversation_->messages()->messageByNr(nr);
    }
    std::shared_ptr<ZVFlatMessageEditor> editor() const { return Actions::editor(*screen_); }
    QRectF viewLessKeyboard(qreal keyboard) const {
        const QRectF bounds = screen_->view()->bounds();
        return {0, 0, bounds.width(), bounds.height() - keyboard};
    }
    QRectF stripAboveTable() const {
        const QRectF table = screen_->table()->frame();
        return {table.left(), table.top() - ZVConversationCells::kOffscreenStripHeight,
                table.width(), ZVConversationCells::kOffscreenStripHeight};
    }
    int editorsInView() const {
        int count = 0;
        for (const auto& view : screen_->view()->subviews()) {
            count += std::dynamic_pointer_cast<ZVFlatMessageEditor>(view) != nullptr;
        }
        return count;
    }
    QString activityPath() const { return u"conversation/show_activity/"_s + conversationId_; }
    // Turns of the clock, each letting the network answer, until `done`: queued requests leave
    // on the session's next turn.
    bool turnUntil(const std::function<bool()>& done) {
        constexpr int kTurns = 100;
        constexpr int kTurnWaitMs = 100;
        const bool reached = modeltest::stepClockUntil(
            done, ZVConversationViewController::kDeferral, kTurns, kTurnWaitMs);
        window_->updateNow();
        return reached;
    }
    // Waits until the service has heard the activity report `writing` about `nr`.
    bool heardActivity(bool writing, std::int64_t nr) {
        return turnUntil([&] {
            const auto request = emulator.lastRequest(activityPath());
            return request && request->body.value(u"is_writing"_s).toBool() == writing &&
                   request->body.value(u"message_nr"_s).toInteger() == nr;
        });
    }
    // Where the view shows now, mid-animation.
    static QRectF presented(platform::View& view) {
        const QSizeF size = view.layer().presentationBounds().size();
        const QPointF centre = view.layer().presentationPosition();
        return {centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(),
                size.height()};
    }
    // The y of `rect` of `view` from the top of what the table shows.
    qreal onScreen(const platform::View& view, const QRectF& rect) const {
        const auto& table = screen_->table();
        return view.convertRectTo(rect, table->superview()).top() - table->frame().top();
    }
    template <class T>
    static void collect(const std::shared_ptr<platform::View>& view,
                        std::vector<std::shared_ptr<T>>& found) {
        if (auto match = std::dynamic_pointer_cast<T>(view)) {
            found.push_back(match);
        }
        for (const auto& child : view->subviews()) {
            collect(child, found);
        }
    }

    std::shared_ptr<ZVRepositorySession> session_;
    QString self_;
    QString conversationId_;
    std::shared_ptr<Conversation> conversation_;
    std::shared_ptr<ZVConversationViewController> screen_;
    std::shared_ptr<platform::NavigationController> navigation_;
    std::shared_ptr<platform::Window> window_;
    std::weak_ptr<ActionsComposer> composer_;
    std::shared_ptr<platform::FakeKeyboard> keyboard_;
    std::shared_ptr<FakeCoordinator> coordinator_;
};

// The up arrow reaches only the newest of the user's own messages: when that one may not be
// edited, nothing opens, even with an older own message that could be.
TEST_F(MessageActions, EditLastTakesOnlyTheNewestOwnMessage) {
    seed(6, {2, 4});
    open();
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> undo;
        std::int64_t edited;
    };
    const std::vector<Case> cases{
        {"newest own editable, others' newer", [] {}, [] {}, 4},
        {"newest own held by another member, an older one free",
         [&] {
             conversation_->writers()->updateActivityBy(kActionsOtherId, true, 4);
             ASSERT_TRUE(messageNr(2)->canEdit());
         },
         [&] { conversation_->writers()->updateActivityBy(kActionsOtherId, false, 0); }, 0},
        {"posting not allowed", [&] { conversation_->setCanPost(false); },
         [&] { conversation_->setCanPost(true); }, 0},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        test.arrange();
        EXPECT_EQ(messageNr(4)->canEdit(), test.edited == 4);
        // The composer's up arrow, with nothing typed.
        composer_.lock()->onEditMessage()();
        const auto open = editor();
        EXPECT_EQ(open ? open->message()->messageNr() : 0, test.edited);
        if (open) {
            screen_->cancelEdit();
            settle();
        }
        test.undo();
    }
}

// A message that has no row on screen is edited from the strip just above the table, and the
// editor shrinks back there; the others hear that the message is being edited, then that it no
// longer is. Cancelling stores nothing, and a second edit meanwhile opens no second editor.
TEST_F(MessageActions, AnOffScreenMessageEditsFromTheStripAboveTheTable) {
    seed(40, {1, 40});
    open();
    ASSERT_FALSE(screen_->cells()->cellByMessageNr(1));
    const int stores = emulator.requestCount(u"message/store/"_s + conversationId_);

    screen_->editMessage(messageNr(1));
    const auto open = editor();
    ASSERT_TRUE(open);
    EXPECT_EQ(presented(*open), stripAboveTable());
    EXPECT_EQ(open->layer().presentationOpacity(), 0);
    EXPECT_TRUE(screen_->isEditing());
    EXPECT_TRUE(heardActivity(true, 1));

    settle(kPastEditorAnimation);
    EXPECT_EQ(presented(*open), viewLessKeyboard(keyboard_->height()));
    EXPECT_EQ(open->frame(), viewLessKeyboard(keyboard_->height()));
    EXPECT_EQ(open->alpha(), 1);

    screen_->editMessage(messageNr(40));
    EXPECT_EQ(editor(), open);
    EXPECT_EQ(editorsInView(), 1);

    // A file picked into the edit is the editor's alone, never the composer's, and goes with
    // the cancelled edit.
    auto picked = session_->repository()->createObjectOfClass<File>(QString(File::kEntityName));
    picked->setFileName(u"picked.png"_s);
    picked->setMessageNr(0);
    open->addFile(picked);
    EXPECT_EQ(picked->messageNr(), File::kEditorFileNr);
    EXPECT_TRUE(conversation_->pendingFiles().empty());

    screen_->cancelEdit();
    EXPECT_TRUE(picked->isDeleted());
    EXPECT_FALSE(editor());
    EXPECT_EQ(presented(*open), viewLessKeyboard(keyboard_->height()));
    EXPECT_TRUE(heardActivity(false, 1));
    settle(kPastEditorAnimation);
    EXPECT_EQ(open->frame(), stripAboveTable());
    EXPECT_EQ(open->alpha(), 0);
    EXPECT_FALSE(open->superview());
    EXPECT_EQ(editorsInView(), 0);
    EXPECT_EQ(emulator.requestCount(u"message/store/"_s + conversationId_), stores);
}

// A message on screen grows from its row; "Done" stores the edit and the editor shrinks back
// onto the row.
TEST_F(MessageActions, DoneStoresTheEditAndShrinksOntoTheRow) {
    seed(5, {5});
    open();
    const auto message = messageNr(5);
    const QRectF row = screen_->cells()->visibleRectForMessageNr(5);
    ASSERT_NE(row, stripAboveTable());

    screen_->editMessage(message);
    const auto open = editor();
    ASSERT_TRUE(open);
    EXPECT_EQ(presented(*open), row);
    // The text starts below the status bar's room, and follows it.
    EXPECT_EQ(open->textView()->textContainerInset().top,
              ZVScreenCoordinator::shared().statusViewContentInset());
    screen_->setTopInset(30);
    EXPECT_EQ(open->textView()->textContainerInset().top, 30);
    EXPECT_EQ(open->textView()->textContainerInset().bottom, 0);
    settle(kPastEditorAnimation);
    open->textView()->setText(u"Message 5, edited"_s);

    screen_->commitEdit();
    EXPECT_FALSE(screen_->isEditing());
    const QString store = u"message/store/"_s + conversationId_;
    ASSERT_TRUE(turnUntil([&] {
        const auto request = emulator.lastRequest(store);
        return request && request->body.value(u"message"_s).toString().contains(u"edited"_s);
    }));
    settle(kPastEditorAnimation);
    EXPECT_EQ(open->frame(), screen_->cells()->visibleRectForMessageNr(5));
    EXPECT_FALSE(open->superview());
}

// An edit goes whole or not at all, as the composer's Send: while the editor shows a file that
// can no longer go (its copy and its source gone), Done keeps the editor open with everything in
// it and opens the file's card, which says why; once the file is removed, Done lets the edit go.
TEST_F(MessageActions, DoneRefusesAnEditWithALostFileUntilItIsRemoved) {
    seed(5, {5});
    openAsThePage();
    const auto message = messageNr(5);
    screen_->editMessage(message);
    const auto open = editor();
    ASSERT_TRUE(open);
    settle(kPastEditorAnimation);
    open->textView()->setText(u"Message 5, with a file"_s);
    auto lost = session_->repository()->createObjectOfClass<File>(QString(File::kEntityName));
    lost->setFileName(u"gone.png"_s);
    lost->setMessageNr(0);
    open->addFile(lost);
    ASSERT_TRUE(lost->isLost());
    settle();

    // Where the bar draws it, in the window.
    const auto tapDone = [&] {
        window_->updateNow();
        auto& bar = navigation_->navigationBar();
        for (const auto& [item, frame] : bar.itemFrames()) {
            if (item && item->title() == u"Done"_s) {
                const QPointF at = bar.convertPointTo(frame.center(), nullptr);
                window_->sendTouch(1, platform::TouchPhase::Began, at);
                window_->sendTouch(1, platform::TouchPhase::Ended, at);
                return;
            }
        }
        ADD_FAILURE() << "no Done in the bar";
    };
    const QString store = u"message/store/"_s + conversationId_;
    tapDone();
    settle(kPastEditorAnimation);
    EXPECT_TRUE(screen_->isEditing());
    EXPECT_EQ(editor(), open);
    EXPECT_TRUE(open->superview());
    EXPECT_EQ(open->text(), u"Message 5, with a file"_s);
    EXPECT_EQ(open->files(), std::vector<std::shared_ptr<File>>{lost});
    EXPECT_EQ(message->uncommittedFields(), 0u) << "nothing written to the message";
    EXPECT_EQ(message->editState(), Message::EditState::None);

    const auto card = [] { return ZVAlertViewManager::alertViewManager().currentAlertView(); };
    ASSERT_TRUE(card()) << "Done says why";
    EXPECT_EQ(card()->pointAtView(), open->filesView()->fileViewByUrl(QString()));
    QStringList said;
    std::shared_ptr<platform::View> remove;
    for (const auto& view : card()->views()) {
        std::vector<std::shared_ptr<platform::Label>> labels;
        collect(view, labels);
        for (const auto& label : labels) {
            said << label->text();
        }
        if (const auto* button = dynamic_cast<ZVAlertButton*>(view.get());
            button && button->title() == u"Remove file"_s) {
            remove = view;
        }
    }
    EXPECT_TRUE(said.join(u'\n').contains(lost->failureReason())) << said.join(u'|').toStdString();
    ASSERT_TRUE(remove);
    tapAt(*remove);
    settle();
    EXPECT_TRUE(open->files().empty());
    EXPECT_TRUE(lost->isDeleted()) << "nothing else holds a file taken out of the edit";
    EXPECT_TRUE(screen_->isEditing());

    tapDone();
    EXPECT_FALSE(screen_->isEditing());
    ASSERT_TRUE(turnUntil([&] {
        const auto request = emulator.lastRequest(store);
        return request &&
               request->body.value(u"message"_s).toString() == u"Message 5, with a file"_s;
    }));
    settle(kPastEditorAnimation);
    EXPECT_FALSE(open->superview());
}

// The open editor fills the page above the keyboard, and the whole page once the keyboard goes.
// A keyboard that takes no room and was already up for the composer sends no notice: the editor
// grows all the same.
TEST_F(MessageActions, TheEditorFillsThePageAboveTheKeyboard) {
    seed(5, {5});
    open();
    struct Case {
        const char* name;
        qreal keyboard;
        bool alreadyUp;
    };
    const Case cases[] = {
        {"phone keyboard comes up", platform::FakeKeyboard::kDefaultHeight, false},
        {"hardware keyboard already up", 0, true},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        keyboard_->setHeight(test.keyboard);
        if (test.alreadyUp) {
            keyboard_->inputDidBegin({window_->bounds()});
            settle();
        }
        screen_->editMessage(messageNr(5));
        const auto open = editor();
        ASSERT_TRUE(open);
        settle(kPastEditorAnimation);
        EXPECT_EQ(presented(*open), viewLessKeyboard(test.keyboard));
        EXPECT_EQ(open->alpha(), 1);

        keyboard_->inputDidEnd();
        settle();
        EXPECT_EQ(open->frame(), screen_->view()->bounds());
        screen_->cancelEdit();
        settle();
    }
}

// Quoting hands the composer the message's text with its markup, without the message's own
// quotes; a selected part goes as it is.
TEST_F(MessageActions, QuotingHandsTheComposerTheTextWithoutItsQuotes) {
    seed(3, {},
         {{2, messageRecord(
                  2, kActionsOtherId,
                  uR"(<msg><q><ql zvp="&gt; ">older words</ql></q><br/>my reply</msg>)"_s)}});
    open();
    const auto composer = composer_.lock();
    ASSERT_TRUE(composer);
    const auto message = messageNr(2);
    screen_->quoteMessage(message);
    screen_->quoteMessage(message, u"rep"_s);
    ASSERT_EQ(composer->quoted.size(), 2u);
    EXPECT_EQ(composer->quoted[0].first, message);
    EXPECT_EQ(composer->quoted[0].second.trimmed(), u"my reply"_s);
    EXPECT_EQ(composer->quoted[1].second, u"rep"_s);
}

// "Quote" chosen on a held message fills the conversation's own composer and gives it the keys
// typed next, after the quote; Control+End brings the caret back there from anywhere in it.
TEST_F(MessageActions, KeysTypedAfterAQuoteFollowIt) {
    seed(3);
    // The conversation's own composer, not the recording one.
    ZVStartUpMessageEditor();
    openAsThePage();
    ASSERT_TRUE(answersIn());
    settle();
    const auto composer = std::dynamic_pointer_cast<ZVMessageEditor>(screen_->messageEditor());
    ASSERT_TRUE(composer);
    const auto row = screen_->cells()->cellByMessageNr(2);
    ASSERT_TRUE(row && row->messageView());
    const auto quote = holdForOption(*row, u"Quote"_s);
    ASSERT_TRUE(quote);
    tapAt(*quote);
    settle();
    const QString quoted = composer->text();
    ASSERT_TRUE(quoted.contains(u"Message 2 on the harbour."_s)) << quoted.toStdString();

    const auto typeKeys = [this](const QString& keys) {
        for (const QChar c : keys) {
            window_->sendKey({0, Qt::NoModifier, QString(c)});
        }
    };
    typeKeys(u"Agreed"_s);
    EXPECT_EQ(composer->text(), quoted + u"Agreed"_s);
    window_->sendKey({Qt::Key_Home, Qt::ControlModifier, QString()});
    EXPECT_EQ(composer->textView()->selectedRange(), (platform::TextRange{0, 0}));
    window_->sendKey({Qt::Key_End, Qt::ControlModifier, QString()});
    typeKeys(u"!"_s);
    EXPECT_EQ(composer->text(), quoted + u"Agreed!"_s);
}

// Selection starts in the row that shows the message, and nowhere when none does.
TEST_F(MessageActions, SelectionStartsOnlyInTheVisibleRow) {
    seed(40);
    open();
    const auto selecting = [&] {
        int count = 0;
        for (const auto& cell : screen_->table()->visibleCells()) {
            const auto row = std::dynamic_pointer_cast<ZVMessageCell>(cell);
            count += row && row->selecting();
        }
        return count;
    };
    screen_->selectMessage(messageNr(1));
    EXPECT_EQ(selecting(), 0);
    screen_->selectMessage(messageNr(40));
    ASSERT_EQ(selecting(), 1);
    EXPECT_TRUE(screen_->cells()->cellByMessageNr(40)->selecting());
}

// The message menu's "Select", tapped where it is drawn after a long press on the row, starts
// selection in that row; the user narrows it by keys and "Quote" in the edit menu quotes only the
// words chosen.
TEST_F(MessageActions, SelectInTheMenuLetsAPartBeQuoted) {
    seed(5);
    openAsThePage();
    ASSERT_TRUE(answersIn());
    settle();
    const auto row = screen_->cells()->cellByMessageNr(5);
    ASSERT_TRUE(row && row->messageView());
    const auto select = holdForOption(*row, u"Select"_s);
    ASSERT_TRUE(select);
    tapAt(*select);
    settle();
    ASSERT_TRUE(row->selecting());
    const auto copy = screen_->table()->selectionView();
    ASSERT_TRUE(copy);
    const QString whole = copy->text();
    ASSERT_TRUE(whole.endsWith(u"harbour."_s));

    // The end of the text, then eight characters back with Shift.
    window_->sendKey({Qt::Key_End, Qt::ControlModifier, QString()});
    for (int i = 0; i < 8; ++i) {
        window_->sendKey({Qt::Key_Left, Qt::ShiftModifier, QString()});
    }
    ASSERT_EQ(copy->selectedRange().length, 8);
    const auto edit =
        std::dynamic_pointer_cast<platform::OverlayEditMenu>(platform::EditMenu::shared());
    ASSERT_TRUE(edit);
    edit->setMenuVisible(true);
    window_->updateNow();
    ASSERT_TRUE(edit->bar());
    // "Quote" in the edit menu the selection shows.
    int quote = -1;
    for (int i = 0; i < int(edit->shownItems().size()); ++i) {
        if (edit->shownItems()[i].title == u"Quote"_s) {
            quote = i;
        }
    }
    ASSERT_GE(quote, 0);
    ASSERT_TRUE(edit->chooseItem(quote));
    const auto composer = composer_.lock();
    ASSERT_TRUE(composer);
    ASSERT_EQ(composer->quoted.size(), 1u);
    EXPECT_EQ(composer->quoted[0].first, messageNr(5));
    EXPECT_EQ(composer->quoted[0].second, u"harbour."_s);
    ZVAlertViewManager::alertViewManager().setCurrentAlertView(nullptr);
}

// A held row whose card fits neither above nor below it scrolls the list while the card shows,
// and back once it goes: the edit menu that "Select" shows then moves with the selected text
// instead of staying over it, where a right-click on a selected word would land on the menu.
TEST_F(MessageActions, SelectsEditMenuMovesWithTheTextAsTheListScrollsBack) {
    // The newest message some fifteen lines long, so that its card fits neither above nor below.
    QStringList sentences;
    for (int i = 1; i <= 15; ++i) {
        sentences << u"Sentence %1 of the long note.\n"_s.arg(i);
    }
    seed(20, {},
         {{20, messageRecord(20, kActionsOtherId, u"<msg>%1</msg>"_s.arg(sentences.join(u""_s)))}});
    openAsThePage();
    ASSERT_TRUE(answersIn());
    settle();
    const auto table = screen_->table();
    const auto held = screen_->cells()->cellByMessageNr(20);
    ASSERT_TRUE(held && held->messageView());
    const qreal before = table->contentOffset().y();
    const auto select = holdForOption(*held, u"Select"_s);
    ASSERT_TRUE(select);
    ASSERT_NE(table->contentOffset().y(), before) << "the card made room by scrolling";
    tapAt(*select);
    settle(1);
    EXPECT_EQ(table->contentOffset().y(), before);
    const auto copy = table->selectionView();
    ASSERT_TRUE(copy);
    const auto edit =
        std::dynamic_pointer_cast<platform::OverlayEditMenu>(platform::EditMenu::shared());
    ASSERT_TRUE(edit && edit->bar());
    EXPECT_FALSE(edit->bar()->frame().intersects(copy->convertRectTo(copy->bounds(), nullptr)));
    edit->setMenuVisible(false);
    ZVAlertViewManager::alertViewManager().setCurrentAlertView(nullptr);
}

// At the list's bottom, the row above the newest is pinned, then unpinned, through its card
// ("..." and then the option, each tapped where drawn): the row grows into its pin box and back to
// the row it was, and the list stays at its bottom, the newest row whole above the composer. The
// unpinned row is as before: not marked edited once the service has the change, and with no
// "SHOW LESS" left under it.
TEST_F(MessageActions, PinningAndUnpinningARowAtTheBottomKeepsTheNewestAboveTheComposer) {
    seed(20);
    openAsThePage();
    ASSERT_TRUE(answersIn());
    settle();
    const auto table = screen_->table();
    ASSERT_NEAR(table->contentOffset().y(), table->bottomScrollPos(), 1);
    const auto first = screen_->cells()->cellByMessageNr(19);
    ASSERT_TRUE(first && first->messageView());
    const qreal unpinned = first->frame().height();
    const struct {
        const char* name;
        QString option;
        bool pinned;
    } steps[] = {
        {"pinned", u"Pin message"_s, true},
        {"unpinned", u"Unpin message"_s, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const auto held = screen_->cells()->cellByMessageNr(19);
        ASSERT_TRUE(held && held->messageView());
        const auto option = holdForOption(*held, step.option);
        ASSERT_TRUE(option);
        const auto menu = std::dynamic_pointer_cast<ZVActionMenu>(
            ZVAlertViewManager::alertViewManager().currentAlertView());
        ASSERT_TRUE(menu && menu->separator());
        tapAt(*menu->separator());
        settle();
        tapAt(*option);
        settle(1);
        ASSERT_EQ(messageNr(19)->isPinned(), step.pinned);
        // The service's answer, and the stream's record of the change, are in.
        ASSERT_TRUE(answersIn());
        ASSERT_TRUE(waitForStreamEnd(session_));
        settle(1);
        const auto row = screen_->cells()->cellByMessageNr(19);
        ASSERT_TRUE(row);
        if (step.pinned) {
            ASSERT_GT(row->frame().height(), unpinned + 20);
        } else {
            EXPECT_DOUBLE_EQ(row->frame().height(), unpinned);
            EXPECT_FALSE(messageNr(19)->isEdited());
            EXPECT_FALSE(row->showsEditIcon());
            const auto view = std::dynamic_pointer_cast<ZVMessageView>(row->messageView());
            ASSERT_TRUE(view);
            EXPECT_TRUE(!view->expandButton() || view->expandButton()->isHidden())
                << view->expandButton()->currentTitle().toStdString();
        }
        EXPECT_NEAR(table->contentOffset().y(), table->bottomScrollPos(), 1);
        const auto newest = screen_->cells()->cellByMessageNr(20);
        ASSERT_TRUE(newest);
        const auto& composer = screen_->bottomView();
        ASSERT_TRUE(composer);
        EXPECT_LE(newest->convertRectTo(newest->bounds(), nullptr).bottom(),
                  composer->convertRectTo(composer->bounds(), nullptr).top() + 0.5);
    }
}

// A found message is scrolled to its match as the row lays it out: a hit in the text shows 50 pt
// below the top of the rows, a hit in the second file's name shows that file just below the top,
// its text above scrolled away. The message is long enough to be cut until it is focused.
TEST_F(MessageActions, FocusBringsTheMatchItselfIntoView) {
    QStringList sentences;
    for (int i = 1; i <= 40; ++i) {
        sentences << u"Sentence %1 tells of the boats in the harbour."_s.arg(i);
    }
    const QString text = sentences.join(u" "_s);
    QString marked = text;
    marked.replace(u"Sentence 30 tells"_s, u"Sentence 30 <mark>tells</mark>"_s);
    const QString files =
        u"<file key=\"f0\">f0</file><file key=\"f1\">f1</file>"
        u"<file key=\"f2\">f2</file>"_s;
    const QString markedFiles =
        u"<file key=\"f0\">f0.pdf</file><file key=\"f1\"><mark>f1</mark>"
        u".pdf</file><file key=\"f2\">f2.pdf</file>"_s;
    const QJsonObject textHit = messageRecord(10, kActionsOtherId, u"<msg>%1</msg>"_s.arg(text));
    const QJsonObject fileHit =
        messageRecord(20, kActionsOtherId, u"<msg>%1%2</msg>"_s.arg(text, files));
    seed(40, {}, {{10, textHit}, {20, fileHit}},
         {fileRecord(20, u"f0"_s), fileRecord(20, u"f1"_s), fileRecord(20, u"f2"_s)});
    open();
    // The search's answer brings the highlights for the messages held.
    QJsonObject textAnswer = textHit;
    textAnswer.insert(u"marked_text"_s, u"<msg>%1</msg>"_s.arg(marked));
    QJsonObject fileAnswer = fileHit;
    fileAnswer.insert(u"marked_text"_s, u"<msg>%1%2</msg>"_s.arg(text, markedFiles));
    emulator.appendEvents(self_, {textAnswer, fileAnswer});
    ASSERT_TRUE(waitForStreamEnd(session_));
    ASSERT_FALSE(messageNr(10)->markedText().isEmpty());

    // The text hit.
    screen_->focusMessage(10);
    settle();
    auto cell = screen_->cells()->cellByMessageNr(10);
    ASSERT_TRUE(cell);
    std::vector<std::shared_ptr<ZVRichText>> texts;
    collect(cell, texts);
    std::shared_ptr<ZVRichText> highlighted;
    for (const auto& each : texts) {
        if (each->highlightFrame().height() > 0) {
            highlighted = each;
        }
    }
    ASSERT_TRUE(highlighted);
    const qreal textTop = highlighted->convertRectTo(highlighted->bounds(), cell.get()).top();
    EXPECT_NEAR(onScreen(*highlighted, highlighted->highlightFrame()),
                textTop + ZVConversationMessageActions::kTextMatchDistance, 1);
    EXPECT_EQ(screen_->cells()->anchorMessageNumber(), 10);

    // The hit in the second file's name.
    screen_->focusMessage(20);
    settle();
    cell = screen_->cells()->cellByMessageNr(20);
    ASSERT_TRUE(cell);
    std::vector<std::shared_ptr<ZVFileView>> fileViews;
    collect(cell, fileViews);
    ASSERT_EQ(fileViews.size(), 3u);
    const auto& second = fileViews[1];
    ASSERT_EQ(second->file()->attachmentId(), u"f1"_s);
    const qreal spacing =
        ZVFileView::spacingWithFile(second->file().get(), fileViews[0]->file().get(),
                                    ZVConversationMessageActions::kPreviewFileKind);
    texts.clear();
    collect(cell, texts);
    ASSERT_FALSE(texts.empty());
    const qreal fileTextTop =
        texts.front()->convertRectTo(texts.front()->bounds(), cell.get()).top();
    EXPECT_NEAR(onScreen(*second, second->bounds()),
                fileTextTop + spacing + ZVConversationMessageActions::kFileMatchDistance, 1);
    EXPECT_LT(onScreen(*texts.front(), texts.front()->bounds()), 0);
}

// A link opens the conversation on a message: focused before the page first shows, the page
// builds its rows then and shows that message rather than the newest ones.
TEST_F(MessageActions, AFocusBeforeTheFirstAppearanceHoldsThroughIt) {
    seed(40);
    screen_ = ZVConversationViewController::make(conversation_, 0);
    screen_->focusMessage(10);
    EXPECT_TRUE(screen_->viewHasAppeared());
    navigation_ = std::make_shared<platform::NavigationController>(screen_);
    window_ = platform::Window::make();
    window_->setRootViewController(navigation_);
    window_->updateNow();
    settle();
    EXPECT_TRUE(screen_->cells()->cellByMessageNr(10));
    EXPECT_FALSE(screen_->cells()->cellByMessageNr(40));
}

// A number that cannot be loaded leaves the page as it was.
TEST_F(MessageActions, FocusOnAMissingMessageDoesNothing) {
    seed(40);
    open();
    const qreal at = screen_->table()->contentOffset().y();
    screen_->focusMessage(400);
    settle();
    EXPECT_EQ(screen_->table()->contentOffset().y(), at);
}

// The messages page shown by the window host and used with a mouse and keys: a right-click on a
// message opens its menu at once (the desktop's long press), "Select" clicked there makes its text
// selectable, a drag over the last word selects it, a right-click on it shows its edit menu that
// Escape closes, a double click selects a word, and Control+C copies that. Run again in a real X
// window on a virtual X server.
class MessageActionsWindowTest : public MessageActions, protected RealWindowSupport {
protected:
    void TearDown() override {
        host_.reset();
        platform::Pasteboard::setGeneral(nullptr);
        MessageActions::TearDown();
    }
    void post(QEvent* event) {
        QCoreApplication::postEvent(host_->windowHandle(), event);
        QCoreApplication::processEvents();
        scheduler().runPending();
    }
    void mouse(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QWindow* handle = host_->windowHandle();
        post(new QMouseEvent(type, at, handle->mapToGlobal(at), button, held, Qt::NoModifier));
    }
    void click(QPointF at, Qt::MouseButton button) {
        mouse(QEvent::MouseButtonPress, at, button, button);
        mouse(QEvent::MouseButtonRelease, at, button, Qt::NoButton);
    }
    // One finger of a touch screen, through the window system's own way in.
    void finger(QEventPoint::State state, QPointF at) {
        static QPointingDevice* const screen = QTest::createTouchDevice();
        QWindow* handle = host_->windowHandle();
        qt_handleTouchEventv2(handle, screen, {QEventPoint(1, state, at, handle->mapToGlobal(at))});
        QCoreApplication::processEvents();
        scheduler().runPending();
    }

    std::unique_ptr<platform::WindowHost> host_;
};

TEST_F(MessageActionsWindowTest, ARightClickOpensTheMenuAndADragSelectsWordsToCopy) {
    seed(5);
    openAsThePage();
    const auto pasteboard = std::make_shared<platform::MemoryPasteboard>();
    platform::Pasteboard::setGeneral(pasteboard);
    host_ = std::make_unique<platform::WindowHost>(window_);
    ASSERT_TRUE(showAndWaitUntilExposed(*host_));

    const auto row = screen_->cells()->cellByMessageNr(5);
    ASSERT_TRUE(row && row->messageView());
    click(row->messageView()->convertPointTo(row->messageView()->bounds().center(), nullptr),
          Qt::RightButton);
    settle();
    const auto menu = std::dynamic_pointer_cast<ZVActionMenu>(
        ZVAlertViewManager::alertViewManager().currentAlertView());
    ASSERT_TRUE(menu) << "the message's menu";
    std::shared_ptr<ZVAlertButton> select;
    for (const auto& action : menu->actions()) {
        select = action->title() == u"Select"_s ? action : select;
    }
    ASSERT_TRUE(select);
    window_->updateNow();
    click(select->convertPointTo(select->bounds().center(), nullptr), Qt::LeftButton);
    settle();
    ASSERT_TRUE(row->selecting());
    const auto copy = screen_->table()->selectionView();
    ASSERT_TRUE(copy);
    const QString whole = copy->text();
    const auto word = whole.lastIndexOf(u"harbour"_s);
    ASSERT_GE(word, 0);

    // Where a caret before `position` of the copy shows, in window points.
    const auto pointAt = [&](int position) {
        copy->setSelectedRange({position, 0});
        return copy->inputMethodQuery(Qt::ImCursorRectangle).toRectF().center();
    };
    const QPointF from = pointAt(int(word));
    const QPointF to = pointAt(int(whole.size()));
    const QPointF inWord = pointAt(int(word) + 2);
    mouse(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    constexpr int kSteps = 5;
    for (int step = 1; step <= kSteps; ++step) {
        mouse(QEvent::MouseMove, from + (to - from) * step / kSteps, Qt::NoButton, Qt::LeftButton);
    }
    mouse(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(copy->selectedText(), u"harbour."_s);

    // A right-click on the selection shows its edit menu and keeps the selection; Escape closes
    // the menu, and Control+C copies the words.
    const auto edit =
        std::dynamic_pointer_cast<platform::OverlayEditMenu>(platform::EditMenu::shared());
    ASSERT_TRUE(edit);
    click((from + to) / 2, Qt::RightButton);
    settle();
    ASSERT_TRUE(edit->isMenuVisible());
    QStringList titles;
    for (const auto& item : edit->shownItems()) {
        titles << item.title;
    }
    EXPECT_TRUE(titles.contains(u"Copy"_s)) << titles.join(u", "_s).toStdString();
    EXPECT_EQ(copy->selectedText(), u"harbour."_s);
    post(new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    post(new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
    settle();
    EXPECT_FALSE(edit->isMenuVisible());

    // A double click at a user's pace selects the word under it: its first click, which empties
    // the selection, does not end the selecting before the second comes.
    click(inWord, Qt::LeftButton);
    scheduler().advance(0.2);
    mouse(QEvent::MouseButtonPress, inWord, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonDblClick, inWord, Qt::LeftButton, Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, inWord, Qt::LeftButton, Qt::NoButton);
    settle();
    ASSERT_TRUE(row->selecting());
    EXPECT_EQ(copy->selectedText(), u"harbour"_s);

    post(new QKeyEvent(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier, u"\x03"_s));
    post(new QKeyEvent(QEvent::KeyRelease, Qt::Key_C, Qt::ControlModifier, u"\x03"_s));
    EXPECT_EQ(pasteboard->string(), u"harbour"_s);
    ZVAlertViewManager::alertViewManager().setCurrentAlertView(nullptr);
}

// The window as above with an HTML e-mail's page drawn on it by the web engine.
class EmailPageWindowTest : public MessageActionsWindowTest {};

// A read HTML e-mail taller than its collapsed row, used with a mouse or a finger over its page
// as over the rest of the message: the wheel and a finger's drag scroll the conversation as they
// do beside the page; a right-click or a hold opens the message's own menu, never the page's; a
// click or a tap stays the page's (its link is followed; the row neither expands nor shows a
// menu).
TEST_F(EmailPageWindowTest, TheEmailsPageAnswersThePointerAsTheMessageDoes) {
    QString body = u"<a href=\"https://example.com/plan\" style=\"display:block\">"_s;
    for (int i = 1; i <= 30; ++i) {
        body += u"<p>Line %1 of the quarterly plan.</p>"_s.arg(i);
    }
    body += u"</a>"_s;
    const QJsonObject mail =
        messageRecord(12, kActionsOtherId, u"<msg>The plan.</msg>"_s,
                      {{u"mk_message_type"_s, u"email"_s},
                       {u"subject"_s, u"Quarterly plan"_s},
                       {u"html_email_data"_s, QJsonObject{{u"cleaned_html"_s, body}}}});
    seed(12, {}, {{12, mail}});
    openAsThePage();
    host_ = std::make_unique<platform::WindowHost>(window_);
    ASSERT_TRUE(showAndWaitUntilExposed(*host_));
    // The window has the keys, as an active window does.
    host_->setFocus();

    const auto model = std::dynamic_pointer_cast<ZVLocalizedMessage>(
        ZVRichMessageRepresentation::of(messageNr(12)));
    ASSERT_TRUE(model);
    const auto page = model->webView();
    ASSERT_TRUE(page);
    // Measured, and its widget showing with the part that takes the page's input.
    ASSERT_TRUE(settleUntil([&] {
        window_->updateNow();
        QWidget* widget = page->page().hostWidget();
        return model->webViewState() == ZVLocalizedMessage::kMeasured &&
               page->isShowingNativeWidget() && widget && widget->focusProxy();
    }));
    settle();
    window_->updateNow();
    ASSERT_TRUE(model->expandable());
    QList<QUrl> followed;
    const auto mailPage = std::dynamic_pointer_cast<ZVEmailPage>(page->delegate());
    ASSERT_TRUE(mailPage);
    mailPage->setLinkHandler([&](const QUrl& url) { followed << url; });
    const auto row = screen_->cells()->cellByMessageNr(12);
    ASSERT_TRUE(row);
    const auto onPage = [&] { return page->convertPointTo(page->bounds().center(), nullptr); };
    const auto table = screen_->table();

    // The wheel, one notch up, over the page and beside it (the row's avatar column).
    struct Place {
        const char* name;
        std::function<QPointF()> at;
    };
    const Place places[] = {
        {"over the page", onPage},
        {"beside the page",
         [&] {
             const QPointF centre = onPage();
             return QPointF(row->convertPointTo(QPointF(4, 0), nullptr).x(), centre.y());
         }},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        const qreal before = table->contentOffset().y();
        const QPointF at = place.at();
        QWindow* handle = host_->windowHandle();
        post(new QWheelEvent(at, handle->mapToGlobal(at), QPoint(),
                             QPoint(0, int(platform::WindowHost::kWheelNotchAngle)), Qt::NoButton,
                             Qt::NoModifier, Qt::NoScrollPhase, false));
        ASSERT_TRUE(settleUntil([&] { return table->contentOffset().y() != before; }));
        EXPECT_NEAR(before - table->contentOffset().y(), platform::WindowHost::kWheelNotchDistance,
                    0.5);
        window_->updateNow();
    }
    // A finger drawn up over the page brings back what the wheel moved down.
    {
        SCOPED_TRACE("a finger's drag");
        const qreal before = table->contentOffset().y();
        const QPointF from = onPage();
        constexpr qreal kDrag = 60;
        finger(QEventPoint::State::Pressed, from);
        for (int step = 1; step <= 4; ++step) {
            scheduler().advance(0.02);
            finger(QEventPoint::State::Updated, from - QPointF(0, kDrag * step / 4));
        }
        finger(QEventPoint::State::Released, from - QPointF(0, kDrag));
        settle(2);
        EXPECT_GT(table->contentOffset().y(), before + kDrag / 2);
        EXPECT_TRUE(followed.isEmpty());
    }

    // A right-click and a hold open the message's menu; a click or a tap follows the link.
    constexpr double kHold =
        platform::LongPressGestureRecognizer::kDefaultMinimumPressDuration + 0.1;
    struct Press {
        const char* name;
        bool byFinger;
        Qt::MouseButton button;
        double held;
        bool opensMenu;
    };
    const Press presses[] = {
        {"right-click", false, Qt::RightButton, 0, true},
        {"hold", false, Qt::LeftButton, kHold, true},
        {"click", false, Qt::LeftButton, 0, false},
        {"a finger's hold", true, Qt::NoButton, kHold, true},
        {"a finger's tap", true, Qt::NoButton, 0.1, false},
    };
    auto& alerts = ZVAlertViewManager::alertViewManager();
    for (const Press& press : presses) {
        SCOPED_TRACE(press.name);
        ASSERT_TRUE(settleUntil([&] {
            window_->updateNow();
            return page->isShowingNativeWidget() && !alerts.currentAlertView();
        }));
        followed.clear();
        const QPointF at = onPage();
        if (press.byFinger) {
            finger(QEventPoint::State::Pressed, at);
            scheduler().advance(press.held);
            finger(QEventPoint::State::Released, at);
        } else {
            mouse(QEvent::MouseButtonPress, at, press.button, press.button);
            scheduler().advance(press.held);
            mouse(QEvent::MouseButtonRelease, at, press.button, Qt::NoButton);
        }
        settle();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the page's own menu";
        const auto menu = std::dynamic_pointer_cast<ZVActionMenu>(alerts.currentAlertView());
        if (!press.opensMenu) {
            EXPECT_FALSE(menu);
            EXPECT_FALSE(model->expanded());
            ASSERT_TRUE(settleUntil([&] { return !followed.isEmpty(); }));
            EXPECT_EQ(followed, QList<QUrl>{QUrl(u"https://example.com/plan"_s)});
            continue;
        }
        EXPECT_TRUE(followed.isEmpty());
        ASSERT_TRUE(menu);
        QStringList titles;
        for (const auto& action : menu->actions()) {
            titles << action->title();
        }
        EXPECT_TRUE(titles.contains(u"Show email"_s)) << titles.join(u", "_s).toStdString();
        EXPECT_TRUE(titles.contains(u"Forward"_s)) << titles.join(u", "_s).toStdString();
        // Escape, through the window, closes it.
        post(new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        post(new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
        settle(1);
        EXPECT_FALSE(alerts.currentAlertView());
        alerts.setCurrentAlertView(nullptr);
    }
}

}  // namespace
