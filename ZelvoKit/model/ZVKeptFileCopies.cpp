/*
 * Copies open file descriptors to staging paths on one background thread, one file at a time, and
 * reports each result on the main thread. start records the key in inFlight_ and removes it on the
 * main thread just before running the completion, so waitForDone first waits for the worker and
 * then runs the main loop until every completion has run. A test hook, when set, runs on the
 * worker before each copy.
 */
#include "ZelvoKit/model/ZVKeptFileCopies.h"

#include "platform/foundation/Scheduler.h"
#include "platform/foundation/SharedFileBytes.h"

#include <QtCore/QFile>
#include <QtCore/QThreadPool>

#include <mutex>

#include <unistd.h>

namespace {

std::mutex& hookMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void()>& workerHook() {
    static std::function<void()> hook;
    return hook;
}

}  // namespace

ZVKeptFileCopies& ZVKeptFileCopies::shared() {
    static ZVKeptFileCopies copies;
    return copies;
}

ZVKeptFileCopies::ZVKeptFileCopies() : worker_(std::make_unique<QThreadPool>()) {
    // One at a time: two large files at once would only take turns at the disk.
    worker_->setMaxThreadCount(1);
}

ZVKeptFileCopies::~ZVKeptFileCopies() {
    worker_->waitForDone();
}

void ZVKeptFileCopies::setWorkerHookForTests(std::function<void()> hook) {
    const std::scoped_lock lock(hookMutex());
    workerHook() = std::move(hook);
}

void ZVKeptFileCopies::start(const QString& key, int fd, const QString& staging,
                             Completion completion) {
    inFlight_.insert(key);
    // The worker takes ownership of the descriptor and closes it after the copy, whether or not
    // the copy succeeded.
    worker_->start([this, key, fd, staging, completion = std::move(completion)] {
        std::function<void()> hook;
        {
            const std::scoped_lock lock(hookMutex());
            // The hook is copied under the mutex and called outside it, so a test can replace it
            // while a copy is running.
            hook = workerHook();
        }
        if (hook) {
            hook();
        }
        QString reason;
        const bool copied = platform::copyDescriptorInPieces(fd, staging, &reason);
        ::close(fd);
        platform::Scheduler::main().post([this, key, copied, reason, completion] {
            inFlight_.remove(key);
            completion(copied, reason);
        });
    });
}

void ZVKeptFileCopies::waitForDone() {
    worker_->waitForDone();
    platform::Scheduler::main().runUntil([this] { return inFlight_.isEmpty(); });
}
