#pragma once

#include "ZelvoKit/ZelvoApi/transfers/ZVFileTransferDelegate.h"
#include "ZelvoKit/model/ZVManagedObject.h"
#include "ZelvoKit/support/base/ZVError.h"
#include "platform/foundation/AttributedString.h"
#include "platform/foundation/FileStamp.h"

#include <QtCore/QDateTime>
#include <QtCore/QLatin1StringView>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class Message;
class ZVFileTransferTask;
class ZVFileTransfers;
class ZVJsonParser;
class ZVRepositorySession;
class ZVURLRepresentation;

// One attachment of a message, or one link preview of a message (a "preview" record). It keeps
// what the service says about the file, chooses the thumbnail, the preview URL and the preview size
// that screens show, and carries the upload of a file the user attached: from a local file, through
// the background upload, to the service's URL. Main thread only; the upload's calls arrive there.
class File : public ZVManagedObject, public ZVFileTransferDelegate {
public:
    static constexpr QLatin1StringView kEntityName{"File"};

    // Where a file stands on its way to the service.
    enum class Status : int {
        Uploading = 0,   // local, and an upload runs
        OnService = 1,   // the service's URL
        LocalIdle = 2,   // local, and no upload runs (not started, or failed)
        WithoutUrl = 3,  // no URL at all
    };

    // Message numbers from here up belong to messages the service has not stored yet.
    static constexpr std::int64_t kFirstLocalMessageNr = 1000000000;
    // The number of a file picked into an open edit that its Done has not taken yet: neither the
    // composer's (0) nor a message's. One left when the client ended is forgotten at the next
    // start.
    static constexpr std::int64_t kEditorFileNr = -1;

    explicit File(const platform::EntityDescription& entity);
    ~File() override;

    static void describeAttributes(platform::EntityDescription& entity);

    // --- stored values ---

    QString conversationId() const { return stringValue(conversationId_); }
    void setConversationId(const QString& id) { setString(conversationId_, id); }
    std::int64_t messageNr() const { return integerValue(messageNr_); }
    void setMessageNr(std::int64_t messageNr) { setInteger(messageNr_, messageNr); }
    QString attachmentId() const { return stringValue(attachmentId_); }
    void setAttachmentId(const QString& id) { setString(attachmentId_, id); }
    QString accountId() const { return stringValue(accountId_); }
    void setAccountId(const QString& id) { setString(accountId_, id); }
    QDateTime postedTime() const { return dateValue(postedTime_); }
    QString fileName() const { return stringValue(fileName_); }
    void setFileName(const QString& name) { setString(fileName_, name); }
    std::int64_t fileSize() const { return integerValue(fileSize_); }
    void setFileSize(std::int64_t size) { setInteger(fileSize_, size); }
    QString fileType() const { return stringValue(fileType_); }
    QString fileSha256() const { return stringValue(fileSha256_); }
    void setFileSha256(const QString& hash) { setString(fileSha256_, hash); }
    QString fileUrl() const { return stringValue(fileUrl_); }
    void setFileUrl(const QString& url);
    std::int64_t width() const { return integerValue(width_); }
    std::int64_t height() const { return integerValue(height_); }
    void setImageSize(std::int64_t width, std::int64_t height);
    bool isAnimated() const { return boolValue(isAnimated_); }
    void setAnimated(bool animated) { setBool(isAnimated_, animated); }
    // JSON text of {"thumb_url_<pixels>": URL, ...}.
    QString thumbUrls() const { return stringValue(thumbUrls_); }
    void setThumbUrls(const QString& text) { setString(thumbUrls_, text); }
    QString origFileName() const { return stringValue(origFileName_); }
    std::int64_t origFileSize() const { return integerValue(origFileSize_); }
    bool isFileDeleted() const { return boolValue(isDeleted_); }
    void setFileDeleted(bool deleted) { setBool(isDeleted_, deleted); }
    QString deleterId() const { return stringValue(deleterId_); }
    bool isHidden() const { return boolValue(isHidden_); }
    bool isUrlPreview() const { return boolValue(isUrlPreview_); }
    QString urlTitle() const { return stringValue(urlTitle_); }
    QString urlDescription() const { return stringValue(urlDescription_); }

    // --- values in memory ---

    Status status() const;
    // Status 0 or 2: the file still has to reach the service. A large file counts as uploading
    // while its upload copy is written; its URL names its source until the copy is whole.
    bool isPending() const;
    // The share done, from 0 to 1, of the upload copy while it is written, else of the running
    // upload; 0 without either.
    float uploadProgress() const;
    const std::shared_ptr<ZVFileTransferTask>& uploadTask() const { return uploadTask_; }
    // Attaches a running upload (one that outlived the process, found again by its URL).
    void setUploadTask(std::shared_ptr<ZVFileTransferTask> task);
    // In points; zero when the file shows no image.
    QSizeF previewSize() const { return previewSize_; }
    // Null when there is none.
    const QString& thumbnailUrl() const { return thumbnailUrl_; }
    const QString& previewUrl() const { return previewUrl_; }
    // The name with a search match highlighted, set by the file list's filter.
    const platform::AttributedString& highlightedName() const { return highlightedName_; }
    void setHighlightedName(platform::AttributedString name) { highlightedName_ = std::move(name); }
    // The message the file is shown with; the preview size is made again for it.
    std::shared_ptr<Message> message() const { return message_.lock(); }
    void setMessage(const std::shared_ptr<Message>& message);
    // The full-size medium behind a resized upload.
    const QUrl& fullSizeUrl() const { return fullSizeUrl_; }
    void setFullSizeUrl(const QUrl& url) { fullSizeUrl_ = url; }

    // --- the entity ---

    const QStringList& keyFields() const override;
    void awakeFromFetch() override;

    // Reads a "file" or a "preview" record; returns the parser's error.
    ZVErrorPtr deserializeFromJson(ZVJsonParser& parser);

    // --- previews ---

    void calculatePreviewSize();
    void updatePreviewUrls();
    // By the name's extension: png, jpg, jpeg or gif.
    bool isImageFile() const;
    // An image small enough to show itself as its preview, and not a share waiting for upload.
    bool canUseOriginalForPreview() const;
    // The pixel sizes available, ascending: the image itself (when it may serve) and each
    // "thumb_url_<n>" key of `thumbUrls`. None without an image size.
    std::optional<QList<std::int64_t>> availableThumbnailSizesFromJson(
        const ZVJsonParser* thumbUrls) const;
    // The URL of the size nearest `size` pixels (a tie goes to the smaller); null for size 0 or
    // no sizes.
    QString previweUrlForSize(std::int64_t size, const QList<std::int64_t>& sizes,
                              ZVJsonParser* thumbUrls) const;
    // The record's "thumb_url_<n>" keys with their URLs, as compact JSON text.
    static QString extractThumbUrls(ZVJsonParser& parser);

    // --- local files ---

    // Takes a picked medium: its name, size and hash, its bytes written to an upload file, and
    // starts the upload unless told not to (a file handed over waits for its destination).
    void setFromUrlRepresentation(const std::shared_ptr<ZVURLRepresentation>& representation,
                                  bool startUpload = true);
    // The name of the local copy that an upload sends: two picks of the same name must not share
    // one, or a later upload of the first would send the bytes of the second; the same content
    // may.
    static QString uploadFileName(const QString& sha256, const QString& fileName);
    // Starts the upload unless one runs; a local file that has gone clears the URL instead. Only
    // a whole upload copy, of the size its record says, is ever sent: a copy that a process left
    // unfinished is made again from its source first, and any other file is refused, its
    // reason kept.
    void retryUpload();
    // Before the message of a local file goes: a copy that an ended process left unfinished is
    // made again from its source (and then uploaded), and a file that is not what its record says
    // gets its reason. Once: after a failure only retryUpload() tries again.
    void resumeUnfinishedCopy();
    // At start, and when a message or an edit takes the file: a local file that no upload holds
    // and that nothing is known against uploads again, its copy made again first where needed.
    void resumeUpload();
    // Runs `done` once the file no longer needs its source: at once, or when the upload copy being
    // written is whole, has failed or was dropped.
    void whenCopied(std::function<void()> done);
    // Whether the file can no longer reach the service: its reason then says why.
    bool isLost() const;
    // Why the file cannot go to the service, in words for the user; null when nothing is known
    // against it.
    QString failureReason() const;
    // The local files it names: its own while it is local, and those its pictures show from (a
    // file sent already shows its picture from its copy until its record comes).
    QSet<QString> localFiles() const;
    // Takes another file's content (not its place in a message).
    void setFromFile(const File& other);
    // A new file in the store with this file's content; none when it cannot be made.
    std::shared_ptr<File> clone();
    // A file of no posted message goes from the store at once, and a pick's (one of no message
    // yet) with its upload copy, unless another file still to go names it; one of a posted
    // message is deleted on the service and stays until the stream says it is gone.
    void deleteFile();

    // --- the upload ---

    void transferProgress(const std::shared_ptr<ZVFileTransferTask>& transfer,
                          float progress) override;
    void transferFailed(const std::shared_ptr<ZVFileTransferTask>& transfer,
                        const ZVErrorPtr& error, const QByteArray& resumeData) override;
    void uploadCompleted(const std::shared_ptr<ZVFileTransferTask>& transfer,
                         ZVJsonParser& response) override;

    std::shared_ptr<ZVRepositorySession> repositorySession() const;

private:
    void cancelUpload();
    // Starts writing a copy on the worker; the answer is for the copy of this number only.
    std::function<void(const QUrl&, const QString&, const ZVErrorPtr&)> startCopy(
        const std::shared_ptr<ZVFileTransfers>& owner);
    // The upload copy of a large file is in, with its hash when the copy took one (an empty URL:
    // it could not be made, for `error`).
    void copyWritten(const QUrl& written, const QString& hash, const ZVErrorPtr& error);
    // Copies the source the URL still names: a file attached unread, or one whose copy the
    // process that made it ended before.
    void copyFromSource(const std::shared_ptr<ZVFileTransfers>& transfers, bool startUpload);
    // The version of a source that was attached, as its URL names it: inode, size and
    // modification time; none when the URL names none.
    static std::optional<platform::FileStamp> sourceVersion(const QUrl& source);
    // Whether a copy can be made again from `url`: a local file or a library asset.
    static bool isCopySource(const QUrl& url);
    // Whether the local file may be sent as it is; if not, it is being copied again, has lost
    // its URL, or has its reason.
    bool checkLocalCopy(const std::shared_ptr<ZVFileTransfers>& transfers);
    // The pending message that waits for this file looks at it again.
    void wakeWaitingMessage();
    // Of a message the service has stored: a local file of it belongs to an edit of it.
    bool ofPostedMessage() const;
    // The session that made this file is still the account's: once it ended, whatever ends
    // later (a copy, an upload) belongs to a store that is gone and starts nothing.
    bool ofLiveSession() const;
    // Whether `transfer` is the upload the file waits for: one that ends once the file is on the
    // service already changes nothing.
    bool isCurrentUpload(const std::shared_ptr<ZVFileTransferTask>& transfer) const;
    // Takes the written upload copy as the file's URL and, when asked, starts its upload.
    void useUploadFile(const QUrl& written, bool startUpload);
    void announce(const QString& key);
    std::shared_ptr<ZVFileTransferDelegate> selfAsDelegate();
    bool isLocalFile() const;

    int conversationId_;
    int messageNr_;
    int attachmentId_;
    int accountId_;
    int postedTime_;
    int fileName_;
    int fileSize_;
    int fileType_;
    int fileSha256_;
    int fileUrl_;
    int width_;
    int height_;
    int isAnimated_;
    int thumbUrls_;
    int origFileName_;
    int origFileSize_;
    int isDeleted_;
    int deleterId_;
    int isHidden_;
    int isUrlPreview_;
    int urlTitle_;
    int urlDescription_;

    std::shared_ptr<ZVFileTransferTask> uploadTask_;
    // The upload copy is being written on a worker; meanwhile the file counts as uploading and an
    // upload asked for starts once the copy is in. Each copy has its number, so that one the file
    // no longer waits for is known when it comes in.
    bool copyInProgress_ = false;
    bool uploadAfterCopy_ = false;
    std::uint64_t copies_ = 0;
    qint64 copiedBytes_ = 0;
    // Set to stop the copy under way early.
    std::shared_ptr<std::atomic<bool>> copyStop_;
    std::vector<std::function<void()>> afterCopy_;
    void runAfterCopy();
    // Why the local file was refused or could not be copied; null when it was not.
    QString failureReason_;
    std::weak_ptr<Message> message_;
    QSizeF previewSize_{0, 0};
    QString thumbnailUrl_;
    QString previewUrl_;
    platform::AttributedString highlightedName_;
    QUrl fullSizeUrl_;
};
