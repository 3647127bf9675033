/*
 * Holds the process-wide analytics entry point: a singleton made on first use that owns named
 * trackers, a default tracker and at most one batching dispatcher. It forwards settings such as
 * dispatch interval, opt-out and dry run to that dispatcher or to global helpers. A class-wide
 * recursive mutex guards the singleton slot, and the instance's lock_ guards trackers and the
 * dispatcher. Most public calls record their own use through the usage tracker while holding
 * lock_. The dispatcher is made on demand and exists only when a collection endpoint is set and a
 * store can be made. Shutdown and reset stop the timer, drain the SDK thread, and then save or
 * delete the store files.
 */
#include "Analytics/Library/ZA.h"

#include "Analytics/Library/ZAConstants.h"
#include "Analytics/Library/ZADataStore.h"
#include "Analytics/Library/ZAExceptionParser.h"
#include "Analytics/Library/ZAHitUtil.h"
#include "Analytics/Library/ZALog.h"
#include "Analytics/Library/ZAStringUtil.h"
#include "Analytics/Library/ZAThread.h"
#include "Analytics/Library/ZATrackerImpl.h"
#include "Analytics/Library/ZAURLConnection.h"
#include "Analytics/Library/ZAUsageTracker.h"

#include <QtCore/QFile>

namespace {

// Function-local statics are built on first use, so no file depends on the order in which static
// objects are initialised.
std::recursive_mutex& classLock() {
    static std::recursive_mutex lock;
    return lock;
}

std::unique_ptr<ZA>& instanceSlot() {
    static std::unique_ptr<ZA> instance;
    return instance;
}

// A dispatch interval that stops the timer.
constexpr double kStoppedDispatchInterval = -1;

}  // namespace

// The check and the creation happen under the class lock, so threads that race on the first call
// still get one instance.
ZA& ZA::sharedInstance() {
    std::lock_guard guard(classLock());
    if (!instanceSlot()) {
        instanceSlot().reset(new ZA);
        // Made after the instance is in place: the dispatcher reads its opt-out.
        instanceSlot()->dispatcher();
    }
    return *instanceSlot();
}

// The instance is moved out under the lock but destroyed outside it. Its destructor may release
// the dispatcher and store, and the store's destructor waits on the SDK thread, so other threads
// waiting on the class lock are not held up. Waiting until idle afterwards lets work queued during
// destruction finish before returning.
void ZA::resetSharedInstance() {
    std::unique_ptr<ZA> instance;
    {
        std::lock_guard guard(classLock());
        instance = std::move(instanceSlot());
    }
    instance.reset();
    ZAThread::shared().waitUntilIdle();
}

std::shared_ptr<ZALogger> ZA::sharedLogger() {
    return za::sharedLogger();
}

ZAThread& ZA::thread() {
    return ZAThread::shared();
}

void ZA::shutdown() {
    // When no SDK thread was ever made, nothing was queued or stored, so there is nothing to
    // flush.
    ZAThread* thread = ZAThread::existing();
    if (thread == nullptr) {
        return;
    }
    std::shared_ptr<ZABatchingDispatcher> dispatcher;
    {
        std::lock_guard guard(classLock());
        if (instanceSlot()) {
            // The instance lock is taken inside the class lock because dispatcher() and reset()
            // write dispatcher_.
            std::lock_guard instanceGuard(instanceSlot()->lock_);
            dispatcher = instanceSlot()->dispatcher_;
        }
    }
    // A negative interval cancels timed sends. The store is then saved on the SDK thread before
    // that thread stops; with no dispatcher, only the thread is stopped.
    if (dispatcher) {
        dispatcher->setDispatchInterval(kStoppedDispatchInterval);
        auto store = dispatcher->dataStore();
        thread->performAndWait([store] { store->save(nullptr); });
    }
    thread->shutdown();
}

ZA::ZA() {
    ZAHitUtil::captureDeviceInfo();
}

ZA::~ZA() = default;

// The caller holds lock_. If creation fails for lack of an endpoint or a store, dispatcher_ stays
// null, so the next call tries again.
bool ZA::createDispatcher() {
    if (dispatcher_) {
        return true;
    }
    dispatcher_ = ZABatchingDispatcher::dispatcher(optOut_);
    return dispatcher_ != nullptr;
}

std::shared_ptr<ZABatchingDispatcher> ZA::dispatcher() {
    std::lock_guard guard(lock_);
    if (!createDispatcher()) {
        // Reports being off is the program's choice, not a failure.
        if (ZABatchingDispatcher::hasEndpoint()) {
            ZA_LOG(Error, u"Cannot initiate dispatcher: %@", nullptr);
        }
        return nullptr;
    }
    return dispatcher_;
}

std::shared_ptr<ZATracker> ZA::trackerWithName(const QString& name, const QString& trackingId) {
    // Names are trimmed before both the empty check and the map lookup, so " a " and "a" name the
    // same tracker.
    const QString trimmed = ZAStringUtil::trim(name);
    if (trimmed.isEmpty()) {
        ZA_LOG(Error, u"Nil or empty name supplied. Cannot create tracker.");
        return nullptr;
    }
    std::lock_guard guard(lock_);
    ZAUsageTracker::trackAction("trackerWithName:trackingId:");
    // An existing tracker is returned unchanged, and the trackingId passed now is not applied to
    // it.
    if (auto existing = trackers_.value(trimmed)) {
        return existing;
    }
    // dispatcher() takes lock_ again while it is already held here.
    auto dispatcherNow = dispatcher();
    // Reports are off while the program names no collection address: no tracker, and no error
    // at every start.
    if (!dispatcherNow && !ZABatchingDispatcher::hasEndpoint()) {
        return nullptr;
    }
    // If an endpoint exists but the store could not be made, the tracker is still built, with
    // neither a dispatcher nor a store.
    auto tracker = ZATrackerImpl::trackerWithDispatcher(
        dispatcherNow, dispatcherNow ? dispatcherNow->dataStore() : nullptr, trimmed);
    if (!tracker) {
        return nullptr;
    }
    tracker->za_set(za::kZATrackingId(), trackingId);
    trackers_.insert(trimmed, tracker);
    // defaultTracker_ is weak, so a default that was removed or destroyed counts as none, and the
    // next tracker made takes its place.
    if (defaultTracker_.expired()) {
        defaultTracker_ = tracker;
    }
    return tracker;
}

// The id doubles as the name, so repeated calls with the same id return the first tracker.
std::shared_ptr<ZATracker> ZA::trackerWithTrackingId(const QString& trackingId) {
    return trackerWithName(trackingId, trackingId);
}

void ZA::removeTrackerByName(const QString& name) {
    std::lock_guard guard(lock_);
    ZAUsageTracker::trackAction("removeTrackerByName:");
    // The lookup uses the name exactly as given, while the keys were stored trimmed.
    const auto tracker = trackers_.value(name);
    if (!tracker) {
        return;
    }
    trackers_.remove(tracker->name());
    if (defaultTracker_.lock() == tracker) {
        defaultTracker_.reset();
    }
}

std::shared_ptr<ZATracker> ZA::defaultTracker() {
    std::lock_guard guard(lock_);
    ZAUsageTracker::trackAction("defaultTracker");
    return defaultTracker_.lock();
}

// Same result as defaultTracker(), but without recording usage.
std::shared_ptr<ZATracker> ZA::za_defaultTracker() {
    std::lock_guard guard(lock_);
    return defaultTracker_.lock();
}

void ZA::setDefaultTracker(const std::shared_ptr<ZATracker>& tracker) {
    std::lock_guard guard(lock_);
    ZAUsageTracker::trackAction("setDefaultTracker:");
    defaultTracker_ = tracker;
}

QMap<QString, std::shared_ptr<ZATracker>> ZA::trackers() {
    std::lock_guard guard(lock_);
    // Returns a copy, so the caller can iterate it without holding lock_.
    return trackers_;
}

QString ZA::clientId() {
    // The store may wait for the SDK thread: the lock is not held then.
    const auto current = dispatcher();
    return current ? current->clientId() : QString();
}

double ZA::dispatchInterval() {
    const auto current = dispatcher();
    // Returns 0 when there is no dispatcher.
    return current ? current->dispatchInterval() : 0;
}

void ZA::setDispatchInterval(double interval) {
    std::lock_guard guard(lock_);
    ZAUsageTracker::trackAction("setDispatchInterval:");
    if (auto current = dispatcher()) {
        current->setDispatchInterval(interval);
    }
}

void ZA::dispatch() {
    {
        // Usage is recorded under the lock, and the lock is released before dispatching.
        std::lock_guard guard(lock_);
        ZAUsageTracker::trackAction("dispatch");
    }
    za_dispatchWithCompletionHandler(nullptr);
}

void ZA::dispatchWithCompletionHandler(ZABatchingDispatcher::CompletionHandler handler) {
    za_dispatchWithCompletionHandler(std::move(handler));
}

void ZA::za_dispatchWithCompletionHandler(ZABatchingDispatcher::CompletionHandler handler) {
    if (auto current = dispatcher()) {
        current->dispatchWithCompletionHandler(std::move(handler));
    } else if (handler) {
        handler(ZABatchingDispatcher::NoData);
    }
}

bool ZA::optOut() {
    std::lock_guard guard(lock_);
    ZAUsageTracker::trackAction("optOut");
    return optOut_;
}

void ZA::setOptOut(bool optOut) {
    std::lock_guard guard(lock_);
    ZAUsageTracker::trackAction("setOptOut:");
    // The flag is kept so a dispatcher made later starts with it. An existing dispatcher also
    // deletes its stored hits when the flag turns on.
    optOut_ = optOut;
    if (dispatcher_) {
        dispatcher_->setOptOut(optOut);
    }
}

bool ZA::dryRun() {
    std::lock_guard guard(lock_);
    ZAUsageTracker::trackAction("dryRun");
    return dryRun_;
}

void ZA::setDryRun(bool dryRun) {
    std::lock_guard guard(lock_);
    ZAUsageTracker::trackAction("setDryRun:");
    dryRun_ = dryRun;
    // The dry-run flag is set on the URL connection class, not on this instance.
    ZAURLConnection::setDryRun(dryRun);
}

bool ZA::trackUncaughtExceptions() {
    std::lock_guard guard(lock_);
    ZAUsageTracker::trackAction("trackUncaughtExceptions");
    return trackUncaughtExceptions_;
}

void ZA::setTrackUncaughtExceptions(bool track) {
    std::lock_guard guard(lock_);
    ZAUsageTracker::trackAction("setTrackUncaughtExceptions:");
    // The handler is installed or uninstalled on every call, even when the flag does not change.
    if (track) {
        ZAInstallUncaughtExceptionHandler();
    } else {
        ZAUninstallUncaughtExceptionHandler();
    }
    trackUncaughtExceptions_ = track;
}

std::shared_ptr<ZALogger> ZA::logger() {
    return za::sharedLogger();
}

void ZA::setLogger(std::shared_ptr<ZALogger> logger) {
    std::lock_guard guard(lock_);
    // Setting the logger that is already shared returns before usage is recorded.
    if (logger == za::sharedLogger()) {
        return;
    }
    ZAUsageTracker::trackAction("setLogger:");
    za::setSharedLogger(std::move(logger));
}

void ZA::reset() {
    std::shared_ptr<ZABatchingDispatcher> released;
    {
        std::lock_guard guard(lock_);
        // dispatcher() may create a dispatcher here just so it can be stopped.
        if (auto current = dispatcher()) {
            current->setDispatchInterval(kStoppedDispatchInterval);
        }
        trackers_.clear();
        defaultTracker_.reset();
        released = std::move(dispatcher_);
    }
    // Outside the lock: everything queued on the SDK thread before finishes, and the store closes
    // its files before they go.
    released.reset();
    ZAThread::shared().waitUntilIdle();
    // Both store files go, together with their -wal and -shm side files. The paths are empty when
    // there is no library directory.
    QFile::remove(ZADataStore::databaseFullPath(ZADataStore::olderStoreName()));
    QFile::remove(ZADataStore::databaseFullPath(ZADataStore::currentStoreName()));
    for (const char* suffix : {"-wal", "-shm"}) {
        QFile::remove(ZADataStore::databaseFullPath(ZADataStore::olderStoreName()) +
                      QLatin1String(suffix));
        QFile::remove(ZADataStore::databaseFullPath(ZADataStore::currentStoreName()) +
                      QLatin1String(suffix));
    }
}
