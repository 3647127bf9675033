/*
 * Tests how a Conversation keeps its message-number fields (stored stretch bounds, last message
 * and inbox numbers) and what is derived from them: unread count, notification, bringing to top,
 * and marking unread or read with the sync request that follows. conv and message build stream
 * records for one fixed conversation id; tests needing many conversations build records with their
 * own ids. apply commits records through applyLocally and asserts success. The first test instead
 * streams records inside a transaction, to show values staged until the commit.
 */
#include "ZelvoKit/model/Conversation.h"

#include "tests/ZelvoKit/model/RepositoryTestSupport.h"

#include "ZelvoKit/ZelvoApi/api/ZVApiRequest.h"
#include "ZelvoKit/model/Message.h"

#include <QtCore/QJsonArray>

namespace {

using namespace Qt::Literals::StringLiterals;
using modeltest::streamRecord;

// Fixed id shared by conv and message, so all records here meet in one conversation.
const QString kHorizonsId = u"4b3a2c1d-0e9f-4a8b-9c7d-6e5f4a3b2c1d"_s;

QJsonObject conv(QJsonObject fields) {
    fields.insert(u"conversation_id"_s, kHorizonsId);
    return streamRecord(u"conv"_s, fields);
}

// prev_message_nr is always nr - 1, chaining each message to the one before. inbox_nr is a
// separate argument so a message can be numbered apart from its inbox position, like message 14
// with inbox number 13.
QJsonObject message(int nr, int inboxNr) {
    return streamRecord(u"message"_s, {{u"conversation_id"_s, kHorizonsId},
                                       {u"message_nr"_s, nr},
                                       {u"inbox_nr"_s, inboxNr},
                                       {u"prev_message_nr"_s, nr - 1},
                                       {u"mk_message_type"_s, u"text"_s},
                                       {u"message"_s, u"<msg>Hi</msg>"_s}});
}

class ConversationHorizonsTest : public modeltest::SignedInTest {
protected:
    std::shared_ptr<Conversation> conversation() {
        return session_->conversations().value(kHorizonsId);
    }
    void apply(const QList<QJsonObject>& records) {
        ASSERT_EQ(applyLocally(session_, records), nullptr);
    }
};

TEST_F(ConversationHorizonsTest, ArrivingMessagesMoveTheHorizonsAtTheCommit) {
    apply({conv({{u"is_init"_s, true},
                 {u"bw_message_nr"_s, 1},
                 {u"fw_message_nr"_s, 10},
                 {u"last_message_nr"_s, 10},
                 {u"last_inbox_nr"_s, 10}})});
    const auto made = conversation();
    int announced = 0;
    // Counts change callbacks for the two observed fields. The expected total is 2, one for
    // fw_message_nr moving from 10 to 12 and one for last_message_nr moving from 10 to 14.
    const auto observation = made->observe(QStringList{u"fw_message_nr"_s, u"last_message_nr"_s},
                                           [&](const QString&) { ++announced; });

    // Inside the transaction, processStream only stages the arrivals, so the horizon reads 10
    // until endTransaction.
    session_->startTransaction();
    QJsonArray stream;
    for (const QJsonObject& record : {message(11, 11), message(12, 12), message(14, 13)}) {
        stream.append(record);
    }
    ASSERT_EQ(api().processStream(stream, session_), nullptr);
    EXPECT_EQ(made->fwMessageNr(), 10) << "staged until the commit";
    EXPECT_EQ(made->messageByNumber(14)->messageNr(), 14) << "found among the arrivals";
    session_->endTransaction();

    // The stored stretch grows over 11 and 12, not past the hole at 13.
    EXPECT_EQ(made->fwMessageNr(), 12);
    EXPECT_EQ(made->lastMessageNr(), 14);
    EXPECT_EQ(made->lastInboxNr(), 13);
    EXPECT_EQ(announced, 2);
}

TEST_F(ConversationHorizonsTest, UnreadCountsFromTheInboxMessage) {
    struct Case {
        const char* name;
        int inboxNr;
        int lastInboxNr;
        int read;
        int expected;
    };
    // With inbox number -7 and last inbox 9: reading up to 4 leaves 3 unread, while reading
    // message 5, the inbox message itself, leaves 2. With inbox and last both 9, nothing is
    // unread.
    const Case cases[] = {
        {"a negative inbox number counts by its size", -7, 9, 4, 3},
        {"the inbox message read", -7, 9, 5, 2},
        {"all read", 9, 9, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reapplies the same conversation id, so it overwrites the previous case's
        // fields.
        apply({conv({{u"last_message_nr"_s, 20},
                     {u"inbox_message_nr"_s, 5},
                     {u"last_inbox_nr"_s, c.lastInboxNr},
                     {u"read_message_nr"_s, c.read}}),
               message(5, c.inboxNr)});
        const auto made = conversation();
        ASSERT_TRUE(made->inboxMessage());
        EXPECT_EQ(made->inboxMessage()->messageNr(), 5);
        made->updateUnreadCount();
        EXPECT_EQ(made->unreadCount(), c.expected);
        EXPECT_EQ(made->isUnread(), c.expected > 0);
    }
}

TEST_F(ConversationHorizonsTest, AnInboxMessageMissingIsLoggedOnceForEachNumber) {
    const auto missing = [](int nr) {
        // Counts the log lines naming this number, so a repeat would show as 2.
        return logText().count(u"inbox message nr %1 not found"_s.arg(nr));
    };
    const QJsonObject record = conv({{u"last_message_nr"_s, 7}, {u"inbox_message_nr"_s, 7}});
    apply({record});
    EXPECT_EQ(missing(7), 1);
    // Committed again, still without it: the line is not repeated.
    apply({record});
    EXPECT_EQ(missing(7), 1);

    apply({message(7, 7)});
    ASSERT_TRUE(conversation()->inboxMessage());
    EXPECT_EQ(conversation()->inboxMessage()->messageNr(), 7);
    // The new inbox number 9 has no message, so it is logged once, while the earlier inbox message
    // 7 remains.
    apply({conv({{u"last_message_nr"_s, 9}, {u"inbox_message_nr"_s, 9}})});
    EXPECT_EQ(missing(9), 1);
    EXPECT_EQ(conversation()->inboxMessage()->messageNr(), 7) << "the old one stays";
}

TEST_F(ConversationHorizonsTest, WhichUnreadConversationsNotify) {
    struct Case {
        const char* name;
        QJsonObject state;
        bool notifying;
    };
    const Case cases[] = {
        {"unread", {}, true},
        {"muted", {{u"snooze_interval"_s, 3600}}, false},
        {"muted but mentioned", {{u"snooze_interval"_s, 3600}, {u"my_message_nr"_s, 8}}, true},
        {"muted without end", {{u"snooze_interval"_s, -1}}, false},
        {"archived", {{u"hide_message_nr"_s, 20}}, false},
        {"read", {{u"unread_count"_s, 0}}, false},
    };
    // A fresh id per case, so no case inherits another's fields.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject state{{u"conversation_id"_s, u"n%1"_s.arg(++n)},
                          {u"unread_count"_s, 2},
                          {u"read_message_nr"_s, 5},
                          {u"last_message_nr"_s, 20},
                          {u"show_message_nr"_s, 20},
                          {u"hide_message_nr"_s, 0}};
        // Case fields override the defaults above. For example, "read" replaces unread_count 2
        // with 0.
        for (auto it = c.state.begin(); it != c.state.end(); ++it) {
            state.insert(it.key(), it.value());
        }
        apply({streamRecord(u"conv"_s, state)});
        EXPECT_EQ(session_->conversations()
                      .value(state.value(u"conversation_id"_s).toString())
                      ->isNotifyingUnread(),
                  c.notifying);
    }
}

TEST_F(ConversationHorizonsTest, BringingToTopOnlyAfterAnHour) {
    const QDateTime now = scheduler().currentDate();
    struct Case {
        const char* name;
        QJsonValue inboxTime;
        QDateTime expected;
    };
    // Only an inbox time more than an hour old is moved: the half-hour case stays, the two-hour
    // case becomes now, and a missing time stays invalid.
    const Case cases[] = {
        {"bumped half an hour ago", now.addSecs(-1800).toSecsSinceEpoch(), now.addSecs(-1800)},
        {"bumped two hours ago", now.addSecs(-7200).toSecsSinceEpoch(), now},
        {"never bumped", QJsonValue(), QDateTime()},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject state{{u"conversation_id"_s, u"t%1"_s.arg(++n)}};
        if (!c.inboxTime.isNull()) {
            state.insert(u"inbox_time"_s, c.inboxTime);
        }
        apply({streamRecord(u"conv"_s, state)});
        const auto made =
            session_->conversations().value(state.value(u"conversation_id"_s).toString());
        made->bringToTop();
        // Both seconds and validity are compared, because two invalid dates compare equal only by
        // their validity.
        EXPECT_EQ(made->inboxTime().toSecsSinceEpoch(), c.expected.toSecsSinceEpoch());
        EXPECT_EQ(made->inboxTime().isValid(), c.expected.isValid());
    }
}

TEST_F(ConversationHorizonsTest, MarkingUnreadMovesTheInboxRowBack) {
    QList<QJsonObject> records{conv({{u"is_init"_s, true},
                                     {u"bw_message_nr"_s, 1},
                                     {u"fw_message_nr"_s, 5},
                                     {u"last_message_nr"_s, 5},
                                     {u"show_message_nr"_s, 5},
                                     {u"join_message_nr"_s, 1},
                                     {u"read_message_nr"_s, 5},
                                     {u"inbox_message_nr"_s, 5},
                                     {u"last_inbox_nr"_s, 5},
                                     {u"unread_count"_s, 0}})};
    for (int nr = 1; nr <= 5; ++nr) {
        records.append(message(nr, nr));
    }
    apply(records);
    const auto made = conversation();
    // Loads the five messages applied above before changing the read position.
    made->loadMessages();

    // Read moves back to 3, and the inbox row moves to 4. That leaves messages 4 and 5 unread, so
    // the count is 2.
    made->markUnreadUntil(4);
    EXPECT_EQ(made->readMessageNr(), 3);
    EXPECT_EQ(made->inboxMessageNr(), 4);
    EXPECT_EQ(made->unreadCount(), 2);
    EXPECT_TRUE(made->isFieldDirty(Conversation::FieldUnread));
    EXPECT_FALSE(made->isFieldDirty(Conversation::FieldRead));

    // Marking read clears the pending unread change, so the request carries read_message_nr 5 at
    // priority 1.
    made->markRead();
    EXPECT_EQ(made->readMessageNr(), 5);
    EXPECT_EQ(made->unreadCount(), 0);
    EXPECT_FALSE(made->isFieldDirty(Conversation::FieldUnread));
    const auto request = made->getSyncRequest();
    EXPECT_EQ(request->arguments()->value(u"read_message_nr"_s).toInt(), 5);
    EXPECT_EQ(request->priority(), 1);

    // Unstarring sends the weight as nothing.
    made->setUncommittedFields(0);
    made->unstar();
    EXPECT_TRUE(made->getSyncRequest()->arguments()->value(u"star_weight"_s).isNull());
}

}  // namespace
