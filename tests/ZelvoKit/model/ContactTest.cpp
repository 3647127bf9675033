/*
 * Tests the Contact model by applying contact stream records to a signed-in session from the
 * repository test support: derived names, avatar choice by screen scale, stored avatar text,
 * last-seen text, predicates, and changes sent to the emulated service. contactFrom applies one
 * record and looks the contact up by its account_id, which defaults to kFoxId, so repeated calls
 * update the same contact. Tests of outgoing changes wait for the emulator to answer, then read
 * the recorded requests, their bodies and their sequence numbers, and wait until the contact no
 * longer needs sync.
 */
#include "ZelvoKit/model/Contact.h"

#include "tests/ZelvoKit/model/RepositoryTestSupport.h"

#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/support/text/ZVLocalization.h"
#include "ZelvoKit/support/text/ZVNameUtils.h"
#include "platform/foundation/Application.h"

#include <QtCore/QJsonArray>
#include <QtCore/QTimeZone>

#include <cmath>

namespace {

using namespace Qt::Literals::StringLiterals;
using modeltest::streamRecord;

// Default account id, so records without an account_id all update this one contact.
const QString kFoxId = u"7a1e0c4d-2b3f-4e5a-8c6d-9e0f1a2b3c4d"_s;

class ContactTest : public modeltest::SignedInTest {
protected:
    // The contact after a record with the fields, made afresh each time.
    std::shared_ptr<Contact> contactFrom(QJsonObject fields) {
        // The default is taken when account_id is absent or not a string.
        const QString id = fields.value(u"account_id"_s).toString(kFoxId);
        fields.insert(u"account_id"_s, id);
        // EXPECT rather than ASSERT, since gtest's ASSERT macros need a void function. A nullptr
        // from applyLocally means the record was accepted.
        EXPECT_EQ(applyLocally(session_, {streamRecord(u"contact"_s, fields)}), nullptr);
        // Gives a null pointer when no contact has this id, which is why callers ASSERT_TRUE the
        // result.
        return session_->contacts().value(id);
    }
};

TEST_F(ContactTest, DerivedNamesFromTheRecord) {
    // The service address is formed as name@host, for example "rf" becomes "rf@" plus this host.
    const QString host = ZVApi::api().baseURL().host();
    struct Case {
        const char* name;
        QJsonObject fields;
        QString friendlyEmail;
        QString displayName;
        QStringList suggested;
        QString shortName;
    };
    const Case cases[] = {
        {"name and e-mail",
         {{u"display_name"_s, u"Red Fox"_s}, {u"email"_s, u"Fox@Example.com"_s}},
         u"Fox@Example.com"_s,
         u"Red Fox"_s,
         {u"Red"_s, u"RedF"_s, u"RedFox"_s},
         u"Red"_s},
        {"an address wins over the e-mail and joins the names",
         {{u"display_name"_s, u"Red Fox"_s},
          {u"email"_s, u"fox@example.com"_s},
          {u"zelvo_address"_s, u"rf"_s}},
         u"rf@"_s + host,
         u"Red Fox"_s,
         {u"Red"_s, u"RedF"_s, u"RedFox"_s, u"rf"_s},
         u"Red"_s},
        {"no name and no e-mail",
         {},
         u"<email unavailable>"_s,
         u"<email unavailable>"_s,
         {u"<email"_s, u"<emailu"_s, u"<emailunavailable>"_s},
         u"<email"_s},
        {"one-letter parts count only as initials",
         {{u"display_name"_s, u"J. R. Tolkien"_s}},
         u"<email unavailable>"_s,
         u"J. R. Tolkien"_s,
         {u"JR"_s, u"JRT"_s, u"JRTolkien"_s},
         u"JR"_s},
        {"a name of punctuation gives no short name",
         {{u"display_name"_s, u"..."_s}},
         u"<email unavailable>"_s,
         u"..."_s,
         {},
         u"?"_s},
    };
    // Gives each case its own account id (suffix 0, 1, …), so fields from an earlier case cannot
    // carry over into a later one.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject fields = c.fields;
        fields.insert(u"account_id"_s,
                      u"7a1e0c4d-2b3f-4e5a-8c6d-00000000000"_s + QString::number(n++));
        const auto contact = contactFrom(fields);
        ASSERT_TRUE(contact);
        EXPECT_EQ(contact->friendlyEmail(), c.friendlyEmail);
        EXPECT_EQ(contact->displayName(), c.displayName);
        EXPECT_EQ(contact->suggestedFriendlyNames(), c.suggested);
        EXPECT_EQ(contact->shortName(), c.shortName);
    }
}

TEST_F(ContactTest, AvatarsByScreenScaleFromTextOrObject) {
    const QJsonObject all{
        {u"size_50"_s, u"s50"_s}, {u"size_100"_s, u"s100"_s}, {u"size_700"_s, u"s700"_s}};
    const QJsonObject noLarge{{u"size_50"_s, u"s50"_s}, {u"size_100"_s, u"s100"_s}};
    const QJsonObject onlySmall{{u"size_50"_s, u"s50"_s}};
    // Compact JSON text of the same object, so both the text form and the object form of
    // avatar_urls are tested.
    const auto text = [](const QJsonObject& object) {
        return QJsonValue(QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)));
    };
    struct Case {
        const char* name;
        double scale;
        QJsonValue avatars;
        QString large;
        QString small;
    };
    const Case cases[] = {
        {"retina, text", 2.0, text(all), u"s700"_s, u"s100"_s},
        {"retina, object", 2.0, all, u"s700"_s, u"s100"_s},
        {"retina without size_700 takes size_100", 2.0, noLarge, u"s100"_s, u"s100"_s},
        {"retina with the smallest alone", 2.0, onlySmall, QString(), u"s50"_s},
        {"plain screen", 1.0, all, u"s100"_s, u"s50"_s},
        {"plain screen without size_100", 1.0, onlySmall, QString(), u"s50"_s},
        {"text that is not JSON", 2.0, u"{not json"_s, QString(), QString()},
        {"JSON that is not an object", 2.0, u"[1,2]"_s, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The scale is set before the record is applied. At 2.0, size_700 is the large avatar and
        // size_100 the small one; at 1.0, size_100 and size_50. A missing large size leaves the
        // large URL empty.
        platform::Application::shared().setScreenScale(c.scale);
        const auto contact = contactFrom({{u"avatar_urls"_s, c.avatars}});
        ASSERT_TRUE(contact);
        EXPECT_EQ(contact->largeAvatarURL(), c.large);
        EXPECT_EQ(contact->smallAvatarURL(), c.small);
    }
    // A record without avatars keeps them; the stored text gives them again after a restart.
    platform::Application::shared().setScreenScale(2.0);
    contactFrom({{u"avatar_urls"_s, all}});
    // This record has no avatar_urls and the same default id, so the avatars set just before must
    // survive.
    const auto kept = contactFrom({{u"display_name"_s, u"Fox"_s}});
    EXPECT_EQ(kept->largeAvatarURL(), u"s700"_s);
    EXPECT_EQ(applyLocally(session_, {streamRecord(u"contact"_s, {{u"account_id"_s, kFoxId},
                                                                  {u"avatar_urls"_s, 12}})})
                  ->code(),
              ZVError::WrongValueClass);
    EXPECT_EQ(kept->largeAvatarURL(), u"s700"_s);
}

TEST_F(ContactTest, DerivedNamesFollowEachLaterRecordAndRename) {
    const QString host = ZVApi::api().baseURL().host();
    const auto fox = contactFrom({{u"display_name"_s, u"Red Fox"_s}, {u"email"_s, u"f@x.org"_s}});
    ASSERT_TRUE(fox);
    // Read once, so that what follows must replace names already made.
    EXPECT_EQ(fox->displayName(), u"Red Fox"_s);
    EXPECT_EQ(fox->friendlyEmail(), u"f@x.org"_s);
    EXPECT_EQ(fox->shortName(), u"Red"_s);
    // Stored so the test can show that the rename below produces new initials.
    const QString initialsBefore = fox->initials();

    // Same default id, so this updates fox. With no e-mail given, the address supplies
    // friendlyEmail and adds "bj" to the suggested names.
    contactFrom({{u"display_name"_s, u"Blue Jay"_s}, {u"zelvo_address"_s, u"bj"_s}});
    EXPECT_EQ(fox->displayName(), u"Blue Jay"_s);
    EXPECT_EQ(fox->friendlyEmail(), u"bj@"_s + host);
    EXPECT_EQ(fox->suggestedFriendlyNames(),
              (QStringList{u"Blue"_s, u"BlueJ"_s, u"BlueJay"_s, u"bj"_s}));
    EXPECT_NE(fox->initials(), initialsBefore);
    EXPECT_EQ(fox->initials(), ZVNameUtils::extractInitials(u"Blue Jay"_s));

    // An empty name makes the display name fall back to the address form. desc is built from that
    // display name.
    fox->setName(QString());
    EXPECT_EQ(fox->displayName(), u"bj@"_s + host);
    EXPECT_EQ(fox->desc(), u"Contact: bj@"_s + host);
}

TEST_F(ContactTest, AvatarObjectsAreStoredAsTheirCompactJson) {
    const struct {
        const char* name;
        QJsonObject sizes;
    } cases[] = {
        {"plain URLs",
         {{u"size_50"_s, u"https://a.example/1/50"_s},
          {u"size_100"_s, u"https://a.example/1/100"_s}}},
        {"no sizes", {}},
        {"quotes, backslashes and controls",
         {{u"size_50"_s, u"a\"b\\c\td"_s}, {u"size_100"_s, u"x"_s}}},
        {"beyond ASCII", {{u"size_50"_s, u"https://a.example/\u00e9l\u00e8ve"_s}}},
        {"a value that is not text", {{u"size_50"_s, 50}, {u"size_100"_s, u"s100"_s}}},
        {"a key beyond ASCII", {{u"t\u00e4ll"_s, u"s"_s}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto contact = contactFrom({{u"avatar_urls"_s, c.sizes}});
        ASSERT_TRUE(contact);
        // The stored text must equal Qt's compact JSON of the object. This includes escaped quotes
        // and controls, non-ASCII text and keys, and non-string values.
        EXPECT_EQ(contact->avatarUrlsText(),
                  QString::fromUtf8(QJsonDocument(c.sizes).toJson(QJsonDocument::Compact)));
    }
}

TEST_F(ContactTest, LastSeenText) {
    // scheduler().now() is in seconds as a double; it is floored to whole seconds for the epoch
    // arithmetic.
    const qint64 now = static_cast<qint64>(std::floor(scheduler().now()));
    const QDateTime longAgo = QDateTime::fromSecsSinceEpoch(now - 10 * 86400, QTimeZone::utc());
    struct Case {
        const char* name;
        QString accountId;
        QJsonValue activity;
        QString expected;
    };
    // Order matters. "never active" applies no record and must come before the cases that give
    // kFoxId an activity time; the test expects contactFromId to return a contact even so.
    const Case cases[] = {
        {"the account itself", session_->sessionId(), now - 30 * 60, u"in the mirror"_s},
        {"never active", kFoxId, QJsonValue(), u"Unknown"_s},
        {"30 minutes ago", kFoxId, now - 30 * 60, u"Just now"_s},
        {"in 59 minutes", kFoxId, now + 59 * 60, u"Just now"_s},
        {"ten days ago", kFoxId, longAgo.toSecsSinceEpoch(),
         ZVLocalization::formatDate(longAgo, true)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.activity.isNull()) {
            contactFrom({{u"account_id"_s, c.accountId}, {u"activity_time"_s, c.activity}});
        }
        const auto contact = session_->contactFromId(c.accountId);
        ASSERT_TRUE(contact);
        EXPECT_EQ(contact->lastSeenText(), u"Last active: "_s + c.expected);
    }
}

TEST_F(ContactTest, PredicatesAndTexts) {
    // The local contact exists without any record applied here; its name "anna" comes from the
    // signed-in fixture.
    const auto own = session_->localContact();
    EXPECT_TRUE(own->isLocalContact());
    EXPECT_EQ(own->displayNameWithYou(), u"anna (you)"_s);
    EXPECT_EQ(own->friendlyZelvoId(), u"Unassigned"_s);

    const auto fox = contactFrom({{u"display_name"_s, u"Fox"_s},
                                  {u"zelvo_address"_s, u"fox"_s},
                                  {u"mk_account_status"_s, u"closed"_s}});
    EXPECT_FALSE(fox->isLocalContact());
    EXPECT_EQ(fox->displayNameWithYou(), u"Fox"_s);
    EXPECT_EQ(fox->friendlyZelvoId(), u"fox@"_s + ZVApi::api().baseURL().host());
    EXPECT_TRUE(fox->isZelvoContact());
    EXPECT_EQ(fox->desc(), u"Contact: Fox"_s);
    // An unknown status word keeps the status it had.
    contactFrom({{u"mk_account_status"_s, u"sleeping"_s}});
    // The value stays what the "closed" record set, since "sleeping" changes nothing.
    EXPECT_EQ(fox->accountStatus(), 6);
    contactFrom({{u"mk_account_status"_s, u"banned"_s}});
    EXPECT_FALSE(fox->isZelvoContact());
}

// --- changes sent to the service ---

TEST_F(ContactTest, RenameAndHideGoOutOneFieldAtATime) {
    // Both changes are made before any wait, yet each goes out as its own request.
    const auto fox = contactFrom({{u"display_name"_s, u"Fox"_s}});
    fox->setName(u"Red Fox"_s);
    fox->hideContact();
    EXPECT_EQ(fox->displayName(), u"Red Fox"_s);
    ASSERT_TRUE(waitForAnswered(u"contact/describe"_s));
    ASSERT_TRUE(waitForAnswered(u"contact/hide"_s));
    // Waits until both answers are processed and the contact no longer needs sync.
    ASSERT_TRUE(settle([&] { return !fox->needsSync(); }));

    const auto describe = emulator.requests(u"contact/describe"_s);
    ASSERT_EQ(describe.size(), 1);
    EXPECT_EQ(describe[0].body.value(u"contact_id"_s).toString(), kFoxId);
    EXPECT_EQ(describe[0].body.value(u"contact_name"_s).toString(), u"Red Fox"_s);
    const auto hide = emulator.requests(u"contact/hide"_s);
    ASSERT_EQ(hide.size(), 1);
    EXPECT_EQ(hide[0].body.value(u"contacts"_s).toArray(), QJsonArray{kFoxId});
    // The name went first: the lower field.
    EXPECT_LT(describe[0].sequence, hide[0].sequence);
}

TEST_F(ContactTest, ANamelessContactIsDescribedWithNullAndTheOwnNameIsNotSent) {
    const auto fox = contactFrom({});
    fox->setName(QString());
    ASSERT_TRUE(waitForAnswered(u"contact/describe"_s));
    const auto describe = emulator.lastRequest(u"contact/describe"_s);
    // The key must be present with a null value, not left out.
    EXPECT_TRUE(describe->body.contains(u"contact_name"_s));
    EXPECT_TRUE(describe->body.value(u"contact_name"_s).isNull());

    session_->localContact()->setName(u"Anna K"_s);
    EXPECT_EQ(session_->localContact()->displayName(), u"Anna K"_s);
    // Renaming the local contact changes it only locally and leaves nothing to sync.
    EXPECT_FALSE(session_->localContact()->needsSync());
}

TEST_F(ContactTest, ARejectedHideIsNotRetriedAndTheContactStaysHidden) {
    const auto fox = contactFrom({});
    emulator.injectFault(u"contact/hide"_s, zvemu::Fault::withStatus(404, u"not_found"_s));
    fox->hideContact();
    ASSERT_TRUE(waitForAnswered(u"contact/hide"_s));
    ASSERT_TRUE(settle([&] { return !fox->needsSync(); }));
    EXPECT_TRUE(fox->isHiddenForAdd());
    // Moves the clock past one commit retry delay plus the queue send delay, so any retry would
    // already have gone out; the count staying at 1 shows none did.
    scheduler().advance(ZVRepositorySession::kCommitRetryDelay + ZVApi::kQueueSendDelay);
    EXPECT_EQ(emulator.requestCount(u"contact/hide"_s), 1);
}

}  // namespace
