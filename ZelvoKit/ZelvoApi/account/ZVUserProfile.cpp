/*
 * Holds the signed-in account's profile (email interval, privacy and newsletter switches, display
 * name, connected email, aliases, client flags and address), mirrored in the session's settings.
 * The constructor loads each value from those settings. updateSettings goes the other way, taking
 * a contact record from the service and, field by field, changing the member inside
 * changeValueForKey and writing the setting back. The setters change member and setting, then send
 * an account/configure or account/set_flag request through the session. The session is held
 * weakly, and request handlers reach the profile again through it.
 */
#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserCredentials.h"
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/ZelvoApi/api/ZVApiRequest.h"
#include "ZelvoKit/ZelvoApi/session/ZVApiSession.h"
#include "ZelvoKit/support/base/ZVJsonParser.h"
#include "ZelvoKit/support/text/ZVEmailInterval.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/UserDefaults.h"

#include <QtCore/QJsonArray>

#include <algorithm>

namespace {

using namespace Qt::Literals::StringLiterals;

// Keeps only string elements, in order; any other element is dropped silently.
QStringList stringsOf(const QJsonArray& array) {
    QStringList strings;
    for (const QJsonValue value : array) {
        if (value.isString()) {
            strings.append(value.toString());
        }
    }
    return strings;
}

// Sorted so the stored and sent lists have a fixed order, which a QSet's iteration does not give.
QStringList sortedFlags(const QSet<QString>& flags) {
    QStringList list(flags.cbegin(), flags.cend());
    list.sort();
    return list;
}

// An array of the record, or undefined when absent or not an array.
QJsonValue arrayAt(ZVJsonParser& record, QStringView path) {
    // Undefined rather than an empty array, so callers tell a missing key from an empty list with
    // isArray().
    return record.extractObject(path, ZVJsonParser::JsonClass::Array,
                                QJsonValue(QJsonValue::Undefined));
}

}  // namespace

ZVUserProfile::ZVUserProfile(const std::shared_ptr<ZVApiSession>& session)
    : session_(session), contactId_(session->credentials()->uuid()) {
    accountEmailSetting_ = static_cast<int>(session->integerForKey(AccountEmailSettingSetting));
    isFullPrivacy_ = session->boolForKey(IsFullPrivacySetting);
    isNewsletterDisabled_ = session->boolForKey(IsNewsletterDisabledSetting);
    localContactName_ = session->stringForKey(LocalContactNameSetting);
    connectedEmail_ = session->stringForKey(ConnectedEmailSetting);
    // Flags and aliases are optionals: they stay unset when the setting is missing, and
    // asDictionary then leaves their keys out.
    if (const auto flags = session->arrayForKey(ClientFlagsSetting)) {
        const QStringList names = stringsOf(*flags);
        clientFlags_ = QSet<QString>(names.cbegin(), names.cend());
    }
    if (const auto aliases = session->arrayForKey(AliasesSetting)) {
        aliases_ = stringsOf(*aliases);
    }
    zelvoId_ = session->stringForKey(ZelvoIdSetting);
}

// --- the account's contact record ---

void ZVUserProfile::updateSettings(ZVJsonParser& record) {
    // Without a session nothing is applied, not even to the members.
    const auto session = session_.lock();
    if (!session) {
        return;
    }
    const QJsonValue aliases = arrayAt(record, u"alias_account_ids");
    if (aliases.isArray()) {
        changeValueForKey(AliasesKey, [&] { aliases_ = stringsOf(aliases.toArray()); });
        session->setArray(QJsonArray::fromStringList(*aliases_), AliasesSetting);
    }
    // A missing word yields the default 0; the value is applied only when it differs from
    // ZVEmailInterval::Unset.
    const int interval = record.extractEnum(u"mk_email_interval", ZVEmailInterval::table(), 0);
    if (interval != ZVEmailInterval::Unset) {
        changeValueForKey(AccountEmailSettingKey, [&] { accountEmailSetting_ = interval; });
        session->setInteger(interval, AccountEmailSettingSetting);
    }
    const QJsonValue flags = arrayAt(record, u"client_flags");
    if (flags.isArray()) {
        const QStringList names = stringsOf(flags.toArray());
        changeValueForKey(ClientFlagsKey,
                          [&] { clientFlags_ = QSet<QString>(names.cbegin(), names.cend()); });
        // saveClientFlags writes the sorted list, so the stored setting does not depend on set
        // order.
        saveClientFlags();
    }
    // The current value is the default, so an absent field compares equal and changes nothing.
    const bool fullPrivacy = record.extractBool(u"is_full_privacy", isFullPrivacy_);
    if (fullPrivacy != isFullPrivacy_) {
        changeValueForKey(IsFullPrivacyKey, [&] { isFullPrivacy_ = fullPrivacy; });
        session->setBool(fullPrivacy, IsFullPrivacySetting);
    }
    const bool newsletterDisabled =
        record.extractBool(u"is_newsletter_disabled", isNewsletterDisabled_);
    if (newsletterDisabled != isNewsletterDisabled_) {
        changeValueForKey(IsNewsletterDisabledKey,
                          [&] { isNewsletterDisabled_ = newsletterDisabled; });
        session->setBool(newsletterDisabled, IsNewsletterDisabledSetting);
    }
    const QString zelvoId = record.extractString(u"zelvo_address", zelvoId_);
    // A null member always takes this branch; with the field absent, the default is that same
    // null, which is then written again.
    if (zelvoId_.isNull() || zelvoId != zelvoId_) {
        changeValueForKey(ZelvoIdKey, [&] { zelvoId_ = zelvoId; });
        session->setString(zelvoId_, ZelvoIdSetting);
    }
    // Unlike the fields above, an absent display_name defaults to the empty string and replaces
    // the local name.
    const QString displayName = record.extractString(u"display_name", u""_s);
    if (localContactName_.isNull() || displayName != localContactName_) {
        changeValueForKey(LocalContactNameKey, [&] { localContactName_ = displayName; });
        session->setString(localContactName_, LocalContactNameSetting);
    }
    const QString connectedEmail = record.extractString(u"connected_email", QString());
    // An absent connected_email leaves the stored one in place; an empty string still replaces it.
    if (!connectedEmail.isNull()) {
        changeValueForKey(ConnectedEmailKey, [&] { connectedEmail_ = connectedEmail; });
        session->setString(connectedEmail_, ConnectedEmailSetting);
    }
}

// Interval and display name are always present, as empty strings when unset; flags, aliases and
// address appear only when known.
QJsonObject ZVUserProfile::asDictionary() const {
    const auto session = session_.lock();
    const QString interval = ZVEmailInterval::wordOf(accountEmailSetting_);
    QJsonObject dictionary{
        {u"account_id"_s, contactId_},
        {u"email"_s, session ? session->credentials()->email() : QString()},
        {u"mk_email_interval"_s, interval.isNull() ? u""_s : interval},
        {u"display_name"_s, localContactName_.isNull() ? u""_s : localContactName_},
    };
    if (clientFlags_) {
        dictionary.insert(u"client_flags"_s,
                          QJsonArray::fromStringList(sortedFlags(*clientFlags_)));
    }
    if (aliases_) {
        dictionary.insert(u"alias_account_ids"_s, QJsonArray::fromStringList(*aliases_));
    }
    if (!zelvoId_.isNull()) {
        dictionary.insert(u"zelvo_address"_s, zelvoId_);
    }
    return dictionary;
}

void ZVUserProfile::notifyContactsChanged(const QSet<QString>& contactIds) {
    // An unset alias list matches nothing.
    if (!aliases_) {
        return;
    }
    // A change to any contact that is one of the aliases is announced as a change of the aliases,
    // with no new value set.
    const bool anyAlias = std::ranges::any_of(
        *aliases_, [&](const QString& alias) { return contactIds.contains(alias); });
    if (anyAlias) {
        changeValueForKey(AliasesKey);
    }
}

// --- settings sent to the service ---

void ZVUserProfile::send(const std::shared_ptr<ZVApiRequest>& request) {
    if (const auto session = session_.lock()) {
        session->sendRequest(request);
    }
}

void ZVUserProfile::sendConfiguration(const QJsonObject& arguments) {
    send(std::make_shared<ZVApiRequest>(u"account/configure"_s, arguments));
}

void ZVUserProfile::setAccountEmailSetting(int interval) {
    const auto session = session_.lock();
    // Nothing is stored or sent when the value is unchanged or the session is gone.
    if (interval == accountEmailSetting_ || !session) {
        return;
    }
    accountEmailSetting_ = interval;
    session->setInteger(interval, AccountEmailSettingSetting);
    const QString word = ZVEmailInterval::wordOf(interval);
    // Unset, or an interval with no word, is kept locally but not sent.
    if (interval != ZVEmailInterval::Unset && !word.isNull()) {
        sendConfiguration({{u"email_interval"_s, word}});
    }
}

void ZVUserProfile::setIsFullPrivacy(bool fullPrivacy) {
    const auto session = session_.lock();
    if (fullPrivacy == isFullPrivacy_ || !session) {
        return;
    }
    // The local value and setting change before the request is sent, and are not reverted if it
    // fails.
    changeValueForKey(IsFullPrivacyKey, [&] { isFullPrivacy_ = fullPrivacy; });
    session->setBool(fullPrivacy, IsFullPrivacySetting);
    sendConfiguration({{u"is_full_privacy"_s, fullPrivacy}});
}

void ZVUserProfile::setIsNewsletterDisabled(bool disabled) {
    const auto session = session_.lock();
    if (disabled == isNewsletterDisabled_ || !session) {
        return;
    }
    changeValueForKey(IsNewsletterDisabledKey, [&] { isNewsletterDisabled_ = disabled; });
    session->setBool(disabled, IsNewsletterDisabledSetting);
    sendConfiguration({{u"is_newsletter_disabled"_s, disabled}});
}

bool ZVUserProfile::isClientFlagSet(const QString& flag) const {
    return clientFlags_ && clientFlags_->contains(flag);
}

void ZVUserProfile::setClientFlag(const QString& flag, bool value) {
    // An unset flag set counts as false, so clearing a flag that was never set does nothing.
    if (isClientFlagSet(flag) == value) {
        return;
    }
    changeValueForKey(ClientFlagsKey, [&] {
        // The first flag set creates the set, so from then on clientFlags_ is known and saved.
        if (!clientFlags_) {
            clientFlags_.emplace();
        }
        if (value) {
            clientFlags_->insert(flag);
        } else {
            clientFlags_->remove(flag);
        }
    });
    saveClientFlags();
    // Only the one flag is sent, not the whole set.
    send(std::make_shared<ZVApiRequest>(
        u"account/set_flag"_s, QJsonObject{{u"client_flag"_s, flag}, {u"bool_value"_s, value}}));
}

void ZVUserProfile::saveClientFlags() {
    if (const auto session = session_.lock()) {
        // An unset flag set is stored as an empty array.
        session->setArray(
            QJsonArray::fromStringList(sortedFlags(clientFlags_.value_or(QSet<QString>()))),
            ClientFlagsSetting);
    }
}

// --- the account's addresses ---

QString ZVUserProfile::mainIdentifier() const {
    // Order of preference: connected email, then the address on the API host, then the login
    // email; empty strings are skipped.
    if (!connectedEmail_.isEmpty()) {
        return connectedEmail_;
    }
    if (!zelvoId_.isEmpty()) {
        return platform::format(u"%@@%@", zelvoId_, ZVApi::api().baseURL().host());
    }
    const auto session = session_.lock();
    return session ? session->credentials()->email() : QString();
}

bool ZVUserProfile::shouldClaimZelvoId() const {
    if (!zelvoId_.isEmpty()) {
        return false;
    }
    const double postponed =
        platform::UserDefaults::standard()->doubleForKey(ZelvoIdClaimPostponedKey);
    // The claim is due once more than kZelvoIdClaimPostponement has passed since the stored
    // postponement time.
    return platform::Scheduler::main().now() - postponed > kZelvoIdClaimPostponement;
}

void ZVUserProfile::postponeZelvoIdClaim() {
    // Seconds with their fraction: a single-precision value would be off by minutes.
    const auto defaults = platform::UserDefaults::standard();
    defaults->setDouble(platform::Scheduler::main().now(), ZelvoIdClaimPostponedKey);
    defaults->synchronize();
}

std::optional<QStringList> ZVUserProfile::suggestedZelvoIds() {
    // Suggestions already received are returned without a new request.
    if (suggestedZelvoIds_) {
        return suggestedZelvoIds_;
    }
    const auto session = session_.lock();
    if (!session) {
        return std::nullopt;
    }
    // Screens ask on every redraw: one question at a time.
    const auto running = suggestionRequest_.lock();
    const auto& pending = ZVApi::api().pendingRequests();
    // Only a request still in the API's pending list blocks a new one; a finished one has left the
    // list or its weak pointer has expired.
    if (running && std::ranges::find(pending, running) != pending.end()) {
        return std::nullopt;
    }
    // The caller gets nullopt while asking; the list arrives later through changeValueForKey on
    // SuggestedZelvoIdsKey, and the next call returns it.
    auto request = std::make_shared<ZVApiRequest>(
        u"zelvo_address/suggest"_s,
        QJsonObject{{u"ignore_list"_s, QJsonArray()}, {u"test_list"_s, QJsonArray()}});
    const std::weak_ptr<ZVApiSession> weak = session;
    // The handler holds the session weakly and reaches the profile through it, so the request
    // keeps neither alive.
    request->setHandler([weak](ZVJsonParser& answer) -> ZVErrorPtr {
        const QJsonValue suggestions =
            answer.extractObject(u"suggestions", ZVJsonParser::JsonClass::Array);
        const auto owner = weak.lock();
        if (suggestions.isArray() && owner) {
            const std::shared_ptr<ZVUserProfile> profile = owner->profile();
            profile->changeValueForKey(SuggestedZelvoIdsKey, [&] {
                profile->suggestedZelvoIds_ = stringsOf(suggestions.toArray());
            });
        }
        // The parser's error is returned whether or not suggestions were found.
        return answer.error();
    });
    suggestionRequest_ = request;
    session->sendRequest(request);
    return std::nullopt;
}

void ZVUserProfile::claimZelvoId(const QString& zelvoId, std::function<void()> onSuccess,
                                 ErrorBlock onError) {
    const auto session = session_.lock();
    if (!session) {
        return;
    }
    auto request = std::make_shared<ZVApiRequest>(u"zelvo_address/add"_s,
                                                  QJsonObject{{u"zelvo_address"_s, zelvoId}});
    const std::weak_ptr<ZVApiSession> weak = session;
    request->setHandler([weak](ZVJsonParser& answer) -> ZVErrorPtr {
        const auto owner = weak.lock();
        // The answer goes to the session's handleContact; with the session gone it ends with no
        // error.
        return owner ? owner->handleContact(answer) : nullptr;
    });
    // The address is stored only after success; onSuccess runs even when the session has gone
    // meanwhile.
    request->setSuccessHandler([weak, zelvoId, onSuccess = std::move(onSuccess)] {
        if (const auto owner = weak.lock()) {
            const std::shared_ptr<ZVUserProfile> profile = owner->profile();
            profile->changeValueForKey(ZelvoIdKey, [&] { profile->zelvoId_ = zelvoId; });
            owner->setString(zelvoId, ZelvoIdSetting);
        }
        if (onSuccess) {
            onSuccess();
        }
    });
    request->setErrorHandler(std::move(onError));
    session->sendRequest(request);
}

// --- diagnostics ---

const QSet<QString>& ZVUserProfile::diagnosticAccountIds() {
    // A fixed set of account ids whose answers are logged request by request.
    static const QSet<QString> ids{QStringLiteral("5e1f0c1d-9a0b-4d6e-8f3a-d1a6d1a6d1a6")};
    return ids;
}

bool ZVUserProfile::debugLogging() const {
    // Asked for every record of a sync: a look-up, not a walk over the set's buckets.
    return diagnosticAccountIds().contains(contactId_);
}
