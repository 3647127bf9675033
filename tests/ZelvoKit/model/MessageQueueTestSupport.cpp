/*
 * Test fixture that starts signed in as the account and keeps one service conversation, called
 * "Plans", that holds that account. Helpers read what the service emulator recorded: the store
 * requests and the stored message texts. pump drives the main scheduler. It goes in real time
 * while the conversation's queue is sending or waiting for an upload, and otherwise advances the
 * virtual clock one second at a time. pumpUntilSent builds on pump: it waits for the queue to
 * empty and then for the session to apply the service's stream.
 */
#include "tests/ZelvoKit/model/MessageQueueTestSupport.h"

#include "ZelvoKit/model/ZVMarkupServices.h"

namespace modeltest {

using namespace Qt::Literals::StringLiterals;

const QString MessageQueueTest::kEmail = u"anna@example.com"_s;

void MessageQueueTest::SetUp() {
    SignedInTest::SetUp();
    conversationId_ = addConversation(u"Plans"_s);
    // The conversation only exists in the session once deliver has waited for the stream end, so a
    // failed delivery shows up here as a null conversation.
    conversation_ = session_->conversations().value(conversationId_);
    ASSERT_TRUE(conversation_);
}

QString MessageQueueTest::addConversation(const QString& topic) {
    const QString id = emulator.addConversation(topic, {accountId(kEmail)});
    EXPECT_TRUE(deliver(session_, {*emulator.conversationRecord(id)}));
    return id;
}

QString MessageQueueTest::storePath(const QString& conversationId) {
    return u"message/store/"_s + conversationId;
}

QList<zvemu::RecordedRequest> MessageQueueTest::stores(const QString& conversationId) const {
    return emulator.requests(storePath(conversationId));
}

QStringList MessageQueueTest::storedTexts(const QString& conversationId) const {
    QStringList texts;
    // Messages are numbered from 1 to last_message_nr. For example, last_message_nr 3 reads
    // messages 1, 2 and 3 and returns three texts.
    const qint64 last =
        emulator.conversationRecord(conversationId)->value(u"last_message_nr"_s).toInteger();
    for (qint64 nr = 1; nr <= last; ++nr) {
        texts.append(ZVMarkupServices::plainTextWithMarkup(
            emulator.messageRecord(conversationId, nr)->value(u"message"_s).toString(), false));
    }
    return texts;
}

std::shared_ptr<Message> MessageQueueTest::storedMessage(std::int64_t nr) {
    return session_->messageFromKey(conversationId_, nr);
}

bool MessageQueueTest::pump(const std::function<bool()>& done,
                            const std::shared_ptr<Conversation>& in) {
    constexpr int kMaxSeconds = 600;
    const auto conversation = in ? in : conversation_;
    for (int second = 0; second < kMaxSeconds; ++second) {
        if (done()) {
            return true;
        }
        // A send, an upload and the copy before it go in real time.
        const auto queue = conversation->messageQueue(false);
        // A conversation without a queue counts as Empty, so the loop only advances the clock.
        const int waiting = queue ? queue->status() : ZVMessageQueue::Empty;
        if (waiting == ZVMessageQueue::Sending || waiting == ZVMessageQueue::WaitingForUpload) {
            // Returns when done or as soon as the status leaves the value it had, and the clock
            // still advances a second afterwards.
            scheduler().runUntil([&] { return done() || queue->status() != waiting; });
        }
        scheduler().advance(1.0);
    }
    // After 600 virtual seconds, the result is whatever done says now.
    return done();
}

bool MessageQueueTest::pumpUntilSent(const std::shared_ptr<Conversation>& conversation) {
    const auto in = conversation ? conversation : conversation_;
    return pump(
               [&] {
                   const auto queue = in->messageQueue(false);
                   // A missing queue counts as not sent here, unlike in pump's status check.
                   return queue && queue->count() == 0;
               },
               in) &&
           waitForStreamEnd(session_);
}

}  // namespace modeltest
