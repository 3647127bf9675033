#include "platform/ui/text/EmojiStandIns.h"

#include "platform/foundation/SharedState.h"
#include "platform/ui/text/StyledText.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QTextBoundaryFinder>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Fonts whose emoji are kept measured, the last used first; and emoji kept for each.
constexpr std::size_t kMeasuredFonts = 16;
constexpr qsizetype kMeasuredEmoji = 512;
// Widths agree when they differ by less than the layout's fixed point can tell.
constexpr qreal kSameWidth = 1.0 / 128;
// No line may be this wide.
constexpr qreal kUnlimitedWidth = 1e6;

// The blocks of pictographs that hold the emoji in use, which no face of text has. Skin tones
// (U+1F3FB to U+1F3FF) join the emoji before them.
bool isStoodInFor(char32_t c) {
    return (c >= 0x1F300 && c <= 0x1F3FA) || (c >= 0x1F400 && c <= 0x1F64F) ||
           (c >= 0x1F680 && c <= 0x1F6FF) || (c >= 0x1F90C && c <= 0x1F9FF) ||
           (c >= 0x1FA70 && c <= 0x1FAFF);
}

const QString& standInText() {
    static const QString text = QString::fromUcs4(&EmojiStandIns::kStandIn, 1);
    return text;
}

// Where lines may break in `text`.
std::vector<qsizetype> lineBreaks(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Line, text);
    std::vector<qsizetype> breaks;
    for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary()) {
        breaks.push_back(at);
    }
    return breaks;
}

// Whether lines break around `emoji` as around its stand-in: most pictographs break as
// ideographs do, but some older ones (notes, arrows, symbols) as letters do. Told once for each,
// beside letters, digits, punctuation and itself.
bool breaksAsStandIn(char32_t emoji) {
    static QHash<char32_t, bool> known;
    if (const auto found = known.constFind(emoji); found != known.constEnd()) {
        return *found;
    }
    const QString sample = QStringLiteral("a%1b%1%1(%1)1%1,2%1!");
    return *known.insert(emoji, lineBreaks(sample.arg(QString::fromUcs4(&emoji, 1))) ==
                                    lineBreaks(sample.arg(standInText())));
}

// The emoji at `index` of `text` when it is a grapheme of its own, else 0.
char32_t emojiAt(QStringView text, qsizetype index) {
    const QChar high = text[index];
    if (!high.isHighSurrogate() || index + 1 >= text.size() || !text[index + 1].isLowSurrogate()) {
        return 0;
    }
    const char32_t emoji = QChar::surrogateToUcs4(high, text[index + 1]);
    if (!isStoodInFor(emoji) || !breaksAsStandIn(emoji)) {
        return 0;
    }
    // A joiner before it makes it part of a sequence (a family, a profession): the whole
    // sequence is one grapheme, seen only from where it starts.
    if (index > 0 && text[index - 1] == QChar(0x200D)) {
        return 0;
    }
    // Marks, joiners, selectors and tones after it, or a prefix before it, join it to them.
    qsizetype from = index;
    if (from > 0) {
        from -= (text[from - 1].isLowSurrogate() && from > 1 && text[from - 2].isHighSurrogate())
                    ? 2
                    : 1;
    }
    qsizetype to = index + 2;
    if (to < text.size()) {
        to += (text[to].isHighSurrogate() && to + 1 < text.size()) ? 2 : 1;
    }
    unsigned char buffer[8];
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.data() + from, to - from,
                                  buffer, sizeof(buffer));
    for (const qsizetype edge : {index - from, index + 2 - from}) {
        graphemes.setPosition(edge);
        if (!graphemes.isAtBoundary()) {
            return 0;
        }
    }
    return emoji;
}

QTextCharFormat standInFormat(qreal spacing) {
    QTextCharFormat format;
    format.setForeground(Qt::transparent);
    format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
    format.setFontLetterSpacing(spacing);
    return format;
}

// The one line of `text` in `font` (and `formats`), laid out at no width limit.
QTextLine layOutLine(QTextLayout& layout, const QString& text, const QFont& font,
                     const QList<QTextLayout::FormatRange>& formats = {}) {
    layout.setText(text);
    layout.setFont(font);
    layout.setFormats(formats);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(kUnlimitedWidth);
    layout.endLayout();
    return line;
}

bool sameMetrics(const QTextLine& a, const QTextLine& b) {
    return a.ascent() == b.ascent() && a.descent() == b.descent() && a.leading() == b.leading() &&
           std::abs(a.naturalTextWidth() - b.naturalTextWidth()) < kSameWidth;
}

// What one font's emoji measure.
struct FontMeasures {
    QFont font;
    // The stand-in's own advance in the font.
    qreal standInAdvance = 0;
    // Null for an emoji that cannot be stood in for in the font.
    QHash<char32_t, std::shared_ptr<const EmojiGlyph>> emoji;
};

struct Measures {
    std::vector<std::unique_ptr<FontMeasures>> fonts;

    FontMeasures& of(const QFont& font) {
        const auto found = std::find_if(fonts.begin(), fonts.end(), [&](const auto& measures) {
            return measures->font == font;
        });
        if (found != fonts.end()) {
            std::rotate(fonts.begin(), found, found + 1);
            return *fonts.front();
        }
        if (fonts.size() >= kMeasuredFonts) {
            fonts.pop_back();
        }
        auto measures = std::make_unique<FontMeasures>();
        measures->font = font;
        QTextLayout layout;
        measures->standInAdvance = layOutLine(layout, standInText(), font).naturalTextWidth();
        fonts.insert(fonts.begin(), std::move(measures));
        return *fonts.front();
    }
};

void forgetMeasures();

// Never destroyed: the fonts and layouts go with the other shared state (see forgetMeasures()),
// while the application and its font database are still there.
Measures& measures() {
    static Measures& kept = []() -> Measures& {
        onResetSharedState(&forgetMeasures);
        // Faces added or taken away change which face an emoji comes from.
        if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            QObject::connect(application, &QGuiApplication::fontDatabaseChanged, application,
                             &forgetMeasures);
        }
        return *new Measures;
    }();
    return kept;
}

void forgetMeasures() {
    measures().fonts.clear();
}

// `emoji` in `font`, measured once, and the letter spacing that makes its stand-in as wide; null
// where the stand-in would lay out otherwise than the emoji does.
std::shared_ptr<const EmojiGlyph> measured(const QFont& font, char32_t emoji, qreal* spacing) {
    FontMeasures& kept = measures().of(font);
    auto found = kept.emoji.constFind(emoji);
    if (found == kept.emoji.constEnd()) {
        if (kept.emoji.size() >= kMeasuredEmoji) {
            kept.emoji.clear();
        }
        auto glyph = std::make_shared<EmojiGlyph>();
        const QTextLine line = layOutLine(glyph->layout, QString::fromUcs4(&emoji, 1), font);
        glyph->advance = line.naturalTextWidth();
        // The stand-in is tried once as it will be laid out: a face that gives the emoji's line
        // another height or leading than the text's own cannot be stood in for.
        QTextLayout standIn;
        const QTextLine standInLine =
            layOutLine(standIn, standInText(), font,
                       {{0, 2, standInFormat(glyph->advance - kept.standInAdvance)}});
        found = kept.emoji.insert(emoji, sameMetrics(line, standInLine) ? glyph : nullptr);
    }
    if (*found != nullptr) {
        *spacing = (*found)->advance - kept.standInAdvance;
    }
    return *found;
}

}  // namespace

std::vector<EmojiStandIn> EmojiStandIns::standIn(
    QString& text, QList<QTextLayout::FormatRange>& formats,
    const std::function<std::optional<EmojiLook>(int)>& lookAt) {
    std::vector<EmojiStandIn> standIns;
    // Emoji lie in the planes' pictographs: their high surrogates are few.
    const auto mayOpenEmoji = [](QChar c) {
        return c.unicode() >= 0xD83C && c.unicode() <= 0xD83E;
    };
    const qsizetype first = std::find_if(text.cbegin(), text.cend(), mayOpenEmoji) - text.cbegin();
    // The measures are kept for the main thread's layouts; another thread's keep their emoji.
    if (first == text.size() || std::any_of(text.cbegin(), text.cend(), turnsRightToLeft) ||
        QThread::currentThread() != QCoreApplication::instance()->thread()) {
        return standIns;
    }
    for (qsizetype i = first; i + 1 < text.size(); ++i) {
        if (!mayOpenEmoji(text[i])) {
            continue;
        }
        const char32_t emoji = emojiAt(text, i);
        const std::optional<EmojiLook> look =
            emoji != 0 ? lookAt(static_cast<int>(i)) : std::nullopt;
        if (!look || look->font.letterSpacing() != 0) {
            continue;
        }
        qreal spacing = 0;
        std::shared_ptr<const EmojiGlyph> glyph = measured(look->font, emoji, &spacing);
        if (glyph == nullptr) {
            continue;
        }
        const QString& standIn = standInText();
        text[i] = standIn[0];
        text[i + 1] = standIn[1];
        formats.append({static_cast<int>(i), 2, standInFormat(spacing)});
        standIns.push_back({static_cast<int>(i), look->foreground, std::move(glyph)});
        ++i;
    }
    return standIns;
}

void EmojiStandIns::draw(QPainter& painter, QPointF layoutOrigin, const QTextLine& line,
                         const std::vector<EmojiStandIn>& standIns) {
    const int start = line.textStart();
    const int end = start + line.textLength();
    const auto from = std::lower_bound(
        standIns.begin(), standIns.end(), start,
        [](const EmojiStandIn& standIn, int position) { return standIn.position < position; });
    // The emoji's own line stands on the same baseline as this one.
    const qreal baseline = layoutOrigin.y() + line.y() + line.ascent();
    const QPen pen = painter.pen();
    for (auto it = from; it != standIns.end() && it->position < end; ++it) {
        const QTextLayout& layout = it->glyph->layout;
        const QTextLine own = layout.lineAt(0);
        const QPointF at(layoutOrigin.x() + line.cursorToX(it->position) - own.x(),
                         baseline - own.y() - own.ascent());
        painter.setPen(it->foreground);
        layout.draw(&painter, at);
    }
    painter.setPen(pen);
}

}  // namespace platform
