/*
 * Checks ZVURLHandler at three levels: parsing zelvo: links into an action, a conversation id and
 * decoded parameters; reading tel: numbers and converting UUIDs to and from their URL form; and
 * dispatching whole URLs by scheme and source. The dispatch tests register RecordingHandler as the
 * handler class, so the process-wide instance that handler() returns logs which override each URL
 * reached. They also install a confirmation callback that records notification ids. TearDown
 * clears both registrations, so later tests get the base class.
 */
#include "ZelvoKit/support/url/ZVURLHandler.h"

#include "ZelvoKit/support/base/ZelvoUtils.h"

#include <gtest/gtest.h>

#include <QtCore/QStringList>

using namespace Qt::StringLiterals;

namespace {

using Link = ZVURLHandler::ZelvoLink;
using Parameters = ZVURLHandler::Parameters;

// Each case gives the expected link as {action, conversationId, parameters}; a {} action is a null
// QString, which is how "no action" is told apart from an empty action.
TEST(ZVURLHandlerTest, ZelvoLinkGrammar) {
    struct Case {
        QString url;
        Link expected;
    };
    const QString id = u"Ab-_0123456789xYzAbCdE"_s;  // URL-safe ids are case-sensitive
    // In the notification_id case %20 becomes a space and the escapes %C3%A9 together make one
    // UTF-8 character, while "+" is kept as a plus rather than read as a space.
    const Case cases[] = {
        {u"zelvo:"_s + id, {{}, id, {}}},
        {u"zelvo://"_s + id, {{}, id, {}}},
        {u"zelvo:"_s, {{}, u""_s, {}}},
        // Two bare words and a pair: the last word is the action.
        {u"zelvo:?first&second&key=value"_s, {u"second"_s, u""_s, {{u"key"_s, u"value"_s}}}},
        // A second "=" ends the value.
        {u"zelvo:x?k=a=b"_s, {{}, u"x"_s, {{u"k"_s, u"a"_s}}}},
        {u"zelvo:x?confirm&notification_id=N%20%C3%A9+1"_s,
         {u"confirm"_s, u"x"_s, {{u"notification_id"_s, u"N é+1"_s}}}},
        // Only the piece after the first "?" is the query.
        {u"zelvo:x?one?two"_s, {u"one"_s, u"x"_s, {}}},
        // With an authority the path and the fragment are no part of the id or the query.
        {u"zelvo://"_s + id + u"/path?act&k=v#frag"_s, {u"act"_s, id, {{u"k"_s, u"v"_s}}}},
        // Bad escapes leave their keys out: not hexadecimal, cut short, not UTF-8.
        {u"zelvo:x?a=%G1&b=%E2%82&c=%FF&d=%&e=%4&ok=%41"_s, {{}, u"x"_s, {{u"ok"_s, u"A"_s}}}},
        // ...also when an earlier component set the key.
        {u"zelvo:x?a=1&a=%ZZ"_s, {{}, u"x"_s, {}}},
        {u"zelvo:x?k="_s, {{}, u"x"_s, {{u"k"_s, u""_s}}}},
        {u"zelvo:x?&&"_s, {{}, u"x"_s, {}}},
    };
    for (const Case& c : cases) {
        const Link link = ZVURLHandler::parseZelvoUrl(c.url);
        EXPECT_EQ(link.action, c.expected.action) << c.url.toStdString();
        // EXPECT_EQ treats a null and an empty QString as equal, so whether the action is null is
        // checked on its own.
        EXPECT_EQ(link.action.isNull(), c.expected.action.isNull()) << c.url.toStdString();
        EXPECT_EQ(link.conversationId, c.expected.conversationId) << c.url.toStdString();
        EXPECT_EQ(link.parameters, c.expected.parameters) << c.url.toStdString();
        // An empty value is kept apart from an absent one.
        for (const QString& value : std::as_const(link.parameters)) {
            EXPECT_FALSE(value.isNull()) << c.url.toStdString();
        }
    }
}

TEST(ZVURLHandlerTest, PhoneNumberIsReadFromTheText) {
    const std::pair<QString, QString> cases[] = {
        {u"tel://+1(555)#2"_s, u"+1(555)#2"_s},
        {u"tel://+1%20555/ignored"_s, u"+1 555"_s},
        {u"tel://12%G"_s, u"12%G"_s},  // a bad escape is shown as written
        {u"tel:+15550100"_s, u""_s},
    };
    for (const auto& [url, number] : cases) {
        EXPECT_EQ(ZVURLHandler::phoneNumberOf(url), number) << url.toStdString();
    }
}

// The fixed pair shows that hex digits are accepted in upper case and come back lower case. The
// loop checks random UUIDs for the fixed length and for no '+', '/' or '=', so the round trip is
// compared with the lower-cased input.
TEST(ZVURLHandlerTest, UuidUrlFormRoundTrip) {
    EXPECT_EQ(ZVURLHandler::urlEncodeUUID(u"00112233-4455-6677-8899-AABBCCDDEEFF"_s),
              u"ABEiM0RVZneImaq7zN3u_w"_s);
    EXPECT_EQ(ZVURLHandler::urlDecodeUUID(u"ABEiM0RVZneImaq7zN3u_w"_s),
              u"00112233-4455-6677-8899-aabbccddeeff"_s);
    for (int i = 0; i < 64; ++i) {
        const QString uuid = ZelvoUtils::generateUUID();
        const QString encoded = ZVURLHandler::urlEncodeUUID(uuid);
        ASSERT_EQ(encoded.size(), ZVURLHandler::kEncodedUUIDLength);
        EXPECT_FALSE(encoded.contains(u'+') || encoded.contains(u'/') || encoded.contains(u'='));
        EXPECT_EQ(ZVURLHandler::urlDecodeUUID(encoded), uuid.toLower());
    }
}

// Encoding a non-UUID gives an empty string; decoding fails for every text whose length is not 22
// characters, including one character short and one or two too many.
TEST(ZVURLHandlerTest, MalformedIdsDecodeToNothing) {
    EXPECT_EQ(ZVURLHandler::urlEncodeUUID(u"not-a-uuid"_s), u""_s);
    for (const QString& encoded : {u""_s, u"short"_s, u"ABEiM0RVZneImaq7zN3u_"_s,
                                   u"ABEiM0RVZneImaq7zN3u_wA"_s, u"ABEiM0RVZneImaq7zN3u_wAB"_s}) {
        EXPECT_TRUE(ZVURLHandler::urlDecodeUUID(encoded).isNull()) << encoded.toStdString();
    }
}

// Records which operation the dispatch chose.
class RecordingHandler : public ZVURLHandler {
public:
    // Each override appends a line naming the operation and its argument, so comparing the whole
    // list shows both which path ran and that it ran once.
    QStringList calls;
    bool handleFileUrl(const QUrl& url) override {
        calls << u"file "_s + url.toString();
        return true;
    }
    bool handlePhoneUrl(const QString& url) override {
        calls << u"tel "_s + url;
        return true;
    }
    bool handleSystemUrl(const QString& url) override {
        calls << u"system "_s + url;
        return true;
    }
    // Only the scheme is recorded; the cases show it arrives lower-cased, and empty for text
    // without a scheme.
    void refuseUrl(const QString& /*url*/, const QString& scheme) override {
        calls << u"refused "_s + scheme;
    }
    // Forwards to the base so the real zelvo: handling, such as account confirmation, still runs
    // after the call is logged.
    bool handleZelvoAction(const QString& action, const QString& conversationId,
                           const Parameters& parameters, const QRectF& rect,
                           platform::View* view) override {
        calls << u"zelvo "_s + conversationId;
        return ZVURLHandler::handleZelvoAction(action, conversationId, parameters, rect, view);
    }
};

class ZVURLHandlerDispatchTest : public testing::Test {
protected:
    // The factory makes handler() build a RecordingHandler. The callback captures this fixture and
    // appends to confirmed, which is why TearDown removes it before the fixture goes away.
    void SetUp() override {
        ZVURLHandler::setUrlHandlerClass([] { return std::make_unique<RecordingHandler>(); });
        ZVURLHandler::setAccountConfirmation(
            [this](const QString& notificationId) { confirmed << notificationId; });
    }
    void TearDown() override {
        ZVURLHandler::setUrlHandlerClass(nullptr);
        ZVURLHandler::setAccountConfirmation(nullptr);
    }
    // The cast is valid only while RecordingHandler is the registered class.
    RecordingHandler& handler() { return static_cast<RecordingHandler&>(ZVURLHandler::handler()); }

    QStringList confirmed;
};

// Schemes in any case; a file only from the desktop's events; the desktop gets web and mail
// addresses only.
TEST_F(ZVURLHandlerDispatchTest, SchemeAndSourceChooseTheHandler) {
    using Source = ZVURLHandler::Source;
    // fromLink and fromEvent hold the single call expected when the URL comes from a link and when
    // it comes from the desktop's open-URL event.
    struct Case {
        QString url;
        QString fromLink;
        QString fromEvent;
    };
    const Case cases[] = {
        {u"file:///tmp/a.txt"_s, u"refused file"_s, u"file file:///tmp/a.txt"_s},
        {u"FILE:///tmp/a.txt"_s, u"refused file"_s, u"file file:///tmp/a.txt"_s},
        {u"zelvo:AbC"_s, u"zelvo AbC"_s, u"zelvo AbC"_s},
        {u"Zelvo:AbC"_s, u"zelvo AbC"_s, u"zelvo AbC"_s},
        {u"tel://+1(555)#2"_s, u"tel tel://+1(555)#2"_s, u"tel tel://+1(555)#2"_s},
        {u"https://example.com/a"_s, u"system https://example.com/a"_s,
         u"system https://example.com/a"_s},
        {u"Mailto:a@b.c"_s, u"system Mailto:a@b.c"_s, u"system Mailto:a@b.c"_s},
        {u"ftp://example.com/a"_s, u"refused ftp"_s, u"refused ftp"_s},
        {u"javascript:alert(1)"_s, u"refused javascript"_s, u"refused javascript"_s},
        {u"no scheme"_s, u"refused "_s, u"refused "_s},
    };
    for (const Case& c : cases) {
        for (const Source source : {Source::Link, Source::OpenUrlEvent}) {
            handler().calls.clear();
            ZVURLHandler::handler().handle(c.url, source);
            EXPECT_EQ(handler().calls,
                      QStringList{source == Source::Link ? c.fromLink : c.fromEvent})
                << c.url.toStdString() << (source == Source::Link ? " link" : " event");
        }
    }
    handler().calls.clear();
    // A null URL returns false before any override is called.
    EXPECT_FALSE(ZVURLHandler::handler().handle(QString()));
    EXPECT_TRUE(handler().calls.isEmpty());

    // The user is told plainly; a link without a scheme too.
    EXPECT_EQ(ZVURLHandler::refusedText(u"FILE"_s), ZVURLHandler::kRefusedFileText.toString());
    // The file scheme has its own text whatever its case; any other scheme is quoted in a general
    // sentence, and a missing scheme gets a third text.
    EXPECT_EQ(ZVURLHandler::refusedText(u"ftp"_s),
              u"Links of the kind “ftp:” are not opened; only web and e-mail links are."_s);
    EXPECT_EQ(ZVURLHandler::refusedText(QString()), ZVURLHandler::kRefusedNoSchemeText.toString());
}

TEST_F(ZVURLHandlerDispatchTest, ConfirmNeedsANotificationId) {
    // %2D decodes to "-", so the callback receives the decoded id "n-1".
    EXPECT_TRUE(handler().handle(u"zelvo:?confirm&notification_id=n%2D1"_s));
    EXPECT_EQ(confirmed, QStringList{u"n-1"_s});

    confirmed.clear();
    // The cases are: confirm without an id, confirm with an empty id, an id without confirm, and
    // an unknown action. Each returns false and none reaches the callback.
    for (const QString& url : {u"zelvo:?confirm"_s, u"zelvo:?confirm&notification_id="_s,
                               u"zelvo:?notification_id=n1"_s, u"zelvo:?profile&account_id=a"_s}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(handler().handle(url)) << url.toStdString();
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("Invalid Zelvo URL: zelvo:?"), std::string::npos) << log;
        // The id signs an account in: it never reaches the log.
        EXPECT_EQ(log.find("n1"), std::string::npos) << log;
    }
    EXPECT_TRUE(confirmed.isEmpty());

    // Nothing to sign in with: not handled.
    ZVURLHandler::setAccountConfirmation(nullptr);
    EXPECT_FALSE(handler().handle(u"zelvo:?confirm&notification_id=n1"_s));
}

TEST_F(ZVURLHandlerDispatchTest, OneInstanceOfTheRegisteredClass) {
    // handler() builds the instance from the registered factory on first use and then returns that
    // same one, so calls made through `first` show up in handler().
    ZVURLHandler& first = ZVURLHandler::handler();
    EXPECT_NE(dynamic_cast<RecordingHandler*>(&first), nullptr);
    first.handle(u"zelvo:x"_s);
    EXPECT_EQ(handler().calls.size(), 1);

    // A reset between tests starts a fresh instance of the same class.
    ZVURLHandler::reset();
    EXPECT_NE(dynamic_cast<RecordingHandler*>(&ZVURLHandler::handler()), nullptr);
    EXPECT_TRUE(handler().calls.isEmpty());

    // Changing the registered class, here to none, also drops the current instance, so the next
    // handler() returns a plain ZVURLHandler.
    ZVURLHandler::setUrlHandlerClass(nullptr);
    ZVURLHandler& base = ZVURLHandler::handler();
    EXPECT_EQ(dynamic_cast<RecordingHandler*>(&base), nullptr);
    // The base hands nothing to the desktop and shows no menu, but always ends the menu's turn.
    EXPECT_FALSE(base.handle(u"https://example.com"_s));
    EXPECT_FALSE(base.handle(u"tel://1"_s));
    EXPECT_FALSE(base.handle(u"file:///tmp/a"_s));
    bool completed = false;
    base.showShareMenuForUrl(u"https://example.com"_s, {}, nullptr, [&] { completed = true; });
    EXPECT_TRUE(completed);
}

}  // namespace
