/*
 * Answers sign-in and polling, builds the contact records that the other route files share, and
 * wires every route group through installStandardRoutes. signInAnswer is the common last step of
 * sign-in, confirmation and completed sign-up. It issues new credentials and sends them both as a
 * ticket in the body and as a token cookie.
 */
#include "tests/emulator/AccountRecords.h"
#include "tests/emulator/EmulatorJson.h"
#include "tests/emulator/ServiceEmulator.h"

#include <QtCore/QDateTime>

#include <limits>

namespace zvemu {

namespace {

// How long the service's cookies live.
constexpr qint64 kCookieLifetimeDays = 365;

Reply signIn(Call& call) {
    const QString email = call.body().value(QStringLiteral("email")).toString();
    const QString password = call.body().value(QStringLiteral("password")).toString();
    const std::optional<Account> account = call.emulator.account(email);
    // Checks run in the order unknown, wrong password, inactive, so an inactive account given a
    // wrong password reports incorrect_password. An empty email counts as unknown even if an
    // account matches it.
    if (!account || email.isEmpty()) {
        return Reply::error(430, QStringLiteral("unknown_email"));
    }
    if (account->password != password) {
        return Reply::error(430, QStringLiteral("incorrect_password"));
    }
    if (!account->active) {
        return Reply::error(430, QStringLiteral("not_active"));
    }
    return signInAnswer(call.emulator, *account);
}

Reply poll(Call& call) {
    // A missing horizon becomes -1; one poll returns any number of records, and sync_progress is
    // always 1.0.
    const qint64 horizon = call.body().value(QStringLiteral("event_horizon")).toInteger(-1);
    const bool wait = call.body().value(QStringLiteral("wait")).toBool();
    const EventBatch batch =
        call.emulator.pollEvents(call, horizon, wait, std::numeric_limits<int>::max());
    return Reply::ok({{QStringLiteral("stream"), toArray(batch.records)},
                      {QStringLiteral("event_horizon"), batch.eventHorizon},
                      {QStringLiteral("sync_progress"), 1.0}});
}

}  // namespace

// The Zelvo address and phone number are left out when empty rather than sent as empty strings.
QJsonObject publicContactRecord(const Account& account) {
    QJsonObject record{{QStringLiteral("mk_rec_type"), QStringLiteral("contact")},
                       {QStringLiteral("account_id"), account.accountId},
                       {QStringLiteral("email"), account.email},
                       {QStringLiteral("display_name"), account.displayName},
                       // An account whose sign-up is not completed is "new".
                       {QStringLiteral("mk_account_status"),
                        account.active ? QStringLiteral("active") : QStringLiteral("new")}};
    if (!account.zelvoAddress.isEmpty()) {
        record.insert(QStringLiteral("zelvo_address"), account.zelvoAddress);
    }
    if (!account.phoneNumber.isEmpty()) {
        record.insert(QStringLiteral("phone_nr"), account.phoneNumber);
    }
    return record;
}

// The public fields plus the account's own settings; recordFor and announce use this form only for
// the account itself.
QJsonObject contactRecord(const Account& account) {
    QJsonObject record = publicContactRecord(account);
    record.insert(QStringLiteral("client_flags"), QJsonArray::fromStringList(account.clientFlags));
    record.insert(QStringLiteral("is_full_privacy"), account.fullPrivacy);
    record.insert(QStringLiteral("is_newsletter_disabled"), account.newsletterDisabled);
    if (!account.emailInterval.isEmpty()) {
        record.insert(QStringLiteral("mk_email_interval"), account.emailInterval);
    }
    return record;
}

Reply signInAnswer(ServiceEmulator& emulator, const Account& account) {
    // Each call issues fresh credentials; earlier ones are not revoked here.
    const Credentials credentials = emulator.issueCredentials(account.accountId);
    Reply reply = Reply::ok({{QStringLiteral("ticket"), credentials.ticket},
                             {QStringLiteral("account_id"), account.accountId},
                             {QStringLiteral("profiles"), QJsonArray{contactRecord(account)}}});
    // Dated cookies, so that a client splitting joined Set-Cookie fields meets the ", " of a date.
    const QByteArray expires =
        httpDate(QDateTime::currentDateTimeUtc().addDays(kCookieLifetimeDays));
    reply.withHeader("Set-Cookie", "zv_route=r1; Path=/; Expires=" + expires)
        .withHeader("Set-Cookie", "token_id=" + credentials.token.toLatin1() +
                                      "; Path=/; Expires=" + expires + "; HttpOnly");
    return reply;
}

void ServiceEmulator::installStandardRoutes() {
    // Sign-in and polling are registered here; the other groups come from their own install
    // functions.
    route(QStringLiteral("account/login"), Access::Public, signIn);
    route(QStringLiteral("account/poll"), Access::Session, poll);
    installAccountLifecycleRoutes(*this);
    installMarkupRoutes(*this);
}

}  // namespace zvemu
