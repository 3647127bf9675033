#include "tests/app/ShellTestSupport.h"

#include "ZelvoKit/ZelvoApi/api/ZVApiRequest.h"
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
#include "toolkit/alerts/ZVAlertButton.h"
#include "toolkit/widgets/ZVUnreadBadge.h"

#include <QtCore/QJsonArray>
#include <QtCore/QStringList>
#include <QtCore/QUuid>

#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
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

    // Both accounts on the service, Anna by her name, each with a Recent label.
    void makeAnnaAndBen() {
        anna = account(shelltest::kAnna);
        ben = account(shelltest::kBen);
        emulator.updateAccount(anna,
                               [](zvemu::Account& account) { account.displayName = u"Anna"_s; });
        for (const QString& member : {anna, ben}) {
            emulator.appendEvent(member,
                                 inboxtest::labelRecord(u"recent"_s, u"Recent"_s, u"recent"_s, 0));
        }
    }

    QString anna;
    QString ben;
};

// Ben signs in after Anna posted to conversations they share. His first listing already holds
// her message: a conversation he had read shows it with a count of one; one whose older message
// he had not read shows that one first (the row shows the first unread message) and counts both,
// and shows hers once he has read on, with nothing more loaded.
TEST_F(InboxSecondAccountTest, TheFirstListingOfASecondAccountHoldsWhatTheFirstPosted) {
    makeAnnaAndBen();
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

// Ben resets his local data; while his new store's loads of the conversations wait to go, Anna
// archives one they share. Each account's request goes: Ben's inbox lists the conversation
// without anything more done, and the service has Anna's archive.
TEST_F(InboxSecondAccountTest, AResetListsWhatTheOtherAccountChangesMeanwhile) {
    struct Row {
        const char* name;
        // Ben's new store has applied its first records and queued what it asks after them:
        // nothing of his asks for the conversation again. Otherwise Anna archives as soon as
        // his load is queued.
        bool settled;
    };
    const Row rows[] = {
        {"while the new store's first records are applied", false},
        {"once the new store has queued its loads", true},
    };
    makeAnnaAndBen();
    // Two conversations for each row, listed for both before the first reset.
    QList<QStringList> rowIds;
    for (int round = 1; round <= int(std::size(rows)); ++round) {
        rowIds.append(
            {shared(u"Plans %1"_s.arg(round), true), shared(u"Budget %1"_s.arg(round), true)});
    }
    launch();
    const auto annaSession = signIn(shelltest::kAnna);
    ASSERT_TRUE(annaSession && waitForStreamEnd(annaSession));
    ASSERT_TRUE(waitWithClock([] { return !modeltest::requestsOut(); }));
    ASSERT_TRUE(signIn(shelltest::kBen));
    int round = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QStringList& ids = rowIds[round++];
        const auto before =
            std::dynamic_pointer_cast<ZVRepositorySession>(api().sessions().value(ben));
        ASSERT_TRUE(before && waitForStreamEnd(annaSession) && waitForStreamEnd(before));
        ASSERT_TRUE(waitWithClock(
            [&] { return rowOf(ids[0]) && rowOf(ids[1]) && !modeltest::requestsOut(); }));
        tapResetLocalData();
        if (HasFatalFailure()) {
            return;
        }
        std::shared_ptr<ZVRepositorySession> benSession;
        QString queued;
        // The session's request about one of the conversations, waiting in the queue.
        const auto queuedFor = [&](const std::shared_ptr<ZVApiSession>& session) {
            for (const auto& [name, request] : api().queuedRequests()) {
                for (const QString& id : ids) {
                    if (request->session() == session && request->method().endsWith(id) &&
                        (queued.isEmpty() || queued == id)) {
                        return id;
                    }
                }
            }
            return QString();
        };
        const auto loadQueued = [&] {
            benSession =
                std::dynamic_pointer_cast<ZVRepositorySession>(api().sessions().value(ben));
            return benSession && benSession != before && !queuedFor(benSession).isEmpty();
        };
        // The clock moves on while a held answer keeps a request out.
        const auto stepUntil = [&](const std::function<bool()>& done) {
            constexpr int kSteps = 200;
            constexpr int kSliceMs = 20;
            for (int step = 0; step < kSteps && !done(); ++step) {
                scheduler().advance(ZVApi::kQueueSendDelay / 2);
                scheduler().runUntil(done, kSliceMs);
            }
            return done();
        };
        ASSERT_TRUE(stepUntil(loadQueued));
        queued = queuedFor(benSession);
        if (row.settled) {
            // The load queued before it goes first, and its answer is held: this one waits
            // behind it while the session is left to do all it does after its records.
            const auto order = api().queuedRequests();
            const auto first = std::ranges::find_if(order, [&](const auto& entry) {
                return entry.second->session() == benSession &&
                       ids.contains(entry.second->method().section(u'/', -1));
            });
            ASSERT_NE(first, order.end());
            const QString ahead = first->second->method().section(u'/', -1);
            queued = ahead == ids[0] ? ids[1] : ids[0];
            emulator.injectFault(u"conversation/sync/"_s + ahead,
                                 zvemu::Fault::answerHeld(zvemu::ServiceEmulator::kMaxHold));
            ASSERT_TRUE(waitForStreamEnd(benSession));
            // Past the session's own commits of what its records changed.
            for (int step = 0; step < 10; ++step) {
                scheduler().advance(ZVRepositorySession::kConversationSyncDelay);
                scheduler().runUntil([] { return false; }, 20);
            }
            ASSERT_TRUE(loadQueued()) << "the load went";
        }
        const auto annaConversation = annaSession->conversationFromId(queued);
        ASSERT_TRUE(annaConversation);
        annaConversation->archive();
        // Until her commit is queued: one that another's request replaced never is.
        stepUntil([&] { return !queuedFor(annaSession).isEmpty(); });
        emulator.releaseHeld();
        emulator.clearFaults();

        EXPECT_TRUE(waitWithClock([&] {
            const auto conversation = benSession->conversationFromId(queued);
            return conversation && conversation->recordCompleteness() >= Conversation::RecordTiny &&
                   rowOf(queued) && !modeltest::requestsOut();
        })) << "Ben's inbox does not list it";
        if (const auto listed = rowOf(queued)) {
            EXPECT_EQ(shown(*listed), u"Anna: The plan is ready"_s);
        }
        const QJsonObject annas = *emulator.conversationRecord(queued, anna);
        EXPECT_GE(annas.value(u"hide_message_nr"_s).toInteger(),
                  annas.value(u"show_message_nr"_s).toInteger())
            << "Anna's archive never reached the service";
    }
}

}  // namespace
