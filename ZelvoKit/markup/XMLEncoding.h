#pragma once

#include <QtCore/QString>

#include <array>
#include <cstddef>

// Escaping of text for the message XML.
//
// Characters that XML 1.0 cannot carry at all (controls other than tab, line feed and carriage
// return, lone surrogates, U+FFFE and U+FFFF) are dropped, so that a pasted control character can
// never make a stored message unreadable. A carriage return is written as a character reference,
// since a reader would otherwise turn it into a line feed.

// The double quote, ampersand, less-than and greater-than signs as entities; with `forAttribute`,
// tab, line feed and carriage return as character references too (an attribute's value would lose
// them to white-space normalisation). The apostrophe stays as it is.
QString xmlEncodedForAttribute(const QString& text, bool forAttribute);
// Element text: line feeds and tabs stay literal.
QString xmlEncoded(const QString& text);
// Whether element text changes `text` at all (see isWrittenAsIs()).
bool needsXmlEncoding(QStringView text);
// Appends `text`, escaped as xmlEncodedForAttribute() escapes it, to `out`.
void appendXmlEncoded(QString& out, QStringView text, bool forAttribute);

namespace xmlencoding_detail {

inline constexpr char16_t kFirstPrintable = 0x20;
inline constexpr char16_t kNonCharacterFFFE = 0xFFFE;
inline constexpr std::size_t kAsciiLimit = 128;

// The ASCII characters written as they are.
inline constexpr std::array<bool, kAsciiLimit> kPlainAscii = [] {
    std::array<bool, kAsciiLimit> plain{};
    for (char16_t u = kFirstPrintable; u < plain.size(); ++u) {
        plain[u] = u != u'"' && u != u'&' && u != u'<' && u != u'>';
    }
    return plain;
}();

}  // namespace xmlencoding_detail

// Whether element text writes `c` as it is: no entity, no reference, not dropped. Inline, since
// scans ask it of every character.
constexpr bool isWrittenAsIs(QChar c) {
    using namespace xmlencoding_detail;
    const char16_t u = c.unicode();
    return u < kAsciiLimit ? kPlainAscii[u] : !QChar::isSurrogate(u) && u < kNonCharacterFFFE;
}
