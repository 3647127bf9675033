/*
 * Derives up to two upper-cased initials from a name by taking the first grapheme after each run
 * of whitespace or punctuation. A leading emoji is recognised by code-point range, so
 * stripDecorations() can drop it from the name. shortenName() keeps the text before the first
 * separator.
 */
#include "ZelvoKit/support/text/ZVNameUtils.h"

#include "ZelvoKit/support/text/StringUtils.h"

#include <QtCore/QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace {

constexpr char32_t kFirstWideEmoji = 0x1D000;
constexpr char32_t kLastWideEmoji = 0x1F99F;
constexpr char32_t kFirstSymbol = 0x2100;
constexpr char32_t kLastSymbol = 0x27BF;
// Counted in UTF-16 units, so a single surrogate-pair emoji fills it on its own.
constexpr qsizetype kMaxInitialsLength = 2;
constexpr char16_t kFirstPrintableAscii = 0x20;
constexpr char16_t kLastPrintableAscii = 0x7E;

}  // namespace

// Only the first code point is tested. A high surrogate without its low half is not an emoji.
bool ZVNameUtils::isEmoji(const QString& text) {
    if (text.isEmpty()) {
        return false;
    }
    const QChar first = text.front();
    if (first.isHighSurrogate()) {
        if (text.size() < 2 || !text[1].isLowSurrogate()) {
            return false;
        }
        const char32_t c = QChar::surrogateToUcs4(first, text[1]);
        return c >= kFirstWideEmoji && c <= kLastWideEmoji;
    }
    return first.unicode() >= kFirstSymbol && first.unicode() <= kLastSymbol;
}

QString ZVNameUtils::extractInitials(const QString& name) {
    return extractInitials(name, nullptr);
}

QString ZVNameUtils::stripDecorations(const QString& name) {
    QString stripped;
    extractInitials(name, &stripped);
    // A null stripped name means no emoji initial was found, so the name comes back unchanged.
    return stripped.isNull() ? name : stripped;
}

// For an emoji followed by " Bob", the emoji alone fills both units of the initials, so the
// stripped name is "Bob".
QString ZVNameUtils::extractInitials(const QString& name, QString* strippedName) {
    QString initials;
    // Where the first initial ends in the name, for stripping an emoji that stands first.
    qsizetype firstInitialEnd = 0;
    bool afterSeparator = true;
    // In printable ASCII every character is a grapheme of its own: most names need no finder.
    const bool printableAscii = std::all_of(name.cbegin(), name.cend(), [](QChar c) {
        return c.unicode() >= kFirstPrintableAscii && c.unicode() <= kLastPrintableAscii;
    });
    std::optional<QTextBoundaryFinder> finder;
    if (!printableAscii) {
        finder.emplace(QTextBoundaryFinder::Grapheme, name);
    }
    qsizetype start = 0;
    while (initials.size() < kMaxInitialsLength) {
        // Without a finder, each UTF-16 unit is its own step, and -1 marks the end, as
        // toNextBoundary() does.
        const qsizetype end =
            finder ? finder->toNextBoundary() : (start < name.size() ? start + 1 : -1);
        if (end < 0) {
            break;
        }
        const QStringView sequence = QStringView(name).sliced(start, end - start);
        // Only a one-unit grapheme can count as a separator.
        const bool separator =
            sequence.size() == 1 && inWhitespaceAndPunctuationSet(sequence.front().unicode());
        // "anna-lee smith" gives a, then l after the hyphen, then stops at two: "AL".
        if (!separator && afterSeparator) {
            if (initials.isEmpty()) {
                firstInitialEnd = end;
            }
            initials += sequence;
        }
        afterSeparator = separator;
        start = end;
    }
    if (strippedName && isEmoji(initials)) {
        *strippedName = name.sliced(firstInitialEnd).trimmed();
    }
    return initials.toUpper();
}

QString ZVNameUtils::shortenName(const QString& name) {
    qsizetype i = 0;
    while (i < name.size()) {
        qsizetype width = 1;
        // Steps by whole code points. "Anna Lee" gives "Anna", and a name that starts with a
        // separator gives an empty string.
        if (inWhitespaceAndPunctuationSet(codePointAt(name, i, &width))) {
            break;
        }
        i += width;
    }
    return name.first(i);
}
