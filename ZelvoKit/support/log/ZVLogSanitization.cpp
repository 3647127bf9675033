#include "ZelvoKit/support/log/ZVLogSanitization.h"

#include "ZelvoKit/support/base/ZVJsonParser.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include <optional>

namespace {

// Shorter strings are shown as asterisks of their length; longer ones only by their length.
constexpr qsizetype LongValueLength = 20;

QString maskedString(qsizetype length) {
    if (length < LongValueLength) {
        return QString(length, QLatin1Char('*'));
    }
    return QStringLiteral("*%1*").arg(length);
}

QString maskedValue(const QJsonValue& value) {
    return value.isString() ? maskedString(value.toString().size())
                            : ZVJsonParser::className(value);
}

QJsonValue sanitizeAny(const QJsonValue& value, bool& changed);

QJsonObject sanitizeDictionary(const QJsonObject& object, bool& changed) {
    const QSet<QString>& keys = ZVLogSanitization::sanitizeValues();
    std::optional<QJsonObject> copy;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        if (keys.contains(it.key())) {
            if (!copy) {
                copy = object;
            }
            copy->insert(it.key(), maskedValue(it.value()));
            continue;
        }
        if (!it.value().isObject() && !it.value().isArray()) {
            continue;
        }
        bool inner = false;
        QJsonValue result = sanitizeAny(it.value(), inner);
        if (inner) {
            if (!copy) {
                copy = object;
            }
            copy->insert(it.key(), result);
        }
    }
    changed = copy.has_value();
    return copy ? *copy : object;
}

QJsonArray sanitizeList(const QJsonArray& array, bool& changed) {
    std::optional<QJsonArray> copy;
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonValue element = array.at(i);
        if (!element.isObject() && !element.isArray()) {
            continue;
        }
        bool inner = false;
        QJsonValue result = sanitizeAny(element, inner);
        if (inner) {
            if (!copy) {
                copy = array;
            }
            copy->replace(i, result);
        }
    }
    changed = copy.has_value();
    return copy ? *copy : array;
}

QJsonValue sanitizeAny(const QJsonValue& value, bool& changed) {
    if (value.isObject()) {
        return sanitizeDictionary(value.toObject(), changed);
    }
    if (value.isArray()) {
        return sanitizeList(value.toArray(), changed);
    }
    changed = false;
    return value;
}

// The sanitised keys as alternatives of a pattern.
QString sanitizedKeysPattern() {
    QStringList keys;
    for (const QString& key : ZVLogSanitization::sanitizeValues()) {
        keys.append(QRegularExpression::escape(key));
    }
    keys.sort();
    return keys.join(QLatin1Char('|'));
}

// "key": "string value" (possibly cut off) or "key": bare-value, in text that is not whole JSON.
const QRegularExpression& sanitizedPairPattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"re("(%1)"(\s*:\s*)(?:"((?:[^"\\]|\\.)*)("?)|([^,}\]\s]+)))re")
            .arg(sanitizedKeysPattern()));
    return pattern;
}

// The text with the matches of `pattern` replaced by what `replace` makes of them; a match it
// gives no text for stays as it is. The text itself when nothing is replaced.
template <class Replace>
QString replaceMatches(const QString& text, const QRegularExpression& pattern,
                       const Replace& replace) {
    QString result;
    qsizetype copied = 0;
    bool replaced = false;
    auto matches = pattern.globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const std::optional<QString> replacement = replace(match);
        if (!replacement) {
            continue;
        }
        result += QStringView(text).mid(copied, match.capturedStart() - copied);
        result += *replacement;
        copied = match.capturedEnd();
        replaced = true;
    }
    if (!replaced) {
        return text;
    }
    result += QStringView(text).mid(copied);
    return result;
}

// key=value, as in a query or a form, of the sanitised keys: a ticket is a credential wherever it
// stands, in an address of any kind or none.
const QRegularExpression& sanitizedParameterPattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"re((?<![\w-])(%1)=([^\s&#;,)\]}"'<>]+))re").arg(sanitizedKeysPattern()),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString maskParametersInText(const QString& text) {
    return replaceMatches(text, sanitizedParameterPattern(),
                          [](const QRegularExpressionMatch& match) {
                              return std::optional<QString>(match.captured(1) + QLatin1Char('=') +
                                                            maskedString(match.capturedLength(2)));
                          });
}

QString maskPairsInText(const QString& text) {
    return replaceMatches(text, sanitizedPairPattern(), [](const QRegularExpressionMatch& match) {
        const QString pair =
            QLatin1Char('"') + match.captured(1) + QLatin1Char('"') + match.captured(2);
        if (match.capturedStart(3) >= 0) {
            return std::optional<QString>(pair + QLatin1Char('"') +
                                          maskedString(match.capturedLength(3)) +
                                          match.captured(4));
        }
        const QByteArray token = QByteArrayLiteral("[") + match.captured(5).toUtf8() + "]";
        const QJsonArray parsed = QJsonDocument::fromJson(token).array();
        return std::optional<QString>(pair + QLatin1Char('"') +
                                      ZVJsonParser::className(parsed.at(0)) + QLatin1Char('"'));
    });
}

// The query of a URL inside free text: from "?" up to a space, a quote or a fragment.
const QRegularExpression& queryPattern() {
    static const QRegularExpression pattern(QStringLiteral(R"re(\?([^\s"'<>#]*))re"));
    return pattern;
}

// A URL in free text: "scheme://…", or one of the schemes whose address follows the colon at
// once ("mailto:", "tel:"), up to a space, a quote or an angle bracket.
const QString UrlPatternText =
    QStringLiteral(R"re((?<![\w+.-])(?:([a-z][a-z0-9+.-]*://)|((?:mailto|tel|sms|callto|data|)re"
                   R"re(javascript|file|zelvo):))([^\s"'<>]+))re");

const QRegularExpression& urlPattern() {
    static const QRegularExpression pattern(UrlPatternText,
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// An address without a scheme ("example.com/join?ticket=…"): a host of two names or more, then a
// path or a query, up to a space, a quote or an angle bracket.
const QString AddressPatternText =
    QStringLiteral(R"re((?<![\w.+@/-])(?:[a-z0-9-]+\.)+[a-z]{2,}(?::\d+)?[/?][^\s"'<>]*)re");

// A file name ("Offer.pdf", "notes.tar.gz"), though not a source location that a library names
// itself by ("file_io.cc(51)", "main.cpp:12"); an e-mail address goes with it.
const QString FileNamePatternText = QStringLiteral(
    R"re((?<![\w.+@-])\w[\w+@-]*(?:\.[\w+@-]+)*\.[a-z][a-z0-9]{0,4}(?![\w.+@/-]|\(\d|:\d))re");

const QRegularExpression& fileNamePattern() {
    static const QRegularExpression pattern(FileNamePatternText,
                                            QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// What a library's line may name the user's things by, tried from the left so that the first to
// begin wins: a quoted text (kept unless it names a location), a URL, a local path, an address
// without a scheme, a file name. A quoted location is masked whole, blanks included; an unquoted
// path cannot show where it ends, so it runs to the end of the line, a quote, or a ": " after
// which a library says what failed. A path may follow a colon ("open:/home/…"), as a library
// glues it to what it was doing.
const QRegularExpression& locationPattern() {
    static const QRegularExpression pattern(
        QStringLiteral(
            R"re((?<!\w)'((?:[^'\n]|(?<=\w)'(?=\w))+)'(?!\w))re"
            R"re(|"((?:[^"\\\n]|\\.)*)")re"
            R"re(|“([^”\n]*)”|‘([^’\n]*)’)re"
            R"re(|(%1))re"
            R"re(|(?<![^\s(\[{=,:])((?:~|\.\.?|…)?/[^\s/][^\n"'<>]*?)(?=: |[\n"'<>]|$))re"
            R"re(|(%2))re"
            R"re(|(%3))re")
            .arg(UrlPatternText, AddressPatternText, FileNamePatternText),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

// The quoted groups of locationPattern() come first, then the URL, the path, the address and the
// file name.
constexpr int QuotedGroups = 4;
constexpr int UrlGroup = QuotedGroups + 1;
constexpr int PathGroup = UrlGroup + 4;
constexpr int AddressGroup = PathGroup + 1;
constexpr int FileNameGroup = AddressGroup + 1;

// A URL keeps its scheme, so that the log still tells a web link from a file or a phone number.
QString maskedUrl(const QRegularExpressionMatch& match, int firstGroup) {
    return match.captured(firstGroup) + match.captured(firstGroup + 1) +
           maskedString(match.capturedLength(firstGroup + 2));
}

std::optional<QString> maskedQuoted(const QString& quoted) {
    const QRegularExpressionMatch url = urlPattern().match(quoted);
    if (url.hasMatch() && url.capturedStart() == 0) {
        const qsizetype scheme = url.capturedLength(1) + url.capturedLength(2);
        return quoted.first(scheme) + maskedString(quoted.size() - scheme);
    }
    if (url.hasMatch() || quoted.contains(QLatin1Char('/')) || quoted.contains(QLatin1Char('\\')) ||
        fileNamePattern().match(quoted).hasMatch()) {
        return maskedString(quoted.size());
    }
    return std::nullopt;
}

QString maskLocationsInText(const QString& text) {
    return replaceMatches(text, locationPattern(), [](const QRegularExpressionMatch& match) {
        for (int group = 1; group <= QuotedGroups; ++group) {
            if (match.capturedStart(group) >= 0) {
                const std::optional<QString> masked = maskedQuoted(match.captured(group));
                if (!masked) {
                    return masked;
                }
                const QString quote = match.captured(0).first(1);
                const QString closing = match.captured(0).last(1);
                return std::optional<QString>(quote + *masked + closing);
            }
        }
        if (match.capturedStart(UrlGroup) >= 0) {
            return std::optional<QString>(maskedUrl(match, UrlGroup + 1));
        }
        for (const int group : {PathGroup, AddressGroup, FileNameGroup}) {
            if (match.capturedStart(group) >= 0) {
                return std::optional<QString>(maskedString(match.capturedLength(group)));
            }
        }
        return std::optional<QString>();
    });
}

bool isTicketParameter(const QString& item) {
    const QString name = item.section(QLatin1Char('='), 0, 0);
    return QUrl::fromPercentEncoding(name.toUtf8())
               .compare(QLatin1String("ticket"), Qt::CaseInsensitive) == 0;
}

// The query's parameters other than "ticket", in their order and encoding.
QString withoutTicket(const QString& query) {
    const QStringList items = query.split(QLatin1Char('&'), Qt::KeepEmptyParts);
    QStringList kept;
    kept.reserve(items.size());
    for (const QString& item : items) {
        if (!isTicketParameter(item)) {
            kept.append(item);
        }
    }
    return kept.size() == items.size() ? query : kept.join(QLatin1Char('&'));
}

}  // namespace

const QSet<QString>& ZVLogSanitization::sanitizeValues() {
    // "token_ids" holds the cookies of every signed-in account; a "notification_id" signs its
    // account in as a password would; a conversation's "topic" and a message's "subject" are
    // what the members wrote, and the words of a search ("keywords", "search_str") what the user
    // looked for.
    static const QSet<QString> keys{
        QStringLiteral("password"),        QStringLiteral("old_password"),
        QStringLiteral("ticket"),          QStringLiteral("token_ids"),
        QStringLiteral("message"),         QStringLiteral("cleaned_html"),
        QStringLiteral("notification_id"), QStringLiteral("topic"),
        QStringLiteral("subject"),         QStringLiteral("keywords"),
        QStringLiteral("search_str")};
    return keys;
}

QJsonValue ZVLogSanitization::sanitizeObject(const QJsonValue& value, bool* changed) {
    bool didChange = false;
    QJsonValue result = sanitizeAny(value, didChange);
    if (changed) {
        *changed = didChange;
    }
    return result;
}

QJsonObject ZVLogSanitization::sanitizeObject(const QJsonObject& object, bool* changed) {
    bool didChange = false;
    QJsonObject result = sanitizeDictionary(object, didChange);
    if (changed) {
        *changed = didChange;
    }
    return result;
}

QJsonArray ZVLogSanitization::sanitizeObject(const QJsonArray& array, bool* changed) {
    bool didChange = false;
    QJsonArray result = sanitizeList(array, didChange);
    if (changed) {
        *changed = didChange;
    }
    return result;
}

void ZVLogSanitization::sanitizeValue(const QString& key, QJsonObject& dictionary) {
    const auto found = dictionary.find(key);
    if (found != dictionary.end()) {
        *found = maskedValue(*found);
    }
}

QString ZVLogSanitization::sanitizeJsonText(const QString& body) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        return maskPairsInText(body);
    }
    bool changed = false;
    QJsonDocument sanitized;
    if (document.isObject()) {
        sanitized = QJsonDocument(sanitizeObject(document.object(), &changed));
    } else {
        sanitized = QJsonDocument(sanitizeObject(document.array(), &changed));
    }
    return changed ? QString::fromUtf8(sanitized.toJson(QJsonDocument::Compact)) : body;
}

QString ZVLogSanitization::sanitizeJsonText(const QByteArray& body) {
    return sanitizeJsonText(QString::fromUtf8(body));
}

QString ZVLogSanitization::sanitizeUrl(const QUrl& url) {
    QUrl result = url;
    if (url.hasQuery()) {
        const QString query = url.query(QUrl::FullyEncoded);
        const QString kept = withoutTicket(query);
        if (kept.size() != query.size()) {
            result.setQuery(kept.isEmpty() ? QString() : kept, QUrl::StrictMode);
        }
    }
    return result.toString(QUrl::RemovePassword);
}

QString ZVLogSanitization::sanitizeUrlsInText(const QString& text) {
    if (!text.contains(QLatin1String("ticket"), Qt::CaseInsensitive)) {
        return text;
    }
    return replaceMatches(text, queryPattern(), [](const QRegularExpressionMatch& match) {
        const QString query = match.captured(1);
        const QString kept = withoutTicket(query);
        if (kept.size() == query.size()) {
            return std::optional<QString>();
        }
        // An empty text, not none: the query goes whole.
        return std::optional<QString>(kept.isEmpty() ? QString(QLatin1String(""))
                                                     : QString(QLatin1Char('?') + kept));
    });
}

QString ZVLogSanitization::sanitizeText(const QString& text) {
    return maskLocationsInText(maskParametersInText(maskPairsInText(text)));
}
