/*
 * Keeps a conversation's member roster: one entry per member record the conversation holds, plus
 * entries the user has added locally (flagged isAdded) that the service does not have yet, and the
 * teams the conversation names. refreshAndNotify rebuilds the roster from the conversation's
 * records, skipping the work when a fingerprint of account and team ids is unchanged. It reuses
 * existing entries, gives each a distinct short name and splits out the members not covered by a
 * team. Local edits are announced on the conversation under the sorted-members key. commitAdds
 * turns the pending additions into one service request through send, and the success path rebuilds
 * from the conversation.
 */
#include "ZelvoKit/model/ZVConversationMembers.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/ZelvoApi/api/ZVApiRequest.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/Member.h"
#include "ZelvoKit/model/ZVMember.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/base/ZVJsonParser.h"

#include <QtCore/QHash>
#include <QtCore/QJsonArray>

#include <algorithm>

namespace {

using namespace Qt::Literals::StringLiterals;

// Key under which the conversation is told that its sorted member list changes.
const QString kSortedMembers = QString::fromLatin1(ZVConversationMembers::kSortedMembersKey);
// Keeps account ids and team ids apart in the membership's fingerprint.
constexpr std::size_t kTeamSeed = 0x7eab;

// String ids from the conversation's teams array, in the array's order; any non-string element is
// skipped.
QStringList teamIdsOf(const Conversation& conversation) {
    QStringList ids;
    for (const QJsonValue& id : conversation.teamsArray()) {
        if (id.isString()) {
            ids.append(id.toString());
        }
    }
    return ids;
}

bool containsEntry(const std::vector<ZVConversationMembers::Entry>& entries,
                   const ZVConversationMembers::Entry& entry) {
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

// Removes every entry equal to the given one; nothing happens when it is absent.
void eraseEntry(std::vector<ZVConversationMembers::Entry>& entries,
                const ZVConversationMembers::Entry& entry) {
    entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
}

}  // namespace

ZVConversationMembers::ZVConversationMembers(const std::shared_ptr<Conversation>& conversation)
    : conversation_(conversation) {
    // The roster is built at once, without notifying observers.
    refreshAndNotify(false);
}

std::shared_ptr<ZVRepositorySession> ZVConversationMembers::session() const {
    const auto conversation = this->conversation();
    return conversation ? conversation->repositorySession() : nullptr;
}

// Paired with didChange around a local edit; when the conversation is gone, neither sends
// anything.
void ZVConversationMembers::willChange() const {
    if (const auto conversation = this->conversation()) {
        conversation->willChangeValueForKey(kSortedMembers);
    }
}

void ZVConversationMembers::didChange() const {
    if (const auto conversation = this->conversation()) {
        conversation->didChangeValueForKey(kSortedMembers);
    }
}

// A single notice through willChangeProperty with no closing call, unlike the willChange/didChange
// pair.
void ZVConversationMembers::announceBatched() const {
    if (const auto conversation = this->conversation()) {
        conversation->willChangeProperty(kSortedMembers);
    }
}

// --- rebuilding ---

std::uint32_t ZVConversationMembers::hashMembers(
    const std::vector<std::shared_ptr<Member>>& members, const QStringList& teamIds) {
    // XOR makes the fingerprint independent of the order of records and teams. The seed hashes
    // team ids differently from account ids, so a team and a member sharing an id do not give the
    // same contribution.
    std::size_t hash = 0;
    for (const auto& member : members) {
        hash ^= qHash(member->accountId());
    }
    for (const QString& teamId : teamIds) {
        hash ^= qHash(teamId, kTeamSeed);
    }
    return static_cast<std::uint32_t>(hash ^ (hash >> 32));
}

void ZVConversationMembers::refreshAndNotify(bool notify, bool force) {
    const auto conversation = this->conversation();
    if (!conversation) {
        return;
    }
    const std::vector<std::shared_ptr<Member>> records = conversation->members();
    const QStringList teamIds = teamIdsOf(*conversation);
    const std::uint32_t hash = hashMembers(records, teamIds);
    // A rebuild happens on the first call, when forced, or when the fingerprint differs from the
    // last build.
    if (built_ && !force && hash == membersHash_) {
        return;
    }

    // Teams are looked up again from the current ids; an id the session does not know is dropped.
    teams_.clear();
    hasTeams_ = conversation->hasTeamsArray();
    if (hasTeams_) {
        if (const auto session = this->session()) {
            for (const QString& teamId : teamIds) {
                if (auto team = session->teamFromId(teamId)) {
                    teams_.push_back(std::move(team));
                }
            }
        }
    } else {
        nonTeamMembers_.clear();
    }

    // Only entries that came from the service are candidates for removal. Locally added entries
    // stay unless a record claims them by address.
    std::vector<Entry> candidates;
    for (const Entry& entry : members_) {
        if (!entry->isAdded()) {
            candidates.push_back(entry);
        }
    }
    bool changed = false;
    for (const auto& record : records) {
        const Entry entry = entryForRecord(record, candidates, &changed);
        // A matched entry leaves the candidates, so it survives. Whatever is left after the loop
        // has no record and is removed.
        eraseEntry(candidates, entry);
    }
    for (const Entry& gone : candidates) {
        eraseEntry(members_, gone);
    }
    // Names and order are recomputed only when an entry was created, confirmed or removed. When
    // notifying, the notice goes out before the sort.
    if (changed || !candidates.empty()) {
        updateUniqueNames();
        if (notify) {
            announceBatched();
        }
        sortMembers();
    }
    // Team flags are refreshed on every rebuild, because the team list was rebuilt above.
    updateTeamMembers();
    membersHash_ = hash;
    built_ = true;
}

ZVConversationMembers::Entry ZVConversationMembers::entryForRecord(
    const std::shared_ptr<Member>& record, std::vector<Entry>& candidates, bool* changed) {
    const QString accountId = record->accountId();
    // The first match is by account id. Otherwise the record's contact is looked up, and its
    // email, then its Zelvo address, are tried against the roster.
    Entry entry = memberByAccountId(accountId);
    std::shared_ptr<Contact> contact;
    if (!entry) {
        const auto session = this->session();
        contact = session ? session->contactFromId(accountId) : nullptr;
        // A person added by address becomes this member: the added entry makes way for them.
        const auto byAddress = [&](const QString& address) -> Entry {
            Entry found = memberByEmail(address);
            if (found && found->isAdded()) {
                if (!containsEntry(candidates, found)) {
                    candidates.push_back(found);
                }
                return nullptr;
            }
            return found;
        };
        if (contact && !contact->email().isEmpty()) {
            entry = byAddress(contact->email());
        }
        // This runs after the email lookup, so when both apply the result of the Zelvo address
        // lookup is the one kept.
        if (contact && !contact->zelvoAddress().isEmpty()) {
            entry = byAddress(contact->friendlyZelvoId());
        }
    }
    if (!entry) {
        // Appended unsorted; setting changed makes the caller sort afterwards.
        entry = ZVMember::withMember(record, contact);
        members_.push_back(entry);
        *changed = true;
        return entry;
    }
    // An added entry that now has a record is confirmed, which counts as a change so names and
    // order are recomputed.
    if (entry->isAdded()) {
        *changed = true;
    }
    entry->setIsAdded(false);
    entry->attachMember(record);
    return entry;
}

void ZVConversationMembers::sortMembers() {
    // A stable sort keeps the existing relative order of entries that compare equal.
    std::stable_sort(members_.begin(), members_.end(),
                     [](const Entry& a, const Entry& b) { return a->compareWith(*b) < 0; });
}

void ZVConversationMembers::insertSorted(const Entry& entry) {
    // upper_bound needs members_ already sorted by compareWith; the new entry goes after any equal
    // entries.
    const auto at =
        std::upper_bound(members_.begin(), members_.end(), entry,
                         [](const Entry& a, const Entry& b) { return a->compareWith(*b) < 0; });
    members_.insert(at, entry);
}

void ZVConversationMembers::removeEntry(const Entry& entry) {
    eraseEntry(members_, entry);
}

// --- names and teams ---

void ZVConversationMembers::updateUniqueNames() {
    // Every entry restarts from its short name, then conflict passes repeat until a pass moves
    // nobody.
    for (const Entry& entry : members_) {
        entry->setUniqueShortName(entry->shortName());
    }
    while (updateNameConflicts()) {
    }
}

bool ZVConversationMembers::updateNameConflicts() {
    // Entries are grouped by trimmed unique name; those without suggestions are never grouped and
    // keep their name. Each clashing entry steps to the suggestion after its current name. For
    // example, two entries named "Ann" with suggestions ["Ann","Ann B."] and ["Ann","Ann C."]
    // become "Ann B." and "Ann C."; the next pass finds no clash and returns false.
    QHash<QString, std::vector<Entry>> groups;
    for (const Entry& entry : members_) {
        if (!entry->suggestedFriendlyNames().isEmpty()) {
            groups[entry->uniqueShortName().trimmed()].push_back(entry);
        }
    }
    bool moved = false;
    for (const auto& group : std::as_const(groups)) {
        if (group.size() < 2) {
            continue;
        }
        // Every entry of a clash moves on, so no one keeps the plain name by chance of order.
        for (const Entry& entry : group) {
            const QStringList names = entry->suggestedFriendlyNames();
            const qsizetype at = names.indexOf(entry->uniqueShortName());
            // An entry whose name is not in its list, or is already the last suggestion, stays as
            // it is.
            if (at >= 0 && at + 1 < names.size()) {
                entry->setUniqueShortName(names[at + 1]);
                moved = true;
            }
        }
    }
    return moved;
}

void ZVConversationMembers::updateTeamMembers() {
    // An entry counts as a team member when its non-empty account id is in the union of all teams'
    // member sets. Everyone else lands in nonTeamMembers_, rebuilt here from scratch.
    QSet<QString> inTeams;
    for (const auto& team : teams_) {
        inTeams.unite(team->membersSet());
    }
    nonTeamMembers_.clear();
    for (const Entry& entry : members_) {
        entry->setIsTeamMember(!entry->accountId().isEmpty() &&
                               inTeams.contains(entry->accountId()));
        if (!entry->isTeamMember()) {
            nonTeamMembers_.push_back(entry);
        }
    }
}

// --- look-ups ---

ZVConversationMembers::Entry ZVConversationMembers::memberByAccountId(
    const QString& accountId) const {
    for (const Entry& entry : members_) {
        // Entries with a null account id never match, not even a null argument.
        if (!entry->accountId().isNull() && entry->accountId() == accountId) {
            return entry;
        }
    }
    return nullptr;
}

ZVConversationMembers::Entry ZVConversationMembers::memberByZelvoId(const QString& zelvoId) const {
    for (const Entry& entry : members_) {
        if (!entry->zelvoId().isEmpty() &&
            entry->zelvoId().compare(zelvoId, Qt::CaseInsensitive) == 0) {
            return entry;
        }
    }
    return nullptr;
}

ZVConversationMembers::Entry ZVConversationMembers::memberByEmail(const QString& email) const {
    // A Zelvo id derived from the address is tried first; otherwise the stored emails are compared
    // without regard to case.
    if (const QString zelvoId = ZVApi::api().zelvoIdFromEmail(email); !zelvoId.isNull()) {
        if (Entry found = memberByZelvoId(zelvoId)) {
            return found;
        }
    }
    for (const Entry& entry : members_) {
        if (!entry->email().isEmpty() && entry->email().compare(email, Qt::CaseInsensitive) == 0) {
            return entry;
        }
    }
    return nullptr;
}

ZVConversationMembers::Entry ZVConversationMembers::memberByLookupString(
    const QString& text) const {
    // After an exact Zelvo id match, the friendly names are searched in order of latest join. This
    // uses a copy, so the roster's own order is untouched, and ties keep roster order.
    if (Entry found = memberByZelvoId(text)) {
        return found;
    }
    std::vector<Entry> latestFirst = members_;
    std::stable_sort(latestFirst.begin(), latestFirst.end(), [](const Entry& a, const Entry& b) {
        return a->joinMessageNr() > b->joinMessageNr();
    });
    for (const Entry& entry : latestFirst) {
        if (entry->suggestedFriendlyNames().contains(text, Qt::CaseInsensitive)) {
            return entry;
        }
    }
    return nullptr;
}

std::vector<ZVConversationMembers::Entry> ZVConversationMembers::membersMatchingString(
    const QString& text, bool includeSelf) const {
    std::vector<Entry> matching;
    for (const Entry& entry : members_) {
        // The local user's own entry is left out unless includeSelf is set.
        if (entry->isLocalContact() && !includeSelf) {
            continue;
        }
        if (entry->matchString(text)) {
            matching.push_back(entry);
        }
    }
    return matching;
}

// Display names of everyone but the local user, in roster order.
QStringList ZVConversationMembers::nameList() const {
    QStringList names;
    for (const Entry& entry : members_) {
        if (!entry->isLocalContact()) {
            names.append(entry->displayName());
        }
    }
    return names;
}

QStringList ZVConversationMembers::uniqueNameList() const {
    QStringList names;
    for (const Entry& entry : members_) {
        if (!entry->isLocalContact()) {
            names.append(entry->uniqueShortName());
        }
    }
    return names;
}

qsizetype ZVConversationMembers::countWithoutSelf() const {
    const auto session = this->session();
    // One is subtracted only when the profile's contact id is non-empty and containsId reports it
    // in the roster.
    const QString self =
        session && session->profile() ? session->profile()->contactId() : QString();
    return self.isEmpty() || !containsId(self) ? count() : count() - 1;
}

// --- local changes ---

void ZVConversationMembers::addContact(const QString& accountId) {
    // An id already present, or one the session has no contact for, changes nothing.
    if (containsId(accountId)) {
        return;
    }
    const auto session = this->session();
    if (const auto contact = session ? session->contactFromId(accountId) : nullptr) {
        addMember(ZVMember::withContact(contact));
    }
}

void ZVConversationMembers::addEmail(const QString& email, const QString& name) {
    // The address is lowered before the duplicate check and before it is stored. A known contact
    // is added through its account id instead of as a bare address.
    const QString address = email.toLower();
    if (containsEmail(address)) {
        return;
    }
    const auto session = this->session();
    if (const auto contact = session ? session->contactFromEmail(address) : nullptr) {
        addContact(contact->accountId());
    } else {
        addMember(ZVMember::withEmail(address, name));
    }
}

void ZVConversationMembers::addMember(const Entry& entry) {
    // The local user is never flagged as added, so commitAdds never sends them. Unique names are
    // recomputed after didChange.
    entry->setIsAdded(!entry->isLocalContact());
    willChange();
    insertSorted(entry);
    updateTeamMembers();
    didChange();
    updateUniqueNames();
    if (const auto conversation = this->conversation()) {
        conversation->updateTopicNotifyImmediately(true);
    }
}

void ZVConversationMembers::addTeam(const QString& teamId) {
    const auto session = this->session();
    const auto team = session ? session->teamFromId(teamId) : nullptr;
    if (!team) {
        return;
    }
    // A team the session cannot resolve is ignored before any notice is sent.
    announceBatched();
    teams_.push_back(team);
    hasTeams_ = true;
    updateTeamMembers();
}

void ZVConversationMembers::revokeAdd(const Entry& entry) {
    // Only local additions can be withdrawn here; members the service has need removeMember.
    if (!entry || !entry->isAdded()) {
        return;
    }
    willChange();
    removeEntry(entry);
    updateTeamMembers();
    didChange();
    if (const auto conversation = this->conversation()) {
        conversation->updateTopicNotifyImmediately(true);
    }
}

void ZVConversationMembers::revokeAddTeam(const QString& teamId) {
    announceBatched();
    std::shared_ptr<Team> revoked;
    // Only the first team with this id is removed. Added entries belonging to its members go with
    // it, while members from the service stay.
    for (auto it = teams_.begin(); it != teams_.end(); ++it) {
        if ((*it)->teamId() == teamId) {
            revoked = *it;
            teams_.erase(it);
            break;
        }
    }
    if (revoked) {
        for (const QString& accountId : revoked->membersSet()) {
            if (const Entry entry = memberByAccountId(accountId); entry && entry->isAdded()) {
                removeEntry(entry);
            }
        }
    }
    // refreshAndNotify rebuilds only if the fingerprint changed, so the team flags are recomputed
    // here to drop the removed team.
    refreshAndNotify(true);
    updateTeamMembers();
}

void ZVConversationMembers::cancelAdds() {
    const auto conversation = this->conversation();
    // Until the service has the conversation, the additions are all it is.
    if (!conversation || conversation->isNewConversation()) {
        return;
    }
    willChange();
    // Forcing the rebuild re-reads the records even though the fingerprint is unchanged, so
    // entries return to the service's state.
    std::erase_if(members_, [](const Entry& entry) { return entry->isAdded(); });
    refreshAndNotify(true, true);
    updateTeamMembers();
    didChange();
    conversation->updateTopicNotifyImmediately(true);
}

// --- the service ---

void ZVConversationMembers::send(const std::shared_ptr<ZVApiRequest>& request,
                                 SuccessBlock onSuccess, ErrorBlock onError, CancelBlock onCancel) {
    // Without a session no request is made; only the cancel block runs.
    const auto session = this->session();
    if (!session) {
        if (onCancel) {
            onCancel();
        }
        return;
    }
    request->setCancelHandler(std::move(onCancel));
    request->setSuccessHandler(std::move(onSuccess));
    // Without a block of the caller's, the user is told why, as of any other refusal.
    request->setErrorHandler([onError = std::move(onError)](const ZVErrorPtr& error) {
        if (onError) {
            onError(error);
        } else {
            ZVApi::api().reportError(error);
        }
    });
    session->sendRequest(request);
}

void ZVConversationMembers::commitAdds(SuccessBlock onSuccess, ErrorBlock onError,
                                       CancelBlock onCancel) {
    const auto conversation = this->conversation();
    if (!conversation) {
        if (onCancel) {
            onCancel();
        }
        return;
    }
    const bool isNew = conversation->isNewConversation();
    const QString partner = conversation->dialogPartner();
    const bool isDialog = !partner.isNull();
    // Existing group conversations take "add_" keys; new conversations and dialog forks take the
    // bare names.
    const QString prefix = isNew || isDialog ? QString() : u"add_"_s;

    // Teams in the roster that the conversation does not list yet.
    QStringList newTeams;
    const QStringList knownTeams = teamIdsOf(*conversation);
    for (const auto& team : teams_) {
        if (!knownTeams.contains(team->teamId())) {
            newTeams.append(team->teamId());
        }
    }
    // Team members are left out because the team ids bring them. The local user and service-side
    // members are skipped too.
    std::vector<Entry> newMembers;
    for (const Entry& entry : members_) {
        if (entry->isAdded() && !entry->isLocalContact() && !entry->isTeamMember()) {
            newMembers.push_back(entry);
        }
    }
    // The request may outlive the roster; it reaches it again through the conversation.
    const std::weak_ptr<Conversation> weakConversation = conversation;
    // On success the conversation's current roster is reached and cancelAdds called on it, which
    // returns early while the conversation is still new; then the caller's block runs.
    const auto succeeded = [weakConversation, onSuccess] {
        if (const auto conversation = weakConversation.lock()) {
            conversation->sortedMembers()->cancelAdds();
        }
        if (onSuccess) {
            onSuccess();
        }
    };
    // An existing conversation with nothing pending succeeds with no request. A new one goes on
    // even when empty.
    if (newMembers.empty() && newTeams.isEmpty() && !isNew) {
        if (onSuccess) {
            onSuccess();
        }
        return;
    }

    // A new conversation with exactly one person and no team becomes a dialog. An existing dialog
    // id is reused; otherwise account/dialog is asked, and its conversation_id is stored.
    if (isNew && newMembers.size() == 1 && newTeams.isEmpty()) {
        const Entry& partnerEntry = newMembers.front();
        if (partnerEntry->contact()) {
            spawnedConversationId_ = partnerEntry->contact()->dialogId();
            if (!spawnedConversationId_.isEmpty()) {
                // The dialog exists: nothing to ask the service.
                cancelAdds();
                if (onSuccess) {
                    onSuccess();
                }
                return;
            }
        }
        // The account id is sent when known, otherwise the email.
        const QJsonObject arguments =
            partnerEntry->accountId().isEmpty()
                ? QJsonObject{{u"contact_email"_s, partnerEntry->email()}}
                : QJsonObject{{u"contact_id"_s, partnerEntry->accountId()}};
        const auto request = std::make_shared<ZVApiRequest>(u"account/dialog"_s, arguments);
        request->setTag(ZVApiRequest::TagConversationCreate);
        request->setHandler([weakConversation](ZVJsonParser& answer) -> ZVErrorPtr {
            if (const auto conversation = weakConversation.lock()) {
                conversation->sortedMembers()->spawnedConversationId_ =
                    answer.extractString(u"conversation_id", QString());
            }
            return nullptr;
        });
        send(request, succeeded, std::move(onError), std::move(onCancel));
        return;
    }

    // Example: for an existing group with one pending id "42" and one address "a@x", the arguments
    // are add_account_ids ["42"] and add_emails "a@x"; several emails are joined by spaces.
    QStringList accountIds;
    QStringList emails;
    for (const Entry& entry : newMembers) {
        if (entry->accountId().isEmpty()) {
            emails.append(entry->email());
        } else {
            accountIds.append(entry->accountId());
        }
    }
    // For a dialog the partner is included, so the forked group holds them as well as the new
    // members.
    if (isDialog) {
        accountIds.append(partner);
    }
    QJsonObject arguments;
    if (!emails.isEmpty()) {
        arguments.insert(prefix + u"emails"_s, emails.join(u' '));
    }
    if (!accountIds.isEmpty()) {
        arguments.insert(prefix + u"account_ids"_s, QJsonArray::fromStringList(accountIds));
    }
    if (!newTeams.isEmpty()) {
        arguments.insert(prefix + u"team_ids"_s, QJsonArray::fromStringList(newTeams));
    }
    std::shared_ptr<ZVApiRequest> request;
    // A dialog is forked into a group, a new conversation is created and tagged, and an existing
    // one is stored with the additions.
    if (isDialog) {
        // A group forked from the dialog, with the partner and the new members.
        arguments.insert(u"fork_conversation_id"_s, conversation->conversationId());
        request = std::make_shared<ZVApiRequest>(u"conversation/create"_s, arguments);
    } else if (isNew) {
        request = std::make_shared<ZVApiRequest>(u"conversation/create"_s, arguments);
        request->setTag(ZVApiRequest::TagConversationCreate);
    } else {
        request = std::make_shared<ZVApiRequest>(u"conversation/store/%@",
                                                 conversation->conversationId(), arguments);
    }
    send(request, succeeded, std::move(onError), std::move(onCancel));
}

void ZVConversationMembers::removeMember(const Entry& entry, SuccessBlock onSuccess,
                                         ErrorBlock onError) {
    const auto conversation = this->conversation();
    // A null entry or a lost conversation returns without calling either block.
    if (!entry || !conversation) {
        return;
    }
    // A pending addition is withdrawn locally and reported as success at once, with no request.
    if (entry->isAdded()) {
        revokeAdd(entry);
        if (onSuccess) {
            onSuccess();
        }
        return;
    }
    // Service-side members are removed by account id, or by address when they have none.
    const QJsonObject arguments =
        entry->accountId().isEmpty()
            ? QJsonObject{{u"remove_addrs"_s, QJsonArray{entry->email()}}}
            : QJsonObject{{u"remove_ids"_s, QJsonArray{entry->accountId()}}};
    send(std::make_shared<ZVApiRequest>(u"conversation/store/%@", conversation->conversationId(),
                                        arguments),
         std::move(onSuccess), std::move(onError));
}
