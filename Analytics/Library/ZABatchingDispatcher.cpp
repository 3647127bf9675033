/*
 * Stores tracker hits in the data store and sends them in batches to the configured endpoint.
 * Public calls may come from any thread; they hop onto the SDK thread holding only a weak
 * reference, so work queued for a destroyed dispatcher is skipped. A repeating timer runs only
 * while the interval is positive, the host is reachable and hits are believed stored. setHasHits
 * and setHostReachable re-arm the timer only when the value changes. Each dispatch fetches the
 * oldest hits, deletes those past the age limit, picks a batch by strategy, and builds a GET or a
 * POST. Only one connection is open at a time; answered batches are deleted, and unanswered ones
 * wait for the timer.
 */
#include "Analytics/Library/ZABatchingDispatcher.h"

#include "Analytics/Library/ZAClock.h"
#include "Analytics/Library/ZAConstants.h"
#include "Analytics/Library/ZADataStore.h"
#include "Analytics/Library/ZAHitUtil.h"
#include "Analytics/Library/ZALog.h"
#include "Analytics/Library/ZATrackerModel.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Scheduler.h"

#include <QtCore/QUrl>

#include <mutex>

namespace {

// A sample rate is a percentage; multiplied by 100 it is compared with a bucket from 0 to 9999.
// For example, 12.5 keeps buckets 0 to 1249.
constexpr double kSamplePercentScale = 100.0;
constexpr std::uint32_t kSampleBuckets = 10000;

std::mutex& endpointLock() {
    static std::mutex lock;
    return lock;
}

// None until the program names one: usage reports go nowhere by default.
QString& httpsEndpoint() {
    static QString url;
    return url;
}

// Used for hits that ask for plain HTTP; empty by default.
QString& httpEndpoint() {
    static QString url;
    return url;
}

// Only text equal to "0" selects HTTP. A missing parameter or any other value keeps HTTPS.
bool asksForHttp(const ZAHitRecord& hit) {
    const QVariant secure = hit.parameters.value(za::kZAUseSecure());
    return isZAText(secure) && secure.toString() == QLatin1String("0");
}

}  // namespace

void ZABatchingDispatcher::setEndpointUrls(const QString& httpsUrl, const QString& httpUrl) {
    std::lock_guard guard(endpointLock());
    httpsEndpoint() = httpsUrl;
    httpEndpoint() = httpUrl;
}

QString ZABatchingDispatcher::defaultHttpsUrl() {
    std::lock_guard guard(endpointLock());
    return httpsEndpoint();
}

QString ZABatchingDispatcher::defaultHttpUrl() {
    std::lock_guard guard(endpointLock());
    return httpEndpoint();
}

bool ZABatchingDispatcher::hasEndpoint() {
    std::lock_guard guard(endpointLock());
    return !httpsEndpoint().isEmpty() || !httpEndpoint().isEmpty();
}

// Returns null without an endpoint or a store, and callers take null to mean reports are off.
std::shared_ptr<ZABatchingDispatcher> ZABatchingDispatcher::dispatcher(bool optOut) {
    if (!hasEndpoint()) {
        return nullptr;
    }
    auto store = ZADataStore::dataStore();
    if (!store) {
        return nullptr;
    }
    return create(std::move(store), optOut);
}

std::shared_ptr<ZABatchingDispatcher> ZABatchingDispatcher::create(
    std::shared_ptr<ZADataStore> store, bool optOut) {
    std::shared_ptr<ZABatchingDispatcher> dispatcher(
        new ZABatchingDispatcher(std::move(store), optOut));
    // The checker gets the raw dispatcher as its delegate, and the destructor stops it. The host
    // comes from the HTTPS URL.
    dispatcher->reachability_ =
        ZAReachabilityChecker::create(dispatcher.get(), QUrl(dispatcher->httpsUrl_).host());
    if (dispatcher->reachability_) {
        dispatcher->reachability_->start();
    }
    // This is posted only after the shared_ptr exists, because weak_from_this() is empty inside
    // the constructor.
    dispatcher->hop([](ZABatchingDispatcher& self) { self.initialDispatch(); });
    return dispatcher;
}

// The URLs are copied now, so a later setEndpointUrls affects only dispatchers made after it.
ZABatchingDispatcher::ZABatchingDispatcher(std::shared_ptr<ZADataStore> store, bool optOut)
    : optOut_(optOut),
      dataStore_(std::move(store)),
      httpUrl_(defaultHttpUrl()),
      httpsUrl_(defaultHttpsUrl()) {}

ZABatchingDispatcher::~ZABatchingDispatcher() {
    if (reachability_) {
        reachability_->stop();
    }
    initialTimer_.cancel();
    timer_.cancel();
    // Cancelling the in-flight connection is allowed: its callback holds only a weak pointer and
    // returns once this is gone.
    if (connection_) {
        connection_->cancel();
    }
}

void ZABatchingDispatcher::hop(std::function<void(ZABatchingDispatcher&)> work) {
    // The lambda keeps only a weak reference, so queued work does not keep the dispatcher alive.
    ZAThread::shared().post([weak = weak_from_this(), work = std::move(work)] {
        if (auto self = weak.lock()) {
            work(*self);
        }
    });
}

void ZABatchingDispatcher::complete(const CompletionHandler& handler, int result) {
    if (handler) {
        // The handler always runs later on the main thread, never inline, and a null handler is
        // skipped.
        platform::Scheduler::main().post([handler, result] { handler(result); });
    }
}

// --- queueing ---

void ZABatchingDispatcher::queueModel(std::shared_ptr<ZATrackerModel> model) {
    // Opt-out is checked both here and again on the SDK thread, because it may turn on in between.
    if (optOut_.load()) {
        return;
    }
    hop([model = std::move(model)](ZABatchingDispatcher& self) {
        if (self.optOut_.load()) {
            return;
        }
        self.queueDispatch(model->buildDictionary());
    });
}

void ZABatchingDispatcher::queueDispatch(const ZAHitParameters& hit) {
    if (optOut_.load()) {
        return;
    }
    const QVariant rate = hit.value(za::kZASampleRate());
    // An invalid, null or unparsable rate keeps the hit. Otherwise the client id's hash picks a
    // bucket, so one client is always kept or always dropped. For example, a rate of "50" keeps
    // buckets below 5000.
    if (rate.isValid() && !isZANull(rate)) {
        bool scanned = false;
        const double percent = rate.toString().trimmed().toDouble(&scanned);
        if (scanned) {
            const std::uint32_t bucket =
                ZAHitUtil::clientHash(hit.value(za::kZAClientId()).toString()) % kSampleBuckets;
            if (bucket >= percent * kSamplePercentScale) {
                return;
            }
        }
    }
    ZAHitRecord record;
    record.timestamp = za::currentDate();
    record.parameters = hit;
    // The hit is written inline when already on the SDK thread; otherwise it is hopped there.
    if (ZAThread::isCurrent()) {
        persist(record);
    } else {
        hop([record](ZABatchingDispatcher& self) { self.persist(record); });
    }
}

void ZABatchingDispatcher::persist(const ZAHitRecord& record) {
    // Without an open store the hit is gone (the store says so once), and nothing waits to go.
    if (!dataStore_->addHit(record)) {
        setHasHits(false);
        return;
    }
    QString error;
    if (dataStore_->save(&error)) {
        ZA_LOG(Verbose, u"Saved hit: %@", QVariant(record.parameters));
    } else {
        ZA_LOG(Error, u"Failed to save hit: %@", error);
    }
    // Reached whenever the hit was added, even if the save failed. This re-arms a timer that was
    // idle for lack of hits.
    setHasHits(true);
}

QString ZABatchingDispatcher::clientId() {
    return dataStore_->clientId();
}

void ZABatchingDispatcher::setOptOut(bool optOut) {
    optOut_.store(optOut);
    // Turning opt-out off deletes nothing and brings no hits back.
    if (optOut) {
        deleteAllHits();
    }
}

void ZABatchingDispatcher::deleteAllHits() {
    hop([](ZABatchingDispatcher& self) { self.deleteAllHitsOnThread(); });
}

void ZABatchingDispatcher::deleteAllHitsOnThread() {
    QString error;
    if (!dataStore_->deleteAllHits(&error)) {
        ZA_LOG(Error, u"Failed to delete all hits for opt-out: %@", error);
    }
    if (!dataStore_->save(&error)) {
        ZA_LOG(Error, u"Failed to save after updating opt-out property %@: %@",
               QStringLiteral("and deleting pending hits"), error);
    }
    // Marked empty even when the deletion failed.
    setHasHits(false);
}

// --- scheduling ---

void ZABatchingDispatcher::setDispatchInterval(double interval) {
    // The value is stored before the hop, because the rescheduling reads the stored value and
    // ignores its argument. An interval of 0 or less leaves the timer cancelled.
    dispatchInterval_.store(interval);
    hop([interval](ZABatchingDispatcher& self) { self.applyDispatchInterval(interval); });
}

void ZABatchingDispatcher::applyDispatchInterval(double) {
    rescheduleDispatch();
}

void ZABatchingDispatcher::setHostReachable(bool reachable) {
    // Without this guard, every persisted hit would restart the repeating timer and push the next
    // send back by a full interval.
    if (hostReachable_ == reachable) {
        return;
    }
    hostReachable_ = reachable;
    rescheduleDispatch();
}

void ZABatchingDispatcher::setHasHits(bool hasHits) {
    if (hasHits_ == hasHits) {
        return;
    }
    hasHits_ = hasHits;
    rescheduleDispatch();
}

void ZABatchingDispatcher::reachabilityStatusChanged(ZAReachabilityChecker&, int status) {
    // Any status other than NotReachable counts as reachable. The change is hopped onto the SDK
    // thread.
    const bool reachable = status != ZAReachabilityChecker::NotReachable;
    hop([reachable](ZABatchingDispatcher& self) { self.setHostReachable(reachable); });
}

void ZABatchingDispatcher::initialDispatch() {
    // This one-shot send does not depend on the interval. timerFired still checks
    // canScheduleDispatch, so with an interval of 0 or less it sends nothing.
    initialTimer_ = ZAThread::shared().after(kInitialDispatchDelay, [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->timerFired();
        }
    });
}

void ZABatchingDispatcher::cancelDispatch() {
    // The initial one-shot is cancelled too, so any state change in the first second replaces it
    // with the repeating timer.
    initialTimer_.cancel();
    timer_.cancel();
    // The handle is emptied, and didFailToSend reads an empty handle as no timer running.
    timer_ = ZAThreadTimer();
}

void ZABatchingDispatcher::rescheduleDispatch() {
    cancelDispatch();
    if (!canScheduleDispatch()) {
        return;
    }
    timer_ = ZAThread::shared().every(dispatchInterval_.load(), [weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            self->timerFired();
        }
    });
}

void ZABatchingDispatcher::timerFired() {
    if (canScheduleDispatch()) {
        dispatchOnThread(nullptr);
    }
}

// --- choosing hits ---

std::vector<ZAHitRecord> ZABatchingDispatcher::nextPendingHits() {
    // The default age is 2592000 s, which is 30 days. Hits stamped at or before now minus that age
    // are stale.
    const QDateTime cutoff = za::currentDate().addMSecs(-qint64(maxHitAge_.load() * 1000));
    // Fetches the oldest page, deletes its stale hits and fetches again, until a page has no stale
    // hits. That page is returned whole.
    for (;;) {
        QString error;
        const auto fetched = dataStore_->fetchHits(maxHitsPerDispatch_.load(), &error);
        if (!fetched) {
            // A store that never opened has nothing to send, and has said so already.
            if (!dataStore_->isSetUp()) {
                setHasHits(false);
                return {};
            }
            ZA_LOG(Error, u"Failed to load pending hits: %@", error);
            return {};
        }
        std::vector<ZAHitRecord> stale;
        for (const auto& hit : *fetched) {
            if (hit.timestamp <= cutoff) {
                stale.push_back(hit);
            }
        }
        if (stale.empty()) {
            return *fetched;
        }
        // Fetching again after a failed deletion would find the same hits for ever.
        if (!deleteHits(stale)) {
            return {};
        }
    }
}

std::vector<ZAHitRecord> ZABatchingDispatcher::hitsForDispatch() {
    std::vector<ZAHitRecord> pending = nextPendingHits();
    if (pending.empty()) {
        ZA_LOG(Info, u"No pending hits.");
        return {};
    }
    const unsigned strategy = batchingStrategy_.load();
    // Strategy 0 sends one hit per request.
    if (strategy == 0) {
        return {pending.front()};
    }
    // All hits of a batch go to the same URL.
    const bool firstAsksForHttp = asksForHttp(pending.front());
    std::vector<ZAHitRecord> hits;
    // Hits with the other scheme stay in the store for a later dispatch.
    for (auto& hit : pending) {
        if (asksForHttp(hit) == firstAsksForHttp) {
            hits.push_back(std::move(hit));
        }
    }
    const unsigned maxBody = maxBodySize_.load();
    // The totals add up request text lengths in QString characters. Since the totals only grow,
    // fitting is the length of the longest prefix that stays within maxBody.
    std::vector<qsizetype> runningTotals;
    qsizetype total = 0;
    unsigned fitting = 0;
    for (const auto& hit : hits) {
        total += requestBuilder_.parametersForHit(hit).size();
        runningTotals.push_back(total);
        if (total <= maxBody) {
            ++fitting;
        }
    }
    unsigned n = static_cast<unsigned>(hits.size());
    // When everything fits, all hits are sent whatever the strategy. Strategy 1 takes the fitting
    // prefix, 2 cuts at a time gap, and 5 cuts at a session boundary.
    if (total > maxBody) {
        const auto count = static_cast<unsigned>(hits.size());
        switch (strategy) {
            case 1:
                n = fitting;
                break;
            case 2:
                n = batchByTimeGap(hits, fitting);
                break;
            case 3:
                n = fitting;
                // Below twice the limit, the batch is cut near half the total. Example: limit 8192
                // and four hits of 3000 give totals 3000, 6000, 9000 and 12000; half of 12000 is
                // 6000, so n is 2. If the first hit alone exceeds half, n is 0.
                if (total < 2 * static_cast<qsizetype>(maxBody)) {
                    n = 0;
                    for (unsigned i = 1; i + 1 <= count; ++i) {
                        if (runningTotals[i - 1] <= total / 2) {
                            n = i;
                        }
                    }
                }
                break;
            case 4:
                // Half of the hit count, capped at the fitting prefix; for example, 5 hits give at
                // most 2.
                n = std::min(fitting, count / 2);
                break;
            case 5:
                n = batchBySessionSplit(hits, fitting);
                break;
            default:
                ZA_LOG(Error, u"unexpected batch strategy: %lu", strategy);
                n = 1;
                break;
        }
    }
    // An n of 0 leaves an empty batch, which dispatchOnThread reports as NoData.
    hits.resize(std::min<std::size_t>(n, hits.size()));
    return hits;
}

// Among the first m hits, returns the index just after the largest gap between neighbours; on ties
// the later gap wins. Pairs that are invalid or out of order are skipped, and m is returned when
// none qualify. Example: times 0, 1, 10 and 11 s give gaps 1, 9 and 1, so the result is 2.
unsigned ZABatchingDispatcher::batchByTimeGap(const std::vector<ZAHitRecord>& hits,
                                              unsigned maxHits) {
    const unsigned m = std::min<unsigned>(maxHits, static_cast<unsigned>(hits.size()));
    if (m <= 1) {
        return m;
    }
    qint64 largest = -1;
    unsigned result = m;
    for (unsigned i = 1; i < m; ++i) {
        const QDateTime& earlier = hits[i - 1].timestamp;
        const QDateTime& later = hits[i].timestamp;
        if (!earlier.isValid() || !later.isValid() || later < earlier) {
            continue;
        }
        const qint64 gap = earlier.msecsTo(later);
        if (gap >= largest) {
            largest = gap;
            result = i;
        }
    }
    return result;
}

// Scans backward from the last fitting hit down to index 1; hit 0 is never examined. A session
// start at i ends the batch before it, and a stop ends it after. Example: m is 5 and hit 3 starts
// a session, so the result is 3.
unsigned ZABatchingDispatcher::batchBySessionSplit(const std::vector<ZAHitRecord>& hits,
                                                   unsigned maxHits) {
    const unsigned m = std::min<unsigned>(maxHits, static_cast<unsigned>(hits.size()));
    for (unsigned i = m > 0 ? m - 1 : 0; i >= 1; --i) {
        const QString control = hits[i].parameters.value(za::kZASessionControl()).toString();
        if (control == za::kZAHitFormatSessionStart()) {
            return i;
        }
        if (control == za::kZAHitFormatSessionStop()) {
            return i + 1;
        }
    }
    return m;
}

QString ZABatchingDispatcher::buildPayload(const std::vector<ZAHitRecord>& hits) const {
    const unsigned maxHit = maxHitSize_.load();
    QStringList texts;
    for (const auto& hit : hits) {
        const QString text = requestBuilder_.parametersForHit(hit);
        if (text.isEmpty()) {
            continue;
        }
        // A maxHit of 0 means no per-hit limit. Skipped hits stay in the batch and are deleted
        // with it after sending.
        if (maxHit != 0 && text.toUtf8().size() > static_cast<qsizetype>(maxHit)) {
            continue;
        }
        texts.append(text);
    }
    return texts.join(QLatin1Char('\n'));
}

// --- sending ---

void ZABatchingDispatcher::dispatchWithCompletionHandler(CompletionHandler handler) {
    hop([handler = std::move(handler)](ZABatchingDispatcher& self) {
        self.dispatchOnThread(handler);
    });
}

void ZABatchingDispatcher::dispatchOnThread(CompletionHandler handler) {
    if (!canDispatch()) {
        complete(handler, NoData);
        return;
    }
    std::vector<ZAHitRecord> batch = hitsForDispatch();
    if (batch.empty()) {
        setHasHits(false);
        complete(handler, NoData);
        return;
    }
    // Only one request is in flight at a time. A manual dispatch made meanwhile is answered with
    // NoData.
    if (connection_) {
        complete(handler, NoData);
        return;
    }
    platform::Scheduler::main().post([weak = weak_from_this()] {
        if (auto self = weak.lock()) {
            platform::NotificationCenter::defaultCenter().postNotificationName(
                willDispatchNotification(), self.get());
        }
    });
    // The scheme comes from the first hit, and every hit in the batch shares it.
    const QString url = asksForHttp(batch.front()) ? httpUrl_ : httpsUrl_;
    const QString payload = buildPayload(batch);
    const QByteArray payloadBytes = payload.toUtf8();
    const unsigned maxBody = maxBodySize_.load();
    const unsigned compression = compressionStrategy_.load();
    // A batch whose every hit was left out has nothing to send: it is dropped, not sent empty.
    bool failed = payload.isEmpty() || (maxBody != 0 && payloadBytes.size() > maxBody);
    platform::UrlRequest request;
    if (!failed) {
        // GET is used only for a single uncompressed hit under 2000 bytes; everything else is a
        // POST.
        if (batch.size() == 1 && payloadBytes.size() < kMaxGetPayloadBytes &&
            compression == ZARequestBuilder::CompressionNone) {
            request = requestBuilder_.requestGetUrl(url, payload);
        } else {
            request = requestBuilder_.requestPostUrl(url, payload, compression);
        }
        // The limit is checked again on the built body, because encoding and compression change
        // its size.
        failed = maxBody != 0 && request.body.size() > static_cast<qsizetype>(maxBody);
    }
    // A batch that cannot be sent is deleted so it cannot block the queue. A manual dispatch
    // reports Good. A timed one moves on to the next batch, but only if the deletion worked, since
    // otherwise it would fetch the same hits again.
    if (failed) {
        ZA_LOG(Error, u"Failed to generate request for hit(s).");
        const bool deleted = deleteHits(batch);
        if (handler) {
            complete(handler, Good);
        } else if (deleted) {
            dispatchOnThread(nullptr);
        }
        return;
    }
    ZA_LOG(Verbose, u"Sending hit(s) %@: %@", QString::fromLatin1(request.httpMethod),
           request.url.toString(QUrl::FullyEncoded));
    // The callback holds copies of the batch and handler and only a weak reference to this, and
    // hops back to the SDK thread because connection_ and the store live there.
    connection_ = ZAURLConnection::start(
        request, [weak = weak_from_this(), batch, handler](
                     const std::optional<platform::UrlResponse>& response, const QByteArray&,
                     const std::optional<platform::UrlError>& error) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            const bool answered = response.has_value();
            // A request that got no answer failed, whether or not an error came with it.
            const int result = answered && !error ? Good : Error;
            if (error) {
                ZA_LOG(Info, u"Dispatch error: %@", error->description());
            } else if (answered) {
                ZA_LOG(Info, u"Hit(s) dispatched: HTTP status %ld", response->statusCode());
            }
            self->hop([answered, batch, handler, result](ZABatchingDispatcher& dispatcher) {
                if (answered) {
                    // Only dispatches without a handler go on to further batches, so a manual
                    // dispatch sends one batch.
                    dispatcher.didSendHits(batch, !handler);
                } else {
                    dispatcher.didFailToSend();
                }
                complete(handler, result);
            });
        });
}

void ZABatchingDispatcher::didSendHits(const std::vector<ZAHitRecord>& hits, bool sendMore) {
    const bool deleted = deleteHits(hits);
    connection_.reset();
    ZA_LOG(Info, u"%lu hit(s) sent", hits.size());
    // Sending on after a failed deletion would send the same hits again at once.
    if (sendMore && deleted && canDispatch()) {
        dispatchOnThread(nullptr);
    }
}

void ZABatchingDispatcher::didFailToSend() {
    connection_.reset();
    // The hits stay; a timer tries again even when this was the first send after start-up.
    if (!timer_.isValid()) {
        rescheduleDispatch();
    }
}

bool ZABatchingDispatcher::deleteHits(const std::vector<ZAHitRecord>& hits) {
    std::vector<ZAHitId> ids;
    for (const auto& hit : hits) {
        // Hits without an id cannot be matched, so they are skipped.
        if (hit.objectID) {
            ids.push_back(*hit.objectID);
        }
    }
    QString error;
    const bool deleted = dataStore_->deleteHitsWithIds(ids, &error);
    // A failed count returns kHitCountFailed, which is not 0, so hits are assumed to remain.
    setHasHits(dataStore_->hitCount() != 0);
    ZA_LOG(Info, u"hit(s) Successfully dispatched");
    // A save failure counts as a failed deletion, even when the ids were removed in memory.
    if (!dataStore_->save(&error)) {
        ZA_LOG(Error, u"Unable to save after deleting hit(s): %@", error);
        return false;
    }
    return deleted;
}
