#pragma once

#include "platform/foundation/AttributedString.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

// String operations shared by search, name lists and the anonymiser. Lengths and positions are in
// UTF-16 units, as everywhere in the system.

// A span of UTF-16 units; `location` is NotFound when a search finds nothing.
struct StringRange {
    static constexpr qsizetype NotFound = -1;

    qsizetype location = NotFound;
    qsizetype length = 0;

    bool found() const { return location != NotFound; }
    qsizetype end() const { return location + length; }
    friend bool operator==(const StringRange&, const StringRange&) = default;
};

// The word separators: white space, line breaks and punctuation.
bool inWhitespaceAndPunctuationSet(char32_t c);

// The character that starts at `pos` (inside the text), a surrogate pair joined; `width` receives
// how many UTF-16 units it takes.
char32_t codePointAt(QStringView text, qsizetype pos, qsizetype* width);

// Where `prefix` begins a word inside `range` of `text`, ignoring case: the first position that is
// the start of the text or follows a separator. Not found for an empty prefix or when nothing fits.
StringRange rangeOfPrefixString(QStringView text, QStringView prefix, StringRange range);
StringRange rangeOfPrefixString(QStringView text, QStringView prefix);

// A text prepared for many rangeOfPrefixString(text, prefix) questions, as a roster asks each
// member's name at every key: the text is case folded and its word starts found once, so that a
// prefix is compared at the word starts alone, without folding the text again or allocating.
// Text holding surrogate pairs takes rangeOfPrefixString itself.
class WordPrefixIndex {
public:
    WordPrefixIndex() = default;
    explicit WordPrefixIndex(const QString& text);

    // The text the index was made from.
    const QString& text() const { return text_; }
    // Whether the index was made from `text`: from a copy of it, which shares its characters, or
    // from an equal text.
    bool isMadeFrom(const QString& text) const {
        return (text_.constData() == text.constData() && text_.size() == text.size()) ||
               equalText(text);
    }
    // The same as rangeOfPrefixString(text(), prefix). Inline up to the first letter: most texts
    // are turned away there.
    StringRange find(QStringView prefix) const {
        if (prefix.isEmpty() || text_.size() < prefix.size()) {
            return {};
        }
        if (quickCount_ != 0) {
            const char16_t first = foldedUnit(prefix.front().unicode());
            const auto end = quickFirsts_.begin() + quickCount_;
            if (std::find(quickFirsts_.begin(), end, first) == end) {
                return {};
            }
        }
        return findAtWordStarts(prefix);
    }

private:
    // Simple case folding of one unit, as the case-insensitive comparison folds it.
    static char16_t foldedUnit(char16_t unit) {
        constexpr char16_t kFirstNonAscii = 0x80;
        if (unit < kFirstNonAscii) {
            return unit >= u'A' && unit <= u'Z' ? static_cast<char16_t>(unit + (u'a' - u'A'))
                                                : unit;
        }
        return static_cast<char16_t>(QChar::toCaseFolded(char32_t(unit)));
    }
    bool equalText(const QString& text) const;
    StringRange findAtWordStarts(QStringView prefix) const;

    // Word starts whose first folded unit is kept in the index itself: most texts do not match a
    // given prefix, and are turned away without reading the folded text.
    static constexpr std::size_t kQuickStarts = 4;

    QString text_;
    // False for a text holding surrogates, which rangeOfPrefixString answers for.
    bool folds_ = false;
    // How many of quickFirsts_ hold the first folded unit of every word start; 0 when there are
    // more word starts than it holds, or the text holds surrogates.
    std::uint8_t quickCount_ = 0;
    std::array<char16_t, kQuickStarts> quickFirsts_{};
    // One folded unit per unit of the text.
    QString folded_;
    std::vector<qsizetype> wordStarts_;
};

// The text itself when n is 0 or the text fits in n units; otherwise its start followed by "…", n
// units at most. The cut never splits a character or a grapheme, so the result may be shorter.
QString stringTruncatedToLength(const QString& text, qsizetype n);

// The text in lower case, as QString::toLower() makes it; plain ASCII text takes a short way, and
// text already in lower case comes back shared.
QString lowercased(const QString& text);

// A hash of a string's UTF-16 units for the standard containers, which set up a large set of
// strings several times faster than QSet does.
struct StringUnitsHash {
    std::size_t operator()(const QString& text) const noexcept {
        return std::hash<std::u16string_view>()(
            std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                static_cast<std::size_t>(text.size())));
    }
};

// n copies of `c`; empty for n <= 0.
QString stringOfChar(QChar c, qsizetype n);

// The longest start of `text` of at most n units that ends on a grapheme boundary, so that a cut
// never leaves half a surrogate pair or a letter without its accents.
QStringView leftAtGraphemeBoundary(QStringView text, qsizetype n);

// The text with `range` on the background colour named "highlight" and the rest on a clear
// background; for a range not found, the text without attributes.
platform::AttributedString attributedStringHighlightingRange(const QString& text,
                                                             StringRange range);
