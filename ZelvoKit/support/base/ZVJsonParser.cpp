/*
 * Reads typed values out of a parsed JSON tree by slash-separated paths whose components may carry
 * an array index, such as "matches[1]/id". Every extract method goes through extractValue, which
 * walks the path and checks each step with validate; the first failure is recorded in error_, and
 * the failed read returns an absent value or the caller's default. The root fields of a small
 * dictionary are cached on first lookup. Dates come as epoch seconds or as text in one fixed
 * pattern parsed by a per-thread ICU formatter, and regular expressions are compiled from strings;
 * these two failures replace any recorded error.
 */
#include "ZelvoKit/support/base/ZVJsonParser.h"

#include "ZelvoKit/support/log/ZVErrorLog.h"

#include "platform/foundation/NumberConversion.h"
#include "platform/foundation/SystemLog.h"

#include <QtCore/QJsonDocument>

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The position of `c` in `text` at or after `from`, or -1. Keys are short: a plain scan costs
// less than the library's general search, and a sync asks for every key of every record.
qsizetype indexOfChar(QStringView text, char16_t c, qsizetype from = 0) {
    const auto found = std::find(text.begin() + from, text.end(), c);
    return found == text.end() ? -1 : found - text.begin();
}

// The one text form accepted for encoded dates, also quoted in the error for text that does not
// fit it.
constexpr char16_t IsoDatePattern[] = u"yyyy-MM-dd HH:mm:ss.SSSSSZ";
// The platform's own failures carry no codes of the system; one number per kind is enough.
constexpr int UnparsableDateCode = 1;
constexpr int InvalidPatternCode = 1;

using JsonClass = ZVJsonParser::JsonClass;

// Number accepts booleans too, so extractInt, extractFloat and extractBool read JSON true and
// false as 1 and 0.
bool hasClass(const QJsonValue& value, JsonClass requireClass) {
    switch (requireClass) {
        case JsonClass::Any:
            return true;
        case JsonClass::String:
            return value.isString();
        case JsonClass::Number:
            return value.isDouble() || value.isBool();
        case JsonClass::Array:
            return value.isArray();
        case JsonClass::Dictionary:
            return value.isObject();
    }
    return false;
}

// Whole integers keep all 64 bits; fractions are dropped towards zero; out-of-range values clamp.
std::int64_t toInt64(const QJsonValue& value) {
    if (value.isBool()) {
        return value.toBool() ? 1 : 0;
    }
    constexpr std::int64_t notWhole = std::numeric_limits<std::int64_t>::min();
    // toInteger gives the fallback for a fraction or a value beyond 64 bits, so such numbers go to
    // the clamping conversion; example: 2.7 fails the whole test and becomes 2.
    const std::int64_t whole = value.toInteger(notWhole);
    if (whole != notWhole) {
        return whole;
    }
    return platform::saturatingInt64(value.toDouble());
}

double toDouble(const QJsonValue& value) {
    if (value.isBool()) {
        return value.toBool() ? 1.0 : 0.0;
    }
    return value.toDouble();
}

// The integer value of the text after "[": optional blanks and sign, then leading digits; anything
// else counts as 0. Saturates rather than overflowing.
std::int64_t parseIndex(QStringView text) {
    // Example: " -3]" gives -3, "7]" gives 7 and "x]" gives 0; the caller range-checks the result,
    // so a negative index reads as missing.
    qsizetype i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    // The cap is the 32-bit maximum, so result * 10 stays far inside 64 bits.
    constexpr std::int64_t saturated = std::numeric_limits<std::int32_t>::max();
    std::int64_t result = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        result = std::min(saturated, result * 10 + (text[i].unicode() - u'0'));
    }
    return negative ? -result : result;
}

// The most fields a root dictionary has for its reader to keep them in a list.
constexpr qsizetype kIndexedFieldLimit = 32;

// A container that is not a dictionary, array or scalar alike, has no fields and answers absent.
QJsonValue lookUp(const QJsonValue& container, QStringView key) {
    if (!container.isObject()) {
        return QJsonValue(QJsonValue::Undefined);
    }
    return container.toObject().value(key);
}

// ICU formatters are not safe to share between threads: one per thread, made on first use.
icu::SimpleDateFormat* isoDateFormat() {
    // Creation is tried once per thread; if it fails, the pointer stays null on that thread and
    // every parse there reports the text as unparsable.
    thread_local std::unique_ptr<icu::SimpleDateFormat> format;
    thread_local bool tried = false;
    if (!tried) {
        tried = true;
        UErrorCode status = U_ZERO_ERROR;
        const icu::Locale posix("en_US_POSIX");
        // One status covers both constructions, so a failure in either discards the formatter.
        auto made = std::make_unique<icu::SimpleDateFormat>(icu::UnicodeString(IsoDatePattern),
                                                            posix, status);
        // The Gregorian calendar whatever the device's calendar is.
        auto* calendar = new icu::GregorianCalendar(icu::TimeZone::createDefault(), posix, status);
        made->adoptCalendar(calendar);
        // Strict parsing refuses out-of-range fields such as month 13 instead of rolling them
        // over.
        made->setLenient(false);
        if (U_SUCCESS(status)) {
            format = std::move(made);
        }
    }
    return format.get();
}

}  // namespace

// A parse failure leaves the tree at its default and records the library's message and offset;
// later reads then come back absent or as defaults, and this error stays first.
ZVJsonParser ZVJsonParser::jsonParserForData(const QByteArray& data) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    ZVJsonParser parser;
    if (parseError.error != QJsonParseError::NoError) {
        parser.error_ = ZVError::errorWithDomain(
            QString(ZVError::JsonReadingDomain), parseError.error,
            QJsonObject{{ZVError::LocalizedDescriptionKey, parseError.errorString()},
                        {QStringLiteral("offset"), parseError.offset}});
        return parser;
    }
    // A document that is not an object is taken as its array; QJsonDocument::array gives an empty
    // one for anything else.
    if (document.isObject()) {
        parser.values_ = document.object();
    } else {
        parser.values_ = document.array();
    }
    return parser;
}

ZVJsonParser ZVJsonParser::jsonParserForString(const QString& text) {
    return jsonParserForData(text.toUtf8());
}

ZVJsonParser ZVJsonParser::jsonParserForObject(const QJsonValue& object) {
    return ZVJsonParser(object);
}

ZVJsonParser::ZVJsonParser(const QJsonValue& values) : values_(values) {}

QJsonValue ZVJsonParser::extractValue(QStringView path, bool requirePresent,
                                      JsonClass requireClass) {
    // A null path means the whole tree, unchecked.
    if (path.isNull()) {
        return values_;
    }
    const QJsonValue none(QJsonValue::Undefined);
    QJsonValue current = values_;
    qsizetype start = 0;
    while (true) {
        // Example: "matches[1]/id" splits into "matches[1]", read as an array whose element 1 must
        // be a dictionary, and then "id", checked against requireClass.
        const qsizetype slash = indexOfChar(path, u'/', start);
        const bool last = slash < 0;
        const QStringView component = last ? path.mid(start) : path.mid(start, slash - start);
        const qsizetype bracket = indexOfChar(component, u'[');
        if (bracket < 0) {
            // Only the first component goes through the root cache; deeper ones look up the
            // current dictionary. Every component but the last must be a dictionary.
            QJsonValue value =
                validate(start == 0 ? rootField(component) : lookUp(current, component), component,
                         requirePresent, last ? requireClass : JsonClass::Dictionary);
            if (last || value.isUndefined()) {
                return value;
            }
            current = std::move(value);
        } else {
            // A component without its closing bracket is logged and still read, its index parsed
            // from what follows the bracket.
            if (!component.endsWith(u']')) {
                ZVLogError(u"Invalid JSON expression: %@", path.toString());
            }
            const QStringView name = component.left(bracket);
            const std::int64_t index = parseIndex(component.mid(bracket + 1));
            const QJsonValue list = validate(start == 0 ? rootField(name) : lookUp(current, name),
                                             name, requirePresent, JsonClass::Array);
            if (list.isUndefined()) {
                return none;
            }
            const QJsonArray array = list.toArray();
            if (index < 0 || index >= array.size()) {
                // An out-of-range index is an error only for a required read.
                if (requirePresent) {
                    record(ZVError::MissingValue, QJsonObject{{ZVError::KeyKey, path.toString()}});
                }
                return none;
            }
            // An element on the way to a deeper value must be there, even for an optional read.
            QJsonValue element = validate(array.at(index), path, last ? requirePresent : true,
                                          last ? requireClass : JsonClass::Dictionary);
            if (last || element.isUndefined()) {
                return element;
            }
            current = std::move(element);
        }
        // The last component has always returned by now, so slash is never -1 here.
        start = slash + 1;
    }
}

QJsonValue ZVJsonParser::rootField(QStringView key) {
    // Built once, at the first root lookup.
    if (!rootIndexed_) {
        rootIndexed_ = true;
        const QJsonObject object = values_.toObject();
        // A larger dictionary is better served by the library's ordered search.
        if (values_.isObject() && object.size() <= kIndexedFieldLimit) {
            rootFields_.reserve(static_cast<std::size_t>(object.size()));
            for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
                rootFields_.emplace_back(it.key(), it.value());
            }
        }
    }
    // An empty cache (a root that is not a dictionary, an empty dictionary, or one over the limit)
    // falls back to the library's lookup.
    if (rootFields_.empty()) {
        return lookUp(values_, key);
    }
    // Example: a root of 5 fields is scanned here in order; one of 40 uses the lookup above
    // instead.
    for (const auto& [name, value] : rootFields_) {
        if (name == key) {
            return value;
        }
    }
    return QJsonValue(QJsonValue::Undefined);
}

QJsonValue ZVJsonParser::validate(const QJsonValue& value, QStringView key, bool required,
                                  JsonClass requireClass) {
    // JSON null counts as absent. A missing value is an error only when required, but a wrong
    // class is always one, optional reads included.
    if (value.isUndefined() || value.isNull()) {
        if (required) {
            record(ZVError::MissingValue, QJsonObject{{ZVError::KeyKey, key.toString()}});
        }
        return QJsonValue(QJsonValue::Undefined);
    }
    if (!hasClass(value, requireClass)) {
        record(ZVError::WrongValueClass, QJsonObject{{ZVError::KeyKey, key.toString()},
                                                     {ZVError::ClassKey, className(value)}});
        return QJsonValue(QJsonValue::Undefined);
    }
    return value;
}

void ZVJsonParser::record(int code, QJsonObject userInfo) {
    // Only the first error is kept, so error() names the earliest failure; its data carries the
    // whole tree's text.
    if (error_) {
        return;
    }
    userInfo.insert(ZVError::DataKey, description());
    error_ = ZVError::errorWithCode(code, std::move(userInfo));
}

void ZVJsonParser::replaceError(ZVErrorPtr error) {
    // Unlike record, this overwrites any earlier error; date and pattern failures come through
    // here.
    error_ = std::move(error);
}

void ZVJsonParser::recordUnknownEnumValue(QStringView path, const QString& value) {
    record(ZVError::UnknownEnumValue,
           QJsonObject{{ZVError::KeyKey, path.toString()}, {ZVError::ValueKey, value}});
}

void ZVJsonParser::logUnknownEnumValue(QStringView path, const QString& value) {
    // Only writes a system log line; unlike recordUnknownEnumValue it leaves error_ untouched.
    platform::systemLogFormat(u"JsonParser::ExtractEnum: Unknown value '%@' for key '%@'", value,
                              path.toString());
}

bool ZVJsonParser::containsValue(QStringView path) {
    return !extractValue(path, false, JsonClass::Any).isUndefined();
}

void ZVJsonParser::enumerateKeys(const std::function<void(const QString& key)>& block) const {
    // Only the root dictionary's keys, in QJsonObject's key order; any other root gives no calls.
    if (!values_.isObject()) {
        return;
    }
    const QJsonObject object = values_.toObject();
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        block(it.key());
    }
}

QString ZVJsonParser::description() const {
    if (values_.isObject()) {
        return QString::fromUtf8(QJsonDocument(values_.toObject()).toJson(QJsonDocument::Indented));
    }
    if (values_.isArray()) {
        return QString::fromUtf8(QJsonDocument(values_.toArray()).toJson(QJsonDocument::Indented));
    }
    if (values_.isUndefined()) {
        return QStringLiteral("(null)");
    }
    // A lone value: its JSON text, without the array written around it.
    const QByteArray text = QJsonDocument(QJsonArray{values_}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(text.mid(1, text.size() - 2));
}

QString ZVJsonParser::extractString(QStringView path) {
    // A missing or mistyped string gives a null QString, which extractISOEncodedDate and
    // extractRegex test with isNull.
    const QJsonValue value = extractValue(path, true, JsonClass::String);
    return value.isUndefined() ? QString() : value.toString();
}

QString ZVJsonParser::extractString(QStringView path, const QString& defaultValue) {
    const QJsonValue value = extractValue(path, false, JsonClass::String);
    return value.isUndefined() ? defaultValue : value.toString();
}

std::optional<std::int64_t> ZVJsonParser::extractInt(QStringView path) {
    const QJsonValue value = extractValue(path, true, JsonClass::Number);
    if (value.isUndefined()) {
        return std::nullopt;
    }
    return toInt64(value);
}

std::int64_t ZVJsonParser::extractInt(QStringView path, std::int64_t defaultValue) {
    const QJsonValue value = extractValue(path, false, JsonClass::Number);
    return value.isUndefined() ? defaultValue : toInt64(value);
}

std::optional<double> ZVJsonParser::extractFloat(QStringView path) {
    const QJsonValue value = extractValue(path, true, JsonClass::Number);
    if (value.isUndefined()) {
        return std::nullopt;
    }
    return toDouble(value);
}

double ZVJsonParser::extractFloat(QStringView path, double defaultValue) {
    const QJsonValue value = extractValue(path, false, JsonClass::Number);
    return value.isUndefined() ? defaultValue : toDouble(value);
}

std::optional<bool> ZVJsonParser::extractBool(QStringView path) {
    // Booleans are read through the Number class: true, 1 and 2.5 all give true, while 0 and false
    // give false; a string such as "true" is a wrong-class error.
    const QJsonValue value = extractValue(path, true, JsonClass::Number);
    if (value.isUndefined()) {
        return std::nullopt;
    }
    return toDouble(value) != 0.0;
}

bool ZVJsonParser::extractBool(QStringView path, bool defaultValue) {
    const QJsonValue value = extractValue(path, false, JsonClass::Number);
    return value.isUndefined() ? defaultValue : toDouble(value) != 0.0;
}

QDateTime ZVJsonParser::extractDate(QStringView path) {
    const QJsonValue value = extractValue(path, true, JsonClass::Number);
    if (value.isUndefined()) {
        return QDateTime();
    }
    // The number is seconds since the epoch in UTC; toInt64 drops any fraction.
    return QDateTime::fromSecsSinceEpoch(toInt64(value), Qt::UTC);
}

QDateTime ZVJsonParser::extractDate(QStringView path, const QDateTime& defaultValue) {
    const QJsonValue value = extractValue(path, false, JsonClass::Number);
    if (value.isUndefined()) {
        return defaultValue;
    }
    return QDateTime::fromSecsSinceEpoch(toInt64(value), Qt::UTC);
}

QDateTime ZVJsonParser::extractISOEncodedDate(QStringView path) {
    const QString text = extractString(path);
    return text.isNull() ? QDateTime() : parseISODate(text);
}

QDateTime ZVJsonParser::extractISOEncodedDate(QStringView path, const QDateTime& defaultValue) {
    // The optional string read keeps an absent value from recording an error, while present text
    // that does not parse still replaces the error.
    const QString text = extractString(path, QString());
    return text.isNull() ? defaultValue : parseISODate(text);
}

QDateTime ZVJsonParser::parseISODate(const QString& text) {
    ZVErrorPtr failure;
    QDateTime date = dateFromISOEncodedDate(text, &failure);
    if (failure) {
        replaceError(std::move(failure));
    }
    return date;
}

QDateTime ZVJsonParser::dateFromISOEncodedDate(const QString& text, ZVErrorPtr* error) {
    icu::SimpleDateFormat* format = isoDateFormat();
    if (format) {
        // ICU and QString both hold UTF-16, so the text is handed over by pointer and length.
        const icu::UnicodeString unicode(reinterpret_cast<const char16_t*>(text.utf16()),
                                         static_cast<int32_t>(text.size()));
        icu::ParsePosition position(0);
        const UDate milliseconds = format->parse(unicode, position);
        // The whole text must be the timestamp, not just its beginning.
        if (position.getErrorIndex() < 0 && position.getIndex() == unicode.length()) {
            // ICU gives milliseconds as a double, rounded here to the nearest whole millisecond.
            return QDateTime::fromMSecsSinceEpoch(std::llround(milliseconds), Qt::UTC);
        }
    }
    // error may be null, and then the caller learns of the failure only from the invalid result.
    if (error) {
        *error = ZVError::errorWithDomain(
            QString(ZVError::DateFormattingDomain), UnparsableDateCode,
            QJsonObject{{ZVError::LocalizedDescriptionKey,
                         QStringLiteral("The date text \"%1\" is not in the form %2.")
                             .arg(text, QString::fromUtf16(IsoDatePattern))},
                        {ZVError::ValueKey, text}});
    }
    return QDateTime();
}

QJsonValue ZVJsonParser::extractObject(QStringView path, JsonClass requireClass) {
    return extractValue(path, true, requireClass);
}

QJsonValue ZVJsonParser::extractObject(QStringView path, JsonClass requireClass,
                                       const QJsonValue& defaultValue) {
    const QJsonValue value = extractValue(path, false, requireClass);
    return value.isUndefined() ? defaultValue : value;
}

std::optional<QRegularExpression> ZVJsonParser::extractRegex(QStringView path) {
    const QString pattern = extractString(path);
    if (pattern.isNull()) {
        return std::nullopt;
    }
    // The required read compiles with MultilineOption, the defaulted read below with no options.
    return compile(pattern, QRegularExpression::MultilineOption);
}

std::optional<QRegularExpression> ZVJsonParser::extractRegex(QStringView path,
                                                             const QString& defaultPattern) {
    const QString pattern = extractString(path, defaultPattern);
    // A null default pattern with the key absent gives no expression and no error.
    if (pattern.isNull()) {
        return std::nullopt;
    }
    return compile(pattern, QRegularExpression::NoPatternOption);
}

std::optional<QRegularExpression> ZVJsonParser::compile(
    const QString& pattern, QRegularExpression::PatternOptions options) {
    QRegularExpression expression(pattern, options);
    if (!expression.isValid()) {
        replaceError(ZVError::errorWithDomain(
            QString(ZVError::RegularExpressionDomain), InvalidPatternCode,
            QJsonObject{{ZVError::LocalizedDescriptionKey, expression.errorString()},
                        {ZVError::ValueKey, pattern},
                        {QStringLiteral("offset"), expression.patternErrorOffset()}}));
        return std::nullopt;
    }
    return expression;
}

// Null and Undefined both name themselves "Null".
QString ZVJsonParser::className(const QJsonValue& value) {
    switch (value.type()) {
        case QJsonValue::Bool:
            return QStringLiteral("Boolean");
        case QJsonValue::Double:
            return QStringLiteral("Number");
        case QJsonValue::String:
            return QStringLiteral("String");
        case QJsonValue::Array:
            return QStringLiteral("Array");
        case QJsonValue::Object:
            return QStringLiteral("Dictionary");
        case QJsonValue::Null:
        case QJsonValue::Undefined:
            break;
    }
    return QStringLiteral("Null");
}
