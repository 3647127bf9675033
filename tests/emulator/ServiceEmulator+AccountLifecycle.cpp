/*
 * Handles the account calls other than sign-in and polling: sign-out, two sign-up flows, push
 * settings, client flags, Zelvo addresses and contact lookups. installAccountLifecycleRoutes
 * registers each of them as Public or Session. Handlers read the JSON body through text and
 * strings, find accounts in a copied list from accounts(), and change stored accounts only through
 * updateAccount. The newer sign-up takes three calls in order: register/v2 stores a six-digit
 * code, prepare/v2 trades the right code for a notification id, and confirm/v2 completes the
 * account with that id. Refusals use status 430 with a short code name, and malformed input gets
 * 400.
 */
#include "tests/emulator/AccountRecords.h"
#include "tests/emulator/EmulatorJson.h"
#include "tests/emulator/ServiceEmulator.h"

#include <QtCore/QJsonArray>
#include <QtCore/QRandomGenerator>

#include <algorithm>

namespace zvemu {

namespace {

using Access = ServiceEmulator::Access;

// The string at `key` in the request body; a missing key or a value of another JSON type gives an
// empty string.
QString text(const Call& call, const char* key) {
    return call.body().value(QLatin1String(key)).toString();
}

// The string items of a JSON array, in order; other items are skipped, and a value that is not an
// array gives an empty list.
QStringList strings(const QJsonValue& value) {
    QStringList list;
    for (const QJsonValue item : value.toArray()) {
        if (item.isString()) {
            list.append(item.toString());
        }
    }
    return list;
}

// The first account, in the order accounts() lists them, for which `matches` holds. It searches a
// copy taken under the lock, so the returned account does not follow later updates.
std::optional<Account> accountWhere(const ServiceEmulator& emulator,
                                    const std::function<bool(const Account&)>& matches) {
    for (const Account& account : emulator.accounts()) {
        if (matches(account)) {
            return account;
        }
    }
    return std::nullopt;
}

// Whether an account other than `exceptAccountId` already holds `address`, ignoring case: with
// "anna" held elsewhere, "Anna" is taken, but an account may set its own address again.
bool zelvoAddressTaken(const ServiceEmulator& emulator, const QString& address,
                       const QString& exceptAccountId) {
    return accountWhere(emulator,
                        [&](const Account& account) {
                            return account.accountId != exceptAccountId &&
                                   account.zelvoAddress.compare(address, Qt::CaseInsensitive) == 0;
                        })
        .has_value();
}

// --- signing out and up ---

Reply logout(Call& call) {
    // The ticket and its cookie stop working: later calls with them are answered 401.
    const QString ticket = text(call, "ticket");
    // Only the credentials issued with this ticket are dropped; other sessions of the same account
    // keep working.
    call.emulator.updateAccount(call.account->accountId, [&](Account& account) {
        std::erase_if(account.issued,
                      [&](const Credentials& issued) { return issued.ticket == ticket; });
    });
    return Reply::ok();
}

Reply confirm(Call& call) {
    const QString notificationId = text(call, "notification_id");
    // An empty id is never matched, else any account without a notification id would be confirmed.
    // The account's current active state is not checked.
    const std::optional<Account> account = accountWhere(call.emulator, [&](const Account& each) {
        return !notificationId.isEmpty() && each.notificationId == notificationId;
    });
    if (!account) {
        return Reply::error(430, QStringLiteral("invalid_notification"));
    }
    call.emulator.updateAccount(account->accountId,
                                [](Account& confirmed) { confirmed.active = true; });
    // The account is read again because `account` is the copy from before active was set.
    return signInAnswer(call.emulator, *call.emulator.account(account->accountId));
}

Reply registerEmail(Call& call) {
    const QString email = text(call, "email");
    // Only the presence of an '@' is checked.
    if (!email.contains(u'@')) {
        return Reply::error(430, QStringLiteral("invalid_email"));
    }
    // An inactive account with this email is reused, so signing up again replaces its code; a new
    // account starts with no password.
    std::optional<Account> account = call.emulator.account(email);
    if (account && account->active) {
        return Reply::error(430, QStringLiteral("email_taken"));
    }
    if (!account) {
        account = call.emulator.addAccount(email, {});
    }
    // The upper bound of bounded is excluded, so the code is a six-digit number from 100000 to
    // 999999.
    const QString code = QString::number(QRandomGenerator::global()->bounded(100000, 1000000));
    call.emulator.updateAccount(account->accountId, [&](Account& pending) {
        pending.active = false;
        pending.registrationCode = code;
    });
    return Reply::ok();
}

// A code as people type it: the service reads only its digits, so "123-456" is "123456".
QString registrationCodeDigits(const QString& typed) {
    QString digits;
    for (const QChar c : typed) {
        if (c.isDigit()) {
            digits.append(c);
        }
    }
    return digits;
}

Reply prepareRegistration(Call& call) {
    const std::optional<Account> account = call.emulator.account(text(call, "registration_mail"));
    const QString code = registrationCodeDigits(text(call, "registration_code"));
    // Typed separators are dropped before comparing; the empty check keeps an account whose code
    // was cleared from matching an empty code.
    if (!account || account->active || code.isEmpty() || account->registrationCode != code) {
        return Reply::error(430, QStringLiteral("invalid_code"));
    }
    // Each successful call replaces the account's notification id, so only the latest one
    // completes the sign-up.
    const QString notificationId = newUuid();
    call.emulator.updateAccount(account->accountId,
                                [&](Account& pending) { pending.notificationId = notificationId; });
    // The one suggestion is the email's local part in lower case: an email starting "Anna.B@"
    // gives "anna.b".
    return Reply::ok({{QStringLiteral("notification_id"), notificationId},
                      {QStringLiteral("suggestions"),
                       QJsonArray{account->email.section(u'@', 0, 0).toLower()}}});
}

Reply completeRegistration(Call& call) {
    const QString notificationId = text(call, "notification_id");
    const std::optional<Account> account = accountWhere(call.emulator, [&](const Account& each) {
        // The account must still be inactive, so a notification id completes a sign-up once:
        // afterwards the account is active and no longer matches.
        return !notificationId.isEmpty() && each.notificationId == notificationId && !each.active;
    });
    if (!account) {
        return Reply::error(430, QStringLiteral("invalid_notification"));
    }
    const QString username = text(call, "zelvo_address");
    // An empty address skips the check and leaves the account with no Zelvo address.
    if (!username.isEmpty() && zelvoAddressTaken(call.emulator, username, account->accountId)) {
        return Reply::error(430, QStringLiteral("zelvo_id_taken"));
    }
    call.emulator.updateAccount(account->accountId, [&](Account& created) {
        created.active = true;
        created.password = text(call, "password");
        created.displayName = text(call, "display_name");
        created.zelvoAddress = username;
        // The code is cleared so it no longer matches in prepare/v2.
        created.registrationCode.clear();
    });
    return signInAnswer(call.emulator, *call.emulator.account(account->accountId));
}

// The older sign-up: the account waits for the link mailed to it.
Reply registerUser(Call& call) {
    const QString email = text(call, "email");
    // Any account with this email, active or not, refuses the older sign-up.
    if (call.emulator.account(email)) {
        return Reply::error(430, QStringLiteral("email_taken"));
    }
    const Account account =
        call.emulator.addAccount(email, text(call, "password"), text(call, "display_name"));
    call.emulator.updateAccount(account.accountId, [](Account& pending) {
        pending.active = false;
        // The new id is not sent back in the reply; account/confirm is the call that takes it.
        pending.notificationId = newUuid();
    });
    return Reply::ok();
}

Reply resetPassword(Call& call) {
    // Only checks that the email belongs to an account; nothing is changed.
    if (!call.emulator.account(text(call, "email"))) {
        return Reply::error(430, QStringLiteral("unknown_email"));
    }
    return Reply::ok();
}

// --- the account's own settings ---

Reply configureApn(Call& call) {
    const QString token = text(call, "apn_token");
    const QStringList tokenIds = strings(call.body().value(QStringLiteral("token_ids")));
    // Both values are replaced together; a missing token or list stores an empty one.
    call.emulator.updateAccount(call.account->accountId, [&](Account& account) {
        account.apnToken = token;
        account.apnTokenIds = tokenIds;
    });
    return Reply::ok();
}

// The changed account's contact record goes into its stream, as the service tells every client.
void announce(ServiceEmulator& emulator, const QString& accountId) {
    if (const std::optional<Account> account = emulator.account(accountId)) {
        emulator.appendEvent(accountId, contactRecord(*account));
    }
}

Reply setFlag(Call& call) {
    const QString flag = text(call, "client_flag");
    const QJsonValue value = call.body().value(QStringLiteral("bool_value"));
    // bool_value must be a JSON boolean: the string "true" gets a 400.
    if (flag.isEmpty() || !value.isBool()) {
        return Reply::error(400, QStringLiteral("bad_request"));
    }
    call.emulator.updateAccount(call.account->accountId, [&](Account& account) {
        // Removing before appending keeps the flag at most once; true moves it to the end of the
        // list, and false drops it.
        account.clientFlags.removeAll(flag);
        if (value.toBool()) {
            account.clientFlags.append(flag);
        }
    });
    announce(call.emulator, call.account->accountId);
    return Reply::ok();
}

Reply suggestZelvoAddress(Call& call) {
    const QString base = call.account->email.section(u'@', 0, 0).toLower();
    QJsonArray suggestions;
    // Three candidates from the email's local part, leaving out those held by other accounts: for
    // "Anna@…" with "anna" taken elsewhere the answer is ["anna1", "anna2"]. The list may be
    // empty.
    for (const QString& candidate :
         {base, base + QStringLiteral("1"), base + QStringLiteral("2")}) {
        if (!zelvoAddressTaken(call.emulator, candidate, call.account->accountId)) {
            suggestions.append(candidate);
        }
    }
    return Reply::ok({{QStringLiteral("suggestions"), suggestions}});
}

Reply addZelvoAddress(Call& call) {
    const QString address = text(call, "zelvo_address");
    if (address.isEmpty()) {
        return Reply::error(400, QStringLiteral("bad_request"));
    }
    if (zelvoAddressTaken(call.emulator, address, call.account->accountId)) {
        return Reply::error(430, QStringLiteral("zelvo_id_taken"));
    }
    // A new address replaces any earlier one; the answer is the record read back after the update.
    call.emulator.updateAccount(call.account->accountId,
                                [&](Account& account) { account.zelvoAddress = address; });
    announce(call.emulator, call.account->accountId);
    return Reply::ok(contactRecord(*call.emulator.account(call.account->accountId)));
}

// --- contacts ---

// The caller's own record carries its settings; anyone else's does not.
QJsonObject recordFor(const Call& call, const Account& contact) {
    return contact.accountId == call.account->accountId ? contactRecord(contact)
                                                        : publicContactRecord(contact);
}

Reply syncContact(Call& call) {
    const std::optional<Account> contact = call.emulator.account(text(call, "contact_id"));
    // Inactive accounts are still returned; only an unknown id is refused.
    if (!contact) {
        return Reply::error(430, QStringLiteral("unknown_contact"));
    }
    return Reply::ok(recordFor(call, *contact));
}

Reply syncContactList(Call& call) {
    QJsonArray contacts;
    // Ids with no account are skipped without error; the answer keeps the request's order and
    // repeats duplicates.
    for (const QString& id : strings(call.body().value(QStringLiteral("contacts")))) {
        if (const std::optional<Account> contact = call.emulator.account(id)) {
            contacts.append(recordFor(call, *contact));
        }
    }
    return Reply::ok({{QStringLiteral("contacts"), contacts}});
}

Reply searchContacts(Call& call) {
    const QString search = text(call, "search_str");
    const QStringList ignore = strings(call.body().value(QStringLiteral("ignore")));
    QJsonArray contacts;
    // Only active accounts match, by email or display name and ignoring case; an empty search
    // string matches every one. Results are public records, the caller's own included, and Zelvo
    // addresses are not searched.
    for (const Account& account : call.emulator.accounts()) {
        if (account.active && !ignore.contains(account.accountId) &&
            (account.email.contains(search, Qt::CaseInsensitive) ||
             account.displayName.contains(search, Qt::CaseInsensitive))) {
            contacts.append(publicContactRecord(account));
        }
    }
    return Reply::ok({{QStringLiteral("contacts"), contacts}});
}

}  // namespace

// A copy of every account, taken under the lock, so callers can iterate it without holding the
// lock.
QList<Account> ServiceEmulator::accounts() const {
    std::lock_guard lock(mutex_);
    QList<Account> list;
    for (const auto& [id, account] : accounts_) {
        list.append(account);
    }
    return list;
}

// Public routes are the sign-up steps, which run before any ticket exists; the others are Session
// routes, whose handlers read call.account.
void installAccountLifecycleRoutes(ServiceEmulator& emulator) {
    emulator.route(QStringLiteral("account/logout"), Access::Session, logout);
    emulator.route(QStringLiteral("account/confirm"), Access::Public, confirm);
    emulator.route(QStringLiteral("account/register/v2"), Access::Public, registerEmail);
    emulator.route(QStringLiteral("account/prepare/v2"), Access::Public, prepareRegistration);
    emulator.route(QStringLiteral("account/confirm/v2"), Access::Public, completeRegistration);
    emulator.route(QStringLiteral("account/register"), Access::Public, registerUser);
    emulator.route(QStringLiteral("account/reset_password"), Access::Public, resetPassword);
    emulator.route(QStringLiteral("account/configure_apn"), Access::Session, configureApn);
    emulator.route(QStringLiteral("account/set_flag"), Access::Session, setFlag);
    emulator.route(QStringLiteral("zelvo_address/suggest"), Access::Session, suggestZelvoAddress);
    emulator.route(QStringLiteral("zelvo_address/add"), Access::Session, addZelvoAddress);
    emulator.route(QStringLiteral("contact/sync"), Access::Session, syncContact);
    emulator.route(QStringLiteral("contact/sync/list"), Access::Session, syncContactList);
    emulator.route(QStringLiteral("contact/sync/all"), Access::Session, searchContacts);
}

}  // namespace zvemu
