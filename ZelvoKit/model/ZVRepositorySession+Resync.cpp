#include "ZelvoKit/model/ZVRepositorySession.h"

#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/ZelvoApi/api/ZVApiRequest.h"
#include "ZelvoKit/ZelvoApi/transfers/ZVFileTransfers.h"
#include "ZelvoKit/model/ZVKeptFileCopies.h"
#include "ZelvoKit/model/ZVMessageQueue.h"
#include "ZelvoKit/support/base/ZelvoUtils.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "platform/foundation/FileRemoval.h"
#include "platform/foundation/FreeFileName.h"
#include "platform/foundation/OwnerOnly.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/SharedFileBytes.h"
#include "platform/foundation/UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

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
// The composer's files, beside the draft's words.
const QString kDraftFiles = u"draft_files"_s;
// Where a file of the user's own was kept from.
const QString kKeptFrom = u"kept_from"_s;
// A kept copy being written, in the kept file's own folder.
const QString kStagingName = u"/.copying"_s;
// The account's upload copies, below its folder.
const QString kUploadsFolder = u"Uploads"_s;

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
    const auto keepAll = [this](QJsonArray files) {
        for (qsizetype f = 0; f < files.size(); ++f) {
            files[f] = keepFileAside(files[f].toObject());
        }
        return files;
    };
    // The local messages' files and the edits' alike.
    for (const QString& kind : {kMessages, kEdits}) {
        if (!work.contains(kind)) {
            continue;
        }
        QJsonArray messages = work.value(kind).toArray();
        for (qsizetype m = 0; m < messages.size(); ++m) {
            QJsonObject message = messages[m].toObject();
            const QJsonArray files = message.value(kFiles).toArray();
            if (files.isEmpty()) {
                continue;
            }
            message.insert(kFiles, keepAll(files));
            messages[m] = message;
        }
        work.insert(kind, messages);
    }
    if (work.contains(kDraftFiles)) {
        work.insert(kDraftFiles, keepAll(work.value(kDraftFiles).toArray()));
    }
    return work;
}

bool ZVRepositorySession::isOwnFile(const QString& path) const {
    const auto transfers = ZVApi::api().fileTransfers();
    return transfers && QFileInfo(path).absoluteFilePath().startsWith(
                            transfers->basePathForSession(sessionId()) + u'/');
}

QJsonObject ZVRepositorySession::keepFileAside(QJsonObject file) const {
    // A copy of its own: until the store goes, its rows still name the original. Each in a folder
    // of its own, under the name it had: two files of one name picked from two folders stay two
    // files. The account's own files (upload copies, previews) never change once named, so the
    // copy is a second name of their bytes where the disk allows; any other is copied in pieces
    // on a worker, which the put-back waits for.
    const auto keep = [this](const QUrl& url) -> QString {
        const QString source = url.toLocalFile();
        const QString folder = keptFilesFolder() + u'/' + ZelvoUtils::generateUUID();
        const QString copy = folder + u'/' + QFileInfo(source).fileName();
        QString reason;
        if (!platform::makeOwnerOnlyFolder(folder)) {
            ZVLogError(u"KeepUnsentWork: %@ not made", keptFilesFolder());
            return {};
        }
        if ((isOwnFile(source) && platform::shareFileBytes(source, copy, &reason)) ||
            startKeptCopy(source, copy, &reason)) {
            return QUrl::fromLocalFile(copy).toString();
        }
        ZVLogError(u"KeepUnsentWork: a file not kept in %@ => %@", keptFilesFolder(), reason);
        platform::removeFolderSoon(folder);
        return {};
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
        // A file of the user's own, outside the account's folder, outlives the reset: should the
        // process end before its kept copy is whole, the put-back copies it from there again.
        if (!isOwnFile(url.toLocalFile())) {
            file.insert(kKeptFrom, url.toString());
        }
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

bool ZVRepositorySession::startKeptCopy(const QString& source, const QString& copy,
                                        QString* reason) const {
    // Opened now: the account's folder may go before the worker reads it.
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        *reason = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Named only once whole: a process ending meanwhile leaves no file that could pass for it.
    const QString staging = QFileInfo(copy).absolutePath() + kStagingName;
    const QString account = sessionId();
    ZVKeptFileCopies::shared().start(
        copy, fd, staging, [account, staging, copy](bool copied, const QString& why) {
            if (!copied || !QFile::rename(staging, copy)) {
                ZVLogError(u"KeepUnsentWork: a file not kept => %@", copied ? u"not named"_s : why);
                platform::removeFileSoon(staging);
            }
            // The account's session of now may be waiting for it to put its work back.
            const auto session = std::dynamic_pointer_cast<ZVRepositorySession>(
                ZVApi::api().sessions().value(account));
            if (session && !session->hasEnded() && session->repository_) {
                session->restoreUnsentWork();
            }
        });
    return true;
}

bool ZVRepositorySession::placeKeptFiles(const QJsonObject& work) {
    const QString keptFolder = QUrl::fromLocalFile(keptFilesFolder()).toString() + u'/';
    bool ready = true;
    const auto placeFile = [&](const QJsonObject& file) {
        QStringList urls{file.value(kFileUrl).toString()};
        for (const QJsonValue& thumb :
             QJsonDocument::fromJson(file.value(kThumbUrls).toString().toUtf8()).object()) {
            urls.append(thumb.toString());
        }
        for (const QString& url : std::as_const(urls)) {
            if (url.startsWith(keptFolder) && !placeKeptFile(QUrl(url).toLocalFile())) {
                ready = false;
            }
        }
    };
    for (const QString& kind : {kMessages, kEdits}) {
        for (const QJsonValue& message : work.value(kind).toArray()) {
            for (const QJsonValue& file : message.toObject().value(kFiles).toArray()) {
                placeFile(file.toObject());
            }
        }
    }
    for (const QJsonValue& file : work.value(kDraftFiles).toArray()) {
        placeFile(file.toObject());
    }
    return ready;
}

bool ZVRepositorySession::placeKeptFile(const QString& kept) {
    auto& copies = ZVKeptFileCopies::shared();
    if (copies.isCopying(kept)) {
        return false;
    }
    const auto transfers = ZVApi::api().fileTransfers();
    if (placedKeptFiles_.contains(kept) || !transfers || !QFileInfo(kept).isFile()) {
        // Placed, or lost: the put-back says which.
        return true;
    }
    const QString uploads = transfers->basePathForSession(sessionId()) + u'/' + kUploadsFolder;
    const QString target =
        uploads + u'/' + ZVFileTransfers::safePathComponent(QFileInfo(kept).fileName());
    const auto lost = [&](const QString& reason) {
        ZVLogError(u"KeepUnsentWork: a kept file not put back in %@ => %@", uploads, reason);
        placedKeptFiles_.insert(kept, QString());
        return true;
    };
    if (!platform::makeOwnerOnlyFolder(uploads)) {
        return lost(u"no folder"_s);
    }
    // The kept copy is the work's own and never changes: its upload copy is another name of it
    // where the disk allows.
    const QString path = platform::freeFilePath(target);
    QString reason;
    if (platform::shareFileBytes(kept, path, &reason)) {
        placedKeptFiles_.insert(kept, path);
        return true;
    }
    const int fd = ::open(QFile::encodeName(kept).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return lost(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // Hidden as the uploads' own unfinished copies are, which a later start clears away.
    const QString staging = uploads + u"/."_s + ZelvoUtils::generateUUID() + u".part"_s;
    const std::weak_ptr<ZVRepositorySession> weakSelf =
        std::static_pointer_cast<ZVRepositorySession>(shared_from_this());
    copies.start(kept, fd, staging,
                 [weakSelf, kept, staging, target, uploads](bool copied, const QString& why) {
                     const auto self = weakSelf.lock();
                     // Made for a session that ended meanwhile: its successor places its own.
                     if (!self || self->hasEnded() || !self->repository_) {
                         platform::removeFileSoon(staging);
                         return;
                     }
                     // Named here, where every upload copy is, so two never take one name.
                     const QString placed = platform::freeFilePath(target);
                     if (!copied || !QFile::rename(staging, placed)) {
                         platform::removeFileSoon(staging);
                         ZVLogError(u"KeepUnsentWork: a kept file not put back in %@ => %@",
                                    uploads, copied ? u"not named"_s : why);
                         self->placedKeptFiles_.insert(kept, QString());
                     } else {
                         self->placedKeptFiles_.insert(kept, placed);
                     }
                     self->restoreUnsentWork();
                 });
    return false;
}

QString ZVRepositorySession::takePlacedKeptFile(const QString& kept) {
    const QString placed = placedKeptFiles_.take(kept);
    return QFileInfo(placed).isFile() ? placed : QString();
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
        // Put back once every kept file of it has its upload copy.
        if (!conversation || !placeKeptFiles(work)) {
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

QString ZVRepositorySession::dropKeptMessage(const QString& requestId) {
    QString dropped;
    QJsonArray left;
    for (const QJsonValue& value : std::as_const(unsentWork_)) {
        QJsonObject work = value.toObject();
        QJsonArray messages = work.value(kMessages).toArray();
        for (qsizetype m = messages.size() - 1; m >= 0; --m) {
            if (messages[m].toObject().value(kRequestId).toString() == requestId) {
                messages.removeAt(m);
                dropped = work.value(kConversationId).toString();
            }
        }
        work.insert(kMessages, messages);
        if (holdsWork(work)) {
            left.append(work);
        }
    }
    if (!dropped.isEmpty()) {
        storeUnsentWork(left);
    }
    return dropped;
}

void ZVRepositorySession::removeKeptFiles() const {
    if (const QString folder = keptFilesFolder(); !folder.isEmpty()) {
        platform::removeFolderSoon(folder);
    }
}
