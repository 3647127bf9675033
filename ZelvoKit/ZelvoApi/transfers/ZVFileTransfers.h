#pragma once

#include "ZelvoKit/ZelvoApi/transfers/ZVFileTransferDelegate.h"
#include "ZelvoKit/ZelvoApi/transfers/ZVFileTransferTask.h"
#include "ZelvoKit/ZelvoApi/transfers/ZVFileTransfersDelegate.h"
#include "ZelvoKit/support/base/ZVError.h"
#include "platform/foundation/FileStamp.h"
#include "platform/foundation/Observable.h"
#include "platform/net/BackgroundUrlSession.h"

#include <QtCore/QByteArray>
#include <QtCore/QLatin1StringView>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QThreadPool;
class ZVApiSession;
class ZVUploadSource;

// Moves files between the device and the service's file storage on a background URL session, so
// that they go on while the application comes and goes: uploads are PUTs of a local file,
// downloads are GETs into the account's folder. A transfer that outlives the process is listed
// again by restorePendingTransfers(), its delegates found through the delegate.
//
// An account's files lie below basePath/<session id>/: the application group's container when a
// group is given, else the caches. Names that come from the service or from shares never leave
// that folder: "/" inside a name, "..", "." and control characters are replaced. A local file's
// name is only ours: one too long for the file system is cut, while the name the service is given
// stays the user's.
//
// Always held by std::shared_ptr (see create()). Main thread only.
class ZVFileTransfers : public platform::Observable,
                        public platform::BackgroundUrlSessionDelegate,
                        public std::enable_shared_from_this<ZVFileTransfers> {
public:
    // Published key: the count of listed transfers.
    static constexpr QLatin1StringView NumberInProgressKey{"numberInProgress"};
    // Request headers that name a transfer's key, read back after a relaunch.
    static constexpr QLatin1StringView ZVTransferHeaderLocalUrl{"Local-URL"};
    static constexpr QLatin1StringView ZVTransferHeaderSessionId{"Session-ID"};
    // The background session's identifier without an application group.
    static constexpr QLatin1StringView DefaultSessionIdentifier{"Zelvo"};
    static constexpr platform::TimeInterval kRequestTimeout = 120.0;

    // Server paths of the file storage.
    static constexpr QLatin1StringView FileUploadPath{"/api/file/upload"};
    static constexpr QLatin1StringView AvatarUploadPath{"/api/avatar/upload"};

    // The transfers of the background session named by `appGroupId`, or "Zelvo" without one. A
    // live object of the same identifier stops at once, as a process ending would stop it.
    static std::shared_ptr<ZVFileTransfers> create(const QUrl& baseUrl, const QString& appGroupId);
    ~ZVFileTransfers() override;
    ZVFileTransfers(const ZVFileTransfers&) = delete;
    ZVFileTransfers& operator=(const ZVFileTransfers&) = delete;

    // Lists again the uploads and downloads the session still holds, with their delegates.
    void restorePendingTransfers();

    // Uploads the file at `localUrl` to `serverPath` ("/api/file/upload") under `fileName`, for the
    // account of `session`. Joins a transfer of the same file and account. Without an application
    // group the file is sent from a copy, removed when the transfer ends, so the caller may change
    // or delete its own. Null when the file is missing or the copy cannot be made. A copy that
    // reads the file's bytes, past a small size, is made on the worker and the task started once
    // it is whole: the transfer is listed meanwhile, and a copy that fails there reaches the
    // delegates as transferFailed().
    ZVFileTransferTaskPtr uploadWithUrl(const QString& serverPath, const QUrl& localUrl,
                                        const QString& fileName,
                                        const std::shared_ptr<ZVApiSession>& session,
                                        ZVFileTransferDelegatePtr delegate);
    // Downloads `url` (absolute, or a path below the base URL) to `localPath` below the account's
    // folder. Joins a transfer of the same path and account. When the file is there already, the
    // delegate hears downloadCompleted() at once with no transfer, and the result is null.
    ZVFileTransferTaskPtr downloadWithUrl(const QString& url, const QString& localPath,
                                          const std::shared_ptr<ZVApiSession>& session,
                                          ZVFileTransferDelegatePtr delegate);

    // Writes `data` to "Uploads/<name>" in the account's folder, a name already taken getting
    // " 2", " 3"… before its extension; its file URL, empty on failure, with why in `error`.
    QUrl createUploadFileWithName(const QString& name, const std::shared_ptr<ZVApiSession>& session,
                                  const QByteArray& data, ZVErrorPtr* error = nullptr);
    // Hears, on the main thread, the upload file written on the worker: its URL, or why there is
    // none (an empty URL).
    using UploadFileCompletion = std::function<void(const QUrl& written, const ZVErrorPtr& error)>;
    // The same, written and synced on a worker, since a large file would hold the screen for
    // seconds. The file takes its name only once it is whole: a process that ends meanwhile
    // leaves nothing under an upload file's name that could pass for the file.
    void writeUploadFileWithName(const QString& name, const std::shared_ptr<ZVApiSession>& session,
                                 const QByteArray& data, UploadFileCompletion completion);
    // Copies the file at `sourcePath` in the same way, provided it still holds `size` bytes whose
    // SHA-256 is `sha256`; otherwise the error says, in words for the user, what became of it.
    void copyUploadFileWithName(const QString& name, const std::shared_ptr<ZVApiSession>& session,
                                const QString& sourcePath, qint64 size, const QString& sha256,
                                UploadFileCompletion completion);
    // Hears, on the main thread, a copy whole (its hash with it) or why there is none.
    using UploadCopyCompletion =
        std::function<void(const QUrl& written, const QString& sha256, const ZVErrorPtr& error)>;
    // Hears, on the main thread, how many bytes of a copy are written so far.
    using UploadCopyProgress = std::function<void(qint64 copied)>;
    // The upload file's name for the copy's hash.
    using UploadNameForHash = std::function<QString(const QString& sha256)>;
    // The same from a file or a library asset, in pieces of bounded size, hashing them as they
    // are copied: the copy is named by `nameForHash` once whole. `sha256` may be empty when no
    // hash is known yet; the source must then still hold `size` bytes, be the version `stamp`
    // says when one is given (the same inode, size and modification time), and not change while
    // it is copied. Setting `stop` ends the copy early, as a failure.
    void copyUploadFileWithName(UploadNameForHash nameForHash,
                                const std::shared_ptr<ZVApiSession>& session,
                                std::shared_ptr<ZVUploadSource> source, qint64 size,
                                const QString& sha256, std::optional<platform::FileStamp> stamp,
                                UploadCopyCompletion completion, UploadCopyProgress progress = {},
                                std::shared_ptr<std::atomic<bool>> stop = {});
    // Whether `url` is a file that createUploadFileWithName() or the writes above made.
    bool isUploadFile(const QUrl& url) const;
    // Removes a file that createUploadFileWithName() wrote; any other file is left alone.
    void removeUploadFile(const QUrl& url) const;
    // Makes the upload file `copy` a second name of the bytes of the upload file `same`, which the
    // caller knows to hold the very same bytes: the disk then holds them once. False, `copy` left
    // as it was, where the disk shares neither by a link nor by a clone.
    bool shareUploadFileBytes(const QUrl& same, const QUrl& copy) const;
    // Removes the account's upload files of the API client's own transfers (those without an
    // application group), and the parts of unfinished ones, that are not among `named` (local
    // paths): what an ended process wrote before its store could name it. Removes too the upload
    // copies that no task of the background session sends, kept or left for the next process.
    // Needs no transfers object, so that it can run before any upload starts.
    static void removeUploadFilesExcept(const QString& sessionId, const QSet<QString>& named);
    // Writes `data` at `localPath` in the account's folder, as a finished download would be.
    ZVErrorPtr createDownloadedFileWithLocalName(const QString& localPath,
                                                 const std::shared_ptr<ZVApiSession>& session,
                                                 const QByteArray& data);

    // The account is gone: each of its transfers is taken off the list, its delegates hear a
    // cancel (1000), then its URL-session task is cancelled.
    void cancelBySessionId(const QString& sessionId);
    // Cancels everything, as cancelBySessionId() does for every account, and takes no further
    // transfer or event.
    void invalidateAndCancel();

    int numberInProgress() const { return static_cast<int>(tasks_.size()); }
    const std::vector<ZVFileTransferTaskPtr>& tasks() const { return tasks_; }

    // Called once when the background session has delivered the events it woke the application
    // for; dropped after the call.
    const std::function<void()>& completionHandler() const { return completionHandler_; }
    void setCompletionHandler(std::function<void()> handler);
    std::shared_ptr<ZVFileTransfersDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<ZVFileTransfersDelegate> delegate);
    const std::shared_ptr<platform::BackgroundUrlSession>& session() const { return session_; }

    const QUrl& baseUrl() const { return baseUrl_; }
    const QString& appGroupId() const { return appGroupId_; }
    const QString& basePath() const { return basePath_; }
    // basePath/<session id>.
    QString basePathForSession(const QString& sessionId) const;
    // The file of `localPath` below the account's folder.
    QUrl fileUrlWithLocalUrl(const QString& localPath, const QString& sessionId) const;

    // A name that stays one path component: "/", control characters and NUL become "_", an
    // empty name, "." or ".." becomes "_", and a name longer than a file system takes is cut
    // before its extension (platform::fittedFileName()).
    static QString safePathComponent(const QString& name);
    // A relative path whose every component is safe, so it stays below the folder it is joined to.
    static QString safeRelativePath(const QString& path);

    // --- the background session's events ---

    void didSendBodyData(platform::BackgroundUrlSession& session, const TaskPtr& task,
                         qint64 bytesSent, qint64 totalBytesSent,
                         qint64 totalBytesExpectedToSend) override;
    void didReceiveData(platform::BackgroundUrlSession& session, const TaskPtr& task,
                        const QByteArray& data) override;
    void didWriteData(platform::BackgroundUrlSession& session, const TaskPtr& task,
                      qint64 bytesWritten, qint64 totalBytesWritten,
                      qint64 totalBytesExpectedToWrite) override;
    void didFinishDownloading(platform::BackgroundUrlSession& session, const TaskPtr& task,
                              const QString& location) override;
    void didComplete(platform::BackgroundUrlSession& session, const TaskPtr& task,
                     const std::optional<platform::UrlError>& error) override;
    void didFinishEventsForBackgroundUrlSession(platform::BackgroundUrlSession& session) override;

private:
    ZVFileTransfers(QUrl baseUrl, QString appGroupId);

    // The listed transfer of the pair, with the delegate added, or a new one listed for it.
    ZVFileTransferTaskPtr createTaskWithUrl(const QString& url, const QString& sessionId,
                                            ZVFileTransferDelegatePtr delegate);
    // The transfer a URL-session task belongs to, by its request's headers; taken off the list
    // when `remove` is set. An unlisted task gets a new record with the delegates that the
    // delegate finds for it, unless `restore` is off.
    ZVFileTransferTaskPtr taskByUrlTask(const TaskPtr& task, bool remove, bool restore = true);
    void unlist(const ZVFileTransferTaskPtr& transfer);
    void reportProgress(const TaskPtr& task, qint64 done, qint64 expected);
    void completeUploadTask(const ZVFileTransferTaskPtr& transfer);
    void completeDownloadTask(const ZVFileTransferTaskPtr& transfer);
    void failTransfer(const ZVFileTransferTaskPtr& transfer, const TaskPtr& task,
                      const ZVErrorPtr& error);
    platform::UrlRequest requestFor(const QUrl& url, const QString& localUrl,
                                    const std::shared_ptr<ZVApiSession>& session) const;
    // An upload's copy in the account's "TempUploads": made at once (`whole`), or only named, its
    // bytes left for the worker to copy. An empty path, with `error` set, on failure.
    struct UploadCopy {
        QString path;
        bool whole = false;
    };
    UploadCopy makeUploadCopy(const QString& filePath, const QString& fileName,
                              const QString& sessionId, ZVErrorPtr* error) const;
    // Copies the file open at `sourceFd` (taken) to `copy` on the worker, then starts the
    // transfer's task from it back on the main thread, unless the transfer was cancelled meanwhile.
    void copyThenUpload(const ZVFileTransferTaskPtr& transfer, int sourceFd, const QString& copy,
                        const QString& serverPath, const QString& fileName,
                        const std::shared_ptr<ZVApiSession>& session);
    // The worker's copy for `transfer` has ended, whole or with `error`.
    void uploadCopyEnded(const ZVFileTransferTaskPtr& transfer,
                         const std::shared_ptr<std::atomic<bool>>& stop, const QString& copy,
                         const ZVErrorPtr& error, const QString& serverPath,
                         const QString& fileName, const std::weak_ptr<ZVApiSession>& session);
    // The URL-session task that PUTs `sentFile` for the transfer keyed `key`; null when the
    // session has been taken over.
    TaskPtr uploadTaskFor(const QString& serverPath, const QString& key, const QString& fileName,
                          const std::shared_ptr<ZVApiSession>& session, const QString& sentFile);
    // Whether `path` is an upload copy of ours, which goes when its task ends.
    bool isUploadCopy(const QString& path) const;
    // What a write on the worker gives back: why it failed, or the hash of what it wrote when
    // it took one.
    struct Written {
        ZVErrorPtr error;
        QString sha256;
    };
    // Runs `write` on the worker into a hidden file beside the uploads, then names it on the main
    // thread, where every upload file gets its name.
    void writeOnWorker(UploadNameForHash nameForHash, const std::shared_ptr<ZVApiSession>& session,
                       std::function<Written(const QString& path)> write,
                       UploadCopyCompletion completion);

    QUrl baseUrl_;
    QString appGroupId_;
    QString basePath_;
    std::shared_ptr<platform::BackgroundUrlSession> session_;
    std::vector<ZVFileTransferTaskPtr> tasks_;
    std::function<void()> completionHandler_;
    std::weak_ptr<ZVFileTransfersDelegate> delegate_;
    // Tasks of the session for which the delegate found no one.
    std::set<std::uint64_t> declined_;
    bool invalidated_ = false;
    // Writes upload files one at a time. Last, so that it goes first: its destructor waits for the
    // write under way.
    std::unique_ptr<QThreadPool> writer_;
};
