#include "tests/app/ShellTestSupport.h"

#include "MessageEditor/StartUp.h"
#include "MessageEditor/ZVMessageEditor.h"
#include "MessageFlow/markers/ZVHorizonIndicators.h"
#include "MessageFlow/pages/StartUp.h"
#include "MessageFlow/pages/ZVConversationPageRegistry.h"
#include "MessageFlow/pages/ZVConversationPageSet.h"
#include "MessageFlow/pages/ZVOverlayContainer.h"
#include "MessageFlow/pages/ZVWritersView.h"
#include "MessageFlow/pages/side/ZVConversationSearchViewController.h"
#include "MessageFlow/pages/side/ZVConversationTableViewController.h"
#include "MessageFlow/rows/ZVConversationCells.h"
#include "MessageFlow/rows/cells/ZVMessageCell.h"
#include "MessageFlow/screen/StartUp.h"
#include "MessageFlow/screen/ZVConversationComposer.h"
#include "MessageFlow/screen/ZVConversationScreenActions.h"
#include "MessageFlow/screen/ZVConversationViewController.h"
#include "MessageFlow/screen/actions/ZVConversationMessageActions.h"
#include "MessageFlow/views/ZVBaseMessageView.h"
#include "MessageFlow/views/ZVMessageView.h"
#include "MessageFlow/views/ZVMessageViewClass.h"
#include "ZelvoKit/ZelvoApi/api/ZVApiRequest.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/ConversationWriters.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/model/ZVMessageArray.h"
#include "ZelvoKit/model/ZVMessageQueue.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "platform/foundation/Scheduler.h"
#include "platform/ui/controllers/SplitViewController.h"
#include "platform/ui/controllers/WindowControllers.h"
#include "platform/ui/controllers/navigation/BarButtonItem.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controllers/navigation/NavigationItem.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/gesture/LongPressGestureRecognizer.h"
#include "platform/ui/host/WindowHost.h"
#include "platform/ui/view/Window.h"
#include "tests/ZelvoKit/model/RepositoryTestSupport.h"
#include "toolkit/alerts/ZVActionMenu.h"
#include "toolkit/alerts/ZVAlertButton.h"
#include "toolkit/alerts/ZVAlertViewManager.h"
#include "toolkit/menus/ZVVerticalMenu.h"
#include "toolkit/menus/ZVVerticalMenuItem.h"
#include "toolkit/richtext/ZVRichText.h"
#include "toolkit/tables/ZVTableMessage.h"
#include "toolkit/tables/ZVTableView.h"
#include "toolkit/widgets/ZVSearchBar.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonArray>
#include <QtGui/QWheelEvent>
#include <QtGui/QWindow>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

// Past the read timer, with room for the clock's rounding.
constexpr double kPastReadDelay =
    ZVConversationViewController::kConsumeDelay + ZVConversationViewController::kDeferral;

const QString kScreenConversationId = u"7a2e4c1b-0d3f-4b6a-9e8c-1f2a3b4c5d60"_s;
const QString kScreenOtherId = u"9c8b7a6d-5e4f-4a3b-8c2d-1e0f9a8b7c61"_s;

// A composer that writes down what the screen asks of it.
class FixtureComposer : public ZVConversationComposer {
public:
    qreal requestedHeight() const override { return height; }
    void updateSubject() override { ++subjectUpdates; }
    void pasteMessage(const std::shared_ptr<ZVClipboardMessage>& message, bool quote) override {
        pasted.push_back({message, quote});
    }
    void quoteMessage(const std::shared_ptr<Message>&, const QString&) override {}
    bool focusComposer() override { return false; }
    bool resignComposer() override {
        ++resigns;
        return true;
    }
    bool composerHasFocus() const override { return false; }
    void ask(qreal newHeight) {
        changeValueForKey(kRequestedHeightKey, [&] { height = newHeight; });
    }

    qreal height = 60;
    int subjectUpdates = 0;
    int resigns = 0;
    std::vector<std::pair<std::shared_ptr<ZVClipboardMessage>, bool>> pasted;
};

// Fox's conversation with another member at the loopback service, shown by the messages page on
// top of a navigation in a phone window.
class ConversationScreen : public shelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ZVConversationComposer::setFactory([this](const auto&, const auto&) {
            auto composer = std::make_shared<FixtureComposer>();
            composer_ = composer;
            return composer;
        });
        launch();
        session_ = signIn(u"fox@example.com"_s);
        ASSERT_TRUE(session_);
        self_ = session_->sessionId();
    }
    void TearDown() override {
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
        ShellTest::TearDown();
    }

    QJsonObject messageRecord(std::int64_t nr, const QString& poster, int lines = 1) {
        QStringList text;
        for (int line = 0; line < lines; ++line) {
            // About a line of a phone's row each, wrapping.
            text << u"Message %1 goes on for a while, part %2 of it."_s.arg(nr).arg(line + 1);
        }
        QJsonObject record{{u"mk_rec_type"_s, u"message"_s},
                           {u"conversation_id"_s, kScreenConversationId},
                           {u"message_nr"_s, qint64(nr)},
                           {u"account_id"_s, poster},
                           {u"mk_message_type"_s, u"text"_s},
                           {u"inbox_nr"_s, qint64(nr)},
                           {u"message"_s, u"<msg>%1</msg>"_s.arg(text.join(u" "_s))}};
        if (nr > 1) {
            record.insert(u"prev_message_nr"_s, qint64(nr - 1));
        }
        return record;
    }
    QJsonObject conversationRecord(std::int64_t last, std::int64_t read,
                                   const QJsonObject& extra = {}) {
        QJsonObject record{{u"mk_rec_type"_s, u"conv"_s},
                           {u"conversation_id"_s, kScreenConversationId},
                           {u"topic"_s, u"Harbour"_s},
                           {u"members"_s, QJsonArray{self_, kScreenOtherId}},
                           {u"can_post"_s, true},
                           {u"last_message_nr"_s, qint64(last)},
                           {u"read_message_nr"_s, qint64(read)},
                           {u"unread_count"_s, qint64(last - read)},
                           {u"inbox_message_nr"_s, qint64(std::min(read + 1, last))},
                           {u"join_message_nr"_s, 1},
                           // The whole record, as a first sync gives it: the stream's messages
                           // are all there is, and opening asks the service for nothing more.
                           {u"is_init"_s, true}};
        for (auto it = extra.begin(); it != extra.end(); ++it) {
            record.insert(it.key(), it.value());
        }
        return record;
    }
    // Messages 1..count by the other member, or by whom `posterOf` says, read up to `read`.
    void seed(std::int64_t count, std::int64_t read, const QJsonObject& extra = {}, int lines = 1,
              const std::function<QString(std::int64_t)>& posterOf = {}) {
        zvemu::Fixture fixture;
        fixture.ownerId = self_;
        fixture.conversations = {conversationRecord(count, read, extra)};
        for (std::int64_t nr = 1; nr <= count; ++nr) {
            QJsonObject record = messageRecord(nr, posterOf ? posterOf(nr) : kScreenOtherId, lines);
            if (nr <= pinned_) {
                record.insert(u"tags"_s, QJsonArray{u"pin"_s});
                record.insert(u"pin_weight"_s, double(nr));
            }
            fixture.messages.push_back(record);
        }
        service.seed(self_, fixture);
        ASSERT_TRUE(waitForStreamEnd(session_));
        conversation_ = session_->conversationFromId(kScreenConversationId);
        ASSERT_TRUE(conversation_);
        last_ = count;
    }
    void open() {
        screen_ = ZVConversationViewController::make(conversation_, 0);
        navigation_ = std::make_shared<platform::NavigationController>(screen_);
        window_ = platform::Window::make();
        window_->setRootViewController(navigation_);
        settle();
        // The opening's own load ends at a moment of its own; it would reset the read timer.
        ASSERT_TRUE(scheduler().runUntil([&] { return !conversation_->isLoading(); }));
        settle();
    }
    // Opens with nothing read yet: the appearance's read timer runs out in background mode.
    void openUnread() {
        api().setBackgroundMode(true);
        open();
        settle(kPastReadDelay);
        api().setBackgroundMode(false);
        ASSERT_FALSE(screen_->consumeTimerRunning());
    }
    // Lets the stream, the loads, the animations and the 0.1 s deferrals run out; short of the
    // read timer when `beforeRead`.
    void settle(double seconds = 0.5) { scheduler().advance(seconds); }
    // Another member's message arrives through the stream.
    void arrive(std::int64_t nr, int lines = 1, bool read = true) {
        emulator.appendEvent(self_, messageRecord(nr, kScreenOtherId, lines));
        emulator.appendEvent(
            self_, conversationRecord(nr, read ? nr : conversation_->readMessageNumber()));
        ASSERT_TRUE(waitForStreamEnd(session_));
        last_ = nr;
    }
    const std::shared_ptr<ZVTableView>& table() const { return screen_->table(); }
    qreal offset() const { return table()->contentOffset().y(); }
    // Where the message's text shows, from the top of the table's view (a row's strips above
    // the text may come and go).
    qreal placeOf(std::int64_t nr) const {
        const auto cell = screen_->cells()->cellByMessageNr(nr);
        if (!cell || !cell->messageView()) {
            return -1e9;
        }
        return cell->frame().top() + cell->messageView()->frame().top() - offset();
    }
    // The message cell at the top of the visible rows, and its place on screen.
    std::pair<std::int64_t, qreal> topRow() const {
        std::int64_t nr = 0;
        qreal top = 1e9;
        for (const auto& cell : table()->visibleCells()) {
            const auto message = std::dynamic_pointer_cast<ZVMessageCell>(cell);
            if (message && message->message() && cell->frame().bottom() > offset() &&
                cell->frame().top() - offset() < top) {
                top = cell->frame().top() - offset();
                nr = message->message()->messageNr();
            }
        }
        return {nr, placeOf(nr)};
    }
    // Every message row on screen, laid out at the table's width: its text as wide as the row
    // gives it and as tall as it needs there, nothing cut and no line left blank, and the row
    // within the table.
    void expectRowsFitTheirWidth() const {
        const auto& cells = screen_->cells();
        int checked = 0;
        for (const auto& visible : table()->visibleCells()) {
            const auto cell = std::dynamic_pointer_cast<ZVMessageCell>(visible);
            const auto view =
                cell ? std::dynamic_pointer_cast<ZVBaseMessageView>(cell->messageView()) : nullptr;
            if (!view || !cell->message()) {
                continue;
            }
            const auto& message = cell->message();
            SCOPED_TRACE(message->messageNr());
            const qreal width = ZVMessageCell::contentWidth(*cells, 1);
            EXPECT_DOUBLE_EQ(view->frame().width(), width);
            EXPECT_DOUBLE_EQ(view->frame().height(),
                             ZVMessageViewHeight(cell->messageViewClass(), message, width, *cells));
            EXPECT_EQ(view->text()->truncationState(), ZVRichText::kAllFits);
            EXPECT_LE(cell->frame().right(), table()->bounds().width());
            ++checked;
        }
        EXPECT_GT(checked, 0);
    }
    // The page shows its end: the newest row whole, above the composer.
    void expectNewestAboveComposer() const {
        EXPECT_NEAR(offset(), table()->bottomScrollPos(), 1);
        const auto newest = screen_->cells()->cellByMessageNr(last_);
        ASSERT_TRUE(newest);
        const auto& composer = screen_->bottomView();
        ASSERT_TRUE(composer);
        const qreal composerTop = composer->convertRectTo(composer->bounds(), nullptr).top();
        const QRectF row = newest->convertRectTo(newest->bounds(), nullptr);
        EXPECT_LE(row.bottom(), composerTop + 0.5);
    }
    void scrollTo(qreal y) {
        screen_->scrollViewWillBeginDragging(*table());
        table()->setContentOffset(QPointF(0, y));
        screen_->scrollViewDidEndDragging(*table(), false);
    }
    int storeRequests() const {
        return emulator.requestCount(u"conversation/store/"_s + kScreenConversationId);
    }
    std::optional<qint64> lastStoredReadNr() const {
        const auto request = emulator.lastRequest(u"conversation/store/"_s + kScreenConversationId);
        if (!request || !request->body.contains(u"read_message_nr"_s)) {
            return std::nullopt;
        }
        return request->body.value(u"read_message_nr"_s).toInteger();
    }

    std::shared_ptr<ZVRepositorySession> session_;
    QString self_;
    std::shared_ptr<Conversation> conversation_;
    std::shared_ptr<ZVConversationViewController> screen_;
    std::shared_ptr<platform::NavigationController> navigation_;
    std::shared_ptr<platform::Window> window_;
    std::weak_ptr<FixtureComposer> composer_;
    std::int64_t last_ = 0;
    // Messages 1..pinned_ seeded as pins.
    std::int64_t pinned_ = 0;
};

// The page opens on its newest messages with the composer docked; a message from another member
// scrolls into view while the user is at the bottom, and leaves the rows alone while the user
// reads higher up.
TEST_F(ConversationScreen, NewMessagesAreFollowedOnlyAtTheBottom) {
    seed(40, 40);
    open();
    ASSERT_TRUE(screen_->viewHasAppeared());
    const auto composer = composer_.lock();
    ASSERT_TRUE(composer);
    EXPECT_EQ(screen_->bottomView(), composer);
    EXPECT_EQ(composer->frame().height(), composer->height);
    EXPECT_NEAR(offset(), table()->bottomScrollPos(), 1);
    EXPECT_EQ(screen_->lastVisibleMessageNr(), 40);

    arrive(41, 3);
    settle(2);
    EXPECT_NEAR(offset(), table()->bottomScrollPos(), 1);
    EXPECT_EQ(screen_->lastVisibleMessageNr(), 41);

    scrollTo(offset() - 500);
    settle();
    const auto before = topRow();
    ASSERT_GT(before.first, 0);
    arrive(42, 3);
    arrive(43, 1);
    settle(2);
    EXPECT_LT(std::abs(placeOf(before.first) - before.second), 0.5);
    EXPECT_TRUE(screen_->scrollToBottomButtonVisible());
}

// The window resized narrower, much wider and back: every row is measured again at the new width,
// and a page read at the bottom stays there.
TEST_F(ConversationScreen, ResizedRowsAreMeasuredAtTheNewWidth) {
    seed(30, 30, {}, 2);
    open();
    scrollTo(table()->bottomScrollPos());
    settle();
    expectRowsFitTheirWidth();
    for (const QSizeF size : {QSizeF(320, 480), QSizeF(1400, 900), QSizeF(768, 1024)}) {
        SCOPED_TRACE(QString(u"%1 x %2"_s.arg(size.width()).arg(size.height())).toStdString());
        platform::resizeWindow(*window_, size);
        settle();
        ASSERT_EQ(table()->bounds().width(), size.width());
        expectRowsFitTheirWidth();
        EXPECT_NEAR(offset(), table()->bottomScrollPos(), 1);
    }
}

// At the bottom, the newest row grows: edited longer through the stream, or expanded by a tap
// and measured again. Each time the page keeps its end in view, the row whole above the composer.
TEST_F(ConversationScreen, AGrowingNewestRowStaysAboveTheComposer) {
    seed(20, 20);
    open();
    arrive(21);
    settle();
    expectNewestAboveComposer();
    const qreal short21 = screen_->cells()->heightForRowAtIndex(20);
    QJsonObject edited = messageRecord(21, kScreenOtherId, 6);
    edited.insert(u"edit_account_id"_s, kScreenOtherId);
    emulator.appendEvent(self_, edited);
    ASSERT_TRUE(waitForStreamEnd(session_));
    settle(1);
    ASSERT_GT(screen_->cells()->heightForRowAtIndex(20), short21 + 20);
    expectNewestAboveComposer();

    // Long enough to come collapsed, read before it shows (an unread one comes whole); a tap
    // shows all of it.
    emulator.appendEvent(self_, conversationRecord(22, 22));
    emulator.appendEvent(self_, messageRecord(22, kScreenOtherId, 40));
    ASSERT_TRUE(waitForStreamEnd(session_));
    last_ = 22;
    settle(1);
    expectNewestAboveComposer();
    const qreal collapsed = screen_->cells()->heightForRowAtIndex(21);
    const auto cell = screen_->cells()->cellByMessageNr(22);
    ASSERT_TRUE(cell);
    const QPointF at = cell->convertRectTo(cell->bounds(), nullptr).center();
    window_->sendTouch(1, platform::TouchPhase::Began, at);
    window_->sendTouch(1, platform::TouchPhase::Ended, at);
    settle(1);
    ASSERT_GT(screen_->cells()->heightForRowAtIndex(21), collapsed + 20);
    expectNewestAboveComposer();
}

// A message arrives at the bottom and the page scrolls to it, in steps; the window is resized
// before the steps end. The page ends at its end all the same, the new row whole above the
// composer, at a small phone's size and at a tablet's.
TEST_F(ConversationScreen, AResizeWhileScrollingToANewMessageKeepsTheEnd) {
    seed(30, 30, {}, 2);
    open();
    for (const QSizeF size : {QSizeF(320, 480), QSizeF(768, 1024), QSizeF(375, 667)}) {
        SCOPED_TRACE(QString(u"%1 x %2"_s.arg(size.width()).arg(size.height())).toStdString());
        arrive(last_ + 1, 3);
        ASSERT_TRUE(screen_->animatingScroll());
        platform::resizeWindow(*window_, size);
        settle(1);
        expectNewestAboveComposer();
    }
}

// The whole conversation loaded, the header above the rows grows from "Loading" to the text of
// the first message: the rows stay where the user sees them, at the bottom.
TEST_F(ConversationScreen, AGrowingHeaderKeepsTheRowsInPlace) {
    seed(12, 12, {}, 2);
    open();
    EXPECT_EQ(conversation_->startType(), Conversation::StartBeginning);
    EXPECT_NEAR(offset(), table()->bottomScrollPos(), 1);
}

// Pushed onto a navigation that is on screen, as a conversation is opened, the page lays its rows
// out for the frame the navigation gives it, not the phone's that its view was made with: in a
// wider and shorter desktop window no cell is made for a row that ends up out of sight.
TEST_F(ConversationScreen, APushedPageMakesCellsOnlyForTheRowsItShows) {
    seed(40, 30);
    constexpr QSizeF kDesktopWindow(480, 520);
    window_ =
        platform::Window::make({platform::DeviceProfile::Idiom::Phone, kDesktopWindow, 2, 20});
    navigation_ = std::make_shared<platform::NavigationController>(
        std::make_shared<platform::ViewController>());
    window_->setRootViewController(navigation_);
    window_->updateNow();
    screen_ = ZVConversationViewController::make(conversation_, 0);
    navigation_->pushViewController(screen_, false);
    settle();
    ASSERT_TRUE(screen_->viewHasAppeared());
    EXPECT_EQ(screen_->view()->frame(), navigation_->contentFrameFor(*screen_));

    const auto cells = table()->visibleCells();
    ASSERT_FALSE(cells.empty());
    const qreal height = table()->bounds().height();
    for (const auto& cell : cells) {
        EXPECT_GT(cell->frame().bottom(), offset());
        EXPECT_LT(cell->frame().top(), offset() + height);
        EXPECT_FALSE(table()->dequeueReusableCell(cell->reuseIdentifier()))
            << "a spare cell of " << qPrintable(cell->reuseIdentifier());
    }
}

// A stretch of unread rows taller than two thirds of the table is not jumped over: the view stays
// and the new-messages marker moves to the read horizon (once the marker's hold has passed).
TEST_F(ConversationScreen, ALongUnreadStretchKeepsTheViewAndMovesTheMarker) {
    seed(30, 30);
    open();
    EXPECT_EQ(screen_->cells()->readMessageNr(), 0);
    scheduler().advance(ZVConversationViewController::kHorizonHold);
    const qreal at = offset();
    emulator.appendEvents(
        self_, {messageRecord(31, kScreenOtherId, 6), messageRecord(32, kScreenOtherId, 6),
                messageRecord(33, kScreenOtherId, 6), messageRecord(34, kScreenOtherId, 6),
                conversationRecord(34, 30)});
    ASSERT_TRUE(waitForStreamEnd(session_));
    ASSERT_TRUE(conversation_->isUnread());
    settle(0.5);
    EXPECT_EQ(screen_->cells()->readMessageNr(), 30);
    EXPECT_LT(offset(), table()->bottomScrollPos() - 100);
    EXPECT_NEAR(offset(), at, 1);
}

// The read message itself may be missing (deleted): the unread stretch then starts at the next
// loaded row, as the new-messages row does, and that row's height counts.
TEST_F(ConversationScreen, TheUnreadStretchStartsAtTheRowAfterAMissingReadMessage) {
    seed(30, 30);
    open();
    scheduler().advance(ZVConversationViewController::kHorizonHold);
    const qreal at = offset();
    QJsonObject longOne = messageRecord(32, kScreenOtherId, 24);
    longOne.insert(u"prev_message_nr"_s, 30);
    emulator.appendEvents(self_, {longOne, messageRecord(33, kScreenOtherId),
                                  messageRecord(34, kScreenOtherId), conversationRecord(34, 31)});
    ASSERT_TRUE(waitForStreamEnd(session_));
    ASSERT_TRUE(conversation_->isUnread());
    settle(0.5);
    const auto& list = *conversation_->messages();
    ASSERT_FALSE(list.messageByNr(31));
    const qsizetype row32 = list.count() - 3;
    ASSERT_EQ(list[row32]->messageNr(), 32);
    const qreal limit = ZVConversationViewController::kUnreadShare * table()->bounds().height();
    // Only the long row takes the stretch over the limit.
    ASSERT_LT(screen_->cells()->heightForRowAtIndex(row32 + 1) +
                  screen_->cells()->heightForRowAtIndex(row32 + 2),
              limit);
    ASSERT_GT(screen_->cells()->heightForRowAtIndex(row32), limit);
    EXPECT_EQ(screen_->cells()->readMessageNr(), 31);
    EXPECT_NEAR(offset(), at, 1);
}

// Messages count as read once the table has rested 0.8 s: one store of the last fully seen
// number. Not in background mode, not mid-drag.
TEST_F(ConversationScreen, RestingTheTableMarksTheLastSeenMessageRead) {
    seed(20, 17);
    openUnread();
    ASSERT_EQ(conversation_->readMessageNumber(), 17);
    const int stores = storeRequests();
    screen_->resetConsumeMessagesTimer();
    scheduler().advance(ZVConversationViewController::kConsumeDelay - 0.1);
    EXPECT_EQ(conversation_->readMessageNumber(), 17);
    scheduler().advance(0.2);
    EXPECT_EQ(conversation_->readMessageNumber(), 20);
    ASSERT_TRUE(scheduler().runUntil([&] { return storeRequests() > stores; }));
    EXPECT_EQ(lastStoredReadNr(), 20);
    settle(2);
    EXPECT_EQ(storeRequests(), stores + 1);
}

// The table runs on under the composer: rows wholly behind it are not seen, so not read.
TEST_F(ConversationScreen, RowsBehindTheComposerAreNotRead) {
    seed(20, 10);
    openUnread();
    const auto composer = composer_.lock();
    ASSERT_TRUE(composer);
    composer->ask(200);
    settle();
    scrollTo(offset() - 150);
    settle(kPastReadDelay);
    const qreal composerTop = composer->frame().top() - table()->frame().top() + offset();
    const std::int64_t read = conversation_->readMessageNumber();
    EXPECT_GT(read, 10);
    int behind = 0;
    for (const auto& cell : table()->visibleCells()) {
        const auto row = std::dynamic_pointer_cast<ZVMessageCell>(cell);
        if (row && row->message() && cell->frame().top() >= composerTop) {
            ++behind;
            EXPECT_GT(row->message()->messageNr(), read);
        }
    }
    EXPECT_GT(behind, 0);
}

TEST_F(ConversationScreen, NothingIsReadInBackgroundModeOrMidDrag) {
    seed(20, 17);
    openUnread();
    struct Case {
        const char* name;
        std::function<void()> interrupt;
        std::function<void()> resume;
    };
    const std::vector<Case> cases{
        {"background", [] { api().setBackgroundMode(true); },
         [] { api().setBackgroundMode(false); }},
        {"drag", [&] { screen_->scrollViewWillBeginDragging(*table()); },
         [&] { screen_->scrollViewDidEndDragging(*table(), false); }},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        screen_->resetConsumeMessagesTimer();
        test.interrupt();
        settle(2 * ZVConversationViewController::kConsumeDelay);
        EXPECT_EQ(conversation_->readMessageNumber(), 17);
        EXPECT_FALSE(screen_->consumeTimerRunning());
        test.resume();
    }
    // The end of the drag starts the timer again: the rows rest and are read.
    EXPECT_TRUE(screen_->consumeTimerRunning());
    settle(kPastReadDelay);
    EXPECT_EQ(conversation_->readMessageNumber(), 20);
}

// The user's own unsent message at the bottom is not the service's to mark read: the walk passes
// over it to the last stored row, while the last visible number counts it.
TEST_F(ConversationScreen, APendingLastRowMarksOnlyTheStoredOnesRead) {
    seed(20, 17);
    openUnread();
    emulator.injectFault(u"message/store/"_s + kScreenConversationId,
                         zvemu::Fault::withStatus(430, u"refused"_s), 100);
    conversation_->postMessage(u"Not yet stored"_s, QString(), {});
    // The refusal comes back first: the row's change it brings restarts the read timer, which
    // would otherwise push the read past the wait below when the answer is slow.
    const auto pending = conversation_->messages()->messages().back();
    ASSERT_TRUE(scheduler().runUntil([&] { return pending->isFailed(); }));
    settle(0.5);
    ASSERT_TRUE(conversation_->messages()->messages().back()->isPending());
    screen_->viewWasScrolled();
    EXPECT_TRUE(Message::isPendingNr(screen_->lastVisibleMessageNr()));
    const auto stored = screen_->lastVisibleMessageCellIncludePending(false);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->message()->messageNr(), 20);
    screen_->resetConsumeMessagesTimer();
    settle(kPastReadDelay);
    EXPECT_EQ(conversation_->readMessageNumber(), 20);
}

// The marker is placed at the first appearance and kept for 30 s, so messages read meanwhile stay
// below it; after that an activation moves it.
TEST_F(ConversationScreen, TheMarkerIsPlacedAtFirstAppearanceAndHeldFor30Seconds) {
    seed(20, 17);
    openUnread();
    EXPECT_EQ(screen_->cells()->readMessageNr(), 17);
    screen_->resetConsumeMessagesTimer();
    settle(kPastReadDelay);
    ASSERT_EQ(conversation_->readMessageNumber(), 20);
    arrive(21, 1, false);
    emulator.appendEvent(self_, conversationRecord(21, 20));
    ASSERT_TRUE(waitForStreamEnd(session_));
    screen_->notifyAppActivation();
    EXPECT_EQ(screen_->cells()->readMessageNr(), 17);
    scheduler().advance(ZVConversationViewController::kHorizonHold);
    screen_->notifyAppActivation();
    EXPECT_EQ(screen_->cells()->readMessageNr(), conversation_->isUnread() ? 20 : 0);
}

// The header row says what lies above the first loaded message; a join or disclose message that
// is not loaded leaves the text as it was.
TEST_F(ConversationScreen, TheHeaderTellsWhatLiesAbove) {
    seed(3, 3);
    open();
    const auto textOf = [&](std::int64_t nr) {
        return conversation_->messages()->messageByNr(nr)->localizedMessage();
    };
    struct Case {
        const char* name;
        QJsonObject fields;
        QString text;
    };
    const std::vector<Case> cases{
        {"joined at the start", {{u"join_message_nr"_s, 1}}, textOf(1)},
        {"joined later", {{u"join_message_nr"_s, 2}}, textOf(2)},
        {"disclosed", {{u"join_message_nr"_s, 2}, {u"disclose_message_nr"_s, 2}}, textOf(2)},
        {"deleted before",
         {{u"join_message_nr"_s, 2}, {u"delete_message_nr"_s, 1}, {u"disclose_message_nr"_s, 0}},
         ZVConversationViewController::kDeletedText},
        {"joined past the loaded ones",
         {{u"join_message_nr"_s, 9}, {u"delete_message_nr"_s, 0}},
         ZVConversationViewController::kDeletedText},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        emulator.appendEvent(self_, conversationRecord(3, 3, test.fields));
        ASSERT_TRUE(waitForStreamEnd(session_));
        screen_->updateStartMessage();
        EXPECT_EQ(screen_->startMessage()->text(), test.text);
        EXPECT_FALSE(screen_->startMessage()->activity());
    }
    EXPECT_EQ(table()->tableHeaderView(), screen_->startMessage());

    // While a load is out, online: "Loading" with the spinner; then what the answer tells.
    ASSERT_NE(api().connectionStatus(), ZVApi::ConnectionStatusOffline);
    conversation_->setLoadRequest(ZVConversationLoadRequest::MessageLoad, 0);
    screen_->updateStartMessage();
    EXPECT_EQ(screen_->startMessage()->text(), ZVConversationViewController::kLoadingText);
    EXPECT_TRUE(screen_->startMessage()->activity());
    // The request leaves with the session's next turn; its answer ends the load.
    constexpr int kTurns = 100;
    constexpr int kTurnWaitMs = 100;
    ASSERT_TRUE(modeltest::stepClockUntil([&] { return !conversation_->isLoading(); },
                                          ZVConversationViewController::kDeferral, kTurns,
                                          kTurnWaitMs));
    settle();
    EXPECT_NE(screen_->startMessage()->text(), ZVConversationViewController::kLoadingText);
    EXPECT_FALSE(screen_->startMessage()->activity());
}

TEST_F(ConversationScreen, AWindowBelowTheStartSaysMoreAbove) {
    seed(60, 60, {}, 4);
    emulator.injectFault(u"conversation/sync/"_s + kScreenConversationId,
                         zvemu::Fault::withStatus(404, u"unknown_method"_s), 1000);
    open();
    ASSERT_GT(conversation_->firstLoadedMessage(), 1);
    EXPECT_EQ(screen_->startMessage()->text(), ZVConversationViewController::kMoreAboveText);
}

// The writers line: "is writing" for one, "are writing" for more, the spacing under the last row
// 20 pt while it shows and 10 pt once nobody writes.
TEST_F(ConversationScreen, TheWritersLineNamesWhoIsWriting) {
    seed(5, 5);
    open();
    EXPECT_FALSE(screen_->writersView());
    EXPECT_EQ(screen_->bottomSpacing(), ZVConversationViewController::kBottomSpacing);
    const auto& writers = conversation_->writers();
    writers->updateActivityBy(kScreenOtherId, true, 0);
    screen_->updateWriters();
    ASSERT_TRUE(screen_->writersView());
    EXPECT_TRUE(screen_->writersView()->label().endsWith(u" is writing"_s));
    EXPECT_EQ(table()->bottomView(), screen_->writersView());
    EXPECT_EQ(screen_->bottomSpacing(), ZVConversationViewController::kWritersBottomSpacing);

    writers->updateActivityBy(u"1b2c3d4e-5f60-4a7b-8c9d-0e1f2a3b4c62"_s, true, 0);
    screen_->updateWriters();
    EXPECT_TRUE(screen_->writersView()->label().endsWith(u" are writing"_s));

    writers->reset();
    EXPECT_TRUE(screen_->updateWriters());
    EXPECT_FALSE(screen_->writersView());
    EXPECT_FALSE(table()->bottomView());
    EXPECT_EQ(screen_->bottomSpacing(), ZVConversationViewController::kBottomSpacing);
}

// Near the top older messages are asked for once per rest, 0.1 s after the scroll was evaluated,
// and not when the user scrolls again meanwhile.
TEST_F(ConversationScreen, OlderMessagesAreAskedOncePerRestAtTheTop) {
    seed(80, 80, {}, 4);
    // The service refuses loads, so the window stays as opened; older pages come from the store,
    // one page for each ask.
    const QString sync = u"conversation/sync/"_s + kScreenConversationId;
    emulator.injectFault(sync, zvemu::Fault::withStatus(404, u"unknown_method"_s), 1000);
    open();
    const std::int64_t firstBefore = conversation_->firstLoadedMessage();
    ASSERT_GT(firstBefore, 1);
    ASSERT_GT(offset(), table()->bounds().height());

    // A burst of scroll events is evaluated once; a new event before loadMore runs cancels it.
    for (int step = 0; step < 5; ++step) {
        table()->setContentOffset(QPointF(0, 40 - 8 * step));
    }
    EXPECT_TRUE(screen_->dragging());
    scheduler().advance(ZVConversationViewController::kDeferral);
    EXPECT_FALSE(screen_->dragging());
    table()->setContentOffset(QPointF(0, 1));
    scheduler().advance(ZVConversationViewController::kDeferral);
    EXPECT_EQ(conversation_->firstLoadedMessage(), firstBefore);

    // At rest it asks: one page comes, the row at the top stays, and no second page follows.
    const auto top = topRow();
    scheduler().advance(ZVConversationViewController::kDeferral);
    const std::int64_t firstAfter = conversation_->firstLoadedMessage();
    EXPECT_LT(firstAfter, firstBefore);
    settle(1);
    EXPECT_EQ(conversation_->firstLoadedMessage(), firstAfter);
    EXPECT_LT(std::abs(placeOf(top.first) - top.second), 0.5);
}

// The composer: docked while posting is allowed, resized to the height it asks, told of subject
// changes, handed a forwarded message once; the up arrow's hook reaches the actions seam.
TEST_F(ConversationScreen, TheComposerFollowsTheConversation) {
    seed(5, 5);
    open();
    const auto composer = composer_.lock();
    ASSERT_TRUE(composer);
    composer->ask(90);
    EXPECT_EQ(composer->frame().height(), 90);

    conversation_->changeValueForKey(u"can_post"_s, [&] { conversation_->setCanPost(false); });
    EXPECT_FALSE(screen_->bottomView());
    conversation_->changeValueForKey(u"can_post"_s, [&] { conversation_->setCanPost(true); });
    EXPECT_EQ(screen_->bottomView(), composer);
    EXPECT_EQ(composer->frame().height(), 90);

    // A message with a subject of its own arrives: the conversation's subject is now its.
    const int subjects = composer->subjectUpdates;
    QJsonObject mail = messageRecord(6, kScreenOtherId);
    mail.insert(u"subject"_s, u"Budget"_s);
    emulator.appendEvents(self_, {mail, conversationRecord(6, 6)});
    ASSERT_TRUE(waitForStreamEnd(session_));
    settle();
    EXPECT_EQ(conversation_->subject(), u"Budget"_s);
    EXPECT_EQ(composer->subjectUpdates, subjects + 1);

    int edits = 0;
    ZVConversationScreenActions::shared().editLastMessage = [&](ZVConversationViewController&) {
        ++edits;
    };
    composer->onEditMessage()();
    EXPECT_EQ(edits, 1);
}

// Released, the screen follows nothing and no delayed call reaches it.
TEST_F(ConversationScreen, ReleasingObserversCancelsDelayedCalls) {
    seed(80, 80, {}, 4);
    open();
    table()->setContentOffset(QPointF(0, 10));
    screen_->resetConsumeMessagesTimer();
    screen_->releaseObservers();
    const QString sync = u"conversation/sync/"_s + kScreenConversationId;
    const int before = emulator.requestCount(sync);
    const qint64 readBefore = conversation_->readMessageNumber();
    settle(2);
    EXPECT_TRUE(screen_->observersReleased());
    EXPECT_FALSE(screen_->consumeTimerRunning());
    EXPECT_FALSE(conversation_->isLoading());
    EXPECT_EQ(emulator.requestCount(sync), before);
    EXPECT_EQ(conversation_->readMessageNumber(), readBefore);
    const auto rows = table()->numberOfRowsInSection(0);
    arrive(81);
    EXPECT_EQ(table()->numberOfRowsInSection(0), rows);
}

// Scrolled more than the composer's height above the bottom, the button fades in at its place
// above the composer; a tap takes the user to the bottom and marks the conversation read, and it
// fades out again.
TEST_F(ConversationScreen, TheScrollToBottomButtonShowsAboveTheComposerAndGoesDown) {
    seed(40, 40);
    open();
    const auto& button = screen_->scrollToBottomButton();
    EXPECT_FALSE(screen_->scrollToBottomButtonVisible());
    EXPECT_FALSE(button->superview());

    scrollTo(offset() - 300);
    settle();
    ASSERT_TRUE(screen_->scrollToBottomButtonVisible());
    ASSERT_TRUE(button->superview());
    EXPECT_EQ(button->alpha(), 1);
    const QRectF tableFrame = table()->frame();
    const qreal composer = composer_.lock()->frame().height();
    EXPECT_EQ(button->center(),
              QPointF(tableFrame.right() - ZVConversationViewController::kButtonInset,
                      tableFrame.bottom() - ZVConversationViewController::kButtonInset - composer));

    // Unread messages arrive below while the user reads higher up.
    emulator.appendEvents(self_, {messageRecord(41, kScreenOtherId), conversationRecord(41, 40)});
    ASSERT_TRUE(waitForStreamEnd(session_));
    settle();
    ASSERT_TRUE(conversation_->isUnread());
    button->sendActionsForEvents(platform::Control::TouchUpInside);
    settle();
    EXPECT_NEAR(offset(), table()->bottomScrollPos(), 1);
    EXPECT_FALSE(conversation_->isUnread());
    EXPECT_FALSE(screen_->scrollToBottomButtonVisible());
    EXPECT_FALSE(button->superview());
}

// The button stands on the composer's top whatever its height: a file picked while the user reads
// higher up grows the composer under it, the button rises with it, and a tap where Send is drawn
// sends; the file sent, the composer shrinks and the button comes down with it.
TEST_F(ConversationScreen, TheScrollToBottomButtonFollowsTheComposersHeight) {
    seed(40, 40);
    // The conversation's own composer, not the recording one.
    ZVStartUpMessageEditor();
    open();
    const auto composer = std::dynamic_pointer_cast<ZVMessageEditor>(screen_->messageEditor());
    ASSERT_TRUE(composer);
    const auto& button = screen_->scrollToBottomButton();
    scrollTo(offset() - 300);
    settle();
    ASSERT_TRUE(screen_->scrollToBottomButtonVisible());
    const auto onScreen = [](const platform::View& view) {
        return view.convertRectTo(view.bounds(), nullptr);
    };
    const auto expectOnTheComposer = [&] {
        window_->updateNow();
        const QRectF shown = onScreen(*button);
        EXPECT_FALSE(shown.intersects(onScreen(*composer)));
        EXPECT_DOUBLE_EQ(shown.center().y(),
                         onScreen(*composer).top() - ZVConversationViewController::kButtonInset);
    };
    expectOnTheComposer();
    const qreal bare = composer->frame().height();

    // Picked as the file menu's picker hands it over.
    const auto file = session_->fileWithData("the notes", u"notes.txt"_s);
    ASSERT_TRUE(file);
    conversation_->addPendingFile(file);
    composer->updateFiles();
    scheduler().advance(ZVMessageEditor::kSendFadeDuration);
    settle();
    ASSERT_GT(composer->frame().height(), bare);
    ASSERT_TRUE(composer->isSendShown());
    expectOnTheComposer();

    window_->updateNow();
    const auto& send = *composer->sendButton();
    const QPointF at = send.convertPointTo(send.bounds().center(), nullptr);
    window_->sendTouch(1, platform::TouchPhase::Began, at);
    window_->sendTouch(1, platform::TouchPhase::Ended, at);
    const auto queue = conversation_->messageQueue(false);
    ASSERT_TRUE(queue);
    EXPECT_EQ(queue->count(), 1) << "sent by the tap";
    EXPECT_TRUE(conversation_->pendingFiles().empty());
    settle();
    EXPECT_DOUBLE_EQ(composer->frame().height(), bare);
    ASSERT_TRUE(screen_->scrollToBottomButtonVisible()) << "the user still reads higher up";
    expectOnTheComposer();
    EXPECT_TRUE(modeltest::runQueueUntil([&] { return queue->count() == 0; }))
        << "stored, with its file";
}

// An empty conversation shows the empty text, and scrolling to the unread does nothing.
TEST_F(ConversationScreen, AnEmptyConversationShowsTheEmptyText) {
    seed(0, 0);
    open();
    EXPECT_TRUE(table()->backgroundView());
    const qreal at = offset();
    screen_->scrollToUnreadAnimated(true);
    settle();
    EXPECT_EQ(offset(), at);
}

// The application's own window and pages, in a real X window on a virtual X server: wheel notches
// through the window system's queue scroll the opened conversation up, an older page comes from
// the store, and the message at the top stays where it was.
class ConversationScreenWindowTest : public ConversationScreen {
protected:
    // Real events need real time: this bounds how long the window system may take, it times
    // nothing the code does.
    static constexpr int kWindowSystemTimeoutMs = platform::Scheduler::kRunUntilLimitMs;

    void SetUp() override {
        ConversationScreen::SetUp();
        savedRegistry_ = ZVConversationPageRegistry::shared();
        // Other tests may have emptied the registry: the pages' own start-up fills it again.
        ZVStartUpPages();
        ZVStartUpConversationScreen();
        ZVAppServices::shared().makeConversationPages = &ZVConversationPageSet::make;
    }
    // Opens the conversation as a picked row does, through the application's globals and pages, and
    // takes its messages page as `screen_`.
    ZVConversationPageSet* openThroughGlobals() {
        globals().setConversationId(ZVOpenRequest{kScreenConversationId, {}, {}}, false);
        scheduler().advance(1);
        auto* pages = ZVConversationPageSet::conversationPages();
        screen_ = pages ? std::dynamic_pointer_cast<ZVConversationViewController>(
                              pages->viewControllerForPage(ZVConversationPageSet::MessagesPage))
                        : nullptr;
        return pages;
    }

    void TearDown() override {
        host_.reset();
        ConversationScreen::TearDown();
        ZVConversationPageRegistry::shared() = savedRegistry_;
    }

    // Hits picked on the search page, as a finger does, near the top of what is loaded, in the
    // middle and at the bottom: each time the messages page shows the match below the navigation
    // bar and above the composer, highlighted, and with it the whole row and its author's name
    // line, though the match lies some lines down in it. The members write by turns, two
    // messages each: a hit that continues its author's group has the name line in the row above.
    void pickSearchHits() {
        constexpr int kLines = 6;
        constexpr int kHitLine = 5;
        seed(40, 40, {}, kLines,
             [&](std::int64_t nr) { return (nr - 1) / 2 % 2 == 0 ? kScreenOtherId : self_; });
        auto* pages = openThroughGlobals();
        ASSERT_TRUE(pages);
        ASSERT_TRUE(screen_);
        ASSERT_TRUE(scheduler().runUntil([&] { return !conversation_->isLoading(); }));
        window_ = globals().window();
        settle(1);

        // Near the top of what is loaded, in the middle, at the bottom; the second of a group
        // at either end.
        bool first = true;
        for (const std::int64_t nr : {2, 21, 39, 40}) {
            SCOPED_TRACE(nr);
            pages->setActivePageIndex(ZVConversationPageSet::SearchPage, false);
            const auto search = std::dynamic_pointer_cast<ZVConversationSearchViewController>(
                pages->viewControllerForPage(ZVConversationPageSet::SearchPage));
            ASSERT_TRUE(search);
            // The first time the empty field takes the keys typed at once; later it shows the
            // last search, and the user taps it and types over it.
            if (!std::exchange(first, false)) {
                settle(1);
                window_->updateNow();
                const auto& field = *search->searchBar()->textField();
                const QPointF at = field.convertPointTo(field.bounds().center(), nullptr);
                window_->sendTouch(1, platform::TouchPhase::Began, at);
                window_->sendTouch(1, platform::TouchPhase::Ended, at);
                window_->sendKey({Qt::Key_A, Qt::ControlModifier, QString()});
            }
            const QString text = u"Message %1 goes on for a while, part %2"_s.arg(nr).arg(kHitLine);
            for (const QChar c : text) {
                window_->sendKey({0, Qt::NoModifier, QString(c)});
            }
            ASSERT_EQ(search->searchBar()->text(), text);
            ASSERT_TRUE(scheduler().runUntil([&] {
                scheduler().advance(ZVConversationSearchViewController::kSearchDelay);
                return conversation_->searchState() == Conversation::SearchResults &&
                       search->table()->numberOfRowsInSection(0) == 1;
            }));
            window_->updateNow();
            const auto row = search->table()->cellForRowAtIndexPath({0, 0});
            ASSERT_TRUE(row);
            const QPointF at = row->convertRectTo(row->bounds(), nullptr).center();
            window_->sendTouch(1, platform::TouchPhase::Began, at);
            window_->sendTouch(1, platform::TouchPhase::Ended, at);
            settle(1);
            ASSERT_EQ(pages->activePageIndex(), ZVConversationPageSet::MessagesPage);

            const auto cell = screen_->cells()->cellByMessageNr(nr);
            ASSERT_TRUE(cell);
            const auto view = std::dynamic_pointer_cast<ZVBaseMessageView>(cell->messageView());
            ASSERT_TRUE(view);
            const QRectF highlight = view->text()->highlightFrame();
            ASSERT_GT(highlight.width(), 0);
            const QRectF shown = view->text()->convertRectTo(highlight, nullptr);
            auto& bar = screen_->navigationController()->navigationBar();
            EXPECT_GE(shown.top(), bar.convertRectTo(bar.bounds(), nullptr).bottom());
            const auto& composer = screen_->bottomView();
            ASSERT_TRUE(composer);
            const qreal composerTop = composer->convertRectTo(composer->bounds(), nullptr).top();
            EXPECT_LE(shown.bottom(), composerTop);
            const QRectF rowFrame = cell->convertRectTo(cell->bounds(), nullptr);
            EXPECT_GE(rowFrame.top(), bar.convertRectTo(bar.bounds(), nullptr).bottom() - 0.5);
            EXPECT_LE(rowFrame.bottom(), composerTop + 0.5);
            const auto named = screen_->cells()->cellByMessageNr(nr % 2 == 0 ? nr - 1 : nr);
            ASSERT_TRUE(named) << "the name line's row is out of view";
            ASSERT_FALSE(named->groupedWithPrevious());
            EXPECT_GE(named->convertRectTo(named->bounds(), nullptr).top(),
                      bar.convertRectTo(bar.bounds(), nullptr).bottom() - 0.5)
                << "the name line";
        }
    }

    ZVConversationPageRegistry savedRegistry_;
    std::unique_ptr<platform::WindowHost> host_;
};

TEST_F(ConversationScreenWindowTest, WheelStepsUpLoadOlderMessagesAndKeepTheTopRow) {
    seed(80, 80, {}, 4);
    emulator.injectFault(u"conversation/sync/"_s + kScreenConversationId,
                         zvemu::Fault::withStatus(404, u"unknown_method"_s), 1000);
    auto* pages = openThroughGlobals();
    ASSERT_TRUE(pages);
    ASSERT_TRUE(screen_);
    ASSERT_TRUE(scheduler().runUntil([&] { return !conversation_->isLoading(); }));
    scheduler().advance(1);
    const std::int64_t firstBefore = conversation_->firstLoadedMessage();
    ASSERT_GT(firstBefore, 1);

    window_ = globals().window();
    host_ = std::make_unique<platform::WindowHost>(window_);
    host_->show();
    ASSERT_TRUE(scheduler().runUntil(
        [&] {
            window_->updateNow();
            return host_->windowHandle()->isExposed();
        },
        kWindowSystemTimeoutMs));
    ASSERT_GT(offset(), table()->bounds().height());

    QWindow* handle = host_->windowHandle();
    const QPointF at = table()->convertPointTo(table()->bounds().center(), nullptr);
    const int notches = int(offset() / platform::WindowHost::kWheelNotchDistance) + 2;
    for (int notch = 0; notch < notches; ++notch) {
        QCoreApplication::postEvent(
            handle, new QWheelEvent(at, handle->mapToGlobal(at), QPoint(),
                                    QPoint(0, int(platform::WindowHost::kWheelNotchAngle)),
                                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false));
    }
    ASSERT_TRUE(scheduler().runUntil(
        [&] { return offset() == table()->minimumContentOffset().y(); }, kWindowSystemTimeoutMs));
    window_->updateNow();
    const auto top = topRow();
    ASSERT_GT(top.first, 0);

    // The steps rest: older messages come, and the message on top stays put.
    scheduler().advance(ZVConversationViewController::kDeferral);
    window_->updateNow();
    EXPECT_LT(conversation_->firstLoadedMessage(), firstBefore);
    EXPECT_LT(std::abs(placeOf(top.first) - top.second), 0.5);
    EXPECT_GT(offset(), table()->bounds().height());
}

// A search hit picked lands where the user reads it.
TEST_F(ConversationScreenWindowTest, APickedSearchHitShowsBelowTheBarHighlighted) {
    pickSearchHits();
}

// On a tablet, touching a message row while a side page is active brings page 0 back, a moment
// later; with page 0 active nothing changes.
class ConversationScreenTabletTest : public ConversationScreenWindowTest {
protected:
    void SetUp() override {
        platform::Application::shared().setUserInterfaceIdiom(platform::UserInterfaceIdiom::Pad);
        ConversationScreenWindowTest::SetUp();
    }
    void TearDown() override {
        ConversationScreenWindowTest::TearDown();
        platform::Application::shared().setUserInterfaceIdiom(platform::UserInterfaceIdiom::Phone);
    }
};

TEST_F(ConversationScreenTabletTest, TouchingARowClosesTheSidePage) {
    seed(10, 10);
    scheduler().advance(ZVGlobals::kSplitViewSetUpDelay);
    auto* pages = openThroughGlobals();
    ASSERT_TRUE(pages);
    ASSERT_TRUE(screen_);
    ASSERT_TRUE(pages->canNavigateToPage(ZVConversationPageSet::SettingsPage));
    pages->setActivePageIndex(ZVConversationPageSet::SettingsPage, false);
    scheduler().advance(1);
    ASSERT_EQ(pages->activePageIndex(), ZVConversationPageSet::SettingsPage);

    screen_->tableViewDidHighlightRowAtIndexPath(*table(), {0, 0});
    EXPECT_EQ(pages->activePageIndex(), ZVConversationPageSet::SettingsPage);
    scheduler().advance(ZVConversationViewController::kDeferral);
    EXPECT_EQ(pages->activePageIndex(), ZVConversationPageSet::MessagesPage);
}

// Read higher up on a tablet, the scroll-to-bottom arrow stands at the rows' right end, where a
// side page's panel slides over them: the panel covers it as it covers the rows, whether the arrow
// came before the panel or after. Where the arrow stands, the panel takes the touch and its own
// colour is drawn; the panel closed, the arrow shows and takes the touch again.
TEST_F(ConversationScreenTabletTest, TheSidePanelCoversTheScrollToBottomArrow) {
    seed(40, 40);
    scheduler().advance(ZVGlobals::kSplitViewSetUpDelay);
    auto* pages = openThroughGlobals();
    ASSERT_TRUE(pages);
    ASSERT_TRUE(screen_);
    window_ = globals().window();
    settle(1);
    const auto& button = screen_->scrollToBottomButton();
    const auto showPanel = [&] {
        pages->setActivePageIndex(ZVConversationPageSet::FilesPage, false);
        settle(1);
        ASSERT_TRUE(screen_->overlayContainer());
    };
    const auto readHigherUp = [&] {
        scrollTo(offset() - 300);
        settle(1);
        ASSERT_TRUE(screen_->scrollToBottomButtonVisible());
    };
    // The arrow's middle is on its stroke: drawn, it is dark there.
    const auto drawnDark = [&](QPointF at) {
        const qreal scale = window_->profile().scale;
        const QImage frame = window_->render();
        return QColor(frame.pixel((at * scale).toPoint())).lightness() < 128;
    };
    for (const bool arrowFirst : {true, false}) {
        SCOPED_TRACE(arrowFirst ? "the arrow, then the panel" : "the panel, then the arrow");
        if (arrowFirst) {
            readHigherUp();
            showPanel();
        } else {
            showPanel();
            readHigherUp();
        }
        window_->updateNow();
        const QPointF at = button->convertPointTo(button->bounds().center(), nullptr);
        const auto& panel = *screen_->overlayContainer();
        ASSERT_TRUE(panel.convertRectTo(panel.bounds(), nullptr).contains(at));
        platform::View* touched = window_->hitTest(at, nullptr);
        ASSERT_TRUE(touched);
        EXPECT_TRUE(touched->isDescendantOf(&panel));
        EXPECT_FALSE(drawnDark(at));

        pages->setActivePageIndex(ZVConversationPageSet::MessagesPage, false);
        settle(1);
        ASSERT_FALSE(screen_->overlayContainer());
        window_->updateNow();
        EXPECT_EQ(window_->hitTest(at, nullptr), button.get());
        EXPECT_TRUE(drawnDark(at));
        button->sendActionsForEvents(platform::Control::TouchUpInside);
        settle(1);
        ASSERT_FALSE(screen_->scrollToBottomButtonVisible());
    }
}

// On a tablet, resized from a desktop's width to a phone's and to a tablet's: the rows are measured
// again at each width and end short of the page menu's strip at the right.
TEST_F(ConversationScreenTabletTest, ResizedRowsAreMeasuredAtTheNewWidth) {
    seed(12, 12, {}, 2);
    scheduler().advance(ZVGlobals::kSplitViewSetUpDelay);
    auto* pages = openThroughGlobals();
    ASSERT_TRUE(pages);
    ASSERT_TRUE(screen_);
    window_ = globals().window();
    window_->updateNow();
    for (const QSizeF size : {QSizeF(1400, 900), QSizeF(320, 480), QSizeF(768, 1024)}) {
        SCOPED_TRACE(QString(u"%1 x %2"_s.arg(size.width()).arg(size.height())).toStdString());
        platform::resizeWindow(*window_, size);
        settle(1);
        expectRowsFitTheirWidth();
        expectNewestAboveComposer();
        const auto& strip = screen_->rightSideView();
        if (!strip || strip->isHidden() || !strip->window()) {
            continue;
        }
        const qreal stripLeft = strip->convertRectTo(strip->bounds(), nullptr).left();
        for (const auto& cell : table()->visibleCells()) {
            EXPECT_LE(cell->convertRectTo(cell->bounds(), nullptr).right(), stripLeft + 0.5);
        }
    }
}

// An edit of the user's own message, opened from its menu and ended by Done or by Cancel, gives
// the bar back its split-view button: a click where it shows brings the inbox column or takes it
// away, and the conversation stays open (no back arrow in its place to close it).
TEST_F(ConversationScreenTabletTest, AfterAnEditTheMenuButtonStillShowsTheInbox) {
    seed(5, 5, {}, 1, [&](std::int64_t nr) { return nr == 5 ? self_ : kScreenOtherId; });
    scheduler().advance(ZVGlobals::kSplitViewSetUpDelay);
    ASSERT_TRUE(openThroughGlobals());
    ASSERT_TRUE(screen_);
    window_ = globals().window();
    ZVAlertViewManager::alertViewManager().setKeyWindow(window_);
    settle(1);
    const auto split = globals().splitViewController();
    ASSERT_TRUE(split);
    const auto tap = [&](QPointF at) {
        window_->sendTouch(1, platform::TouchPhase::Began, at);
        window_->sendTouch(1, platform::TouchPhase::Ended, at);
        settle(1);
    };
    const auto centreOf = [&](const std::shared_ptr<platform::BarButtonItem>& item) {
        window_->updateNow();
        const auto shown = item ? item->shownView() : nullptr;
        return shown ? std::optional(shown->convertPointTo(shown->bounds().center(), nullptr))
                     : std::nullopt;
    };

    for (const QString& ending : {u"Done"_s, u"Cancel"_s}) {
        SCOPED_TRACE(ending.toStdString());
        const auto menuAt = centreOf(split->displayModeButtonItem());
        ASSERT_TRUE(menuAt) << "the split view's button shows";

        // Every answer the opening or the last edit asked for is in: a row made again under the
        // finger would end its press.
        ASSERT_TRUE(scheduler().runUntil([] {
            const auto& pending = ZVApi::api().pendingRequests();
            return ZVApi::api().queuedRequests().empty() &&
                   std::all_of(pending.begin(), pending.end(), [](const auto& request) {
                       return request->tag() == ZVApiRequest::TagLongPoll;
                   });
        }));
        settle(1);
        // Held, as a finger holds it: the message's menu, and in it Edit message.
        const auto row = screen_->cells()->cellByMessageNr(5);
        ASSERT_TRUE(row && row->messageView());
        const QPointF held =
            row->messageView()->convertPointTo(row->messageView()->bounds().center(), nullptr);
        window_->sendTouch(1, platform::TouchPhase::Began, held);
        scheduler().advance(platform::LongPressGestureRecognizer::kDefaultMinimumPressDuration +
                            0.01);
        window_->sendTouch(1, platform::TouchPhase::Ended, held);
        settle(1);
        const auto menu = std::dynamic_pointer_cast<ZVActionMenu>(
            ZVAlertViewManager::alertViewManager().currentAlertView());
        ASSERT_TRUE(menu);
        std::shared_ptr<ZVAlertButton> edit;
        for (const auto& action : menu->actions()) {
            edit = action->title() == u"Edit message"_s ? action : edit;
        }
        ASSERT_TRUE(edit);
        window_->updateNow();
        tap(edit->convertPointTo(edit->bounds().center(), nullptr));
        ASSERT_TRUE(screen_->isEditing());

        const auto& bar = screen_->navigationItem();
        const auto endAt =
            centreOf(ending == u"Done"_s ? bar.rightBarButtonItem() : bar.leftBarButtonItem());
        ASSERT_TRUE(endAt);
        tap(*endAt);
        ASSERT_FALSE(screen_->isEditing());

        const auto before = split->displayMode();
        tap(*menuAt);
        EXPECT_NE(split->displayMode(), before) << "the inbox column comes or goes";
        EXPECT_EQ(globals().conversationId(), kScreenConversationId) << "the conversation stays";
        EXPECT_EQ(screen_->navigationController(), globals().rightNavigationController().get());
        // Back to the mode the window's shape gives, for the next ending.
        split->setPreferredDisplayMode(split->preferredDisplayMode());
        settle(1);
    }
}

// The pin board in the tablet's panel opens with its first card at the top of the panel, the
// search bar tucked above it, however the user comes to it: a tap on its item in the page menu,
// again and a third time, after the board was scrolled, after another page, after a resize.
TEST_F(ConversationScreenTabletTest, ThePinBoardOpensWithItsFirstCardAtTheTop) {
    pinned_ = 12;
    seed(20, 20, {{u"has_pinboard"_s, true}}, 3);
    scheduler().advance(ZVGlobals::kSplitViewSetUpDelay);
    auto* pages = openThroughGlobals();
    ASSERT_TRUE(pages);
    ASSERT_TRUE(screen_);
    ASSERT_TRUE(pages->pageMenu());
    window_ = globals().window();
    settle(1);
    const auto tapItem = [&](int page) {
        window_->updateNow();
        for (const auto& item : pages->pageMenu()->items()) {
            if (item->tag() == page) {
                const QPointF at = item->convertPointTo(item->bounds().center(), nullptr);
                window_->sendTouch(1, platform::TouchPhase::Began, at);
                window_->sendTouch(1, platform::TouchPhase::Ended, at);
                settle(1);
                window_->updateNow();
                return true;
            }
        }
        return false;
    };
    const auto board = [&] {
        return std::dynamic_pointer_cast<ZVConversationTableViewController>(
            screen_->overlayViewController());
    };
    const auto expectFirstCardAtTop = [&] {
        ASSERT_EQ(pages->activePageIndex(), ZVConversationPageSet::PinsPage);
        const auto shown = board();
        ASSERT_TRUE(shown);
        auto& pins = *shown->table();
        const auto first = pins.cellForRowAtIndexPath({0, 0});
        ASSERT_TRUE(first) << "the first card is out of view";
        const qreal top =
            pins.convertRectTo(pins.bounds(), nullptr).top() + pins.contentInset().top;
        const qreal card = first->convertRectTo(first->bounds(), nullptr).top();
        EXPECT_GE(card, top - 0.5);
        EXPECT_LE(card, top + 4) << "a band above the first card";
        EXPECT_TRUE(shown->searchBarShown());
    };
    struct Case {
        const char* way;
        std::function<void()> before;
    };
    const Case cases[] = {
        {"the first time", [] {}},
        {"the second time", [] {}},
        {"the third time", [] {}},
        {"after the board was scrolled",
         [&] {
             ASSERT_TRUE(tapItem(ZVConversationPageSet::PinsPage));
             const auto shown = board();
             ASSERT_TRUE(shown);
             // Down the board and back to its start, each scroll coming to rest.
             for (const qreal y : {400.0, 0.0}) {
                 shown->table()->setContentOffset(QPointF(0, y));
                 shown->scrollViewDidEndDragging(*shown->table(), false);
                 settle(1);
             }
             ASSERT_TRUE(tapItem(ZVConversationPageSet::PinsPage));
         }},
        {"after another page", [&] { ASSERT_TRUE(tapItem(ZVConversationPageSet::FilesPage)); }},
        {"after a resize",
         [&] {
             platform::resizeWindow(*window_, QSizeF(1400, 900));
             settle(1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        c.before();
        ASSERT_TRUE(tapItem(ZVConversationPageSet::PinsPage));
        expectFirstCardAtTop();
        // A second tap on the item closes the panel.
        ASSERT_TRUE(tapItem(ZVConversationPageSet::PinsPage));
        ASSERT_EQ(pages->activePageIndex(), ZVConversationPageSet::MessagesPage);
    }
}

TEST_F(ConversationScreenTabletTest, APickedSearchHitShowsBelowTheBarHighlighted) {
    scheduler().advance(ZVGlobals::kSplitViewSetUpDelay);
    pickSearchHits();
}

}  // namespace
