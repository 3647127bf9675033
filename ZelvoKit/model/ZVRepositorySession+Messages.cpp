#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/ZelvoApi/api/ZVApiStats.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/base/ZVJsonParser.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "ZelvoKit/support/url/ZVURLHandler.h"

#include <QtCore/QJsonObject>
#include "ZelvoKit/model/ZVRecordKeys.h"

using zvrecord::kConversationId;
using zvrecord::kIsDeleted;
using zvrecord::kMessage;
using zvrecord::kMessageNr;
using zvrecord::kMessageType;

namespace {

using namespace Qt::Literals::StringLiterals;

const QString kMessageByKey = u"(conversation_id = $id) and (message_nr = $nr)"_s;

// A message record as logged: its key and the names of its fields, never their values (the
// body and subject are what the user wrote, and the log goes to support).
QString recordKeys(const QString& conversationId, std::int64_t messageNr,
                   const QJsonObject& fields) {
    return platform::format(u"%@:%@ [%@]", conversationId, messageNr, fields.keys().join(u' '));
}

}  // namespace

std::shared_ptr<Message> ZVRepositorySession::messageFromKey(const QString& conversationId,
                                                             std::int64_t messageNr) {
    if (!repository_) {
        return nullptr;
    }
    auto found = repository_->fetchObjects<Message>(
        QString(Message::kEntityName), kMessageByKey,
        {{u"id"_s, conversationId}, {u"nr"_s, QVariant::fromValue(messageNr)}});
    if (!found || found->empty()) {
        return nullptr;
    }
    return found->front();
}

std::shared_ptr<Message> ZVRepositorySession::messageByGuid(const QString& guid) {
    const QStringList parts = guid.split(u':');
    if (parts.size() != 2) {
        return nullptr;
    }
    bool numbered = false;
    const std::int64_t messageNr = parts[1].toLongLong(&numbered);
    // An address would open a dialog: a look-up makes nothing.
    const auto conversation =
        numbered && !parts[0].contains(u'@') ? conversationFromId(parts[0]) : nullptr;
    return conversation ? conversation->messageByNumber(messageNr, true) : nullptr;
}

ZVErrorPtr ZVRepositorySession::handleMessage(ZVJsonParser& record) {
    const QString conversationId = record.extractString(kConversationId);
    const std::optional<std::int64_t> messageNr = record.extractInt(kMessageNr);
    const bool deleted = record.extractBool(kIsDeleted, false);
    // The URL-safe id costs every record of an initial sync: made only for a line that is kept.
    if (profile() && profile()->debugLogging()) {
        emitDebugInfo(u"M:%@:%@", ZVURLHandler::urlEncodeUUID(conversationId),
                      messageNr.value_or(0));
    }
    if (conversationId.isNull() || !messageNr) {
        return record.error();
    }

    // A conversation the account does not know yet still gets its messages stored by key.
    const std::shared_ptr<Conversation> conversation = conversationChangedWithId(conversationId);
    std::shared_ptr<Message> message = conversation
                                           ? conversation->messageByNumber(*messageNr, true)
                                           : messageFromKey(conversationId, *messageNr);
    if (deleted) {
        ZVLogError(u"DeleteMessage: %@:%@", conversationId, *messageNr);
        if (conversation) {
            // The conversation lowers its numbers, leaves its inbox row and drops the files.
            conversation->removeFromBoards(*messageNr);
            conversation->deleteMessageNr(*messageNr);
        } else if (message) {
            deleteObject(message);
        }
        return nullptr;
    }

    const QJsonObject fields = record.values().toObject();
    const bool fragment = !fields.contains(kMessageType) || !fields.contains(kMessage);
    // Where the conversation's flow has reached, which a record may name besides its message.
    const std::optional<std::int64_t> flowMessageNr = record.containsValue(u"flow_message_nr")
                                                          ? record.extractInt(u"flow_message_nr")
                                                          : std::nullopt;
    if (ZVErrorPtr error = record.error()) {
        return error;
    }

    const bool created = !message;
    if (created && fragment) {
        ZVLogError(u"Message fragment with no corresponding message: %@",
                   recordKeys(conversationId, *messageNr, fields));
        return nullptr;
    }
    if (ZVErrorPtr error = createOrUpdateObject(message, QString(Message::kEntityName), record)) {
        ZVLogError(u"MessageFromJson: %@ => %@", recordKeys(conversationId, *messageNr, fields),
                   error->description());
        return error;
    }
    message->setConversation(conversation);
    if (conversation) {
        conversation->addMessage(message);
        if (flowMessageNr) {
            conversation->encounteredMessageNr(*flowMessageNr);
        }
        // The service ends an edit by storing the message with the unlock tag.
        if (message->hasTag(Message::TagUnlock)) {
            conversation->updateActivityBy(QString(), false, *messageNr);
        }
    }
    if (created) {
        ZVApi& api = ZVApi::api();
        for (const auto& stats : {api.sessionStats(), api.cumulativeStats()}) {
            if (stats) {
                stats->reportReceivedMessage();
            }
        }
    }
    return nullptr;
}
