/*
 * Sends, queues and cancels API requests through the dispatcher, and decides where each failure
 * goes. Most methods only forward to dispatcher_; cancelRequest and requestDidFailWithError hold
 * the logic. A request cancelled before it was sent just leaves the queue. One already in flight
 * goes through requestDidFailWithError with a cancel error, which runs its cancel handler and lets
 * a background fetch count that poll as ended. Other failures set the status's last error, go to
 * the request's own error handler or else the default one, and a failed queued request arms a
 * connection retry.
 */
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"

#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "ZelvoKit/support/log/ZVLogSanitization.h"
#include "platform/net/UrlError.h"

namespace {

// Transport failures that come and go with the device's connection; logging each would fill the
// log while the device is offline.
bool isQuietNetworkFailure(const ZVError& error) {
    // Errors from other domains, the service's own included, are always logged.
    if (error.domain() != platform::kUrlErrorDomain) {
        return false;
    }
    const auto code = static_cast<platform::UrlErrorCode>(error.code());
    // A TimedOut error in the URL domain, for example, is not logged, but requestDidFailWithError
    // still stores it and hands it to the handlers.
    return code == platform::UrlErrorCode::TimedOut ||
           code == platform::UrlErrorCode::NetworkConnectionLost ||
           code == platform::UrlErrorCode::NotConnectedToInternet;
}

}  // namespace

// --- sending ---

void ZVApi::sendRequest(std::shared_ptr<ZVApiRequest> request) {
    dispatcher_.send(request, weak_from_this());
    updateStatus();
}

void ZVApi::queueRequest(std::shared_ptr<ZVApiRequest> request, const QString& name) {
    dispatcher_.enqueue(request, name);
}

void ZVApi::sendQueuedRequest() {
    // When the next queued request has to wait for the foreground, the background task can end now
    // if no other work needs it.
    const ZVApiDispatcher::NextQueued next = dispatcher_.takeNextQueued(backgroundMode_);
    if (next.waitsForForeground) {
        endBackgroundTaskIfDone();
    }
    if (next.request) {
        sendRequest(next.request);
    }
}

void ZVApi::cancelRequest(std::shared_ptr<ZVApiRequest> request) {
    if (!request) {
        return;
    }
    // An answer in progress that waits on this request is completed first, before the request
    // fails.
    if (answerInProgress_ && answerInProgress_->request == request) {
        completeAnswerInProgress();
    }
    const ZVErrorPtr error = ZVError::cancel();
    // A request that is neither pending nor queued is left alone, so cancelling the same request
    // twice does nothing the second time.
    if (!dispatcher_.isPending(request)) {
        // Not sent yet: it leaves the queue and is never sent.
        if (dispatcher_.unqueue(request)) {
            // This path skips requestDidFailWithError, so the cancel handler is called here
            // directly.
            request->failWithError(error);
            if (const ZVApiRequest::CancelHandler cancelled = request->cancelHandler()) {
                cancelled();
            }
            request->removeDependencies();
        }
        return;
    }
    // In flight: it is cancelled and then takes the common failure path with the cancel error.
    request->cancel();
    request->failWithError(error);
    requestDidFailWithError(request, error);
}

ZVApi::RequestList ZVApi::requestsWithTag(int tag,
                                          const std::shared_ptr<ZVApiSession>& session) const {
    return dispatcher_.requestsWithTag(tag, session);
}

std::shared_ptr<ZVApiRequest> ZVApi::pendingRequestWithRequestId(const QString& requestId) const {
    return dispatcher_.pendingRequestWithRequestId(requestId);
}

std::shared_ptr<ZVApiRequest> ZVApi::getPendingRequestOfType(QStringView methodPrefix) const {
    return dispatcher_.pendingRequestOfType(methodPrefix);
}

void ZVApi::removePendingRequest(std::shared_ptr<ZVApiRequest> request) {
    dispatcher_.removePending(request);
}

std::shared_ptr<ZVApiRequest> ZVApi::requestByTask(const platform::UrlSessionTask& task) const {
    return dispatcher_.requestByTask(task);
}

// --- failures ---

void ZVApi::requestDidFailWithError(std::shared_ptr<ZVApiRequest> request, ZVErrorPtr error) {
    // Handlers called below may drop the last reference to this instance.
    const std::shared_ptr<ZVApi> self = shared_from_this();
    const bool cancelled = ZVError::isCancel(error);
    if (!cancelled && !(error && isQuietNetworkFailure(*error))) {
        if (request && error) {
            // The service's refusal may quote what the user typed ("no account for …").
            ZVLogError(u"APIREQUEST_FAIL: %@ => %@", request,
                       ZVLogSanitization::maskEchoesOf(
                           error->description(), request->arguments().value_or(QJsonObject())));
        } else {
            ZVLogError(u"APIREQUEST_FAIL: %@ => %@", request, error);
        }
    }
    if (!request) {
        return;
    }
    // Cancels and backend errors clear the last error, so only the remaining errors, such as
    // transport failures, stay in the status.
    if (cancelled || (error && ZVError::isBackendError(error->code()))) {
        status_.setLastError(nullptr);
    } else {
        status_.setLastError(error);
    }
    // The request leaves the pending list before any of its handlers runs.
    removePendingRequest(request);
    if (!cancelled) {
        // The request's own error handler takes the place of the default report. Polls set one
        // that arms a retry instead.
        if (const ZVApiRequest::ErrorHandler handler = request->errorHandler()) {
            handler(error);
        } else {
            reportError(error);
        }
        // Only queued requests arm the retry here. Polls arm it in their own handler, and
        // background fetch polls arm none.
        if (request->tag() == ZVApiRequest::TagQueued) {
            retryConnectionWithError(error);
        }
    } else {
        if (const ZVApiRequest::CancelHandler handler = request->cancelHandler()) {
            handler();
        }
        // A cancelled poll that belongs to a background fetch counts as ended, so the fetch can
        // still complete or report its error.
        backgroundFetchPollCancelled(request);
    }
    updateStatus();
    request->removeDependencies();
}

// --- retries ---

platform::TimeInterval ZVApi::retryDelay(const ZVErrorPtr& error, int networkFailures) {
    return ZVApiDispatcher::retryDelay(error, networkFailures);
}

void ZVApi::retryConnectionWithError(const ZVErrorPtr& error) {
    dispatcher_.retryWithError(error);
}

// Runs when the retry timer is due. Every account without a poll starts one, and the queue sends
// its next request.
void ZVApi::retryConnections() {
    const std::shared_ptr<ZVApi> self = shared_from_this();
    dispatcher_.cancelRetry();
    status_.clearNetworkFailure();
    startLongPoll();
    sendQueuedRequest();
}

QDateTime ZVApi::nextConnectionTime() const {
    return dispatcher_.nextConnectionTime();
}

void ZVApi::reportError(const ZVErrorPtr& error) const {
    // Network failures never reach the default handler.
    if (defaultErrorHandler_ && !isNetworkFailure(error)) {
        // A copy: the handler may replace the block.
        const ErrorBlock block = defaultErrorHandler_;
        block(error);
    }
}
