/*
 * Tests the background URL session against an in-process service emulator. Each test builds
 * requests that carry the account's session and cookie headers, starts upload or download tasks,
 * and pumps the main scheduler until the recording delegate sees a completion. It then checks what
 * the delegate was told, what the emulator received and which files the session left in its
 * directory. The fixture's relaunch replaces both the session and the Recorder, so a task
 * reappears afterwards only if the session had written it to its table. Emulator faults, held or
 * cut downloads and scripted answers are arranged before the request they are meant to affect goes
 * out.
 */
#include "platform/foundation/Application.h"
#include "platform/foundation/Paths.h"
#include "platform/net/BackgroundUrlSession.h"
#include "tests/emulator/ServiceEmulator.h"
#include "tests/platform/net/NetTestSupport.h"
#include "tests/support/FileModes.h"
#include "tests/support/TestEnvironment.h"

#include <QtCore/QBuffer>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtGui/QImage>

#include <gtest/gtest.h>

#include <map>

using platform::Application;
using platform::ApplicationState;
using platform::BackgroundUrlSession;
using platform::BackgroundUrlSessionConfiguration;
using platform::BackgroundUrlSessionDelegate;
using platform::BackgroundUrlSessionTask;
using platform::Scheduler;
using platform::UrlError;
using platform::UrlErrorCode;
using platform::UrlFileErrorCode;
using platform::UrlRequest;
using zvemu::Fault;
using zvemu::ServiceEmulator;

namespace {

// Names the session's table: relaunches with this identifier reach the same tasks, while another
// identifier gets a table of its own, as the table test shows.
const QString kIdentifier = QStringLiteral("Zelvo");

// Distinct bytes everywhere, so that a piece in the wrong place shows.
QByteArray patternBytes(qsizetype size) {
    QByteArray bytes;
    bytes.reserve(size);
    // A fixed nonzero starting state: a xorshift state of zero would stay zero forever, and the
    // fixed start makes two calls of the same size return equal bytes, which tests rely on when
    // they compare a handed-over file to a fresh patternBytes(70000).
    quint32 state = 2463534242u;
    while (bytes.size() < size) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Only the low byte of each step is kept, one byte per step until `size` is reached.
        bytes.append(static_cast<char>(state & 0xff));
    }
    return bytes;
}

// The size of each range the session asks for; tests derive file sizes and expected Range headers
// from it.
constexpr qint64 kRange = BackgroundUrlSessionTask::kDownloadRange;

// The Range header of a download's range from `first`.
QByteArray rangeFrom(qint64 first) {
    // The end is inclusive: with first = 0 the header is "bytes=0-" followed by kRange - 1, so
    // ranges from 0, kRange and 2 * kRange follow one another without overlap or gap.
    return "bytes=" + QByteArray::number(first) + '-' + QByteArray::number(first + kRange - 1);
}

// The last progress of a transfer of `size` bytes that announced its size.
std::pair<qint64, qint64> whole(qint64 size) {
    // Upload and download progress both end at (size, size) when the expected size was known, so
    // one helper serves both.
    return {size, size};
}

// Returns false once kNetworkWaitMs passes without the condition holding, so that
// ASSERT_TRUE(waitUntil(...)) fails the test instead of hanging it.
bool waitUntil(const std::function<bool()>& condition) {
    return Scheduler::main().runUntil(condition, nettest::kNetworkWaitMs);
}

// One per task identifier, created empty by the first delegate call for that task through the
// map's operator[].
struct TaskLog {
    // (total so far, total expected) of each progress call.
    std::vector<std::pair<qint64, qint64>> progress;
    // The answer body of an upload, appended chunk by chunk in arrival order.
    QByteArray answer;
    // Left unset when no file was handed over, and also when moving or reading it failed, so tests
    // see a missing file in either case.
    std::optional<QByteArray> file;
    // Counted rather than flagged, so tests can check that a task completes exactly once even
    // after repeated cancels or late events.
    int completions = 0;
    std::optional<UrlError> error;
    // The response status at completion; the failure cases expect 0 where no answer arrived at
    // all.
    int status = 0;
    // The permission bits of the file as the session handed it over.
    mode_t fileMode = 0;
};

// Keeps what the session tells, by task; a handed-over download is moved out, as it must be.
class Recorder : public BackgroundUrlSessionDelegate {
public:
    // keepDir is where each handed-over download is moved, under its task identifier.
    explicit Recorder(QString keepDir) : keepDir_(std::move(keepDir)) {}

    // Upload send progress and download write progress go into the same vector, so the same
    // monotonicity and final-value checks apply to both kinds of task.
    void didSendBodyData(BackgroundUrlSession&, const TaskPtr& task, qint64, qint64 total,
                         qint64 expected) override {
        logs[task->taskIdentifier()].progress.emplace_back(total, expected);
    }
    void didReceiveData(BackgroundUrlSession&, const TaskPtr& task,
                        const QByteArray& data) override {
        logs[task->taskIdentifier()].answer += data;
    }
    void didWriteData(BackgroundUrlSession&, const TaskPtr& task, qint64, qint64 total,
                      qint64 expected) override {
        logs[task->taskIdentifier()].progress.emplace_back(total, expected);
        // Runs synchronously inside the delegate call, so a test can change the emulator's answers
        // before the session sends its next range request.
        if (onWrite) {
            onWrite(total);
        }
    }
    void didFinishDownloading(BackgroundUrlSession&, const TaskPtr& task,
                              const QString& location) override {
        // One event list across all tasks, so tests can check the order of handovers, completions
        // and the session's final call.
        events << QStringLiteral("file");
        // Read before the move, so it is the mode of the file exactly as the session handed it
        // over.
        logs[task->taskIdentifier()].fileMode = zvtest::fileMode(location);
        // For example, task 7 is kept as keepDir_ + "/7".
        const QString kept = keepDir_ + u'/' + QString::number(task->taskIdentifier());
        // QFile::rename fails when the destination already exists, so any earlier file under this
        // name is removed first.
        QFile::remove(kept);
        // If the rename fails, `file` stays unset and the test reports the download as never
        // handed over.
        if (QFile::rename(location, kept)) {
            QFile file(kept);
            if (file.open(QIODevice::ReadOnly)) {
                logs[task->taskIdentifier()].file = file.readAll();
            }
        }
    }
    void didComplete(BackgroundUrlSession&, const TaskPtr& task,
                     const std::optional<UrlError>& error) override {
        events << QStringLiteral("complete");
        // The error and status of a later call would overwrite the earlier ones; `completions` is
        // what reveals a second call.
        TaskLog& log = logs[task->taskIdentifier()];
        ++log.completions;
        log.error = error;
        // Read from the task at completion time, so for ranged downloads it is the status of the
        // last request.
        log.status = task->response().statusCode();
    }
    // Lets a test hand the application's completion back at the moment the session says its events
    // are done.
    void didFinishEventsForBackgroundUrlSession(BackgroundUrlSession&) override {
        events << QStringLiteral("events finished");
        if (onEventsFinished) {
            onEventsFinished();
        }
    }

    // Uses find instead of operator[], so asking about a task never creates a log for it; true
    // only after at least one didComplete.
    bool completed(std::uint64_t task) const {
        auto it = logs.find(task);
        return it != logs.end() && it->second.completions > 0;
    }
    // The total from the last progress call, or 0 when none came; for example, a download cut
    // after 100000 bytes reports 100000 until it continues.
    qint64 written(std::uint64_t task) const {
        auto it = logs.find(task);
        return it == logs.end() || it->second.progress.empty() ? 0
                                                               : it->second.progress.back().first;
    }

    // Keyed by task identifier; tests index with operator[], which adds an empty log for a task
    // that was never reported, so count() is used where presence matters.
    std::map<std::uint64_t, TaskLog> logs;
    QStringList events;
    std::function<void()> onEventsFinished;
    // Told of each download's bytes so far, as they are written.
    std::function<void(qint64)> onWrite;

private:
    QString keepDir_;
};

// Takes the background events the session announces, as the application's delegate does.
class EventsAppDelegate : public platform::ApplicationDelegate {
public:
    // Holds the Recorder's event list by reference, so the application's call and the session's
    // calls land in one ordered list; that list must outlive this delegate.
    explicit EventsAppDelegate(QStringList& events) : events_(events) {}
    void applicationHandleEventsForBackgroundURLSession(const QString& identifier,
                                                        std::function<void()> completion) override {
        events_ << QStringLiteral("application: ") + identifier;
        // Stored, not called: the test calls it from onEventsFinished, and it may be called only
        // once.
        this->completion = std::move(completion);
    }
    std::function<void()> completion;

private:
    QStringList& events_;
};

}  // namespace

// Gives each test a running emulator, one account with its credentials, and a session created by
// relaunch.
class BackgroundUrlSessionTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(emulator.start());
        const zvemu::Account account = emulator.addAccount("ann@example.com", "secret");
        // The token goes into each request's cookie and the ticket into each upload's query.
        credentials = emulator.issueCredentials(account.accountId);
        accountId = account.accountId;
        relaunch();
    }

    // What the process ending and starting again does to the session.
    void relaunch(BackgroundUrlSessionConfiguration configuration = {kIdentifier, {}, 0}) {
        // The old session is dropped before the new one is created for the same identifier. An
        // ASSERT here ends only relaunch, not the calling test.
        session.reset();
        // A fresh Recorder in its own directory, so logs and events from before the relaunch are
        // not mixed with what the new session reports.
        recorder = std::make_shared<Recorder>(zvtest::makeTempDir(QStringLiteral("kept")));
        session = BackgroundUrlSession::create(configuration, recorder);
        ASSERT_TRUE(session);
    }

    // The three headers are checked on arrival at the emulator and again on tasks restored from
    // the table after a relaunch.
    UrlRequest downloadRequest(const QString& url, const QString& localPath) const {
        UrlRequest request;
        request.url = QUrl(url);
        request.headers.append("Local-URL", localPath.toUtf8());
        request.headers.append("Session-ID", accountId.toLatin1());
        request.headers.append("Cookie", "token_id=" + credentials.token.toLatin1());
        return request;
    }

    // A null ticket means the account's own ticket; any non-null one, such as "nope", replaces it.
    // With the default path the URL is the base URL, then "api/file/upload?ticket=", then the
    // ticket.
    UrlRequest uploadRequest(const QString& localUrl, const QString& path = "api/file/upload",
                             const QString& ticket = {}) const {
        UrlRequest request;
        request.url = QUrl(emulator.baseUrl() + path +
                           "?ticket=" + (ticket.isNull() ? credentials.ticket : ticket));
        request.httpMethod = "PUT";
        request.headers.append("Session-ID", accountId.toLatin1());
        request.headers.append("Cookie", "token_id=" + credentials.token.toLatin1());
        // The emulator stores the upload under this file name, which the upload test checks.
        request.headers.append("Content-Disposition", "attachment; filename=\"photo 1.png\"");
        request.headers.append("Local-URL", localUrl.toUtf8());
        return request;
    }

    // EXPECT rather than ASSERT, so the path is still returned when opening fails; the write's
    // result is not checked.
    QString writeFile(const QString& name, const QByteArray& bytes) {
        const QString path = zvtest::makeTempDir(QStringLiteral("files")) + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    std::shared_ptr<BackgroundUrlSessionTask> startDownload(const QString& url,
                                                            const QString& localPath = "a/b.bin") {
        // Tasks start suspended, as the upload test checks, so resume is what sends the first
        // request.
        auto task = session->downloadTask(downloadRequest(url, localPath));
        task->resume();
        return task;
    }

    bool waitForCompletion(std::uint64_t task) {
        return waitUntil([&] { return recorder->completed(task); });
    }

    // Files the session keeps beside its table.
    QStringList leftovers() const {
        // Files beside the table are partial downloads; any left after a task has ended mean it
        // was not cleaned up.
        QStringList files = QDir(session->directory()).entryList(QDir::Files);
        files.removeAll(QStringLiteral("tasks.json"));
        return files;
    }

    ServiceEmulator emulator;
    zvemu::Credentials credentials;
    QString accountId;
    std::shared_ptr<Recorder> recorder;
    std::shared_ptr<BackgroundUrlSession> session;
};

TEST_F(BackgroundUrlSessionTest, UploadSendsTheFileWithItsHeadersAndDeliversProgressAndAnswer) {
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // Encodes the same 40 by 30 picture in the given format.
    const auto encoded = [&picture](const char* format) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        picture.save(&buffer, format);
        return bytes;
    };
    const QByteArray png = encoded("PNG");
    const QByteArray jpeg = encoded("JPEG");
    ASSERT_FALSE(png.isEmpty());
    ASSERT_FALSE(jpeg.isEmpty());
    // QJsonObject's operator[] yields an undefined value for a missing key, so comparing with this
    // checks that width and height are absent from the answer.
    const QJsonValue kAbsent(QJsonValue::Undefined);
    struct Case {
        QString target;
        QByteArray bytes;
        QJsonValue width;
        QJsonValue height;
    };
    // A 3 MiB raw file with no dimensions, a PNG avatar and a JPEG file, both of which the service
    // describes as 40 by 30.
    for (const Case& c : {Case{"file/upload", patternBytes(3 * 1024 * 1024), kAbsent, kAbsent},
                          Case{"avatar/upload", png, 40, 30}, Case{"file/upload", jpeg, 40, 30}}) {
        SCOPED_TRACE(c.target.toStdString());
        const QString path = writeFile(QStringLiteral("photo 1.png"), c.bytes);
        auto task = session->uploadTask(uploadRequest("file://" + path, "api/" + c.target), path);
        ASSERT_TRUE(task);
        // A new task stays suspended until resume.
        EXPECT_EQ(task->state(), BackgroundUrlSessionTask::State::Suspended);
        task->resume();
        ASSERT_TRUE(waitForCompletion(task->taskIdentifier()));

        const TaskLog& log = recorder->logs[task->taskIdentifier()];
        EXPECT_FALSE(log.error);
        EXPECT_EQ(log.status, 200);
        ASSERT_FALSE(log.progress.empty());
        // Progress totals rise strictly from call to call; no call repeats a total or goes back.
        for (std::size_t i = 1; i < log.progress.size(); ++i) {
            EXPECT_GT(log.progress[i].first, log.progress[i - 1].first);
        }
        EXPECT_EQ(log.progress.back(), whole(c.bytes.size()));

        const QJsonObject answer = QJsonDocument::fromJson(log.answer).object();
        // The service describes the upload as the first entry of "files"; its upload_url is the
        // key under which the emulator stored it.
        const QJsonObject described = answer["files"].toArray().at(0).toObject();
        const auto stored = emulator.storedFile(described["upload_url"].toString());
        ASSERT_TRUE(stored);
        EXPECT_TRUE(described["upload_url"].toString().startsWith("zelvo-upload:"));
        EXPECT_EQ(stored->data, c.bytes);
        EXPECT_EQ(stored->name, QStringLiteral("photo 1.png"));
        EXPECT_EQ(stored->accountId, accountId);
        // The service's digest is compared as lowercase hex of the bytes that were sent.
        EXPECT_EQ(described["file_sha256"].toString(),
                  QCryptographicHash::hash(c.bytes, QCryptographicHash::Sha256).toHex());
        EXPECT_EQ(described["width"], c.width);
        EXPECT_EQ(described["height"], c.height);

        const auto received = emulator.lastRequest(c.target);
        ASSERT_TRUE(received);
        EXPECT_EQ(received->httpMethod, QStringLiteral("PUT"));
        // Problems are whatever the emulator found wrong in the request as it received it.
        EXPECT_TRUE(received->problems.isEmpty()) << received->problems.join("; ").toStdString();
        EXPECT_EQ(received->header("Local-URL"), ("file://" + path).toUtf8());
        EXPECT_EQ(received->header("Session-ID"), accountId.toLatin1());
        EXPECT_EQ(received->cookie(u"token_id"), credentials.token);

        // A completed task is taken off the table and ends in the Completed state.
        EXPECT_TRUE(session->getAllTasks().empty());
        EXPECT_EQ(task->state(), BackgroundUrlSessionTask::State::Completed);
        // Failures log the task; its ticket must not go with it.
        EXPECT_FALSE(task->description().contains(credentials.ticket));
    }
}

TEST_F(BackgroundUrlSessionTest, UploadFailuresReachTheDelegate) {
    const QString path = writeFile(QStringLiteral("photo.png"), patternBytes(4096));
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString file;
        QString ticket;
        int status;
        int errorCode;
        // Copies of the upload that reach the service.
        int sent = 1;
    };
    // errorCode 0 means no transport error; status 0 means no answer was received.
    const std::vector<Case> cases = {
        {"too large",
         [&] { emulator.injectFault("file/upload", Fault::withStatus(413, "file_too_large")); },
         path, QString(), 413, 0},
        {"unknown ticket", [] {}, path, QStringLiteral("nope"), 401, 0},
        {"no file", [] {}, path + ".gone", QString(), 0,
         static_cast<int>(UrlFileErrorCode::FileDoesNotExist), 0},
        {"cut connection", [&] { emulator.injectFault("file/upload", Fault::dropConnection()); },
         path, QString(), 200, static_cast<int>(UrlErrorCode::NetworkConnectionLost)},
        // The transport would send the whole file again behind our back.
        {"closed before any answer",
         [&] { emulator.injectFault("file/upload", Fault::closeBeforeAnswer()); }, path, QString(),
         0, static_cast<int>(UrlErrorCode::NetworkConnectionLost)},
        {"cut error answer",
         [&] {
             // A long error body, so that the dropped connection cuts it while it is still
             // arriving.
             zvemu::Reply failure = zvemu::Reply::error(500, "internal_error");
             failure.json["detail"] = QString(4000, u'x');
             emulator.scriptAnswer("file/upload", failure);
             emulator.injectFault("file/upload", Fault::dropConnection());
         },
         path, QString(), 500, static_cast<int>(UrlErrorCode::NetworkConnectionLost)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        // Request counts accumulate across cases, so each case compares against its own starting
        // count.
        const int before = emulator.requestCount("file/upload");
        auto task = session->uploadTask(
            uploadRequest("file://" + path, "api/file/upload", c.ticket), c.file);
        task->resume();
        ASSERT_TRUE(waitForCompletion(task->taskIdentifier()));
        const TaskLog& log = recorder->logs[task->taskIdentifier()];
        EXPECT_EQ(log.completions, 1);
        EXPECT_EQ(emulator.requestCount("file/upload"), before + c.sent);
        // Completion without an error counts as code 0, matching the cases that expect none.
        EXPECT_EQ(log.error ? log.error->code() : 0, c.errorCode);
        EXPECT_EQ(log.status, c.status);
        // Only for service errors without a transport error; in the cut cases the body may be
        // incomplete.
        if (c.status >= 400 && c.errorCode == 0) {
            // The service's error answer still comes through, for the caller to read.
            EXPECT_TRUE(QJsonDocument::fromJson(log.answer).object().contains("error_id"));
        }
    }
    // Every case ended one way or another, and none of them stays on the table.
    EXPECT_TRUE(session->getAllTasks().empty());
}

TEST_F(BackgroundUrlSessionTest, DownloadHandsOverTheFileWithProgress) {
    const QByteArray bytes = patternBytes(1024 * 1024 + 17);
    const QString url = emulator.storeFile(QStringLiteral("report.pdf"), bytes);
    auto task = startDownload(url, QStringLiteral("files/report.pdf"));
    ASSERT_TRUE(waitForCompletion(task->taskIdentifier()));

    const TaskLog& log = recorder->logs[task->taskIdentifier()];
    EXPECT_FALSE(log.error);
    // Asked for as a range, which holds the whole file.
    EXPECT_EQ(log.status, 206);
    ASSERT_TRUE(log.file);
    EXPECT_EQ(*log.file, bytes);
    // The file is handed over before the completion, exactly once, and nothing else is reported.
    EXPECT_EQ(recorder->events, QStringList({"file", "complete"}));
    ASSERT_FALSE(log.progress.empty());
    for (std::size_t i = 1; i < log.progress.size(); ++i) {
        EXPECT_GT(log.progress[i].first, log.progress[i - 1].first);
    }
    EXPECT_EQ(log.progress.back(), whole(bytes.size()));
    // Equals the file's size, which holds only if each byte was counted exactly once.
    EXPECT_EQ(task->countOfBytesReceived(), bytes.size());

    const auto received = emulator.lastRequest(QUrl(url).path());
    ASSERT_TRUE(received);
    EXPECT_EQ(received->header("Local-URL"), "files/report.pdf");
    EXPECT_EQ(received->header("Session-ID"), accountId.toLatin1());
    EXPECT_EQ(received->cookie(u"token_id"), credentials.token);
    // The first request asks for a range from 0 with no If-Range, because the session has no
    // validator yet.
    EXPECT_EQ(received->header("Range"), rangeFrom(0));
    EXPECT_TRUE(received->header("If-Range").isNull());
    // One request is enough because the file fits within a single range.
    EXPECT_EQ(emulator.requests(QUrl(url).path()).size(), 1);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
}

TEST_F(BackgroundUrlSessionTest, AnAnswerThatIsNotTheFileIsNeverHandedOver) {
    const QString url = emulator.storeFile(QStringLiteral("a.bin"), patternBytes(50000));
    struct Case {
        const char* name;
        std::function<QString()> arrange;
        int status;
        int errorCode;
    };
    // Each case gives a URL whose answer is an error or a body cut short; none may become a file.
    const std::vector<Case> cases = {
        {"unknown file", [&] { return emulator.baseUrl() + "files/missing/a.bin"; }, 404, 0},
        {"service unavailable",
         [&] {
             emulator.injectFault(QUrl(url).path(), Fault::withStatus(503));
             return url;
         },
         503, 0},
        {"cut mid-body",
         [&] {
             emulator.injectFault(QUrl(url).path(), Fault::dropConnection());
             return url;
         },
         206, static_cast<int>(UrlErrorCode::NetworkConnectionLost)},
        {"cut after a few bytes",
         [&] {
             // Cut after 1000 bytes without being held, so the loss reaches the session at once.
             emulator.cutDownload(url, 1000);
             return url;
         },
         206, static_cast<int>(UrlErrorCode::NetworkConnectionLost)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared each case, so only this case's events are compared.
        recorder->events.clear();
        auto task = startDownload(c.arrange());
        ASSERT_TRUE(waitForCompletion(task->taskIdentifier()));
        const TaskLog& log = recorder->logs[task->taskIdentifier()];
        // Only the completion: the handover event must not come for a failed answer.
        EXPECT_EQ(recorder->events, QStringList({"complete"}));
        EXPECT_FALSE(log.file);
        EXPECT_EQ(log.status, c.status);
        EXPECT_EQ(log.error ? log.error->code() : 0, c.errorCode);
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
    }
}

TEST_F(BackgroundUrlSessionTest, AnEncodedAnswerIsStoredDecoded) {
    // Hex text, twice as long as the pattern, which compresses and can be compared after decoding.
    const QByteArray bytes = patternBytes(20000).toHex();
    // Stored only to obtain a URL; the scripted answer replaces its body.
    const QString url = emulator.storeFile(QStringLiteral("a.txt"), "unused");
    emulator.scriptAnswer(QUrl(url).path(), zvemu::Reply::raw(200, bytes, "text/plain"));
    // The emulator compresses even when asked for identity, so the session has to decode.
    emulator.setCompression(ServiceEmulator::Compression::Always);
    auto task = startDownload(url);
    ASSERT_TRUE(waitForCompletion(task->taskIdentifier()));
    const TaskLog& log = recorder->logs[task->taskIdentifier()];
    EXPECT_EQ(emulator.lastRequest(QUrl(url).path())->header("Accept-Encoding"), "identity");
    ASSERT_TRUE(log.file);
    EXPECT_EQ(*log.file, bytes);
    // The size of a decoded body is not known ahead.
    EXPECT_EQ(log.progress.back().second, platform::kTransferSizeUnknown);
}

TEST_F(BackgroundUrlSessionTest, DownloadCutByARelaunchContinuesWhereItStopped) {
    const QByteArray bytes = patternBytes(300000);
    constexpr qint64 kCut = 100000;
    struct Case {
        const char* name;
        bool serverHasRanges;
        int secondStatus;
        qint64 secondBodySize;
    };
    // With ranges the second request gets 206 and the rest of the file; without ranges it gets 200
    // and the whole file again.
    for (const Case c : {Case{"with ranges", true, 206, 300000 - kCut},
                         Case{"without ranges", false, 200, 300000}}) {
        SCOPED_TRACE(c.name);
        emulator.setRangeRequests(c.serverHasRanges);
        const QString url = emulator.storeFile(QStringLiteral("big.bin"), bytes);
        // The third argument holds the connection after the cut; releaseHeld later lets it go.
        emulator.cutDownload(url, kCut, true);
        const std::uint64_t id = startDownload(url, QStringLiteral("x/big.bin"))->taskIdentifier();
        // Waits until the first 100000 bytes are on disk, so a partial file exists before the
        // relaunch.
        ASSERT_TRUE(waitUntil([&] { return recorder->written(id) == kCut; }));

        // The relaunch comes while the connection is held, and the release follows it, so the
        // first transfer cannot finish before the session is replaced.
        relaunch();
        emulator.releaseHeld();
        // The restored task keeps its identifier, its kind and all its original headers.
        const auto tasks = session->getAllTasks();
        ASSERT_EQ(tasks.size(), 1u);
        const auto& restored = tasks.front();
        EXPECT_EQ(restored->taskIdentifier(), id);
        EXPECT_EQ(restored->kind(), BackgroundUrlSessionTask::Kind::Download);
        EXPECT_EQ(restored->originalRequest().url, QUrl(url));
        EXPECT_EQ(restored->originalRequest().headers.value("Local-URL"), "x/big.bin");
        EXPECT_EQ(restored->originalRequest().headers.value("Session-ID"), accountId.toLatin1());
        EXPECT_EQ(restored->originalRequest().headers.value("Cookie"),
                  "token_id=" + credentials.token.toLatin1());

        ASSERT_TRUE(waitForCompletion(id));
        const TaskLog& log = recorder->logs[id];
        EXPECT_FALSE(log.error);
        EXPECT_EQ(log.status, c.secondStatus);
        ASSERT_TRUE(log.file);
        // Compared with == instead of EXPECT_EQ, so a mismatch does not print hundreds of
        // kilobytes.
        EXPECT_TRUE(*log.file == bytes);
        EXPECT_EQ(log.progress.back(), whole(bytes.size()));
        const auto second = emulator.lastRequest(QUrl(url).path());
        // The carried-on request asks from kCut and carries a validator from the first answer, so
        // a server that honours it sends only the rest.
        EXPECT_EQ(second->header("Range"), rangeFrom(kCut));
        EXPECT_FALSE(second->header("If-Range").isEmpty());
        EXPECT_EQ(second->status, c.secondStatus);
        EXPECT_EQ(restored->countOfBytesReceived(), bytes.size());
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
    }
}

// A file larger than a range is asked for a range at a time, each written before the next is
// asked for, so that what the transport holds stays bounded; each later range must be of the same
// file as the first, else the whole file is taken at once.
TEST_F(BackgroundUrlSessionTest, ALargeDownloadIsAskedForARangeAtATime) {
    // Three ranges: two full ones and a last one of 17 bytes, starting at 2 * kRange.
    const QByteArray bytes = patternBytes(2 * kRange + 17);
    // Twice kRange + 5 bytes once hex-encoded: a different body with a different size, under a new
    // ETag.
    const QByteArray changed = patternBytes(kRange + 5).toHex();
    struct Case {
        const char* name;
        bool serverHasRanges;
        // Arranged once the first range is written, before the next request goes.
        std::function<void(const QString& path)> afterFirstRange;
        QByteArray expectedFile;
        std::vector<QByteArray> expectedRanges;
        int lastStatus;
    };
    // Without ranges, the first answer is a 200 holding the whole file, so no second request
    // follows; when the file changes, the second request's If-Range fails and its 200 answer
    // becomes the file.
    const std::vector<Case> cases = {
        {"ranges", true, nullptr, bytes, {rangeFrom(0), rangeFrom(kRange), rangeFrom(2 * kRange)},
         206},
        {"no ranges", false, nullptr, bytes, {rangeFrom(0)}, 200},
        {"the file changed after its first range", true,
         [&](const QString& path) {
             emulator.scriptAnswer(path, zvemu::Reply::raw(200, changed, "application/octet-stream")
                                             .withHeader("ETag", "\"other\""));
         },
         changed, {rangeFrom(0), rangeFrom(kRange)}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emulator.setRangeRequests(c.serverHasRanges);
        const QString url = emulator.storeFile(QStringLiteral("film.mov"), bytes);
        const QString path = QUrl(url).path();
        // Keeps the change to a single arrangement, even if onWrite reports kRange more than once.
        bool arranged = false;
        recorder->onWrite = [&](qint64 total) {
            // total == kRange marks the first range fully written, before the second request is
            // sent.
            if (c.afterFirstRange && !arranged && total == kRange) {
                arranged = true;
                c.afterFirstRange(path);
            }
        };
        const auto task = startDownload(url);
        ASSERT_TRUE(waitForCompletion(task->taskIdentifier()));
        // Cleared before this iteration's locals, which the lambda captures, go out of scope.
        recorder->onWrite = nullptr;

        const TaskLog& log = recorder->logs[task->taskIdentifier()];
        EXPECT_FALSE(log.error);
        EXPECT_EQ(log.status, c.lastStatus);
        ASSERT_TRUE(log.file);
        EXPECT_TRUE(*log.file == c.expectedFile);
        EXPECT_EQ(log.progress.back(), whole(c.expectedFile.size()));
        const auto requests = emulator.requests(path);
        // One request per expected range; any extra request fails here before the headers are
        // compared.
        ASSERT_EQ(requests.size(), std::ssize(c.expectedRanges));
        for (qsizetype i = 0; i < requests.size(); ++i) {
            EXPECT_EQ(requests[i].header("Range"), c.expectedRanges[i]) << i;
            // Each range after the first only if the file is still the one the first was of.
            EXPECT_EQ(requests[i].header("If-Range").isEmpty(), i == 0) << i;
        }
        EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
    }
}

// A range that says nothing of which file it is of cannot be followed by another: the file is
// then asked for whole.
TEST_F(BackgroundUrlSessionTest, ARangeWithoutAValidatorIsFollowedByTheWholeFile) {
    const QByteArray bytes = patternBytes(kRange + 100);
    const QString url = emulator.storeFile(QStringLiteral("film.mov"), bytes);
    const QString path = QUrl(url).path();
    // A partial answer with a Content-Range but no ETag, so the session cannot tie a later range
    // to it.
    emulator.scriptAnswer(path, zvemu::Reply::raw(206, bytes.left(kRange), "video/quicktime")
                                    .withHeader("Content-Range",
                                                "bytes 0-" + QByteArray::number(kRange - 1) + '/' +
                                                    QByteArray::number(bytes.size())));
    const auto task = startDownload(url);
    ASSERT_TRUE(waitForCompletion(task->taskIdentifier()));
    const TaskLog& log = recorder->logs[task->taskIdentifier()];
    EXPECT_FALSE(log.error);
    ASSERT_TRUE(log.file);
    EXPECT_TRUE(*log.file == bytes);
    const auto requests = emulator.requests(path);
    // The second request is the whole file, without a Range header, answered with 200.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].header("Range"), rangeFrom(0));
    EXPECT_TRUE(requests[1].header("Range").isNull());
    EXPECT_EQ(requests[1].status, 200);
}

// The user's download is theirs alone from its first byte to the file handed over, whatever the
// umask; a partial file that an earlier version left open is closed when the download goes on.
TEST_F(BackgroundUrlSessionTest, DownloadedFilesAreTheUsersAloneWhateverTheUmask) {
    const QByteArray bytes = patternBytes(300000);
    constexpr qint64 kCut = 100000;
    // Both umasks would leave new files readable by others; each must still give 0600.
    for (const mode_t mask : {mode_t{022}, mode_t{002}}) {
        SCOPED_TRACE(mask);
        // Restores the previous umask at the end of each iteration.
        const zvtest::ScopedUmask scopedUmask(mask);
        const QString url = emulator.storeFile(QStringLiteral("big.bin"), bytes);
        emulator.cutDownload(url, kCut, true);
        const std::uint64_t id = startDownload(url)->taskIdentifier();
        ASSERT_TRUE(waitUntil([&] { return recorder->written(id) == kCut; }));
        // The only file beside the table: what has come so far.
        ASSERT_EQ(leftovers().size(), 1);
        const QString partial = session->directory() + u'/' + leftovers().front();
        EXPECT_EQ(zvtest::fileMode(partial), 0600u);

        // Widens the partial file's mode before the relaunch, so the continued download has to
        // narrow it again.
        ASSERT_EQ(::chmod(QFile::encodeName(partial).constData(), 0644), 0);
        relaunch();
        emulator.releaseHeld();
        ASSERT_TRUE(waitForCompletion(id));
        const TaskLog& log = recorder->logs[id];
        // A 206 shows the partial file was continued and not replaced by a new one.
        EXPECT_EQ(emulator.lastRequest(QUrl(url).path())->status, 206) << "continued, not anew";
        ASSERT_TRUE(log.file);
        EXPECT_TRUE(*log.file == bytes);
        EXPECT_EQ(log.fileMode, 0600u);
    }
}

TEST_F(BackgroundUrlSessionTest, AResumptionTheServerCannotHonourStartsOver) {
    const QByteArray bytes = patternBytes(30000);
    constexpr qint64 kCut = 10000;
    struct Case {
        const char* name;
        zvemu::Reply answer;
    };
    // Both answers refuse the requested range, one with a 416 and one with a 206 for bytes 0 to
    // 99.
    const std::vector<Case> cases = {
        {"range not satisfiable", zvemu::Reply::error(416, "range_not_satisfiable")
                                      .withHeader("Content-Range", "bytes */30000")},
        {"another range", zvemu::Reply::raw(206, bytes.left(100), "application/octet-stream")
                              .withHeader("Content-Range", "bytes 0-99/30000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString url = emulator.storeFile(QStringLiteral("big.bin"), bytes);
        const QString path = QUrl(url).path();
        emulator.cutDownload(url, kCut, true);
        const std::uint64_t id = startDownload(url)->taskIdentifier();
        ASSERT_TRUE(waitUntil([&] { return recorder->written(id) == kCut; }));

        relaunch();
        // The carried-on request goes out from the run loop, after this.
        emulator.scriptAnswer(path, c.answer);
        emulator.releaseHeld();
        ASSERT_TRUE(waitForCompletion(id));
        EXPECT_EQ(recorder->logs[id].file, bytes);
        const auto requests = emulator.requests(path);
        // The cut first request, the carried-on one answered by the script, and a third asking for
        // the whole file.
        ASSERT_EQ(requests.size(), 3);
        EXPECT_EQ(requests[1].header("Range"), rangeFrom(kCut));
        // Starting over means no Range header, and the emulator answers it with the whole file.
        EXPECT_TRUE(requests[2].header("Range").isNull());
        EXPECT_EQ(requests[2].status, 200);
    }
}

TEST_F(BackgroundUrlSessionTest, UploadCutByARelaunchStartsOverAndCompletesThen) {
    const QByteArray bytes = patternBytes(200000);
    const QString path = writeFile(QStringLiteral("photo.png"), bytes);
    // Holds the upload at the emulator, so it is still in flight when the relaunch comes.
    emulator.injectFault("file/upload", Fault::delayed(ServiceEmulator::kMaxHold));
    auto first = session->uploadTask(uploadRequest("file://" + path), path);
    first->resume();
    // One held request means the upload reached the service before the relaunch.
    ASSERT_TRUE(waitUntil([&] { return emulator.heldCount() == 1; }));

    relaunch();
    emulator.releaseHeld();
    const auto tasks = session->getAllTasks();
    ASSERT_EQ(tasks.size(), 1u);
    const auto& restored = tasks.front();
    EXPECT_EQ(restored->kind(), BackgroundUrlSessionTask::Kind::Upload);
    EXPECT_EQ(restored->originalRequest().httpMethod, "PUT");
    EXPECT_EQ(restored->originalRequest().url, first->originalRequest().url);
    EXPECT_EQ(restored->originalRequest().headers.fields(),
              first->originalRequest().headers.fields());
    // The table keeps the local file's path, so the restored upload can send it again.
    EXPECT_EQ(restored->uploadFilePath(), path);

    ASSERT_TRUE(waitForCompletion(restored->taskIdentifier()));
    const TaskLog& log = recorder->logs[restored->taskIdentifier()];
    EXPECT_EQ(log.status, 200);
    EXPECT_EQ(log.progress.back().first, bytes.size());
    const QString reference = QJsonDocument::fromJson(log.answer)
                                  .object()["files"]
                                  .toArray()
                                  .at(0)["upload_url"]
                                  .toString();
    // The whole file arrived in the restarted upload, not only what followed the cut.
    EXPECT_EQ(emulator.storedFile(reference)->data, bytes);
    // The held first attempt plus one full restart.
    EXPECT_EQ(emulator.requestCount("file/upload"), 2);
    EXPECT_EQ(first->state(), BackgroundUrlSessionTask::State::Completed);
    // The new Recorder has a log under the first task's identifier, so the restored task kept it.
    EXPECT_EQ(recorder->logs.count(first->taskIdentifier()), 1u);
}

TEST_F(BackgroundUrlSessionTest, TableKeepsSuspendedTasksAndNewIdentifiersAcrossRelaunches) {
    // The table's directory is placed inside the application group container.
    relaunch({kIdentifier, QStringLiteral("group.com.zelvo.tests"), 0});
    EXPECT_TRUE(session->directory().startsWith(
        platform::Paths::applicationGroupContainer("group.com.zelvo.tests")));
    const QString url = emulator.storeFile(QStringLiteral("a.bin"), patternBytes(1000));
    // Never resumed, yet the next relaunch finds it: tasks go on the table when they are created.
    auto waiting = session->downloadTask(downloadRequest(url, QStringLiteral("a.bin")));
    // The table names the user's files and where they come from: the user's alone.
    EXPECT_EQ(zvtest::fileMode(session->directory()), 0700u);
    EXPECT_EQ(zvtest::fileMode(session->directory() + QStringLiteral("/tasks.json")), 0600u);

    relaunch({kIdentifier, QStringLiteral("group.com.zelvo.tests"), 0});
    auto tasks = session->getAllTasks();
    ASSERT_EQ(tasks.size(), 1u);
    EXPECT_EQ(tasks[0]->state(), BackgroundUrlSessionTask::State::Suspended);
    // Running pending work sends nothing: a restored suspended task stays suspended until resumed.
    Scheduler::main().runPending();
    EXPECT_EQ(emulator.requestCount(QUrl(url).path()), 0);
    auto next = session->downloadTask(downloadRequest(url, QStringLiteral("b.bin")));
    // Identifiers keep growing across relaunches, so a new task never reuses a restored one's
    // number.
    EXPECT_GT(next->taskIdentifier(), waiting->taskIdentifier());

    tasks[0]->resume();
    ASSERT_TRUE(waitForCompletion(tasks[0]->taskIdentifier()));
    EXPECT_TRUE(recorder->logs[tasks[0]->taskIdentifier()].file);

    // Another identifier has a table of its own.
    relaunch({QStringLiteral("Other"), QStringLiteral("group.com.zelvo.tests"), 0});
    EXPECT_TRUE(session->getAllTasks().empty());
}

TEST_F(BackgroundUrlSessionTest, AnUnreadableTableStartsEmpty) {
    const QString table = session->directory() + "/tasks.json";
    // Dropped first, so the broken table is read by the session that relaunch creates.
    session.reset();
    // Cut-off JSON, an array instead of an object, and an upload entry with only an id, kind and
    // url.
    for (const QByteArray& contents :
         {QByteArray("{\"version\": 1, \"tasks\": [{\"id\":"), QByteArray("[1, 2]"),
          QByteArray("{\"version\": 1, \"tasks\": [{\"id\": 1, "
                     "\"kind\": \"upload\", \"url\": \"x\"}]}")}) {
        SCOPED_TRACE(contents.toStdString());
        QFile file(table);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        file.close();
        relaunch();
        // The session starts with an empty table and still works, as the download after it shows.
        EXPECT_TRUE(session->getAllTasks().empty());
        const QString url = emulator.storeFile(QStringLiteral("a.bin"), "abc");
        auto task = startDownload(url);
        ASSERT_TRUE(waitForCompletion(task->taskIdentifier()));
        EXPECT_EQ(recorder->logs[task->taskIdentifier()].file, QByteArray("abc"));
    }
}

TEST_F(BackgroundUrlSessionTest, CancelEndsOnceWithoutAFileAndIsNotCarriedOn) {
    const QString url = emulator.storeFile(QStringLiteral("a.bin"), patternBytes(100000));
    // Held after 40000 bytes, so the task is still running when it is cancelled.
    emulator.cutDownload(url, 40000, true);
    auto running = startDownload(url);
    ASSERT_TRUE(waitUntil([&] { return recorder->written(running->taskIdentifier()) == 40000; }));
    auto suspended = session->downloadTask(downloadRequest(url, QStringLiteral("c.bin")));

    // The running task is cancelled twice and the suspended one once; each must still complete
    // only once.
    running->cancel();
    suspended->cancel();
    running->cancel();
    // Canceling right after the call: the completion comes later, from the run loop.
    EXPECT_EQ(running->state(), BackgroundUrlSessionTask::State::Canceling);
    ASSERT_TRUE(waitUntil([&] {
        return recorder->completed(running->taskIdentifier()) &&
               recorder->completed(suspended->taskIdentifier());
    }));
    // Released only after both completions, then pending work is run, so any late event from the
    // cut transfer would show up as a second completion.
    emulator.releaseHeld();
    Scheduler::main().runPending();
    for (const auto& task : {running, suspended}) {
        const TaskLog& log = recorder->logs[task->taskIdentifier()];
        EXPECT_EQ(log.completions, 1);
        ASSERT_TRUE(log.error);
        EXPECT_TRUE(log.error->isCancel());
        EXPECT_FALSE(log.file);
    }
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(", ").toStdString();
    // Cancelled tasks are gone from the table, so nothing comes back after a relaunch.
    relaunch();
    EXPECT_TRUE(session->getAllTasks().empty());
}

TEST_F(BackgroundUrlSessionTest, CancelBeforeADelayedCompletionTakesTheTaskOffTheTable) {
    const QString url = emulator.storeFile(QStringLiteral("a.bin"), patternBytes(1000));
    auto task = startDownload(url);
    task->cancel();
    // The process ends before the cancellation was delivered.
    relaunch();
    // Any delivery left over from the old session would run here.
    Scheduler::main().runPending();
    EXPECT_TRUE(session->getAllTasks().empty());
    // The new Recorder heard nothing, not even the cancellation, which the old session never
    // delivered.
    EXPECT_TRUE(recorder->logs.empty());
}

TEST_F(BackgroundUrlSessionTest, TimeoutsFollowTheVirtualClock) {
    struct Case {
        const char* name;
        double requestTimeout;
        double resourceTimeout;
        double advance;
        bool timesOut;
    };
    // An idle timeout of 120 seconds after 121, a resource timeout of 60 after 61, and 59 seconds,
    // which is before either.
    for (const Case c : {Case{"idle", 120, 0, 121, true}, Case{"resource", 0, 60, 61, true},
                         Case{"neither yet", 120, 60, 59, false}}) {
        SCOPED_TRACE(c.name);
        relaunch({kIdentifier, {}, c.resourceTimeout});
        const QString url = emulator.storeFile(QStringLiteral("a.bin"), patternBytes(1000));
        // Holds the request so that no bytes ever arrive and only the clock can end it.
        emulator.injectFault(QUrl(url).path(), Fault::delayed(ServiceEmulator::kMaxHold));
        UrlRequest request = downloadRequest(url, QStringLiteral("a.bin"));
        request.timeoutInterval = c.requestTimeout;
        auto task = session->downloadTask(request);
        task->resume();
        ASSERT_TRUE(waitUntil([&] { return emulator.heldCount() == 1; }));
        // Moves the scheduler's clock forward; a timeout fires during this call, not in real time.
        Scheduler::main().advance(c.advance);
        EXPECT_EQ(recorder->completed(task->taskIdentifier()), c.timesOut);
        if (c.timesOut) {
            EXPECT_TRUE(recorder->logs[task->taskIdentifier()].error->is(UrlErrorCode::TimedOut));
            EXPECT_TRUE(session->getAllTasks().empty());
        } else {
            // Cancels the task that did not time out, so it does not run into the next case.
            task->cancel();
        }
        emulator.releaseHeld();
        // Waits until nothing is held, so the next case's heldCount starts from zero.
        ASSERT_TRUE(waitUntil([&] { return emulator.heldCount() == 0; }));
    }
}

TEST_F(BackgroundUrlSessionTest, EventsInTheBackgroundGoThroughTheApplicationOnce) {
    Application& application = Application::shared();
    const QString url = emulator.storeFile(QStringLiteral("a.bin"), patternBytes(70000));
    // Two held cuts, one for each of the two downloads started next.
    emulator.cutDownload(url, 1000, true);
    emulator.cutDownload(url, 1000, true);
    startDownload(url, QStringLiteral("one.bin"));
    startDownload(url, QStringLiteral("two.bin"));
    ASSERT_TRUE(waitUntil([&] { return emulator.heldCount() == 2; }));

    // In the background state, the relaunched session reports through the application delegate
    // before its own delegate hears anything.
    application.setState(ApplicationState::Background);
    relaunch();
    // Set after the relaunch, because it must share the new Recorder's event list.
    auto appDelegate = std::make_shared<EventsAppDelegate>(recorder->events);
    application.setDelegate(appDelegate);
    // The owner hands the application's completion over when the session says it is done, as
    // the file transfers do.
    int released = 0;
    recorder->onEventsFinished = [&] {
        ++released;
        appDelegate->completion();
    };
    emulator.releaseHeld();
    const auto tasks = session->getAllTasks();
    ASSERT_EQ(tasks.size(), 2u);
    ASSERT_TRUE(waitUntil([&] { return released > 0; }));

    // The application is called first, then each download's file and completion, then a single
    // "events finished".
    EXPECT_EQ(recorder->events, QStringList({"application: Zelvo", "file", "complete", "file",
                                             "complete", "events finished"}));
    EXPECT_EQ(released, 1);
    for (const auto& task : tasks) {
        EXPECT_EQ(recorder->logs[task->taskIdentifier()].file, patternBytes(70000));
    }
    // None of the application's background tasks are still running once the completion has been
    // handed back.
    EXPECT_EQ(application.runningBackgroundTaskCount(), 0u);
}

TEST_F(BackgroundUrlSessionTest, ASecondSessionOfTheIdentifierTakesTheTasksOver) {
    const QString url = emulator.storeFile(QStringLiteral("a.bin"), patternBytes(5000));
    emulator.cutDownload(url, 100, true);
    auto task = startDownload(url);
    ASSERT_TRUE(waitUntil([&] { return recorder->written(task->taskIdentifier()) == 100; }));

    // Both old pointers are kept, so the earlier session is still alive while a second one is
    // created for the same identifier.
    auto earlierRecorder = recorder;
    auto earlier = session;
    recorder = std::make_shared<Recorder>(zvtest::makeTempDir(QStringLiteral("kept2")));
    session = BackgroundUrlSession::create({kIdentifier, {}, 0}, recorder);
    emulator.releaseHeld();
    // The earlier session no longer creates tasks once the second session has taken the identifier
    // over.
    EXPECT_FALSE(earlier->downloadTask(downloadRequest(url, "z")));
    ASSERT_TRUE(waitForCompletion(task->taskIdentifier()));
    EXPECT_EQ(recorder->logs[task->taskIdentifier()].file, patternBytes(5000));
    // The earlier delegate heard nothing: the task completed only through the session that took it
    // over.
    EXPECT_TRUE(earlierRecorder->logs[task->taskIdentifier()].completions == 0);
    // The earlier session is dropped before the relaunch, and the completed task is no longer on
    // the table.
    earlier.reset();
    relaunch();
    EXPECT_TRUE(session->getAllTasks().empty());
}
