/*
 * Applies the event stream that a poll answer carries and paces each account's polls.
 * processStream checks that the stream is an array and hands each record to applyStreamRecord.
 * That method dispatches the record by kind, either to the session or, for request records, to
 * handleRequest. A bad record is logged, the first error is kept and returned, and the remaining
 * records are still applied. startPollForSession keeps an account's initial polls at least
 * kInitialPollInterval apart by deferring one through a scheduler timer, and pollPacing_ holds
 * that state per credentials uuid. sendPoll's handlers arm a retry on failure, and in the
 * foreground they send the next poll on success.
 */
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserCredentials.h"
#include "ZelvoKit/ZelvoApi/api/ZVApiRecordKind.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"

#include <QtCore/QJsonArray>

#include <algorithm>

namespace {

// A service that keeps answering a negative horizon would otherwise be polled again at once,
// without end.
constexpr platform::TimeInterval kInitialPollInterval = 1.0;

}  // namespace

// --- the event stream ---

ZVErrorPtr ZVApi::processStream(const QJsonValue& stream,
                                const std::shared_ptr<ZVApiSession>& session) {
    // A missing or null stream is no error: the answer carried no records.
    if (stream.isUndefined() || stream.isNull()) {
        return nullptr;
    }
    // A stream that is not an array fails as a whole, and none of it is applied.
    if (!stream.isArray()) {
        return ZVError::errorWithCode(ZVError::MalformedStream);
    }
    ZVErrorPtr kept;
    const QJsonArray records = stream.toArray();
    for (const QJsonValue& value : records) {
        // Records are applied in order, and a failing record does not stop the ones after it.
        applyStreamRecord(value, session, kept);
    }
    return kept;
}

void ZVApi::applyStreamRecord(const QJsonValue& value, const std::shared_ptr<ZVApiSession>& session,
                              ZVErrorPtr& kept) {
    // A record that is not an object sets the kept error to MalformedStream, in place of any error
    // kept before it.
    if (!value.isObject()) {
        kept = ZVError::errorWithCode(ZVError::MalformedStream);
        return;
    }
    ZVJsonParser record(value);
    ZVErrorPtr error = handleLongPollResponse(record, session);
    // The parser's own error counts only when the handler reported none.
    if (!error) {
        error = record.error();
    }
    if (error) {
        ZVLogError(u"STREAM_ERROR: %@", error);
        // Only the first error is kept and returned. Later errors are only logged.
        if (!kept) {
            kept = error;
        }
    }
}

ZVErrorPtr ZVApi::handleLongPollResponse(ZVJsonParser& record,
                                         const std::shared_ptr<ZVApiSession>& session) {
    // An unknown kind is logged by the reader and skipped: the service adds kinds before clients
    // learn them.
    const ZVApiRecordKind kind = recordKindOf(record);
    // Request records are handled even without a session. Every other kind needs one and is
    // otherwise dropped without an error.
    if (kind == ZVApiRecordKind::Request) {
        return handleRequest(record, session);
    }
    if (!session) {
        return nullptr;
    }
    switch (kind) {
        case ZVApiRecordKind::Contact:
            return session->handleContact(record);
        case ZVApiRecordKind::Conversation:
            return session->handleConversation(record);
        case ZVApiRecordKind::Message:
            return session->handleMessage(record);
        case ZVApiRecordKind::Activity:
            return session->handleActivity(record);
        case ZVApiRecordKind::Hook:
            return session->handleHook(record);
        case ZVApiRecordKind::Team:
            return session->handleTeam(record);
        case ZVApiRecordKind::File:
            return session->handleFile(record);
        case ZVApiRecordKind::Preview:
            return session->handlePreview(record);
        case ZVApiRecordKind::Lock:
            return session->handleLock(record);
        case ZVApiRecordKind::Label:
            return session->handleLabel(record);
        case ZVApiRecordKind::Organisation:
            return session->handleOrganisation(record);
        case ZVApiRecordKind::OrgMember:
            return session->handleOrgMember(record);
        // Request records were handled above, and None yields no error.
        case ZVApiRecordKind::Request:
        case ZVApiRecordKind::None:
            break;
    }
    return nullptr;
}

ZVErrorPtr ZVApi::handleRequest(ZVJsonParser& record,
                                const std::shared_ptr<ZVApiSession>& session) {
    const QString requestId = record.extractString(u"client_req_id");
    const std::int64_t resultMessageNr = record.extractInt(u"result_message_nr", 0);
    // A record without client_req_id is ignored.
    if (requestId.isNull()) {
        return nullptr;
    }
    const auto request = pendingRequestWithRequestId(requestId);
    // A pending request that set no early-completion handler gets nothing from this record.
    if (request && request->earlyCompletionHandler()) {
        // The handler is called through a copy, which stays valid even if the call replaces the
        // request's handler.
        const ZVApiRequest::EarlyCompletionHandler handler = request->earlyCompletionHandler();
        handler(resultMessageNr);
    } else if (!request && session) {
        // No call waits for it: its answer was lost, or an earlier process sent it.
        session->handleUnansweredRequest(requestId.toLower(), resultMessageNr);
    }
    return nullptr;
}

void ZVApi::handleResyncRequest(const std::shared_ptr<ZVApiSession>& session) {
    // A null session is ignored.
    if (session) {
        session->endSession(ZVApiSession::EndReason::Resync);
    }
}

// --- the polls ---

void ZVApi::startLongPoll() {
    // The loop runs over a copy, so changes to sessions_ during a poll start do not disturb it.
    const Sessions sessions = sessions_;
    for (const auto& session : sessions) {
        const auto pacing = pollPacing_.find(session->credentials()->uuid());
        // An account whose initial poll is already deferred waits for its timer instead.
        if (pacing != pollPacing_.end() && pacing->second.deferred.isValid()) {
            continue;
        }
        // An account that already has a poll of either kind gets no second one.
        if (requestsWithTag(ZVApiRequest::TagLongPoll, session).empty() &&
            requestsWithTag(ZVApiRequest::TagInitialPoll, session).empty()) {
            startPollForSession(session, true);
        }
    }
}

void ZVApi::startPollForSession(const std::shared_ptr<ZVApiSession>& session, bool initial) {
    // Only initial polls are paced. A long poll is sent as soon as it is asked for.
    if (initial) {
        platform::Scheduler& scheduler = platform::Scheduler::main();
        PollPacing& pacing = pollPacing_[session->credentials()->uuid()];
        const platform::TimeInterval now = scheduler.now();
        // For example, with lastSent at 100.0 and now at 100.4, the delay is min(1.0, 0.6) = 0.6.
        // If now has gone back to 90.0, the gap is 11.0, which is bounded to 1.0.
        if (pacing.lastSent && now < *pacing.lastSent + kInitialPollInterval) {
            // Each account has at most one deferred poll, and further calls just return.
            if (!pacing.deferred.isValid()) {
                // Bounded, should the clock have been set back.
                const platform::TimeInterval delay =
                    std::min(kInitialPollInterval, *pacing.lastSent + kInitialPollInterval - now);
                const std::weak_ptr<ZVApiSession> weakSession = session;
                pacing.deferred =
                    scheduler.after(delay, [this, weakSession] { deferredPollDue(weakSession); });
            }
            return;
        }
        // lastSent records only polls that are actually sent, so a deferred attempt does not push
        // the next one back.
        pacing.lastSent = now;
    }

    sendPoll(session, session->getPollRequestWait(!initial), initial);
}

bool ZVApi::isPolling(const std::shared_ptr<ZVApiSession>& session) const {
    return !requestsWithTag(ZVApiRequest::TagLongPoll, session).empty() ||
           !requestsWithTag(ZVApiRequest::TagInitialPoll, session).empty();
}

void ZVApi::sendPoll(const std::shared_ptr<ZVApiSession>& session,
                     const std::shared_ptr<ZVApiRequest>& request, bool initial) {
    request->setTag(initial ? ZVApiRequest::TagInitialPoll : ZVApiRequest::TagLongPoll);
    const std::weak_ptr<ZVApi> weakApi = weak_from_this();
    const std::weak_ptr<ZVApiSession> weakSession = session;
    // A failed poll arms the retry timer. The retry, through retryConnections and startLongPoll,
    // sends the next poll.
    request->setErrorHandler([weakApi](const ZVErrorPtr& error) {
        if (const auto api = weakApi.lock()) {
            api->retryConnectionWithError(error);
        }
    });
    request->setSuccessHandler([weakApi, weakSession] {
        const auto api = weakApi.lock();
        if (!api) {
            return;
        }
        api->dispatcher_.resetNetworkFailures();
        // In the background no next poll is sent, and the background task may end.
        if (api->backgroundMode_) {
            api->endBackgroundTaskIfDone();
            return;
        }
        // A session removed meanwhile polls no more; one that sent its next poll ahead has one.
        const auto session = weakSession.lock();
        if (session && api->sessions_.value(session->credentials()->uuid()) == session &&
            !api->isPolling(session)) {
            // While the session's event horizon is still negative it sends another initial poll,
            // which is paced. Otherwise it sends a long poll.
            api->startPollForSession(session, session->eventHorizon() < 0);
        }
    });
    sendRequest(request);
}

void ZVApi::deferredPollDue(const std::weak_ptr<ZVApiSession>& weakSession) {
    const auto session = weakSession.lock();
    if (!session) {
        return;
    }
    const QString key = session->credentials()->uuid();
    // The session was removed or replaced, so its pacing entry goes too.
    if (sessions_.value(key) != session) {
        pollPacing_.erase(key);
        return;
    }
    // Cancelled so that the entry no longer counts as deferred, which lets startLongPoll and
    // startPollForSession handle the account again.
    pollPacing_[key].deferred.cancel();
    // In the background the due timer sends nothing. Leaving background mode calls startLongPoll
    // instead.
    if (!backgroundMode_ && requestsWithTag(ZVApiRequest::TagLongPoll, session).empty() &&
        requestsWithTag(ZVApiRequest::TagInitialPoll, session).empty()) {
        startPollForSession(session, true);
    }
}

void ZVApi::cancelDeferredPolls() {
    // The entries are kept, so lastSent still paces the first initial poll after a return to the
    // foreground.
    for (auto& [key, pacing] : pollPacing_) {
        pacing.deferred.cancel();
    }
}
