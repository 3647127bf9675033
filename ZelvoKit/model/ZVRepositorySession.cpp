/*
 * Keeps the account's stored objects in memory maps keyed by id: contacts (also indexed by
 * lowercased e-mail and by address), hooks, teams, organisations, conversations and labels.
 * initWithRepository opens the store, loads contacts before handling profiles, requires the local
 * contact, then loads everything else and clears leftover editor and upload files. Look-ups read
 * those maps, and an id-only contact look-up that misses makes a hidden placeholder and asks the
 * service for it. saveContext records failures for the transaction code, and eraseLocalData and
 * endSession clear the maps and drop the store.
 */
#include "ZelvoKit/model/ZVRepositorySession.h"

#include "ZelvoKit/model/ConversationWriters.h"
#include "ZelvoKit/model/search/ZVSearch.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserCredentials.h"
#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "platform/store/StoreFiles.h"

namespace {

using namespace Qt::Literals::StringLiterals;

// Settings key whose changes call horizonChanged through the observation set up in
// initWithRepository.
const QString kEventHorizonKey = u"eventHorizon"_s;
// The e-mail of a placeholder contact made from an id alone.
const QString kUnknownEmail = u"?"_s;
// Returned by hookName, teamName and organisationName when nothing better is known.
const QString kUnknownName = u"?"_s;
// Account status given to placeholder contacts made in contactFromEmail.
constexpr int kStatusActive = 3;

}  // namespace

// Builds only the base; the store is made later in initWithRepository, because shared_from_this
// cannot be used inside a constructor.
ZVRepositorySession::ZVRepositorySession(std::shared_ptr<ZVUserCredentials> credentials)
    : ZVApiSession(std::move(credentials)) {}

ZVRepositorySession::~ZVRepositorySession() = default;

// Returns false when the store cannot be made or no local contact is found, before any other
// object is loaded.
bool ZVRepositorySession::initWithRepository(ZVJsonParser* profiles) {
    const auto self = std::static_pointer_cast<ZVRepositorySession>(shared_from_this());
    repository_ = ZVDataRepository::create(self);
    if (!repository_) {
        return false;
    }

    // The contact maps must be filled first: handleProfiles and the local-contact look-up below
    // read them.
    loadContacts();

    // What the base's first step would have done, now that contacts can be stored.
    handleProfiles(profiles);

    // contactFromId makes a placeholder for an unknown id, so this is null only with no profile,
    // an empty contact id or a failed create.
    localContact_ = profile() ? contactFromId(profile()->contactId()) : nullptr;
    if (!localContact_) {
        ZVLogError(u"Data for local contact missing");
        return false;
    }

    loadObjectsWithoutContacts();
    loadLabels();
    // Editor files are deleted before the sweep below, so their local copies are no longer named
    // and get removed.
    forgetEditorFiles();
    removeUnnamedUploadFiles();

    syncFullHistory_ = boolForKey(QString(kSyncFullHistorySetting));
    // A missing setting becomes an empty array.
    unsentWork_ = arrayForKey(QString(kUnsentWorkSetting)).value_or(QJsonArray());
    updateSyncProgress();

    knownHorizon_ = eventHorizon();
    // The observer holds only a weak pointer, so it never keeps the session alive and does nothing
    // once the session is gone.
    const std::weak_ptr<ZVRepositorySession> weak = self;
    horizonObservation_ = observe(kEventHorizonKey, [weak](const QString&) {
        if (const auto session = weak.lock()) {
            session->horizonChanged();
        }
    });
    return true;
}

// Rebuilds all three contact maps from the store; enterContact re-inserts each contact under its
// id and fills the e-mail and address indexes.
void ZVRepositorySession::loadContacts() {
    contacts_.clear();
    contactsByEmail_.clear();
    contactsByZelvoId_.clear();
    loadObjects<Contact>(QString(Contact::kEntityName), contacts_, &Contact::accountId);
    for (const auto& contact : std::as_const(contacts_)) {
        enterContact(contact);
    }
}

void ZVRepositorySession::loadObjectsWithoutContacts() {
    hooks_.clear();
    teams_.clear();
    organisations_.clear();
    loadObjects<Hook>(QString(Hook::kEntityName), hooks_, &Hook::hookKey);
    loadObjects<Team>(QString(Team::kEntityName), teams_, &Team::teamId);
    loadObjects<Organisation>(QString(Organisation::kEntityName), organisations_,
                              &Organisation::organisationId);
    loadConversations();
}

// Used after a failed save rolled back the store: every map is rebuilt, and localContact_ is
// looked up again so it points at the object now held in contacts_.
void ZVRepositorySession::reloadObjectGraph() {
    loadContacts();
    loadObjectsWithoutContacts();
    loadLabels();
    if (localContact_) {
        localContact_ = contactFromId(localContact_->accountId());
    }
}

template <class T>
void ZVRepositorySession::loadObjects(const QString& entityName,
                                      QHash<QString, std::shared_ptr<T>>& objects,
                                      QString (T::*key)() const) {
    // A failed fetch leaves the map as the caller cleared it.
    auto fetched = repository_->fetchObjects<T>(entityName);
    if (!fetched) {
        return;
    }
    objects.reserve(static_cast<qsizetype>(fetched->size()));
    for (const auto& object : *fetched) {
        if constexpr (std::is_base_of_v<ZVManagedObject, T>) {
            // Derived values that depend on the account were made before the session was set.
            object->awakeFromFetch();
        }
        // QHash::insert replaces, so when two objects share a key the last one fetched wins.
        objects.insert(((*object).*key)(), object);
    }
}

// Empty e-mails and addresses are not indexed; the e-mail is lowered so look-ups match
// case-insensitively, and a contact indexed earlier under the same key is replaced.
void ZVRepositorySession::enterContact(const std::shared_ptr<Contact>& contact) {
    contacts_.insert(contact->accountId(), contact);
    if (const QString email = contact->email(); !email.isEmpty()) {
        contactsByEmail_.insert(email.toLower(), contact);
    }
    if (const QString address = contact->zelvoAddress(); !address.isEmpty()) {
        contactsByZelvoId_.insert(address, contact);
    }
}

void ZVRepositorySession::removeContact(const std::shared_ptr<Contact>& contact) {
    contacts_.remove(contact->accountId());
    // An index entry is removed only while it still names this contact, so another contact that
    // took the same e-mail or address keeps its entry.
    if (const QString email = contact->email().toLower();
        !email.isEmpty() && contactsByEmail_.value(email) == contact) {
        contactsByEmail_.remove(email);
    }
    if (const QString address = contact->zelvoAddress();
        !address.isEmpty() && contactsByZelvoId_.value(address) == contact) {
        contactsByZelvoId_.remove(address);
    }
    deleteObject(contact);
}

void ZVRepositorySession::deleteObject(const std::shared_ptr<platform::ManagedObject>& object) {
    if (repository_) {
        repository_->deleteObject(object);
    }
}

ZVErrorPtr ZVRepositorySession::validationError(
    const std::shared_ptr<platform::StoreError>& error) {
    // A null store error gives a null error.
    return error ? ZVDataRepository::errorFromStoreError(*error) : nullptr;
}

void ZVRepositorySession::setSyncFullHistory(bool syncFullHistory) {
    syncFullHistory_ = syncFullHistory;
    setBool(syncFullHistory, QString(kSyncFullHistorySetting));
    // Only turning the setting on starts a sync; turning it off just stores it.
    if (syncFullHistory) {
        synchronizeData();
    }
}

// --- look-ups ---

std::shared_ptr<Contact> ZVRepositorySession::contactFromId(const QString& accountId) {
    return contactFromEmail(QString(), accountId);
}

std::shared_ptr<Contact> ZVRepositorySession::contactFromEmail(const QString& email) {
    return contactFromEmail(email, QString());
}

// Order of look-up: id, then the address derived from the lowered e-mail, then the e-mail.
// Example: ("Ann@X", "") lowers to "ann@x", checks the address and e-mail maps, and with no id
// returns null rather than a placeholder.
std::shared_ptr<Contact> ZVRepositorySession::contactFromEmail(const QString& email,
                                                               const QString& accountId) {
    std::shared_ptr<Contact> found;
    if (!accountId.isEmpty()) {
        found = contacts_.value(accountId);
    }
    const QString lowered = email.toLower();
    if (!found && !email.isEmpty()) {
        const QString address = ZVApi::api().zelvoIdFromEmail(lowered);
        if (!address.isNull()) {
            found = contactsByZelvoId_.value(address);
        }
        if (!found) {
            found = contactsByEmail_.value(lowered);
        }
    }
    // A placeholder is made only when an id is given and the store is open.
    if (!found && !accountId.isEmpty() && repository_) {
        found = repository_->createObjectOfClass<Contact>(QString(Contact::kEntityName));
        if (!found) {
            return nullptr;
        }
        found->setAccountId(accountId);
        found->setEmail(email.isEmpty() ? kUnknownEmail : lowered);
        found->setHiddenForAdd(true);
        found->setAccountStatus(kStatusActive);
        found->awakeFromFetch();
        contacts_.insert(accountId, found);
        // Without an e-mail the placeholder is not indexed by e-mail, so kUnknownEmail never
        // becomes a key.
        if (!email.isEmpty()) {
            contactsByEmail_.insert(lowered, found);
        }
        // handleContact later finds this same object in contacts_ and updates it with the
        // service's record.
        synchronizeContactWithId(accountId);
    }
    return found;
}

QString ZVRepositorySession::fullNameOfContact(const QString& accountId) {
    const auto contact = contactFromId(accountId);
    return contact ? contact->displayName() : QString();
}

std::shared_ptr<Hook> ZVRepositorySession::hookFromId(const QString& hookKey) const {
    return hooks_.value(hookKey);
}

QString ZVRepositorySession::hookName(const QString& hookKey) {
    const auto hook = hooks_.value(hookKey);
    if (!hook) {
        return kUnknownName;
    }
    const QString name = hook->hookName();
    // An unnamed hook falls back to its account's name, which may create a placeholder contact.
    return name.isEmpty() ? fullNameOfContact(hook->accountId()) : name;
}

std::shared_ptr<Team> ZVRepositorySession::teamFromId(const QString& teamId) const {
    return teams_.value(teamId);
}

QString ZVRepositorySession::teamName(const QString& teamId) const {
    const auto team = teams_.value(teamId);
    const QString name = team ? team->teamName() : QString();
    // An empty team name also gives kUnknownName, whereas organisationName returns an empty name
    // unchanged.
    return name.isEmpty() ? kUnknownName : name;
}

std::shared_ptr<Organisation> ZVRepositorySession::organisationById(
    const QString& organisationId) const {
    return organisations_.value(organisationId);
}

QString ZVRepositorySession::organisationName(const QString& organisationId) const {
    const auto organisation = organisations_.value(organisationId);
    return organisation ? organisation->organisationName() : kUnknownName;
}

QStringList ZVRepositorySession::allKnownContactIds() {
    return contacts_.keys();
}

// --- life cycle ---

void ZVRepositorySession::saveContext() {
    if (repository_) {
        // While endTransaction saves, settings are written on the next turn rather than with the
        // store; any returned error marks the save failed.
        lastSaveFailed_ =
            repository_->saveContext(
                endingTransaction_ ? ZVDataRepository::SettingsWrite::NextTurn
                                   : ZVDataRepository::SettingsWrite::WithTheStore) != nullptr;
        // Sticks once any save inside a transaction fails, so endTransaction can restore
        // lastSaveFailed_ even if a later save succeeded.
        saveFailedInTransaction_ = saveFailedInTransaction_ || (inTransaction_ && lastSaveFailed_);
    } else {
        ZVApiSession::saveContext();
    }
}

void ZVRepositorySession::connectionEstablished() {
    ZVApiSession::connectionEstablished();
    synchronizeData();
}

void ZVRepositorySession::initialSyncCompleted() {
    ZVApiSession::initialSyncCompleted();
    synchronizeData();
}

void ZVRepositorySession::eraseLocalData() {
    // The store is closed before its folder goes; the next session of the account makes a new
    // one, and with it starts from horizon 0.
    contacts_.clear();
    contactsByEmail_.clear();
    contactsByZelvoId_.clear();
    hooks_.clear();
    teams_.clear();
    organisations_.clear();
    conversations_.clear();
    changedConversations_.clear();
    deletedConversations_.clear();
    newConversation_.reset();
    labels_.clear();
    localContact_.reset();
    if (repository_) {
        // The path is read before the store is released, since only the repository knows it.
        const QString path = repository_->repositoryURL().toLocalFile();
        repository_.reset();
        // The folder may be named otherwise than the account the base removes.
        for (const platform::StoreFileFailure& failure : platform::removeStoreFiles(path)) {
            ZVLogError(u"Error deleting <%@>: %@", failure.fileName, failure.reason);
        }
    }
    // The base runs last, after the store files are gone.
    ZVApiSession::eraseLocalData();
}

void ZVRepositorySession::endSession(EndReason reason) {
    // Holds the session alive while members and the base are torn down, in case they drop its last
    // owner.
    const auto keepAlive = shared_from_this();
    // A resync on a session already ended neither removes kept files nor sets unsent work aside.
    if (reason != EndReason::Resync) {
        // An account signed out leaves no files behind.
        removeKeptFiles();
    } else if (!hasEnded()) {
        keepUnsentWorkAside();
    }
    // Their timers must not outlive the account.
    for (const auto& conversation : std::as_const(conversations_)) {
        if (conversation->hasWriters()) {
            conversation->writers()->reset();
        }
    }
    ZVApiSession::endSession(reason);
    // The settings observation, search and store go only after the base has ended the session.
    horizonObservation_ = {};
    search_.reset();
    repository_.reset();
}
