#pragma once

#include "tests/ZelvoKit/model/RepositoryTestSupport.h"

#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/ZVMessageQueue.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace modeltest {

// Anna, signed in, with a conversation of the service ("Plans"), and what the queue's tests read
// of the service.
class MessageQueueTest : public SignedInTest {
protected:
    static const QString kEmail;

    void SetUp() override;

    // A conversation of the service with the account in it, delivered to the session.
    QString addConversation(const QString& topic);
    static QString storePath(const QString& conversationId);
    QList<zvemu::RecordedRequest> stores(const QString& conversationId) const;
    // The texts the service holds, in number order.
    QStringList storedTexts(const QString& conversationId) const;
    std::shared_ptr<Message> storedMessage(std::int64_t nr);

    // Runs the account's traffic and its clock until `done`: real time while a message or its
    // files are on their way, a second of the virtual clock at a time otherwise (at most ten
    // minutes of it).
    bool pump(const std::function<bool()>& done, const std::shared_ptr<Conversation>& in = nullptr);
    // Until the conversation's queue is empty and the service's stream is applied.
    bool pumpUntilSent(const std::shared_ptr<Conversation>& conversation = nullptr);

    QString conversationId_;
    std::shared_ptr<Conversation> conversation_;
};

}  // namespace modeltest
