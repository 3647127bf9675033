/*
 * Exercises ZVApiRequest end to end through the ApiTest fixture, whose emulator records every
 * incoming call and plays back scripted replies, injected faults and held answers. Most tests
 * script an answer, build a request with makeRequest, send it through api() or a signed-in
 * session, block on waitUntilIdle, and then inspect the recorded call, the request object, the
 * stats or logText(). Time only moves when a test calls advance on the main Scheduler, so delays,
 * elapsed-time text and retry timers are deterministic.
 */
#include "tests/ZelvoKit/ZelvoApi/ApiTestSupport.h"

#include "ZelvoKit/ZelvoApi/api/ZVApiStats.h"
#include "ZelvoKit/ZelvoApi/api/ZVLoginRequest.h"
#include "platform/foundation/Scheduler.h"
#include "platform/net/UrlError.h"
#include "tests/emulator/EmulatorJson.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <cmath>
#include <limits>

namespace zvapitest {
namespace {

using namespace Qt::Literals::StringLiterals;
using zvemu::Reply;

// Empty subclass that gives these tests their own fixture name while reusing ApiTest's emulator
// and helpers unchanged.
class ZVApiRequestTest : public ApiTest {};

// Baseline for the envelope: with no arguments and no session, the body holds api_version 3 and
// nothing else, and no Cookie header is sent.
TEST_F(ZVApiRequestTest, RequestWithoutArgumentsOrSessionSendsOnlyTheApiVersion) {
    emulator.scriptAnswer(u"test/ping"_s, Reply::ok());
    api().sendRequest(makeRequest(u"test/ping"_s));
    ASSERT_TRUE(waitUntilIdle());

    // ASSERT rather than EXPECT, so a call that never reached the emulator stops the test before
    // the record is dereferenced.
    const auto recorded = emulator.lastRequest(u"test/ping"_s);
    ASSERT_TRUE(recorded);
    EXPECT_EQ(recorded->httpMethod, u"POST"_s);
    EXPECT_EQ(recorded->target, u"/api/test/ping"_s);
    EXPECT_EQ(recorded->rawBody, QByteArray(R"({"api_version":3})"));
    EXPECT_TRUE(recorded->header("Cookie").isNull());
    EXPECT_EQ(recorded->header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(recorded->header("Accept-Encoding"), QByteArray("gzip"));
    EXPECT_EQ(recorded->header("User-Agent"), QByteArray("ZelvoIPhone/1.4.212 (iOS 9.3)"));
    // The emulator's own complaints about the call are joined into the failure message so a broken
    // request explains itself.
    EXPECT_TRUE(recorded->problems.isEmpty()) << recorded->problems.join(u"; ").toStdString();
}

// A session adds its ticket to the body and its token_id cookie to the headers. The second request
// is bound to the session, but the session is then removed and the last pointer dropped, so
// session() goes empty. That shows the request does not keep the session alive, and it is sent
// bare.
TEST_F(ZVApiRequestTest, TicketAndCookieTravelWithTheSessionAndVanishWithIt) {
    // The answer is scripted for both calls made below.
    emulator.scriptAnswer(u"test/ping"_s, Reply::ok(), 2);
    auto session = signIn(u"anna@example.com"_s);
    const QString ticket = session->credentials()->ticket();
    const QString cookie = session->credentials()->cookie();

    auto first = makeRequest(u"test/ping"_s, QJsonObject{{u"text"_s, u"hi"_s}});
    session->sendRequest(first);
    ASSERT_TRUE(waitUntilIdle());

    auto second = makeRequest(u"test/ping"_s);
    second->setSession(session);
    api().removeSession(session);
    session.reset();
    EXPECT_FALSE(second->session());
    api().sendRequest(second);
    ASSERT_TRUE(waitUntilIdle());

    const auto calls = emulator.requests(u"test/ping"_s);
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].body.value(u"ticket"_s).toString(), ticket);
    EXPECT_EQ(calls[0].cookie(u"token_id"), cookie);
    EXPECT_EQ(calls[0].body.value(u"text"_s).toString(), u"hi"_s);
    EXPECT_FALSE(calls[1].body.contains(u"ticket"_s));
    EXPECT_TRUE(calls[1].header("Cookie").isNull());
}

// Only a request with an early completion handler carries client_req_id. Sending the same object
// twice must reuse that id, and a plain request must carry none.
TEST_F(ZVApiRequestTest, ClientRequestIdIsALowerCaseUuidKeptAcrossResubmissions) {
    emulator.scriptAnswer(u"test/store"_s, Reply::ok(), 3);
    auto withEarlyCompletion = makeRequest(u"test/store"_s);
    withEarlyCompletion->setEarlyCompletionHandler([](std::int64_t) {});
    api().sendRequest(withEarlyCompletion);
    ASSERT_TRUE(waitUntilIdle());
    api().sendRequest(withEarlyCompletion);
    ASSERT_TRUE(waitUntilIdle());
    api().sendRequest(makeRequest(u"test/store"_s));
    ASSERT_TRUE(waitUntilIdle());

    const auto calls = emulator.requests(u"test/store"_s);
    ASSERT_EQ(calls.size(), 3);
    const QString id = calls[0].body.value(u"client_req_id"_s).toString();
    EXPECT_TRUE(zvemu::isLowerCaseUuid(id)) << id.toStdString();
    EXPECT_EQ(id, withEarlyCompletion->requestId());
    EXPECT_EQ(calls[1].body.value(u"client_req_id"_s).toString(), id);
    EXPECT_FALSE(calls[2].body.contains(u"client_req_id"_s));
    // Every call is checked for emulator complaints, including the one without an id.
    for (const auto& call : calls) {
        EXPECT_TRUE(call.problems.isEmpty()) << call.problems.join(u"; ").toStdString();
    }
}

// Arguments named ticket, client_req_id or api_version are overwritten by the envelope values,
// while other keys such as topic pass through. Comparing the whole body proves that no extra keys
// are added.
TEST_F(ZVApiRequestTest, EnvelopeFieldsOverrideArgumentsOfTheSameName) {
    emulator.scriptAnswer(u"test/store"_s, Reply::ok());
    auto session = signIn(u"anna@example.com"_s);
    const QString requestId = u"0b7d8f52-3c4e-4f7a-9d21-5a6b7c8d9e0f"_s;
    auto request = makeRequest(u"test/store"_s, QJsonObject{{u"ticket"_s, u"forged"_s},
                                                            {u"client_req_id"_s, u"mine"_s},
                                                            {u"api_version"_s, 1},
                                                            {u"topic"_s, u"kept"_s}});
    // An explicit id replaces the generated one, so the expected body can name it.
    request->setRequestId(requestId);
    session->sendRequest(request);
    ASSERT_TRUE(waitUntilIdle());

    const QJsonObject body = emulator.lastRequest(u"test/store"_s)->body;
    EXPECT_EQ(body, (QJsonObject{{u"ticket"_s, session->credentials()->ticket()},
                                 {u"client_req_id"_s, requestId},
                                 {u"api_version"_s, 3},
                                 {u"topic"_s, u"kept"_s}}));
}

// A token_id cookie replaces the session cookie only from a 200 answer and only when its value is
// exactly 36 characters. token.left(35) and token plus "a" (37) leave the old cookie in place, and
// so does a 401. An earlier cookie whose Expires attribute contains commas must not break parsing.
// When two token_id cookies arrive, the last one is kept.
TEST_F(ZVApiRequestTest, TokenCookieOfA200AnswerIsTakenOnlyWhenItHas36Characters) {
    const QString token = u"7c9e6679-7425-40de-944b-e07fc1f90ae7"_s;
    const QByteArray expires = "Expires=Wed, 21 Oct 2037 07:28:00 GMT";
    struct Case {
        const char* name;
        int status;
        QList<QByteArray> setCookies;
        QString expected;
    };
    const Case cases[] = {
        {"with attributes", 200, {"token_id=" + token.toLatin1() + "; Path=/; HttpOnly"}, token},
        {"35 characters", 200, {"token_id=" + token.left(35).toLatin1() + "; Path=/"}, {}},
        {"37 characters", 200, {"token_id=" + token.toLatin1() + "a; Path=/"}, {}},
        {"answer 401", 401, {"token_id=" + token.toLatin1() + "; Path=/"}, {}},
        {"after a dated cookie",
         200,
         {"zv_route=r1; Path=/; " + expires, "token_id=" + token.toLatin1() + "; " + expires},
         token},
        {"last of two wins",
         200,
         {"token_id=" + QString(token).replace(u'7', u'8').toLatin1(),
          "token_id=" + token.toLatin1()},
         token},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case signs in its own account, named after the case with spaces turned into dots,
        // so no case sees another's cookie.
        auto session = signIn(QString::fromLatin1(c.name).replace(u' ', u'.') + u"@example.com"_s);
        // Kept as the expected value for cases whose expected cookie is null, meaning the answer
        // must be ignored.
        const QString before = session->credentials()->cookie();
        Reply reply =
            c.status == 200 ? Reply::ok() : Reply::error(c.status, u"not_authenticated"_s);
        for (const QByteArray& cookie : c.setCookies) {
            reply.withHeader("Set-Cookie", cookie);
        }
        emulator.scriptAnswer(u"test/cookie"_s, reply);
        auto request = makeRequest(u"test/cookie"_s);
        // A 401 ends the session and erases its credentials after the error block.
        QString cookie;
        // The session is captured by value, so it stays alive inside the handler whichever path
        // runs.
        request->setErrorHandler(
            [&cookie, session](const ZVErrorPtr&) { cookie = session->credentials()->cookie(); });
        request->setSuccessHandler(
            [&cookie, session] { cookie = session->credentials()->cookie(); });
        session->sendRequest(request);
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_EQ(cookie, c.expected.isNull() ? before : c.expected);
    }
}

// ZVLoginRequest writes the cookie from the sign-in answer into the credentials it was built with,
// even though they belong to no session yet. The emulator must have issued exactly one token, and
// that token must be the one stored.
TEST_F(ZVApiRequestTest, SignInCookieGoesToTheCredentialsBeingSignedIn) {
    const zvemu::Account account = emulator.addAccount(u"anna@example.com"_s, u"secret"_s);
    auto credentials = std::make_shared<ZVUserCredentials>(account.email);
    auto request = std::make_shared<ZVLoginRequest>(
        u"account/login"_s,
        QJsonObject{
            {u"email"_s, account.email}, {u"password"_s, u"secret"_s}, {u"remember_me"_s, true}},
        credentials);
    api().sendRequest(request);
    ASSERT_TRUE(waitUntilIdle());

    const auto issued = emulator.account(account.accountId)->issued;
    ASSERT_EQ(issued.size(), 1u);
    EXPECT_EQ(credentials->cookie(), issued.front().token);
}

// The same large answer is fetched once with compression forced on and once with it off. Both
// times responseBody() must equal the uncompressed JSON size, so the stats count 2 * answerSize
// bytes received in either mode.
TEST_F(ZVApiRequestTest, CompressedAndPlainAnswersAreReadAndCountedInflated) {
    api().login();
    QJsonArray records;
    // Two hundred records make the answer large enough for compression to matter.
    for (int i = 0; i < 200; ++i) {
        records.append(QJsonObject{{u"mk_rec_type"_s, u"unknown_kind"_s}, {u"index"_s, i}});
    }
    const QJsonObject answer{{u"stream"_s, records}, {u"marker"_s, u"read"_s}};
    const qint64 answerSize = zvemu::toJson(answer).size();

    qint64 sent = 0;
    for (auto compression : {zvemu::ServiceEmulator::Compression::Always,
                             zvemu::ServiceEmulator::Compression::Never}) {
        emulator.setCompression(compression);
        emulator.scriptAnswer(u"test/big"_s, Reply::ok(answer));
        QString marker;
        auto request = makeRequest(u"test/big"_s, QJsonObject{{u"page"_s, 1}});
        // Returning an empty ZVErrorPtr from the handler marks the parse as successful.
        request->setHandler([&marker](ZVJsonParser& reader) {
            marker = reader.extractString(u"marker");
            return ZVErrorPtr();
        });
        api().sendRequest(request);
        ASSERT_TRUE(waitUntilIdle());
        EXPECT_EQ(marker, u"read"_s);
        EXPECT_EQ(request->responseBody().size(), answerSize);
        // requestSize() must match the raw bytes the emulator actually received.
        EXPECT_EQ(request->requestSize(), emulator.lastRequest(u"test/big"_s)->rawBody.size());
        sent += request->requestSize();
    }
    // The session and cumulative stats must both show exactly these totals. Their last response
    // time equals the current date because the scheduler never advanced.
    for (const auto& stats : {api().sessionStats(), api().cumulativeStats()}) {
        EXPECT_EQ(stats->bytesReceived(), 2 * answerSize);
        EXPECT_EQ(stats->bytesSent(), sent);
        EXPECT_EQ(stats->lastResponseTime(), platform::Scheduler::main().currentDate());
    }
    // A fresh ZVApiStats loading saved values must see the received total, proving the counters
    // were persisted.
    ZVApiStats saved;
    saved.load();
    EXPECT_EQ(saved.bytesReceived(), 2 * answerSize);
}

// statusText reads "Pending" before sending. While the call is in flight it shows whole elapsed
// seconds: 1.2345 s gives "1s". Once the call is done it shows milliseconds, so the same 1.2345 s
// gives "1234ms". A failed call shows its HTTP status instead.
TEST_F(ZVApiRequestTest, StatusTextFollowsTheRequestThroughItsLife) {
    // The long delay holds the answer in the emulator until releaseHeld, so the time can be
    // advanced mid-flight.
    emulator.injectFault(u"test/slow"_s, zvemu::Fault::delayed(std::chrono::milliseconds(20000)));
    emulator.scriptAnswer(u"test/slow"_s, Reply::ok());
    auto request = makeRequest(u"test/slow"_s);
    EXPECT_EQ(request->statusText(), u"Pending"_s);

    api().sendRequest(request);
    // Blocks until the emulator is holding the one request, so the clock is advanced while that
    // request is still in flight.
    ASSERT_TRUE(waitForHeld(1));
    platform::Scheduler::main().advance(1.2345);
    EXPECT_EQ(request->statusText(), u"1s"_s);
    emulator.releaseHeld();
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(request->statusText(), u"1234ms"_s);

    emulator.injectFault(u"test/broken"_s, zvemu::Fault::withStatus(503));
    auto failing = makeRequest(u"test/broken"_s);
    failing->setErrorHandler([](const ZVErrorPtr&) {});
    api().sendRequest(failing);
    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(failing->statusText(), u"503"_s);
    EXPECT_TRUE(failing->canRetry());
}

// Runs without the fixture: failWithError sets the outcome directly. canRetry is true for URL and
// POSIX domain errors and for ZVError codes 500 through 599. It is false for 499, 600 and 1000,
// and for a 503 in any other domain. httpStatus reports the code in every case.
TEST(ZVApiRequestFailureTest, CanRetryOnlyNetworkFailuresAndServerErrors) {
    const struct {
        QString domain;
        int code;
        bool canRetry;
    } cases[] = {
        {platform::kUrlErrorDomain, -1001, true},
        {platform::kPosixErrorDomain, 54, true},
        {ZVError::Domain, 500, true},
        {ZVError::Domain, 599, true},
        {ZVError::Domain, 600, false},
        {ZVError::Domain, 499, false},
        {ZVError::Domain, 1000, false},
        {u"JsonReading"_s, 503, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.domain.toStdString() + " " + std::to_string(c.code));
        ZVApiRequest request(u"test/any"_s);
        request.failWithError(ZVError::errorWithDomain(c.domain, c.code));
        EXPECT_EQ(request.canRetry(), c.canRetry);
        EXPECT_EQ(request.httpStatus(), c.code);
    }
}

// The handler returns InvalidData to force the failure path, which logs APIREQUEST_FAIL together
// with the URL. Neither the log nor description() may contain the typed email, the notification
// id, the password or the ticket returned in the answer.
TEST_F(ZVApiRequestTest, LogLinesMaskSecretsOfArgumentsAndAnswers) {
    const QString ticket = u"f00dfacef00dfacef00dfacef00dface"_s;
    emulator.scriptAnswer(u"account/confirm"_s,
                          Reply::ok({{u"ticket"_s, ticket}, {u"account_id"_s, u"a1"_s}}));
    auto request =
        makeRequest(u"account/confirm"_s, QJsonObject{{u"notification_id"_s, u"link-0f3a9c"_s},
                                                      {u"email"_s, u"anna@example.com"_s},
                                                      {u"password"_s, u"hunter2-and-more"_s}});
    request->setHandler([](ZVJsonParser&) { return ZVError::errorWithCode(ZVError::InvalidData); });
    ZVErrorPtr received;
    request->setErrorHandler([&received](const ZVErrorPtr& error) { received = error; });
    api().sendRequest(request);
    ASSERT_TRUE(waitUntilIdle());

    ASSERT_TRUE(received);
    EXPECT_EQ(received->code(), ZVError::InvalidData);
    const QString log = logText();
    EXPECT_TRUE(log.contains(u"APIREQUEST_FAIL: <"_s + emulator.apiUrl() + u"account/confirm>"_s))
        << log.toStdString();
    EXPECT_FALSE(log.contains(u"anna@example.com"_s)) << "what the user typed";
    EXPECT_FALSE(log.contains(u"link-0f3a9c"_s));
    EXPECT_FALSE(log.contains(ticket));
    EXPECT_FALSE(log.contains(u"hunter2"_s));
    EXPECT_FALSE(request->description().contains(ticket));
    // An absent request is rendered as "nil".
    EXPECT_EQ(ZVApiRequest::requestAsLogString(std::nullopt), u"nil"_s);
}

// NaN cannot be written as JSON. The queued request therefore fails once kQueueSendDelay passes,
// before reaching the emulator, with a JsonWriting error naming the offending key. The error goes
// to the default handler and the queue ends up empty, just as after a failed transfer.
TEST_F(ZVApiRequestTest, RequestWhoseBodyCannotBeWrittenFailsLikeAFailedTransfer) {
    std::vector<ZVErrorPtr> errors;
    api().setDefaultErrorHandler([&errors](const ZVErrorPtr& error) { errors.push_back(error); });
    auto request = makeRequest(
        u"test/store"_s, QJsonObject{{u"position"_s, std::numeric_limits<double>::quiet_NaN()}});
    api().queueRequest(request, u"entity-1"_s);
    // Advancing by exactly the send delay is enough to start the queued send.
    platform::Scheduler::main().advance(ZVApi::kQueueSendDelay);

    EXPECT_TRUE(api().pendingRequests().empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0]->domain(), u"JsonWriting"_s);
    EXPECT_EQ(errors[0]->userInfo().value(ZVError::KeyKey).toString(), u"position"_s);
    EXPECT_EQ(emulator.requestCount(), 0);
    // The queue's one place in flight is free again, behind the retry timer.
    EXPECT_EQ(api().nextConnectionTime(), platform::Scheduler::main().currentDate().addSecs(20));
    EXPECT_TRUE(logText().contains(u"APIREQUEST_FAIL: "_s));
}

}  // namespace
}  // namespace zvapitest
