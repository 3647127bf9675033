/*
 * Runs each client call that carries user-typed text against an emulated service that refuses it,
 * then reads the error log to check that no typed value appears while ids, numbers and the
 * service's error id remain. The fixture signs in, adds a second account as a contact and delivers
 * a conversation with both accounts as members. refuse() scripts a 430 reply that quotes the typed
 * text back in its message and in an echo field. Each table row clears the recorded requests and
 * the log, scripts the refusal unless the service refuses on its own, runs its action, waits for
 * the failure line and for no requests in flight, and then checks the log. Across all rows, every
 * JSON key under which a request body carried the mark is gathered, and those keys are then
 * checked against the sanitizer's masked and kept sets.
 */
#include "tests/ZelvoKit/model/RepositoryTestSupport.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/ZelvoApi/api/ZVApiRequest.h"
#include "ZelvoKit/model/Contact.h"
#include "ZelvoKit/model/ZVConversationMembers.h"
#include "ZelvoKit/model/ZVMember.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "ZelvoKit/support/log/ZVLogSanitization.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <functional>
#include <set>
#include <string>

namespace {

using namespace Qt::Literals::StringLiterals;
using modeltest::streamRecord;

// Every value a row types holds it, in some case; the log must never show it.
const QString kMark = u"zqmark"_s;
// The service's error id of a scripted refusal, which the log keeps.
const QString kRefusalId = u"zq_refused"_s;

// Every request the client builds with what the user typed, refused by the service, and the error
// log read after it: nothing typed reaches it, in the request, in the service's answer echoing it
// or in the error, while the ids, numbers and the service's error id stay.
class TypedValuesLogTest : public modeltest::SignedInTest {
protected:
    void SetUp() override {
        SignedInTest::SetUp();
        // A real account, so that the contact rename row and addContact in the group row use an id
        // the emulator knows.
        bert_ = emulator.addAccount(u"bert@example.com"_s, u"secret"_s, u"Bert Brown"_s).accountId;
        // The contact arrives as a stream record, so contactFromId(bert_) finds it later in the
        // rename row.
        ASSERT_TRUE(deliver(session_,
                            {streamRecord(u"contact"_s, {{u"account_id"_s, bert_},
                                                         {u"display_name"_s, u"Bert Brown"_s},
                                                         {u"email"_s, u"bert@example.com"_s},
                                                         {u"mk_account_status"_s, u"active"_s}})}));
        // The conversation's members are the signed-in user and Bert, so the group has a known
        // member besides the user.
        const QString id = emulator.addConversation(u"Trip"_s, {session_->sessionId(), bert_});
        QJsonObject record = *emulator.conversationRecord(id);
        // The emulator's record is amended before delivery so that the conversation is marked
        // postable and initialised for the posting, renaming and member rows.
        record.insert(u"can_post"_s, true);
        record.insert(u"is_init"_s, true);
        ASSERT_TRUE(deliver(session_, {record}));
        // Read back from the session, so the rows act on the client's own model object and not on
        // the emulator's record.
        group_ = session_->conversations().value(id);
        ASSERT_TRUE(group_);
    }

    // The service refuses the next call of the path, quoting what it was given: in its message
    // and in a field of its own.
    void refuse(const QString& path, const QStringList& typed) {
        // The typed values come back twice: joined into error_message as free text, and as an
        // array under echo.given. A log that copied either the message or the nested JSON would
        // therefore show the mark.
        QJsonObject answer{
            {u"error_id"_s, kRefusalId},
            {u"error_message"_s, u"Refused: "_s + typed.join(u", "_s)},
            {u"echo"_s, QJsonObject{{u"given"_s, QJsonArray::fromStringList(typed)}}}};
        // The body set by Reply::error is then replaced by answer, which repeats kRefusalId as
        // error_id at its top level.
        zvemu::Reply reply = zvemu::Reply::error(430, kRefusalId);
        reply.json = answer;
        // Scripted for the next call of that path only, so each row scripts its own refusal.
        emulator.scriptAnswer(path, reply);
    }

    // The second account's id, used as a contact, as a group member and as a value the log must
    // keep.
    QString bert_;
    // The delivered conversation; most rows act on it or on its id.
    std::shared_ptr<Conversation> group_;
};

// The keys, at any depth, whose texts hold the mark.
void collectMarkedKeys(const QJsonValue& value, const QString& key, std::set<std::string>& keys) {
    if (value.isString() && value.toString().contains(kMark, Qt::CaseInsensitive)) {
        keys.insert(key.toStdString());
    } else if (value.isArray()) {
        for (const QJsonValue& element : value.toArray()) {
            collectMarkedKeys(element, key, keys);
        }
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            collectMarkedKeys(it.value(), it.key(), keys);
        }
    }
}

TEST_F(TypedValuesLogTest, NothingTypedReachesTheLogWhenTheServiceRefuses) {
    const QString id = group_->conversationId();
    // The store path is shared by the removal, addition and rename rows, which is one reason each
    // row clears the recorded requests first.
    const QString store = u"conversation/store/"_s + id;
    // The rows look only at the log, so the error handlers discard their errors.
    const auto ignore = [](const ZVErrorPtr&) {};
    struct Row {
        const char* name;
        // The path refused; scripted with an echo unless the service refuses it of itself.
        QString path;
        QStringList typed;
        std::function<void()> act;
        // Besides the path and the service's error id, what the log keeps of the call.
        QStringList kept;
        // Only the first row turns this off. It relies on the emulator refusing an address it does
        // not know, with unknown_email as the error id.
        bool scripted = true;
    };
    const Row rows[] = {
        {"a new conversation with one person, typed by an address the service does not know",
         u"account/dialog"_s,
         {u"ZQMark.Dana@unknown.test"_s},
         [&] {
             // A conversation being composed has no id yet. commitAdds on its roster sends the
             // typed address, which the row expects on account/dialog.
             const auto composed = session_->createNewConversation();
             ASSERT_TRUE(composed);
             composed->sortedMembers()->addEmail(u"ZQMark.Dana@unknown.test"_s, QString());
             composed->sortedMembers()->commitAdds(nullptr, ignore);
         },
         {},
         false},
        {"a member known by address taken out",
         store,
         {u"zqmark.guest@elsewhere.test"_s},
         [&] {
             // The entry is made from an address alone, so the removal request can carry only the
             // typed address to name the member.
             group_->sortedMembers()->removeMember(
                 ZVMember::withEmail(u"zqmark.guest@elsewhere.test"_s, u"Guest"_s), nullptr,
                 ignore);
         },
         {id}},
        {"people added to a group by address",
         store,
         {u"zqmark.one@elsewhere.test"_s, u"zqmark.two@elsewhere.test"_s},
         [&] {
             group_->sortedMembers()->addEmail(u"zqmark.one@elsewhere.test"_s, QString());
             group_->sortedMembers()->addEmail(u"zqmark.two@elsewhere.test"_s, QString());
             // A known account id is added in the same commit as the typed addresses, so the
             // request mixes values the log must keep with values it must hide.
             group_->sortedMembers()->addContact(bert_);
             group_->sortedMembers()->commitAdds(nullptr, ignore);
         },
         {id}},
        {"a new group with a topic and typed addresses",
         u"conversation/create"_s,
         {u"Zqmark plans"_s, u"zqmark.a@x.test"_s, u"zqmark.b@x.test"_s},
         [&] {
             session_->createConversationWithTopic(
                 u"Zqmark plans"_s, {u"zqmark.a@x.test"_s, u"zqmark.b@x.test"_s}, nullptr, ignore);
         },
         {}},
        {"people added by address",
         u"conversation/add_members/"_s + id,
         {u"zqmark.c@x.test"_s},
         [&] { session_->addMembers({u"zqmark.c@x.test"_s}, id, nullptr, ignore); },
         {id}},
        {"the whole history disclosed to addresses",
         u"conversation/disclose_all/"_s + id,
         {u"zqmark.d@x.test"_s, u"zqmark.e@x.test"_s},
         [&] {
             session_->discloseHistoryInConversation(
                 id, {u"zqmark.d@x.test"_s, u"zqmark.e@x.test"_s}, nullptr, ignore);
         },
         {id}},
        {"history from a message disclosed to an address",
         u"conversation/disclose/"_s + id,
         {u"zqmark.f@x.test"_s},
         [&] {
             // 7 is the message number to disclose from. The row expects it in the log as
             // "message_nr": 7, so numbers survive the masking of the addresses next to them.
             session_->discloseHistoryInConversation(id, 7, {u"zqmark.f@x.test"_s}, nullptr,
                                                     ignore);
         },
         {id, u"\"message_nr\": 7"_s}},
        {"the conversation renamed",
         store,
         {u"Zqmark trip to the lake"_s},
         [&] { group_->changeTopic(u"Zqmark trip to the lake"_s); },
         {id}},
        {"a message with a subject posted",
         u"message/store/"_s + id,
         {u"Hello zqmark, see you"_s, u"Zqmark news"_s},
         [&] { group_->postMessage(u"Hello zqmark, see you"_s, u"Zqmark news"_s, {}); },
         {id}},
        {"messages searched for",
         u"search"_s,
         {u"zqmark lake"_s},
         [&] { session_->searchMessages(u"zqmark lake"_s, id, nullptr, nullptr, ignore); },
         {id}},
        {"people searched for",
         u"contact/sync/all"_s,
         {u"Zqmark Dana"_s},
         [&] { session_->searchContacts(u"Zqmark Dana"_s); },
         {}},
        {"a contact renamed",
         u"contact/describe"_s,
         {u"Bert Zqmark"_s},
         [&] { session_->contactFromId(bert_)->setName(u"Bert Zqmark"_s); },
         {bert_}},
        {"the own name set",
         u"account/configure"_s,
         {u"Zqmark Self"_s},
         [&] { session_->setMyDisplayName(u"Zqmark Self"_s); },
         {}},
        {"the own phone number set",
         u"account/configure"_s,
         {u"+358 40 zqmark"_s},
         [&] { session_->setMyPhoneNumber(u"+358 40 zqmark"_s); },
         {}},
        {"the password changed",
         u"account/configure"_s,
         {u"old-zqmark"_s, u"new-zqmark"_s},
         [&] { session_->changePasswordOld(u"old-zqmark"_s, u"new-zqmark"_s, nullptr, ignore); },
         {}},
        {"a username claimed",
         u"zelvo_address/add"_s,
         {u"zqmark.dana"_s},
         [&] { session_->profile()->claimZelvoId(u"zqmark.dana"_s, nullptr, ignore); },
         {}},
        {"a conversation joined by its link's key",
         u"conversation/autojoin"_s,
         {u"key-zqmark-1"_s},
         [&] { session_->joinConversationByUrl(u"key-zqmark-1"_s, nullptr, ignore); },
         {}},
        {"signing in",
         u"account/login"_s,
         {u"zqmark@x.test"_s, u"pw-zqmark"_s},
         [&] { api().loginWithEmail(u"zqmark@x.test"_s, u"pw-zqmark"_s); },
         {}},
        {"signing up",
         u"account/register/v2"_s,
         {u"zqmark.new@x.test"_s},
         [&] { api().registerEmail(u"zqmark.new@x.test"_s, nullptr, ignore); },
         {}},
        {"a sign-up code given",
         u"account/prepare/v2"_s,
         {u"zqmark-123"_s, u"zqmark.new@x.test"_s},
         [&] {
             api().submitRegistrationCode(u"zqmark-123"_s, u"zqmark.new@x.test"_s, nullptr, ignore);
         },
         {}},
        {"a sign-up completed",
         u"account/confirm/v2"_s,
         {u"Zqmark Newcomer"_s, u"pw-zqmark"_s, u"zqmark.nick"_s},
         [&] {
             api().registerNotificationId(u"n-1"_s, u"zqmark.new@x.test"_s, u"Zqmark Newcomer"_s,
                                          u"pw-zqmark"_s, u"zqmark.nick"_s, nullptr, ignore);
         },
         {}},
        {"an account made by its address",
         u"account/register"_s,
         {u"zqmark.made@x.test"_s, u"Zqmark Made"_s},
         [&] {
             api().registerUserId(u"zqmark.made@x.test"_s, u"Zqmark Made"_s, u"pw-zqmark"_s,
                                  nullptr, ignore);
         },
         {}},
        {"a password reset asked for",
         u"account/reset_password"_s,
         {u"zqmark.lost@x.test"_s},
         [&] { api().resetPassword(u"zqmark.lost@x.test"_s, nullptr, ignore); },
         {}},
        {"a call with a key no builder sent before",
         u"conversation/tomorrow/"_s + id,
         {u"zqmark tomorrow"_s},
         [&] {
             // Built by hand, with a path template filled with id and a body key that the check
             // after the loop exempts. The row therefore shows that the log hides a typed value
             // under a key that is not in the declared list, while it still keeps message_nr 12.
             auto request = std::make_shared<ZVApiRequest>(
                 u"conversation/tomorrow/%@", id,
                 QJsonObject{{u"note_of_tomorrow"_s, u"zqmark tomorrow"_s}, {u"message_nr"_s, 12}});
             // Without a handler of its own, the failure of a hand-built request would have no
             // listener here; the row needs only the log line.
             request->setErrorHandler(ignore);
             session_->sendRequest(request);
         },
         {id, u"\"message_nr\": 12"_s}},
    };
    // Filled across all rows and checked once after the loop.
    std::set<std::string> markedKeys;
    for (const Row& row : rows) {
        // Names the failing row in any assertion message inside this iteration.
        SCOPED_TRACE(row.name);
        // Both are reset for each row, so the log and the recorded requests hold only this row's
        // call. Several rows share a path, such as account/configure and the store path.
        emulator.clearRequests();
        ZVErrorLog::errorLog().deleteLogFile();
        // The unscripted row relies on the service's own refusal, so it scripts nothing.
        if (row.scripted) {
            refuse(row.path, row.typed);
        }
        row.act();
        // The failure line holds the full URL in angle brackets: the emulator's base URL followed
        // by the row's path.
        const QString failed = u"APIREQUEST_FAIL: <"_s + emulator.apiUrl() + row.path + u'>';
        // settle polls until the line appears; on failure, the log written so far is printed.
        ASSERT_TRUE(settle([&] { return logText().contains(failed); })) << logText().toStdString();
        // Waiting until no request is outstanding stops a late reply or a follow-up call from
        // writing into the log after the next row has deleted it.
        ASSERT_TRUE(settle([] { return !modeltest::requestsOut(); }));
        const QString log = logText();
        // Matched without regard to case, like the spellings in the rows.
        EXPECT_FALSE(log.contains(kMark, Qt::CaseInsensitive)) << log.toStdString();
        // The unscripted row has no kRefusalId in its answer, so the service's own error id for an
        // unknown address is expected instead.
        EXPECT_TRUE(log.contains(row.scripted ? kRefusalId : u"unknown_email"_s))
            << log.toStdString();
        // For example, in the disclose row both the conversation id and "message_nr": 7 must
        // appear verbatim.
        for (const QString& kept : row.kept) {
            EXPECT_TRUE(log.contains(kept)) << kept.toStdString() << "\n" << log.toStdString();
        }
        // Only requests to this row's path are scanned. The assertion also shows that the action
        // reached the service at all.
        const auto sent = emulator.requests(row.path);
        ASSERT_FALSE(sent.isEmpty());
        for (const auto& request : sent) {
            // Keys are gathered from what the client sent, not from the log, so the declared lists
            // are checked against the real request bodies.
            collectMarkedKeys(request.body, QString(), markedKeys);
        }
    }
    // Every key the client sent a typed value under is declared masked, so that what does not
    // parse as JSON and what a library prints is masked by it too, and none is declared kept.
    ASSERT_FALSE(markedKeys.empty());
    // Each key that carried a typed value must be declared as masked and must not be declared as
    // kept.
    for (const std::string& key : markedKeys) {
        SCOPED_TRACE(key);
        const QString name = QString::fromStdString(key);
        // note_of_tomorrow comes only from the hand-built last row and is exempt from the
        // declared-key rule.
        if (name == u"note_of_tomorrow") {
            continue;
        }
        EXPECT_TRUE(ZVLogSanitization::sanitizeValues().contains(name));
        EXPECT_FALSE(ZVLogSanitization::keptValues().contains(name));
    }
}

}  // namespace
