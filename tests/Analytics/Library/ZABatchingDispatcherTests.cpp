/*
 * Tests of the batching dispatcher, driven through the shared analytics instance against a local
 * collector that records each request, its headers and the hits it carried. The fixture's helpers
 * store hits before start, move the clock on, and wait for sends running off the test thread to
 * finish. The tests cover when stored hits leave and how many go per request, what counts as a
 * failed send and what survives one, and how sampling, age, size and opting out drop hits. They
 * also check the compressed POST body and the two functions that choose a batch's length.
 */
#include "tests/Analytics/Library/AnalyticsFixture.h"

#include "Analytics/Library/ZAClock.h"
#include "Analytics/Library/ZACompressionUtil.h"
#include "Analytics/Library/ZAHitUtil.h"
#include "tests/support/RefusingPort.h"

#include <QtCore/QFile>

namespace {

// The dispatcher is fetched on each call, so the count follows whatever instance the last reset
// left in place.
std::uint32_t storedHits() {
    auto dispatcher = ZA::sharedInstance().dispatcher();
    return dispatcher->dataStore()->hitCount();
}

}  // namespace

using Dispatcher = AnalyticsTest;

TEST_F(Dispatcher, StoredHitsGoOutOneSecondAfterStartOnePerAnswer) {
    storeHits(3);
    ZA::sharedInstance();
    advance(0.9);
    EXPECT_EQ(collector_.requestCount(), 0u);

    // The remaining 0.2 s carries the clock past one second after start, when the first send is
    // due.
    platform::Scheduler::main().advance(0.2);
    ASSERT_TRUE(waitFor([&] { return collector_.requestCount() == 3; }));
    ASSERT_TRUE(waitFor([&] { return storedHits() == 0; }));
    const auto requests = collector_.requests();
    for (int i = 0; i < 3; ++i) {
        // One small hit each: a GET whose query is the hit.
        EXPECT_EQ(requests[i].method, "GET");
        ASSERT_EQ(requests[i].hits.size(), 1);
        EXPECT_EQ(requests[i].hits[0].value(QStringLiteral("ea")),
                  QStringLiteral("stored %1").arg(i));
        EXPECT_TRUE(requests[i].hits[0].contains(QStringLiteral("ht")));
        // Every request names the library in its user agent.
        EXPECT_TRUE(requests[i].headers.value("user-agent").startsWith("ZelvoAnalytics/3.09 ("));
    }
    // With the store empty no timer runs: nothing more goes out, however long we wait.
    advance(600);
    // Six hundred seconds with an empty store brings no further request and no further dispatch.
    EXPECT_EQ(collector_.requestCount(), 3u);
    EXPECT_EQ(dispatches_.load(), 3);
}

// Reports go only where the program says: without a collection address there is no tracker, no
// store is made and nothing is sent, and that is no error.
TEST_F(Dispatcher, WithoutAnEndpointNothingIsStoredOrSent) {
    pointAt(QString());
    auto& analytics = ZA::sharedInstance();
    EXPECT_FALSE(analytics.trackerWithTrackingId(QStringLiteral("ZA-1")));
    EXPECT_FALSE(analytics.dispatcher());
    // Twice the default interval is long enough for any periodic send to have run.
    advance(ZABatchingDispatcher::kDefaultDispatchInterval * 2);
    EXPECT_EQ(collector_.requestCount(), 0u);
    EXPECT_FALSE(QFile::exists(ZADataStore::databaseFullPath(ZADataStore::currentStoreName())));
    EXPECT_FALSE(QFile::exists(ZADataStore::databaseFullPath(ZADataStore::olderStoreName())));
    // The log must hold no error line either.
    for (const QString& line : logger_->lines()) {
        EXPECT_FALSE(line.startsWith(QStringLiteral("ERROR"))) << line.toStdString();
    }
}

TEST_F(Dispatcher, AnyHttpAnswerDeletesTheHitButNoAnswerKeepsItForTheNextTurn) {
    // A 500 is still an answer, so the hit counts as delivered and is deleted.
    collector_.setStatus(500);
    storeHits(1);
    ZA::sharedInstance();
    advance(1.0);
    ASSERT_TRUE(waitFor([&] { return collector_.requestCount() == 1 && storedHits() == 0; }));

    // The second half starts a new instance, aimed at a port that accepts no connection.
    ZA::resetSharedInstance();
    zvtest::RefusingPort refusing;
    ASSERT_TRUE(refusing.isBound());
    pointAt(refusing.baseUrl() + QStringLiteral("collect"));
    storeHits(1);
    // Dispatches are counted again from zero, so only the new instance's sends are seen.
    dispatches_ = 0;
    ZA::sharedInstance();
    advance(1.0);
    ASSERT_TRUE(waitFor([&] { return logger_->contains(QStringLiteral("Dispatch error")); }));
    settle();
    // The one failed send left the hit in the store.
    EXPECT_EQ(dispatches_.load(), 1);
    EXPECT_EQ(storedHits(), 1u);
    // The failed first send armed the timer: the hit is tried again at the next turn.
    advance(ZABatchingDispatcher::kDefaultDispatchInterval);
    ASSERT_TRUE(waitFor([&] { return dispatches_.load() == 2; }));
    EXPECT_EQ(storedHits(), 1u);
}

// The result is NoData with an empty store, and also with a stored hit while the network is
// unreachable, when no request goes out. Once reachable, the hit is sent and the result is Good.
TEST_F(Dispatcher, CompletionHandlerTellsWhatHappened) {
    std::atomic<int> result{-1};
    auto& analytics = ZA::sharedInstance();
    settle();
    analytics.dispatchWithCompletionHandler([&](int r) { result = r; });
    ASSERT_TRUE(waitFor([&] { return result.load() == ZABatchingDispatcher::NoData; }));

    storeHits(1);
    ZA::resetSharedInstance();
    auto& restarted = ZA::sharedInstance();
    // Flags of zero mean unreachable.
    reachability_->setFlags(0);
    settle();
    result = -1;
    restarted.dispatchWithCompletionHandler([&](int r) { result = r; });
    ASSERT_TRUE(waitFor([&] { return result.load() == ZABatchingDispatcher::NoData; }));
    EXPECT_EQ(collector_.requestCount(), 0u);

    reachability_->setFlags(za::reachability::kReachable);
    result = -1;
    restarted.dispatchWithCompletionHandler([&](int r) { result = r; });
    ASSERT_TRUE(waitFor([&] { return result.load() == ZABatchingDispatcher::Good; }));
    EXPECT_EQ(collector_.requestCount(), 1u);
}

TEST_F(Dispatcher, NoAnswerIsAFailureAndKeepsTheHit) {
    zvtest::RefusingPort refusing;
    ASSERT_TRUE(refusing.isBound());
    pointAt(refusing.baseUrl() + QStringLiteral("collect"));
    auto& analytics = ZA::sharedInstance();
    // An interval of zero means only the explicit dispatch below sends anything.
    analytics.setDispatchInterval(0);
    analytics.dispatcher()->queueDispatch({{QStringLiteral("&t"), QStringLiteral("event")}});
    settle();
    std::atomic<int> result{-1};
    analytics.dispatchWithCompletionHandler([&](int r) { result = r; });
    ASSERT_TRUE(waitFor([&] { return result.load() != -1; }));
    EXPECT_EQ(result.load(), ZABatchingDispatcher::Error);
    EXPECT_EQ(storedHits(), 1u);
}

// The 30-day-old hit is past the age limit and is deleted without being sent. The 10 s old hit
// goes out as the only request.
TEST_F(Dispatcher, HitsPastTheAgeLimitAreDeletedUnsent) {
    const QDateTime now = za::currentDate();
    storeHits(1, now.addSecs(-30 * 24 * 3600));
    storeHits(1, now.addSecs(-10));
    ZA::sharedInstance();
    advance(1.0);
    ASSERT_TRUE(waitFor([&] { return collector_.requestCount() == 1 && storedHits() == 0; }));
    advance(1.0);
    EXPECT_EQ(collector_.requestCount(), 1u);
    // The fresh hit, which waited 10 s, says so.
    EXPECT_EQ(collector_.hits()[0].value(QStringLiteral("qt")).toLongLong(), 10000 + 1000);
}

TEST_F(Dispatcher, SamplingKeepsHitsByClientHash) {
    // clientHash("a") % 10000 is 9345.
    ASSERT_EQ(ZAHitUtil::clientHash(QStringLiteral("a")) % 10000, 9345u);
    struct Case {
        const char* rate;
        bool kept;
    };
    auto dispatcher = ZA::sharedInstance().dispatcher();
    // With no periodic sends, kept hits pile up in the store and can be counted.
    dispatcher->setDispatchInterval(0);
    std::uint32_t expected = 0;
    for (const Case& c : {Case{"0", false}, Case{"50", false}, Case{"93.45", false},
                          Case{"93.46", true}, Case{"100", true}, Case{"often", true}}) {
        dispatcher->queueDispatch({{QStringLiteral("&t"), QStringLiteral("event")},
                                   {QStringLiteral("&cid"), QStringLiteral("a")},
                                   {QStringLiteral("&sf"), QString::fromLatin1(c.rate)}});
        settle();
        // The expected count grows by one for each case that keeps its hit.
        expected += c.kept ? 1 : 0;
        EXPECT_EQ(dispatcher->dataStore()->hitCount(), expected) << c.rate;
    }
}

TEST_F(Dispatcher, CompressedPostCarriesTheWholePayload) {
    for (unsigned compression :
         {ZARequestBuilder::CompressionGzip, ZARequestBuilder::CompressionDeflate}) {
        ZA::resetSharedInstance();
        storeHits(2);
        auto dispatcher = ZA::sharedInstance().dispatcher();
        dispatcher->setCompressionStrategy(compression);
        // Batching strategy 1 sends both stored hits in one POST.
        dispatcher->setBatchingStrategy(1);
        const std::size_t before = collector_.requestCount();
        advance(1.0);
        ASSERT_TRUE(waitFor([&] { return collector_.requestCount() == before + 1; }));
        const auto request = collector_.requests().last();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.headers.value("content-encoding"),
                  compression == ZARequestBuilder::CompressionGzip ? "gzip" : "deflate");
        // The length sent is the compressed one.
        const auto compressed = compression == ZARequestBuilder::CompressionGzip
                                    ? ZACompressionUtil::gzip(request.payload)
                                    : ZACompressionUtil::deflate(request.payload);
        ASSERT_TRUE(compressed.has_value());
        EXPECT_EQ(request.headers.value("content-length").toLongLong(), compressed->size());
        EXPECT_LT(compressed->size(), request.payload.size());
        ASSERT_EQ(request.hits.size(), 2);
        EXPECT_EQ(request.hits[1].value(QStringLiteral("ea")), QStringLiteral("stored 1"));
        ASSERT_TRUE(waitFor([&] { return dispatcher->dataStore()->hitCount() == 0; }));
    }
}

TEST_F(Dispatcher, OversizedHitIsDroppedWithoutAnEmptyRequest) {
    auto dispatcher = ZA::sharedInstance().dispatcher();
    dispatcher->setDispatchInterval(0);
    // The 9000-character hit is too big to send. It is dropped, and no empty request is made for
    // it.
    dispatcher->queueDispatch({{QStringLiteral("&t"), QStringLiteral("event")},
                               {QStringLiteral("&el"), QString(9000, QLatin1Char('x'))}});
    dispatcher->queueDispatch({{QStringLiteral("&t"), QStringLiteral("event")},
                               {QStringLiteral("&el"), QStringLiteral("small")}});
    settle();
    ASSERT_EQ(dispatcher->dataStore()->hitCount(), 2u);
    dispatcher->dispatch();
    ASSERT_TRUE(waitFor([&] {
        return collector_.requestCount() == 1 && dispatcher->dataStore()->hitCount() == 0;
    }));
    // The only hit that reaches the collector is the small one.
    EXPECT_EQ(collector_.hits()[0].value(QStringLiteral("el")), QStringLiteral("small"));
}

TEST_F(Dispatcher, OptingOutDeletesStoredHitsAndQueuesNoMore) {
    storeHits(2);
    auto& analytics = ZA::sharedInstance();
    // Opting out empties the store, and hits queued afterwards are not stored.
    analytics.setOptOut(true);
    settle();
    EXPECT_EQ(storedHits(), 0u);
    analytics.dispatcher()->queueDispatch({{QStringLiteral("&t"), QStringLiteral("event")}});
    settle();
    EXPECT_EQ(storedHits(), 0u);

    // The choice outlives a reset and the new dispatcher it brings.
    analytics.reset();
    EXPECT_TRUE(analytics.optOut());
    analytics.dispatcher()->queueDispatch({{QStringLiteral("&t"), QStringLiteral("event")}});
    settle();
    EXPECT_EQ(storedHits(), 0u);
}

TEST_F(Dispatcher, IntervalZeroLeavesHitsForAnExplicitDispatch) {
    auto& analytics = ZA::sharedInstance();
    analytics.setDispatchInterval(0);
    advance(1.0);
    analytics.dispatcher()->queueDispatch({{QStringLiteral("&t"), QStringLiteral("event")}});
    // An hour passes with no request, because nothing sends until dispatch is called.
    advance(3600);
    EXPECT_EQ(collector_.requestCount(), 0u);
    analytics.dispatch();
    ASSERT_TRUE(waitFor([&] { return collector_.requestCount() == 1; }));
}

TEST_F(Dispatcher, BatchLengthByStrategy) {
    // The helper builds a hit stamped `ms` milliseconds after the epoch, with an optional session
    // control value.
    auto at = [](qint64 ms, const char* control = nullptr) {
        ZAHitRecord hit;
        hit.timestamp = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        if (control) {
            hit.parameters.insert(QStringLiteral("&sc"), QString::fromLatin1(control));
        }
        return hit;
    };
    const std::vector<ZAHitRecord> gaps = {at(0), at(10), at(500), at(510), at(900)};
    // The batch ends at the widest gap among the first `limit` hits. Here the gaps are 10, 490, 10
    // and 390, so the cut falls after the first two. With a limit of 1 the batch holds one hit,
    // and with a limit of 0 it holds none.
    EXPECT_EQ(ZABatchingDispatcher::batchByTimeGap(gaps, 5), 2u);
    EXPECT_EQ(ZABatchingDispatcher::batchByTimeGap(gaps, 1), 1u);
    EXPECT_EQ(ZABatchingDispatcher::batchByTimeGap(gaps, 0), 0u);
    // A tie goes to the later pair.
    EXPECT_EQ(ZABatchingDispatcher::batchByTimeGap({at(0), at(100), at(200)}, 3), 2u);
    // A session start begins a new batch, so the hits before it make a batch of 2. A session end
    // closes its batch, so the batch includes that hit, which also gives 2.
    EXPECT_EQ(ZABatchingDispatcher::batchBySessionSplit({at(0), at(1), at(2, "start"), at(3)}, 4),
              2u);
    EXPECT_EQ(ZABatchingDispatcher::batchBySessionSplit({at(0), at(1, "end"), at(2), at(3)}, 4),
              2u);
    // With no session control, the batch fills the whole limit.
    EXPECT_EQ(ZABatchingDispatcher::batchBySessionSplit({at(0), at(1), at(2)}, 3), 3u);
}
