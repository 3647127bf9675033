#include "ZelvoKit/model/ZVMessageQueue.h"

#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/ZelvoApi/api/ZVApiRequest.h"
#include "ZelvoKit/ZelvoApi/api/ZVApiStats.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/ZVConversationMembers.h"
#include "ZelvoKit/model/ZVMarkupServices.h"
#include "ZelvoKit/model/ZVMember.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/base/ZVJsonParser.h"
#include "ZelvoKit/support/base/ZelvoUtils.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/UserDefaults.h"

#include <iterator>
#include <utility>

namespace {

using namespace Qt::Literals::StringLiterals;

const QString kBaselineKeyFormat = u"pmr_%1"_s;
// The numbers of the messages stored since the baseline, comma-separated.
const QString kStoredOwnKeyFormat = u"pms_%1"_s;
const QString kResultMessageNr = u"result_message_nr"_s;
const QString kMessagesAboveBaseline =
    u"(conversation_id = $id) and (inbox_nr > $from) and (inbox_nr <= $to)"_s;

// The slash commands the queue acts on; the word must be followed by a blank.
const std::vector<std::pair<QString, int>>& commands() {
    static const std::vector<std::pair<QString, int>> table{
        {u"pin"_s, ZVMessageQueue::Pin},     {u"bug"_s, ZVMessageQueue::Bug},
        {u"task"_s, ZVMessageQueue::Task},   {u"taskto"_s, ZVMessageQueue::TaskTo},
        {u"leave"_s, ZVMessageQueue::Leave}, {u"add"_s, ZVMessageQueue::Add},
    };
    return table;
}

double now() {
    return platform::Scheduler::main().now();
}

std::shared_ptr<ZVRepositorySession> sessionOf(const std::shared_ptr<Conversation>& conversation) {
    return conversation ? std::dynamic_pointer_cast<ZVRepositorySession>(conversation->session())
                        : nullptr;
}

}  // namespace

std::shared_ptr<ZVMessageQueue> ZVMessageQueue::create(
    const std::shared_ptr<Conversation>& conversation) {
    auto queue = std::shared_ptr<ZVMessageQueue>(new ZVMessageQueue(conversation));
    queue->giveRequestIds(queue->messages_);
    return queue;
}

void ZVMessageQueue::giveRequestIds(const ZVMessageArray& messages) const {
    bool newIds = false;
    for (const auto& message : messages) {
        // A message stored before ids were kept with it gets one now, kept from here on.
        if (message->clientRequestId().isEmpty()) {
            message->setClientRequestId(ZelvoUtils::generateUUID().toLower());
            newIds = true;
        }
    }
    if (newIds) {
        saveStore();
    }
}

void ZVMessageQueue::takeUpStoredMessages() {
    const auto conversation = conversation_.lock();
    const std::int64_t pending = conversation ? conversation->pendingMessageNr().value_or(0) : 0;
    if (pending < Message::kFirstPendingMessageNr) {
        return;
    }
    ZVMessageArray added(ZVMessageArray::AscendingNumber);
    for (const auto& message :
         conversation->loadMessagesFrom(Message::kFirstPendingMessageNr, pending, false)) {
        if (messages_.indexOfMessageNr(message->messageNr()) == ZVMessageArray::kNotFound) {
            added.addMessage(message);
        }
    }
    if (added.isEmpty()) {
        return;
    }
    giveRequestIds(added);
    if (messages_.isEmpty()) {
        // A failed state was of the messages that failed; these start a cycle of their own.
        status_ = Empty;
        sendStartTime_ = added[0]->postedTime().toMSecsSinceEpoch() / 1000.0;
    }
    messages_.addMessages(added);
    updateStatus();
}

ZVMessageQueue::ZVMessageQueue(const std::shared_ptr<Conversation>& conversation)
    : conversation_(conversation) {
    if (const auto pending = conversation->pendingMessageNr();
        pending && *pending >= Message::kFirstPendingMessageNr) {
        messages_ = conversation->loadMessagesFrom(Message::kFirstPendingMessageNr, *pending, true);
    }
    const auto defaults = platform::UserDefaults::standard();
    sendStartLastMessageNr_ = defaults->integerForKey(baselineKey());
    for (const QString& number :
         defaults->stringForKey(storedOwnKey()).split(u',', Qt::SkipEmptyParts)) {
        storedOwn_.insert(number.toLongLong());
    }
    if (sendStartLastMessageNr_ != conversation->lastInboxNr().value_or(0)) {
        status_ = Failed;
    }
    if (!messages_.isEmpty()) {
        sendStartTime_ = messages_[0]->postedTime().toMSecsSinceEpoch() / 1000.0;
        // The attempt checks the baseline again and fails the queue if it moved.
        status_ = Queued;
    }
}

void ZVMessageQueue::moveBaseline(const QString& fromConversationId,
                                  const QString& toConversationId) {
    const auto defaults = platform::UserDefaults::standard();
    for (const QString& format : {kBaselineKeyFormat, kStoredOwnKeyFormat}) {
        const QString from = format.arg(fromConversationId);
        const QVariant value = defaults->objectForKey(from);
        if (!value.isValid()) {
            continue;
        }
        defaults->setObject(value, format.arg(toConversationId));
        defaults->removeObjectForKey(from);
    }
}

void ZVMessageQueue::removeBaseline(const QString& conversationId) {
    const auto defaults = platform::UserDefaults::standard();
    defaults->removeObjectForKey(kBaselineKeyFormat.arg(conversationId));
    defaults->removeObjectForKey(kStoredOwnKeyFormat.arg(conversationId));
}

void ZVMessageQueue::takeStoredOwn(const std::shared_ptr<Conversation>& conversation,
                                   const QString& conversationId, std::int64_t storedNr) {
    if (storedNr <= 0) {
        return;
    }
    if (const auto queue = conversation ? conversation->messageQueue(false) : nullptr) {
        queue->storedOwn_.insert(storedNr);
        queue->saveBaseline();
        return;
    }
    // Read by the queue when it is made.
    const auto defaults = platform::UserDefaults::standard();
    const QString key = kStoredOwnKeyFormat.arg(conversationId);
    QStringList numbers = defaults->stringForKey(key).split(u',', Qt::SkipEmptyParts);
    if (!numbers.contains(QString::number(storedNr))) {
        numbers.append(QString::number(storedNr));
    }
    defaults->setString(numbers.join(u','), key);
    defaults->synchronize();
}

QString ZVMessageQueue::baselineKey() const {
    const auto conversation = conversation_.lock();
    return kBaselineKeyFormat.arg(conversation ? conversation->conversationId() : QString());
}

QString ZVMessageQueue::storedOwnKey() const {
    const auto conversation = conversation_.lock();
    return kStoredOwnKeyFormat.arg(conversation ? conversation->conversationId() : QString());
}

std::shared_ptr<Message> ZVMessageQueue::pendingMessage() const {
    return messages_.isEmpty() ? nullptr : messages_[0];
}

bool ZVMessageQueue::isInitialSend() const {
    return now() - sendStartTime_ < kInitialSendInterval;
}

QString ZVMessageQueue::requestId(std::int64_t messageNr) const {
    const auto message = messages_.messageByNr(messageNr);
    return message ? message->clientRequestId() : QString();
}

// --- posting ---

void ZVMessageQueue::postMessage(const QString& text) {
    postMessage(text, QString(), {});
}

void ZVMessageQueue::postMessage(const QString& text, const QString& subject,
                                 const Message::Files& files) {
    int modifier = NoModifier;
    QString rest = text;
    if (text.startsWith(u'/')) {
        for (const auto& [word, value] : commands()) {
            const QString prefix = u"/%1 "_s.arg(word);
            if (text.startsWith(prefix, Qt::CaseInsensitive)) {
                modifier = value;
                rest = text.mid(prefix.size());
                break;
            }
        }
    }
    postMessage(rest, subject, files, modifier);
}

void ZVMessageQueue::postMessage(const QString& text, const QString& subject,
                                 const Message::Files& files, int modifier) {
    const auto conversation = conversation_.lock();
    if (!conversation) {
        return;
    }
    resetState();
    QString body = text;
    QString assignee;
    if (modifier == Bug) {
        body = u"((bug)) %1"_s.arg(text);
    } else if (modifier == TaskTo && text.startsWith(u'@')) {
        const qsizetype blank = text.indexOf(u' ');
        if (const auto member = conversation->sortedMembers()->memberByLookupString(
                text.mid(1, blank < 0 ? -1 : blank - 1))) {
            assignee = member->accountId();
        }
        body = blank < 0 ? QString() : text.mid(blank + 1);
    } else if (modifier == Leave) {
        conversation->leave();
        return;
    } else if (modifier == Add) {
        if (ZelvoUtils::isValidEmail(text)) {
            const auto& members = conversation->sortedMembers();
            members->addEmail(text, QString());
            members->commitAdds({}, {});
        }
        return;
    }
    // Neither text nor file: nothing a person could read would be stored.
    if (files.empty() && body.trimmed().isEmpty()) {
        return;
    }
    const std::shared_ptr<Message> message =
        conversation->createMessageWithText(body, files, [&](Message& created) {
            created.setSubject(subject);
            created.setClientRequestId(ZelvoUtils::generateUUID().toLower());
            if (modifier == Pin) {
                created.pin();
            }
            if (modifier == TaskTo && !assignee.isEmpty()) {
                created.setAssignees({assignee});
            }
            if (modifier == Bug || modifier == Task || modifier == TaskTo) {
                created.setTags(QList<int>{Message::TagTodo}, QList<int>{});
            }
        });
    if (!message) {
        return;
    }
    // A file the editor kept across a restart may not be uploading yet: it starts with the send.
    resumeUploads(*message);
    enqueue(message);
    if (status_ == Queued) {
        attemptSend();
    }
}

void ZVMessageQueue::forwardMessage(const std::shared_ptr<Message>& source) {
    const auto conversation = conversation_.lock();
    if (!conversation || !source) {
        return;
    }
    resetState();
    const std::shared_ptr<Message> message = conversation->createMessageWithMessage(
        source,
        [](Message& created) { created.setClientRequestId(ZelvoUtils::generateUUID().toLower()); });
    if (!message) {
        return;
    }
    enqueue(message);
    if (sendingMessageNr_ == 0) {
        attemptSend();
    }
}

void ZVMessageQueue::takeUnanswered(std::int64_t messageNr) {
    if (!messages_.isEmpty() && messages_[0]->messageNr() == messageNr) {
        unansweredMessageNr_ = messageNr;
    }
}

void ZVMessageQueue::enqueue(const std::shared_ptr<Message>& message) {
    messages_.addMessage(message);
    updateStatus();
}

// --- sending ---

void ZVMessageQueue::attemptSend() {
    const auto conversation = conversation_.lock();
    // A refused message waits for the user to resend it; a failed send waits for its back-off,
    // whatever other news (an answer, the connection back, an upload's end) comes before.
    if (!conversation || conversation->isNewConversation() || sendingMessageNr_ != 0 ||
        status_ == Failed || retryTimer_.isValid()) {
        return;
    }
    if (messages_.isEmpty()) {
        if (ZVApi::api().backgroundMode()) {
            ZVApi::api().endBackgroundTaskIfDone();
        }
        return;
    }
    // A copy that an ended process left unfinished is made again first, and a file that is not
    // what its record says shows why, whatever then holds the message back.
    if (const auto files = messages_[0]->representation()->files()) {
        for (const auto& file : *files) {
            file->resumeUnfinishedCopy();
        }
    }
    // A message whose last send got no answer may be stored already, and be the very post that
    // moved the numbers (a load can show it before the answer or the stream's "request" record
    // tells it is this queue's): it goes again under its id, by which the service knows it. The
    // message after it is checked once its number is known.
    if (sendStartLastMessageNr_ != conversation->lastInboxNr().value_or(0) &&
        !takeOwnMessagesIntoBaseline() && messages_[0]->messageNr() != unansweredMessageNr_) {
        // Someone else posted since the user wrote: the user sees it before anything goes.
        setFailed(true);
        return;
    }
    sendMessage(messages_[0]);
}

bool ZVMessageQueue::takeOwnMessagesIntoBaseline() {
    const auto conversation = conversation_.lock();
    const auto session = sessionOf(conversation);
    const std::int64_t last = conversation ? conversation->lastInboxNr().value_or(0) : 0;
    if (!session || !session->repository() || last < sendStartLastMessageNr_ ||
        storedOwn_.empty()) {
        return false;
    }
    const auto above = session->repository()->fetchObjects<Message>(
        QString(Message::kEntityName), kMessagesAboveBaseline,
        {{u"id"_s, conversation->conversationId()},
         {u"from"_s, QVariant::fromValue(sendStartLastMessageNr_)},
         {u"to"_s, QVariant::fromValue(last)}});
    // Every place in between must be a message known here and stored by this queue: a place
    // whose message is not here may be anyone's.
    if (!above || std::ssize(*above) != last - sendStartLastMessageNr_) {
        return false;
    }
    for (const auto& message : *above) {
        if (!storedOwn_.contains(message->messageNr())) {
            return false;
        }
    }
    for (const auto& message : *above) {
        storedOwn_.erase(message->messageNr());
    }
    sendStartLastMessageNr_ = last;
    saveBaseline();
    return true;
}

bool ZVMessageQueue::hasFileWithStatus(const std::shared_ptr<Message>& message, int status) {
    if (const auto files = message->representation()->files()) {
        for (const auto& file : *files) {
            if (static_cast<int>(file->status()) == status) {
                return true;
            }
        }
    }
    return false;
}

void ZVMessageQueue::sendMessage(const std::shared_ptr<Message>& message) {
    const auto conversation = conversation_.lock();
    const auto session = sessionOf(conversation);
    if (!session) {
        return;
    }
    if (hasFileWithStatus(message, static_cast<int>(File::Status::LocalIdle))) {
        setFailed(true);
        return;
    }
    if (hasFileWithStatus(message, static_cast<int>(File::Status::Uploading))) {
        updateStatus();
        return;
    }
    const std::shared_ptr<ZVApiRequest> request = message->getStoreRequest(!isInitialSend());
    if (!request) {
        // Nothing that could be sent: shown as failed rather than left in flight.
        setFailed(true);
        return;
    }
    const std::int64_t sentNr = message->messageNr();
    const QString sentBody = message->message();
    sendingMessageNr_ = sentNr;
    request->setRequestId(message->clientRequestId());

    // The answer, the stream's "request" record and a cancel each end the send; the first wins.
    const auto done = std::make_shared<bool>(false);
    const std::weak_ptr<ZVMessageQueue> weak = shared_from_this();
    const auto complete = [weak, done, sentNr, sentBody](std::int64_t storedNr) {
        const auto self = weak.lock();
        if (!self || *done) {
            return;
        }
        *done = true;
        self->completeSend(sentNr, storedNr, sentBody);
    };
    completeInFlight_ = complete;
    request->setHandler([complete](ZVJsonParser& answer) -> ZVErrorPtr {
        complete(answer.extractInt(kResultMessageNr, 0));
        return nullptr;
    });
    request->setEarlyCompletionHandler(complete);
    request->setErrorHandler([weak, done, sentNr](const ZVErrorPtr& error) {
        const auto self = weak.lock();
        if (!self || *done) {
            return;
        }
        *done = true;
        self->failSend(sentNr, error);
    });
    request->setCancelHandler([weak, done, sentNr] {
        const auto self = weak.lock();
        if (!self || *done) {
            return;
        }
        *done = true;
        self->cancelSend(sentNr);
    });
    session->sendRequest(request);
    updateStatus();
}

bool ZVMessageQueue::completeFromStream(const QString& requestId, std::int64_t storedNr) {
    if (requestId.isEmpty() || storedNr <= 0) {
        return false;
    }
    std::shared_ptr<Message> message;
    for (const auto& queued : messages_) {
        if (queued->clientRequestId() == requestId) {
            message = queued;
            break;
        }
    }
    if (!message) {
        return false;
    }
    if (sendingMessageNr_ == message->messageNr() && completeInFlight_) {
        completeInFlight_(storedNr);
    } else {
        // Its answer was lost, or the process that sent it ended: nothing is in flight for it.
        retryTimer_.cancel();
        completeSend(message->messageNr(), storedNr, message->message());
    }
    return true;
}

void ZVMessageQueue::completeSend(std::int64_t sentNr, std::int64_t storedNr,
                                  const QString& sentBody) {
    ZVApi& api = ZVApi::api();
    for (const auto& stats : {api.sessionStats(), api.cumulativeStats()}) {
        if (stats) {
            stats->reportSentMessage();
        }
    }
    if (sendingMessageNr_ == sentNr) {
        sendingMessageNr_ = 0;
        completeInFlight_ = nullptr;
    }
    if (unansweredMessageNr_ == sentNr) {
        unansweredMessageNr_ = 0;
    }
    if (storedNr > 0) {
        // Known as this queue's own before the store forgets the local message: its place in the
        // inbox numbering must not count as someone else's post, also after a restart.
        storedOwn_.insert(storedNr);
        saveBaseline();
    }
    const auto conversation = conversation_.lock();
    if (const auto pending = messages_.messageByNr(sentNr)) {
        // An edit made while the message was on its way goes to the stored message, and only
        // such an edit: the body sent is the service's already. When the answer comes before the
        // stream's record of the stored message, the edit waits in the store in a message made
        // of what was sent, which the record then completes.
        if (conversation && storedNr > 0 && pending->message() != sentBody) {
            std::shared_ptr<Message> stored = conversation->messageByNumber(storedNr, true);
            if (!stored) {
                stored = conversation->createStoredMessage(pending, storedNr, sentBody);
            }
            if (stored) {
                stored->editBody(ZVMarkupServices::plainTextWithMarkup(pending->message(), false),
                                 pending->representation()->files().value_or(Message::Files()));
            }
        }
        pending->setActualMessageNr(storedNr);
        deleteMessage(pending);
    }
    saveStore();
    scheduleAttempt(kNextSendDelay);
}

void ZVMessageQueue::failSend(std::int64_t sentNr, const ZVErrorPtr& error) {
    sendingMessageNr_ = 0;
    completeInFlight_ = nullptr;
    if (const auto pending = messages_.messageByNr(sentNr);
        pending && pending->message().isEmpty()) {
        deleteMessage(pending);
    }
    const int code = error ? error->code() : 0;
    if (code >= kFirstRefusal && code <= kLastRefusal) {
        setFailed(true);
    } else {
        unansweredMessageNr_ = sentNr;
        beginRetry();
    }
}

void ZVMessageQueue::cancelSend(std::int64_t sentNr) {
    if (sendingMessageNr_ == sentNr) {
        sendingMessageNr_ = 0;
        completeInFlight_ = nullptr;
    }
    unansweredMessageNr_ = sentNr;
    // The account's end cancels its calls too: what it left is sent by the next session.
    const auto session = sessionOf(conversation_.lock());
    if (!session || session->hasEnded()) {
        return;
    }
    // In the background the send waits, queued, for the application's return (which sends what
    // is queued); in the foreground a cancel ends nothing the user asked for.
    if (ZVApi::api().backgroundMode()) {
        updateStatus();
    } else {
        beginRetry();
    }
}

void ZVMessageQueue::scheduleAttempt(double delay) {
    const std::weak_ptr<ZVMessageQueue> weak = shared_from_this();
    attemptTimer_ = platform::Scheduler::main().after(delay, [weak] {
        if (const auto self = weak.lock()) {
            self->attemptSend();
        }
    });
}

void ZVMessageQueue::beginRetry() {
    if (sendingMessageNr_ != 0 || messages_.isEmpty() || retryTimer_.isValid()) {
        return;
    }
    const std::weak_ptr<ZVMessageQueue> weak = shared_from_this();
    retryTimer_ = platform::Scheduler::main().after(
        isInitialSend() ? kInitialRetryDelay : kLaterRetryDelay, [weak] {
            if (const auto self = weak.lock()) {
                self->retryTimer_.cancel();
                self->attemptSend();
            }
        });
    updateStatus();
}

// --- state ---

void ZVMessageQueue::updateStatus() {
    if (status_ == Failed) {
        return;
    }
    if (messages_.isEmpty()) {
        status_ = Empty;
    } else if (sendingMessageNr_ != 0) {
        status_ = Sending;
    } else if (retryTimer_.isValid()) {
        status_ = RetryArmed;
    } else if (hasFileWithStatus(messages_[0], static_cast<int>(File::Status::Uploading))) {
        status_ = WaitingForUpload;
    } else {
        status_ = Queued;
    }
}

void ZVMessageQueue::resumeUploads(Message& message) {
    if (const auto files = message.representation()->files()) {
        for (const auto& file : *files) {
            // One whose copy is still being written uploads once it is in: a pick that left its
            // upload for later would otherwise never send it.
            if (file->isPending()) {
                file->retryUpload();
            }
        }
    }
}

void ZVMessageQueue::resetState() {
    for (const auto& message : messages_) {
        resumeUploads(*message);
    }
    setFailed(false);
    updateSendStartMessageNr();
    sendStartTime_ = now();
}

void ZVMessageQueue::setFailed(bool failed) {
    if (failed) {
        status_ = Failed;
    } else {
        status_ = Empty;
        updateStatus();
    }
    if (const auto conversation = conversation_.lock()) {
        conversation->willChangeProperties({u"messages"_s, u"inboxMessageText"_s, u"inboxDate"_s});
    }
    for (const auto& message : messages_) {
        message->updateRepresentation();
    }
}

void ZVMessageQueue::deleteMessage(const std::shared_ptr<Message>& message) {
    const auto conversation = conversation_.lock();
    const std::int64_t nr = message->messageNr();
    if (const auto files = message->representation()->files()) {
        for (const auto& file : *files) {
            if (conversation) {
                conversation->deleteFile(file->attachmentId(), nr);
            }
            file->deleteFile();
        }
    }
    messages_.removeMessageNr(nr);
    if (unansweredMessageNr_ == nr) {
        unansweredMessageNr_ = 0;
    }
    if (conversation) {
        conversation->deleteMessageNr(nr);
        // The inbox row shows the last local message and the queue's failure: both may go with it.
        conversation->willChangeProperties({u"messages"_s, u"inboxMessageText"_s, u"inboxDate"_s});
    }
    updateStatus();
}

void ZVMessageQueue::resendMessage() {
    resetState();
    // The user's own word: no back-off to wait out.
    retryTimer_.cancel();
    attemptSend();
}

void ZVMessageQueue::updateSendStartMessageNr() {
    const auto conversation = conversation_.lock();
    if (!conversation) {
        return;
    }
    sendStartLastMessageNr_ = conversation->lastInboxNr().value_or(0);
    // Stored messages already here are in the new baseline; those still to arrive are not.
    std::erase_if(storedOwn_, [&](std::int64_t number) {
        const auto stored = conversation->messageByNumber(number, true);
        return stored && stored->inboxNr().value_or(0) <= sendStartLastMessageNr_;
    });
    saveBaseline();
}

void ZVMessageQueue::saveBaseline() {
    const auto defaults = platform::UserDefaults::standard();
    defaults->setInteger(sendStartLastMessageNr_, baselineKey());
    if (storedOwn_.empty()) {
        defaults->removeObjectForKey(storedOwnKey());
    } else {
        QStringList numbers;
        for (const std::int64_t number : storedOwn_) {
            numbers.append(QString::number(number));
        }
        defaults->setString(numbers.join(u','), storedOwnKey());
    }
    defaults->synchronize();
}

void ZVMessageQueue::saveStore() const {
    const auto session = sessionOf(conversation_.lock());
    if (session && !session->inTransaction()) {
        session->saveContext();
    }
}
