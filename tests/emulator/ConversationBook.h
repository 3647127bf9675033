#pragma once

#include "tests/emulator/ServiceEmulator.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QPair>
#include <QtCore/QSet>
#include <QtCore/QStringList>

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace zvemu {

// The service's one model of conversations, their members and messages, and each account's
// labels: what a seeded demo or fixture fills, what the write routes change, and what the stream,
// the loads and the searches read. Guarded by its own mutex: the routes append to the event log
// (under the emulator's mutex) only after letting go of it.
struct ServiceEmulator::ConversationBook {
    struct Message {
        qint64 nr = 0;
        QString accountId;
        QString text;
        QString subject;
        // Upload references, or the file objects a seed gave.
        QJsonArray attachments;
        QStringList tags;
        // The message's place in the conversation's inbox numbering.
        qint64 inboxNr = 0;
        qint64 postedTime = 0;
        qint64 prevNr = 0;
        QString editAccountId;
        qint64 editedTime = 0;
        // The message's place on its conversation's pin board (tasks are placed by it too);
        // none for a message never placed.
        std::optional<double> pinWeight;
        // What else a seed gave ("mk_message_type", "html_email_data", ...), sent as given.
        QJsonObject extra;
        // The "file" records of its attachments, streamed after it.
        QList<QJsonObject> files;

        bool deleted() const { return tags.contains(QStringLiteral("is_deleted")); }
        bool pinned() const { return tags.contains(QStringLiteral("pin")); }
        void setTag(const QString& tag, bool on);
    };

    // One member's own view of a conversation.
    struct View {
        // Where the member's history begins: 1 for a member from the start, the next message's
        // number for one who joined later.
        qint64 join = 1;
        qint64 read = 0;
        // Archived while at least the last message's number; -1 shows the conversation.
        qint64 hide = -1;
        QJsonArray labelIds;
        std::optional<double> starWeight;
        std::optional<qint64> snoozeInterval;
        qint64 inboxTime = 0;
    };

    struct Conversation {
        QString id;
        QString topic;
        QStringList members;
        QStringList teams;
        QString joinKey;
        std::vector<Message> messages;
        qint64 lastNr = 0;
        qint64 lastInboxNr = 0;
        std::map<QString, View> views;
        // By account: where the account snoozed the conversation.
        QMap<QString, qint64> snoozedAt;
        QStringList disclosedTo;
        // Accounts that took the conversation off their list.
        QSet<QString> deletedFor;
        // Shared fields a seed or a store call gave ("is_list", "is_autojoin", ...), sent as given.
        QJsonObject extra;

        Message* message(qint64 nr);
        const Message* message(qint64 nr) const;
        // Pins or unpins the message as the service does: a new pin goes on top of the board,
        // an unpinned message leaves it and loses its place.
        void setPinned(Message& message, bool pinned);
        // After the message's tags changed: one that became a pin gets a place on the board, one
        // that stopped being one loses it.
        void placePin(Message& message, bool wasPinned);
        // The member's view, made as a member from the start's when missing.
        View& view(const QString& accountId) { return views[accountId]; }
        // Adds a member who joins now: the history before them is not theirs.
        void join(const QString& accountId);
        // Stores a new message with the next number and inbox number, posted now unless given.
        Message& append(Message message);
    };

    // A record for the stream of one account.
    using Events = QList<QPair<QString, QJsonObject>>;

    struct Label {
        QJsonObject record;
        QString id() const { return record.value(QStringLiteral("label_id")).toString(); }
    };

    // The conversation's record for one account: the shared fields and the account's view. Without
    // an account, the shared fields only.
    static QJsonObject record(const Conversation& conversation, const QString& accountId = {});
    static QJsonObject record(const Conversation& conversation, const Message& message);
    // The conversation's record for each member.
    static void toMembers(const Conversation& conversation, Events& events);
    // The message's record and those of its files.
    static QList<QJsonObject> records(const Conversation& conversation, const Message& message);
    // The message's records for each member whose history holds it.
    static void toMembers(const Conversation& conversation, const Message& message, Events& events);

    // Keeps a seeded conversation record as the account's (its view from the record's own
    // fields); a conversation seeded again gains the account's view and members.
    void seedConversation(const QJsonObject& record, const QString& accountId);
    // Keeps a seeded message record; false for an unknown conversation. A message seeded twice
    // stays as first given.
    bool seedMessage(const QJsonObject& record);
    // Keeps a seeded file record with its message; false for an unknown message.
    bool seedFile(const QJsonObject& record);
    // The account's labels, in their order.
    QList<QJsonObject> labelRecords(const QString& accountId) const;

    mutable std::mutex mutex;
    std::map<QString, Conversation> conversations;
    // A retried post names the request it repeats, and is stored once: by request id, the
    // conversation and the number it got.
    std::map<QString, QPair<QString, qint64>> posts;
    // People of the service who are no account here (a seed's contacts): lower-case e-mail ->
    // account id.
    std::map<QString, QString> people;
    // The account ids of every seeded person, also those known by no e-mail.
    std::set<QString> personIds;
    // Per account, in their order.
    std::map<QString, std::vector<Label>> labels;
};

}  // namespace zvemu
