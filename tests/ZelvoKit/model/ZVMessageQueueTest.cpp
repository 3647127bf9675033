#include "ZelvoKit/model/ZVMessageQueue.h"

#include "tests/ZelvoKit/model/MessageQueueTestSupport.h"
#include "tests/emulator/EmulatorJson.h"
#include "tests/support/TestEnvironment.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserCredentials.h"
#include "ZelvoKit/ZelvoApi/transfers/ZVFileTransfers.h"
#include "ZelvoKit/markup/ZVMarkupEncoder.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/ZVConversationMembers.h"
#include "ZelvoKit/model/ZVKeptFileCopies.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/SharedFileBytes.h"
#include "platform/foundation/SharedState.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/PhotoLibrary.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>

#include <QtCore/QJsonArray>
#include <QtCore/QProcess>
#include <QtCore/QThread>
#include <QtCore/QUuid>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <random>

namespace {

using namespace Qt::Literals::StringLiterals;
using zvemu::Fault;

constexpr std::int64_t kFirstLocal = Message::kFirstPendingMessageNr;

// What the parent tells the child process of the fault table.
const char* const kChildRoot = "ZV_QUEUE_CHILD_ROOT";
const char* const kChildUrl = "ZV_QUEUE_CHILD_URL";
const char* const kChildEmail = "ZV_QUEUE_CHILD_EMAIL";
const char* const kChildUuid = "ZV_QUEUE_CHILD_UUID";
const char* const kChildTicket = "ZV_QUEUE_CHILD_TICKET";
const char* const kChildToken = "ZV_QUEUE_CHILD_TOKEN";
const char* const kChildHorizon = "ZV_QUEUE_CHILD_HORIZON";
const char* const kChildConversation = "ZV_QUEUE_CHILD_CONVERSATION";
const char* const kChildTexts = "ZV_QUEUE_CHILD_TEXTS";
const char* const kChildKillAtOnce = "ZV_QUEUE_CHILD_KILL_AT_ONCE";
const char* const kChildAttached = "ZV_QUEUE_CHILD_ATTACHED";
const char* const kChildIntoEditor = "ZV_QUEUE_CHILD_INTO_EDITOR";
const char* const kChildHanded = "ZV_QUEUE_CHILD_HANDED";
// How the child is killed with a file handed over and no destination picked.
const QString kHandedWhileCopying = u"while copying"_s;
const QString kHandedOnceCopied = u"once copied"_s;
// Attached from the photo library: its one asset.
const QString kFromLibrary = u"library"_s;

// The child of the fault table's kill cases: signs the account in from the parent's files, posts,
// and dies at once or waits to be killed.
TEST(ZVMessageQueueChild, PostsUntilKilled) {
    const QString root = qEnvironmentVariable(kChildRoot);
    if (root.isEmpty()) {
        GTEST_SKIP() << "the child process of ZVMessageQueueTest.FaultsNeitherLoseNorRepeatNor"
                        "StopTheQueue";
    }
    platform::Paths::setRoot(root);
    ZVApi::setApplicationId(u"ZelvoIPhone"_s);
    ZVApi::setSessionClass(ZVRepositorySession::factory());
    ZVApi::api().setCustomBaseURL(qEnvironmentVariable(kChildUrl));
    auto credentials = std::make_shared<ZVUserCredentials>(qEnvironmentVariable(kChildEmail));
    credentials->setUuid(qEnvironmentVariable(kChildUuid));
    credentials->setTicket(qEnvironmentVariable(kChildTicket));
    credentials->setCookie(qEnvironmentVariable(kChildToken));
    ZVJsonParser profiles(
        QJsonObject{{u"profiles"_s, QJsonArray{QJsonObject{{u"account_id"_s, credentials->uuid()},
                                                           {u"email"_s, credentials->email()}}}}});
    const auto session = std::dynamic_pointer_cast<ZVRepositorySession>(
        ZVApi::api().loginWithCredentials(credentials, &profiles));
    ASSERT_TRUE(session);
    const qint64 horizon = qEnvironmentVariable(kChildHorizon).toLongLong();
    auto& scheduler = platform::Scheduler::main();
    ASSERT_TRUE(scheduler.runUntil([&] { return session->eventHorizon() >= horizon; }));
    const auto conversation =
        session->conversations().value(qEnvironmentVariable(kChildConversation));
    ASSERT_TRUE(conversation);
    const QStringList texts = qEnvironmentVariable(kChildTexts).split(u'\n');
    if (const QString attached = qEnvironmentVariable(kChildAttached); !attached.isEmpty()) {
        // Posted with the file, or put in the editor, as soon as it is read, and killed there:
        // its upload copy has only just begun on the worker.
        const bool intoEditor = qEnvironmentVariable(kChildIntoEditor) == u"1"_s;
        const QString handed = qEnvironmentVariable(kChildHanded);
        const auto attach = [&](const QUrl& url) {
            session->fileWithLocalUrl(
                url,
                [&](const std::shared_ptr<File>& file) {
                    if (!handed.isEmpty()) {
                        // Saved as the next answer of the stream saves it, with what else the
                        // store holds.
                        const auto killed = [&] {
                            session->saveContext();
                            ::kill(::getpid(), SIGKILL);
                        };
                        if (handed == kHandedOnceCopied) {
                            file->whenCopied(killed);
                        } else {
                            killed();
                        }
                        return;
                    }
                    if (intoEditor) {
                        conversation->addPendingFile(file);
                    } else {
                        conversation->postMessage(texts.front(), QString(), {file});
                    }
                    ::kill(::getpid(), SIGKILL);
                },
                nullptr,
                handed.isEmpty() ? ZVRepositorySession::Upload::Now
                                 : ZVRepositorySession::Upload::Later);
        };
        if (attached == kFromLibrary) {
            platform::PhotoLibrary::shared().enumerateSavedPhotos(
                platform::AssetsFilter::AllAssets,
                [&](const std::vector<platform::PhotoLibrary::AssetPtr>& assets) {
                    ASSERT_EQ(assets.size(), 1U);
                    attach(assets.front()->url());
                },
                nullptr);
        } else {
            attach(QUrl::fromLocalFile(attached));
        }
        scheduler.runUntil([] { return false; }, 60000);
        ADD_FAILURE() << "never posted";
        return;
    }
    for (const QString& text : texts) {
        conversation->postMessage(text, QString(), {});
    }
    if (qEnvironmentVariable(kChildKillAtOnce) == u"1"_s) {
        ::kill(::getpid(), SIGKILL);
    }
    scheduler.runUntil([] { return false; }, 60000);
    ADD_FAILURE() << "never killed";
}

class ZVMessageQueueTest : public modeltest::MessageQueueTest {
protected:
    // The client's sends of the text so far, each of which must carry the same request id.
    int sends(const QString& text) const {
        int count = 0;
        QString id;
        for (const auto& request : stores(conversationId_)) {
            if (request.body.value(u"message"_s).toString() != text) {
                continue;
            }
            ++count;
            const QString sent = request.body.value(u"client_req_id"_s).toString();
            EXPECT_FALSE(sent.isEmpty());
            EXPECT_TRUE(id.isEmpty() || sent == id) << text.toStdString();
            id = sent;
        }
        return count;
    }

    // The account goes to a child process of this program, which posts the texts and is killed:
    // right after the post, or once the service has stored the first message and holds its
    // answer (the stream keeps that news until then). The account then starts again here.
    void runChildThenRestart(const QStringList& texts, bool killAtOnce,
                             const QString& attached = QString(), bool intoEditor = false,
                             const std::function<void()>& beforeRestart = nullptr,
                             const QString& handed = QString()) {
        const QString account = accountId(kEmail);
        const auto serviceLast = [&] {
            return emulator.conversationRecord(conversationId_)
                ->value(u"last_message_nr"_s)
                .toInteger();
        };
        const qint64 storedBefore = serviceLast();
        const qint64 horizon = emulator.eventHorizon(account);
        session_.reset();
        ZVApi::resetSharedApi();
        // Nothing of this process may write the account's files while the child has them.
        platform::resetSharedState();
        if (!killAtOnce) {
            emulator.pauseStream(account);
        }
        const zvemu::Credentials issued = emulator.issueCredentials(account);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(kChildRoot, platform::Paths::root());
        environment.insert(kChildUrl, emulator.baseUrl());
        environment.insert(kChildEmail, kEmail);
        environment.insert(kChildUuid, account);
        environment.insert(kChildTicket, issued.ticket);
        environment.insert(kChildToken, issued.token);
        environment.insert(kChildHorizon, QString::number(horizon));
        environment.insert(kChildConversation, conversationId_);
        environment.insert(kChildTexts, texts.join(u'\n'));
        environment.insert(kChildKillAtOnce, killAtOnce ? u"1"_s : u"0"_s);
        environment.insert(kChildAttached, attached);
        environment.insert(kChildIntoEditor, intoEditor ? u"1"_s : u"0"_s);
        environment.insert(kChildHanded, handed);
        environment.insert("TMPDIR", zvtest::testRoot());
        child.setProcessEnvironment(environment);
        child.start(zvtest::executablePath(),
                    {u"--gtest_filter=ZVMessageQueueChild.PostsUntilKilled"_s});
        ASSERT_TRUE(child.waitForStarted());
        if (!killAtOnce) {
            ASSERT_TRUE(scheduler().runUntil([&] { return serviceLast() > storedBefore; }, 60000))
                << child.readAllStandardOutput().toStdString()
                << child.readAllStandardError().toStdString();
            child.kill();
        }
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit)
            << child.readAllStandardOutput().toStdString()
            << child.readAllStandardError().toStdString();
        emulator.releaseHeld();
        emulator.resumeStream(account);
        if (beforeRestart) {
            beforeRestart();
        }
        session_ = restart(kEmail);
        ASSERT_TRUE(session_);
        ASSERT_TRUE(waitForStreamEnd(session_));
    }
};

TEST_F(ZVMessageQueueTest, APostShowsAtOnceIsSavedAndIsReplacedByTheStoredMessage) {
    conversation_->postMessage(u"hello"_s, u"Hi"_s, {});
    // Shown and on disk before anything is answered.
    const auto queue = conversation_->messageQueue(false);
    ASSERT_TRUE(queue);
    ASSERT_EQ(queue->count(), 1);
    const auto local = queue->pendingMessage();
    EXPECT_EQ(local->messageNr(), kFirstLocal);
    EXPECT_TRUE(local->isPending());
    EXPECT_EQ(conversation_->messages()->lastMessage(), local);
    EXPECT_EQ(conversation_->pendingMessageNr(), kFirstLocal);
    const QString requestId = local->clientRequestId();
    EXPECT_FALSE(requestId.isEmpty());
    EXPECT_FALSE(session_->repository()->managedObjectContext()->hasChanges());
    EXPECT_EQ(queue->status(), ZVMessageQueue::Sending);

    ASSERT_TRUE(pumpUntilSent());
    const auto sent = stores(conversationId_);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].body.value(u"client_req_id"_s).toString(), requestId);
    EXPECT_EQ(sent[0].body.value(u"message"_s).toString(), u"hello"_s);
    EXPECT_EQ(sent[0].body.value(u"subject"_s).toString(), u"Hi"_s);
    EXPECT_FALSE(sent[0].body.contains(u"message_nr"_s));
    EXPECT_EQ(local->actualMessageNr(), 1);
    EXPECT_FALSE(storedMessage(kFirstLocal)) << "the local message is gone";
    ASSERT_TRUE(storedMessage(1));
    EXPECT_EQ(storedMessage(1)->subject(), u"Hi"_s);
    EXPECT_EQ(conversation_->pendingMessageNr(), 0);
    EXPECT_EQ(queue->status(), ZVMessageQueue::Empty);
}

TEST_F(ZVMessageQueueTest, NoLocalNumberIsLeftOnceEveryMessageIsStored) {
    // The message being sent stands in the inbox row; once it is replaced it must not be found
    // by its local number any more, even before the stream's news puts another in its place.
    emulator.pauseStream(session_->sessionId());
    conversation_->postMessage(u"one"_s, QString(), {});
    conversation_->postMessage(u"two"_s, QString(), {});
    conversation_->updateInboxMessage();
    const auto queue = conversation_->messageQueue();
    ASSERT_TRUE(pump([&] { return queue->count() == 0; }));
    EXPECT_FALSE(conversation_->messageByNumber(kFirstLocal, true));
    EXPECT_EQ(conversation_->pendingMessageNr().value_or(0), 0);
    emulator.resumeStream(session_->sessionId());
    ASSERT_TRUE(waitForStreamEnd(session_));
    EXPECT_EQ(storedTexts(conversationId_), (QStringList{u"one"_s, u"two"_s}));
}

// The faults a send meets, from the service and from the device. Whatever happens the queue ends
// empty by itself, and the service holds every message once, in order, each sent only under its
// own client request id. Someone else posts before each case, so the queue's baseline (the last
// inbox number it saw) is a real one: the user's own stored message must not count as such a post.
TEST_F(ZVMessageQueueTest, FaultsNeitherLoseNorRepeatNorStopTheQueue) {
    enum class Then {
        Retry,        // the queue's back-off sends it again
        StreamFirst,  // the stream names the stored message before the retry is due
        StreamLate,   // the stream names it only after the retry went
        // The stream is late too, and a message load shows the stored message (the conversation
        // moved on by it) before the retry is due.
        LoadFirst,
        Cancel,  // the background time runs out while the call is out; the user comes back
        // A child process posts and is killed, at once or while the service holds the answer;
        // the account starts again here.
        KilledAtOnce,
        KilledWhileHeld,
        // While the retry waits, the conversation's local messages are reloaded: a message put
        // back from a resync's unsent work joins them.
        Reload,
    };
    struct Case {
        const char* name;
        Fault fault;
        Then then;
        int sendsOfFirst;  // of the first message, by the client (all with its id)
    };
    const Case cases[] = {
        {"the connection closes before any answer byte", Fault::closeBeforeAnswer(), Then::Retry,
         2},
        {"a server error", Fault::withStatus(500, u"internal"_s), Then::Retry, 2},
        {"the service is unavailable", Fault::withStatus(503, u"unavailable"_s), Then::Retry, 2},
        {"a server error, the messages reloaded while the retry waits",
         Fault::withStatus(500, u"internal"_s), Then::Reload, 2},
        {"the answer is lost after the message was stored", Fault::dropConnection(),
         Then::StreamFirst, 1},
        {"the same, the stream late", Fault::dropConnection(), Then::StreamLate, 2},
        {"the same, a load first", Fault::dropConnection(), Then::LoadFirst, 2},
        {"cancelled while in flight", Fault::delayed(std::chrono::seconds(20)), Then::Cancel, 2},
        {"killed right after the post", Fault::none(), Then::KilledAtOnce, 1},
        {"killed while the service holds the stored message's answer",
         Fault::answerHeld(std::chrono::seconds(20)), Then::KilledWhileHeld, 1},
    };
    auto& application = platform::Application::shared();
    const QString other = emulator.addAccount(u"bert@example.com"_s, u"secret"_s).accountId;
    zvemu::ServiceEmulator::ConversationChange joined;
    joined.members = QStringList{accountId(kEmail), other};
    emulator.changeConversation(conversationId_, joined);
    QStringList expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString foreign = u"before: "_s + QString::fromUtf8(c.name);
        ASSERT_TRUE(deliver(
            session_, {*emulator.messageRecord(
                          conversationId_, emulator.addMessage(conversationId_, other, foreign))}));
        expected.append(foreign);
        const QStringList texts{QString::fromUtf8(c.name) + u" 1"_s,
                                QString::fromUtf8(c.name) + u" 2"_s};
        expected.append(texts);
        emulator.injectFault(storePath(conversationId_), c.fault);

        if (c.then == Then::KilledAtOnce || c.then == Then::KilledWhileHeld) {
            conversation_.reset();
            runChildThenRestart(texts, c.then == Then::KilledAtOnce);
            conversation_ = session_->conversations().value(conversationId_);
            ASSERT_TRUE(conversation_);
            // The first answer of the new process brings the queue back from the store.
            ASSERT_TRUE(scheduler().runUntil(
                [&] { return conversation_->messageQueue(false) != nullptr; }));
        } else {
            if (c.then == Then::StreamLate || c.then == Then::LoadFirst) {
                emulator.pauseStream(session_->sessionId());
            }
            for (const QString& text : texts) {
                conversation_->postMessage(text, QString(), {});
            }
        }
        const auto queue = conversation_->messageQueue(false);
        switch (c.then) {
            case Then::KilledAtOnce:
            case Then::KilledWhileHeld:
                break;
            case Then::Retry:
                ASSERT_TRUE(scheduler().runUntil(
                    [&] { return queue->status() == ZVMessageQueue::RetryArmed; }));
                // News before the back-off is up (an answer, the connection back) sends nothing.
                scheduler().advance(ZVMessageQueue::kInitialRetryDelay / 2);
                ASSERT_TRUE(deliver(session_, {*emulator.conversationRecord(conversationId_)}));
                EXPECT_EQ(queue->status(), ZVMessageQueue::RetryArmed);
                break;
            case Then::Reload: {
                ASSERT_TRUE(scheduler().runUntil(
                    [&] { return queue->status() == ZVMessageQueue::RetryArmed; }));
                QJsonObject kept =
                    conversation_->unsentWork().value(u"messages"_s).toArray().first().toObject();
                const QString third = QString::fromUtf8(c.name) + u" 3"_s;
                kept.insert(u"message"_s, ZVMarkupEncoder::xmlWithMessage(third));
                kept.insert(u"client_req_id"_s, QUuid::createUuid().toString(QUuid::WithoutBraces));
                conversation_->restoreUnsentWork({{u"messages"_s, QJsonArray{kept}}});
                EXPECT_EQ(conversation_->messageQueue(false), queue) << "kept, not replaced";
                EXPECT_EQ(queue->status(), ZVMessageQueue::RetryArmed);
                EXPECT_EQ(queue->count(), 3);
                expected.append(third);
                break;
            }
            case Then::StreamFirst:
                ASSERT_TRUE(scheduler().runUntil(
                    [&] { return queue->status() != ZVMessageQueue::Sending; }));
                ASSERT_TRUE(waitForStreamEnd(session_));
                EXPECT_EQ(queue->count(), 1) << "the stream ended the send";
                break;
            case Then::LoadFirst:
                ASSERT_TRUE(scheduler().runUntil(
                    [&] { return queue->status() == ZVMessageQueue::RetryArmed; }));
                conversation_->fillGapFromMessageNr(conversation_->lastMessageNr().value_or(0),
                                                    false);
                ASSERT_TRUE(settle([&] { return !conversation_->isLoading(); }));
                ASSERT_GT(conversation_->lastInboxNr().value_or(0),
                          queue->sendStartLastMessageNr());
                [[fallthrough]];
            case Then::StreamLate:
                ASSERT_TRUE(pump([&] { return sends(texts[0]) == 2 && queue->count() == 0; }));
                emulator.resumeStream(session_->sessionId());
                break;
            case Then::Cancel:
                ASSERT_TRUE(scheduler().runUntil([&] { return sends(texts[0]) == 1; }));
                ASSERT_EQ(queue->status(), ZVMessageQueue::Sending);
                application.resignActive();
                api().setBackgroundMode(true);
                application.enterBackground();
                application.expireBackgroundTime();
                EXPECT_EQ(queue->status(), ZVMessageQueue::Queued) << "not stuck in flight";
                EXPECT_TRUE(session_->hasBackgroundTasks()) << "a queued message is work";
                scheduler().advance(ZVMessageQueue::kLaterRetryDelay);
                EXPECT_EQ(sends(texts[0]), 1) << "nothing goes while the application is away";
                application.becomeActive();
                api().setBackgroundMode(false);
                EXPECT_EQ(queue->status(), ZVMessageQueue::Sending) << "sent again on return";
                emulator.releaseHeld();
                break;
        }
        ASSERT_TRUE(pumpUntilSent());
        EXPECT_EQ(conversation_->messageQueue(false)->status(), ZVMessageQueue::Empty);
        EXPECT_EQ(sends(texts[0]), c.sendsOfFirst);
        EXPECT_EQ(sends(texts[1]), 1);
        EXPECT_EQ(storedTexts(conversationId_), expected);
    }
}

TEST_F(ZVMessageQueueTest, ARefusedMessageWaitsForTheUserToResendIt) {
    for (int status : {430, 431}) {
        SCOPED_TRACE(status);
        emulator.injectFault(storePath(conversationId_), Fault::withStatus(status, u"refused"_s));
        conversation_->postMessage(u"refused %1"_s.arg(status), QString(), {});
        const auto queue = conversation_->messageQueue();
        ASSERT_TRUE(pump([&] { return queue->status() == ZVMessageQueue::Failed; }));
        const auto failed = queue->pendingMessage();
        // No retry of its own, not even on the account's next synchronisation.
        scheduler().advance(2 * ZVMessageQueue::kLaterRetryDelay);
        session_->synchronizeData();
        EXPECT_EQ(queue->status(), ZVMessageQueue::Failed);
        EXPECT_EQ(stores(conversationId_).size(), status == 430 ? 1 : 3);
        EXPECT_TRUE(failed->isFailed());
        EXPECT_FALSE(failed->isSending());
        EXPECT_TRUE(failed->isFirstPending());
        failed->resend();
        ASSERT_TRUE(pumpUntilSent());
        EXPECT_EQ(failed->actualMessageNr(), status == 430 ? 1 : 2);
    }
    EXPECT_EQ(storedTexts(conversationId_), (QStringList{u"refused 430"_s, u"refused 431"_s}));
}

TEST_F(ZVMessageQueueTest, RetriesComeSoonerWithinTheFirstThreeMinutes) {
    emulator.injectFault(storePath(conversationId_), Fault::withStatus(500, u"internal"_s), -1);
    const double start = scheduler().now();
    conversation_->postMessage(u"persistent"_s, QString(), {});
    const auto queue = conversation_->messageQueue();
    // Five minutes of failures.
    while (scheduler().now() - start < 300) {
        ASSERT_TRUE(pump([&] { return queue->status() == ZVMessageQueue::RetryArmed; }));
        scheduler().advance(1.0);
    }
    emulator.clearFaults(storePath(conversationId_));
    ASSERT_TRUE(pumpUntilSent());

    const auto sent = stores(conversationId_);
    ASSERT_GE(sent.size(), 3);
    // Every 10 s while the send is an initial one, then every 60 s and marked as a retry.
    int initial = 0;
    for (const auto& request : sent) {
        if (!request.body.value(u"is_retry"_s).toBool()) {
            ++initial;
        }
    }
    EXPECT_GE(initial, 17);
    EXPECT_LE(initial, 19);
    EXPECT_GE(sent.size() - initial, 2);
    EXPECT_LE(sent.size() - initial, 4);
    EXPECT_EQ(storedTexts(conversationId_), QStringList{u"persistent"_s});
}

TEST_F(ZVMessageQueueTest, AMessageLeftByAnEndedProcessIsSentOnceWithItsId) {
    struct Case {
        const char* name;
        Fault fault;
    };
    const Case cases[] = {
        {"ended before the service had it", Fault::closeBeforeAnswer()},
        {"ended after the service stored it", Fault::dropConnection()},
    };
    int posted = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        emulator.injectFault(storePath(conversationId_), c.fault);
        const QString text = u"before the end %1"_s.arg(++posted);
        conversation_->postMessage(text, QString(), {});
        auto queue = conversation_->messageQueue();
        const QString requestId = queue->pendingMessage()->clientRequestId();
        const qsizetype before = stores(conversationId_).size();
        ASSERT_TRUE(pump([&] { return stores(conversationId_).size() > before; }));

        // The process ends as soon as the call has reached the service, and starts again.
        queue.reset();
        conversation_.reset();
        session_.reset();
        session_ = restart(kEmail);
        ASSERT_TRUE(session_);
        ASSERT_TRUE(waitForStreamEnd(session_));
        conversation_ = session_->conversations().value(conversationId_);
        ASSERT_TRUE(conversation_);
        // The first answer of the new process brings the queue back from the store, unless the
        // last run learnt of the stored message before it ended.
        if (conversation_->pendingMessageNr().value_or(0) >= 1) {
            ASSERT_TRUE(scheduler().runUntil(
                [&] { return conversation_->messageQueue(false) != nullptr; }));
        }
        if (conversation_->messageQueue(false)) {
            ASSERT_TRUE(pumpUntilSent());
        }

        const auto sent = stores(conversationId_);
        EXPECT_EQ(sent.last().body.value(u"client_req_id"_s).toString(), requestId);
        EXPECT_EQ(storedTexts(conversationId_).count(text), 1);
        EXPECT_EQ(conversation_->pendingMessageNr(), 0);
    }
}

TEST_F(ZVMessageQueueTest, SlashCommands) {
    struct Case {
        const char* typed;
        QString sent;
        QStringList tags;
        QJsonArray assignees;
    };
    const QString self = accountId(kEmail);
    const Case cases[] = {
        {"/TASK water the plants", u"water the plants"_s, {u"is_todo"_s}, {}},
        {"/task", u"/task"_s, {}, {}},
        {"/bug it crashes", u"((bug)) it crashes"_s, {u"is_todo"_s}, {}},
        {"/pin remember", u"remember"_s, {u"pin"_s, u"is_shared"_s}, {}},
        {"/taskto @anna call", u"call"_s, {u"is_todo"_s}, {self}},
        {"/taskto @nobody call", u"call"_s, {u"is_todo"_s}, {}},
        {"/taskto call", u"call"_s, {u"is_todo"_s}, {}},
        {"/unknown thing", u"/unknown thing"_s, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        conversation_->postMessage(QString::fromUtf8(c.typed), QString(), {});
        ASSERT_TRUE(pumpUntilSent());
        const QJsonObject body = stores(conversationId_).last().body;
        EXPECT_EQ(body.value(u"message"_s).toString(), c.sent);
        QStringList tags;
        for (const QJsonValue& tag : body.value(u"tags"_s).toArray()) {
            tags.append(tag.toString());
        }
        EXPECT_EQ(tags, c.tags);
        EXPECT_EQ(body.value(u"assignee_ids"_s).toArray(), c.assignees);
    }

    // Commands that act on the conversation post nothing.
    const qsizetype posts = stores(conversationId_).size();
    for (const char* typed : {"/add not an address", "/add bob@example.com", "/leave "}) {
        conversation_->postMessage(QString::fromUtf8(typed), QString(), {});
    }
    ASSERT_TRUE(scheduler().runUntil([&] {
        return !emulator.requests(u"conversation/leave/"_s + conversationId_).isEmpty() &&
               !emulator.requests(u"conversation/store/"_s + conversationId_).isEmpty();
    }));
    const auto adds = emulator.requests(u"conversation/store/"_s + conversationId_);
    ASSERT_EQ(adds.size(), 1);
    EXPECT_TRUE(QString::fromUtf8(adds[0].rawBody).contains(u"bob@example.com"_s));
    EXPECT_EQ(stores(conversationId_).size(), posts);
}

TEST_F(ZVMessageQueueTest, ABurstWithFaultsEndsWithEveryMessageStoredOnceInOrder) {
    const std::vector<std::shared_ptr<Conversation>> conversations{
        conversation_, session_->conversations().value(addConversation(u"Two"_s)),
        session_->conversations().value(addConversation(u"Three"_s))};
    std::mt19937 random(7);
    const Fault faults[] = {Fault::closeBeforeAnswer(), Fault::dropConnection(),
                            Fault::withStatus(500, u"internal"_s)};
    constexpr int kPosts = 50;
    std::map<QString, QStringList> expected;
    for (int i = 0; i < kPosts; ++i) {
        const auto& conversation = conversations[random() % conversations.size()];
        if (random() % 3 == 0) {
            emulator.injectFault(storePath(conversation->conversationId()),
                                 faults[random() % std::size(faults)]);
        }
        const QString text = u"burst %1"_s.arg(i);
        conversation->postMessage(text, QString(), {});
        expected[conversation->conversationId()].append(text);
    }
    for (const auto& conversation : conversations) {
        ASSERT_TRUE(pumpUntilSent(conversation));
    }
    for (const auto& conversation : conversations) {
        EXPECT_EQ(storedTexts(conversation->conversationId()),
                  expected[conversation->conversationId()]);
    }
}

TEST_F(ZVMessageQueueTest, AComposedConversationsMessagesGoToTheConversationTheServiceNames) {
    struct Case {
        const char* name;
        QString partnerEmail;
        bool dialogKnown;
    };
    const Case cases[] = {
        {"the service makes the dialog", u"bert@example.com"_s, false},
        // Known from the stream, with a message of its own still waiting to go: the composed
        // ones queue up behind it.
        {"the dialog is known already", u"carl@example.com"_s, true},
    };
    const QString self = accountId(kEmail);
    const auto defaults = platform::UserDefaults::standard();
    const QString composedBaseline = u"pmr_"_s + Conversation::kNewConversationId;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString partner = emulator.addAccount(c.partnerEmail, u"secret"_s, u"P"_s).accountId;
        ASSERT_TRUE(deliver(session_, {modeltest::streamRecord(
                                          u"contact"_s, {{u"account_id"_s, partner},
                                                         {u"display_name"_s, u"P"_s},
                                                         {u"email"_s, c.partnerEmail},
                                                         {u"mk_account_status"_s, u"active"_s}})}));
        QStringList expected;
        if (c.dialogKnown) {
            const QString dialogId = emulator.addConversation(QString(), {self, partner});
            ASSERT_TRUE(deliver(session_, {*emulator.conversationRecord(dialogId)}));
            const auto dialog = session_->conversations().value(dialogId);
            ASSERT_TRUE(dialog);
            emulator.injectFault(storePath(dialogId), Fault::withStatus(500, u"internal"_s));
            dialog->postMessage(u"waiting"_s, QString(), {});
            ASSERT_TRUE(
                pump([&] { return dialog->messageQueue()->status() == ZVMessageQueue::RetryArmed; },
                     dialog));
            expected.append(u"waiting"_s);
        }
        // The answer to the creation comes before the stream's news of the new dialog.
        emulator.pauseStream(session_->sessionId());
        const auto composed = session_->createNewConversation();
        composed->sortedMembers()->addContact(partner);
        composed->setPendingMessageText(u"draft"_s);
        composed->postMessage(u"hello"_s, QString(), {});
        expected.append(u"hello"_s);
        const auto made = [&] {
            return composed->isDeleted() ? composed->takenOverBy() : composed;
        };
        ASSERT_TRUE(scheduler().runUntil([&] { return made() && !made()->isNewConversation(); }));
        const auto conversation = made();
        const QString id = conversation->conversationId();
        EXPECT_EQ(composed->isDeleted(), c.dialogKnown);
        emulator.resumeStream(session_->sessionId());

        ASSERT_TRUE(pumpUntilSent(conversation));
        EXPECT_EQ(storedTexts(id), expected);
        EXPECT_EQ(conversation->pendingMessage(), u"draft"_s);
        EXPECT_FALSE(defaults->objectForKey(composedBaseline).isValid());
        EXPECT_TRUE(defaults->objectForKey(u"pmr_"_s + id).isValid());
        EXPECT_EQ(conversation->pendingMessageNr().value_or(0), 0);
    }
}

TEST_F(ZVMessageQueueTest, AResyncKeepsUnsentMessagesAndDraftsForTheNewStore) {
    enum class Trigger { User, Service, UserThenProcessEnds };
    struct Case {
        const char* name;
        Trigger trigger;
    };
    const Case cases[] = {
        {"the user asks for it", Trigger::User},
        {"the service asks for it", Trigger::Service},
        {"the process ends before the new store is filled", Trigger::UserThenProcessEnds},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = u"kept %1"_s.arg(++round);
        const QString draft = u"draft %1"_s.arg(round);
        emulator.injectFault(storePath(conversationId_), Fault::withStatus(500, u"internal"_s), -1);
        conversation_->postMessage(text, QString(), {});
        const auto queue = conversation_->messageQueue();
        const QString requestId = queue->pendingMessage()->clientRequestId();
        ASSERT_TRUE(pump([&] { return queue->status() == ZVMessageQueue::RetryArmed; }));
        conversation_->setPendingMessage(draft);
        // A file picked into the composer beside the words, its upload failed: only here.
        const QByteArray picked = u"the composer's file of %1"_s.arg(round).toUtf8();
        const QString pickedName = u"picked %1.txt"_s.arg(round);
        emulator.injectFault(u"file/upload"_s, Fault::withStatus(500, u"internal"_s), -1);
        const auto file = session_->fileWithData(picked, pickedName);
        ASSERT_TRUE(file);
        ASSERT_TRUE(
            scheduler().runUntil([&] { return file->status() == File::Status::LocalIdle; }));
        conversation_->addPendingFile(file);

        const auto before = session_;
        if (c.trigger == Trigger::Service) {
            // The poll waiting now was taken before the fault: it answers, and the next one,
            // once it waits too, brings the request.
            ASSERT_TRUE(scheduler().runUntil([&] { return emulator.heldCount() == 1; }));
            emulator.injectFault(u"account/poll"_s, Fault::zeroEventHorizon());
            const int polls = emulator.requestCount(u"account/poll"_s);
            emulator.releaseHeld();
            ASSERT_TRUE(scheduler().runUntil([&] {
                return emulator.requestCount(u"account/poll"_s) > polls &&
                       emulator.heldCount() == 1;
            }));
            emulator.releaseHeld();
            ASSERT_TRUE(scheduler().runUntil([&] { return before->eventHorizon() == 0; }));
            scheduler().advance(ZVApi::kResyncDelay);
        } else {
            before->endSession(ZVApiSession::EndReason::Resync);
        }
        ASSERT_TRUE(before->hasEnded());
        EXPECT_FALSE(before->repository()) << "the store was replaced";
        conversation_.reset();
        session_ = std::dynamic_pointer_cast<ZVRepositorySession>(
            api().sessions().value(before->sessionId()));
        ASSERT_TRUE(session_);
        if (c.trigger == Trigger::UserThenProcessEnds) {
            session_.reset();
            session_ = restart(kEmail);
        }
        emulator.clearFaults(storePath(conversationId_));
        // A second first poll of the account goes a second after the one before.
        scheduler().advance(1.0);
        ASSERT_TRUE(waitForStreamEnd(session_));
        conversation_ = session_->conversations().value(conversationId_);
        ASSERT_TRUE(conversation_);
        EXPECT_EQ(conversation_->pendingMessage(), draft);
        // The composer's file is back beside them, its own name and bytes in a copy of its own.
        emulator.clearFaults(u"file/upload"_s);
        ASSERT_EQ(conversation_->pendingFiles().size(), 1U);
        const auto kept = conversation_->pendingFiles().front();
        EXPECT_EQ(kept->fileName(), pickedName);
        QFile keptBytes(QUrl(kept->fileUrl()).toLocalFile());
        ASSERT_TRUE(keptBytes.open(QIODevice::ReadOnly));
        EXPECT_EQ(keptBytes.readAll(), picked);
        EXPECT_TRUE(api().fileTransfers()->isUploadFile(QUrl(kept->fileUrl())));
        ASSERT_TRUE(pumpUntilSent());

        EXPECT_EQ(storedTexts(conversationId_).count(text), 1);
        const auto last = stores(conversationId_).last();
        EXPECT_EQ(last.body.value(u"message"_s).toString(), text);
        EXPECT_EQ(last.body.value(u"client_req_id"_s).toString(), requestId);
        EXPECT_FALSE(session_->arrayForKey(QString(ZVRepositorySession::kUnsentWorkSetting)));
        conversation_->setPendingMessage(QString());
        conversation_->removePendingFile(kept);
    }
}

// A message whose send is out when the account's data is reset: the service stores it from the
// ended session's request and answers only after the new store has its first records. The new
// store shows it once, delivered, never failed; the service holds it once, sent under its one id.
TEST_F(ZVMessageQueueTest, AMessageOutAtAResyncIsShownOnceAsDelivered) {
    struct Case {
        const char* name;
        // The new store's first answer leaves out the "request" record that tells which request
        // stored it, as one carrying only the latest records would: the message goes again
        // under its id and the service answers with the stored number.
        bool withoutRequestRecord;
        int sends;
    };
    const Case cases[] = {
        {"its request's record in the new store's first answer", false, 1},
        {"its request's record never seen by the new store", true, 2},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = u"out at the reset %1"_s.arg(++round);
        const QString account = session_->sessionId();
        const auto serviceLast = [&] {
            return emulator.conversationRecord(conversationId_)
                ->value(u"last_message_nr"_s)
                .toInteger();
        };
        const qint64 lastBefore = serviceLast();
        // The service stores it at once and keeps silent: no answer, no news on the stream.
        emulator.pauseStream(account);
        emulator.injectFault(storePath(conversationId_),
                             Fault::answerHeld(zvemu::ServiceEmulator::kMaxHold));
        conversation_->postMessage(text, QString(), {});
        const QString requestId =
            conversation_->messageQueue()->pendingMessage()->clientRequestId();
        ASSERT_TRUE(scheduler().runUntil([&] { return serviceLast() > lastBefore; }, 60000));

        const auto before = session_;
        before->endSession(ZVApiSession::EndReason::Resync);
        conversation_.reset();
        session_ = std::dynamic_pointer_cast<ZVRepositorySession>(
            api().sessions().value(before->sessionId()));
        ASSERT_TRUE(session_);
        emulator.resumeStream(account);
        if (c.withoutRequestRecord) {
            QList<QJsonObject> first;
            for (const QJsonObject& record : emulator.eventsAfter(account, 0, false).records) {
                if (record.value(u"client_req_id"_s).toString() != requestId) {
                    first.append(record);
                }
            }
            emulator.scriptAnswer(
                u"account/poll"_s,
                zvemu::Reply::ok({{u"stream"_s, zvemu::toArray(first)},
                                  {u"event_horizon"_s, emulator.eventHorizon(account)},
                                  {u"sync_progress"_s, 1.0}}));
        }
        scheduler().advance(1.0);
        ASSERT_TRUE(waitForStreamEnd(session_));
        // The ended session's request answers now, to no one.
        emulator.releaseHeld();
        conversation_ = session_->conversations().value(conversationId_);
        ASSERT_TRUE(conversation_);
        if (conversation_->messageQueue(false)) {
            ASSERT_TRUE(pumpUntilSent());
        }

        EXPECT_EQ(storedTexts(conversationId_).count(text), 1);
        EXPECT_EQ(sends(text), c.sends);
        EXPECT_EQ(stores(conversationId_).last().body.value(u"client_req_id"_s).toString(),
                  requestId);
        EXPECT_FALSE(conversation_->isFailedSend());
        EXPECT_EQ(conversation_->pendingMessageNr().value_or(0), 0) << "no local copy is left";
        EXPECT_FALSE(conversation_->messageByNumber(kFirstLocal, true));
        const auto stored = storedMessage(serviceLast());
        ASSERT_TRUE(stored);
        EXPECT_TRUE(stored->message().contains(text));
        EXPECT_FALSE(session_->arrayForKey(QString(ZVRepositorySession::kUnsentWorkSetting)));
    }
}

// Two new messages, the first out when the account's data is reset and stored by the service
// before the new store's first answer, which tells it was the ended session's request: the first
// is the user's own, not another person's post, and the second goes after it. Both stored once, in
// order, neither shown failed, in a conversation with no message yet and in one that has some.
TEST_F(ZVMessageQueueTest, TwoMessagesKeptAtAResetBothGoOnce) {
    struct Case {
        const char* name;
        bool fresh;
    };
    const Case cases[] = {
        {"a conversation with no message yet", true},
        {"a conversation with messages", false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        const QString id = addConversation(u"Two kept %1"_s.arg(round));
        auto conversation = session_->conversations().value(id);
        ASSERT_TRUE(conversation);
        if (!c.fresh) {
            conversation->postMessage(u"earlier %1"_s.arg(round), QString(), {});
            ASSERT_TRUE(pumpUntilSent(conversation));
        }
        const QStringList before = storedTexts(id);
        const QString first = u"first of two %1"_s.arg(round);
        const QString second = u"second of two %1"_s.arg(round);
        const QString account = session_->sessionId();
        const auto serviceLast = [&] {
            return emulator.conversationRecord(id)->value(u"last_message_nr"_s).toInteger();
        };
        const qint64 lastBefore = serviceLast();
        // The first's request is out and unanswered: the service stores it at once and keeps
        // silent.
        emulator.pauseStream(account);
        emulator.injectFault(storePath(id), Fault::answerHeld(zvemu::ServiceEmulator::kMaxHold));
        conversation->postMessage(first, QString(), {});
        conversation->postMessage(second, QString(), {});
        ASSERT_TRUE(scheduler().runUntil([&] { return serviceLast() > lastBefore; }, 60000));

        const auto ended = session_;
        ended->endSession(ZVApiSession::EndReason::Resync);
        conversation.reset();
        session_ = std::dynamic_pointer_cast<ZVRepositorySession>(
            api().sessions().value(ended->sessionId()));
        ASSERT_TRUE(session_);
        emulator.resumeStream(account);
        scheduler().advance(1.0);
        ASSERT_TRUE(waitForStreamEnd(session_));
        // The ended session's request answers now, to no one.
        emulator.releaseHeld();
        conversation = session_->conversations().value(id);
        ASSERT_TRUE(conversation);
        // Until both are stored and nothing is left to send, or the queue shows a failure.
        ASSERT_TRUE(pump(
            [&] {
                const auto queue = conversation->messageQueue(false);
                return (queue && queue->status() == ZVMessageQueue::Failed) ||
                       (storedTexts(id).size() >= before.size() + 2 &&
                        (!queue || queue->status() == ZVMessageQueue::Empty));
            },
            conversation));
        ASSERT_TRUE(waitForStreamEnd(session_));

        EXPECT_EQ(storedTexts(id), before + QStringList({first, second}));
        EXPECT_FALSE(conversation->isFailedSend());
        const auto queue = conversation->messageQueue(false);
        EXPECT_TRUE(!queue || queue->status() == ZVMessageQueue::Empty);
        EXPECT_EQ(conversation->pendingMessageNr().value_or(0), 0) << "no local copy is left";
        EXPECT_FALSE(session_->arrayForKey(QString(ZVRepositorySession::kUnsentWorkSetting)));
    }
}

// Each file of an unsent message is kept aside on its own, its bytes and name its own, and goes
// with its message once the new store has it back. A copy still being written when the store goes
// ends in nothing: the kept file is copied again from where it was picked.
TEST_F(ZVMessageQueueTest, AResyncKeepsTheFilesOfUnsentMessages) {
    enum class Kind { Uploaded, UploadFailed, Copying };
    struct Case {
        const char* name;
        Kind kind;
        // Of the second of two large files of one name, picked from two folders.
        qsizetype sizeChange = 0;
    };
    const Case cases[] = {
        {"uploaded before the resync", Kind::Uploaded},
        {"only on the device, its upload failed", Kind::UploadFailed},
        {"two of one name, still copying, of one size", Kind::Copying},
        {"two of one name, still copying, of two sizes", Kind::Copying, 5},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        const auto failing = Fault::withStatus(500, u"internal"_s);
        emulator.injectFault(storePath(conversationId_), failing, -1);
        if (c.kind == Kind::UploadFailed) {
            emulator.injectFault(u"file/upload"_s, failing, -1);
        }
        const auto before = session_;
        struct Sent {
            QString text;
            QString name;
            QByteArray bytes;
        };
        QList<Sent> sent;
        if (c.kind == Kind::Copying) {
            // Above the size whose copy is written off the main thread.
            const qsizetype size = 2 * 1024 * 1024 + 3;
            const QString name = u"same name.bin"_s;
            QList<QUrl> picked;
            for (const int n : {0, 1}) {
                QByteArray bytes(size + n * c.sizeChange, n == 0 ? 'a' : 'b');
                bytes.replace(0, int(qstrlen(c.name)), c.name);
                const QString path =
                    zvtest::makeTempDir(u"picked-%1-%2"_s.arg(round).arg(n)) + u'/' + name;
                QFile out(path);
                ASSERT_TRUE(out.open(QIODevice::WriteOnly));
                ASSERT_EQ(out.write(bytes), bytes.size());
                picked.append(QUrl::fromLocalFile(path));
                sent.append({u"the file from folder %1 (%2)"_s.arg(n).arg(round), name, bytes});
            }
            // The worker writes one copy at a time: held by a copy from a pipe until the store
            // is replaced, theirs are written only after that, for a session that has ended.
            const QString pipe = zvtest::makeTempDir(u"pipe-%1"_s.arg(round)) + u"/held"_s;
            ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
            bool heldEnded = false;
            api().fileTransfers()->copyUploadFileWithName(
                u"held.bin"_s, session_, pipe, 1, QString(),
                [&](const QUrl& written, const ZVErrorPtr&) {
                    EXPECT_TRUE(written.isEmpty());
                    heldEnded = true;
                });
            // Each posted as soon as it is read, and the store replaced once both are: their
            // copies wait for the worker.
            int posted = 0;
            for (int n = 0; n < 2; ++n) {
                session_->fileWithLocalUrl(
                    picked[n],
                    [&, n](const std::shared_ptr<File>& file) {
                        conversation_->postMessage(sent[n].text, QString(), {file});
                        if (++posted == 2) {
                            before->endSession(ZVApiSession::EndReason::Resync);
                        }
                    },
                    [&](const ZVErrorPtr&) { ADD_FAILURE() << "not read"; });
            }
            ASSERT_TRUE(scheduler().runUntil([&] { return posted == 2; }));
            // The pipe ends empty: its copy fails, and the two others are written.
            QFile(pipe).open(QIODevice::WriteOnly);
            ASSERT_TRUE(scheduler().runUntil([&] { return heldEnded; }));
        } else {
            sent.append({u"see the file (%1)"_s.arg(round), u"notes.txt"_s,
                         QByteArray("the bytes of a file ") + c.name});
            const auto file = session_->fileWithData(sent[0].bytes, sent[0].name);
            ASSERT_TRUE(file);
            ASSERT_TRUE(
                scheduler().runUntil([&] { return file->status() != File::Status::Uploading; }));
            ASSERT_EQ(file->status(),
                      c.kind == Kind::Uploaded ? File::Status::OnService : File::Status::LocalIdle);
            conversation_->postMessage(sent[0].text, QString(), {file});
            const auto queue = conversation_->messageQueue();
            ASSERT_TRUE(pump([&] {
                return queue->status() == ZVMessageQueue::RetryArmed ||
                       queue->status() == ZVMessageQueue::Failed;
            }));
            before->endSession(ZVApiSession::EndReason::Resync);
        }

        const QString accountFolder =
            QDir(platform::Paths::cachesDirectory()).filePath(before->sessionId());
        ASSERT_TRUE(before->hasEnded());
        if (c.kind != Kind::Copying) {
            // The account's own files went with its store.
            EXPECT_FALSE(QDir(accountFolder + u"/Uploads"_s).exists());
        }
        conversation_.reset();
        session_ = std::dynamic_pointer_cast<ZVRepositorySession>(
            api().sessions().value(before->sessionId()));
        ASSERT_TRUE(session_);
        emulator.clearFaults();
        scheduler().advance(1.0);
        ASSERT_TRUE(waitForStreamEnd(session_));
        conversation_ = session_->conversations().value(conversationId_);
        ASSERT_TRUE(conversation_);
        if (c.kind != Kind::Uploaded) {
            // Put back once their copies are whole, on the worker, which a busy disk may hold past
            // the stream's end; their uploads go in real time, before the clock moves on.
            ASSERT_TRUE(scheduler().runUntil([&] {
                const auto queue = conversation_->messageQueue(false);
                return queue && queue->pendingMessage();
            }));
            const auto restored = conversation_->messageQueue(false);
            ASSERT_TRUE(scheduler().runUntil([&] {
                const auto files = restored->pendingMessage()->representation()->files();
                return files && files->front()->status() == File::Status::OnService;
            }));
        }
        ASSERT_TRUE(pumpUntilSent());

        // Each message once, with its own file's name and bytes.
        const std::int64_t last =
            emulator.conversationRecord(conversationId_)->value(u"last_message_nr"_s).toInteger();
        for (qsizetype n = 0; n < sent.size(); ++n) {
            const Sent& expected = sent[n];
            SCOPED_TRACE(expected.text.toStdString());
            EXPECT_EQ(storedTexts(conversationId_).count(expected.text), 1);
            // Posted in the order they were read.
            QJsonObject stored;
            for (std::int64_t nr = last - sent.size() + 1; nr <= last; ++nr) {
                const auto record = emulator.messageRecord(conversationId_, nr);
                if (record && record->value(u"message"_s).toString().contains(expected.text)) {
                    stored = *record;
                }
            }
            const QJsonArray attachments = stored.value(u"attachments"_s).toArray();
            ASSERT_EQ(attachments.size(), 1);
            const auto uploaded = emulator.storedFile(attachments[0].toString());
            ASSERT_TRUE(uploaded);
            EXPECT_EQ(uploaded->name, expected.name);
            EXPECT_EQ(uploaded->data.size(), expected.bytes.size());
            EXPECT_TRUE(uploaded->data == expected.bytes);
        }
        EXPECT_FALSE(
            QDir(platform::Paths::cachesDirectory() + u"/UnsentFiles/"_s + session_->sessionId())
                .exists())
            << "the kept copies go once the message is back";
        // The ended store's copies, written after it went, are not left in its successor's
        // folder: only the new store's own ones are.
        const QStringList uploads = QDir(accountFolder + u"/Uploads"_s).entryList(QDir::Files);
        EXPECT_LE(uploads.size(), sent.size()) << uploads.join(u", "_s).toStdString();
    }
}

// A large file in the composer, kept aside at a reset and put back: the main thread never reads
// it, and memory does not grow with it. On a disk that can give a file a second name the kept
// copy and the put-back one are the upload copy's own bytes; on one that cannot, each is copied
// in pieces on a worker while the main thread goes on, and the file comes back only once whole.
TEST_F(ZVMessageQueueTest, AResetKeepsALargeFileAsideAndPutsItBackInBoundedMemory) {
    // Far more than the growth allowed: a file read whole shows.
    constexpr qint64 kFileSize = 200LL * 1024 * 1024;
    constexpr qint64 kPiece = 1024 * 1024;
    constexpr qint64 kAllowedGrowth = 64LL * 1024 * 1024;
    struct Case {
        const char* name;
        bool sharing;
    };
    const Case cases[] = {
        {"a disk that gives a file a second name", true},
        {"a disk that can neither link nor clone", false},
    };
    // Shared state this test changes, put back however it ends.
    struct PutBack {
        ~PutBack() {
            ZVKeptFileCopies::setWorkerHookForTests({});
            platform::setFileBytesSharingAllowed(true);
        }
    } putBack;
    const auto inode = [](const QString& path) {
        struct ::stat info {};
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_ino : ino_t(0);
    };
    const auto hashOf = [&](const QString& path) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        while (!file.atEnd()) {
            hash.addData(file.read(kPiece));
        }
        return hash.result();
    };
    // The process's peak memory from here on.
    const auto resetPeak = [] {
        QFile clear(u"/proc/self/clear_refs"_s);
        ASSERT_TRUE(clear.open(QIODevice::WriteOnly));
        ASSERT_EQ(clear.write("5"), 1);
    };
    const auto peak = [] {
        QFile status(u"/proc/self/status"_s);
        EXPECT_TRUE(status.open(QIODevice::ReadOnly));
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:")) {
                return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
            }
        }
        return qint64(0);
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        // Written in pieces, each round's bytes its own.
        const QString path = zvtest::makeTempDir(u"large-%1"_s.arg(round)) + u"/film.bin"_s;
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly));
            QByteArray piece(kPiece, char('a' + round));
            for (qint64 written = 0; written < kFileSize; written += kPiece) {
                piece.replace(0, 16, QByteArray::number(written).rightJustified(16, '0'));
                ASSERT_EQ(out.write(piece), kPiece);
            }
        }
        const QByteArray hash = hashOf(path);
        std::shared_ptr<File> file;
        session_->fileWithLocalUrl(
            QUrl::fromLocalFile(path), [&](std::shared_ptr<File> read) { file = std::move(read); },
            [](const ZVErrorPtr&) { ADD_FAILURE() << "not read"; },
            ZVRepositorySession::Upload::Later);
        ASSERT_TRUE(scheduler().runUntil([&] { return file != nullptr; }, 120000));
        ASSERT_TRUE(scheduler().runUntil([&] { return file->status() == File::Status::LocalIdle; },
                                         120000));
        ASSERT_TRUE(api().fileTransfers()->isUploadFile(QUrl(file->fileUrl())));
        // The upload copy goes with the store; its bytes may stay under other names.
        const ino_t uploadCopy = inode(QUrl(file->fileUrl()).toLocalFile());
        conversation_->addPendingFile(file);
        file.reset();

        platform::setFileBytesSharingAllowed(c.sharing);
        // The worker's first copy waits for the test; what runs it is recorded.
        const auto reached = std::make_shared<std::atomic<int>>(0);
        const auto onMainThread = std::make_shared<std::atomic<bool>>(false);
        auto release = std::make_shared<std::promise<void>>();
        const std::shared_future<void> released = release->get_future().share();
        const QThread* mainThread = QThread::currentThread();
        ZVKeptFileCopies::setWorkerHookForTests([=] {
            if (QThread::currentThread() == mainThread) {
                *onMainThread = true;
                return;
            }
            if (reached->fetch_add(1) == 0) {
                released.wait_for(std::chrono::minutes(2));
            }
        });
        const struct Release {
            std::shared_ptr<std::promise<void>>& promise;
            ~Release() {
                if (promise) {
                    promise->set_value();
                }
            }
        } releaseAtEnd{release};

        resetPeak();
        const qint64 peakBefore = peak();
        const auto ended = session_;
        ended->endSession(ZVApiSession::EndReason::Resync);
        conversation_.reset();
        session_ = std::dynamic_pointer_cast<ZVRepositorySession>(
            api().sessions().value(ended->sessionId()));
        ASSERT_TRUE(session_);
        const QString keptFolder =
            platform::Paths::cachesDirectory() + u"/UnsentFiles/"_s + session_->sessionId();
        const auto keptCopies = [&] {
            QStringList found;
            for (const QString& folder :
                 QDir(keptFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                for (const QString& name :
                     QDir(keptFolder + u'/' + folder).entryList(QDir::Files)) {
                    found.append(keptFolder + u'/' + folder + u'/' + name);
                }
            }
            return found;
        };
        if (c.sharing) {
            // Kept at once, as another name of the upload copy's bytes.
            EXPECT_EQ(reached->load(), 0);
            const QStringList kept = keptCopies();
            ASSERT_EQ(kept.size(), 1);
            EXPECT_EQ(inode(kept.front()), uploadCopy) << "a second name, not a copy";
        } else {
            // The reset is over while the worker still holds the copy.
            ASSERT_TRUE(scheduler().runUntil([&] { return reached->load() >= 1; }));
            EXPECT_TRUE(keptCopies().isEmpty()) << "named only once whole";
        }
        // The new store's first answer leaves the conversation out, so that the put-back comes
        // with a later one: the first would start the file's upload, whose body the emulator of
        // this very process would hold.
        emulator.scriptAnswer(
            u"account/poll"_s,
            zvemu::Reply::ok({{u"stream"_s, QJsonArray()},
                              {u"event_horizon"_s, emulator.eventHorizon(session_->sessionId())},
                              {u"sync_progress"_s, 1.0}}));
        scheduler().advance(1.0);
        ASSERT_TRUE(waitForStreamEnd(session_));
        ASSERT_TRUE(deliver(session_, {*emulator.conversationRecord(conversationId_)}));
        conversation_ = session_->conversations().value(conversationId_);
        ASSERT_TRUE(conversation_);
        if (!c.sharing) {
            EXPECT_TRUE(conversation_->pendingFiles().empty())
                << "put back before its copy is whole";
            EXPECT_TRUE(session_->arrayForKey(QString(ZVRepositorySession::kUnsentWorkSetting)));
            release->set_value();
            release.reset();
        }
        ASSERT_TRUE(scheduler().runUntil([&] { return conversation_->pendingFiles().size() == 1; },
                                         120000));
        ASSERT_TRUE(scheduler().runUntil([&] {
            return !session_->arrayForKey(QString(ZVRepositorySession::kUnsentWorkSetting));
        }));
        const qint64 growth = peak() - peakBefore;

        EXPECT_FALSE(onMainThread->load()) << "the main thread copied";
        EXPECT_LT(growth, kAllowedGrowth) << growth / kPiece << " MiB more";
        const auto back = conversation_->pendingFiles().front();
        EXPECT_EQ(back->fileName(), u"film.bin"_s);
        EXPECT_EQ(back->fileSize(), kFileSize);
        const QString placed = QUrl(back->fileUrl()).toLocalFile();
        EXPECT_TRUE(api().fileTransfers()->isUploadFile(QUrl(back->fileUrl())));
        EXPECT_EQ(QFileInfo(placed).size(), kFileSize);
        EXPECT_EQ(hashOf(placed), hash);
        if (c.sharing) {
            EXPECT_EQ(inode(placed), uploadCopy) << "the same bytes, never read";
            EXPECT_EQ(reached->load(), 0);
        } else {
            EXPECT_EQ(reached->load(), 2) << "kept aside and put back, each on the worker";
        }
        EXPECT_FALSE(QDir(keptFolder).exists());
        conversation_->removePendingFile(back);
        QFile::remove(path);
    }
}

// An upload still running when the process ends goes on in the next one for the message that
// waits for it: the message goes without the user resending it, and the file goes up only once
// more (the running upload carried on, from the copy it sends), not a third time. A copy that no
// upload sends (its process ended while writing it) goes at the start.
TEST_F(ZVMessageQueueTest, AnUploadRunningAtTheEndGoesOnForItsMessageAfterARestart) {
    const QByteArray bytes("the bytes of a file still on its way");
    // Held here and again once carried on, until both processes have looked at the copies.
    emulator.injectFault(u"file/upload"_s, Fault::delayed(zvemu::ServiceEmulator::kMaxHold), 2);
    const auto file = session_->fileWithData(bytes, u"notes.txt"_s);
    ASSERT_TRUE(file);
    conversation_->postMessage(u"see the file"_s, QString(), {file});
    EXPECT_EQ(conversation_->messageQueue()->status(), ZVMessageQueue::WaitingForUpload);
    ASSERT_TRUE(scheduler().runUntil([&] { return emulator.requestCount(u"file/upload"_s) == 1; }));
    const QString copies = QDir(platform::Paths::cachesDirectory())
                               .filePath(session_->sessionId() + u"/TempUploads"_s);
    const QStringList sending = QDir(copies).entryList(QDir::Files);
    ASSERT_EQ(sending.size(), 1) << "the running upload's copy";
    const QString cut =
        copies + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces) + u"_video.mp4"_s;
    {
        QFile part(cut);
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        ASSERT_GT(part.write("the first megabytes of a video"), 0);
    }

    // The process ends (nothing is signed out, so the background upload runs on) and starts again.
    conversation_.reset();
    platform::resetSharedState();
    // The ended process's memory goes with it: its file lets go of the upload it watched.
    file->setUploadTask(nullptr);
    session_.reset();
    session_ = restart(kEmail);
    ASSERT_TRUE(session_);
    ASSERT_TRUE(waitForStreamEnd(session_));
    ASSERT_TRUE(scheduler().runUntil([&] { return emulator.requestCount(u"file/upload"_s) == 2; }));
    EXPECT_EQ(QDir(copies).entryList(QDir::Files), sending) << "only the carried-on upload's copy";
    conversation_ = session_->conversations().value(conversationId_);
    ASSERT_TRUE(conversation_);
    // The first answer of the new process brings the queue back from the store.
    ASSERT_TRUE(
        scheduler().runUntil([&] { return conversation_->messageQueue(false) != nullptr; }));
    const auto queue = conversation_->messageQueue(false);
    emulator.releaseHeld();
    // The upload goes on in real time; the message waits for it, not failed.
    ASSERT_TRUE(
        scheduler().runUntil([&] { return queue->status() != ZVMessageQueue::WaitingForUpload; }));
    EXPECT_NE(queue->status(), ZVMessageQueue::Failed);
    ASSERT_TRUE(pumpUntilSent());

    EXPECT_EQ(emulator.requestCount(u"file/upload"_s), 2);
    const QJsonObject stored = *emulator.messageRecord(conversationId_, 1);
    EXPECT_TRUE(stored.value(u"message"_s).toString().contains(u"see the file"_s));
    const QJsonArray attachments = stored.value(u"attachments"_s).toArray();
    ASSERT_EQ(attachments.size(), 1);
    const auto uploaded = emulator.storedFile(attachments[0].toString());
    ASSERT_TRUE(uploaded);
    EXPECT_EQ(uploaded->data, bytes);
    EXPECT_TRUE(QDir(copies).entryList(QDir::Files).isEmpty()) << "the copy went with its task";
}

// A process killed while a large attachment's upload copy is written: the next one sends the
// whole file, copied again from where it was attached, or fails the message with the reason on
// the file; a resend never sends anything else. A file killed in the editor, picked from a
// folder or from the photo library, is back there, whole, and goes whole with the message.
TEST_F(ZVMessageQueueTest, AKillDuringALargeCopySendsTheWholeFileOrSaysWhy) {
    enum class Source { Kept, Removed, Changed };
    enum class Killed {
        // Posted at once, killed while the copy is written.
        Posted,
        // Shown in the editor (and so saved), killed while the copy is written.
        InEditor,
        // Killed in the editor after the copy took its name and before the store named it.
        InEditorOnceNamed,
    };
    struct Case {
        const char* name;
        Killed killed;
        bool fromLibrary;
        Source source;
        const char* reason;
    };
    const Case cases[] = {
        {"posted, the source is still there", Killed::Posted, false, Source::Kept, nullptr},
        {"posted, the source is gone", Killed::Posted, false, Source::Removed,
         "File not found on this device"},
        // Its reason lives on the file in memory, which a message shown anew may not hold.
        {"posted, the source changed", Killed::Posted, false, Source::Changed, nullptr},
        {"in the editor, from the library", Killed::InEditor, true, Source::Kept, nullptr},
        {"in the editor, from the library, once named", Killed::InEditorOnceNamed, true,
         Source::Kept, nullptr},
        {"in the editor, from a folder, once named", Killed::InEditorOnceNamed, false, Source::Kept,
         nullptr},
    };
    // Above the size whose copy is written off the main thread.
    const qsizetype size = 2 * 1024 * 1024 + 17;
    const QString library = platform::PhotoLibrary::shared().directory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes(size, 'x');
        bytes.replace(0, int(qstrlen(c.name)), c.name);
        QDir(library).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(library));
        const QString fileName = u"large-%1.mp4"_s.arg(int(&c - cases));
        const QString source = (c.fromLibrary ? library : zvtest::testRoot()) + u'/' + fileName;
        const auto writeSource = [&](const QByteArray& content) {
            QFile file(source);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(content), content.size());
        };
        writeSource(bytes);
        const QString text = u"the large file, %1"_s.arg(QString::fromUtf8(c.name));
        const int uploadsBefore = emulator.requestCount(u"file/upload"_s);
        const QString uploads = QDir(platform::Paths::cachesDirectory())
                                    .filePath(session_->sessionId() + u"/Uploads"_s);
        const QString copyName = File::uploadFileName(
            QString::fromLatin1(
                QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()),
            fileName);
        const auto uploadFiles = [&] {
            return QDir(uploads).entryList(QDir::Files | QDir::Hidden, QDir::Name).join(u", "_s);
        };

        if (c.killed != Killed::Posted) {
            runChildThenRestart({text}, true, c.fromLibrary ? kFromLibrary : source, true, [&] {
                if (c.killed == Killed::InEditorOnceNamed) {
                    // What the copy leaves once it has taken its name: the whole file there.
                    QFile copy(uploads + u'/' + copyName);
                    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
                    ASSERT_EQ(copy.write(bytes), bytes.size());
                }
            });
            conversation_ = session_->conversations().value(conversationId_);
            ASSERT_TRUE(conversation_);
            // Back in the editor, naming where it was attached; no copy is left that nothing
            // names.
            ASSERT_EQ(conversation_->pendingFiles().size(), 1U);
            const auto picked = conversation_->pendingFiles().front();
            EXPECT_EQ(QUrl(picked->fileUrl()).isLocalFile(), !c.fromLibrary)
                << picked->fileUrl().toStdString();
            EXPECT_FALSE(picked->fileUrl().isEmpty());
            EXPECT_EQ(uploadFiles(), QString());
            // Sent alone, as the editor sends it.
            conversation_->postMessage(QString(), QString(), conversation_->pendingFiles());
            conversation_->clearPendingMessage();
            ASSERT_TRUE(pumpUntilSent());
            EXPECT_EQ(emulator.requestCount(u"file/upload"_s), uploadsBefore + 1);
            const std::int64_t last = emulator.conversationRecord(conversationId_)
                                          ->value(u"last_message_nr"_s)
                                          .toInteger();
            const QJsonObject stored = *emulator.messageRecord(conversationId_, last);
            const QJsonArray attachments = stored.value(u"attachments"_s).toArray();
            ASSERT_EQ(attachments.size(), 1);
            const auto uploaded = emulator.storedFile(attachments[0].toString());
            ASSERT_TRUE(uploaded);
            EXPECT_EQ(uploaded->data, bytes);
            // The copy was made again under its own name, not beside a lost one.
            EXPECT_EQ(uploadFiles(), copyName);
            // The message shows its file, as every member's does, and again after a restart.
            for (const bool restarted : {false, true}) {
                SCOPED_TRACE(restarted ? "restarted" : "as sent");
                if (restarted) {
                    conversation_.reset();
                    session_.reset();
                    session_ = restart(kEmail);
                    ASSERT_TRUE(session_);
                    ASSERT_TRUE(waitForStreamEnd(session_));
                }
                const auto message = storedMessage(last);
                ASSERT_TRUE(message);
                const auto files = message->representation()->files();
                ASSERT_TRUE(files && files->size() == 1) << message->message().toStdString();
                EXPECT_EQ(files->front()->fileName(), fileName);
                EXPECT_EQ(files->front()->attachmentId(), uploaded->id);
            }
            continue;
        }

        runChildThenRestart({text}, true, source);
        if (c.source == Source::Removed) {
            QFile::remove(source);
        } else if (c.source == Source::Changed) {
            writeSource(QByteArray(size, 'y'));
        }
        conversation_ = session_->conversations().value(conversationId_);
        ASSERT_TRUE(conversation_);
        ASSERT_TRUE(
            scheduler().runUntil([&] { return conversation_->messageQueue(false) != nullptr; }));
        const auto queue = conversation_->messageQueue(false);
        ASSERT_EQ(queue->count(), 1) << queue->pendingMessage()->message().toStdString();

        if (c.source == Source::Kept) {
            ASSERT_TRUE(pumpUntilSent());
            EXPECT_EQ(emulator.requestCount(u"file/upload"_s), uploadsBefore + 1);
            const QJsonObject stored = *emulator.messageRecord(
                conversationId_, emulator.conversationRecord(conversationId_)
                                     ->value(u"last_message_nr"_s)
                                     .toInteger());
            EXPECT_TRUE(stored.value(u"message"_s).toString().contains(text));
            const QJsonArray attachments = stored.value(u"attachments"_s).toArray();
            ASSERT_EQ(attachments.size(), 1);
            const auto uploaded = emulator.storedFile(attachments[0].toString());
            ASSERT_TRUE(uploaded);
            EXPECT_EQ(uploaded->data, bytes);
            continue;
        }
        const auto message = queue->pendingMessage();
        const auto fileOf = [&] {
            const auto files = message->representation()->files();
            return files && files->size() == 1 ? files->front() : nullptr;
        };
        // The copy made again goes in real time.
        const auto settled = [&] {
            return queue->status() == ZVMessageQueue::Failed && fileOf() &&
                   fileOf()->status() != File::Status::Uploading;
        };
        ASSERT_TRUE(pump([&] { return queue->status() == ZVMessageQueue::Failed; }));
        ASSERT_TRUE(scheduler().runUntil(settled));
        EXPECT_TRUE(message->isFailed());
        if (c.reason) {
            EXPECT_EQ(fileOf()->failureReason().toStdString(), c.reason);
        }
        // The user's resend goes through the same checks.
        message->resend();
        ASSERT_TRUE(pump([&] { return queue->status() == ZVMessageQueue::Failed; }));
        ASSERT_TRUE(scheduler().runUntil(settled));
        if (c.reason) {
            EXPECT_EQ(fileOf()->failureReason().toStdString(), c.reason);
        }
        EXPECT_EQ(emulator.requestCount(u"file/upload"_s), uploadsBefore);
        EXPECT_FALSE(storedTexts(conversationId_).contains(text));
        message->deleteMessage();
        EXPECT_EQ(queue->count(), 0);
        // As the end of a process would: the next child starts from the store.
        session_->saveContext();
    }
}

// A file handed over whose destination the user never picked is never sent by the client on its
// own, whether the process was killed while its copy was written or once the copy was whole: the
// next start neither copies it again nor uploads it, and keeps neither its record nor a copy of
// it. The user's own file stays.
TEST_F(ZVMessageQueueTest, AHandedFileWithoutADestinationIsNeverSentAfterAKill) {
    // Above the size whose copy is written off the main thread.
    const qsizetype size = 2 * 1024 * 1024 + 5;
    const QString uploads =
        QDir(platform::Paths::cachesDirectory()).filePath(session_->sessionId() + u"/Uploads"_s);
    const auto uploadFiles = [&] {
        return QDir(uploads).entryList(QDir::Files, QDir::Name).join(u", "_s);
    };
    for (const QString& handed : {kHandedWhileCopying, kHandedOnceCopied}) {
        SCOPED_TRACE(handed.toStdString());
        QByteArray bytes(size, 'h');
        bytes.replace(0, int(handed.size()), handed.toUtf8());
        const QString fileName = u"handed-%1.mp4"_s.arg(handed.size());
        const QString source = zvtest::testRoot() + u'/' + fileName;
        {
            QFile file(source);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(bytes), bytes.size());
        }
        const QString copyName = File::uploadFileName(
            QString::fromLatin1(
                QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()),
            fileName);
        const int uploadsBefore = emulator.requestCount(u"file/upload"_s);
        runChildThenRestart(
            {QString()}, true, source, false,
            [&] {
                // The state the row names: the copy cut before it took its name, or whole.
                EXPECT_EQ(uploadFiles(), handed == kHandedOnceCopied ? copyName : QString());
            },
            handed);
        // The start has done all it would: its first answer, which resumes what an earlier run
        // left, is applied, and the worker has ended what the start gave it before this write.
        ASSERT_TRUE(deliver(session_, {*emulator.conversationRecord(conversationId_)}));
        const auto transfers = api().fileTransfers();
        ASSERT_TRUE(transfers);
        bool written = false;
        transfers->writeUploadFileWithName(u"after-start.txt"_s, session_, "after the start",
                                           [&](const QUrl& url, const ZVErrorPtr&) {
                                               transfers->removeUploadFile(url);
                                               written = true;
                                           });
        ASSERT_TRUE(scheduler().runUntil([&] { return written; }));
        ASSERT_TRUE(scheduler().runUntil([] { return !modeltest::requestsOut(); }));
        EXPECT_EQ(emulator.requestCount(u"file/upload"_s), uploadsBefore);
        const auto left = session_->repository()->fetchObjects<File>(
            QString(File::kEntityName), u"(message_nr = 0) and (conversation_id = nil)"_s, {});
        EXPECT_TRUE(!left || left->empty());
        EXPECT_EQ(uploadFiles(), QString());
        EXPECT_TRUE(QFile::exists(source));
        QFile::remove(source);
    }
}

// A file handed over before the session's first answer, which resumes what an earlier run left,
// still waits for its conversation after it; once the user has picked one, it goes.
TEST_F(ZVMessageQueueTest, AHandedFileWaitsForItsConversationThroughTheFirstAnswer) {
    conversation_.reset();
    session_.reset();
    // The service holds the first poll of the new process until it has news.
    session_ = restart(kEmail);
    ASSERT_TRUE(session_);
    const QString source = zvtest::makeTempDir(u"handed"_s) + u"/notes.txt"_s;
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_GT(file.write("handed notes"), 0);
    }
    std::shared_ptr<File> file;
    session_->fileWithLocalUrl(
        QUrl::fromLocalFile(source), [&](std::shared_ptr<File> made) { file = std::move(made); },
        nullptr, ZVRepositorySession::Upload::Later);
    ASSERT_TRUE(scheduler().runUntil([&] { return file != nullptr; }));
    ASSERT_EQ(file->status(), File::Status::LocalIdle);

    ASSERT_TRUE(deliver(session_, {*emulator.conversationRecord(conversationId_)}));
    ASSERT_TRUE(scheduler().runUntil([] { return !modeltest::requestsOut(); }));
    EXPECT_EQ(emulator.requestCount(u"file/upload"_s), 0);
    EXPECT_EQ(file->status(), File::Status::LocalIdle);

    conversation_ = session_->conversations().value(conversationId_);
    ASSERT_TRUE(conversation_);
    conversation_->addPendingFile(file);
    file->retryUpload();
    ASSERT_TRUE(scheduler().runUntil([&] { return file->status() == File::Status::OnService; }));
    EXPECT_EQ(emulator.requestCount(u"file/upload"_s), 1);
}

TEST_F(ZVMessageQueueTest, ACancelledMessageLeavesNothingBehind) {
    emulator.injectFault(storePath(conversationId_), Fault::withStatus(431, u"refused"_s));
    conversation_->postMessage(u"never mind"_s, QString(), {});
    const auto queue = conversation_->messageQueue();
    ASSERT_TRUE(pump([&] { return queue->status() == ZVMessageQueue::Failed; }));
    const auto message = queue->pendingMessage();
    // Deleting a local message is cancelling it.
    message->deleteMessage();
    EXPECT_EQ(queue->count(), 0);
    EXPECT_EQ(queue->status(), ZVMessageQueue::Failed) << "until a new post";
    EXPECT_EQ(conversation_->pendingMessageNr(), 0);
    EXPECT_FALSE(storedMessage(kFirstLocal));
    EXPECT_TRUE(storedTexts(conversationId_).isEmpty());
}

}  // namespace
