/*
 * Loads a conversation's messages from the local repository and, where the store lacks them,
 * records a load request that makes the conversation report it needs sync. loadMessages opens a
 * window of recent messages (messages_) for the screen, loadMoreMessages pages it backward and
 * loadMessage brings a linked message in with its neighbours. A separate cache range
 * (cachedMessages_) answers number lookups first. messageByNumber then tries the inbox message,
 * newly arrived messages, the window and finally the store. releaseMessages and deleteMessages
 * empty the window and its related state, and each observed change is bracketed by key-value
 * notifications.
 */
#include "ZelvoKit/model/Conversation.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/model/Label.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "platform/foundation/Scheduler.h"

#include <algorithm>
#include "ZelvoKit/model/ZVRecordKeys.h"

using zvrecord::kMessages;

namespace {

using namespace Qt::Literals::StringLiterals;

// setLoadRequest and clearLoadRequest notify these keys together with kLoadState, so observers see
// all three change as one.
const QString kIsLoading = u"isLoading"_s;
const QString kLoadRequest = u"loadRequest"_s;
// What the screen shows above the first message follows the loading; it observes this key.
const QString kLoadState = u"loadState"_s;

// The $-names are filled from the argument map given to fetchObjects. Both ends are inclusive, so
// from 5 to 9 matches at most five messages.
const QString kMessageRange =
    u"(conversation_id = $id) and (message_nr >= $from) and (message_nr <= $to)"_s;
const QString kMessageByInboxNr = u"(conversation_id = $id) and (inbox_nr = $nr)"_s;
const QString kMessageByNr = u"(conversation_id = $id) and (message_nr = $message_nr)"_s;
// Local messages are numbered from Message::kFirstPendingMessageNr up, so this matches only stored
// messages with uncommitted fields.
const QString kUncommittedMessage =
    u"(conversation_id = $id) and (uncommitted_fields > 0) and (message_nr < $mnr)"_s;

// The first window reaches this many inbox messages, or message numbers, back from the end.
constexpr std::int64_t kFirstWindowSpan = 20;
// Each page backward adds this many inbox messages.
constexpr std::int64_t kPageInboxSpan = 30;
// A linked message is shown with this many numbers either side.
constexpr std::int64_t kContextSpan = 10;
// Messages either side of a linked one that must be loaded for it to be shown in context.
constexpr int kContextCount = 5;
// Inbox numbers of neighbours this far apart mean messages are missing between them.
constexpr std::int64_t kInboxNrBreak = 2;
// A conversation known only by its short record is loaded only while this recent.
constexpr qint64 kTinyRecordLoadAge = 2592000;

}  // namespace

// --- load requests ---

void Conversation::setLoadRequest(int type, std::int64_t messageNr) {
    // Notifications open in one order and close in the reverse one, so each did pairs with its
    // will. lastLoadFailed_ is reset so the new request starts without an earlier failure.
    willChangeValueForKey(kIsLoading);
    willChangeValueForKey(kLoadState);
    willChangeValueForKey(kLoadRequest);
    loadRequest_ = ZVConversationLoadRequest(type, messageNr);
    lastLoadFailed_ = false;
    didChangeValueForKey(kLoadRequest);
    didChangeValueForKey(kLoadState);
    didChangeValueForKey(kIsLoading);
    // The commit lets the session act on the request; without a session the request is only held
    // on the object.
    if (const auto session = repositorySession()) {
        session->commitObject(self());
    }
}

// Unlike setLoadRequest, this neither commits the object nor touches lastLoadFailed_.
void Conversation::clearLoadRequest() {
    willChangeValueForKey(kIsLoading);
    willChangeValueForKey(kLoadState);
    willChangeValueForKey(kLoadRequest);
    loadRequest_.reset();
    didChangeValueForKey(kLoadRequest);
    didChangeValueForKey(kLoadState);
    didChangeValueForKey(kIsLoading);
}

// messageNr is where the gap starts; the flag chooses whether it is filled toward older or newer
// messages.
void Conversation::fillGapFromMessageNr(std::int64_t messageNr, bool directionBefore) {
    setLoadRequest(directionBefore ? ZVConversationLoadRequest::GapBefore
                                   : ZVConversationLoadRequest::GapAfter,
                   messageNr);
}

bool Conversation::needsMessageLoad() const {
    // New conversations, refused loads and a valid load hold never ask for a load, whatever the
    // record holds.
    if (isNewConversation() || messageLoadRefused_ || loadHold_.isValid()) {
        return false;
    }
    // Below a tiny record nothing usable is known, so a load is needed. Above it, the local
    // stretch is compared with what should be shown: for example, 4 present against 10 required
    // asks for a load.
    const std::int64_t completeness = recordCompleteness();
    if (completeness < RecordTiny) {
        return true;
    }
    if (completeness > RecordTiny) {
        return numberOfLocalMessagesPresent() < numberOfLocalMessagesRequired();
    }
    // Known by its short record only: worth loading while recent and listed under a label.
    const QDateTime inbox = inboxTime();
    // An invalid inbox time skips the age check. The age is secsTo from the scheduler's current
    // date, so the limit counts seconds.
    if (inbox.isValid() &&
        inbox.secsTo(platform::Scheduler::main().currentDate()) > kTinyRecordLoadAge) {
        return false;
    }
    const auto session = repositorySession();
    if (!session) {
        return false;
    }
    const auto& labels = session->labels();
    // A single label listing the conversation is enough.
    return std::any_of(labels.begin(), labels.end(), [this](const std::shared_ptr<Label>& label) {
        return label->isConversationMember(*this);
    });
}

bool Conversation::needsSync() const {
    return ZVManagedObject::needsSync() || needsMessageLoad() || loadRequest_.has_value();
}

// Counts from the read position, or from the join when the session syncs full history, and never
// from below the join. With show 50, join 10 and read 40, the result is 10; with full history it
// is 40. A lastMessageNr below 1 gives 0.
std::int64_t Conversation::numberOfLocalMessagesRequired() const {
    if (lastMessageNr().value_or(0) < 1) {
        return 0;
    }
    const std::int64_t join = joinMessageNr().value_or(0);
    const auto session = repositorySession();
    const std::int64_t from =
        session && session->syncFullHistory() ? join : readMessageNr().value_or(0);
    return showMessageNr().value_or(0) - std::max(from, join);
}

std::int64_t Conversation::numberOfLocalMessagesPresent() const {
    // The horizons are inclusive, so bw 21 and fw 30 give 10. Without both horizons, only the
    // inbox message can count.
    if (fwMessageNr() && bwMessageNr()) {
        return *fwMessageNr() - *bwMessageNr() + 1;
    }
    return inboxMessageNr() ? 1 : 0;
}

// --- reading the store ---

ZVMessageArray Conversation::loadMessagesFrom(std::int64_t from, std::int64_t to,
                                              bool expectPresent) {
    // An empty array comes back when there is no session, no repository or the fetch fails.
    ZVMessageArray array;
    const auto session = repositorySession();
    if (!session || !session->repository()) {
        return array;
    }
    auto fetched =
        session->repository()->fetchObjects<Message>(QString(Message::kEntityName), kMessageRange,
                                                     {{u"id"_s, conversationId()},
                                                      {u"from"_s, QVariant::fromValue(from)},
                                                      {u"to"_s, QVariant::fromValue(to)}});
    if (!fetched) {
        return array;
    }
    // Each message gets its conversation before it goes into the array, so anything reading the
    // array finds the link set.
    const auto conversation = self();
    for (const auto& message : *fetched) {
        message->setConversation(conversation);
    }
    array = ZVMessageArray(std::move(*fetched), ZVMessageArray::AscendingNumber);
    // Gaps can only be checked between two or more messages, and only callers expecting a
    // contiguous stretch ask for it.
    if (expectPresent && array.count() > 1) {
        logMissingMessages(array, from, to);
    }
    return array;
}

// Compares each message's prevMessageNr with the number of the message before it in the array. For
// 5, 6 and 9, where 9 names 8 as previous, 8 is listed. Nothing is logged when every link matches.
void Conversation::logMissingMessages(const ZVMessageArray& array, std::int64_t from,
                                      std::int64_t to) const {
    QStringList missing;
    for (qsizetype i = 1; i < array.count(); ++i) {
        const std::optional<std::int64_t> previous = array[i]->prevMessageNr();
        if (previous != array[i - 1]->messageNr()) {
            missing.append(QString::number(previous.value_or(0)));
        }
    }
    if (missing.isEmpty()) {
        return;
    }
    const auto text = [](std::optional<std::int64_t> nr) {
        return nr ? QString::number(*nr) : u"(null)"_s;
    };
    ZVLogError(u"Conversation: %@: loadMessages(%@, %@)", desc(), from, to);
    ZVLogError(u"bw, fw, last = (%@, %@, %@)", text(bwMessageNr()), text(fwMessageNr()),
               text(lastMessageNr()));
    ZVLogError(u"Missing: [%@]", missing.join(u' '));
}

std::int64_t Conversation::messageNrFromInboxMessageNr(std::int64_t inboxNr) {
    const auto fetched = messagesWithInboxNr(inboxNr);
    // Gives 0 when no message has that inbox number, and otherwise the last one fetched.
    return fetched.empty() ? 0 : fetched.back()->messageNr();
}

std::vector<std::shared_ptr<Message>> Conversation::messagesWithInboxNr(std::int64_t inboxNr) {
    return fetchStoredMessages(kMessageByInboxNr, {{u"nr"_s, QVariant::fromValue(inboxNr)}});
}

// arguments is taken by value, so inserting id leaves the caller's map untouched, and it replaces
// any id the caller passed.
std::vector<std::shared_ptr<Message>> Conversation::fetchStoredMessages(const QString& predicate,
                                                                        QVariantMap arguments) {
    const auto session = repositorySession();
    if (!session || !session->repository()) {
        return {};
    }
    arguments.insert(u"id"_s, conversationId());
    auto fetched = session->repository()->fetchObjects<Message>(QString(Message::kEntityName),
                                                                predicate, arguments);
    if (!fetched) {
        return {};
    }
    const auto conversation = self();
    for (const auto& message : *fetched) {
        message->setConversation(conversation);
    }
    return std::move(*fetched);
}

ZVMessageArray Conversation::loadRecentMessages() {
    // With last 100, an inbox message of inbox number 50, inbox number 30 found at message 70 and
    // bw 60, from is max(min(70, 80), 60), which is 70. A read position of 65 then lowers it to
    // 65. An inbox number not found maps to 0, which leaves from at bw.
    const std::int64_t last = lastMessageNr().value_or(0);
    const std::shared_ptr<Message> inbox =
        inboxMessageNr() ? messageByNumber(*inboxMessageNr(), true) : nullptr;
    const std::int64_t inboxNr = inbox ? inbox->inboxNr().value_or(0) : 0;
    const std::int64_t m =
        messageNrFromInboxMessageNr(std::max<std::int64_t>(inboxNr - kFirstWindowSpan, 1));
    std::int64_t from = std::max(std::min(m, last - kFirstWindowSpan), bwMessageNr().value_or(0));
    if (const auto read = readMessageNr()) {
        // The window always reaches down to what the user has read.
        from = std::min(from, *read);
    }
    std::int64_t to = last;
    // Local messages are numbered above the last stored one, so the window stretches up to cover
    // them.
    if (const auto pending = pendingMessageNr(); pending && *pending > to) {
        to = *pending;
    }
    return loadMessagesFrom(from, to, true);
}

std::vector<std::shared_ptr<Message>> Conversation::getUncommittedMessages() {
    const auto session = repositorySession();
    if (!session || !session->repository()) {
        return {};
    }
    auto fetched = session->repository()->fetchObjects<Message>(
        QString(Message::kEntityName), kUncommittedMessage,
        {{u"id"_s, conversationId()},
         {u"mnr"_s, QVariant::fromValue(Message::kFirstPendingMessageNr)}});
    if (!fetched) {
        return {};
    }
    // The store's order is reversed before the conversation links are set.
    std::vector<std::shared_ptr<Message>> messages(fetched->rbegin(), fetched->rend());
    for (const auto& message : messages) {
        message->setConversation(self());
    }
    return messages;
}

// --- the window ---

void Conversation::loadMessages() {
    // With a window already open, only firstLoadedMessage_ is recomputed. A pending message at the
    // front means no stored message is loaded, which gives 0.
    if (messages_) {
        const bool stored = !messages_->isEmpty() && !(*messages_)[0]->isPending();
        firstLoadedMessage_ = stored ? (*messages_)[0]->messageNr() : 0;
        return;
    }
    // A record at or below tiny asks to be filled. A fuller one asks for messages from the forward
    // horizon only when that horizon lags the shown number and no request already waits.
    if (recordCompleteness() > RecordTiny) {
        if (fwMessageNr().value_or(0) < showMessageNr().value_or(0) && !loadRequest_) {
            setLoadRequest(ZVConversationLoadRequest::MessageLoad, fwMessageNr().value_or(0));
        }
    } else {
        setLoadRequest(ZVConversationLoadRequest::FillTiny, 0);
    }
    // The window is built inside the change block, so observers of kMessages see it appear.
    changeValueForKey(kMessages, [this] {
        messages_ = std::make_shared<ZVMessageArray>(loadRecentMessages());
        firstLoadedMessage_ = messages_->isEmpty() ? 0 : (*messages_)[0]->messageNr();
    });
}

void Conversation::loadMoreMessages() {
    const std::int64_t join = joinMessageNr().value_or(0);
    // Reaching the join means there is nothing earlier to page in.
    if (firstLoadedMessage_ == join) {
        return;
    }
    if (!messages_ || messages_->isEmpty()) {
        loadMessages();
        return;
    }
    if (loadRequest_) {
        return;
    }
    const std::int64_t first = (*messages_)[0]->messageNr();
    // A first window message below firstLoadedMessage_ leaves a stretch between them that is not
    // loaded, so that gap is requested first.
    if (firstLoadedMessage_ > first) {
        fillGapFromMessageNr(first, true);
        return;
    }
    const std::shared_ptr<Message> oldest = messageByNumber(firstLoadedMessage_);
    const std::int64_t inboxNr = oldest ? oldest->inboxNr().value_or(0) : 0;
    // A page reaches 30 inbox numbers back, clamped at 0 and never below bw. With the oldest at
    // inbox 45, inbox 15 at message 120 and bw 110, the page is 120 to firstLoadedMessage_ - 1.
    const std::int64_t from =
        std::max(messageNrFromInboxMessageNr(std::max<std::int64_t>(inboxNr - kPageInboxSpan, 0)),
                 bwMessageNr().value_or(0));
    ZVMessageArray page = loadMessagesFrom(from, firstLoadedMessage_ - 1, false);
    if (!page.isEmpty()) {
        firstLoadedMessage_ = std::min(firstLoadedMessage_, page[0]->messageNr());
        changeValueForKey(kMessages, [&] { messages_->addMessages(page); });
        return;
    }
    // Nothing older is stored locally; the service is asked only if messages exist above the join.
    if (fwMessageNr().value_or(0) > join) {
        setLoadRequest(ZVConversationLoadRequest::MessageLoad, 0);
    }
}

std::shared_ptr<Message> Conversation::loadMessage(std::int64_t messageNr) {
    // Without a window (the screen opens it first) there is nothing to add to.
    if (!messages_) {
        return nullptr;
    }
    if (auto loaded = messages_->messageByNr(messageNr)) {
        return loaded;
    }
    // The context window is clamped to the join and the last number: message 200 with join 195
    // loads 195 to 210.
    const std::int64_t from = std::max(messageNr - kContextSpan, joinMessageNr().value_or(0));
    const std::int64_t to = std::min(messageNr + kContextSpan, lastMessageNr().value_or(0));
    ZVMessageArray around = loadMessagesFrom(from, to, false);
    if (!around.isEmpty()) {
        changeValueForKey(kMessages, [&] { messages_->addMessages(around); });
    }
    // If either side lacks kContextCount contiguous neighbours, the service is asked for the
    // context around the message.
    if (!contextMessagesExistAround(messageNr)) {
        setLoadRequest(ZVConversationLoadRequest::Context, messageNr);
    }
    return messages_->messageByNr(messageNr);
}

bool Conversation::contextMessagesExistAround(std::int64_t messageNr) {
    return contiguousMessagesExistAround(messageNr, kContextCount, +1) &&
           contiguousMessagesExistAround(messageNr, kContextCount, -1);
}

// direction is +1 or -1. Running off the newer end counts as contiguous. Running off the older end
// counts only if the window already starts at or below the join.
bool Conversation::contiguousMessagesExistAround(std::int64_t messageNr, int count, int direction) {
    if (!messages_) {
        return false;
    }
    qsizetype index = messages_->indexOfMessageNr(messageNr);
    if (index == ZVMessageArray::kNotFound) {
        return false;
    }
    // Each neighbour must follow on from the one before it: an inbox number that jumps means
    // messages are missing between them.
    std::int64_t inboxNr = (*messages_)[index]->inboxNr().value_or(0);
    for (int step = 0; step < count; ++step) {
        index += direction;
        if (index >= messages_->count()) {
            return true;
        }
        if (index < 0) {
            return (*messages_)[0]->messageNr() <= joinMessageNr().value_or(0);
        }
        const std::int64_t next = (*messages_)[index]->inboxNr().value_or(0);
        // Inbox numbers 40, 41 and 43 fail at 43, because 43 - 41 is 2.
        if (std::abs(next - inboxNr) >= kInboxNrBreak) {
            return false;
        }
        inboxNr = next;
    }
    return true;
}

void Conversation::loadMessageCacheRange(std::int64_t location, std::int64_t length) {
    // With location 90, length 20 and last 100, the range is 90 to 100, a span of 11. A negative
    // span becomes 0, which clears the cached messages.
    const std::int64_t end = std::min(location + length - 1, lastMessageNr().value_or(0));
    const std::int64_t start = std::max<std::int64_t>(location, 0);
    const std::int64_t span = std::max<std::int64_t>(end - start + 1, 0);
    // Asking for the same range again does not reload it.
    if (start == cacheLocation_ && span == cacheLength_) {
        return;
    }
    cacheLocation_ = start;
    cacheLength_ = span;
    cachedMessages_ = span > 0 ? loadMessagesFrom(start, end, false) : ZVMessageArray();
}

void Conversation::dropMessageCache() {
    cachedMessages_.clear();
    cacheLocation_ = 0;
    cacheLength_ = 0;
}

bool Conversation::isInCacheRange(std::int64_t messageNr) const {
    // The range is half-open: location 90 with length 11 covers 90 to 100.
    return cacheLocation_ <= messageNr && messageNr - cacheLocation_ < cacheLength_;
}

std::shared_ptr<Message> Conversation::messageByNumber(std::int64_t messageNr,
                                                       bool searchOutsideSyncRange) {
    // Inside the cache range only the cache is asked, so a number it lacks gives null without any
    // further lookup.
    if (isInCacheRange(messageNr)) {
        return cachedMessages_.messageByNr(messageNr);
    }
    if (inboxMessage_ && inboxMessage_->messageNr() == messageNr) {
        return inboxMessage_;
    }
    if (newMessages_) {
        if (auto arrived = newMessages_->messageByNr(messageNr)) {
            return arrived;
        }
    }
    if (messages_) {
        if (auto loaded = messages_->messageByNr(messageNr)) {
            return loaded;
        }
    }
    // Numbers outside the sync range are looked up in the store only when searchOutsideSyncRange
    // is set.
    if (!messageExistsForNr(messageNr) && !searchOutsideSyncRange) {
        return nullptr;
    }
    if (auto stored = fetchMessage(messageNr)) {
        return stored;
    }
    const auto session = repositorySession();
    const bool debugLogging = session && session->profile() && session->profile()->debugLogging();
    // The log is written only with debug logging on and for numbers below the last one.
    if (debugLogging && messageNr < lastMessageNr().value_or(0)) {
        ZVLogError(u"MessageByNumber(%ld) repository message not found", messageNr);
    }
    return nullptr;
}

std::shared_ptr<Message> Conversation::fetchMessage(std::int64_t messageNr) {
    const auto fetched =
        fetchStoredMessages(kMessageByNr, {{u"message_nr"_s, QVariant::fromValue(messageNr)}});
    return fetched.empty() ? nullptr : fetched.front();
}

bool Conversation::messageExistsForNr(std::int64_t messageNr) const {
    // The inbox message always exists. With both horizons set, any number at or above bw counts as
    // existing, and without them every number does.
    if (inboxMessageNr() == messageNr) {
        return true;
    }
    if (bwMessageNr() && fwMessageNr()) {
        return *bwMessageNr() <= messageNr;
    }
    return true;
}

std::shared_ptr<Message> Conversation::nextMessageFromNr(std::int64_t messageNr, int direction) {
    const std::int64_t join = joinMessageNr().value_or(0);
    const std::int64_t last = lastMessageNr().value_or(0);
    // Steps one number at a time, skipping numbers with no message. It stops below the join, above
    // the last number, or at a number outside the sync range. For example, from 10 going -1 with
    // join 8, it tries 9 and then 8.
    for (std::int64_t k = messageNr + direction; k >= join; k += direction) {
        if (k > last || !messageExistsForNr(k)) {
            return nullptr;
        }
        if (auto message = messageByNumber(k)) {
            return message;
        }
    }
    return nullptr;
}

int Conversation::startType() const {
    if (loadRequest_) {
        // While a request waits, a nonzero connection status shows loading; otherwise the screen
        // offers more above.
        return ZVApi::api().connectionStatus() != 0 ? StartLoading : StartMoreAbove;
    }
    const std::int64_t join = joinMessageNr().value_or(0);
    if (firstLoadedMessage_ > join) {
        return StartMoreAbove;
    }
    // A deletion counts only when it is numbered just before the join and is at least 1, for
    // example join 5 with deleted 4.
    if (const auto deleted = deleteMessageNr(); deleted && *deleted >= 1 && *deleted == join - 1) {
        return StartDeleted;
    }
    if (const auto disclosed = discloseMessageNr(); disclosed && *disclosed == join) {
        return StartDisclosed;
    }
    return join == 1 ? StartBeginning : StartJoined;
}

void Conversation::releaseMessages() {
    messages_.reset();
    windowReset_ = false;
    loadRequest_.reset();
    firstLoadedMessage_ = 0;
    files_.reset();
    pinnedMessages_.reset();
    tasks_.reset();
    visibleTasks_.reset();
    taskArchiveHeader_.reset();
    // While local messages are pending, the queue is kept so their sending goes on.
    if (!pendingMessageNr()) {
        messageQueue_.reset();
    }
    if (inboxMessage_) {
        inboxMessage_->resetRepresentation();
    }
}

void Conversation::deleteMessages() {
    dropMessageCache();
    // The store holds none of the stretch the horizons claimed: the record that comes with the
    // reset, and the messages after it, say what it holds now (see commitReset()).
    messagesReset_ = true;
    if (bwMessageNr() || fwMessageNr()) {
        // The property notifications open before the horizons are cleared, so observers see the
        // old values go.
        willChangeProperties({u"bw_message_nr"_s, u"fw_message_nr"_s});
        setBwMessageNr(std::nullopt);
        setFwMessageNr(std::nullopt);
    }
    // Whatever this answer brought before the reset went with it; the record sets the numbers.
    newMessages_.reset();
    newFwMessageNr_.reset();
    newLastMessageNr_.reset();
    newLastInboxNr_.reset();
    if (inboxMessage_) {
        willChangeProperties({u"inboxDate"_s, u"inboxMessageText"_s});
        inboxMessage_.reset();
    }
    if (messages_) {
        changeValueForKey(kMessages, [this] {
            // The window is ascending and local numbers sit above stored ones, so removing from
            // the front until the first pending message leaves exactly the unsent local messages.
            while (!messages_->isEmpty() && !(*messages_)[0]->isPending()) {
                messages_->removeMessageAtIndex(0);
            }
        });
        // The messages that follow the reset are the conversation's: all of them are shown.
        firstLoadedMessage_ = 0;
        windowReset_ = true;
    }
    // Pinned messages and tasks are cleared in place, with observers notified, rather than
    // released.
    if (pinnedMessages_) {
        changeValueForKey(u"pinnedMessages"_s, [this] { pinnedMessages_->clear(); });
    }
    if (tasks_) {
        willChangeProperties({u"tasks"_s, u"visibleTasks"_s});
        tasks_->clear();
        visibleTasks_.reset();
    }
}
