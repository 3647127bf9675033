/*
 * Hands finished network transfers to their requests and turns each answer into session changes. A
 * completed transfer ends at once, or waits in a queue in arrival order while an earlier answer is
 * still being applied or while its large JSON body is parsed on a worker thread. A good answer
 * opens a session transaction, runs header and handler, applies the stream records and the event
 * horizon, closes the transaction and finishes the request. A stream longer than kRecordsPerTurn
 * is applied in batches, one per main-loop turn, with a poll sent ahead meanwhile.
 * answerInProgress_ and waitingTransfers_ keep answers one at a time and in order.
 */
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserCredentials.h"
#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/ZelvoApi/api/ZVApiStats.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "ZelvoKit/support/log/ZVLogSanitization.h"
#include "platform/foundation/NumberConversion.h"
#include "platform/net/UrlError.h"

#include <QtCore/QJsonParseError>
#include <QtCore/QThreadPool>

#include <algorithm>
#include <atomic>

namespace {

using namespace Qt::Literals::StringLiterals;

// The code the platform's JSON reader gives a text that does not parse.
constexpr int kJsonReadingCorruptData = 3840;
// A status other than 200 fails the request with the answer's error; 401 also ends the session.
constexpr int kHttpOk = 200;
constexpr int kHttpUnauthorized = 401;

const QString kJsonMediaType = u"application/json"_s;

// Only the media type before any ';' counts, compared case-insensitively: "Application/JSON;
// charset=utf-8" matches.
bool isJsonMediaType(const QString& contentType) {
    const QString mediaType = contentType.section(u';', 0, 0).trimmed();
    return mediaType.compare(kJsonMediaType, Qt::CaseInsensitive) == 0;
}

}  // namespace

// Shared between the worker thread that parses and the main thread that reads; the release store
// and acquire load of done order the two.
struct ZVApi::BodyReading {
    // Set by the worker once `document` and `error` hold the outcome.
    std::atomic<bool> done = false;
    QJsonDocument document;
    QJsonParseError error{};
};

// --- the transfers ---

void ZVApi::transferDidReceiveResponse(const platform::UrlSessionTask& task,
                                       const platform::UrlResponse& response) {
    if (const auto request = requestByTask(task)) {
        request->handleResponse(response);
    }
}

void ZVApi::transferDidComplete(const platform::UrlSessionTask& task,
                                const platform::UrlTaskResult& result) {
    const auto request = requestByTask(task);
    if (!request) {
        return;
    }
    std::shared_ptr<BodyReading> reading = readBodyAhead(result);
    // Ending out of turn would apply answers out of order, so a transfer waits while its body
    // parses, an answer is mid-way or earlier transfers are queued.
    if (reading || answerInProgress_ || !waitingTransfers_.empty()) {
        waitingTransfers_.push_back({request, result, std::move(reading)});
        return;
    }
    endTransfer(request, result);
}

std::shared_ptr<ZVApi::BodyReading> ZVApi::readBodyAhead(const platform::UrlTaskResult& result) {
    // Only large, error-free JSON bodies are parsed ahead; the rest are parsed on the main thread
    // in decodeAnswer.
    if (result.error || result.body.size() < kBodyReadAheadBytes ||
        !isJsonMediaType(QString::fromUtf8(result.response.contentType()))) {
        return nullptr;
    }
    auto reading = std::make_shared<BodyReading>();
    // The worker holds the body by value and the API weakly, so an API released meanwhile only
    // wastes the parse.
    QThreadPool::globalInstance()->start([reading, body = result.body, api = weak_from_this()] {
        reading->document = QJsonDocument::fromJson(body, &reading->error);
        reading->done.store(true, std::memory_order_release);
        // Back on the main thread the queue is drained, unless an answer is mid-way;
        // completeAnswerInProgress drains it then.
        platform::Scheduler::main().post([api] {
            if (const auto self = api.lock(); self && !self->answerInProgress_) {
                self->endWaitingTransfers();
            }
        });
    });
    return reading;
}

void ZVApi::endTransfer(const std::shared_ptr<ZVApiRequest>& request,
                        const platform::UrlTaskResult& result, const BodyReading* read) {
    // A transport error fails the request without reading any body.
    if (result.error) {
        const platform::UrlError& failure = *result.error;
        const ZVErrorPtr error = ZVError::errorWithDomain(
            failure.domain(), failure.code(),
            {{ZVError::LocalizedDescriptionKey, failure.localizedDescription()}});
        request->failWithError(error);
        requestDidFailWithError(request, error);
        return;
    }
    if (!result.body.isEmpty()) {
        request->submitData(result.body);
    }
    requestCompleted(request, read);
}

// --- answers ---

void ZVApi::requestCompleted(std::shared_ptr<ZVApiRequest> request) {
    requestCompleted(std::move(request), nullptr);
}

void ZVApi::requestCompleted(std::shared_ptr<ZVApiRequest> request, const BodyReading* read) {
    // Blocks may drop the last references to the session or to this instance.
    const std::shared_ptr<ZVApi> self = shared_from_this();
    const std::shared_ptr<ZVApiSession> session = request->session();

    // decodeAnswer also marks the request complete and counts its traffic, whatever the status.
    const std::optional<QJsonDocument> document = decodeAnswer(request, read);
    // Status comes before the body's shape, so an error answer still gives its JSON error text to
    // failWithAnswer.
    if (request->httpStatus() != kHttpOk) {
        failWithAnswer(request, document, session);
        return;
    }
    if (!document || !document->isObject()) {
        requestDidFailWithError(request, ZVError::errorWithCode(ZVError::WrongValueClass));
        return;
    }
    // A poll sent ahead that no longer starts at the session's horizon is dropped before anything
    // is applied.
    if (dropStalePollAhead(request)) {
        return;
    }
    auto answer = std::make_unique<AnswerInProgress>();
    answer->request = request;
    answer->session = session;
    answer->answer = document->object();
    startAnswer(*answer);
    const QJsonValue stream = answer->answer.value(u"stream"_s);
    // With N = kRecordsPerTurn, a stream of 2N+1 records is applied in batches of N, N and 1, the
    // first at once and each later one on a turn of its own, then the end on one more turn.
    if (stream.isArray() && stream.toArray().size() > kRecordsPerTurn) {
        answer->records = stream.toArray();
        sendPollAhead(*answer);
        answerInProgress_ = std::move(answer);
        continueAnswer();
        return;
    }
    // processStreamFirst requests apply stream and handler in endAnswer; others had the handler in
    // startAnswer and get the stream here.
    if (!request->processStreamFirst()) {
        answer->applied.streamError = processStream(stream, session);
    }
    endAnswer(*answer);
    finishAnswer(request, answer->applied);
}

void ZVApi::continueAnswer() {
    AnswerInProgress& answer = *answerInProgress_;
    // next is where the previous batch stopped; end is clamped to the record count.
    const qsizetype end = std::min(answer.records.size(), answer.next + kRecordsPerTurn);
    for (; answer.next < end; ++answer.next) {
        applyStreamRecord(answer.records.at(answer.next), answer.session,
                          answer.applied.streamError);
    }
    // The answer's end (its commit and save) takes a turn of its own.
    answerTurn_ = platform::Scheduler::main().after(0, [this] {
        if (answerInProgress_->next < answerInProgress_->records.size()) {
            continueAnswer();
        } else {
            completeAnswerInProgress();
        }
    });
}

// Applies whatever records remain in one go, cancels the pending turn and ends the answer.
void ZVApi::completeAnswerInProgress() {
    if (!answerInProgress_) {
        return;
    }
    // Blocks may drop the last references to the session or to this instance.
    const std::shared_ptr<ZVApi> self = shared_from_this();
    answerTurn_.cancel();
    // Moved out first, so answerInProgress_ is clear while handlers run; the check below relies on
    // that.
    const std::unique_ptr<AnswerInProgress> answer = std::move(answerInProgress_);
    for (; answer->next < answer->records.size(); ++answer->next) {
        applyStreamRecord(answer->records.at(answer->next), answer->session,
                          answer->applied.streamError);
    }
    endAnswer(*answer);
    finishAnswer(answer->request, answer->applied);
    // Transfers queued during the answer end on a later turn, not inside this one.
    if (!answerInProgress_ && !waitingTransfers_.empty()) {
        answerTurn_ = platform::Scheduler::main().after(0, [this] { endWaitingTransfers(); });
    }
}

void ZVApi::sendPollAhead(const AnswerInProgress& answer) {
    const std::shared_ptr<ZVApiSession>& session = answer.session;
    const int tag = answer.request->tag();
    // Polls ahead only for the registered session's long or initial poll, in the foreground, while
    // the service says the stream continues.
    if (backgroundMode_ || !session || !session->streamContinues() ||
        (tag != ZVApiRequest::TagLongPoll && tag != ZVApiRequest::TagInitialPoll) ||
        sessions_.value(session->credentials()->uuid()) != session) {
        return;
    }
    const QJsonValue horizon = answer.answer.value(u"event_horizon"_s);
    // A positive numeric horizon is needed to start from.
    if (!horizon.isDouble() || horizon.toInteger() < 1) {
        return;
    }
    // Any other poll of this session in flight means no poll ahead.
    for (const int pollTag : {ZVApiRequest::TagLongPoll, ZVApiRequest::TagInitialPoll}) {
        for (const auto& poll : requestsWithTag(pollTag, session)) {
            if (poll != answer.request) {
                return;
            }
        }
    }
    // Expired entries are dropped before the new poll is added.
    std::erase_if(pollsAhead_, [](const auto& poll) { return poll.expired(); });
    const auto poll = session->getPollRequestFrom(horizon.toInteger(), true);
    pollsAhead_.push_back(poll);
    sendPoll(session, poll, false);
}

// Returns true when the request is a poll sent ahead whose start no longer matches the session's
// horizon; such a request is removed instead of applied. A poll ahead that still matches goes on
// as a normal answer.
bool ZVApi::dropStalePollAhead(const std::shared_ptr<ZVApiRequest>& request) {
    const auto ahead = std::ranges::find_if(
        pollsAhead_,
        [&](const std::weak_ptr<ZVApiRequest>& poll) { return poll.lock() == request; });
    if (ahead == pollsAhead_.end()) {
        return false;
    }
    pollsAhead_.erase(ahead);
    const std::shared_ptr<ZVApiSession> session = request->session();
    const QJsonValue from =
        request->arguments() ? request->arguments()->value(u"event_horizon"_s) : QJsonValue();
    // A poll sent from horizon 40 stays good when the session ended the previous answer at 40; had
    // that answer left it at 55, the poll is stale.
    if (!session || from.toInteger() == session->eventHorizon()) {
        return false;
    }
    removePendingRequest(request);
    request->removeDependencies();
    // A replacement poll starts only in the foreground, for the session still registered under its
    // uuid, when none is running.
    if (!backgroundMode_ && sessions_.value(session->credentials()->uuid()) == session &&
        !isPolling(session)) {
        startPollForSession(session, session->eventHorizon() < 0);
    }
    return true;
}

void ZVApi::endWaitingTransfers() {
    const std::shared_ptr<ZVApi> self = shared_from_this();
    while (!answerInProgress_ && !waitingTransfers_.empty()) {
        // The worker's post ends it once read.
        const auto& reading = waitingTransfers_.front().reading;
        // The first transfer still parsing blocks all behind it, so no later transfer overtakes
        // it.
        if (reading && !reading->done.load(std::memory_order_acquire)) {
            return;
        }
        const EndedTransfer ended = std::move(waitingTransfers_.front());
        waitingTransfers_.pop_front();
        // A request cancelled while it waited ends as cancelled, without its answer.
        if (dispatcher_.isPending(ended.request)) {
            endTransfer(ended.request, ended.result, ended.reading.get());
        }
    }
}

std::optional<QJsonDocument> ZVApi::decodeAnswer(const std::shared_ptr<ZVApiRequest>& request,
                                                 const BodyReading* read) {
    request->complete();
    const QByteArray& body = request->responseBody();
    if (sessionStats_) {
        sessionStats_->reportTrafficSent(request->requestSize(), body.size());
    }
    if (cumulativeStats_) {
        cumulativeStats_->reportTrafficSent(request->requestSize(), body.size());
    }

    // A non-JSON answer yields no document; only a non-empty one is logged.
    if (!isJsonMediaType(request->contentType())) {
        if (!body.isEmpty()) {
            ZVLogError(u"Received response with unexpected Content-Type: %@",
                       request->contentType());
        }
        return std::nullopt;
    }
    if (body.isEmpty()) {
        ZVLogError(u"Received response with JSON content-type but no body");
        return std::nullopt;
    }
    QJsonParseError parseError{};
    // The worker's parse is used when there is one, else the body is parsed here; either way its
    // error decides.
    const QJsonDocument parsed = read ? read->document : QJsonDocument::fromJson(body, &parseError);
    if (read) {
        parseError = read->error;
    }
    if (parseError.error != QJsonParseError::NoError) {
        const ZVErrorPtr error = ZVError::errorWithDomain(
            ZVError::JsonReadingDomain, kJsonReadingCorruptData,
            {{ZVError::LocalizedDescriptionKey, parseError.errorString()}});
        // The parse failure is only logged; the caller then fails the request by its status or
        // with WrongValueClass.
        ZVLogError(u"Request_fail: %@, Error = %@", request, error);
        return std::nullopt;
    }
    return parsed;
}

void ZVApi::failWithAnswer(const std::shared_ptr<ZVApiRequest>& request,
                           const std::optional<QJsonDocument>& document,
                           const std::shared_ptr<ZVApiSession>& session) {
    const int status = request->httpStatus();
    // The error is built from the JSON object when there is one, else from the bare status code.
    const ZVErrorPtr error = document && document->isObject()
                                 ? ZVError::errorWithJson(document->object(), status)
                                 : ZVError::errorWithCode(status);
    request->failWithError(error);
    requestDidFailWithError(request, error);
    // The session ends as a rejected ticket only after the request's own failure was reported.
    if (status == kHttpUnauthorized && session) {
        session->endSession(ZVApiSession::EndReason::TicketRejected);
    }
}

void ZVApi::startAnswer(AnswerInProgress& answer) {
    const std::shared_ptr<ZVApiRequest>& request = answer.request;
    const std::shared_ptr<ZVApiSession>& session = answer.session;
    const QJsonValue eventHorizon = answer.answer.value(u"event_horizon"_s);
    if (session && session->profile() && session->profile()->debugLogging()) {
        ZVLogError(u"APIREQUEST: %@", request->method());
    }
    if (session) {
        session->setAnsweredRequest(request);
        session->startTransaction();
        session->emitDebugInfo(u"%@ (%ld => %@)", request->method(), session->eventHorizon(),
                               eventHorizon);
    }

    const QJsonValue syncProgress = answer.answer.value(u"sync_progress"_s);
    // A numeric sync_progress is stored on the session as a float.
    if (syncProgress.isDouble() && session) {
        // Screens observe the progress of all accounts here and of one on its session.
        willChangeValueForKey(SyncProgressKey);
        session->changeValueForKey(SyncProgressKey, [&] {
            session->setSyncProgress(static_cast<float>(syncProgress.toDouble()));
        });
        didChangeValueForKey(SyncProgressKey);
    }
    if (session) {
        constexpr double kWholeStream = 1.0;
        // The stream continues only while progress is below 1; an answer without progress ends it.
        session->setStreamContinues(syncProgress.isDouble() &&
                                    syncProgress.toDouble() < kWholeStream);
    }
    const QJsonValue header = answer.answer.value(u"header"_s);
    if (header.isObject() && session) {
        ZVJsonParser headerReader(header);
        session->handleConversation(headerReader,
                                    request->tag() == ZVApiRequest::TagConversationCreate);
    }
    // The handler's error is kept for finishAnswer rather than acted on here.
    if (!request->processStreamFirst()) {
        if (const ZVApiRequest::Handler handler = request->handler()) {
            ZVJsonParser reader(answer.answer);
            answer.applied.handlerError = handler(reader);
        }
    }
}

void ZVApi::endAnswer(AnswerInProgress& answer) {
    const std::shared_ptr<ZVApiRequest>& request = answer.request;
    const std::shared_ptr<ZVApiSession>& session = answer.session;
    if (request->processStreamFirst()) {
        // A stream of several turns was applied before; a short one is applied here.
        if (answer.records.isEmpty()) {
            answer.applied.streamError = processStream(answer.answer.value(u"stream"_s), session);
        }
        if (const ZVApiRequest::Handler handler = request->handler()) {
            ZVJsonParser reader(answer.answer);
            answer.applied.handlerError = handler(reader);
        }
    }
    // The horizon is applied after stream and handler, still inside the transaction.
    applyEventHorizon(answer.answer.value(u"event_horizon"_s), session);
    if (session) {
        // The traffic counters reach the settings now, so that the session's save writes them
        // with the answer's position, not in a write of their own on the next turn.
        if (cumulativeStats_) {
            cumulativeStats_->save();
        }
        session->endTransaction();
        session->setAnsweredRequest(nullptr);
        session->setStreamContinues(false);
    }
}

void ZVApi::applyEventHorizon(const QJsonValue& eventHorizon,
                              const std::shared_ptr<ZVApiSession>& session) {
    // Only a number is a stream position: anything else must not start a resynchronisation.
    if (!eventHorizon.isDouble()) {
        return;
    }
    // An integral value is taken as it is; any other number falls back to the saturated double.
    const std::int64_t horizon =
        eventHorizon.toInteger(platform::saturatingInt64(eventHorizon.toDouble()));
    // Horizon 0 schedules a resync after kResyncDelay, and the session still takes 0 as its
    // horizon.
    if (horizon == 0) {
        ZVLogError(u"Server side resync requested");
        if (session) {
            std::weak_ptr<ZVApiSession> weakSession = session;
            timers_.after(kResyncDelay, [this, weakSession] {
                if (const auto target = weakSession.lock()) {
                    handleResyncRequest(target);
                }
            });
        }
    }
    if (session) {
        session->setEventHorizon(horizon);
    }
}

void ZVApi::finishAnswer(const std::shared_ptr<ZVApiRequest>& request,
                         const AppliedAnswer& applied) {
    // A handler error fails the request and skips the rest: no success handler, no queued send, no
    // status update.
    if (applied.handlerError) {
        requestDidFailWithError(request, applied.handlerError);
        return;
    }
    // A stream error does not fail the request; it is logged with echoes of the request's
    // arguments masked, and a clean answer clears the last error.
    if (applied.streamError) {
        ZVLogError(u"APIREQUEST_FAIL_STREAM: %@ => %@", request,
                   ZVLogSanitization::maskEchoesOf(applied.streamError->description(),
                                                   request->arguments().value_or(QJsonObject())));
    }
    status_.setLastError(applied.streamError);
    removePendingRequest(request);
    if (const ZVApiRequest::SuccessHandler success = request->successHandler()) {
        success();
    }
    request->removeDependencies();
    // Queued requests go one at a time: finishing one sends the next.
    if (request->tag() == ZVApiRequest::TagQueued) {
        sendQueuedRequest();
    }
    if (cumulativeStats_) {
        cumulativeStats_->save();
    }
    // Empty will/did pairs tell observers both stats objects changed in place.
    willChangeValueForKey(CumulativeStatsKey);
    willChangeValueForKey(SessionStatsKey);
    didChangeValueForKey(CumulativeStatsKey);
    didChangeValueForKey(SessionStatsKey);
    setConnectionAvailable(true);
    updateStatus();
}
