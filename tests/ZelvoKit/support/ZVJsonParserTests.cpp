/*
 * Checks how ZVJsonParser reads values out of a JSON document by slash-separated paths with
 * bracketed array indexes, and how it turns them into strings, numbers, booleans, enums, dates,
 * regexes and typed objects. Most cases run a fresh parser over the shared Document and compare a
 * rendered result with the error the parser records. The show overloads turn every result kind
 * into text, with "nil" for absent, so one table can hold every form. Further tests cover which
 * error the parser keeps when several reads fail, unparsable input, the timestamp text format and
 * its independence from ICU's default locale and zone, regex options, sub-readers and root key
 * lookup in small and large dictionaries.
 */
#include "ZelvoKit/support/base/ZVJsonParser.h"

#include "ZelvoKit/support/log/ZVErrorLog.h"

#include <QtCore/QFile>
#include <QtCore/QTimeZone>

#include <gtest/gtest.h>

#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <functional>
#include <thread>

namespace {

using namespace Qt::Literals::StringLiterals;
using JsonClass = ZVJsonParser::JsonClass;

// Shared fixture for the table test. big is 2^53+1, one past the largest integer a double holds
// exactly, so reading back 9007199254740993 shows the integer path keeps 64 bits. holes gives a
// null element and an empty one, m a nested array, and date an epoch number with a fraction.
const char* const Document = R"({
    "s": "text", "n": 42, "f": 2.5, "neg": -7.9, "t": true, "z": false, "nul": null,
    "big": 9007199254740993,
    "a": {"b": null, "c": {"d": "deep"}},
    "files": [{"upload_url": "u"}, {"x": 1}],
    "holes": [null, {}],
    "m": [[1, 2], [3]],
    "list": ["zero", "one", "two"],
    "kind": "team",
    "date": 1400000000.9,
    "iso": "2014-05-13 10:21:33.12345+0000",
    "arr": [1], "obj": {}
})";

// Every show overload renders an absent result as "nil", so expected values in the table are plain
// text; a null QString counts as absent, an empty one does not.
QString show(const QString& s) {
    return s.isNull() ? QStringLiteral("nil") : s;
}
template <class T>
QString show(const std::optional<T>& v) {
    // Numeric optionals print through QString::number, so 2.5 prints as "2.5" and an int as its
    // digits.
    return v ? QString::number(*v) : QStringLiteral("nil");
}
// As a non-template function this wins over the template for std::optional<bool>, so booleans
// print as words rather than 1 or 0.
QString show(const std::optional<bool>& v) {
    return v ? (*v ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("nil");
}
QString show(const QDateTime& d) {
    // Converting to UTC first keeps the expected text independent of the zone the parser attaches,
    // and ISODateWithMs keeps milliseconds, so a dropped fraction shows as .000.
    return d.isValid() ? d.toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("nil");
}
QString show(const QJsonValue& v) {
    if (v.isUndefined()) {
        return QStringLiteral("nil");
    }
    // QJsonDocument only serializes arrays or objects, so the value is wrapped in a one-element
    // array: the string "text" renders as ["text"] and the array [1] as [[1]].
    return QString::fromUtf8(QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact));
}

// One table row. read performs a single extraction and renders it. An errorCode of 0 means the
// parser must record nothing; otherwise errorKey, and errorClass when non-empty, are compared with
// the error's userInfo.
struct ExtractionCase {
    const char* name;
    std::function<QString(ZVJsonParser&)> read;
    QString expected;
    int errorCode;  // 0: nothing recorded
    QString errorKey;
    QString errorClass;
};

// String-to-number mapping for extractEnum, so "team" in Document reads 2 and "text" matches
// nothing.
const QHash<QString, int> Kinds{{QStringLiteral("team"), 2}, {QStringLiteral("contact"), 1}};

// Path rules shown by the rows below: an index past the end, including a negative one, fails like
// a missing key. Only the first bracket of a component is read, so m[0][1] gives [1,2]. An index
// that is not a number reads element 0, and a missing closing bracket is still read. A null met
// mid-path fails a required read and names the key where reading stopped, and containsValue treats
// null as absent.
TEST(ZVJsonParserTest, ExtractorsByPathAndForm) {
    // Default for optional date reads, 5 seconds past the epoch, so a row that falls back to it
    // shows 1970-01-01T00:00:05.000Z.
    const QDateTime fallback = QDateTime::fromSecsSinceEpoch(5, Qt::UTC);
    // The error key is where reading stopped, not always the whole path: a key missing inside an
    // element reports just "upload_url", while a failing index reports "files[2]/upload_url".
    // Giving a default makes a read optional. Absent and null values then give the default with no
    // error, and so does an unknown enum value. A value of the wrong type still records code 1003
    // with its class, for example 2.5 read as a string.
    const ExtractionCase cases[] = {
        // Paths.
        {"plain key", [](auto& p) { return show(p.extractString(u"s")); }, "text", 0, {}, {}},
        {"nested keys", [](auto& p) { return show(p.extractString(u"a/c/d")); }, "deep", 0, {}, {}},
        {"indexed component",
         [](auto& p) { return show(p.extractString(u"files[0]/upload_url")); },
         "u",
         0,
         {},
         {}},
        {"files[1]/x", [](auto& p) { return show(p.extractInt(u"files[1]/x")); }, "1", 0, {}, {}},
        {"key missing in an element",
         [](auto& p) { return show(p.extractString(u"files[1]/upload_url")); },
         "nil",
         1002,
         "upload_url",
         {}},
        {"index past the end, required",
         [](auto& p) { return show(p.extractString(u"files[2]/upload_url")); },
         "nil",
         1002,
         "files[2]/upload_url",
         {}},
        {"index past the end, optional",
         [](auto& p) { return show(p.extractString(u"files[2]/upload_url", u"d"_s)); },
         "d",
         0,
         {},
         {}},
        {"negative index is past the end",
         [](auto& p) { return show(p.extractString(u"list[-1]")); },
         "nil",
         1002,
         "list[-1]",
         {}},
        {"only the first index counts",
         [](auto& p) { return show(p.extractObject(u"m[0][1]", JsonClass::Array)); },
         "[[1,2]]",
         0,
         {},
         {}},
        {"index that is no number reads 0",
         [](auto& p) { return show(p.extractString(u"list[x]")); },
         "zero",
         0,
         {},
         {}},
        {"missing bracket still reads the index",
         [](auto& p) { return show(p.extractString(u"list[2")); },
         "two",
         0,
         {},
         {}},
        {"null leaf, required",
         [](auto& p) { return show(p.extractString(u"a/b")); },
         "nil",
         1002,
         "b",
         {}},
        {"null leaf, optional",
         [](auto& p) { return show(p.extractString(u"a/b", u"d"_s)); },
         "d",
         0,
         {},
         {}},
        {"null mid-path, required",
         [](auto& p) { return show(p.extractString(u"nul/x")); },
         "nil",
         1002,
         "nul",
         {}},
        {"null mid-path, optional",
         [](auto& p) { return show(p.extractString(u"nul/x", u"d"_s)); },
         "d",
         0,
         {},
         {}},
        {"null element mid-path is required even for a look",
         [](auto& p) { return p.containsValue(u"holes[0]/x") ? u"yes"_s : u"no"_s; },
         "no",
         1002,
         "holes[0]/x",
         {}},
        {"empty element mid-path, optional leaf",
         [](auto& p) { return p.containsValue(u"holes[1]/x") ? u"yes"_s : u"no"_s; },
         "no",
         0,
         {},
         {}},
        {"string mid-path, even optional",
         [](auto& p) { return show(p.extractString(u"s/x", u"d"_s)); }, "d", 1003, "s", "String"},
        {"string element mid-path", [](auto& p) { return show(p.extractString(u"list[0]/x")); },
         "nil", 1003, "list[0]/x", "String"},
        {"array lookup of a dictionary", [](auto& p) { return show(p.extractString(u"a[0]")); },
         "nil", 1003, "a", "Dictionary"},
        {"null path is the document",
         [](auto& p) {
             // A null path stands for the whole document; reading "s" from the returned object
             // shows the root itself came back.
             return show(p.extractValue({}, true, JsonClass::Dictionary).toObject().value(u"s"));
         },
         "[\"text\"]",
         0,
         {},
         {}},
        {"null is not contained",
         [](auto& p) { return p.containsValue(u"nul") ? u"yes"_s : u"no"_s; },
         "no",
         0,
         {},
         {}},
        // Strings.
        {"string of a number, required", [](auto& p) { return show(p.extractString(u"n")); }, "nil",
         1003, "n", "Number"},
        {"string of a number, optional",
         [](auto& p) { return show(p.extractString(u"n", u"d"_s)); }, "d", 1003, "n", "Number"},
        {"absent string, optional",
         [](auto& p) { return show(p.extractString(u"nope", u"d"_s)); },
         "d",
         0,
         {},
         {}},
        // Numbers, with booleans as numbers.
        {"int", [](auto& p) { return show(p.extractInt(u"n")); }, "42", 0, {}, {}},
        {"int drops the fraction",
         [](auto& p) { return show(p.extractInt(u"f")); },
         "2",
         0,
         {},
         {}},
        {"int drops towards zero",
         [](auto& p) { return show(p.extractInt(u"neg")); },
         "-7",
         0,
         {},
         {}},
        {"int keeps 64 bits",
         [](auto& p) { return show(p.extractInt(u"big")); },
         "9007199254740993",
         0,
         {},
         {}},
        {"int of true", [](auto& p) { return show(p.extractInt(u"t")); }, "1", 0, {}, {}},
        {"int absent, required",
         [](auto& p) { return show(p.extractInt(u"nope")); },
         "nil",
         1002,
         "nope",
         {}},
        {"int of a string, optional",
         [](auto& p) { return QString::number(p.extractInt(u"s", 5)); }, "5", 1003, "s", "String"},
        {"int absent, optional",
         [](auto& p) { return QString::number(p.extractInt(u"nope", 5)); },
         "5",
         0,
         {},
         {}},
        {"float", [](auto& p) { return show(p.extractFloat(u"f")); }, "2.5", 0, {}, {}},
        {"float of false", [](auto& p) { return show(p.extractFloat(u"z")); }, "0", 0, {}, {}},
        {"float of a dictionary", [](auto& p) { return show(p.extractFloat(u"obj")); }, "nil", 1003,
         "obj", "Dictionary"},
        {"float absent, optional",
         [](auto& p) { return QString::number(p.extractFloat(u"nope", 0.25)); },
         "0.25",
         0,
         {},
         {}},
        {"bool", [](auto& p) { return show(p.extractBool(u"t")); }, "true", 0, {}, {}},
        {"bool of false", [](auto& p) { return show(p.extractBool(u"z")); }, "false", 0, {}, {}},
        {"bool of a number", [](auto& p) { return show(p.extractBool(u"n")); }, "true", 0, {}, {}},
        {"bool of a string", [](auto& p) { return show(p.extractBool(u"s")); }, "nil", 1003, "s",
         "String"},
        {"bool absent, optional",
         [](auto& p) { return p.extractBool(u"nope", true) ? u"true"_s : u"false"_s; },
         "true",
         0,
         {},
         {}},
        // Enums.
        {"enum", [](auto& p) { return show(p.extractEnum(u"kind", Kinds)); }, "2", 0, {}, {}},
        {"enum of an unknown value",
         [](auto& p) { return show(p.extractEnum(u"s", Kinds)); },
         "nil",
         1004,
         "s",
         {}},
        {"enum of an unknown value, optional",
         [](auto& p) { return QString::number(p.extractEnum(u"s", Kinds, -1)); },
         "-1",
         0,
         {},
         {}},
        {"enum absent, optional",
         [](auto& p) { return QString::number(p.extractEnum(u"nope", Kinds, -1)); },
         "-1",
         0,
         {},
         {}},
        {"enum of a number", [](auto& p) { return show(p.extractEnum(u"n", Kinds)); }, "nil", 1003,
         "n", "Number"},
        // Dates.
        {"epoch date drops the fraction",
         [](auto& p) { return show(p.extractDate(u"date")); },
         "2014-05-13T16:53:20.000Z",
         0,
         {},
         {}},
        {"epoch date absent, optional",
         [fallback](auto& p) { return show(p.extractDate(u"nope", fallback)); },
         "1970-01-01T00:00:05.000Z",
         0,
         {},
         {}},
        {"epoch date of a string", [](auto& p) { return show(p.extractDate(u"s")); }, "nil", 1003,
         "s", "String"},
        {"timestamp text",
         [](auto& p) { return show(p.extractISOEncodedDate(u"iso")); },
         "2014-05-13T10:21:33.123Z",
         0,
         {},
         {}},
        {"timestamp absent, optional",
         [fallback](auto& p) { return show(p.extractISOEncodedDate(u"nope", fallback)); },
         "1970-01-01T00:00:05.000Z",
         0,
         {},
         {}},
        // Objects.
        {"object of its class",
         [](auto& p) { return show(p.extractObject(u"arr", JsonClass::Array)); },
         "[[1]]",
         0,
         {},
         {}},
        {"object of another class",
         [](auto& p) { return show(p.extractObject(u"obj", JsonClass::Array)); }, "nil", 1003,
         "obj", "Dictionary"},
        {"object absent, optional",
         [](auto& p) { return show(p.extractObject(u"nope", JsonClass::Array, QJsonArray{7})); },
         "[[7]]",
         0,
         {},
         {}},
    };
    // Epoch dates drop the fraction, so 1400000000.9 reads as 2014-05-13T16:53:20.000Z. Integer
    // reads cut toward zero: 2.5 gives 2 and -7.9 gives -7.
    for (const ExtractionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a new parser because a parser keeps the first error it records, and a
        // row's expected error must not come from an earlier row.
        ZVJsonParser parser = ZVJsonParser::jsonParserForString(QString::fromUtf8(Document));
        // Document itself must parse; otherwise every row would see only the reading error.
        ASSERT_EQ(parser.error(), nullptr);
        EXPECT_EQ(c.read(parser), c.expected);
        if (c.errorCode == 0) {
            EXPECT_EQ(parser.error(), nullptr);
            continue;
        }
        // ASSERT stops the row here so the dereferences below never run on a null error.
        ASSERT_NE(parser.error(), nullptr);
        // Path, type and enum failures from the table are all expected in this one domain.
        EXPECT_EQ(parser.error()->domain(), QStringLiteral("ZVApiError"));
        EXPECT_EQ(parser.error()->code(), c.errorCode);
        EXPECT_EQ(parser.error()->userInfo().value(u"key").toString(), c.errorKey);
        // Rows for missing values leave errorClass empty and skip the class check.
        if (!c.errorClass.isEmpty()) {
            EXPECT_EQ(parser.error()->userInfo().value(u"class").toString(), c.errorClass);
        }
        // The failure carries the whole document for the log.
        EXPECT_EQ(parser.error()->userInfo().value(u"data").toString(), parser.description());
    }
}

// Unlike the table rows, the unknown-value error here is checked for the full path "rec/kind" and
// the rejected text "robot".
TEST(ZVJsonParserTest, UnknownEnumValueNamesPathAndValue) {
    ZVJsonParser parser(QJsonObject{{"rec", QJsonObject{{"kind", "robot"}}}});
    EXPECT_EQ(parser.extractEnum(u"rec/kind", Kinds), std::nullopt);
    ASSERT_NE(parser.error(), nullptr);
    EXPECT_EQ(parser.error()->code(), 1004);
    EXPECT_EQ(parser.error()->userInfo().value(u"key").toString(), QStringLiteral("rec/kind"));
    EXPECT_EQ(parser.error()->userInfo().value(u"value").toString(), QStringLiteral("robot"));
}

// "list[2" lacks its closing bracket yet still reads element 2, and the parser writes a line about
// it to the shared error log.
TEST(ZVJsonParserTest, InvalidExpressionIsLoggedAndReadAnyway) {
    ZVJsonParser parser(QJsonObject{{"list", QJsonArray{"zero", "one", "two"}}});
    EXPECT_EQ(parser.extractString(u"list[2"), QStringLiteral("two"));

    QFile log(ZVErrorLog::errorLog().logFilePath());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    // The log file may already hold entries from earlier tests, so the check looks for the line
    // anywhere in it.
    EXPECT_TRUE(log.readAll().contains(" Invalid JSON expression: list[2\n"));
}

// Shows which error the parser keeps: the first ordinary failure stays, a date-format or regex
// failure replaces whatever is stored, and later ordinary failures leave that replacement in
// place.
TEST(ZVJsonParserTest, FirstErrorIsKeptUntilParseDateOrRegexFailureReplacesIt) {
    ZVJsonParser parser(QJsonObject{{"n", 1},
                                    {"when", "13 May 2014"},
                                    {"rx", "(unclosed"},
                                    {"ok", "2014-05-13 10:21:33.00000Z"}});

    // Two failures in a row; only the first, code 1002 for "missing", survives the type failure on
    // n.
    parser.extractString(u"missing");
    parser.extractString(u"n");
    ASSERT_NE(parser.error(), nullptr);
    EXPECT_EQ(parser.error()->code(), 1002);
    EXPECT_EQ(parser.error()->userInfo().value(u"key").toString(), QStringLiteral("missing"));

    // An unparsable timestamp replaces it, in the optional form too.
    const QDateTime fallback = QDateTime::fromSecsSinceEpoch(5, Qt::UTC);
    // "13 May 2014" is not in the accepted form, so even with a fallback the result is invalid
    // rather than the fallback.
    EXPECT_FALSE(parser.extractISOEncodedDate(u"when", fallback).isValid());
    EXPECT_EQ(parser.error()->domain(), QStringLiteral("DateFormatting"));

    // "(unclosed" does not compile as a pattern, giving nullopt and a RegularExpression error in
    // place of the date error.
    EXPECT_EQ(parser.extractRegex(u"rx"), std::nullopt);
    EXPECT_EQ(parser.error()->domain(), QStringLiteral("RegularExpression"));

    // Later ordinary failures do not.
    parser.extractInt(u"missing");
    EXPECT_EQ(parser.error()->domain(), QStringLiteral("RegularExpression"));
    // A good timestamp still parses after earlier failures; "Z" is accepted as the zone.
    EXPECT_TRUE(parser.extractISOEncodedDate(u"ok").isValid());
}

// Text that is not a JSON document leaves values() undefined with a JsonReading error; a bare
// string and a trailing comma are rejected too. Later reads then give null or their default and
// leave that very error object in place, compared by pointer.
TEST(ZVJsonParserTest, UnparsableDataKeepsTheReadersError) {
    const QByteArray inputs[] = {"{\"a\": ", "", "\"just a string\"", "[1, 2,]"};
    for (const QByteArray& input : inputs) {
        SCOPED_TRACE(input.toStdString());
        ZVJsonParser parser = ZVJsonParser::jsonParserForData(input);
        ASSERT_NE(parser.error(), nullptr);
        EXPECT_EQ(parser.error()->domain(), QStringLiteral("JsonReading"));
        EXPECT_TRUE(parser.values().isUndefined());

        const ZVErrorPtr first = parser.error();
        EXPECT_TRUE(parser.extractString(u"a").isNull());
        EXPECT_EQ(parser.extractInt(u"a", 3), 3);
        EXPECT_EQ(parser.error(), first);
    }
}

// Accepted form: a date, a space, a time with a fraction and a zone of +hhmm, -hhmm or Z. Offsets
// are subtracted: 12:21:33+0200 is 10:21:33 UTC, and 10:21:33-0130 gains 1 h 30 min to give
// 11:51:33. A T separator, trailing text, a date alone and empty text all fail.
TEST(ZVJsonParserTest, TimestampTextForms) {
    const struct {
        const char* text;
        const char* expected;  // nullptr: does not parse
    } cases[] = {
        {"2014-05-13 10:21:33.12345+0000", "2014-05-13T10:21:33.123Z"},
        {"2014-05-13 12:21:33.00000+0200", "2014-05-13T10:21:33.000Z"},
        {"2014-05-13 10:21:33.00000-0130", "2014-05-13T11:51:33.000Z"},
        {"2014-05-13 10:21:33.50000Z", "2014-05-13T10:21:33.500Z"},
        {"2014-05-13T10:21:33.00000+0000", nullptr},
        {"2014-05-13 10:21:33.00000+0000 and more", nullptr},
        {"2014-05-13", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Filled in by the parser only when the text does not parse.
        ZVErrorPtr error;
        const QDateTime date =
            ZVJsonParser::dateFromISOEncodedDate(QString::fromUtf8(c.text), &error);
        if (c.expected) {
            EXPECT_EQ(show(date), QString::fromUtf8(c.expected));
            EXPECT_EQ(error, nullptr);
        } else {
            EXPECT_FALSE(date.isValid()) << show(date).toStdString();
            EXPECT_NE(error, nullptr);
        }
    }
}

TEST(ZVJsonParserTest, TimestampIgnoresTheDevicesLocaleCalendarAndZone) {
    // A device set to another calendar, numbering and zone must read the same instant. A new
    // thread makes its formatter under these settings.
    const icu::Locale savedLocale = icu::Locale::getDefault();
    // createDefault returns an owned copy, held here so it can be restored and then freed.
    const std::unique_ptr<icu::TimeZone> savedZone(icu::TimeZone::createDefault());
    UErrorCode status = U_ZERO_ERROR;
    // Thai locale with Buddhist calendar and Thai digits, which change how a locale-driven
    // formatter would write the year and the numbers.
    icu::Locale::setDefault(icu::Locale("th_TH@calendar=buddhist;numbers=thai"), status);
    // adoptDefault takes ownership of the created zone, so it is not deleted here.
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Asia/Kathmandu"));
    QDateTime date;
    std::thread reader([&date] {
        date = ZVJsonParser::dateFromISOEncodedDate(u"2014-05-13 10:21:33.00000+0000"_s);
    });
    // Joining before reading date makes the thread's write visible and keeps it from racing the
    // restore below.
    reader.join();
    // Defaults are restored before the check, so later tests see the original locale and zone
    // whatever the outcome.
    icu::Locale::setDefault(savedLocale, status);
    icu::TimeZone::setDefault(*savedZone);
    EXPECT_EQ(show(date), u"2014-05-13T10:21:33.000Z"_s);
}

// Without a default the pattern lets ^ match after a newline; with a default ^ matches only at the
// start of the text. The default pattern is used only when the key is absent, and a null default
// then gives nullopt without recording an error.
TEST(ZVJsonParserTest, RegexOptionsDifferBetweenForms) {
    ZVJsonParser parser(QJsonObject{{"rx", "^b"}});
    const QString text = QStringLiteral("a\nb");

    const auto anchoredLines = parser.extractRegex(u"rx");
    ASSERT_TRUE(anchoredLines.has_value());
    EXPECT_TRUE(anchoredLines->match(text).hasMatch());

    const auto anchoredText = parser.extractRegex(u"rx", QStringLiteral("unused"));
    ASSERT_TRUE(anchoredText.has_value());
    EXPECT_FALSE(anchoredText->match(text).hasMatch());
    EXPECT_TRUE(anchoredText->match(QStringLiteral("b\na")).hasMatch());

    const auto fromDefault = parser.extractRegex(u"absent", QStringLiteral("x+"));
    ASSERT_TRUE(fromDefault.has_value());
    EXPECT_EQ(fromDefault->pattern(), QStringLiteral("x+"));
    EXPECT_EQ(parser.extractRegex(u"absent", QString()), std::nullopt);
    EXPECT_EQ(parser.error(), nullptr);
}

// A reader built with jsonParserForObject over an element taken from another reader reads its
// fields directly, and neither reader records an error. enumerateKeys visits the keys in
// QJsonObject's sorted order, a, b, mk_rec_type, not in the order the text lists them.
TEST(ZVJsonParserTest, SubReadersShareTheRecordAndKeysComeInOrder) {
    ZVJsonParser answer = ZVJsonParser::jsonParserForString(
        QStringLiteral(R"({"stream": [{"mk_rec_type": "message", "b": 1, "a": 2}]})"));
    const QJsonArray stream = answer.extractObject(u"stream", JsonClass::Array).toArray();
    ASSERT_EQ(stream.size(), 1);

    ZVJsonParser record = ZVJsonParser::jsonParserForObject(stream.at(0));
    EXPECT_EQ(record.extractString(u"mk_rec_type"), QStringLiteral("message"));
    QStringList keys;
    record.enumerateKeys([&keys](const QString& key) { keys.append(key); });
    EXPECT_EQ(keys, QStringList({"a", "b", "mk_rec_type"}));
    EXPECT_EQ(record.error(), nullptr);
    EXPECT_EQ(answer.error(), nullptr);
}

// A record's fields are read out once for the reader; a large dictionary is searched as the
// library searches it. Either way every key, non-ASCII ones and near misses included, reads what
// the library reads.
TEST(ZVJsonParserTest, RootKeysReadTheSameInSmallAndLargeDictionaries) {
    // The same checks run on a 3-key and a 40-key root, the larger one filled up with keyN
    // entries.
    for (const int size : {3, 40}) {
        SCOPED_TRACE(size);
        QJsonObject root{
            {u"größe"_s, u"gross"_s}, {u"n"_s, 1}, {u"nested"_s, QJsonObject{{u"k"_s, 2}}}};
        for (int i = root.size(); i < size; ++i) {
            root.insert(u"key%1"_s.arg(i), i);
        }
        ZVJsonParser parser(root);
        for (auto it = root.constBegin(); it != root.constEnd(); ++it) {
            // Every key, the non-ASCII one included, must return exactly what QJsonObject holds
            // for it.
            EXPECT_EQ(parser.extractValue(it.key(), true, JsonClass::Any), it.value())
                << it.key().toStdString();
        }
        EXPECT_EQ(parser.extractInt(u"nested/k"), 2);
        // "gr" is only a prefix of "größe" and "N" differs from "n" only in case; both read as
        // undefined and record no error, so lookup needs an exact, case-sensitive match.
        EXPECT_TRUE(parser.extractValue(u"gr", false, JsonClass::Any).isUndefined());
        EXPECT_TRUE(parser.extractValue(u"N", false, JsonClass::Any).isUndefined());
        EXPECT_EQ(parser.error(), nullptr);
    }
}

}  // namespace
