#include "ZelvoKit/model/ZVRepositorySession.h"

#include "ZelvoKit/ZelvoApi/transfers/ZVFileTransferTask.h"
#include "ZelvoKit/ZelvoApi/transfers/ZVFileTransfers.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/ZVMessageQueue.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "ZelvoKit/support/media/ZVURLLoader.h"

#include <QtCore/QSet>
#include <QtCore/QUrl>

#include <algorithm>

namespace {

using namespace Qt::Literals::StringLiterals;

const QString kLocalMessageWithRequestId = u"(client_req_id = $id) and (message_nr >= $first)"_s;
// The editor's files (message 0) and those of local messages.
const QString kUnsentFiles = u"(message_nr = 0) or (message_nr >= $first)"_s;
// Files an open edit holds until its Done takes them.
const QString kEditorFiles = u"message_nr = $nr"_s;
// The same, and files handed over that wait for the user to pick their conversation.
const QString kEditorAndHandedFiles =
    u"(message_nr = $nr) or ((message_nr = 0) and (conversation_id = nil))"_s;
// Stored messages with changes not yet sent: an edit's files take the message's number.
const QString kEditedMessages = u"(uncommitted_fields > $none) and (message_nr < $first)"_s;
// The same, and those whose edit failed and waits for the user.
const QString kHeldEditMessages =
    u"((uncommitted_fields > $none) or (edit_failure != nil)) and (message_nr < $first)"_s;

}  // namespace

void ZVRepositorySession::handleUnansweredRequest(const QString& requestId,
                                                  std::int64_t resultMessageNr) {
    if (!repository_ || resultMessageNr <= 0) {
        return;
    }
    const auto found = repository_->fetchObjects<Message>(
        QString(Message::kEntityName), kLocalMessageWithRequestId,
        {{u"id"_s, requestId}, {u"first"_s, QVariant::fromValue(Message::kFirstPendingMessageNr)}});
    if (!found || found->empty()) {
        // Sent by the session a resynchronisation ended, and stored: the service has it, and its
        // place is the user's own, which the messages kept after it must not take for another's.
        if (const QString conversationId = found ? dropKeptMessage(requestId) : QString();
            !conversationId.isEmpty()) {
            ZVLogError(u"KeepUnsentWork: message %@ already stored as %ld", requestId,
                       resultMessageNr);
            ZVMessageQueue::takeStoredOwn(conversations_.value(conversationId), conversationId,
                                          resultMessageNr);
        }
        return;
    }
    const auto conversation = conversationFromId(found->front()->conversationId());
    // The queue of an earlier run is made from the store here, as its first send would make it.
    if (const auto queue = conversation ? conversation->messageQueue(true) : nullptr) {
        queue->completeFromStream(requestId, resultMessageNr);
    }
}

bool ZVRepositorySession::hasBackgroundTasks() {
    if (ZVApiSession::hasBackgroundTasks()) {
        return true;
    }
    for (const auto& conversation : std::as_const(conversations_)) {
        const auto queue = conversation->messageQueue(false);
        if (queue && (queue->status() == ZVMessageQueue::Queued ||
                      queue->status() == ZVMessageQueue::Sending)) {
            return true;
        }
    }
    return false;
}

std::optional<ZVFileTransfersDelegate::Delegates>
ZVRepositorySession::restoreFileTransferDelegatesByUrl(
    const QString& url, const std::shared_ptr<ZVFileTransferTask>& transfer) {
    if (!repository_ || !transfer) {
        return std::nullopt;
    }
    // The transfer's key is the local URL fully encoded.
    const QUrl wanted(url);
    ZVFileTransfersDelegate::Delegates delegates;
    for (const auto& file : unsentFiles()) {
        if (file->uploadTask() || QUrl(file->fileUrl()) != wanted) {
            continue;
        }
        file->setUploadTask(transfer);
        delegates.push_back(file);
    }
    if (delegates.empty()) {
        return std::nullopt;
    }
    return delegates;
}

std::vector<std::shared_ptr<Message>> ZVRepositorySession::editedMessages() {
    if (!repository_) {
        return {};
    }
    const auto edited = repository_->fetchObjects<Message>(
        QString(Message::kEntityName), kEditedMessages,
        {{u"first"_s, QVariant::fromValue(Message::kFirstPendingMessageNr)},
         {u"none"_s, QVariant::fromValue(std::int64_t{0})}});
    return edited ? std::vector<std::shared_ptr<Message>>(edited->begin(), edited->end())
                  : std::vector<std::shared_ptr<Message>>();
}

std::vector<std::shared_ptr<Conversation>> ZVRepositorySession::markUnsentEdits() {
    std::vector<std::shared_ptr<Conversation>> marked;
    for (const auto& message : editedMessages()) {
        const auto conversation = conversationFromId(message->conversationId());
        if (conversation && std::ranges::find(marked, conversation) == marked.end()) {
            conversation->setField(Conversation::FieldMessageEdit, true);
            marked.push_back(conversation);
        }
    }
    return marked;
}

void ZVRepositorySession::commitUnsentEdits() {
    for (const auto& conversation : markUnsentEdits()) {
        commitObject(conversation);
    }
}

std::vector<std::shared_ptr<File>> ZVRepositorySession::unsentFiles() {
    std::vector<std::shared_ptr<File>> unsent;
    if (!repository_) {
        return unsent;
    }
    const QVariant first = QVariant::fromValue(Message::kFirstPendingMessageNr);
    if (const auto files = repository_->fetchObjects<File>(QString(File::kEntityName), kUnsentFiles,
                                                           {{u"first"_s, first}})) {
        unsent.assign(files->begin(), files->end());
    }
    for (const auto& message : editedMessages()) {
        for (const auto& file : filesInMessageNr(message->messageNr(), message->conversationId())) {
            // Only a file still on this device waits; the service's own files are its.
            if (ZVURLLoader::isLocalURL(file->fileUrl())) {
                unsent.push_back(file);
            }
        }
    }
    return unsent;
}

void ZVRepositorySession::resumeUnsentFiles() {
    for (const auto& file : unsentFiles()) {
        // A handed file goes only once the user has picked its conversation.
        if (file->messageNr() == 0 && file->conversationId().isEmpty()) {
            continue;
        }
        file->resumeUpload();
    }
}

void ZVRepositorySession::forgetEditorFiles() {
    if (!repository_) {
        return;
    }
    const auto left =
        repository_->fetchObjects<File>(QString(File::kEntityName), kEditorAndHandedFiles,
                                        {{u"nr"_s, QVariant::fromValue(File::kEditorFileNr)}});
    if (!left || left->empty()) {
        return;
    }
    for (const auto& file : *left) {
        file->deleteFile();
    }
    saveContext();
}

QSet<QString> ZVRepositorySession::namedUploadFiles() {
    QSet<QString> named;
    if (!repository_) {
        return named;
    }
    std::vector<std::shared_ptr<File>> files = unsentFiles();
    if (const auto editing = repository_->fetchObjects<File>(
            QString(File::kEntityName), kEditorFiles,
            {{u"nr"_s, QVariant::fromValue(File::kEditorFileNr)}})) {
        files.insert(files.end(), editing->begin(), editing->end());
    }
    // An edit's file already up shows its preview from its copy until the edit is stored.
    if (const auto held = repository_->fetchObjects<Message>(
            QString(Message::kEntityName), kHeldEditMessages,
            {{u"first"_s, QVariant::fromValue(Message::kFirstPendingMessageNr)},
             {u"none"_s, QVariant::fromValue(std::int64_t{0})}})) {
        for (const auto& message : *held) {
            for (const auto& file :
                 filesInMessageNr(message->messageNr(), message->conversationId())) {
                files.push_back(file);
            }
        }
    }
    for (const auto& file : files) {
        named.unite(file->localFiles());
    }
    return named;
}

void ZVRepositorySession::removeUnnamedUploadFiles() {
    if (!repository_) {
        return;
    }
    ZVFileTransfers::removeUploadFilesExcept(sessionId(), namedUploadFiles());
}

void ZVRepositorySession::resumeAfterBackground() {
    ZVApiSession::resumeAfterBackground();
    // A send cancelled when the background time ran out waits, queued, for this.
    sendPendingMessages();
}
