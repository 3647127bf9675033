#include "tools/emulator/demo/DemoService.h"

#include "tests/emulator/Fixture.h"

#include <QtCore/QHash>
#include <QtCore/QJsonArray>
#include <QtCore/QSet>

#include <string_view>
#include <tuple>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace zvdemo {

namespace {

constexpr std::uint64_t kSeeds[DemoService::kAccountCount] = {2501, 2502};
constexpr int kSharedConversations = 2;
const zvemu::FixtureSize kSize{.contacts = 30,
                               .conversations = 12,
                               .messages = 120,
                               .hooks = 2,
                               .teams = 2,
                               .organisations = 1};
// The tour's messages come after every generated one (2026-01-02).
constexpr qint64 kTourTime = 1767312000;
// Which conversation of each account is archived, starred and in spam (the tour is the first).
constexpr int kArchivedIndex = 5;
constexpr int kStarredIndex = 2;
constexpr int kSpamIndex = 4;

// The inbox shows a section for each label on the left pane, listing its conversations while
// expanded. The unread label serves the inbox's Unread filter and is no section of its own.
struct LabelKind {
    const char16_t* subtype;
    const char16_t* name;
    bool onLeftPane;
    bool expanded;
};
constexpr LabelKind kLabels[] = {{u"recent", u"Recent", true, true},
                                 {u"starred", u"Starred", true, true},
                                 {u"unread", u"Unread", false, true},
                                 {u"spam", u"Spam", true, false}};

QJsonObject labelRecord(const QString& id, const LabelKind& kind, int index) {
    // The system labels' conversations show in the recent label too, spam's excepted.
    const bool inRecent = kind.subtype != std::u16string_view(u"spam");
    return {{u"mk_rec_type"_s, u"label"_s},
            {u"label_id"_s, id},
            {u"label"_s, QString::fromUtf16(kind.name)},
            {u"mk_label_subtype"_s, QString::fromUtf16(kind.subtype)},
            {u"mk_label_status"_s, u"active"_s},
            {u"is_on_left_pane"_s, kind.onLeftPane},
            {u"is_expanded"_s, kind.expanded},
            {u"is_in_recent"_s, inRecent},
            {u"is_in_muted"_s, false},
            {u"index"_s, index},
            {u"sync_inbox_time"_s, 0}};
}

// Every this many conversations, the last message is unread.
constexpr int kUnreadEvery = 3;

// The conversations as the service lists them in an inbox: shown up to their last message, last
// active when that message was posted, and every third one with that message unread. Without
// "show_message_nr" a conversation reads as archived and no inbox section lists it; the one at
// `archivedIndex` is archived (hidden up to its last message).
void listInInbox(QList<QJsonObject>& conversations, const QList<QJsonObject>& messages,
                 int archivedIndex) {
    QHash<QString, qint64> lastTimes;
    for (const QJsonObject& message : messages) {
        const QString id = message.value(u"conversation_id"_s).toString();
        lastTimes[id] = std::max(lastTimes.value(id), message.value(u"posted_time"_s).toInteger());
    }
    int n = 0;
    for (QJsonObject& conversation : conversations) {
        const qint64 last = conversation.value(u"last_message_nr"_s).toInteger();
        const bool archived = n == archivedIndex;
        const bool unread = last >= 1 && n++ % kUnreadEvery == 0;
        conversation.insert(u"show_message_nr"_s, last);
        conversation.insert(u"hide_message_nr"_s, archived ? last : -1);
        conversation.insert(u"read_message_nr"_s, unread ? last - 1 : last);
        conversation.insert(u"unread_count"_s, unread ? 1 : 0);
        const QString id = conversation.value(u"conversation_id"_s).toString();
        if (lastTimes.contains(id)) {
            conversation.insert(u"inbox_time"_s, lastTimes.value(id));
        }
    }
}

void addMember(QJsonObject& conversation, const QString& accountId) {
    QJsonArray members = conversation.value(u"members"_s).toArray();
    if (!members.contains(accountId)) {
        members.append(accountId);
    }
    conversation.insert(u"members"_s, members);
}

void knowPeople(zvemu::Fixture& fixture, const QList<QJsonObject>& people) {
    QSet<QString> known;
    for (const QJsonObject& contact : std::as_const(fixture.contacts)) {
        known.insert(contact.value(u"account_id"_s).toString());
    }
    for (const QJsonObject& person : people) {
        if (!known.contains(person.value(u"account_id"_s).toString())) {
            fixture.contacts.append(person);
        }
    }
}

// The conversation whose messages show each kind the client draws.
struct Tour {
    QJsonObject conversation;
    QList<QJsonObject> messages;
    QList<QJsonObject> files;
};

// A picture of 160 by 100 pixels, a checked pattern of two colours.
QByteArray demoPicture() {
    return QByteArray::fromHex(
        "89504e470d0a1a0a0000000d49484452000000a00000006408020000008ed4acd80000010f4944415478daed"
        "dc310d00200c45c12a6242237e90802514d443870ecd25ec3f79b736c43aaffcfedde567b7673784062c3460"
        "a10103066c17b05dc0760103161ab0d08085066c17b05dc0760103161ab0d08085060cb81558acd9bb80010b"
        "0d5868c08001db056c17b05dc08085062c3460a101db056c17b05dc08085062c3460a10103ee0516cb55a5d0"
        "8085060c18b05dc07601db050c5868c04203161ab05dc07601db050c5868c04203161a3060c076fd9365d755"
        "a55dc08085062c3460a101db056c17b05dc08085062c3460a101db056c17b05dc08085062c3460a1fd9305c9"
        "55a55dc07601db050c5868c04203161ab05dc07601db050c5868c04203161a3060c07601db050c58e8d1bb09"
        "100f0d0a2b3b82620000000049454e44ae426082");
}

Tour makeTour(zvemu::ServiceEmulator& emulator, const QString& annaId, const QString& benId) {
    const QString id = u"7d3c5a2e-1f4b-4c8a-9e6d-2b1a0c9f8e7d"_s;
    Tour tour;
    const QString pictureUrl = emulator.storeFile(u"logo.png"_s, demoPicture());
    const QString notesUrl = emulator.storeFile(
        u"minutes.txt"_s, "Minutes of the planning meeting\n\n1. Scope\n2. Dates\n3. Owners\n",
        zvemu::ServiceEmulator::Access::Session, "text/plain");
    const QString pictureKey = emulator.storedFile(pictureUrl)->id;
    const QString notesKey = emulator.storedFile(notesUrl)->id;
    struct Line {
        QString poster;
        QString body;
        QJsonObject extra;
    };
    const auto edited = [](const QString& by) {
        return QJsonObject{{u"edit_account_id"_s, by}, {u"edited_time"_s, kTourTime + 30 * 60}};
    };
    const QList<Line> lines{
        {benId,
         u"<msg>Welcome to the <b zvp=\"*\" zvs=\"*\">demo</b> tour "
         "<emo kind=\"esmile\">:)</emo></msg>"_s,
         edited(benId)},
        // Edited too, right under the one before it by the same poster: its mark stands beside
        // the text rather than after a header.
        {benId,
         u"<msg>The plan lives at <a href=\"https://example.com/plan\">"
         "https://example.com/plan</a>, with the dates and owners of every step written out "
         "in full</msg>"_s,
         edited(benId)},
        {benId,
         u"<msg><q><ql zvp=\"&gt; \">Can we ship on Friday?</ql></q><br/>"
         "Yes, once the review is done.</msg>"_s,
         {}},
        {annaId,
         u"<msg>The fix:<br/><pre zvp=\"```\" zvs=\"```\">\nif (ready) {\n    ship();\n}\n"
         "</pre></msg>"_s,
         {}},
        {benId, u"<msg>The new logo<file key=\"%1\">logo.png</file></msg>"_s.arg(pictureKey), {}},
        {annaId,
         u"<msg>Minutes of the meeting<file key=\"%1\">minutes.txt</file></msg>"_s.arg(notesKey),
         {}},
        {benId,
         u"<msg>Release checklist: review, test, ship</msg>"_s,
         {{u"tags"_s, QJsonArray{u"pin"_s}}, {u"pin_weight"_s, 1.0}}},
        {annaId,
         u"<msg>Book the room for the retro</msg>"_s,
         {{u"tags"_s, QJsonArray{u"is_todo"_s}}, {u"assignee_ids"_s, QJsonArray{benId}}}},
        {annaId,
         u"<msg>The plan for the quarter is attached below.</msg>"_s,
         {{u"mk_message_type"_s, u"email"_s},
          {u"subject"_s, u"Quarterly plan"_s},
          {u"html_email_data"_s,
           QJsonObject{
               {u"cleaned_html"_s,
                u"<html><body><h1>Quarterly plan</h1><p>Three things, in order."
                "</p><ol><li>Review</li><li>Test</li><li>Ship</li></ol></body></html>"_s}}}}},
    };
    qint64 nr = 0;
    for (const Line& line : lines) {
        ++nr;
        QJsonObject message{{u"mk_rec_type"_s, u"message"_s},
                            {u"conversation_id"_s, id},
                            {u"message_nr"_s, nr},
                            {u"account_id"_s, line.poster},
                            {u"mk_message_type"_s, u"text"_s},
                            {u"message"_s, line.body},
                            {u"posted_time"_s, kTourTime + nr * 60},
                            {u"tags"_s, QJsonArray()}};
        for (auto it = line.extra.begin(); it != line.extra.end(); ++it) {
            message.insert(it.key(), it.value());
        }
        tour.messages.append(message);
    }
    for (const auto& [url, messageNr, poster] :
         {std::tuple{pictureUrl, qint64{5}, benId}, std::tuple{notesUrl, qint64{6}, annaId}}) {
        QJsonObject file = *emulator.fileRecord(url, id, messageNr);
        file.insert(u"account_id"_s, poster);
        file.insert(u"posted_time"_s, kTourTime + messageNr * 60);
        tour.files.append(file);
    }
    tour.conversation = {{u"mk_rec_type"_s, u"conv"_s}, {u"conversation_id"_s, id},
                         {u"topic"_s, u"Demo tour"_s},  {u"members"_s, QJsonArray{annaId, benId}},
                         {u"can_post"_s, true},         {u"has_pinboard"_s, true},
                         {u"has_taskboard"_s, true},    {u"last_message_nr"_s, nr}};
    return tour;
}

}  // namespace

DemoService::DemoService() = default;

DemoService::~DemoService() {
    stop();
}

bool DemoService::start() {
    if (!emulator_.start()) {
        return false;
    }
    model_ = std::make_unique<zvemu::ServiceModel>(emulator_);
    seed();
    return true;
}

void DemoService::stop() {
    if (emulator_.isRunning()) {
        emulator_.stop();
    }
}

void DemoService::seed() {
    const QStringList emails{u"anna@demo.zelvo.test"_s, u"ben@demo.zelvo.test"_s};
    const QStringList names{u"Anna Demo"_s, u"Ben Demo"_s};
    // The first account is an established one with a username; the second has none yet, so that
    // the offer to claim one can be tried by signing in to it.
    const QStringList usernames{u"anna"_s, QString()};
    QList<zvemu::Fixture> fixtures;
    for (int i = 0; i < kAccountCount; ++i) {
        const QString password = u"demo-password-%1"_s.arg(i + 1);
        const zvemu::Account account = emulator_.addAccount(emails[i], password, names[i]);
        emulator_.updateAccount(account.accountId, [&](zvemu::Account& changed) {
            changed.zelvoAddress = usernames[i];
        });
        accounts_.append({emails[i], password, account.accountId});
        fixtures.append(zvemu::generateFixture(account.accountId, emails[i], kSize, kSeeds[i]));
    }
    zvemu::Fixture& anna = fixtures[0];
    zvemu::Fixture& ben = fixtures[1];
    // The accounts' own contact records carry their names and usernames, as the sign-in's do.
    for (int i = 0; i < kAccountCount; ++i) {
        fixtures[i].contacts[0].insert(u"display_name"_s, names[i]);
        if (!usernames[i].isEmpty()) {
            fixtures[i].contacts[0].insert(u"zelvo_address"_s, usernames[i]);
        }
    }

    // Each knows the other's people, so that every poster of a shared conversation has a name.
    const QList<QJsonObject> annaPeople = anna.contacts;
    knowPeople(anna, ben.contacts);
    knowPeople(ben, annaPeople);

    // The first conversations of the first account are shared.
    for (int c = 0; c < kSharedConversations && c < anna.conversations.size(); ++c) {
        addMember(anna.conversations[c], ben.ownerId);
        const QString id = anna.conversations[c].value(u"conversation_id"_s).toString();
        shared_.append(id);
        ben.conversations.append(anna.conversations[c]);
        for (const QJsonObject& message : std::as_const(anna.messages)) {
            if (message.value(u"conversation_id"_s).toString() == id) {
                ben.messages.append(message);
            }
        }
    }

    // The tour: one conversation of both with a message of each kind, the newest of all.
    const Tour tour = makeTour(emulator_, anna.ownerId, ben.ownerId);
    shared_.prepend(tour.conversation.value(u"conversation_id"_s).toString());
    for (zvemu::Fixture* fixture : {&anna, &ben}) {
        fixture->conversations.prepend(tour.conversation);
        fixture->messages.append(tour.messages);
    }

    for (int i = 0; i < kAccountCount; ++i) {
        zvemu::Fixture& fixture = fixtures[i];
        listInInbox(fixture.conversations, fixture.messages, kArchivedIndex);
        // The labels, and a conversation each under the starred and the spam label.
        QList<QJsonObject> labels;
        int index = 0;
        for (const LabelKind& kind : kLabels) {
            const QString labelId =
                u"%1-%2"_s.arg(QString::fromUtf16(kind.subtype), accounts_[i].accountId);
            labels.append(labelRecord(labelId, kind, index));
            const int labelled = std::u16string_view(kind.subtype) == u"starred" ? kStarredIndex
                                 : std::u16string_view(kind.subtype) == u"spam"  ? kSpamIndex
                                                                                 : -1;
            if (labelled >= 0 && labelled < fixture.conversations.size()) {
                fixture.conversations[labelled].insert(u"label_ids"_s, QJsonArray{labelId});
            }
            ++index;
        }
        emulator_.setLabels(accounts_[i].accountId, labels);
        emulator_.appendEvents(accounts_[i].accountId, labels);
        fixture.files = tour.files;
        model_->seed(accounts_[i].accountId, fixture);
    }
}

}  // namespace zvdemo
