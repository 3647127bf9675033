/*
 * Core of the Conversation entity: maps each attribute to its stored name, type and value slot,
 * gives typed getters and setters over those slots, and derives cached state (labels, teams, inbox
 * seconds) from stored fields. The specs table is built once; the constructor resolves each name
 * to a slot index in index_, which every accessor then uses. Setters write only when the value
 * differs, and a null optional, null string or invalid date clears the slot to null. commitChanges
 * after a transaction and awakeFromFetch after a fetch both rebuild the derived state from the
 * stored fields before announcing changes, and willChangeProperties sends notifications to the
 * session's open transaction or schedules them.
 */
#include "ZelvoKit/model/Conversation.h"

#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/Member.h"
#include "ZelvoKit/model/ZVConversationMembers.h"
#include "ZelvoKit/model/ZVMessageQueue.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "platform/foundation/Format.h"

#include <QtCore/QJsonDocument>

namespace {

using namespace Qt::Literals::StringLiterals;
using platform::AttributeOptions;
using platform::AttributeType;

// Numbers of `flags` that a conversation can hold.
constexpr int kFlagBits = 32;

}  // namespace

const std::array<Conversation::AttributeSpec, Conversation::AttributeCount>&
Conversation::attributeSpecs() {
    using T = AttributeType;
    // attributeName indexes this array by position, so the entries must stay in the order of the
    // Attribute enum.
    static const std::array<AttributeSpec, AttributeCount> specs{{
        {ConversationId, QLatin1StringView("conversation_id"), T::String},
        {InboxMessageNr, QLatin1StringView("inbox_message_nr"), T::Integer32},
        {LastMessageNr, QLatin1StringView("last_message_nr"), T::Integer32},
        {MyMessageNr, QLatin1StringView("my_message_nr"), T::Integer32},
        {CanPost, QLatin1StringView("can_post"), T::Boolean},
        {FwMessageNr, QLatin1StringView("fw_message_nr"), T::Integer32},
        {FileHorizon, QLatin1StringView("file_horizon"), T::Integer32},
        {PinHorizon, QLatin1StringView("pin_horizon"), T::Integer32},
        {TaskHorizon, QLatin1StringView("task_horizon"), T::Integer32},
        {Topic, QLatin1StringView("topic"), T::String},
        {JoinMessageNr, QLatin1StringView("join_message_nr"), T::Integer32},
        {HideMessageNr, QLatin1StringView("hide_message_nr"), T::Integer32},
        {UnreadCount, QLatin1StringView("unread_count"), T::Integer32},
        {LastInboxNr, QLatin1StringView("last_inbox_nr"), T::Integer32},
        {Cmail, QLatin1StringView("cmail"), T::String},
        {SnoozeTime, QLatin1StringView("snooze_time"), T::Date},
        {AutojoinUrl, QLatin1StringView("autojoin_url"), T::String},
        {StarWeight, QLatin1StringView("star_weight"), T::Double},
        {IsUrlPreviewDisabled, QLatin1StringView("is_url_preview_disabled"), T::Boolean},
        {IsDisclose, QLatin1StringView("is_disclose"), T::Boolean},
        {LastMessageTime, QLatin1StringView("last_message_time"), T::Date},
        {SnoozeInterval, QLatin1StringView("snooze_interval"), T::Double},
        {DefaultTopic, QLatin1StringView("default_topic"), T::String},
        {DeleteMessageNr, QLatin1StringView("delete_message_nr"), T::Integer32},
        {DiscloseMessageNr, QLatin1StringView("disclose_message_nr"), T::Integer32},
        {InboxTime, QLatin1StringView("inbox_time"), T::Date},
        {HasEmailSubject, QLatin1StringView("has_email_subject"), T::Boolean},
        {ShowMessageNr, QLatin1StringView("show_message_nr"), T::Integer32},
        {IsList, QLatin1StringView("is_list"), T::Boolean},
        {IsManaged, QLatin1StringView("is_managed"), T::Boolean},
        {OrganisationId, QLatin1StringView("organisation_id"), T::String},
        {ReadMessageNr, QLatin1StringView("read_message_nr"), T::Integer32},
        {BwMessageNr, QLatin1StringView("bw_message_nr"), T::Integer32},
        {LabelIds, QLatin1StringView("label_ids"), T::String},
        {Flags, QLatin1StringView("flags"), T::Integer32},
        {Teams, QLatin1StringView("teams"), T::String},
        {PendingMessageNr, QLatin1StringView("pending_message_nr"), T::Integer32},
        {PendingMessage, QLatin1StringView("pending_message"), T::String},
        {RecordCompletenessLevel, QLatin1StringView("mk_record_completeness"), T::Integer32},
    }};
    return specs;
}

QString Conversation::attributeName(Attribute attribute) {
    return QString(attributeSpecs()[attribute].name);
}

Conversation::Conversation(const platform::EntityDescription& entity) : ZVManagedObject(entity) {
    for (const AttributeSpec& spec : attributeSpecs()) {
        // The entity must describe every name here, as describeAttributes does, for each index to
        // point at the right slot.
        index_[spec.attribute] = entity.attributeIndex(QString(spec.name));
    }
}

Conversation::~Conversation() = default;

void Conversation::describeAttributes(platform::EntityDescription& entity) {
    for (const AttributeSpec& spec : attributeSpecs()) {
        AttributeOptions options;
        // Only conversation_id is required and indexed; every other attribute keeps the default
        // options and may be null.
        if (spec.attribute == ConversationId) {
            options.optional = false;
            options.indexed = true;
        }
        entity.addAttribute(QString(spec.name), spec.type, options);
    }
}

// --- values ---

void Conversation::setTextOf(Attribute attribute, const QString& value) {
    // A null string clears the slot, while an empty non-null string is stored as text; a non-null
    // value is written only when it differs from what is read now.
    if (value.isNull()) {
        if (!isNull(index_[attribute])) {
            setNull(index_[attribute]);
        }
    } else if (value != textOf(attribute)) {
        setString(index_[attribute], value);
    }
}

void Conversation::setFlagOf(Attribute attribute, bool value) {
    // A null slot is written even when the value matches what it reads as, so that setting false
    // on an unset flag stores false rather than leaving it null.
    if (isNull(index_[attribute]) || value != flagOf(attribute)) {
        setBool(index_[attribute], value);
    }
}

std::optional<std::int64_t> Conversation::number(Attribute attribute) const {
    const int index = index_[attribute];
    if (isNull(index)) {
        return std::nullopt;
    }
    return integerValue(index);
}

void Conversation::setNumber(Attribute attribute, std::optional<std::int64_t> value) {
    // Comparing optionals skips equal values and an unset value over a null slot alike: storing 5
    // over 5, or nullopt over null, writes nothing.
    if (value == number(attribute)) {
        return;
    }
    if (value) {
        setInteger(index_[attribute], *value);
    } else {
        setNull(index_[attribute]);
    }
}

std::optional<double> Conversation::real(Attribute attribute) const {
    const int index = index_[attribute];
    if (isNull(index)) {
        return std::nullopt;
    }
    return doubleValue(index);
}

void Conversation::setReal(Attribute attribute, std::optional<double> value) {
    if (value == real(attribute)) {
        return;
    }
    if (value) {
        setDouble(index_[attribute], *value);
    } else {
        setNull(index_[attribute]);
    }
}

void Conversation::setDateOf(Attribute attribute, const QDateTime& value) {
    // An invalid date clears the slot; an equal date returns without writing.
    if (value == dateOf(attribute) && value.isValid() == dateOf(attribute).isValid()) {
        return;
    }
    if (value.isValid()) {
        setDate(index_[attribute], value);
    } else {
        setNull(index_[attribute]);
    }
}

std::vector<std::shared_ptr<Member>> Conversation::members() const {
    std::vector<std::shared_ptr<Member>> members;
    // Without the relationship the list is empty; related objects that are not Member are skipped.
    auto related = relatedObjects(QString(kMembersRelationship));
    if (!related) {
        return members;
    }
    members.reserve(related->size());
    for (const auto& object : *related) {
        if (auto member = std::dynamic_pointer_cast<Member>(object)) {
            members.push_back(std::move(member));
        }
    }
    return members;
}

// --- identity ---

const QStringList& Conversation::keyFields() const {
    // The conversation id alone identifies a record; the list is built once and shared by every
    // instance.
    static const QStringList keys{attributeName(ConversationId)};
    return keys;
}

QString Conversation::desc() const {
    // Logged, and the log goes to support: the topic is what the members wrote.
    return platform::format(u"Conversation: %@", conversationId());
}

std::shared_ptr<ZVRepositorySession> Conversation::repositorySession() const {
    return std::dynamic_pointer_cast<ZVRepositorySession>(session());
}

std::shared_ptr<Conversation> Conversation::self() {
    // Needs the object to be owned by a shared_ptr; shared_from_this on one that is not throws
    // std::bad_weak_ptr.
    return std::static_pointer_cast<Conversation>(shared_from_this());
}

// --- state the records set ---

std::int64_t Conversation::inboxSeconds() const {
    // Recomputed only when the change stamp has moved since the last call; the mutable cache lets
    // a const getter keep it.
    if (inboxSecondsStamp_ != changeStamp()) {
        inboxSecondsStamp_ = changeStamp();
        const QDateTime time = inboxTime();
        inboxSeconds_ = time.isValid() ? time.toSecsSinceEpoch() : 0;
    }
    return inboxSeconds_;
}

bool Conversation::hasFlag(int flag) const {
    // Bits outside 0..31 read as unset, which also keeps the shift in range: flag 4 with flags
    // 0x10 is set, flag 40 never is.
    return flag >= 0 && flag < kFlagBits && (flags() & (std::int64_t{1} << flag)) != 0;
}

void Conversation::updateLabels() {
    // Cleared first, so empty text, invalid JSON or a non-array leaves no labels; non-string
    // entries and repeats are skipped: ["a","b","a",3] gives a, b.
    labelIds_.clear();
    const QString text = labelIdsText();
    if (text.isEmpty()) {
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isArray()) {
        return;
    }
    for (const QJsonValue& id : document.array()) {
        if (id.isString() && !labelIds_.contains(id.toString())) {
            labelIds_.append(id.toString());
        }
    }
}

void Conversation::updateTeams() {
    teamsArray_ = QJsonArray();
    // hasTeamsArray_ tells an absent list from an empty one: "[]" sets it with no teams, while
    // empty text or invalid JSON leaves it false.
    hasTeamsArray_ = false;
    const QString text = teamsText();
    if (text.isEmpty()) {
        return;
    }
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (document.isArray()) {
        teamsArray_ = document.array();
        hasTeamsArray_ = true;
    }
}

void Conversation::commitChanges() {
    // The staging steps run before the derived ones, so roster, inbox message, topic and labels
    // are worked out from the committed numbers and messages, and the notifications go out last.
    commitStagedNumbers();
    commitReset();
    commitNewMessages();
    updateTeams();
    // The composed conversation's roster is not refreshed here.
    if (sortedMembers_ && !isNewConversation()) {
        sortedMembers_->refreshAndNotify(true);
    }
    // Without local messages the queue has nothing left to send (0 keeps it).
    if (messageQueue_ && !pendingMessageNr()) {
        messageQueue_.reset();
    }
    updateInboxMessage();
    updateTopicNotifyImmediately(false);
    announceSubjectChange();
    updateLabels();
    // The cache serves only while an answer is applied, so it is dropped at every commit.
    dropMessageCache();
    notifyPropertyChanges();
}

void Conversation::announceSubjectChange() {
    // Without a window no composer is open, and working the subject out would load one.
    if (!messages_) {
        return;
    }
    const QString current = subject();
    // The first call with a loaded window always announces, since announcedSubject_ starts unset.
    if (announcedSubject_ && *announcedSubject_ == current) {
        return;
    }
    announcedSubject_ = current;
    willChangeProperty(u"subject"_s);
}

// --- the entity base ---

void Conversation::awakeFromFetch() {
    // Rebuilds the derived state from the fetched fields, as commitChanges does after a
    // transaction, with the composer's stored files restored first.
    ZVManagedObject::awakeFromFetch();
    restorePendingFiles();
    updateTeams();
    updateTopicNotifyImmediately(false);
    updateInboxMessage();
    notifyPropertyChanges();
    updateLabels();
}

void Conversation::restorePendingFiles() {
    // The composed conversation starts without: files an earlier one left are not its.
    const auto session = repositorySession();
    // Files already held are kept, and without a session or repository nothing can be read.
    if (!pendingFiles_.empty() || isNewConversation() || !session || !session->repository()) {
        return;
    }
    // Files of this conversation that no message holds yet are the ones the composer waits with.
    const auto stored = session->repository()->fetchObjects<File>(
        QString(File::kEntityName), u"(conversation_id = $id) and (message_nr = 0)"_s,
        {{u"id"_s, conversationId()}});
    if (stored) {
        // A failed fetch leaves the list empty.
        pendingFiles_.assign(stored->begin(), stored->end());
    }
}

void Conversation::willChangeProperties(const QStringList& keys) {
    ZVManagedObject::willChangeProperties(keys);
    const auto session = repositorySession();
    // A conversation with an empty id is never handed to the session; it schedules its own
    // notification like one changed outside a transaction.
    if (session && session->inTransaction() && !conversationId().isEmpty()) {
        session->conversationChanged(self());
    } else {
        scheduleNotifyPropertyChanges();
    }
}
