/*
 * Tests the sorted member roster of a conversation: unique short names for namesakes, keeping
 * entries across membership updates, contact renames, pending additions by address, and word-start
 * matching with highlighting. Contacts are applied locally first. withMembers() then applies a
 * conv record with the given member list for one fixed conversation id and returns the session's
 * conversation, so each call updates the same conversation in place. The ZVMember tests build
 * entries directly from an address, with no roster around them, and check their names, ordering
 * and highlighting.
 */
#include "ZelvoKit/model/ZVConversationMembers.h"

#include "tests/ZelvoKit/model/RepositoryTestSupport.h"

#include "ZelvoKit/model/Member.h"
#include "ZelvoKit/model/ZVMember.h"

#include <QtCore/QJsonArray>

namespace {

using namespace Qt::Literals::StringLiterals;
using modeltest::streamRecord;

// A single fixed id, so every conv record built below updates the same conversation.
const QString kRosterConversationId = u"9d8c7b6a-5f4e-4d3c-8b2a-1f0e9d8c7b6a"_s;

// A contact stream record with an active account status, in the form applyLocally takes for
// contacts.
QJsonObject contact(const QString& id, const QString& name, const QString& email) {
    return streamRecord(u"contact"_s, {{u"account_id"_s, id},
                                       {u"display_name"_s, name},
                                       {u"email"_s, email},
                                       {u"mk_account_status"_s, u"active"_s}});
}

// Adds the fixed id to whatever fields are given, so a record that carries only a member list or a
// topic still targets the same conversation.
QJsonObject conv(QJsonObject fields) {
    fields.insert(u"conversation_id"_s, kRosterConversationId);
    return streamRecord(u"conv"_s, fields);
}

class ZVConversationMembersTest : public modeltest::SignedInTest {
protected:
    // The signed-in account's id, so rosters can include the user.
    QString self() const { return session_->localContact()->accountId(); }
    std::shared_ptr<Conversation> withMembers(const QStringList& ids) {
        // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros can only be used in
        // functions that return void.
        EXPECT_EQ(applyLocally(session_, {conv({{u"members"_s, QJsonArray::fromStringList(ids)}})}),
                  nullptr);
        return session_->conversations().value(kRosterConversationId);
    }
    static QStringList uniqueNames(const ZVConversationMembers& roster) {
        QStringList names;
        for (const auto& entry : roster) {
            names.append(entry->uniqueShortName());
        }
        // Sorted, so comparisons do not depend on the roster's order.
        names.sort();
        return names;
    }
};

TEST_F(ZVConversationMembersTest, NamesakesGetUniqueShortNames) {
    ASSERT_EQ(applyLocally(session_, {contact(u"a1"_s, u"Anna Smith"_s, u"as@x.test"_s),
                                      contact(u"a2"_s, u"Anna Sand"_s, u"asa@x.test"_s),
                                      contact(u"a3"_s, u"Anna Jones"_s, u"aj@x.test"_s),
                                      contact(u"a4"_s, u"Anna"_s, u"a@x.test"_s)}),
              nullptr);
    // a4 is not a member yet; its bare name matters only in the second membership.
    const auto conversation = withMembers({u"a1"_s, u"a2"_s, u"a3"_s});
    // Every clashing Anna moves on, and again while two still clash.
    EXPECT_EQ(uniqueNames(*conversation->sortedMembers()),
              (QStringList{u"AnnaJ"_s, u"AnnaSand"_s, u"AnnaSmith"_s}));

    // One with no further suggestion keeps hers; the others still move away from it.
    withMembers({u"a1"_s, u"a3"_s, u"a4"_s});
    // With Anna Sand gone, Anna Smith clashes only at the bare name, so she goes back from
    // AnnaSmith to AnnaS.
    EXPECT_EQ(uniqueNames(*conversation->sortedMembers()),
              (QStringList{u"Anna"_s, u"AnnaJ"_s, u"AnnaS"_s}));
    // Without a topic the conversation is named by them.
    EXPECT_TRUE(conversation->topicText().contains(u"AnnaJ"_s))
        << conversation->topicText().toStdString();
}

TEST_F(ZVConversationMembersTest, AnUnchangedMembershipDoesNotRebuildTheRoster) {
    ASSERT_EQ(applyLocally(session_, {contact(u"a1"_s, u"Bert"_s, u"bert@x.test"_s),
                                      contact(u"a2"_s, u"Carl"_s, u"carl@x.test"_s)}),
              nullptr);
    // The conversation holds the user and Bert.
    const auto conversation = withMembers({self(), u"a1"_s});
    const auto roster = conversation->sortedMembers();
    const auto bert = roster->memberByAccountId(u"a1"_s);
    ASSERT_TRUE(bert);
    // Counts each announcement of the sorted-members key. The observation is held for the whole
    // test, so every later change is counted.
    int announced = 0;
    const auto observation =
        conversation->observe(QString::fromLatin1(ZVConversationMembers::kSortedMembersKey),
                              [&](const QString&) { ++announced; });

    // Same members, other fields: nothing rebuilt, nothing announced.
    ASSERT_EQ(applyLocally(session_, {conv({{u"members"_s, QJsonArray{self(), u"a1"_s}},
                                            {u"topic"_s, u"Lunch"_s}})}),
              nullptr);
    // Advancing the test scheduler by one second lets any deferred announcement run before the
    // count is checked.
    scheduler().advance(1.0);
    EXPECT_EQ(announced, 0);
    // The same pointer shows that the entry was kept, not rebuilt.
    EXPECT_EQ(roster->memberByAccountId(u"a1"_s), bert);

    // A newcomer: one announcement; the entries of those who stayed are kept.
    ASSERT_EQ(
        applyLocally(session_, {conv({{u"members"_s, QJsonArray{self(), u"a1"_s, u"a2"_s}}})}),
        nullptr);
    // Checked without advancing the scheduler, so this announcement happens during the apply
    // itself.
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(roster->count(), 3);
    EXPECT_EQ(roster->memberByAccountId(u"a1"_s), bert);
    // count() is 3 with the user included. countWithoutSelf and nameList leave the user out, which
    // leaves Bert and Carl.
    EXPECT_EQ(roster->countWithoutSelf(), 2);
    EXPECT_EQ(roster->nameList(), (QStringList{u"Bert"_s, u"Carl"_s}));

    // A member who leaves is dropped.
    ASSERT_EQ(applyLocally(session_, {conv({{u"members"_s, QJsonArray{self(), u"a2"_s}}})}),
              nullptr);
    // The entry for a1 is gone and a second announcement was made.
    EXPECT_FALSE(roster->containsId(u"a1"_s));
    EXPECT_EQ(announced, 2);
}

TEST_F(ZVConversationMembersTest, ARenamedContactRenamesItsEntryAndTheTopic) {
    ASSERT_EQ(applyLocally(session_, {contact(u"a1"_s, u"Bert"_s, u"bert@x.test"_s)}), nullptr);
    const auto conversation = withMembers({self(), u"a1"_s});
    const auto bert = conversation->sortedMembers()->memberByAccountId(u"a1"_s);
    // With one other member and no topic, the topic text is that member's name.
    EXPECT_EQ(conversation->topicText(), u"Bert"_s);

    // Same account id with a new name: the entry taken before is the one checked below, so it is
    // updated in place, and the derived topic follows it.
    ASSERT_EQ(applyLocally(session_, {contact(u"a1"_s, u"Robert"_s, u"bert@x.test"_s)}), nullptr);
    EXPECT_EQ(bert->displayName(), u"Robert"_s);
    EXPECT_EQ(bert->uniqueShortName(), u"Robert"_s);
    EXPECT_EQ(conversation->topicText(), u"Robert"_s);
}

// The entry keeps its name prepared for matching: after a rename it matches the new name only.
TEST_F(ZVConversationMembersTest, ARenamedEntryMatchesItsNewName) {
    ASSERT_EQ(applyLocally(session_, {contact(u"a1"_s, u"Bert Hill"_s, u"bert@x.test"_s)}),
              nullptr);
    const auto conversation = withMembers({self(), u"a1"_s});
    const auto bert = conversation->sortedMembers()->memberByAccountId(u"a1"_s);
    // "hi" starts the word Hill; "ro" starts no word in Bert Hill.
    EXPECT_TRUE(bert->matchString(u"hi"_s));
    EXPECT_FALSE(bert->matchString(u"ro"_s));

    ASSERT_EQ(applyLocally(session_, {contact(u"a1"_s, u"Robert Hall"_s, u"bert@x.test"_s)}),
              nullptr);
    EXPECT_FALSE(bert->matchString(u"hi"_s));
    EXPECT_TRUE(bert->matchString(u"ro"_s));
    // The text of the highlighted name is always the full name; only its attributes mark the
    // match.
    EXPECT_EQ(bert->highlightedName().string(), u"Robert Hall"_s);
    EXPECT_TRUE(bert->matchString(u"ha"_s));
    // After matching "ha", the three runs fit a plain "Robert ", the highlighted "Ha" and a plain
    // "ll".
    EXPECT_EQ(bert->highlightedName().runs().size(), 3U);
}

TEST_F(ZVConversationMembersTest, LocalAdditionsUntilTheServiceConfirmsThem) {
    ASSERT_EQ(applyLocally(session_, {contact(u"a1"_s, u"Bert"_s, u"bert@x.test"_s)}), nullptr);
    const auto conversation = withMembers({self()});
    const auto roster = conversation->sortedMembers();
    ASSERT_TRUE(roster->memberByAccountId(self()));
    // The user is a confirmed member, not an entry waiting to be added.
    EXPECT_FALSE(roster->memberByAccountId(self())->isAdded());
    // With only the user as a member, the topic falls back to this text.
    EXPECT_EQ(conversation->topicText(), u"Monologue with myself"_s);

    // An address in capitals finds the contact, once.
    roster->addEmail(u"BERT@x.test"_s, QString());
    roster->addEmail(u"bert@X.TEST"_s, QString());
    // An address no contact has stays an address entry, with the given name.
    roster->addEmail(u"guest@elsewhere.test"_s, u"Guest"_s);
    // The three entries are the user, Bert once despite two spellings of his address, and the
    // guest.
    EXPECT_EQ(roster->count(), 3);
    const auto bert = roster->memberByAccountId(u"a1"_s);
    ASSERT_TRUE(bert);
    EXPECT_TRUE(bert->isAdded());
    // Looked up with a different case from the one it was added with.
    const auto guest = roster->memberByEmail(u"Guest@Elsewhere.test"_s);
    ASSERT_TRUE(guest);
    EXPECT_TRUE(guest->isEmail());
    // Added entries sort after the members.
    EXPECT_EQ(roster->asArray().front()->accountId(), self());

    // The service confirms Bert: the same entry, now a member with his row.
    ASSERT_EQ(applyLocally(session_, {conv({{u"members"_s, QJsonArray{self(), u"a1"_s}}})}),
              nullptr);
    // Confirmation reuses the pending entry instead of making a new one, and clears its added
    // flag.
    EXPECT_EQ(roster->memberByAccountId(u"a1"_s), bert);
    EXPECT_FALSE(bert->isAdded());
    ASSERT_TRUE(bert->member());
    // Now that the entry has a member row, the read horizon set on the entry passes through to
    // that row.
    bert->setReadHorizon(12);
    EXPECT_EQ(bert->member()->readHorizon(), 12);
    // The guest is still being added.
    EXPECT_TRUE(roster->memberByEmail(u"guest@elsewhere.test"_s));

    // A pending addition can be withdrawn, which removes the entry.
    roster->revokeAdd(guest);
    EXPECT_FALSE(roster->containsEmail(u"guest@elsewhere.test"_s));
    // Withdrawing a confirmed member leaves the member in place.
    roster->revokeAdd(bert);
    EXPECT_TRUE(roster->containsId(u"a1"_s)) << "a confirmed member is not withdrawn";
}

TEST_F(ZVConversationMembersTest, MembersMatchTypedTextAtWordStarts) {
    ASSERT_EQ(applyLocally(session_, {contact(u"a1"_s, u"Anna Smith"_s, u"as@x.test"_s),
                                      contact(u"a2"_s, u"Joan Anderson"_s, u"ja@x.test"_s),
                                      contact(u"a3"_s, u"Joanna"_s, u"jo@x.test"_s)}),
              nullptr);
    const auto roster = withMembers({self(), u"a1"_s, u"a2"_s, u"a3"_s})->sortedMembers();
    QStringList matched;
    // "an" starts a word in Anna Smith and in Joan Anderson, but in Joanna it sits inside the
    // word, so Joanna is left out.
    for (const auto& entry : roster->membersMatchingString(u"an"_s, false)) {
        matched.append(entry->displayName());
    }
    EXPECT_EQ(matched, (QStringList{u"Anna Smith"_s, u"Joan Anderson"_s}));
    // An empty string matches everyone. false leaves out the user (3 entries), and true includes
    // the user (4 entries).
    EXPECT_EQ(roster->membersMatchingString(QString(), false).size(), 3u) << "all but the user";
    EXPECT_EQ(roster->membersMatchingString(QString(), true).size(), 4u);

    // The latest to join wins a shared suggested name.
    roster->memberByAccountId(u"a1"_s)->setJoinMessageNr(5);
    ASSERT_EQ(applyLocally(session_, {contact(u"a4"_s, u"Anna Berg"_s, u"ab@x.test"_s)}), nullptr);
    // Applying a new member list keeps the same roster object, as the earlier test showed, so
    // roster still refers to the live roster.
    withMembers({self(), u"a1"_s, u"a2"_s, u"a3"_s, u"a4"_s});
    roster->memberByAccountId(u"a4"_s)->setJoinMessageNr(9);
    // Both a1 and a4 suggest "anna". a4 joined at message 9, after a1's message 5, so the lookup
    // returns a4.
    EXPECT_EQ(roster->memberByLookupString(u"anna"_s)->accountId(), u"a4"_s);
}

TEST(ZVMemberTest, EntriesMadeFromAnAddress) {
    // An address at the service's own host is not treated as an email entry, as the third case
    // shows.
    const QString host = u"@"_s + ZVApi::api().baseURL().host();
    struct Case {
        QString email;
        QString name;
        bool isEmail;
        QString shown;
    };
    // A name is shown when given. With no name, or an empty one, the address itself is shown.
    const Case cases[] = {
        {u"guest@elsewhere.test"_s, u"Guest"_s, true, u"Guest"_s},
        {u"guest@elsewhere.test"_s, QString(), true, u"guest@elsewhere.test"_s},
        {u"kim"_s + host, u""_s, false, u"kim"_s + host},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email.toStdString());
        const auto entry = ZVMember::withEmail(c.email, c.name);
        EXPECT_EQ(entry->isEmail(), c.isEmail);
        EXPECT_EQ(entry->displayName(), c.shown);
        EXPECT_EQ(entry->shortName(), c.shown);
        // The only suggestion is the address as given, whatever the name.
        EXPECT_EQ(entry->suggestedFriendlyNames(), QStringList{c.email});
        // No unique short name exists until a roster assigns one.
        EXPECT_TRUE(entry->uniqueShortName().isNull());
    }

    const auto upper = ZVMember::withEmail(u"x@y.test"_s, u"ANNA"_s);
    const auto lower = ZVMember::withEmail(u"z@y.test"_s, u"anna"_s);
    // Names that differ only in case compare equal.
    EXPECT_EQ(upper->compareWith(*lower), 0);
    lower->setIsAdded(true);
    EXPECT_LT(upper->compareWith(*lower), 0) << "added entries come last";

    // Setting an empty unique short name does not clear a set one, so "Ann" stays.
    upper->setUniqueShortName(u"Ann"_s);
    upper->setUniqueShortName(QString());
    EXPECT_EQ(upper->uniqueShortName(), u"Ann"_s);
}

// The characters of a highlighted name drawn on the highlight colour, rather than on none or clear.
QString highlightedPart(const platform::AttributedString& name) {
    QString part;
    for (qsizetype at = 0; at < name.length(); ++at) {
        // Read one character at a time, because the background may change at any index.
        const QVariant background =
            name.attribute(QString(platform::TextAttribute::BackgroundColor), at);
        // An invalid value means no background was set, and the clear colour also counts as none.
        if (background.isValid() &&
            !(background.value<platform::Color>() == platform::Color::clear())) {
            part += name.string().at(at);
        }
    }
    return part;
}

TEST(ZVMemberTest, ATypedWordHighlightsItsMatchAndAMissOrNoWordShowsThePlainName) {
    // One entry serves all the steps, so each step also shows that the highlight of the step
    // before does not linger.
    const auto entry = ZVMember::withEmail(u"anna@x.test"_s, u"Anna Stone"_s);
    struct Step {
        QString typed;
        bool matches;
        QString highlighted;
    };
    // In this order: each step starts from what the one before left.
    const Step steps[] = {
        {u"st"_s, true, u"St"_s}, {u"x"_s, false, u""_s},   {u"an"_s, true, u"An"_s},
        {u""_s, true, u""_s},     {u"ST"_s, true, u"St"_s}, {u"one"_s, false, u""_s},
    };
    // For example, "ST" matches the start of Stone without regard to case and colours "St" as
    // written in the name. "one" fails because it appears only inside Stone. An empty word matches
    // and colours nothing.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.typed.toStdString());
        EXPECT_EQ(entry->matchString(step.typed), step.matches);
        EXPECT_EQ(entry->highlightedName().string(), u"Anna Stone"_s);
        EXPECT_EQ(highlightedPart(entry->highlightedName()), step.highlighted);
    }
}

}  // namespace
