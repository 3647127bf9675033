/*
 * Tracks which other accounts are writing in a conversation and which message numbers they hold
 * for editing, and reports this user's own writing status to the server. updateActivityBy stamps
 * remote writers with the current time in writers_ and records locks in lockedMessages_. A
 * repeating timer then calls tryPurgeWriters, which ends writers idle longer than kWriterExpiry
 * and stops itself once none remain. Changes reach observers through the weakly held
 * Conversation's property-change calls. Several methods call shared_from_this, so the object must
 * already be owned by a shared_ptr.
 */
#include "ZelvoKit/model/ConversationWriters.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/ZelvoApi/api/ZVApiRequest.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/ZVConversationMembers.h"
#include "ZelvoKit/model/ZVMember.h"
#include "ZelvoKit/model/ZVMessageArray.h"
#include "ZelvoKit/model/ZVRepositorySession.h"

#include <QtCore/QJsonObject>

namespace {

using namespace Qt::Literals::StringLiterals;

const QString kWritersKey = u"writers"_s;
const QString kPinnedMessagesKey = u"pinnedMessages"_s;
const QString kLockAccountIdKey = u"lockAccountId"_s;
const QString kUnknownName = u"?"_s;

platform::TimeInterval now() {
    return platform::Scheduler::main().now();
}

}  // namespace

ConversationWriters::ConversationWriters(std::weak_ptr<Conversation> conversation)
    : conversation_(std::move(conversation)) {}

ConversationWriters::~ConversationWriters() {
    purgeTimer_.cancel();
}

// Activity from this user's own account never enters writers_, but its message lock is still
// recorded. Example: another account, writing true, messageNr 5 gives writers_[id] = now, starts
// the timer, sets lockedMessages_[5] = id and announces message 5.
void ConversationWriters::updateActivityBy(const QString& accountId, bool writing,
                                           std::int64_t messageNr) {
    // Ending the last writer may make the conversation let go of this object.
    const auto keepAlive = shared_from_this();
    const auto conversation = conversation_.lock();
    const auto session = conversation ? conversation->repositorySession() : nullptr;
    const bool self = session && session->profile() && session->profile()->isSelf(accountId);
    if (!self) {
        // The property change is announced only when the account's writing state flips; a repeated
        // "writing" report just refreshes its timestamp.
        if (writing != isWriter(accountId)) {
            if (conversation) {
                conversation->willChangeProperty(kWritersKey);
            }
            if (!writing) {
                endWritingBy(accountId);
                purgeExpiredWriters();
            }
        } else if (!writing) {
            purgeExpiredWriters();
        }
        if (writing) {
            writers_[accountId] = now();
        }
    }
    if (!writers_.empty()) {
        startPurgeTimer();
    }
    // A messageNr of 0 means the activity concerns no particular message.
    if (messageNr != 0) {
        if (writing) {
            lockedMessages_[messageNr] = accountId;
        } else {
            lockedMessages_.erase(messageNr);
        }
        if (conversation) {
            announceLock(messageNr, conversation);
        }
    }
}

void ConversationWriters::startPurgeTimer() {
    // At most one timer runs, so repeated starts while it is active do nothing.
    if (purgeTimer_.isValid()) {
        return;
    }
    // The timer holds only a weak reference, so it never keeps this object alive; the destructor
    // cancels it.
    const std::weak_ptr<ConversationWriters> weak = weak_from_this();
    purgeTimer_ = platform::Scheduler::main().every(
        kPurgeInterval,
        [weak] {
            if (const auto self = weak.lock()) {
                self->tryPurgeWriters();
            }
        },
        platform::RunLoopMode::Default);
}

void ConversationWriters::endWritingBy(const QString& accountId) {
    writers_.erase(accountId);
    // Only the first lock held by the account is removed; the break also avoids using the iterator
    // after erase invalidates it.
    for (auto it = lockedMessages_.begin(); it != lockedMessages_.end(); ++it) {
        if (it->second == accountId) {
            lockedMessages_.erase(it);
            break;
        }
    }
}

void ConversationWriters::purgeExpiredWriters() {
    if (writers_.empty()) {
        return;
    }
    const auto keepAlive = shared_from_this();
    // With now at 100 and an expiry of 10, a writer last seen at 89 is ended and one seen at 90 is
    // kept, since the test is strictly less.
    const platform::TimeInterval expired = now() - kWriterExpiry;
    // Expired accounts are collected first because endWritingBy erases from writers_, which would
    // break the loop over it.
    QStringList ended;
    for (const auto& [accountId, lastActivity] : writers_) {
        if (lastActivity < expired) {
            ended.append(accountId);
        }
    }
    for (const QString& accountId : std::as_const(ended)) {
        endWritingBy(accountId);
    }
    const auto conversation = conversation_.lock();
    if (!conversation) {
        return;
    }
    // The conversation is reset only when neither another account nor this user is writing.
    if (writers_.empty() && !writing_) {
        conversation->resetWriters();
    }
    if (!ended.isEmpty()) {
        conversation->willChangeProperty(kWritersKey);
        conversation->notifyPropertyChanges();
    }
}

void ConversationWriters::tryPurgeWriters() {
    const auto keepAlive = shared_from_this();
    purgeExpiredWriters();
    if (writers_.empty()) {
        purgeTimer_.cancel();
        purgeTimer_ = {};
    }
}

void ConversationWriters::reset() {
    writers_.clear();
    purgeTimer_.cancel();
    purgeTimer_ = {};
}

void ConversationWriters::setWritingStatus(bool writing, std::int64_t messageNr) {
    // An unchanged status sends no request.
    if (writing == writing_ && messageNr == editMessageNr_) {
        return;
    }
    const auto keepAlive = shared_from_this();
    writing_ = writing;
    editMessageNr_ = messageNr;
    if (!writing) {
        purgeExpiredWriters();
    }
    const auto conversation = conversation_.lock();
    const auto session = conversation ? conversation->repositorySession() : nullptr;
    // Without a session or posting rights the local status is still stored, but nothing is sent.
    if (!session || !conversation->canPost()) {
        return;
    }
    QJsonObject arguments{{u"is_writing"_s, writing}};
    // Message numbers below 1 are left out of the request.
    if (messageNr >= 1) {
        arguments.insert(u"message_nr"_s, static_cast<qint64>(messageNr));
    }
    const QString id = conversation->conversationId();
    auto request = std::make_shared<ZVApiRequest>(u"conversation/show_activity/%@", id, arguments);
    // A best-effort notice: a refusal is nobody's business but the connection bar's, and an alert
    // would take the keyboard from the user who is typing.
    request->setErrorHandler([](const ZVErrorPtr&) {});
    // A newer report of the same conversation replaces one still waiting.
    session->queueRequest(request, u"show_activity_"_s + id);
}

QStringList ConversationWriters::nameList() const {
    QStringList names;
    const auto conversation = conversation_.lock();
    for (const auto& [accountId, lastActivity] : writers_) {
        const auto member =
            conversation ? conversation->sortedMembers()->memberByAccountId(accountId) : nullptr;
        names.append(member ? member->uniqueShortName() : kUnknownName);
    }
    return names;
}

QString ConversationWriters::userEditingMessageNr(std::int64_t messageNr) const {
    const auto found = lockedMessages_.find(messageNr);
    // An empty string means no account holds the message.
    return found == lockedMessages_.end() ? QString() : found->second;
}

void ConversationWriters::announceLock(std::int64_t messageNr,
                                       const std::shared_ptr<Conversation>& conversation) {
    const auto& messages = conversation->messages();
    const auto message = messages ? messages->messageByNr(messageNr) : nullptr;
    if (!message) {
        return;
    }
    message->changeValueForKey(kLockAccountIdKey);
    // Pinned messages are also observed through the conversation's pinned list, so that property
    // is flagged as well.
    if (message->isPinned()) {
        conversation->willChangeProperty(kPinnedMessagesKey);
    }
}
