#include "ZelvoKit/support/text/StringUtils.h"

#include "ZelvoKit/support/text/ZVTextAppearance.h"

#include <QtCore/QChar>
#include <QtCore/QTextBoundaryFinder>

#include <algorithm>
#include <optional>

namespace {

const QChar kEllipsis(0x2026);
constexpr char16_t kFirstNonAscii = 0x80;

constexpr bool isUpper(char16_t c) {
    return c >= u'A' && c <= u'Z';
}

// Simple case folding of one unit, taking the short way for ASCII, where it folds A-Z alone.
char16_t caseFolded(char16_t unit) {
    if (unit < kFirstNonAscii) {
        return isUpper(unit) ? static_cast<char16_t>(unit + (u'a' - u'A')) : unit;
    }
    return QChar(unit).toCaseFolded().unicode();
}

// The code point that ends just before `pos`, joining a surrogate pair.
char32_t codePointBefore(QStringView text, qsizetype pos) {
    const QChar last = text[pos - 1];
    if (last.isLowSurrogate() && pos >= 2 && text[pos - 2].isHighSurrogate()) {
        return QChar::surrogateToUcs4(text[pos - 2], last);
    }
    return last.unicode();
}

}  // namespace

bool inWhitespaceAndPunctuationSet(char32_t c) {
    return QChar::isSpace(c) || QChar::isPunct(c);
}

char32_t codePointAt(QStringView text, qsizetype pos, qsizetype* width) {
    const QChar first = text[pos];
    if (first.isHighSurrogate() && pos + 1 < text.size() && text[pos + 1].isLowSurrogate()) {
        *width = 2;
        return QChar::surrogateToUcs4(first, text[pos + 1]);
    }
    *width = 1;
    return first.unicode();
}

StringRange rangeOfPrefixString(QStringView text, QStringView prefix, StringRange range) {
    const qsizetype prefixLength = prefix.size();
    if (prefixLength == 0 || text.size() < prefixLength || range.location < 0) {
        return {};
    }
    const qsizetype start = std::min(range.location, text.size());
    const qsizetype end =
        std::min(range.location + std::max<qsizetype>(range.length, 0), text.size());
    // Case folds the first unit of each candidate the same way as the full comparison below; a
    // first unit that cannot match (most of them) skips the word-start test.
    const QChar first = prefix.front();
    const bool quickFirst = !first.isSurrogate();
    const char16_t firstFolded = caseFolded(first.unicode());
    for (qsizetype p = start; p + prefixLength <= end; ++p) {
        if (quickFirst) {
            const char16_t unit = text[p].unicode();
            if (!QChar::isSurrogate(unit) && caseFolded(unit) != firstFolded) {
                continue;
            }
        }
        if (p > 0 && !inWhitespaceAndPunctuationSet(codePointBefore(text, p))) {
            continue;
        }
        if (text.mid(p, prefixLength).compare(prefix, Qt::CaseInsensitive) == 0) {
            return {p, prefixLength};
        }
    }
    return {};
}

StringRange rangeOfPrefixString(QStringView text, QStringView prefix) {
    return rangeOfPrefixString(text, prefix, {0, text.size()});
}

WordPrefixIndex::WordPrefixIndex(const QString& text) : text_(text) {
    const qsizetype size = text.size();
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    if (std::any_of(units, units + size, [](char16_t unit) { return QChar::isSurrogate(unit); })) {
        return;
    }
    folded_.resize(size);
    char16_t* out = reinterpret_cast<char16_t*>(folded_.data());
    for (qsizetype i = 0; i < size; ++i) {
        // Folds as the case-insensitive comparison does, one unit for one unit.
        out[i] = foldedUnit(units[i]);
        if (i == 0 || inWhitespaceAndPunctuationSet(units[i - 1])) {
            wordStarts_.push_back(i);
        }
    }
    folds_ = true;
    if (wordStarts_.size() <= kQuickStarts) {
        for (const qsizetype start : wordStarts_) {
            quickFirsts_[quickCount_++] = out[start];
        }
    }
}

bool WordPrefixIndex::equalText(const QString& text) const {
    return text_ == text;
}

StringRange WordPrefixIndex::findAtWordStarts(QStringView prefix) const {
    const qsizetype length = prefix.size();
    if (!folds_) {
        return rangeOfPrefixString(text_, prefix);
    }
    // A surrogate in the prefix folds to itself and so never equals a unit of this text, which
    // holds none: the comparison below fails there, as the full one would.
    const char16_t first = foldedUnit(prefix.front().unicode());
    const char16_t* folded = reinterpret_cast<const char16_t*>(folded_.constData());
    for (const qsizetype start : wordStarts_) {
        if (start + length > folded_.size()) {
            break;
        }
        if (folded[start] != first) {
            continue;
        }
        qsizetype i = 1;
        while (i < length && folded[start + i] == foldedUnit(prefix[i].unicode())) {
            ++i;
        }
        if (i == length) {
            return {start, length};
        }
    }
    return {};
}

QStringView leftAtGraphemeBoundary(QStringView text, qsizetype n) {
    if (n >= text.size()) {
        return text;
    }
    if (n <= 0) {
        return text.first(0);
    }
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.data(), text.size());
    finder.setPosition(n);
    if (!finder.isAtBoundary()) {
        finder.toPreviousBoundary();
    }
    return text.first(std::max<qsizetype>(finder.position(), 0));
}

QString stringTruncatedToLength(const QString& text, qsizetype n) {
    if (n <= 0 || text.size() <= n) {
        return text;
    }
    return leftAtGraphemeBoundary(text, n - 1).toString() + kEllipsis;
}

QString lowercased(const QString& text) {
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    qsizetype i = 0;
    for (; i < size && units[i] < kFirstNonAscii && !isUpper(units[i]); ++i) {
    }
    if (i == size) {
        return text;
    }
    QString lower(size, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(lower.data());
    std::copy(units, units + i, out);
    for (; i < size; ++i) {
        const char16_t c = units[i];
        if (c >= kFirstNonAscii) {
            return text.toLower();
        }
        out[i] = isUpper(c) ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
    }
    return lower;
}

QString stringOfChar(QChar c, qsizetype n) {
    return n > 0 ? QString(n, c) : QStringLiteral("");
}

platform::AttributedString attributedStringHighlightingRange(const QString& text,
                                                             StringRange range) {
    if (!range.found()) {
        return platform::AttributedString(text);
    }
    // Made in its three runs at once: a roster highlights hundreds of names a key.
    static const QString background(platform::TextAttribute::BackgroundColor);
    static const platform::TextAttributes clear{
        {background, QVariant::fromValue(platform::Color::clear())}};
    // The marked run's attributes are kept while the colour the appearance names stays the same;
    // per thread, since nothing ties the callers to one.
    struct Marked {
        platform::Color color;
        platform::TextAttributes attributes;
    };
    thread_local std::optional<Marked> lastMarked;
    const platform::Color color = ZVTextAppearance::colorWithName(QStringLiteral("highlight"));
    if (!lastMarked || !(lastMarked->color == color)) {
        lastMarked = Marked{color, {{background, QVariant::fromValue(color)}}};
    }
    const platform::TextAttributes& marked = lastMarked->attributes;
    const qsizetype location = std::clamp<qsizetype>(range.location, 0, text.size());
    const qsizetype end =
        std::clamp<qsizetype>(range.location + range.length, location, text.size());
    return platform::AttributedString(text, {{0, location, clear},
                                             {location, end - location, marked},
                                             {end, text.size() - end, clear}});
}
