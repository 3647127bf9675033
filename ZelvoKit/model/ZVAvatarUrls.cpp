#include "ZelvoKit/model/ZVAvatarUrls.h"

#include "ZelvoKit/model/ZVManagedObject.h"
#include "ZelvoKit/support/base/ZVJsonParser.h"
#include "platform/foundation/Application.h"

#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

#include <optional>
#include <utility>
#include <vector>

namespace {

using namespace Qt::Literals::StringLiterals;

const QString kAvatarUrlsKey = u"avatar_urls"_s;
// Screens above this scale get the larger pictures.
constexpr double kRetinaScale = 1.99;
// The service sends a handful of sizes; more than this and the library's writer serves.
constexpr qsizetype kMostPlainSizes = 8;
constexpr char16_t kFirstPlain = 0x20;
constexpr char16_t kLastPlain = 0x7e;

// Printable ASCII that JSON writes as it is: no quote, no backslash.
bool isPlain(QStringView text) {
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        if (unit < kFirstPlain || unit > kLastPlain || unit == u'"' || unit == u'\\') {
            return false;
        }
    }
    return true;
}

// The object's keys and string values, in its order, when all are plain text; none otherwise.
// Read once, they give both the stored text and the URLs.
using PlainSizes = std::vector<std::pair<QString, QString>>;
std::optional<PlainSizes> plainSizes(const QJsonObject& sizes) {
    if (sizes.size() > kMostPlainSizes) {
        return std::nullopt;
    }
    PlainSizes entries;
    entries.reserve(static_cast<std::size_t>(sizes.size()));
    for (auto it = sizes.constBegin(); it != sizes.constEnd(); ++it) {
        const QJsonValue value = it.value();
        if (!value.isString()) {
            return std::nullopt;
        }
        QString key = it.key();
        QString url = value.toString();
        if (!isPlain(key) || !isPlain(url)) {
            return std::nullopt;
        }
        entries.emplace_back(std::move(key), std::move(url));
    }
    return entries;
}

// The compact JSON text of plain entries, byte for byte what QJsonDocument writes for them.
QString compactJson(const PlainSizes& entries) {
    // Two quotes around each key and value, a colon and a comma between.
    constexpr qsizetype kPunctuationPerEntry = 6;
    qsizetype length = 2;
    for (const auto& [key, url] : entries) {
        length += key.size() + url.size() + kPunctuationPerEntry;
    }
    QString text;
    text.reserve(length);
    text += u'{';
    for (const auto& [key, url] : entries) {
        if (text.size() > 1) {
            text += u',';
        }
        text += u'"';
        text += key;
        text += u"\":\"";
        text += url;
        text += u'"';
    }
    text += u'}';
    return text;
}

// The URLs by the screen's scale, from a lookup of a size's URL (empty for none).
template <class Lookup>
ZVAvatarUrls pickUrls(const Lookup& sizeUrl, QStringView largeKey) {
    const auto pick = [&sizeUrl](QStringView key, QStringView fallback) {
        QString found = sizeUrl(key);
        return found.isEmpty() && !fallback.isEmpty() ? sizeUrl(fallback) : found;
    };
    ZVAvatarUrls urls;
    if (platform::Application::shared().screenScale() > kRetinaScale) {
        urls.large = pick(largeKey, u"size_100");
        urls.small = pick(u"size_100", u"size_50");
    } else {
        urls.large = pick(u"size_100", {});
        urls.small = pick(u"size_50", {});
    }
    return urls;
}

}  // namespace

ZVAvatarUrls ZVAvatarUrls::fromText(const QString& text, QStringView largeKey) {
    if (text.isEmpty()) {
        return {};
    }
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    return document.isObject() ? fromObject(document.object(), largeKey) : ZVAvatarUrls();
}

ZVAvatarUrls ZVAvatarUrls::fromObject(const QJsonObject& sizes, QStringView largeKey) {
    return pickUrls([&sizes](QStringView key) { return sizes.value(key).toString(); }, largeKey);
}

std::optional<ZVAvatarUrls> ZVAvatarUrls::readField(ZVManagedObject& object, int attribute,
                                                    QStringView largeKey, ZVJsonParser& parser) {
    const QJsonValue value =
        parser.extractValue(kAvatarUrlsKey, false, ZVJsonParser::JsonClass::Any);
    if (value.isUndefined()) {
        return std::nullopt;
    }
    QString text;
    ZVAvatarUrls urls;
    if (value.isString()) {
        text = value.toString();
        urls = fromText(text, largeKey);
    } else if (value.isObject()) {
        const QJsonObject sizes = value.toObject();
        // Every contact record brings its sizes: plain ones are written here rather than
        // through a whole document.
        if (const std::optional<PlainSizes> plain = plainSizes(sizes)) {
            text = compactJson(*plain);
            urls = pickUrls(
                [&plain](QStringView key) {
                    for (const auto& [name, url] : *plain) {
                        if (name == key) {
                            return url;
                        }
                    }
                    return QString();
                },
                largeKey);
        } else {
            text = QString::fromUtf8(QJsonDocument(sizes).toJson(QJsonDocument::Compact));
            urls = fromObject(sizes, largeKey);
        }
    } else {
        // Leaves the reader's error for the wrong kind.
        parser.extractValue(kAvatarUrlsKey, false, ZVJsonParser::JsonClass::String);
        return std::nullopt;
    }
    if (object.stringValue(attribute) != text) {
        object.willChangeProperty(kAvatarUrlsKey);
        object.setString(attribute, text);
    }
    return urls;
}
