/*
 * Runs one transfer of a background session: an upload that streams a file and passes the answer
 * body to the delegate, or a download fetched in ranges of kDownloadRange bytes into a partial
 * file that is renamed and handed over once whole. resume() leads to start(), which sends the
 * request and connects the reply's signals; onMetaData() reads the headers (for a download,
 * acceptDownloadAnswer() decides whether the body is the file), onReadyRead() decodes and writes
 * or forwards the body, and onFinished() either completes, asks for the next range through
 * startLater(), or calls finishDownload(). Each ending goes through complete() or finishDownload()
 * to the session's taskCompleted(), after which state_ stays Completed. An idle timer restarted by
 * each arrival and a resource timer counted from startDate_ run alongside, and both can fail the
 * task.
 */
#include "platform/net/BackgroundUrlSessionTask.h"

#include "platform/foundation/FileRemoval.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/OwnerOnly.h"
#include "platform/net/BackgroundUrlSession.h"
#include "platform/net/ContentDecoder.h"
#include "platform/net/NetworkReplyMapping.h"
#include "platform/net/OneShotBody.h"
#include "platform/net/UrlSessionCore.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtNetwork/QNetworkAccessManager>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// The statuses that decide how a download's answer is taken; any other status means the body is
// not the file.
constexpr int kStatusOk = 200;
constexpr int kStatusPartialContent = 206;
constexpr int kStatusRangeNotSatisfiable = 416;

// Maps each file failure to a UrlError of kUrlErrorDomain that carries the enum's number, so
// CannotMoveFile gives -3005 with "Cannot move file."
UrlError fileError(UrlFileErrorCode code) {
    QString text;
    switch (code) {
        case UrlFileErrorCode::FileDoesNotExist:
            text = QStringLiteral("The file doesn't exist.");
            break;
        case UrlFileErrorCode::CannotCreateFile:
            text = QStringLiteral("Cannot create file.");
            break;
        case UrlFileErrorCode::CannotOpenFile:
            text = QStringLiteral("Cannot open file.");
            break;
        case UrlFileErrorCode::CannotWriteToFile:
            text = QStringLiteral("Cannot write to file.");
            break;
        case UrlFileErrorCode::CannotMoveFile:
            text = QStringLiteral("Cannot move file.");
            break;
    }
    return UrlError(kUrlErrorDomain, static_cast<int>(code), text);
}

// "bytes <first>-<last>/<length or *>": the first byte and the whole length (-1 when unknown).
std::optional<std::pair<qint64, qint64>> parseContentRange(const QByteArray& value) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*bytes\s+(\d+)-(\d+)/(\d+|\*)\s*$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(value));
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    const qint64 first = match.captured(1).toLongLong();
    const qint64 last = match.captured(2).toLongLong();
    const QString length = match.captured(3);
    const qint64 total = length == u"*" ? kTransferSizeUnknown : length.toLongLong();
    // Turns away a reversed range or a last byte past the length, such as "bytes 10-5/20" or
    // "bytes 0-20/20".
    if (last < first || (total != kTransferSizeUnknown && last >= total)) {
        return std::nullopt;
    }
    return std::pair{first, total};
}

// What lets a later request continue this answer safely with If-Range: a strong ETag, else the
// modification date.
QByteArray validatorOf(const UrlResponse& response) {
    const QByteArray etag = response.value("ETag").trimmed();
    // If-Range compares validators strongly, so a weak ETag cannot serve; the fallback may be
    // empty, which leaves the download with nothing to resume by.
    if (!etag.isEmpty() && !etag.startsWith("W/")) {
        return etag;
    }
    return response.value("Last-Modified").trimmed();
}

}  // namespace

BackgroundUrlSessionTask::BackgroundUrlSessionTask(std::uint64_t identifier, Kind kind,
                                                   UrlRequest request, QString uploadFile,
                                                   std::weak_ptr<BackgroundUrlSession> session)
    : identifier_(identifier),
      kind_(kind),
      request_(std::move(request)),
      uploadFile_(std::move(uploadFile)),
      session_(std::move(session)) {}

// Neither timer nor the reply's connections may outlive the task.
BackgroundUrlSessionTask::~BackgroundUrlSessionTask() {
    idleTimeout_.cancel();
    resourceTimeout_.cancel();
    dropReply();
}

QString BackgroundUrlSessionTask::description() const {
    return format(u"<BackgroundUrlSessionTask %lu %@ %@>", identifier_, request_.httpMethod,
                  request_.url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo));
}

void BackgroundUrlSessionTask::resume() {
    // A second resume(), or one after cancel() or completion, does nothing.
    if (state_ != State::Suspended) {
        return;
    }
    auto session = session_.lock();
    // Once a newer session of the identifier owns the tasks, this one stays suspended.
    if (!session || session->detached_) {
        return;
    }
    state_ = State::Running;
    // Set only on the first start, so later ranges and restarts of the task keep counting the
    // resource limit from that moment.
    if (startDate_ == 0) {
        startDate_ = Scheduler::main().now();
    }
    // The table is written before the request goes out.
    session->persist();
    start();
}

void BackgroundUrlSessionTask::cancel() {
    // Cancelling twice, or after completion, adds no second completion.
    if (state_ == State::Completed || state_ == State::Canceling) {
        return;
    }
    // Every reply handler and timer requires Running, so nothing still queued reaches the delegate
    // after this.
    state_ = State::Canceling;
    idleTimeout_.cancel();
    resourceTimeout_.cancel();
    dropReply();
    closeFiles();
    if (auto session = session_.lock()) {
        removeFileSoon(session->partialFilePath(identifier_));
        // Off the table now, so that a relaunch before the completion does not carry it on.
        session->persist();
    }
    // Posted rather than called, so the delegate hears -999 from the run loop and never from
    // inside cancel().
    failLater(UrlError(UrlErrorCode::Cancelled));
}

// --- starting ---

void BackgroundUrlSessionTask::start() {
    auto session = session_.lock();
    if (!session || state_ != State::Running) {
        return;
    }
    // May fail the task at once when the limit is already spent, which is why the state is checked
    // again right after.
    armResourceTimeout();
    if (state_ != State::Running) {
        return;
    }
    if (const auto unusable = detail::unusableUrl(request_.url)) {
        failLater(UrlError(*unusable));
        return;
    }
    // start() runs again for each range and each restart, so everything learned from the previous
    // answer is cleared.
    response_ = UrlResponse();
    answerHandled_ = false;
    bodyIsFile_ = false;
    decoder_.reset();
    encodedBytesReceived_ = 0;
    QNetworkRequest request = detail::makeNetworkRequest(request_);
    if (kind_ == Kind::Upload) {
        if (!startUpload(request)) {
            return;
        }
    } else {
        startDownload(request);
    }
    // A fresh receiver per request carries only this reply's connections.
    receiver_ = std::make_unique<QObject>();
    QObject* receiver = receiver_.get();
    // Each handler may end the task or the whole session: the task is held through the call, and
    // the scope defers deleting the transport until the reply's own signal has returned.
    QObject::connect(reply_, &QNetworkReply::metaDataChanged, receiver, [this] {
        detail::DeliveryScope scope;
        auto self = shared_from_this();
        onMetaData();
    });
    QObject::connect(reply_, &QIODevice::readyRead, receiver, [this] {
        detail::DeliveryScope scope;
        auto self = shared_from_this();
        onReadyRead();
    });
    QObject::connect(reply_, &QNetworkReply::uploadProgress, receiver,
                     [this](qint64 sent, qint64 total) {
                         detail::DeliveryScope scope;
                         auto self = shared_from_this();
                         onUploadProgress(sent, total);
                     });
    QObject::connect(reply_, &QNetworkReply::finished, receiver, [this] {
        detail::DeliveryScope scope;
        auto self = shared_from_this();
        onFinished();
    });
    // Armed here, then restarted by every body chunk and every upload progress report.
    restartIdleTimeout();
}

void BackgroundUrlSessionTask::startLater() {
    // Not from within the reply's own signal.
    std::weak_ptr<BackgroundUrlSessionTask> weak = weak_from_this();
    // Holds only a weak reference, so a task that is dropped before the post runs is not started.
    Scheduler::main().post([weak] {
        if (auto task = weak.lock()) {
            task->start();
        }
    });
}

bool BackgroundUrlSessionTask::startUpload(QNetworkRequest& request) {
    auto session = session_.lock();
    auto body = std::make_unique<QFile>(uploadFile_);
    // Checked apart from opening so that a missing file gives -1100 and an unreadable one -3001.
    if (!body->exists()) {
        failLater(fileError(UrlFileErrorCode::FileDoesNotExist));
        return false;
    }
    if (!body->open(QIODevice::ReadOnly)) {
        failLater(fileError(UrlFileErrorCode::CannotOpenFile));
        return false;
    }
    bytesSent_ = 0;
    // The expected size is the file's size when opened, and the progress reports use it in place
    // of the transport's total.
    bytesExpectedToSend_ = body->size();
    // Asked for by us, so that the transport leaves the answer to our decoder, which tells a
    // compressed answer cut short from a whole one.
    if (!request.hasRawHeader("Accept-Encoding")) {
        request.setRawHeader("Accept-Encoding", "gzip");
    }
    // Set only when the caller gave no type of its own.
    if (!request.hasRawHeader("Content-Type")) {
        request.setRawHeader("Content-Type", "application/octet-stream");
    }
    // Streamed from the file as the transport asks for it, and never sent twice by it.
    reply_ = sendOnce(*session->manager_, request, request_.httpMethod,
                      std::make_unique<OneShotBody>(std::move(body)), bytesExpectedToSend_);
    return true;
}

void BackgroundUrlSessionTask::startDownload(QNetworkRequest& request) {
    auto session = session_.lock();
    const QString partialPath = session->partialFilePath(identifier_);
    // Zero when there is no partial file yet.
    const qint64 have = QFileInfo(partialPath).size();
    // Ranges count the bytes of the file as stored, so the answer must not be compressed.
    if (!request.hasRawHeader("Accept-Encoding")) {
        request.setRawHeader("Accept-Encoding", "identity");
    }
    resumeOffset_ = 0;
    // Continues only with bytes on disk, a validator and ranges allowed; with 12 MiB on disk,
    // resumeOffset_ becomes 12582912 and If-Range carries the validator. Otherwise the partial
    // file goes and the file is fetched from byte 0.
    if (!wholeFileOnly_ && have > 0 && !validator_.isEmpty()) {
        resumeOffset_ = have;
        request.setRawHeader("If-Range", validator_);
    } else {
        removeFileSoon(partialPath);
    }
    if (!wholeFileOnly_) {
        // From offset 0 this asks "bytes=0-8388607"; from 12582912 it asks
        // "bytes=12582912-20971519".
        request.setRawHeader("Range", "bytes=" + QByteArray::number(resumeOffset_) + '-' +
                                          QByteArray::number(resumeOffset_ + kDownloadRange - 1));
    }
    // Progress counts the bytes already on disk, so a resumed download does not start again from
    // zero.
    bytesReceived_ = resumeOffset_;
    bytesExpectedToReceive_ = kTransferSizeUnknown;
    reply_ = session->manager_->sendCustomRequest(request, request_.httpMethod, QByteArray());
}

// --- the answer ---

void BackgroundUrlSessionTask::onMetaData() {
    // Runs from metaDataChanged and again from each readyRead, so answerHandled_ limits it to once
    // per request; without a status yet it waits for the next call.
    if (answerHandled_ || !reply_ || state_ != State::Running) {
        return;
    }
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        return;
    }
    answerHandled_ = true;
    response_ = UrlResponse(reply_->url(), status.toInt(), detail::responseHeaders(*reply_));
    // An upload always decodes its answer; a download decodes only when acceptDownloadAnswer()
    // opened the file, and otherwise the body is read and dropped.
    if (kind_ == Kind::Upload || (acceptDownloadAnswer() && bodyIsFile_)) {
        decoder_ = std::make_unique<ContentDecoder>(
            ContentDecoder::encodingFor(response_.value("Content-Encoding")));
    }
}

bool BackgroundUrlSessionTask::acceptDownloadAnswer() {
    auto session = session_.lock();
    const QString partialPath = session->partialFilePath(identifier_);
    const int status = response_.statusCode();
    const bool encoded = ContentDecoder::encodingFor(response_.value("Content-Encoding")) !=
                         ContentDecoder::Encoding::Identity;
    // Writes the table only when the validator actually changes.
    const auto keepValidator = [&] {
        // An encoded body cannot be continued by byte ranges of the file.
        const QByteArray validator = encoded ? QByteArray() : validatorOf(response_);
        if (validator != validator_) {
            validator_ = validator;
            session->persist();
        }
    };
    bool append = false;
    if (!wholeFileOnly_ && status == kStatusPartialContent) {
        const auto range = parseContentRange(response_.value("Content-Range"));
        // A 206 is taken only unencoded and starting at the byte asked for; getting "bytes 0-…"
        // after asking from 12582912 asks again for the whole file.
        if (encoded || !range || range->first != resumeOffset_) {
            return restartWithoutRange();
        }
        // A 206 from byte 0 starts a fresh file, and only that first range sets the validator that
        // later ranges are checked against.
        append = resumeOffset_ > 0;
        bytesExpectedToReceive_ = range->second;
        if (!append) {
            keepValidator();
        }
    } else if (resumeOffset_ > 0 && status == kStatusRangeNotSatisfiable) {
        return restartWithoutRange();
    } else if (status == kStatusOk) {
        // The whole file: the server has no ranges, or the file changed since its first range.
        bytesReceived_ = 0;
        // An encoded body's Content-Length counts compressed bytes, not the file's, so the size is
        // left unknown.
        bytesExpectedToReceive_ =
            encoded ? kTransferSizeUnknown : response_.expectedContentLength();
        keepValidator();
    } else {
        // An error page, or a part of a file that was never asked for: not the file.
        removeFileSoon(partialPath);
        bytesReceived_ = 0;
        return true;
    }
    // The user's file is theirs alone from its first byte.
    const int fd = openOwnerOnly(partialPath, O_WRONLY | (append ? O_APPEND : O_TRUNC));
    partial_ = std::make_unique<QFile>();
    const QIODevice::OpenMode mode =
        QIODevice::WriteOnly | (append ? QIODevice::Append : QIODevice::Truncate);
    if (fd < 0 || !partial_->open(fd, mode, QFileDevice::AutoCloseHandle)) {
        // The descriptor is closed by hand when the QFile did not take it.
        if (fd >= 0) {
            ::close(fd);
        }
        fail(fileError(UrlFileErrorCode::CannotCreateFile));
        return false;
    }
    bodyIsFile_ = true;
    return true;
}

// One retry without ranges, from the run loop; when ranges are already off, the answer is a bad
// server response. Always returns false, so onMetaData() makes no decoder for this reply.
bool BackgroundUrlSessionTask::restartWithoutRange() {
    auto session = session_.lock();
    dropReply();
    removeFileSoon(session->partialFilePath(identifier_));
    if (wholeFileOnly_) {
        fail(UrlError(UrlErrorCode::BadServerResponse));
        return false;
    }
    wholeFileOnly_ = true;
    startLater();
    return false;
}

void BackgroundUrlSessionTask::onReadyRead() {
    if (!reply_ || state_ != State::Running) {
        return;
    }
    restartIdleTimeout();
    // Headers are handled before the first body bytes, whichever signal arrives first.
    onMetaData();
    // Handling the headers may have dropped the reply or ended the task.
    if (!reply_ || state_ != State::Running) {
        return;
    }
    const QByteArray chunk = reply_->readAll();
    // Counted over the wire before decoding, discarded bodies included, for completionFailure().
    encodedBytesReceived_ += chunk.size();
    if (chunk.isEmpty() || !decoder_) {
        return;
    }
    QByteArray decoded;
    // A malformed compressed body ends the task.
    if (!decoder_->feed(chunk, decoded)) {
        fail(UrlError(UrlErrorCode::CannotDecodeRawData));
        return;
    }
    if (decoded.isEmpty()) {
        return;
    }
    if (kind_ == Kind::Download) {
        writeToFile(decoded);
        return;
    }
    auto self = shared_from_this();
    if (auto session = session_.lock()) {
        session->tellDelegate([&](BackgroundUrlSessionDelegate& delegate) {
            delegate.didReceiveData(*session, self, decoded);
        });
    }
}

void BackgroundUrlSessionTask::writeToFile(const QByteArray& decoded) {
    // A short write ends the task with -3003.
    if (partial_->write(decoded) != decoded.size()) {
        fail(fileError(UrlFileErrorCode::CannotWriteToFile));
        return;
    }
    bytesReceived_ += decoded.size();
    auto self = shared_from_this();
    if (auto session = session_.lock()) {
        session->tellDelegate([&](BackgroundUrlSessionDelegate& delegate) {
            // Resumed at 12 MiB, a 64 KiB chunk reports 65536 written and 12648448 in all.
            delegate.didWriteData(*session, self, decoded.size(), bytesReceived_,
                                  bytesExpectedToReceive_);
        });
    }
}

void BackgroundUrlSessionTask::onUploadProgress(qint64 sent, qint64) {
    // Ignores counts that do not grow, such as repeated zeros or reports after a restart; from
    // 1000 to 5000 sent, the delegate hears 4000.
    if (state_ != State::Running || sent <= bytesSent_) {
        return;
    }
    restartIdleTimeout();
    const qint64 delta = sent - bytesSent_;
    bytesSent_ = sent;
    auto self = shared_from_this();
    if (auto session = session_.lock()) {
        session->tellDelegate([&](BackgroundUrlSessionDelegate& delegate) {
            delegate.didSendBodyData(*session, self, delta, bytesSent_, bytesExpectedToSend_);
        });
    }
}

void BackgroundUrlSessionTask::onFinished() {
    if (!reply_ || state_ != State::Running) {
        return;
    }
    auto self = shared_from_this();
    // Drains whatever body remains and handles any unhandled headers before the ending is judged.
    onReadyRead();
    // Copied because onReadyRead() may have cleared reply_.
    QNetworkReply* reply = reply_;
    if (!reply || state_ != State::Running) {
        return;
    }
    std::optional<UrlError> error =
        detail::completionFailure(*reply, answerHandled_ ? &response_ : nullptr,
                                  request_.httpMethod, encodedBytesReceived_, decoder_.get());
    dropReply();
    // Uploads, failures, and downloads whose answer was not the file all end here with the
    // response as it is.
    if (error || kind_ == Kind::Upload || !bodyIsFile_) {
        complete(error);
        return;
    }
    if (!downloadIsWhole()) {
        askForNextRange();
        return;
    }
    finishDownload();
}

bool BackgroundUrlSessionTask::downloadIsWhole() const {
    // A 200, or any answer in whole-file mode, was the entire file.
    if (wholeFileOnly_ || response_.statusCode() != kStatusPartialContent) {
        return true;
    }
    if (bytesExpectedToReceive_ != kTransferSizeUnknown) {
        // With 20 MiB known and 16 MiB held after the second range, another range is needed.
        return bytesReceived_ >= bytesExpectedToReceive_;
    }
    // Of a length the server does not tell, the range that comes short is the last.
    return bytesReceived_ < resumeOffset_ + kDownloadRange;
}

void BackgroundUrlSessionTask::askForNextRange() {
    if (bytesReceived_ <= resumeOffset_) {
        // A range without a byte: asking again would ask for the same forever.
        fail(UrlError(UrlErrorCode::BadServerResponse));
        return;
    }
    // Flushed before closing so that the next startDownload() measures every byte written.
    const bool flushed = partial_->flush();
    closeFiles();
    if (!flushed) {
        fail(fileError(UrlFileErrorCode::CannotWriteToFile));
        return;
    }
    if (validator_.isEmpty()) {
        // Nothing would tell that the next range is of the same file: the whole file, at once.
        wholeFileOnly_ = true;
    }
    // Sent from the run loop, as this runs inside the finished signal.
    startLater();
}

void BackgroundUrlSessionTask::finishDownload() {
    auto session = session_.lock();
    if (!session) {
        return;
    }
    const bool flushed = partial_->flush();
    partial_->close();
    partial_.reset();
    if (!flushed) {
        fail(fileError(UrlFileErrorCode::CannotWriteToFile));
        return;
    }
    const QString location = session->deliveredFilePath(identifier_);
    // QFile::rename does not replace an existing file, so an earlier delivered file at the
    // location is cleared first.
    removeFileSoon(location);
    if (!QFile::rename(session->partialFilePath(identifier_), location)) {
        fail(fileError(UrlFileErrorCode::CannotMoveFile));
        return;
    }
    auto self = shared_from_this();
    // Completed before the session is told, so no handler or timer acts on the task during
    // delivery; the renamed file is not the partial one and survives.
    state_ = State::Completed;
    idleTimeout_.cancel();
    resourceTimeout_.cancel();
    session->taskCompleted(self, location);
}

// --- timeouts ---

void BackgroundUrlSessionTask::restartIdleTimeout() {
    idleTimeout_.cancel();
    // A timeout of zero or less means no idle timeout.
    if (request_.timeoutInterval <= 0) {
        return;
    }
    std::weak_ptr<BackgroundUrlSessionTask> weak = weak_from_this();
    idleTimeout_ = Scheduler::main().after(request_.timeoutInterval, [weak] {
        if (auto task = weak.lock(); task && task->state_ == State::Running) {
            task->fail(UrlError(UrlErrorCode::TimedOut));
        }
    });
}

void BackgroundUrlSessionTask::armResourceTimeout() {
    resourceTimeout_.cancel();
    auto session = session_.lock();
    const TimeInterval limit = session ? session->configuration().timeoutIntervalForResource : 0;
    if (limit <= 0) {
        return;
    }
    // Started at 100 with a limit of 60, at 130 there are 30 left; at 170 the task fails at once.
    const TimeInterval left = startDate_ + limit - Scheduler::main().now();
    if (left <= 0) {
        fail(UrlError(UrlErrorCode::TimedOut));
        return;
    }
    std::weak_ptr<BackgroundUrlSessionTask> weak = weak_from_this();
    resourceTimeout_ = Scheduler::main().after(left, [weak] {
        if (auto task = weak.lock(); task && task->state_ == State::Running) {
            task->fail(UrlError(UrlErrorCode::TimedOut));
        }
    });
}

// --- ending ---

void BackgroundUrlSessionTask::fail(UrlError error) {
    // Ends the task at once, from within the current call.
    complete(std::move(error));
}

void BackgroundUrlSessionTask::failLater(UrlError error) {
    // Cancelled so no timer fires before the posted completion.
    idleTimeout_.cancel();
    resourceTimeout_.cancel();
    // Holds the task until its completion has been delivered.
    auto self = shared_from_this();
    Scheduler::main().post([self, error = std::move(error)] { self->complete(error); });
}

void BackgroundUrlSessionTask::complete(std::optional<UrlError> error) {
    // Only the first ending counts; later calls do nothing.
    if (state_ == State::Completed) {
        return;
    }
    auto self = shared_from_this();
    state_ = State::Completed;
    error_ = std::move(error);
    idleTimeout_.cancel();
    resourceTimeout_.cancel();
    dropReply();
    closeFiles();
    auto session = session_.lock();
    // With the session gone, nobody is told.
    if (!session) {
        return;
    }
    // Only a finished file is handed over; whatever else was received goes.
    removeFileSoon(session->partialFilePath(identifier_));
    session->taskCompleted(self, {});
}

void BackgroundUrlSessionTask::closeFiles() {
    if (partial_) {
        partial_->close();
        partial_.reset();
    }
}

void BackgroundUrlSessionTask::dropReply() {
    detail::abandonReply(reply_, receiver_.get());
}

// Unlike complete(), keeps the partial file and tells no one: the bytes are flushed for the next
// session to resume from, the session link is cut, and Completed stops any handler still queued.
void BackgroundUrlSessionTask::detach() {
    idleTimeout_.cancel();
    resourceTimeout_.cancel();
    dropReply();
    if (partial_) {
        partial_->flush();
    }
    closeFiles();
    session_.reset();
    if (state_ != State::Completed) {
        state_ = State::Completed;
    }
}

}  // namespace platform
