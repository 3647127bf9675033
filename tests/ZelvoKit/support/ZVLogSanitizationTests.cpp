#include "ZelvoKit/support/log/ZVLogSanitization.h"

#include "ZelvoKit/support/base/ZVError.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"

#include <QtCore/QFile>
#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using namespace Qt::Literals::StringLiterals;

QJsonObject parse(const char* json) {
    return QJsonDocument::fromJson(json).object();
}

// `piece` as many times as a line of the longest kind the log masks whole (1 MiB) holds `unit`.
std::string megabyteLineOf(const std::string& unit, const std::string& piece) {
    constexpr std::size_t LineLength = 1 << 20;
    std::string line;
    for (std::size_t length = 0; length < LineLength; length += unit.size()) {
        line += piece;
    }
    return line;
}

TEST(ZVLogSanitizationTest, MaskedValuesByKindAndLength) {
    const struct {
        const char* name;
        const char* key;
        QJsonValue value;
        QJsonValue expected;
    } cases[] = {
        {"short password", "password", u"hunter22"_s, u"********"_s},
        {"subject", "subject", u"Our plans"_s, u"*********"_s},
        {"19 characters", "message", QString(19, u'm'), QString(19, u'*')},
        {"20 characters", "message", QString(20, u'm'), u"*20*"_s},
        {"45-character ticket", "ticket", QString(45, u't'), u"*45*"_s},
        {"length in UTF-16 units", "message", u"h\u00e9llo \U0001F600"_s, u"********"_s},
        {"empty", "password", u""_s, u""_s},
        {"number", "ticket", 12345, u"Number"_s},
        {"boolean", "ticket", true, u"Boolean"_s},
        {"dictionary", "cleaned_html", QJsonObject{{"a", 1}}, u"Dictionary"_s},
        {"array", "message", QJsonArray{1}, u"Array"_s},
        {"null", "ticket", QJsonValue::Null, u"Null"_s},
        {"words of a message search", "keywords", u"plans for may"_s, u"*************"_s},
        {"words of a contact search", "search_str", u"Dana"_s, u"****"_s},
        {"a mailed sign-up code", "registration_code", u"654-321"_s, u"*******"_s},
        {"the session cookie", "token_id", u"ABC123"_s, u"******"_s},
        {"a join link's key", "conv_url_key", u"k3y"_s, u"***"_s},
        {"a push token", "apn_token_hex", u"0a1b"_s, u"****"_s},
        {"a key in another case", "Password", u"hunter22"_s, u"********"_s},
        {"the address typed to sign in or get a code", "email", u"dana@example.com"_s,
         u"****************"_s},
        {"the address a sign-up code was mailed to", "registration_mail", u"d@e.fi"_s, u"******"_s},
        {"people added by address", "add_emails", u"ben@example.com carl@example.com"_s, u"*32*"_s},
        {"people named by address", "emails", u"ben@example.com"_s, u"***************"_s},
        {"the name typed at sign-up", "display_name", u"Dana Scully"_s, u"***********"_s},
        {"the username claimed", "zelvo_address", u"dana"_s, u"****"_s},
        {"the phone number typed", "phone_nr", u"+358401234567"_s, u"*************"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject input{{QString::fromLatin1(c.key), c.value}, {"conversation_id", "c1"}};
        bool changed = false;
        const QJsonObject result = ZVLogSanitization::sanitizeObject(input, &changed);
        EXPECT_TRUE(changed);
        EXPECT_EQ(result.value(QString::fromLatin1(c.key)), c.expected);
        EXPECT_EQ(result.value(u"conversation_id"), u"c1"_s);

        QJsonObject inPlace = input;
        ZVLogSanitization::sanitizeValue(QString::fromLatin1(c.key), inPlace);
        EXPECT_EQ(inPlace, result);
    }
}

TEST(ZVLogSanitizationTest, ReachesEveryDepthAndLeavesTheInputAlone) {
    const QJsonArray input = QJsonDocument::fromJson(R"([
        {"x": {"ticket": "t"}},
        {"list": [1, {"password": "pw"}, [{"message": "hi"}]], "name": "n"},
        "plain"
    ])")
                                 .array();
    const QJsonArray before = input;

    bool changed = false;
    const QJsonArray result = ZVLogSanitization::sanitizeObject(input, &changed);

    EXPECT_TRUE(changed);
    EXPECT_EQ(result, QJsonDocument::fromJson(R"([
        {"x": {"ticket": "*"}},
        {"list": [1, {"password": "**"}, [{"message": "**"}]], "name": "n"},
        "plain"
    ])")
                          .array());
    EXPECT_EQ(input, before);
}

TEST(ZVLogSanitizationTest, NothingToMaskGivesTheInputBack) {
    const QJsonObject input = parse(R"({"conversation_id": "c1", "nested": {"tickets": [1, 2]}})");
    bool changed = true;
    EXPECT_EQ(ZVLogSanitization::sanitizeObject(input, &changed), input);
    EXPECT_FALSE(changed);

    const QJsonValue scalar(u"ticket"_s);
    EXPECT_EQ(ZVLogSanitization::sanitizeObject(scalar, &changed), scalar);
    EXPECT_FALSE(changed);

    QJsonObject without = input;
    ZVLogSanitization::sanitizeValue(u"password"_s, without);
    EXPECT_EQ(without, input);
}

// A logged call shows the texts only of the keys declared to hold ids and the service's words;
// whatever else it carries, at any depth, is masked, and so is the answer's echo of it.
TEST(ZVLogSanitizationTest, CallsShowOnlyTheTextsOfKeptKeys) {
    const struct {
        const char* name;
        const char* input;
        const char* expected;
    } cases[] = {
        {"ids, numbers and flags stay",
         R"({"conversation_id": "c1", "account_ids": ["a1", "a2"], "message_nr": 7,
             "is_retry": true, "pin_weight": null})",
         R"({"conversation_id": "c1", "account_ids": ["a1", "a2"], "message_nr": 7,
             "is_retry": true, "pin_weight": null})"},
        {"a key no one declared", R"({"note": "Dana's", "count": 2})",
         R"({"note": "******", "count": 2})"},
        {"an array of addresses under a key no one declared",
         R"({"addrs": ["d@e.fi", "ben@x.io"]})", R"({"addrs": ["******", "********"]})"},
        {"a declared key's array masked whole", R"({"remove_addrs": ["d@e.fi"]})",
         R"({"remove_addrs": "Array"})"},
        {"nested in an answer",
         R"({"error_id": "unknown_email", "stream": [{"mk_rec_type": "file",
             "file_name": "Offer.pdf", "extra": {"who": "Dana"}}]})",
         R"({"error_id": "unknown_email", "stream": [{"mk_rec_type": "file",
             "file_name": "*********", "extra": {"who": "****"}}]})"},
        {"a text alone", R"(["Dana"])", R"(["****"])"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonDocument input = QJsonDocument::fromJson(c.input);
        const QJsonValue value =
            input.isObject() ? QJsonValue(input.object()) : QJsonValue(input.array());
        const QJsonDocument expected = QJsonDocument::fromJson(c.expected);
        EXPECT_EQ(ZVLogSanitization::sanitizeCall(value), expected.isObject()
                                                              ? QJsonValue(expected.object())
                                                              : QJsonValue(expected.array()));
    }

    const QJsonObject request{{u"contact_email"_s, u"Dana.Scully@example.com"_s},
                              {u"emails"_s, u"ben@x.io carl@x.io"_s},
                              {u"conversation_id"_s, u"c-1234"_s},
                              {u"topic"_s, u"Al"_s}};
    const QString answer =
        u"No account for dana.scully@EXAMPLE.com, nor carl@x.io, in c-1234; Al said so"_s;
    EXPECT_EQ(ZVLogSanitization::maskEchoesOf(answer, request),
              u"No account for *23*, nor *********, in c-1234; Al said so"_s);
}

TEST(ZVLogSanitizationTest, BodiesAreMaskedWhetherOrNotTheyParse) {
    const struct {
        const char* name;
        QString body;
        QString expected;
    } cases[] = {
        {"answer with a nested ticket",
         uR"({"result": {"ticket": "abcdefghijklmnopqrstuvwxyz", "uuid": "u"}})"_s,
         uR"({"result":{"ticket":"*26*","uuid":"u"}})"_s},
        {"nothing to mask keeps its layout", u"{ \"ok\" : 1 }"_s, u"{ \"ok\" : 1 }"_s},
        {"cut-off body", uR"({"ticket": "abcdef", "message": "half a sen)"_s,
         uR"({"ticket": "******", "message": "**********)"_s},
        {"cut-off body with escapes and numbers", uR"([{"password":"a\"b", "ticket" : 99, )"_s,
         uR"([{"password":"****", "ticket" : "Number", )"_s},
        {"plain text", u"Bad Gateway"_s, u"Bad Gateway"_s},
        // Every word of an array goes, and what follows it stays.
        {"cut-off body with an array of words",
         uR"({"keywords": ["salary", "Dana"], "n": 2, "registration_code": "654-321)"_s,
         uR"({"keywords": "Array", "n": 2, "registration_code": "*******)"_s},
        {"cut-off body with an object and an array cut off",
         uR"({"message": {"a": "x]"}, "subject": ["Offer", "Da)"_s,
         uR"({"message": "Dictionary", "subject": "Array")"_s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZVLogSanitization::sanitizeJsonText(c.body), c.expected);
        EXPECT_EQ(ZVLogSanitization::sanitizeJsonText(c.body.toUtf8()), c.expected);
    }
}

TEST(ZVLogSanitizationTest, UrlsLoseTheirTicketAndPassword) {
    const struct {
        const char* url;
        const char* expected;
    } cases[] = {
        {"https://h.example/api/file/get?ticket=SECRET&id=1",
         "https://h.example/api/file/get?id=1"},
        {"https://h.example/f?id=1&ticket=SECRET", "https://h.example/f?id=1"},
        {"https://h.example/f?a=1&ticket=SECRET&b=2", "https://h.example/f?a=1&b=2"},
        {"https://h.example/f?ticket=SECRET", "https://h.example/f"},
        {"https://h.example/f?ticket=SECRET&Ticket=SECRET2#top", "https://h.example/f#top"},
        {"https://h.example/f?tic%6Bet=SECRET&x=1", "https://h.example/f?x=1"},
        {"https://h.example/f?ticketing=1&x=ticket", "https://h.example/f?ticketing=1&x=ticket"},
        {"https://me:SECRET@h.example/f", "https://me@h.example/f"},
        {"https://h.example/plain", "https://h.example/plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(ZVLogSanitization::sanitizeUrl(QUrl(QString::fromUtf8(c.url))),
                  QString::fromUtf8(c.expected));
    }
}

TEST(ZVLogSanitizationTest, UrlsInsideTextLoseTheirTicket) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"GET https://h.example/d?ticket=SECRET&n=2 failed: timeout",
         "GET https://h.example/d?n=2 failed: timeout"},
        {"\"https://a.example/x?ticket=S1\", https://b.example/y?q=1&ticket=S2",
         "\"https://a.example/x\", https://b.example/y?q=1"},
        {"Is there a ticket? No", "Is there a ticket? No"},
        {"nothing here", "nothing here"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ZVLogSanitization::sanitizeUrlsInText(QString::fromUtf8(c.text)),
                  QString::fromUtf8(c.expected));
    }
}

// A library's message names what it was given: the links the user opened keep only their scheme,
// the files and paths go whole.
TEST(ZVLogSanitizationTest, LibraryTextLosesItsUrlsPathsAndSanitisedValues) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Unable to detect a web browser to launch 'https://example.com/a?b=c'",
         "Unable to detect a web browser to launch 'https://*****************'"},
        {"open HTTP://example.org/some/long/path/of/anna failed", "open HTTP://*34* failed"},
        {"mailto:anna@example.com or tel:+15550100 or zelvo://c/1",
         "mailto:**************** or tel:********* or zelvo://***"},
        {"QFile::open: No file name specified", "QFile::open: No file name specified"},
        {"bad reply {\"message\": \"hello\", \"id\": 1}",
         "bad reply {\"message\": \"*****\", \"id\": 1}"},
        {"Unable to open 'file:///home/anna/Pictures/Dana passport.png' now",
         "Unable to open 'file://*37*' now"},
        {"Cannot load \"/home/anna/My Files/plan.txt\", \u201c~/Downloads/Dana, 2025.zip\u201d",
         "Cannot load \"*28*\", \u201c*26*\u201d"},
        {"QFile::remove: cannot remove /home/anna/Offer letter for Dana.pdf",
         "QFile::remove: cannot remove *36*"},
        {"QFile::copy: Cannot open Offer-for-Dana.pdf for input, nor mail anna@example.com",
         "QFile::copy: Cannot open ****************** for input, nor mail ****************"},
        {"[1234:1234:0105/090000.123456:ERROR:file_io.cc(51)] Failed to open "
         "/home/anna/Documents/Offer letter for Dana.pdf: No such file or directory (2)",
         "[1234:1234:0105/090000.123456:ERROR:file_io.cc(51)] Failed to open *46*: No such file "
         "or directory (2)"},
        {"QObject::connect: No such signal 'send()' in Zelvo's 2.5 build",
         "QObject::connect: No such signal 'send()' in Zelvo's 2.5 build"},
        // A path glued to what the library was doing, and addresses without a scheme: the ticket
        // goes wherever it stands, with or without an address around it; a source location, a
        // time and a key of no account stay.
        {"js: cannot open:/home/anna/Diary", "js: cannot open:****************"},
        {"GET api.example.com:8443/files/get?id=7&ticket=tk_7f3a9c1e5b failed, retrying",
         "GET *56* failed, retrying"},
        {"retry with ticket=tk_7f3a9c1e5b&n=2; password=hunter2 (Ticket=X)",
         "retry with ticket=*************&n=2; password=******* (Ticket=*)"},
        {"[1:1:0105/090000.1:ERROR:file_io.cc(51)] 12:30/45 ratio a=b",
         "[1:1:0105/090000.1:ERROR:file_io.cc(51)] 12:30/45 ratio a=b"},
        // A key's value whatever its form: JSON of every kind, key=value, key: value, a cookie.
        {"bad reply {\"keywords\": [\"salary\", \"Dana\"], \"registration_code\": 654321}",
         "bad reply {\"keywords\": \"Array\", \"registration_code\": \"Number\"}"},
        {"cookie token_id=ABC123; path=/", "cookie token_id=******; path=/"},
        {"Token: T0KEN, token_ids=[\"a\", \"b\"] done", "Token: *****, token_ids=********** done"},
        {"prepare registration_code: 654-321 password='hunter 2' ok",
         "prepare registration_code: ******* password='********' ok"},
        {"search keywords: salary for Dana\nnext line",
         "search keywords: ***************\nnext line"},
        // A path that starts at a folder the line does not name, and a category, which is no file.
        {"qt.network.ssl: cannot read Documents/Offer letter.pdf, nor notes/a b.tar.gz",
         "qt.network.ssl: cannot read *26*, nor ****************"},
        // Names in any script go whole; the words, times, numbers, source locations and categories
        // around them stay.
        {"qt.qpa.xcb: Ошибка в main.cpp:12 в 12:30: не открыт Жалование.pdf (2.5 МБ, z.B. Größe)",
         "qt.qpa.xcb: Ошибка в main.cpp:12 в 12:30: не открыт ************* (2.5 МБ, z.B. Größe)"},
        {"QFile::copy: Cannot open Müller-Gehalt.pdf, nor Документы/Зарплата 2025.xlsx",
         "QFile::copy: Cannot open *****************, nor *28*"},
        // Keys in any case, quoted either way, with blanks around their "=" or ":", and encoded in
        // a query inside a query, once or twice.
        {"bad reply {\"Password\": \"hunter 2\"}, {'password': 'hunter 2', 'Ticket': 'tk_7f3a'}",
         "bad reply {\"Password\": \"********\"}, {'password': '********', 'Ticket': '*******'}"},
        {"config password = hunter2; TICKET : tk_7f3a; subject = Our plans for May",
         "config password = *******; TICKET : *******; subject = *****************"},
        {"state=next%3Dx%26ticket%3Dtk_7f3a9c1e%26n%3D2 or next%253Dx%2526Ticket%253Dtk_7f3a9c1e",
         "state=next%3Dx%26ticket%3D***********%26n%3D2 or next%253Dx%2526Ticket%253D***********"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ZVLogSanitization::sanitizeText(QString::fromUtf8(c.text)).toStdString(),
                  c.expected);
    }
    // A line as long as the log takes whole, of each keyed shape, is masked as each of its pieces
    // alone (and in the time of a line without keys, which the bench tells).
    const struct {
        std::string piece;
        std::string masked;
    } longLines[] = {
        {"ticket=tk_7f3a9c1e5b&n=2 ", "ticket=*************&n=2 "},
        {R"({"password": "hunter 2", "id": 1}, )", R"({"password": "********", "id": 1}, )"},
        {R"("registration_code": 654321, "keywords": ["salary", "Dana"], )",
         R"("registration_code": "Number", "keywords": "Array", )"},
        {"{'token': 'tk_7f3a9c1e'}, ", "{'token': '***********'}, "},
        {"token_id=ABC123; lang=en; ", "token_id=******; lang=en; "},
        {"Token: T0KEN, ", "Token: *****, "},
        {"subject=Plans ", "subject=***** "},
        {"state=next%3Dx%26ticket%3Dtk_7f3a9c1e%26n%3D2 ",
         "state=next%3Dx%26ticket%3D***********%26n%3D2 "},
        {"GET api.example.com:8443/files/get?id=7&ticket=tk_7f3a9c1e5b failed, ",
         "GET *56* failed, "},
    };
    // Half a surrogate pair, which the matching engine refuses, costs the line none of its
    // masking.
    const QString half(QChar(0xD800));
    EXPECT_EQ(ZVLogSanitization::sanitizeText(u"password=hunter2 "_s + half +
                                              u" {'token': 'T0KEN'} /home/anna/Diary"_s),
              u"password=******* "_s + half + u" {'token': '*****'} ****************"_s);
    for (const auto& c : longLines) {
        const std::string masked = ZVLogSanitization::sanitizeText(
                                       QString::fromStdString(megabyteLineOf(c.piece, c.piece)))
                                       .toStdString();
        const std::string expected = megabyteLineOf(c.piece, c.masked);
        // Shown from where it differs, not whole.
        const auto [mine, theirs] =
            std::mismatch(masked.begin(), masked.end(), expected.begin(), expected.end());
        EXPECT_TRUE(mine == masked.end() && theirs == expected.end())
            << c.piece << "\nmasked from " << (mine - masked.begin()) << ": "
            << std::string(mine, masked.end()).substr(0, 80)
            << "\nexpected: " << std::string(theirs, expected.end()).substr(0, 80);
    }
}

TEST(ZVLogSanitizationTest, LoggedFailureNeverShowsTheTicket) {
    const QString ticket = u"tk_7f3a9c1e5b2d4f6a8c0e"_s;
    const QJsonObject arguments{{"ticket", ticket}, {"conversation_id", "c1"}, {"message", "hi"}};
    const QJsonObject answer{{"error_id", "invalid_login"},
                             {"result", QJsonObject{{"ticket", ticket}}}};
    const QUrl url(u"https://h.example/api/message/store?ticket="_s + ticket);

    ZVLogError(u"APIREQUEST_FAIL: %@ => %@",
               QString::fromUtf8(QJsonDocument(ZVLogSanitization::sanitizeObject(arguments))
                                     .toJson(QJsonDocument::Indented)),
               ZVError::errorWithJson(answer, 430));
    ZVLogError(u"Answer: %@", ZVLogSanitization::sanitizeJsonText(QJsonDocument(answer).toJson()));
    ZVLogError(u"Download failed: %@", ZVLogSanitization::sanitizeUrl(url));

    QFile log(ZVErrorLog::errorLog().logFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString content = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(content.contains(u"APIREQUEST_FAIL: "_s));
    EXPECT_TRUE(content.contains(u"conversation_id"_s));
    EXPECT_FALSE(content.contains(ticket)) << content.toStdString();
    EXPECT_FALSE(content.contains(u"\"hi\""_s)) << content.toStdString();
}

}  // namespace
