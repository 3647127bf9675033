#include "ZelvoKit/model/ZVRepositorySession.h"

#include "ZelvoKit/ZelvoApi/api/ZVApiRequest.h"
#include "ZelvoKit/model/ZVMessageQueue.h"
#include "ZelvoKit/support/base/ZelvoUtils.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "platform/foundation/OwnerOnly.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrl>

#include <algorithm>
#include "ZelvoKit/model/ZVRecordKeys.h"

using zvrecord::kConversationId;
using zvrecord::kFileUrl;
using zvrecord::kMessageNr;
using zvrecord::kMessages;
using zvrecord::kThumbUrls;

namespace {

using namespace Qt::Literals::StringLiterals;

const QString kFiles = u"files"_s;
const QString kEdits = u"edits"_s;
const QString kRequestId = u"client_req_id"_s;
// The queue's name of the load for a kept edit's message, by conversation.
const QString kKeptEditLoad = u"KeptEditLoad/"_s;
// Beside the accounts' folders: the local files of unsent messages while their account's folder
// is replaced.
const QString kKeptFilesFolder = u"UnsentFiles"_s;

// Kept while anything of it is left: a message, an edit, a draft.
bool holdsWork(const QJsonObject& work) {
    return std::ranges::any_of(work.keys(), [&](const QString& key) {
        const QJsonValue kept = work.value(key);
        return key != kConversationId &&
               !(kept.isArray() ? kept.toArray().isEmpty() : kept.toString().isEmpty());
    });
}

}  // namespace

QString ZVRepositorySession::keptFilesFolder() const {
    // Without an id the folder would be every account's.
    const QString caches = platform::Paths::cachesDirectory();
    return caches.isEmpty() || sessionId().isEmpty()
               ? QString()
               : caches + u'/' + kKeptFilesFolder + u'/' + sessionId();
}

QJsonObject ZVRepositorySession::keepFilesAside(QJsonObject work) const {
    // The local messages' files and the edits' alike.
    for (const QString& kind : {kMessages, kEdits}) {
        if (!work.contains(kind)) {
            continue;
        }
        QJsonArray messages = work.value(kind).toArray();
        for (qsizetype m = 0; m < messages.size(); ++m) {
            QJsonObject message = messages[m].toObject();
            QJsonArray files = message.value(kFiles).toArray();
            if (files.isEmpty()) {
                continue;
            }
            for (qsizetype f = 0; f < files.size(); ++f) {
                files[f] = keepFileAside(files[f].toObject());
            }
            message.insert(kFiles, files);
            messages[m] = message;
        }
        work.insert(kind, messages);
    }
    return work;
}

QJsonObject ZVRepositorySession::keepFileAside(QJsonObject file) const {
    // A copy: until the store goes, its rows still name the original. Each in a folder of its
    // own, under the name it had: two files of one name picked from two folders stay two files.
    const auto keep = [this](const QUrl& url) -> QString {
        const QString folder = keptFilesFolder() + u'/' + ZelvoUtils::generateUUID();
        const QString copy = folder + u'/' + QFileInfo(url.toLocalFile()).fileName();
        QString reason;
        if (!platform::makeOwnerOnlyFolder(folder) ||
            !platform::copyOwnerOnly(url.toLocalFile(), copy, &reason)) {
            ZVLogError(u"KeepUnsentWork: %@ => %@", url.toLocalFile(), reason);
            return {};
        }
        return QUrl::fromLocalFile(copy).toString();
    };
    QString thumbs = file.value(kThumbUrls).toString();
    const QUrl url(file.value(kFileUrl).toString());
    if (url.isLocalFile()) {
        const QString keptUrl = keep(url);
        if (keptUrl.isEmpty()) {
            return file;
        }
        file.insert(kFileUrl, keptUrl);
        thumbs.replace(url.toString(), keptUrl);
    }
    // An uploaded picture still shows its preview from its upload copy, which goes with the store.
    const QString ownFolder = QUrl::fromLocalFile(keptFilesFolder()).toString() + u'/';
    for (const QJsonValue& thumb : QJsonDocument::fromJson(thumbs.toUtf8()).object()) {
        const QUrl thumbUrl(thumb.toString());
        if (!thumbUrl.isLocalFile() || thumb.toString().startsWith(ownFolder) ||
            !QFileInfo(thumbUrl.toLocalFile()).isFile()) {
            continue;
        }
        if (const QString keptUrl = keep(thumbUrl); !keptUrl.isEmpty()) {
            thumbs.replace(thumb.toString(), keptUrl);
        }
    }
    if (file.contains(kThumbUrls)) {
        file.insert(kThumbUrls, thumbs);
    }
    return file;
}

void ZVRepositorySession::keepUnsentWorkAside() {
    // Work an earlier resynchronisation kept and not yet put back stays kept.
    QJsonArray kept = unsentWork_;
    for (const auto& conversation : std::as_const(conversations_)) {
        if (const QJsonObject work = conversation->unsentWork(); !work.isEmpty()) {
            kept.append(keepFilesAside(work));
        }
    }
    if (kept.isEmpty()) {
        return;
    }
    setArray(kept, QString(kUnsentWorkSetting));
    // On disk before the store goes: a process ending in between loses nothing.
    platform::UserDefaults::standard()->synchronize();
}

void ZVRepositorySession::restoreUnsentWork() {
    if (unsentWork_.isEmpty()) {
        return;
    }
    QJsonArray left;
    QList<std::shared_ptr<Conversation>> restored;
    for (const QJsonValue& value : std::as_const(unsentWork_)) {
        const QJsonObject work = value.toObject();
        const auto conversation = conversations_.value(work.value(kConversationId).toString());
        if (!conversation) {
            left.append(work);
            continue;
        }
        // An edit whose message has not come yet waits for a later answer.
        if (const QJsonObject waiting = conversation->restoreUnsentWork(work); !waiting.isEmpty()) {
            left.append(waiting);
        }
        restored.append(conversation);
    }
    if (left == unsentWork_) {
        return;
    }
    // The store holds the work before the kept copy goes; a failed save keeps it for the next
    // answer, which puts back only what is still missing.
    saveContext();
    if (lastSaveFailed_) {
        return;
    }
    storeUnsentWork(left);
    // Before the first answer the account's first synchronisation sends them.
    if (sentAfterFirstAnswer_) {
        for (const auto& conversation : restored) {
            if (const auto queue = conversation->messageQueue(false)) {
                queue->attemptSend();
            }
            commitObject(conversation);
        }
    }
}

void ZVRepositorySession::storeUnsentWork(const QJsonArray& work) {
    unsentWork_ = work;
    setArray(work.isEmpty() ? std::nullopt : std::optional<QJsonArray>(work),
             QString(kUnsentWorkSetting));
    platform::UserDefaults::standard()->synchronize();
    if (work.isEmpty()) {
        removeKeptFiles();
    }
}

void ZVRepositorySession::loadKeptEditMessages() {
    // While the first records still come, they may bring the message yet.
    if (hasEnded() || eventHorizon() < 1 || streamContinues() || lastSaveFailed_) {
        return;
    }
    for (const QJsonValue& value : std::as_const(unsentWork_)) {
        const QJsonObject work = value.toObject();
        const QString conversationId = work.value(kConversationId).toString();
        const auto conversation = conversations_.value(conversationId);
        if (!conversation || keptEditLoads_.contains(conversationId) ||
            keptEditLoadsRefused_.contains(conversationId)) {
            continue;
        }
        // A message the store has already is put back by the next answer.
        std::int64_t missing = 0;
        for (const QJsonValue& edit : work.value(kEdits).toArray()) {
            const std::int64_t messageNr = edit.toObject().value(kMessageNr).toInteger();
            if (messageNr >= 1 && !conversation->messageByNumber(messageNr, true)) {
                missing = messageNr;
                break;
            }
        }
        if (missing == 0) {
            continue;
        }
        const auto request = conversation->getContextLoadRequestAroundMessageNr(missing);
        const std::weak_ptr<ZVRepositorySession> weakSelf =
            std::static_pointer_cast<ZVRepositorySession>(shared_from_this());
        // Runs once the answer's records are saved, and the edit put back if they brought it.
        request->setSuccessHandler([weakSelf, conversationId, missing] {
            if (const auto self = weakSelf.lock()) {
                self->keptEditMessageLoaded(conversationId, missing);
            }
        });
        // Another answer asks again; the kept edit stays on disk meanwhile.
        request->setErrorHandler([weakSelf, conversationId](const ZVErrorPtr& error) {
            if (const auto self = weakSelf.lock()) {
                self->keptEditLoads_.remove(conversationId);
                if (ZVManagedObject::isRefusal(error)) {
                    self->keptEditLoadsRefused_.insert(conversationId);
                }
            }
        });
        request->setCancelHandler([weakSelf, conversationId] {
            if (const auto self = weakSelf.lock()) {
                self->keptEditLoads_.remove(conversationId);
            }
        });
        keptEditLoads_.insert(conversationId, missing);
        queueRequest(request, kKeptEditLoad + conversationId);
    }
}

void ZVRepositorySession::keptEditMessageLoaded(const QString& conversationId,
                                                std::int64_t messageNr) {
    keptEditLoads_.remove(conversationId);
    const auto conversation = conversations_.value(conversationId);
    // An answer not saved brought nothing: a later one asks again.
    if (!conversation || hasEnded() || lastSaveFailed_) {
        return;
    }
    if (!conversation->messageByNumber(messageNr, true)) {
        ZVLogError(u"KeepUnsentWork: message %@ of %@ not at the service, its edit dropped",
                   messageNr, conversationId);
        dropKeptEdit(conversationId, messageNr);
    }
    // The conversation's next kept edit, if any.
    loadKeptEditMessages();
}

void ZVRepositorySession::dropKeptEdit(const QString& conversationId, std::int64_t messageNr) {
    QJsonArray left;
    for (const QJsonValue& value : std::as_const(unsentWork_)) {
        QJsonObject work = value.toObject();
        if (work.value(kConversationId).toString() == conversationId) {
            QJsonArray edits = work.value(kEdits).toArray();
            for (qsizetype e = edits.size() - 1; e >= 0; --e) {
                if (edits[e].toObject().value(kMessageNr).toInteger() == messageNr) {
                    edits.removeAt(e);
                }
            }
            work.insert(kEdits, edits);
            if (!holdsWork(work)) {
                continue;
            }
            if (edits.isEmpty()) {
                work.remove(kEdits);
            }
        }
        left.append(work);
    }
    if (left != unsentWork_) {
        storeUnsentWork(left);
    }
}

bool ZVRepositorySession::dropKeptMessage(const QString& requestId) {
    bool dropped = false;
    QJsonArray left;
    for (const QJsonValue& value : std::as_const(unsentWork_)) {
        QJsonObject work = value.toObject();
        QJsonArray messages = work.value(kMessages).toArray();
        for (qsizetype m = messages.size() - 1; m >= 0; --m) {
            if (messages[m].toObject().value(kRequestId).toString() == requestId) {
                messages.removeAt(m);
                dropped = true;
            }
        }
        work.insert(kMessages, messages);
        if (holdsWork(work)) {
            left.append(work);
        }
    }
    if (dropped) {
        storeUnsentWork(left);
    }
    return dropped;
}

void ZVRepositorySession::removeKeptFiles() const {
    if (const QString folder = keptFilesFolder(); !folder.isEmpty()) {
        QDir(folder).removeRecursively();
    }
}
