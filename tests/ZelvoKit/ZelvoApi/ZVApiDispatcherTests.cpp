/*
 * Tests ZVApiDispatcher's queue of requests: which queued requests go out in the foreground and
 * the background according to their priority, how an entry under a name keeps its place as others
 * leave, and that timers armed by a destroyed dispatcher never reach one built later at the same
 * address. Each test builds its own dispatcher over a fresh Observable and the same keys, so no
 * state passes from one test to the next.
 */
#include "ZelvoKit/ZelvoApi/api/ZVApiDispatcher.h"
#include "platform/foundation/Observable.h"
#include "platform/foundation/Scheduler.h"
#include "platform/net/UrlError.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <new>
#include <optional>

namespace {

using namespace Qt::Literals::StringLiterals;

// The same key names for every dispatcher built here.
ZVApiDispatcher::Keys keys() {
    return {.pendingRequests = u"pendingRequests"_s,
            .recentRequests = u"recentRequests"_s,
            .queuedRequests = u"queuedRequests"_s,
            .requestsSent = u"requestsSent"_s,
            .nextConnectionTime = u"nextConnectionTime"_s};
}

// Each call makes a new object, so the tests tell requests apart by pointer.
std::shared_ptr<ZVApiRequest> queuedRequest(int priority) {
    auto request = std::make_shared<ZVApiRequest>(u"test/queued"_s);
    request->setPriority(priority);
    return request;
}

}  // namespace

// In the background, a queued request of priority 2 or less waits for the foreground; from 3 on it
// goes out, and counts as work the background time is asked for.
TEST(ZVApiDispatcherTest, InTheBackgroundOnlyUrgentQueuedRequestsGoOut) {
    struct Case {
        bool background;
        std::optional<int> priority;  // none: nothing queued
        bool sent;
        bool waitsForForeground;
        bool backgroundWork;
    };
    // For example, the row background with priority 2 sends nothing, waits for the foreground,
    // reports no background work, and leaves its request in the queue. An empty queue in the
    // background still reports a wait.
    const Case cases[] = {
        {false, 1, true, false, false},
        {false, 3, true, false, true},
        {false, std::nullopt, false, false, false},
        {true, 1, false, true, false},
        {true, 2, false, true, false},
        {true, 3, true, false, true},
        {true, 5, true, false, true},
        {true, std::nullopt, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "background " << c.background << ", priority " << c.priority.value_or(-1));
        platform::Observable publisher;
        ZVApiDispatcher dispatcher(publisher, keys(), {});
        std::shared_ptr<ZVApiRequest> request;
        if (c.priority) {
            request = queuedRequest(*c.priority);
            dispatcher.enqueue(request, u"name"_s);
        }
        // Checked before taking, while the request is still queued.
        EXPECT_EQ(dispatcher.hasBackgroundWork(), c.backgroundWork);
        const ZVApiDispatcher::NextQueued next = dispatcher.takeNextQueued(c.background);
        EXPECT_EQ(next.request != nullptr, c.sent);
        EXPECT_EQ(next.waitsForForeground, c.waitsForForeground);
        if (c.sent) {
            EXPECT_EQ(next.request, request);
            EXPECT_EQ(next.request->tag(), ZVApiRequest::TagQueued);
        }
        // A request stays in the queue only when one was queued and it was not sent.
        EXPECT_EQ(dispatcher.queuedRequests().size(), request && !c.sent ? 1u : 0u);
    }
}

// A name holds one entry, where it was first queued, whatever left the queue before it: a newer
// request under the name replaces the entry, and never adds a second one or replaces another's.
TEST(ZVApiDispatcherTest, ANameKeepsOneEntryInItsPlaceAsOthersLeaveTheQueue) {
    platform::Observable publisher;
    ZVApiDispatcher dispatcher(publisher, keys(), {});
    const auto entries = [&] {
        QStringList names;
        for (const auto& [name, request] : dispatcher.queuedRequests()) {
            names << name;
        }
        return names;
    };
    // a, b and c are queued; taking the next gives a, which leaves b and c.
    const auto a = queuedRequest(1);
    dispatcher.enqueue(a, u"a"_s);
    dispatcher.enqueue(queuedRequest(1), u"b"_s);
    dispatcher.enqueue(queuedRequest(1), u"c"_s);
    EXPECT_EQ(dispatcher.takeNextQueued(false).request, a);

    const auto c = queuedRequest(1);
    // Queuing under c again replaces c's entry in place, so the order stays b, c.
    dispatcher.enqueue(c, u"c"_s);
    EXPECT_EQ(entries(), (QStringList{u"b"_s, u"c"_s}));
    EXPECT_EQ(dispatcher.queuedRequests().back().second, c);

    // Removing b leaves c. Then d, b and a newer c give c, d, b: c keeps the first place, while b
    // is added at the end because it left the queue.
    EXPECT_TRUE(dispatcher.unqueue(dispatcher.queuedRequests().front().second));
    const auto d = queuedRequest(1);
    dispatcher.enqueue(d, u"d"_s);
    dispatcher.enqueue(queuedRequest(1), u"b"_s);
    const auto newerC = queuedRequest(1);
    dispatcher.enqueue(newerC, u"c"_s);
    EXPECT_EQ(entries(), (QStringList{u"c"_s, u"d"_s, u"b"_s}));
    EXPECT_EQ(dispatcher.queuedRequests().front().second, newerC);
    EXPECT_EQ(dispatcher.queuedRequests()[1].second, d);

    // After a clear, d starts out as the only entry.
    dispatcher.clearQueue();
    dispatcher.enqueue(queuedRequest(1), u"d"_s);
    EXPECT_EQ(entries(), QStringList{u"d"_s});
}

// The client's dispatcher is made again with each client, often at the same address: a queue send
// or a retry armed by the old one never reaches the new one's client.
TEST(ZVApiDispatcherTest, ADispatcherAtAFreedOnesAddressGetsNoneOfItsTimers) {
    platform::Scheduler& scheduler = platform::Scheduler::main();
    platform::Observable publisher;
    QStringList calls;
    const auto hooks = [&calls](const QString& name) {
        return ZVApiDispatcher::Hooks{.submitFailed = {},
                                      .queueDue = [&calls, name] { calls << name + u" queue"_s; },
                                      .retryDue = [&calls, name] { calls << name + u" retry"_s; }};
    };
    const ZVErrorPtr lost = ZVError::errorWithDomain(
        platform::kUrlErrorDomain, static_cast<int>(platform::UrlErrorCode::NetworkConnectionLost));

    // Placement new into this buffer makes the second dispatcher sit at exactly the address of the
    // first.
    alignas(ZVApiDispatcher) std::byte storage[sizeof(ZVApiDispatcher)];
    auto* first = new (storage) ZVApiDispatcher(publisher, keys(), hooks(u"first"_s));
    first->enqueue(queuedRequest(3), u"name"_s);
    // The first dispatcher queues an urgent request and arms a retry for a lost connection before
    // it is destroyed.
    first->retryWithError(lost);
    first->~ZVApiDispatcher();

    auto* second = new (storage) ZVApiDispatcher(publisher, keys(), hooks(u"second"_s));
    // Unless the addresses are the same, the test proves nothing.
    ASSERT_EQ(static_cast<void*>(second), static_cast<void*>(first));
    second->enqueue(queuedRequest(3), u"name"_s);
    // The clock moves one past the first retry delay for this error, so the first dispatcher's
    // timers fall due. Only the second dispatcher's queue hook may run.
    scheduler.advance(ZVApiDispatcher::retryDelay(lost, 1) + 1);
    EXPECT_EQ(calls, QStringList{u"second queue"_s});
    // The destructor is called by hand because the object was built with placement new.
    second->~ZVApiDispatcher();
}
