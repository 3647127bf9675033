#pragma once

#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <memory>

class QThreadPool;

// The copies of unsent work's files that a reset makes where no second name or clone can share
// their bytes: each read and written a block at a time on a worker of its own, one after another,
// so that neither the main thread nor the memory pays for a file's size. Main thread only, but
// for the copy itself.
class ZVKeptFileCopies {
public:
    static ZVKeptFileCopies& shared();
    ~ZVKeptFileCopies();
    ZVKeptFileCopies(const ZVKeptFileCopies&) = delete;
    ZVKeptFileCopies& operator=(const ZVKeptFileCopies&) = delete;

    // Heard on the main thread: the copy, whole and synced, at the staging path, or why not.
    using Completion = std::function<void(bool copied, const QString& reason)>;
    // Copies the open descriptor `fd`, which it closes, to `staging` (a new file). Opened by the
    // caller: a file that goes meanwhile (the account's folder at a reset) is still read whole.
    // `key` names the copy to isCopying() until its completion has run.
    void start(const QString& key, int fd, const QString& staging, Completion completion);
    bool isCopying(const QString& key) const { return inFlight_.contains(key); }

    // For tests: runs on the worker before each copy, which may hold it there.
    static void setWorkerHookForTests(std::function<void()> hook);
    // For tests: the copies started so far have ended and their completions run.
    void waitForDone();

private:
    ZVKeptFileCopies();
    std::unique_ptr<QThreadPool> worker_;
    QSet<QString> inFlight_;
};
