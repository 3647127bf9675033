#include "ZelvoKit/model/File.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/ZelvoApi/session/ZVApiSession.h"
#include "ZelvoKit/ZelvoApi/transfers/ZVFileTransferTask.h"
#include "ZelvoKit/ZelvoApi/transfers/ZVFileTransfers.h"
#include "ZelvoKit/ZelvoApi/transfers/ZVUploadSource.h"
#include "ZelvoKit/model/ZVDataRepository.h"
#include "ZelvoKit/model/ZVMessageQueue.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/base/DataUtils.h"
#include "ZelvoKit/support/base/ZVJsonParser.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "ZelvoKit/support/media/ZVFileURLRepresentation.h"
#include "ZelvoKit/support/media/ZVURLLoader.h"
#include "ZelvoKit/support/media/ZVURLRepresentation.h"
#include "platform/foundation/Application.h"
#include "platform/media/PhotoLibrary.h"

#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonValue>

#include <algorithm>
#include <cmath>
#include <utility>
#include "ZelvoKit/model/ZVRecordKeys.h"

using zvrecord::kAccountId;
using zvrecord::kAttachedUrl;
using zvrecord::kAttachmentId;
using zvrecord::kConversationId;
using zvrecord::kFileUrl;
using zvrecord::kIsDeleted;
using zvrecord::kMessageNr;
using zvrecord::kPostedTime;
using zvrecord::kRecordType;
using zvrecord::kThumbUrls;

namespace {

using namespace Qt::Literals::StringLiterals;
using platform::AttributeOptions;
using platform::AttributeType;

const QString kFileName = u"file_name"_s;
const QString kFileSize = u"file_size"_s;
const QString kFileType = u"file_type"_s;
const QString kFileSha256 = u"file_sha256"_s;
const QString kWidth = u"width"_s;
const QString kHeight = u"height"_s;
const QString kIsAnimated = u"is_animated"_s;
const QString kOrigFileName = u"orig_file_name"_s;
const QString kOrigFileSize = u"orig_file_size"_s;
const QString kDeleterId = u"deleter_id"_s;
const QString kIsHidden = u"is_hidden"_s;
const QString kIsUrlPreview = u"is_url_preview"_s;
const QString kUrlTitle = u"url_title"_s;
const QString kUrlDescription = u"url_description"_s;

const QString kPreviewRecord = u"preview"_s;
const QString kTitle = u"title"_s;
const QString kDescription = u"description"_s;

const QString kStatusKey = u"status"_s;
// Why a local file is not sent, as its row shows it.
const QString kGoneReason = u"File not found on this device"_s;
const QString kIncompleteReason = u"File incomplete on this device"_s;
const QString kUploadProgressKey = u"uploadProgress"_s;
// Marks the fragment of a source's URL that names the version of it that was attached:
// "<inode>-<size>-<modification time in ns>".
const QString kSourceVersionPrefix = u"attached="_s;

// The attachment id of a message's single file: deleting it deletes the message.
const QString kWholeMessageAttachment = u"file"_s;
const QString kThumbUrlPrefix = u"thumb_url_"_s;
const QString kFileWithHash = u"file_sha256 = $hash"_s;
// A share whose file still waits for its upload names it so.
const QString kPendingShareUrlPrefix = u"zelvo-upload"_s;

const QString kUploadUrl = u"files[0]/upload_url"_s;
const QString kUploadSha256 = u"files[0]/file_sha256"_s;
const QString kUploadFileType = u"files[0]/file_type"_s;
const QString kUploadWidth = u"files[0]/width"_s;
const QString kUploadHeight = u"files[0]/height"_s;

// Sides below this many pixels show no image preview.
constexpr std::int64_t kMinPreviewSide = 40;
constexpr double kMaxPreviewWidth = 575;
// The narrow width left beside the avatars of a small phone.
constexpr double kMaxPreviewWidthBesideAvatars = 520;
constexpr double kMaxPreviewHeight = 800;
constexpr double kNarrowScreenWidth = 330;
// The thumbnail is the 50-pixel one, or the 100-pixel one on a screen of this scale and above.
constexpr double kHighScreenScale = 1.99;
constexpr std::int64_t kThumbnailSide = 50;
constexpr std::int64_t kHighScaleThumbnailSide = 100;
// Hex digits of the content hash that tell the upload files of equally named picks apart.
constexpr qsizetype kUploadNameHashLength = 16;
// The largest file shown in full as its own preview.
constexpr std::int64_t kMaxOriginalGifSize = 5242880;
constexpr std::int64_t kMaxOriginalImageSize = 524288;

// The attributes read through the base from every record.
const QStringList& commonFields() {
    static const QStringList fields{kConversationId, kMessageNr,  kIsDeleted, kDeleterId,
                                    kIsAnimated,     kFileSha256, kIsHidden};
    return fields;
}

// The attributes of a file's content, which a preview without an image lacks.
const QStringList& contentFields() {
    static const QStringList fields{kFileSha256, kFileName, kFileSize,     kFileUrl,     kFileType,
                                    kWidth,      kHeight,   kOrigFileName, kOrigFileSize};
    return fields;
}

QString extension(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
}

// The upload copies of a file gone from the store go with it, but for those a file still to go
// names: a forward or a paste shares its copy with the file it was cloned from.
void removeUnnamedCopies(ZVRepositorySession& owner, const QSet<QString>& copies) {
    const auto transfers = ZVApi::api().fileTransfers();
    if (copies.isEmpty() || !transfers) {
        return;
    }
    const QSet<QString> named = owner.namedUploadFiles();
    for (const QString& copy : copies) {
        if (!named.contains(copy)) {
            transfers->removeUploadFile(QUrl::fromLocalFile(copy));
        }
    }
}

// An upload copy of the account other than `copy` with the very bytes of it: one that a file of
// the same hash and size names (its URL, or the picture it shows from until its record comes).
// The hash was taken from the bytes as that copy was made, and an upload copy is never written
// in place. Empty when there is none.
QUrl equalUploadCopy(ZVRepositorySession& owner, const ZVFileTransfers& transfers, const QUrl& copy,
                     const QString& hash, qint64 size) {
    const auto& repository = owner.repository();
    if (!repository || hash.isEmpty()) {
        return {};
    }
    const auto files = repository->fetchObjects<File>(QString(File::kEntityName), kFileWithHash,
                                                      {{u"hash"_s, hash}});
    if (!files) {
        return {};
    }
    for (const auto& file : *files) {
        if (file->fileSize() != size) {
            continue;
        }
        for (const QString& path : file->localFiles()) {
            const QUrl url = QUrl::fromLocalFile(path);
            if (url != copy && transfers.isUploadFile(url) && QFileInfo(path).size() == size) {
                return url;
            }
        }
    }
    return {};
}

}  // namespace

File::File(const platform::EntityDescription& entity)
    : ZVManagedObject(entity),
      conversationId_(entity.attributeIndex(kConversationId)),
      messageNr_(entity.attributeIndex(kMessageNr)),
      attachmentId_(entity.attributeIndex(kAttachmentId)),
      accountId_(entity.attributeIndex(kAccountId)),
      postedTime_(entity.attributeIndex(kPostedTime)),
      fileName_(entity.attributeIndex(kFileName)),
      fileSize_(entity.attributeIndex(kFileSize)),
      fileType_(entity.attributeIndex(kFileType)),
      fileSha256_(entity.attributeIndex(kFileSha256)),
      fileUrl_(entity.attributeIndex(kFileUrl)),
      width_(entity.attributeIndex(kWidth)),
      height_(entity.attributeIndex(kHeight)),
      isAnimated_(entity.attributeIndex(kIsAnimated)),
      thumbUrls_(entity.attributeIndex(kThumbUrls)),
      origFileName_(entity.attributeIndex(kOrigFileName)),
      origFileSize_(entity.attributeIndex(kOrigFileSize)),
      isDeleted_(entity.attributeIndex(kIsDeleted)),
      deleterId_(entity.attributeIndex(kDeleterId)),
      isHidden_(entity.attributeIndex(kIsHidden)),
      isUrlPreview_(entity.attributeIndex(kIsUrlPreview)),
      urlTitle_(entity.attributeIndex(kUrlTitle)),
      urlDescription_(entity.attributeIndex(kUrlDescription)) {}

File::~File() = default;

void File::describeAttributes(platform::EntityDescription& entity) {
    // A file just picked belongs to no conversation or attachment yet; records always name both.
    AttributeOptions key;
    key.indexed = true;
    entity.addAttribute(kConversationId, AttributeType::String, key);
    AttributeOptions number = key;
    number.optional = false;
    entity.addAttribute(kMessageNr, AttributeType::Integer64, number);
    entity.addAttribute(kAttachmentId, AttributeType::String, key);
    entity.addAttribute(kAccountId, AttributeType::String);
    entity.addAttribute(kPostedTime, AttributeType::Date);
    entity.addAttribute(kFileName, AttributeType::String);
    entity.addAttribute(kFileSize, AttributeType::Integer64);
    entity.addAttribute(kFileType, AttributeType::String);
    AttributeOptions indexed;
    indexed.indexed = true;
    entity.addAttribute(kFileSha256, AttributeType::String, indexed);
    entity.addAttribute(kFileUrl, AttributeType::String);
    entity.addAttribute(kWidth, AttributeType::Integer32);
    entity.addAttribute(kHeight, AttributeType::Integer32);
    entity.addAttribute(kIsAnimated, AttributeType::Boolean);
    entity.addAttribute(kThumbUrls, AttributeType::String);
    entity.addAttribute(kOrigFileName, AttributeType::String);
    entity.addAttribute(kOrigFileSize, AttributeType::Integer64);
    entity.addAttribute(kIsDeleted, AttributeType::Boolean);
    entity.addAttribute(kDeleterId, AttributeType::String);
    entity.addAttribute(kIsHidden, AttributeType::Boolean);
    entity.addAttribute(kIsUrlPreview, AttributeType::Boolean);
    entity.addAttribute(kUrlTitle, AttributeType::String);
    entity.addAttribute(kUrlDescription, AttributeType::String);
}

const QStringList& File::keyFields() const {
    static const QStringList keys{kConversationId, kMessageNr, kAttachmentId};
    return keys;
}

std::shared_ptr<ZVRepositorySession> File::repositorySession() const {
    return std::dynamic_pointer_cast<ZVRepositorySession>(session());
}

void File::setFileUrl(const QString& url) {
    if (url.isNull()) {
        setNull(fileUrl_);
    } else {
        setString(fileUrl_, url);
    }
}

void File::setImageSize(std::int64_t width, std::int64_t height) {
    setInteger(width_, width);
    setInteger(height_, height);
}

// --- status ---

bool File::isLocalFile() const {
    return ZVURLLoader::isLocalURL(fileUrl());
}

File::Status File::status() const {
    if (copyInProgress_) {
        return Status::Uploading;
    }
    if (fileUrl().isEmpty()) {
        return Status::WithoutUrl;
    }
    if (!isLocalFile()) {
        return Status::OnService;
    }
    return uploadTask_ ? Status::Uploading : Status::LocalIdle;
}

bool File::isPending() const {
    const Status current = status();
    return current == Status::Uploading || current == Status::LocalIdle;
}

float File::uploadProgress() const {
    if (copyInProgress_) {
        return fileSize() > 0 ? static_cast<float>(static_cast<double>(copiedBytes_) /
                                                   static_cast<double>(fileSize()))
                              : 0.0F;
    }
    return uploadTask_ ? uploadTask_->progress() : 0.0F;
}

void File::setUploadTask(std::shared_ptr<ZVFileTransferTask> task) {
    uploadTask_ = std::move(task);
}

void File::setMessage(const std::shared_ptr<Message>& message) {
    message_ = message;
    calculatePreviewSize();
}

void File::announce(const QString& key) {
    willChangeProperty(key);
    scheduleNotifyPropertyChanges();
}

// --- reading ---

void File::awakeFromFetch() {
    ZVManagedObject::awakeFromFetch();
    calculatePreviewSize();
    updatePreviewUrls();
}

ZVErrorPtr File::deserializeFromJson(ZVJsonParser& parser) {
    setFields(commonFields(), parser);
    const bool preview = parser.extractString(kRecordType) == kPreviewRecord;
    if (isUrlPreview() != preview || isNull(isUrlPreview_)) {
        willChangeProperty(kIsUrlPreview);
        setBool(isUrlPreview_, preview);
    }
    if (preview) {
        const QString url = parser.extractString(kAttachedUrl);
        if (!url.isNull() && url != attachmentId()) {
            willChangeProperty(kAttachmentId);
            setAttachmentId(url);
        }
        setString(urlDescription_, parser.extractString(kDescription, QString()));
        setString(urlTitle_, parser.extractString(kTitle, QString()));
    } else {
        setFields({kAttachmentId, kAccountId, kPostedTime}, parser);
    }
    // A link preview without an image has no file to describe.
    if (!preview || !fileSha256().isEmpty()) {
        setFields(contentFields(), parser);
        const QString thumbs = extractThumbUrls(parser);
        if (thumbs != thumbUrls()) {
            willChangeProperty(kThumbUrls);
            setThumbUrls(thumbs);
        }
    }
    awakeFromFetch();
    return parser.error();
}

QString File::extractThumbUrls(ZVJsonParser& parser) {
    QStringList keys;
    parser.enumerateKeys([&keys](const QString& key) {
        if (key.startsWith(kThumbUrlPrefix)) {
            keys.append(key);
        }
    });
    QJsonObject urls;
    for (const QString& key : std::as_const(keys)) {
        const QString url = parser.extractString(key);
        if (!url.isNull()) {
            urls.insert(key, url);
        }
    }
    return QString::fromUtf8(QJsonDocument(urls).toJson(QJsonDocument::Compact));
}

// --- previews ---

void File::calculatePreviewSize() {
    previewSize_ = QSizeF(0, 0);
    const double w = static_cast<double>(width());
    const double h = static_cast<double>(height());
    if (isNull(width_) || isNull(height_) || w < kMinPreviewSide || h < kMinPreviewSide) {
        return;
    }
    const platform::Application& application = platform::Application::shared();
    double maxWidth = kMaxPreviewWidth;
    if (application.screenSize().width() <= kNarrowScreenWidth) {
        const auto owner = session();
        const auto profile = owner ? owner->profile() : nullptr;
        if (profile && profile->avatarsEnabled()) {
            maxWidth = kMaxPreviewWidthBesideAvatars;
        }
    }
    const double factor =
        std::min({maxWidth / w, kMaxPreviewHeight / h, 1.0}) / application.screenScale();
    previewSize_ = QSizeF(std::ceil(w * factor), std::ceil(w * factor / (w / h)));
}

bool File::isImageFile() const {
    static const QStringList imageExtensions{u"png"_s, u"jpg"_s, u"jpeg"_s, u"gif"_s};
    return imageExtensions.contains(extension(fileName()));
}

bool File::canUseOriginalForPreview() const {
    if (!isImageFile() || fileUrl().startsWith(kPendingShareUrlPrefix)) {
        return false;
    }
    const std::int64_t limit =
        extension(fileName()) == u"gif"_s ? kMaxOriginalGifSize : kMaxOriginalImageSize;
    return fileSize() <= limit;
}

std::optional<QList<std::int64_t>> File::availableThumbnailSizesFromJson(
    const ZVJsonParser* thumbUrls) const {
    if (isNull(width_) || isNull(height_)) {
        return std::nullopt;
    }
    QList<std::int64_t> sizes;
    if (canUseOriginalForPreview()) {
        sizes.append(std::max(width(), height()));
    }
    if (thumbUrls) {
        thumbUrls->enumerateKeys([&sizes](const QString& key) {
            if (key.startsWith(kThumbUrlPrefix)) {
                sizes.append(key.mid(kThumbUrlPrefix.size()).toLongLong());
            }
        });
    }
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

QString File::previweUrlForSize(std::int64_t size, const QList<std::int64_t>& sizes,
                                ZVJsonParser* thumbUrls) const {
    if (size == 0 || sizes.isEmpty()) {
        return {};
    }
    std::optional<std::int64_t> chosen;
    for (const std::int64_t candidate : sizes) {
        if (candidate <= size) {
            chosen = candidate;
            continue;
        }
        if (!chosen || candidate - size < size - *chosen) {
            chosen = candidate;
        }
        break;
    }
    if (*chosen == std::max(width(), height()) && canUseOriginalForPreview()) {
        return fileUrl();
    }
    const QString url =
        thumbUrls ? thumbUrls->extractString(kThumbUrlPrefix + QString::number(*chosen), QString())
                  : QString();
    return url.isNull() ? fileUrl() : url;
}

void File::updatePreviewUrls() {
    const QString text = thumbUrls();
    if (text.isNull()) {
        return;
    }
    ZVJsonParser parsed = ZVJsonParser::jsonParserForString(text);
    ZVJsonParser* reader = &parsed;
    if (parsed.error()) {
        ZVLogError(u"File::UpdatePreviewUrls: %@", parsed.error());
        reader = nullptr;
    }
    const auto sizes = availableThumbnailSizesFromJson(reader);
    if (!sizes || sizes->isEmpty()) {
        return;
    }
    const double scale = platform::Application::shared().screenScale();
    thumbnailUrl_ = previweUrlForSize(
        scale > kHighScreenScale ? kHighScaleThumbnailSide : kThumbnailSide, *sizes, reader);
    const double longerSide = std::max(previewSize_.width(), previewSize_.height());
    previewUrl_ = previweUrlForSize(static_cast<std::int64_t>(longerSide * scale), *sizes, reader);
}

// --- local files ---

QString File::uploadFileName(const QString& sha256, const QString& fileName) {
    return sha256.left(kUploadNameHashLength) + u'-' + fileName;
}

std::shared_ptr<ZVFileTransferDelegate> File::selfAsDelegate() {
    const auto self = std::static_pointer_cast<File>(shared_from_this());
    return std::shared_ptr<ZVFileTransferDelegate>(
        self, static_cast<ZVFileTransferDelegate*>(self.get()));
}

void File::cancelUpload() {
    // A copy still being written stops early, and is dropped when its end comes in.
    if (const auto stop = std::exchange(copyStop_, nullptr)) {
        stop->store(true);
    }
    copyInProgress_ = false;
    uploadAfterCopy_ = false;
    runAfterCopy();
    if (uploadTask_) {
        // The task may hold the last other reference to this file.
        const auto keepAlive = shared_from_this();
        const auto task = std::move(uploadTask_);
        uploadTask_.reset();
        task->cancelForDelegate(this);
    }
}

void File::setFromUrlRepresentation(const std::shared_ptr<ZVURLRepresentation>& representation,
                                    bool startUpload) {
    cancelUpload();
    failureReason_ = QString();
    setFileName(representation->fileName());
    setFileSize(representation->fileSize());
    const QSizeF imageSize = representation->imageSize();
    setImageSize(static_cast<std::int64_t>(imageSize.width()),
                 static_cast<std::int64_t>(imageSize.height()));
    const auto transfers = ZVApi::api().fileTransfers();
    const QUrl source = representation->sourceUrl();
    if (!representation->data()) {
        // A large local file or library video, left unread: its copy hashes it in pieces on the
        // worker, and the hash is known once the copy is whole. Until then the URL names the
        // source, as the store keeps it: a process that ends meanwhile leaves a file whose copy
        // the next one makes again, never one that points at a part of it or at nothing.
        setFileSha256(QString());
        QUrl named = source;
        // The version attached goes with the URL, which the store keeps: a copy made again after
        // the process ended still knows a file changed meanwhile, though no hash was taken yet.
        if (const auto stamp = representation->sourceStamp(); stamp && stamp->exists) {
            named.setFragment(kSourceVersionPrefix + QString::number(stamp->inode) + u'-' +
                              QString::number(stamp->size) + u'-' +
                              QString::number(stamp->modifiedNs));
        }
        setFileUrl(transfers && isCopySource(source) ? named.toString() : QString());
        if (!fileUrl().isEmpty()) {
            copyFromSource(transfers, startUpload);
        }
        return;
    }
    const QByteArray& data = *representation->data();
    const QString hash =
        representation->sha256().isEmpty() ? sha256(data) : representation->sha256();
    setFileSha256(hash);
    const QString localName = uploadFileName(hash, representation->fileName());
    if (!transfers) {
        setFileUrl(QString());
        return;
    }
    // Bytes read into memory (a small file, a photo, a reduced copy) are small; those of a photo
    // are written on a worker all the same, with the URL naming the source until they are whole.
    // Bytes that live nowhere else are written at once.
    if (data.size() <= ZVFileURLRepresentation::kLargeFileBytes || !isCopySource(source)) {
        ZVErrorPtr error;
        const QUrl written =
            transfers->createUploadFileWithName(localName, session(), data, &error);
        if (written.isEmpty() && error) {
            failureReason_ = error->localizedDescription();
        }
        useUploadFile(written, startUpload);
        return;
    }
    setFileUrl(source.toString());
    uploadAfterCopy_ = startUpload;
    auto completion = startCopy(transfers);
    transfers->writeUploadFileWithName(localName, session(), data,
                                       [completion](const QUrl& written, const ZVErrorPtr& error) {
                                           completion(written, QString(), error);
                                       });
    announce(kStatusKey);
}

std::function<void(const QUrl&, const QString&, const ZVErrorPtr&)> File::startCopy(
    const std::shared_ptr<ZVFileTransfers>& owner) {
    // Held until the copy ends, as a running upload holds its file: a message shown anew meanwhile
    // must find this very file, copying, not a fresh one of the same row. The copy always ends.
    const auto file = std::static_pointer_cast<File>(shared_from_this());
    const std::weak_ptr<ZVFileTransfers> weakTransfers = owner;
    const std::uint64_t copy = ++copies_;
    copyInProgress_ = true;
    copiedBytes_ = 0;
    return [file, weakTransfers, copy](const QUrl& written, const QString& hash,
                                       const ZVErrorPtr& error) {
        if (file->copyInProgress_ && file->copies_ == copy && file->ofLiveSession()) {
            file->copyWritten(written, hash, error);
        } else if (const auto transfers = weakTransfers.lock()) {
            // Dropped, replaced by another copy, or its session ended, while it was written.
            transfers->removeUploadFile(written);
        }
    };
}

void File::whenCopied(std::function<void()> done) {
    if (copyInProgress_) {
        afterCopy_.push_back(std::move(done));
    } else if (done) {
        done();
    }
}

void File::runAfterCopy() {
    // A callback may start another copy, whose waiters are its own.
    for (const auto& done : std::exchange(afterCopy_, {})) {
        if (done) {
            done();
        }
    }
}

void File::copyWritten(const QUrl& written, const QString& hash, const ZVErrorPtr& error) {
    copyInProgress_ = false;
    copyStop_.reset();
    const bool upload = std::exchange(uploadAfterCopy_, false);
    // Whatever comes of it, the source is no longer read.
    struct AfterCopy {
        File& file;
        ~AfterCopy() { file.runAfterCopy(); }
    } afterCopy{*this};
    if (written.isEmpty()) {
        // The URL still names the source, from which a retry copies again.
        failureReason_ = error ? error->localizedDescription() : kIncompleteReason;
        announce(kStatusKey);
        wakeWaitingMessage();
        return;
    }
    // A file copied unread learns its hash from its copy.
    if (!hash.isEmpty()) {
        setFileSha256(hash);
    }
    const auto owner = repositorySession();
    // The same bytes may be among the uploads already (the same file handed or picked again): the
    // copy becomes a second name of them, and the disk holds them once.
    const auto transfers = ZVApi::api().fileTransfers();
    if (owner && transfers) {
        if (const QUrl same =
                equalUploadCopy(*owner, *transfers, written, fileSha256(), fileSize());
            !same.isEmpty()) {
            transfers->shareUploadFileBytes(same, written);
        }
    }
    useUploadFile(written, upload);
    announce(kStatusKey);
    // The store names the whole copy from now on.
    if (owner && !owner->inTransaction()) {
        owner->saveContext();
    }
}

std::optional<platform::FileStamp> File::sourceVersion(const QUrl& source) {
    const QString fragment = source.fragment();
    if (!fragment.startsWith(kSourceVersionPrefix)) {
        return std::nullopt;
    }
    const QStringList parts = fragment.mid(kSourceVersionPrefix.size()).split(u'-');
    bool inode = false;
    bool size = false;
    bool modified = false;
    platform::FileStamp stamp;
    stamp.exists = true;
    stamp.inode = static_cast<ino_t>(parts.value(0).toULongLong(&inode));
    stamp.size = static_cast<off_t>(parts.value(1).toLongLong(&size));
    stamp.modifiedNs = parts.value(2).toLongLong(&modified);
    if (parts.size() != 3 || !inode || !size || !modified) {
        return std::nullopt;
    }
    return stamp;
}

bool File::isCopySource(const QUrl& url) {
    return url.isLocalFile() || platform::PhotoLibrary::isAssetsLibraryURL(url);
}

void File::copyFromSource(const std::shared_ptr<ZVFileTransfers>& transfers, bool startUpload) {
    if (!ofLiveSession()) {
        return;
    }
    uploadAfterCopy_ = startUpload;
    auto completion = startCopy(transfers);
    const QUrl source(fileUrl());
    // Read in pieces on the worker and hashed as it is copied; a file whose hash is not known yet
    // (attached unread) is named by the hash its copy found.
    const std::weak_ptr<File> weakFile = std::static_pointer_cast<File>(shared_from_this());
    const std::weak_ptr<ZVFileTransfers> weakTransfers = transfers;
    const std::weak_ptr<ZVApiSession> weakSession = session();
    const std::uint64_t copy = copies_;
    copyStop_ = std::make_shared<std::atomic<bool>>(false);
    auto copyFrom = [weakFile, weakTransfers, weakSession, copy, stop = copyStop_,
                     fileName = this->fileName(), size = fileSize(), hash = fileSha256(),
                     version = sourceVersion(source),
                     completion](std::shared_ptr<ZVUploadSource> bytes) {
        const auto transfers = weakTransfers.lock();
        if (!transfers) {
            completion(QUrl(), QString(), nullptr);
            return;
        }
        transfers->copyUploadFileWithName(
            [fileName](const QString& hash) { return uploadFileName(hash, fileName); },
            weakSession.lock(), std::move(bytes), size, hash, version, completion,
            [weakFile, copy](qint64 copied) {
                const auto file = weakFile.lock();
                if (file && file->copyInProgress_ && file->copies_ == copy) {
                    file->copiedBytes_ = copied;
                    file->announce(kUploadProgressKey);
                }
            },
            stop);
    };
    if (source.isLocalFile()) {
        copyFrom(ZVUploadSource::fromFile(source.toLocalFile()));
    } else {
        // The library finds the asset later, on the main thread; its bytes are read through it.
        platform::PhotoLibrary::shared().assetForURL(
            source,
            [copyFrom](const platform::PhotoLibrary::AssetPtr& asset) {
                copyFrom(ZVUploadSource::fromAsset(asset->defaultRepresentation()));
            },
            [completion](const platform::PhotoLibraryError&) {
                completion(
                    QUrl(), QString(),
                    ZVError::errorWithCode(ZVError::InvalidData,
                                           {{ZVError::LocalizedDescriptionKey, kGoneReason}}));
            });
    }
    announce(kStatusKey);
}

void File::useUploadFile(const QUrl& written, bool startUpload) {
    setFileUrl(written.isEmpty() ? QString() : written.toString());
    if (!fileUrl().isEmpty()) {
        QJsonObject thumbs;
        thumbs.insert(kThumbUrlPrefix + QString::number(static_cast<int>(kMaxPreviewWidth)),
                      fileUrl());
        setThumbUrls(QString::fromUtf8(QJsonDocument(thumbs).toJson(QJsonDocument::Compact)));
        awakeFromFetch();
        if (startUpload) {
            retryUpload();
        }
    }
}

bool File::checkLocalCopy(const std::shared_ptr<ZVFileTransfers>& transfers) {
    const QUrl localUrl(fileUrl());
    if (platform::PhotoLibrary::isAssetsLibraryURL(localUrl)) {
        if (transfers) {
            copyFromSource(transfers, true);
        }
        return false;
    }
    if (!localUrl.isLocalFile() || !QFileInfo::exists(localUrl.toLocalFile())) {
        announce(kStatusKey);
        setFileUrl(QString());
        // An edit waiting for the file learns now that it cannot go. A new message's queue,
        // which may be the one asking, finds out as it sends.
        if (ofPostedMessage()) {
            wakeWaitingMessage();
        }
        return false;
    }
    if (!transfers) {
        return false;
    }
    if (!transfers->isUploadFile(localUrl)) {
        copyFromSource(transfers, true);
        return false;
    }
    const qint64 size = QFileInfo(localUrl.toLocalFile()).size();
    if (size != fileSize()) {
        ZVLogError(u"File::RetryUpload: %@ bytes where %@ are expected", QString::number(size),
                   QString::number(fileSize()));
        failureReason_ = kIncompleteReason;
        announce(kStatusKey);
        return false;
    }
    return true;
}

void File::retryUpload() {
    if (copyInProgress_) {
        uploadAfterCopy_ = true;
        return;
    }
    if (uploadTask_ || fileUrl().isEmpty() || !ofLiveSession()) {
        return;
    }
    failureReason_ = QString();
    const auto transfers = ZVApi::api().fileTransfers();
    if (!checkLocalCopy(transfers)) {
        return;
    }
    uploadTask_ =
        transfers->uploadWithUrl(QString(ZVFileTransfers::FileUploadPath), QUrl(fileUrl()),
                                 fileName(), session(), selfAsDelegate());
    if (uploadTask_) {
        announce(kStatusKey);
    }
}

void File::resumeUnfinishedCopy() {
    if (status() == Status::LocalIdle && failureReason_.isNull()) {
        checkLocalCopy(ZVApi::api().fileTransfers());
    }
}

void File::resumeUpload() {
    if (status() == Status::LocalIdle && failureReason_.isNull()) {
        retryUpload();
    }
}

bool File::isLost() const {
    const Status current = status();
    return (current == Status::LocalIdle || current == Status::WithoutUrl) &&
           !failureReason().isEmpty();
}

QString File::failureReason() const {
    if (!failureReason_.isNull()) {
        return failureReason_;
    }
    // A local file that lost its URL (the service's always have one): its bytes are gone from
    // this device, whether it waits in the editor, with a new message or with an edit.
    if (status() == Status::WithoutUrl && !isUrlPreview()) {
        return kGoneReason;
    }
    return {};
}

bool File::ofLiveSession() const {
    const auto owner = session();
    return owner && !owner->hasEnded();
}

bool File::isCurrentUpload(const std::shared_ptr<ZVFileTransferTask>& transfer) const {
    return transfer && transfer == uploadTask_ && isLocalFile();
}

bool File::ofPostedMessage() const {
    const std::int64_t number = messageNr();
    return number >= 1 && number < kFirstLocalMessageNr;
}

void File::wakeWaitingMessage() {
    const std::int64_t number = messageNr();
    const auto owner = repositorySession();
    if (ofPostedMessage()) {
        // An edit's file: the conversation's commit, which gave up on the edit while the file was
        // not on the service, sends it now.
        if (const auto conversation =
                owner ? owner->conversationFromId(conversationId()) : nullptr) {
            conversation->setField(Conversation::FieldMessageEdit, true);
            conversation->sync();
        }
        return;
    }
    if (number < kFirstLocalMessageNr) {
        return;
    }
    const auto shown = message();
    const auto conversation = shown && shown->conversation()
                                  ? shown->conversation()
                                  : (owner ? owner->conversationFromId(conversationId()) : nullptr);
    if (const auto queue = conversation ? conversation->messageQueue(false) : nullptr) {
        queue->attemptSend();
    }
}

void File::setFromFile(const File& other) {
    setFileSha256(other.fileSha256());
    setFileName(other.fileName());
    setFileUrl(other.fileUrl());
    setImageSize(other.width(), other.height());
    setFileSize(other.fileSize());
    setString(fileType_, other.fileType());
    setAnimated(other.isAnimated());
    setThumbUrls(other.thumbUrls());
    setFileDeleted(false);
    awakeFromFetch();
}

std::shared_ptr<File> File::clone() {
    const auto owner = repositorySession();
    const auto& repository = owner ? owner->repository() : nullptr;
    const auto copy =
        repository ? repository->createObjectOfClass<File>(QString(kEntityName)) : nullptr;
    if (!copy) {
        ZVLogError(u"File::clone() failed");
        return nullptr;
    }
    copy->setFromFile(*this);
    return copy;
}

QSet<QString> File::localFiles() const {
    QSet<QString> named;
    const auto name = [&named](const QUrl& url) {
        if (url.isLocalFile()) {
            named.insert(url.toLocalFile());
        }
    };
    name(QUrl(fileUrl()));
    const QJsonObject thumbs = QJsonDocument::fromJson(thumbUrls().toUtf8()).object();
    for (const QJsonValue& thumb : thumbs) {
        name(QUrl(thumb.toString()));
    }
    return named;
}

void File::deleteFile() {
    cancelUpload();
    const std::int64_t number = messageNr();
    const auto owner = repositorySession();
    if (number < 1 || number >= kFirstLocalMessageNr) {
        if (owner && owner->repository()) {
            // A pick taken back goes with its copy. A sent message's copy still shows its picture
            // until the service's record comes: it goes at the next start.
            const QSet<QString> copies = number < 1 ? localFiles() : QSet<QString>();
            owner->repository()->deleteObject(shared_from_this());
            removeUnnamedCopies(*owner, copies);
        }
        return;
    }
    if (!owner) {
        return;
    }
    if (attachmentId() == kWholeMessageAttachment) {
        owner->deleteMessageNr(number, conversationId(), nullptr, nullptr);
    } else {
        owner->deleteAttachment(attachmentId(), number, conversationId(), nullptr, nullptr);
    }
}

// --- the upload ---

void File::transferProgress(const std::shared_ptr<ZVFileTransferTask>& transfer, float) {
    if (isCurrentUpload(transfer)) {
        announce(kUploadProgressKey);
    }
}

void File::transferFailed(const std::shared_ptr<ZVFileTransferTask>& transfer,
                          const ZVErrorPtr& error, const QByteArray&) {
    if (!isCurrentUpload(transfer)) {
        // Its end tells nothing of the file as it is now: the file went to the service by
        // another upload.
        if (transfer && transfer == uploadTask_) {
            uploadTask_.reset();
        }
        return;
    }
    announce(kStatusKey);
    uploadTask_.reset();
    // Its bytes went from this device while it uploaded: it is gone, as the check before an
    // upload would have found, and no resend can bring it back.
    const QUrl local(fileUrl());
    const bool gone = local.isLocalFile() && !QFileInfo::exists(local.toLocalFile());
    if (gone) {
        setFileUrl(QString());
    }
    if (ofPostedMessage() && !gone) {
        // The edit that waits for it fails now, with why, and waits for the user's resend.
        auto edited = message();
        if (const auto owner = edited ? nullptr : repositorySession()) {
            edited = owner->messageFromKey(conversationId(), messageNr());
        }
        if (edited) {
            edited->editUploadFailed(*this, error);
        }
        return;
    }
    // The message or edit that waits for it fails now, with why.
    wakeWaitingMessage();
}

void File::uploadCompleted(const std::shared_ptr<ZVFileTransferTask>& transfer,
                           ZVJsonParser& response) {
    if (!isCurrentUpload(transfer)) {
        if (transfer && transfer == uploadTask_) {
            uploadTask_.reset();
        }
        return;
    }
    // A reply that lacks a value keeps the local one, so the file stays sendable from its copy.
    const QString url = response.extractString(kUploadUrl);
    if (!url.isNull()) {
        setFileUrl(url);
    }
    const QString hash = response.extractString(kUploadSha256);
    if (!hash.isNull()) {
        setFileSha256(hash);
    }
    const QString type = response.extractString(kUploadFileType);
    if (!type.isNull()) {
        setString(fileType_, type);
    }
    setImageSize(response.extractInt(kUploadWidth, width()),
                 response.extractInt(kUploadHeight, height()));
    announce(kStatusKey);
    uploadTask_.reset();
    awakeFromFetch();
    // The message waiting for this file may go now.
    if (status() == Status::OnService) {
        wakeWaitingMessage();
    }
}
