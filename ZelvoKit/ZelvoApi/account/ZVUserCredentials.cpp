/*
 * Keeps one account's email, uuid, cookie and ticket, and stores the last three as a compact JSON
 * record in a generic-password keychain item whose account is the email. withUserEmail builds the
 * object and reads the keychain at once. savedSingleAccount starts from the email kept in the user
 * defaults and takes the uuid from the defaults when the record has none. save writes only when
 * all four fields are present, updating the existing item when adding reports a duplicate, then
 * puts uuid and email in the defaults. erase deletes the item, removes those defaults and empties
 * every field.
 */
#include "ZelvoKit/ZelvoApi/account/ZVUserCredentials.h"

#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/security/Keychain.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QJsonParseError>

namespace {

using namespace Qt::Literals::StringLiterals;

// Field names inside the keychain record; readKeychain and save share them, so a record written
// under one name is not found under another.
const QString kCookieKey = u"cookie"_s;
const QString kTicketKey = u"ticket"_s;
const QString kUuidKey = u"uuid"_s;

// Matches the item by class and account alone, so one query serves reading, updating and deleting.
platform::KeychainQuery queryForAccount(const QString& email) {
    platform::KeychainQuery query;
    query.itemClass = platform::KeychainItemClass::GenericPassword;
    query.account = email;
    return query;
}

long statusNumber(platform::KeychainStatus status) {
    return static_cast<long>(status);
}

// A string field of the record; null when absent or of another kind.
QString stringField(const QJsonObject& object, const QString& key) {
    const QJsonValue value = object.value(key);
    return value.isString() ? value.toString() : QString();
}

}  // namespace

// When the item is missing or unreadable, readKeychain sets nothing and the object is still
// returned.
std::shared_ptr<ZVUserCredentials> ZVUserCredentials::withUserEmail(const QString& email) {
    auto credentials = std::make_shared<ZVUserCredentials>(email);
    credentials->readKeychain();
    return credentials;
}

std::shared_ptr<ZVUserCredentials> ZVUserCredentials::savedSingleAccount() {
    const auto defaults = platform::UserDefaults::standard();
    const QString email = defaults->stringForKey(LocalUserEmailKey);
    // With no saved email the result is a default-constructed object, and the keychain is not
    // read.
    if (email.isNull()) {
        return std::make_shared<ZVUserCredentials>();
    }
    auto credentials = withUserEmail(email);
    // A record without a uuid takes the one save also writes to the defaults.
    if (credentials->uuid_.isNull()) {
        credentials->uuid_ = defaults->stringForKey(LocalUserUUIDKey);
    }
    if (!credentials->valid()) {
        // Only the lengths of ticket and cookie are logged, never their text.
        ZVLogError(u"ZVUserCredentials: init (%@) invalid. ticket = %ld, cookie = %ld",
                   credentials->uuid_, static_cast<long>(credentials->ticket_.size()),
                   static_cast<long>(credentials->cookie_.size()));
    }
    return credentials;
}

void ZVUserCredentials::readKeychain() {
    const platform::KeychainCopyResult found =
        platform::Keychain::shared().copyMatching(queryForAccount(email_));
    // Any status other than success, including an absent item, leaves every field as it was.
    if (found.status != platform::KeychainStatus::Success) {
        ZVLogError(u"SecItemCopyMatching returned %ld", statusNumber(found.status));
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(found.item.data, &parseError);
    // Text that does not parse and JSON that is not an object are both rejected without touching
    // any field.
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        // The parser's own text: it names the offset, never the data.
        ZVLogError(u"ZVUserCredentials::InitWithUser: %@",
                   parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                : u"not an object"_s);
        return;
    }
    const QJsonObject record = document.object();
    // A key that is missing or not a string reads as a null QString, which valid() treats as
    // absent.
    cookie_ = stringField(record, kCookieKey);
    ticket_ = stringField(record, kTicketKey);
    uuid_ = stringField(record, kUuidKey);
}

bool ZVUserCredentials::valid() const {
    // isNull, not isEmpty: a present but empty string still counts as set.
    return !email_.isNull() && !uuid_.isNull() && !cookie_.isNull() && !ticket_.isNull();
}

void ZVUserCredentials::save() {
    // Incomplete credentials write nothing, neither to the keychain nor to the defaults.
    if (!valid()) {
        return;
    }
    const QByteArray data =
        QJsonDocument(QJsonObject{{kCookieKey, cookie_}, {kTicketKey, ticket_}, {kUuidKey, uuid_}})
            .toJson(QJsonDocument::Compact);
    platform::KeychainItem item;
    item.itemClass = platform::KeychainItemClass::GenericPassword;
    item.account = email_;
    item.accessibility = platform::KeychainAccessibility::AfterFirstUnlock;
    item.data = data;
    platform::Keychain& keychain = platform::Keychain::shared();
    // Add first; when an item for this account already exists, its data is replaced through the
    // same account query.
    platform::KeychainStatus status = keychain.addItem(item);
    if (status == platform::KeychainStatus::DuplicateItem) {
        status = keychain.updateItems(queryForAccount(email_), data);
    }
    // A keychain failure is only logged; the defaults below are written anyway.
    if (status != platform::KeychainStatus::Success) {
        ZVLogError(u"SecItemAdd returned %ld", statusNumber(status));
    }
    const auto defaults = platform::UserDefaults::standard();
    defaults->setString(uuid_, LocalUserUUIDKey);
    defaults->setString(email_, LocalUserEmailKey);
    defaults->synchronize();
}

void ZVUserCredentials::erase() {
    if (email_.isNull()) {
        return;
    }
    const platform::KeychainStatus status =
        platform::Keychain::shared().deleteItems(queryForAccount(email_));
    // A failed delete is only logged; the defaults and fields are still cleared.
    if (status != platform::KeychainStatus::Success) {
        ZVLogError(u"SecItemDelete returned %ld", statusNumber(status));
    }
    const auto defaults = platform::UserDefaults::standard();
    defaults->removeObjectForKey(LocalUserUUIDKey);
    defaults->removeObjectForKey(LocalUserEmailKey);
    email_ = QString();
    uuid_ = QString();
    cookie_ = QString();
    ticket_ = QString();
    defaults->synchronize();
}

QString ZVUserCredentials::description() const {
    return platform::format(u"ZVUserCredentials: %@ (%@)", email_, uuid_);
}
