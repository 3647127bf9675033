/*
 * Tests how the shared markup syntax is chosen between the bundled resource, a cached file and a
 * download from a service emulator. SetUp starts the emulator before each test, sets the
 * application identity and points the API at the emulator. Tests that expect a download call
 * signIn first, which opens an active session with an issued ticket and token. Helpers write the
 * cache with a back-dated modification time, mark a definition with an extra emoticon code, wait
 * on the main scheduler until no download runs, and read the error log. Each test then checks the
 * emulator's request count, the cache file and whether earlier instances were dropped.
 */
#include "ZelvoKit/ZelvoApi/account/ZVUserCredentials.h"
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/markup/ZVMarkupSyntax.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Scheduler.h"
#include "tests/ZelvoKit/markup/MarkupTestSupport.h"
#include "tests/support/TestEnvironment.h"
#include "tests/emulator/ServiceEmulator.h"

#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <gtest/gtest.h>

using namespace zvmarkuptest;

namespace {

// Request path of the syntax download in the emulator, used to read back requests, count them and
// inject faults.
const QString kPath = QStringLiteral("markup/get_syntax");

class ZVMarkupSyntaxDownload : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT in SetUp ends the test before its body runs if the emulator cannot start.
        ASSERT_TRUE(emulator.start());
        platform::Application& application = platform::Application::shared();
        application.setShortVersion(QStringLiteral("1.4"));
        application.setBuildVersion(QStringLiteral("212"));
        application.setSystemName(QStringLiteral("iOS"));
        application.setSystemVersion(QStringLiteral("9.3"));
        ZVApi::setApplicationId(QStringLiteral("ZelvoIPhone"));
        // Sends every request made by the code under test to the emulator, so requests can be
        // inspected and faults injected.
        ZVApi::api().setCustomBaseURL(emulator.baseUrl());
    }
    void TearDown() override { emulator.stop(); }

    void signIn() {
        const zvemu::Account account =
            emulator.addAccount(QStringLiteral("ann@example.com"), QStringLiteral("secret"));
        // The issued credentials are kept in a field so that tests can compare the request's
        // ticket and token cookie, and can check that the ticket never appears in the log.
        issued = emulator.issueCredentials(account.accountId);
        auto credentials = std::make_shared<ZVUserCredentials>(account.email);
        credentials->setUuid(account.accountId);
        credentials->setTicket(issued.ticket);
        credentials->setCookie(issued.token);
        ZVApi::api().setActiveSession(
            ZVApi::api().createSessionWithCredentials(credentials, nullptr));
    }

    // The result is asserted by callers, so a download that never finishes fails the test instead
    // of letting the checks run early.
    static bool waitForDownload() {
        return platform::Scheduler::main().runUntil(
            [] { return !ZVMarkupSyntax::downloadInProgress(); });
    }

    static QString logText() {
        QFile file(ZVErrorLog::errorLog().logFilePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // A valid definition told apart from the bundled one by an extra emoticon code.
    static QByteArray markedDefinition() {
        QJsonObject json = bundledSyntaxJson();
        QJsonObject emoticons = json["emoticon_names"].toObject();
        emoticons["(cached)"] = "esmile";
        json["emoticon_names"] = emoticons;
        return QJsonDocument(json).toJson();
    }

    // ageSeconds back-dates the file: 0 makes it fresh, while kCacheLifetimeSeconds - 60 puts it
    // one minute inside the lifetime.
    static void writeCache(const QByteArray& bytes, qint64 ageSeconds) {
        QFile file(ZVMarkupSyntax::syntaxFilePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Written out first, or the write at closing would date the file now.
        ASSERT_TRUE(file.flush());
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-ageSeconds),
                                     QFileDevice::FileModificationTime));
    }

    static bool isMarked(const ZVMarkupSyntax& syntax) {
        return syntax.emoticonNames().contains(QStringLiteral("(cached)"));
    }

    zvemu::ServiceEmulator emulator;
    zvemu::Credentials issued;
};

}  // namespace

TEST_F(ZVMarkupSyntaxDownload, WithoutCacheUsesTheResourceAndStoresTheDownload) {
    signIn();
    // Held weakly so the test itself does not keep the instance alive; expired() later shows
    // whether the syntax code dropped it.
    std::weak_ptr<ZVMarkupSyntax> first = ZVMarkupSyntax::syntax();
    ASSERT_TRUE(first.lock()->isValid());
    ASSERT_TRUE(waitForDownload());

    const auto request = emulator.lastRequest(kPath);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->status, 200);
    EXPECT_EQ(request->problems, QStringList());
    // The body is compared byte for byte, spacing included, with the issued ticket filled in by
    // arg.
    EXPECT_EQ(request->rawBody, QStringLiteral("{ \"utf16\" : false, \"ticket\" : \"%1\", "
                                               "\"api_version\" : 2}")
                                    .arg(issued.ticket)
                                    .toUtf8());
    EXPECT_EQ(request->cookie(u"token_id"), issued.token);

    QFile cache(ZVMarkupSyntax::syntaxFilePath());
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    QFile resource(zvtest::sourceDir() + QStringLiteral("/resources/syntax.json"));
    ASSERT_TRUE(resource.open(QIODevice::ReadOnly));
    // The stored download equals the bundled resource file byte for byte.
    EXPECT_EQ(cache.readAll(), resource.readAll());
    // The instance in use was dropped; the next one comes from the fresh file, without asking.
    EXPECT_TRUE(first.expired());
    EXPECT_TRUE(ZVMarkupSyntax::syntax()->isValid());
    EXPECT_FALSE(ZVMarkupSyntax::downloadInProgress());
    // One request in all: the second syntax() call was served from the stored file.
    EXPECT_EQ(emulator.requestCount(kPath), 1);
}

TEST_F(ZVMarkupSyntaxDownload, ADayOldCacheIsUsedOnceThenRefreshed) {
    signIn();
    // A cache one minute inside its lifetime is used as it is, and no download starts.
    writeCache(markedDefinition(), ZVMarkupSyntax::kCacheLifetimeSeconds - 60);
    EXPECT_TRUE(isMarked(*ZVMarkupSyntax::syntax()));
    EXPECT_FALSE(ZVMarkupSyntax::downloadInProgress());
    // Clears the shared instance so that the next syntax() call reads the cache file again.
    ZVMarkupSyntax::resetShared();

    // One second past the lifetime, the stale definition is still handed out once, its file is
    // removed at once and a download begins.
    writeCache(markedDefinition(), ZVMarkupSyntax::kCacheLifetimeSeconds + 1);
    const std::shared_ptr<ZVMarkupSyntax> stale = ZVMarkupSyntax::syntax();
    EXPECT_TRUE(isMarked(*stale));
    EXPECT_FALSE(QFileInfo::exists(ZVMarkupSyntax::syntaxFilePath()));
    ASSERT_TRUE(waitForDownload());
    EXPECT_EQ(emulator.requestCount(kPath), 1);
    // Whoever holds the stale one keeps it; new users get the downloaded one.
    EXPECT_TRUE(isMarked(*stale));
    EXPECT_FALSE(isMarked(*ZVMarkupSyntax::syntax()));
    EXPECT_TRUE(QFileInfo::exists(ZVMarkupSyntax::syntaxFilePath()));
}

TEST_F(ZVMarkupSyntaxDownload, ABrokenCacheFallsBackToTheResource) {
    signIn();
    // Unparsable cache with age 0: the result is still valid, and a download is still made.
    writeCache("{ not json", 0);
    EXPECT_TRUE(ZVMarkupSyntax::syntax()->isValid());
    ASSERT_TRUE(waitForDownload());
    EXPECT_EQ(emulator.requestCount(kPath), 1);
}

TEST_F(ZVMarkupSyntaxDownload, AServerErrorDropsTheInstanceSoTheNextUseAsksAgain) {
    signIn();
    // After the HTTP 500 the instance is dropped and nothing is stored. The second download does
    // store a file, so the fault hits only the first request.
    emulator.injectFault(kPath, zvemu::Fault::withStatus(500));
    std::weak_ptr<ZVMarkupSyntax> first = ZVMarkupSyntax::syntax();
    ASSERT_TRUE(waitForDownload());
    EXPECT_TRUE(first.expired());
    EXPECT_FALSE(QFileInfo::exists(ZVMarkupSyntax::syntaxFilePath()));
    EXPECT_TRUE(logText().contains(QStringLiteral("Syntax download failed: HTTP 500")));

    EXPECT_TRUE(ZVMarkupSyntax::syntax()->isValid());
    ASSERT_TRUE(waitForDownload());
    EXPECT_EQ(emulator.requestCount(kPath), 2);
    EXPECT_TRUE(QFileInfo::exists(ZVMarkupSyntax::syntaxFilePath()));
}

TEST_F(ZVMarkupSyntaxDownload, ADroppedConnectionKeepsTheInstance) {
    signIn();
    // Unlike the 500 case, a dropped connection leaves the instance alive. The log line carries no
    // ticket.
    emulator.injectFault(kPath, zvemu::Fault::dropConnection());
    const std::weak_ptr<ZVMarkupSyntax> first = ZVMarkupSyntax::syntax();
    ASSERT_TRUE(waitForDownload());
    EXPECT_FALSE(first.expired());
    EXPECT_FALSE(QFileInfo::exists(ZVMarkupSyntax::syntaxFilePath()));
    EXPECT_TRUE(logText().contains(QStringLiteral("Syntax download failed: ")));
    EXPECT_FALSE(logText().contains(issued.ticket));
}

// No signIn, so there is no session, and the syntax comes without any request.
TEST_F(ZVMarkupSyntaxDownload, SignedOutNothingIsAsked) {
    EXPECT_TRUE(ZVMarkupSyntax::syntax()->isValid());
    EXPECT_FALSE(ZVMarkupSyntax::downloadInProgress());
    EXPECT_EQ(emulator.requestCount(kPath), 0);
}

// Works without a session. The shared_ptr held here does not stop later syntax() calls from
// getting a reloaded, unmarked definition.
TEST_F(ZVMarkupSyntaxDownload, DeletingTheServerSyntaxReloadsTheResource) {
    writeCache(markedDefinition(), 0);
    const std::shared_ptr<ZVMarkupSyntax> syntax = ZVMarkupSyntax::syntax();
    EXPECT_TRUE(isMarked(*syntax));
    ZVMarkupSyntax::deleteServerSyntax();
    EXPECT_FALSE(QFileInfo::exists(ZVMarkupSyntax::syntaxFilePath()));
    EXPECT_FALSE(isMarked(*ZVMarkupSyntax::syntax()));
    EXPECT_TRUE(ZVMarkupSyntax::syntax()->isValid());
}
