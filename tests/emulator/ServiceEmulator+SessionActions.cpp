/*
 * Serves the emulator's conversation and message routes, plus the test helpers that build, change
 * and inspect the shared ConversationBook. Each change runs under the book's mutex and collects
 * (account, record) pairs in a Book::Events list. Only after the lock is released are those pairs
 * handed to publish, which groups them per account and appends each group to that account's event
 * log through appendEvents. installSessionActionRoutes creates the book, and the search routes
 * copy the book pointer when they are installed, so this installer has to run first. Calls on one
 * conversation go through onConversation, which resolves the conversation named by the path and
 * checks membership; message calls add onMessage on top of it. Posted and edited texts pass
 * through messageXml and then withFiles, so stored bodies hold message XML with one file element
 * per attachment.
 */
#include "tests/emulator/AccountRecords.h"
#include "tests/emulator/ConversationBook.h"
#include "tests/emulator/ConversationSync.h"
#include "tests/emulator/EmulatorJson.h"
#include "tests/emulator/ServiceEmulator.h"

#ifdef ZV_EMULATOR_MARKUP
#include "ZelvoKit/markup/ZVMarkupEncoder.h"
#include "ZelvoKit/markup/ZVMarkupSyntax.h"
#endif

#include <QtCore/QDateTime>
#include <QtCore/QJsonArray>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <mutex>

using namespace Qt::Literals::StringLiterals;

namespace zvemu {

namespace {

// Splits a string value at the separator and trims each part. A part made only of blanks survives
// the split and trims to an empty string: "a@x, ,b@y" with ',' gives "a@x", "" and "b@y". A value
// that is not a string yields an empty list.
QStringList split(const QJsonValue& value, QChar separator) {
    QStringList parts;
    for (const QString& part : value.toString().split(separator, Qt::SkipEmptyParts)) {
        parts.append(part.trimmed());
    }
    return parts;
}

// Addresses as callers list them: one string, separated by commas, semicolons or blanks.
QStringList addresses(const QJsonValue& value) {
    // The pattern is compiled once and shared by all calls. "a@x;  b@y,c@z" gives three addresses,
    // and runs of separators leave no empty parts.
    static const QRegularExpression separators(u"[,;\\s]+"_s);
    return value.toString().split(separators, Qt::SkipEmptyParts);
}

// A value that is not an array gives an empty list. Elements that are not strings become empty
// strings, because QJsonValue::toString returns an empty string for them.
QStringList strings(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue& element : value.toArray()) {
        list.append(element.toString());
    }
    return list;
}

bool isInteger(const QJsonValue& value) {
    return value.isDouble() && value.toDouble() == static_cast<double>(value.toInteger());
}

// Shared error replies, so the 400 and 404 codes and texts stay the same across routes.
Reply badRequest(const QString& message) {
    return Reply::error(400, u"bad_request"_s, message);
}

Reply unknownConversation() {
    return Reply::error(404, u"not_found"_s, u"No such conversation."_s);
}

Reply unknownMessage() {
    return Reply::error(404, u"not_found"_s, u"No such message."_s);
}

using Book = ServiceEmulator::ConversationBook;

// Changes a message under the book's lock: the records its members' streams are to get, its own
// and, where `rowsChange`, the conversation's. Nothing for an unknown conversation or message.
template <class Change>
std::optional<Book::Events> changedMessage(Book& book, const QString& conversationId,
                                           qint64 messageNr, const Change& change,
                                           bool rowsChange) {
    // Every step below runs under the book's lock, and the lock is released when the function
    // returns. Callers publish the returned events only after that, so the event log is never
    // written while the book is locked.
    Book::Events events;
    const std::lock_guard lock(book.mutex);
    const auto it = book.conversations.find(conversationId);
    Book::Message* message =
        it == book.conversations.end() ? nullptr : it->second.message(messageNr);
    if (!message) {
        return std::nullopt;
    }
    // The change is applied before any record is built, so every record sent reflects the changed
    // message.
    change(*message);
    Book::toMembers(it->second, *message, events);
    // Only changes that alter the members' inbox rows, such as a deletion, also send each member
    // the conversation's record.
    if (rowsChange) {
        Book::toMembers(it->second, events);
    }
    return events;
}

// What the service keeps of a posted or edited text: the text with its markup turned into
// message XML, by the syntax the service gives its clients. The emulator's threads share one
// definition, read once.
QString messageXml(const QString& text) {
#ifndef ZV_EMULATOR_MARKUP
    // Without markup support the text is kept exactly as sent.
    return text;
#else
    // A message of files alone has no text to keep.
    if (text.isEmpty()) {
        return text;
    }
    // The lock is held for the whole encoding, so at most one thread at a time uses the shared
    // syntax object, including its first load.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    static const std::shared_ptr<ZVMarkupSyntax> syntax = [] {
        auto loaded = std::make_shared<ZVMarkupSyntax>();
        // The syntax file's path comes from a build-time macro.
        loaded->loadFromFile(QStringLiteral(ZV_EMULATOR_SYNTAX_FILE));
        return loaded;
    }();
    return ZVMarkupEncoder(text, std::nullopt, syntax).result();
#endif
}

// The body the service keeps of a message with files: its text, then a `file` element for each
// attachment, named by the attachment's id and holding its file name, as the service's own
// bodies are. Files a body named before are replaced by those the message has now.
QString withFiles(const QString& body, const QList<QJsonObject>& files) {
    static const QRegularExpression fileElements(u"<file\\b[^>]*(/>|>.*?</file>)"_s,
                                                 QRegularExpression::DotMatchesEverythingOption);
    // Nothing to attach and nothing to strip, so the body is returned unchanged. Bodies without
    // files skip the work below.
    if (files.isEmpty() && !body.contains(u"<file"_s)) {
        return body;
    }
    // All file elements are stripped first, so the elements added below replace rather than
    // duplicate those of an earlier version.
    QString text = QString(body).remove(fileElements);
    // When every file is gone, the stripped body is returned as is, keeping any <msg> wrapper it
    // already had.
    if (files.isEmpty()) {
        return text;
    }
    // Plain text gets an escaped <msg> wrapper so there is a closing tag to insert before. For
    // example, "a<b" becomes "<msg>a&lt;b</msg>".
    if (!text.startsWith(u"<msg"_s)) {
        text = u"<msg>"_s + text.toHtmlEscaped() + u"</msg>"_s;
    }
    QString elements;
    for (const QJsonObject& file : files) {
        elements += u"<file key=\"%1\">%2</file>"_s.arg(
            file.value(u"attachment_id"_s).toString().toHtmlEscaped(),
            file.value(u"file_name"_s).toString().toHtmlEscaped());
    }
    return text.insert(text.lastIndexOf(u"</msg>"_s), elements);
}

// The message a store call forwards ("fwd_conversation_id", "fwd_message_nr"), when the caller
// may read it.
const Book::Message* forwarded(const Book& book, const Call& call) {
    // Returns null when the source conversation is unknown or the caller is not one of its
    // members. Otherwise the result is whatever the conversation's message lookup gives for
    // "fwd_message_nr".
    const QJsonObject& body = call.body();
    const auto from = book.conversations.find(body.value(u"fwd_conversation_id"_s).toString());
    if (from == book.conversations.end() ||
        !from->second.members.contains(call.account->accountId)) {
        return nullptr;
    }
    return from->second.message(body.value(u"fwd_message_nr"_s).toInteger());
}

// The "file" records of the message's attachments: those it had stay as they were, new ones are
// made from the uploads (an attachment the service does not hold has none).
void attachFiles(const ServiceEmulator& emulator, const QString& conversationId,
                 Book::Message& message) {
    // Built in the order of message.attachments. An attachment for which fileRecord gives nothing
    // is left out of both the list and the body.
    QList<QJsonObject> files;
    for (const QJsonValue& attachment : std::as_const(message.attachments)) {
        std::optional<QJsonObject> file =
            emulator.fileRecord(attachment.toString(), conversationId, message.nr);
        if (!file) {
            continue;
        }
        const QJsonValue id = file->value(u"attachment_id"_s);
        const auto had = std::ranges::find_if(message.files, [&id](const QJsonObject& kept) {
            return kept.value(u"attachment_id"_s) == id;
        });
        // A file the message already had keeps its old record, so its poster and posted time stay
        // those of its first post.
        if (had != message.files.end()) {
            files.append(*had);
        } else {
            // Each file is posted with its message, by its poster.
            file->insert(u"account_id"_s, message.accountId);
            file->insert(u"posted_time"_s, message.postedTime);
            files.append(*file);
        }
    }
    // Both the records and the body are replaced, so the body's file elements always match
    // message.files.
    message.files = files;
    message.text = withFiles(message.text, files);
}

// An edit of a stored message: what the call carries replaces what the message had.
Reply editMessage(Call& call, Book::Conversation& conversation, Book::Events& events) {
    // Every check comes before any change, so a rejected edit leaves the message untouched. The
    // checks run in order: an integer number, a known message, then the types of "message" and
    // "pin_weight".
    const QJsonObject& body = call.body();
    const QJsonValue number = body.value(u"message_nr"_s);
    if (!isInteger(number)) {
        return badRequest(u"message_nr is not an integer"_s);
    }
    Book::Message* message = conversation.message(number.toInteger());
    if (!message) {
        return unknownMessage();
    }
    if (body.contains(u"message"_s) && !body.value(u"message"_s).isString()) {
        return badRequest(u"message is not a string"_s);
    }
    if (body.contains(u"pin_weight"_s) && !body.value(u"pin_weight"_s).isDouble() &&
        !body.value(u"pin_weight"_s).isNull()) {
        return badRequest(u"pin_weight is not a number"_s);
    }
    if (body.value(u"message"_s).isString()) {
        // The new text is encoded without file elements; one of the two branches below adds them
        // back.
        message->text = messageXml(body.value(u"message"_s).toString());
    }
    if (body.value(u"subject"_s).isString()) {
        message->subject = body.value(u"subject"_s).toString();
    }
    // New attachments replace the old list, and attachFiles rebuilds both the file records and the
    // body's file elements.
    if (body.value(u"attachments"_s).isArray()) {
        message->attachments = body.value(u"attachments"_s).toArray();
        attachFiles(call.emulator, conversation.id, *message);
    } else if (body.value(u"message"_s).isString()) {
        // A new text keeps the files the message has.
        message->text = withFiles(message->text, message->files);
    }
    // Deletion is carried by the message's tags (deleteMessage sets the "is_deleted" tag), so the
    // state is captured before the tags are replaced.
    const bool wasDeleted = message->deleted();
    if (body.value(u"tags"_s).isArray()) {
        // placePin is given the earlier pinned state, so it can tell whether this tag change
        // pinned or unpinned the message.
        const bool wasPinned = message->pinned();
        message->tags = strings(body.value(u"tags"_s));
        conversation.placePin(*message, wasPinned);
    }
    // A pin or task moved on its board; null takes the place away.
    if (body.contains(u"pin_weight"_s)) {
        const QJsonValue weight = body.value(u"pin_weight"_s);
        // The type was checked above, so the value here is a number, which sets the weight, or
        // null, which clears it.
        message->pinWeight = weight.isDouble() ? std::optional(weight.toDouble()) : std::nullopt;
    }
    // Only a change of what the message says, or its deletion, is an edit by the caller: a pin,
    // a move on a board, a task's mark or its assignees are not.
    const bool contentChanged =
        body.value(u"message"_s).isString() || body.contains(u"subject"_s) ||
        body.value(u"attachments"_s).isArray() || message->deleted() != wasDeleted;
    if (contentChanged) {
        message->editAccountId = call.account->accountId;
        message->editedTime = QDateTime::currentSecsSinceEpoch();
    }
    // Each member's stream gets the message's new record, whether or not the change counted as an
    // edit.
    Book::toMembers(conversation, *message, events);
    // A message deleted or brought back changes each member's inbox row.
    if (message->deleted() != wasDeleted) {
        Book::toMembers(conversation, events);
    }
    return Reply::ok({{u"result_message_nr"_s, message->nr}});
}

// What one account's call changes of its own view, and of the conversation's shared settings.
void storeView(const QJsonObject& body, Book::Conversation& conversation, Book::View& view) {
    // The read mark is held between join - 1 and the last message number. With join 5 and lastNr
    // 20, a request of 2 stores 4 and a request of 30 stores 20.
    if (isInteger(body.value(u"read_message_nr"_s))) {
        view.read = std::clamp(body.value(u"read_message_nr"_s).toInteger(), view.join - 1,
                               conversation.lastNr);
    }
    if (isInteger(body.value(u"hide_message_nr"_s))) {
        // Unlike the read mark, the hide mark is stored without clamping.
        view.hide = body.value(u"hide_message_nr"_s).toInteger();
    }
    if (body.value(u"label_ids"_s).isArray()) {
        view.labelIds = body.value(u"label_ids"_s).toArray();
    }
    if (body.contains(u"star_weight"_s)) {
        const QJsonValue weight = body.value(u"star_weight"_s);
        // Present and a number sets the star weight; present with any other value clears it;
        // absent leaves it as it was.
        view.starWeight = weight.isDouble() ? std::optional(weight.toDouble()) : std::nullopt;
    }
    if (body.contains(u"snooze_interval"_s)) {
        const QJsonValue interval = body.value(u"snooze_interval"_s);
        view.snoozeInterval =
            interval.isDouble() ? std::optional(interval.toInteger()) : std::nullopt;
    }
    // These flags are shared settings of the conversation, not of the caller's view, so one
    // member's call changes them for all. Only boolean values are taken.
    for (const QString& key :
         {u"is_autojoin"_s, u"is_url_preview_disabled"_s, u"is_disclose"_s, u"is_list"_s}) {
        if (body.value(key).isBool()) {
            conversation.extra.insert(key, body.value(key));
        }
    }
}

}  // namespace

// --- for the tests ---

QString ServiceEmulator::addConversation(const QString& topic, const QStringList& memberIds,
                                         const QString& joinKey) {
    // The members are assigned directly, without join, and the lock is taken only for the insert,
    // since building the conversation touches no shared state.
    Book::Conversation conversation;
    conversation.id = newUuid();
    conversation.topic = topic;
    conversation.members = memberIds;
    conversation.joinKey = joinKey.isEmpty() ? conversation.id : joinKey;
    const std::lock_guard lock(conversations_->mutex);
    conversations_->conversations[conversation.id] = conversation;
    return conversation.id;
}

// Returns 0 for an unknown conversation; otherwise the number append gives the new message.
// Nothing is published, unlike deleteMessage and editMessageAs.
qint64 ServiceEmulator::addMessage(const QString& conversationId, const QString& accountId,
                                   const QString& text) {
    const std::lock_guard lock(conversations_->mutex);
    const auto it = conversations_->conversations.find(conversationId);
    if (it == conversations_->conversations.end()) {
        return 0;
    }
    Book::Message message;
    message.accountId = accountId;
    message.text = text;
    return it->second.append(message).nr;
}

// Returns whether the message was found. Events go out only for a found message, after
// changedMessage has released the lock.
bool ServiceEmulator::deleteMessage(const QString& conversationId, qint64 messageNr) {
    // The members' inbox rows change with it.
    const std::optional<Book::Events> events = changedMessage(
        *conversations_, conversationId, messageNr,
        [](Book::Message& message) { message.setTag(u"is_deleted"_s, true); }, true);
    if (events) {
        publish(*events);
    }
    return events.has_value();
}

// The link replaces the key that conversation/autojoin compares "conv_url_key" against.
bool ServiceEmulator::setJoinLink(const QString& conversationId, const QString& link) {
    const std::lock_guard lock(conversations_->mutex);
    const auto it = conversations_->conversations.find(conversationId);
    if (it == conversations_->conversations.end()) {
        return false;
    }
    it->second.joinKey = link;
    return true;
}

// Edits as the given account, without a call. The files the message has are kept in the new body,
// and no conversation records are sent.
bool ServiceEmulator::editMessageAs(const QString& conversationId, qint64 messageNr,
                                    const QString& accountId, const QString& text) {
    const std::optional<Book::Events> events = changedMessage(
        *conversations_, conversationId, messageNr,
        [&](Book::Message& message) {
            message.text = withFiles(messageXml(text), message.files);
            message.editAccountId = accountId;
            message.editedTime = QDateTime::currentSecsSinceEpoch();
        },
        false);
    if (events) {
        publish(*events);
    }
    return events.has_value();
}

// The old member list is copied first so that members dropped by the change can still be told
// about it afterwards.
bool ServiceEmulator::changeConversation(const QString& conversationId,
                                         const ConversationChange& change) {
    Book::Events events;
    {
        const std::lock_guard lock(conversations_->mutex);
        const auto it = conversations_->conversations.find(conversationId);
        if (it == conversations_->conversations.end()) {
            return false;
        }
        Book::Conversation& conversation = it->second;
        const QStringList before = conversation.members;
        // Each optional part of the change is applied only when it is set.
        if (change.topic) {
            conversation.topic = *change.topic;
        }
        // Every new member goes through join before the list is replaced wholesale, so the
        // resulting list is exactly change.members, in that order.
        if (change.members) {
            for (const QString& member : *change.members) {
                conversation.join(member);
            }
            conversation.members = *change.members;
        }
        // Book::toMembers reaches only current members, so each removed member gets its own record
        // here, which no longer lists it as a member.
        for (const QString& removed : before) {
            if (!conversation.members.contains(removed)) {
                events.append({removed, Book::record(conversation, removed)});
            }
        }
        Book::toMembers(conversation, events);
    }
    publish(events);
    return true;
}

// Sends each member the conversation's current record marked "is_reset"; the book itself is not
// changed.
bool ServiceEmulator::resetConversation(const QString& conversationId) {
    Book::Events events;
    {
        const std::lock_guard lock(conversations_->mutex);
        const auto it = conversations_->conversations.find(conversationId);
        if (it == conversations_->conversations.end()) {
            return false;
        }
        Book::toMembers(it->second, events);
    }
    // The flag is added after the lock is released, since the records are local copies.
    for (auto& [accountId, record] : events) {
        record.insert(u"is_reset"_s, true);
    }
    publish(events);
    return true;
}

// Builds the record as the given account sees it, or returns nullopt for an unknown conversation.
std::optional<QJsonObject> ServiceEmulator::conversationRecord(const QString& conversationId,
                                                               const QString& accountId) const {
    const std::lock_guard lock(conversations_->mutex);
    const auto it = conversations_->conversations.find(conversationId);
    if (it == conversations_->conversations.end()) {
        return std::nullopt;
    }
    return Book::record(it->second, accountId);
}

// Returns nullopt when the conversation or the message is unknown.
std::optional<QJsonObject> ServiceEmulator::messageRecord(const QString& conversationId,
                                                          qint64 messageNr) const {
    const std::lock_guard lock(conversations_->mutex);
    const auto it = conversations_->conversations.find(conversationId);
    if (it == conversations_->conversations.end()) {
        return std::nullopt;
    }
    const Book::Message* message = it->second.message(messageNr);
    if (!message) {
        return std::nullopt;
    }
    return Book::record(it->second, *message);
}

// Seeding delegates to the book under its lock and publishes nothing.
void ServiceEmulator::seedConversation(const QJsonObject& record, const QString& accountId) {
    const std::lock_guard lock(conversations_->mutex);
    conversations_->seedConversation(record, accountId);
}

bool ServiceEmulator::seedMessage(const QJsonObject& record) {
    const std::lock_guard lock(conversations_->mutex);
    return conversations_->seedMessage(record);
}

// The address is stored in lower case so personId finds it whatever the case of the lookup. An
// empty address registers only the account id.
void ServiceEmulator::seedPerson(const QString& email, const QString& accountId) {
    const std::lock_guard lock(conversations_->mutex);
    if (!email.isEmpty()) {
        conversations_->people[email.toLower()] = accountId;
    }
    conversations_->personIds.insert(accountId);
}

// Registered accounts are checked first, then the people seeded into the book.
bool ServiceEmulator::knowsPerson(const QString& accountId) const {
    if (account(accountId)) {
        return true;
    }
    const std::lock_guard lock(conversations_->mutex);
    return conversations_->personIds.contains(accountId);
}

// Reads the book's people without taking its mutex. Every caller in this file holds the book's
// lock when calling it: account/dialog takes the lock explicitly, and addMembers,
// conversation/store and conversation/add_members run under it.
std::optional<QString> ServiceEmulator::personId(const QString& email) const {
    if (const std::optional<Account> known = account(email)) {
        return known->accountId;
    }
    const auto found = conversations_->people.find(email.toLower());
    return found == conversations_->people.end() ? std::nullopt : std::optional(found->second);
}

// Seeds a file record into the book under its lock and reports the book's result.
bool ServiceEmulator::seedFile(const QJsonObject& record) {
    const std::lock_guard lock(conversations_->mutex);
    return conversations_->seedFile(record);
}

// Replaces the account's whole label list; an empty list leaves it with none.
void ServiceEmulator::setLabels(const QString& accountId, const QList<QJsonObject>& records) {
    const std::lock_guard lock(conversations_->mutex);
    auto& labels = conversations_->labels[accountId];
    labels.clear();
    for (const QJsonObject& record : records) {
        labels.push_back(Book::Label{record});
    }
}

// Reads the account's label records under the book's lock.
QList<QJsonObject> ServiceEmulator::labelRecords(const QString& accountId) const {
    const std::lock_guard lock(conversations_->mutex);
    return conversations_->labelRecords(accountId);
}

// Returns every conversation record first, then the message records, leaving out conversations the
// account deleted for itself. Only messages from the account's join number on are included, with
// join 1 when it has no view.
QList<QJsonObject> ServiceEmulator::accountRecords(const QString& accountId) const {
    QList<QJsonObject> conversations;
    QList<QJsonObject> messages;
    const std::lock_guard lock(conversations_->mutex);
    for (const auto& [id, conversation] : conversations_->conversations) {
        if (!conversation.members.contains(accountId) ||
            conversation.deletedFor.contains(accountId)) {
            continue;
        }
        conversations.append(Book::record(conversation, accountId));
        const qint64 join =
            conversation.views.contains(accountId) ? conversation.views.at(accountId).join : 1;
        for (const Book::Message& message : conversation.messages) {
            if (message.nr >= join) {
                messages.append(Book::records(conversation, message));
            }
        }
    }
    return conversations + messages;
}

// The records are appended and the head is read under mutex_. Waiters are woken only after the
// lock is released.
qint64 ServiceEmulator::appendEvents(const QString& accountId, const QList<QJsonObject>& records) {
    qint64 horizon = 0;
    {
        std::lock_guard lock(mutex_);
        auto& log = events_[accountId].records;
        log.insert(log.end(), records.begin(), records.end());
        horizon = headLocked(accountId);
    }
    changed_.notify_all();
    return horizon;
}

// The map groups records per account; within each account, records keep the order of the call, and
// accounts are appended in key order.
void ServiceEmulator::publish(const QList<QPair<QString, QJsonObject>>& events) {
    // Each account's records of one call go to its stream together.
    QMap<QString, QList<QJsonObject>> byAccount;
    for (const auto& [accountId, record] : events) {
        byAccount[accountId].append(record);
    }
    for (auto it = byAccount.cbegin(); it != byAccount.cend(); ++it) {
        appendEvents(it.key(), it.value());
    }
}

// --- the routes ---

void ServiceEmulator::installSessionActionRoutes() {
    // Creates a fresh book. Anything that copied the previous pointer keeps using the old book.
    conversations_ = std::make_shared<ConversationBook>();
    const std::shared_ptr<ConversationBook> book = conversations_;
    // Holds no book lock; every use below comes after the lock's scope has ended.
    const auto publish = [this](const Book::Events& events) { this->publish(events); };

    // A call on one of the caller's conversations, named by the path.
    using Change = std::function<Reply(Call&, Book::Conversation&, Book::Events&)>;
    // The path tail is the conversation id. An unknown id gives 404 before membership is checked
    // with 403. Events are published after the lock is released, whatever reply the change
    // returned.
    const auto onConversation = [this, book, publish](const QString& prefix, Change change) {
        routePrefix(prefix, Access::Session, [book, publish, change](Call& call) {
            Book::Events events;
            Reply reply;
            {
                const std::lock_guard lock(book->mutex);
                const auto it = book->conversations.find(call.pathTail);
                if (it == book->conversations.end()) {
                    return unknownConversation();
                }
                if (!it->second.members.contains(call.account->accountId)) {
                    return Reply::error(403, u"not_member"_s);
                }
                reply = change(call, it->second, events);
            }
            publish(events);
            return reply;
        });
    };

    // Members named by address or by account id, each once. An address of no account takes part
    // by e-mail and is not a member of the service.
    const auto addMembers = [this](Book::Conversation& conversation, const QJsonValue& emails,
                                   const QJsonValue& accountIds) {
        // Account ids are taken as given; addresses are resolved through personId, and an address
        // of no known person is skipped without an error. Callers hold the book's lock.
        QStringList ids = strings(accountIds);
        for (const QString& email : addresses(emails)) {
            if (const std::optional<QString> member = personId(email)) {
                ids.append(*member);
            }
        }
        for (const QString& id : std::as_const(ids)) {
            conversation.join(id);
        }
    };

    // "emails", when present, has to be a string. The conversation is built outside the lock, with
    // the caller joined first.
    route(u"conversation/create"_s, Access::Session, [book, publish, addMembers](Call& call) {
        const QJsonValue emails = call.body().value(u"emails"_s);
        if (!emails.isUndefined() && !emails.isString()) {
            return badRequest(u"emails is not a string"_s);
        }
        Book::Conversation conversation;
        conversation.id = newUuid();
        conversation.joinKey = conversation.id;
        conversation.topic = call.body().value(u"topic"_s).toString();
        conversation.join(call.account->accountId);
        conversation.teams = strings(call.body().value(u"team_ids"_s));
        Book::Events events;
        {
            const std::lock_guard lock(book->mutex);
            // A group forked from a dialog starts with the dialog's members.
            if (const QString fork = call.body().value(u"fork_conversation_id"_s).toString();
                !fork.isEmpty()) {
                // An unknown fork gives 404 before anything is stored.
                const auto it = book->conversations.find(fork);
                if (it == book->conversations.end()) {
                    return unknownConversation();
                }
                for (const QString& member : it->second.members) {
                    conversation.join(member);
                }
            }
            addMembers(conversation, emails, call.body().value(u"account_ids"_s));
            // The records are built from the local copy before it is stored. The reply below also
            // uses that copy, after the lock is released.
            Book::toMembers(conversation, events);
            book->conversations[conversation.id] = conversation;
        }
        publish(events);
        return Reply::ok({{u"header"_s, Book::record(conversation, call.account->accountId)}});
    });

    // An empty key never matches. Otherwise the first conversation in the map's order whose join
    // key equals it is joined.
    route(u"conversation/autojoin"_s, Access::Session, [book, publish](Call& call) {
        const QString key = call.body().value(u"conv_url_key"_s).toString();
        Book::Events events;
        QJsonObject record;
        {
            const std::lock_guard lock(book->mutex);
            auto it = std::ranges::find_if(book->conversations, [&](const auto& entry) {
                return !key.isEmpty() && entry.second.joinKey == key;
            });
            if (it == book->conversations.end()) {
                return Reply::error(430, u"autojoin_failed"_s);
            }
            Book::Conversation& conversation = it->second;
            conversation.join(call.account->accountId);
            record = Book::record(conversation, call.account->accountId);
            Book::toMembers(conversation, events);
        }
        publish(events);
        return Reply::ok({{u"header"_s, record}});
    });

    // The one-to-one conversation of the caller and another person of the service (an account,
    // or one of the people it lists), made when missing.
    route(u"account/dialog"_s, Access::Session, [this, book, publish](Call& call) {
        // A "contact_id" must name a known person. Otherwise "contact_email" is resolved under the
        // book's lock, which personId needs.
        std::optional<QString> other;
        if (const QString id = call.body().value(u"contact_id"_s).toString(); !id.isEmpty()) {
            other = knowsPerson(id) ? std::optional(id) : std::nullopt;
        } else {
            const std::lock_guard lock(book->mutex);
            other = personId(call.body().value(u"contact_email"_s).toString());
        }
        if (!other) {
            return Reply::error(430, u"unknown_email"_s);
        }
        const QStringList pair{call.account->accountId, *other};
        Book::Events events;
        QJsonObject record;
        {
            const std::lock_guard lock(book->mutex);
            // An existing dialog is a conversation with an empty topic and exactly these two
            // members, so a group that has a topic never counts as one.
            auto it = std::ranges::find_if(book->conversations, [&](const auto& entry) {
                const Book::Conversation& c = entry.second;
                return c.topic.isEmpty() && c.members.size() == 2 && c.members.contains(pair[0]) &&
                       c.members.contains(pair[1]);
            });
            if (it == book->conversations.end()) {
                Book::Conversation conversation;
                conversation.id = newUuid();
                conversation.joinKey = conversation.id;
                for (const QString& member : pair) {
                    conversation.join(member);
                }
                // When no dialog exists, a new one is made with both members and stored; emplace
                // returns where it was stored.
                it = book->conversations.emplace(conversation.id, conversation).first;
            }
            record = Book::record(it->second, call.account->accountId);
            Book::toMembers(it->second, events);
        }
        publish(events);
        return Reply::ok(
            {{u"conversation_id"_s, record.value(u"conversation_id"_s)}, {u"header"_s, record}});
    });

    // The messages of the caller's history, as the direction asks.
    onConversation(u"conversation/sync/"_s,
                   [](Call& call, Book::Conversation& conversation, Book::Events&) {
                       // Only messages from the caller's join number on are sent, and files are
                       // keyed by message number. conversationSyncAnswer shapes the answer from
                       // the request body.
                       const QString caller = call.account->accountId;
                       const qint64 join = conversation.view(caller).join;
                       QList<QJsonObject> messages;
                       QMap<qint64, QList<QJsonObject>> files;
                       for (const Book::Message& message : conversation.messages) {
                           if (message.nr >= join) {
                               messages.append(Book::record(conversation, message));
                           }
                           if (message.nr >= join && !message.files.isEmpty()) {
                               files.insert(message.nr, message.files);
                           }
                       }
                       return conversationSyncAnswer(
                           call.body(), Book::record(conversation, caller), messages, files);
                   });

    onConversation(
        u"conversation/store/"_s,
        [this, addMembers](Call& call, Book::Conversation& conversation, Book::Events& events) {
            // The order is: add members, add teams, remove members, topic, then the caller's view.
            // An account that is both added and removed in one call ends up removed.
            addMembers(conversation, call.body().value(u"add_emails"_s),
                       call.body().value(u"add_account_ids"_s));
            for (const QString& id : strings(call.body().value(u"add_team_ids"_s))) {
                if (!conversation.teams.contains(id)) {
                    conversation.teams.append(id);
                }
            }
            // Members go by account id under either of the keys callers use, or by address.
            QStringList removed = strings(call.body().value(u"remove_account_ids"_s));
            removed += strings(call.body().value(u"remove_ids"_s));
            for (const QString& email : strings(call.body().value(u"remove_addrs"_s))) {
                if (const std::optional<QString> member = personId(email)) {
                    removed.append(*member);
                }
            }
            // Each removed account gets its own record, because toMembers below reaches only those
            // who remain.
            for (const QString& id : std::as_const(removed)) {
                conversation.members.removeAll(id);
                events.append({id, Book::record(conversation, id)});
            }
            for (const QString& id : strings(call.body().value(u"remove_team_ids"_s))) {
                conversation.teams.removeAll(id);
            }
            if (call.body().value(u"topic"_s).isString()) {
                conversation.topic = call.body().value(u"topic"_s).toString();
            }
            // Read marks, labels, star, snooze and the shared flags come from the same body; see
            // storeView.
            storeView(call.body(), conversation, conversation.view(call.account->accountId));
            Book::toMembers(conversation, events);
            return Reply::ok();
        });

    onConversation(u"conversation/add_members/"_s,
                   [this](Call& call, Book::Conversation& conversation, Book::Events& events) {
                       // The addresses are separated by commas. The first address of no known
                       // person ends the call with 430, naming that address.
                       for (const QString& email : split(call.body().value(u"emails"_s), u',')) {
                           const std::optional<QString> member = personId(email);
                           if (!member) {
                               return Reply::error(430, u"unknown_email"_s, email);
                           }
                           conversation.join(*member);
                       }
                       Book::toMembers(conversation, events);
                       return Reply::ok();
                   });

    // The account opened the conversation, or tells that it writes (or edits a message): the
    // other members see it in their activity.
    onConversation(u"conversation/show_activity/"_s,
                   [](Call& call, Book::Conversation& conversation, Book::Events& events) {
                       // Without a boolean "is_writing" the call succeeds and sends nothing.
                       const QJsonValue writing = call.body().value(u"is_writing"_s);
                       if (!writing.isBool()) {
                           return Reply::ok();
                       }
                       const QString caller = call.account->accountId;
                       QJsonObject activity{{u"mk_rec_type"_s, u"activity"_s},
                                            {u"conversation_id"_s, conversation.id},
                                            {u"account_id"_s, caller},
                                            {u"is_writing"_s, writing.toBool()}};
                       if (isInteger(call.body().value(u"message_nr"_s))) {
                           activity.insert(u"edit_message_nr"_s,
                                           call.body().value(u"message_nr"_s));
                       }
                       // The caller's own stream never gets its activity record.
                       for (const QString& member : conversation.members) {
                           if (member != caller) {
                               events.append({member, activity});
                           }
                       }
                       return Reply::ok();
                   });

    onConversation(u"conversation/leave/"_s,
                   [](Call& call, Book::Conversation& conversation, Book::Events& events) {
                       // The caller is removed first, so its own record no longer lists it; then
                       // the remaining members get theirs.
                       conversation.members.removeAll(call.account->accountId);
                       events.append({call.account->accountId,
                                      Book::record(conversation, call.account->accountId)});
                       Book::toMembers(conversation, events);
                       return Reply::ok();
                   });

    onConversation(u"conversation/delete/"_s,
                   [](Call& call, Book::Conversation& conversation, Book::Events& events) {
                       // Deletion holds only for the caller: it stays a member, and only its own
                       // stream gets the record marked "is_deleted".
                       conversation.deletedFor.insert(call.account->accountId);
                       QJsonObject record = Book::record(conversation, call.account->accountId);
                       record.insert(u"is_deleted"_s, true);
                       events.append({call.account->accountId, record});
                       return Reply::ok();
                   });

    // The addresses are separated by semicolons and appended without removing repeats. No events
    // are sent.
    const auto disclose = [](Call& call, Book::Conversation& conversation, Book::Events&) {
        conversation.disclosedTo.append(split(call.body().value(u"emails"_s), u';'));
        return Reply::ok();
    };
    onConversation(u"conversation/disclose_all/"_s, disclose);
    // This route requires an integer "message_nr" but otherwise works exactly like disclose_all.
    onConversation(u"conversation/disclose/"_s,
                   [disclose](Call& call, Book::Conversation& conversation, Book::Events& events) {
                       if (!isInteger(call.body().value(u"message_nr"_s))) {
                           return badRequest(u"message_nr is not an integer"_s);
                       }
                       return disclose(call, conversation, events);
                   });

    // The message calls name their message by "message_nr" (unpinning by "pin_message_nr").
    using MessageChange = std::function<void(Call&, Book::Conversation&, Book::Message&)>;
    // Wraps onConversation: it checks the number under numberKey, finds the message, applies the
    // change, then sends the message's record and, when deletion flipped, the conversation's
    // record.
    const auto onMessage = [onConversation](const QString& prefix, const QString& numberKey,
                                            MessageChange change) {
        onConversation(prefix, [numberKey, change](Call& call, Book::Conversation& conversation,
                                                   Book::Events& events) {
            const QJsonValue number = call.body().value(numberKey);
            if (!isInteger(number)) {
                return badRequest(numberKey + u" is not an integer"_s);
            }
            Book::Message* message = conversation.message(number.toInteger());
            if (!message) {
                return unknownMessage();
            }
            const bool wasDeleted = message->deleted();
            change(call, conversation, *message);
            Book::toMembers(conversation, *message, events);
            // A message deleted or brought back changes each member's inbox row.
            if (message->deleted() != wasDeleted) {
                Book::toMembers(conversation, events);
            }
            return Reply::ok();
        });
    };
    onMessage(u"message/delete/"_s, u"message_nr"_s,
              [](Call& call, Book::Conversation&, Book::Message& message) {
                  // Without a string "attachment_id" the whole message is deleted. With one, only
                  // the matching attachments are removed.
                  const QJsonValue attachment = call.body().value(u"attachment_id"_s);
                  if (!attachment.isString()) {
                      message.setTag(u"is_deleted"_s, true);
                      return;
                  }
                  // Iterating backwards keeps removeAt from shifting entries not yet visited. An
                  // entry matches either as a plain id string or as an object with that
                  // "attachment_id".
                  for (qsizetype i = message.attachments.size() - 1; i >= 0; --i) {
                      const QJsonValue file = message.attachments.at(i);
                      if (file.toString() == attachment.toString() ||
                          file.toObject().value(u"attachment_id"_s) == attachment) {
                          message.attachments.removeAt(i);
                      }
                  }
              });
    onMessage(u"message/pin/"_s, u"message_nr"_s,
              [](Call&, Book::Conversation& conversation, Book::Message& message) {
                  conversation.setPinned(message, true);
              });
    // Unpinning names its message by "pin_message_nr" rather than "message_nr".
    onMessage(u"message/unpin/"_s, u"pin_message_nr"_s,
              [](Call&, Book::Conversation& conversation, Book::Message& message) {
                  conversation.setPinned(message, false);
              });

    // Snoozing belongs to the caller alone: it is stored per account, and only the caller's stream
    // gets the new record.
    onConversation(u"message/snooze/"_s,
                   [](Call& call, Book::Conversation& conversation, Book::Events& events) {
                       const QJsonValue number = call.body().value(u"message_nr"_s);
                       if (!isInteger(number)) {
                           return badRequest(u"message_nr is not an integer"_s);
                       }
                       conversation.snoozedAt[call.account->accountId] = number.toInteger();
                       events.append({call.account->accountId,
                                      Book::record(conversation, call.account->accountId)});
                       return Reply::ok();
                   });

    // A new message gets the next number and inbox number; every member's stream gets it and
    // the conversation as that member now sees it, and the poster's stream also learns which
    // request stored it. A retry of a stored request gets the same number again. A store naming
    // a message by "message_nr" edits that message.
    onConversation(u"message/store/"_s, [this, book](Call& call, Book::Conversation& conversation,
                                                     Book::Events& events) {
        // Any "message_nr" key, whatever its value, turns the call into an edit; editMessage then
        // rejects a value that is not an integer.
        const QJsonObject& body = call.body();
        if (body.contains(u"message_nr"_s)) {
            return editMessage(call, conversation, events);
        }
        if (!body.value(u"message"_s).isString()) {
            return badRequest(u"message is not a string"_s);
        }
        // A repeated "client_req_id" in the same conversation returns the stored number and sends
        // nothing. Used in another conversation, it posts a new message and the id is remapped to
        // it.
        const QString requestId = body.value(u"client_req_id"_s).toString();
        if (!requestId.isEmpty() && book->posts.contains(requestId)) {
            const auto& [storedIn, nr] = book->posts.at(requestId);
            if (storedIn == conversation.id) {
                return Reply::ok({{u"result_message_nr"_s, nr}});
            }
        }
        Book::Message posted;
        posted.accountId = call.account->accountId;
        posted.text = messageXml(body.value(u"message"_s).toString());
        posted.subject = body.value(u"subject"_s).toString();
        posted.attachments = body.value(u"attachments"_s).toArray();
        // A forwarded message is of the original's kind: an HTML e-mail stays one.
        if (const Book::Message* original = forwarded(*book, call)) {
            for (const QString& key : {u"mk_message_type"_s, u"html_email_data"_s}) {
                if (original->extra.contains(key)) {
                    posted.extra.insert(key, original->extra.value(key));
                }
            }
            if (posted.subject.isEmpty()) {
                posted.subject = original->subject;
            }
        }
        // The reference points into the conversation, so attachFiles updates the stored message
        // itself.
        Book::Message& message = conversation.append(posted);
        attachFiles(*this, conversation.id, message);
        Book::toMembers(conversation, message, events);
        Book::toMembers(conversation, events);
        if (!requestId.isEmpty()) {
            // Only the poster's stream gets the "request" record tying the request to its message
            // number.
            book->posts[requestId] = {conversation.id, message.nr};
            events.append(
                {call.account->accountId, QJsonObject{{u"mk_rec_type"_s, u"request"_s},
                                                      {u"client_req_id"_s, requestId},
                                                      {u"result_message_nr"_s, message.nr}}});
        }
        return Reply::ok({{u"result_message_nr"_s, message.nr}});
    });

    // A password change needs the current password in "old_password" and a non-empty new password.
    // Both checks run before any update, so a rejected call changes nothing.
    route(u"account/configure"_s, Access::Session, [this](Call& call) {
        const QJsonObject& body = call.body();
        const QString accountId = call.account->accountId;
        if (body.contains(u"password"_s)) {
            if (body.value(u"old_password"_s).toString() != call.account->password) {
                return Reply::error(430, u"incorrect_password"_s);
            }
            if (body.value(u"password"_s).toString().isEmpty()) {
                return badRequest(u"password is empty"_s);
            }
        }
        updateAccount(accountId, [&](Account& account) {
            if (body.value(u"display_name"_s).isString()) {
                account.displayName = body.value(u"display_name"_s).toString();
            }
            if (body.contains(u"password"_s)) {
                account.password = body.value(u"password"_s).toString();
            }
            if (body.value(u"phone_nr"_s).isString()) {
                account.phoneNumber = body.value(u"phone_nr"_s).toString();
            }
            if (body.value(u"email_interval"_s).isString()) {
                account.emailInterval = body.value(u"email_interval"_s).toString();
            }
            if (body.value(u"is_full_privacy"_s).isBool()) {
                account.fullPrivacy = body.value(u"is_full_privacy"_s).toBool();
            }
            if (body.value(u"is_newsletter_disabled"_s).isBool()) {
                account.newsletterDisabled = body.value(u"is_newsletter_disabled"_s).toBool();
            }
        });
        // The account's devices learn the change from its own record.
        appendEvent(accountId, contactRecord(*account(accountId)));
        return Reply::ok();
    });

    // Accepts the call and changes nothing.
    route(u"avatar/delete"_s, Access::Session, [](Call&) { return Reply::ok(); });
}

}  // namespace zvemu
