#include "ZelvoKit/ZelvoApi/transfers/ZVFileTransfers.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserCredentials.h"
#include "ZelvoKit/ZelvoApi/session/ZVApiSession.h"
#include "ZelvoKit/ZelvoApi/transfers/ZVUploadSource.h"
#include "ZelvoKit/support/base/DataUtils.h"
#include "ZelvoKit/support/base/ZVJsonParser.h"
#include "ZelvoKit/support/base/ZelvoUtils.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/FileRemoval.h"
#include "platform/foundation/FileStamp.h"
#include "platform/foundation/FreeFileName.h"
#include "platform/foundation/OwnerOnly.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/SharedFileBytes.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QThreadPool>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace Qt::Literals::StringLiterals;
using platform::BackgroundUrlSessionTask;

const QString kTempUploadsFolder = u"TempUploads"_s;
const QString kUploadsFolder = u"Uploads"_s;

constexpr int kStatusOk = 200;
// A resumed download that the session completed with the rest of the file.
constexpr int kStatusPartialContent = 206;

ZVErrorPtr localTransferError(const QString& text) {
    return ZVError::errorWithCode(ZVError::LocalTransferFailed,
                                  {{ZVError::LocalizedDescriptionKey, text}});
}

// Reasons reach the user in an alert that names the file already: they say why, never where. Logs
// name the application's folder, never the file, whose name is the user's.
const QString kFolderNotCreatedReason = u"The application’s folder for copies cannot be created."_s;
const QString kCopyNotNamedReason = u"The copy cannot be given its name."_s;
const QString kCopyNotSyncedReason = u"The copy cannot be written to the disk."_s;
const QString kTakenOverReason = u"The transfer session has been taken over."_s;
// Why a file picked from the device cannot be copied, as its row shows it.
const QString kGoneReason = u"File not found on this device"_s;
const QString kChangedReason = u"File changed since it was attached"_s;

// An upload's copy of at most this many bytes is made at once on the main thread: a small file (an
// avatar, a pasted text) costs less than the trip to the worker. A larger one is copied there.
constexpr qint64 kCopyAtOnceBytes = 1024 * 1024;

// A copy tells its progress about this many times, and not more often than every so many bytes.
constexpr qint64 kProgressSteps = 100;
constexpr qint64 kMinProgressBytes = 4 * 1024 * 1024;

bool syncFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && ::fsync(file.handle()) == 0;
}

ZVErrorPtr errorFromUrlError(const platform::UrlError& error) {
    return ZVError::errorWithDomain(
        error.domain(), error.code(),
        {{ZVError::LocalizedDescriptionKey, error.localizedDescription()}});
}

bool isControl(QChar c) {
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

// A key goes out as a header value: no line breaks or other control characters in it.
QString headerSafe(const QString& text) {
    QString result = text;
    for (QChar& c : result) {
        if (isControl(c)) {
            c = u'_';
        }
    }
    return result;
}

// "attachment; filename="<name>"", the name quoted so that it cannot end the header or the value.
QByteArray contentDisposition(const QString& fileName) {
    QString quoted;
    for (const QChar c : fileName) {
        if (isControl(c)) {
            continue;
        }
        if (c == u'"' || c == u'\\') {
            quoted += u'\\';
        }
        quoted += c;
    }
    return "attachment; filename=\"" + quoted.toUtf8() + '"';
}

// Removes the files of `folder`, hidden ones too, whose absolute paths are not in `kept`.
void removeFilesExcept(const QString& folder, const QSet<QString>& kept) {
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden |
                                                             QDir::NoDotAndDotDot | QDir::System);
    for (const QFileInfo& entry : entries) {
        if (!kept.contains(entry.absoluteFilePath())) {
            platform::removeFileSoon(entry.absoluteFilePath());
        }
    }
}

// Writes the whole file or nothing: a reader never finds half of it at its path.
ZVErrorPtr writeFileInFolder(const QString& path, const QByteArray& data) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!platform::makeOwnerOnlyFolder(folder)) {
        return localTransferError(kFolderNotCreatedReason);
    }
    QString reason;
    if (!platform::writeFileAtomically(path, data, {}, &reason)) {
        return localTransferError(reason);
    }
    return nullptr;
}

QString headerText(const platform::UrlRequest& request, QLatin1StringView name) {
    const QByteArray value = request.headers.value(QByteArrayView(name.data(), name.size()));
    return value.isNull() ? QString() : QString::fromUtf8(value);
}

// A file held open from the upload's call until the worker has copied it: the caller may remove or
// replace its own meanwhile, as it may once the copy is made.
struct OpenSource {
    explicit OpenSource(int descriptor) : fd(descriptor) {}
    ~OpenSource() { ::close(fd); }
    OpenSource(const OpenSource&) = delete;
    OpenSource& operator=(const OpenSource&) = delete;
    const int fd;
};

template <class Call>
void forEachDelegate(const ZVFileTransferTaskPtr& transfer, const Call& call) {
    // A copy: a delegate may cancel itself, or join again, while it is being told.
    const ZVFileTransferTask::Delegates delegates = transfer->delegates();
    for (const auto& delegate : delegates) {
        call(*delegate);
    }
}

}  // namespace

// --- creation ---

std::shared_ptr<ZVFileTransfers> ZVFileTransfers::create(const QUrl& baseUrl,
                                                         const QString& appGroupId) {
    std::shared_ptr<ZVFileTransfers> transfers(new ZVFileTransfers(baseUrl, appGroupId));
    platform::BackgroundUrlSessionConfiguration configuration;
    configuration.identifier =
        appGroupId.isEmpty() ? QString(DefaultSessionIdentifier) : appGroupId;
    configuration.timeoutIntervalForResource = 0;
    if (!appGroupId.isEmpty()) {
        configuration.sharedContainerIdentifier = appGroupId;
        transfers->basePath_ = platform::Paths::applicationGroupContainer(appGroupId);
        if (transfers->basePath_.isEmpty()) {
            ZVLogError(u"ZVFileTransfers: no container for group %@", appGroupId);
        }
    }
    if (transfers->basePath_.isEmpty()) {
        transfers->basePath_ = platform::Paths::cachesDirectory();
    }
    transfers->session_ = platform::BackgroundUrlSession::create(configuration, transfers);
    return transfers;
}

ZVFileTransfers::ZVFileTransfers(QUrl baseUrl, QString appGroupId)
    : baseUrl_(std::move(baseUrl)),
      appGroupId_(std::move(appGroupId)),
      writer_(std::make_unique<QThreadPool>()) {
    writer_->setMaxThreadCount(1);
}

ZVFileTransfers::~ZVFileTransfers() {
    // Copies under way are for transfers that end with this object: stopped, so that the worker is
    // not waited for while it copies them.
    for (const auto& transfer : tasks_) {
        if (const auto& stop = transfer->copyStop()) {
            stop->store(true);
        }
    }
}

void ZVFileTransfers::setCompletionHandler(std::function<void()> handler) {
    completionHandler_ = std::move(handler);
}

void ZVFileTransfers::setDelegate(std::weak_ptr<ZVFileTransfersDelegate> delegate) {
    delegate_ = std::move(delegate);
}

void ZVFileTransfers::restorePendingTransfers() {
    if (invalidated_ || !session_) {
        return;
    }
    for (const auto& task : session_->getAllTasks()) {
        const auto state = task->state();
        if (state == BackgroundUrlSessionTask::State::Canceling ||
            state == BackgroundUrlSessionTask::State::Completed) {
            continue;
        }
        taskByUrlTask(task, false);
    }
}

// --- paths ---

QString ZVFileTransfers::safePathComponent(const QString& name) {
    QString result = name;
    for (QChar& c : result) {
        if (c == u'/' || isControl(c)) {
            c = u'_';
        }
    }
    if (result.isEmpty() || result == u"." || result == u"..") {
        return u"_"_s;
    }
    return platform::fittedFileName(result);
}

QString ZVFileTransfers::safeRelativePath(const QString& path) {
    QStringList components = path.split(u'/', Qt::SkipEmptyParts);
    for (QString& component : components) {
        component = safePathComponent(component);
    }
    return components.isEmpty() ? u"_"_s : components.join(u'/');
}

QString ZVFileTransfers::basePathForSession(const QString& sessionId) const {
    return basePath_ + u'/' + safePathComponent(sessionId);
}

QUrl ZVFileTransfers::fileUrlWithLocalUrl(const QString& localPath,
                                          const QString& sessionId) const {
    return QUrl::fromLocalFile(basePathForSession(sessionId) + u'/' + safeRelativePath(localPath));
}

bool ZVFileTransfers::isUploadCopy(const QString& path) const {
    if (path.isEmpty()) {
        return false;
    }
    const QString relative = QDir(basePath_).relativeFilePath(path);
    const QStringList components = relative.split(u'/');
    return !relative.startsWith(u"../") && components.size() == 3 &&
           components[1] == kTempUploadsFolder;
}

ZVFileTransfers::UploadCopy ZVFileTransfers::makeUploadCopy(const QString& filePath,
                                                            const QString& fileName,
                                                            const QString& sessionId,
                                                            ZVErrorPtr* error) const {
    const QString folder = basePathForSession(sessionId) + u'/' + kTempUploadsFolder;
    if (!platform::makeOwnerOnlyFolder(folder)) {
        ZVLogError(u"ZVFileTransfers::MakeUploadCopy: %@ cannot be created", folder);
        *error = localTransferError(kFolderNotCreatedReason);
        return {};
    }
    const QString copy =
        folder + u'/' +
        platform::fittedFileName(ZelvoUtils::generateUUID() + u'_' + safePathComponent(fileName));
    QString reason;
    // An upload file is only ever replaced, never written in place: a second name of it is as
    // good as a copy and costs no time on the main thread.
    if (isUploadFile(QUrl::fromLocalFile(filePath)) &&
        platform::shareFileBytes(filePath, copy, &reason)) {
        return {copy, true};
    }
    // Its bytes must be read: the main thread never waits for those of a large file.
    if (QFileInfo(filePath).size() > kCopyAtOnceBytes) {
        return {copy, false};
    }
    // Cloned where the file system can, else copied.
    if (!platform::copyOwnerOnly(filePath, copy, &reason)) {
        *error = localTransferError(reason);
        return {};
    }
    return {copy, true};
}

// --- files written for the callers ---

QUrl ZVFileTransfers::createUploadFileWithName(const QString& name,
                                               const std::shared_ptr<ZVApiSession>& session,
                                               const QByteArray& data, ZVErrorPtr* error) {
    if (!session || session->hasEnded()) {
        if (error) {
            *error = ZVError::cancel();
        }
        return {};
    }
    // Two uploads of one name (two long pastes, two photos) must not overwrite each other.
    const QString path = platform::freeFilePath(basePathForSession(session->sessionId()) + u'/' +
                                                kUploadsFolder + u'/' + safePathComponent(name));
    if (const ZVErrorPtr failure = writeFileInFolder(path, data)) {
        ZVLogError(u"ZVFileTransfers::CreateFileWithName: in %@ => %@",
                   QFileInfo(path).absolutePath(), failure);
        if (error) {
            *error = failure;
        }
        return {};
    }
    return QUrl::fromLocalFile(path);
}

void ZVFileTransfers::writeUploadFileWithName(const QString& name,
                                              const std::shared_ptr<ZVApiSession>& session,
                                              const QByteArray& data,
                                              UploadFileCompletion completion) {
    writeOnWorker([name](const QString&) { return name; }, session,
                  [data](const QString& path) {
                      return Written{writeFileInFolder(path, data), QString()};
                  },
                  [completion = std::move(completion)](const QUrl& written, const QString&,
                                                       const ZVErrorPtr& error) {
                      if (completion) {
                          completion(written, error);
                      }
                  });
}

void ZVFileTransfers::copyUploadFileWithName(const QString& name,
                                             const std::shared_ptr<ZVApiSession>& session,
                                             const QString& sourcePath, qint64 size,
                                             const QString& sha256,
                                             UploadFileCompletion completion) {
    copyUploadFileWithName([name](const QString&) { return name; }, session,
                           ZVUploadSource::fromFile(sourcePath), size, sha256, std::nullopt,
                           [completion = std::move(completion)](const QUrl& written, const QString&,
                                                                const ZVErrorPtr& error) {
                               if (completion) {
                                   completion(written, error);
                               }
                           });
}

void ZVFileTransfers::copyUploadFileWithName(
    UploadNameForHash nameForHash, const std::shared_ptr<ZVApiSession>& session,
    std::shared_ptr<ZVUploadSource> source, qint64 size, const QString& sha256,
    std::optional<platform::FileStamp> stamp, UploadCopyCompletion completion,
    UploadCopyProgress progress, std::shared_ptr<std::atomic<bool>> stop) {
    // Shared by the worker's posts; the last one may outlive the copy's end on the main thread.
    auto report = std::make_shared<UploadCopyProgress>(std::move(progress));
    writeOnWorker(
        std::move(nameForHash), session,
        [source = std::move(source), size, sha256, stamp, report,
         stop](const QString& path) -> Written {
            const ZVErrorPtr changed = localTransferError(kChangedReason);
            // Opened first: what is read is what the source holds now, whatever replaces it later.
            const std::unique_ptr<QIODevice> bytes = source->open();
            if (!bytes) {
                return {localTransferError(kGoneReason), QString()};
            }
            const std::optional<platform::FileStamp> before = source->version();
            // The version attached: the same file (inode), size and modification time.
            if (!before || !before->exists || before->size != size ||
                (stamp && (before->inode != stamp->inode || before->size != stamp->size ||
                           before->modifiedNs != stamp->modifiedNs))) {
                return {changed, QString()};
            }
            if (!platform::makeOwnerOnlyFolder(QFileInfo(path).absolutePath())) {
                return {localTransferError(kFolderNotCreatedReason), QString()};
            }
            QCryptographicHash hash(QCryptographicHash::Sha256);
            qint64 copied = 0;
            qint64 reported = 0;
            const qint64 reportEvery = std::max(size / kProgressSteps, kMinProgressBytes);
            bool stopped = false;
            QString reason;
            const bool whole =
                platform::copyOwnerOnly(*bytes, path, &reason, [&](QByteArrayView piece) {
                    hash.addData(piece);
                    copied += piece.size();
                    if (*report && copied - reported >= reportEvery) {
                        reported = copied;
                        platform::Scheduler::main().post([report, copied] { (*report)(copied); });
                    }
                    stopped = stop && stop->load();
                    // More than the attached size: the file grew, and the rest is not wanted.
                    return !stopped && copied <= size;
                });
            if (!whole) {
                if (stopped) {
                    return {ZVError::cancel(), QString()};
                }
                return {copied > size ? changed : localTransferError(reason), QString()};
            }
            const QString hex = QString::fromLatin1(hash.result().toHex());
            if (copied != size || source->version() != before ||
                (!sha256.isEmpty() && hex != sha256)) {
                QFile::remove(path);
                return {changed, QString()};
            }
            // On the disk before it takes its name: a power loss never leaves a named part.
            if (!syncFile(path)) {
                QFile::remove(path);
                return {localTransferError(kCopyNotSyncedReason), QString()};
            }
            return {nullptr, hex};
        },
        std::move(completion));
}

void ZVFileTransfers::writeOnWorker(UploadNameForHash nameForHash,
                                    const std::shared_ptr<ZVApiSession>& session,
                                    std::function<Written(const QString& path)> write,
                                    UploadCopyCompletion completion) {
    // A session that ended has no folder left to write in: its store went with it.
    if (!session || session->hasEnded()) {
        platform::Scheduler::main().post([completion = std::move(completion)] {
            if (completion) {
                completion(QUrl(), QString(), ZVError::cancel());
            }
        });
        return;
    }
    const QString folder = basePathForSession(session->sessionId()) + u'/' + kUploadsFolder;
    // Hidden and unnamed until whole; the name is taken on the main thread, where every upload
    // file gets its name, so two files of one name never take the same.
    const QString staging = folder + u"/."_s + ZelvoUtils::generateUUID() + u".part"_s;
    const std::weak_ptr<ZVFileTransfers> weak = weak_from_this();
    const std::weak_ptr<ZVApiSession> weakSession = session;
    writer_->start([weak, weakSession, folder, staging, nameForHash = std::move(nameForHash),
                    write = std::move(write), completion = std::move(completion)] {
        const Written result = write(staging);
        if (result.error) {
            ZVLogError(u"ZVFileTransfers::CreateFileWithName: in %@ => %@", folder, result.error);
            QFile::remove(staging);
        }
        platform::Scheduler::main().post(
            [weak, weakSession, folder, staging, nameForHash, result, completion] {
                ZVErrorPtr failure = result.error;
                QUrl placed;
                // Written for a session that ended meanwhile: the folder is its successor's now,
                // and nothing there names this copy.
                const auto owner = weakSession.lock();
                if (!failure && (!owner || owner->hasEnded())) {
                    platform::removeFileSoon(staging);
                    failure = ZVError::cancel();
                } else if (!failure) {
                    const QString path = platform::freeFilePath(
                        folder + u'/' + safePathComponent(nameForHash(result.sha256)));
                    if (weak.lock() && QFile::rename(staging, path)) {
                        placed = QUrl::fromLocalFile(path);
                    } else {
                        platform::removeFileSoon(staging);
                        failure = localTransferError(kCopyNotNamedReason);
                        ZVLogError(u"ZVFileTransfers::CreateFileWithName: in %@ => %@", folder,
                                   failure);
                    }
                }
                if (completion) {
                    completion(placed, failure ? QString() : result.sha256, failure);
                }
            });
    });
}

bool ZVFileTransfers::isUploadFile(const QUrl& url) const {
    if (!url.isLocalFile()) {
        return false;
    }
    const QString relative = QDir(basePath_).relativeFilePath(url.toLocalFile());
    const QStringList components = relative.split(u'/');
    return !relative.startsWith(u"../") && components.size() == 3 &&
           components[1] == kUploadsFolder;
}

void ZVFileTransfers::removeUploadFile(const QUrl& url) const {
    if (isUploadFile(url)) {
        platform::removeFileSoon(url.toLocalFile());
    }
}

bool ZVFileTransfers::shareUploadFileBytes(const QUrl& same, const QUrl& copy) const {
    if (!isUploadFile(same) || !isUploadFile(copy) || same == copy) {
        return false;
    }
    const QString path = copy.toLocalFile();
    // Made beside it, hidden, and put in its place in one step: the copy's name never names less
    // than its whole bytes, and one left by an ended process goes with the unnamed files.
    const QString second =
        QFileInfo(path).absolutePath() + u"/."_s + ZelvoUtils::generateUUID() + u".link"_s;
    QString reason;
    if (!platform::shareFileBytes(same.toLocalFile(), second, &reason)) {
        ZVLogError(u"ZVFileTransfers::ShareUploadFileBytes: in %@ => %@", QFileInfo(path).path(),
                   reason);
        return false;
    }
    // The copy it replaces goes on the worker: its blocks may be gigabytes to give back.
    const bool placed = platform::replaceFileSoon(second, path);
    // A rename between two names of one file leaves both.
    QFile::remove(second);
    return placed;
}

void ZVFileTransfers::removeUploadFilesExcept(const QString& sessionId,
                                              const QSet<QString>& named) {
    QSet<QString> kept;
    for (const QString& path : named) {
        kept.insert(QFileInfo(path).absoluteFilePath());
    }
    const QString account =
        platform::Paths::cachesDirectory() + u'/' + safePathComponent(sessionId);
    removeFilesExcept(account + u'/' + kUploadsFolder, kept);
    // An upload's copy goes when its task ends; one that no task sends was left by a process that
    // ended while copying, or before the task's end reached it. None is half made while this runs:
    // a copy on the worker is for a live session of the account, and a store of the account is
    // only made anew once its session has ended, which stopped the copy.
    platform::BackgroundUrlSessionConfiguration configuration;
    configuration.identifier = DefaultSessionIdentifier;
    const std::optional<QStringList> sent =
        platform::BackgroundUrlSession::uploadFiles(configuration);
    if (!sent) {
        return;
    }
    for (const QString& path : *sent) {
        kept.insert(QFileInfo(path).absoluteFilePath());
    }
    removeFilesExcept(account + u'/' + kTempUploadsFolder, kept);
}

ZVErrorPtr ZVFileTransfers::createDownloadedFileWithLocalName(
    const QString& localPath, const std::shared_ptr<ZVApiSession>& session,
    const QByteArray& data) {
    const QString path =
        fileUrlWithLocalUrl(headerSafe(localPath), session->sessionId()).toLocalFile();
    ZVErrorPtr error = writeFileInFolder(path, data);
    if (error) {
        ZVLogError(u"ZVFileTransfers::CreateFileWithName: in %@ => %@",
                   QFileInfo(path).absolutePath(), error);
    }
    return error;
}

// --- starting transfers ---

platform::UrlRequest ZVFileTransfers::requestFor(
    const QUrl& url, const QString& localUrl, const std::shared_ptr<ZVApiSession>& session) const {
    platform::UrlRequest request;
    request.url = url;
    request.timeoutInterval = kRequestTimeout;
    const auto& credentials = session->credentials();
    request.headers.append(QByteArray(ZVTransferHeaderSessionId.data()),
                           session->sessionId().toUtf8());
    request.headers.append(
        "Cookie", "token_id=" + (credentials ? credentials->cookie() : QString()).toUtf8());
    request.headers.append(QByteArray(ZVTransferHeaderLocalUrl.data()), localUrl.toUtf8());
    return request;
}

ZVFileTransferTaskPtr ZVFileTransfers::createTaskWithUrl(const QString& url,
                                                         const QString& sessionId,
                                                         ZVFileTransferDelegatePtr delegate) {
    const auto found = std::find_if(tasks_.begin(), tasks_.end(), [&](const auto& transfer) {
        return transfer->url() == url && transfer->sessionId() == sessionId;
    });
    if (found != tasks_.end()) {
        (*found)->addDelegate(std::move(delegate));
        return *found;
    }
    auto transfer = std::make_shared<ZVFileTransferTask>(sessionId, url);
    changeValueForKey(NumberInProgressKey, [&] { tasks_.push_back(transfer); });
    transfer->addDelegate(std::move(delegate));
    return transfer;
}

void ZVFileTransfers::unlist(const ZVFileTransferTaskPtr& transfer) {
    const auto found = std::find(tasks_.begin(), tasks_.end(), transfer);
    if (found != tasks_.end()) {
        changeValueForKey(NumberInProgressKey, [&] { tasks_.erase(found); });
    }
}

ZVFileTransferTaskPtr ZVFileTransfers::uploadWithUrl(const QString& serverPath,
                                                     const QUrl& localUrl, const QString& fileName,
                                                     const std::shared_ptr<ZVApiSession>& session,
                                                     ZVFileTransferDelegatePtr delegate) {
    const QString filePath = localUrl.isLocalFile() ? localUrl.toLocalFile() : QString();
    if (filePath.isEmpty() || !QFileInfo(filePath).isFile()) {
        ZVLogError(u"UploadWithURL: file not found");
        return nullptr;
    }
    if (invalidated_ || !session) {
        return nullptr;
    }
    const QString key = localUrl.toString(QUrl::FullyEncoded);
    const QString sessionId = session->sessionId();
    const bool joining = std::any_of(tasks_.begin(), tasks_.end(), [&](const auto& transfer) {
        return transfer->url() == key && transfer->sessionId() == sessionId;
    });
    ZVFileTransferTaskPtr transfer = createTaskWithUrl(key, sessionId, delegate);
    // Joined: its task runs, or its copy is being made.
    if (transfer->task() || transfer->copyStop()) {
        return transfer;
    }
    // Nothing sent: a transfer listed for this call alone goes again.
    const auto refuse = [&](const ZVErrorPtr& error) -> ZVFileTransferTaskPtr {
        ZVLogError(u"ZVFileTransfers::UploadWithUrl => %@", error);
        if (!joining) {
            unlist(transfer);
        }
        return nullptr;
    };

    QString sentFile = filePath;
    if (appGroupId_.isEmpty()) {
        ZVErrorPtr error;
        const UploadCopy copy = makeUploadCopy(filePath, fileName, sessionId, &error);
        if (copy.path.isEmpty()) {
            return refuse(error);
        }
        if (!copy.whole) {
            // Opened here, so that what is sent is the file as the call found it.
            const int fd = ::open(QFile::encodeName(filePath).constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                return refuse(localTransferError(QString::fromLocal8Bit(std::strerror(errno))));
            }
            copyThenUpload(transfer, fd, copy.path, serverPath, fileName, session);
            return transfer;
        }
        sentFile = copy.path;
    }
    auto task = uploadTaskFor(serverPath, key, fileName, session, sentFile);
    if (!task) {
        return refuse(localTransferError(kTakenOverReason));
    }
    transfer->setTask(task);
    task->resume();
    return transfer;
}

ZVFileTransfers::TaskPtr ZVFileTransfers::uploadTaskFor(
    const QString& serverPath, const QString& key, const QString& fileName,
    const std::shared_ptr<ZVApiSession>& session, const QString& sentFile) {
    QUrl url = baseUrl_.resolved(QUrl(serverPath));
    const QString ticket = session->credentials() ? session->credentials()->ticket() : QString();
    url.setQuery(u"ticket="_s + QString::fromLatin1(QUrl::toPercentEncoding(ticket)));
    platform::UrlRequest request = requestFor(url, key, session);
    request.httpMethod = QByteArrayLiteral("PUT");
    request.headers.append("Content-Disposition", contentDisposition(fileName));
    auto task = session_->uploadTask(std::move(request), sentFile);
    if (!task && isUploadCopy(sentFile)) {
        platform::removeFileSoon(sentFile);
    }
    return task;
}

void ZVFileTransfers::copyThenUpload(const ZVFileTransferTaskPtr& transfer, int sourceFd,
                                     const QString& copy, const QString& serverPath,
                                     const QString& fileName,
                                     const std::shared_ptr<ZVApiSession>& session) {
    auto source = std::make_shared<OpenSource>(sourceFd);
    const auto stop = std::make_shared<std::atomic<bool>>(false);
    transfer->setCopyStop(stop);
    const std::weak_ptr<ZVFileTransfers> weak = weak_from_this();
    const std::weak_ptr<ZVApiSession> weakSession = session;
    // Held weakly: the transfer and its delegates are main-thread objects, never let go of on the
    // worker. The list holds it while it is waited for.
    const std::weak_ptr<ZVFileTransferTask> weakTransfer = transfer;
    writer_->start(
        [weak, weakSession, weakTransfer, source, stop, copy, serverPath, fileName]() mutable {
            ZVErrorPtr error;
            QString reason;
            QFile from;
            if (stop->load()) {
                error = ZVError::cancel();
            } else if (!from.open(source->fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) ||
                       !platform::copyOwnerOnly(from, copy, &reason,
                                                [&](QByteArrayView) { return !stop->load(); })) {
                error = stop->load()
                            ? ZVError::cancel()
                            : localTransferError(reason.isEmpty() ? from.errorString() : reason);
            }
            from.close();
            source.reset();
            platform::Scheduler::main().post(
                [weak, weakSession, weakTransfer, stop, copy, error, serverPath, fileName] {
                    const auto self = weak.lock();
                    const auto transfer = weakTransfer.lock();
                    if (self && transfer) {
                        self->uploadCopyEnded(transfer, stop, copy, error, serverPath, fileName,
                                              weakSession);
                    } else {
                        // The transfers object or the transfer is gone: nothing waits for the copy.
                        platform::removeFileSoon(copy);
                    }
                });
        });
}

void ZVFileTransfers::uploadCopyEnded(const ZVFileTransferTaskPtr& transfer,
                                      const std::shared_ptr<std::atomic<bool>>& stop,
                                      const QString& copy, const ZVErrorPtr& error,
                                      const QString& serverPath, const QString& fileName,
                                      const std::weak_ptr<ZVApiSession>& weakSession) {
    const bool listed = std::find(tasks_.begin(), tasks_.end(), transfer) != tasks_.end();
    if (invalidated_ || !listed || transfer->copyStop() != stop) {
        // Cancelled while it was copied: nothing is sent, and the copy goes.
        platform::removeFileSoon(copy);
        // Left by its last delegate, and not started again since: it ends with its copy, as a
        // cancelled task's transfer ends once the session reports it.
        if (listed && !transfer->task() && !transfer->copyStop()) {
            unlist(transfer);
        }
        return;
    }
    transfer->setCopyStop(nullptr);
    ZVErrorPtr failure = error;
    const auto session = weakSession.lock();
    // An account whose session ended while its file was copied sends nothing more. Its folders
    // went with it, which may have cut the copy short: that is the cancel, not a failure.
    if (!session || session->hasEnded()) {
        failure = ZVError::cancel();
    }
    if (!failure) {
        if (const auto task = uploadTaskFor(serverPath, transfer->url(), fileName, session, copy)) {
            transfer->setTask(task);
            task->resume();
            return;
        }
        failure = localTransferError(kTakenOverReason);
    }
    platform::removeFileSoon(copy);
    unlist(transfer);
    failTransfer(transfer, nullptr, failure);
}

ZVFileTransferTaskPtr ZVFileTransfers::downloadWithUrl(const QString& url, const QString& localPath,
                                                       const std::shared_ptr<ZVApiSession>& session,
                                                       ZVFileTransferDelegatePtr delegate) {
    if (invalidated_ || !session) {
        return nullptr;
    }
    const QString key = headerSafe(localPath);
    const QString sessionId = session->sessionId();
    const QUrl target = fileUrlWithLocalUrl(key, sessionId);
    if (QFileInfo(target.toLocalFile()).isFile()) {
        if (delegate) {
            delegate->downloadCompleted(nullptr, target);
        }
        return nullptr;
    }
    ZVFileTransferTaskPtr transfer = createTaskWithUrl(key, sessionId, std::move(delegate));
    if (!transfer->task()) {
        platform::UrlRequest request = requestFor(baseUrl_.resolved(QUrl(url)), key, session);
        auto task = session_->downloadTask(std::move(request));
        if (!task) {
            unlist(transfer);
            failTransfer(transfer, nullptr,
                         localTransferError(kTakenOverReason));
            return nullptr;
        }
        transfer->setTask(task);
        task->resume();
    }
    return transfer;
}

// --- finding transfers ---

ZVFileTransferTaskPtr ZVFileTransfers::taskByUrlTask(const TaskPtr& task, bool remove,
                                                     bool restore) {
    const QString url = headerText(task->originalRequest(), ZVTransferHeaderLocalUrl);
    const QString sessionId = headerText(task->originalRequest(), ZVTransferHeaderSessionId);
    if (url.isNull() || sessionId.isNull()) {
        ZVLogError(u"ZVFileTransfers::TaskByURLTask(%@): required headers missing", task);
        return nullptr;
    }
    const auto found = std::find_if(tasks_.begin(), tasks_.end(), [&](const auto& transfer) {
        return transfer->url() == url && transfer->sessionId() == sessionId;
    });
    if (found != tasks_.end()) {
        ZVFileTransferTaskPtr transfer = *found;
        // The key has a newer task, or a copy being made for one: this one was cancelled and is
        // only now reporting it.
        if ((transfer->task() && transfer->task() != task) || transfer->copyStop()) {
            return nullptr;
        }
        if (remove) {
            unlist(transfer);
        }
        return transfer;
    }
    if (!restore || declined_.contains(task->taskIdentifier())) {
        return nullptr;
    }
    const auto delegate = delegate_.lock();
    if (!delegate) {
        ZVLogError(u"Transfer task not found (%@, %@)", sessionId, url);
        return nullptr;
    }
    auto transfer = std::make_shared<ZVFileTransferTask>(sessionId, url);
    transfer->setTask(task);
    if (const auto delegates = delegate->restoreDelegatesByUrl(url, sessionId, transfer)) {
        for (const auto& restored : *delegates) {
            transfer->addDelegate(restored);
        }
        if (!remove) {
            changeValueForKey(NumberInProgressKey, [&] { tasks_.push_back(transfer); });
        }
    } else {
        // No one waits for it: its further events are not worth asking about again.
        declined_.insert(task->taskIdentifier());
    }
    return transfer;
}

// --- the background session's events ---

void ZVFileTransfers::reportProgress(const TaskPtr& task, qint64 done, qint64 expected) {
    if (invalidated_) {
        return;
    }
    const ZVFileTransferTaskPtr transfer = taskByUrlTask(task, false);
    // Without a known total there is no share to tell.
    if (!transfer || expected <= 0) {
        return;
    }
    const float progress =
        static_cast<float>(std::clamp(static_cast<double>(done) / expected, 0.0, 1.0));
    transfer->setProgress(progress);
    forEachDelegate(transfer, [&](ZVFileTransferDelegate& delegate) {
        delegate.transferProgress(transfer, progress);
    });
}

void ZVFileTransfers::didSendBodyData(platform::BackgroundUrlSession&, const TaskPtr& task, qint64,
                                      qint64 totalBytesSent, qint64 totalBytesExpectedToSend) {
    reportProgress(task, totalBytesSent, totalBytesExpectedToSend);
}

void ZVFileTransfers::didWriteData(platform::BackgroundUrlSession&, const TaskPtr& task, qint64,
                                   qint64 totalBytesWritten, qint64 totalBytesExpectedToWrite) {
    reportProgress(task, totalBytesWritten, totalBytesExpectedToWrite);
}

void ZVFileTransfers::didReceiveData(platform::BackgroundUrlSession&, const TaskPtr& task,
                                     const QByteArray& data) {
    if (invalidated_) {
        return;
    }
    if (const ZVFileTransferTaskPtr transfer = taskByUrlTask(task, false)) {
        transfer->addData(data);
    }
}

void ZVFileTransfers::didFinishDownloading(platform::BackgroundUrlSession&, const TaskPtr& task,
                                           const QString& location) {
    if (invalidated_) {
        return;
    }
    const int status = task->response().statusCode();
    // Only the file itself is kept: an error page never takes its place.
    if (status != kStatusOk && status != kStatusPartialContent) {
        return;
    }
    const QString url = headerText(task->originalRequest(), ZVTransferHeaderLocalUrl);
    const QString sessionId = headerText(task->originalRequest(), ZVTransferHeaderSessionId);
    if (url.isNull() || sessionId.isNull()) {
        ZVLogError(u"ZVFileTransfers::TaskByURLTask(%@): required headers missing", task);
        return;
    }
    const QString target = fileUrlWithLocalUrl(url, sessionId).toLocalFile();
    ZVErrorPtr error;
    if (!platform::makeOwnerOnlyFolder(QFileInfo(target).absolutePath())) {
        error = localTransferError(u"The folder of %1 cannot be created."_s.arg(target));
    } else if (!QFileInfo::exists(target) && !QFile::rename(location, target)) {
        // Another file system: copied next to the target first, so that the target appears whole.
        // Named apart from the target, whose name may already take all a name can.
        const QString staging =
            QFileInfo(target).absolutePath() + u"/."_s + ZelvoUtils::generateUUID() + u".part"_s;
        if (!platform::copyOwnerOnly(location, staging) || !QFile::rename(staging, target)) {
            platform::removeFileSoon(staging);
            error = localTransferError(u"The download cannot be moved to %1."_s.arg(target));
        }
    }
    if (const ZVFileTransferTaskPtr transfer = taskByUrlTask(task, false)) {
        if (error) {
            transfer->setError(error);
        } else {
            transfer->setResponseUrl(QUrl::fromLocalFile(target));
        }
    }
}

void ZVFileTransfers::didComplete(platform::BackgroundUrlSession&, const TaskPtr& task,
                                  const std::optional<platform::UrlError>& error) {
    if (task->kind() == BackgroundUrlSessionTask::Kind::Upload &&
        isUploadCopy(task->uploadFilePath())) {
        platform::removeFileSoon(task->uploadFilePath());
    }
    if (invalidated_) {
        return;
    }
    // A cancelled task has no one left to tell unless its transfer is still listed.
    const bool cancelled = error && error->isCancel();
    const ZVFileTransferTaskPtr transfer = taskByUrlTask(task, true, !cancelled);
    if (!transfer) {
        return;
    }
    if (error) {
        failTransfer(transfer, task, errorFromUrlError(*error));
        return;
    }
    const int status = task->response().statusCode();
    const bool download = task->kind() == BackgroundUrlSessionTask::Kind::Download;
    const bool succeeded = status == kStatusOk || (download && status == kStatusPartialContent &&
                                                   !transfer->responseUrl().isEmpty());
    if (!succeeded) {
        failTransfer(transfer, task, ZVError::errorWithCode(status));
        return;
    }
    if (download) {
        completeDownloadTask(transfer);
    } else {
        completeUploadTask(transfer);
    }
}

void ZVFileTransfers::completeUploadTask(const ZVFileTransferTaskPtr& transfer) {
    if (transfer->accumulatedData().isEmpty()) {
        failTransfer(transfer, transfer->task(),
                     localTransferError(u"The upload was answered without data."_s));
        return;
    }
    ZVJsonParser parser = ZVJsonParser::jsonParserForData(transfer->accumulatedData());
    if (parser.error()) {
        failTransfer(transfer, transfer->task(), parser.error());
        return;
    }
    forEachDelegate(transfer, [&](ZVFileTransferDelegate& delegate) {
        delegate.uploadCompleted(transfer, parser);
    });
}

void ZVFileTransfers::completeDownloadTask(const ZVFileTransferTaskPtr& transfer) {
    if (transfer->error()) {
        failTransfer(transfer, transfer->task(), transfer->error());
        return;
    }
    if (transfer->responseUrl().isEmpty()) {
        failTransfer(transfer, transfer->task(),
                     localTransferError(u"The download ended without a file."_s));
        return;
    }
    const QUrl fileUrl = transfer->responseUrl();
    forEachDelegate(transfer, [&](ZVFileTransferDelegate& delegate) {
        delegate.downloadCompleted(transfer, fileUrl);
    });
}

void ZVFileTransfers::failTransfer(const ZVFileTransferTaskPtr& transfer, const TaskPtr& task,
                                   const ZVErrorPtr& error) {
    ZVLogError(u"DownloadTaskFailed: %@ => %@",
               task ? task->description() : transfer->description(), error);
    forEachDelegate(transfer, [&](ZVFileTransferDelegate& delegate) {
        delegate.transferFailed(transfer, error, QByteArray());
    });
}

void ZVFileTransfers::didFinishEventsForBackgroundUrlSession(platform::BackgroundUrlSession&) {
    if (const auto handler = std::exchange(completionHandler_, {})) {
        handler();
    }
}

// --- cancelling ---

void ZVFileTransfers::cancelBySessionId(const QString& sessionId) {
    std::vector<ZVFileTransferTaskPtr> cancelled;
    std::copy_if(tasks_.begin(), tasks_.end(), std::back_inserter(cancelled),
                 [&](const auto& transfer) { return transfer->sessionId() == sessionId; });
    if (!cancelled.empty()) {
        changeValueForKey(NumberInProgressKey, [&] {
            std::erase_if(tasks_,
                          [&](const auto& transfer) { return transfer->sessionId() == sessionId; });
        });
    }
    // A copy under way is stopped, and starts no task once it ends.
    for (const auto& transfer : cancelled) {
        if (const auto stop = transfer->copyStop()) {
            stop->store(true);
            transfer->setCopyStop(nullptr);
        }
    }
    const ZVErrorPtr error = ZVError::cancel();
    for (const auto& transfer : cancelled) {
        forEachDelegate(transfer, [&](ZVFileTransferDelegate& delegate) {
            delegate.transferFailed(transfer, error, QByteArray());
        });
    }
    // Unlisted tasks of the account too: nothing of a signed-out account should land afterwards.
    if (!session_) {
        return;
    }
    for (const auto& task : session_->getAllTasks()) {
        if (headerText(task->originalRequest(), ZVTransferHeaderSessionId) == sessionId) {
            task->cancel();
            if (isUploadCopy(task->uploadFilePath())) {
                platform::removeFileSoon(task->uploadFilePath());
            }
        }
    }
}

void ZVFileTransfers::invalidateAndCancel() {
    if (invalidated_) {
        return;
    }
    QStringList sessionIds;
    for (const auto& transfer : tasks_) {
        if (!sessionIds.contains(transfer->sessionId())) {
            sessionIds.append(transfer->sessionId());
        }
    }
    for (const QString& sessionId : sessionIds) {
        cancelBySessionId(sessionId);
    }
    invalidated_ = true;
    completionHandler_ = {};
    if (!session_) {
        return;
    }
    for (const auto& task : session_->getAllTasks()) {
        task->cancel();
        if (isUploadCopy(task->uploadFilePath())) {
            platform::removeFileSoon(task->uploadFilePath());
        }
    }
}
