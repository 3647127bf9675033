#include "tests/app/ShellTestSupport.h"

#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/ZVMessageQueue.h"
#include "app/inbox/cells/ZVInboxTableViewCell.h"
#include "app/inbox/decorators/ZVInboxRowItem.h"
#include "app/inbox/screen/ZVInboxViewController.h"
#include "app/shell/ZVAppServices.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/view/Window.h"
#include "tests/ZelvoKit/model/RepositoryTestSupport.h"
#include "tests/app/inbox/InboxTestSupport.h"
#include "tests/emulator/AccountRecords.h"
#include "tests/emulator/Fixture.h"
#include "toolkit/widgets/ZVUnreadBadge.h"

#include <QtCore/QJsonArray>
#include <QtCore/QUuid>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>

namespace {

using namespace Qt::Literals::StringLiterals;

// Two accounts of one service that share conversations: what one of them posts reaches the
// other's inbox when that one signs in later on the same device.
class InboxSecondAccountTest : public shelltest::ShellTest {
protected:
    // When every message of the conversations was posted, before the test's.
    static constexpr qint64 kEarlier = 1767312000;

    std::shared_ptr<ZVInboxViewController> inbox() { return inboxtest::inboxOf(globals()); }
    // The inbox row showing the conversation.
    std::shared_ptr<ZVInboxTableViewCell> rowOf(const QString& conversationId) {
        return inboxtest::inboxRowOf(globals(), conversationId);
    }
    // What the row shows: its detail line, and its badge's count when the badge shows.
    static QString shown(ZVInboxTableViewCell& row) {
        row.layoutIfNeeded();
        const auto& badge = *row.unreadBadge();
        return row.detailTextLabel()->attributedText().string() +
               (badge.isHidden() ? QString() : u" [%1]"_s.arg(badge.text()));
    }
    bool waitWithClock(const std::function<bool()>& done) {
        constexpr int kSteps = 100;
        constexpr int kStepWaitMs = 50;
        return modeltest::stepClockUntil(done, 0.5, kSteps, kStepWaitMs);
    }

    // A conversation of Anna's and Ben's with one message of Anna's, which Ben has read or not,
    // kept by the service and streamed to both as the demo's are.
    QString shared(const QString& topic, bool benRead) {
        const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        for (const QString& member : {anna, ben}) {
            const bool read = member == anna || benRead;
            zvemu::Fixture fixture;
            fixture.ownerId = member;
            for (const QString& person : {member, member == anna ? ben : anna}) {
                fixture.contacts.append(zvemu::publicContactRecord(*emulator.account(person)));
            }
            fixture.conversations.append({{u"mk_rec_type"_s, u"conv"_s},
                                          {u"conversation_id"_s, id},
                                          {u"topic"_s, topic},
                                          {u"members"_s, QJsonArray{anna, ben}},
                                          {u"can_post"_s, true},
                                          {u"last_message_nr"_s, 1},
                                          {u"show_message_nr"_s, 1},
                                          {u"hide_message_nr"_s, -1},
                                          {u"read_message_nr"_s, read ? 1 : 0},
                                          {u"unread_count"_s, read ? 0 : 1}});
            fixture.messages.append({{u"mk_rec_type"_s, u"message"_s},
                                     {u"conversation_id"_s, id},
                                     {u"message_nr"_s, 1},
                                     {u"account_id"_s, anna},
                                     {u"mk_message_type"_s, u"text"_s},
                                     {u"message"_s, u"<msg>The plan is ready</msg>"_s},
                                     {u"posted_time"_s, kEarlier},
                                     {u"tags"_s, QJsonArray()}});
            service.seed(member, fixture);
        }
        return id;
    }

    QString anna;
    QString ben;
};

// Ben signs in after Anna posted to conversations they share. His first listing already holds
// her message: a conversation he had read shows it with a count of one; one whose older message
// he had not read shows that one first (the row shows the first unread message) and counts both,
// and shows hers once he has read on, with nothing more loaded.
TEST_F(InboxSecondAccountTest, TheFirstListingOfASecondAccountHoldsWhatTheFirstPosted) {
    anna = account(shelltest::kAnna);
    ben = account(shelltest::kBen);
    emulator.updateAccount(anna, [](zvemu::Account& account) { account.displayName = u"Anna"_s; });
    for (const QString& member : {anna, ben}) {
        emulator.appendEvent(member,
                             inboxtest::labelRecord(u"recent"_s, u"Recent"_s, u"recent"_s, 0));
    }
    const QString readId = shared(u"Read"_s, true);
    const QString unreadId = shared(u"Unread"_s, false);

    launch();
    const auto annaSession = signIn(shelltest::kAnna);
    ASSERT_TRUE(annaSession && waitForStreamEnd(annaSession));
    for (const QString& id : {readId, unreadId}) {
        const auto conversation = annaSession->conversationFromId(id);
        ASSERT_TRUE(conversation);
        conversation->postMessage(u"Hello Ben"_s, QString(), {});
    }
    ASSERT_TRUE(waitWithClock([&] {
        for (const QString& id : {readId, unreadId}) {
            const auto queue = annaSession->conversationFromId(id)->messageQueue(false);
            if ((queue && queue->count() > 0) ||
                emulator.conversationRecord(id)->value(u"last_message_nr"_s).toInteger() != 2) {
                return false;
            }
        }
        return true;
    }));

    const auto benSession = signIn(shelltest::kBen);
    ASSERT_TRUE(benSession && waitForStreamEnd(benSession));
    ASSERT_EQ(api().activeSession(), benSession);
    // Listed, and the short records the inbox asks for its rows applied.
    ASSERT_TRUE(waitWithClock([&] {
        return rowOf(readId) && rowOf(unreadId) && !modeltest::requestsOut() &&
               std::ranges::all_of(std::array{readId, unreadId}, [&](const QString& id) {
                   return benSession->conversationFromId(id)->recordCompleteness() >=
                          Conversation::RecordTiny;
               });
    }));
    const auto readRow = rowOf(readId);
    const auto unreadRow = rowOf(unreadId);
    EXPECT_EQ(shown(*readRow), u"Anna: Hello Ben [1]"_s);
    EXPECT_EQ(shown(*unreadRow), u"Anna: The plan is ready [2]"_s);

    // Read on another of Ben's devices.
    QJsonObject read = *emulator.conversationRecord(unreadId, ben);
    read.insert(u"read_message_nr"_s, 2);
    emulator.seedConversation(read, ben);
    emulator.appendEvent(ben, *emulator.conversationRecord(unreadId, ben));
    ASSERT_TRUE(waitForStreamEnd(benSession));
    ASSERT_TRUE(waitWithClock([&] {
        const auto row = rowOf(unreadId);
        return row && shown(*row) == u"Anna: Hello Ben"_s;
    }));
}

}  // namespace
