// Checkpoints of a store's write-ahead log run on their own thread: the saves only append to the
// log, and the file still receives every committed page. The same thread cuts a log file that grew
// back, never below the log's committed frames.

#include "tests/platform/store/StoreTestModel.h"

#include "platform/store/sqlite/LogCheckpointer.h"
#include "platform/store/sqlite/SqliteConnection.h"
#include "platform/store/sqlite/StoreSchema.h"

#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

using namespace platform;
using namespace platform::detail;
using namespace storetest;

namespace {

constexpr int kCommits = 20;
constexpr int kRowsPerCommit = 50;
const QString kCheckpointFiller(1000, QLatin1Char('.'));

struct PagesPerCheckpoint {
    explicit PagesPerCheckpoint(int pages)
        : previous(LogCheckpointer::setPagesPerCheckpoint(pages)) {}
    ~PagesPerCheckpoint() { LogCheckpointer::setPagesPerCheckpoint(previous); }
    int previous;
};

struct LogBytesKept {
    explicit LogBytesKept(qint64 bytes) : previous(LogCheckpointer::setLogBytesKept(bytes)) {}
    ~LogBytesKept() { LogCheckpointer::setLogBytesKept(previous); }
    qint64 previous;
};

// One transaction of `rows` posts, numbered on from `first`.
void commitPosts(SqliteConnection& db, int first, int rows = kRowsPerCommit) {
    QString sql = QStringLiteral("BEGIN;");
    for (int row = first; row < first + rows; ++row) {
        sql += QStringLiteral(
                   "INSERT INTO Post (thread_id, nr, body, tags) VALUES ('t', %1, '%2', 0);")
                   .arg(row)
                   .arg(kCheckpointFiller);
    }
    sql += QStringLiteral("COMMIT;");
    ASSERT_EQ(db.exec(sql, QStringLiteral("inserting")), nullptr);
}

qint64 logSize(const QString& path) {
    return QFileInfo(path + QStringLiteral("-wal")).size();
}

std::unique_ptr<SqliteConnection> openWriter(const QString& path) {
    auto db = SqliteConnection::open(path);
    EXPECT_TRUE(db.ok());
    if (!db.ok()) {
        return nullptr;
    }
    bool created = false;
    EXPECT_EQ(prepareStore(**db, *makeModel(), false, &created), nullptr);
    EXPECT_NE((*db)->checkpointer(), nullptr);
    return std::move(*db);
}

// Every post is there, read by a connection of its own, and the file is whole.
void expectPosts(const QString& path, int count) {
    auto reader = SqliteConnection::open(path);
    ASSERT_TRUE(reader.ok());
    auto rows = (*reader)->queryInteger(QStringLiteral("SELECT COUNT(*) FROM Post"));
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(*rows, count);
    auto damaged = (*reader)->queryInteger(QStringLiteral(
        "SELECT COUNT(*) FROM pragma_integrity_check WHERE integrity_check != 'ok'"));
    ASSERT_TRUE(damaged.ok());
    EXPECT_EQ(*damaged, 0);
}

}  // namespace

TEST(LogCheckpoint, SavedPagesReachTheStoreFileThroughTheCheckpointThread) {
    const PagesPerCheckpoint everyCommit(1);
    const QString path = storePath();
    auto db = openWriter(path);
    ASSERT_NE(db, nullptr);
    db->checkpointer()->waitUntilIdle();
    const qint64 emptySize = QFileInfo(path).size();

    for (int commit = 0; commit < kCommits; ++commit) {
        commitPosts(*db, commit * kRowsPerCommit);
    }
    db->checkpointer()->waitUntilIdle();

    // The rows' pages are in the file itself, not only in the log beside it.
    EXPECT_GT(QFileInfo(path).size(),
              emptySize + kCommits * kRowsPerCommit * kCheckpointFiller.size() / 2);
    auto rows = db->queryInteger(QStringLiteral("SELECT COUNT(*) FROM Post"));
    ASSERT_TRUE(rows.ok());
    EXPECT_EQ(*rows, kCommits * kRowsPerCommit);
}

TEST(LogCheckpoint, ALogThatGrewBehindAReaderIsCutBackOnceItStartsAgain) {
    constexpr qint64 kKept = 256 * 1024;
    const PagesPerCheckpoint everyCommit(1);
    const LogBytesKept kept(kKept);
    const QString path = storePath();
    auto db = openWriter(path);
    ASSERT_NE(db, nullptr);
    db->checkpointer()->waitUntilIdle();

    // A reader's snapshot keeps the checkpoints from copying the log to its end, so it grows.
    auto reader = SqliteConnection::open(path);
    ASSERT_TRUE(reader.ok());
    ASSERT_EQ((*reader)->exec(QStringLiteral("BEGIN"), QStringLiteral("reading")), nullptr);
    ASSERT_TRUE((*reader)->queryInteger(QStringLiteral("SELECT COUNT(*) FROM Post")).ok());
    for (int commit = 0; commit < kCommits; ++commit) {
        commitPosts(*db, commit * kRowsPerCommit);
    }
    db->checkpointer()->waitUntilIdle();
    const qint64 grown = logSize(path);
    EXPECT_GT(grown, 4 * kKept);
    ASSERT_EQ((*reader)->exec(QStringLiteral("COMMIT"), QStringLiteral("reading")), nullptr);

    // Once the reader is gone the log is copied whole; the next commit starts it again, and the
    // file is cut back behind it.
    commitPosts(*db, kCommits * kRowsPerCommit, 1);
    db->checkpointer()->waitUntilIdle();
    EXPECT_GE(logSize(path), grown);
    commitPosts(*db, kCommits * kRowsPerCommit + 1, 1);
    db->checkpointer()->waitUntilIdle();
    EXPECT_LE(logSize(path), kKept);

    commitPosts(*db, kCommits * kRowsPerCommit + 2);
    expectPosts(path, (kCommits + 1) * kRowsPerCommit + 2);
    db.reset();
    expectPosts(path, (kCommits + 1) * kRowsPerCommit + 2);
}

TEST(LogCheckpoint, TheLogIsCutToItsLastCommittedFrameAndNoFurther) {
    constexpr int kRounds = 12;
    const PagesPerCheckpoint everyCommit(1);
    // Nothing kept: every cut goes down to the log's last committed frame.
    const LogBytesKept nothingKept(0);
    const QString path = storePath();
    auto db = openWriter(path);
    ASSERT_NE(db, nullptr);
    auto reader = SqliteConnection::open(path);
    ASSERT_TRUE(reader.ok());

    int posts = 0;
    for (int round = 0; round < kRounds; ++round) {
        // A long commit, and the log is copied whole.
        commitPosts(*db, posts);
        posts += kRowsPerCommit;
        db->checkpointer()->waitUntilIdle();
        // The next commit starts the log again. A reader's snapshot from before it keeps its
        // frames from being copied into the file: they live in the log alone while it is cut.
        ASSERT_EQ((*reader)->exec(QStringLiteral("BEGIN"), QStringLiteral("reading")), nullptr);
        ASSERT_TRUE((*reader)->queryInteger(QStringLiteral("SELECT COUNT(*) FROM Post")).ok());
        commitPosts(*db, posts, 1);
        posts += 1;
        db->checkpointer()->waitUntilIdle();
        // Cut back from the long commit's frames to the short one's.
        EXPECT_LT(logSize(path), kCheckpointFiller.size() * kRowsPerCommit / 2) << round;
        ASSERT_EQ((*reader)->exec(QStringLiteral("COMMIT"), QStringLiteral("reading")), nullptr);
        auto counted = (*reader)->queryInteger(QStringLiteral("SELECT COUNT(*) FROM Post"));
        ASSERT_TRUE(counted.ok()) << round;
        EXPECT_EQ(*counted, posts);
    }
    expectPosts(path, posts);
    db.reset();
    expectPosts(path, posts);
}

TEST(LogCheckpoint, StoreInMemoryHasNoCheckpointThread) {
    auto db = SqliteConnection::open(QStringLiteral(":memory:"));
    ASSERT_TRUE(db.ok());
    bool created = false;
    ASSERT_EQ(prepareStore(**db, *makeModel(), true, &created), nullptr);
    EXPECT_EQ((*db)->checkpointer(), nullptr);
}
