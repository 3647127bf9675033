/*
 * Checks that the service emulator answers each API route and streams records shaped as the real
 * service sends them. The fixture makes two accounts sharing a conversation of two messages; each
 * test calls routes through the shared session, then reads what an account's event stream gained
 * after a horizon saved before the call. Records are judged by their mk_rec_type kind against the
 * field lists in kFields, with exceptions for conversations without messages and for settings only
 * the owner is sent. Further tests cover picture thumbnails, each member's view of a conversation,
 * resets and faults injected on write routes.
 */
#include "tests/emulator/EmulatorJson.h"
#include "tests/emulator/ServiceModel.h"
#include "tests/platform/net/NetTestSupport.h"

#include <QtCore/QBuffer>
#include <QtCore/QJsonArray>
#include <QtGui/QImage>

#include <algorithm>

using nettest::EmulatorTest;
using zvemu::Credentials;
using zvemu::Fault;

namespace {

// The fields the client reads of each record kind, which the service always sends.
const QMap<QString, QStringList> kFields{
    {"conv",
     {"conversation_id", "topic", "members", "can_post", "autojoin_url", "last_message_nr",
      "last_inbox_nr", "join_message_nr", "read_message_nr", "show_message_nr", "hide_message_nr",
      "inbox_message_nr", "unread_count", "label_ids", "inbox_time", "last_message_time"}},
    {"message",
     {"conversation_id", "message_nr", "account_id", "mk_message_type", "message", "tags",
      "posted_time", "inbox_nr", "prev_message_nr", "pin_weight"}},
    {"request", {"client_req_id", "result_message_nr"}},
    {"file",
     {"conversation_id", "message_nr", "attachment_id", "account_id", "posted_time", "file_name",
      "file_size", "file_type", "file_sha256", "file_url", "width", "height"}},
    {"contact", {"account_id", "email", "display_name", "mk_account_status"}},
    {"team", {"team_id", "team_name", "members"}},
    {"hook", {"conversation_id", "account_id", "hook_key", "hook_name", "is_active"}},
    {"org_header",
     {"organisation_id", "organisation_name", "organisation_founder_id", "version_nr", "is_admin"}},
    {"activity", {"conversation_id", "account_id", "is_writing"}},
    {"label",
     {"label_id", "label", "mk_label_subtype", "mk_label_status", "is_in_recent", "is_in_muted",
      "is_on_left_pane", "is_expanded", "index", "sync_inbox_time"}},
};

// The fields of the account's own contact record that only the account itself is sent.
const QStringList kOwnContactFields{"client_flags", "is_full_privacy", "is_newsletter_disabled"};

// A conversation without messages has no message in its inbox row and no last message time.
const QStringList kFieldsOfTheLastMessage{"inbox_message_nr", "last_message_time"};

// Returns the kFields entries the record lacks, in kFields order; a kind with no entry yields an
// empty list. A conv whose last_message_nr is 0, or absent, since toInteger then gives 0, is
// excused from the two last-message fields, so an empty conv lacking only inbox_message_nr passes.
QStringList missingFields(const QJsonObject& record) {
    QStringList missing;
    const bool empty =
        record.value("mk_rec_type") == "conv" && record.value("last_message_nr").toInteger() == 0;
    for (const QString& field : kFields.value(record.value("mk_rec_type").toString())) {
        if (!record.contains(field) && !(empty && kFieldsOfTheLastMessage.contains(field))) {
            missing.append(field);
        }
    }
    return missing;
}

// Kinds keep record order and duplicates, so comparing this list checks both the count and the
// order of the records.
QStringList kinds(const QList<QJsonObject>& records) {
    QStringList list;
    for (const QJsonObject& record : records) {
        list.append(record.value("mk_rec_type").toString());
    }
    return list;
}

// A value that is not an array converts to an empty array, so an absent key adds nothing; elements
// that are not objects become empty objects.
QList<QJsonObject> objects(const QJsonValue& array) {
    QList<QJsonObject> list;
    for (const QJsonValue& value : array.toArray()) {
        list.append(value.toObject());
    }
    return list;
}

// A small PNG header: the emulator reads a picture's size from it.
QByteArray pngOf(int width, int height) {
    // The length 16 keeps the embedded zero bytes, where a plain C string would end at the first
    // one.
    QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (const int side : {width, height}) {
        // Each side follows as four bytes, most significant first, so 40 gives 00 00 00 28.
        for (int shift = 24; shift >= 0; shift -= 8) {
            png.append(static_cast<char>((side >> shift) & 0xff));
        }
    }
    // Eight zero bytes pad the result to 32 bytes.
    return png + QByteArray(8, '\0');
}

}  // namespace

class ServiceRecordsTest : public EmulatorTest {
protected:
    // Every test starts from this state: Ann made the conversation with Bob as a member and wrote
    // messages 1 and 2, numbers the later tests count on.
    void SetUp() override {
        EmulatorTest::SetUp();
        ann = emulator.addAccount("ann@example.com", "secret", "Ann");
        bob = emulator.addAccount("bob@example.com", "secret", "Bob");
        annIn = emulator.issueCredentials(ann.accountId);
        bobIn = emulator.issueCredentials(bob.accountId);
        auto created =
            call("conversation/create", {{"topic", "Plans"}, {"emails", "bob@example.com"}}, annIn);
        conversationId = created->json()["header"].toObject()["conversation_id"].toString();
        for (const char* text : {"one", "two"}) {
            call("message/store/" + conversationId, {{"message", text}}, annIn);
        }
    }

    // What the account's stream carries from the horizon on.
    QList<QJsonObject> streamAfter(const zvemu::Account& account, qint64 horizon) {
        // Tests take the horizon before a call, so these are the records that call added, in
        // stream order.
        return emulator.eventsAfter(account.accountId, horizon, false).records;
    }

    // Tests seed this model and expect the emulator's routes to answer with what was seeded.
    zvemu::ServiceModel model{emulator};
    zvemu::Account ann;
    zvemu::Account bob;
    Credentials annIn;
    Credentials bobIn;
    QString conversationId;
};

TEST_F(ServiceRecordsTest, EveryRouteAnswersAndStreamsRecordsWithTheServicesFields) {
    // Ann's people, teams, integrations and organisation, as the service keeps them.
    const zvemu::FixtureSize size{.contacts = 3,
                                  .conversations = 1,
                                  .messages = 2,
                                  .hooks = 1,
                                  .teams = 1,
                                  .organisations = 1};
    const zvemu::Fixture seeded = zvemu::generateFixture(ann.accountId, ann.email, size, 7);
    // Seeding comes before the table, so the poll row can expect organisation, team, hook and
    // contact records.
    model.seed(ann.accountId, seeded);
    // One of the people the service lists to Ann, who has no account of this emulator.
    const QString person = seeded.contacts.last()["account_id"].toString();
    const QString upload = emulator.storeFile("plan.png", pngOf(40, 30));
    const QString second = emulator.storeFile("map.png", pngOf(20, 10));
    // The one starred label lets the label/sync_conversations row expect a single label record
    // back.
    emulator.setLabels(ann.accountId, {{{"mk_rec_type", "label"},
                                        {"label_id", "starred-ann"},
                                        {"label", "Starred"},
                                        {"mk_label_subtype", "starred"},
                                        {"mk_label_status", "active"},
                                        {"is_in_recent", true},
                                        {"is_in_muted", false},
                                        {"is_on_left_pane", true},
                                        {"is_expanded", true},
                                        {"index", 0},
                                        {"sync_inbox_time", 5}}});
    struct Case {
        QString path;
        QJsonObject body;
        // The kinds of the records the caller's stream gains (Bob's, for `toBob`), and those the
        // answer carries: the answer itself, and under "header", "headers", "stream", "matches",
        // "contacts" and "profiles".
        QStringList streamed;
        QStringList answered;
        bool toBob = false;
        // What the streamed message's XML holds: the service keeps a text's markup as XML.
        QStringList elements{};
        // The streamed message's place on the pin board, when the row checks it.
        QJsonValue pinWeight = QJsonValue::Undefined;
    };
    const QString c = conversationId;
    // Rows run in order on one shared state: edits name messages stored by earlier rows, the short
    // sync depends on the read mark the conversation/store row sets, and delete and leave come
    // last so nothing after them needs the conversation.
    const Case cases[] = {
        {"account/login", {{"email", "ann@example.com"}, {"password", "secret"}}, {}, {"contact"}},
        // Everything since the account began: the seed, the conversation and its messages.
        {"account/poll",
         {{"event_horizon", 1}, {"wait", false}},
         {},
         {"contact", "org_header", "team", "hook", "conv", "message"}},
        {"message/store/" + c,
         {{"message", "three"}, {"client_req_id", "6a1f0c6e-1d2b-4c3d-8e4f-5a6b7c8d9e0f"}},
         {"message", "conv", "request"},
         {}},
        {"message/store/" + c,
         {{"message", "*bold* _italic_ https://example.com/plan :)"}},
         {"message", "conv"},
         {},
         false,
         {"<msg>", "<b ", "<i ", "<a href=\"https://example.com/plan\"", "<emo kind=\"esmile\""}},
        // The body names its files, after the text, as the service's own bodies do.
        {"message/store/" + c,
         {{"message", "see"}, {"attachments", QJsonArray{upload}}},
         {"message", "file", "conv"},
         {},
         false,
         {"<msg>see<file key=", ">plan.png</file></msg>"}},
        {"message/store/" + c,
         {{"message_nr", 1}, {"message", "one, *edited*"}},
         {"message"},
         {},
         false,
         {"<msg>", "<b "}},
        // The file it had stays; the new one comes with its record.
        {"message/store/" + c,
         {{"message_nr", 4}, {"message", "see both"}, {"attachments", QJsonArray{upload, second}}},
         {"message", "file", "file"},
         {},
         false,
         {"<msg>see both<file key=", ">plan.png</file><file key=", ">map.png</file></msg>"}},
        // A message of files alone.
        {"message/store/" + c,
         {{"message", ""}, {"attachments", QJsonArray{second}}},
         {"message", "file", "conv"},
         {},
         false,
         {"<msg><file key=", ">map.png</file></msg>"}},
        // A pin goes on top of the board; an unpinned message leaves it, and says so.
        {"message/store/" + c,
         {{"message_nr", 1}, {"tags", QJsonArray{"pin", "is_shared"}}},
         {"message"},
         {},
         false,
         {},
         10.0},
        {"message/pin/" + c, {{"message_nr", 2}}, {"message"}, {}, false, {}, 20.0},
        {"message/unpin/" + c, {{"pin_message_nr", 2}}, {"message"}, {}, false, {}, QJsonValue()},
        {"message/store/" + c,
         {{"message_nr", 1}, {"tags", QJsonArray{"is_shared"}}},
         {"message"},
         {},
         false,
         {},
         QJsonValue()},
        {"message/delete/" + c, {{"message_nr", 1}}, {"message", "conv"}, {}},
        {"message/snooze/" + c, {{"message_nr", 2}}, {"conv"}, {}},
        {"conversation/store/" + c,
         {{"read_message_nr", 1}, {"label_ids", QJsonArray{"x"}}},
         {"conv"},
         {}},
        {"conversation/add_members/" + c, {{"emails", "bob@example.com"}}, {"conv"}, {}},
        {"conversation/show_activity/" + c, {{"is_writing", true}}, {"activity"}, {}, true},
        // The whole load ends with the last message, which has the files sent above; the short
        // one sends only the message Ann's inbox row shows, the first she has not read (she read
        // up to 1 above), which has none.
        {"conversation/sync/" + c, {{"mk_direction", "ic_full"}}, {}, {"conv", "message", "file"}},
        {"conversation/sync/" + c, {{"mk_direction", "ic_tiny"}}, {}, {"conv", "message"}},
        {"conversation/create", {{"topic", "More"}}, {"conv"}, {"conv"}},
        {"account/dialog", {{"contact_email", "bob@example.com"}}, {"conv"}, {"conv"}},
        {"account/dialog", {{"contact_id", person}}, {"conv"}, {"conv"}},
        {"search", {{"keywords", "two"}}, {}, {"conv", "message"}},
        {"search", {{"keywords", "Plans"}, {"search_types", QJsonArray{"topic"}}}, {}, {"conv"}},
        {"label/sync_conversations",
         {{"label_id", "starred-ann"}, {"mk_init_mode", "ic_tiny"}},
         {},
         {"label"}},
        {"contact/sync", {{"contact_id", bob.accountId}}, {}, {"contact"}},
        {"contact/sync", {{"contact_id", ann.accountId}}, {}, {"contact"}},
        {"contact/sync/list", {{"contacts", QJsonArray{bob.accountId}}}, {}, {"contact"}},
        {"contact/sync/all", {{"search_str", "bob"}, {"ignore", QJsonArray()}}, {}, {"contact"}},
        {"contact/describe",
         {{"contact_id", bob.accountId}, {"contact_name", "Robert"}},
         {"contact"},
         {}},
        {"contact/hide", {{"contacts", QJsonArray{bob.accountId}}}, {"contact"}, {}},
        {"account/configure",
         {{"display_name", "Ann B"}, {"phone_nr", "+4512345678"}, {"is_full_privacy", true}},
         {"contact"},
         {}},
        {"account/set_flag",
         {{"client_flag", "standard_ui_mobile"}, {"bool_value", true}},
         {"contact"},
         {}},
        {"conversation/delete/" + c, {}, {"conv"}, {}},
        {"conversation/leave/" + c, {}, {"conv"}, {}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE((test.path + " " + QString::fromUtf8(zvemu::toJson(test.body))).toStdString());
        // Only the activity row sets toBob: its record is expected in Bob's stream, so the horizon
        // and the stream read are his.
        const zvemu::Account& streamOf = test.toBob ? bob : ann;
        const qint64 horizon = emulator.eventHorizon(streamOf.accountId);
        const bool signIn = test.path == "account/login";
        // account/login goes without credentials; every other route is called as Ann.
        auto outcome = signIn ? call(test.path, test.body) : call(test.path, test.body, annIn);
        // ASSERT stops at the first route that fails, printing the service's error_message, since
        // later rows would run on a state the failed row never set.
        ASSERT_EQ(outcome->status(), 200)
            << outcome->json()["error_message"].toString().toStdString();
        const QList<QJsonObject> streamed = streamAfter(streamOf, horizon);
        EXPECT_EQ(kinds(streamed), test.streamed);
        QString body;
        QJsonValue pinWeight = QJsonValue::Undefined;
        // When several message records stream, the last one's body and pin_weight are kept, and
        // the element and pin checks read those.
        for (const QJsonObject& record : streamed) {
            if (record["mk_rec_type"] == "message") {
                body = record["message"].toString();
                pinWeight = record["pin_weight"];
            }
        }
        // Undefined skips the pin check; a null QJsonValue instead demands pin_weight be present
        // as JSON null, since an absent field reads as Undefined and would not match.
        if (!test.pinWeight.isUndefined()) {
            EXPECT_EQ(pinWeight, test.pinWeight);
        }
        // Elements are substrings, so a row checks tags and attributes without fixing the whole
        // XML.
        for (const QString& element : test.elements) {
            EXPECT_TRUE(body.contains(element))
                << element.toStdString() << " in " << body.toStdString();
        }
        // A message lists the files its body names: each file record streamed with it is named.
        for (const QJsonObject& record : streamed) {
            if (record["mk_rec_type"] == "file") {
                // Matching the key with its quotes stops an id that is a prefix of another from
                // passing on the longer one's key.
                const QString key = QString(R"(key="%1")").arg(record["attachment_id"].toString());
                EXPECT_TRUE(body.contains(key))
                    << key.toStdString() << " in " << body.toStdString();
            }
        }
        // The answer's records come from its top level when it has a kind itself, from the header
        // object, and from the listed arrays; absent arrays add nothing.
        QList<QJsonObject> answered;
        const QJsonObject json = outcome->json();
        if (json.contains("mk_rec_type")) {
            answered.append(json);
        }
        if (json["header"].isObject()) {
            answered.append(json["header"].toObject());
        }
        for (const char* key : {"headers", "stream", "matches", "contacts", "profiles"}) {
            answered << objects(json[key]);
        }
        const QStringList answeredKinds = kinds(answered);
        // Compared as sets, so the answer may repeat kinds or order them freely, unlike the
        // stream, whose kinds are compared as a list.
        EXPECT_EQ(QSet<QString>(answeredKinds.begin(), answeredKinds.end()),
                  QSet<QString>(test.answered.begin(), test.answered.end()));
        for (const QJsonObject& record : streamed + answered) {
            EXPECT_EQ(missingFields(record), QStringList()) << zvemu::toJson(record).toStdString();
            // Only Ann's own record, and only to her, tells her settings.
            const bool own = record["mk_rec_type"] == "contact" &&
                             record["account_id"] == ann.accountId && !test.toBob;
            // With own false all three fields must be absent, so this also checks that Bob's
            // contact, and any contact streamed to Bob, hides them.
            for (const QString& field : kOwnContactFields) {
                EXPECT_EQ(record.contains(field), own) << field.toStdString();
            }
        }
    }
    // What the configuration changed is in Ann's record, as her other devices get it.
    const auto contacts = objects(
        call("contact/sync/list", {{"contacts", QJsonArray{ann.accountId, bob.accountId}}}, annIn)
            ->json()["contacts"]);
    ASSERT_EQ(contacts.size(), 2);
    EXPECT_EQ(contacts[0]["display_name"], "Ann B");
    EXPECT_EQ(contacts[0]["phone_nr"], "+4512345678");
    EXPECT_EQ(contacts[0]["is_full_privacy"], true);
    EXPECT_EQ(contacts[0]["client_flags"], QJsonArray{"standard_ui_mobile"});
    // Ann's own name for Bob, and his hiding, are hers.
    EXPECT_EQ(contacts[1]["display_name"], "Robert");
    // is_hidden_for_add comes from the contact/hide row.
    EXPECT_EQ(contacts[1]["is_hidden_for_add"], true);
}

// A picture's record names a thumbnail for each side the service makes them for: the picture made
// to fit in that side, or the picture itself where it fits already. Other files have none.
TEST_F(ServiceRecordsTest, APicturesRecordNamesItsThumbnails) {
    struct Row {
        const char* name;
        QSize size;
    };
    // One row exceeds every thumbnail side and the other fits some sides, so both branches of the
    // loop below run.
    const Row rows[] = {
        {"wider than every side", {1200, 300}},
        {"taller than some sides", {60, 80}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A real encoded PNG is needed here, unlike pngOf's header, because the thumbnails are
        // decoded and measured.
        QImage image(row.size, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "PNG"));
        const QString url = emulator.storeFile("shot.png", png);
        const auto record = emulator.fileRecord(url, conversationId, 1);
        ASSERT_TRUE(record);
        for (const int side : zvemu::ServiceEmulator::kThumbnailSides) {
            SCOPED_TRACE(side);
            const QString thumbnail =
                record->value(QStringLiteral("thumb_url_%1").arg(side)).toString();
            // The longer side decides: a picture no larger than the side keeps its own URL and no
            // thumbnail is stored.
            if (std::max(row.size.width(), row.size.height()) <= side) {
                EXPECT_EQ(thumbnail, url);
                continue;
            }
            const auto stored = emulator.storedFile(thumbnail);
            ASSERT_TRUE(stored) << thumbnail.toStdString();
            EXPECT_EQ(stored->contentType, "image/png");
            const QImage picture = QImage::fromData(stored->data);
            // KeepAspectRatio fits both sides inside the square; 1200x300 into a side of 100 would
            // give 100x25.
            EXPECT_EQ(picture.size(), row.size.scaled(side, side, Qt::KeepAspectRatio));
        }
    }
    // A text file still gets a record, but with no thumb_url_ keys at all.
    const auto notes =
        emulator.fileRecord(emulator.storeFile("notes.txt", "plain words"), conversationId, 1);
    ASSERT_TRUE(notes);
    for (const QString& key : notes->keys()) {
        EXPECT_FALSE(key.startsWith("thumb_url_")) << key.toStdString();
    }
}

TEST_F(ServiceRecordsTest, AConversationsRecordIsEachMembersOwnView) {
    // Ann wrote both messages: she has read them, Bob has not; his row shows the first.
    const auto annView = emulator.conversationRecord(conversationId, ann.accountId);
    const auto bobView = emulator.conversationRecord(conversationId, bob.accountId);
    ASSERT_TRUE(annView && bobView);
    struct Case {
        const char* field;
        qint64 ann;
        qint64 bob;
    };
    // Ann wrote 1 and 2, so she read up to 2 with none unread; Bob read nothing (0), has 2 unread
    // and his inbox row points at 1, his first unread. The default -9 makes a missing field fail
    // instead of reading as 0.
    for (const Case& c : {Case{"read_message_nr", 2, 0}, Case{"unread_count", 0, 2},
                          Case{"inbox_message_nr", 2, 1}, Case{"last_inbox_nr", 2, 2},
                          Case{"join_message_nr", 1, 1}, Case{"show_message_nr", 2, 2}}) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ((*annView)[c.field].toInteger(-9), c.ann);
        EXPECT_EQ((*bobView)[c.field].toInteger(-9), c.bob);
    }
    EXPECT_LT((*annView)["hide_message_nr"].toInteger(), (*annView)["show_message_nr"].toInteger());

    // A member who joins later sees the history from the next message on.
    const zvemu::Account cyd = emulator.addAccount("cyd@example.com", "secret");
    call("conversation/add_members/" + conversationId, {{"emails", "cyd@example.com"}}, annIn);
    EXPECT_EQ((*emulator.conversationRecord(conversationId, cyd.accountId))["join_message_nr"]
                  .toInteger(),
              3);
    // Bob's welcome becomes message 3; streaming from horizon 0 takes Cyd's whole stream, which
    // must carry no message but that one.
    call("message/store/" + conversationId, {{"message", "welcome"}}, bobIn);
    const QList<QJsonObject> cydStream = streamAfter(cyd, 0);
    QList<qint64> numbers;
    for (const QJsonObject& record : cydStream) {
        if (record["mk_rec_type"] == "message") {
            numbers.append(record["message_nr"].toInteger());
        }
    }
    EXPECT_EQ(numbers, QList<qint64>{3});
    auto sync = call("conversation/sync/" + conversationId, {{"mk_direction", "ic_full"}},
                     emulator.issueCredentials(cyd.accountId));
    // A full sync for Cyd must return that one message only, with is_init set in the header.
    EXPECT_EQ(sync->json()["stream"].toArray().size(), 1);
    EXPECT_TRUE(sync->json()["header"].toObject()["is_init"].toBool());
}

TEST_F(ServiceRecordsTest, AResetReachesEveryMemberAsTheirRecordMarkedReset) {
    const qint64 annHorizon = emulator.eventHorizon(ann.accountId);
    const qint64 bobHorizon = emulator.eventHorizon(bob.accountId);
    // Both members must then gain exactly one conv record, marked is_reset and carrying every conv
    // field; an unknown id gives false.
    ASSERT_TRUE(emulator.resetConversation(conversationId));
    for (const auto& [account, horizon] :
         {std::pair{ann, annHorizon}, std::pair{bob, bobHorizon}}) {
        const QList<QJsonObject> records = streamAfter(account, horizon);
        ASSERT_EQ(kinds(records), QStringList{"conv"});
        EXPECT_TRUE(records[0]["is_reset"].toBool());
        EXPECT_EQ(missingFields(records[0]), QStringList());
    }
    EXPECT_FALSE(emulator.resetConversation("no-such-conversation"));
}

TEST_F(ServiceRecordsTest, WriteRoutesPlayFaultsBeforeAndAfterActing) {
    const QString c = conversationId;
    struct Route {
        QString path;
        QJsonObject body;
    };
    const Route routes[] = {
        {"message/store/" + c, {{"message", "again"}}},
        {"message/pin/" + c, {{"message_nr", 1}}},
        {"conversation/store/" + c, {{"topic", "Renamed"}}},
        {"conversation/show_activity/" + c, {{"is_writing", true}}},
    };
    // status is what the emulator logged for the request, -1 where it closed the connection; acted
    // says whether the route's change must reach Bob's stream.
    struct Play {
        const char* name;
        Fault fault;
        bool acted;
        int status;  // -1: the connection closed
    };
    // Closing before the answer and error statuses leave the state untouched; closing after acting
    // and dropping mid-answer apply the change anyway, so a failed call does not prove the write
    // did not happen.
    const Play plays[] = {
        {"closed before", Fault::closeBeforeAnswer(), false, -1},
        {"503", Fault::withStatus(503), false, 503},
        {"500", Fault::withStatus(500), false, 500},
        {"closed after acting", Fault::closeAfterActing(), true, -1},
        {"dropped mid-answer", Fault::dropConnection(), true, -1},
    };
    for (const Route& route : routes) {
        for (const Play& play : plays) {
            SCOPED_TRACE((route.path + " " + play.name).toStdString());
            // The route's effects show in the other member's stream.
            const qint64 horizon = emulator.eventHorizon(bob.accountId);
            // The fault is injected before every call, so each play meets its own fault.
            emulator.injectFault(route.path, play.fault);
            auto outcome = call(route.path, route.body, annIn);
            EXPECT_EQ(emulator.lastRequest(route.path)->status, play.status);
            // With a status the client gets a response carrying it; a closed connection gives no
            // status, only a nonzero error code on the task result.
            if (play.status > 0) {
                EXPECT_EQ(outcome->status(), play.status);
            } else {
                EXPECT_NE(outcome->errorCode(), 0);
            }
            // Bob's horizon moving past the saved one shows the route acted.
            EXPECT_EQ(emulator.eventHorizon(bob.accountId) > horizon, play.acted);
        }
    }
}
