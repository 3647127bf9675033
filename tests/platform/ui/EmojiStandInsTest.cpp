#include "platform/ui/text/EmojiStandIns.h"
#include "platform/ui/text/FontTable.h"
#include "platform/ui/text/TextFrame.h"

#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <vector>

using namespace platform;

namespace {

QFont bodyFont(qreal size = 16) {
    return FontTable::font(QStringLiteral("OpenSans"), size);
}

// The positions `text` gets stand-ins at, in the body font; `text` is left with them.
std::vector<int> standInPositions(QString& text, const QFont& font = bodyFont()) {
    QList<QTextLayout::FormatRange> formats;
    const auto standIns = EmojiStandIns::standIn(text, formats, [&](int) {
        return std::optional<EmojiLook>(EmojiLook{font, Qt::black});
    });
    std::vector<int> positions;
    for (const EmojiStandIn& standIn : standIns) {
        positions.push_back(standIn.position);
    }
    EXPECT_EQ(formats.size(), static_cast<qsizetype>(positions.size()));
    return positions;
}

// Where the library puts boundaries of `type` in `text`, and of what kind.
std::vector<std::pair<qsizetype, int>> boundaries(QTextBoundaryFinder::BoundaryType type,
                                                  const QString& text) {
    QTextBoundaryFinder finder(type, text);
    std::vector<std::pair<qsizetype, int>> found;
    for (qsizetype at = finder.toNextBoundary(); at >= 0; at = finder.toNextBoundary()) {
        found.emplace_back(at, static_cast<int>(finder.boundaryReasons()));
    }
    return found;
}

// The layout the library makes of `text` in `font` alone, in lines of `width`.
struct RawLines {
    QTextLayout layout;
    std::vector<QTextLine> lines;
};
void layOutRaw(RawLines& raw, const QString& text, const QFont& font, qreal width,
               const QList<QTextLayout::FormatRange>& formats = {}) {
    raw.layout.setText(text);
    raw.layout.setFont(font);
    raw.layout.setFormats(formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    raw.layout.setTextOption(option);
    raw.layout.setCacheEnabled(true);
    raw.layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = raw.layout.createLine(); line.isValid(); line = raw.layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.ascent() + line.descent() + line.leading();
        raw.lines.push_back(line);
    }
    raw.layout.endLayout();
}

// The frame breaks, measures and places `text` as the library does with the emoji themselves, and
// finds the same character under every point.
void expectLaidOutAsRaw(const StyledText& text, const QFont& rawFont, qreal width,
                        const QList<QTextLayout::FormatRange>& rawFormats = {}) {
    SCOPED_TRACE(text.string().toStdString() + " at " + std::to_string(width));
    const TextFrame frame(text, QSizeF(width, TextFrame::kUnlimited));
    RawLines raw;
    layOutRaw(raw, text.string(), rawFont, width, rawFormats);
    ASSERT_EQ(frame.lines().size(), raw.lines.size());
    for (std::size_t i = 0; i < raw.lines.size(); ++i) {
        const TextLineInfo& line = frame.lines()[i];
        const QTextLine& rawLine = raw.lines[i];
        EXPECT_EQ(line.location, rawLine.textStart());
        EXPECT_EQ(line.length, rawLine.textLength());
        EXPECT_NEAR(line.width, rawLine.naturalTextWidth(), 1e-6);
        EXPECT_EQ(line.ascent, rawLine.ascent());
        EXPECT_EQ(line.descent, rawLine.descent());
        EXPECT_EQ(line.leading, rawLine.leading());
        EXPECT_NEAR(line.origin.y(), rawLine.y() + rawLine.ascent(), 1e-6);
        for (qreal x = -2; x < rawLine.naturalTextWidth() + 4; x += 1.5) {
            EXPECT_EQ(frame.characterIndexAt(QPointF(x, line.origin.y())), rawLine.xToCursor(x))
                << "at x " << x;
        }
    }
}

// The formats that give the library's own layout of `text` its runs' looks.
QList<QTextLayout::FormatRange> rawFormats(const StyledText& text) {
    QList<QTextLayout::FormatRange> formats;
    for (const TextLookRun& run : text.runs()) {
        QTextCharFormat format;
        format.setFont(run.look.font, QTextCharFormat::FontPropertiesSpecifiedOnly);
        format.setForeground(run.look.foreground);
        if (run.look.background.isValid()) {
            format.setBackground(run.look.background);
        }
        format.setFontUnderline(run.look.underline);
        formats.append({run.location, run.length, format});
    }
    return formats;
}

QString emoji(char32_t c) {
    return QString::fromUcs4(&c, 1);
}

}  // namespace

// What is stood in for: emoji that are graphemes of their own, in text that stays left to right.
// Whatever joins an emoji to its neighbours (a tone, a joiner, a selector, a mark) or a flag's
// pair leaves the text to the library.
TEST(EmojiStandIns, StandsInOnlyForEmojiThatAreGraphemesOfTheirOwn) {
    const struct {
        QString text;
        std::vector<int> positions;
    } cases[] = {
        {QString::fromUtf16(u"ok \U0001F642"), {3}},
        {QString::fromUtf16(u"\U0001F642\U0001F389 great\U0001F680!"), {0, 2, 10}},
        {QString::fromUtf16(u"plain text"), {}},
        {QString::fromUtf16(u"thumbs \U0001F44D\U0001F3FD up"), {}},
        {QString::fromUtf16(u"\U0001F468\u200D\U0001F469\u200D\U0001F467"), {}},
        {QString::fromUtf16(u"\U0001F642\uFE0F and \U0001F642\u0301"), {}},
        {QString::fromUtf16(u"\U0001F1EB\U0001F1F7"), {}},
        {QString::fromUtf16(u"\u263A\uFE0F \u2764"), {}},
        {QString::fromUtf16(u"\u05E9\u05DC\u05D5\u05DD \U0001F642"), {}},
        // A lone surrogate is not an emoji.
        {QString(QChar(0xD83D)) + QStringLiteral("x"), {}},
    };
    for (const auto& c : cases) {
        QString text = c.text;
        EXPECT_EQ(standInPositions(text), c.positions) << c.text.toStdString();
        QString expected = c.text;
        for (const int position : c.positions) {
            expected.replace(position, 2, emoji(EmojiStandIns::kStandIn));
        }
        EXPECT_EQ(text, expected);
    }
    // Where the caller says no emoji may stand (underlined or struck-out text), none does.
    QString text = QString::fromUtf16(u"ok \U0001F642");
    QList<QTextLayout::FormatRange> formats;
    EXPECT_TRUE(EmojiStandIns::standIn(text, formats, [](int) {
                    return std::optional<EmojiLook>();
                }).empty());
    EXPECT_EQ(text, QString::fromUtf16(u"ok \U0001F642"));
}

// Every emoji stood in for breaks lines and graphemes as its stand-in does, in the library's own
// rules, whatever stands around it.
TEST(EmojiStandIns, EveryEmojiStoodInForBreaksAsItsStandIn) {
    const QString contexts[] = {QStringLiteral("a%1b"),  QStringLiteral("%1%1"),
                                QStringLiteral("(%1)"),  QStringLiteral("%1!"),
                                QStringLiteral("1%1,2"), QStringLiteral("x %1 y")};
    const QString standIn = emoji(EmojiStandIns::kStandIn);
    int stoodInFor = 0;
    for (char32_t c = 0x1F000; c <= 0x1FAFF; ++c) {
        QString probe = emoji(c);
        if (standInPositions(probe).empty()) {
            continue;
        }
        ++stoodInFor;
        for (const QString& context : contexts) {
            const QString withEmoji = context.arg(emoji(c));
            const QString withStandIn = context.arg(standIn);
            for (const auto type : {QTextBoundaryFinder::Line, QTextBoundaryFinder::Grapheme}) {
                EXPECT_EQ(boundaries(type, withEmoji), boundaries(type, withStandIn))
                    << "U+" << std::hex << static_cast<unsigned>(c) << " in "
                    << context.toStdString()
                    << (type == QTextBoundaryFinder::Line ? " (lines)" : "");
            }
        }
    }
    // The emoticons' faces and the commonest pictographs are among them.
    EXPECT_GT(stoodInFor, 1000);
}

// Frames of text with emoji, in one font or in runs of several, lay out as the library lays out
// the emoji themselves: the same breaks, widths, line heights and characters under each point,
// wide or so narrow that lines break around and between emoji. Sequences left to the library lay
// out as before.
TEST(EmojiStandIns, FramesWithEmojiLayOutAsTheLibraryLaysOutTheEmoji) {
    const QString texts[] = {
        QString::fromUtf16(u"\U0001F642"),
        QString::fromUtf16(u"Message 12: the build is green again \U0001F642 and the notes."),
        QString::fromUtf16(
            u"great\U0001F642! (\U0001F389) 1\U0001F680,2 \U0001F642\U0001F642\U0001F642"),
        QString::fromUtf16(u"tones \U0001F44D\U0001F3FD, family \U0001F468\u200D\U0001F469\u200D"
                           u"\U0001F467 and \U0001F642 flag \U0001F1EB\U0001F1F7"),
    };
    const struct {
        QString family;
        qreal size;
    } fonts[] = {{QStringLiteral("OpenSans"), 16},
                 {QStringLiteral("OpenSans"), 30},
                 {QStringLiteral("Courier New"), 11}};
    for (const auto& face : fonts) {
        TextLook look;
        look.font = FontTable::font(face.family, face.size);
        for (const QString& text : texts) {
            for (const qreal width : {TextFrame::kUnlimited, 300.0, 90.0, 30.0}) {
                expectLaidOutAsRaw(StyledText(text, look), look.font, width);
            }
        }
    }

    // Runs in other fonts and underlined, as a parsed message has them.
    StyledText runs;
    TextLook body;
    body.font = bodyFont();
    TextLook bold = body;
    bold.font = FontTable::font(QStringLiteral("OpenSans-Bold"), 16);
    TextLook link = body;
    link.foreground = Qt::blue;
    link.underline = true;
    runs.append(QString::fromUtf16(u"see \U0001F642 "), body);
    runs.append(QString::fromUtf16(u"bold\U0001F389 "), bold);
    runs.append(QString::fromUtf16(u"the \U0001F680 run"), link);
    for (const qreal width : {TextFrame::kUnlimited, 120.0, 50.0}) {
        expectLaidOutAsRaw(runs, QFont(), width, rawFormats(runs));
    }
}

// An emoji drawn over its stand-in shows the same pixels as the library draws for it: in colour,
// over a highlight, beside text of any colour. An underlined one is left to the library, which
// draws the line over it.
TEST(EmojiStandIns, EmojiDrawOverTheirStandInsAsTheLibraryDrawsThem) {
    StyledText text;
    TextLook body;
    body.font = bodyFont();
    body.foreground = QColor(40, 40, 40);
    TextLook marked = body;
    marked.background = QColor(255, 230, 120);
    TextLook link = body;
    link.foreground = QColor(20, 90, 200);
    link.underline = true;
    text.append(QString::fromUtf16(u"ok \U0001F642 "), body);
    text.append(QString::fromUtf16(u"found \U0001F389"), marked);
    text.append(QString::fromUtf16(u" the \U0001F680 run \U0001F44D\U0001F3FD"), link);
    constexpr qreal kScale = 2;
    constexpr qreal kWidth = 150;
    const auto canvas = [&] {
        QImage image((QSizeF(kWidth + 20, 120) * kScale).toSize(),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(kScale);
        image.fill(Qt::white);
        return image;
    };
    const QPointF at(5.25, 7.5);
    QImage drawn = canvas();
    {
        const TextFrame frame(text, QSizeF(kWidth, TextFrame::kUnlimited));
        ASSERT_GT(frame.lines().size(), 1u);
        QPainter painter(&drawn);
        frame.draw(painter, at);
    }
    QImage raw = canvas();
    {
        RawLines lines;
        layOutRaw(lines, text.string(), body.font, kWidth, rawFormats(text));
        QPainter painter(&raw);
        lines.layout.draw(&painter, at);
    }
    EXPECT_TRUE(drawn == raw);
}
