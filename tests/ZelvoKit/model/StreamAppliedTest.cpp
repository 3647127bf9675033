/*
 * Checks that what the service's stream says about a conversation reaches the account's store and
 * the open conversation, and is still there after the process restarts. The fixture makes a
 * conversation on the emulator with five messages, stores a file for the newest one, and delivers
 * the whole history. It then opens the conversation as the screen does. In the table-driven test,
 * each case acts on its own conversation and is checked twice: once at once, and once on the
 * objects the restarted session loads. The other tests cover composer files kept across a restart,
 * look-up by guid, the back-off on an incomplete sync answer, and the inbox order after the user
 * acts.
 */
#include "ZelvoKit/model/Conversation.h"

#include "tests/ZelvoKit/model/RepositoryTestSupport.h"

#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/Label.h"
#include "ZelvoKit/model/ZVFileArray.h"

#include <QtCore/QJsonArray>

#include <functional>
#include <vector>

namespace {

using namespace Qt::Literals::StringLiterals;
using modeltest::streamRecord;

const QString kEmail = u"anna@example.com"_s;
// The number of messages each conversation gets, and the number every fixed counter of
// conversationRecord points at. Many expectations come from it: deleting the newest message leaves
// 4 as the last, read and forward number.
constexpr qint64 kLast = 5;
// The attachment id of the one file record; it ties the stored file to message kLast.
const QString kAttachment = u"a1"_s;

// Conversations of the service, each held whole by the account and read to its end.
class StreamAppliedTest : public modeltest::SignedInTest {
protected:
    // The text carries "Note <nr>", so checks can find the newest message by looking for "Note 5"
    // in the inbox text.
    static QString text(qint64 nr) { return u"<msg>Note %1</msg>"_s.arg(nr); }

    // Builds a fresh conversation of which the signed-in user is a member, delivers its history,
    // and returns its id. EXPECT rather than ASSERT is used because the helper returns a value.
    QString addConversation() {
        const QString id = emulator.addConversation(u"Plans"_s, {session_->sessionId()});
        for (qint64 nr = 1; nr <= kLast; ++nr) {
            emulator.addMessage(id, session_->sessionId(), text(nr));
        }
        // The url is kept in fileUrl_ so that history() can put it in the file record. The four
        // bytes stored match the file_size of 4 that the record gives.
        fileUrl_ = emulator.storeFile(u"plan.pdf"_s, QByteArrayLiteral("%PDF"));
        EXPECT_TRUE(deliver(session_, history(id)));
        return id;
    }

    // The service's record of the conversation with the numbers of one read to its end.
    QJsonObject conversationRecord(const QString& id, const QJsonObject& fields = {}) const {
        // An id the emulator does not know yields an empty record, which then holds only the fixed
        // numbers and the fields.
        QJsonObject record = emulator.conversationRecord(id).value_or(QJsonObject());
        const QJsonObject known{{u"is_init"_s, true},          {u"join_message_nr"_s, 1},
                                {u"bw_message_nr"_s, 1},       {u"fw_message_nr"_s, kLast},
                                {u"last_message_nr"_s, kLast}, {u"show_message_nr"_s, kLast},
                                {u"read_message_nr"_s, kLast}, {u"inbox_message_nr"_s, kLast},
                                {u"last_inbox_nr"_s, kLast},   {u"unread_count"_s, 0}};
        // The fixed numbers are written first and the caller's fields after them, so the fields
        // win. For example, {read_message_nr: 2} replaces kLast and makes the conversation unread
        // from message 3 on.
        for (const QJsonObject& values : {known, fields}) {
            for (auto it = values.begin(); it != values.end(); ++it) {
                record.insert(it.key(), it.value());
            }
        }
        return record;
    }

    QJsonObject messageRecord(const QString& id, qint64 nr, const QJsonObject& fields = {}) const {
        QJsonObject record = emulator.messageRecord(id, nr).value_or(QJsonObject());
        // Each message's inbox number equals its own number, and each points back to the one
        // before it. Messages 1..5 thus form one chain without gaps, with message 1 pointing at 0.
        record.insert(u"inbox_nr"_s, nr);
        record.insert(u"prev_message_nr"_s, nr - 1);
        for (auto it = fields.begin(); it != fields.end(); ++it) {
            record.insert(it.key(), it.value());
        }
        return record;
    }

    // The conversation, its messages and the file of the newest one.
    QList<QJsonObject> history(const QString& id, const QJsonObject& fields = {}) const {
        // The conversation record comes first so the account knows the conversation before its
        // messages arrive. The fields go only to this record, as with is_reset.
        QList<QJsonObject> records{conversationRecord(id, fields)};
        for (qint64 nr = 1; nr <= kLast; ++nr) {
            records.append(messageRecord(id, nr));
        }
        records.append(streamRecord(u"file"_s, {{u"conversation_id"_s, id},
                                                {u"message_nr"_s, kLast},
                                                {u"attachment_id"_s, kAttachment},
                                                {u"file_name"_s, u"plan.pdf"_s},
                                                {u"file_size"_s, 4},
                                                {u"file_url"_s, fileUrl_}}));
        return records;
    }

    // As the conversation screen opens it: its messages and its files page.
    std::shared_ptr<Conversation> open(const QString& id) {
        // A conversation the session does not hold gives null, which is returned without loading
        // anything.
        auto conversation = session_->conversations().value(id);
        if (conversation) {
            conversation->loadMessages();
            // Called for the files page it opens; the returned list is not needed here.
            conversation->files();
        }
        return conversation;
    }

    // The message numbers of the loaded window, in its order; compared against whole vectors such
    // as {1,2,3,4,5}.
    static std::vector<qint64> shown(const Conversation& conversation) {
        std::vector<qint64> numbers;
        for (const auto& message : *conversation.messages()) {
            numbers.push_back(message->messageNr());
        }
        return numbers;
    }

    // Every message in the window is the stored one, not an object the store has let go.
    void expectShownAreStored(const QString& id, const Conversation& conversation) {
        for (const auto& message : *conversation.messages()) {
            // Compares object identity with the store's object for the same key. A window holding
            // a copy the store no longer tracks fails, and the failure names the message number.
            EXPECT_EQ(session_->messageFromKey(id, message->messageNr()), message)
                << message->messageNr();
        }
    }

    QString fileUrl_;
};

TEST_F(StreamAppliedTest, WhatTheStreamSaysIsStoredShownAndKeptAcrossARestart) {
    using Act = std::function<void(const QString& id, Conversation&)>;
    using Check = std::function<void(const QString& id, Conversation&, bool restarted)>;
    // Each case acts, then checks. The check gets restarted=true on its second run, so a case can
    // skip what only holds while the page stays open.
    struct Case {
        const char* name;
        Act act;
        Check check;
    };
    // The window every case starts from: all five messages that addConversation delivered.
    const std::vector<qint64> all{1, 2, 3, 4, 5};
    int subjectsTold = 0;
    // Holds the observations made by the cases; they are cleared before the session is dropped at
    // the restart.
    std::vector<platform::Observation> observations;
    const Case cases[] = {
        {"a reset followed by the same messages",
         [&](const QString& id, Conversation&) {
             // A reset that brings the same history back must leave the window full without asking
             // for a new load.
             ASSERT_TRUE(deliver(session_, history(id, {{u"is_reset"_s, true}})));
         },
         [&](const QString& id, Conversation& conversation, bool) {
             EXPECT_EQ(shown(conversation), all);
             expectShownAreStored(id, conversation);
             ASSERT_TRUE(conversation.inboxMessage());
             EXPECT_EQ(conversation.inboxMessage(), session_->messageFromKey(id, kLast));
             EXPECT_TRUE(conversation.inboxMessageText().contains(u"Note 5"_s));
             EXPECT_FALSE(conversation.needsMessageLoad());
         }},
        // The service's reset sends the record alone: the messages must be loaded again.
        {"a reset record alone, the page open",
         [&](const QString& id, Conversation&) {
             // The emulator's reset sends only the conversation record. The check therefore lets
             // the clock run until the messages have been asked for and shown again.
             ASSERT_TRUE(emulator.resetConversation(id));
             ASSERT_TRUE(waitForStreamEnd(session_));
         },
         [&](const QString& id, Conversation& conversation, bool) {
             EXPECT_TRUE(settle([&] { return shown(conversation) == all; }));
             expectShownAreStored(id, conversation);
             EXPECT_TRUE(conversation.inboxMessageText().contains(u"Note 5"_s));
             EXPECT_FALSE(conversation.needsMessageLoad());
         }},
        {"a reset record alone, then a new message and a restart",
         [&](const QString& id, Conversation&) {
             ASSERT_TRUE(emulator.resetConversation(id));
             ASSERT_TRUE(waitForStreamEnd(session_));
             // The new message gets number 6. It is delivered with the conversation record while
             // the page is open, so the page starts a load at once; after the restart the window
             // must reach 1..6.
             const qint64 nr = emulator.addMessage(id, session_->sessionId(), text(kLast + 1));
             ASSERT_TRUE(deliver(
                 session_,
                 {messageRecord(id, nr), *emulator.conversationRecord(id, session_->sessionId())}));
         },
         [&](const QString& id, Conversation& conversation, bool restarted) {
             if (!restarted) {
                 EXPECT_TRUE(conversation.isLoading()) << "the open page asks at once";
                 return;
             }
             const std::vector<qint64> six{1, 2, 3, 4, 5, 6};
             EXPECT_TRUE(settle([&] { return shown(conversation) == six; }));
             expectShownAreStored(id, conversation);
         }},
        {"the newest message deleted with its file",
         [&](const QString& id, Conversation&) {
             // Deleting message kLast must also take its file away and pull the last, read and
             // forward numbers back to 4.
             ASSERT_TRUE(
                 deliver(session_, {streamRecord(u"message"_s, {{u"conversation_id"_s, id},
                                                                {u"message_nr"_s, kLast},
                                                                {u"is_deleted"_s, true}})}));
         },
         [&](const QString& id, Conversation& conversation, bool) {
             EXPECT_EQ(shown(conversation), (std::vector<qint64>{1, 2, 3, 4}));
             EXPECT_EQ(conversation.lastMessageNr(), kLast - 1);
             EXPECT_EQ(conversation.readMessageNr(), kLast - 1);
             EXPECT_EQ(conversation.fwMessageNr(), kLast - 1);
             EXPECT_FALSE(conversation.inboxMessageText().contains(u"Note 5"_s));
             EXPECT_EQ(conversation.files()->count(), 0);
             EXPECT_FALSE(session_->messageFromKey(id, kLast));
             EXPECT_TRUE(session_->filesInMessageNr(kLast, id).isEmpty());
         }},
        {"records from before the user's own changes",
         [&](const QString& id, Conversation& conversation) {
             // Unread from message 3 on, then read by the user; the service's records of the
             // unread state arrive before it has the mark.
             const QJsonObject unread{
                 {u"read_message_nr"_s, 2}, {u"inbox_message_nr"_s, 3}, {u"unread_count"_s, 3}};
             // The unread state: read up to 2 and in the inbox from 3, with 3 unread.
             ASSERT_TRUE(deliver(session_, {conversationRecord(id, unread)}));
             ASSERT_TRUE(conversation.isUnread());
             // The user's own changes are made locally before the records below arrive.
             conversation.markRead();
             const auto message = conversation.messageByNumber(3);
             message->pin();
             message->setPinWeight(2.5);
             message->setAssignees({session_->sessionId()});
             message->editSubject(u"Moved"_s);
             // Message 3's fields as the service had them before the user's edits. They are
             // delivered after the edits, and the check expects every local change to survive
             // them.
             const QJsonObject before{{u"tags"_s, QJsonArray()},
                                      {u"pin_weight"_s, 1.0},
                                      {u"assignee_ids"_s, QJsonArray()},
                                      {u"subject"_s, u"Plans"_s}};
             ASSERT_TRUE(
                 deliver(session_, {conversationRecord(id, unread), messageRecord(id, 3, before)}));
         },
         [&](const QString&, Conversation& conversation, bool) {
             EXPECT_FALSE(conversation.isUnread());
             EXPECT_EQ(conversation.readMessageNr(), kLast);
             EXPECT_EQ(conversation.inboxMessageNr(), kLast);
             const auto message = conversation.messageByNumber(3);
             ASSERT_TRUE(message);
             EXPECT_TRUE(message->isPinned());
             EXPECT_EQ(message->pinWeight(), 2.5);
             EXPECT_EQ(message->assigneeIdsText(), session_->sessionId());
             EXPECT_EQ(message->subject(), u"Moved"_s);
         }},
        {"a message with a new subject",
         [&](const QString& id, Conversation& conversation) {
             // Counts subject notices so the check can see exactly one before the restart.
             observations.push_back(
                 conversation.observe(u"subject"_s, [&](const QString&) { ++subjectsTold; }));
             const qint64 nr = emulator.addMessage(id, session_->sessionId(), text(kLast + 1));
             // Message 6 carries a new subject, and the conversation record moves its last,
             // forward and shown numbers to 6. The conversation's subject must then follow its
             // newest message.
             ASSERT_TRUE(deliver(session_, {messageRecord(id, nr, {{u"subject"_s, u"Budget"_s}}),
                                            conversationRecord(id, {{u"last_message_nr"_s, nr},
                                                                    {u"fw_message_nr"_s, nr},
                                                                    {u"show_message_nr"_s, nr}})}));
         },
         [&](const QString&, Conversation& conversation, bool restarted) {
             EXPECT_EQ(conversation.subject(), u"Budget"_s);
             if (!restarted) {
                 EXPECT_EQ(subjectsTold, 1);
             }
         }},
    };

    // Kept in the same order as cases, so the second loop can find each case's conversation by
    // index.
    std::vector<QString> ids;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ids.push_back(addConversation());
        const auto conversation = open(ids.back());
        ASSERT_TRUE(conversation);
        // Every case must start from the full window, or its check would prove nothing.
        ASSERT_EQ(shown(*conversation), all);
        c.act(ids.back(), *conversation);
        c.check(ids.back(), *conversation, false);
    }

    // The application saves its stores when it ends.
    api().saveContext();
    // Dropped before the session goes, so no notice is counted after the restart.
    observations.clear();
    session_.reset();
    session_ = restart(kEmail);
    ASSERT_TRUE(session_);
    // The restarted session first applies the stream from its saved position, so the checks see
    // the result.
    ASSERT_TRUE(waitForStreamEnd(session_));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const auto conversation = open(ids[i]);
        ASSERT_TRUE(conversation);
        cases[i].check(ids[i], *conversation, true);
    }
}

// Two files wait in an existing conversation's composer and one in a new conversation's. After a
// restart only the first two must remain, in the order they were added.
TEST_F(StreamAppliedTest, FilesWaitingInTheComposerOutliveTheProcess) {
    const QString id = addConversation();
    const auto conversation = open(id);
    for (const QString& name : {u"one.png"_s, u"two.png"_s}) {
        // Made in the repository and never sent, so the store alone must keep them.
        auto file = session_->repository()->createObjectOfClass<File>(QString(File::kEntityName));
        file->setFileName(name);
        file->setFileUrl(emulator.storeFile(name, QByteArrayLiteral("png")));
        conversation->addPendingFile(file);
    }
    // The composed conversation of the next start does not take files left by an earlier one.
    const auto composed = session_->createNewConversation();
    auto left = session_->repository()->createObjectOfClass<File>(QString(File::kEntityName));
    left->setFileName(u"left.png"_s);
    composed->addPendingFile(left);

    api().saveContext();
    session_.reset();
    session_ = restart(kEmail);
    ASSERT_TRUE(session_);
    QStringList waiting;
    for (const auto& file : session_->conversations().value(id)->pendingFiles()) {
        waiting.append(file->fileName());
    }
    EXPECT_EQ(waiting, (QStringList{u"one.png"_s, u"two.png"_s}));
    EXPECT_TRUE(session_->createNewConversation()->pendingFiles().empty());
    // Files of message 0 under the new-conversation id are the ones a new conversation would take;
    // none may be left there.
    EXPECT_TRUE(session_->filesInMessageNr(0, QString(Conversation::kNewConversationId)).isEmpty())
        << "they would go to the next conversation the service makes";
}

TEST_F(StreamAppliedTest, AMessageIsFoundByItsGuidAndByNothingElse) {
    const QString id = addConversation();
    // A guid is the conversation id, a colon, and the message number.
    const auto found = session_->messageByGuid(id + u":3"_s);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->messageNr(), 3);
    // Counted so the test can show that failed look-ups add no conversation.
    const qsizetype known = session_->conversations().size();
    for (const QString& guid :
         {id, id + u":3:1"_s, id + u":three"_s, u"unknown:3"_s, u"bob@example.com:3"_s}) {
        EXPECT_FALSE(session_->messageByGuid(guid)) << guid.toStdString();
    }
    EXPECT_EQ(session_->conversations().size(), known) << "a look-up makes no dialog";
    // The placeholder id of a new conversation does not resolve to a conversation.
    EXPECT_FALSE(session_->conversationFromId(QString(Conversation::kNewConversationId)));
}

// A conversation-sync answer that does not say the conversation is now more complete leaves the
// load due: it is asked again, but only after the API client's back-off.
TEST_F(StreamAppliedTest, ASyncAnswerWithoutItsCompletenessFlagIsAskedAgainOnlyAfterTheBackOff) {
    // The answer either lacks is_tiny or has it false. Both must count as not more complete.
    struct Case {
        const char* name;
        QJsonObject flags;
    };
    const Case cases[] = {
        {"without the flag", {}},
        {"with the flag false", {{u"is_tiny"_s, false}}},
    };
    std::vector<QString> paths;
    QList<QJsonObject> shortRecords;
    for (const Case& c : cases) {
        const QString id = emulator.addConversation(c.name, {session_->sessionId()});
        QJsonObject header = emulator.conversationRecord(id).value_or(QJsonObject());
        // The header is stripped of every completeness and reset flag, then given only the case's
        // flag.
        for (const QString& flag : {u"is_init"_s, u"is_reset"_s, u"is_tiny"_s}) {
            header.remove(flag);
        }
        for (auto it = c.flags.begin(); it != c.flags.end(); ++it) {
            header.insert(it.key(), it.value());
        }
        paths.push_back(u"conversation/sync/"_s + id);
        emulator.scriptAnswer(
            paths.back(), zvemu::Reply::ok({{u"header"_s, header}, {u"stream"_s, QJsonArray()}}),
            1000);
        // Known by its id alone, so the account asks for the rest.
        shortRecords.append(streamRecord(u"conv"_s, {{u"conversation_id"_s, id}}));
    }
    // Records carrying only an id make the account ask conversation/sync for each.
    ASSERT_TRUE(deliver(session_, shortRecords));

    // A minute on the clock: one ask at once, then one per back-off.
    const platform::TimeInterval minute = 60;
    const QDateTime end = scheduler().currentDate().addMSecs(qint64(minute * 1000));
    // settle stops at a minute of virtual time, so its result is not checked; the clock is all
    // that matters here.
    settle([&] { return scheduler().currentDate() >= end; });
    // The most asks back-off allows in a minute: one at once plus one per retry delay. For a delay
    // of 10 seconds this is 1 + 6 = 7.
    const int expected = 1 + int(minute / ZVApi::retryDelay(nullptr, 0));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        const int asked = emulator.requestCount(paths[i]);
        // At least two shows the load stayed due. At most expected shows no ask came before its
        // back-off.
        EXPECT_GE(asked, 2);
        EXPECT_LE(asked, expected);
    }
}

// What the user sends or starts to write brings the conversation up the inbox, and the list shows
// it there before any more time passes.
TEST_F(StreamAppliedTest, SendingOrWritingBringsTheConversationToTheTopAtOnce) {
    QString older;
    QString newer;
    // A message of the other conversation, used by the forwarding case.
    std::shared_ptr<Message> elsewhere;
    using Act = std::function<void(Conversation&)>;
    struct Case {
        const char* name;
        Act act;
    };
    const Case cases[] = {
        {"posting", [](Conversation& c) { c.postMessage(u"hello"_s, QString(), {}); }},
        {"forwarding", [&](Conversation& c) { c.forwardMessage(elsewhere); }},
        {"attaching",
         [&](Conversation& c) {
             auto file =
                 session_->repository()->createObjectOfClass<File>(QString(File::kEntityName));
             file->setFileName(u"photo.png"_s);
             c.addPendingFile(file);
         }},
        {"starting to write", [](Conversation& c) { c.setWritingStatus(true, 0); }},
    };
    // The order of only this case's pair within label U, since earlier pairs stay listed there
    // too.
    const auto listed = [&] {
        QStringList order;
        for (const auto& c : *session_->labelFromId(u"U"_s)->conversations()) {
            if (c->conversationId() == older || c->conversationId() == newer) {
                order.append(c->conversationId() == older ? u"older"_s : u"newer"_s);
            }
        }
        return order;
    };
    // Virtual time in seconds, from which placed() counts the inbox ages back.
    const qint64 now = scheduler().currentDate().toSecsSinceEpoch();
    // A record that puts the conversation in label U with its inbox time `age` seconds ago.
    const auto placed = [&](const QString& id, qint64 age) {
        return conversationRecord(
            id, {{u"inbox_time"_s, now - age}, {u"label_ids"_s, QJsonArray{u"U"_s}}});
    };
    // Label U must exist before any conversation record names it.
    ASSERT_TRUE(deliver(session_, {streamRecord(u"label"_s, {{u"label_id"_s, u"U"_s},
                                                             {u"index"_s, 0},
                                                             {u"mk_label_status"_s, u"active"_s},
                                                             {u"mk_label_subtype"_s, u"user"_s},
                                                             {u"is_in_recent"_s, true},
                                                             {u"is_in_muted"_s, true},
                                                             {u"sync_inbox_time"_s, 0}})}));
    // Each action on a pair of its own.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        older = addConversation();
        newer = addConversation();
        const auto conversation = open(older);
        elsewhere = session_->conversations().value(newer)->messageByNumber(1, true);
        // The older conversation is placed two hours back and the newer one an hour and a half
        // back, so the newer one is listed first.
        ASSERT_TRUE(deliver(session_, {placed(older, 7200), placed(newer, 5400)}));
        ASSERT_EQ(listed(), (QStringList{u"newer"_s, u"older"_s}));
        c.act(*conversation);
        // Checked right after the action, with no settle or clock step, because the move to the
        // top must happen at once.
        EXPECT_EQ(listed(), (QStringList{u"older"_s, u"newer"_s}));
    }
}

}  // namespace
