/*
 * The emulator's conversation book: it fills conversations from seed records, changes them through
 * Conversation's join, append and pin placement, and turns them into per-account stream records.
 * Seeding must run in order, conversation first, then its messages, then their files, because
 * seedMessage and seedFile return false when the conversation or message they name is not stored
 * yet. record() starts from the seed's leftover keys in extra, and the book's own fields overwrite
 * them. toMembers fans those records out into Events, one entry per member. None of these
 * functions take the book's mutex themselves.
 */
#include "tests/emulator/ConversationBook.h"

#include <QtCore/QDateTime>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace zvemu {

namespace {

using Book = ServiceEmulator::ConversationBook;

// Keys of a conversation record that the book keeps as fields of its own, or works out for each
// account; a seed's other keys are kept as given.
const QSet<QString> kOwnConversationKeys{
    u"mk_rec_type"_s,      u"conversation_id"_s,   u"topic"_s,
    u"members"_s,          u"team_ids"_s,          u"teams"_s,
    u"autojoin_url"_s,     u"last_message_nr"_s,   u"last_inbox_nr"_s,
    u"read_message_nr"_s,  u"hide_message_nr"_s,   u"show_message_nr"_s,
    u"join_message_nr"_s,  u"label_ids"_s,         u"star_weight"_s,
    u"snooze_interval"_s,  u"inbox_time"_s,        u"unread_count"_s,
    u"inbox_message_nr"_s, u"last_message_time"_s, u"can_post"_s,
    u"is_tiny"_s,          u"is_init"_s,           u"is_reset"_s,
    u"bw_message_nr"_s,    u"fw_message_nr"_s};
// Message keys held as Message fields; seedMessage puts any other key into extra.
const QSet<QString> kOwnMessageKeys{
    u"mk_rec_type"_s,     u"conversation_id"_s, u"message_nr"_s,  u"account_id"_s, u"message"_s,
    u"subject"_s,         u"attachments"_s,     u"tags"_s,        u"inbox_nr"_s,   u"posted_time"_s,
    u"prev_message_nr"_s, u"edit_account_id"_s, u"edited_time"_s, u"pin_weight"_s};

// Between two pins placed one after the other, as far as the client moves a pin past the top.
constexpr double kPinWeightStep = 10.0;

// A non-array value gives an empty list.
QStringList stringList(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& element : value.toArray()) {
        list.append(element.toString());
    }
    return list;
}

// Replaces keys already present, which lets the book's own fields win over same-named seed extras.
void insertAll(QJsonObject& into, const QJsonObject& from) {
    for (auto it = from.begin(); it != from.end(); ++it) {
        into.insert(it.key(), it.value());
    }
}

}  // namespace

void Book::Message::setTag(const QString& tag, bool on) {
    // Removing every copy first leaves the tag exactly once when on and absent when off.
    tags.removeAll(tag);
    if (on) {
        tags.append(tag);
    }
}

Book::Message* Book::Conversation::message(qint64 nr) {
    auto it = std::ranges::find(messages, nr, &Message::nr);
    return it == messages.end() ? nullptr : &*it;
}

const Book::Message* Book::Conversation::message(qint64 nr) const {
    auto it = std::ranges::find(messages, nr, &Message::nr);
    return it == messages.end() ? nullptr : &*it;
}

// wasPinned is read before the tag changes, because placePin needs the state from before.
void Book::Conversation::setPinned(Message& message, bool pinned) {
    const bool wasPinned = message.pinned();
    message.setTag(u"pin"_s, pinned);
    placePin(message, wasPinned);
}

void Book::Conversation::placePin(Message& message, bool wasPinned) {
    if (!message.pinned()) {
        if (wasPinned) {
            message.pinWeight.reset();
        }
        return;
    }
    // A pin that stays pinned and already has a weight keeps its place. A new pin, or a pinned
    // message without a weight, is put on top.
    if (wasPinned && message.pinWeight) {
        return;
    }
    // The new weight is the highest other pin's weight plus 10: pins at 10 and 20 give 30, and no
    // other pins give 10. Because top starts at 0, a lone other pin at -5 still gives 10.
    double top = 0.0;
    for (const Message& other : messages) {
        if (&other != &message && other.pinned() && other.pinWeight) {
            top = std::max(top, *other.pinWeight);
        }
    }
    message.pinWeight = top + kPinWeightStep;
}

void Book::Conversation::join(const QString& accountId) {
    // Rejoining as an existing member changes nothing, including the view.
    if (members.contains(accountId)) {
        return;
    }
    members.append(accountId);
    View& joined = view(accountId);
    // With lastNr 4 the new member gets join 5 and read 4, so earlier messages are neither in
    // their history nor counted as unread.
    joined.join = lastNr + 1;
    joined.read = lastNr;
    joined.inboxTime = QDateTime::currentSecsSinceEpoch();
}

Book::Message& Book::Conversation::append(Message message) {
    // The number follows lastNr, not the last stored message, so a seeded lastNr above the stored
    // messages leaves a gap. prevNr still names the last stored message.
    message.nr = lastNr + 1;
    message.prevNr = messages.empty() ? 0 : messages.back().nr;
    message.inboxNr = ++lastInboxNr;
    if (message.postedTime == 0) {
        message.postedTime = QDateTime::currentSecsSinceEpoch();
    }
    lastNr = message.nr;
    messages.push_back(std::move(message));
    // The poster has read what they wrote, and a new message brings the conversation back from
    // every member's archive.
    Message& stored = messages.back();
    // view() creates the poster's view if it is missing.
    view(stored.accountId).read = stored.nr;
    for (const QString& member : std::as_const(members)) {
        View& seen = view(member);
        seen.inboxTime = stored.postedTime;
        // A hide at the old last number is already below the new number and so shows the
        // conversation. Only a hide at or past the new number is reset.
        if (seen.hide >= stored.nr) {
            seen.hide = -1;
        }
    }
    return stored;
}

QJsonObject Book::record(const Conversation& conversation, const QString& accountId) {
    // Seed extras come first, so the fields inserted after them replace any of the same name.
    QJsonObject record = conversation.extra;
    insertAll(record,
              {{u"mk_rec_type"_s, u"conv"_s},
               {u"conversation_id"_s, conversation.id},
               {u"topic"_s, conversation.topic},
               {u"members"_s, QJsonArray::fromStringList(conversation.members)},
               {u"last_message_nr"_s, conversation.lastNr},
               {u"last_inbox_nr"_s, conversation.lastInboxNr},
               {u"autojoin_url"_s, conversation.joinKey},
               {u"can_post"_s, accountId.isEmpty() || conversation.members.contains(accountId)}});
    if (!conversation.teams.isEmpty()) {
        record.insert(u"team_ids"_s, QJsonArray::fromStringList(conversation.teams));
        record.insert(u"teams"_s, QJsonArray::fromStringList(conversation.teams));
    }
    if (!conversation.messages.empty()) {
        record.insert(u"last_message_time"_s, conversation.messages.back().postedTime);
    }
    const auto found = conversation.views.find(accountId);
    // A missing view gives the defaults: join 1, read 0, hide -1.
    const View view = found == conversation.views.end() ? View{} : found->second;
    record.insert(u"join_message_nr"_s, view.join);
    // The shared record carries only join_message_nr from the view, taken from the empty-key view
    // if there is one and otherwise the default 1.
    if (accountId.isEmpty()) {
        return record;
    }
    record.insert(u"read_message_nr"_s, view.read);
    // show_message_nr is always the last number, so archiving depends on hide alone.
    record.insert(u"show_message_nr"_s, conversation.lastNr);
    record.insert(u"hide_message_nr"_s, view.hide);
    record.insert(u"label_ids"_s, view.labelIds);
    // An unset star is sent as null rather than left out.
    record.insert(u"star_weight"_s, view.starWeight ? QJsonValue(*view.starWeight) : QJsonValue());
    if (view.snoozeInterval) {
        record.insert(u"snooze_interval"_s, *view.snoozeInterval);
    }
    // A seed that gave no inbox time entered the inbox with its newest message.
    const qint64 inboxTime = view.inboxTime > 0 || conversation.messages.empty()
                                 ? view.inboxTime
                                 : conversation.messages.back().postedTime;
    if (inboxTime > 0) {
        record.insert(u"inbox_time"_s, inboxTime);
    }
    // The inbox row shows the first unread message, or the newest when all are read; the count
    // runs in inbox numbers from there, as the client counts it.
    const Message* inbox = nullptr;
    // Walks messages from join onward, skipping deleted ones, and stops at the first unread. If
    // none is unread, the last visible message remains. Example: inbox numbers 1 to 5 and read 3
    // give inbox message 4 and an unread count of 5 - 4 + 1 = 2.
    for (const Message& message : conversation.messages) {
        if (message.nr >= view.join && !message.deleted()) {
            inbox = &message;
            if (message.nr > view.read) {
                break;
            }
        }
    }
    if (inbox) {
        record.insert(u"inbox_message_nr"_s, inbox->nr);
        record.insert(u"unread_count"_s,
                      inbox->nr > view.read ? conversation.lastInboxNr - inbox->inboxNr + 1 : 0);
    } else {
        record.insert(u"unread_count"_s, 0);
    }
    return record;
}

QJsonObject Book::record(const Conversation& conversation, const Message& message) {
    QJsonObject record = message.extra;
    insertAll(record, {{u"mk_rec_type"_s, u"message"_s},
                       {u"conversation_id"_s, conversation.id},
                       {u"message_nr"_s, message.nr},
                       {u"account_id"_s, message.accountId},
                       {u"message"_s, message.deleted() ? QString() : message.text},
                       {u"tags"_s, QJsonArray::fromStringList(message.tags)},
                       {u"inbox_nr"_s, message.inboxNr},
                       {u"posted_time"_s, message.postedTime}});
    // "text" unless the seed's extras gave a type.
    if (!record.contains(u"mk_message_type"_s)) {
        record.insert(u"mk_message_type"_s, u"text"_s);
    }
    // 0 before the first message.
    record.insert(u"prev_message_nr"_s, message.prevNr);
    if (!message.subject.isEmpty()) {
        record.insert(u"subject"_s, message.subject);
    }
    if (!message.attachments.isEmpty()) {
        record.insert(u"attachments"_s, message.attachments);
    }
    if (!message.editAccountId.isEmpty()) {
        record.insert(u"edit_account_id"_s, message.editAccountId);
        record.insert(u"edited_time"_s, message.editedTime);
    }
    // Null once unpinned: the client keeps a weight the record leaves out.
    record.insert(u"pin_weight"_s,
                  message.pinWeight ? QJsonValue(*message.pinWeight) : QJsonValue());
    return record;
}

void Book::toMembers(const Conversation& conversation, Events& events) {
    for (const QString& member : conversation.members) {
        events.append({member, record(conversation, member)});
    }
}

QList<QJsonObject> Book::records(const Conversation& conversation, const Message& message) {
    // The message record comes first, then its file records in the order they were seeded.
    return QList<QJsonObject>{record(conversation, message)} + message.files;
}

void Book::toMembers(const Conversation& conversation, const Message& message, Events& events) {
    const QList<QJsonObject> shared = records(conversation, message);
    for (const QString& member : conversation.members) {
        const auto view = conversation.views.find(member);
        // A member without a view counts as a member from the start. Otherwise the member gets the
        // message only when it is at or after their join; with join 5, message 4 is not sent.
        if (view == conversation.views.end() || view->second.join <= message.nr) {
            for (const QJsonObject& each : shared) {
                events.append({member, each});
            }
        }
    }
}

void Book::seedConversation(const QJsonObject& seed, const QString& accountId) {
    const QString id = seed.value(u"conversation_id"_s).toString();
    // operator[] creates a new conversation, so seeding the same id again merges into the existing
    // one.
    Conversation& conversation = conversations[id];
    conversation.id = id;
    if (seed.contains(u"topic"_s)) {
        conversation.topic = seed.value(u"topic"_s).toString();
    }
    // Members are merged without duplicates, in first-seen order, and the seeding account is
    // added.
    for (const QString& member : stringList(seed.value(u"members"_s))) {
        if (!conversation.members.contains(member)) {
            conversation.members.append(member);
        }
    }
    if (!accountId.isEmpty() && !conversation.members.contains(accountId)) {
        conversation.members.append(accountId);
    }
    if (seed.contains(u"team_ids"_s)) {
        conversation.teams = stringList(seed.value(u"team_ids"_s));
    }
    // Keeps the current key when the seed gives no string. An empty result falls back to the
    // conversation id.
    conversation.joinKey = seed.value(u"autojoin_url"_s).toString(conversation.joinKey);
    if (conversation.joinKey.isEmpty()) {
        conversation.joinKey = id;
    }
    // Both counters only grow. A missing key reads as 0.
    conversation.lastNr =
        std::max(conversation.lastNr, seed.value(u"last_message_nr"_s).toInteger());
    conversation.lastInboxNr =
        std::max(conversation.lastInboxNr, seed.value(u"last_inbox_nr"_s).toInteger());
    // extra builds up across seeds, and a later seed overwrites a key of the same name.
    for (auto it = seed.begin(); it != seed.end(); ++it) {
        if (!kOwnConversationKeys.contains(it.key())) {
            conversation.extra.insert(it.key(), it.value());
        }
    }
    if (accountId.isEmpty()) {
        return;
    }
    // A seed that says nothing of the account's view has read everything; one without a shown
    // horizon is archived, as the client reads it.
    View& view = conversation.view(accountId);
    // With no view fields at all, join is 1 and read is lastNr, so everything is read. Without
    // show_message_nr, hide becomes lastNr, which archives the conversation.
    view.join = seed.value(u"join_message_nr"_s).toInteger(1);
    view.read = seed.value(u"read_message_nr"_s).toInteger(conversation.lastNr);
    view.hide = seed.contains(u"show_message_nr"_s) ? seed.value(u"hide_message_nr"_s).toInteger(-1)
                                                    : conversation.lastNr;
    if (seed.value(u"label_ids"_s).isArray()) {
        view.labelIds = seed.value(u"label_ids"_s).toArray();
    }
    if (seed.value(u"star_weight"_s).isDouble()) {
        view.starWeight = seed.value(u"star_weight"_s).toDouble();
    }
    if (seed.value(u"snooze_interval"_s).isDouble()) {
        view.snoozeInterval = seed.value(u"snooze_interval"_s).toInteger();
    }
    // Keeps the earlier inbox time when the seed has none.
    view.inboxTime = seed.value(u"inbox_time"_s).toInteger(view.inboxTime);
}

bool Book::seedMessage(const QJsonObject& seed) {
    const auto found = conversations.find(seed.value(u"conversation_id"_s).toString());
    if (found == conversations.end()) {
        return false;
    }
    Conversation& conversation = found->second;
    const qint64 nr = seed.value(u"message_nr"_s).toInteger();
    // A non-positive number gives false. An already stored number gives true and leaves the first
    // seed unchanged.
    if (nr <= 0 || conversation.message(nr)) {
        return nr > 0;
    }
    Message message;
    message.nr = nr;
    message.accountId = seed.value(u"account_id"_s).toString();
    message.text = seed.value(u"message"_s).toString();
    message.subject = seed.value(u"subject"_s).toString();
    message.attachments = seed.value(u"attachments"_s).toArray();
    message.tags = stringList(seed.value(u"tags"_s));
    message.postedTime = seed.value(u"posted_time"_s).toInteger();
    message.editAccountId = seed.value(u"edit_account_id"_s).toString();
    message.editedTime = seed.value(u"edited_time"_s).toInteger();
    if (seed.value(u"pin_weight"_s).isDouble()) {
        message.pinWeight = seed.value(u"pin_weight"_s).toDouble();
    }
    for (auto it = seed.begin(); it != seed.end(); ++it) {
        if (!kOwnMessageKeys.contains(it.key())) {
            message.extra.insert(it.key(), it.value());
        }
    }
    // In number order; without inbox numbers given, they follow it.
    auto at = std::ranges::find_if(conversation.messages,
                                   [nr](const Message& other) { return other.nr > nr; });
    at = conversation.messages.insert(at, message);
    const bool numbered = seed.value(u"inbox_nr"_s).isDouble();
    qint64 prevNr = 0;
    qint64 counted = 0;
    // prevNr is relinked for every message. Without a seeded inbox_nr, every message is renumbered
    // 1..n in order, which overwrites numbers seeded earlier; with one, only the new message takes
    // the given value.
    for (Message& each : conversation.messages) {
        each.prevNr = prevNr;
        prevNr = each.nr;
        if (!numbered) {
            each.inboxNr = ++counted;
        }
    }
    if (numbered) {
        at->inboxNr = seed.value(u"inbox_nr"_s).toInteger();
    }
    conversation.lastNr = std::max(conversation.lastNr, nr);
    // Taken as a maximum, so an out-of-order inbox_nr never lowers the conversation's counter.
    conversation.lastInboxNr = std::max(conversation.lastInboxNr, at->inboxNr);
    return true;
}

bool Book::seedFile(const QJsonObject& seed) {
    const auto found = conversations.find(seed.value(u"conversation_id"_s).toString());
    Message* message = found == conversations.end()
                           ? nullptr
                           : found->second.message(seed.value(u"message_nr"_s).toInteger());
    if (!message) {
        return false;
    }
    const QJsonValue key = seed.value(u"attachment_id"_s);
    // A file whose attachment_id is already held is dropped, and the call still returns true.
    const bool known = std::ranges::any_of(message->files, [&key](const QJsonObject& file) {
        return file.value(u"attachment_id"_s) == key;
    });
    if (!known) {
        message->files.append(seed);
    }
    return true;
}

QList<QJsonObject> Book::labelRecords(const QString& accountId) const {
    QList<QJsonObject> records;
    // An account with no labels gives an empty list.
    const auto found = labels.find(accountId);
    if (found != labels.end()) {
        for (const Label& label : found->second) {
            records.append(label.record);
        }
    }
    return records;
}

}  // namespace zvemu
