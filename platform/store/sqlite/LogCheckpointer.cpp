#include "platform/store/sqlite/LogCheckpointer.h"

#include "platform/foundation/SystemLog.h"

#include <QtCore/QFile>

#include <sqlite3.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <optional>

namespace platform::detail {

namespace {

constexpr int kDefaultPagesPerCheckpoint = 1000;
std::atomic<int> pagesPerCheckpoint{kDefaultPagesPerCheckpoint};
// The writer holds its lock only for a commit's moment; a checkpoint that meets it tries later.
constexpr int kBusyTimeoutMs = 100;
constexpr qint64 kDefaultLogBytesKept = 16 * 1024 * 1024;
std::atomic<qint64> logBytesKept{kDefaultLogBytesKept};
// What one step of cutting the log takes off its file, and the pause after it. Freeing blocks
// costs time on a disk that discards them (cutting 130 MiB at once took 30 to 60 ms here), and a
// writer that meets a step waits for it. SQLite's writer polls its lock at growing intervals, 10 ms
// after 8 ms of waiting: the pause is longer, so that the steps do not keep it out.
constexpr qint64 kShrinkStepBytes = 2 * 1024 * 1024;
constexpr auto kShrinkPause = std::chrono::milliseconds(30);
// The log file's layout: a header, then per frame a header and a page.
constexpr qint64 kLogHeaderBytes = 32;
constexpr qint64 kFrameHeaderBytes = 24;

std::optional<qint64> queryInteger(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    std::optional<qint64> value;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        value = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    return value;
}

qint64 fileSize(const QByteArray& path) {
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 ? info.st_size : 0;
}

}  // namespace

LogCheckpointer::LogCheckpointer(sqlite3* writer, QString path)
    : writer_(writer),
      path_(std::move(path)),
      pagesPerCheckpoint_(pagesPerCheckpoint.load()),
      logBytesKept_(logBytesKept.load()) {
    thread_ = std::thread([this] { run(); });
    sqlite3_wal_hook(writer, &LogCheckpointer::onCommit, this);
}

LogCheckpointer::~LogCheckpointer() {
    sqlite3_wal_hook(writer_, nullptr, nullptr);
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

int LogCheckpointer::setPagesPerCheckpoint(int pages) {
    return pagesPerCheckpoint.exchange(pages < 1 ? kDefaultPagesPerCheckpoint : pages);
}

qint64 LogCheckpointer::setLogBytesKept(qint64 bytes) {
    return logBytesKept.exchange(bytes < 0 ? kDefaultLogBytesKept : bytes);
}

int LogCheckpointer::onCommit(void* self, sqlite3*, const char*, int pages) {
    auto* checkpointer = static_cast<LogCheckpointer*>(self);
    // Fewer frames than after the last commit: the log started again, and its file's end may be
    // cut off.
    const bool restarted = pages < checkpointer->writerLogFrames_;
    checkpointer->writerLogFrames_ = pages;
    if (pages >= checkpointer->pagesPerCheckpoint_ || restarted ||
        checkpointer->logLeftLong_.load(std::memory_order_relaxed)) {
        {
            std::lock_guard lock(checkpointer->mutex_);
            checkpointer->requested_ = true;
        }
        checkpointer->wake_.notify_one();
    }
    return SQLITE_OK;
}

void LogCheckpointer::waitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return (!requested_ && !running_) || stopping_; });
}

void LogCheckpointer::run() {
    sqlite3* db = nullptr;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return requested_ || stopping_; });
        if (stopping_) {
            break;
        }
        requested_ = false;
        running_ = true;
        lock.unlock();
        if (!db) {
            const int rc = sqlite3_open_v2(path_.toUtf8().constData(), &db,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
            if (rc != SQLITE_OK) {
                systemLogFormat(u"Store: cannot open %@ to checkpoint it: %@", path_,
                                QString::fromUtf8(sqlite3_errstr(rc)));
                sqlite3_close_v2(db);
                db = nullptr;
            } else {
                sqlite3_busy_timeout(db, kBusyTimeoutMs);
                // A connection learns that the file is in WAL mode when it first reads it; until
                // then its checkpoints do nothing.
                sqlite3_exec(db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
            }
        }
        if (db) {
            const int rc =
                sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
            // Busy only means the writer was committing: the next commit asks again.
            if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
                systemLogFormat(u"Store: checkpointing %@: %@", path_,
                                QString::fromUtf8(sqlite3_errmsg(db)));
            }
            shrinkLog(db);
        }
        lock.lock();
        running_ = false;
        idle_.notify_all();
    }
    running_ = false;
    idle_.notify_all();
    lock.unlock();
    sqlite3_close_v2(db);
}

bool LogCheckpointer::pauseUnlessStopping() {
    std::unique_lock lock(mutex_);
    return !wake_.wait_for(lock, kShrinkPause, [this] { return stopping_; });
}

void LogCheckpointer::shrinkLog(sqlite3* db) {
    const QByteArray logPath = QFile::encodeName(path_) + "-wal";
    logLeftLong_.store(false, std::memory_order_relaxed);
    qint64 size = fileSize(logPath);
    if (size <= logBytesKept_) {
        return;
    }
    const std::optional<qint64> pageSize = queryInteger(db, "PRAGMA page_size");
    if (!pageSize) {
        return;
    }
    const int fd = ::open(logPath.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    // The writer never waits for this thread longer than a step, and this thread never waits for
    // the writer: a store busy with a commit is cut after it.
    sqlite3_busy_timeout(db, 0);
    bool interrupted = false;
    for (bool first = true; !interrupted; first = false) {
        if (!first && !pauseUnlessStopping()) {
            break;
        }
        // The frames in the log, as the checkpoint counts them, are still its frames once the
        // write lock is held if no other connection committed in between: the data version says.
        const std::optional<qint64> before = queryInteger(db, "PRAGMA data_version");
        int frames = -1;
        if (!before ||
            sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &frames, nullptr) !=
                SQLITE_OK ||
            frames < 0 ||
            sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
            interrupted = true;
            break;
        }
        const qint64 floor =
            std::max(logBytesKept_, kLogHeaderBytes + frames * (kFrameHeaderBytes + *pageSize));
        const qint64 cut = std::max(floor, size - kShrinkStepBytes);
        interrupted = queryInteger(db, "PRAGMA data_version") != before;
        const bool cutting = !interrupted && cut < size;
        const int failure = cutting && ::ftruncate(fd, cut) != 0 ? errno : 0;
        const bool failed = failure != 0;
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (failed) {
            systemLogFormat(u"Store: cannot cut the log of %@ (errno %d)", path_, failure);
        }
        if (!cutting || failed) {
            // Without an interruption, the log's frames reach this far: it is cut once it starts
            // again.
            break;
        }
        size = cut;
        if (size == floor) {
            break;
        }
    }
    logLeftLong_.store(interrupted, std::memory_order_relaxed);
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    ::close(fd);
}

}  // namespace platform::detail
