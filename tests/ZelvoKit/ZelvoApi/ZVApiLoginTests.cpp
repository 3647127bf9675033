/*
 * Exercises how ZVApi signs accounts in and out against the emulator: saved accounts restored from
 * the keychain and defaults, typed sign-ins, refused or malformed answers, sign-up by code and by
 * link, sign-out, rejected tickets, resyncs and the push token. The fixture installs a plain
 * ZVApiSession factory and records each login status change, the e-mail of each started session
 * and each login error. The tests compare these lists against the expected sequences. Helpers such
 * as typeSignIn, askResync and waitForPolls run the scheduler until the emulator has answered and
 * the API has handled the answer, so the checks that follow see settled state.
 */
#include "tests/ZelvoKit/ZelvoApi/ApiTestSupport.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/support/text/ZVLocalization.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <chrono>
#include <optional>

namespace zvapitest {
namespace {

using namespace Qt::Literals::StringLiterals;
using zvemu::Fault;
using zvemu::Reply;

// Every account the emulator creates in these tests gets this password; a sign-in with any other
// string is refused.
const QString kPassword = u"secret"_s;

// The same shared store the API reads, so tests can seed keys such as AccountsDefaultsKey before a
// restore and inspect what the API wrote afterwards.
std::shared_ptr<platform::UserDefaults> defaults() {
    return platform::UserDefaults::standard();
}

// The query is narrowed by the account name only, which is the e-mail, so it finds the record of
// that e-mail whatever its data holds.
platform::KeychainCopyResult keychainItem(const QString& email) {
    platform::KeychainQuery query;
    query.account = email;
    return platform::Keychain::shared().copyMatching(query);
}

// A record exists only when the lookup status is Success; any other status counts as no record.
bool hasKeychainItem(const QString& email) {
    return keychainItem(email).status == platform::KeychainStatus::Success;
}

// Per-account local data lives here in folders named by the account uuid, which sign-out and
// rejection are expected to delete.
QDir caches() {
    return QDir(platform::Paths::cachesDirectory());
}

// The account's local data: a store file in the folder its uuid names.
void makeLocalData(const QString& uuid) {
    // mkpath with a relative name creates the folder under the caches directory; only the
    // existence of the folder and its file is checked later, never the bytes written.
    ASSERT_TRUE(caches().mkpath(uuid));
    QFile store(caches().filePath(uuid + u"/Zelvo.sqlite"_s));
    ASSERT_TRUE(store.open(QIODevice::WriteOnly));
    store.write("store");
}

// Each test starts from ApiTest's fresh emulator and API and then reads the three recording lists
// the hooks fill.
class ZVApiLoginTest : public ApiTest {
protected:
    // The session class is set before any sign-in so every session made in these tests is a plain
    // ZVApiSession.
    void SetUp() override {
        ApiTest::SetUp();
        ZVApi::setSessionClass(ZVApiSession::factory<ZVApiSession>());
        // The handler stores loginStatus() read at notification time, so statuses holds the
        // sequence of values, e.g. SigningIn then SignedIn for a first typed sign-in; the
        // observation is kept in a member so it lasts the whole test.
        statusObservation = api().observe(QString(ZVApi::LoginStatusKey), [this](const QString&) {
            statuses.append(api().loginStatus());
        });
        // Only sessions the API announces as started show up here; a restore from saved
        // credentials adds nothing, while a resync adds the renewed session once.
        api().setOnSessionStart([this](const std::shared_ptr<ZVApiSession>& session) {
            started.append(session->credentials()->email());
        });
        api().setOnLoginError([this](const ZVErrorPtr& error) { loginErrors.append(error); });
    }

    // Dereferences the emulator's account unchecked, so the e-mail must already have been added.
    QString idOf(const QString& email) const { return emulator.account(email)->accountId; }

    // Sessions are keyed by account id, so an e-mail the emulator does not know yields null rather
    // than a lookup.
    std::shared_ptr<ZVApiSession> sessionOf(const QString& email) const {
        const auto account = emulator.account(email);
        return account ? api().sessions().value(account->accountId) : nullptr;
    }

    // Signs in as a user types it, and waits for the answer to be handled.
    std::shared_ptr<ZVApiSession> typeSignIn(const QString& email) {
        // Adding only when missing lets the same e-mail be typed twice against one account, which
        // the duplicate sign-in check relies on.
        if (!emulator.account(email)) {
            emulator.addAccount(email, kPassword);
        }
        // The target is counted before the call, so the wait needs this call's answer and is not
        // satisfied by an earlier sign-in's.
        const int answered = answeredSignIns() + 1;
        api().loginWithEmail(email, kPassword);
        // An answered request only shows the emulator replied; the status condition also waits for
        // the API to finish with the answer before the session is looked up.
        EXPECT_TRUE(scheduler().runUntil([&] {
            return answeredSignIns() >= answered && api().loginStatus() != 1 &&
                   api().loginStatus() != 3;
        }));
        return sessionOf(email);
    }

    // A login request counts only once it carries a status; one still held by the emulator has
    // status 0 and is skipped.
    int answeredSignIns() const {
        int answered = 0;
        for (const auto& request : emulator.requests(u"account/login"_s)) {
            answered += request.status != 0 ? 1 : 0;
        }
        return answered;
    }

    // An account saved by an earlier run: its keychain record holds a ticket the emulator knows.
    void saveAccount(const QString& email) {
        const zvemu::Account account = emulator.addAccount(email, kPassword);
        const zvemu::Credentials issued = emulator.issueCredentials(account.accountId);
        ZVUserCredentials credentials(email);
        credentials.setUuid(account.accountId);
        credentials.setTicket(issued.ticket);
        credentials.setCookie(issued.token);
        credentials.save();
    }

    // Has the service answer a call of the session with a horizon of 0, and waits until the
    // answer is handled; the resync follows ZVApi::kResyncDelay later.
    bool askResync(const std::shared_ptr<ZVApiSession>& session) {
        // The scripted answer applies to the next test/resync call only, and its zero horizon is
        // what makes the session ask for a resync.
        emulator.scriptAnswer(u"test/resync"_s, Reply::ok({{u"event_horizon"_s, 0}}));
        // Counted before sending, so waitForAnswered needs this request's answer rather than an
        // earlier resync call's.
        const int asked = emulator.requestCount(u"test/resync"_s) + 1;
        session->sendRequest(makeRequest(u"test/resync"_s));
        // The second wait ends only when no test/resync request is pending any more, meaning the
        // answer has been fully handled and the resync timer is set.
        return waitForAnswered(u"test/resync"_s, asked) && scheduler().runUntil([] {
            for (const auto& request : api().pendingRequests()) {
                if (request->isMethod(u"test/resync")) {
                    return false;
                }
            }
            return true;
        });
    }

    // Waits until every session has a waiting poll held by the emulator.
    bool waitForPolls(int sessions) {
        // Both counts must match, e.g. with 2 accounts: 2 pending long polls on the API side and 2
        // requests held by the emulator; either alone could be a poll in flight or one already
        // released.
        return scheduler().runUntil([&] {
            int waiting = 0;
            for (const auto& request : api().pendingRequests()) {
                waiting += request->tag() == ZVApiRequest::TagLongPoll ? 1 : 0;
            }
            return waiting == sessions && emulator.heldCount() == sessions;
        });
    }

    // Must live as long as the fixture, since the status recording stops once the observation is
    // gone.
    platform::Observation statusObservation;
    // Login status values in the order they were announced; tests clear it to look at a later step
    // alone.
    QList<int> statuses;
    QStringList started;
    QList<ZVErrorPtr> loginErrors;
};

// --- saved accounts ---

TEST_F(ZVApiLoginTest, SavedAccountsSignInFromTheKeychainAndTheStoredOneIsActive) {
    saveAccount(u"anna@example.com"_s);
    saveAccount(u"bert@example.com"_s);
    defaults()->setObject(
        QStringList{u"anna@example.com"_s, u"gone@example.com"_s, u"bert@example.com"_s},
        ZVApi::AccountsDefaultsKey);
    // The stored active id names Bert, so he becomes active although Anna comes first in the list.
    defaults()->setString(idOf(u"bert@example.com"_s), ZVApi::ActiveSessionDefaultsKey);
    int activeAnnounced = 0;
    auto activeObservation =
        api().observe(QString(ZVApi::ActiveSessionKey),
                      [&activeAnnounced](const QString&) { ++activeAnnounced; });

    // The restore is synchronous: sessions, active session and status are checked right after the
    // call, with no scheduler run.
    api().loginWithSavedCredentials();
    EXPECT_EQ(api().sessions().size(), 2);
    EXPECT_EQ(api().activeSession(), sessionOf(u"bert@example.com"_s));
    // Restoring the stored active session is not announced as a change of the active session.
    EXPECT_EQ(activeAnnounced, 0);
    // A restore jumps straight to SignedIn with no signing-in step, and starts no session through
    // the start hook.
    EXPECT_EQ(statuses, QList<int>{ZVApi::LoginStatusSignedIn});
    EXPECT_TRUE(started.isEmpty());
    ASSERT_TRUE(waitForPolls(2));
    // Each restored account polls on its own credentials, so the set of polled account ids equals
    // both restored ids.
    QSet<QString> polled;
    for (const auto& poll : emulator.requests(u"account/poll"_s)) {
        polled.insert(poll.accountId);
    }
    EXPECT_EQ(polled, (QSet<QString>{idOf(u"anna@example.com"_s), idOf(u"bert@example.com"_s)}));
    // The listed name without a record is looked up and its failed keychain lookup is logged
    // rather than raised.
    EXPECT_TRUE(logText().contains(u"SecItemCopyMatching returned -25300"_s));
}

TEST_F(ZVApiLoginTest, WithoutSavedAccountsNothingHappens) {
    // A stored list naming no usable account, and a single-account name without its record.
    const struct {
        const char* name;
        QVariant accounts;
    } cases[] = {{"empty list", QVariant(QVariantList())}, {"no list", QVariant()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        defaults()->setObject(c.accounts, ZVApi::AccountsDefaultsKey);
        defaults()->setString(u"anna@example.com"_s, ZVUserCredentials::LocalUserEmailKey);
        api().loginWithSavedCredentials();
        EXPECT_TRUE(api().sessions().isEmpty());
        EXPECT_EQ(api().loginStatus(), ZVApi::LoginStatusSignedOut);
        EXPECT_TRUE(statuses.isEmpty());
    }
    // Five seconds of scheduler time with no request at all shows nothing was scheduled for later
    // either.
    scheduler().advance(5);
    EXPECT_EQ(emulator.requestCount(), 0);
}

TEST_F(ZVApiLoginTest, SingleAccountInstallationMovesToTheAccountList) {
    const zvemu::Account account = emulator.addAccount(u"anna@example.com"_s, kPassword);
    const zvemu::Credentials issued = emulator.issueCredentials(account.accountId);
    // The old form: a record without the uuid, which the defaults name.
    platform::KeychainItem item;
    item.account = account.email;
    item.data =
        QJsonDocument(QJsonObject{{u"cookie"_s, issued.token}, {u"ticket"_s, issued.ticket}})
            .toJson(QJsonDocument::Compact);
    platform::Keychain::shared().addItem(item);
    defaults()->setString(account.email, ZVUserCredentials::LocalUserEmailKey);
    defaults()->setString(account.accountId, ZVUserCredentials::LocalUserUUIDKey);

    // The restore moves the account into the account list and writes the uuid into its keychain
    // record, as the next checks read back.
    api().loginWithSavedCredentials();
    const auto session = sessionOf(account.email);
    ASSERT_TRUE(session);
    EXPECT_EQ(api().activeSession(), session);
    EXPECT_EQ(defaults()->stringArrayForKey(ZVApi::AccountsDefaultsKey),
              QStringList{account.email});
    EXPECT_EQ(
        QJsonDocument::fromJson(keychainItem(account.email).item.data).object().value(u"uuid"_s),
        account.accountId);
    // The account's own contact is fetched a second later.
    scheduler().advance(ZVApiSession::kContactSyncDelay);
    ASSERT_TRUE(waitForAnswered(u"contact/sync"_s));
    EXPECT_EQ(emulator.lastRequest(u"contact/sync"_s)->body.value(u"contact_id"_s),
              account.accountId);
}

// --- typed sign-in ---

TEST_F(ZVApiLoginTest, SecondAccountSignsInFurtherIsOrderedLastAndADuplicateIsRefused) {
    const auto anna = typeSignIn(u"anna@example.com"_s);
    ASSERT_TRUE(anna);
    // With no session yet the status goes SigningIn then SignedIn, and the session becomes active
    // and is remembered in the defaults by its id.
    EXPECT_EQ(statuses, (QList<int>{ZVApi::LoginStatusSigningIn, ZVApi::LoginStatusSignedIn}));
    EXPECT_EQ(api().activeSession(), anna);
    EXPECT_EQ(defaults()->stringForKey(ZVApi::ActiveSessionDefaultsKey), anna->sessionId());
    EXPECT_TRUE(hasKeychainItem(u"anna@example.com"_s));
    const auto sent = emulator.lastRequest(u"account/login"_s);
    // A typed sign-in asks to be remembered and sends no ticket, since there is none yet.
    EXPECT_EQ(sent->body.value(u"remember_me"_s), QJsonValue(true));
    EXPECT_FALSE(sent->body.contains(u"ticket"_s));
    // The profile came with the answer.
    EXPECT_EQ(anna->profile()->localContactName(), u"anna"_s);

    statuses.clear();
    const auto bert = typeSignIn(u"bert@example.com"_s);
    ASSERT_TRUE(bert);
    EXPECT_EQ(statuses,
              (QList<int>{ZVApi::LoginStatusSigningInFurther, ZVApi::LoginStatusSignedIn}));
    EXPECT_EQ(api().orderedSessions().back(), bert);
    // The order value counts from 1, so the second account signed in gets 2 and is last in
    // orderedSessions.
    EXPECT_EQ(bert->integerForKey(u"order"_s), 2);
    EXPECT_EQ(api().activeSession(), bert);
    EXPECT_EQ(started, (QStringList{u"anna@example.com"_s, u"bert@example.com"_s}));
    EXPECT_EQ(defaults()->stringArrayForKey(ZVApi::AccountsDefaultsKey)->size(), 2);
    ASSERT_TRUE(waitForPolls(2));

    statuses.clear();
    // The emulator accepts the password again, but the API refuses an account it already has: the
    // error is reported, the existing Anna session stays in place and Bert stays active.
    typeSignIn(u"anna@example.com"_s);
    EXPECT_EQ(statuses,
              (QList<int>{ZVApi::LoginStatusSigningInFurther, ZVApi::LoginStatusSignedIn}));
    ASSERT_EQ(loginErrors.size(), 1);
    EXPECT_EQ(loginErrors[0]->code(), ZVError::AlreadySignedIn);
    EXPECT_EQ(api().loginError(), loginErrors[0]);
    EXPECT_EQ(api().sessions().size(), 2);
    EXPECT_EQ(api().sessions().value(anna->sessionId()), anna);
    EXPECT_EQ(api().activeSession(), bert);
}

TEST_F(ZVApiLoginTest, RefusedSignInKeepsTheServicesErrorAndReturnsToTheStatusBefore) {
    emulator.addAccount(u"anna@example.com"_s, kPassword);
    // The fault makes the service answer with status 430 and the backend id invalid_login; the
    // error keeps that status as its code.
    emulator.injectFault(u"account/login"_s, Fault::withStatus(430, u"invalid_login"_s));
    api().loginWithEmail(u"anna@example.com"_s, kPassword);
    ASSERT_TRUE(waitUntilIdle());
    // After a refusal the status goes back to what it was before, SignedOut here.
    EXPECT_EQ(statuses, (QList<int>{ZVApi::LoginStatusSigningIn, ZVApi::LoginStatusSignedOut}));
    ASSERT_EQ(loginErrors.size(), 1);
    EXPECT_EQ(loginErrors[0]->code(), 430);
    // The localized text for a first, lone sign-in names both fields; the later case with an
    // account signed in says only the password is wrong.
    EXPECT_EQ(loginErrors[0]->localizedDescription(), u"Incorrect email or password"_s);
    EXPECT_FALSE(hasKeychainItem(u"anna@example.com"_s));

    // With an account signed in, a wrong password leaves it signed in.
    typeSignIn(u"anna@example.com"_s);
    statuses.clear();
    emulator.addAccount(u"bert@example.com"_s, kPassword);
    api().loginWithEmail(u"bert@example.com"_s, u"wrong"_s);
    // typeSignIn would wait on the answer count; here the two status changes are what the check
    // needs.
    ASSERT_TRUE(scheduler().runUntil([&] { return statuses.size() == 2; }));
    EXPECT_EQ(statuses,
              (QList<int>{ZVApi::LoginStatusSigningInFurther, ZVApi::LoginStatusSignedIn}));
    EXPECT_EQ(api().loginError()->localizedDescription(), u"Incorrect password"_s);
    EXPECT_EQ(api().sessions().size(), 1);
}

TEST_F(ZVApiLoginTest, AnswersThatCannotNameAnAccountAreRefused) {
    const QString cookie = u"token_id=7c9e6679-7425-40de-944b-e07fc1f90ae7; Path=/"_s;
    // Builds a login answer with a ticket, the given id as account_id and one profile; the
    // Set-Cookie header is optional so one case can omit it.
    const auto answer = [&](const QString& accountId, const QString& email, bool withCookie) {
        QJsonObject json{{u"ticket"_s, u"t1"_s}, {u"account_id"_s, accountId}};
        json.insert(u"profiles"_s,
                    QJsonArray{QJsonObject{{u"account_id"_s, accountId}, {u"email"_s, email}}});
        Reply reply = Reply::ok(json);
        if (withCookie) {
            reply.withHeader("Set-Cookie", cookie.toLatin1());
        }
        return reply;
    };
    const QString uuid = u"0b7e8a3c-54f1-4f0e-9d7a-2f3c1e5b9a10"_s;
    const struct {
        const char* name;
        Reply reply;
        bool byNotification;
        int code;
    } cases[] = {
        {"folder outside the caches", answer(u"../x"_s, u"x@example.com"_s, true), false, 1008},
        {"a path", answer(u"a/b"_s, u"x@example.com"_s, true), false, 1008},
        {"no cookie", answer(uuid, u"x@example.com"_s, false), false, 1008},
        {"no e-mail for a link", answer(uuid, u""_s, true), true, 1008},
        {"no ticket",
         Reply::ok({{u"account_id"_s, uuid}}).withHeader("Set-Cookie", cookie.toLatin1()), false,
         1002},
        {"account id not a string", Reply::ok({{u"ticket"_s, u"t"_s}, {u"account_id"_s, 7}}), false,
         1003},
    };
    // Listed before the loop so any folder a refused answer creates, in any case, shows up as a
    // difference at the end.
    const QStringList before = caches().entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loginErrors.clear();
        // The link case is answered on account/confirm and started by loginWithNotificationId; the
        // others go through account/login.
        const QString path = c.byNotification ? u"account/confirm"_s : u"account/login"_s;
        emulator.scriptAnswer(path, c.reply);
        if (c.byNotification) {
            api().loginWithNotificationId(u"n1"_s);
        } else {
            api().loginWithEmail(u"x@example.com"_s, kPassword);
        }
        ASSERT_TRUE(waitUntilIdle());
        ASSERT_EQ(loginErrors.size(), 1);
        EXPECT_EQ(loginErrors[0]->code(), c.code);
        // Every refusal leaves no session and the status back at SignedOut, whatever the reason.
        EXPECT_EQ(api().loginStatus(), ZVApi::LoginStatusSignedOut);
        EXPECT_TRUE(api().sessions().isEmpty());
    }
    // Nothing of the refused answers may reach disk, keychain or defaults: no cache folder, no
    // library folder named x, no record for the e-mail and no account list.
    EXPECT_EQ(caches().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    EXPECT_FALSE(QDir(platform::Paths::libraryDirectory()).exists(u"x"_s));
    EXPECT_FALSE(hasKeychainItem(u"x@example.com"_s));
    EXPECT_FALSE(defaults()->objectForKey(ZVApi::AccountsDefaultsKey).isValid());
}

// --- sign-up, links and passwords ---

TEST_F(ZVApiLoginTest, SignUpByMailedCodeSignsTheNewAccountIn) {
    QStringList steps;
    // Errors are written as their backend id so the order of failures and successes can be checked
    // in one list.
    const auto failed = [&steps](const ZVErrorPtr& error) {
        steps.append(u"error "_s + error->backendErrorId());
    };
    api().registerEmail(
        u"new@example.com"_s, [&steps] { steps.append(u"mailed"_s); }, failed);
    ASSERT_TRUE(waitUntilIdle());
    // The emulator stores the code it mailed, which the second submission uses after a wrong one.
    const QString code = emulator.account(u"new@example.com"_s)->registrationCode;

    QString notificationId;
    QString suggestion;
    const auto prepared = [&](const QString& id, const QString& suggested) {
        notificationId = id;
        suggestion = suggested;
        steps.append(u"prepared"_s);
    };
    // 000000 is expected to fail with invalid_code; the correct code then yields a notification id
    // and a suggested name.
    api().submitRegistrationCode(u"000000"_s, u"new@example.com"_s, prepared, failed);
    ASSERT_TRUE(waitUntilIdle());
    api().submitRegistrationCode(code, u"new@example.com"_s, prepared, failed);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(suggestion, u"new"_s);
    EXPECT_EQ(emulator.account(u"new@example.com"_s)->notificationId, notificationId);

    api().registerNotificationId(
        notificationId, u"new@example.com"_s, u"New Person"_s, kPassword, u"newbie"_s,
        [&steps] { steps.append(u"signed in"_s); }, failed);
    // Sending the last step does not say "signing in".
    EXPECT_TRUE(statuses.isEmpty());
    // Four steps: mailed, the refused code, the accepted code, and the sign-in.
    ASSERT_TRUE(scheduler().runUntil([&] { return steps.size() == 4; }));
    EXPECT_EQ(steps,
              (QStringList{u"mailed"_s, u"error invalid_code"_s, u"prepared"_s, u"signed in"_s}));
    // The sign-in announces SignedIn only, then the new account is active and has a keychain
    // record.
    EXPECT_EQ(statuses, QList<int>{ZVApi::LoginStatusSignedIn});
    const auto session = sessionOf(u"new@example.com"_s);
    ASSERT_TRUE(session);
    EXPECT_EQ(api().activeSession(), session);
    EXPECT_TRUE(hasKeychainItem(u"new@example.com"_s));
    const auto created = emulator.account(u"new@example.com"_s);
    // The chosen address and display name are those passed to registerNotificationId, as the
    // emulator recorded them.
    EXPECT_EQ(created->zelvoAddress, u"newbie"_s);
    EXPECT_EQ(created->displayName, u"New Person"_s);
}

// The mailed code confirms the address as a password does: a failed try is logged, the code never.
TEST_F(ZVApiLoginTest, ASignUpCodeThatFailsNeverReachesTheLog) {
    api().registerEmail(
        u"new@example.com"_s, [] {}, [](const ZVErrorPtr&) {});
    ASSERT_TRUE(waitUntilIdle());
    const QString mailed = emulator.account(u"new@example.com"_s)->registrationCode;
    const struct {
        const char* name;
        QString code;
        std::optional<Fault> fault;
    } cases[] = {
        {"refused", u"654-321"_s, std::nullopt},
        {"a good one the service fails on", mailed, Fault::withStatus(500)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fault) {
            emulator.injectFault(u"account/prepare/v2"_s, *c.fault);
        }
        bool failed = false;
        api().submitRegistrationCode(
            c.code, u"new@example.com"_s, [](const QString&, const QString&) {},
            [&failed](const ZVErrorPtr&) { failed = true; });
        ASSERT_TRUE(waitUntilIdle());
        ASSERT_TRUE(failed);
        const QString log = logText();
        // The failure must be logged with the path, yet neither code may appear in the log.
        EXPECT_TRUE(log.contains(u"APIREQUEST_FAIL: <"_s) && log.contains(u"account/prepare/v2"_s))
            << log.toStdString();
        EXPECT_FALSE(log.contains(c.code)) << log.toStdString();
    }
}

TEST_F(ZVApiLoginTest, LinkSignInTakesTheEmailFromTheAnswer) {
    bool registered = false;
    // No error handler is passed; the test only goes on once the registration has succeeded.
    api().registerUserId(u"link@example.com"_s, u"Link Person"_s, kPassword,
                         [&registered] { registered = true; }, {});
    ASSERT_TRUE(waitUntilIdle());
    ASSERT_TRUE(registered);
    api().loginWithNotificationId(emulator.account(u"link@example.com"_s)->notificationId);
    // loginWithNotificationId announces SigningIn synchronously; the second status arrives once
    // the answer is handled.
    EXPECT_EQ(statuses, QList<int>{ZVApi::LoginStatusSigningIn});
    ASSERT_TRUE(scheduler().runUntil([&] { return statuses.size() == 2; }));
    const auto session = sessionOf(u"link@example.com"_s);
    ASSERT_TRUE(session);
    // The call passes only the notification id, so the session's e-mail must come from the answer.
    EXPECT_EQ(session->credentials()->email(), u"link@example.com"_s);
    EXPECT_TRUE(hasKeychainItem(u"link@example.com"_s));

    QStringList outcomes;
    // One known and one unknown e-mail; the unknown one fails with the backend id unknown_email.
    for (const QString& email : {u"link@example.com"_s, u"nobody@example.com"_s}) {
        api().resetPassword(
            email, [&outcomes] { outcomes.append(u"sent"_s); },
            [&outcomes](const ZVErrorPtr& error) { outcomes.append(error->backendErrorId()); });
    }
    ASSERT_TRUE(scheduler().runUntil([&] { return outcomes.size() == 2; }));
    // The two calls run side by side.
    outcomes.sort();
    EXPECT_EQ(outcomes, (QStringList{u"sent"_s, u"unknown_email"_s}));
}

// --- the end of a session ---

TEST_F(ZVApiLoginTest, SigningOutTheLastAccountTellsTheServiceAndLeavesNothing) {
    const auto anna = typeSignIn(u"anna@example.com"_s);
    ASSERT_TRUE(anna);
    ASSERT_TRUE(waitForPolls(1));
    // File transfers exist while an account is signed in; the check after sign-out shows they are
    // dropped with the last account.
    EXPECT_TRUE(api().fileTransfers());
    makeLocalData(anna->sessionId());
    const QString ticket = anna->credentials()->ticket();
    // Confirms the emulator accepts the ticket and cookie now, so the later check shows the logout
    // removed them.
    ASSERT_TRUE(emulator.accountForCredentials(ticket, anna->credentials()->cookie()));
    const QString cookie = anna->credentials()->cookie();
    statuses.clear();

    // Everything below the call is checked without running the scheduler: ending the last session
    // clears pending requests, sessions, the active session, keychain record, cache folder, stats
    // and transfers at once.
    anna->endSession(ZVApiSession::EndReason::Logout);
    EXPECT_TRUE(api().pendingRequests().empty());
    EXPECT_TRUE(api().sessions().isEmpty());
    EXPECT_FALSE(api().activeSession());
    EXPECT_EQ(statuses, QList<int>{ZVApi::LoginStatusSignedOut});
    EXPECT_FALSE(hasKeychainItem(u"anna@example.com"_s));
    EXPECT_FALSE(caches().exists(anna->sessionId()));
    EXPECT_FALSE(api().sessionStats());
    EXPECT_FALSE(api().fileTransfers());

    // The sign-out call runs on after its account is gone, and the service forgets the ticket.
    ASSERT_TRUE(waitForAnswered(u"account/logout"_s));
    EXPECT_EQ(emulator.lastRequest(u"account/logout"_s)->status, 200);
    EXPECT_FALSE(emulator.accountForCredentials(ticket, cookie));

    // One more second lets the defaults settle; afterwards both the dictionary view and the
    // standard persistent domain are empty.
    scheduler().advance(1);
    EXPECT_TRUE(defaults()->dictionaryRepresentation().isEmpty());
    EXPECT_TRUE(defaults()
                    ->persistentDomainForName(platform::UserDefaults::standardDomainName())
                    .isEmpty());
}

TEST_F(ZVApiLoginTest, SigningOutOneOfTwoAccountsLeavesTheOtherAndItsSettings) {
    // Bert's e-mail begins with Anna's: his settings must survive hers being erased.
    const auto anna = typeSignIn(u"anna@example.com"_s);
    const auto bert = typeSignIn(u"anna@example.com.au"_s);
    ASSERT_TRUE(anna && bert);
    api().setActiveSession(anna);
    // setString takes the value first and the key second, so both sessions store under the key
    // Note.
    anna->setString(u"kept?"_s, u"Note"_s);
    bert->setString(u"kept"_s, u"Note"_s);
    statuses.clear();

    anna->endSession(ZVApiSession::EndReason::Logout);
    // Ending the active account hands the active role to the other one without any login status
    // change.
    EXPECT_EQ(api().activeSession(), bert);
    EXPECT_TRUE(statuses.isEmpty());
    EXPECT_FALSE(hasKeychainItem(u"anna@example.com"_s));
    EXPECT_TRUE(hasKeychainItem(u"anna@example.com.au"_s));
    // Anna's keys, including her event horizon, are gone, while Bert's note still reads back.
    EXPECT_FALSE(defaults()->objectForKey(u"anna@example.com.Note"_s).isValid());
    EXPECT_FALSE(defaults()->objectForKey(u"anna@example.com.EventHorizon"_s).isValid());
    EXPECT_EQ(bert->stringForKey(u"Note"_s), u"kept"_s);
    EXPECT_EQ(defaults()->stringArrayForKey(ZVApi::AccountsDefaultsKey),
              QStringList{u"anna@example.com.au"_s});
    ASSERT_TRUE(waitForAnswered(u"account/logout"_s));

    // Ending the remaining account signs out, leaving no active session.
    bert->endSession(ZVApiSession::EndReason::Logout);
    EXPECT_FALSE(api().activeSession());
    EXPECT_EQ(api().loginStatus(), ZVApi::LoginStatusSignedOut);
}

TEST_F(ZVApiLoginTest, RejectedTicketErasesTheAccountWithoutTellingTheService) {
    const auto anna = typeSignIn(u"anna@example.com"_s);
    ASSERT_TRUE(anna);
    // The waiting poll is held: the refusal comes from the next call.
    ASSERT_TRUE(waitForPolls(1));
    makeLocalData(anna->sessionId());
    // Emptying the issued credentials makes the emulator reject Anna's ticket from now on.
    emulator.updateAccount(anna->sessionId(),
                           [](zvemu::Account& account) { account.issued.clear(); });
    // Setting a flag sends account/set_flag, which gets a 401 and ends the session.
    anna->profile()->setClientFlag(u"standard_ui_mobile"_s, true);
    ASSERT_TRUE(waitForAnswered(u"account/set_flag"_s));
    ASSERT_TRUE(scheduler().runUntil([&] { return api().sessions().isEmpty(); }));

    EXPECT_EQ(emulator.lastRequest(u"account/set_flag"_s)->status, 401);
    // A rejected ticket ends the session locally only: no logout call, yet keychain record and
    // cache folder are removed.
    EXPECT_EQ(emulator.requestCount(u"account/logout"_s), 0);
    EXPECT_FALSE(hasKeychainItem(u"anna@example.com"_s));
    EXPECT_FALSE(caches().exists(anna->sessionId()));
    EXPECT_EQ(api().loginStatus(), ZVApi::LoginStatusSignedOut);
}

TEST_F(ZVApiLoginTest, RejectedTicketOfOneAccountLeavesTheOtherSignedIn) {
    const auto anna = typeSignIn(u"anna@example.com"_s);
    const auto bert = typeSignIn(u"bert@example.com"_s);
    ASSERT_TRUE(anna && bert);
    ASSERT_TRUE(waitForPolls(2));
    // Anna is made active so her removal must also move the active role to Bert.
    api().setActiveSession(anna);
    bert->setString(u"kept"_s, u"Note"_s);
    makeLocalData(anna->sessionId());
    makeLocalData(bert->sessionId());
    statuses.clear();
    emulator.updateAccount(anna->sessionId(),
                           [](zvemu::Account& account) { account.issued.clear(); });

    anna->profile()->setClientFlag(u"standard_ui_mobile"_s, true);
    ASSERT_TRUE(waitForAnswered(u"account/set_flag"_s));
    // Waits for Anna's session alone to end, since Bert's stays.
    ASSERT_TRUE(scheduler().runUntil([&] { return anna->hasEnded(); }));
    EXPECT_EQ(emulator.lastRequest(u"account/set_flag"_s)->status, 401);
    EXPECT_EQ(emulator.requestCount(u"account/logout"_s), 0);
    EXPECT_FALSE(hasKeychainItem(u"anna@example.com"_s));
    EXPECT_FALSE(caches().exists(anna->sessionId()));

    EXPECT_EQ(api().sessions().keys(), QStringList{bert->sessionId()});
    EXPECT_EQ(api().activeSession(), bert);
    // The login status does not change, since an account remains signed in.
    EXPECT_TRUE(statuses.isEmpty()) << "still signed in";
    EXPECT_EQ(api().loginStatus(), ZVApi::LoginStatusSignedIn);
    EXPECT_TRUE(hasKeychainItem(u"bert@example.com"_s));
    EXPECT_TRUE(caches().exists(bert->sessionId()));
    EXPECT_EQ(bert->stringForKey(u"Note"_s), u"kept"_s);
    EXPECT_EQ(defaults()->stringArrayForKey(ZVApi::AccountsDefaultsKey),
              QStringList{u"bert@example.com"_s});
    // Bert keeps exactly one long poll, so the rejection did not restart or drop his polling.
    EXPECT_EQ(api().requestsWithTag(ZVApiRequest::TagLongPoll, bert).size(), 1u);
}

TEST_F(ZVApiLoginTest, ResyncReplacesTheSessionOnceKeepingTheKeychainAndTheProfile) {
    const auto anna = typeSignIn(u"anna@example.com"_s);
    ASSERT_TRUE(anna);
    const QString uuid = anna->sessionId();
    makeLocalData(uuid);
    // Gives the profile a display name and address that must survive into the renewed session.
    ZVJsonParser record(QJsonObject{{u"account_id"_s, uuid},
                                    {u"display_name"_s, u"Anna B"_s},
                                    {u"zelvo_address"_s, u"anna"_s}});
    anna->profile()->updateSettings(record);
    started.clear();

    // Two answers ask for a resync, the second while the first one's is still waiting.
    ASSERT_TRUE(askResync(anna));
    // Worked timing: the first resync is due at kResyncDelay; the second request, sent half a
    // delay later, would be due at one and a half delays; after the next half delay only the first
    // has run.
    scheduler().advance(ZVApi::kResyncDelay / 2);
    ASSERT_TRUE(askResync(anna));
    scheduler().advance(ZVApi::kResyncDelay / 2);

    // The renewed session is a new object under the same uuid, announced as started once, with the
    // keychain record kept, the local data removed and the profile values carried over.
    const auto renewed = api().sessions().value(uuid);
    ASSERT_TRUE(renewed);
    EXPECT_NE(renewed, anna);
    EXPECT_EQ(started, QStringList{u"anna@example.com"_s});
    EXPECT_TRUE(hasKeychainItem(u"anna@example.com"_s));
    EXPECT_FALSE(caches().exists(uuid));
    EXPECT_EQ(renewed->profile()->localContactName(), u"Anna B"_s);
    EXPECT_EQ(renewed->profile()->zelvoId(), u"anna"_s);

    // The new session's data is its own: the second answer's resync finds the old session gone.
    makeLocalData(uuid);
    // Passing another full delay runs the second resync, which finds its session already replaced
    // and leaves the renewed one and its data alone.
    scheduler().advance(ZVApi::kResyncDelay);
    EXPECT_EQ(api().sessions().value(uuid), renewed);
    EXPECT_FALSE(renewed->hasEnded());
    EXPECT_TRUE(caches().exists(uuid + u"/Zelvo.sqlite"_s));
    EXPECT_EQ(started.size(), 1);
    EXPECT_TRUE(loginErrors.isEmpty());
}

// A resync is no sign-in: the account stays where the user put it, and so does the active one.
TEST_F(ZVApiLoginTest, ResyncKeepsTheAccountsOrderAndTheActiveAccount) {
    typeSignIn(u"anna@example.com"_s);
    typeSignIn(u"bert@example.com"_s);
    // Returns the e-mails in orderedSessions order, to be compared before and after each resync.
    const auto emails = [] {
        QStringList ordered;
        for (const auto& session : api().orderedSessions()) {
            ordered.append(session->credentials()->email());
        }
        return ordered;
    };
    const QStringList order{u"anna@example.com"_s, u"bert@example.com"_s};
    ASSERT_EQ(emails(), order);
    const QStringList savedAccounts = *defaults()->stringArrayForKey(ZVApi::AccountsDefaultsKey);
    // Anna is made active, so the first case resyncs a non-active account and the second the
    // active one.
    api().setActiveSession(sessionOf(u"anna@example.com"_s));
    int activeChanges = 0;
    auto observing = api().observe(QString(ZVApi::ActiveSessionKey),
                                   [&activeChanges](const QString&) { ++activeChanges; });

    const struct {
        const char* name;
        QString resynced;
    } cases[] = {
        {"another account", u"bert@example.com"_s},
        {"the active account", u"anna@example.com"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto active = api().activeSession();
        const auto before = sessionOf(c.resynced);
        // The stored order value must carry over to the replacement unchanged.
        const std::int64_t place = before->integerForKey(u"order"_s);
        activeChanges = 0;
        ASSERT_TRUE(askResync(before));
        scheduler().advance(ZVApi::kResyncDelay);

        const auto after = sessionOf(c.resynced);
        ASSERT_TRUE(after);
        ASSERT_NE(after, before);
        EXPECT_EQ(emails(), order);
        EXPECT_EQ(after->integerForKey(u"order"_s), place);
        // If the resynced session was active its replacement becomes active; otherwise the active
        // session stays the same object.
        const auto expectedActive = active == before ? after : active;
        EXPECT_EQ(api().activeSession(), expectedActive);
        EXPECT_EQ(defaults()->stringForKey(ZVApi::ActiveSessionDefaultsKey),
                  expectedActive->sessionId());
        // The announcement count is checked only when another account was resynced; replacing the
        // active one may announce a change.
        if (active != before) {
            EXPECT_EQ(activeChanges, 0);
        }
        EXPECT_EQ(*defaults()->stringArrayForKey(ZVApi::AccountsDefaultsKey), savedAccounts);
    }
    EXPECT_TRUE(loginErrors.isEmpty());
}

TEST_F(ZVApiLoginTest, PushTokenGoesThroughTheActiveAccountForAllOfThem) {
    // Sent before any account exists, so no configure_apn request goes out, not even once accounts
    // sign in later.
    api().submitApnToken(QByteArray::fromHex("00ff10"));
    const auto anna = typeSignIn(u"anna@example.com"_s);
    const auto bert = typeSignIn(u"bert@example.com"_s);
    ASSERT_TRUE(anna && bert);
    EXPECT_EQ(emulator.requestCount(u"account/configure_apn"_s), 0);

    // The token goes out once through the active account, Bert as the last signed in, and lists
    // the cookies of every account.
    api().submitApnToken(QByteArray::fromHex("00ff10"));
    ASSERT_TRUE(waitForAnswered(u"account/configure_apn"_s));
    const auto sent = emulator.lastRequest(u"account/configure_apn"_s);
    EXPECT_EQ(sent->accountId, bert->sessionId());
    EXPECT_EQ(sent->body.value(u"apn_token"_s), u"AP8Q"_s);
    QStringList cookies;
    for (const QJsonValue cookie : sent->body.value(u"token_ids"_s).toArray()) {
        cookies.append(cookie.toString());
    }
    // Both lists are sorted since the order of token_ids is not fixed.
    cookies.sort();
    QStringList expected{anna->credentials()->cookie(), bert->credentials()->cookie()};
    expected.sort();
    EXPECT_EQ(cookies, expected);

    // A failure is logged without the accounts' cookies.
    api().setDefaultErrorHandler([](const ZVErrorPtr&) {});
    emulator.injectFault(u"account/configure_apn"_s, Fault::withStatus(500));
    api().submitApnToken(QByteArray::fromHex("00ff10"));
    // Waits for the second configure_apn answer, the failed one, and then for its log line.
    ASSERT_TRUE(waitForAnswered(u"account/configure_apn"_s, 2));
    ASSERT_TRUE(scheduler().runUntil([&] { return logText().contains(u"configure_apn"_s); }));
    EXPECT_FALSE(logText().contains(anna->credentials()->cookie()));
}

}  // namespace
}  // namespace zvapitest
