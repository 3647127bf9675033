/*
 * Checks UserDefaults, a per-domain key/value store kept as one JSON file per domain under
 * Paths::preferencesDirectory(). The tests cover typed reads, round trips of every stored type,
 * and saves deferred onto Scheduler::main() and then written on a writer thread. They also cover
 * failed writes, domain removal, damaged files, refused values, and a child process killed in the
 * middle of a save. reopen() stands in for a new process: resetSharedState() drops the shared
 * objects, so the next standard() or suite() reads the files again. Tests therefore prove what
 * reached disk, not what a live object still holds. Each test assumes the preferences folder
 * starts empty.
 */
#include "platform/foundation/UserDefaults.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/SharedState.h"
#include "tests/support/FileBytes.h"
#include "tests/support/TestEnvironment.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QProcess>
#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

using platform::UserDefaults;

namespace {

// A suite name other than the standard domain; being a plain name, its file is exactly kGroup +
// ".json".
const QString kGroup = QStringLiteral("group.com.zelvo.test");

std::shared_ptr<UserDefaults> standard() {
    return UserDefaults::standard();
}

// What a new process would see: every shared object forgotten, the same folder read again.
void reopen() {
    // Without this, standard() would return the live object and its in-memory values, so a missing
    // or damaged write would go unnoticed.
    platform::resetSharedState();
}

// Exact only for plain names such as kGroup and the standard domain; OneObjectPerDomain shows odd
// names like "../escape" still landing inside the folder under some other file name.
QString preferencesFile(const QString& domain) {
    return platform::Paths::preferencesDirectory() + QLatin1Char('/') + domain +
           QStringLiteral(".json");
}

// Hidden files are listed too, so a leftover temporary file or a ".hidden" domain's file counts in
// the size checks.
QStringList preferenceFiles() {
    return QDir(platform::Paths::preferencesDirectory())
        .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
}

}  // namespace

// Every case is stored under the same key and read through all four typed getters, so each row
// states how one stored type converts to integer, bool, double and string.
TEST(UserDefaults, TypedReadsConvertAsThePlatformDoes) {
    struct Case {
        QVariant stored;
        std::int64_t integer;
        bool flag;
        double number;
        QString string;
    };
    // Used twice: as a stored value, and as the integer read of 1e30, which saturates at the
    // largest int64 rather than wrapping.
    const std::int64_t big = std::numeric_limits<std::int64_t>::max();
    // Worked rows: 3.7 reads as integer 3 and -0.5 as 0, so doubles truncate toward zero. " 42abc"
    // reads as 42 from its leading number. "-2.5e3x" reads as integer -2 but as double -2500.
    // "YES" and "true" are true yet read as integer 0. Lists and byte arrays read as nothing, with
    // a null string.
    const Case cases[] = {
        {QVariant(), 0, false, 0, QString()},
        {QVariant(qlonglong(big)), big, true, 9223372036854775807.0, "9223372036854775807"},
        {QVariant(qlonglong(-3)), -3, true, -3, "-3"},
        {QVariant(true), 1, true, 1, "1"},
        {QVariant(false), 0, false, 0, "0"},
        {QVariant(3.7), 3, true, 3.7, "3.7"},
        {QVariant(-0.5), 0, true, -0.5, "-0.5"},
        {QVariant(1e30), big, true, 1e30, "1e+30"},
        {QVariant(QStringLiteral("YES")), 0, true, 0, "YES"},
        {QVariant(QStringLiteral("true")), 0, true, 0, "true"},
        {QVariant(QStringLiteral("1")), 1, true, 1, "1"},
        {QVariant(QStringLiteral("no")), 0, false, 0, "no"},
        {QVariant(QStringLiteral("0")), 0, false, 0, "0"},
        {QVariant(QStringLiteral(" 42abc")), 42, true, 42, " 42abc"},
        {QVariant(QStringLiteral("-2.5e3x")), -2, true, -2500, "-2.5e3x"},
        {QVariant(QStringLiteral("")), 0, false, 0, ""},
        {QVariant(QVariantList{1, 2}), 0, false, 0, QString()},
        {QVariant(QByteArray("12")), 0, false, 0, QString()},
    };
    auto defaults = standard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString() + " of type " +
                     (c.stored.isValid() ? c.stored.typeName() : "none"));
        // The first row stores an invalid QVariant; every read then gives zero, false and a null
        // string, the same as an absent key.
        defaults->setObject(c.stored, QStringLiteral("key"));
        EXPECT_EQ(defaults->integerForKey(QStringLiteral("key")), c.integer);
        EXPECT_EQ(defaults->boolForKey(QStringLiteral("key")), c.flag);
        EXPECT_DOUBLE_EQ(defaults->doubleForKey(QStringLiteral("key")), c.number);
        EXPECT_EQ(defaults->stringForKey(QStringLiteral("key")), c.string);
        // QString equality treats a null and an empty string as equal, so this separate check
        // tells the stored "" (empty, not null) apart from the list and byte rows (null).
        EXPECT_EQ(defaults->stringForKey(QStringLiteral("key")).isNull(), c.string.isNull());
    }

    // Container, data and date reads of other types give nothing.
    defaults->setString(QStringLiteral("text"), QStringLiteral("key"));
    // Container reads return something testable as a bool, empty when the stored type does not
    // match.
    EXPECT_FALSE(defaults->arrayForKey(QStringLiteral("key")));
    EXPECT_FALSE(defaults->dictionaryForKey(QStringLiteral("key")));
    EXPECT_TRUE(defaults->dataForKey(QStringLiteral("key")).isNull());
    EXPECT_FALSE(defaults->dateForKey(QStringLiteral("key")).isValid());
    // A list holding a string and a number is still an array of two, but not a string array.
    defaults->setObject(QVariantList{QStringLiteral("a"), 1}, QStringLiteral("mixed"));
    EXPECT_FALSE(defaults->stringArrayForKey(QStringLiteral("mixed")));
    EXPECT_EQ(defaults->arrayForKey(QStringLiteral("mixed"))->size(), 2);
}

TEST(UserDefaults, EveryTypeRoundTripsThroughAReopen) {
    // The millisecond part is non-zero, so the round trip must keep milliseconds, not just
    // seconds.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1767603600123, Qt::UTC);
    // Reading this back equal proves a plain map with those keys is not taken for a tagged date;
    // the blob holds a zero byte and 0xff, so binary data must survive inside a dictionary.
    const QVariantMap nested{
        {QStringLiteral("$type"), QStringLiteral("date")},  // looks like our own tagging
        {QStringLiteral("value"), QStringLiteral("not a date")},
        {QStringLiteral("blob"), QByteArray("\x00\xff", 2)},
        {QStringLiteral("when"), when},
    };
    // The smallest int64 this time, the opposite end from the typed-read test.
    const std::int64_t big = std::numeric_limits<std::int64_t>::min();
    {
        auto defaults = standard();
        defaults->setInteger(big, QStringLiteral("big"));
        // One above 2^53, where a double can no longer hold every integer, so the value must be
        // kept as an integer and not pass through a double.
        defaults->setInteger(9007199254740993, QStringLiteral("beyondDouble"));
        defaults->setBool(true, QStringLiteral("flag"));
        defaults->setDouble(0.1, QStringLiteral("tenth"));
        defaults->setDouble(-std::numeric_limits<double>::infinity(), QStringLiteral("minusInf"));
        defaults->setString(QStringLiteral("ä 😀"), QStringLiteral("text"));
        defaults->setString(QString(""), QStringLiteral("empty"));
        defaults->setObject(QStringList{QStringLiteral("a"), QStringLiteral("b")},
                            QStringLiteral("names"));
        defaults->setObject(nested, QStringLiteral("nested"));
        // An empty byte array is stored, and comes back empty but not null.
        defaults->setObject(QByteArray(), QStringLiteral("noBytes"));
        defaults->setObject(when, QStringLiteral("date"));
        // A second domain changed in the same turn, saved to its own file by the same
        // runPending().
        UserDefaults::suite(kGroup)->setObject(QVariantList{QVariantMap{{"k", 1}}},
                                               QStringLiteral("sessions"));
        platform::Scheduler::main().runPending();  // the deferred save
    }
    reopen();
    auto defaults = standard();
    EXPECT_EQ(defaults->integerForKey(QStringLiteral("big")), big);
    EXPECT_EQ(defaults->integerForKey(QStringLiteral("beyondDouble")), 9007199254740993);
    EXPECT_TRUE(defaults->boolForKey(QStringLiteral("flag")));
    // The bool must come back as a bool, not an integer 1.
    EXPECT_EQ(defaults->objectForKey(QStringLiteral("flag")).typeId(), QMetaType::Bool);
    // Exact equality rather than EXPECT_DOUBLE_EQ: the double must round trip bit for bit.
    EXPECT_EQ(defaults->doubleForKey(QStringLiteral("tenth")), 0.1);
    EXPECT_EQ(defaults->doubleForKey(QStringLiteral("minusInf")),
              -std::numeric_limits<double>::infinity());
    EXPECT_EQ(defaults->stringForKey(QStringLiteral("text")), QStringLiteral("ä 😀"));
    EXPECT_FALSE(defaults->stringForKey(QStringLiteral("empty")).isNull());
    EXPECT_EQ(defaults->stringArrayForKey(QStringLiteral("names")),
              QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(defaults->dictionaryForKey(QStringLiteral("nested")), nested);
    EXPECT_EQ(defaults->dataForKey(QStringLiteral("noBytes")), QByteArray(""));
    EXPECT_FALSE(defaults->dataForKey(QStringLiteral("noBytes")).isNull());
    EXPECT_EQ(defaults->dateForKey(QStringLiteral("date")), when);
    // Eleven keys: big, beyondDouble, flag, tenth, minusInf, text, empty, names, nested, noBytes
    // and date; the suite's sessions key is not in the standard domain.
    EXPECT_EQ(defaults->dictionaryRepresentation().size(), 11);
    const QVariantList sessions{QVariantMap{{"k", 1}}};
    EXPECT_EQ(UserDefaults::suite(kGroup)->arrayForKey(QStringLiteral("sessions")), sessions);

    defaults->removeObjectForKey(QStringLiteral("big"));
    defaults->setString(QString(), QStringLiteral("text"));  // a null string removes
    EXPECT_TRUE(defaults->synchronize());
    reopen();
    EXPECT_FALSE(standard()->objectForKey(QStringLiteral("big")).isValid());
    EXPECT_FALSE(standard()->objectForKey(QStringLiteral("text")).isValid());
    // Eleven less big and text gives nine.
    EXPECT_EQ(standard()->dictionaryRepresentation().size(), 9);
}

// Three setters schedule a single save on the main scheduler: pendingCount is 1, not 3. The file
// does not exist yet, though the in-memory domain already holds all three values.
TEST(UserDefaults, ChangesAreSavedTogetherOnTheNextTurn) {
    auto& scheduler = platform::Scheduler::main();
    auto defaults = standard();
    defaults->setInteger(1, QStringLiteral("a"));
    defaults->setInteger(2, QStringLiteral("b"));
    defaults->setBool(true, QStringLiteral("c"));
    EXPECT_EQ(scheduler.pendingCount(), 1u);
    EXPECT_FALSE(QFile::exists(preferencesFile(UserDefaults::standardDomainName())));
    EXPECT_EQ(defaults->persistentDomainForName(UserDefaults::standardDomainName()).size(), 3);

    // The next turn hands the file to the writer thread.
    scheduler.runPending();
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    // runPending() only hands the write to the writer thread, so the file is read only after
    // waiting for it.
    UserDefaults::waitForBackgroundSaves();
    QFile file(preferencesFile(UserDefaults::standardDomainName()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object().size(), 3);

    // synchronize() saves at once and leaves no save behind; storing an equal value changes
    // nothing.
    defaults->setInteger(3, QStringLiteral("a"));
    EXPECT_TRUE(defaults->synchronize());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    defaults->setInteger(3, QStringLiteral("a"));
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

// What the standard domain's file holds now, the saves on their way included.
QJsonObject standardOnDisk() {
    // Waiting first means a save already handed to the writer thread is included; a missing file
    // gives an empty object, which the delay test relies on.
    UserDefaults::waitForBackgroundSaves();
    QFile file(preferencesFile(UserDefaults::standardDomainName()));
    return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object()
                                          : QJsonObject();
}

// A Later change is readable at once but reaches disk only after kLaterSaveDelay, unless a normal
// save or synchronize() writes it sooner.
TEST(UserDefaults, AChangeForLaterWaitsForTheNextSaveOrItsDelay) {
    auto& scheduler = platform::Scheduler::main();
    auto defaults = standard();
    const auto later = UserDefaults::Persist::Later;
    const QString counter = QStringLiteral("counter");

    // Read back at once, written only when the delay has passed however often it changes.
    defaults->setInteger(1, counter, later);
    // Running the next turn does not save a Later change, so the file stays absent at the
    // half-delay check.
    scheduler.runPending();
    defaults->setInteger(2, counter, later);
    EXPECT_EQ(defaults->integerForKey(counter), 2);
    // Two half-delays add up to exactly kLaterSaveDelay: nothing is written after the first, and
    // the second writes the latest value, 2, so value 1 never reaches disk on its own.
    scheduler.advance(UserDefaults::kLaterSaveDelay / 2);
    EXPECT_TRUE(standardOnDisk().isEmpty());
    scheduler.advance(UserDefaults::kLaterSaveDelay / 2);
    EXPECT_EQ(standardOnDisk().value(counter).toInteger(), 2);
    // No delayed save is left scheduled once it has run.
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    // A change saved soon takes the waiting one with it, and leaves no later save behind.
    defaults->setInteger(3, counter, later);
    // A normal change; its save on the next turn also carries the waiting counter of 3.
    defaults->setInteger(1, QStringLiteral("a"));
    scheduler.runPending();
    EXPECT_EQ(standardOnDisk().value(counter).toInteger(), 3);
    EXPECT_EQ(scheduler.pendingCount(), 0u);

    // synchronize() writes it too.
    defaults->setDouble(0.5, counter, later);
    EXPECT_TRUE(defaults->synchronize());
    EXPECT_EQ(standardOnDisk().value(counter).toDouble(), 0.5);
    EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST(UserDefaults, ASaveTheWriterThreadCannotMakeStaysPending) {
    auto& scheduler = platform::Scheduler::main();
    auto defaults = standard();
    defaults->setInteger(1, QStringLiteral("a"));
    ASSERT_TRUE(defaults->synchronize());
    // A folder where the file goes: no replacement can take its place.
    const QString path = preferencesFile(UserDefaults::standardDomainName());
    // rename() cannot put a file over a folder, so every save of this domain fails until the
    // folder goes.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/in-the-way")));

    testing::internal::CaptureStderr();
    defaults->setInteger(2, QStringLiteral("a"));
    scheduler.runPending();
    UserDefaults::waitForBackgroundSaves();
    // synchronize() also fails while the folder is there, and reports it.
    EXPECT_FALSE(defaults->synchronize()) << "the change is still to be saved";
    EXPECT_TRUE(QString::fromStdString(testing::internal::GetCapturedStderr()).contains(path));

    ASSERT_TRUE(QDir(path).removeRecursively());
    EXPECT_TRUE(defaults->synchronize());
    // Saved, the failure is over: nothing is written again without a change.
    ASSERT_TRUE(QFile::remove(path));
    // The file stays missing, so synchronize() writes only when a change is unsaved, not whenever
    // memory and disk differ.
    EXPECT_TRUE(defaults->synchronize());
    EXPECT_FALSE(QFile::exists(path));
    defaults->setInteger(3, QStringLiteral("a"));
    EXPECT_TRUE(defaults->synchronize());
    reopen();
    EXPECT_EQ(standard()->integerForKey(QStringLiteral("a")), 3);
}

// The empty name and standardDomainName() both give the standard object; every other name gets one
// shared object of its own.
TEST(UserDefaults, OneObjectPerDomain) {
    EXPECT_EQ(standard(), UserDefaults::suite(QString()));
    EXPECT_EQ(standard(), UserDefaults::suite(UserDefaults::standardDomainName()));
    EXPECT_EQ(UserDefaults::suite(kGroup), UserDefaults::suite(kGroup));
    EXPECT_NE(UserDefaults::suite(kGroup), standard());

    // Odd names still make one file each, inside the folder.
    for (const QString& name :
         {QStringLiteral("../escape"), QStringLiteral(".hidden"), QStringLiteral("a/b"), kGroup}) {
        // Names with "..", a leading dot or a slash each still become a single file in the
        // preferences folder.
        UserDefaults::suite(name)->setBool(true, QStringLiteral("here"));
        EXPECT_TRUE(UserDefaults::suite(name)->synchronize());
    }
    // Exactly four files, one per name; "a/b" made no subfolder and "../escape" did not leave the
    // folder.
    EXPECT_EQ(preferenceFiles().size(), 4);
    EXPECT_TRUE(preferenceFiles().contains(kGroup + QStringLiteral(".json")));
    EXPECT_FALSE(
        QFile::exists(platform::Paths::libraryDirectory() + QStringLiteral("/escape.json")));
    reopen();
    // After a reopen the same odd name finds its file again, so the name-to-file mapping does not
    // depend on the live object.
    EXPECT_TRUE(
        UserDefaults::suite(QStringLiteral("../escape"))->boolForKey(QStringLiteral("here")));
}

TEST(UserDefaults, RemovingADomainLeavesNothing) {
    auto defaults = standard();
    defaults->setInteger(7, QStringLiteral("EventHorizon"));
    defaults->setObject(QStringList{QStringLiteral("me@example.com")}, QStringLiteral("Accounts"));
    ASSERT_TRUE(defaults->synchronize());
    UserDefaults::suite(kGroup)->setString(QStringLiteral("s"), QStringLiteral("active_session"));
    ASSERT_TRUE(UserDefaults::suite(kGroup)->synchronize());
    // An unsaved change is pending when the domain is removed.
    defaults->setBool(true, QStringLiteral("pendingWhenRemoved"));

    defaults->removePersistentDomainForName(UserDefaults::standardDomainName());
    EXPECT_TRUE(defaults->dictionaryRepresentation().isEmpty());
    EXPECT_EQ(defaults->integerForKey(QStringLiteral("EventHorizon")), 0);
    platform::Scheduler::main().runPending();  // the save that was pending must not bring it back
    // Only the group's file remains; the standard domain's file is gone and the pending save did
    // not rewrite it.
    EXPECT_EQ(preferenceFiles(), QStringList{kGroup + QStringLiteral(".json")});
    reopen();
    EXPECT_TRUE(standard()->dictionaryRepresentation().isEmpty());
    EXPECT_EQ(UserDefaults::suite(kGroup)->stringForKey(QStringLiteral("active_session")), "s");

    // A domain without a live object goes too.
    standard()->removePersistentDomainForName(kGroup);
    EXPECT_TRUE(preferenceFiles().isEmpty());
    EXPECT_TRUE(standard()->persistentDomainForName(kGroup).isEmpty());
}

TEST(UserDefaults, UnreadableFileReadsAsEmptyAndIsLogged) {
    // Cut-off JSON, a top-level array, an empty file and invalid bytes: none is a JSON object.
    const QByteArray contents[] = {"{\"half\": ", "[1, 2]", "", "\xff\xfe garbage"};
    for (const QByteArray& content : contents) {
        SCOPED_TRACE(content.toStdString());
        zvtest::writeFileBytes(preferencesFile(kGroup), content);
        testing::internal::CaptureStderr();
        // The file is read when the suite object is made, so stderr is captured around suite()
        // itself.
        auto defaults = UserDefaults::suite(kGroup);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(defaults->dictionaryRepresentation().isEmpty());
        EXPECT_NE(log.find("UserDefaults: ignoring unreadable"), std::string::npos) << log;

        // The next save replaces the damaged file with a sound one.
        defaults->setInteger(5, QStringLiteral("n"));
        ASSERT_TRUE(defaults->synchronize());
        reopen();
        EXPECT_EQ(UserDefaults::suite(kGroup)->integerForKey(QStringLiteral("n")), 5);
        // A second reopen, so the next round's suite() reads the newly damaged file instead of
        // reusing this object.
        reopen();
    }
}

TEST(UserDefaults, RefusesValuesThatAreNotPropertyLists) {
    auto defaults = standard();
    // A value already there, to show a refused store leaves it in place.
    defaults->setInteger(1, QStringLiteral("url"));
    testing::internal::CaptureStderr();
    defaults->setObject(QUrl(QStringLiteral("https://example.com")), QStringLiteral("url"));
    // A list with an invalid element is refused whole, so the key stays absent.
    defaults->setObject(QVariantList{QVariant(), 1}, QStringLiteral("holes"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(defaults->integerForKey(QStringLiteral("url")), 1);
    EXPECT_FALSE(defaults->objectForKey(QStringLiteral("holes")).isValid());
    EXPECT_NE(log.find("refusing to store a value of type QUrl for key url"), std::string::npos)
        << log;

    // Other integer widths are stored as 64-bit integers, or as doubles beyond them.
    defaults->setObject(QVariant(quint64(1) << 63), QStringLiteral("huge"));
    EXPECT_EQ(defaults->objectForKey(QStringLiteral("huge")).typeId(), QMetaType::Double);
    // A short is widened to a 64-bit integer.
    defaults->setObject(QVariant(short(-4)), QStringLiteral("small"));
    EXPECT_EQ(defaults->objectForKey(QStringLiteral("small")), QVariant(qlonglong(-4)));
}

// --- a crash between writes -------------------------------------------------------------------

namespace {

// Carries the parent's test root to the child, so both use the same preferences folder.
constexpr const char* kWriterRootVariable = "ZV_DEFAULTS_WRITER_ROOT";
// Large enough that writing the file takes a while, so that a kill can land in the middle of it.
constexpr int kPayloadLength = 1 << 20;

// The letter depends on n modulo 26, so consecutive saves differ, and the payload read back shows
// which save it came from.
QString payload(std::int64_t n) {
    return QString(kPayloadLength, QChar(u'a' + static_cast<char16_t>(n % 26)));
}

// The identity and size of a file: a replacement or a rewrite in place both change it.
std::pair<ino_t, off_t> fileState(const QString& path) {
    // A missing file gives {0, -1}, unlike any real file, so the first write counts as a change.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return {0, -1};
    }
    return {info.st_ino, info.st_size};
}

}  // namespace

// Run only as the child of CrashBetweenWritesLeavesAWholeFile. Before each save it announces
// "saving n" and waits for a line on standard input, so the parent knows which save it kills.
TEST(UserDefaultsCrash, DISABLED_WriterChild) {
    const QByteArray root = qgetenv(kWriterRootVariable);
    ASSERT_FALSE(root.isEmpty());
    // The child then points Paths at the parent's root, so it continues the parent's file rather
    // than its own.
    QDir(zvtest::testRoot()).removeRecursively();  // killed: the environment cannot clean up
    platform::Paths::setRoot(QString::fromLocal8Bit(root));
    auto defaults = standard();
    char go[16];
    // Starts one past the counter already on disk, so each round's child continues where the last
    // one stopped.
    for (std::int64_t n = defaults->integerForKey(QStringLiteral("counter")) + 1;; ++n) {
        std::printf("saving %lld\n", static_cast<long long>(n));
        std::fflush(stdout);
        // Blocks until the parent writes "go", so the parent knows which save is under way when it
        // kills.
        if (!std::fgets(go, sizeof go, stdin)) {
            return;  // the parent has gone
        }
        defaults->setInteger(n, QStringLiteral("counter"));
        defaults->setString(payload(n), QStringLiteral("payload"));
        // synchronize() writes before returning, so the kill lands inside a synchronous save.
        ASSERT_TRUE(defaults->synchronize());
    }
}

// The child saves ever newer values and is killed with SIGKILL in the middle of a save: right
// after it starts (while the new contents are being prepared or written) or as soon as the file
// on disk changes. Either way the file must hold the previous save or the interrupted one, whole.
TEST(UserDefaultsCrash, CrashBetweenWritesLeavesAWholeFile) {
    constexpr int kRounds = 6;
    constexpr int kTimeoutMs = 60000;
    const QString path = preferencesFile(UserDefaults::standardDomainName());
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        // Even rounds kill right after sending "go"; odd rounds first wait for the file to change.
        const bool killWhenTheFileChanges = round % 2 == 1;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kWriterRootVariable), zvtest::testRoot());
        child.setProcessEnvironment(environment);
        // The child's stderr goes straight to the parent's, so only stdout lines are parsed for
        // "saving n".
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Runs this same test binary, filtered to the disabled child test.
        child.start(zvtest::executablePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=UserDefaultsCrash.DISABLED_WriterChild")});
        ASSERT_TRUE(child.waitForStarted(kTimeoutMs));

        // Let a few saves complete, a different number each round, then kill during the next.
        std::int64_t interrupted = 0;
        // Round r sends r + 2 "go" lines; the child prints the next "saving" line only after a
        // save returns, so r + 1 saves complete and the last is interrupted. Round 0 completes one
        // save, round 5 six.
        for (int saves = 0; saves <= 1 + round; ++saves) {
            QByteArray line;
            while (!line.startsWith("saving ")) {  // other lines are the test framework's
                while (!child.canReadLine()) {
                    ASSERT_TRUE(child.waitForReadyRead(kTimeoutMs)) << "the writer stopped";
                }
                line = child.readLine();
            }
            // Skips the seven characters of "saving ".
            interrupted = line.mid(7).trimmed().toLongLong();
            const auto before = fileState(path);
            child.write("go\n");
            child.waitForBytesWritten(kTimeoutMs);
            if (saves == 1 + round && killWhenTheFileChanges) {
                QElapsedTimer waited;
                waited.start();
                // Busy-waits until the inode or size differs, so the kill comes right after the
                // new file appears or the old one changes.
                while (fileState(path) == before && waited.elapsed() < kTimeoutMs) {
                }
            }
        }
        child.kill();  // SIGKILL
        ASSERT_TRUE(child.waitForFinished(kTimeoutMs));
        // A SIGKILL shows as a crash exit, not a normal one.
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

        reopen();
        testing::internal::CaptureStderr();
        auto defaults = standard();
        // Empty stderr means the reopened file was not logged as unreadable.
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // nothing unreadable
        const std::int64_t counter = defaults->integerForKey(QStringLiteral("counter"));
        // The file holds either the last completed save or the interrupted one.
        EXPECT_GE(counter, interrupted - 1);
        EXPECT_LE(counter, interrupted);
        // The payload matches the counter, so both keys come from the same save and the file is
        // not a mix of two.
        EXPECT_EQ(defaults->stringForKey(QStringLiteral("payload")), payload(counter));
        // Only the domain's own file is left; no temporary file from the interrupted write
        // remains.
        EXPECT_EQ(preferenceFiles(), QStringList{QFileInfo(path).fileName()});
    }
}
