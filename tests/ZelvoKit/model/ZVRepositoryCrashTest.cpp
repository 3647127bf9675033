#include "ZelvoKit/model/ZVRepositorySession.h"

#include "tests/ZelvoKit/model/RepositoryTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserCredentials.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/StoreFiles.h"
#include "platform/store/sqlite/LogCheckpointer.h"
#include "tests/ZelvoKit/model/PowerLossVfs.h"

#include <QtCore/QJsonArray>
#include <QtCore/QProcess>

#include <unistd.h>

#include <sqlite3.h>

#include <cstdio>
#include <limits>
#include <utility>

namespace {

using namespace Qt::Literals::StringLiterals;
using modeltest::streamRecord;

const char* const kRootVariable = "ZV_MODEL_CRASH_ROOT";
const char* const kUrlVariable = "ZV_MODEL_CRASH_URL";
const char* const kEmailVariable = "ZV_MODEL_CRASH_EMAIL";
const char* const kUuidVariable = "ZV_MODEL_CRASH_UUID";
const char* const kTicketVariable = "ZV_MODEL_CRASH_TICKET";
const char* const kTokenVariable = "ZV_MODEL_CRASH_TOKEN";
const char* const kHorizonVariable = "ZV_MODEL_CRASH_HORIZON";
constexpr char kApplied[] = "model-crash-child-applied";
constexpr char kReady[] = "model-crash-child-ready";
const QString kCrashEmail = u"anna@example.com"_s;
// The contact of the second answer that tells the child to stop before saving it.
const QString kMarkerId = u"3e3e3e3e-0000-4000-8000-00000000beef"_s;

void announce(const char* line) {
    std::fputs(line, stdout);
    std::fputs("\n", stdout);
    std::fflush(stdout);
}

// A session that stops before saving the answer that brought the marker contact, until killed.
class StoppingSession : public ZVRepositorySession {
public:
    using ZVRepositorySession::ZVRepositorySession;

    void saveContext() override {
        if (contacts().contains(kMarkerId)) {
            announce(kReady);
            char byte = 0;
            while (::read(STDIN_FILENO, &byte, 1) > 0) {
            }
        }
        ZVRepositorySession::saveContext();
    }
};

// In a child process: the account of the parent's emulator signed in from the parent's files,
// waiting until the stream is applied up to the parent's horizon. None in the parent's own run.
std::shared_ptr<ZVApiSession> signInAsChild(ZVApiSession::Factory sessionClass) {
    const QString root = qEnvironmentVariable(kRootVariable);
    if (root.isEmpty()) {
        return nullptr;
    }
    platform::Paths::setRoot(root);
    ZVApi::setApplicationId(u"ZelvoIPhone"_s);
    ZVApi::setSessionClass(std::move(sessionClass));
    ZVApi::api().setCustomBaseURL(qEnvironmentVariable(kUrlVariable));
    auto credentials = std::make_shared<ZVUserCredentials>(qEnvironmentVariable(kEmailVariable));
    credentials->setUuid(qEnvironmentVariable(kUuidVariable));
    credentials->setTicket(qEnvironmentVariable(kTicketVariable));
    credentials->setCookie(qEnvironmentVariable(kTokenVariable));
    ZVJsonParser profiles(
        QJsonObject{{u"profiles"_s, QJsonArray{QJsonObject{{u"account_id"_s, credentials->uuid()},
                                                           {u"email"_s, credentials->email()}}}}});
    auto session = ZVApi::api().loginWithCredentials(credentials, &profiles);
    const qint64 answered = qEnvironmentVariable(kHorizonVariable).toLongLong();
    auto& scheduler = platform::Scheduler::main();
    if (!session || !scheduler.runUntil([&] { return session->eventHorizon() >= answered; })) {
        ADD_FAILURE() << "the stream was not applied";
        return nullptr;
    }
    // Its position reaches the disk on the run loop's next turn.
    scheduler.runUntil([] { return false; }, 200);
    return session;
}

TEST(ZVRepositoryCrashChild, AppliesUntilKilled) {
    if (qEnvironmentVariable(kRootVariable).isEmpty()) {
        GTEST_SKIP()
            << "the child process of ZVRepositoryCrash.AKillBetweenAnswerAndSaveLosesNothing";
    }
    ASSERT_TRUE(signInAsChild(ZVRepositorySession::factory<StoppingSession>()));
    announce(kApplied);
    platform::Scheduler::main().runUntil([] { return false; }, 60000);
    ADD_FAILURE() << "the second answer never came";
}

TEST(ZVRepositoryCrashChild, AppliesThenLosesPower) {
    if (qEnvironmentVariable(kRootVariable).isEmpty()) {
        GTEST_SKIP()
            << "the child process of ZVRepositoryCrash.APowerLossKeepsWhatThePositionCovers";
    }
    modeltest::installPowerLossVfs();
    // Only what this test syncs reaches the disk: no checkpoint does it on its own.
    platform::detail::LogCheckpointer::setPagesPerCheckpoint(std::numeric_limits<int>::max());
    const auto session = std::dynamic_pointer_cast<ZVRepositorySession>(
        signInAsChild(ZVRepositorySession::factory()));
    ASSERT_TRUE(session);
    // The first answers reach the disk, as a checkpoint would bring them there; the power goes
    // before the next checkpoint, which the log's restart would soon bring.
    sqlite3* store = session->repository()->managedObjectContext()->database();
    sqlite3_wal_hook(store, nullptr, nullptr);
    ASSERT_EQ(sqlite3_wal_checkpoint_v2(store, nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr),
              SQLITE_OK);
    const qint64 synced = session->eventHorizon();
    announce(kApplied);
    // The next answer is committed, its position written, and the power goes.
    auto& scheduler = platform::Scheduler::main();
    ASSERT_TRUE(scheduler.runUntil([&] { return session->eventHorizon() > synced; }, 60000));
    scheduler.runUntil([] { return false; }, 200);
    platform::UserDefaults::waitForBackgroundSaves();
    modeltest::losePower();
}

class ZVRepositoryCrashTest : public modeltest::RepositoryTest {
protected:
    // Starts this program as a child process running the test, for the account with its stream
    // applied up to `horizon`.
    void startChild(QProcess& child, const char* test, const zvemu::Account& account,
                    qint64 horizon) {
        const zvemu::Credentials issued = emulator.issueCredentials(account.accountId);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kRootVariable, platform::Paths::root());
        environment.insert(kUrlVariable, emulator.baseUrl());
        environment.insert(kEmailVariable, account.email);
        environment.insert(kUuidVariable, account.accountId);
        environment.insert(kTicketVariable, issued.ticket);
        environment.insert(kTokenVariable, issued.token);
        environment.insert(kHorizonVariable, QString::number(horizon));
        environment.insert("TMPDIR", zvtest::testRoot());
        child.setProcessEnvironment(environment);
        child.start(zvtest::executablePath(),
                    {u"--gtest_filter=ZVRepositoryCrashChild."_s + QString::fromLatin1(test)});
        ASSERT_TRUE(child.waitForStarted());
    }
};

TEST_F(ZVRepositoryCrashTest, AKillBetweenAnswerAndSaveLosesNothing) {
    const zvemu::Account account = emulator.addAccount(kCrashEmail, u"secret"_s, u"anna"_s);
    const zvemu::Fixture first = zvemu::generateFixture(
        account.accountId, kCrashEmail, {.contacts = 30, .hooks = 2, .teams = 2}, 3);
    service.seed(account.accountId, first);
    const qint64 firstHorizon = emulator.eventHorizon(account.accountId);

    QProcess child;
    startChild(child, "AppliesUntilKilled", account, firstHorizon);
    QByteArray output;
    const auto waitFor = [&](const char* line) {
        while (!output.contains(line) && child.waitForReadyRead(60000)) {
            output += child.readAllStandardOutput();
        }
        return output.contains(line);
    };
    ASSERT_TRUE(waitFor(kApplied))
        << output.toStdString() << child.readAllStandardError().toStdString();

    // The second answer: new people, changes to known ones, a removal, and the marker.
    QList<QJsonObject> second =
        zvemu::generateFixture(account.accountId, kCrashEmail, {.contacts = 20, .hooks = 1}, 4)
            .records()
            .mid(1);
    second.append(
        streamRecord(u"contact"_s, {{u"account_id"_s, first.contacts[3].value(u"account_id"_s)},
                                    {u"display_name"_s, u"Renamed"_s}}));
    second.append(streamRecord(
        u"contact"_s,
        {{u"account_id"_s, first.contacts[4].value(u"account_id"_s)}, {u"is_deleted"_s, true}}));
    second.append(streamRecord(
        u"contact"_s, {{u"account_id"_s, kMarkerId}, {u"email"_s, u"marker@example.com"_s}}));
    emulator.appendEvents(account.accountId, second);
    ASSERT_TRUE(waitFor(kReady)) << output.toStdString()
                                 << child.readAllStandardError().toStdString();
    child.kill();
    ASSERT_TRUE(child.waitForFinished());
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    // Relaunched: the position saved is the first answer's, so the second comes again.
    auto session = restart(kCrashEmail);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->eventHorizon(), firstHorizon);
    EXPECT_FALSE(session->contacts().contains(kMarkerId));
    ASSERT_TRUE(waitForStreamEnd(session));
    const auto recovered = storeRows(session);
    EXPECT_TRUE(session->contacts().contains(kMarkerId));
    EXPECT_EQ(session->contacts()
                  .value(first.contacts[3].value(u"account_id"_s).toString())
                  ->displayName()
                  .toStdString(),
              "Renamed");

    // The same stream into an empty store, without a kill.
    const QString path = session->repository()->repositoryURL().toLocalFile();
    session.reset();
    ZVApi::resetSharedApi();
    ASSERT_TRUE(platform::removeStoreFiles(path).empty());
    const auto fresh = restart(kCrashEmail);
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(waitForStreamEnd(fresh));
    EXPECT_EQ(storeRows(fresh), recovered);
}

// A power loss right after an answer may take back the store's last commits, but the stream
// position of the next start never covers what the store lost.
TEST_F(ZVRepositoryCrashTest, APowerLossKeepsWhatThePositionCovers) {
    const zvemu::Account account = emulator.addAccount(kCrashEmail, u"secret"_s, u"anna"_s);
    // Conversations the account first hears of in its stream, one per answer, and the position
    // after each.
    const auto addConversation = [&](const QString& topic) {
        const QString id = emulator.addConversation(topic, {account.accountId});
        emulator.addMessage(id, account.accountId, u"<msg>First</msg>"_s);
        const qint64 after = emulator.appendEvents(
            account.accountId,
            {*emulator.conversationRecord(id, account.accountId), *emulator.messageRecord(id, 1)});
        return std::pair(id, after);
    };
    QList<std::pair<QString, qint64>> heard{addConversation(u"Plans"_s)};

    QProcess child;
    startChild(child, "AppliesThenLosesPower", account, heard.last().second);
    QByteArray output;
    while (!output.contains(kApplied) && child.waitForReadyRead(60000)) {
        output += child.readAllStandardOutput();
    }
    ASSERT_TRUE(output.contains(kApplied)) << child.readAllStandardError().toStdString();
    heard.append(addConversation(u"Budget"_s));
    ASSERT_TRUE(child.waitForFinished(60000));
    ASSERT_EQ(child.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(child.exitCode(), 0) << child.readAllStandardOutput().toStdString()
                                   << child.readAllStandardError().toStdString();

    const auto session = restart(kCrashEmail);
    ASSERT_TRUE(session);
    const qint64 position = session->eventHorizon();
    EXPECT_GE(position, heard.first().second) << "what reached the disk stays";
    for (const auto& [id, after] : heard) {
        SCOPED_TRACE(id.toStdString());
        if (position >= after) {
            EXPECT_TRUE(session->conversations().contains(id));
            EXPECT_TRUE(session->messageFromKey(id, 1));
        }
    }
    // What the power took is sent again.
    ASSERT_TRUE(waitForStreamEnd(session));
    for (const auto& [id, after] : heard) {
        EXPECT_TRUE(session->conversations().contains(id)) << id.toStdString();
    }
}

}  // namespace
