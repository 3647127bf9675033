#include "tests/emulator/ConversationBook.h"
#include "tests/emulator/EmulatorJson.h"
#include "tests/emulator/ServiceEmulator.h"

#include <QtCore/QJsonArray>
#include <QtCore/QRegularExpression>
#include <QtCore/QSet>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace zvemu {

namespace {

using Book = ServiceEmulator::ConversationBook;

// A word of the text starts with the keywords, ignoring case.
bool wordStartsWith(const QString& text, const QString& keywords) {
    const QRegularExpression word(
        u"(^|[^\\w])"_s + QRegularExpression::escape(keywords),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    return word.match(text).hasMatch();
}

// The body with every occurrence of the keywords in its text (not in its tags or entities)
// between <mark> and </mark>, as the service highlights what a search found.
QString markedBody(const QString& body, const QString& keywords) {
    QString marked;
    qsizetype at = 0;
    while (at < body.size()) {
        const QChar c = body[at];
        if (c == u'<' || c == u'&') {
            const qsizetype end = body.indexOf(c == u'<' ? u'>' : u';', at);
            const qsizetype next = end < 0 ? body.size() : end + 1;
            marked += QStringView(body).mid(at, next - at);
            at = next;
        } else if (QStringView(body).mid(at).startsWith(keywords, Qt::CaseInsensitive)) {
            marked += u"<mark>"_s + body.mid(at, keywords.size()) + u"</mark>"_s;
            at += keywords.size();
        } else {
            marked += c;
            ++at;
        }
    }
    return marked;
}

// The search types that look into messages; "topic" looks at conversations.
const QSet<QString> kMessageSearchTypes{u"chat"_s, u"pin"_s, u"file"_s, u"task"_s, u"subject"_s};

}  // namespace

void ServiceEmulator::installSearchRoutes() {
    const std::shared_ptr<ConversationBook> book = conversations_;

    // The search of one conversation or of every conversation of the caller ({"headers",
    // "matches", "skipped_count"}), or, with "search_types", the inbox search ({"stream": the
    // conversations found or holding a message found, as short records, "matches": the messages
    // found, each weighted by how often the keywords occur}): topics by word start, message
    // texts by substring, each hit's occurrences marked in its "marked_text", the records of the
    // conversations named in "ignore_conversation_ids" never sent back.
    route(u"search"_s, Access::Session, [book](Call& call) {
        const QJsonObject& body = call.body();
        const QString keywords = body.value(u"keywords"_s).toString();
        const QString caller = call.account->accountId;
        const QJsonValue types = body.value(u"search_types"_s);
        const QJsonValue ignore = body.value(u"ignore_conversation_ids"_s);
        if (keywords.isEmpty() || !(types.isArray() || types.isUndefined()) ||
            !(ignore.isArray() || ignore.isUndefined())) {
            return Reply::error(400, u"bad_request"_s,
                                u"keywords is empty, or a list is not a list"_s);
        }
        const bool inbox = types.isArray();
        const QStringList typeList = toStringList(types);
        const QSet<QString> typeSet(typeList.begin(), typeList.end());
        const QStringList ignoreList = toStringList(ignore);
        const QSet<QString> ignored(ignoreList.begin(), ignoreList.end());
        const QJsonValue only = body.value(u"conversation_id"_s);
        const bool inTopics = !inbox || typeSet.contains(u"topic"_s);
        const bool inMessages = !inbox || std::ranges::any_of(typeSet, [](const QString& type) {
            return kMessageSearchTypes.contains(type);
        });
        QJsonArray headers;
        QJsonArray matches;
        const std::lock_guard lock(book->mutex);
        for (const auto& [id, conversation] : book->conversations) {
            if (!conversation.members.contains(caller) ||
                (only.isString() && only.toString() != id)) {
                continue;
            }
            bool found = inbox && inTopics && wordStartsWith(conversation.topic, keywords);
            const auto view = conversation.views.find(caller);
            const qint64 join = view == conversation.views.end() ? 1 : view->second.join;
            for (const Book::Message& message : conversation.messages) {
                const qsizetype count = message.text.count(keywords, Qt::CaseInsensitive);
                if (!inMessages || message.deleted() || message.nr < join || count == 0) {
                    continue;
                }
                QJsonObject match = Book::record(conversation, message);
                const QString marked = markedBody(message.text, keywords);
                if (marked != message.text) {
                    match.insert(u"marked_text"_s, marked);
                }
                if (inbox) {
                    match.insert(u"search_weight"_s, count);
                }
                matches.append(match);
                found = true;
            }
            // The device holds an ignored conversation in full: its messages are found, its
            // record is not sent again.
            if (found && !ignored.contains(id)) {
                QJsonObject header = Book::record(conversation, caller);
                if (inbox) {
                    header.insert(u"is_tiny"_s, true);
                }
                headers.append(header);
            }
        }
        if (inbox) {
            return Reply::ok({{u"stream"_s, headers}, {u"matches"_s, matches}});
        }
        return Reply::ok(
            {{u"headers"_s, headers}, {u"matches"_s, matches}, {u"skipped_count"_s, 0}});
    });

    // A page of a label's conversations, as short records with the message of each inbox row,
    // then the label itself: the service keeps no older page, so its delivered time is the epoch.
    route(u"label/sync_conversations"_s, Access::Session, [book](Call& call) {
        const QString labelId = call.body().value(u"label_id"_s).toString();
        const QString caller = call.account->accountId;
        const std::lock_guard lock(book->mutex);
        const auto& labels = book->labels[caller];
        const auto label =
            std::ranges::find_if(labels, [&](const Book::Label& l) { return l.id() == labelId; });
        if (label == labels.end()) {
            return Reply::error(404, u"not_found"_s, u"No such label."_s);
        }
        const QString kind = label->record.value(u"mk_label_subtype"_s).toString();
        QJsonArray stream;
        for (const auto& [id, conversation] : book->conversations) {
            if (!conversation.members.contains(caller) ||
                conversation.deletedFor.contains(caller)) {
                continue;
            }
            const QJsonObject record = Book::record(conversation, caller);
            const bool shown = record.value(u"hide_message_nr"_s).toInteger() <
                               record.value(u"show_message_nr"_s).toInteger();
            const bool belongs = kind == u"recent" ? shown
                                 : kind == u"unread"
                                     ? record.value(u"unread_count"_s).toInteger() > 0
                                     : record.value(u"label_ids"_s).toArray().contains(labelId);
            if (!belongs) {
                continue;
            }
            QJsonObject tiny = record;
            tiny.insert(u"is_tiny"_s, true);
            stream.append(tiny);
            if (const Book::Message* inbox =
                    conversation.message(record.value(u"inbox_message_nr"_s).toInteger())) {
                stream.append(Book::record(conversation, *inbox));
            }
        }
        QJsonObject done = label->record;
        done.insert(u"sync_inbox_time"_s, 0);
        done.remove(u"sync_cursor"_s);
        stream.append(done);
        return Reply::ok({{u"stream"_s, stream}});
    });
}

}  // namespace zvemu
