#include "ZelvoKit/support/log/ZVLogSanitization.h"

#include "ZelvoKit/support/base/ZVJsonParser.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>

#include <algorithm>
#include <optional>
#include <utility>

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

// A key of another program's JSON ("Password", "TICKET") names the same secret as ours.
bool isSanitizedKey(const QString& key) {
    const QSet<QString>& keys = ZVLogSanitization::sanitizeValues();
    if (keys.contains(key)) {
        return true;
    }
    const bool hasUpper =
        std::any_of(key.cbegin(), key.cend(), [](QChar c) { return c.isUpper(); });
    return hasUpper && keys.contains(key.toLower());
}

// `object` with each member's value passed through `map(key, value, changed)`; copied only once a
// member changes, so that a value with nothing to mask is returned as it came.
template <class Map>
QJsonObject mapMembers(const QJsonObject& object, bool& changed, const Map& map) {
    std::optional<QJsonObject> copy;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        bool inner = false;
        QJsonValue result = map(it.key(), it.value(), inner);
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

// The same for the elements of an array: `map(value, changed)`.
template <class Map>
QJsonArray mapElements(const QJsonArray& array, bool& changed, const Map& map) {
    std::optional<QJsonArray> copy;
    for (qsizetype i = 0; i < array.size(); ++i) {
        bool inner = false;
        QJsonValue result = map(array.at(i), inner);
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

QJsonObject sanitizeDictionary(const QJsonObject& object, bool& changed) {
    return mapMembers(object, changed,
                      [](const QString& key, const QJsonValue& value, bool& inner) -> QJsonValue {
                          if (isSanitizedKey(key)) {
                              inner = true;
                              return maskedValue(value);
                          }
                          return sanitizeAny(value, inner);
                      });
}

QJsonArray sanitizeList(const QJsonArray& array, bool& changed) {
    return mapElements(array, changed, [](const QJsonValue& element, bool& inner) {
        return sanitizeAny(element, inner);
    });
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

// A match to replace, and the text it is replaced by.
struct Replacement {
    qsizetype start = 0;
    qsizetype end = 0;
    QString text;
};

// The text with its replacements made, given in order: the text itself when there are none.
// Written as they come, so that a line of many keys keeps no list of them.
class Rewrite {
public:
    explicit Rewrite(const QString& text) : text_(text) {}

    void replace(const Replacement& each) {
        if (result_.isNull()) {
            result_.reserve(text_.size());
        }
        result_ += QStringView(text_).sliced(copied_, each.start - copied_);
        result_ += each.text;
        copied_ = each.end;
    }

    QString result() {
        if (result_.isNull()) {
            return text_;
        }
        result_ += QStringView(text_).sliced(copied_);
        return std::move(result_);
    }

private:
    const QString& text_;
    QString result_;
    qsizetype copied_ = 0;
};

// A line is matched from many offsets (each key, each value), and the engine would check the
// rest of the line for broken UTF-16 at each one: masking would cost the square of the line's
// length. Every text matched here is one that matchable() gave, which needs no check.
constexpr QRegularExpression::MatchOptions Unchecked =
    QRegularExpression::DontCheckSubjectStringMatchOption;

// The text with each surrogate that has no partner given as U+FFFD: the engine refuses a text
// that holds one, which would leave the whole line unmasked. The length stays, so what is found
// in it stands at the same places in the text; the text itself when it holds none.
QString matchable(const QString& text) {
    QString repaired;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text[i].isSurrogate()) {
            continue;
        }
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (repaired.isNull()) {
            repaired = text;
        }
        repaired[i] = QChar::ReplacementCharacter;
    }
    return repaired.isNull() ? text : repaired;
}

// The text with the matches of `pattern` replaced by what `replace` makes of them; a match it
// gives no text for stays as it is.
template <class Replace>
QString replaceMatches(const QString& text, const QRegularExpression& pattern,
                       const Replace& replace) {
    Rewrite rewrite(text);
    auto matches =
        pattern.globalMatch(matchable(text), 0, QRegularExpression::NormalMatch, Unchecked);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        if (std::optional<QString> replacement = replace(match)) {
            rewrite.replace({match.capturedStart(), match.capturedEnd(), *replacement});
        }
    }
    return rewrite.result();
}

// Where a quoted text that opens at `from` ends, past its closing quote; the text's end when it
// is cut off. A backslash escapes the next character.
qsizetype quotedEnd(QStringView text, qsizetype from) {
    const QChar quote = text[from];
    for (qsizetype i = from + 1; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\\')) {
            ++i;
        } else if (text[i] == quote) {
            return i + 1;
        }
    }
    return text.size();
}

// Where an array or object that opens at `from` ends, past its closing bracket, quoted texts
// inside skipped; the text's end when it is cut off.
qsizetype bracketedEnd(QStringView text, qsizetype from) {
    int depth = 0;
    for (qsizetype i = from; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            i = quotedEnd(text, i) - 1;
        } else if (c == QLatin1Char('[') || c == QLatin1Char('{')) {
            ++depth;
        } else if ((c == QLatin1Char(']') || c == QLatin1Char('}')) && --depth == 0) {
            return i + 1;
        }
    }
    return text.size();
}

bool opensContainer(QChar c) {
    return c == QLatin1Char('[') || c == QLatin1Char('{');
}

// A quoted value keeps its quotes around as many "*" as it has characters; one cut off keeps
// only the opening quote.
Replacement maskedQuotedValue(QStringView text, qsizetype start) {
    const QChar quote = text[start];
    const qsizetype end = quotedEnd(text, start);
    const bool closed = end - start >= 2 && text[end - 1] == quote;
    const qsizetype length = end - start - 1 - (closed ? 1 : 0);
    return {start, end, quote + maskedString(length) + (closed ? QString(quote) : QString())};
}

// Keys whose values are what people wrote: in free text such a value has no end of its own, so
// after "key: " or "key = " it is masked to the end of the line rather than to the first blank.
bool holdsWords(const QString& key) {
    static const QSet<QString> words{
        QStringLiteral("message"),      QStringLiteral("cleaned_html"),
        QStringLiteral("topic"),        QStringLiteral("subject"),
        QStringLiteral("keywords"),     QStringLiteral("search_str"),
        QStringLiteral("contact_name"), QStringLiteral("display_name"),
        QStringLiteral("file_name"),    QStringLiteral("orig_file_name"),
        QStringLiteral("team_name"),    QStringLiteral("organisation_name"),
        QStringLiteral("hook_name"),    QStringLiteral("sender_name"),
        QStringLiteral("marked_text"),  QStringLiteral("html_email_data")};
    return words.contains(key.toLower());
}

// Each match of `keyPattern` (a sanitised key, in group 1, with what separates it from its value)
// has the value after it masked by `mask`, given the text matched (matchable()), the match and
// where the value begins; `mask` gives none to leave it.
template <class Mask>
QString maskKeyedValues(const QString& text, const QRegularExpression& keyPattern,
                        const Mask& mask) {
    const QString subject = matchable(text);
    Rewrite rewrite(text);
    qsizetype from = 0;
    while (from < subject.size()) {
        const QRegularExpressionMatch match =
            keyPattern.match(subject, from, QRegularExpression::NormalMatch, Unchecked);
        if (!match.hasMatch()) {
            break;
        }
        from = match.capturedEnd();
        if (from >= subject.size()) {
            break;
        }
        if (const std::optional<Replacement> masked = mask(subject, match, from)) {
            rewrite.replace(*masked);
            from = std::max(masked->end, from + 1);
        }
    }
    return rewrite.result();
}

// "key": value in text that is not whole JSON (a body cut off, a library quoting one, another
// language's listing of its objects in single quotes), the key in any case: a string is masked as
// in maskedQuotedValue(), any other value becomes the name of its class, an array or an object
// whole.
const QRegularExpression& sanitizedPairPattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"re((?|"(%1)"|'(%1)')\s*:\s*)re").arg(sanitizedKeysPattern()),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString maskPairsInText(const QString& text) {
    static const QRegularExpression bareValue(QStringLiteral(R"re(\G[^,}\]\s]+)re"));
    const auto className = [](const QString& name) {
        return QLatin1Char('"') + name + QLatin1Char('"');
    };
    return maskKeyedValues(
        text, sanitizedPairPattern(),
        [&className](const QString& subject, const QRegularExpressionMatch&,
                     qsizetype start) -> std::optional<Replacement> {
            const QChar first = subject[start];
            if (first == QLatin1Char('"') || first == QLatin1Char('\'')) {
                return maskedQuotedValue(subject, start);
            }
            if (opensContainer(first)) {
                return Replacement{
                    start, bracketedEnd(subject, start),
                    className(first == QLatin1Char('[') ? QStringLiteral("Array")
                                                        : QStringLiteral("Dictionary"))};
            }
            const QRegularExpressionMatch bare =
                bareValue.match(subject, start, QRegularExpression::NormalMatch, Unchecked);
            if (!bare.hasMatch()) {
                return std::nullopt;
            }
            const QByteArray token = QByteArrayLiteral("[") + bare.captured().toUtf8() + "]";
            const QJsonArray parsed = QJsonDocument::fromJson(token).array();
            return Replacement{start, bare.capturedEnd(),
                               className(ZVJsonParser::className(parsed.at(0)))};
        });
}

// key=value (a query, a form, a cookie, blanks around "=" as in a setting) and key: value (a
// header, a library's own listing) of the sanitised keys, in any case: a ticket is a credential
// wherever it stands, in an address of any kind or none, and in a query of a query, where its "="
// and the "&" before it are percent-encoded (once or twice). The value runs to its closing quote
// or bracket, or to where a query, a cookie or a sentence goes on.
const QRegularExpression& sanitizedParameterPattern() {
    static const QRegularExpression pattern(
        QStringLiteral(R"re((?:(?<![\w-])|%(?:25)?[0-9a-f]{2})(%1))re"
                       R"re(([ \t]*[=:][ \t]*|%(?:25)?3d))re")
            .arg(sanitizedKeysPattern()),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

QString maskParametersInText(const QString& text) {
    static const QRegularExpression token(QStringLiteral(R"re(\G[^\s&#;,)\]}"'<>]+)re"));
    // An encoded value ends where its query goes on, at an encoded "&".
    static const QRegularExpression encodedToken(
        QStringLiteral(R"re(\G(?:(?!%(?:25)?26)[^\s&#;,)\]}"'<>])+)re"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression toLineEnd(QStringLiteral(R"re(\G[^\n]+)re"));
    return maskKeyedValues(
        text, sanitizedParameterPattern(),
        [](const QString& subject, const QRegularExpressionMatch& match,
           qsizetype start) -> std::optional<Replacement> {
            const QChar first = subject[start];
            if (first == QLatin1Char('"') || first == QLatin1Char('\'')) {
                return maskedQuotedValue(subject, start);
            }
            if (opensContainer(first)) {
                const qsizetype end = bracketedEnd(subject, start);
                return Replacement{start, end, maskedString(end - start)};
            }
            const QStringView separator = match.capturedView(2);
            const bool encoded = separator.startsWith(QLatin1Char('%'));
            const bool toEnd = !encoded && separator != QLatin1String("=");
            const QRegularExpression& value =
                encoded ? encodedToken
                        : (toEnd && holdsWords(match.captured(1)) ? toLineEnd : token);
            const QRegularExpressionMatch found =
                value.match(subject, start, QRegularExpression::NormalMatch, Unchecked);
            if (!found.hasMatch()) {
                return std::nullopt;
            }
            return Replacement{start, found.capturedEnd(), maskedString(found.capturedLength())};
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

// A path relative to a folder the line does not name ("Documents/Offer letter.pdf"), which only
// its file name's extension shows the end of: its folders and name may hold blanks.
const QString RelativePathPatternText =
    QStringLiteral(R"re((?<![\w.+@/:\\-])[\w~+@-][\w.+@~-]*(?:/[\w .,+@~-]+?)*?)re"
                   R"re(/[\w .,+@~-]*?\.[a-z][a-z0-9]{0,4}(?![\w.+@/-]|\(\d|:\d))re");

// A logging category of a library ("qt.network.ssl", "kf.kio.core"), which names no file.
const QString CategoryPatternText =
    QStringLiteral(R"re((?<![\w.+@/-])(?:qt|kf\d*)(?:\.[\w-]+)+(?![\w.+@/-]))re");

bool isAscii(QStringView text) {
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
}

// Names and folders are in any script ("Жалование.pdf", "Müller-Gehalt.pdf"): a word character is
// a letter or a digit of any, or a name would pass whole, or from its first other letter on.
// Unicode's tables make every line take half as long again: a line of ASCII alone (most are),
// where both match alike, is matched without them.
class LocationPattern {
public:
    explicit LocationPattern(const QString& pattern)
        : ascii_(pattern, QRegularExpression::CaseInsensitiveOption),
          unicode_(pattern, QRegularExpression::CaseInsensitiveOption |
                                QRegularExpression::UseUnicodePropertiesOption) {}

    const QRegularExpression& forText(QStringView text) const {
        return isAscii(text) ? ascii_ : unicode_;
    }

private:
    QRegularExpression ascii_;
    QRegularExpression unicode_;
};

const QRegularExpression& fileNamePattern(QStringView text) {
    static const LocationPattern pattern(FileNamePatternText);
    return pattern.forText(text);
}

// What a library's line may name the user's things by, tried from the left so that the first to
// begin wins: a quoted text (kept unless it names a location), a URL, a local path, an address
// without a scheme, a relative path, a file name; a logging category stays. A quoted location is
// masked whole, blanks included; an unquoted path cannot show where it ends, so it runs to the end
// of the line, a quote, or a ": " after which a library says what failed. A path may follow a colon
// ("open:/home/…"), as a library glues it to what it was doing.
const QRegularExpression& locationPattern(QStringView text) {
    static const LocationPattern pattern(
        QStringLiteral(
            R"re((?<!\w)'((?:[^'\n]|(?<=\w)'(?=\w))+)'(?!\w))re"
            R"re(|"((?:[^"\\\n]|\\.)*)")re"
            R"re(|“([^”\n]*)”|‘([^’\n]*)’)re"
            R"re(|(%1))re"
            R"re(|(?<![^\s(\[{=,:])((?:~|\.\.?|…)?/[^\s/][^\n"'<>]*?)(?=: |[\n"'<>]|$))re"
            R"re(|(%2))re"
            R"re(|(%3))re"
            R"re(|(%4))re"
            R"re(|(%5))re")
            .arg(UrlPatternText, AddressPatternText, RelativePathPatternText, CategoryPatternText,
                 FileNamePatternText));
    return pattern.forText(text);
}

// The quoted groups of locationPattern() come first, then the URL, the path, the address, the
// relative path, the category and the file name.
constexpr int QuotedGroups = 4;
constexpr int UrlGroup = QuotedGroups + 1;
constexpr int PathGroup = UrlGroup + 4;
constexpr int AddressGroup = PathGroup + 1;
constexpr int RelativePathGroup = AddressGroup + 1;
constexpr int CategoryGroup = RelativePathGroup + 1;
constexpr int FileNameGroup = CategoryGroup + 1;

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
        fileNamePattern(quoted).match(quoted).hasMatch()) {
        return maskedString(quoted.size());
    }
    return std::nullopt;
}

QString maskLocationsInText(const QString& text) {
    return replaceMatches(text, locationPattern(text), [](const QRegularExpressionMatch& match) {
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
        if (match.capturedStart(CategoryGroup) >= 0) {
            return std::optional<QString>();
        }
        for (const int group : {PathGroup, AddressGroup, RelativePathGroup, FileNameGroup}) {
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

// --- calls ---

// A text of a logged call is shown only under a key declared to hold what the client or the
// service chose; an array's texts go with the array's key.
QJsonValue callValue(const QJsonValue& value, bool kept, bool& changed);

QJsonObject callDictionary(const QJsonObject& object, bool& changed) {
    const QSet<QString>& keptKeys = ZVLogSanitization::keptValues();
    return mapMembers(object, changed,
                      [&](const QString& key, const QJsonValue& value, bool& inner) -> QJsonValue {
                          if (isSanitizedKey(key)) {
                              inner = true;
                              return maskedValue(value);
                          }
                          return callValue(value, keptKeys.contains(key), inner);
                      });
}

QJsonValue callValue(const QJsonValue& value, bool kept, bool& changed) {
    changed = false;
    if (value.isString()) {
        changed = !kept;
        return kept ? value : QJsonValue(maskedString(value.toString().size()));
    }
    if (value.isObject()) {
        return callDictionary(value.toObject(), changed);
    }
    if (!value.isArray()) {
        return value;
    }
    const QJsonArray result =
        mapElements(value.toArray(), changed, [kept](const QJsonValue& element, bool& inner) {
            return callValue(element, kept, inner);
        });
    return changed ? QJsonValue(result) : value;
}

// Every text inside the value, at any depth.
void collectTexts(const QJsonValue& value, QStringList& texts) {
    if (value.isString()) {
        texts.append(value.toString());
    } else if (value.isArray()) {
        for (const QJsonValue& element : value.toArray()) {
            collectTexts(element, texts);
        }
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            collectTexts(it.value(), texts);
        }
    }
}

// The texts that callValue() masks, under whatever key.
void collectMaskedTexts(const QJsonValue& value, bool kept, QStringList& texts) {
    if (value.isString()) {
        if (!kept) {
            texts.append(value.toString());
        }
    } else if (value.isArray()) {
        for (const QJsonValue& element : value.toArray()) {
            collectMaskedTexts(element, kept, texts);
        }
    } else if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
            if (isSanitizedKey(it.key())) {
                collectTexts(it.value(), texts);
            } else {
                collectMaskedTexts(it.value(), ZVLogSanitization::keptValues().contains(it.key()),
                                   texts);
            }
        }
    }
}

// Shorter pieces of what the user typed ("Al", "to") would mask the answer's own words.
constexpr qsizetype MinimumEchoLength = 3;

}  // namespace

const QSet<QString>& ZVLogSanitization::sanitizeValues() {
    // "token_id" is the session cookie, "token_ids" the cookies of every signed-in account and
    // "token" what a library calls one; a "notification_id" or a mailed "registration_code" signs
    // an account in as a password would; a join link's key ("conv_url_key", a conversation's
    // "autojoin_url") lets anyone in; the push token ("apn_token" and its other forms) reaches the
    // device. A conversation's "topic", a message's "subject", the name the user gives a contact
    // ("contact_name") are what people wrote, and the words of a search ("keywords",
    // "search_str") what the user looked for. The addresses typed to sign in, sign up, get a code
    // or add people ("email", "registration_mail", "emails", "add_emails"), the names given at
    // sign-up or in the profile ("display_name", the username "zelvo_address") and a phone number
    // ("phone_nr") are the user's own, as are the address of a person a conversation is opened
    // with or taken out of ("contact_email", "remove_addrs") and the usernames tried
    // ("test_list", "ignore_list"). The service's records echo what people gave: the names of
    // files, teams, organisations, hooks and senders, a search's marked words and an e-mail's
    // page.
    static const QSet<QString> keys{QStringLiteral("password"),
                                    QStringLiteral("old_password"),
                                    QStringLiteral("ticket"),
                                    QStringLiteral("token"),
                                    QStringLiteral("token_id"),
                                    QStringLiteral("token_ids"),
                                    QStringLiteral("notification_id"),
                                    QStringLiteral("registration_code"),
                                    QStringLiteral("conv_url_key"),
                                    QStringLiteral("autojoin_url"),
                                    QStringLiteral("apn_token"),
                                    QStringLiteral("apn_token_hex"),
                                    QStringLiteral("apn_token_2"),
                                    QStringLiteral("message"),
                                    QStringLiteral("cleaned_html"),
                                    QStringLiteral("topic"),
                                    QStringLiteral("subject"),
                                    QStringLiteral("contact_name"),
                                    QStringLiteral("keywords"),
                                    QStringLiteral("search_str"),
                                    QStringLiteral("email"),
                                    QStringLiteral("registration_mail"),
                                    QStringLiteral("emails"),
                                    QStringLiteral("add_emails"),
                                    QStringLiteral("display_name"),
                                    QStringLiteral("zelvo_address"),
                                    QStringLiteral("phone_nr"),
                                    QStringLiteral("contact_email"),
                                    QStringLiteral("remove_addrs"),
                                    QStringLiteral("test_list"),
                                    QStringLiteral("ignore_list"),
                                    QStringLiteral("file_name"),
                                    QStringLiteral("orig_file_name"),
                                    QStringLiteral("team_name"),
                                    QStringLiteral("organisation_name"),
                                    QStringLiteral("hook_name"),
                                    QStringLiteral("marked_text"),
                                    QStringLiteral("html_email_data"),
                                    QStringLiteral("sender_name")};
    return keys;
}

const QSet<QString>& ZVLogSanitization::keptValues() {
    // What the client or the service chose, never what a person typed: ids of accounts,
    // conversations, messages, files, labels and teams, a page's cursor, the service's names of
    // kinds, directions and modes, a client flag's name and the service's error ids and texts
    // (which the answer's echoes of the request are masked in). Numbers, flags and nulls are shown
    // under any key.
    static const QSet<QString> keys{
        QStringLiteral("account_id"),
        QStringLiteral("account_ids"),
        QStringLiteral("add_account_ids"),
        QStringLiteral("add_team_ids"),
        QStringLiteral("assignee_ids"),
        QStringLiteral("attachment_id"),
        QStringLiteral("client_flag"),
        QStringLiteral("client_req_id"),
        QStringLiteral("contact_id"),
        QStringLiteral("contacts"),
        QStringLiteral("conversation_id"),
        QStringLiteral("edit_account_id"),
        QStringLiteral("email_interval"),
        QStringLiteral("error_id"),
        QStringLiteral("error_message"),
        QStringLiteral("fork_conversation_id"),
        QStringLiteral("fwd_conversation_id"),
        QStringLiteral("ignore"),
        QStringLiteral("ignore_conversation_ids"),
        QStringLiteral("label_id"),
        QStringLiteral("label_ids"),
        QStringLiteral("lock_account_id"),
        QStringLiteral("members"),
        QStringLiteral("mk_account_status"),
        QStringLiteral("mk_direction"),
        QStringLiteral("mk_init_mode"),
        QStringLiteral("mk_label_subtype"),
        QStringLiteral("mk_message_type"),
        QStringLiteral("mk_rec_type"),
        QStringLiteral("organisation_id"),
        QStringLiteral("owner_id"),
        QStringLiteral("remove_account_ids"),
        QStringLiteral("remove_ids"),
        QStringLiteral("remove_team_ids"),
        QStringLiteral("search_types"),
        QStringLiteral("sync_cursor"),
        QStringLiteral("tags"),
        QStringLiteral("team_id"),
        QStringLiteral("team_ids"),
    };
    return keys;
}

QJsonValue ZVLogSanitization::sanitizeCall(const QJsonValue& value, bool* changed) {
    bool didChange = false;
    QJsonValue result = callValue(value, false, didChange);
    if (changed) {
        *changed = didChange;
    }
    return result;
}

QStringList ZVLogSanitization::maskedTexts(const QJsonValue& value) {
    QStringList whole;
    collectMaskedTexts(value, false, whole);
    static const QRegularExpression separators(QStringLiteral(R"re([\s,;]+)re"));
    QStringList texts;
    for (const QString& text : whole) {
        texts.append(text);
        texts.append(text.split(separators, Qt::SkipEmptyParts));
    }
    texts.removeIf([](const QString& text) { return text.size() < MinimumEchoLength; });
    // The longest first, so that a whole value goes before the words it holds.
    std::ranges::sort(texts, [](const QString& a, const QString& b) {
        return a.size() != b.size() ? a.size() > b.size() : a < b;
    });
    texts.erase(std::unique(texts.begin(), texts.end()), texts.end());
    return texts;
}

QString ZVLogSanitization::maskEchoes(const QString& text, const QStringList& texts) {
    QString result = text;
    for (const QString& echo : texts) {
        if (result.contains(echo, Qt::CaseInsensitive)) {
            result.replace(echo, maskedString(echo.size()), Qt::CaseInsensitive);
        }
    }
    return result;
}

QString ZVLogSanitization::maskEchoesOf(const QString& text, const QJsonValue& arguments) {
    return text.isEmpty() ? text : maskEchoes(text, maskedTexts(arguments));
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
