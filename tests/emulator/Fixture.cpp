/*
 * Builds one account's worth of service records from a seed, and converts a fixture to and from a
 * single JSON document. A small local generator drives every choice, so the output depends only on
 * the seed, the sizes and the owner's id and e-mail. Records are generated in dependency order:
 * organisations, then contacts that may point at them, then teams and conversations whose members
 * are drawn from the contacts, then messages spread over the conversations, the conversation
 * records that count those messages, and hooks on them. fromJson sorts records back into their
 * lists by "mk_rec_type".
 */
#include "tests/emulator/Fixture.h"

#include <QtCore/QJsonArray>

#include <array>

namespace zvemu {

namespace {

using namespace Qt::Literals::StringLiterals;

// A small generator of our own: the standard library's distributions differ between
// implementations, and a fixture must not.
class Random {
public:
    // The seed is mixed with a constant before use, so seed 0 does not start from a zero state.
    explicit Random(std::uint64_t seed) : state_(seed ^ 0x9e3779b97f4a7c15ULL) {}
    std::uint64_t next() {
        // splitmix64
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // A bound of zero or less yields 0 instead of dividing by zero; otherwise the result is in [0,
    // bound), e.g. below(16) gives one hex digit's index.
    int below(int bound) { return bound <= 0 ? 0 : static_cast<int>(next() % bound); }

private:
    std::uint64_t state_;
};

constexpr std::array kFirstNames{"Anna", "Ben",   "Chloe", "Dmitri", "Eva",  "Farid", "Greta",
                                 "Hugo", "Ines",  "Jonas", "Kaia",   "Liam", "Maya",  "Noor",
                                 "Olek", "Priya", "Quinn", "Rosa",   "Sami", "Tove"};
constexpr std::array kLastNames{"Berg", "Costa",  "Dahl", "Eriksen", "Fox",   "Garcia",
                                "Hale", "Ito",    "Jung", "Kovacs",  "Lind",  "Moreau",
                                "Nagy", "Okafor", "Park", "Quist",   "Rossi", "Sato"};
constexpr std::array kWords{"plan",   "release", "review", "budget", "design", "launch",
                            "draft",  "notes",   "team",   "sprint", "fix",    "meeting",
                            "report", "idea",    "goal",   "test",   "ship",   "retro"};
// "active" is listed three times, so three of the six draws give it: half the contacts are active,
// and each other status has a one-in-six chance.
constexpr std::array kStatuses{"active", "active", "active", "valid", "closed", "new"};

// An id in the form of the service's, made from the generator.
QString uuid(Random& random) {
    // Each digit costs one draw from the generator, so a uuid always uses 32 draws in a fixed
    // order.
    const auto hex = [&](int digits) {
        QString text;
        for (int i = 0; i < digits; ++i) {
            text.append(QChar(u"0123456789abcdef"[random.below(16)]));
        }
        return text;
    };
    const QChar variant(u"89ab"[random.below(4)]);
    // The third group begins with "4" and the fourth with one of "89ab", the version-4 layout, so
    // the result passes isLowerCaseUuid.
    return hex(8) + u'-' + hex(4) + u"-4"_s + hex(3) + u'-' + variant + hex(3) + u'-' + hex(12);
}

// Draws `count` words that may repeat; a count of 0 gives an empty string.
QString words(Random& random, int count) {
    QStringList chosen;
    for (int i = 0; i < count; ++i) {
        chosen.append(QString::fromLatin1(kWords[random.below(kWords.size())]));
    }
    return chosen.join(u' ');
}

// A second of 2026, so that dates are stable.
constexpr qint64 kEpoch = 1767225600;

}  // namespace

QList<QJsonObject> Fixture::records() const {
    QList<QJsonObject> all;
    all.reserve(contacts.size() + organisations.size() + teams.size() + hooks.size() +
                conversations.size() + messages.size() + files.size());
    // The order here is the stream order promised in the header, so a caller replaying these
    // records sees contacts before anything that names them.
    all << contacts << organisations << teams << hooks << conversations << messages << files;
    return all;
}

QJsonObject Fixture::toJson() const {
    QJsonArray array;
    for (const QJsonObject& record : records()) {
        array.append(record);
    }
    return {{u"owner_id"_s, ownerId}, {u"records"_s, array}};
}

Fixture Fixture::fromJson(const QJsonObject& json) {
    Fixture fixture;
    fixture.ownerId = json.value(u"owner_id"_s).toString();
    for (const QJsonValue& value : json.value(u"records"_s).toArray()) {
        const QJsonObject record = value.toObject();
        // A record with a missing or unknown "mk_rec_type" is dropped silently, and a missing
        // "owner_id" leaves ownerId empty.
        const QString kind = record.value(u"mk_rec_type"_s).toString();
        if (kind == u"contact") {
            fixture.contacts.append(record);
        } else if (kind == u"hook") {
            fixture.hooks.append(record);
        } else if (kind == u"team") {
            fixture.teams.append(record);
        } else if (kind == u"org_header") {
            fixture.organisations.append(record);
        } else if (kind == u"conv") {
            fixture.conversations.append(record);
        } else if (kind == u"message") {
            fixture.messages.append(record);
        } else if (kind == u"file") {
            fixture.files.append(record);
        }
    }
    return fixture;
}

// Every value comes from one generator in a fixed sequence of calls, so adding, removing or moving
// a draw changes all the data after it for the same seed; new fields belong after the existing
// draws.
Fixture generateFixture(const QString& ownerId, const QString& ownerEmail, const FixtureSize& size,
                        std::uint64_t seed) {
    Random random(seed);
    Fixture fixture;
    fixture.ownerId = ownerId;

    QStringList organisationIds;
    for (int i = 0; i < size.organisations; ++i) {
        const QString id = uuid(random);
        organisationIds.append(id);
        // Only the first organisation is marked as one the owner administers; version_nr is 1 to
        // 5.
        fixture.organisations.append({{u"mk_rec_type"_s, u"org_header"_s},
                                      {u"organisation_id"_s, id},
                                      {u"organisation_name"_s, words(random, 2)},
                                      {u"organisation_founder_id"_s, ownerId},
                                      {u"version_nr"_s, 1 + random.below(5)},
                                      {u"is_admin"_s, i == 0 ? 1 : 0}});
    }

    // The owner is contact 0 and is always written even when size.contacts is 0, so size.contacts
    // counts the owner.
    QStringList people{ownerId};
    fixture.contacts.append({{u"mk_rec_type"_s, u"contact"_s},
                             {u"account_id"_s, ownerId},
                             {u"email"_s, ownerEmail},
                             {u"display_name"_s, ownerEmail.section(u'@', 0, 0)},
                             {u"mk_account_status"_s, u"active"_s}});
    for (int i = 1; i < size.contacts; ++i) {
        const QString id = uuid(random);
        people.append(id);
        const QString first = QString::fromLatin1(kFirstNames[random.below(kFirstNames.size())]);
        const QString last = QString::fromLatin1(kLastNames[random.below(kLastNames.size())]);
        QJsonObject contact{
            {u"mk_rec_type"_s, u"contact"_s},
            {u"account_id"_s, id},
            {u"email"_s, u"%1.%2.%3@example.com"_s.arg(first.toLower(), last.toLower()).arg(i)},
            {u"display_name"_s, first + u' ' + last},
            {u"mk_account_status"_s,
             QString::fromLatin1(kStatuses[random.below(kStatuses.size())])},
            {u"activity_time"_s, kEpoch + random.below(30 * 86400)},
            {u"avatar_urls"_s, QJsonObject{{u"size_50"_s, u"https://a.example/%1/50"_s.arg(i)},
                                           {u"size_100"_s, u"https://a.example/%1/100"_s.arg(i)}}}};
        // One contact in three gets an address such as "anna3", built from the lower-cased first
        // name and the index.
        if (random.below(3) == 0) {
            contact.insert(u"zelvo_address"_s, u"%1%2"_s.arg(first.toLower()).arg(i));
        }
        // Half the contacts join an organisation, and only when there is one.
        if (!organisationIds.isEmpty() && random.below(2) == 0) {
            contact.insert(u"organisation_id"_s,
                           organisationIds[random.below(organisationIds.size())]);
        }
        fixture.contacts.append(contact);
    }

    for (int i = 0; i < size.teams; ++i) {
        QJsonArray members;
        // A team has 2 to 7 member draws; a person can be drawn twice, so a members array may hold
        // the same id more than once.
        const int count = 2 + random.below(6);
        for (int m = 0; m < count; ++m) {
            members.append(people[random.below(people.size())]);
        }
        fixture.teams.append({{u"mk_rec_type"_s, u"team"_s},
                              {u"team_id"_s, uuid(random)},
                              {u"team_name"_s, words(random, 1) + u" team"_s},
                              {u"members"_s, members}});
    }

    QStringList conversationIds;
    QList<QStringList> memberLists;
    for (int i = 0; i < size.conversations; ++i) {
        const QString id = uuid(random);
        QStringList members{ownerId};
        // The owner is always a member; 1 to 8 further draws are deduplicated, so a conversation
        // has from 1 (only the owner drawn) up to 9 members.
        const int count = 1 + random.below(8);
        for (int m = 0; m < count; ++m) {
            const QString member = people[random.below(people.size())];
            if (!members.contains(member)) {
                members.append(member);
            }
        }
        conversationIds.append(id);
        memberLists.append(members);
    }
    // Messages spread over the conversations; each conversation numbers its own from 1.
    QList<int> lastNr(size.conversations, 0);
    // With no conversations no message is generated at all, whatever size.messages says.
    for (int i = 0; i < size.messages && size.conversations > 0; ++i) {
        const int c = random.below(size.conversations);
        // Numbers are counted per conversation, so the third message drawn for conversation 2 gets
        // 3 however many were posted elsewhere; posted_time uses the global index i, one minute
        // apart across all conversations.
        const int nr = ++lastNr[c];
        // As the service sends them: when posted, and the number before (the list has no gap).
        QJsonObject message{
            {u"mk_rec_type"_s, u"message"_s},
            {u"conversation_id"_s, conversationIds[c]},
            {u"message_nr"_s, nr},
            {u"account_id"_s, memberLists[c][random.below(memberLists[c].size())]},
            {u"mk_message_type"_s, u"text"_s},
            {u"message"_s, u"<msg>"_s + words(random, 3 + random.below(12)) + u"</msg>"_s},
            {u"posted_time"_s, kEpoch + i * 60},
            {u"tags"_s, QJsonArray()}};
        // The first message of a conversation has no prev_message_nr field rather than a 0.
        if (nr > 1) {
            message.insert(u"prev_message_nr"_s, nr - 1);
        }
        fixture.messages.append(message);
    }
    // Conversations are written after the messages because last_message_nr needs their count; a
    // conversation that drew no message gets 0.
    for (int i = 0; i < size.conversations; ++i) {
        fixture.conversations.append({{u"mk_rec_type"_s, u"conv"_s},
                                      {u"conversation_id"_s, conversationIds[i]},
                                      {u"topic"_s, words(random, 1 + random.below(4))},
                                      {u"members"_s, QJsonArray::fromStringList(memberLists[i])},
                                      {u"can_post"_s, true},
                                      {u"last_message_nr"_s, lastNr[i]}});
    }

    for (int i = 0; i < size.hooks && !conversationIds.isEmpty(); ++i) {
        // Hooks are skipped when there are no conversations to attach them to; three in four are
        // active.
        fixture.hooks.append(
            {{u"mk_rec_type"_s, u"hook"_s},
             {u"hook_key"_s, uuid(random)},
             {u"conversation_id"_s, conversationIds[random.below(conversationIds.size())]},
             {u"account_id"_s, ownerId},
             {u"hook_name"_s, words(random, 1) + u" bot"_s},
             {u"hook_url"_s, u"https://hooks.example/%1"_s.arg(i)},
             {u"is_active"_s, random.below(4) != 0}});
    }
    return fixture;
}

}  // namespace zvemu
