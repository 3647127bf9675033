#include "ZelvoKit/model/ZVMessageQueue.h"

#include "tests/ZelvoKit/model/MessageQueueTestSupport.h"

#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/ZelvoApi/api/ZVApiRequest.h"
#include "ZelvoKit/ZelvoApi/session/ZVApiSession.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/ZVDataRepository.h"
#include "ZelvoKit/model/ZVMarkupServices.h"
#include "ZelvoKit/model/ZVRepositorySession.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonObject>

#include <sqlite3.h>

#include <algorithm>

namespace {

using namespace Qt::Literals::StringLiterals;
using zvemu::Fault;

// An edit typed while the message is on its way, as each case says.
class ZVMessageQueueEditTest : public modeltest::MessageQueueTest {
protected:
    // The field of a message that a case edits back and forth: its body, or its subject.
    struct EditedField {
        bool subject;
        // The words the service has first, and the first edit's.
        QString first() const { return subject ? u"Plans"_s : u"the original words"_s; }
        QString other() const { return subject ? u"Other plans"_s : u"changed words"_s; }
        QString of(const Message& message) const {
            return subject ? message.subject() : plain(message.message());
        }
        // In a record of the service's or a store request's body.
        QString in(const QJsonObject& fields) const {
            return subject ? fields.value(u"subject"_s).toString()
                           : plain(fields.value(u"message"_s).toString());
        }
        void edit(Message& message, const QString& words) const {
            if (subject) {
                message.editSubject(words);
            } else {
                message.edit(words);
            }
        }
        static QString plain(const QString& body) {
            return ZVMarkupServices::plainTextWithMarkup(body, false);
        }
    };
    // Message 1 of a new conversation of the user's own, posted from here (the service keeps its
    // words in the form the client sends an edit in), the field's first words at the service.
    std::shared_ptr<Message> ownMessage(const QString& id, const EditedField& field) {
        const auto conversation = session_->conversations().value(id);
        if (!conversation) {
            ADD_FAILURE() << "no conversation";
            return nullptr;
        }
        conversation->postMessage(EditedField{false}.first(), QString(), {});
        if (!pumpUntilSent(conversation)) {
            ADD_FAILURE() << "not sent";
            return nullptr;
        }
        conversation->loadMessages();
        const auto message = conversation->messageByNumber(1);
        if (message && field.subject) {
            field.edit(*message, field.first());
            EXPECT_TRUE(settle([&] {
                return field.in(*emulator.messageRecord(id, 1)) == field.first() &&
                       message->editState() == Message::EditState::None;
            }));
            EXPECT_TRUE(waitForStreamEnd(session_));
        }
        return message;
    }
    struct EditCase {
        const char* name;
        bool answerFirst;
        QString edit;  // null: the body is left as sent
        bool loadOut;
    };
    void editWhileSending(const EditCase& c) {
        SCOPED_TRACE(c.name);
        // A conversation each, so that every case's message is number 1.
        const QString id = addConversation(QString::fromUtf8(c.name));
        const auto conversation = session_->conversations().value(id);
        ASSERT_TRUE(conversation);
        const QString loadPath = u"conversation/sync/"_s + id;
        if (c.loadOut) {
            // The service takes the load in and reads its messages only once released.
            emulator.injectFault(loadPath, Fault::delayed(std::chrono::seconds(20)));
            const int loadsBefore = emulator.requestCount(loadPath);
            conversation->fillGapFromMessageNr(0, false);
            ASSERT_TRUE(settle([&] { return emulator.requestCount(loadPath) > loadsBefore; }));
        }
        if (c.answerFirst) {
            emulator.pauseStream(session_->sessionId());
        } else {
            // The service stores the message and streams it while its answer is held.
            emulator.injectFault(storePath(id), Fault::answerHeld(std::chrono::seconds(20)));
        }
        const QString sent = u"as sent"_s;
        conversation->postMessage(sent, QString(), {});
        const auto queue = conversation->messageQueue();
        const auto local = queue->pendingMessage();
        ASSERT_EQ(queue->status(), ZVMessageQueue::Sending);
        if (!c.edit.isNull()) {
            local->edit(c.edit);
        }
        // The clock stays: the edit cannot go before the load has been answered.
        ASSERT_TRUE(scheduler().runUntil([&] { return queue->count() == 0; }));
        const std::int64_t nr = local->actualMessageNr();
        ASSERT_EQ(nr, 1);
        if (c.loadOut) {
            emulator.releaseHeld();
            ASSERT_TRUE(scheduler().runUntil([&] { return !conversation->isLoading(); }));
            const auto stored = session_->messageFromKey(id, nr);
            ASSERT_TRUE(stored) << "the load brought the stored message";
            EXPECT_EQ(ZVMarkupServices::plainTextWithMarkup(stored->message(), false),
                      c.edit.isNull() ? sent : c.edit)
                << "the load's first body must not replace the edit not sent yet";
        }
        if (c.answerFirst) {
            emulator.resumeStream(session_->sessionId());
        } else {
            emulator.releaseHeld();
        }

        const QString expected = c.edit.isNull() ? sent : c.edit;
        const auto serviceText = [&] {
            const auto record = emulator.messageRecord(id, nr);
            return record ? ZVMarkupServices::plainTextWithMarkup(
                                record->value(u"message"_s).toString(), false)
                          : QString();
        };
        // The service's stream has what it holds once it has answered every call: it changes
        // the message before it streams the change.
        const auto allAnswered = [&] {
            const auto sent = stores(id);
            return std::ranges::none_of(sent, [](const auto& r) { return r.status == 0; });
        };
        ASSERT_TRUE(settle([&] {
            const auto stored = session_->messageFromKey(id, nr);
            return stored && !stored->needsSync() && serviceText() == expected && allAnswered();
        }));
        ASSERT_TRUE(waitForStreamEnd(session_));
        EXPECT_EQ(ZVMarkupServices::plainTextWithMarkup(session_->messageFromKey(id, nr)->message(),
                                                        false),
                  expected);
        int posts = 0;
        int edits = 0;
        for (const auto& request : stores(id)) {
            if (request.body.value(u"message_nr"_s).toInteger() == nr) {
                ++edits;
                EXPECT_EQ(request.body.value(u"message"_s).toString(), c.edit);
            } else {
                ++posts;
                EXPECT_EQ(request.body.value(u"client_req_id"_s).toString(),
                          local->clientRequestId());
                EXPECT_EQ(request.body.value(u"message"_s).toString(), sent);
            }
        }
        EXPECT_EQ(posts, 1);
        EXPECT_EQ(edits, c.edit.isNull() ? 0 : 1);
        EXPECT_EQ(emulator.conversationRecord(id)->value(u"last_message_nr"_s).toInteger(), nr)
            << "the edit made no second message";
        EXPECT_EQ(conversation->pendingMessageNr().value_or(0), 0);
    }
};

// An edit typed while the message is on its way reaches the service, whether the answer to the
// send or the stream's record of the stored message comes first, and also when a message load
// that was already out brings the stored message's first body before the edit has gone.
TEST_F(ZVMessageQueueEditTest, AnEditTypedWhileSendingReachesTheServiceWhicheverNewsComesFirst) {
    const EditCase cases[] = {
        {"the answer first", true, u"typed on the way 1"_s, false},
        {"the stored message first", false, u"typed on the way 2"_s, false},
        {"the answer first, a load out", true, u"typed on the way 3"_s, true},
        {"the stored message first, a load out", false, u"typed on the way 4"_s, true},
        {"unchanged, the answer first", true, QString(), false},
        {"unchanged, the stored message first", false, QString(), true},
    };
    for (const EditCase& c : cases) {
        editWhileSending(c);
        // A case stopped half-way leaves calls out that the next would trip over.
        if (HasFatalFailure()) {
            return;
        }
    }
}

// The edit that waits for the stored message's record waits on disk: a process that ends before
// the record comes still sends it.
TEST_F(ZVMessageQueueEditTest, AnEditWaitingForTheStoredMessageOutlivesTheProcess) {
    emulator.pauseStream(session_->sessionId());
    conversation_->postMessage(u"as sent"_s, QString(), {});
    auto queue = conversation_->messageQueue();
    auto local = queue->pendingMessage();
    local->edit(u"typed on the way"_s);
    ASSERT_TRUE(scheduler().runUntil([&] { return queue->count() == 0; }));
    ASSERT_EQ(local->actualMessageNr(), 1);
    EXPECT_EQ(stores(conversationId_).size(), 1) << "only the post has gone";

    queue.reset();
    local.reset();
    conversation_.reset();
    session_.reset();
    session_ = restart(kEmail);
    ASSERT_TRUE(session_);
    ASSERT_TRUE(storedMessage(1));
    EXPECT_EQ(storedMessage(1)->editState(), Message::EditState::Pending)
        << "the edit not sent yet shows pending after the restart";
    emulator.resumeStream(session_->sessionId());
    ASSERT_TRUE(
        settle([&] { return storedTexts(conversationId_) == QStringList{u"typed on the way"_s}; }));
    ASSERT_TRUE(waitForStreamEnd(session_));
    EXPECT_EQ(ZVMarkupServices::plainTextWithMarkup(storedMessage(1)->message(), false),
              u"typed on the way"_s);
    // Made once the service has answered.
    EXPECT_TRUE(settle([&] { return storedMessage(1)->editState() == Message::EditState::None; }));
    EXPECT_EQ(storedTexts(conversationId_), QStringList{u"typed on the way"_s});
}

// A refused edit is kept failed, with its reason, in the account's store: after a restart the row
// still says why, RESEND sends the edit and DELETE drops it, each for good. While it stands failed,
// a record of the message from the service (a load, another member's change) leaves the user's
// text and the failure as they are; a field the edit left alone (the body of an edit of the
// subject) is the record's. RESEND is the user's: it goes at once, not after the back-off of
// automatic retries, and the row shows it waiting meanwhile. A message deleted meanwhile (here or
// by a record) takes its edit with it: no failure shows, RESEND sends nothing. A store made
// before the failure was kept opens, its edits as made.
TEST_F(ZVMessageQueueEditTest, ARefusedEditStaysFailedWithItsReasonAcrossARestart) {
    using State = Message::EditState;
    enum class Then { Resend, Delete, DeleteMessage };
    enum class Record { None, Unchanged, BodyChanged, Deleted };
    struct Case {
        const char* name;
        bool olderStore;
        Record record;
        Then then;
        bool restarts = true;
        bool subjectOnly = false;
    };
    const Case cases[] = {
        {"sent again", false, Record::None, Then::Resend},
        {"dropped", false, Record::None, Then::Delete},
        {"the service's record comes meanwhile, then dropped", false, Record::Unchanged,
         Then::Delete},
        {"a store without the kept failure", true, Record::None, Then::Delete},
        {"sent again at once, within the back-off", false, Record::None, Then::Resend, false},
        {"the subject alone, the body changed elsewhere meanwhile, sent again", false,
         Record::BodyChanged, Then::Resend, true, true},
        {"the message deleted, then RESEND", false, Record::None, Then::DeleteMessage},
        {"the message deleted elsewhere, then RESEND", false, Record::Deleted, Then::DeleteMessage},
    };
    const QString refused = u"refused edit"_s;
    const QString refusedSubject = u"refused subject"_s;
    const QString elsewhere = u"changed elsewhere"_s;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = addConversation(QString::fromUtf8(c.name));
        ASSERT_EQ(emulator.addMessage(id, accountId(kEmail), u"as stored"_s), 1);
        ASSERT_TRUE(deliver(session_, {*emulator.messageRecord(id, 1)}));
        const QString path = storePath(id);
        const auto shown = [&] {
            const auto conversation = session_->conversations().value(id);
            if (!conversation) {
                return std::shared_ptr<Message>();
            }
            conversation->loadMessages();
            return conversation->messageByNumber(1);
        };
        const auto text = [](const QString& body) {
            return ZVMarkupServices::plainTextWithMarkup(body, false);
        };
        const auto serviceText = [&] {
            return text(emulator.messageRecord(id, 1)->value(u"message"_s).toString());
        };

        auto message = shown();
        ASSERT_TRUE(message);
        emulator.injectFault(path, Fault::withStatus(403, u"Not allowed"_s));
        if (c.subjectOnly) {
            message->editSubject(refusedSubject);
        } else {
            message->edit(refused);
        }
        ASSERT_TRUE(waitForAnswered(path));
        ASSERT_TRUE(settle([&] { return message->editState() == State::Failed; }));
        const double refusedAt = scheduler().now();
        const QString reason = message->editFailureReason();
        ASSERT_FALSE(reason.isEmpty());
        const QString typed = c.subjectOnly ? u"as stored"_s : refused;

        if (c.restarts) {
            const QString store = session_->repository()->repositoryURL().toLocalFile();
            message.reset();
            conversation_.reset();
            session_.reset();
            if (c.olderStore) {
                ZVApi::resetSharedApi();
                sqlite3* db = nullptr;
                ASSERT_EQ(sqlite3_open(store.toUtf8().constData(), &db), SQLITE_OK);
                EXPECT_EQ(sqlite3_exec(db, "ALTER TABLE Message DROP COLUMN edit_failure", nullptr,
                                       nullptr, nullptr),
                          SQLITE_OK)
                    << sqlite3_errmsg(db);
                sqlite3_close(db);
            }
            session_ = restart(kEmail);
            ASSERT_TRUE(session_);
            message = shown();
            ASSERT_TRUE(message);
        }
        EXPECT_EQ(text(message->message()), typed);
        if (c.olderStore) {
            EXPECT_EQ(message->editState(), State::None) << "nothing kept reads as no failure";
        } else {
            EXPECT_EQ(message->editState(), State::Failed);
            EXPECT_EQ(message->editFailureReason(), reason);
        }
        QString expected = c.then == Then::Resend ? refused : u"as stored"_s;
        switch (c.record) {
            case Record::None:
                break;
            case Record::Unchanged:
                ASSERT_TRUE(deliver(session_, {*emulator.messageRecord(id, 1)}));
                EXPECT_EQ(text(message->message()), refused) << "the failed edit stays the user's";
                EXPECT_EQ(message->editState(), State::Failed);
                EXPECT_EQ(message->editFailureReason(), reason);
                break;
            case Record::BodyChanged:
                ASSERT_TRUE(emulator.editMessageAs(id, 1, accountId(kEmail), elsewhere));
                ASSERT_TRUE(deliver(session_, {*emulator.messageRecord(id, 1)}));
                expected = elsewhere;
                EXPECT_EQ(text(message->message()), elsewhere) << "the edit left the body alone";
                EXPECT_EQ(message->subject(), refusedSubject);
                EXPECT_EQ(message->editState(), State::Failed);
                break;
            case Record::Deleted: {
                QJsonObject deleted = *emulator.messageRecord(id, 1);
                deleted.insert(u"tags"_s, QJsonArray{u"is_deleted"_s});
                ASSERT_TRUE(deliver(session_, {deleted}));
                break;
            }
        }
        if (!c.restarts) {
            // Tapped a moment after the refusal, the automatic retries' back-off still running.
            ASSERT_TRUE(settle([&] {
                return scheduler().now() - refusedAt >= 1.0 &&
                       std::ranges::none_of(api().pendingRequests(), [](const auto& request) {
                           return request->tag() == ZVApiRequest::TagQueued;
                       });
            }));
            ASSERT_TRUE(api().nextConnectionTime().isValid());
        }
        const int storesBefore = emulator.requestCount(path);
        if (c.then == Then::Resend) {
            message->resend();
            EXPECT_EQ(message->editState(), State::Pending) << "the row shows it waiting";
        } else if (c.then == Then::Delete) {
            message->cancel();
        } else {
            if (c.record != Record::Deleted) {
                message->deleteMessage();
                // The service's record of a deleted message has no body.
                expected = QString();
            }
            EXPECT_EQ(message->editState(), State::None) << "no failure on a deleted message";
            message->resend();
        }
        ASSERT_TRUE(settle([&] {
            return message->editState() == State::None && !message->needsSync() &&
                   text(message->message()) == expected && serviceText() == expected &&
                   emulator.requestCount(path) ==
                       storesBefore +
                           (c.then == Then::Delete || c.record == Record::Deleted ? 0 : 1);
        })) << text(message->message()).toStdString()
            << " / " << serviceText().toStdString() << " / " << int(message->editState())
            << message->needsSync() << " " << emulator.requestCount(path) - storesBefore;
        if (!c.restarts) {
            EXPECT_LT(scheduler().now() - refusedAt, ZVApi::retryDelay(nullptr, 0))
                << "sent before the back-off ended";
        }
        if (c.subjectOnly) {
            EXPECT_EQ(emulator.messageRecord(id, 1)->value(u"subject"_s).toString(),
                      refusedSubject);
        }
        if (c.then == Then::DeleteMessage && c.record != Record::Deleted) {
            EXPECT_FALSE(emulator.requests(path).last().body.contains(u"message"_s))
                << "nothing of the edit sent";
        }

        // Settled for good: the next start shows the message as the service has it.
        message.reset();
        session_.reset();
        session_ = restart(kEmail);
        ASSERT_TRUE(session_);
        message = shown();
        ASSERT_TRUE(message);
        EXPECT_EQ(message->editState(), State::None);
        EXPECT_EQ(text(message->message()), expected);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// Done with other words while an edit is out, back to the words the service had: those go, also
// when they equal the service's copy kept beside the edit, whatever comes first of the first
// edit's answer and its record, and whether the service then stores or refuses the second. A
// record of the first edit never takes the place of the user's last words, in the row or in the
// request; a refused second edit stays failed over them, and RESEND sends them.
TEST_F(ZVMessageQueueEditTest, AnEditBackToTheServicesWordsWhileTheFirstIsOutGoesWithThem) {
    using State = Message::EditState;
    struct Case {
        const char* name;
        bool subject;
        // The first edit's record reaches the client after the second edit was refused.
        bool recordLate;
        bool secondRefused;
    };
    const Case cases[] = {
        {"the body, the first's record before its answer", false, false, false},
        {"the subject, the first's record before its answer", true, false, false},
        {"the body, the second refused, then RESEND", false, false, true},
        {"the body, the second refused before the first's record came, then RESEND", false, true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EditedField field{c.subject};
        const QString id = addConversation(QString::fromUtf8(c.name));
        auto conversation = session_->conversations().value(id);
        auto message = ownMessage(id, field);
        ASSERT_TRUE(message);
        const QString path = storePath(id);
        const auto serviceWords = [&] { return field.in(*emulator.messageRecord(id, 1)); };
        const auto shownWords = [&] { return field.of(*message); };
        const auto edit = [&](const QString& words) { field.edit(*message, words); };
        const QString first = field.first();
        const QString other = field.other();
        const int before = emulator.requestCount(path);

        // The first edit is stored at once, its answer held; the stream tells of it only when
        // the case says.
        emulator.pauseStream(session_->sessionId());
        emulator.injectFault(path, Fault::answerHeld(std::chrono::seconds(20)));
        if (c.secondRefused) {
            emulator.injectFault(path, Fault::withStatus(403, u"Not allowed"_s));
        }
        edit(other);
        ASSERT_TRUE(settle([&] { return emulator.requestCount(path) == before + 1; }));
        ASSERT_EQ(serviceWords(), other);
        edit(first);
        EXPECT_EQ(shownWords(), first);
        EXPECT_EQ(message->editState(), State::Pending);
        if (!c.recordLate) {
            emulator.resumeStream(session_->sessionId());
            ASSERT_TRUE(waitForStreamEnd(session_));
            EXPECT_EQ(shownWords(), first) << "the first edit's record leaves the user's words";
        }
        emulator.releaseHeld();
        ASSERT_TRUE(waitForAnswered(path, before + 2));
        if (c.secondRefused) {
            ASSERT_TRUE(settle([&] { return message->editState() == State::Failed; }));
            if (c.recordLate) {
                emulator.resumeStream(session_->sessionId());
                ASSERT_TRUE(waitForStreamEnd(session_));
            }
            EXPECT_EQ(shownWords(), first) << "failed over the user's last words";
            EXPECT_EQ(message->editState(), State::Failed);
            message->resend();
            ASSERT_TRUE(waitForAnswered(path, before + 3));
        }
        ASSERT_TRUE(settle([&] {
            return message->editState() == State::None && !message->needsSync() &&
                   serviceWords() == first;
        })) << serviceWords().toStdString();
        ASSERT_TRUE(waitForStreamEnd(session_));
        EXPECT_EQ(shownWords(), first);
        QStringList sent;
        for (const auto& request : emulator.requests(path).mid(before)) {
            sent << (c.subject ? request.body.value(u"subject"_s).toString()
                               : request.body.value(u"message"_s).toString());
        }
        QStringList expected{other, first};
        if (c.secondRefused) {
            expected << first;
        }
        EXPECT_EQ(sent, expected);

        // And so after a restart.
        message.reset();
        conversation.reset();
        conversation_.reset();
        session_.reset();
        session_ = restart(kEmail);
        ASSERT_TRUE(session_);
        ASSERT_TRUE(waitForStreamEnd(session_));
        const auto again = session_->conversations().value(id);
        ASSERT_TRUE(again);
        again->loadMessages();
        const auto kept = again->messageByNumber(1);
        ASSERT_TRUE(kept);
        EXPECT_EQ(field.of(*kept), first);
        EXPECT_EQ(kept->editState(), State::None);
        if (HasFatalFailure()) {
            return;
        }
    }
}

// Done with other words while an edit is out, back to the service's words, then the account's
// data reset before the service has acted on the first: the new store's first records show the
// service's words, equal to the kept edit's, and the ended session's request lands after them. The
// kept edit goes all the same, once, and the service ends with the user's last words.
TEST_F(ZVMessageQueueEditTest, AnEditBackToTheServicesWordsKeptAcrossAResetGoesAfterTheFirst) {
    using State = Message::EditState;
    struct Case {
        const char* name;
        bool subject;
    };
    const Case cases[] = {
        {"the body", false},
        {"the subject", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EditedField field{c.subject};
        const QString id = addConversation(QString::fromUtf8(c.name));
        auto conversation = session_->conversations().value(id);
        auto message = ownMessage(id, field);
        ASSERT_TRUE(message);
        const QString path = storePath(id);
        const auto serviceWords = [&] { return field.in(*emulator.messageRecord(id, 1)); };
        const auto edit = [&](const QString& words) { field.edit(*message, words); };
        const QString first = field.first();
        const QString other = field.other();
        const int before = emulator.requestCount(path);

        // The service takes the first edit in and acts on it only once released; the second
        // waits behind it.
        emulator.injectFault(path, Fault::delayed(zvemu::ServiceEmulator::kMaxHold));
        edit(other);
        ASSERT_TRUE(settle([&] { return emulator.requestCount(path) == before + 1; }));
        edit(first);
        ASSERT_EQ(message->editState(), State::Pending);
        // Whatever the new store sends is lost on its way until the first has acted.
        emulator.injectFault(path, Fault::closeBeforeAnswer(), -1);

        const auto ended = session_;
        message.reset();
        conversation.reset();
        conversation_.reset();
        ended->endSession(ZVApiSession::EndReason::Resync);
        session_ = std::dynamic_pointer_cast<ZVRepositorySession>(
            api().sessions().value(ended->sessionId()));
        ASSERT_TRUE(session_);
        // A second first poll of the account goes a second after the one before.
        scheduler().advance(1.0);
        ASSERT_TRUE(waitForStreamEnd(session_));
        conversation = session_->conversations().value(id);
        ASSERT_TRUE(conversation);
        message = conversation->messageByNumber(1, true);
        ASSERT_TRUE(message);
        ASSERT_EQ(serviceWords(), first) << "the first records show the service's words";

        // The ended session's request lands now, after the new store's first records.
        emulator.releaseHeld();
        ASSERT_TRUE(settle([&] { return serviceWords() == other; }));
        ASSERT_TRUE(waitForStreamEnd(session_));
        emulator.clearFaults(path);
        EXPECT_TRUE(settle([&] {
            return serviceWords() == first && message->editState() == State::None &&
                   !message->needsSync();
        })) << serviceWords().toStdString();
        ASSERT_TRUE(waitForStreamEnd(session_));
        EXPECT_EQ(field.of(*message).toStdString(), first.toStdString());
        QStringList stored;
        for (const auto& request : emulator.requests(path).mid(before)) {
            if (request.status == 200) {
                stored << (c.subject ? request.body.value(u"subject"_s).toString()
                                     : request.body.value(u"message"_s).toString());
                // A subject-only edit leaves the body to the service.
                EXPECT_EQ(request.body.contains(u"message"_s), !c.subject);
            }
        }
        EXPECT_EQ(stored, QStringList({other, first})) << stored.join(u" / "_s).toStdString();
        EXPECT_FALSE(session_->arrayForKey(QString(ZVRepositorySession::kUnsentWorkSetting)));
        if (HasFatalFailure()) {
            return;
        }
    }
}

}  // namespace
