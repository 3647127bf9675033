/*
 * Turns the API dispatcher's state into one published connection status and a connection-available
 * flag, both changed through the publisher under the caller's keys. The status is worked out in
 * update() from the last error and the dispatcher's pending requests, and scheduleUpdate() defers
 * that work through a timer. Each time the status comes out Online, the current time is also saved
 * to the user defaults.
 */
#include "ZelvoKit/ZelvoApi/api/ZVConnectionStatusTracker.h"

#include "ZelvoKit/ZelvoApi/api/ZVApiDispatcher.h"
#include "platform/foundation/ReferenceDate.h"
#include "platform/foundation/UserDefaults.h"

#include <cmath>
#include <cstdint>

ZVConnectionStatusTracker::ZVConnectionStatusTracker(const platform::Observable& publisher,
                                                     Keys keys, const ZVApiDispatcher& dispatcher,
                                                     std::function<void()> becameAvailable)
    : publisher_(publisher),
      keys_(std::move(keys)),
      dispatcher_(dispatcher),
      becameAvailable_(std::move(becameAvailable)) {}

void ZVConnectionStatusTracker::setConnectionAvailable(bool available) {
    // Only a real change is published and may fire becameAvailable_, so repeated reports of the
    // same state cost nothing.
    if (available == connectionAvailable_) {
        return;
    }
    publisher_.changeValueForKey(keys_.connectionAvailable,
                                 [&] { connectionAvailable_ = available; });
    // The callback runs after the change is published, and only on a change to available.
    if (available && becameAvailable_) {
        becameAvailable_();
    }
}

void ZVConnectionStatusTracker::clearNetworkFailure() {
    if (ZVApiDispatcher::isNetworkFailure(lastError_.get())) {
        lastError_ = nullptr;
    }
}

void ZVConnectionStatusTracker::scheduleUpdate() {
    timers_.after(kUpdateDelay, [this] { update(); });
}

void ZVConnectionStatusTracker::update() {
    // Stays Offline when there is neither an error nor a pending request.
    int status = Offline;
    if (lastError_) {
        if (ZVApiDispatcher::isNetworkFailure(lastError_.get())) {
            // A network error also clears the availability flag; any other error leaves it
            // untouched.
            setConnectionAvailable(false);
            status = Offline;
        } else {
            status = Error;
        }
    } else if (!dispatcher_.pendingRequests().empty()) {
        // Example: pending {long poll} gives Online, {long poll, send} gives Activity, {send}
        // gives Connecting.
        bool anyWaitingPoll = false;
        bool anyOther = false;
        for (const auto& request : dispatcher_.pendingRequests()) {
            (request->tag() == ZVApiRequest::TagLongPoll ? anyWaitingPoll : anyOther) = true;
        }
        if (!anyWaitingPoll) {
            status = Connecting;
        } else if (anyOther) {
            status = Activity;
        } else {
            status = Online;
        }
    }
    if (status != status_) {
        publisher_.changeValueForKey(keys_.connectionStatus, [&] { status_ = status; });
    }
    if (status == Online) {
        lastSyncTime_ = platform::Scheduler::main().currentDate();
        // The whole seconds since the reference date are stored, e.g. 7.9 is kept as 7.
        const double seconds = platform::timeIntervalSinceReferenceDate(lastSyncTime_);
        // Computed again after every poll's answer: an idle client need not rewrite the file.
        platform::UserDefaults::standard()->setInteger(
            static_cast<std::int64_t>(std::floor(seconds)), keys_.lastSyncTimeDefaults,
            platform::UserDefaults::Persist::Later);
    }
}
