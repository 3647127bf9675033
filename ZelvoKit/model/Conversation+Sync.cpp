/*
 * Builds the "conversation/sync" requests that bring a conversation's messages, files, pins and
 * tasks from the service, and attaches reply handlers that load into the message cache the range
 * of numbers the answer's records touch. getLoadSyncRequest is the entry point: without a pending
 * load request it asks a message load when the store lacks messages; otherwise it maps the
 * request's type to one builder, sets kLoadPriority and clears the load request once the call ends
 * either way. Every builder goes through syncRequest, which registers the request with the
 * repository session. Handlers hold the conversation only weakly, so a reply arriving after it is
 * gone does nothing.
 */
#include "ZelvoKit/model/Conversation.h"

#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/ZelvoApi/api/ZVApiRequest.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/base/ZVJsonParser.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "platform/foundation/Scheduler.h"

namespace {

using namespace Qt::Literals::StringLiterals;
using LoadRequest = ZVConversationLoadRequest;

const QString kDirection = u"mk_direction"_s;
const QString kFromMessageNr = u"from_message_nr"_s;
const QString kSyncMethod = u"conversation/sync/%@"_s;

// Loads wait behind the user's own changes.
constexpr int kLoadPriority = 4;
// A context load shows this many messages, centred on the message.
constexpr std::int64_t kContextCount = 100;
// With kContextCount this centres the range: a context load around message 500 caches location
// 450, length 100.
constexpr std::int64_t kContextBefore = 50;
// A gap fill brings this many messages on its side of the message.
constexpr std::int64_t kGapCount = 100;

}  // namespace

std::shared_ptr<ZVApiRequest> Conversation::syncRequest(const QString& direction,
                                                        std::optional<std::int64_t> fromMessageNr) {
    // The direction is always sent; from_message_nr only when a starting number is given, so an
    // unset edge sends no key rather than 0.
    QJsonObject arguments{{kDirection, direction}};
    if (fromMessageNr) {
        arguments.insert(kFromMessageNr, qint64(*fromMessageNr));
    }
    auto request = std::make_shared<ZVApiRequest>(kSyncMethod, conversationId(), arguments);
    // Without a session the request is still built and returned, just not registered with
    // followLoad.
    if (const auto session = repositorySession()) {
        session->followLoad(request, conversationId());
    }
    return request;
}

// The range is fixed when the request is built; the handler ignores the reply's content and
// reports no error, so caching never fails the call.
void Conversation::cacheOnReply(ZVApiRequest& request, std::int64_t location, std::int64_t length) {
    const std::weak_ptr<Conversation> weak = self();
    request.setHandler([weak, location, length](ZVJsonParser&) -> ZVErrorPtr {
        if (const auto conversation = weak.lock()) {
            conversation->loadMessageCacheRange(location, length);
        }
        return nullptr;
    });
}

// Caches from the join number to the last number, both read when the reply is handled: join 10 and
// last 250 give location 10, length 240; with no join it starts at 0.
void Conversation::cacheHistoryOnReply(ZVApiRequest& request) {
    // The numbers current when the reply comes: its records are about to move them.
    const std::weak_ptr<Conversation> weak = self();
    request.setHandler([weak](ZVJsonParser&) -> ZVErrorPtr {
        if (const auto conversation = weak.lock()) {
            const std::int64_t join = conversation->joinMessageNr().value_or(0);
            conversation->loadMessageCacheRange(join,
                                                conversation->lastMessageNr().value_or(0) - join);
        }
        return nullptr;
    });
}

std::shared_ptr<ZVApiRequest> Conversation::getFillTinyRequest() {
    auto request = syncRequest(u"ic_full"_s, std::nullopt);
    cacheHistoryOnReply(*request);
    return request;
}

std::shared_ptr<ZVApiRequest> Conversation::getRefreshRequest() {
    auto request = syncRequest(u"ic_header"_s, std::nullopt);
    cacheHistoryOnReply(*request);
    return request;
}

// The composed conversation has nothing on the service to load, so it gets no request.
std::shared_ptr<ZVApiRequest> Conversation::getMessageLoadRequest() {
    if (isNewConversation()) {
        return nullptr;
    }
    const std::int64_t completeness = recordCompleteness();
    // RecordNone, or any lower value, asks "ic_tiny"; RecordTiny asks "ic_full"; both then cache
    // the whole known history.
    if (completeness <= RecordTiny) {
        auto request =
            syncRequest(completeness == RecordTiny ? u"ic_full"_s : u"ic_tiny"_s, std::nullopt);
        cacheHistoryOnReply(*request);
        return request;
    }
    // Backward once the store reaches what is shown; forward until then.
    const bool backward = fwMessageNr() && *fwMessageNr() >= showMessageNr().value_or(0);
    // Example: fw 300 and show 280 load backward from bw; with fw unset the load goes forward with
    // no starting number.
    const std::optional<std::int64_t> from = backward ? bwMessageNr() : fwMessageNr();
    auto request = syncRequest(backward ? u"ic_backward"_s : u"ic_forward"_s, from);
    // Without a starting edge there is nothing to bound the cache range, so no reply handler is
    // set.
    if (!from) {
        return request;
    }
    const std::weak_ptr<Conversation> weak = self();
    const QString edge = backward ? u"header/bw_message_nr"_s : u"header/fw_message_nr"_s;
    // Caches the inclusive span between the starting edge and the edge the reply reached, in
    // either order: start 300 and reached 200 give low 200, length 101.
    request->setHandler([weak, edge, start = *from](ZVJsonParser& reply) -> ZVErrorPtr {
        const auto conversation = weak.lock();
        // A reply without the edge caches nothing and still counts as success.
        if (!conversation || !reply.containsValue(edge)) {
            return nullptr;
        }
        const std::int64_t reached = reply.extractInt(edge, 0);
        const std::int64_t low = std::min(start, reached);
        const std::int64_t high = std::max(start, reached);
        conversation->loadMessageCacheRange(low, high - low + 1);
        return nullptr;
    });
    return request;
}

std::shared_ptr<ZVApiRequest> Conversation::getFileLoadRequest() {
    // A horizon never sent asks from the start.
    auto request = syncRequest(u"ic_files"_s, fileHorizon().value_or(0));
    // Files, pins and tasks all start from their stored horizon and share kLoadPriority.
    request->setPriority(kLoadPriority);
    return request;
}

std::shared_ptr<ZVApiRequest> Conversation::getPinLoadRequest() {
    auto request = syncRequest(u"ic_pinboard"_s, pinHorizon().value_or(0));
    request->setPriority(kLoadPriority);
    return request;
}

std::shared_ptr<ZVApiRequest> Conversation::getTaskLoadRequest() {
    auto request = syncRequest(u"ic_tasks"_s, taskHorizon().value_or(0));
    request->setPriority(kLoadPriority);
    return request;
}

std::shared_ptr<ZVApiRequest> Conversation::getContextLoadRequestAroundMessageNr(
    std::int64_t messageNr) {
    auto request = syncRequest(u"ic_flow"_s, messageNr);
    request->setPriority(kLoadPriority);
    cacheOnReply(*request, messageNr - kContextBefore, kContextCount);
    return request;
}

// Backward caches the 100 numbers below the message, forward the 100 from it: before message 500
// gives location 400, forward gives location 500, each of length 100.
std::shared_ptr<ZVApiRequest> Conversation::getFillGapRequestBefore(bool before,
                                                                    std::int64_t messageNr) {
    auto request = syncRequest(before ? u"ic_backward"_s : u"ic_forward"_s, messageNr);
    request->setPriority(kLoadPriority);
    cacheOnReply(*request, before ? messageNr - kGapCount : messageNr, kGapCount);
    return request;
}

std::shared_ptr<ZVApiRequest> Conversation::getMessageSyncRequest() {
    // The last edit that can go now goes: one waiting for its file holds back no other. Those
    // that cannot go keep their fields in the store, and their file's upload or the user's
    // resend marks the conversation again.
    for (const auto& message : getUncommittedMessages()) {
        if (auto request = message->getSyncRequest()) {
            return request;
        }
    }
    // Reached only when no uncommitted message produced a request, so the field clears only once
    // nothing is left that can go.
    setField(FieldMessageEdit, false);
    return nullptr;
}

// Only initial loads (completeness at most RecordTiny when the request is built) are watched; a
// fuller conversation returns without touching the handlers.
void Conversation::holdLoadUnlessCompleted(ZVApiRequest& request) {
    const std::int64_t before = recordCompleteness();
    if (before > RecordTiny) {
        return;
    }
    const std::weak_ptr<Conversation> weak = self();
    // Chains onto the success handler already set, which runs first; so this must be called after
    // any success handler the caller wants kept.
    request.setSuccessHandler([previous = request.successHandler(), weak, before] {
        if (previous) {
            previous();
        }
        const auto conversation = weak.lock();
        // Any rise in completeness since the request was built means the answer made progress and
        // no hold is needed.
        if (!conversation || conversation->recordCompleteness() > before) {
            return;
        }
        ZVLogError(u"Conversation %@: sync answer left it at completeness %ld",
                   conversation->conversationId(), before);
        // The back-off of a failure that is not the network's.
        const platform::TimeInterval delay = ZVApi::retryDelay(nullptr, 0);
        conversation->loadHold_ = platform::Scheduler::main().after(delay, [weak] {
            const auto held = weak.lock();
            const auto session = held ? held->repositorySession() : nullptr;
            if (session) {
                // The handle is cleared before the commit; without a session nothing is committed
                // and the handle stays.
                held->loadHold_ = platform::TimerHandle();
                session->commitObject(held);
            }
        });
    });
}

std::shared_ptr<ZVApiRequest> Conversation::getLoadSyncRequest() {
    if (!loadRequest()) {
        // With no pending request and no message load needed this returns null.
        auto request = needsMessageLoad() ? getMessageLoadRequest() : nullptr;
        if (request) {
            holdLoadUnlessCompleted(*request);
            // Each answer commits the conversation again: a load the service refuses would be
            // asked, and refused, without end.
            const std::weak_ptr<Conversation> weak = self();
            request->setErrorHandler([weak](const ZVErrorPtr& error) {
                // Only a refusal sets messageLoadRefused_, which keeps needsMessageLoad from
                // asking the same load again; other errors leave it unset so the load is retried.
                if (const auto conversation = weak.lock(); conversation && isRefusal(error)) {
                    conversation->messageLoadRefused_ = true;
                }
            });
        }
        return request;
    }
    // A copy, so the later type check reads the type even after the handlers clear loadRequest_.
    const ZVConversationLoadRequest load = *loadRequest();
    std::shared_ptr<ZVApiRequest> request;
    switch (load.type()) {
        case LoadRequest::FillTiny:
            request = getFillTinyRequest();
            break;
        case LoadRequest::MessageLoad:
            request = getMessageLoadRequest();
            break;
        case LoadRequest::Files:
            request = getFileLoadRequest();
            break;
        case LoadRequest::Pins:
            request = getPinLoadRequest();
            break;
        case LoadRequest::Context:
            request = getContextLoadRequestAroundMessageNr(load.messageNr());
            break;
        case LoadRequest::GapBefore:
        case LoadRequest::GapAfter:
            // GapBefore and GapAfter share one builder, told apart by the direction flag.
            request =
                getFillGapRequestBefore(load.type() == LoadRequest::GapBefore, load.messageNr());
            break;
        case LoadRequest::Tasks:
            request = getTaskLoadRequest();
            break;
        case LoadRequest::Refresh:
            request = getRefreshRequest();
            break;
        // An unknown type builds nothing and is cleared below.
        default:
            break;
    }
    if (!request) {
        // Nothing can be asked for it: it must not keep the conversation waiting.
        clearLoadRequest();
        return nullptr;
    }
    // Overrides any priority the builder set, so every load request's call has kLoadPriority.
    request->setPriority(kLoadPriority);
    // The load is over either way; the answer's records brought what there was.
    const std::weak_ptr<Conversation> weak = self();
    const auto done = [weak](bool failed) {
        if (const auto conversation = weak.lock()) {
            // Before the change is told, so that pages that show it read the outcome.
            conversation->lastLoadFailed_ = failed;
            conversation->clearLoadRequest();
        }
    };
    request->setSuccessHandler([done] { done(false); });
    request->setErrorHandler([done](const ZVErrorPtr&) { done(true); });
    // Called after the success handler is set so that its wrapper runs done(false) first, then
    // checks completeness; the other types need no hold.
    if (load.type() == LoadRequest::FillTiny || load.type() == LoadRequest::MessageLoad) {
        holdLoadUnlessCompleted(*request);
    }
    return request;
}

std::pair<std::int64_t, std::int64_t> Conversation::cacheRange() const {
    return {cacheLocation_, cacheLength_};
}
