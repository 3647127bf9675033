/*
 * Finds, makes and updates a repository session's File objects. Look-ups query the repository by
 * conversation id, message number and attachment key, or by SHA-256 hash; they return the first
 * match, or nothing when the session has no repository. Local files come from newLocalFile.
 * fileWithLocalUrl loads a URL asynchronously and answers through its callbacks,
 * pickFileWithCompletion runs it on whatever a file picker returns, and fileWithData writes an
 * upload copy at once and starts its upload. handleFile applies a parsed record to the matching
 * File, making one if none exists, and adds it to its conversation when that conversation is
 * known.
 */
#include "ZelvoKit/model/ZVRepositorySession.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/ZelvoApi/transfers/ZVFileTransfers.h"
#include "ZelvoKit/model/ZVFileViewServices.h"
#include "ZelvoKit/model/ZVRecordKeys.h"
#include "ZelvoKit/support/base/DataUtils.h"
#include "ZelvoKit/support/media/ZVURLLoader.h"

using zvrecord::kAttachedUrl;
using zvrecord::kAttachmentId;
using zvrecord::kConversationId;
using zvrecord::kMessageNr;
using zvrecord::kRecordType;

namespace {

using namespace Qt::Literals::StringLiterals;

// The record type that picks the attachment id as a file's key in handleFile; any other type is
// keyed by its attached URL.
const QString kFileRecord = u"file"_s;

// The placeholders $id, $nr and $key are bound from the parameters named id, nr and key passed to
// fetchObjects.
const QString kFileOfMessage =
    u"(conversation_id = $id) and (message_nr = $nr) and (attachment_id = $key)"_s;
const QString kFilesOfMessage = u"(conversation_id = $id) and (message_nr = $nr)"_s;
const QString kFileWithHash = u"file_sha256 = $hash"_s;

}  // namespace

// --- look-ups ---

std::shared_ptr<File> ZVRepositorySession::fileFromConversation(const QString& conversationId,
                                                                std::int64_t messageNr,
                                                                const QString& key) {
    if (!repository_) {
        return nullptr;
    }
    const auto files = repository_->fetchObjects<File>(
        QString(File::kEntityName), kFileOfMessage,
        {{u"id"_s, conversationId}, {u"nr"_s, QVariant::fromValue(messageNr)}, {u"key"_s, key}});
    // When several rows share one key, only the first one fetched is returned.
    return files && !files->empty() ? files->front() : nullptr;
}

QHash<QString, std::shared_ptr<File>> ZVRepositorySession::filesInMessageNr(
    std::int64_t messageNr, const QString& conversationId) {
    QHash<QString, std::shared_ptr<File>> byKey;
    if (!repository_) {
        return byKey;
    }
    const auto files = repository_->fetchObjects<File>(
        QString(File::kEntityName), kFilesOfMessage,
        {{u"id"_s, conversationId}, {u"nr"_s, QVariant::fromValue(messageNr)}});
    if (!files) {
        return byKey;
    }
    for (const auto& file : *files) {
        const QString attachmentId = file->attachmentId();
        // A file without an attachment id is keyed by its file name. QHash::insert replaces an
        // earlier entry, so two such files both named a.jpg leave only the later one in the
        // result.
        byKey.insert(attachmentId.isEmpty() ? file->fileName() : attachmentId, file);
    }
    return byKey;
}

std::shared_ptr<File> ZVRepositorySession::fileByHash(const QString& hash) {
    // An empty hash returns early without a query, so files that have no hash never match one
    // another.
    if (!repository_ || hash.isEmpty()) {
        return nullptr;
    }
    const auto files = repository_->fetchObjects<File>(QString(File::kEntityName), kFileWithHash,
                                                       {{u"hash"_s, hash}});
    return files && !files->empty() ? files->front() : nullptr;
}

// --- local files ---

namespace {

// A new local file of the account, attached to no message yet.
std::shared_ptr<File> newLocalFile(ZVDataRepository& repository, const ZVUserProfile* profile) {
    auto file = repository.createObjectOfClass<File>(QString(File::kEntityName));
    if (file) {
        file->setMessageNr(0);
        file->setFileDeleted(false);
        file->setAnimated(false);
        if (profile) {
            file->setAccountId(profile->contactId());
        }
    }
    return file;
}

}  // namespace

void ZVRepositorySession::fileWithLocalUrl(const QUrl& localUrl,
                                           std::function<void(std::shared_ptr<File>)> onSuccess,
                                           std::function<void(const ZVErrorPtr&)> onError,
                                           Upload upload) {
    const bool startUpload = upload == Upload::Now;
    // Resizing is on by default. Only a present profile with the client flag set turns it off, so
    // with no profile, images are resized.
    const bool resize = !(
        profile() && profile()->isClientFlagSet(QString(ZVUserProfile::NoResizePostedImagesFlag)));
    // A weak pointer keeps the pending load from holding the session alive. If the session is gone
    // when the load answers, no file is made and the caller gets InvalidData.
    const std::weak_ptr<ZVRepositorySession> weak =
        std::static_pointer_cast<ZVRepositorySession>(shared_from_this());
    ZVURLLoader::loader().representationForUrl(
        localUrl,
        [weak, localUrl, resize, startUpload, onSuccess,
         onError](const std::shared_ptr<ZVURLRepresentation>& representation) {
            const auto self = weak.lock();
            const auto file = self && self->repository_
                                  ? newLocalFile(*self->repository_, self->profile().get())
                                  : nullptr;
            if (!file) {
                if (onError) {
                    onError(ZVError::errorWithCode(ZVError::InvalidData));
                }
                return;
            }
            // When resizing applies, the File is built from the resized representation and keeps
            // the original URL as its full-size URL.
            if (resize && representation->resized()) {
                file->setFullSizeUrl(localUrl);
                file->setFromUrlRepresentation(representation->resized(), startUpload);
            } else {
                file->setFromUrlRepresentation(representation, startUpload);
            }
            if (file->fileUrl().isEmpty()) {
                // No copy was made and there is nowhere to make it from: a file that could
                // never be sent is not kept, and the caller learns why.
                const QString reason = file->failureReason();
                self->repository_->deleteObject(file);
                if (onError) {
                    onError(ZVError::errorWithCode(ZVError::InvalidData,
                                                   {{ZVError::LocalizedDescriptionKey, reason}}));
                }
                return;
            }
            file->awakeFromFetch();
            if (onSuccess) {
                onSuccess(file);
            }
        },
        [onError](const ZVErrorPtr& error) {
            if (onError) {
                onError(error);
            }
        });
}

std::shared_ptr<void> ZVRepositorySession::pickFileWithCompletion(
    std::function<void(std::shared_ptr<File>)> completion, bool preferFrontCamera,
    std::function<void(const QUrl& localUrl, const ZVErrorPtr& error)> onError) {
    const std::weak_ptr<ZVRepositorySession> weak =
        std::static_pointer_cast<ZVRepositorySession>(shared_from_this());
    return ZVFileViewServices::menuOnFilePicked(
        [weak, completion, onError](const QUrl& localUrl) {
            const auto self = weak.lock();
            // If the session has ended, the picked file is dropped without calling either
            // completion or onError.
            if (!self) {
                return;
            }
            self->fileWithLocalUrl(
                localUrl,
                [completion](std::shared_ptr<File> file) {
                    // The local URL is associated with the file's hash before the caller's
                    // completion runs.
                    ZVFileViewServices::associateLocalUrl(file->fileUrl(), file->fileSha256());
                    if (completion) {
                        completion(std::move(file));
                    }
                },
                [localUrl, onError](const ZVErrorPtr& error) {
                    if (onError) {
                        onError(localUrl, error);
                    }
                });
        },
        preferFrontCamera);
}

std::shared_ptr<File> ZVRepositorySession::fileWithData(const QByteArray& data,
                                                        const QString& name) {
    const auto transfers = ZVApi::api().fileTransfers();
    if (!transfers || !repository_) {
        return nullptr;
    }
    // The upload file name is made from the content hash and the given name, so equal bytes with
    // equal names map to the same name.
    const QString hash = sha256(data);
    const QUrl written = transfers->createUploadFileWithName(File::uploadFileName(hash, name),
                                                             shared_from_this(), data);
    // An empty URL from createUploadFileWithName means the bytes were not written, and no File is
    // created.
    const auto file = written.isEmpty() ? nullptr : newLocalFile(*repository_, profile().get());
    if (!file) {
        return nullptr;
    }
    file->setFileName(name);
    file->setFileSize(data.size());
    file->setFileSha256(hash);
    file->setFileUrl(written.toString());
    file->awakeFromFetch();
    // The upload starts here unconditionally; fileWithLocalUrl instead leaves that choice to its
    // Upload argument.
    file->retryUpload();
    return file;
}

// --- records ---

ZVErrorPtr ZVRepositorySession::handleFile(ZVJsonParser& record) {
    const QString conversationId = record.extractString(kConversationId);
    const std::optional<std::int64_t> messageNr = record.extractInt(kMessageNr);
    // The key field depends on the record type: file records are keyed by attachment id, and all
    // others, including previews through handlePreview, by attached URL.
    const QString key = record.extractString(
        record.extractString(kRecordType) == kFileRecord ? kAttachmentId : kAttachedUrl);
    // Any extraction failure the parser recorded returns here, before messageNr is dereferenced
    // below.
    if (ZVErrorPtr error = record.error()) {
        return error;
    }
    // A null result means no stored file matches yet; createOrUpdateObject receives the entity
    // name for that case.
    std::shared_ptr<File> file = fileFromConversation(conversationId, *messageNr, key);
    if (ZVErrorPtr error = createOrUpdateObject(file, QString(File::kEntityName), record)) {
        return error;
    }
    notifyFileChanged(file);
    // The file joins a conversation only when conversationChangedWithId finds one; otherwise it
    // stays stored by its key alone.
    if (const auto conversation = conversationChangedWithId(conversationId)) {
        conversation->addFile(file);
    }
    return nullptr;
}

ZVErrorPtr ZVRepositorySession::handlePreview(ZVJsonParser& record) {
    // Previews take the same path as files and differ only in which field handleFile reads as the
    // key.
    return handleFile(record);
}

void ZVRepositorySession::notifyFileChanged(const std::shared_ptr<File>&) {}
