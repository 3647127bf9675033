/*
 * Keeps the API client's pending, recent and named-queue request lists, sends requests through its
 * own URL session, and paces retries after failures. Each edit to a list runs inside the
 * publisher's change notification for that list's key, so observers see it. send() adds a request
 * to the pending list and starts its transfer. enqueue() files a request under a name and
 * schedules queueDue, after which the client calls takeNextQueued() to take one queued request at
 * a time. Failures go to retryWithError(), which counts network failures and arms retryTimer_ so
 * that retryDue fires after the back-off.
 */
#include "ZelvoKit/ZelvoApi/api/ZVApiDispatcher.h"

#include "platform/foundation/SystemLog.h"
#include "platform/net/UrlError.h"
#include "platform/net/UrlSession.h"

#include <algorithm>

namespace {

// Back-off after consecutive network failures, by their count.
constexpr int kShortBackoffFailures = 4;
constexpr int kMediumBackoffFailures = 10;
constexpr platform::TimeInterval kShortBackoff = 1.0;
constexpr platform::TimeInterval kMediumBackoff = 2.0;
constexpr platform::TimeInterval kLongBackoff = 20.0;

// In the background, queued requests up to this priority wait for the foreground; those above it
// count as work that the background time is asked for.
constexpr int kHighestDeferredPriority = 2;

}  // namespace

ZVApiDispatcher::ZVApiDispatcher(const platform::Observable& publisher, Keys keys, Hooks hooks)
    : publisher_(publisher),
      keys_(std::move(keys)),
      hooks_(std::move(hooks)),
      urlSession_(std::make_unique<platform::UrlSession>()) {}

ZVApiDispatcher::~ZVApiDispatcher() = default;

// A null error is no network failure, and only the two transport domains count, so an error answer
// from the service is not one.
bool ZVApiDispatcher::isNetworkFailure(const ZVError* error) {
    return error && (error->domain() == platform::kUrlErrorDomain ||
                     error->domain() == platform::kPosixErrorDomain);
}

// Worked example: network failures 1 to 4 wait 1 s, 5 to 10 wait 2 s, and 11 onward wait 20 s; any
// failure outside the transport domains waits 20 s whatever the count.
platform::TimeInterval ZVApiDispatcher::retryDelay(const ZVErrorPtr& error, int networkFailures) {
    if (!isNetworkFailure(error.get())) {
        return kLongBackoff;
    }
    if (networkFailures <= kShortBackoffFailures) {
        return kShortBackoff;
    }
    return networkFailures <= kMediumBackoffFailures ? kMediumBackoff : kLongBackoff;
}

// --- sending ---

void ZVApiDispatcher::send(const std::shared_ptr<ZVApiRequest>& request,
                           std::weak_ptr<ZVApiTransferDelegate> delegate) {
    // The count and the pending list change before the transfer starts, so a request that fails to
    // submit is still pending, which the deferred check below relies on.
    publisher_.changeValueForKey(keys_.requestsSent, [&] { ++requestsSent_; });
    publisher_.changeValueForKey(keys_.pendingRequests,
                                 [&] { pendingRequests_.push_back(request); });
    const ZVErrorPtr error = request->submitWithUrlSession(*urlSession_, std::move(delegate));
    if (error) {
        // No transfer will ever end it, so it fails as a failed transfer does, from the run loop:
        // a request left pending would hold the queue or the account's poll for good.
        std::weak_ptr<ZVApiRequest> weak = request;
        // A zero delay still defers the hook past this call, so the caller of send() finishes
        // first; the weak pointer and isPending() skip the hook if the request was dropped or left
        // the pending list in between.
        timers_.after(0, [this, weak, error] {
            const auto failed = weak.lock();
            if (failed && isPending(failed) && hooks_.submitFailed) {
                hooks_.submitFailed(failed, error);
            }
        });
    }
}

void ZVApiDispatcher::enqueue(const std::shared_ptr<ZVApiRequest>& request, const QString& name) {
    publisher_.changeValueForKey(keys_.queuedRequests, [&] {
        // A name already queued keeps its place and takes the newer request: queueing A, B, then A
        // again leaves the order A, B, holding the second A's request.
        if (const auto it = queuedPositions_.constFind(name); it != queuedPositions_.cend()) {
            queuedRequests_[*it].second = request;
        } else {
            queuedPositions_.insert(name, queuedRequests_.size());
            queuedRequests_.emplace_back(name, request);
        }
    });
    // The back-off holds automatic retries; the user's own goes now.
    if (!retryTimer_.isValid() || request->isUserRetry()) {
        scheduleQueuedSend();
    }
}

void ZVApiDispatcher::scheduleQueuedSend() {
    timers_.after(kQueueSendDelay, [this] {
        if (hooks_.queueDue) {
            hooks_.queueDue();
        }
    });
}

ZVApiDispatcher::NextQueued ZVApiDispatcher::takeNextQueued(bool background) {
    // While any pending request carries TagQueued, nothing is taken, so at most one queued request
    // is in flight.
    for (const auto& request : pendingRequests_) {
        if (request->tag() == ZVApiRequest::TagQueued) {
            return {};
        }
    }
    auto choice = queuedRequests_.end();
    // The strict comparison keeps the earliest entry among equal priorities, so names of the same
    // priority go in queue order.
    for (auto it = queuedRequests_.begin(); it != queuedRequests_.end(); ++it) {
        if (choice == queuedRequests_.end() ||
            it->second->priority() > choice->second->priority()) {
            choice = it;
        }
    }
    // In the background, a best choice of priority 2 or below is held, while the default of 3
    // goes; an empty queue reports waiting as well.
    if (background && (choice == queuedRequests_.end() ||
                       choice->second->priority() <= kHighestDeferredPriority)) {
        return {.request = nullptr, .waitsForForeground = true};
    }
    if (choice == queuedRequests_.end()) {
        return {};
    }
    const std::shared_ptr<ZVApiRequest> request = choice->second;
    // Observers may queue meanwhile: the entry is found again, not by the iterator.
    publisher_.changeValueForKey(keys_.queuedRequests, [&] {
        std::erase_if(queuedRequests_, [&](const auto& entry) { return entry.second == request; });
        indexQueue();
    });
    // This tag is what the pending-list scan above looks for, so it blocks the next take until
    // this request leaves the pending list.
    request->setTag(ZVApiRequest::TagQueued);
    return {.request = request, .waitsForForeground = false};
}

bool ZVApiDispatcher::unqueue(const std::shared_ptr<ZVApiRequest>& request) {
    // Checked first, so a request that is not queued publishes no change.
    if (std::ranges::find(queuedRequests_, request, &QueuedRequests::value_type::second) ==
        queuedRequests_.end()) {
        return false;
    }
    publisher_.changeValueForKey(keys_.queuedRequests, [&] {
        std::erase_if(queuedRequests_, [&](const auto& entry) { return entry.second == request; });
        indexQueue();
    });
    return true;
}

bool ZVApiDispatcher::unqueueSession(const std::shared_ptr<ZVApiSession>& session) {
    // Compares session pointers; a request whose session is gone yields none, so it is not matched
    // by any live session.
    const auto ofSession = [&](const auto& entry) { return entry.second->session() == session; };
    if (std::ranges::none_of(queuedRequests_, ofSession)) {
        return false;
    }
    publisher_.changeValueForKey(keys_.queuedRequests, [&] {
        std::erase_if(queuedRequests_, ofSession);
        indexQueue();
    });
    return true;
}

void ZVApiDispatcher::clearQueue() {
    if (!queuedRequests_.empty()) {
        publisher_.changeValueForKey(keys_.queuedRequests, [&] {
            queuedRequests_.clear();
            queuedPositions_.clear();
        });
    }
}

// Erasing shifts the later entries, so positions are rebuilt from scratch; names stay unique
// because enqueue() replaces an entry rather than adding a second one.
void ZVApiDispatcher::indexQueue() {
    queuedPositions_.clear();
    for (std::size_t i = 0; i < queuedRequests_.size(); ++i) {
        queuedPositions_.insert(queuedRequests_[i].first, i);
    }
}

// --- the lists ---

bool ZVApiDispatcher::isPending(const std::shared_ptr<ZVApiRequest>& request) const {
    return std::ranges::find(pendingRequests_, request) != pendingRequests_.end();
}

void ZVApiDispatcher::removePending(const std::shared_ptr<ZVApiRequest>& request) {
    if (!isPending(request)) {
        return;
    }
    // Both lists change in one step; the will calls open in one order and the did calls close in
    // reverse, so the notifications nest.
    publisher_.willChangeValueForKey(keys_.pendingRequests);
    publisher_.willChangeValueForKey(keys_.recentRequests);
    // Newest first; with kMaxRecentRequests at 10, the eleventh insert drops the oldest entry at
    // the back.
    recentRequests_.insert(recentRequests_.begin(), request);
    if (recentRequests_.size() > kMaxRecentRequests) {
        recentRequests_.pop_back();
    }
    std::erase(pendingRequests_, request);
    publisher_.didChangeValueForKey(keys_.recentRequests);
    publisher_.didChangeValueForKey(keys_.pendingRequests);
}

ZVApiDispatcher::RequestList ZVApiDispatcher::requestsWithTag(
    int tag, const std::shared_ptr<ZVApiSession>& session) const {
    RequestList matching;
    for (const auto& request : pendingRequests_) {
        // For example, tag 0 with a null session returns every pending request, and TagLongPoll
        // with a session returns only that session's long polls.
        if ((tag == 0 || request->tag() == tag) && (!session || request->session() == session)) {
            matching.push_back(request);
        }
    }
    return matching;
}

std::shared_ptr<ZVApiRequest> ZVApiDispatcher::pendingRequestWithRequestId(
    const QString& requestId) const {
    // Only the argument is lowered, so a stored id matches only if it is already lower case, as
    // the ids submitWithUrlSession() generates are; a null stored id never matches.
    const QString lowered = requestId.toLower();
    for (const auto& request : pendingRequests_) {
        if (!request->requestId().isNull() && request->requestId() == lowered) {
            return request;
        }
    }
    return nullptr;
}

std::shared_ptr<ZVApiRequest> ZVApiDispatcher::pendingRequestOfType(
    QStringView methodPrefix) const {
    for (const auto& request : pendingRequests_) {
        if (request->isMethod(methodPrefix)) {
            return request;
        }
    }
    return nullptr;
}

std::shared_ptr<ZVApiRequest> ZVApiDispatcher::requestByTask(
    const platform::UrlSessionTask& task) const {
    for (const auto& request : pendingRequests_) {
        // Matched by the task's address. Once complete(), failWithError() or cancel() has reset a
        // request's task, that request no longer matches, and the miss is logged.
        if (request->task().get() == &task) {
            return request;
        }
    }
    platform::systemLogFormat(u"RequestByTask: %@: not found", task.description());
    return nullptr;
}

bool ZVApiDispatcher::hasBackgroundWork() const {
    // Any pending request counts; of the queued ones, only those above kHighestDeferredPriority
    // count, which is the same line takeNextQueued() holds in the background.
    return !pendingRequests_.empty() || std::ranges::any_of(queuedRequests_, [](const auto& entry) {
        return entry.second->priority() > kHighestDeferredPriority;
    });
}

// --- retries ---

void ZVApiDispatcher::retryWithError(const ZVErrorPtr& error) {
    if (isNetworkFailure(error.get())) {
        // Other failures leave the count alone and take the long back-off; only
        // resetNetworkFailures() brings the count down.
        ++networkFailures_;
    }
    const platform::TimeInterval delay = retryDelay(error, networkFailures_);
    publisher_.willChangeValueForKey(keys_.nextConnectionTime);
    // The will/did pair around the new timer lets observers of nextConnectionTime read its new
    // fire date; this timer runs on the main scheduler, not on timers_.
    retryTimer_ = platform::Scheduler::main().after(delay, [this] {
        if (hooks_.retryDue) {
            hooks_.retryDue();
        }
    });
    publisher_.didChangeValueForKey(keys_.nextConnectionTime);
}

void ZVApiDispatcher::cancelRetry() {
    publisher_.willChangeValueForKey(keys_.nextConnectionTime);
    retryTimer_.cancel();
    publisher_.didChangeValueForKey(keys_.nextConnectionTime);
}

QDateTime ZVApiDispatcher::nextConnectionTime() const {
    return retryTimer_.isValid() ? retryTimer_.fireDate() : QDateTime();
}
