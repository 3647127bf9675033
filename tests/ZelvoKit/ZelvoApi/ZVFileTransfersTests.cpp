/*
 * Exercises ZVFileTransfers against a service emulator: uploads sent from a private copy with the
 * account's ticket headers, shared downloads of one path, failures that reach each delegate once,
 * transfers found again after a relaunch, cancels before and after a copy's task exists, and the
 * naming, sanitizing and mode rules for what is written under an account's caches folder. Each
 * test hands TransferRecorder delegates to the transfers and waits on their counts with waitUntil,
 * while the first fixture appends numberInProgress to counts whenever its key is notified. The
 * second fixture drives the same transfers through the ZVApi client, standing a relaunch in by
 * resetting shared state and signing in again from saved credentials.
 */
#include "ZelvoKit/ZelvoApi/account/ZVUserCredentials.h"
#include "ZelvoKit/ZelvoApi/transfers/ZVFileTransfers.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/SharedFileBytes.h"
#include "platform/foundation/SharedState.h"
#include "platform/net/BackgroundUrlSessionTask.h"
#include "platform/net/UrlError.h"
#include "tests/ZelvoKit/ZelvoApi/ApiTestSupport.h"
#include "tests/ZelvoKit/ZelvoApi/TransferTestSupport.h"
#include "tests/support/FileModes.h"
#include "tests/support/TestEnvironment.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <csignal>
#include <map>

#include <sys/resource.h>

namespace zvapitest {
namespace {

using namespace Qt::Literals::StringLiterals;
using platform::BackgroundUrlSessionTask;
using zvemu::Fault;
using zvemu::Reply;
using zvemu::ServiceEmulator;

// Finds again the delegates of transfers that outlived a relaunch, by their key.
class Restorer : public ZVFileTransfersDelegate {
public:
    // Notes each query as "sessionId url" so the relaunch test can check which transfers were
    // asked about, then answers with the recorder stored under that url, or nullopt when the url
    // has no entry.
    std::optional<Delegates> restoreDelegatesByUrl(
        const QString& url, const QString& sessionId,
        const std::shared_ptr<ZVFileTransferTask>&) override {
        asked.append(sessionId + u' ' + url);
        const auto found = delegates.find(url);
        if (found == delegates.end()) {
            return std::nullopt;
        }
        return Delegates{found->second};
    }

    // Keyed by the url the transfers report: the relative local path for a download and the fully
    // encoded file URL for an upload, as the relaunch test fills it.
    std::map<QString, std::shared_ptr<TransferRecorder>> delegates;
    // Sorted before it is compared, so the check does not depend on the order in which the two
    // transfers are restored.
    QStringList asked;
};

class ZVFileTransfersTest : public ApiTest {
protected:
    // Each test starts with one signed-in account and a fresh transfers object. The counting
    // callback reads the transfers member, so tests that replace transfers clear counting first.
    void SetUp() override {
        ApiTest::SetUp();
        session = signIn(u"ann@example.com"_s);
        transfers = ZVFileTransfers::create(QUrl(emulator.baseUrl()), QString());
        counting = transfers->observe(
            QString(ZVFileTransfers::NumberInProgressKey),
            [this](const QString&) { counts.push_back(transfers->numberInProgress()); });
    }

    // Every file written for an account lies below the caches directory in a folder named by the
    // account's session id; the path checks below are built from this.
    QString accountFolder() const {
        return platform::Paths::cachesDirectory() + u'/' + session->sessionId();
    }
    // The folder holding the copies uploads are sent from; most tests check that it is empty once
    // their transfers end.
    QString tempUploads() const { return accountFolder() + u"/TempUploads"_s; }

    std::shared_ptr<RecordingSession> session;
    std::shared_ptr<ZVFileTransfers> transfers;
    platform::Observation counting;
    std::vector<int> counts;
};

TEST_F(ZVFileTransfersTest, UploadPutsACopyWithTicketHeadersAndNameAndReadsTheAnswer) {
    const QByteArray bytes = patternBytes(300000);
    const QString path = writeTestFile(u"picked"_s, u"photo 1.png"_s, bytes);
    const QUrl local = QUrl::fromLocalFile(path);
    auto recorder = std::make_shared<TransferRecorder>();

    // The name given carries quotes and a CR LF pair, which must be escaped or dropped in the
    // header and in the stored name.
    const auto transfer = transfers->uploadWithUrl(QString(ZVFileTransfers::FileUploadPath), local,
                                                   u"say \"cheese\"\r\n.png"_s, session, recorder);
    ASSERT_TRUE(transfer);
    EXPECT_EQ(transfer->url(), local.toString(QUrl::FullyEncoded));
    EXPECT_EQ(transfer->sessionId(), session->sessionId());
    // Sent from a copy: the caller's file may go meanwhile.
    EXPECT_EQ(filesBelow(tempUploads()).size(), 1);
    QFile::remove(path);
    // The caller's file is already gone here, so a successful end shows the task read only its
    // copy.
    ASSERT_TRUE(waitUntil([&] { return recorder->ends() == 1; }));

    const auto request = emulator.lastRequest(u"file/upload"_s);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->httpMethod, u"PUT"_s);
    EXPECT_TRUE(request->problems.isEmpty()) << request->problems.join(u"; "_s).toStdString();
    EXPECT_EQ(request->accountId, session->sessionId()) << "ticket and cookie of the account";
    EXPECT_EQ(request->header("Session-ID"), session->sessionId().toUtf8());
    EXPECT_EQ(request->cookie(u"token_id"), session->credentials()->cookie());
    // The emulator's server library percent-decodes header values as it reads them.
    EXPECT_EQ(QUrl::fromPercentEncoding(request->header("Local-URL")),
              local.toLocalFile().prepend(u"file://"_s));
    // The quotes are backslash-escaped and the CR LF pair removed: say "cheese"\r\n.png arrives as
    // filename="say \"cheese\".png".
    EXPECT_EQ(request->header("Content-Disposition"),
              R"(attachment; filename="say \"cheese\".png")");

    ASSERT_EQ(recorder->uploads.size(), 1);
    EXPECT_TRUE(recorder->failures.empty());
    const auto stored = emulator.storedFile(recorder->uploads.front());
    ASSERT_TRUE(stored);
    // The service keeps the cleaned name as well, not the one with the line break.
    EXPECT_EQ(stored->name, u"say \"cheese\".png"_s);
    EXPECT_TRUE(stored->data == bytes);
    ASSERT_FALSE(recorder->progress.empty());
    // The last progress share reported is the whole file.
    EXPECT_FLOAT_EQ(recorder->progress.back(), 1.0f);
    EXPECT_TRUE(filesBelow(tempUploads()).isEmpty()) << "the copy goes with its task";
    // Only two notifications: the count went to one when the upload started and back to zero when
    // it ended.
    EXPECT_EQ(counts, (std::vector<int>{1, 0}));
}

TEST_F(ZVFileTransfersTest, UploadFailuresReachEveryDelegateOnce) {
    struct Case {
        const char* name;
        Fault fault;
        QString domain;
        int code;  // 0: any
        std::optional<Reply> answer = std::nullopt;
    };
    // Four ways an upload fails: an HTTP status, reported in ZVError's domain with the status as
    // code; an unreadable JSON answer; a dropped connection, in the URL error domain; and a 200
    // with an empty body, reported as LocalTransferFailed.
    const std::vector<Case> cases = {
        {"too large", Fault::withStatus(413), QString(ZVError::Domain), 413},
        {"broken answer", Fault::malformedJson(), QString(ZVError::JsonReadingDomain), 0},
        {"connection lost", Fault::dropConnection(), platform::kUrlErrorDomain, 0},
        // Without the answer there is no reference to send the file by: no success.
        {"answered without a body", Fault::none(), QString(ZVError::Domain),
         ZVError::LocalTransferFailed, Reply::raw(200, {}, "application/json")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fault, and a scripted answer where the case has one, is set on the upload path
        // before this case's upload starts.
        emulator.injectFault(u"file/upload"_s, c.fault);
        if (c.answer) {
            emulator.scriptAnswer(u"file/upload"_s, *c.answer);
        }
        const QUrl local =
            QUrl::fromLocalFile(writeTestFile(u"picked"_s, u"a.jpg"_s, patternBytes(20000)));
        auto first = std::make_shared<TransferRecorder>();
        auto second = std::make_shared<TransferRecorder>();
        const auto transfer = transfers->uploadWithUrl(QString(ZVFileTransfers::FileUploadPath),
                                                       local, u"a.jpg"_s, session, first);
        // Giving the same file again while it is sent returns the running transfer, so both
        // recorders share the one outcome.
        EXPECT_EQ(transfers->uploadWithUrl(QString(ZVFileTransfers::FileUploadPath), local,
                                           u"a.jpg"_s, session, second),
                  transfer);
        ASSERT_TRUE(waitUntil([&] { return first->ends() == 1 && second->ends() == 1; }));
        // Each delegate hears exactly one failure, in the case's domain, and no success.
        for (const auto& recorder : {first, second}) {
            ASSERT_EQ(recorder->failures.size(), 1u);
            EXPECT_TRUE(recorder->uploads.isEmpty());
            EXPECT_EQ(recorder->failures.front().error->domain(), c.domain);
            if (c.code != 0) {
                EXPECT_EQ(recorder->failures.front().error->code(), c.code);
            }
        }
        // After each failure nothing is left counted and the temporary copy is gone, so the next
        // case starts clean.
        EXPECT_EQ(transfers->numberInProgress(), 0);
        EXPECT_TRUE(filesBelow(tempUploads()).isEmpty());
    }

    // The request count is taken first to show that an upload of a missing file sends nothing.
    const int requests = emulator.requestCount(u"file/upload"_s);
    auto recorder = std::make_shared<TransferRecorder>();
    // A source file that does not exist fails the call itself: no transfer is returned and nothing
    // is counted.
    EXPECT_FALSE(transfers->uploadWithUrl(QString(ZVFileTransfers::FileUploadPath),
                                          QUrl::fromLocalFile(zvtest::testRoot() + u"/none.jpg"_s),
                                          u"none.jpg"_s, session, recorder));
    EXPECT_EQ(transfers->numberInProgress(), 0);
    EXPECT_EQ(emulator.requestCount(u"file/upload"_s), requests);
    EXPECT_TRUE(logText().contains(u"UploadWithURL: file not found"_s));
}

TEST_F(ZVFileTransfersTest, DownloadsOfOnePathShareOneRequestAndAFileThereCompletesAtOnce) {
    const QByteArray bytes = patternBytes(200000);
    const QString url = emulator.storeFile(u"picture.png"_s, bytes);
    const QString localPath = u"Previews/f1.png"_s;
    auto first = std::make_shared<TransferRecorder>();
    auto second = std::make_shared<TransferRecorder>();

    // Downloads are matched by url and local path: the second call joins the first transfer, and
    // only one is counted.
    const auto transfer = transfers->downloadWithUrl(url, localPath, session, first);
    ASSERT_TRUE(transfer);
    EXPECT_EQ(transfers->downloadWithUrl(url, localPath, session, second), transfer);
    EXPECT_EQ(transfers->numberInProgress(), 1);
    ASSERT_TRUE(waitUntil([&] { return first->ends() == 1 && second->ends() == 1; }));

    // fileUrlWithLocalUrl resolves the relative local path under the account's folder, here
    // Previews/f1.png below it.
    const QUrl target = transfers->fileUrlWithLocalUrl(localPath, session->sessionId());
    EXPECT_EQ(target.toLocalFile(), accountFolder() + u"/Previews/f1.png"_s);
    for (const auto& recorder : {first, second}) {
        ASSERT_EQ(recorder->downloads.size(), 1u);
        EXPECT_EQ(recorder->downloads.front(), target);
        // Both recorders are told by the same transfer object.
        EXPECT_EQ(recorder->downloadTransfers.front(), transfer.get());
    }
    // Two delegates, one request to the service.
    EXPECT_EQ(emulator.requestCount(QUrl(url).path()), 1);
    EXPECT_TRUE(readTestFile(target.toLocalFile()) == bytes);
    EXPECT_EQ(counts, (std::vector<int>{1, 0}));

    auto third = std::make_shared<TransferRecorder>();
    // Once the target exists, the call starts nothing and returns null, and the delegate is told
    // of the file with a null transfer.
    EXPECT_FALSE(transfers->downloadWithUrl(url, localPath, session, third));
    ASSERT_EQ(third->downloads.size(), 1u) << "heard at once, before the call returns";
    EXPECT_EQ(third->downloads.front(), target);
    EXPECT_EQ(third->downloadTransfers.front(), nullptr);
    EXPECT_EQ(emulator.requestCount(QUrl(url).path()), 1);
    // Still two entries: the count was not touched by the finished call.
    EXPECT_EQ(counts.size(), 2u);
}

// The file that appeared while the download ran stays; the download is dropped, not left behind.
TEST_F(ZVFileTransfersTest, AFinishedDownloadWhoseTargetExistsKeepsTheFileThereAndSucceeds) {
    const QString url = emulator.storeFile(u"picture.png"_s, patternBytes(5000));
    // The download request is held in the emulator, so the target can be written while it runs.
    emulator.injectFault(QUrl(url).path(), Fault::delayed(ServiceEmulator::kMaxHold));
    const QString localPath = u"Previews/f1.png"_s;
    auto recorder = std::make_shared<TransferRecorder>();
    ASSERT_TRUE(transfers->downloadWithUrl(url, localPath, session, recorder));
    ASSERT_TRUE(waitUntil([&] { return emulator.heldCount() == 1; }));
    // A null error means the file was written while the download was still held.
    EXPECT_FALSE(transfers->createDownloadedFileWithLocalName(localPath, session, "there first"));

    emulator.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return recorder->ends() == 1; }));
    const QUrl target = transfers->fileUrlWithLocalUrl(localPath, session->sessionId());
    ASSERT_EQ(recorder->downloads.size(), 1u);
    EXPECT_EQ(recorder->downloads.front(), target);
    // The file written first is kept: it holds "there first", not the downloaded bytes.
    EXPECT_EQ(readTestFile(target.toLocalFile()), "there first");
    // Nothing else is left below the account folder.
    EXPECT_EQ(filesBelow(accountFolder()), QStringList{localPath});
    // The dropped download's task is no longer in the session.
    EXPECT_TRUE(transfers->session()->getAllTasks().empty());
    // Matches names ending in .part or .download anywhere under the test root.
    static const QRegularExpression downloadedCopy(uR"(\.(part|download)$)"_s);
    EXPECT_TRUE(filesBelow(zvtest::testRoot()).filter(downloadedCopy).isEmpty())
        << "the downloaded copy is not left behind";
}

TEST_F(ZVFileTransfersTest, AFailedDownloadLeavesNoFileBehind) {
    const QByteArray bytes = patternBytes(100000);
    struct Case {
        const char* name;
        std::function<QString()> prepare;
        QString domain;
        int code;  // 0: any
    };
    // Three failures: a url under files/ that no storeFile call made, answered 404; a stored file
    // scripted to answer 503 with an HTML page; and a stored file cut off partway, expected in the
    // URL error domain with any code.
    const std::vector<Case> cases = {
        {"missing",
         [&] { return emulator.baseUrl() + u"files/0c6b1b6e-0000-4000-8000-000000000000/x.png"_s; },
         QString(ZVError::Domain), 404},
        {"error page",
         [&] {
             const QString url = emulator.storeFile(u"x.png"_s, bytes);
             // The 503 carries a body, which must not be saved as the file.
             emulator.scriptAnswer(QUrl(url).path(),
                                   Reply::raw(503, "<html>busy</html>", "text/html"));
             return url;
         },
         QString(ZVError::Domain), 503},
        {"cut short",
         [&] {
             const QString url = emulator.storeFile(u"x.png"_s, bytes);
             // The file is cut at 40000 of its 100000 bytes.
             emulator.cutDownload(url, 40000);
             return url;
         },
         platform::kUrlErrorDomain, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto recorder = std::make_shared<TransferRecorder>();
        // prepare runs inside the loop, so each case stores and scripts its own file before it is
        // downloaded.
        ASSERT_TRUE(transfers->downloadWithUrl(c.prepare(), u"Files/x.png"_s, session, recorder));
        ASSERT_TRUE(waitUntil([&] { return recorder->ends() == 1; }));
        ASSERT_EQ(recorder->failures.size(), 1u);
        EXPECT_EQ(recorder->failures.front().error->domain(), c.domain);
        if (c.code != 0) {
            EXPECT_EQ(recorder->failures.front().error->code(), c.code);
        }
        // No file at all below the account folder, not even a partial one; the listing is printed
        // when the check fails.
        EXPECT_TRUE(filesBelow(accountFolder()).isEmpty())
            << filesBelow(accountFolder()).join(u", "_s).toStdString();
        EXPECT_EQ(transfers->numberInProgress(), 0);
    }
}

TEST_F(ZVFileTransfersTest, ProgressWithoutAKnownTotalIsNotDividedBy) {
    // 220000 bytes of one repeated phrase, which gzip compresses well.
    const QByteArray bytes = QByteArray("squeezable ").repeated(20000);
    const QString url = emulator.storeFile(u"notes.txt"_s, bytes);
    // Compressed on the way, so the file's size is not known until it has arrived.
    Reply compressed = Reply::raw(200, bytes, "text/plain");
    compressed.gzip = true;
    // The scripted reply stands in for the stored file's usual answer.
    emulator.scriptAnswer(QUrl(url).path(), compressed);
    auto recorder = std::make_shared<TransferRecorder>();
    transfers->downloadWithUrl(url, u"Files/notes.txt"_s, session, recorder);
    ASSERT_TRUE(waitUntil([&] { return recorder->ends() == 1; }));
    ASSERT_EQ(recorder->downloads.size(), 1u);
    EXPECT_EQ(emulator.lastRequest(QUrl(url).path())->status, 200);
    EXPECT_TRUE(readTestFile(recorder->downloads.front().toLocalFile()) == bytes);
    // The recorder must hold no progress at all; if any came, the first share is printed.
    EXPECT_TRUE(recorder->progress.empty())
        << "no share of an unknown total: " << recorder->progress.front();
}

TEST_F(ZVFileTransfersTest, TransfersOutliveARelaunchAndCompleteOnceToTheRestoredDelegates) {
    const QByteArray bytes = patternBytes(300000);
    const QString url = emulator.storeFile(u"big.bin"_s, bytes);
    // The download is cut at 100000 of its 300000 bytes; with the upload held as well, two
    // requests are held.
    emulator.cutDownload(url, 100000, true);
    emulator.injectFault(u"file/upload"_s, Fault::delayed(ServiceEmulator::kMaxHold));
    const QUrl local =
        QUrl::fromLocalFile(writeTestFile(u"picked"_s, u"up.png"_s, patternBytes(5000, 7)));
    auto oldDownload = std::make_shared<TransferRecorder>();
    auto oldUpload = std::make_shared<TransferRecorder>();
    transfers->downloadWithUrl(url, u"Files/big.bin"_s, session, oldDownload);
    transfers->uploadWithUrl(QString(ZVFileTransfers::FileUploadPath), local, u"up.png"_s, session,
                             oldUpload);
    ASSERT_TRUE(waitUntil([&] { return emulator.heldCount() == 2; }));

    // The process ends; a new one finds the transfers again.
    counting = {};
    // The old transfers object goes; its recorders must hear nothing from here on.
    transfers.reset();
    auto restorer = std::make_shared<Restorer>();
    auto newDownload = std::make_shared<TransferRecorder>();
    auto newUpload = std::make_shared<TransferRecorder>();
    // Restored delegates are keyed by the same urls the Restorer is asked with.
    restorer->delegates = {{u"Files/big.bin"_s, newDownload},
                           {local.toString(QUrl::FullyEncoded), newUpload}};
    transfers = ZVFileTransfers::create(QUrl(emulator.baseUrl()), QString());
    // The delegate is set before the restore, since the restore asks it for each transfer's
    // delegates.
    transfers->setDelegate(restorer);
    transfers->restorePendingTransfers();
    // Both restored transfers are counted in progress before anything is released.
    EXPECT_EQ(transfers->numberInProgress(), 2);
    restorer->asked.sort();
    // Each entry is the session id, a space, then the transfer's url.
    EXPECT_EQ(restorer->asked,
              (QStringList{session->sessionId() + u" Files/big.bin"_s,
                           session->sessionId() + u' ' + local.toString(QUrl::FullyEncoded)}));

    emulator.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return newDownload->ends() == 1 && newUpload->ends() == 1; }));
    // Runs whatever is still queued for the main thread, so any later delegate call would show
    // before the checks.
    platform::Scheduler::main().runPending();
    ASSERT_EQ(newDownload->downloads.size(), 1u);
    EXPECT_TRUE(readTestFile(newDownload->downloads.front().toLocalFile()) == bytes);
    ASSERT_EQ(newUpload->uploads.size(), 1);
    // The restored upload stored the bytes of the file given before the relaunch.
    EXPECT_EQ(emulator.storedFile(newUpload->uploads.front())->data, patternBytes(5000, 7));
    // Neither of the delegates given before the relaunch hears an end.
    EXPECT_EQ(oldDownload->ends() + oldUpload->ends(), 0);
    EXPECT_EQ(transfers->numberInProgress(), 0);
    // The restored upload's copy is removed when it ends.
    EXPECT_TRUE(filesBelow(tempUploads()).isEmpty());
}

TEST_F(ZVFileTransfersTest, CancellingForOneDelegateKeepsTheTransferForTheOthers) {
    emulator.injectFault(u"file/upload"_s, Fault::delayed(ServiceEmulator::kMaxHold));
    const QUrl local =
        QUrl::fromLocalFile(writeTestFile(u"picked"_s, u"a.png"_s, patternBytes(1000)));
    auto leaving = std::make_shared<TransferRecorder>();
    auto staying = std::make_shared<TransferRecorder>();
    const auto transfer = transfers->uploadWithUrl(QString(ZVFileTransfers::FileUploadPath), local,
                                                   u"a.png"_s, session, leaving);
    transfers->uploadWithUrl(QString(ZVFileTransfers::FileUploadPath), local, u"a.png"_s, session,
                             staying);
    ASSERT_TRUE(waitUntil([&] { return emulator.heldCount() == 1; }));

    // One of two delegates leaves; the transfer keeps its task for the other.
    transfer->cancelForDelegate(leaving.get());
    ASSERT_TRUE(transfer->task());
    emulator.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return staying->ends() == 1; }));
    EXPECT_EQ(staying->uploads.size(), 1);
    // The delegate that left hears nothing, not even a cancel.
    EXPECT_EQ(leaving->ends(), 0);

    // The last delegate leaving cancels the task; the transfer goes once the session says so.
    emulator.injectFault(u"file/upload"_s, Fault::delayed(ServiceEmulator::kMaxHold));
    auto only = std::make_shared<TransferRecorder>();
    const auto second = transfers->uploadWithUrl(QString(ZVFileTransfers::FileUploadPath), local,
                                                 u"a.png"_s, session, only);
    ASSERT_TRUE(waitUntil([&] { return emulator.heldCount() == 1; }));
    // Kept so its state can be read after the transfer has let go of it.
    const auto task = second->task();
    second->cancelForDelegate(only.get());
    // With its only delegate gone, the transfer drops its task at once.
    EXPECT_FALSE(second->task());
    // The task is still Canceling: the session has not yet reported its end.
    EXPECT_EQ(task->state(), BackgroundUrlSessionTask::State::Canceling);
    // The count reaches zero without the held request being released.
    ASSERT_TRUE(waitUntil([&] { return transfers->numberInProgress() == 0; }));
    emulator.releaseHeld();
    // A delegate that cancels for itself is not told of the cancel.
    EXPECT_EQ(only->ends(), 0);
    EXPECT_TRUE(filesBelow(tempUploads()).isEmpty());
}

// More than the main thread copies at once, and not a whole number of a copy's pieces.
constexpr qsizetype kLargeFileSize = 4 * 1024 * 1024 + 123;

// Writes `bytes` to `path` a piece at a time, as a large file is written.
void writeInPieces(const QString& path, const QByteArray& bytes) {
    // 1 MiB pieces: 4194427 bytes are written as four full pieces and one of 123 bytes, each write
    // checked against the smaller of a piece and what remains.
    constexpr qsizetype kPiece = 1024 * 1024;
    // The parent folder is made first, since the cases write below folders that may not exist yet.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    for (qsizetype at = 0; at < bytes.size(); at += kPiece) {
        ASSERT_EQ(out.write(bytes.mid(at, kPiece)), std::min(kPiece, bytes.size() - at));
    }
}

// A disk that can neither link nor clone, for the test's length.
struct SharingDisallowed {
    // Turns byte sharing off so a copy has to read every byte; the destructor turns it back on for
    // the tests after.
    SharingDisallowed() { platform::setFileBytesSharingAllowed(false); }
    ~SharingDisallowed() { platform::setFileBytesSharingAllowed(true); }
    // Neither copied nor assigned, so sharing is turned back on exactly once.
    SharingDisallowed(const SharingDisallowed&) = delete;
    SharingDisallowed& operator=(const SharingDisallowed&) = delete;
};

// A file whose bytes must be read for its copy is copied on the worker: the call returns with the
// transfer listed and no task yet, a second call joins it, the caller may remove its own file at
// once, and the task sends the whole copy.
TEST_F(ZVFileTransfersTest, ALargeFileIsCopiedOnTheWorkerAndSentWhole) {
    const SharingDisallowed sharingDisallowed;
    const QByteArray bytes = patternBytes(kLargeFileSize);
    // One file already below the account's folder and one picked from outside it; isUploadFile
    // tells them apart.
    const struct {
        const char* name;
        QString path;
    } cases[] = {
        {"an upload file", accountFolder() + u"/Uploads/film.bin"_s},
        {"a file picked from the device", zvtest::testRoot() + u"/picked/film.bin"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeInPieces(c.path, bytes);
        const QUrl local = QUrl::fromLocalFile(c.path);
        ASSERT_EQ(transfers->isUploadFile(local), c.path.startsWith(accountFolder()));
        const int requests = emulator.requestCount(u"file/upload"_s);
        // Cleared per case, so each case sees its own notifications only.
        counts.clear();
        auto first = std::make_shared<TransferRecorder>();
        auto second = std::make_shared<TransferRecorder>();

        const auto transfer = transfers->uploadWithUrl(QString(ZVFileTransfers::FileUploadPath),
                                                       local, u"film.bin"_s, session, first);
        ASSERT_TRUE(transfer);
        EXPECT_FALSE(transfer->task()) << "its copy was made on the main thread";
        // The transfer is counted as soon as the call returns, though it has no task yet.
        EXPECT_EQ(counts, std::vector<int>{1});
        // A second call for the same file joins the transfer while its copy is still being made.
        EXPECT_EQ(transfers->uploadWithUrl(QString(ZVFileTransfers::FileUploadPath), local,
                                           u"film.bin"_s, session, second),
                  transfer);
        // The caller may remove its file at once, as the copy no longer depends on it.
        ASSERT_TRUE(QFile::remove(c.path));
        ASSERT_TRUE(waitUntil([&] { return first->ends() == 1 && second->ends() == 1; }));

        for (const auto& recorder : {first, second}) {
            EXPECT_TRUE(recorder->failures.empty());
            ASSERT_EQ(recorder->uploads.size(), 1);
            const auto stored = emulator.storedFile(recorder->uploads.front());
            ASSERT_TRUE(stored);
            // Large enough for the emulator to keep it on disk: known by its size and hash.
            EXPECT_EQ(stored->size, bytes.size());
            EXPECT_EQ(stored->sha256,
                      QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        }
        // One copy and one PUT serve both delegates.
        EXPECT_EQ(emulator.requestCount(u"file/upload"_s), requests + 1) << "one copy, one PUT";
        EXPECT_TRUE(filesBelow(tempUploads()).isEmpty()) << "the copy goes with its task";
        // The count went to one once and back to zero once in this case.
        EXPECT_EQ(counts, (std::vector<int>{1, 0}));
    }
}

// However the transfer is cancelled while its file is copied, no task starts and the copy, whole
// or not when the cancel comes, does not stay.
TEST_F(ZVFileTransfersTest, AnUploadCancelledWhileItsFileIsCopiedStartsNothingAndLeavesNoCopy) {
    const SharingDisallowed sharingDisallowed;
    const QString path = zvtest::testRoot() + u"/picked/film.bin"_s;
    writeInPieces(path, patternBytes(kLargeFileSize));
    // Its writes on the worker come after the copies: the copies have ended once one is heard.
    const auto other = signIn(u"bob@example.com"_s);
    struct Case {
        const char* name;
        std::function<void(const ZVFileTransferTaskPtr&, const TransferRecorder&)> cancel;
        // The delegate hears a cancel; else nothing.
        bool told;
        // The worker is busy when the upload is given, so that its copy begins only after the
        // cancel (for a session's end: once the account's folders have gone).
        bool copyBeginsLate = false;
    };
    // Four cancels: the last delegate leaving, which tells nobody; cancelling the account's
    // transfers; cancelling everything; and ending the account's session, which comes last since
    // the session is gone after it.
    const Case cases[] = {
        {"its last delegate leaves",
         [](const ZVFileTransferTaskPtr& transfer, const TransferRecorder& recorder) {
             // The recorder is the transfer's only delegate, so this is its last one leaving.
             transfer->cancelForDelegate(&recorder);
         },
         false},
        {"its account is cancelled",
         [&](const ZVFileTransferTaskPtr&, const TransferRecorder&) {
             transfers->cancelBySessionId(session->sessionId());
         },
         true},
        {"everything is cancelled",
         [&](const ZVFileTransferTaskPtr&, const TransferRecorder&) {
             transfers->invalidateAndCancel();
         },
         true},
        // Last: the account's session is gone afterwards.
        {"its account's session ends",
         [&](const ZVFileTransferTaskPtr&, const TransferRecorder&) {
             session->endSession(ZVApiSession::EndReason::Logout);
         },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        counting = {};
        // A fresh transfers object per case, since invalidateAndCancel leaves the previous one
        // unusable for the next; counting, which reads the old one, is cleared first.
        transfers = ZVFileTransfers::create(QUrl(emulator.baseUrl()), QString());
        auto recorder = std::make_shared<TransferRecorder>();
        if (c.copyBeginsLate) {
            // 64 MiB written for the other account take the worker long enough for this upload's
            // copy to start only after the cancel.
            transfers->writeUploadFileWithName(u"busy"_s, other, QByteArray(64 << 20, 'b'),
                                               [](const QUrl&, const ZVErrorPtr&) {});
        }
        const auto transfer =
            transfers->uploadWithUrl(QString(ZVFileTransfers::FileUploadPath),
                                     QUrl::fromLocalFile(path), u"film.bin"_s, session, recorder);
        ASSERT_TRUE(transfer);
        EXPECT_FALSE(transfer->task()) << "its copy was made on the main thread";
        c.cancel(transfer, *recorder);

        bool marked = false;
        // Written for the other account after the cancel, so its completion comes after any copy
        // the worker was making.
        transfers->writeUploadFileWithName(u"marker"_s, other, "m",
                                           [&](const QUrl&, const ZVErrorPtr&) { marked = true; });
        // The recorder must have its expected number of ends, one when told, none otherwise.
        ASSERT_TRUE(waitUntil([&] { return marked && recorder->ends() == int(c.told); }));
        // Runs what was still queued for the main thread before the checks.
        platform::Scheduler::main().runPending();
        EXPECT_FALSE(transfer->task());
        EXPECT_TRUE(transfers->session()->getAllTasks().empty());
        EXPECT_EQ(transfers->numberInProgress(), 0);
        EXPECT_TRUE(filesBelow(tempUploads()).isEmpty())
            << filesBelow(tempUploads()).join(u", "_s).toStdString();
        ASSERT_EQ(recorder->ends(), int(c.told));
        if (c.told) {
            // A delegate that is told hears Cancelled.
            EXPECT_EQ(recorder->failures.front().error->code(), ZVError::Cancelled);
        }
    }
    // In none of the four cases did an upload request reach the service.
    EXPECT_EQ(emulator.requestCount(u"file/upload"_s), 0);
}

// A file given again while its earlier upload is being cancelled (an attachment taken away and put
// back): the cancelled task's end, heard while the new copy is made, is not taken for the new
// transfer's, which is sent.
TEST_F(ZVFileTransfersTest, AnUploadGivenAgainWhileItsCancelledTaskEndsIsSent) {
    const SharingDisallowed sharingDisallowed;
    const QByteArray bytes = patternBytes(kLargeFileSize);
    const QString path = zvtest::testRoot() + u"/picked/film.bin"_s;
    writeInPieces(path, bytes);
    const QUrl local = QUrl::fromLocalFile(path);
    // The upload is held, so its task is still running when it is cancelled.
    emulator.injectFault(u"file/upload"_s, Fault::delayed(ServiceEmulator::kMaxHold));
    auto leaving = std::make_shared<TransferRecorder>();
    const auto transfer = transfers->uploadWithUrl(QString(ZVFileTransfers::FileUploadPath), local,
                                                   u"film.bin"_s, session, leaving);
    ASSERT_TRUE(transfer);
    ASSERT_TRUE(waitUntil([&] { return emulator.heldCount() == 1; }));
    // Kept to read its state after the transfer has let go of it.
    const auto cancelled = transfer->task();
    ASSERT_TRUE(cancelled);
    // Its end is on its way to the main thread from here on.
    transfer->cancelForDelegate(leaving.get());

    auto back = std::make_shared<TransferRecorder>();
    // Given again with a new delegate, the same transfer comes back and starts a new copy, so it
    // has no task yet.
    EXPECT_EQ(transfers->uploadWithUrl(QString(ZVFileTransfers::FileUploadPath), local,
                                       u"film.bin"_s, session, back),
              transfer);
    EXPECT_FALSE(transfer->task()) << "its copy was made on the main thread";
    // The cancelled request now ends while the new copy is being made or sent.
    emulator.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return back->ends() == 1; }));
    ASSERT_EQ(back->uploads.size(), 1) << "failed with " << back->failures.front().error->code();
    const auto stored = emulator.storedFile(back->uploads.front());
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->sha256, QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    // The cancelled task has ended.
    EXPECT_EQ(cancelled->state(), BackgroundUrlSessionTask::State::Completed);
    // The delegate that left is not told, neither of the cancel nor of the second upload.
    EXPECT_EQ(leaving->ends(), 0);
    EXPECT_EQ(transfers->numberInProgress(), 0);
    EXPECT_TRUE(filesBelow(tempUploads()).isEmpty());
}

// A copy that fails on the worker reaches the delegates, as one on the main thread failed the
// call: a file waiting for its upload shows it failed instead of waiting for good.
TEST_F(ZVFileTransfersTest, AnUploadWhoseCopyFailsOnTheWorkerTellsItsDelegates) {
    const SharingDisallowed sharingDisallowed;
    const QString path = zvtest::testRoot() + u"/picked/film.bin"_s;
    writeInPieces(path, patternBytes(kLargeFileSize));
    // A disk that takes no more than half of the file: the copy's writes fail beyond that.
    struct FileSizeLimit {
        // SIGXFSZ is ignored, so a write past the limit fails with an error rather than ending the
        // process. The soft limit is half the file, 4194427 / 2 = 2097213 bytes; the hard limit is
        // kept as it was.
        FileSizeLimit() {
            ::getrlimit(RLIMIT_FSIZE, &before);
            ignoring = std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limited{static_cast<rlim_t>(kLargeFileSize / 2), before.rlim_max};
            ::setrlimit(RLIMIT_FSIZE, &limited);
        }
        // Restores the saved limit, then the saved handler, as the constructor set them.
        ~FileSizeLimit() {
            ::setrlimit(RLIMIT_FSIZE, &before);
            std::signal(SIGXFSZ, ignoring);
        }
        rlimit before{};
        // The handler that was in place before, put back by the destructor.
        void (*ignoring)(int) = nullptr;
    };
    auto first = std::make_shared<TransferRecorder>();
    auto second = std::make_shared<TransferRecorder>();
    {
        // The limit holds only while the two uploads run and are waited on; it is lifted before
        // the checks.
        const FileSizeLimit limit;
        const auto transfer =
            transfers->uploadWithUrl(QString(ZVFileTransfers::FileUploadPath),
                                     QUrl::fromLocalFile(path), u"film.bin"_s, session, first);
        ASSERT_TRUE(transfer);
        transfers->uploadWithUrl(QString(ZVFileTransfers::FileUploadPath),
                                 QUrl::fromLocalFile(path), u"film.bin"_s, session, second);
        // Both recorders must have ended while the limit is still in place.
        ASSERT_TRUE(waitUntil([&] { return first->ends() == 1 && second->ends() == 1; }));
    }
    for (const auto& recorder : {first, second}) {
        ASSERT_EQ(recorder->failures.size(), 1u);
        EXPECT_EQ(recorder->failures.front().error->domain(), QString(ZVError::Domain));
        // A copy that failed on the worker is reported as LocalTransferFailed in ZVError's domain.
        EXPECT_EQ(recorder->failures.front().error->code(), ZVError::LocalTransferFailed);
    }
    EXPECT_EQ(transfers->numberInProgress(), 0);
    EXPECT_TRUE(filesBelow(tempUploads()).isEmpty());
    // No upload request is made from a partial copy.
    EXPECT_EQ(emulator.requestCount(u"file/upload"_s), 0);
}

// Names of 255 bytes, the most a file system takes, and of 255 characters of two bytes each.
const QString kLongAsciiName = QString(251, u'a') + u".txt"_s;
// 125 two-byte letters (250 bytes in UTF-8) and "x.txt" make 255 bytes.
const QString kLongTwoByteName = QString(125, u'\u0436') + u"x.txt"_s;
// 255 characters but 506 bytes in UTF-8, so it must be cut to fit on disk.
const QString kLongCharactersName = QString(251, u'\u0436') + u".txt"_s;
// One character longer than a name may be: a letter under 300 combining marks.
const QString kMarkedLetter = u"a"_s + QString(300, u'\u0301');

// Names from outside become one component of at most 255 bytes, cut before their extension between
// characters where they must; the service is given the user's name all the same.
TEST_F(ZVFileTransfersTest, NamesFromOutsideStayInTheirFolder) {
    // A slash, a line break or a NUL becomes an underscore; ".", ".." and the empty name become
    // "_"; a name merely starting with dots is kept.
    const struct {
        QString name;
        QString component;
    } components[] = {
        {u"plain.png"_s, u"plain.png"_s},
        {u"a/b"_s, u"a_b"_s},
        {u".."_s, u"_"_s},
        {u"."_s, u"_"_s},
        {QString(), u"_"_s},
        {u"x\ny"_s, u"x_y"_s},
        {QString(u"n\0l"_s), u"n_l"_s},
        {u"..hidden"_s, u"..hidden"_s},
        {kLongAsciiName, kLongAsciiName},
        {kLongTwoByteName, kLongTwoByteName},
        {QString(300, u'a') + u".png"_s, QString(251, u'a') + u".png"_s},
        {kLongCharactersName, QString(125, u'\u0436') + u".txt"_s},
        // Four bytes a character, none split; the extension stays, a dotless name is cut at its
        // end, and a "type" too long to be one is cut with the rest.
        {QString(u"\U0001F600"_s).repeated(100) + u".jpg"_s,
         QString(u"\U0001F600"_s).repeated(62) + u".jpg"_s},
        {QString(u"e\u0301"_s).repeated(100), QString(u"e\u0301"_s).repeated(85)},
        {u"a."_s + QString(300, u'b'), u"a."_s + QString(253, u'b')},
        // One character longer than the name may be is cut between its code points, never
        // inside a pair of surrogates, its extension kept: never an empty name or a bare ".txt".
        {kMarkedLetter, u"a"_s + QString(127, u'\u0301')},
        {kMarkedLetter + u".txt"_s, u"a"_s + QString(125, u'\u0301') + u".txt"_s},
        {u"a"_s + QString(u"\U0001D167"_s).repeated(100),
         u"a"_s + QString(u"\U0001D167"_s).repeated(63)},
        {u"\U0001F600"_s + QString(300, u'\u0301') + u".txt"_s,
         u"\U0001F600"_s + QString(123, u'\u0301') + u".txt"_s},
    };
    // Cuts keep the most whole characters that fit in 255 bytes: 300 'a' and ".png" become 251 'a'
    // and ".png"; 251 two-byte letters and ".txt" become 125 of them, 254 bytes, as 126 would make
    // 256; 100 four-byte emoji keep 62, 248 + 4 = 252; e with a combining acute is 3 bytes, 85 × 3
    // = 255; "a." and 300 'b' keep 253 'b', the long "type" cut with the rest.
    for (const auto& c : components) {
        // More cuts: 'a' and 300 two-byte marks keep 127 marks, 1 + 254 = 255; with ".txt", 125
        // marks give 1 + 250 + 4 = 255; U+1D167 is a surrogate pair, four bytes in UTF-8, and 63
        // after 'a' make 253; an emoji, marks and ".txt" keep 123 marks, 4 + 246 + 4 = 254.
        EXPECT_EQ(ZVFileTransfers::safePathComponent(c.name), c.component) << c.name.toStdString();
    }
    // Each component of a path is sanitized on its own and a leading slash is dropped, so ".." and
    // "." become "_" but the slashes between components stay.
    const struct {
        QString path;
        QString safe;
    } paths[] = {
        {u"Previews/f1.png"_s, u"Previews/f1.png"_s},
        {u"../../etc/passwd"_s, u"_/_/etc/passwd"_s},
        {u"/abs/./x"_s, u"abs/_/x"_s},
        {u""_s, u"_"_s},
    };
    for (const auto& c : paths) {
        EXPECT_EQ(ZVFileTransfers::safeRelativePath(c.path), c.safe) << c.path.toStdString();
    }

    // A download to an escaping path, for an account id that tries too, lands in the folder.
    const QByteArray bytes = patternBytes(1000);
    const QString url = emulator.storeFile(u"x.png"_s, bytes);
    // A copy of the account's credentials whose uuid tries to escape the caches folder.
    auto credentials = std::make_shared<ZVUserCredentials>(*session->credentials());
    credentials->setUuid(u"../../outside"_s);
    const auto intruder = ZVApiSession::create(credentials);
    auto recorder = std::make_shared<TransferRecorder>();
    // Three ".." components below an account folder that is itself sanitized as one component,
    // ".._.._outside".
    transfers->downloadWithUrl(url, u"../../../escaped.png"_s, intruder, recorder);
    ASSERT_TRUE(waitUntil([&] { return recorder->ends() == 1; }));
    ASSERT_EQ(recorder->downloads.size(), 1u);
    const QString caches = platform::Paths::cachesDirectory();
    EXPECT_EQ(recorder->downloads.front().toLocalFile(),
              caches + u"/.._.._outside/_/_/_/escaped.png"_s);
    EXPECT_TRUE(readTestFile(recorder->downloads.front().toLocalFile()) == bytes);

    // An upload file's name is a single component, so its slashes become underscores below
    // Uploads.
    const QUrl written = transfers->createUploadFileWithName(u"../../up.bin"_s, session, bytes);
    EXPECT_EQ(written.toLocalFile(), accountFolder() + u"/Uploads/.._.._up.bin"_s);
    EXPECT_TRUE(readTestFile(written.toLocalFile()) == bytes);

    // A file of the longest name, sent under a name longer still: its copy is made, and the
    // service stores the name given, with the bytes.
    const QString local = writeTestFile(u"picked"_s, kLongTwoByteName, bytes);
    // One name of 255 ASCII bytes and one of 506 bytes; the service must get each in full.
    for (const QString& name : {kLongAsciiName, kLongCharactersName}) {
        SCOPED_TRACE(name.toStdString());
        auto sender = std::make_shared<TransferRecorder>();
        ASSERT_TRUE(transfers->uploadWithUrl(QString(ZVFileTransfers::FileUploadPath),
                                             QUrl::fromLocalFile(local), name, session, sender));
        ASSERT_TRUE(waitUntil([&] { return sender->ends() == 1; }));
        ASSERT_EQ(sender->uploads.size(), 1);
        const auto stored = emulator.storedFile(sender->uploads.front());
        ASSERT_TRUE(stored);
        // The service stores the name as given, not as cut for the disk.
        EXPECT_EQ(stored->name, name);
        EXPECT_TRUE(stored->data == bytes);
    }
    // A service's file of such a name lands under it, cut.
    const QString named = emulator.storeFile(kLongCharactersName, bytes);
    auto fetcher = std::make_shared<TransferRecorder>();
    // The file lands under the cut name, 125 two-byte letters and ".txt".
    transfers->downloadWithUrl(named, u"Files/"_s + kLongCharactersName, session, fetcher);
    ASSERT_TRUE(waitUntil([&] { return fetcher->ends() == 1; }));
    ASSERT_EQ(fetcher->downloads.size(), 1u);
    EXPECT_EQ(fetcher->downloads.front().toLocalFile(),
              accountFolder() + u"/Files/"_s + QString(125, u'\u0436') + u".txt"_s);
    EXPECT_TRUE(readTestFile(fetcher->downloads.front().toLocalFile()) == bytes);
    // One of a single character longer than a name lands in a file of its own, not on its folder.
    const QString marked = emulator.storeFile(kMarkedLetter + u".txt"_s, bytes);
    auto markedFetcher = std::make_shared<TransferRecorder>();
    // The name's 300 marks are cut to 125, not dropped, so the file does not land on the Files
    // folder itself.
    transfers->downloadWithUrl(marked, u"Files/"_s + kMarkedLetter + u".txt"_s, session,
                               markedFetcher);
    ASSERT_TRUE(waitUntil([&] { return markedFetcher->ends() == 1; }));
    ASSERT_EQ(markedFetcher->downloads.size(), 1u);
    EXPECT_EQ(markedFetcher->downloads.front().toLocalFile(),
              accountFolder() + u"/Files/a"_s + QString(125, u'\u0301') + u".txt"_s);
    EXPECT_TRUE(readTestFile(markedFetcher->downloads.front().toLocalFile()) == bytes);
}

// Two long pastes, two pictures of one name: each keeps its own file.
TEST_F(ZVFileTransfersTest, AnUploadNameAlreadyTakenGetsTheNextNumberBeforeItsExtension) {
    // Each case finds the files written by the cases before it: the number goes before the first
    // dot, so "site.tar.gz" becomes "site 2.tar.gz" and a dotless name gets " 2" at its end. For
    // 255-byte names the stem shrinks to make room: 249 'a' and " 2.txt" give 255 bytes, 124
    // two-byte letters and " 2.txt" give 254, and 'a' with 124 marks and " 2.txt" give 255.
    const struct {
        QString name;
        QByteArray bytes;
        QString written;
    } cases[] = {
        {u"Copied text.txt"_s, "first", u"Copied text.txt"_s},
        {u"Copied text.txt"_s, "second", u"Copied text 2.txt"_s},
        {u"Copied text.txt"_s, "third", u"Copied text 3.txt"_s},
        {u"notes"_s, "plain", u"notes"_s},
        {u"notes"_s, "again", u"notes 2"_s},
        {u"site.tar.gz"_s, "one", u"site.tar.gz"_s},
        {u"site.tar.gz"_s, "two", u"site 2.tar.gz"_s},
        // The longest names take their number within a name's bytes.
        {kLongAsciiName, "long", kLongAsciiName},
        {kLongAsciiName, "longer", QString(249, u'a') + u" 2.txt"_s},
        {kLongCharactersName, "wide", QString(125, u'\u0436') + u".txt"_s},
        {kLongCharactersName, "wider", QString(124, u'\u0436') + u" 2.txt"_s},
        {kMarkedLetter + u".txt"_s, "marked", u"a"_s + QString(125, u'\u0301') + u".txt"_s},
        {kMarkedLetter + u".txt"_s, "marked again", u"a"_s + QString(124, u'\u0301') + u" 2.txt"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written.toStdString());
        const QUrl written = transfers->createUploadFileWithName(c.name, session, c.bytes);
        EXPECT_EQ(written.toLocalFile(), accountFolder() + u"/Uploads/"_s + c.written);
    }
    // Read back only after every write, so each file still holds its own bytes and none was
    // overwritten.
    for (const auto& c : cases) {
        EXPECT_EQ(readTestFile(accountFolder() + u"/Uploads/"_s + c.written), c.bytes);
    }
}

TEST_F(ZVFileTransfersTest, AFileThatCannotBeWrittenIsReportedAndLeavesNothingBehind) {
    // A folder where the file should go, and a file where its folder should go.
    ASSERT_TRUE(QDir().mkpath(accountFolder() + u"/Previews/taken.png"_s));
    // An empty file named Blocked where the folder Blocked/x.png needs should go.
    ASSERT_TRUE(QFile(accountFolder() + u"/Blocked"_s).open(QIODevice::WriteOnly));

    for (const QString& localPath : {u"Previews/taken.png"_s, u"Blocked/x.png"_s}) {
        SCOPED_TRACE(localPath.toStdString());
        const ZVErrorPtr error =
            transfers->createDownloadedFileWithLocalName(localPath, session, "bytes");
        // Each write is refused with LocalTransferFailed rather than replacing what is there.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), ZVError::LocalTransferFailed);
    }
    // Afterwards only the Blocked file made above is listed.
    EXPECT_EQ(filesBelow(accountFolder()), QStringList{u"Blocked"_s});
    EXPECT_TRUE(logText().contains(u"ZVFileTransfers::CreateFileWithName: "_s));
}

// What the transfers write for an account is its user's alone, whatever the umask: the copy an
// upload is sent from (of a file that others may read), a download, the files written for
// callers, and every folder made for them.
TEST_F(ZVFileTransfersTest, WhatTheTransfersWriteIsTheUsersAloneWhateverTheUmask) {
    const QByteArray bytes = patternBytes(20000);
    const QString picked = writeTestFile(u"picked"_s, u"open.jpg"_s, bytes);
    // Readable by everyone, so the copy's 0600 cannot come from the source's mode.
    ASSERT_EQ(::chmod(QFile::encodeName(picked).constData(), 0644), 0);
    const QString url = emulator.storeFile(u"picture.png"_s, bytes);
    // With either mask, a folder made with the usual mode would be open to others (0755 or 0775),
    // yet the checks below expect 0700 and 0600.
    for (const mode_t mask : {mode_t{022}, mode_t{002}}) {
        SCOPED_TRACE(mask);
        // Each mask starts with no account folder, so every folder below is made under that mask.
        ASSERT_TRUE(QDir(accountFolder()).removeRecursively());
        const zvtest::ScopedUmask scopedUmask(mask);

        // Held, so that the copy is still there to look at.
        emulator.injectFault(u"file/upload"_s, Fault::delayed(ServiceEmulator::kMaxHold));
        auto uploader = std::make_shared<TransferRecorder>();
        ASSERT_TRUE(transfers->uploadWithUrl(QString(ZVFileTransfers::FileUploadPath),
                                             QUrl::fromLocalFile(picked), u"open.jpg"_s, session,
                                             uploader));
        // The small file's copy is already there when the call returns.
        const QStringList copies = filesBelow(tempUploads());
        ASSERT_EQ(copies.size(), 1);
        auto downloader = std::make_shared<TransferRecorder>();
        ASSERT_TRUE(transfers->downloadWithUrl(url, u"Previews/f1.png"_s, session, downloader));
        // A null error means the thumbnail was written.
        ASSERT_FALSE(
            transfers->createDownloadedFileWithLocalName(u"Thumbs/t1.png"_s, session, bytes));
        const QUrl written = transfers->createUploadFileWithName(u"up.bin"_s, session, bytes);
        ASSERT_TRUE(waitUntil([&] { return downloader->ends() == 1; }));
        ASSERT_EQ(downloader->downloads.size(), 1u);

        for (const QString& folder :
             {accountFolder(), tempUploads(), accountFolder() + u"/Previews"_s,
              accountFolder() + u"/Thumbs"_s, accountFolder() + u"/Uploads"_s}) {
            // Every folder made for the account, including the account's own folder, is the user's
            // alone.
            EXPECT_EQ(zvtest::fileMode(folder), 0700u) << folder.toStdString();
        }
        for (const QString& file :
             {tempUploads() + u'/' + copies.front(), downloader->downloads.front().toLocalFile(),
              accountFolder() + u"/Thumbs/t1.png"_s, written.toLocalFile()}) {
            // The upload copy, the download, the thumbnail and the upload file are readable and
            // writable by the user alone.
            EXPECT_EQ(zvtest::fileMode(file), 0600u) << file.toStdString();
        }
        // The restricted copy still holds the picked file's bytes.
        EXPECT_TRUE(readTestFile(tempUploads() + u'/' + copies.front()) == bytes);

        // Released only once it is held: an upload still on its way would be held afresh.
        ASSERT_TRUE(waitUntil([&] { return emulator.heldCount() == 1; }));
        emulator.releaseHeld();
        ASSERT_TRUE(waitUntil([&] { return uploader->ends() == 1; }));
        EXPECT_EQ(uploader->uploads.size(), 1);
    }
}

// --- through the API client ---

// An account whose transfers are found again after a relaunch.
class TransferSession : public RecordingSession {
public:
    using RecordingSession::RecordingSession;

    // Answers from the static map by the transfer's url, or nullopt when no recorder is waiting
    // under it.
    std::optional<ZVFileTransfersDelegate::Delegates> restoreFileTransferDelegatesByUrl(
        const QString& url, const std::shared_ptr<ZVFileTransferTask>&) override {
        if (!waiting.contains(url)) {
            return std::nullopt;
        }
        return ZVFileTransfersDelegate::Delegates{waiting.value(url)};
    }

    // The delegates of its own transfers, by their key (shared by every session of a test).
    static QMap<QString, std::shared_ptr<TransferRecorder>> waiting;
};

// Shared by every session of a test; SetUp and TearDown clear it so no recorder passes from one
// test to the next.
QMap<QString, std::shared_ptr<TransferRecorder>> TransferSession::waiting;

class ApiFileTransfersTest : public ApiTest {
protected:
    // The first launch keeps shared state; only later relaunches reset it.
    void SetUp() override {
        ApiTest::SetUp();
        TransferSession::waiting.clear();
        credentials = credentialsFor(u"ann@example.com"_s);
        relaunch(false);
    }
    void TearDown() override {
        TransferSession::waiting.clear();
        ApiTest::TearDown();
    }

    // Adds the account to the emulator, has it issue a ticket and a token, and builds credentials
    // carrying them with the account id as uuid.
    std::shared_ptr<ZVUserCredentials> credentialsFor(const QString& email) {
        const zvemu::Account account = emulator.addAccount(email, u"secret"_s);
        const zvemu::Credentials issued = emulator.issueCredentials(account.accountId);
        auto made = std::make_shared<ZVUserCredentials>(email);
        made->setUuid(account.accountId);
        made->setTicket(issued.ticket);
        made->setCookie(issued.token);
        return made;
    }

    // What the process ending and starting again does: a new client, the account signed in from
    // its saved credentials.
    void relaunch(bool processEnds = true) {
        // Only a relaunch drops what the earlier process held; the first sign-in has nothing to
        // drop.
        if (processEnds) {
            platform::resetSharedState();
        }
        ZVApi::setApplicationId(u"ZelvoIPhone"_s);
        // Sessions the client makes are TransferSession, so a relaunch can answer restore requests
        // from the waiting map.
        ZVApi::setSessionClass(ZVApiSession::factory<TransferSession>());
        api().setCustomBaseURL(emulator.baseUrl());
        // Made from the same saved credentials each time, so the account and its session id stay
        // the same across relaunches.
        session = api().createSessionWithCredentials(credentials, nullptr);
        api().login();
    }

    std::shared_ptr<ZVUserCredentials> credentials;
    std::shared_ptr<ZVApiSession> session;
};

TEST_F(ApiFileTransfersTest, SignInMakesTheTransfersAndARelaunchFindsTheAccountsDelegates) {
    ASSERT_TRUE(api().fileTransfers());
    EXPECT_EQ(api().loginStatus(), ZVApi::LoginStatusSignedIn);
    const QByteArray bytes = patternBytes(250000);
    const QString url = emulator.storeFile(u"big.bin"_s, bytes);
    // The download is cut at 50000 of its 250000 bytes and held there.
    emulator.cutDownload(url, 50000, true);
    auto before = std::make_shared<TransferRecorder>();
    api().fileTransfers()->downloadWithUrl(url, u"Files/big.bin"_s, session, before);
    ASSERT_TRUE(
        waitUntil([&] { return !before->progress.empty() && before->progress.back() == 0.2f; }));

    auto after = std::make_shared<TransferRecorder>();
    // Registered before the relaunch, so the restore finds it under the download's local path.
    TransferSession::waiting.insert(u"Files/big.bin"_s, after);
    relaunch();
    ASSERT_TRUE(api().fileTransfers());
    // Signing in again makes the transfers with the held download restored and counted.
    EXPECT_EQ(api().fileTransfers()->numberInProgress(), 1);
    emulator.releaseHeld();
    ASSERT_TRUE(waitUntil([&] { return after->ends() == 1; }));
    platform::Scheduler::main().runPending();
    ASSERT_EQ(after->downloads.size(), 1u);
    EXPECT_TRUE(readTestFile(after->downloads.front().toLocalFile()) == bytes);
    // The delegate from before the relaunch is not told.
    EXPECT_EQ(before->ends(), 0);
    // Carried on from where it stopped, a range at a time.
    EXPECT_EQ(emulator.lastRequest(QUrl(url).path())->header("Range"),
              "bytes=50000-" + QByteArray::number(
                                   50000 + platform::BackgroundUrlSessionTask::kDownloadRange - 1));
}

TEST_F(ApiFileTransfersTest, RemovingAnAccountCancelsItsTransfersFirstAndSignOutDropsThemAll) {
    const auto other =
        api().createSessionWithCredentials(credentialsFor(u"bob@example.com"_s), nullptr);
    // Both uploads, one per account, are held at the service.
    emulator.injectFault(u"file/upload"_s, Fault::delayed(ServiceEmulator::kMaxHold), 2);
    const QUrl mine = QUrl::fromLocalFile(writeTestFile(u"p"_s, u"mine.png"_s, "mine"));
    const QUrl theirs = QUrl::fromLocalFile(writeTestFile(u"p"_s, u"theirs.png"_s, "theirs"));
    auto ann = std::make_shared<TransferRecorder>();
    auto bob = std::make_shared<TransferRecorder>();
    const auto transfers = api().fileTransfers();
    transfers->uploadWithUrl(QString(ZVFileTransfers::FileUploadPath), mine, u"mine.png"_s, session,
                             ann);
    transfers->uploadWithUrl(QString(ZVFileTransfers::FileUploadPath), theirs, u"theirs.png"_s,
                             other, bob);
    ASSERT_TRUE(waitUntil([&] { return emulator.heldCount() == 2; }));
    // Observed only once both uploads run, so counts holds only what the removal and the drop
    // change.
    std::vector<int> counts;
    auto counting = transfers->observe(
        QString(ZVFileTransfers::NumberInProgressKey),
        [&](const QString&) { counts.push_back(transfers->numberInProgress()); });

    // The removed account's delegate has been told by the time removeSession returns.
    api().removeSession(session);
    ASSERT_EQ(ann->failures.size(), 1u);
    EXPECT_EQ(ann->failures.front().error->code(), ZVError::Cancelled);
    // taskRunning shows the delegate was told while the task was still running.
    EXPECT_TRUE(ann->failures.front().taskRunning) << "told before its task is cancelled";
    // One notification: the count fell from two to one.
    EXPECT_EQ(counts, (std::vector<int>{1}));
    // The other account's upload goes on untouched.
    EXPECT_EQ(bob->ends(), 0);
    EXPECT_TRUE(filesBelow(platform::Paths::cachesDirectory() + u'/' + session->sessionId() +
                           u"/TempUploads"_s)
                    .isEmpty());

    // Dropping the transfers cancels the remaining upload for the other account.
    api().dropFileTransfers();
    EXPECT_FALSE(api().fileTransfers());
    ASSERT_EQ(bob->failures.size(), 1u);
    EXPECT_EQ(bob->failures.front().error->code(), ZVError::Cancelled);
    emulator.releaseHeld();
    // The service has answered both uploads and the session has let go of their tasks: whatever
    // could still reach a delegate would have by now.
    ASSERT_TRUE(waitUntil([&] {
        const auto uploads = emulator.requests(u"file/upload"_s);
        return transfers->session()->getAllTasks().empty() &&
               std::ranges::all_of(uploads, [](const auto& call) { return call.status != 0; });
    }));
    // Runs what was still queued for the main thread, so a late delegate call would be counted.
    platform::Scheduler::main().runPending();
    // Each delegate heard only its one cancel.
    EXPECT_EQ(ann->ends() + bob->ends(), 2) << "nothing after the cancel";
}

}  // namespace
}  // namespace zvapitest
