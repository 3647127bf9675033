#include "ZelvoKit/model/Message.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/ZelvoApi/api/ZVApiRequest.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/ZVClassificators.h"
#include "ZelvoKit/model/ZVMarkupServices.h"
#include "ZelvoKit/model/ZVMessageQueue.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <optional>
#include <utility>
#include "ZelvoKit/model/ZVRecordKeys.h"

using zvrecord::kMessagesKey;

namespace {

using namespace Qt::Literals::StringLiterals;

const QString kMessageKey = u"message"_s;
const QString kSubjectKey = u"subject"_s;
const QString kStoreMethod = u"message/store/%@"_s;
const QString kDeletedWord = u"is_deleted"_s;
constexpr int kEditTagBits = 32;

std::uint32_t tagBit(int number) {
    return std::uint32_t{1} << number;
}

// The fields whose change the row shows as an edit waiting for the service.
const std::uint32_t kShownEditFields =
    tagBit(Message::FieldBody) | tagBit(Message::FieldAttachments) | tagBit(Message::FieldSubject);
// The form of an edit kept outside the store; a null subject is left out.
const QString kKeptFields = u"edit_fields"_s;
const QString kKeptFailure = u"edit_failure"_s;
const QString kKeptSetFields = u"set_fields"_s;
// Kept while a store request of earlier words was out: those may land after anything seen since.
const QString kKeptBehindOther = u"behind_other_words"_s;
// Said when the service refuses an edit without a text of its own.
const QString kRefusedReason = u"The service did not accept this edit."_s;

// The service's own text of an error, when it is one a person can read: the service often
// repeats its error id there ("not_member"), which says nothing to the user.
QString readableServiceMessage(const ZVErrorPtr& error) {
    static const QRegularExpression code(u"^[A-Za-z0-9_.:-]*$"_s);
    const QJsonValue value =
        error ? error->userInfo().value(ZVError::ErrorMessageKey) : QJsonValue();
    const QString message = value.toString().trimmed();
    return code.match(message).hasMatch() ? QString() : message;
}

// Why the service refused, in words the user can read: the client's own text for an error it
// knows, else the service's message, else a sentence of ours; never a bare error id.
QString refusalReason(const ZVErrorPtr& error) {
    if (const ZVError::Localizer localize = error ? ZVError::errorLocalizer() : nullptr) {
        if (const QString text = localize(*error); !text.trimmed().isEmpty()) {
            return text;
        }
    }
    if (error && error->backendErrorId() == u"not_member"_s) {
        return u"You are no longer a member of this conversation."_s;
    }
    const QString message = readableServiceMessage(error);
    return message.isEmpty() ? kRefusedReason : message;
}

// Why an edit's file did not reach the service.
QString uploadFailureReason(const File& file, const ZVErrorPtr& error) {
    const QString name = file.fileName().isEmpty() ? u"A file"_s : u"“%1”"_s.arg(file.fileName());
    if (const QString message = readableServiceMessage(error); !message.isEmpty()) {
        return u"%1 could not be uploaded: %2"_s.arg(name, message);
    }
    return u"%1 could not be uploaded. RESEND tries again."_s.arg(name);
}

// What a change of the message's text changes on its conversation: its messages; the inbox line
// where the message stands in it; the pins when it is one.
QStringList textChangeKeys(const Message& message) {
    QStringList keys{kMessagesKey};
    if (const auto owner = message.conversation()) {
        if (owner->inboxMessageNr() == message.messageNr() ||
            owner->pendingMessageNr() == message.messageNr()) {
            keys.append(u"inboxMessageText"_s);
        }
    }
    if (message.isPinned()) {
        keys.append(u"pinnedMessages"_s);
    }
    return keys;
}

}  // namespace

// --- dirty fields ---

void Message::setField(int field, bool dirty) {
    ZVManagedObject::setField(field, dirty);
    if (dirty && !isPending()) {
        editChangedSinceBuild_ |= tagBit(field);
        if (const auto owner = conversation()) {
            owner->setField(Conversation::FieldMessageEdit, true);
        }
        if ((tagBit(field) & kShownEditFields) != 0) {
            // Editing again replaces the edit that failed.
            clearEditFailure();
            announceEditState();
        }
    }
}

Message::EditState Message::editState() const {
    // A deleted message's edit went with it.
    if (isPending() || hasTag(TagDeleted)) {
        return EditState::None;
    }
    if (!editFailureReason().isEmpty()) {
        return EditState::Failed;
    }
    return (uncommittedFields() & kShownEditFields) != 0 ? EditState::Pending : EditState::None;
}

QString Message::editFailureReason() const {
    const QString kept = stringValue(editFailure_);
    return kept.isEmpty() ? uploadFailure_ : kept;
}

void Message::announceEditState() {
    willChangeProperty(kEditStateKey);
    scheduleNotifyPropertyChanges();
    announceToConversation({kMessagesKey});
}

void Message::setEditFailure(const QString& reason, bool kept) {
    if (editFailureReason() == reason) {
        return;
    }
    if (!kept) {
        uploadFailure_ = reason;
        announceEditState();
        return;
    }
    setString(editFailure_, reason);
    announceEditState();
    // Kept at once: no save follows the handler of the answer that refused the edit, and a
    // process that ended before the next one would show the edit as made.
    saveEdit();
}

void Message::clearEditFailure() {
    uploadFailure_.clear();
    setNull(editFailure_);
}

bool Message::holdsBodyEdit() const {
    return (uncommittedFields() & kShownEditFields) != 0 || !editFailureReason().isEmpty();
}

std::optional<std::uint32_t> Message::editSetFields() const {
    if (const auto held = std::uint32_t(integerValue(heldEditFields_)) & kShownEditFields) {
        return held;
    }
    if (const std::uint32_t dirty = uncommittedFields() & kShownEditFields) {
        return dirty;
    }
    return std::nullopt;
}

void Message::holdEditFields(std::uint32_t fields) {
    if (isPending() || (fields & kShownEditFields) == 0) {
        return;
    }
    setInteger(heldEditFields_,
               (std::uint32_t(integerValue(heldEditFields_)) | fields) & kShownEditFields);
}

bool Message::editChangesBody() const {
    if (!holdsBodyEdit()) {
        return false;
    }
    if (const auto set = editSetFields()) {
        return (*set & (tagBit(FieldBody) | tagBit(FieldAttachments))) != 0;
    }
    return isNull(serviceMessage_) || message() != serviceMessage();
}

bool Message::editChangesSubject() const {
    if (!holdsBodyEdit()) {
        return false;
    }
    if (const auto set = editSetFields()) {
        return (*set & tagBit(FieldSubject)) != 0;
    }
    return isNull(serviceMessage_) || subject().isNull() != isNull(serviceSubject_) ||
           subject() != serviceSubject();
}

bool Message::dropEdit() {
    const bool kept = !isNull(serviceMessage_);
    clearEditFailure();
    setUncommittedFields(uncommittedFields() & ~kShownEditFields);
    setNull(heldEditFields_);
    if (kept) {
        restoreServiceCopy();
        dropServiceCopy();
    }
    announceEditState();
    return kept;
}

void Message::keepServiceCopy() {
    if (isPending() || !isNull(serviceMessage_) || holdsBodyEdit()) {
        return;
    }
    setString(serviceMessage_, message());
    if (subject().isNull()) {
        setNull(serviceSubject_);
    } else {
        setString(serviceSubject_, subject());
    }
}

void Message::restoreServiceCopy() {
    willChangeValueForKey(kMessageKey);
    const QString body = serviceMessage();
    // The files only the user's edit named leave with it.
    applyFileDiff(body);
    setMessage(body);
    if (isNull(serviceSubject_)) {
        setNull(subject_);
    } else {
        setSubject(serviceSubject());
    }
    resetRepresentation();
    announceToConversation(textChangeKeys(*this));
    didChangeValueForKey(kMessageKey);
}

void Message::dropServiceCopy() {
    setNull(serviceMessage_);
    setNull(serviceSubject_);
}

void Message::saveEdit() {
    const auto owner = std::dynamic_pointer_cast<ZVRepositorySession>(session());
    if (owner && !owner->inTransaction()) {
        owner->saveContext();
    }
}

void Message::settleStore(std::uint32_t sent, const ZVErrorPtr& refusal) {
    // What changed while the request was out goes with the next one.
    const std::uint32_t settled = sent & ~editChangedSinceBuild_;
    setUncommittedFields(uncommittedFields() & ~settled);
    // Refused after the message was deleted: the edit went with it.
    if (refusal && (settled & kShownEditFields) != 0 && !hasTag(TagDeleted)) {
        setEditFailure(refusalReason(refusal));
        return;
    }
    if (!holdsBodyEdit() && !isNull(serviceMessage_)) {
        // Settled: the body is the service's again. A record that came since the request was
        // built is the service's word on it (its form of the text, or a later edit of another
        // member), else the user's text is what the service stored.
        if (serviceCopyChangedSinceBuild_) {
            restoreServiceCopy();
        }
        dropServiceCopy();
    }
    if (!holdsBodyEdit()) {
        setNull(heldEditFields_);
    }
    serviceCopyChangedSinceBuild_ = false;
    announceEditState();
    saveEdit();
}

void Message::announceToConversation(const QStringList& keys) {
    if (const auto owner = conversation()) {
        owner->willChangeProperties(keys);
        owner->scheduleNotifyPropertyChanges();
    }
}

// --- files ---

std::shared_ptr<File> Message::absorbFile(const std::shared_ptr<File>& file) {
    std::shared_ptr<File> used = file;
    const QString owner = file->conversationId();
    if (!owner.isEmpty()) {
        const bool ours = owner == conversationId() &&
                          (file->messageNr() < 1 || file->messageNr() == messageNr());
        if (!ours) {
            used = file->clone();
        }
    }
    if (!used) {
        return nullptr;
    }
    used->setConversationId(conversationId());
    used->setMessageNr(messageNr());
    if (const auto session = this->session(); session && session->profile()) {
        used->setAccountId(session->profile()->contactId());
    }
    used->setDate(used->entity().attributeIndex(u"posted_time"), postedTime());
    return used;
}

Message::Files Message::absorbFiles(const Files& files) {
    Files absorbed;
    for (const std::shared_ptr<File>& file : files) {
        std::shared_ptr<File> used = file ? absorbFile(file) : nullptr;
        if (!used) {
            continue;
        }
        absorbed.push_back(used);
        if (used->attachmentId().isEmpty()) {
            used->setAttachmentId(u"file_%1"_s.arg(absorbed.size()));
        }
    }
    if (!files.empty()) {
        representation()->absorbFiles(files);
    }
    return absorbed;
}

// --- edits ---

void Message::editBody(const QString& text, const Files& files) {
    const Files absorbed = absorbFiles(files);
    QStringList keys;
    for (const auto& file : absorbed) {
        keys.append(file->attachmentId());
    }
    keepServiceCopy();
    willChangeValueForKey(kMessageKey);
    setMessage(ZVMarkupServices::xmlWithMessage(
        text, keys.isEmpty() ? std::nullopt : std::optional<QStringList>(keys)));
    resetRepresentation();
    setField(FieldBody, true);
    holdEditFields(tagBit(FieldBody));
    announceToConversation(textChangeKeys(*this));
    didChangeValueForKey(kMessageKey);
    saveEdit();
    // The edit goes once its files are on the service.
    ZVMessageQueue::resumeUploads(*this);
}

void Message::edit(const QString& text) {
    editBody(text, representation()->files().value_or(Files()));
}

void Message::editSubject(const QString& subject) {
    keepServiceCopy();
    willChangeProperty(kSubjectKey);
    if (subject.isNull()) {
        setNull(subject_);
    } else {
        setSubject(subject);
    }
    setField(FieldSubject, true);
    holdEditFields(tagBit(FieldSubject));
    saveEdit();
}

void Message::setTags(const QList<int>& set, const QList<int>& clear) {
    std::uint32_t mask = tags();
    for (int number : set) {
        if (number >= 0 && number < kEditTagBits) {
            mask |= tagBit(number);
        }
    }
    for (int number : clear) {
        if (number >= 0 && number < kEditTagBits) {
            mask &= ~tagBit(number);
        }
    }
    if (mask != tags()) {
        setTags(mask);
        setField(FieldTags, true);
    }
}

void Message::pin() {
    setTags({TagPin, TagShared}, {TagUnpin, TagArchived});
    updateRepresentation();
    notifyPinboard();
}

void Message::unpin() {
    setPinWeightValue(std::nullopt);
    if (hasTag(TagEditedByOthers)) {
        setTags({TagUnpin, TagArchived}, {TagPin});
    } else {
        setTags({}, {TagPin, TagShared});
    }
    updateRepresentation();
    notifyPinboard();
}

void Message::notifyPinboard() {
    if (const auto owner = conversation()) {
        owner->notifyPinnedMessageChange(std::static_pointer_cast<Message>(shared_from_this()));
    }
}

void Message::deleteMessage() {
    if (isPending()) {
        cancel();
        return;
    }
    // Nothing of the user's edit goes for a message the user deleted.
    if (holdsBodyEdit()) {
        dropEdit();
    }
    resetRepresentation();
    setTags({TagDeleted}, {TagTodo, TagDone, TagPin, TagUnpin});
    setPinWeightValue(std::nullopt);
    announceToConversation({kMessagesKey});
}

void Message::disableUrlPreviews() {
    const auto session = std::dynamic_pointer_cast<ZVRepositorySession>(this->session());
    for (const auto& preview : representation()->urlPreviews()) {
        if (session && session->repository()) {
            session->repository()->deleteObject(preview);
        }
    }
    setField(FieldUrlPreviews, true);
    updateRepresentation();
    announceToConversation({kMessagesKey});
}

void Message::setPinWeight(double weight) {
    setPinWeightValue(weight);
    setField(FieldPinWeight, true);
}

void Message::setAssignees(const QStringList& accountIds) {
    if (accountIds.isEmpty()) {
        setNull(assigneeIds_);
    } else {
        setString(assigneeIds_, accountIds.join(u' '));
    }
    updateAssignees();
    setField(FieldAssignees, true);
}

// --- the outgoing queue ---

bool Message::isUnconsumed() const {
    const auto owner = conversation();
    return !isPending() && owner && owner->isMessageUnread(*this);
}

bool Message::isFailed() const {
    const auto owner = conversation();
    const auto queue = owner ? owner->messageQueue(false) : nullptr;
    return isPending() && queue && queue->status() == ZVMessageQueue::Failed;
}

bool Message::isSending() const {
    return isPending() && !isFailed();
}

bool Message::isFirstPending() const {
    const auto owner = conversation();
    const auto queue = owner ? owner->messageQueue(false) : nullptr;
    const auto first = queue ? queue->pendingMessage() : nullptr;
    return first && first->messageNr() == messageNr();
}

bool Message::canEdit() const {
    const auto owner = conversation();
    if (!owner || !owner->canPost() || message().isEmpty() || !isOfType(TypeText) ||
        !lockAccountId().isEmpty()) {
        return false;
    }
    const auto session = this->session();
    return isShared() || (session && session->profile() && session->profile()->isSelf(accountId()));
}

void Message::resend() {
    const auto owner = conversation();
    if (isPending()) {
        if (owner) {
            owner->messageQueue()->resendMessage();
        }
    } else if (editState() == EditState::Failed) {
        // The edit as it stands goes again, its files' uploads with it, at once.
        resendAsked_ = true;
        setField(FieldBody, true);
        saveEdit();
        ZVMessageQueue::resumeUploads(*this);
        if (owner) {
            owner->sync();
        }
    }
}

void Message::cancel() {
    const auto owner = conversation();
    if (isPending()) {
        if (owner) {
            owner->messageQueue()->cancelMessage(
                std::static_pointer_cast<Message>(shared_from_this()));
        }
    } else if (editState() == EditState::Failed) {
        // The failed edit is dropped: the service's message shows in its place at once, from the
        // copy kept beside the edit. A store of an older version kept none: the message is loaded.
        const bool kept = dropEdit();
        saveEdit();
        if (!kept && owner) {
            owner->fillGapFromMessageNr(messageNr() - 1, false);
        }
    }
}

void Message::editUploadFailed(const File& file, const ZVErrorPtr& error) {
    if (isPending() || (uncommittedFields() & kShownEditFields) == 0) {
        return;
    }
    setEditFailure(uploadFailureReason(file, error), false);
}

// --- an edit across a replaced store ---

QJsonObject Message::heldEdit() const {
    if (isPending() || !holdsBodyEdit()) {
        return {};
    }
    QJsonObject kept{{kMessageKey, message()},
                     {kKeptFields, qint64(uncommittedFields() & kShownEditFields)},
                     {kKeptSetFields, qint64(editSetFields().value_or(0))}};
    if (!subject().isNull()) {
        kept.insert(kSubjectKey, subject());
    }
    // An upload's failure is not kept: the file uploads again, as at any start.
    if (const QString refusal = stringValue(editFailure_); !refusal.isEmpty()) {
        kept.insert(kKeptFailure, refusal);
    }
    if (const auto out = storeOut_.lock(); out &&
                                           (editChangedSinceBuild_ & kShownEditFields) != 0 &&
                                           std::ranges::find(ZVApi::api().pendingRequests(), out) !=
                                               ZVApi::api().pendingRequests().end()) {
        kept.insert(kKeptBehindOther, true);
    }
    return kept;
}

bool Message::needsKeptEdit(const QJsonObject& kept) const {
    if (isPending() || isDeletedMessage() || holdsBodyEdit()) {
        return false;
    }
    if (kept.value(kKeptBehindOther).toBool()) {
        return true;
    }
    const QString body = kept.value(kMessageKey).toString();
    const QString keptSubject =
        kept.contains(kSubjectKey) ? kept.value(kSubjectKey).toString() : QString();
    const auto files = [](const QString& xml) {
        return ZVMarkupServices::extractFiles(xml).value_or(QStringList()).size();
    };
    // Compared as the request sends them: the service writes the text in a form of its own.
    const bool serviceHasIt = ZVMarkupServices::plainTextWithMarkup(body, false) ==
                                  ZVMarkupServices::plainTextWithMarkup(message(), false) &&
                              files(body) == files(message()) &&
                              keptSubject.isNull() == subject().isNull() &&
                              keptSubject == subject();
    return !serviceHasIt;
}

void Message::restoreEdit(const QJsonObject& kept) {
    keepServiceCopy();
    willChangeValueForKey(kMessageKey);
    setMessage(kept.value(kMessageKey).toString());
    if (kept.contains(kSubjectKey)) {
        setSubject(kept.value(kSubjectKey).toString());
    } else {
        setNull(subject_);
    }
    resetRepresentation();
    const auto fields = std::uint32_t(kept.value(kKeptFields).toInteger()) & kShownEditFields;
    for (int field = 0; field < kEditTagBits; ++field) {
        if ((fields & tagBit(field)) != 0) {
            setField(field, true);
        }
    }
    // Kept by an older version without them: the fields it sends.
    holdEditFields(kept.contains(kKeptSetFields)
                       ? std::uint32_t(kept.value(kKeptSetFields).toInteger())
                       : fields);
    if (const QString refusal = kept.value(kKeptFailure).toString(); !refusal.isEmpty()) {
        setString(editFailure_, refusal);
    }
    announceEditState();
    announceToConversation({kMessagesKey, u"inboxMessageText"_s});
    didChangeValueForKey(kMessageKey);
}

// --- the store request ---

std::shared_ptr<ZVApiRequest> Message::getSyncRequest() {
    return isPending() ? nullptr : getStoreRequest(false);
}

std::shared_ptr<ZVApiRequest> Message::getStoreRequest(bool isRetry) {
    QJsonArray attachments;
    if (const auto files = representation()->files()) {
        for (const auto& file : *files) {
            if (file->status() != File::Status::OnService) {
                // An edit whose file is lost here cannot go: it waits, failed, for the user.
                if (!isPending() && file->isLost() && (uncommittedFields() & kShownEditFields)) {
                    setEditFailure(file->failureReason());
                }
                return nullptr;
            }
            attachments.append(file->fileUrl());
        }
    }
    std::uint32_t mask = uncommittedFields();
    if (isPending()) {
        mask |= tagBit(FieldBody);
    }
    if (mask == 0) {
        return nullptr;
    }
    if (!isPending() && !uploadFailure_.isEmpty()) {
        // Its files are on the service by a later upload (the next start's): the edit goes, and
        // an earlier upload's failure no longer tells of it.
        uploadFailure_.clear();
        announceEditState();
    }
    const auto dirty = [mask](int field) { return (mask & tagBit(field)) != 0; };

    QJsonObject arguments;
    const QString body = message();
    if (isOfType(TypeHtmlEmail)) {
        // A forwarded e-mail names the original as its one file: "<conversation>:<number>".
        if (const auto keys = ZVMarkupServices::extractFiles(body); keys && !keys->isEmpty()) {
            const QStringList parts = keys->front().split(u':');
            if (parts.size() == 2) {
                arguments.insert(u"fwd_conversation_id"_s, parts[0]);
                arguments.insert(u"fwd_message_nr"_s, parts[1].toLongLong());
            }
        }
    }
    if (!isPending()) {
        arguments.insert(u"message_nr"_s, qint64(messageNr()));
    }
    if (isPending() && !isOfType(TypeHtmlEmail)) {
        // A new message goes with every file its body names, and never with neither text nor
        // file: one whose file is lost here waits, failed, for the user rather than go without.
        const auto named = ZVMarkupServices::extractFiles(body);
        if (attachments.size() < (named ? named->size() : 0) ||
            (attachments.isEmpty() && !ZVMarkupServices::holdsTextWithMarkup(body))) {
            ZVLogError(u"Message::GetStoreRequest: %@ of %@ files",
                       QString::number(attachments.size()),
                       QString::number(named ? named->size() : 0));
            return nullptr;
        }
    }
    if (!body.isEmpty()) {
        if (dirty(FieldBody)) {
            arguments.insert(kMessageKey, ZVMarkupServices::plainTextWithMarkup(body, false));
            if (!subject().isNull()) {
                arguments.insert(kSubjectKey, subject());
            }
        }
        if (dirty(FieldAttachments) || dirty(FieldBody)) {
            arguments.insert(u"attachments"_s, attachments);
        }
        if (dirty(FieldPinWeight)) {
            const auto weight = pinWeight();
            arguments.insert(u"pin_weight"_s, weight ? QJsonValue(*weight) : QJsonValue());
        }
        if (dirty(FieldTags)) {
            arguments.insert(u"tags"_s,
                             QJsonArray::fromStringList(ZVClassificators::tagsToArray(tags())));
        }
        if (dirty(FieldAssignees)) {
            arguments.insert(u"assignee_ids"_s, QJsonArray::fromStringList(assigneeIdsText().split(
                                                    u' ', Qt::SkipEmptyParts)));
        }
        if (dirty(FieldUrlPreviews)) {
            arguments.insert(u"is_url_preview_disabled"_s, true);
        }
        if (dirty(FieldSubject)) {
            arguments.insert(kSubjectKey,
                             subject().isNull() ? QJsonValue() : QJsonValue(subject()));
        }
    } else {
        arguments.insert(u"tags"_s, QJsonArray{kDeletedWord});
    }
    if (const auto owner = conversation(); owner && owner->fwMessageNr()) {
        arguments.insert(u"from_message_nr"_s, qint64(*owner->fwMessageNr()));
    }
    if (isRetry) {
        arguments.insert(u"is_retry"_s, true);
    }

    auto request = std::make_shared<ZVApiRequest>(kStoreMethod, conversationId(), arguments);
    const std::weak_ptr<Message> weak = std::static_pointer_cast<Message>(shared_from_this());
    if (isPending()) {
        // The outgoing queue sends local messages with handlers of its own.
        request->setErrorHandler([weak, mask](const ZVErrorPtr& error) {
            if (const auto self = weak.lock()) {
                self->setUncommittedFields(isRefusal(error) ? 0 : mask);
            }
        });
        return request;
    }
    // The fields stay dirty, in the store, while the request is out: an end of the client before
    // the answer sends them again at the next start. The answer settles what it carried. The
    // request holds the message until then: one of a conversation that no screen shows is held by
    // nothing else, and an answer that found it gone would leave it dirty, to be sent again.
    editChangedSinceBuild_ = 0;
    serviceCopyChangedSinceBuild_ = false;
    storeOut_ = request;
    request->setUserRetry(std::exchange(resendAsked_, false));
    const auto self = std::static_pointer_cast<Message>(shared_from_this());
    request->setSuccessHandler([self, mask] { self->settleStore(mask, nullptr); });
    request->setErrorHandler([self, mask](const ZVErrorPtr& error) {
        if (isRefusal(error)) {
            self->settleStore(mask, error);
        } else {
            // Not refused: it goes again with the next commit, once the service answers.
            self->announceEditState();
        }
    });
    return request;
}
