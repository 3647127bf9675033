/*
 * Tests ZVSearch against a signed-in session that is fed stream records and backed by an emulated
 * service. The tests cover local matching of contacts and conversations, the order of the results,
 * the offer of an email address as a person, the delayed server queries (topics first, then
 * messages), failure, abandonment, and live updates from the stream. Each search made through the
 * fixture is kept so that TearDown abandons it before the session is torn down. The scheduler is
 * advanced by hand, so server calls happen only when a test moves time or runs the pending work.
 */
#include "ZelvoKit/model/search/ZVSearch.h"

#include "tests/ZelvoKit/model/RepositoryTestSupport.h"

#include "ZelvoKit/model/Contact.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/support/text/StringUtils.h"
#include "tests/emulator/Fixture.h"

#include <QtCore/QJsonArray>

namespace {

using namespace Qt::Literals::StringLiterals;
using modeltest::streamRecord;

// The request path the emulator records for search calls, used to count them and read their
// bodies.
const QString kSearchPath = u"search"_s;
// The search_types list a message search sends, in the order it is sent.
const QStringList kMessageTypes{u"chat"_s, u"pin"_s, u"file"_s, u"task"_s, u"subject"_s};
// A second of 2026.
constexpr qint64 kInboxTime = 1767225600;

class ZVSearchTest : public modeltest::SignedInTest {
protected:
    // Abandoning each search before the base teardown keeps a search from outliving its session,
    // even when a test stops early.
    void TearDown() override {
        for (const auto& search : searches_) {
            search->abandon();
        }
        searches_.clear();
        SignedInTest::TearDown();
    }

    // Pads n to 12 decimal digits with zeros, so id(3) ends in "000000000003". conversationRows
    // reads the last two digits as the row name.
    static QString id(int n) { return u"00000000-0000-4000-8000-%1"_s.arg(n, 12, 10, QChar(u'0')); }
    // Uses a different fixed prefix from id(), so a person id and a conversation id with the same
    // n differ.
    static QString personId(int n) {
        return u"00000000-0000-4000-9000-%1"_s.arg(n, 12, 10, QChar(u'0'));
    }
    // A dialog_id links the person to a one-to-one conversation. It is left out when empty.
    static QJsonObject contact(int n, const QString& name, const QString& dialogId = {}) {
        QJsonObject fields{{u"account_id"_s, personId(n)},
                           {u"email"_s, u"person%1@example.com"_s.arg(n)},
                           {u"display_name"_s, name}};
        if (!dialogId.isEmpty()) {
            fields.insert(u"dialog_id"_s, dialogId);
        }
        return streamRecord(u"contact"_s, fields);
    }
    // A conversation known in full, with the user and the people given.
    QJsonObject conversation(int n, const QString& topic, QList<int> people = {},
                             qint64 inboxTime = kInboxTime, QJsonObject fields = {}) const {
        // The signed-in user is always the first member, and the given people follow.
        QJsonArray members{session_->sessionId()};
        for (int person : people) {
            members.append(personId(person));
        }
        fields.insert(u"conversation_id"_s, id(n));
        fields.insert(u"topic"_s, topic);
        fields.insert(u"members"_s, members);
        fields.insert(u"inbox_time"_s, inboxTime);
        // A record counts as known in full unless the caller set is_tiny or is_init. Passing
        // is_init false gives a conversation known only by id.
        if (!fields.contains(u"is_tiny"_s) && !fields.contains(u"is_init"_s)) {
            fields.insert(u"is_init"_s, true);
        }
        return streamRecord(u"conv"_s, fields);
    }
    // allowMessages is passed to create and decides whether a message search may follow the topic
    // search.
    std::shared_ptr<ZVSearch> search(const QString& text, bool allowMessages = true) {
        auto made = ZVSearch::create(session_, text, allowMessages);
        searches_.push_back(made);
        return made;
    }
    // Collects the displayed name of each contact match, in the order the search lists them.
    static QStringList contactNames(const ZVSearch& search) {
        QStringList names;
        for (const auto& match : search.contacts()) {
            names.append(match->nameMatch().string());
        }
        return names;
    }
    // Each match as "<last two digits of the id>" with ":t" for a topic match and the member
    // names after "/".
    static QStringList conversationRows(const ZVSearch& search) {
        QStringList rows;
        for (const auto& match : search.conversations()) {
            QString row = match->conversationId().right(2);
            if (match->topicMatch()) {
                row += u":t"_s;
            }
            if (match->memberMatch()) {
                row += u"/"_s + match->memberMatch()->string();
            }
            rows.append(row);
        }
        return rows;
    }
    // Request bodies sent to the search path, in the order they were sent.
    QList<QJsonObject> searchCalls() const {
        QList<QJsonObject> bodies;
        for (const auto& request : emulator.requests(kSearchPath)) {
            bodies.append(request.body);
        }
        return bodies;
    }
    // Non-string entries come out as empty strings, because QJsonValue::toString returns an empty
    // string for them.
    static QStringList strings(const QJsonValue& array) {
        QStringList list;
        for (const QJsonValue& value : array.toArray()) {
            list.append(value.toString());
        }
        return list;
    }

    std::vector<std::shared_ptr<ZVSearch>> searches_;
};

// A match counts only where a word starts, ignoring case. "Morla" and the bare "rla" never match,
// while "Jo-orla" matches after the hyphen.
TEST_F(ZVSearchTest, NamesAndTopicsMatchWhereAWordStarts) {
    // Conversation 3 has Orla as a member, so it matches "or" through its members and not its
    // topic.
    ASSERT_TRUE(deliver(session_,
                        {contact(1, u"Orla Berg"_s), contact(2, u"Morla Lind"_s),
                         contact(3, u"Jo-orla Park"_s), contact(4, u"Ben Costa"_s),
                         conversation(1, u"Orbit plan"_s), conversation(2, u"Plan, orchard"_s),
                         conversation(3, u"Budget"_s, {1}), conversation(4, u"Planning"_s),
                         // Known only by id: never listed by the local match.
                         conversation(5, u"Orchard"_s, {}, kInboxTime, {{u"is_init"_s, false}})}));
    struct Case {
        QString text;
        QStringList contacts;
        QStringList conversations;
    };
    // Contacts come in name order, and Jo-orla sorts before Orla. "ORLA B" needs both words to
    // start words in the same name. "plan" also matches "Planning" as a prefix.
    const QList<Case> cases = {
        {u"or"_s, {u"Jo-orla Park"_s, u"Orla Berg"_s}, {u"01:t"_s, u"02:t"_s, u"03/Orla Berg"_s}},
        {u"ORLA B"_s, {u"Orla Berg"_s}, {u"03/Orla Berg"_s}},
        {u"plan"_s, {}, {u"01:t"_s, u"02:t"_s, u"04:t"_s}},
        {u"rla"_s, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto found = search(c.text);
        EXPECT_EQ(contactNames(*found), c.contacts);
        EXPECT_EQ(conversationRows(*found), c.conversations);
        found->abandon();
    }

    const auto found = search(u"or"_s);
    EXPECT_EQ(found->contacts()[0]->nameMatch(),
              attributedStringHighlightingRange(u"Jo-orla Park"_s, StringRange{3, 2}));
    EXPECT_EQ(*found->conversations()[1]->topicMatch(),
              attributedStringHighlightingRange(u"Plan, orchard"_s, StringRange{6, 2}));
    // The total is 2 contacts plus 3 conversations. In "Jo-orla Park", offset 3 is the "o" after
    // the hyphen, and in "Plan, orchard" offset 6 is the "o" after the comma and space.
    EXPECT_EQ(found->totalMatchCount(), 5);
}

// Member matching follows the members currently delivered, not those the conversation had when
// first seen.
TEST_F(ZVSearchTest, ConversationsMatchByTheMembersTheyHaveNow) {
    ASSERT_TRUE(deliver(session_, {contact(1, u"Orla Berg"_s), contact(2, u"Ben Costa"_s),
                                   conversation(3, u"Budget"_s, {1})}));
    const auto rows = [&](const QString& text) {
        const auto found = search(text);
        const QStringList listed = conversationRows(*found);
        found->abandon();
        return listed;
    };
    EXPECT_EQ(rows(u"orla"_s), QStringList{u"03/Orla Berg"_s});
    EXPECT_EQ(rows(u"ben"_s), QStringList{});

    // Orla leaves and Ben joins; then a new conversation with Orla.
    ASSERT_TRUE(deliver(session_, {conversation(3, u"Budget"_s, {2})}));
    // The redelivered record lists only Ben, so Orla no longer matches conversation 3.
    EXPECT_EQ(rows(u"orla"_s), QStringList{});
    EXPECT_EQ(rows(u"ben"_s), QStringList{u"03/Ben Costa"_s});
    ASSERT_TRUE(deliver(session_, {conversation(6, u"Launch"_s, {1})}));
    EXPECT_EQ(rows(u"orla"_s), QStringList{u"06/Orla Berg"_s});
}

TEST_F(ZVSearchTest, APartnerListedThroughTheDialogIsNotListedAgainAsAContact) {
    // Ben's dialog, and a group where Ben and Bea are members: the group names both matched
    // members in name order, also Ben's, whose contact row the dialog took.
    ASSERT_TRUE(deliver(session_, {contact(1, u"Ben Costa"_s, id(1)), contact(2, u"Bea Fox"_s),
                                   contact(3, u"Carl Berg"_s), conversation(1, u""_s, {1}),
                                   conversation(2, u"Budget"_s, {1, 2, 3})}));
    // Carl Berg matches "be" through "Berg". Ben is found only through the dialog, so he is not a
    // contact row.
    const auto found = search(u"be"_s);
    EXPECT_EQ(contactNames(*found), (QStringList{u"Bea Fox"_s, u"Carl Berg"_s}));
    QStringList rows = conversationRows(*found);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_TRUE(rows[0].startsWith(u"01"_s));
    // The first row's member text is not pinned, so only its id is checked.
    EXPECT_EQ(rows[1], u"02/Bea Fox, Ben Costa, Carl Berg"_s);
}

// The text is a complete address with no known contact, so the search offers a temporary contact
// built from it.
TEST_F(ZVSearchTest, AnEmailAddressIsOfferedAsAPersonUntilAbandoned) {
    ASSERT_TRUE(deliver(session_, {contact(1, u"Ada Moreau"_s)}));
    const auto found = search(u"ada@elsewhere.org"_s);
    ASSERT_EQ(found->contacts().count(), 1);
    const auto offered = found->contacts()[0]->contact();
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->email(), u"ada@elsewhere.org"_s);
    // The temporary contact carries a fixed account id and is kept out of the session's contacts.
    EXPECT_EQ(offered->accountId(), u"search_contact"_s);
    EXPECT_FALSE(offered->isHiddenForAdd());
    EXPECT_FALSE(session_->contacts().contains(u"search_contact"_s));

    // Abandoning the search deletes the offered contact, nulls the text and clears the session's
    // current search.
    found->abandon();
    EXPECT_TRUE(offered->isDeleted());
    EXPECT_TRUE(found->text().isNull());
    EXPECT_FALSE(session_->search());

    // "ada@" is not a complete address, so no contact is offered.
    EXPECT_FALSE(search(u"ada@"_s)->emailContact());
}

// The order is topic matches first, then later inbox second first, then ascending id within the
// same second. Member-only matches come last.
TEST_F(ZVSearchTest, ConversationsAreOrderedByTopicThenWholeInboxSecondThenId) {
    ASSERT_TRUE(deliver(session_, {contact(1, u"Dora Lind"_s), conversation(1, u"Docs"_s),
                                   conversation(2, u"Docs"_s), conversation(3, u"Docs"_s),
                                   conversation(4, u"Other"_s, {1}, kInboxTime + 100)}));
    const auto at = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC); };
    // kInboxTime is in seconds and setInboxTime takes milliseconds. base+500 and base share a
    // second, while base+2000 is two seconds later, so 03 leads and 01 comes before 02 by id.
    const qint64 base = kInboxTime * 1000;
    // Within one second by id; a later second first; a match through members only goes last
    // whatever its time.
    session_->conversationFromId(id(1))->setInboxTime(at(base + 500));
    // Conversation 4's later time does not lift it, because it matches only through Dora.
    session_->conversationFromId(id(2))->setInboxTime(at(base));
    session_->conversationFromId(id(3))->setInboxTime(at(base + 2000));
    const auto found = search(u"do"_s);
    EXPECT_EQ(conversationRows(*found),
              (QStringList{u"03:t"_s, u"01:t"_s, u"02:t"_s, u"04/Dora Lind"_s}));
}

// Conversation 2 is known in short and conversation 3 only by id. Only conversation 1 matches
// "rel" locally.
TEST_F(ZVSearchTest, TheServiceIsAskedASecondLaterForTopicsThenForMessages) {
    ASSERT_TRUE(deliver(
        session_,
        {conversation(1, u"Release"_s),
         conversation(2, u"Other"_s, {}, kInboxTime, {{u"is_init"_s, false}, {u"is_tiny"_s, true}}),
         conversation(3, u"Other"_s, {}, kInboxTime, {{u"is_init"_s, false}})}));
    const auto found = search(u"rel"_s);
    // Just short of the delay, nothing is sent and the search still counts as in progress.
    scheduler().advance(ZVSearch::kServerSearchDelay - 0.1);
    scheduler().runPending();
    EXPECT_EQ(emulator.requestCount(kSearchPath), 0);
    EXPECT_TRUE(found->inProgress());

    scheduler().advance(0.1);
    // Once the delay is reached, the topic call and then the message call run to completion.
    ASSERT_TRUE(scheduler().runUntil([&] { return !found->inProgress(); }));
    const QList<QJsonObject> calls = searchCalls();
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(strings(calls[0][u"search_types"_s]), QStringList{u"topic"_s});
    EXPECT_EQ(strings(calls[1][u"search_types"_s]), kMessageTypes);
    for (const QJsonObject& call : calls) {
        EXPECT_EQ(call[u"keywords"_s].toString(), u"rel"_s);
        // Sorted because the order of the ids in the request is not fixed.
        QStringList ignored = strings(call[u"ignore_conversation_ids"_s]);
        ignored.sort();
        // Known in full or in short; not the one known only by id.
        EXPECT_EQ(ignored, (QStringList{id(1), id(2)}));
    }
    // A finished message search leaves an empty list, not a null one, when nothing is found.
    ASSERT_TRUE(found->messages());
    EXPECT_EQ(found->messages()->count(), 0);

    // Pressing the search key afterwards asks nothing more.
    found->runSearchNow();
    // A search that has already run does not query again when asked to run now.
    scheduler().runPending();
    EXPECT_EQ(emulator.requestCount(kSearchPath), 2);
}

TEST_F(ZVSearchTest, MessagesAreSearchedOnlyWhenAtMost99ConversationsMatched) {
    // 99 matched conversations allow the message search and 100 do not. The 100 run redelivers ids
    // 1 to 99 along with id 100.
    for (const int matched : {99, 100}) {
        SCOPED_TRACE(matched);
        emulator.clearRequests();
        QList<QJsonObject> records;
        for (int n = 1; n <= matched; ++n) {
            records.append(conversation(n, u"Sprint %1"_s.arg(n)));
        }
        ASSERT_TRUE(deliver(session_, records));
        const auto found = search(u"sprint"_s);
        EXPECT_EQ(found->conversations().count(), matched);
        // Allowed only when at most 99 conversations matched.
        EXPECT_EQ(found->messageSearchAllowed(), matched == 99);
        found->runSearchNow();
        ASSERT_TRUE(scheduler().runUntil([&] { return !found->inProgress(); }));
        const QList<QJsonObject> calls = searchCalls();
        // Over the threshold, only the topic call is made and messages stay null.
        ASSERT_EQ(calls.size(), matched == 99 ? 2 : 1);
        EXPECT_EQ(strings(calls.last()[u"search_types"_s]),
                  matched == 99 ? kMessageTypes : QStringList{u"topic"_s});
        EXPECT_EQ(found->messages() != nullptr, matched == 99);
        found->abandon();
    }
    // Not allowed by the caller: the topic search alone.
    emulator.clearRequests();
    // The second argument false forbids messages whatever the count.
    const auto found = search(u"sprint 1"_s, false);
    found->runSearchNow();
    ASSERT_TRUE(scheduler().runUntil([&] { return !found->inProgress(); }));
    EXPECT_EQ(emulator.requestCount(kSearchPath), 1);
}

// The service holds conversation 2, which was never streamed, and message hits in conversations 1
// and 2.
TEST_F(ZVSearchTest, WhatTheServiceFindsJoinsTheLists) {
    // The service holds a conversation this device was never sent, and messages in it and in a
    // conversation the device has (without the message).
    const QJsonObject plans =
        conversation(1, u"Plans"_s, {}, kInboxTime, {{u"last_message_nr"_s, 1}});
    ASSERT_TRUE(deliver(session_, {plans}));
    zvemu::Fixture unsent;
    unsent.conversations = {plans, conversation(2, u"Roadmap review"_s, {}, kInboxTime + 60,
                                                {{u"last_message_nr"_s, 2}})};
    const auto message = [](int conversation, int nr, const QString& text, qint64 time) {
        return streamRecord(u"message"_s, {{u"conversation_id"_s, id(conversation)},
                                           {u"message_nr"_s, nr},
                                           {u"mk_message_type"_s, u"text"_s},
                                           {u"message"_s, u"<msg>"_s + text + u"</msg>"_s},
                                           {u"posted_time"_s, time}});
    };
    unsent.messages = {message(2, 1, u"review the review"_s, kInboxTime),
                       message(2, 2, u"nothing here"_s, kInboxTime + 10),
                       message(1, 1, u"review later"_s, kInboxTime + 20)};
    // Seeded data is visible only through the service's search, not through the stream.
    service.seedUnstreamed(session_->sessionId(), unsent);

    const auto found = search(u"review"_s);
    // Locally, neither "Plans" nor anything else matches "review", so the list starts empty.
    EXPECT_TRUE(found->conversations().items().isEmpty());
    QStringList heard;
    // The returned observation is kept so that notifications keep arriving while the search runs.
    const auto observation =
        found->observe(QStringList{u"conversations"_s, u"messages"_s, u"inProgress"_s},
                       [&](const QString& key) { heard.append(key); });
    found->runSearchNow();
    ASSERT_TRUE(scheduler().runUntil([&] { return !found->inProgress(); }));

    EXPECT_EQ(conversationRows(*found), QStringList{u"02:t"_s});
    ASSERT_TRUE(found->messages());
    QStringList keys;
    for (const auto& m : *found->messages()) {
        keys.append(u"%1#%2"_s.arg(m->conversationId().right(2)).arg(m->messageNr()));
    }
    // Two hits weigh more than one; equal weights newest first.
    EXPECT_EQ(keys, (QStringList{u"02#1"_s, u"01#1"_s}));
    // The conversation found through the service is now in the session and holds its matched
    // message.
    const auto conversation = session_->conversationFromId(id(2));
    ASSERT_TRUE(conversation && conversation->searchMatchMessages());
    EXPECT_EQ(conversation->searchMatchMessages()->count(), 1);
    EXPECT_TRUE(heard.contains(u"conversations"_s));
    // The last two notifications are inProgress and then messages, so observers see the search end
    // before the message list arrives.
    EXPECT_EQ(heard.mid(heard.size() - 2), (QStringList{u"inProgress"_s, u"messages"_s}));
}

// A server error ends the search, keeps the local results and is passed once to the default error
// handler.
TEST_F(ZVSearchTest, AFailedSearchEndsAndIsStillReported) {
    ASSERT_TRUE(deliver(session_, {conversation(1, u"Launch"_s)}));
    int reported = 0;
    api().setDefaultErrorHandler([&](const ZVErrorPtr&) { ++reported; });
    emulator.injectFault(kSearchPath, zvemu::Fault::withStatus(500));
    const auto found = search(u"launch"_s);
    found->runSearchNow();
    ASSERT_TRUE(scheduler().runUntil([&] { return !found->inProgress(); }));
    EXPECT_EQ(reported, 1);
    // The topic call failed, so no message call follows and messages stay null.
    EXPECT_FALSE(found->messages());
    EXPECT_EQ(found->conversations().count(), 1);
    EXPECT_EQ(emulator.requestCount(kSearchPath), 1);
}

// Each new search becomes the session's current search.
TEST_F(ZVSearchTest, AnAbandonedSearchAsksNothingAndLeavesTheNextOneInPlace) {
    ASSERT_TRUE(deliver(session_, {conversation(1, u"Goals"_s)}));
    const auto first = search(u"go"_s);
    const auto second = search(u"goa"_s);
    // A later abandon of the earlier search leaves the newer one in place.
    EXPECT_EQ(session_->search(), second);
    // The owner lets go of the old search late: the new one stays the session's.
    first->abandon();
    EXPECT_EQ(session_->search(), second);
    second->abandon();
    EXPECT_FALSE(session_->search());
    // After both are abandoned, even twice the delay triggers no request.
    scheduler().advance(ZVSearch::kServerSearchDelay * 2);
    scheduler().runPending();
    EXPECT_EQ(emulator.requestCount(kSearchPath), 0);
}

// Stream deliveries after the search starts update the live lists and notify observers.
TEST_F(ZVSearchTest, TheStreamAddsMatchesWithoutRepeatingOne) {
    ASSERT_TRUE(deliver(session_, {contact(1, u"Ida Ito"_s), conversation(1, u"Ideas"_s),
                                   conversation(2, u"Ideas too"_s, {}, kInboxTime + 5)}));
    const auto found = search(u"id"_s);
    QStringList heard;
    const auto observation = found->observe(QStringList{u"contacts"_s, u"conversations"_s},
                                            [&](const QString& key) { heard.append(key); });
    // A new person, a renamed one, and a matched conversation that moves up the inbox.
    ASSERT_TRUE(deliver(session_, {contact(2, u"Idris Park"_s), contact(1, u"Ida Jung"_s)}));
    // Conversation 1 moves to a later inbox second than conversation 2, so it is listed first
    // among the topic matches.
    ASSERT_TRUE(deliver(session_, {conversation(1, u"Ideas"_s, {}, kInboxTime + 60)}));
    // The renamed contact still matches "id" and is listed once under its new name, beside the new
    // person.
    EXPECT_EQ(contactNames(*found), (QStringList{u"Ida Jung"_s, u"Idris Park"_s}));
    EXPECT_EQ(conversationRows(*found), (QStringList{u"01:t"_s, u"02:t"_s}));
    // The observer hears exactly these keys, in this order, across the two deliveries.
    EXPECT_EQ(heard, (QStringList{u"contacts"_s, u"contacts"_s, u"conversations"_s}));
}

}  // namespace
