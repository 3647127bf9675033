/*
 * Tests how edits to a Message become arguments of a message/store request, when no request is
 * built at all, how files are bound to the message they are attached to, and how the service's
 * answer clears the uncommitted-field mask and sets the shown edit state. The fixture creates
 * every message and file through the signed-in session's repository, all in one conversation. Most
 * tests call the edit methods, take getStoreRequest and call the request's handlers themselves.
 * The last test instead goes through the session's commit to the emulated service and waits for
 * the real answers.
 */
#include "ZelvoKit/model/Message.h"

#include "tests/ZelvoKit/model/RepositoryTestSupport.h"
#include "tests/support/TestEnvironment.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/ZelvoApi/api/ZVApiRequest.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/ZVMarkupServices.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <functional>
#include <optional>

namespace {

using namespace Qt::Literals::StringLiterals;

// Conversation of every message newMessage builds, so each expected request method ends with it.
const QString kEditedConversationId = u"3f2504e0-4f89-41d3-9a0c-0305e82c3301"_s;
constexpr qint64 kPosted = 5;
// The cases below treat a number this large as a message not yet posted: its arguments carry the
// body and attachments but no message_nr.
constexpr qint64 kPending = 1000000000;

// Both sides are compared as compact JSON text, so a mismatch prints the whole argument object of
// each.
std::string text(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

class MessageEditTest : public modeltest::SignedInTest {
protected:
    // With an empty typed text the body is a null string rather than markup. The subject is set
    // only for a non-null string, so the default leaves it unset, while an empty but non-null
    // string would still be set.
    std::shared_ptr<Message> newMessage(std::int64_t nr, const QString& typed = u"hello"_s,
                                        const QString& subject = QString()) {
        auto message =
            session_->repository()->createObjectOfClass<Message>(QString(Message::kEntityName));
        message->setConversationId(kEditedConversationId);
        message->setMessageNr(nr);
        message->setMessageType(Message::TypeText);
        message->setMessage(typed.isEmpty() ? QString() : ZVMarkupServices::xmlWithMessage(typed));
        if (!subject.isNull()) {
            message->setSubject(subject);
        }
        return message;
    }

    // The file has no conversation, message or attachment id, so it belongs to no message until
    // one takes it.
    std::shared_ptr<File> newFile(const QString& url) {
        auto file = session_->repository()->createObjectOfClass<File>(QString(File::kEntityName));
        file->setFileName(u"photo.png"_s);
        file->setFileUrl(url);
        return file;
    }

    // A null request or one without arguments yields an empty object, so a comparison fails with a
    // readable diff instead of dereferencing null.
    static QJsonObject argumentsOf(const std::shared_ptr<ZVApiRequest>& request) {
        return request && request->arguments() ? *request->arguments() : QJsonObject();
    }
};

// Every case builds a fresh message, applies one edit and compares the full argument object, so an
// unexpected extra key fails the case as surely as a missing one.
TEST_F(MessageEditTest, StoreRequestArgumentsOfEachEdit) {
    const QJsonValue null;
    struct Case {
        const char* name;
        std::int64_t nr;
        QString typed;
        QString subject;
        std::function<void(Message&)> edit;
        QJsonObject expected;
    };
    const Case cases[] = {
        {"new text of a message with a subject",
         kPosted,
         u"hello"_s,
         u"Plan"_s,
         [](Message& m) { m.edit(u"hello *there*"_s); },
         {{u"message_nr"_s, kPosted},
          {u"message"_s, u"hello *there*"_s},
          {u"subject"_s, u"Plan"_s},
          {u"attachments"_s, QJsonArray()}}},
        {"a new subject",
         kPosted,
         u"hello"_s,
         u"Plan"_s,
         [](Message& m) { m.editSubject(u"Plans"_s); },
         {{u"message_nr"_s, kPosted}, {u"subject"_s, u"Plans"_s}}},
        {"the subject removed",
         kPosted,
         u"hello"_s,
         u"Plan"_s,
         [](Message& m) { m.editSubject(QString()); },
         {{u"message_nr"_s, kPosted}, {u"subject"_s, null}}},
        {"pinned",
         kPosted,
         u"hello"_s,
         {},
         [](Message& m) {
             // The hidden tag is added before pinning so the expected tags show that pin keeps it
             // and adds is_shared beside pin.
             m.setTags(m.tags() | (1u << Message::TagHidden));
             m.pin();
         },
         {{u"message_nr"_s, kPosted},
          {u"tags"_s, QJsonArray{u"pin"_s, u"is_shared"_s, u"is_hidden"_s}}}},
        {"deleted",
         kPosted,
         u"hello"_s,
         {},
         [](Message& m) { m.deleteMessage(); },
         {{u"message_nr"_s, kPosted}, {u"tags"_s, QJsonArray{u"is_deleted"_s}}}},
        {"an empty body sends only its deletion",
         kPosted,
         u""_s,
         u"Plan"_s,
         [](Message& m) {
             // With an empty body these pin weight and subject changes do not appear; the request
             // carries the deletion tag alone.
             m.setPinWeight(1);
             m.editSubject(u"x"_s);
         },
         {{u"message_nr"_s, kPosted}, {u"tags"_s, QJsonArray{u"is_deleted"_s}}}},
        {"a pending message always sends its body",
         kPending,
         u"hello"_s,
         {},
         [](Message&) {},
         {{u"message"_s, u"hello"_s}, {u"attachments"_s, QJsonArray()}}},
        {"assignees, pin weight and previews",
         kPosted,
         u"hello"_s,
         {},
         [](Message& m) {
             // Each of these three setters adds its own key to the arguments, next to message_nr.
             m.setAssignees({u"a"_s, u"b"_s});
             m.setPinWeight(2.5);
             m.disableUrlPreviews();
         },
         {{u"message_nr"_s, kPosted},
          {u"assignee_ids"_s, QJsonArray{u"a"_s, u"b"_s}},
          {u"pin_weight"_s, 2.5},
          {u"is_url_preview_disabled"_s, true}}},
        {"no assignees",
         kPosted,
         u"hello"_s,
         {},
         [](Message& m) { m.setAssignees({}); },
         {{u"message_nr"_s, kPosted}, {u"assignee_ids"_s, QJsonArray()}}},
    };
    // Numbers are kept apart per case: a posted case gets kPosted plus 100 per earlier case, so
    // the third is 205, and the pending case, the seventh, gets kPending + 6.
    std::int64_t offset = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case its own message, so that no dirty bit carries over.
        const auto message =
            newMessage(c.nr + offset++ * (c.nr == kPending ? 1 : 100), c.typed, c.subject);
        c.edit(*message);
        QJsonObject expected = c.expected;
        // The expected message_nr is replaced by the number the message was actually given, which
        // the offset above changes.
        if (expected.contains(u"message_nr"_s)) {
            expected.insert(u"message_nr"_s, qint64(message->messageNr()));
        }
        // False asks for a first attempt; the retry flag is tested separately.
        const auto request = message->getStoreRequest(false);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->method(), u"message/store/"_s + kEditedConversationId);
        EXPECT_EQ(text(argumentsOf(request)), text(expected));
    }
}

TEST_F(MessageEditTest, NothingToSendGivesNoRequest) {
    const auto message = newMessage(kPosted);
    message->setTags({Message::TagPin}, {Message::TagPin});
    message->setTags({}, {Message::TagDone, 40, -1});
    // Neither setTags call above may leave a field uncommitted, so there is nothing to store.
    EXPECT_EQ(message->uncommittedFields(), 0u);
    EXPECT_FALSE(message->getStoreRequest(false));
    // A pending message yields no sync request at all.
    EXPECT_FALSE(newMessage(kPending)->getSyncRequest()) << "the queue sends those";

    // A new message never goes without a file its body names (its file is lost here), nor with
    // neither text nor file; with its text it goes.
    for (const QString& typed : {u""_s, u"see the file"_s}) {
        const auto pending = newMessage(kPending + 1, typed);
        // The body now names file_1, but no File is attached to match it.
        pending->setMessage(ZVMarkupServices::xmlWithMessage(typed, QStringList{u"file_1"_s}));
        EXPECT_FALSE(pending->getStoreRequest(false)) << typed.toStdString();
    }
    // A pending message with neither text nor file gives no request, while plain text alone gives
    // one.
    EXPECT_FALSE(newMessage(kPending + 2, QString())->getStoreRequest(false));
    EXPECT_TRUE(newMessage(kPending + 3)->getStoreRequest(false));

    message->editSubject(u"s"_s);
    // Asking for a retry adds is_retry: true to the arguments.
    const auto retry = message->getStoreRequest(true);
    ASSERT_TRUE(retry);
    EXPECT_EQ(argumentsOf(retry).value(u"is_retry"_s), QJsonValue(true));
}

TEST_F(MessageEditTest, AnAttachmentStillUploadingHoldsTheRequestBack) {
    const auto message = newMessage(kPosted);
    // A file URL in a local directory stands for an upload not yet finished.
    const QString local = QUrl::fromLocalFile(zvtest::makeTempDir() + u"/photo.png"_s).toString();
    const auto file = newFile(local);
    // editBody binds the file to this message: its conversation, number, the next attachment id
    // and the signed-in contact as account, and names it in the body.
    message->editBody(u"look"_s, {file});
    EXPECT_EQ(file->conversationId(), kEditedConversationId);
    EXPECT_EQ(file->messageNr(), kPosted);
    EXPECT_EQ(file->attachmentId(), u"file_1"_s);
    EXPECT_EQ(file->accountId(), session_->profile()->contactId());
    EXPECT_EQ(ZVMarkupServices::extractFiles(message->message()), QStringList{u"file_1"_s});
    // While the file's URL is still local the request is held back.
    EXPECT_FALSE(message->getStoreRequest(false));

    // Once the URL is remote the request goes, and its attachments list that URL.
    file->setFileUrl(u"https://f/photo.png"_s);
    const auto request = message->getStoreRequest(false);
    ASSERT_TRUE(request);
    EXPECT_EQ(argumentsOf(request).value(u"attachments"_s),
              QJsonValue(QJsonArray{u"https://f/photo.png"_s}));
}

TEST_F(MessageEditTest, AFileOfAnotherMessageIsCopied) {
    const auto message = newMessage(kPosted);
    const auto theirs = newFile(u"https://f/a.png"_s);
    theirs->setConversationId(kEditedConversationId);
    theirs->setMessageNr(kPosted + 1);
    theirs->setAttachmentId(u"att"_s);
    const auto free = newFile(u"https://f/b.png"_s);
    // A file already held by another message is copied, leaving the original with its message; a
    // file held by none is taken as it is. Attachment ids are given in order, file_1 then file_2.
    const Message::Files absorbed = message->absorbFiles({theirs, free});
    ASSERT_EQ(absorbed.size(), 2u);
    EXPECT_NE(absorbed[0], theirs);
    EXPECT_EQ(theirs->messageNr(), kPosted + 1) << "the other message keeps its file";
    EXPECT_EQ(absorbed[0]->messageNr(), kPosted);
    EXPECT_EQ(absorbed[0]->attachmentId(), u"file_1"_s) << "a copy is a new attachment";
    EXPECT_EQ(absorbed[1], free);
    EXPECT_EQ(absorbed[1]->attachmentId(), u"file_2"_s);
}

// An edit shows pending from the change until the service's answer, which settles it: stored, it
// shows made; refused, failed with the reason, and nothing is sent again; any other failure keeps
// the change for the next commit. Until the answer the change stays dirty, as the store holds it,
// and a change made while the request is out is not settled by its answer.
TEST_F(MessageEditTest, TheStoreAnswerSettlesTheChangeAndHowTheEditShows) {
    using State = Message::EditState;
    const auto message = newMessage(kPosted);
    EXPECT_EQ(message->editState(), State::None);
    message->pin();
    EXPECT_EQ(message->editState(), State::None) << "a pin is no edit of the message";
    message->editSubject(u"s"_s);
    // The mask taken here is restored before every case, since each answer below may clear it.
    const std::uint32_t mask = message->uncommittedFields();
    ASSERT_NE(mask, 0u);
    struct Case {
        int code;  // 0: stored
        std::uint32_t after;
        State shown;
        bool editedWhileOut = false;
    };
    constexpr int kNotConnected = -1009;
    // Each case gives the answer's code, the mask expected after it and the state shown: a 404
    // clears the mask and shows Failed, the unconnected and 500 answers keep the whole mask and
    // stay Pending, and a subject edited while out keeps its bit and Pending whatever the answer.
    for (const Case& c :
         {Case{0, 0u, State::None}, Case{404, 0u, State::Failed},
          Case{kNotConnected, mask, State::Pending}, Case{500, mask, State::Pending},
          Case{0, 1u << Message::FieldSubject, State::Pending, true},
          Case{404, 1u << Message::FieldSubject, State::Pending, true}}) {
        SCOPED_TRACE(testing::Message()
                     << c.code << (c.editedWhileOut ? ", edited while out" : ""));
        // Edited again: a failure before is replaced.
        message->editSubject(u"s"_s);
        // The previous case's answer may have cleared the mask, so it is set back by hand.
        message->setUncommittedFields(mask);
        EXPECT_EQ(message->editState(), State::Pending);
        const auto request = message->getStoreRequest(false);
        ASSERT_TRUE(request);
        EXPECT_FALSE(request->submitHandler()) << "nothing leaves the store when it goes";
        // Building the request leaves the mask as it is; only the answer settles it.
        EXPECT_EQ(message->uncommittedFields(), mask);
        if (c.editedWhileOut) {
            message->editSubject(u"t"_s);
        }
        if (c.code == 0) {
            request->successHandler()();
        } else {
            request->errorHandler()(ZVError::errorWithCode(c.code));
        }
        EXPECT_EQ(message->uncommittedFields(), c.after);
        EXPECT_EQ(message->editState(), c.shown);
        // A failure reason exists exactly when the state shown is Failed.
        EXPECT_EQ(message->editFailureReason().isEmpty(), c.shown != State::Failed);
    }
}

TEST_F(MessageEditTest, UnpinningAPinOthersEditedArchivesIt) {
    const auto edited = newMessage(kPosted);
    // The message carries both pin and shared tags, and others have edited it.
    edited->setTags((1u << Message::TagPin) | (1u << Message::TagShared) |
                    (1u << Message::TagEditedByOthers));
    edited->setPinWeightValue(3);
    // Unpinning a pin others edited marks it unpinned and archived, drops the pin tag and weight
    // but keeps it shared, and isPinned stays true.
    edited->unpin();
    EXPECT_TRUE(edited->hasTag(Message::TagUnpin));
    EXPECT_TRUE(edited->hasTag(Message::TagArchived));
    EXPECT_FALSE(edited->hasTag(Message::TagPin));
    EXPECT_TRUE(edited->isShared());
    EXPECT_FALSE(edited->pinWeight());
    EXPECT_TRUE(edited->isPinned()) << "it stays on the pin archive";

    const auto own = newMessage(kPosted + 1);
    own->setTags((1u << Message::TagPin) | (1u << Message::TagShared));
    // A pin no one else edited loses every tag on unpin.
    own->unpin();
    EXPECT_EQ(own->tags(), 0u);
}

TEST_F(MessageEditTest, AnEditInAConversationIsSentThroughIt) {
    // A null result means the record was applied; it creates the conversation with a forward
    // message number of 42 and an inbox message number of kPosted.
    ASSERT_EQ(applyLocally(session_, {modeltest::streamRecord(
                                         u"conv"_s, {{u"conversation_id"_s, kEditedConversationId},
                                                     {u"fw_message_nr"_s, 42},
                                                     {u"inbox_message_nr"_s, kPosted}})}),
              nullptr);
    const auto conversation = session_->conversations().value(kEditedConversationId);
    ASSERT_TRUE(conversation);
    const auto message = newMessage(kPosted);
    message->setConversation(conversation);
    QStringList heard;
    const auto token = conversation->observe(QStringList{u"messages"_s, u"inboxMessageText"_s},
                                             [&](const QString& key) { heard << key; });

    message->edit(u"changed"_s);
    // The edit marks the conversation dirty too, and the request takes from_message_nr from the
    // conversation's forward number.
    EXPECT_TRUE(conversation->isFieldDirty(Conversation::FieldMessageEdit));
    EXPECT_EQ(argumentsOf(message->getStoreRequest(false)).value(u"from_message_nr"_s),
              QJsonValue(42));
    EXPECT_TRUE(heard.isEmpty()) << "told together, after the batching delay";
    // Notifications are batched, so both keys arrive only once the scheduler passes the delay.
    scheduler().advance(ZVManagedObject::kNotificationDelay);
    // Sorted because the order of the two keys is not fixed.
    heard.sort();
    EXPECT_EQ(heard, (QStringList{u"inboxMessageText"_s, u"messages"_s}));

    // Clearing a field leaves the conversation as it is.
    conversation->setField(Conversation::FieldMessageEdit, false);
    message->setField(Message::FieldBody, false);
    EXPECT_FALSE(conversation->isFieldDirty(Conversation::FieldMessageEdit));
}

TEST_F(MessageEditTest, AnEditedMessageReachesTheServiceThroughTheSessionsCommit) {
    const QString id = emulator.addConversation(u"Edits"_s, {session_->sessionId()});
    // Held by the service too, so that only the case that asks for it is refused.
    ASSERT_EQ(emulator.addMessage(id, session_->sessionId(), u"first"_s), 1);
    ASSERT_TRUE(
        deliver(session_, {*emulator.conversationRecord(id), *emulator.messageRecord(id, 1)}));
    const auto conversation = session_->conversations().value(id);
    ASSERT_TRUE(conversation);
    // Messages are loaded so that messageByNumber can find the delivered one.
    conversation->loadMessages();
    const auto message = conversation->messageByNumber(1);
    ASSERT_TRUE(message);

    int heard = 0;
    const auto token = message->observe(Message::kEditStateKey, [&](const QString&) { ++heard; });
    const QString path = u"message/store/"_s + id;
    message->edit(u"second"_s);
    // The edit is saved to the store at once, uncommitted_fields included, so no changes remain
    // unsaved while the request is still out.
    EXPECT_FALSE(message->hasChanges()) << "Done keeps the edit in the store at once";
    EXPECT_NE(
        message->committedStoreValue(message->entity().attributeIndex(u"uncommitted_fields"_s)),
        platform::StoreValue());
    ASSERT_TRUE(waitForAnswered(path));
    const QJsonObject body = emulator.requests(path).front().body;
    EXPECT_EQ(body.value(u"message_nr"_s), QJsonValue(1));
    EXPECT_EQ(body.value(u"message"_s), QJsonValue(u"second"_s));
    // The stored answer clears the mask and the state returns to None.
    ASSERT_TRUE(waitWithClock([&] { return message->uncommittedFields() == 0u; }));
    EXPECT_EQ(message->editState(), Message::EditState::None);

    // Each answer, held until the edit has been seen pending, shows in the row's state.
    // A refusal says why in words, never by the service's bare error id.
    struct Case {
        const char* name;
        std::optional<int> status;  // none: stored
        Message::EditState shown;
        QString errorId = {};
    };
    const Case cases[] = {
        {"stored", std::nullopt, Message::EditState::None},
        {"refused", 403, Message::EditState::Failed},
        {"refused, not a member", 403, Message::EditState::Failed, u"not_member"_s},
    };
    // Counts answered store requests, starting with the one just answered.
    int answered = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A status fault refuses the request with that status and error id; otherwise the answer
        // is held for 20 seconds so the pending state can be checked while the request is out.
        emulator.injectFault(path, c.status ? zvemu::Fault::withStatus(*c.status, c.errorId)
                                            : zvemu::Fault::answerHeld(std::chrono::seconds(20)));
        const int before = heard;
        message->edit(QString::fromUtf8(c.name));
        EXPECT_EQ(message->editState(), Message::EditState::Pending);
        if (!c.status) {
            // Waits until the new request has reached the service, which is still holding its
            // answer.
            ASSERT_TRUE(waitWithClock([&] { return emulator.requestCount(path) > answered; }));
            EXPECT_NE(message->uncommittedFields(), 0u) << "in the store until the answer";
            EXPECT_EQ(message->editState(), Message::EditState::Pending) << "out, not answered";
            // Releasing the held answer lets the stored case finish.
            emulator.releaseHeld();
        }
        ASSERT_TRUE(waitForAnswered(path, ++answered));
        ASSERT_TRUE(waitWithClock([&] { return message->editState() == c.shown; }));
        EXPECT_EQ(message->editFailureReason().isEmpty(), c.shown != Message::EditState::Failed);
        // The reason is given in words, so it must not contain an underscore as in not_member.
        EXPECT_FALSE(message->editFailureReason().contains(u'_'))
            << message->editFailureReason().toStdString();
        // The batched edit-state notification is only delivered after the delay.
        scheduler().advance(ZVManagedObject::kNotificationDelay);
        EXPECT_GT(heard, before) << "the row is told";
    }
    // Edited again after the refusal, it goes and is made.
    message->edit(u"third"_s);
    ASSERT_TRUE(waitForAnswered(path, ++answered));
    ASSERT_TRUE(waitWithClock([&] { return message->editState() == Message::EditState::None; }));
    EXPECT_EQ(ZVMarkupServices::plainTextWithMarkup(
                  emulator.messageRecord(id, 1)->value(u"message"_s).toString(), false),
              u"third"_s);
}

}  // namespace
