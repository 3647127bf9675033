/*
 * Keeps the session's conversations, held by id in conversations_, in step with the store and the
 * service. It loads them at start and resolves ids, including email addresses, which lead to
 * one-to-one dialogs. It keeps at most one composed conversation, newConversation_, under the
 * placeholder id. When a record for that conversation arrives, its rows move to the service's id,
 * or merge into a conversation that already exists. Change notices are ignored while inCommit_ is
 * set and gathered in changedConversations_ while inTransaction_ is set. Otherwise each one
 * commits the conversation and refreshes labels, sync and unread count.
 */
#include "ZelvoKit/model/ZVRepositorySession.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/Member.h"
#include "ZelvoKit/model/ZVConversationMembers.h"
#include "ZelvoKit/model/ZVMember.h"
#include "ZelvoKit/model/ZVMessageQueue.h"
#include "ZelvoKit/model/search/ZVSearch.h"
#include "ZelvoKit/support/base/ZVJsonParser.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "platform/foundation/Scheduler.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <algorithm>
#include "ZelvoKit/model/ZVRecordKeys.h"

using zvrecord::kConversationId;
using zvrecord::kIsDeleted;
using zvrecord::kIsReset;
using zvrecord::kMembers;
using zvrecord::kMessageNr;

namespace {

using namespace Qt::Literals::StringLiterals;

const QString kMessageEntity = u"Message"_s;
const QString kFileEntity = u"File"_s;
// A conversation of fewer members can be the one-to-one conversation with someone.
constexpr std::size_t kDialogMemberLimit = 3;
// The entities whose rows belong to one conversation by its id.
const QStringList kConversationContents{kMessageEntity, kFileEntity};

}  // namespace

void ZVRepositorySession::loadConversations() {
    // Cleared before the fetch, so a failed fetch leaves the session with no conversations rather
    // than those of an earlier load.
    conversations_.clear();
    auto fetched = repository_->fetchObjects<Conversation>(QString(Conversation::kEntityName));
    if (!fetched) {
        return;
    }
    conversations_.reserve(static_cast<qsizetype>(fetched->size()));
    for (const auto& conversation : *fetched) {
        // The unsaved one of an earlier run is made again when the user composes anew.
        if (conversation->isNewConversation()) {
            continue;
        }
        conversation->awakeFromFetch();
        // Keyed by conversation id; QHash::insert replaces, so of two rows with one id the later
        // fetched one is kept.
        conversations_.insert(conversation->conversationId(), conversation);
    }
}

std::shared_ptr<Conversation> ZVRepositorySession::conversationFromId(
    const QString& conversationId) {
    if (conversationId.isNull()) {
        ZVLogError(u"ConversationFromId(nil)");
        return nullptr;
    }
    // The order of lookups matters: a known id wins, then an address, then the placeholder, which
    // yields newConversation_ and may be null.
    if (auto conversation = conversations_.value(conversationId)) {
        return conversation;
    }
    // An id with an at sign is taken as an email address, and dialogWithContact may create a
    // conversation for it, so this lookup is not free of side effects.
    if (conversationId.contains(u'@')) {
        return dialogWithContact(conversationId);
    }
    if (conversationId == Conversation::kNewConversationId) {
        return newConversation_;
    }
    return nullptr;
}

// --- conversations the user starts ---

std::shared_ptr<Conversation> ZVRepositorySession::createNewConversation() {
    if (!repository_) {
        return nullptr;
    }
    // Only one composed conversation may exist. Rows left under the placeholder id are deleted and
    // saved before the new one is made; loadConversations skips such rows, so they can come from
    // an earlier run.
    if (auto stored = repository_->fetchObjects(
            QString(Conversation::kEntityName), u"conversation_id = $id"_s,
            {{u"id"_s, QString(Conversation::kNewConversationId)}});
        stored && !stored->empty()) {
        for (const auto& conversation : *stored) {
            repository_->deleteObject(conversation);
        }
        saveContext();
    }
    // The files the abandoned one waited with would go to the next one the service makes.
    if (auto waiting = repository_->fetchObjects<File>(
            QString(File::kEntityName), u"(conversation_id = $id) and (message_nr = 0)"_s,
            {{u"id"_s, QString(Conversation::kNewConversationId)}});
        waiting && !waiting->empty()) {
        for (const auto& file : *waiting) {
            file->deleteFile();
        }
        saveContext();
    }
    // Dropped before the insert, so a failed insert leaves no composed conversation rather than
    // the old one.
    newConversation_.reset();
    auto conversation =
        repository_->createObjectOfClass<Conversation>(QString(Conversation::kEntityName));
    if (!conversation) {
        ZVLogError(u"ZelvoDataModel::createNewConversation : InsertNewObject failed");
        return nullptr;
    }
    conversation->setConversationId(QString(Conversation::kNewConversationId));
    conversation->setCanPost(true);
    conversation->setJoinMessageNr(0);
    conversation->setLastMessageNr(0);
    conversation->setInboxTime(platform::Scheduler::main().currentDate());
    conversation->setRecordCompleteness(Conversation::RecordFull);
    // Without a profile the conversation starts with no members at all.
    if (profile()) {
        conversation->sortedMembers()->addContact(profile()->contactId());
    }
    // Run as for a fetched conversation, after its fields are set.
    conversation->awakeFromFetch();
    newConversation_ = conversation;
    return conversation;
}

std::shared_ptr<Conversation> ZVRepositorySession::cloneConversation(
    const std::shared_ptr<Conversation>& source) {
    // Without a source, the fresh conversation is still returned. A null result means only that
    // the store is missing or the insert failed.
    auto conversation = createNewConversation();
    if (!conversation || !source) {
        return conversation;
    }
    const auto& from = source->sortedMembers();
    const auto& to = conversation->sortedMembers();
    if (const auto* teams = from->teams()) {
        for (const auto& team : *teams) {
            to->addTeam(team->teamId());
        }
    }
    for (const auto& entry : *from) {
        // Entries that are local contacts, or that have no account id, are not copied; teams are
        // copied by id.
        if (!entry->isLocalContact() && !entry->accountId().isEmpty()) {
            to->addContact(entry->accountId());
        }
    }
    // Labels follow the conversation's own operation once it can add them.
    if (!source->labelIdsText().isEmpty()) {
        conversation->setLabelIdsText(source->labelIdsText());
        conversation->updateLabels();
    }
    return conversation;
}

std::shared_ptr<Conversation> ZVRepositorySession::dialogWithContact(const QString& email) {
    const auto contact = contactFromEmail(email);
    // A dialog id that is not in the map does not end the search; the scan below still runs.
    if (contact && !contact->dialogId().isEmpty()) {
        if (auto dialog = conversations_.value(contact->dialogId())) {
            return dialog;
        }
    }
    const QString self = profile() ? profile()->contactId() : QString();
    // A dialog is any conversation with fewer than kDialogMemberLimit members (self and the person
    // make 2), no topic, self and the address. QHash order is unspecified, so with several matches
    // which one is returned is not fixed.
    for (const auto& conversation : std::as_const(conversations_)) {
        if (conversation->members().size() < kDialogMemberLimit &&
            conversation->topic().isEmpty() && conversation->containsMemberWithId(self) &&
            conversation->sortedMembers()->containsEmail(email)) {
            return conversation;
        }
    }
    // The dialog composed for this person a moment ago may hold a first message waiting for the
    // service to make it: made again, the message would go with the old one.
    if (const auto& composed = newConversation_;
        composed && !composed->isDeleted() && composed->isNewConversation() &&
        composed->topic().isEmpty() && composed->sortedMembers()->countWithoutSelf() == 1 &&
        (contact ? composed->sortedMembers()->containsId(contact->accountId())
                 : composed->sortedMembers()->containsEmail(email))) {
        return composed;
    }
    // Nothing found: a fresh composed conversation, which replaces any earlier composed one, gets
    // the person by account id when known, else by bare address.
    auto conversation = createNewConversation();
    if (!conversation) {
        return nullptr;
    }
    if (contact) {
        conversation->sortedMembers()->addContact(contact->accountId());
    } else {
        conversation->sortedMembers()->addEmail(email, QString());
    }
    conversation->commitChanges();
    return conversation;
}

void ZVRepositorySession::conversationChanged(const std::shared_ptr<Conversation>& conversation) {
    // A change the commit itself makes is part of that commit.
    if (!conversation || inCommit_) {
        return;
    }
    // Inside a transaction the change is gathered by id instead, a later one replacing the entry;
    // a conversation with an empty id is not gathered.
    if (inTransaction_) {
        if (const QString id = conversation->conversationId(); !id.isEmpty()) {
            changedConversations_.insert(id, conversation);
        }
        return;
    }
    // commitChanges runs with inCommit_ set, so the notices it raises come back here and return
    // early instead of recursing.
    commitConversations({{conversation->conversationId(), conversation}});
    labelsTakeChanges({{conversation->conversationId(), conversation}});
    if (conversation->needsSync()) {
        commitObject(conversation);
        updateSyncProgress();
    }
    announceUnreadCount();
}

void ZVRepositorySession::updateSyncProgress() {
    std::int64_t required = 0;
    std::int64_t present = 0;
    for (const auto& conversation : std::as_const(conversations_)) {
        // Present is capped per conversation: one that holds more than it needs cannot cover
        // another's shortage.
        const std::int64_t needs = conversation->numberOfLocalMessagesRequired();
        required += needs;
        present += std::min(conversation->numberOfLocalMessagesPresent(), needs);
    }
    // A full load reached: progress counts from here, so that a few new messages do not show
    // as a long synchronisation.
    if (conversations_.isEmpty() || present >= required) {
        // Example: required 100 and present 100 set the baseline to 100. New messages then make
        // required 110 with present 104, so the span is 10, and progress is (104 − 100) / 10 = 0.4
        // if kShortestProgressSpan is at most 10, else 1.0.
        syncBaseline_ = required;
    }
    changeValueForKey(QString(kRepositorySyncProgressKey), [&] {
        const std::int64_t span = required - syncBaseline_;
        repositorySyncProgress_ =
            span >= kShortestProgressSpan
                ? static_cast<float>(present - syncBaseline_) / static_cast<float>(span)
                : 1.0f;
    });
}

void ZVRepositorySession::commitConversations(
    const QHash<QString, std::shared_ptr<Conversation>>& conversations) {
    // The previous flag is restored rather than cleared, so a call nested inside another commit
    // leaves inCommit_ set for the outer one.
    const bool wasInCommit = std::exchange(inCommit_, true);
    for (const auto& conversation : conversations) {
        if (!conversation->isDeleted()) {
            conversation->commitChanges();
        }
    }
    inCommit_ = wasInCommit;
}

void ZVRepositorySession::scheduleSynchronizeConversations(
    const QList<std::shared_ptr<Conversation>>& conversations) {
    if (conversations.isEmpty()) {
        return;
    }
    // Held weakly, so conversations released during the delay are dropped from the list, and
    // nothing runs once the session is gone.
    std::vector<std::weak_ptr<Conversation>> weak(conversations.begin(), conversations.end());
    const std::weak_ptr<ZVRepositorySession> weakSelf =
        std::static_pointer_cast<ZVRepositorySession>(shared_from_this());
    conversationSyncs_.after(kConversationSyncDelay, [weakSelf, weak = std::move(weak)] {
        const auto self = weakSelf.lock();
        if (!self) {
            return;
        }
        QList<std::shared_ptr<Conversation>> alive;
        for (const auto& conversation : weak) {
            if (auto locked = conversation.lock()) {
                alive.append(std::move(locked));
            }
        }
        self->synchronizeConversations(alive);
    });
}

void ZVRepositorySession::synchronizeConversations(
    const QList<std::shared_ptr<Conversation>>& conversations) {
    // Not while accounts are being signed in or out.
    if (ZVApi::api().loginStatus() != ZVApi::LoginStatusSignedIn) {
        return;
    }
    for (const auto& conversation : conversations) {
        if (conversation->needsSync()) {
            commitObject(conversation);
        }
    }
}

void ZVRepositorySession::announceUnreadCount() {
    changeValueForKey(QString(kUnreadCountKey));
}

std::shared_ptr<Conversation> ZVRepositorySession::conversationChangedWithId(
    const QString& conversationId) {
    // In a transaction a conversation already gathered is returned as it stands, without a lookup
    // and without a second notice.
    if (inTransaction_) {
        if (auto changed = changedConversations_.value(conversationId)) {
            return changed;
        }
    }
    // For an address id this lookup may compose a dialog; a null result is ignored by
    // conversationChanged.
    auto conversation = conversationFromId(conversationId);
    conversationChanged(conversation);
    return conversation;
}

void ZVRepositorySession::notifyContactsChanged(const QSet<QString>& contactIds) {
    ZVApiSession::notifyContactsChanged(contactIds);
    for (const auto& conversation : std::as_const(conversations_)) {
        conversation->notifyContactChange(contactIds);
    }
    // Held here: an observer of the search may abandon it while it is told.
    if (const std::shared_ptr<ZVSearch> search = search_) {
        search->notifyContactsChanged(contactIds);
    }
}

// --- the record ---

ZVErrorPtr ZVRepositorySession::handleConversation(ZVJsonParser& received, bool isCreateRequest) {
    const QString id = received.extractString(kConversationId, QString());
    // A record without an id is skipped, and no error is reported.
    if (id.isNull()) {
        return nullptr;
    }
    // A load's answer may be older than what the stream brought while it was out.
    std::optional<ZVJsonParser> loadRecord;
    // With an answered load mark, the record is replaced by the fields loadRecordAfterStream
    // returns, and no fields means the record is skipped. Otherwise the received record is noted
    // with its deleted flag and used as it came.
    if (const std::optional<std::int64_t> mark = answeredLoadMark()) {
        std::optional<QJsonObject> fields =
            loadRecordAfterStream(id, received.values().toObject(), *mark);
        if (!fields) {
            return nullptr;
        }
        loadRecord.emplace(*fields);
    } else {
        noteOrderedRecord(id, received.values().toObject(),
                          received.extractBool(kIsDeleted, false));
    }
    // From here on only this record is read; the received one is not read again when the load copy
    // exists.
    ZVJsonParser& record = loadRecord ? *loadRecord : received;
    const bool deleted = record.extractBool(kIsDeleted, false);
    const bool reset = record.extractBool(kIsReset, false);
    // Looked up, and reported changed, before deletion or reset is known, so in a transaction the
    // conversation is already gathered.
    std::shared_ptr<Conversation> conversation = conversationChangedWithId(id);

    if (deleted) {
        // A deletion never removes the composed conversation, and never creates anything.
        if (conversation && !conversation->isNewConversation()) {
            deleteConversation(conversation);
        }
        return nullptr;
    }
    // On a reset of an update, only message rows numbered below kFirstLocalMessageNr go, from the
    // store and from the conversation's objects; local messages stay queued.
    if (conversation && reset && !isCreateRequest) {
        // Both, or the records that follow would find the old objects and never be stored.
        deleteMessagesFromConversation(id);
        conversation->deleteMessages();
    }
    if (conversation) {
        // The service answered the create request with a conversation this session already has, so
        // the composed one merges into it rather than becoming a second copy.
        if (isCreateRequest && newConversation_ && newConversation_ != conversation) {
            mergeNewConversationInto(conversation);
        }
        // Left here or on another client, or removed by a member: the service shows it no more
        // (not at the next sign-in either), and whatever the client asks of it is refused.
        if (dropsLocalUser(*conversation, record.values().toObject())) {
            deleteConversation(conversation);
            return nullptr;
        }
        if (ZVErrorPtr error = conversation->deserializeFromJson(record)) {
            return error;
        }
        return validationError(conversation->validateForUpdate());
    }

    // No local conversation for the id, and a create request: the composed conversation becomes
    // this one.
    if (isCreateRequest && newConversation_) {
        conversation = newConversation_;
        newConversation_.reset();
        ZVErrorPtr error = conversation->deserializeFromJson(record);
        if (!error) {
            error = validationError(conversation->validateForInsert());
        }
        if (error) {
            // The composed conversation stays, so that the user can send it again.
            newConversation_ = conversation;
            if (conversation->conversationId() != Conversation::kNewConversationId) {
                conversation->setConversationId(QString(Conversation::kNewConversationId));
            }
            return error;
        }
        // Messages, files and the queue's saved baseline follow to the new id, unshifted.
        moveConversationContents(QString(Conversation::kNewConversationId), id);
        ZVMessageQueue::moveBaseline(QString(Conversation::kNewConversationId), id);
        madeConversations_.push_back(conversation);
    } else if (ZVErrorPtr error =
                   createOrUpdateObject(conversation, QString(Conversation::kEntityName), record)) {
        // Reading it may have registered the object that was deleted again.
        if (const auto changed = changedConversations_.value(id); changed && changed->isDeleted()) {
            changedConversations_.remove(id);
        }
        return error;
    }
    // Registered, and reported changed, only on success; all failure paths above return before
    // this.
    conversations_.insert(id, conversation);
    conversationChanged(conversation);
    return nullptr;
}

bool ZVRepositorySession::dropsLocalUser(const Conversation& conversation,
                                         const QJsonObject& record) const {
    const QJsonValue members = record.value(kMembers);
    const QString self = profile() ? profile()->contactId() : QString();
    // No members field, no own contact id, or self listed: not a drop. True only when the record
    // omits self while the local conversation still holds it.
    if (!members.isArray() || self.isEmpty() || members.toArray().contains(self)) {
        return false;
    }
    return conversation.containsMemberWithId(self);
}

void ZVRepositorySession::deleteConversation(const std::shared_ptr<Conversation>& conversation) {
    const QString id = conversation->conversationId();
    // Observers hear of it now: the transaction's commit skips a deleted conversation.
    conversation->willChangeProperty(u"isDeleted"_s);
    conversations_.remove(id);
    changedConversations_.remove(id);
    deleteConversationContents(id);
    // Its members go with it.
    deleteObject(conversation);
    conversation->notifyPropertyChanges();
    // The labels, and the inbox that follows them, would keep its row until the next start.
    if (inTransaction_) {
        // In a transaction the labels take the deletion later, from deletedConversations_.
        deletedConversations_.insert(id, conversation);
    } else {
        labelsTakeChanges({{id, conversation}});
    }
}

void ZVRepositorySession::mergeNewConversationInto(
    const std::shared_ptr<Conversation>& conversation) {
    const std::shared_ptr<Conversation> composed = newConversation_;
    newConversation_.reset();
    // The composed messages queue up behind the ones this conversation still has to send.
    const std::int64_t ownPending = conversation->pendingMessageNr().value_or(0);
    const std::int64_t shift = ownPending >= Message::kFirstPendingMessageNr
                                   ? ownPending - Message::kFirstPendingMessageNr + 1
                                   : 0;
    moveConversationContents(QString(Conversation::kNewConversationId),
                             conversation->conversationId(), shift);
    // The composed draft text is taken only when the conversation has none of its own.
    if (conversation->pendingMessage().isNull() && !composed->pendingMessage().isNull()) {
        conversation->setPendingMessageText(composed->pendingMessage());
    }
    if (const std::int64_t composedPending = composed->pendingMessageNr().value_or(0);
        composedPending >= Message::kFirstPendingMessageNr) {
        conversation->setPendingMessageNr(composedPending + shift);
    }
    conversation->takeComposedMessages(composed);
    deleteObject(composed);
    madeConversations_.push_back(conversation);
}

// --- rows that belong to a conversation ---

void ZVRepositorySession::deleteRows(const QString& entityName, const QString& predicate,
                                     const QVariantMap& arguments) {
    // An entity missing from the model is skipped silently. Rows are deleted but not saved here;
    // saving is left to the caller.
    if (!repository_ || !repository_->managedObjectModel()->entity(entityName)) {
        return;
    }
    auto rows = repository_->fetchObjects(entityName, predicate, arguments);
    if (!rows) {
        return;
    }
    for (const auto& row : *rows) {
        repository_->deleteObject(row);
    }
}

void ZVRepositorySession::deleteMessagesFromConversation(const QString& conversationId) {
    // Numbers at or above kFirstLocalMessageNr, the local messages, are kept.
    deleteRows(
        kMessageEntity, u"(conversation_id = $id) and (message_nr < $nr)"_s,
        {{u"id"_s, conversationId}, {u"nr"_s, qlonglong(Conversation::kFirstLocalMessageNr)}});
}

void ZVRepositorySession::deleteConversationContents(const QString& conversationId) {
    for (const QString& entity : kConversationContents) {
        deleteRows(entity, u"conversation_id = $id"_s, {{u"id"_s, conversationId}});
    }
}

void ZVRepositorySession::moveConversationContents(const QString& fromId, const QString& toId,
                                                   std::int64_t localNrShift) {
    if (!repository_) {
        return;
    }
    for (const QString& entity : kConversationContents) {
        if (!repository_->managedObjectModel()->entity(entity)) {
            continue;
        }
        auto rows =
            repository_->fetchObjects(entity, u"conversation_id = $id"_s, {{u"id"_s, fromId}});
        if (!rows) {
            continue;
        }
        for (const auto& row : *rows) {
            row->setValue(kConversationId, toId);
            // A row without a message number reads as 0 and is never shifted, and numbers below
            // kFirstPendingMessageNr keep their value; only the conversation id changes for them.
            if (const std::int64_t nr = row->value(kMessageNr).toLongLong();
                localNrShift != 0 && nr >= Message::kFirstPendingMessageNr) {
                row->setValue(kMessageNr, QVariant::fromValue(nr + localNrShift));
            }
        }
    }
}

// --- members for the search ---

const QHash<QString, QStringList>& ZVRepositorySession::memberIdsByConversation() {
    // The result is cached and rebuilt only when the Member or Conversation revision changes. The
    // returned reference points into memberIds_, so a later call that rebuilds changes what it
    // refers to.
    const platform::ManagedObjectContext* context =
        repository_ ? repository_->managedObjectContext() : nullptr;
    if (!context) {
        // Without a context the cache is emptied and the revisions reset, so the next call with a
        // context always rebuilds.
        memberIds_ = {};
        return memberIds_.byConversation;
    }
    const std::uint64_t members = context->entityRevision(QString(Member::kEntityName));
    const std::uint64_t conversations = context->entityRevision(QString(Conversation::kEntityName));
    if (members == memberIds_.memberRevision && conversations == memberIds_.conversationRevision) {
        return memberIds_.byConversation;
    }
    memberIds_ = {
        .memberRevision = members, .conversationRevision = conversations, .byConversation = {}};
    if (const auto rows = repository_->fetchObjects<Member>(QString(Member::kEntityName))) {
        for (const auto& member : *rows) {
            // Members with no conversation are left out; ids within a conversation follow the
            // fetch order, and duplicates are kept.
            if (const auto conversation = member->conversation()) {
                memberIds_.byConversation[conversation->conversationId()].append(
                    member->accountId());
            }
        }
    }
    return memberIds_.byConversation;
}
