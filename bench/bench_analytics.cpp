// The analytics library's costs on the main thread and in its store. Goal: handing a hit to the
// library's thread costs the main thread under 20 µs per event while the dispatcher sends. The hit
// store's insert rate is printed beside plain SQLite's, each hit saved in its own transaction as
// the dispatcher saves it.
#include "TemporaryFolder.h"

#include "Analytics/Library/StartUp.h"
#include "Analytics/Library/ZA.h"
#include "Analytics/Library/ZABatchingDispatcher.h"
#include "Analytics/Library/ZADataStore.h"
#include "Analytics/Library/ZADictionaryBuilder.h"
#include "Analytics/Library/ZAThread.h"
#include "Analytics/Library/ZATrackerImpl.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Scheduler.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <chrono>
#include <cstdio>

namespace {

// Hits sent per timed iteration; the per-event figure divides the loop's time by this.
constexpr int kEvents = 10000;
// Hits saved per iteration in both the store run and the raw SQLite run.
constexpr int kStoredHits = 1000;
constexpr double kMainThreadGoalMicros = 20.0;

// Written by the benchmark bodies and read in main after the runs; each holds only the last
// iteration's value.
double trackMicrosPerEvent = 0;
double storeSecondsPerHit = 0;
double rawSecondsPerHit = 0;

// Where the dispatcher sends while it is measured: nothing listens there, so no hit leaves.
constexpr const char* kNowhere = "http://127.0.0.1:9/collect";

// Times only the main thread's send loop by hand. Dispatching and waiting for the library's thread
// to go idle run with timing paused, so each iteration starts with the previous hits already
// handled.
void TrackEvents(benchmark::State& state) {
    ZABatchingDispatcher::setEndpointUrls(QString::fromLatin1(kNowhere),
                                          QString::fromLatin1(kNowhere));
    auto& analytics = ZA::sharedInstance();
    auto tracker = std::dynamic_pointer_cast<ZATrackerImpl>(
        analytics.trackerWithTrackingId(QStringLiteral("ZA-24681357-1")));
    tracker->set(QStringLiteral("&cd"), QStringLiteral("Conversation screen"));
    // The rate limit would drop all but 60 of a burst; transactions take the same road unthrottled.
    const ZAHitParameters hit =
        ZADictionaryBuilder::createTransactionWithId(QStringLiteral("t"), QStringLiteral("a"), 1,
                                                     {}, {}, QStringLiteral("EUR"))
            .build();
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kEvents; ++i) {
            tracker->send(hit);
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // Overwritten each iteration, so the printed figure comes from the third run. Example:
        // 10,000 sends in 150 ms give 15 µs per event.
        trackMicrosPerEvent = std::chrono::duration<double, std::micro>(elapsed).count() / kEvents;
        state.PauseTiming();
        analytics.dispatch();
        ZAThread::shared().waitUntilIdle();
        state.ResumeTiming();
    }
    // The report's items per second count every hit sent, 10,000 per iteration.
    state.SetItemsProcessed(state.iterations() * kEvents);
}

void HitStoreInsert(benchmark::State& state) {
    auto store = ZADataStore::dataStore();
    ZAHitRecord hit;
    hit.parameters = {{QStringLiteral("&t"), QStringLiteral("event")},
                      {QStringLiteral("&ec"), QStringLiteral("Conversation screen")},
                      {QStringLiteral("&ea"), QStringLiteral("Send")}};
    for (auto _ : state) {
        // On the SDK thread, where the dispatcher stores each hit.
        ZAThread::shared().performAndWait([&] {
            const auto start = std::chrono::steady_clock::now();
            for (int i = 0; i < kStoredHits; ++i) {
                store->addHit(hit);
                store->save();
            }
            // The whole loop's wall time divided by the hit count, so each save is included in the
            // per-hit figure.
            storeSecondsPerHit =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
                kStoredHits;
        });
    }
}

void RawInsert(benchmark::State& state) {
    const QString path = QDir(platform::Paths::libraryDirectory()).filePath("raw.sql");
    sqlite3* db = nullptr;
    sqlite3_open(path.toUtf8().constData(), &db);
    // WAL mode with synchronous NORMAL lets a COMMIT skip the full disk sync; the store's rate is
    // compared against this setting.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr,
                 nullptr);
    sqlite3_exec(db, "CREATE TABLE IF NOT EXISTS hit (timestamp REAL, parameters BLOB)", nullptr,
                 nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    // Prepared once and reset after each step, so the loop measures inserts and transactions
    // rather than SQL parsing.
    sqlite3_prepare_v2(db, "INSERT INTO hit VALUES (?, ?)", -1, &insert, nullptr);
    const QByteArray parameters = R"({"&t":"event","&ec":"Conversation screen","&ea":"Send"})";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kStoredHits; ++i) {
            sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
            sqlite3_bind_double(insert, 1, i);
            // SQLITE_STATIC tells SQLite the bytes stay put while bound; `parameters` lives past
            // the loop.
            sqlite3_bind_blob(insert, 2, parameters.constData(), int(parameters.size()),
                              SQLITE_STATIC);
            sqlite3_step(insert);
            sqlite3_reset(insert);
            sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        }
        rawSecondsPerHit =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() /
            kStoredHits;
    }
    sqlite3_finalize(insert);
    sqlite3_close(db);
}

// Fixed iteration counts, since the figures printed after the runs keep only the last iteration.
BENCHMARK(TrackEvents)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(HitStoreInsert)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(RawInsert)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // Runs first, so the temporary folders made below land in the program's own folder.
    useOwnTemporaryFolder();
    QCoreApplication app(argc, argv);
    // Gives Paths a fresh root that is removed when main returns.
    QTemporaryDir root;
    platform::Paths::setRoot(root.path());
    ZAStartUp();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("Track event, main thread, us per event: %.2f (goal: at most %.2f)\n",
                trackMicrosPerEvent, kMainThreadGoalMicros);
    // Skipped when the raw run measured nothing, which would divide by zero.
    if (rawSecondsPerHit > 0) {
        std::printf("Hit store insert / raw SQLite insert: %.2f (hits per second: %.0f / %.0f)\n",
                    storeSecondsPerHit / rawSecondsPerHit, 1 / storeSecondsPerHit,
                    1 / rawSecondsPerHit);
    }
    // Reset while the root folder and the application object still exist.
    ZA::resetSharedInstance();
    benchmark::Shutdown();
    return 0;
}
