/*
 * Dispatches URLs to one lazily made handler and parses the link forms it accepts. A process-wide
 * registry holds the factory, the instance made from it and the account confirmation callback.
 * handle() lower-cases the scheme and refuses files from links and any scheme other than web,
 * mail, zelvo or tel; mailto links pass through mailAddressOf() first. Zelvo links go through
 * parseZelvoUrl() and handleZelvoAction(), whose base only runs the confirmation callback. The
 * static helpers read URL text directly and share percentUnescape().
 */
#include "ZelvoKit/support/url/ZVURLHandler.h"

#include "ZelvoKit/support/base/DataUtils.h"
#include "ZelvoKit/support/base/ZelvoUtils.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QStringDecoder>

using namespace Qt::StringLiterals;

namespace {

// A function-local static in registry(), so it exists from first use; instance stays null until
// handler() is called.
struct Registry {
    ZVURLHandler::Factory factory;
    std::unique_ptr<ZVURLHandler> instance;
    std::function<void(const QString&)> confirm;
};

Registry& registry() {
    static Registry registry;
    return registry;
}

constexpr QStringView kAuthorityPrefix = u"//";

// "scheme:" as RFC 3986 spells it: a letter, then letters, digits, "+", "-" and ".".
bool isSchemeCharacter(QChar c, bool first) {
    const bool letter = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
    if (first) {
        return letter;
    }
    return letter || (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.';
}

// Returns -1 for anything that is not a hex digit, which percentUnescape() treats as a malformed
// escape.
int hexValue(QChar c) {
    if (c >= u'0' && c <= u'9') {
        return c.unicode() - u'0';
    }
    if (c >= u'a' && c <= u'f') {
        return c.unicode() - u'a' + 10;
    }
    if (c >= u'A' && c <= u'F') {
        return c.unicode() - u'A' + 10;
    }
    return -1;
}

// The head and query of a "zelvo:" link: the host and the query when the link has an authority,
// else the whole text after the scheme (whose query the caller splits off).
struct ZelvoParts {
    QStringView head;
    QStringView query;
};

ZelvoParts zelvoParts(QStringView rest) {
    if (rest.startsWith(kAuthorityPrefix)) {
        const QStringView authority = rest.mid(kAuthorityPrefix.size());
        qsizetype hostEnd = 0;
        while (hostEnd < authority.size() && authority[hostEnd] != u'/' &&
               authority[hostEnd] != u'?' && authority[hostEnd] != u'#') {
            ++hostEnd;
        }
        if (hostEnd > 0) {
            QStringView query;
            QStringView after = authority.mid(hostEnd);
            const qsizetype fragment = after.indexOf(u'#');
            if (fragment >= 0) {
                after = after.left(fragment);
            }
            const qsizetype mark = after.indexOf(u'?');
            if (mark >= 0) {
                query = after.mid(mark + 1);
            }
            return {authority.left(hostEnd), query};
        }
    }
    return {rest, {}};
}

// A confirmation link's notification id signs an account in: it stays out of the log.
QString maskedForLog(const QString& url) {
    // "notification_id=abc&x=1" becomes "notification_id=***&x=1"; the capture keeps the key.
    static const QRegularExpression notificationId(u"(notification_id=)[^&#]*"_s);
    QString masked = url;
    return masked.replace(notificationId, u"\\1***"_s);
}

}  // namespace

ZVURLHandler::~ZVURLHandler() = default;

void ZVURLHandler::setUrlHandlerClass(Factory factory) {
    registry().factory = std::move(factory);
    registry().instance.reset();
}

ZVURLHandler& ZVURLHandler::handler() {
    Registry& r = registry();
    if (!r.instance) {
        // A factory that returns null also leaves the base class in place.
        r.instance = r.factory ? r.factory() : nullptr;
        if (!r.instance) {
            r.instance = std::make_unique<ZVURLHandler>();
        }
    }
    return *r.instance;
}

void ZVURLHandler::reset() {
    registry().instance.reset();
}

void ZVURLHandler::setAccountConfirmation(std::function<void(const QString&)> confirm) {
    registry().confirm = std::move(confirm);
}

bool ZVURLHandler::handle(const QString& url, Source source) {
    return handle(url, QRectF(), nullptr, source);
}

bool ZVURLHandler::handle(const QString& url, const QRectF& rect, platform::View* view,
                          Source source) {
    if (url.isEmpty()) {
        return false;
    }
    // A URL without a valid scheme gives a null scheme, which matches nothing below and is
    // refused.
    const QString scheme = schemeOf(url).toLower();
    if (scheme == kFileScheme) {
        // From a link, a file URL is refused before any QUrl is built.
        if (source != Source::OpenUrlEvent) {
            refuseUrl(url, scheme);
            return false;
        }
        return handleFileUrl(QUrl(url));
    }
    if (scheme == kZelvoScheme) {
        return handleZelvoUrl(url, rect, view);
    }
    if (scheme == kPhoneScheme) {
        return handlePhoneUrl(url);
    }
    if (!isWebOrMailScheme(scheme)) {
        refuseUrl(url, scheme);
        return false;
    }
    // Mail links are cut down to address, subject and body before they leave the application.
    return handleSystemUrl(scheme == kMailScheme ? mailAddressOf(url) : url);
}

void ZVURLHandler::refuseUrl(const QString& /*url*/, const QString& scheme) {
    ZVLogError(u"Refused a URL of scheme: %@", scheme);
}

bool ZVURLHandler::isWebOrMailScheme(const QString& scheme) {
    return scheme.compare(u"https", Qt::CaseInsensitive) == 0 ||
           scheme.compare(u"http", Qt::CaseInsensitive) == 0 ||
           scheme.compare(kMailScheme, Qt::CaseInsensitive) == 0;
}

QString ZVURLHandler::refusedText(const QString& scheme) {
    if (scheme.compare(kFileScheme, Qt::CaseInsensitive) == 0) {
        return kRefusedFileText.toString();
    }
    if (scheme.isEmpty()) {
        return kRefusedNoSchemeText.toString();
    }
    // For scheme "ftp", the text names "ftp:".
    QString text = kRefusedSchemeText.toString();
    return text.replace(u"%@"_s, scheme);
}

bool ZVURLHandler::handleZelvoUrl(const QString& url, const QRectF& rect, platform::View* view) {
    const ZelvoLink link = parseZelvoUrl(url);
    const bool handled =
        handleZelvoAction(link.action, link.conversationId, link.parameters, rect, view);
    if (!handled) {
        ZVLogError(u"Invalid Zelvo URL: %@", maskedForLog(url));
    }
    return handled;
}

bool ZVURLHandler::handleZelvoAction(const QString& action, const QString& /*conversationId*/,
                                     const Parameters& parameters, const QRectF& /*rect*/,
                                     platform::View* /*view*/) {
    // The comparison is exact, so "Confirm" is not handled.
    if (action != kConfirmAction) {
        return false;
    }
    const QString notificationId = parameters.value(kNotificationIdKey.toString());
    const auto& confirm = registry().confirm;
    // Both a non-empty id and a registered callback are needed; otherwise the link counts as
    // unhandled and gets logged.
    if (notificationId.isEmpty() || !confirm) {
        return false;
    }
    confirm(notificationId);
    return true;
}

bool ZVURLHandler::handleFileUrl(const QUrl& /*url*/) {
    return false;
}

bool ZVURLHandler::handlePhoneUrl(const QString& /*url*/) {
    return false;
}

bool ZVURLHandler::handleSystemUrl(const QString& /*url*/) {
    return false;
}

void ZVURLHandler::showShareMenuForUrl(const QString& /*url*/, const QRectF& /*rect*/,
                                       platform::View* /*view*/, std::function<void()> completion) {
    if (completion) {
        completion();
    }
}

QString ZVURLHandler::schemeOf(const QString& url) {
    const qsizetype colon = url.indexOf(u':');
    // No colon, or a colon at the start, means no scheme: ":x" and "abc" both give null, and so
    // does "a b:c" in the loop below.
    if (colon <= 0) {
        return {};
    }
    for (qsizetype i = 0; i < colon; ++i) {
        if (!isSchemeCharacter(url[i], i == 0)) {
            return {};
        }
    }
    return url.left(colon);
}

ZVURLHandler::ZelvoLink ZVURLHandler::parseZelvoUrl(const QString& url) {
    ZelvoLink link;
    const QString scheme = schemeOf(url);
    // Text with no scheme is read from its start.
    const QStringView rest = QStringView(url).mid(scheme.isNull() ? 0 : scheme.size() + 1);
    ZelvoParts parts = zelvoParts(rest);

    // Only the form without an authority can still hold a "?" in its head, since the host scan
    // stops at one.
    const qsizetype mark = parts.head.indexOf(u'?');
    if (mark >= 0) {
        const QStringView afterMark = parts.head.mid(mark + 1);
        // Only the piece up to a further "?" is the query.
        parts.query = afterMark.left(afterMark.indexOf(u'?'));
        parts.head = parts.head.left(mark);
    }
    link.conversationId = parts.head.toString();

    // Empty components ("a&&b", a trailing "&") name nothing.
    for (const QStringView component : parts.query.split(u'&', Qt::SkipEmptyParts)) {
        const qsizetype equals = component.indexOf(u'=');
        // A component without "=" is the action; when several appear, the last one wins.
        if (equals < 0) {
            link.action = component.toString();
            continue;
        }
        const QString key = component.left(equals).toString();
        const QStringView afterKey = component.mid(equals + 1);
        // Text after a second "=" is dropped: "k=a=b" gives "a".
        const QString value = percentUnescape(afterKey.left(afterKey.indexOf(u'=')));
        // A malformed value also removes any earlier value of that key, while a later valid
        // duplicate overwrites the earlier one.
        if (value.isNull()) {
            link.parameters.remove(key);
        } else {
            link.parameters.insert(key, value);
        }
    }
    return link;
}

QString ZVURLHandler::phoneNumberOf(const QString& url) {
    const QString scheme = schemeOf(url);
    const QStringView rest = QStringView(url).mid(scheme.isNull() ? 0 : scheme.size() + 1);
    if (!rest.startsWith(kAuthorityPrefix)) {
        // An empty, non-null string.
        return QString(u""_s);
    }
    QStringView number = rest.mid(kAuthorityPrefix.size());
    number = number.left(number.indexOf(u'/'));
    const QString unescaped = percentUnescape(number);
    // A malformed escape leaves the number as written instead of emptying it.
    return unescaped.isNull() ? number.toString() : unescaped;
}

QString ZVURLHandler::mailAddressOf(const QString& url) {
    QStringView rest(url);
    // The fragment goes first, so fields after "#" are never kept.
    rest = rest.left(rest.indexOf(u'#'));
    const qsizetype mark = rest.indexOf(u'?');
    if (mark < 0) {
        return rest.toString();
    }
    QStringList kept;
    for (const QStringView field : rest.mid(mark + 1).split(u'&', Qt::SkipEmptyParts)) {
        // Field names are compared after unescaping, so an escaped "subject" still counts; a kept
        // field is copied as written.
        const QString name = percentUnescape(field.left(field.indexOf(u'=')));
        if (name.compare(u"subject", Qt::CaseInsensitive) == 0 ||
            name.compare(u"body", Qt::CaseInsensitive) == 0) {
            kept.append(field.toString());
        }
    }
    const QString address = rest.left(mark).toString();
    return kept.isEmpty() ? address : address + u'?' + kept.join(u'&');
}

QString ZVURLHandler::urlEncodeUUID(const QString& uuid) {
    const QByteArray bytes = ZelvoUtils::dataFromUUIDString(uuid);
    if (bytes.isEmpty()) {
        return QString(u""_s);
    }
    // 16 bytes encode to 24 Base64 characters ending in "=="; removing the padding leaves 22.
    QString text = asBase64String(bytes);
    text.remove(u'=');
    text.replace(u'+', u'-');
    text.replace(u'/', u'_');
    return text;
}

QString ZVURLHandler::urlDecodeUUID(const QString& encoded) {
    QString text = encoded;
    text.replace(u'-', u'+');
    text.replace(u'_', u'/');
    constexpr int kBase64Group = 4;
    // Restores the padding from the length: 22 characters leave 2 over a multiple of four, so "=="
    // is added.
    switch (text.size() % kBase64Group) {
        case 2:
            text += u"=="_s;
            break;
        case 3:
            text += u"="_s;
            break;
        default:
            break;
    }
    return ZelvoUtils::uuidFromData(dataWithBase64String(text));
}

QString ZVURLHandler::percentUnescape(QStringView text) {
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A run of ordinary characters is converted to UTF-8 in one piece, and i jumps to that
        // run's last character.
        if (text[i] != u'%') {
            qsizetype end = i + 1;
            while (end < text.size() && text[end] != u'%') {
                ++end;
            }
            bytes += text.mid(i, end - i).toUtf8();
            i = end - 1;
            continue;
        }
        // An escape needs two characters after "%", so "%4" at the end gives null.
        if (i + 2 >= text.size()) {
            return {};
        }
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) {
            return {};
        }
        // Each escape is one raw byte. "%C3%A9" gives two bytes that decode together as one
        // character, while a lone "%E9" fails UTF-8 decoding.
        bytes += char(high * 16 + low);
        i += 2;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString decoded = decoder.decode(bytes);
    if (decoder.hasError()) {
        return {};
    }
    // An empty value stays distinguishable from a malformed one.
    return decoded.isNull() ? QString(u""_s) : decoded;
}
