/*
 * Tests the forward picker, a screen that lists conversations a message can be forwarded to. SetUp
 * replaces the inbox's new-conversation screen and the picker's forwarder with recorders, so a
 * test sees which conversation ids got a new screen and which pairs of conversation id and message
 * guid were forwarded. TearDown clears the new-conversation screen and calls
 * ZVStartUpMessageEditor before the base teardown. present shows a picker in a navigation
 * controller over the right stack, and pick taps a visible cell through the window. The test
 * checks that the inbox gives up its session while a picker shows and gets it back on cancel, and
 * what each kind of row does.
 */
#include "app/inbox/screen/ZVForwardViewController.h"

#include "tests/app/ShellTestSupport.h"

#include "MessageEditor/StartUp.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/Message.h"
#include "app/inbox/cells/ZVInboxTableViewCell.h"
#include "app/inbox/cells/ZVNewConversationCell.h"
#include "app/inbox/screen/ZVInboxViewController.h"
#include "app/inbox/sections/ZVInboxDataSource.h"
#include "platform/ui/animation/AnimationDriver.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controllers/navigation/NavigationItem.h"
#include "platform/ui/host/WindowHost.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/view/Window.h"
#include "tests/app/inbox/InboxTestSupport.h"
#include "tests/platform/ui/HostKeys.h"

#include <QtCore/QJsonArray>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

using namespace Qt::Literals::StringLiterals;

class ForwardPickerTest : public shelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ZVInboxViewController::setNewConversationScreen(
            [this](const std::shared_ptr<Conversation>& conversation, int) {
                // Returns a bare view controller so that picking the new row presents something
                // without opening a real screen.
                newScreens.push_back(conversation->conversationId());
                return std::make_shared<platform::ViewController>();
            });
        ZVForwardViewController::setForwarder(
            [this](const std::shared_ptr<Conversation>& conversation,
                   const std::shared_ptr<Message>& message) {
                // Each forward is recorded as the pair of conversation id and message guid, in
                // call order.
                forwarded.push_back({conversation->conversationId(), message->guid()});
            });
    }
    void TearDown() override {
        ZVInboxViewController::setNewConversationScreen({});
        ZVStartUpMessageEditor();
        ShellTest::TearDown();
    }
    // Gives nullptr when the inbox side holds a controller of another type.
    std::shared_ptr<ZVInboxViewController> inbox() {
        return std::dynamic_pointer_cast<ZVInboxViewController>(
            globals().inboxViewController()->viewController());
    }
    // The first update draws pending changes, the one-second advance runs timed work and
    // animations, and the second update draws what they changed.
    void settle() {
        globals().window()->updateNow();
        scheduler().advance(1);
        globals().window()->updateNow();
    }
    // Presented over the conversation side, as the message menu does.
    std::shared_ptr<ZVForwardViewController> present(const std::shared_ptr<Message>& message) {
        auto picker = ZVForwardViewController::create(message);
        // Presented without animation, so a single settle leaves the picker fully on screen.
        globals().rightNavigationController()->presentViewController(
            std::make_shared<platform::NavigationController>(picker), false);
        settle();
        return picker;
    }
    // The user taps the row whose cell answers `matches` where the picker draws it. The tap may
    // end the picker: nothing of it is touched after.
    bool pick(ZVForwardViewController& picker,
              const std::function<bool(platform::TableViewCell&)>& matches) {
        // The tap point is found inside an inner scope so the table handle is released before the
        // touch, which may end the picker.
        std::optional<QPointF> at;
        {
            const auto table = picker.tableView();
            table->layoutIfNeeded();
            // Only visible cells are searched, so a row scrolled out of view counts as not found.
            for (const auto& cell : table->visibleCells()) {
                if (matches(*cell)) {
                    // The cell centre in window coordinates is where the window delivers the
                    // touch.
                    at = cell->convertRectTo(cell->bounds(), nullptr).center();
                    break;
                }
            }
        }
        // When no cell matches, nothing is tapped and the caller's ASSERT reports the miss.
        if (!at) {
            return false;
        }
        const auto& window = globals().window();
        window->sendTouch(0, platform::TouchPhase::Began, *at);
        window->sendTouch(0, platform::TouchPhase::Ended, *at);
        return true;
    }

    std::vector<QString> newScreens;
    std::vector<std::pair<QString, QString>> forwarded;
};

// While the picker shows the inbox lets go of the account; the picker lists conversations with
// the new row and no message hits; cancelling gives the inbox its list back.
TEST_F(ForwardPickerTest, ThePickerBorrowsTheListAndCancelReturnsIt) {
    launch();
    const auto anna = signIn(shelltest::kAnna);
    ASSERT_TRUE(anna && waitForStreamEnd(anna));
    // Makes the conversation initialised, with one shown message and the label A, so both the
    // inbox and the picker list it.
    const QString plans = emulator.addConversation(u"Plans"_s, {account(shelltest::kAnna)});
    QJsonObject record = *emulator.conversationRecord(plans);
    record.insert(u"is_init"_s, true);
    record.insert(u"show_message_nr"_s, 1);
    record.insert(u"last_message_nr"_s, 1);
    record.insert(u"inbox_time"_s, 1767225600);
    record.insert(u"label_ids"_s, QJsonArray{u"A"_s});
    emulator.appendEvents(account(shelltest::kAnna),
                          {inboxtest::labelRecord(u"A"_s, u"Work"_s, u"user"_s, 0), record});
    // The message is numbered 1 to match the conversation's last message number, so
    // messageFromKey(plans, 1) finds it below.
    emulator.appendEvent(account(shelltest::kAnna),
                         QJsonObject{{u"mk_rec_type"_s, u"message"_s},
                                     {u"conversation_id"_s, plans},
                                     {u"message_nr"_s, 1},
                                     {u"mk_message_type"_s, u"text"_s},
                                     {u"message"_s, u"<msg>hello</msg>"_s},
                                     {u"time"_s, 1767225600},
                                     {u"posted_time"_s, 1767225600}});
    ASSERT_TRUE(waitForStreamEnd(anna));
    const auto message = anna->messageFromKey(plans, 1);
    ASSERT_TRUE(message);

    // Cancel, tapped where the bar draws it, or a back key through the window's host.
    platform::WindowHost host(globals().window());
    // Cancel is tapped where the bar draws it rather than invoked directly, so the test also
    // covers its placement.
    std::vector<std::pair<const char*, std::function<void(ZVForwardViewController&)>>> ways{
        {"Cancel", [&](ZVForwardViewController& shown) {
             const auto cancel = shown.navigationItem().leftBarButtonItem()->shownView();
             ASSERT_TRUE(cancel);
             const QPointF at = cancel->convertPointTo(cancel->bounds().center(), nullptr);
             globals().window()->sendTouch(1, platform::TouchPhase::Began, at);
             globals().window()->sendTouch(1, platform::TouchPhase::Ended, at);
         }}};
    // Adds one way per back key, so the loop below checks each key the same way as Cancel.
    for (const auto& key : hostkeys::kBackKeys) {
        ways.emplace_back(key.name, [&](ZVForwardViewController&) {
            hostkeys::press(host, key.key, key.modifiers);
        });
    }
    // Each way gets a fresh picker, so every one starts from the inbox having just given up its
    // session.
    for (const auto& [name, cancel] : ways) {
        SCOPED_TRACE(name);
        const auto shown = present(message);
        // While the picker shows, the inbox has no session; the picker lists conversations through
        // its own data source.
        EXPECT_EQ(inbox()->session(), nullptr);
        ASSERT_TRUE(shown->dataSource());
        EXPECT_FALSE(shown->dataSource()->allowMessageSearch());
        EXPECT_TRUE(shown->dataSource()->showNew());

        cancel(*shown);
        settle();
        EXPECT_EQ(inbox()->session(), anna);
        // Cancelling drops the picker's data source and hands the session back to the inbox.
        EXPECT_FALSE(shown->dataSource());
        EXPECT_FALSE(globals().rightNavigationController()->presentedViewController());
    }

    // The new row: the new-conversation screen opens over the picker, the message forwarded.
    auto picker = present(message);
    ASSERT_TRUE(pick(*picker, [](platform::TableViewCell& cell) {
        return dynamic_cast<ZVNewConversationCell*>(&cell) != nullptr;
    }));
    settle();
    // The new row both opens the new-conversation screen and forwards the message, each recorded
    // under the id "new".
    ASSERT_EQ(newScreens, std::vector<QString>{u"new"_s});
    ASSERT_EQ(forwarded.size(), 1u);
    EXPECT_EQ(forwarded[0].first, u"new"_s);
    EXPECT_EQ(forwarded[0].second, message->guid());
    // The new screen sits over the picker, so the inbox stays without a session until the picker
    // itself is cancelled.
    EXPECT_TRUE(picker->presentedViewController());
    EXPECT_EQ(inbox()->session(), nullptr);
    // Dismissing the new screen and then cancelling the picker gives the session back before the
    // next part.
    picker->dismissViewController(false);
    picker->cancel();
    settle();

    // A conversation: the picker goes, then the conversation opens. As in the program, only the
    // presentation holds the picker, and the tap that picks ends it.
    picker = present(message);
    // The weak_ptr only observes the picker; after the reset below, the presentation is the only
    // owner, as in the program.
    const std::weak_ptr<ZVForwardViewController> shown = picker;
    // A plain reference is passed to pick, which touches nothing of the picker after its tap.
    ZVForwardViewController& showing = *picker;
    picker.reset();
    ASSERT_TRUE(pick(showing, [&](platform::TableViewCell& cell) {
        const auto* row = dynamic_cast<ZVInboxTableViewCell*>(&cell);
        return row && row->conversationId() == plans;
    }));
    settle();
    // Expiry shows that the tap which picked the row also released the picker.
    EXPECT_TRUE(shown.expired());
    EXPECT_EQ(forwarded.back().first, plans);
    // The ShellTest page record shows that the picked conversation was opened after the picker
    // went.
    ASSERT_FALSE(pagesOpened.empty());
    EXPECT_EQ(pagesOpened.back().conversationId, plans);
    EXPECT_EQ(globals().rightNavigationController()->presentedViewController(), nullptr);
    EXPECT_EQ(inbox()->session(), anna);
}

}  // namespace
