// A file's bytes on the paths they take through the client, for a file of 1 GiB beside one of
// 1 MiB, each path driven through the model as the screens drive it, with no service reachable:
//  - Handed: a file handed to the application ("open in"), taken as a local file that waits for
//    its destination, until its upload copy is whole;
//  - Attached: a file picked into the composer, until its copy is whole and its upload has begun
//    (and failed, there being no service);
//  - KeptAside: a message of the attached file that could not go, kept aside by a reset of the
//    account's local data (the session ending for a resynchronisation);
//  - PutBack: the kept message put back into the new store by its first answer, until its file
//    is among the uploads again;
//  - Download: the file taken from the service (the emulator on loopback, which sends as fast as
//    the machine allows and serves the file from the disk) until it lies whole in the caches.
// For each: the process's peak memory above what it held before (VmHWM reset through
// /proc/self/clear_refs), and the longest time the main loop went without turning.
// The files are written in pieces into the program's own temporary folder, removed at its end.

#include "LoopProbe.h"
#include "ModelBench.h"
#include "RatioReporter.h"
#include "TemporaryFolder.h"

#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/ZelvoApi/transfers/ZVFileTransfers.h"
#include "ZelvoKit/markup/StartUp.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/model/ZVMessageQueue.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "ZelvoKit/support/log/ZVStandardErrorPipe.h"
#include "platform/foundation/FileRemoval.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Scheduler.h"
#include "tests/ZelvoKit/ZelvoApi/TransferTestSupport.h"
#include "tests/emulator/ServiceEmulator.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

using namespace Qt::Literals::StringLiterals;

constexpr qint64 kMiB = 1024 * 1024;
constexpr qint64 kSmallFile = kMiB;
constexpr qint64 kLargeFile = 1024 * kMiB;
// The longest a path may take before it counts as stuck.
constexpr int kPathLimitMs = 600 * 1000;

const QString kOwnerId = u"6a0f3c2e-4b1d-4e7a-9c3b-2d1e0f9a8b70"_s;
const QString kEmail = u"bench-bytes@example.com"_s;
const QString kConversationId = u"0b9e8d7c-6f5a-4b3c-8d2e-1f0a9b8c7d6e"_s;
// Where a reset keeps the files of unsent work, below the caches.
const QString kKeptFilesFolder = u"UnsentFiles"_s;

// What a path cost, by its name and the file's size.
struct Cost {
    double peakMiB = -1;
    double longestTaskMs = -1;
};
std::map<std::string, Cost> costs;

qint64 statusKiB(const char* field) {
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix)) {
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

// Starts the peak memory afresh at what the process holds now.
bool resetPeak() {
    QFile refs(u"/proc/self/clear_refs"_s);
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// Writes `size` bytes in pieces, each told apart by its number.
bool writeFile(const QString& path, qint64 size) {
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly)) {
        return false;
    }
    QByteArray piece(kMiB, 'b');
    for (qint64 written = 0, n = 0; written < size; written += piece.size(), ++n) {
        piece.resize(static_cast<qsizetype>(std::min(kMiB, size - written)));
        const QByteArray number = QByteArray::number(n);
        piece.replace(0, std::min(number.size(), piece.size()), number);
        if (out.write(piece) != piece.size()) {
            return false;
        }
    }
    // On the disk before it is measured, as a user's file is: what the client writes is all that
    // the disk has left to do while a path runs.
    return out.flush() && ::fsync(out.handle()) == 0;
}

QJsonArray accountRecords() {
    return QJsonArray{
        modelbench::contactRecord(kOwnerId, u"Bench"_s),
        modelbench::conversationRecord(kConversationId, QJsonArray{kOwnerId}, 0, 0,
                                       {{u"title"_s, u"Files"_s}}),
    };
}

// One account, its store and its files in a folder of their own, for the whole program: the
// paths root, and what the process keeps open in it (the transfers' table, the defaults), stays
// one.
struct World : modelbench::LocalAccount {
    World() : LocalAccount(kOwnerId, kEmail) {
        // The log is written as the application writes it: through its reader, never synced on
        // the main thread.
        ZVErrorLog::errorLog().redirectStdErr();
        if (session) {
            ZVApi::api().ensureFileTransfers();
            modelbench::storeStream(session, accountRecords());
        }
    }
    // The transfers' own folder lies in this world's root, which goes with it.
    ~World() { ZVApi::api().dropFileTransfers(); }
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    QTemporaryDir picked;
    // The file the path measured takes.
    QString film;
    std::shared_ptr<File> attached;
    QString attachedHash;
};

std::unique_ptr<World> world;
// The service a download comes from, started by the first download.
std::unique_ptr<zvemu::ServiceEmulator> service;
qint64 worldFileSize = 0;

// Measures one path: its peak memory above the start, and the main loop's longest stall.
template <class Path>
void measure(benchmark::State& state, const std::string& name, Path&& path) {
    for (auto _ : state) {
        if (!resetPeak()) {
            state.SkipWithError("/proc/self/clear_refs cannot be written");
            return;
        }
        const qint64 before = statusKiB("VmRSS");
        LoopProbe probe;
        const bool done = path(probe);
        const qint64 peak = statusKiB("VmHWM");
        if (!done) {
            state.SkipWithError("the path did not end");
            return;
        }
        costs[name] = {static_cast<double>(peak - before) / 1024.0, probe.longestMs()};
    }
}

std::string sizeName(qint64 size) {
    return size >= kLargeFile ? "1 GiB" : "1 MiB";
}

bool runUntil(const std::function<bool()>& done) {
    return platform::Scheduler::main().runUntil(done, kPathLimitMs);
}

// A new file of `size` bytes written for the path `name`, in place of the last path's.
bool prepare(const std::string& name, qint64 size) {
    if (!world) {
        world = std::make_unique<World>();
    }
    if (!world->film.isEmpty()) {
        QFile::remove(world->film);
    }
    world->film = world->picked.filePath(QString::fromStdString(name) + u".mov"_s);
    worldFileSize = size;
    return world->session && writeFile(world->film, size);
}

void Handed(benchmark::State& state) {
    const qint64 size = state.range(0);
    if (!prepare("handed", size)) {
        state.SkipWithError("no account or no file");
        return;
    }
    measure(state, "Handed " + sizeName(size), [&](LoopProbe& probe) {
        std::shared_ptr<File> file;
        probe.measure([&] {
            world->session->fileWithLocalUrl(
                QUrl::fromLocalFile(world->film),
                [&](std::shared_ptr<File> made) { file = std::move(made); }, nullptr,
                ZVRepositorySession::Upload::Later);
        });
        return runUntil([&] { return file && file->status() != File::Status::Uploading; }) &&
               !file->fileSha256().isEmpty();
    });
}

void Attached(benchmark::State& state) {
    const qint64 size = state.range(0);
    if (!prepare("attached", size)) {
        state.SkipWithError("no account or no file");
        return;
    }
    measure(state, "Attached " + sizeName(size), [&](LoopProbe& probe) {
        std::shared_ptr<File> file;
        probe.measure([&] {
            world->session->fileWithLocalUrl(
                QUrl::fromLocalFile(world->film),
                [&](std::shared_ptr<File> made) { file = std::move(made); }, nullptr,
                ZVRepositorySession::Upload::Now);
        });
        // Whole, and its upload begun and ended: there is no service to take it.
        const bool done =
            runUntil([&] { return file && file->status() != File::Status::Uploading; }) &&
            !file->fileSha256().isEmpty();
        world->attached = file;
        return done;
    });
}

// The kept files of the account, whole: as large as the file attached.
bool keptWhole(const QString& sessionId) {
    const QString folder =
        platform::Paths::cachesDirectory() + u"/"_s + kKeptFilesFolder + u'/' + sessionId;
    QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        files.next();
        if (files.fileInfo().size() == worldFileSize && !files.fileName().startsWith(u'.')) {
            return true;
        }
    }
    return false;
}

void KeptAside(benchmark::State& state) {
    if (!world || !world->attached || worldFileSize != state.range(0)) {
        state.SkipWithError("run Attached of the same size first");
        return;
    }
    const auto conversation = world->session->conversationFromId(kConversationId);
    if (!conversation) {
        state.SkipWithError("no conversation");
        return;
    }
    world->attachedHash = world->attached->fileSha256();
    conversation->postMessage(u"the film"_s, QString(), {world->attached});
    const auto queue = conversation->messageQueue();
    // Not sent: there is no service.
    runUntil([&] {
        return queue->status() == ZVMessageQueue::RetryArmed ||
               queue->status() == ZVMessageQueue::Failed;
    });
    const QString sessionId = world->session->sessionId();
    measure(state, "KeptAside " + sizeName(worldFileSize), [&](LoopProbe& probe) {
        probe.measure([&] { world->session->endSession(ZVApiSession::EndReason::Resync); });
        // Copied aside now or on a worker: the figure is taken once the copy is whole.
        return runUntil([&] { return keptWhole(sessionId); });
    });
    world->attached.reset();
}

void PutBack(benchmark::State& state) {
    if (!world || worldFileSize != state.range(0) || world->attachedHash.isEmpty()) {
        state.SkipWithError("run KeptAside of the same size first");
        return;
    }
    measure(state, "PutBack " + sizeName(worldFileSize), [&](LoopProbe& probe) {
        std::shared_ptr<ZVRepositorySession> session;
        probe.measure([&] {
            session = modelbench::openSession(kOwnerId, kEmail);
            if (session) {
                modelbench::storeStream(session, accountRecords());
            }
        });
        if (!session) {
            return false;
        }
        world->session = session;
        const auto transfers = ZVApi::api().fileTransfers();
        // Back among the uploads, whole.
        return transfers && runUntil([&] {
                   const auto file = session->fileByHash(world->attachedHash);
                   return file && transfers->isUploadFile(QUrl(file->fileUrl())) &&
                          file->status() != File::Status::Uploading &&
                          QFileInfo(QUrl(file->fileUrl()).toLocalFile()).size() == worldFileSize;
               });
    });
}

void Download(benchmark::State& state) {
    const qint64 size = state.range(0);
    if (!service) {
        service = std::make_unique<zvemu::ServiceEmulator>();
    }
    if (!prepare("download", size) || !(service->isRunning() || service->start())) {
        state.SkipWithError("no account, no file or no service");
        return;
    }
    const QString url = service->storeFileOnDisk(u"download.mov"_s, world->film,
                                                zvemu::ServiceEmulator::Access::Public);
    const auto transfers = ZVApi::api().fileTransfers();
    if (url.isEmpty() || !transfers) {
        state.SkipWithError("the file cannot be served");
        return;
    }
    const QString localPath = u"Downloads/"_s + QString::fromStdString(sizeName(size)) + u".mov"_s;
    QUrl downloaded;
    measure(state, "Download " + sizeName(size), [&](LoopProbe& probe) {
        const auto end = std::make_shared<zvapitest::DownloadEnd>();
        probe.measure([&] { transfers->downloadWithUrl(url, localPath, world->session, end); });
        const bool done = runUntil([&] { return end->ended; });
        downloaded = end->fileUrl;
        return done && QFileInfo(downloaded.toLocalFile()).size() == size;
    });
    platform::removeFileSoon(downloaded.toLocalFile());
}

BENCHMARK(Handed)->Arg(kSmallFile)->Arg(kLargeFile)->Unit(benchmark::kMillisecond)->Iterations(1);
// Each size's attached file is kept aside and put back before the next size is attached.
BENCHMARK(Attached)->Arg(kSmallFile)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(KeptAside)->Arg(kSmallFile)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(PutBack)->Arg(kSmallFile)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Attached)->Arg(kLargeFile)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(KeptAside)->Arg(kLargeFile)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(PutBack)->Arg(kLargeFile)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Download)->Arg(kSmallFile)->Arg(kLargeFile)->Unit(benchmark::kMillisecond)->Iterations(1);

void printGoals() {
    constexpr double kPeakGoalMiB = 64;
    constexpr double kTaskGoalMs = 50;
    for (const char* path : {"Handed", "Attached", "KeptAside", "PutBack", "Download"}) {
        const auto small = costs.find(std::string(path) + " 1 MiB");
        const auto large = costs.find(std::string(path) + " 1 GiB");
        if (small == costs.end() || large == costs.end()) {
            continue;
        }
        std::printf("%s 1 GiB, peak memory above 1 MiB's, MiB: %.1f (goal: at most %.0f)\n", path,
                    large->second.peakMiB - small->second.peakMiB, kPeakGoalMiB);
        std::printf("%s 1 GiB, longest main-thread task, ms: %.1f (goal: at most %.0f)\n", path,
                    large->second.longestTaskMs, kTaskGoalMs);
    }
}

}  // namespace

int main(int argc, char** argv) {
    // Started before any thread, as the application starts it.
    ZVStandardErrorPipe::startReader();
    useOwnTemporaryFolder();
    QCoreApplication application(argc, argv);
    ZVStartUpMarkup();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printGoals();
    service.reset();
    world.reset();
    benchmark::Shutdown();
    return 0;
}
