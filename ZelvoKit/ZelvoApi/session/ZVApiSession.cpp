/*
 * Holds one account's session: per-account settings stored in the standard user defaults under
 * "<e-mail>.<name>", requests stamped with the session before ZVApi gets them, and the
 * event-stream horizon, which is saved and published. The record and life-cycle hooks here do
 * little or nothing, so a subclass can override them. ZVApi builds sessions through factory(),
 * which runs the constructor and then initWithProfiles(). endSession() runs only once. It removes
 * the session from ZVApi and either erases the account or, for a resync, logs in again with the
 * saved profile.
 */
#include "ZelvoKit/ZelvoApi/session/ZVApiSession.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserCredentials.h"
#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/ZelvoApi/api/ZVApiRequest.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "platform/foundation/FileRemoval.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonParseError>
#include <QtCore/QRegularExpression>

#include <algorithm>

namespace {

using namespace Qt::Literals::StringLiterals;

// The setting is stored as "<e-mail>.EventHorizon", and the observable key is "eventHorizon".
const QString kEventHorizonSetting = u"EventHorizon"_s;
const QString kEventHorizonKey = u"eventHorizon"_s;
const QString kOrderSetting = u"order"_s;

}  // namespace

std::shared_ptr<ZVApiSession> ZVApiSession::create(
    const std::shared_ptr<ZVUserCredentials>& credentials, ZVJsonParser* profiles) {
    // The base factory runs make_shared and then initWithProfiles(), so a session made here always
    // has a profile.
    return factory<ZVApiSession>()(credentials, profiles);
}

ZVApiSession::ZVApiSession(std::shared_ptr<ZVUserCredentials> credentials)
    : credentials_(std::move(credentials)) {
    // sessionKey() needs credentials_, which the member initialiser has already set.
    eventHorizon_ = integerForKey(kEventHorizonSetting);
}

ZVApiSession::~ZVApiSession() {
    // Cancelling the timer stops a pending contact pass from running after the session is gone.
    contactSyncTimer_.cancel();
}

void ZVApiSession::initWithProfiles(ZVJsonParser* profiles) {
    // This step cannot be in the constructor, because shared_from_this() does not work until a
    // shared_ptr owns the object.
    profile_ = std::make_shared<ZVUserProfile>(shared_from_this());
    handleProfiles(profiles);
}

void ZVApiSession::handleProfiles(ZVJsonParser* profiles) {
    if (!profiles) {
        return;
    }
    // Reads profiles[0], profiles[1] and so on until one is not an object. A gap or a non-object
    // entry therefore ends the loop.
    for (qint64 index = 0;; ++index) {
        const QJsonValue profile = profiles->extractObject(
            platform::format(u"profiles[%ld]", index), ZVJsonParser::JsonClass::Dictionary,
            QJsonValue(QJsonValue::Undefined));
        if (!profile.isObject()) {
            break;
        }
        ZVJsonParser record(profile);
        handleContact(record);
    }
}

QString ZVApiSession::sessionId() const {
    // Before initWithProfiles() the profile is null, so the credentials' uuid serves as the id.
    return profile_ ? profile_->contactId() : credentials_->uuid();
}

bool ZVApiSession::isAccountId(const QString& id) {
    // The pattern is compiled once. It is anchored and matches a hyphenated 8-4-4-4-12 hex UUID in
    // either case.
    static const QRegularExpression pattern(
        u"^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"_s);
    return pattern.match(id).hasMatch();
}

int ZVApiSession::compare(const ZVApiSession& other) const {
    const std::int64_t mine = integerForKey(kOrderSetting);
    const std::int64_t theirs = other.integerForKey(kOrderSetting);
    // When neither account is placed, the order is the display names' QString comparison.
    // Otherwise placed accounts come first, e.g. mine 3 and theirs 5 gives -1, and mine 0 and
    // theirs 5 gives 1.
    if (mine == 0 && theirs == 0) {
        const QString name = profile_ ? profile_->localContactName() : QString();
        const QString otherName = other.profile_ ? other.profile_->localContactName() : QString();
        return name.compare(otherName);
    }
    if (mine == 0) {
        return 1;
    }
    if (theirs == 0) {
        return -1;
    }
    return mine > theirs ? 1 : -1;
}

QString ZVApiSession::sessionKey(const QString& name) const {
    // For example, name "order" becomes "<e-mail>.order".
    return platform::format(u"%@.%@", credentials_->email(), name);
}

std::int64_t ZVApiSession::integerForKey(const QString& name) const {
    return platform::UserDefaults::standard()->integerForKey(sessionKey(name));
}

void ZVApiSession::setInteger(std::int64_t value, const QString& name) {
    platform::UserDefaults::standard()->setInteger(value, sessionKey(name));
}

QString ZVApiSession::stringForKey(const QString& name) const {
    return platform::UserDefaults::standard()->stringForKey(sessionKey(name));
}

void ZVApiSession::setString(const QString& value, const QString& name) {
    platform::UserDefaults::standard()->setString(value, sessionKey(name));
}

bool ZVApiSession::boolForKey(const QString& name) const {
    // Any positive integer reads as true, and zero or a negative one as false.
    return integerForKey(name) > 0;
}

void ZVApiSession::setBool(bool value, const QString& name) {
    setInteger(value ? 1 : 0, name);
}

std::optional<QJsonArray> ZVApiSession::arrayForKey(const QString& name) const {
    const QString text = stringForKey(name);
    // A missing setting, text that is not JSON, and JSON that is not an array all give nullopt.
    if (text.isNull()) {
        return std::nullopt;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isArray()) {
        return std::nullopt;
    }
    return document.array();
}

void ZVApiSession::setArray(const std::optional<QJsonArray>& value, const QString& name) {
    // Nullopt writes a null string, which removes the setting.
    setString(
        value ? QString::fromUtf8(QJsonDocument(*value).toJson(QJsonDocument::Compact)) : QString(),
        name);
}

void ZVApiSession::eraseSettings() {
    const auto defaults = platform::UserDefaults::standard();
    const QString prefix = credentials_->email() + u'.';
    // Iterates a copy of the defaults, so removing keys inside the loop does not disturb the
    // iteration.
    const QVariantMap values = defaults->dictionaryRepresentation();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // A name holds no full stop: "<e-mail>.x.<name>" is another account's, whose e-mail
        // begins with this one's.
        const QStringView name = QStringView(it.key()).mid(prefix.size());
        if (it.key().startsWith(prefix) && !name.isEmpty() && !name.contains(u'.')) {
            defaults->removeObjectForKey(it.key());
        }
    }
}

void ZVApiSession::sendRequest(const std::shared_ptr<ZVApiRequest>& request) {
    // The session is attached before ZVApi gets the request, so its answer is applied to this
    // account.
    request->setSession(shared_from_this());
    ZVApi::api().sendRequest(request);
}

void ZVApiSession::queueRequest(const std::shared_ptr<ZVApiRequest>& request, const QString& name) {
    request->setSession(shared_from_this());
    // Accounts share conversations and people, whose ids name their commits: a newer request
    // replaces only this account's own, never another's still waiting to go.
    ZVApi::api().queueRequest(request, sessionId() + u'/' + name);
}

std::shared_ptr<ZVApiRequest> ZVApiSession::getPollRequestWait(bool wait) {
    return getPollRequestFrom(eventHorizon_, wait);
}

std::shared_ptr<ZVApiRequest> ZVApiSession::getPollRequestFrom(std::int64_t eventHorizon,
                                                               bool wait) {
    // The body is {"event_horizon": n, "wait": bool}.
    auto request = std::make_shared<ZVApiRequest>(
        u"account/poll"_s,
        QJsonObject{{u"event_horizon"_s, static_cast<qint64>(eventHorizon)}, {u"wait"_s, wait}});
    request->setSession(shared_from_this());
    return request;
}

void ZVApiSession::setEventHorizon(std::int64_t eventHorizon) {
    // Observers see the change announced around both the stored value and the saved setting.
    willChangeValueForKey(kEventHorizonKey);
    const std::int64_t old = eventHorizon_;
    eventHorizon_ = eventHorizon;
    setInteger(eventHorizon, kEventHorizonSetting);
    didChangeValueForKey(kEventHorizonKey);
    // Only a change from negative to positive fires. -1 to 10 fires, while 0 to 10 does not.
    if (eventHorizon >= 1 && old < 0) {
        initialSyncCompleted();
    }
}

ZVErrorPtr ZVApiSession::handleContact(ZVJsonParser& record) {
    const QString accountId = record.extractString(u"account_id");
    // A record without account_id is skipped and reports no error.
    if (accountId.isNull()) {
        return nullptr;
    }
    if (profile_ && profile_->isSelf(accountId)) {
        profile_->updateSettings(record);
    }
    // Created lazily. endTransaction() reports it and resets it, and a contact handled here stops
    // waiting for its sync.
    if (!changedContacts_) {
        changedContacts_.emplace();
    }
    changedContacts_->insert(accountId);
    if (contactsNeedingSync_) {
        contactsNeedingSync_->remove(accountId);
    }
    return nullptr;
}

ZVErrorPtr ZVApiSession::handleConversation(ZVJsonParser& record) {
    return handleConversation(record, false);
}

// The base hooks ignore the record and report no error.
ZVErrorPtr ZVApiSession::handleConversation(ZVJsonParser&, bool) {
    return nullptr;
}

ZVErrorPtr ZVApiSession::handleMessage(ZVJsonParser&) {
    return nullptr;
}

ZVErrorPtr ZVApiSession::handleActivity(ZVJsonParser&) {
    return nullptr;
}

ZVErrorPtr ZVApiSession::handleHook(ZVJsonParser&) {
    return nullptr;
}

ZVErrorPtr ZVApiSession::handleTeam(ZVJsonParser&) {
    return nullptr;
}

ZVErrorPtr ZVApiSession::handleFile(ZVJsonParser&) {
    return nullptr;
}

ZVErrorPtr ZVApiSession::handlePreview(ZVJsonParser&) {
    return nullptr;
}

ZVErrorPtr ZVApiSession::handleLock(ZVJsonParser&) {
    return nullptr;
}

ZVErrorPtr ZVApiSession::handleLabel(ZVJsonParser&) {
    return nullptr;
}

ZVErrorPtr ZVApiSession::handleOrganisation(ZVJsonParser&) {
    return nullptr;
}

ZVErrorPtr ZVApiSession::handleOrgMember(ZVJsonParser&) {
    return nullptr;
}

void ZVApiSession::startTransaction() {
    // An empty, not absent, message makes appendDebugInfo() collect lines instead of logging them.
    debugMessage_ = QString(u""_s);
}

void ZVApiSession::endTransaction() {
    if (changedContacts_) {
        // The copy keeps the argument apart from changedContacts_, which is reset right after.
        const QSet<QString> changed = *changedContacts_;
        notifyContactsChanged(changed);
    }
    changedContacts_.reset();
    // Closing the message first means lines appended from here on are logged at once. A
    // transaction that collected nothing logs nothing.
    const std::optional<QString> message = std::exchange(debugMessage_, std::nullopt);
    if (message && !message->isEmpty()) {
        ZVLogError(u"%@", *message);
    }
}

void ZVApiSession::connectionEstablished() {}

void ZVApiSession::initialSyncCompleted() {}

void ZVApiSession::resumeAfterBackground() {
    // A contact pass cancelled when the background time ran out ran no block to go on with.
    startContactSync();
}

void ZVApiSession::handleUnansweredRequest(const QString&, std::int64_t) {}

bool ZVApiSession::hasBackgroundTasks() {
    return false;
}

void ZVApiSession::saveContext() {
    // Here saving only flushes the user defaults.
    platform::UserDefaults::standard()->synchronize();
}

void ZVApiSession::eraseLocalData() {
    const QString id = sessionId();
    // The id came from the service: only an account id may name a folder to delete.
    if (!isAccountId(id)) {
        ZVLogError(u"ZVApiSession::EraseLocalData: %@", u"not an account id"_s);
        return;
    }
    const QString caches = platform::Paths::cachesDirectory();
    // Without a caches directory there is nothing to remove.
    if (caches.isEmpty()) {
        return;
    }
    // Out of the way at once, so that a new store of the account can be made there; its files,
    // gigabytes perhaps, are deleted on a worker.
    const QString folder = QDir(caches).filePath(id);
    if (!platform::removeFolderSoon(folder)) {
        ZVLogError(u"ZVApiSession::EraseLocalData: %@", platform::format(u"cannot remove %@", folder));
    }
}

void ZVApiSession::endSession(EndReason reason) {
    // A second answer asking for a resync, or a second rejected ticket, finds the session gone:
    // acting again would wipe the data of the session that replaced it.
    if (ended_) {
        return;
    }
    // Set before any other step, so a call made while the session ends returns at once.
    ended_ = true;
    const std::shared_ptr<ZVApiSession> self = shared_from_this();
    ZVApi& api = ZVApi::api();
    ZVLogError(u"ZVApiSession::EndSession(%ld)", static_cast<long>(reason));
    // The profile and active state are taken before removeSession(), which makes them unavailable
    // for the later login.
    const QJsonObject savedProfile = profile_ ? profile_->asDictionary() : QJsonObject();
    const bool wasActive = api.activeSession() == self;

    if (reason == EndReason::Logout) {
        // The logout request is sent while the session still has its profile and credentials.
        auto logout = std::make_shared<ZVApiRequest>(u"account/logout"_s);
        logout->setTag(ZVApiRequest::TagLogout);
        sendRequest(logout);
    }
    // Pending contact work is dropped so that no contact pass runs for the ended session.
    contactsNeedingSync_.reset();
    contactSyncTimer_.cancel();
    // The second argument is true only for a resync.
    api.removeSession(self, reason == EndReason::Resync);

    if (reason == EndReason::Resync) {
        // The stream position goes with the store, and on disk first: a process ending once the
        // store is gone, or once its empty successor is made, starts again from the beginning.
        // The old store keeps its own position should the process end before it goes.
        setInteger(0, kEventHorizonSetting);
        platform::UserDefaults::standard()->synchronize();
        eraseLocalData();
        // The saved profile is wrapped as a one-entry "profiles" array, the shape handleProfiles()
        // reads.
        ZVJsonParser profiles(QJsonObject{{u"profiles"_s, QJsonArray{savedProfile}}});
        api.loginWithCredentials(credentials_, &profiles,
                                 wasActive ? ZVApi::Placement::ResyncOfActiveAccount
                                           : ZVApi::Placement::ResyncOfOtherAccount);
        return;
    }
    // When this was the last session, ZVApi logs out entirely. Otherwise only this account's
    // settings are erased.
    if (api.sessions().isEmpty()) {
        api.logout();
    } else {
        eraseSettings();
    }
    credentials_->erase();
    eraseLocalData();
}

bool ZVApiSession::debugLoggingEnabled() const {
    return profile_ && profile_->debugLogging();
}

void ZVApiSession::appendDebugInfo(const QString& text) {
    // Outside a transaction the line is logged at once. Inside one, lines are joined with single
    // spaces, so "a" then "b" gives "a b".
    if (!debugMessage_) {
        ZVLogError(u"%@", text);
        return;
    }
    if (!debugMessage_->isEmpty()) {
        debugMessage_->append(u' ');
    }
    debugMessage_->append(text);
}
