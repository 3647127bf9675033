/*
 * Tests the analytics hit store: each test shapes the current and older database files first, then
 * checks what a fresh ZADataStore::dataStore() reads back. Hits are added with addHit, made
 * durable by save, and read oldest first by fetchHits, where 0 asks for all of them. Hits in the
 * older file are served before the current file's until they are deleted. A file that cannot be
 * opened leaves a store that is not set up and reports kHitCountFailed. The last test also passes
 * that store to a dispatcher and tracker, to show that a failed start logs one notice about
 * dropped hits and sends nothing.
 */
#include "tests/Analytics/Library/AnalyticsFixture.h"

#include "Analytics/Library/ZAClock.h"
#include "Analytics/Library/ZACoreDataUtil.h"
#include "Analytics/Library/ZADictionaryBuilder.h"
#include "Analytics/Library/ZATrackerImpl.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/StoreFiles.h"

#include <sqlite3.h>

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

using HitStore = AnalyticsTest;

namespace {

// Builds an event hit whose action sits under "&ea"; with the default argument the timestamp is a
// null QDateTime.
ZAHitRecord hitNamed(const QString& action, const QDateTime& timestamp = {}) {
    ZAHitRecord hit;
    hit.parameters = {{QStringLiteral("&t"), QStringLiteral("event")},
                      {QStringLiteral("&ea"), action}};
    hit.timestamp = timestamp;
    return hit;
}

// Reads each hit's "&ea" value in order, so the order of fetched hits can be compared as one list;
// a hit without that key gives an empty string.
QStringList actions(const std::vector<ZAHitRecord>& hits) {
    QStringList names;
    for (const auto& hit : hits) {
        names.append(hit.parameters.value(QStringLiteral("&ea")).toString());
    }
    return names;
}

// A hit in the older store's form: names without "&", the URL it was meant for.
void addOlderHit(platform::ManagedObjectContext& context, const QString& action,
                 const QDateTime& timestamp, const QString& dispatchUrl) {
    // Writes straight into the old model's ZAHit entity without ZADataStore, so the tests exercise
    // how the store reads an older file.
    auto hit = context.insert(u"ZAHit");
    hit->setValue(u"timestamp", timestamp);
    hit->setValue(u"parametersData",
                  QJsonDocument(QJsonObject{{QStringLiteral("t"), QStringLiteral("event")},
                                            {QStringLiteral("ea"), action}})
                      .toJson(QJsonDocument::Compact));
    hit->setValue(u"dispatchUrl", dispatchUrl);
    // The test that reads this hit expects the value back as a "zaVersion" parameter.
    hit->setValue(u"zaVersion", QStringLiteral("3.08"));
}

}  // namespace

TEST_F(HitStore, ClientIdIsMadeOnceAndReadBack) {
    QString first;
    {
        auto store = ZADataStore::dataStore();
        first = store->clientId();
        EXPECT_TRUE(store->isSetUp());
        // The client id must be lowercase and exactly 36 characters long.
        EXPECT_EQ(first, first.toLower());
        EXPECT_EQ(first.size(), 36);
        EXPECT_EQ(store->hitCount(), 0u);
    }
    // Once the first store is released, both files exist, so a start on an empty folder creates
    // the older file as well.
    EXPECT_TRUE(QFile::exists(ZADataStore::databaseFullPath(ZADataStore::currentStoreName())));
    EXPECT_TRUE(QFile::exists(ZADataStore::databaseFullPath(ZADataStore::olderStoreName())));
    // A second store must read the same id from disk rather than make a new one.
    EXPECT_EQ(ZADataStore::dataStore()->clientId(), first);
}

TEST_F(HitStore, SavingPastTheLimitDropsTheOldest) {
    auto store = ZADataStore::dataStore();
    const QDateTime start = za::currentDate();
    // Runs from 0 to the limit inclusive, one hit past the limit, one second apart so the order is
    // defined. With a limit of N, hits "0" to "N" go in, and after save only "1" to "N" are left.
    for (int i = 0; i <= int(ZADataStore::kDefaultMaxHitCount); ++i) {
        store->addHit(hitNamed(QString::number(i), start.addSecs(i)));
    }
    // The limit is checked only after save, which is when the oldest hits must be gone.
    ASSERT_TRUE(store->save());
    EXPECT_EQ(store->hitCount(), ZADataStore::kDefaultMaxHitCount);
    const auto oldest = store->fetchHits(2);
    ASSERT_TRUE(oldest);
    EXPECT_EQ(actions(*oldest), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(store->fetchHits(0)->size(), ZADataStore::kDefaultMaxHitCount);
}

TEST_F(HitStore, OlderStoreHitsGoFirstAndStaleOnesAreRemovedAtStart) {
    const QDateTime now = za::currentDate();
    {
        auto current = ZADataStore::dataStore();
        // An hour old, so this current hit is kept; it is served only after the older file is
        // emptied.
        current->addHit(hitNamed(QStringLiteral("current"), now.addSecs(-3600)));
        ASSERT_TRUE(current->save());
    }
    {
        auto older = platform::ManagedObjectContext::open(
            ZADataStore::databaseFullPath(ZADataStore::olderStoreName()),
            ZACoreDataUtil::oldModel());
        ASSERT_TRUE(older);
        // Thirty days old, so it counts as stale and must be removed when the store starts.
        addOlderHit(**older, QStringLiteral("stale"), now.addSecs(-30 * 24 * 3600),
                    QStringLiteral("https://x/collect"));
        addOlderHit(**older, QStringLiteral("plain"), now.addSecs(-60),
                    QStringLiteral("http://x/collect"));
        addOlderHit(**older, QStringLiteral("secure"), now.addSecs(-30),
                    QStringLiteral("https://x/collect"));
        // The context's save is required to yield false here; the store below then finds these
        // hits, so they were written.
        ASSERT_FALSE((*older)->save());
    }
    auto store = ZADataStore::dataStore();
    EXPECT_TRUE(store->isReadingOlderStore());
    // One current hit plus the two older hits that remain once the stale one is removed.
    EXPECT_EQ(store->hitCount(), 3u);
    const auto older = store->fetchHits(0);
    ASSERT_TRUE(older);
    // While the older file has hits, fetchHits returns only those, oldest first: "plain" at -60 s
    // comes before "secure" at -30 s.
    ASSERT_EQ(actions(*older), (QStringList{QStringLiteral("plain"), QStringLiteral("secure")}));
    EXPECT_EQ((*older)[0].parameters.value(QStringLiteral("&t")), QStringLiteral("event"));
    // An http dispatch URL becomes useSecure "0", and the https one adds no such key.
    EXPECT_EQ((*older)[0].parameters.value(QStringLiteral("useSecure")), QStringLiteral("0"));
    EXPECT_FALSE((*older)[1].parameters.contains(QStringLiteral("useSecure")));
    EXPECT_EQ((*older)[1].parameters.value(QStringLiteral("zaVersion")), QStringLiteral("3.08"));

    std::vector<ZAHitId> ids;
    for (const auto& hit : *older) {
        ids.push_back(*hit.objectID);
    }
    // Deleting every older hit and then saving ends the older-store phase, so the current file's
    // hit is served next.
    ASSERT_TRUE(store->deleteHitsWithIds(ids));
    ASSERT_TRUE(store->save());
    EXPECT_FALSE(store->isReadingOlderStore());
    EXPECT_EQ(actions(*store->fetchHits(0)), QStringList{QStringLiteral("current")});
}

TEST_F(HitStore, CorruptFileIsReplacedByAnEmptyOne) {
    const QString path = ZADataStore::databaseFullPath(ZADataStore::currentStoreName());
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 3600 bytes of text with no database header, so SQLite reports the file as damaged.
        file.write(QByteArray("not a store at all").repeated(200));
    }
    auto store = ZADataStore::dataStore();
    EXPECT_TRUE(store->isSetUp());
    // A damaged file is logged and replaced, not left to block the store; the store then stores
    // hits normally.
    EXPECT_TRUE(logger_->contains(QStringLiteral("Corrupted database with URL")));
    store->addHit(hitNamed(QStringLiteral("after")));
    ASSERT_TRUE(store->save());
    EXPECT_EQ(store->hitCount(), 1u);
}

TEST_F(HitStore, PropertiesPersist) {
    {
        auto store = ZADataStore::dataStore();
        store->setHashedIdfa(QStringLiteral("abc"));
        store->setIdfaChangeCount(3);
        // Each setter alone must persist: the store is released without calling save before the
        // next one reads the values.
        store->setLastChangeTimeStamp(1700000000);
    }
    auto store = ZADataStore::dataStore();
    EXPECT_EQ(store->hashedIdfa(), QStringLiteral("abc"));
    EXPECT_EQ(store->idfaChangeCount(), 3);
    EXPECT_EQ(store->lastChangeTimeStamp(), 1700000000);
}

TEST_F(HitStore, WhatCannotBeOpenedForOtherReasonsIsLeftInPlace) {
    // A folder where the file should be: SQLite cannot open it, and nothing proves it damaged.
    const QString path = ZADataStore::databaseFullPath(ZADataStore::currentStoreName());
    ASSERT_TRUE(QDir().mkpath(path));
    {
        QFile inside(QDir(path).filePath(QStringLiteral("keep-me")));
        ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
    }
    auto store = ZADataStore::dataStore();
    // Not set up, yet the store still exists and answers hitCount with kHitCountFailed.
    EXPECT_FALSE(store->isSetUp());
    EXPECT_EQ(store->hitCount(), ZADataStore::kHitCountFailed);
    EXPECT_FALSE(logger_->contains(QStringLiteral("Corrupted database")));
    EXPECT_TRUE(logger_->contains(QStringLiteral("Error creating database with URL")));
    // Because no damage was proven, the folder and its content are not deleted.
    EXPECT_TRUE(QFile::exists(QDir(path).filePath(QStringLiteral("keep-me"))));
}

namespace {

// While it lives SQLite cannot open the one file given (nor its journal), as when the process runs
// out of descriptors between the store's two files: open(2) fails and SQLite answers
// SQLITE_CANTOPEN. (Taking the descriptors themselves would also stop the sanitizers, which check
// memory through a pipe.)
class NoDescriptorForSqliteFile {
public:
    // Copies the process's default VFS, replaces only xOpen, and registers the copy as the new
    // default (the 1). open is a plain function pointer with nothing captured, so the refused path
    // and the real VFS live in function-local statics, and only one instance can be in effect at a
    // time.
    explicit NoDescriptorForSqliteFile(const QString& path) {
        refused() = QFile::encodeName(path);
        real() = sqlite3_vfs_find(nullptr);
        vfs_ = *real();
        vfs_.zName = "zvtest-no-descriptor";
        vfs_.xOpen = &open;
        sqlite3_vfs_register(&vfs_, 1);
    }
    // Unregisters the copy and makes the saved VFS the default again, so later opens behave
    // normally.
    ~NoDescriptorForSqliteFile() {
        sqlite3_vfs_unregister(&vfs_);
        sqlite3_vfs_register(real(), 1);
    }
    NoDescriptorForSqliteFile(const NoDescriptorForSqliteFile&) = delete;
    NoDescriptorForSqliteFile& operator=(const NoDescriptorForSqliteFile&) = delete;

private:
    static QByteArray& refused() {
        static QByteArray path;
        return path;
    }
    static sqlite3_vfs*& real() {
        static sqlite3_vfs* vfs = nullptr;
        return vfs;
    }
    static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out) {
        // Matching on a prefix also refuses names that extend the path, such as SQLite's side
        // files for it.
        if (name != nullptr && QByteArray(name).startsWith(refused())) {
            // A null pMethods tells SQLite that there is nothing to close after the failed open.
            file->pMethods = nullptr;
            return SQLITE_CANTOPEN;
        }
        // Every other file goes to the real VFS, which is given itself as the VFS argument.
        return real()->xOpen(real(), name, file, flags, out);
    }
    // SQLite keeps a pointer to this while it is registered, so the object must not move; copying
    // is deleted.
    sqlite3_vfs vfs_{};
};

}  // namespace

TEST_F(HitStore, OneFileThatDoesNotOpenLeavesTheTrackerRunningWithoutStoring) {
    const QString older = ZADataStore::databaseFullPath(ZADataStore::olderStoreName());
    const QString current = ZADataStore::databaseFullPath(ZADataStore::currentStoreName());
    struct Case {
        const char* name;
        // Breaks the files before the store starts; what it returns undoes the break once the
        // store has tried to open them.
        std::function<std::function<void()>()> breakFiles;
        // Breaks the file for good, until `mend` runs before a later start.
        std::function<void()> mend;
    };
    const Case cases[] = {
        // The older file cannot be read while the current one opens.
        {"older unreadable",
         [&] {
             EXPECT_TRUE(QFile::rename(older, older + QStringLiteral(".aside")));
             EXPECT_TRUE(QDir().mkpath(older));
             // An empty function means there is nothing to undo right after the start; mend
             // restores the file later.
             return std::function<void()>();
         },
         [&] {
             EXPECT_TRUE(QDir(older).removeRecursively());
             EXPECT_TRUE(QFile::rename(older + QStringLiteral(".aside"), older));
         }},
        // Written by a later version, while the older file still holds a hit to send first.
        {"current from a newer version",
         [&] {
             platform::removeStoreFiles(current);
             auto newer = std::make_shared<platform::ManagedObjectModel>(
                 ZACoreDataUtil::model()->version() + 1);
             newer->addEntity(QStringLiteral("Later"))
                 .addAttribute(QStringLiteral("x"), platform::AttributeType::String);
             EXPECT_TRUE(platform::ManagedObjectContext::open(current, newer));
             return std::function<void()>();
         },
         [&] { platform::removeStoreFiles(current); }},
        // The older file opens; no descriptor is left for the current one.
        {"no descriptor left for the second file",
         [&] {
             auto taken = std::make_shared<NoDescriptorForSqliteFile>(current);
             // The break lasts until undo drops this last owner, whose destructor restores the
             // real VFS; that is why mend does nothing.
             return std::function<void()>([taken]() mutable { taken.reset(); });
         },
         [] {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A hit of the older form waits to be sent: it must survive the failed start.
        {
            auto olderStore =
                platform::ManagedObjectContext::open(older, ZACoreDataUtil::oldModel());
            ASSERT_TRUE(olderStore);
            addOlderHit(**olderStore, QStringLiteral("kept"), za::currentDate().addSecs(-60),
                        QStringLiteral("https://x/collect"));
            ASSERT_FALSE((*olderStore)->save());
        }
        // The break is undone only after dataStore() has tried the files, and isSetUp is read
        // before undo, so the result reflects the broken start.
        const std::function<void()> undo = c.breakFiles();
        auto store = ZADataStore::dataStore();
        const bool setUp = store->isSetUp();
        if (undo) {
            undo();
        }
        EXPECT_FALSE(setUp);

        auto dispatcher = ZABatchingDispatcher::create(store, false);
        auto tracker = ZATrackerImpl::trackerWithDispatcher(dispatcher, store, QStringLiteral("t"));
        ASSERT_TRUE(tracker);
        tracker->set(QStringLiteral("&tid"), QStringLiteral("ZA-1"));
        // Three events go out, yet the check below expects the dropped-hits notice exactly once.
        for (int i = 0; i < 3; ++i) {
            tracker->send(ZADictionaryBuilder::createEventWithCategory(
                              QStringLiteral("c"), QStringLiteral("a"), QString())
                              .build());
        }
        bool answered = false;
        dispatcher->dispatchWithCompletionHandler([&](int) { answered = true; });
        ASSERT_TRUE(waitFor([&] { return answered; }));
        // Setting a property and deleting all hits on a store that is not set up must not fail;
        // settle lets queued work finish before the checks.
        store->setHashedIdfa(QStringLiteral("h"));
        dispatcher->deleteAllHits();
        settle();
        EXPECT_EQ(store->hitCount(), ZADataStore::kHitCountFailed);
        EXPECT_EQ(logger_->count(QStringLiteral("hits are dropped")), 1);
        EXPECT_TRUE(collector_.hits().isEmpty());
        // Released in reverse order of creation, the store last, so the next start opens the files
        // afresh.
        tracker.reset();
        dispatcher.reset();
        store.reset();

        // A later start, once the file can be opened, finds the waiting hit.
        c.mend();
        auto later = ZADataStore::dataStore();
        EXPECT_TRUE(later->isSetUp());
        const auto hits = later->fetchHits(0);
        ASSERT_TRUE(hits);
        EXPECT_EQ(actions(*hits), QStringList{QStringLiteral("kept")});
        // Clears the kept hit and installs a fresh logger, so the next case starts with only its
        // own hit and a log count of zero.
        ASSERT_TRUE(later->deleteAllHits());
        ASSERT_TRUE(later->save());
        later.reset();
        settle();
        logger_ = std::make_shared<RecordingLogger>();
        za::setSharedLogger(logger_);
    }
}
