/*
 * Escapes text for the message XML in two steps: needsXmlEncoding() asks isWrittenAsIs() of each
 * code unit, and only text that fails that test is rewritten character by character in
 * appendXmlEncoded(), which both string-returning functions reach. Text that needs nothing is
 * returned or appended unchanged.
 */
#include "ZelvoKit/markup/XMLEncoding.h"

#include <algorithm>

namespace {

using xmlencoding_detail::kFirstPrintable;
using xmlencoding_detail::kNonCharacterFFFE;
constexpr char16_t kNonCharacterFFFF = 0xFFFF;

}  // namespace

bool needsXmlEncoding(QStringView text) {
    return !std::all_of(text.cbegin(), text.cend(), isWrittenAsIs);
}

QString xmlEncodedForAttribute(const QString& text, bool forAttribute) {
    if (!needsXmlEncoding(text)) {
        return text;
    }
    QString result;
    // Leaves an eighth more room for entities: 80 characters reserve 90.
    result.reserve(text.size() + text.size() / 8);
    appendXmlEncoded(result, text, forAttribute);
    return result;
}

void appendXmlEncoded(QString& result, QStringView text, bool forAttribute) {
    if (!needsXmlEncoding(text)) {
        result += text;
        return;
    }
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // A valid pair is copied whole before the surrogate test below, so that test drops only
        // lone halves.
        if (c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
            result += c;
            result += text[++i];
            continue;
        }
        if (c.isSurrogate() || u == kNonCharacterFFFE || u == kNonCharacterFFFF) {
            continue;
        }
        switch (u) {
            case u'"':
                result += QLatin1StringView("&quot;");
                continue;
            case u'&':
                result += QLatin1StringView("&amp;");
                continue;
            case u'<':
                result += QLatin1StringView("&lt;");
                continue;
            case u'>':
                result += QLatin1StringView("&gt;");
                continue;
            default:
                break;
        }
        // Controls below 0x20 other than tab, line feed and carriage return match no branch and
        // are dropped.
        if (u >= kFirstPrintable) {
            result += c;
        } else if (u == u'\t' || u == u'\n') {
            if (forAttribute) {
                // A tab becomes "&#9;" and a line feed "&#10;".
                result += QStringLiteral("&#%1;").arg(int(u));
            } else {
                result += c;
            }
        } else if (u == u'\r') {
            result += QLatin1StringView("&#13;");
        }
    }
}

QString xmlEncoded(const QString& text) {
    return xmlEncodedForAttribute(text, false);
}
