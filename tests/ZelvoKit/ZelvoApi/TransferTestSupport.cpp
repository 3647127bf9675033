/*
 * Helpers shared by the transfer tests: they make and read files below the test root, list a
 * folder's files, wait on the main scheduler, and record what a transfer reports to its delegate.
 * TransferRecorder keeps each callback in order in public vectors, so a test can read progress,
 * failures, upload answers and download files once the waiting ends.
 */
#include "tests/ZelvoKit/ZelvoApi/TransferTestSupport.h"

#include "ZelvoKit/support/base/ZVJsonParser.h"
#include "platform/foundation/Scheduler.h"
#include "platform/net/BackgroundUrlSessionTask.h"
#include "tests/support/TestEnvironment.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>

#include <gtest/gtest.h>

namespace zvapitest {

namespace {
constexpr int kNetworkWaitMs = platform::Scheduler::kRunUntilLimitMs;
}

QByteArray patternBytes(qsizetype size, quint32 seed) {
    QByteArray bytes;
    bytes.reserve(size);
    // A zero seed never changes under these shifts, so every byte would be zero; the default seed
    // avoids that.
    quint32 state = seed;
    while (bytes.size() < size) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // Each byte is the low eight bits of the state after one shift-and-xor round.
        bytes.append(static_cast<char>(state & 0xff));
    }
    return bytes;
}

QString writeTestFile(const QString& folder, const QString& name, const QByteArray& bytes) {
    const QString directory = zvtest::testRoot() + u'/' + folder;
    QDir().mkpath(directory);
    const QString path = directory + u'/' + name;
    QFile file(path);
    // A failed open is only recorded as a test failure; the path is returned all the same.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QByteArray readTestFile(const QString& path) {
    QFile file(path);
    // A file that cannot be opened reads as empty, just like an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList filesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files.append(QDir(folder).relativeFilePath(it.next()));
    }
    // Sorted so that a test's comparison does not depend on the order the directory is walked in.
    files.sort();
    return files;
}

bool waitUntil(const std::function<bool()>& condition) {
    return platform::Scheduler::main().runUntil(condition, kNetworkWaitMs);
}

void TransferRecorder::transferProgress(const std::shared_ptr<ZVFileTransferTask>&, float value) {
    progress.push_back(value);
}

void TransferRecorder::transferFailed(const std::shared_ptr<ZVFileTransferTask>& transfer,
                                      const ZVErrorPtr& error, const QByteArray&) {
    // Null transfer or task counts as not running.
    const bool running =
        transfer && transfer->task() &&
        transfer->task()->state() == platform::BackgroundUrlSessionTask::State::Running;
    failures.push_back({error, running});
}

void TransferRecorder::uploadCompleted(const std::shared_ptr<ZVFileTransferTask>&,
                                       ZVJsonParser& response) {
    // An answer without this path adds an empty string, which still counts in ends().
    uploads.append(response.extractString(u"files[0]/upload_url", QString()));
}

void TransferRecorder::downloadCompleted(const std::shared_ptr<ZVFileTransferTask>& transfer,
                                         const QUrl& fileUrl) {
    downloads.push_back(fileUrl);
    // Kept at the same index as its file in downloads.
    downloadTransfers.push_back(transfer.get());
}

}  // namespace zvapitest
