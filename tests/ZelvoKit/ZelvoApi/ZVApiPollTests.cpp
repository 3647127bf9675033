/*
 * Exercises the long-poll loop against the emulator: records routed to session hooks, malformed
 * streams, long bodies read on a worker thread yet applied in completion order, user calls going
 * out while polls are held, retries and pacing, background mode with its background task, and the
 * background fetch that adds up new events. HookJournalSession writes each hook call into the
 * shared RecordingSession journal as the e-mail followed by the hook name, and the tests compare
 * appliedRecords() with expected lists. Helpers wait on the scheduler for emulator counts, held
 * polls or poll requests, before reading API state, since answers arrive asynchronously.
 */
#include "tests/ZelvoKit/ZelvoApi/ApiTestSupport.h"

#include "platform/foundation/Application.h"
#include "platform/foundation/Scheduler.h"
#include "platform/net/UrlResponse.h"
#include "platform/net/UrlSessionTask.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <algorithm>
#include <chrono>

namespace zvapitest {
namespace {

using namespace Qt::Literals::StringLiterals;
using zvemu::Fault;
using zvemu::Reply;

// Every poll request in the emulator's log is stored under this path.
const QString kPoll = u"account/poll"_s;

platform::Application& application() {
    return platform::Application::shared();
}

// Uses the scheduler's clock, not the wall clock, so the result is exact: 1000 ms ahead gives 1.0,
// which EXPECT_DOUBLE_EQ can compare.
double pollSecondsUntil(const QDateTime& date) {
    return static_cast<double>(scheduler().currentDate().msecsTo(date)) / 1000.0;
}

// An empty key adds no field, so record(u"activity"_s) carries only its type.
QJsonObject record(const QString& kind, const QString& key = {}, const QJsonValue& value = {}) {
    QJsonObject object{{u"mk_rec_type"_s, kind}};
    if (!key.isEmpty()) {
        object.insert(key, value);
    }
    return object;
}

// Writes down every record hook, where the shared recording session writes only a few.
class HookJournalSession : public RecordingSession {
public:
    using RecordingSession::RecordingSession;

    // Each hook returns a null error, so handling goes on to the next record.
    ZVErrorPtr handleActivity(ZVJsonParser&) override { return note(u"activity"_s); }
    ZVErrorPtr handleHook(ZVJsonParser&) override { return note(u"hook"_s); }
    ZVErrorPtr handleTeam(ZVJsonParser&) override { return note(u"team"_s); }
    ZVErrorPtr handleFile(ZVJsonParser&) override { return note(u"file"_s); }
    ZVErrorPtr handlePreview(ZVJsonParser&) override { return note(u"preview"_s); }
    ZVErrorPtr handleLock(ZVJsonParser&) override { return note(u"lock"_s); }
    ZVErrorPtr handleLabel(ZVJsonParser&) override { return note(u"label"_s); }
    ZVErrorPtr handleOrganisation(ZVJsonParser&) override { return note(u"organisation"_s); }

private:
    ZVErrorPtr note(const QString& hook) {
        journal().append(credentials()->email() + u' ' + hook);
        return nullptr;
    }
};

class ZVApiPollTest : public ApiTest {
protected:
    void SetUp() override {
        ApiTest::SetUp();
        // Set before any sign-in so every session in these tests journals its hooks.
        ZVApi::setSessionClass(ZVApiSession::factory<HookJournalSession>());
    }

    // An account signed in as the first sign-in of the process leaves it.
    std::shared_ptr<RecordingSession> signInAndLogin(const QString& email) {
        // login() is called only while the status is not SignedIn, so it runs once for the first
        // account and not for later ones.
        auto session = signIn(email);
        if (api().loginStatus() != ZVApi::LoginStatusSignedIn) {
            api().login();
        }
        return session;
    }

    QString accountId(const QString& email) const { return emulator.account(email)->accountId; }

    QList<zvemu::RecordedRequest> polls() const { return emulator.requests(kPoll); }

    // True while the request is still pending in the API.
    static bool dispatcherHas(const std::shared_ptr<ZVApiRequest>& request) {
        return std::ranges::find(api().pendingRequests(), request) != api().pendingRequests().end();
    }

    bool waitForPolls(int count) {
        // The count covers every poll so far, earlier ones included.
        return scheduler().runUntil([&] { return emulator.requestCount(kPoll) >= count; });
    }
};

// --- the poll loop and the stream ---

TEST_F(ZVApiPollTest, InjectedEventsReachTheirHooksWithinTheHoldAndUnknownKindsAreSkipped) {
    // Registers Anna, starts the loop and waits until her poll is held, then clears the journal so
    // only the injected records count.
    auto anna = signInAndLogin(u"anna@example.com"_s);
    api().startLongPoll();
    ASSERT_TRUE(waitForHeld(1));
    RecordingSession::journal().clear();

    // Sixteen records: the request kind with a client id no one waits for, poll_result and the
    // object without a record type produce no hook call, leaving the thirteen expected entries.
    const qint64 horizon = emulator.appendEvents(
        accountId(u"anna@example.com"_s),
        {record(u"contact"_s, u"account_id"_s, u"c1"_s),
         record(u"conv"_s, u"conversation_id"_s, u"v1"_s), record(u"message"_s, u"message_nr"_s, 7),
         record(u"activity"_s), record(u"hook"_s), record(u"team"_s),
         record(u"request"_s, u"client_req_id"_s, u"nobody-waits-for-this"_s), record(u"file"_s),
         record(u"preview"_s), record(u"lock"_s), record(u"label"_s), record(u"org_header"_s),
         record(u"org_member"_s), record(u"poll_result"_s), QJsonObject{{u"account_id"_s, u"c2"_s}},
         record(u"contact"_s, u"account_id"_s, u"c3"_s)});
    // The session reaches the returned horizon only after the whole batch has been handled.
    ASSERT_TRUE(scheduler().runUntil([&] { return anna->eventHorizon() == horizon; }));

    QStringList expected;
    for (const char* hook :
         {"contact c1", "conversation v1", "message 7", "activity", "hook", "team", "file",
          "preview", "lock", "label", "organisation", "org_member", "contact c3"}) {
        expected.append(u"anna@example.com "_s + QString::fromLatin1(hook));
    }
    EXPECT_EQ(RecordingSession::appliedRecords(), expected);
    EXPECT_FALSE(api().lastError());
    EXPECT_FALSE(logText().contains(u"STREAM_ERROR"_s));

    // The loop goes on waiting from the new position.
    ASSERT_TRUE(waitForHeld(1));
    const auto sent = polls();
    // The next held poll asks from the new horizon and waits.
    EXPECT_EQ(sent.last().body.value(u"event_horizon"_s).toInteger(), horizon);
    EXPECT_EQ(sent.last().body.value(u"wait"_s), QJsonValue(true));
}

TEST_F(ZVApiPollTest, MalformedPollStreamIsReportedAndTheRestStillApplied) {
    auto anna = signInAndLogin(u"anna@example.com"_s);
    // The stream's first element is a number, not an object; it is skipped with an error while the
    // contact after it is still applied and the horizon still advances to 30.
    emulator.scriptAnswer(
        kPoll,
        Reply::ok({{u"stream"_s, QJsonArray{1, record(u"contact"_s, u"account_id"_s, u"c1"_s)}},
                   {u"event_horizon"_s, 30}}));
    api().startLongPoll();
    ASSERT_TRUE(waitForHeld(1));

    EXPECT_EQ(RecordingSession::appliedRecords(), QStringList{u"anna@example.com contact c1"_s});
    EXPECT_EQ(anna->eventHorizon(), 30);
    ASSERT_TRUE(api().lastError());
    EXPECT_EQ(api().lastError()->code(), ZVError::MalformedStream);
    // The poll counted as answered: the next one waits.
    EXPECT_EQ(polls().last().body.value(u"wait"_s), QJsonValue(true));
}

// --- answers long enough to be read on a worker thread ---

class ZVApiLongAnswerTest : public ZVApiPollTest {
protected:
    // Anna and Bob signed in, each with a poll that the emulator holds.
    void holdBothPolls() {
        // Anna's sign-in runs login(); Bob only signs in, so both accounts' polls start with
        // startLongPoll.
        anna = signInAndLogin(u"anna@example.com"_s);
        bob = signIn(u"bob@example.com"_s);
        api().startLongPoll();
        ASSERT_TRUE(waitForHeld(2));
        annaPoll = heldPoll(anna);
        bobPoll = heldPoll(bob);
        ASSERT_TRUE(annaPoll && bobPoll);
    }

    std::shared_ptr<RecordingSession> anna;
    std::shared_ptr<RecordingSession> bob;
    std::shared_ptr<ZVApiRequest> annaPoll;
    std::shared_ptr<ZVApiRequest> bobPoll;

    // The account's poll that the emulator holds.
    std::shared_ptr<ZVApiRequest> heldPoll(const std::shared_ptr<RecordingSession>& session) {
        // The initial poll is checked before the long poll, so whichever kind is held is found.
        for (const int tag : {ZVApiRequest::TagInitialPoll, ZVApiRequest::TagLongPoll}) {
            if (const auto polls = api().requestsWithTag(tag, session); !polls.empty()) {
                return polls.front();
            }
        }
        return nullptr;
    }

    // The transport ends the poll with `body`, as it ends a transfer whose reply arrived.
    static void answer(const std::shared_ptr<ZVApiRequest>& poll, const QByteArray& body) {
        // Fails the calling helper when the poll has no transfer task.
        const auto task = poll->task();
        ASSERT_TRUE(task);
        // Response first, then completion with the body, in the order a transport reports a
        // finished transfer.
        api().transferDidReceiveResponse(
            *task, platform::UrlResponse(QUrl(), 200,
                                         {{"Content-Type", "application/json; charset=utf-8"}}));
        platform::UrlTaskResult result;
        result.response = platform::UrlResponse(
            QUrl(), 200, {{"Content-Type", "application/json; charset=utf-8"}});
        result.body = body;
        api().transferDidComplete(*task, result);
        task->cancel();
    }

    static QByteArray streamBody(const QString& prefix, int contacts, qint64 horizon) {
        QJsonArray stream;
        for (int i = 0; i < contacts; ++i) {
            // Each contact gets a long display name so 1000 of them make a page at least
            // kBodyReadAheadBytes long, as the test asserts.
            QJsonObject contact =
                record(u"contact"_s, u"account_id"_s, prefix + QString::number(i));
            contact.insert(u"display_name"_s,
                           u"A name long enough to fill the page "_s.repeated(2));
            stream.append(contact);
        }
        return QJsonDocument(QJsonObject{{u"stream"_s, stream}, {u"event_horizon"_s, horizon}})
            .toJson(QJsonDocument::Compact);
    }
};

TEST_F(ZVApiLongAnswerTest, AnAnswerReadAsideKeepsItsTurnAmongTheTransfersThatEnd) {
    ASSERT_NO_FATAL_FAILURE(holdBothPolls());
    RecordingSession::journal().clear();

    // Anna's page ends first and is long; Bob's short answer ends right after it.
    const QByteArray page = streamBody(u"a"_s, 1000, 40);
    // Only a body at least this long is read aside, so the assertion makes sure the worker-thread
    // path is the one taken.
    ASSERT_GE(page.size(), ZVApi::kBodyReadAheadBytes);
    answer(annaPoll, page);
    answer(bobPoll, streamBody(u"b"_s, 1, 7));
    // Bob's answer ended after Anna's, so nothing is applied yet while her page is still being
    // read.
    EXPECT_TRUE(RecordingSession::appliedRecords().isEmpty()) << "Bob's answer waits its turn";

    ASSERT_TRUE(scheduler().runUntil([&] { return bob->eventHorizon() == 7; }));
    const QStringList applied = RecordingSession::appliedRecords();
    // 1000 contacts from Anna, then Bob's one: Anna's records come first, in stream order,
    // although Bob's short answer was ready sooner.
    ASSERT_EQ(applied.size(), 1001);
    EXPECT_EQ(applied.first(), u"anna@example.com contact a0"_s);
    EXPECT_EQ(applied[999], u"anna@example.com contact a999"_s);
    EXPECT_EQ(applied.last(), u"bob@example.com contact b0"_s);
    EXPECT_EQ(anna->eventHorizon(), 40);
    EXPECT_FALSE(api().lastError());
}

TEST_F(ZVApiLongAnswerTest, ALongAnswerThatIsNoJsonFailsItsPollAlone) {
    ASSERT_NO_FATAL_FAILURE(holdBothPolls());
    const qint64 annaAt = anna->eventHorizon();
    RecordingSession::journal().clear();

    QByteArray cut = streamBody(u"a"_s, 1000, 40);
    // Chopping half the bytes leaves JSON that cannot be parsed; only Anna's poll fails, her
    // horizon stays put, and Bob's record is still applied.
    cut.chop(cut.size() / 2);
    answer(annaPoll, cut);
    answer(bobPoll, streamBody(u"b"_s, 1, 7));

    ASSERT_TRUE(scheduler().runUntil([&] { return bob->eventHorizon() == 7; }));
    EXPECT_EQ(RecordingSession::appliedRecords(), QStringList{u"bob@example.com contact b0"_s});
    EXPECT_EQ(anna->eventHorizon(), annaAt);
    EXPECT_TRUE(logText().contains(u"Request_fail"_s));
}

TEST_F(ZVApiPollTest, CallsTheUserStartsGoOutAtOnceWhileEveryAccountsPollIsHeld) {
    // Far longer than a call may take to go out: a call that waited for a poll's answer would
    // arrive this long after it was started.
    constexpr std::chrono::milliseconds kPollHold{10000};
    constexpr std::chrono::milliseconds kPromptly{1000};
    // The emulator holds each poll up to ten seconds, so a call queued behind a poll would arrive
    // about that late instead of within a second.
    emulator.setPollHoldLimit(kPollHold);
    auto anna = signInAndLogin(u"anna@example.com"_s);
    auto ben = signInAndLogin(u"ben@example.com"_s);
    api().startLongPoll();

    // A send, an edit's store and the typing indicator: sent at once, or queued by name.
    const struct {
        const char* path;
        bool queued;
    } cases[] = {{"message/store/c1", false},
                 {"message/store/c2", true},
                 {"conversation/show_activity/c1", true}};
    for (const auto& call : cases) {
        const QString path = QString::fromLatin1(call.path);
        SCOPED_TRACE(call.path);
        // Both polls must be held again before each call, so every case runs while both accounts
        // are waiting.
        ASSERT_TRUE(waitForHeld(2));
        emulator.scriptAnswer(path, Reply::ok({}));
        auto request = makeRequest(path, QJsonObject{{u"message"_s, u"hi"_s}});
        request->setSession(anna);
        const auto started = std::chrono::steady_clock::now();
        if (call.queued) {
            api().queueRequest(request, path);
            // A queued call goes out only after kQueueSendDelay, so the scheduler passes it first.
            scheduler().advance(ZVApi::kQueueSendDelay);
        } else {
            api().sendRequest(request);
        }
        // The wait may run up to the hold time in milliseconds, while the arrival check demands
        // under one second.
        ASSERT_TRUE(scheduler().runUntil([&] { return emulator.requestCount(path) == 1; },
                                         static_cast<int>(kPollHold.count())));
        EXPECT_LT(emulator.requests(path).front().arrival - started, kPromptly);
        ASSERT_TRUE(scheduler().runUntil([&] { return !dispatcherHas(request); }));
        // Both accounts kept their polls out meanwhile.
        EXPECT_TRUE(api().isPolling(anna));
        EXPECT_TRUE(api().isPolling(ben));
    }
}

TEST_F(ZVApiPollTest, DroppedWaitingPollGoesOfflineAndPollsAgainASecondLater) {
    signInAndLogin(u"anna@example.com"_s);
    // The first poll passes untouched; the second, the waiting one, is held and then its
    // connection drops.
    emulator.injectFault(kPoll, Fault::none());
    // The waiting poll is held by the service, then its answer breaks off.
    emulator.injectFault(kPoll, Fault::dropConnection());
    api().startLongPoll();
    ASSERT_TRUE(waitForHeld(1));
    scheduler().advance(ZVApi::kStatusUpdateDelay);
    ASSERT_EQ(api().connectionStatus(), ZVApi::ConnectionStatusOnline);
    ASSERT_TRUE(api().connectionAvailable());

    emulator.releaseHeld();
    // After the drop no request is pending and a retry time is set exactly one second ahead.
    ASSERT_TRUE(scheduler().runUntil(
        [] { return api().pendingRequests().empty() && api().nextConnectionTime().isValid(); }));
    EXPECT_DOUBLE_EQ(pollSecondsUntil(api().nextConnectionTime()), 1.0);
    // The connection status changes only after kStatusUpdateDelay, so it is read after that delay.
    scheduler().advance(ZVApi::kStatusUpdateDelay);
    EXPECT_EQ(api().connectionStatus(), ZVApi::ConnectionStatusOffline);
    EXPECT_FALSE(api().connectionAvailable());
    EXPECT_EQ(emulator.requestCount(kPoll), 2);

    // Completes the one second begun by the previous advance, so the retry is due now.
    scheduler().advance(1.0 - ZVApi::kStatusUpdateDelay);
    ASSERT_TRUE(waitForPolls(4));
    ASSERT_TRUE(waitForHeld(1));
    const auto sent = polls();
    // The retry's first poll does not wait and the one after it does, and the status is online
    // again.
    EXPECT_EQ(sent[2].body.value(u"wait"_s), QJsonValue(false));
    EXPECT_EQ(sent[3].body.value(u"wait"_s), QJsonValue(true));
    scheduler().advance(ZVApi::kStatusUpdateDelay);
    EXPECT_EQ(api().connectionStatus(), ZVApi::ConnectionStatusOnline);
    EXPECT_TRUE(api().connectionAvailable());
}

TEST_F(ZVApiPollTest, PollsWithoutWaitingGoOutAtMostOnceASecond) {
    auto anna = signInAndLogin(u"anna@example.com"_s);
    // A negative horizon makes every poll a non-waiting one, which is paced to at most one per
    // second.
    anna->setEventHorizon(-1);
    // A service that keeps the account's horizon negative, three times over.
    emulator.scriptAnswer(kPoll, Reply::ok({{u"stream"_s, QJsonArray()}, {u"event_horizon"_s, -1}}),
                          3);
    api().startLongPoll();
    ASSERT_TRUE(waitForPolls(1));
    ASSERT_TRUE(waitUntilIdle());
    // Worked pacing: for sent = 2, one poll has gone out; after half a second still one, after the
    // full second two.
    for (int sent = 2; sent <= 4; ++sent) {
        SCOPED_TRACE(sent);
        EXPECT_EQ(emulator.requestCount(kPoll), sent - 1);
        // Nothing goes out early, however the loop is restarted.
        api().startLongPoll();
        scheduler().advance(0.5);
        EXPECT_EQ(emulator.requestCount(kPoll), sent - 1);
        scheduler().advance(0.5);
        ASSERT_TRUE(waitForPolls(sent));
        if (sent < 4) {
            ASSERT_TRUE(waitUntilIdle());
        }
    }
    // The fourth answer reached the route, which knows the account's position: no more pacing.
    ASSERT_TRUE(waitForHeld(1));
    const auto sent = polls();
    // Four non-waiting polls, then a fifth that waits, once the fourth answer is the real one with
    // a real horizon.
    ASSERT_EQ(sent.size(), 5);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sent[i].body.value(u"wait"_s), QJsonValue(false)) << i;
    }
    EXPECT_EQ(sent[4].body.value(u"wait"_s), QJsonValue(true));
}

TEST_F(ZVApiPollTest, AccountSignedInAgainPollsThoughItsLastPollWasPutOff) {
    auto anna = signInAndLogin(u"anna@example.com"_s);
    anna->setEventHorizon(-1);
    emulator.scriptAnswer(kPoll,
                          Reply::ok({{u"stream"_s, QJsonArray()}, {u"event_horizon"_s, -1}}));
    api().startLongPoll();
    ASSERT_TRUE(waitForPolls(1));
    ASSERT_TRUE(waitUntilIdle());

    // The next poll waits out its second when the account's session is replaced.
    anna->endSession(ZVApiSession::EndReason::Resync);
    const auto renewed = api().sessions().value(accountId(u"anna@example.com"_s));
    ASSERT_TRUE(renewed);
    ASSERT_NE(renewed, anna);
    anna.reset();
    // Within the one second the renewed session sends its own poll, not waiting since its horizon
    // is still unknown.
    scheduler().advance(1.0);
    ASSERT_TRUE(waitForPolls(2));
    EXPECT_EQ(polls()[1].body.value(u"wait"_s), QJsonValue(false));
}

// --- background mode ---

TEST_F(ZVApiPollTest, ResigningActiveCancelsWaitingPollsAndBecomingActiveSendsFirstPolls) {
    signInAndLogin(u"anna@example.com"_s);
    signInAndLogin(u"bert@example.com"_s);
    int defaultErrors = 0;
    api().setDefaultErrorHandler([&defaultErrors](const ZVErrorPtr&) { ++defaultErrors; });
    api().startLongPoll();
    ASSERT_TRUE(waitForHeld(2));

    // Entering background cancels both held polls at once, without starting a background task or a
    // retry and without reporting an error.
    api().setBackgroundMode(true);
    EXPECT_TRUE(api().backgroundMode());
    EXPECT_TRUE(api().pendingRequests().empty());
    // Nothing is left to do: no background task, no retry.
    EXPECT_EQ(application().runningBackgroundTaskCount(), 0u);
    EXPECT_FALSE(api().nextConnectionTime().isValid());
    EXPECT_FALSE(api().lastError());
    EXPECT_EQ(defaultErrors, 0);
    emulator.releaseHeld();
    scheduler().advance(5);
    // Four polls overall, each account's first poll and its held one; releasing the cancelled
    // holds adds none.
    EXPECT_EQ(emulator.requestCount(kPoll), 4);

    api().setBackgroundMode(false);
    // Back in the foreground each account starts again with an initial poll.
    ASSERT_EQ(api().pendingRequests().size(), 2u);
    for (const auto& request : api().pendingRequests()) {
        EXPECT_EQ(request->tag(), ZVApiRequest::TagInitialPoll);
    }
    // The released holds of the first round may still be counted for a moment: wait for the new
    // polls themselves before counting what is held.
    ASSERT_TRUE(waitForPolls(8));
    ASSERT_TRUE(waitForHeld(2));
    const auto sent = polls();
    ASSERT_EQ(sent.size(), 8);
    // Each account's first poll does not wait; one account may already be waiting before the
    // other's first poll reaches the service.
    QStringList firstPolled;
    // The four polls before the background are skipped; from the fifth on a ticket's first poll
    // must not wait and any later one may.
    for (qsizetype i = 4; i < sent.size(); ++i) {
        const QString ticket = sent[i].body.value(u"ticket"_s).toString();
        EXPECT_EQ(sent[i].body.value(u"wait"_s), QJsonValue(firstPolled.contains(ticket))) << i;
        firstPolled.append(ticket);
    }
    // Two different tickets show both accounts polled again.
    EXPECT_EQ(QSet<QString>(firstPolled.cbegin(), firstPolled.cend()).size(), 2);
}

TEST_F(ZVApiPollTest, ReturningToTheForegroundDropsTheRetryTimerAndResetsTheBackOff) {
    signInAndLogin(u"anna@example.com"_s);
    // Six drops in a row: five are observed in the foreground and the sixth after returning to it.
    emulator.injectFault(kPoll, Fault::dropConnection(), 6);
    api().startLongPoll();
    std::vector<double> delays;
    for (int failure = 1; failure <= 5; ++failure) {
        ASSERT_TRUE(scheduler().runUntil([] {
            return api().pendingRequests().empty() && api().nextConnectionTime().isValid();
        }));
        delays.push_back(pollSecondsUntil(api().nextConnectionTime()));
        if (failure < 5) {
            scheduler().advance(delays.back());
        }
    }
    // The wait stays at one second for the first four failures and doubles to two at the fifth.
    EXPECT_EQ(delays, (std::vector<double>{1, 1, 1, 1, 2}));

    api().setBackgroundMode(true);
    // The background clears the pending retry, so no poll goes out during the five seconds.
    EXPECT_FALSE(api().nextConnectionTime().isValid());
    scheduler().advance(5);
    EXPECT_EQ(emulator.requestCount(kPoll), 5);

    api().setBackgroundMode(false);
    ASSERT_TRUE(scheduler().runUntil(
        [] { return api().pendingRequests().empty() && api().nextConnectionTime().isValid(); }));
    EXPECT_EQ(emulator.requestCount(kPoll), 6);
    // The sixth poll fails after the foreground returns, and the wait after it is one second
    // again, so the back-off was reset.
    EXPECT_DOUBLE_EQ(pollSecondsUntil(api().nextConnectionTime()), 1.0);
}

TEST_F(ZVApiPollTest, BackgroundTaskEndsWhenThePollInFlightSucceeds) {
    signInAndLogin(u"anna@example.com"_s);
    // Delays the answer so the poll is still running when the background is entered.
    emulator.injectFault(kPoll, Fault::delayed(kHold));
    api().startLongPoll();
    ASSERT_TRUE(waitForHeld(1));

    api().setBackgroundMode(true);
    ASSERT_EQ(api().pendingRequests().size(), 1u);
    // A poll in flight keeps one background task running; it ends once the answer succeeds, and no
    // new poll follows in the background.
    EXPECT_EQ(application().runningBackgroundTaskCount(), 1u);

    emulator.releaseHeld();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(application().runningBackgroundTaskCount(), 0u);
    scheduler().advance(5);
    EXPECT_EQ(emulator.requestCount(kPoll), 1);
}

TEST_F(ZVApiPollTest, ExpiryOfTheBackgroundTimeCancelsEveryRequestWithoutItsBlocks) {
    signInAndLogin(u"anna@example.com"_s);
    emulator.injectFault(kPoll, Fault::delayed(kHold));
    emulator.injectFault(u"test/slow"_s, Fault::delayed(kHold));
    api().startLongPoll();
    int blocks = 0;
    api().setDefaultErrorHandler([&blocks](const ZVErrorPtr&) { ++blocks; });
    auto slow = makeRequest(u"test/slow"_s);
    slow->setErrorHandler([&blocks](const ZVErrorPtr&) { ++blocks; });
    slow->setSuccessHandler([&blocks] { ++blocks; });
    // The caller's own word that its request will never be answered.
    int cancels = 0;
    // Only this handler fires on expiry; the success and error handlers must stay silent.
    slow->setCancelHandler([&cancels] { ++cancels; });
    api().sendRequest(slow);
    // Both the poll and the slow call are held before the app leaves the foreground.
    ASSERT_TRUE(waitForHeld(2));

    application().resignActive();
    api().setBackgroundMode(true);
    application().enterBackground();
    ASSERT_EQ(application().runningBackgroundTaskCount(), 1u);
    ASSERT_EQ(api().pendingRequests().size(), 2u);

    // Expiry cancels both requests and ends the task, without a retry or an error.
    application().expireBackgroundTime();
    EXPECT_TRUE(api().pendingRequests().empty());
    EXPECT_EQ(blocks, 0);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(application().runningBackgroundTaskCount(), 0u);
    EXPECT_FALSE(api().nextConnectionTime().isValid());
    EXPECT_FALSE(api().lastError());
    emulator.releaseHeld();
    // Waiting past the request timeout shows the cancelled requests never call back afterwards.
    scheduler().advance(ZVApiRequest::kDefaultTimeoutInterval);
    EXPECT_EQ(blocks, 0);
    EXPECT_EQ(cancels, 1);
}

// --- the background fetch ---

TEST_F(ZVApiPollTest, FetchReportsOnceWithTheSumOfItsOwnPolls) {
    auto anna = signInAndLogin(u"anna@example.com"_s);
    auto bert = signInAndLogin(u"bert@example.com"_s);
    auto carl = signInAndLogin(u"carl@example.com"_s);
    const QString annaId = accountId(u"anna@example.com"_s);
    const QString bertId = accountId(u"bert@example.com"_s);
    emulator.appendEvents(annaId, {record(u"activity"_s), record(u"activity"_s)});
    emulator.appendEvents(bertId, {record(u"team"_s), record(u"team"_s), record(u"team"_s)});
    // Carl's first poll was already running when the application went to the background.
    emulator.injectFault(kPoll, Fault::delayed(kHold));
    // Carl's poll is started by hand and held, so it is already running when the fetch begins.
    api().startPollForSession(carl, true);
    ASSERT_TRUE(waitForHeld(1));
    api().setBackgroundMode(true);
    application().setState(platform::ApplicationState::Background);

    // One of the two polls the fetch sends will be answered with 500.
    emulator.injectFault(kPoll, Fault::withStatus(500));
    std::vector<std::int64_t> completions;
    int errors = 0;
    ASSERT_TRUE(api().pollWithCompletion(
        [&completions](std::int64_t newEvents) { completions.push_back(newEvents); },
        [&errors](const ZVErrorPtr&) { ++errors; }));
    // A null session asks for every session's requests; the three initial polls include Carl's,
    // whose timeout is set apart from the fetch's own.
    const auto fetchPolls = api().requestsWithTag(ZVApiRequest::TagInitialPoll, nullptr);
    ASSERT_EQ(fetchPolls.size(), 3u);
    for (const auto& poll : fetchPolls) {
        if (poll->session() != carl) {
            // Polls sent by the fetch get a timeout five seconds short of the background time
            // allowance.
            EXPECT_DOUBLE_EQ(poll->timeoutInterval(),
                             platform::Application::kBackgroundTimeAllowance - 5.0);
        }
    }
    // Only Carl's held poll is left once both fetch polls are answered.
    ASSERT_TRUE(scheduler().runUntil([&] { return api().pendingRequests().size() == 1; }));

    // Which account the failure struck is up to the emulator's threads.
    const auto answered = polls();
    ASSERT_EQ(answered.size(), 3);
    // polls()[0] is Carl's; the 500 sits at index 1 or 2, and the ticket tells whether it was
    // Anna's, so the other account's events make the expected sum.
    const bool annaFailed =
        answered[1].status == 500
            ? answered[1].body.value(u"ticket"_s) == anna->credentials()->ticket()
            : answered[2].body.value(u"ticket"_s) == anna->credentials()->ticket();
    const std::int64_t expected =
        annaFailed ? emulator.eventHorizon(bertId) : emulator.eventHorizon(annaId);
    EXPECT_EQ(completions, std::vector<std::int64_t>{expected});
    EXPECT_EQ(errors, 0);
    // The fetch reports once with that sum and no error, and sets no retry.
    EXPECT_FALSE(api().nextConnectionTime().isValid());

    emulator.releaseHeld();
    ASSERT_TRUE(waitUntilIdle());
    scheduler().advance(5);
    // Carl's late answer, outside the fetch's own polls, adds no second report.
    EXPECT_EQ(completions.size(), 1u);
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(emulator.requestCount(kPoll), 3);
    EXPECT_EQ(application().runningBackgroundTaskCount(), 0u);
}

TEST_F(ZVApiPollTest, FetchAddsUpTheNewEventsOfEveryAccount) {
    auto anna = signInAndLogin(u"anna@example.com"_s);
    auto bert = signInAndLogin(u"bert@example.com"_s);
    const QString annaId = accountId(u"anna@example.com"_s);
    const QString bertId = accountId(u"bert@example.com"_s);
    // Starting each session at the service's current horizon means only the events appended next
    // count as new: 2 for Anna plus 3 for Bert gives 5.
    anna->setEventHorizon(emulator.eventHorizon(annaId));
    bert->setEventHorizon(emulator.eventHorizon(bertId));
    emulator.appendEvents(annaId, {record(u"activity"_s), record(u"activity"_s)});
    emulator.appendEvents(bertId, {record(u"team"_s), record(u"team"_s), record(u"team"_s)});
    api().setBackgroundMode(true);
    application().setState(platform::ApplicationState::Background);

    std::vector<std::int64_t> completions;
    int errors = 0;
    ASSERT_TRUE(api().pollWithCompletion(
        [&completions](std::int64_t newEvents) { completions.push_back(newEvents); },
        [&errors](const ZVErrorPtr&) { ++errors; }));
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(completions, std::vector<std::int64_t>{5});
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(anna->eventHorizon(), emulator.eventHorizon(annaId));
    // Both sessions move to the service's horizon after the fetch.
    EXPECT_EQ(bert->eventHorizon(), emulator.eventHorizon(bertId));
}

// In the background only queued work of priority 3 or more goes out and keeps the application
// running; the rest waits for the foreground.
TEST_F(ZVApiPollTest, InTheBackgroundQueuedRequestsOfLowPriorityWaitForTheForeground) {
    api().login();
    for (const int priority : {1, 2, 3, 4}) {
        SCOPED_TRACE(priority);
        // Priorities 3 and 4 are sent in the background; 1 and 2 stay queued.
        const bool urgent = priority >= 3;
        const QString path = u"test/priority"_s + QString::number(priority);
        emulator.scriptAnswer(path, Reply::ok());
        auto work = makeRequest(path);
        work->setPriority(priority);
        api().queueRequest(work, u"work"_s);
        api().setBackgroundMode(true);
        // Only urgent queued work starts a background task, right when background mode begins.
        EXPECT_EQ(application().runningBackgroundTaskCount(), urgent ? 1u : 0u);

        // The queue's turn comes in the background. Whether a sent request is still pending here
        // depends on how fast the loopback answers, so only the queue is checked.
        scheduler().advance(ZVApi::kQueueSendDelay);
        EXPECT_EQ(api().queuedRequests().size(), urgent ? 0u : 1u);
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_EQ(application().runningBackgroundTaskCount(), 0u) << "ended once done";
        EXPECT_EQ(emulator.requestCount(path), urgent ? 1 : 0);

        // In the foreground every queued request is sent, so each priority ends with one request
        // and an empty queue.
        api().setBackgroundMode(false);
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_EQ(emulator.requestCount(path), 1);
        EXPECT_TRUE(api().queuedRequests().empty());
    }
}

TEST_F(ZVApiPollTest, FetchWhosePollsAreCancelledReportsFailureOnce) {
    auto anna = signInAndLogin(u"anna@example.com"_s);
    api().setBackgroundMode(true);
    emulator.injectFault(kPoll, Fault::delayed(kHold));
    int completions = 0;
    std::vector<int> errors;
    const auto completion = [&completions](std::int64_t) { ++completions; };
    const auto onError = [&errors](const ZVErrorPtr& error) { errors.push_back(error->code()); };
    // The poll is held, so the fetch's only request is still running.
    ASSERT_TRUE(api().pollWithCompletion(completion, onError));
    ASSERT_TRUE(waitForHeld(1));
    // The account's poll is running: a second fetch has nothing to send.
    EXPECT_FALSE(api().pollWithCompletion(completion, onError));

    // Removing the session cancels its poll; the fetch reports Cancelled once and no completion.
    api().removeSession(anna);
    EXPECT_EQ(completions, 0);
    EXPECT_EQ(errors, std::vector<int>{ZVError::Cancelled});
}

TEST_F(ZVApiPollTest, FetchThatFailsInTheForegroundLeavesTheAccountPolling) {
    signInAndLogin(u"anna@example.com"_s);
    emulator.injectFault(kPoll, Fault::withStatus(503));
    int errors = 0;
    // The completion may be null; only the error handler is needed here.
    ASSERT_TRUE(api().pollWithCompletion(nullptr, [&errors](const ZVErrorPtr&) { ++errors; }));
    ASSERT_EQ(api().pendingRequests().size(), 1u);
    // In the foreground the fetch poll keeps the default timeout, not the shorter background
    // allowance.
    EXPECT_DOUBLE_EQ(api().pendingRequests().front()->timeoutInterval(),
                     ZVApiRequest::kDefaultTimeoutInterval);

    ASSERT_TRUE(waitForHeld(1));
    EXPECT_EQ(errors, 1);
    const auto sent = polls();
    ASSERT_EQ(sent.size(), 3);
    // After the failed fetch the loop goes on: a poll that does not wait, then one that does.
    EXPECT_EQ(sent[1].body.value(u"wait"_s), QJsonValue(false));
    EXPECT_EQ(sent[2].body.value(u"wait"_s), QJsonValue(true));
}

}  // namespace
}  // namespace zvapitest
