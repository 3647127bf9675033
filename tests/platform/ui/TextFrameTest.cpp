#include "platform/ui/text/FontTable.h"
#include "platform/ui/text/TextFrame.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace platform;

namespace {

TextLook bodyLook(qreal size = 16) {
    TextLook look;
    look.font = FontTable::font(QStringLiteral("OpenSans"), size);
    return look;
}

const TextLineInfo& lineHolding(const TextFrame& frame, int index) {
    for (const TextLineInfo& line : frame.lines()) {
        if (index >= line.location && index < line.location + line.length) {
            return line;
        }
    }
    throw std::out_of_range("no line holds the index");
}

// The frame drawn at `at` on white, on a fresh device of 160 x 90 points at `scale`.
QImage drawnOnWhite(const TextFrame& frame, QPointF at, qreal scale) {
    QImage image((QSizeF(160, 90) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    frame.draw(painter, at);
    return image;
}

// About `lines` lines of words with a bold one on each, joined by `separator` (none: one long
// line that wraps).
StyledText longText(int lines, const QString& separator, const TextLook& look = bodyLook()) {
    TextLook bold = look;
    bold.font.setBold(true);
    StyledText text;
    for (int i = 0; i < lines; ++i) {
        text.append(QStringLiteral("entry %1 of a long list is ").arg(i), look);
        text.append(QStringLiteral("done"), bold);
        text.append(separator.isEmpty() ? QStringLiteral(" ") : separator, look);
    }
    return text;
}

// One long line of what a message full of markers shows: a bold word, a link and an italic one,
// `times` over.
StyledText markersText(int times) {
    TextLook bold = bodyLook();
    bold.font.setBold(true);
    TextLook link = bodyLook();
    link.underline = true;
    link.foreground = QColor(0, 90, 200);
    TextLook italic = bodyLook();
    italic.font.setItalic(true);
    StyledText text;
    for (int i = 0; i < times; ++i) {
        text.append(QStringLiteral("bold"), bold);
        text.append(QStringLiteral(" word "), bodyLook());
        text.append(QStringLiteral("https://a.example/x"), link);
        text.append(QStringLiteral(" "), bodyLook());
        text.append(QStringLiteral("it"), italic);
        text.append(QStringLiteral(" "), bodyLook());
    }
    return text;
}

// `lines` lines that `line(i)` gives, each with a bold word, joined by `separator`.
template <class Line>
StyledText linesOf(int lines, const QString& separator, const Line& line) {
    TextLook bold = bodyLook();
    bold.font.setBold(true);
    StyledText text;
    for (int i = 0; i < lines; ++i) {
        text.append(line(i), bodyLook());
        text.append(QStringLiteral("\u05D2\u05DE\u05D5\u05E8 done"), bold);
        text.append(separator, bodyLook());
    }
    return text;
}

// `first` followed by `second`, each in its looks.
StyledText joined(StyledText first, const StyledText& second) {
    for (const TextLookRun& run : second.runs()) {
        first.append(second.string().mid(run.location, run.length), run.look);
    }
    return first;
}

// `text` with `paragraph`, in the body's look, before it.
StyledText after(const QString& paragraph, const StyledText& text) {
    return joined(StyledText(paragraph, bodyLook()), text);
}

// The lines of `frame` drawn on white in a device of `size`.
QImage drawnLines(const TextFrame& frame, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setClipRect(QRect(QPoint(0, 0), size));
    frame.draw(painter, {0, 0});
    return image;
}

// The first `length` characters of `text`, in their looks.
StyledText startOf(const StyledText& text, int length) {
    StyledText start;
    for (const TextLookRun& run : text.runs()) {
        if (run.location >= length) {
            break;
        }
        if (run.look.placeholder) {
            start.appendPlaceholder(run.look, run.look.placeholder);
        } else {
            start.append(
                text.string().mid(run.location, std::min(run.length, length - run.location)),
                run.look);
        }
    }
    return start;
}

}  // namespace

TEST(TextFrame, PlaceholderTakesTheSizeItsCallbackGivesAndLandsInItsLine) {
    constexpr qreal kWidth = 37;
    constexpr qreal kHeight = 30;
    constexpr qreal kDescent = 2;
    StyledText text(QStringLiteral("Hello "), bodyLook());
    text.appendPlaceholder(bodyLook(), [] {
        return PlaceholderMetrics{kWidth, kHeight - kDescent, kDescent};
    });
    text.append(QStringLiteral(" world"), bodyLook());

    const TextFrame frame(text, {300, TextFrame::kUnlimited});

    ASSERT_EQ(frame.lines().size(), 1u);
    const TextLineInfo& line = frame.lines().front();
    ASSERT_EQ(line.runs.size(), 3u);
    const TextRunInfo& placeholder = line.runs[1];
    EXPECT_TRUE(placeholder.isPlaceholder);
    EXPECT_EQ(placeholder.location, 6);
    EXPECT_EQ(placeholder.length, 1);
    EXPECT_DOUBLE_EQ(placeholder.width, kWidth);
    EXPECT_DOUBLE_EQ(placeholder.descent, kDescent);
    EXPECT_DOUBLE_EQ(placeholder.x, line.runs[0].width);
    EXPECT_DOUBLE_EQ(line.runs[2].x, line.runs[0].width + kWidth);
    // The tall placeholder lifts the whole line: its top is the frame's top.
    const QRectF rect = TextFrame::runRect(line, placeholder);
    EXPECT_NEAR(rect.top(), 0, 0.01);
    EXPECT_NEAR(rect.height(), kHeight, 0.01);
    EXPECT_GE(line.ascent, kHeight - kDescent);
}

TEST(TextFrame, LineSeparatorBreaksTheLineWithoutParagraphSpacing) {
    constexpr qreal kParagraphSpacing = 10;
    TextLook look = bodyLook();
    look.paragraph.paragraphSpacing = kParagraphSpacing;
    const TextFrame lineBreak(StyledText(QStringLiteral("one\u2028two"), look),
                              {300, TextFrame::kUnlimited});
    const TextFrame paragraphBreak(StyledText(QStringLiteral("one\u2029two"), look),
                                   {300, TextFrame::kUnlimited});
    const TextFrame newline(StyledText(QStringLiteral("one\ntwo"), look),
                            {300, TextFrame::kUnlimited});

    ASSERT_EQ(lineBreak.lines().size(), 2u);
    ASSERT_EQ(paragraphBreak.lines().size(), 2u);
    ASSERT_EQ(newline.lines().size(), 2u);
    const qreal lineStep = lineBreak.lines()[1].origin.y() - lineBreak.lines()[0].origin.y();
    const qreal paragraphStep =
        paragraphBreak.lines()[1].origin.y() - paragraphBreak.lines()[0].origin.y();
    EXPECT_NEAR(paragraphStep - lineStep, kParagraphSpacing, 0.01);
    EXPECT_DOUBLE_EQ(newline.lines()[1].origin.y(), paragraphBreak.lines()[1].origin.y());
    // Each separator belongs to the line it ends, so the lines cover the whole string.
    EXPECT_EQ(paragraphBreak.lines()[0].length, 4);
    EXPECT_EQ(lineHolding(paragraphBreak, 4).location, 4);
    EXPECT_EQ(paragraphBreak.fittedLength(), 7);
}

TEST(TextFrame, FittedRangeStopsAtTheLastWholeLineUnderTheHeightLimit) {
    const TextLook look = bodyLook();
    const StyledText text(QStringLiteral("alpha\nbravo\ncharlie\ndelta"), look);
    const TextFrame unlimited(text, {300, TextFrame::kUnlimited});
    ASSERT_EQ(unlimited.lines().size(), 4u);
    const qreal twoLines = unlimited.lines()[2].origin.y() - unlimited.lines()[2].ascent;

    const TextFrame limited(text, {300, twoLines + 1});
    EXPECT_EQ(limited.lines().size(), 2u);
    EXPECT_EQ(limited.fittedLength(), QStringLiteral("alpha\nbravo\n").size());
    EXPECT_TRUE(limited.isTruncated());
    int fitted = 0;
    const QSizeF suggested = TextFrame::suggestedSize(text, {300, twoLines + 1}, &fitted);
    EXPECT_EQ(fitted, limited.fittedLength());
    EXPECT_NEAR(suggested.height(), twoLines, 0.01);
    // Too low for even one line: nothing fits.
    EXPECT_EQ(TextFrame(text, {300, 3}).lines().size(), 0u);
}

TEST(TextFrame, RunRangesMapBackToTheirGlyphBoxes) {
    TextLook bold = bodyLook();
    bold.font = FontTable::font(QStringLiteral("OpenSans-Bold"), 16);
    StyledText text(QStringLiteral("plain "), bodyLook());
    text.append(QStringLiteral("bold words that wrap"), bold);
    text.append(QStringLiteral(" and plain again"), bodyLook());
    const TextFrame frame(text, {120, TextFrame::kUnlimited});

    ASSERT_GT(frame.lines().size(), 1u);
    int covered = 0;
    for (const TextLineInfo& line : frame.lines()) {
        for (const TextRunInfo& run : line.runs) {
            EXPECT_EQ(run.location, covered) << "runs follow each other without gaps";
            covered += run.length;
            const QRectF box = TextFrame::runRect(line, run);
            // The middle of the box finds a character of the run again.
            const int index = frame.characterIndexAt(box.center());
            EXPECT_GE(index, run.location);
            EXPECT_LE(index, run.location + run.length);
            const QFont& font = text.runAt(run.location)->look.font;
            EXPECT_NEAR(box.height(), QFontMetricsF(font).ascent() + QFontMetricsF(font).descent(),
                        0.01);
            EXPECT_LE(box.right(), 120 + 0.01 + QFontMetricsF(font).horizontalAdvance(u' '));
        }
    }
    EXPECT_EQ(covered, text.length());
}

TEST(TextFrame, TailTruncationEndsTheLastLineWithAnEllipsisThatFits) {
    const StyledText text(QStringLiteral("a long sentence that cannot fit on one line at all"),
                          bodyLook());
    TextFrameOptions options;
    options.maximumLines = 1;
    options.truncateTail = true;
    const TextFrame frame(text, {100, TextFrame::kUnlimited}, options);
    ASSERT_EQ(frame.lines().size(), 1u);
    EXPECT_TRUE(frame.isTruncated());
    EXPECT_LE(frame.lines()[0].width, 100.0);
    EXPECT_GT(frame.lines()[0].width, 50.0);
}

TEST(TextFrame, LayingOutAgainAtANewSizeMatchesAFreshFrame) {
    // Text with a placeholder is laid out through a document; plain text without one.
    StyledText withPlaceholder(QStringLiteral("Some words to wrap at two different widths "),
                               bodyLook());
    withPlaceholder.appendPlaceholder(bodyLook(), [] { return PlaceholderMetrics{20, 14, 2}; });
    withPlaceholder.append(QStringLiteral(" and more after the placeholder"), bodyLook());
    const StyledText plain(QStringLiteral("Some words to wrap at two different widths\nand a "
                                          "second paragraph after them"),
                           bodyLook());
    TextLook centred = bodyLook();
    centred.paragraph.alignment = ParagraphStyle::Alignment::Center;
    TextLook rightAligned = bodyLook();
    rightAligned.paragraph.alignment = ParagraphStyle::Alignment::Right;
    struct Case {
        const char* name;
        StyledText text;
        QSizeF from;
        QSizeF to;
    };
    const std::vector<Case> cases = {
        {"placeholder, narrower",
         withPlaceholder,
         {300, TextFrame::kUnlimited},
         {140, TextFrame::kUnlimited}},
        {"paragraphs, narrower", plain, {300, TextFrame::kUnlimited}, {140, TextFrame::kUnlimited}},
        // Each paragraph on a line of its own at both widths, and the height just enough.
        {"short lines, narrower",
         StyledText(QStringLiteral("one\ntwo words"), bodyLook()),
         {TextFrame::kUnlimited, TextFrame::kUnlimited},
         {120, 48}},
        {"short lines, too low",
         StyledText(QStringLiteral("one\ntwo words"), bodyLook()),
         {TextFrame::kUnlimited, TextFrame::kUnlimited},
         {120, 20}},
        {"centred", StyledText(QStringLiteral("one\ntwo words"), centred), {300, 100}, {120, 100}},
        {"right to left",
         StyledText(QStringLiteral("\u05E9\u05DC\u05D5\u05DD world"), bodyLook()),
         {TextFrame::kUnlimited, TextFrame::kUnlimited},
         {150, 100}},
        // One line, measured as wide as it comes and then placed in a width that holds it, or
        // then in one that does not, or wider again.
        {"one centred line, measured",
         StyledText(QStringLiteral("two words"), centred),
         {TextFrame::kUnlimited, TextFrame::kUnlimited},
         {150, 40}},
        {"one right-aligned line, measured",
         StyledText(QStringLiteral("two words"), rightAligned),
         {TextFrame::kUnlimited, TextFrame::kUnlimited},
         {150, 40}},
        {"one centred line, too narrow",
         StyledText(QStringLiteral("two words"), centred),
         {TextFrame::kUnlimited, TextFrame::kUnlimited},
         {40, 40}},
        {"one centred line, wider",
         StyledText(QStringLiteral("two words"), centred),
         {100, 40},
         {150, 40}},
        {"one right-to-left line, measured",
         StyledText(QStringLiteral("\u05E9\u05DC\u05D5\u05DD world"), bodyLook()),
         {TextFrame::kUnlimited, TextFrame::kUnlimited},
         {150, 40}},
        // Laid out as far as the first height holds, then further.
        {"a long text, taller",
         longText(1500, QString(QChar::LineSeparator)),
         {300, 200},
         {300, 3000}},
        {"a long text, unlimited",
         longText(1500, QStringLiteral("\n")),
         {300, 200},
         {300, TextFrame::kUnlimited}},
        {"a long text, lower", longText(1500, {}), {300, 3000}, {300, 200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextFrame reused(c.text, c.from);
        ASSERT_FALSE(reused.lines().empty());
        reused.setSize(c.to);
        const TextFrame fresh(c.text, c.to);
        ASSERT_EQ(reused.lines().size(), fresh.lines().size());
        for (std::size_t i = 0; i < fresh.lines().size(); ++i) {
            EXPECT_EQ(reused.lines()[i].location, fresh.lines()[i].location);
            EXPECT_EQ(reused.lines()[i].length, fresh.lines()[i].length);
            EXPECT_EQ(reused.lines()[i].origin, fresh.lines()[i].origin);
            EXPECT_EQ(reused.lines()[i].runs.size(), fresh.lines()[i].runs.size());
        }
        EXPECT_EQ(reused.usedSize(), fresh.usedSize());
        EXPECT_EQ(reused.fittedLength(), fresh.fittedLength());
        EXPECT_EQ(reused.size(), c.to);
        // The glyphs the frame keeps from its first layout are not what it draws now.
        EXPECT_EQ(drawnOnWhite(reused, {2, 2}, 2), drawnOnWhite(fresh, {2, 2}, 2));
    }
}

// A long text in a frame of limited height is laid out only as far as its lines fit, and they are
// the lines the whole text has: a long message is never laid out whole for the start it shows. So
// is a start of it, taken apart before it is laid out where the frame may cut it and made longer
// until its frame fills before its end.
TEST(TextFrame, ALongTextLaysOutOnlyTheStartThatFitsWithTheLinesOfTheWhole) {
    StyledText withPlaceholder = longText(1500, QStringLiteral("\n"));
    withPlaceholder.appendPlaceholder(bodyLook(), [] { return PlaceholderMetrics{20, 14, 2}; });
    TextLook justified = bodyLook();
    justified.paragraph.alignment = ParagraphStyle::Alignment::Justified;
    TextFrameOptions fortyLines;
    fortyLines.maximumLines = 40;
    fortyLines.truncateTail = true;
    struct Case {
        const char* name;
        StyledText text;
        bool cut;
        // Also at a narrow and a wide width.
        bool everyWidth = false;
        TextFrameOptions options = {};
    };
    const std::vector<Case> cases = {
        {"lines broken within a paragraph", longText(1500, QString(QChar::LineSeparator)), true},
        {"paragraphs", longText(1500, QStringLiteral("\n")), true},
        {"one long line", longText(1500, {}), true, true},
        {"one long justified line", longText(1500, {}, justified), true},
        {"with a placeholder", withPlaceholder, true},
        // Each paragraph takes its direction from its first letter: cut after any.
        {"paragraphs ending right to left",
         longText(1500, QStringLiteral("\u05E9\u05DC\u05D5\u05DD\n")), true},
        {"paragraphs right to left, numbers and Latin within",
         linesOf(1500, QStringLiteral("\n"),
                 [](int i) {
                     return QStringLiteral(
                                "\u05E9\u05D5\u05E8\u05D4 %1 \u05DE\u05EA\u05D5\u05DA "
                                "list (\u05E9\u05DC\u05D5\u05DD), ")
                         .arg(i);
                 }),
         true},
        {"paragraphs in Arabic, Arabic digits within",
         linesOf(1500, QStringLiteral("\u2029"),
                 [](int i) {
                     return QStringLiteral(
                                "\u0633\u0637\u0631 \u0661\u0662%1 \u0645\u0646 "
                                "\u0642\u0627\u0626\u0645\u0629 ")
                         .arg(i);
                 }),
         true},
        {"paragraphs left and right to left by turns, with marks",
         linesOf(1500, QStringLiteral("\n"),
                 [](int i) {
                     static const QString kLines[] = {
                         QStringLiteral("entry \u200F%1\u200E list \u202B\u05D0\u05D1 x\u202C "),
                         QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u202Aabc %1\u202C \u05DE "),
                         QStringLiteral("\u2067\u05D0 %1\u2069 entry \u2068\u05D1 b\u2069 "),
                         // Left open: the paragraph's end closes them.
                         QStringLiteral("\u202E\u2066 open %1 \u202D marks "),
                     };
                     return kLines[i % 4].arg(i);
                 }),
         true},
        // Left to right up to the cut, whatever follows in the paragraph.
        {"lines broken within a paragraph, a right-to-left word three lines from the end",
         [] {
             StyledText text = longText(1497, QString(QChar::LineSeparator));
             text.append(QStringLiteral("\u05E9\u05DC\u05D5\u05DD"), bodyLook());
             return joined(text, longText(3, QString(QChar::LineSeparator)));
         }(),
         true},
        {"one long line, a right-to-left word near its end",
         [] {
             StyledText text = longText(1500, {});
             text.append(QStringLiteral("(\u05E9\u05DC\u05D5\u05DD) end"), bodyLook());
             return text;
         }(),
         true, true},
        {"a long mixed paragraph with brackets left open, then paragraphs",
         after(longText(700, QStringLiteral(" \u05E9\u05DC\u05D5\u05DD (a ")).string() +
                   QStringLiteral("\n"),
               longText(1500, QStringLiteral("\n"))),
         true},
        // No letter before the cut, the first after it right to left: the paragraph is right to
        // left, and laid out to its end.
        {"a paragraph of numbers whose first letter is right to left",
         after(QStringLiteral("12, 345 - ").repeated(2500) +
                   QStringLiteral("\u05E9\u05DC\u05D5\u05DD\n"),
               longText(1500, QStringLiteral("\n"))),
         true},
        {"a paragraph of numbers whose first letter is right to left beyond the first plane",
         after(QStringLiteral("12, 345 - ").repeated(2500) +
                   QStringLiteral("\U0001E900\U0001E901\U0001E902\n"),
               longText(1500, QStringLiteral("\n"))),
         true},
        {"one long line in one look",
         StyledText(QStringLiteral("an entry of a long list is done ").repeated(1500), bodyLook()),
         true, true},
        {"one long line of markers", markersText(1500), true, true},
        {"one long line of markers, forty lines with an ellipsis", markersText(1500), true, true,
         fortyLines},
        // Broken wherever its lines' width runs out.
        {"one word", StyledText(QStringLiteral("0123456789abcdef").repeated(3000), bodyLook()),
         true, true},
        // Right to left before the cut: cut where nothing after it can turn a character before
        // the last few.
        {"one long line, right-to-left words throughout",
         longText(1500, QStringLiteral(" \u05E9\u05DC\u05D5\u05DD ")), true, true},
        {"lines broken within a paragraph, right to left",
         linesOf(1500, QString(QChar::LineSeparator),
                 [](int i) {
                     return QStringLiteral(
                                "\u05E9\u05D5\u05E8\u05D4 %1 \u05DE\u05EA\u05D5\u05DA "
                                "(\u05E8\u05E9\u05D9\u05DE\u05D4) ")
                         .arg(i);
                 }),
         true},
        {"one long line in Arabic",
         StyledText(QStringLiteral("\u0633\u0637\u0631 \u0661\u0662 \u0645\u0646 "
                                   "[\u0642\u0627\u0626\u0645\u0629] ")
                        .repeated(2500),
                    bodyLook()),
         true},
        // What follows the cut decides a direction before it: the paragraph is laid out to its
        // end. A bracket pair takes the direction of the left-to-right letter it encloses, an
        // isolate that of its first letter, neutral characters that of the next letter.
        {"a bracket open past the cut",
         after(QStringLiteral("a \u05E9\u05DC\u05D5\u05DD (") +
                   QStringLiteral("\u05E9\u05DC\u05D5\u05DD ").repeated(4000) +
                   QStringLiteral("b)\n"),
               longText(1500, QStringLiteral("\n"))),
         true},
        {"an isolate open past the cut",
         after(QStringLiteral("a \u05E9 \u2068") + QStringLiteral("12, 345 - ").repeated(2500) +
                   QStringLiteral("\u05E9\u2069\n"),
               longText(1500, QStringLiteral("\n"))),
         true},
        {"neutral characters past the cut",
         after(QStringLiteral("a \u05E9 ") + QStringLiteral("- ").repeated(12000) +
                   QStringLiteral("\u05E9\n"),
               longText(1500, QStringLiteral("\n"))),
         true},
        // Marks within one paragraph of many lines: cut wherever every mark opened before is
        // closed and what follows cannot change a character before the last few. A closed
        // isolate changes nothing outside it.
        {"a closed isolate before the first of many lines",
         after(QStringLiteral("\u2068Ann\u2069: "), longText(1500, QString(QChar::LineSeparator))),
         true},
        {"a right-to-left name isolated at the start of every line",
         linesOf(1500, QString(QChar::LineSeparator),
                 [](int i) {
                     return QStringLiteral("\u2067\u05D3\u05E0\u05D4\u2069: entry %1 is ").arg(i);
                 }),
         true},
        {"an isolate whose first letter is right to left on every line",
         linesOf(1500, QString(QChar::LineSeparator),
                 [](int i) {
                     return QStringLiteral("entry \u2068\u05E9\u05DC\u05D5\u05DD %1, 7\u2069 is ")
                         .arg(i);
                 }),
         true},
        {"nested isolates on every line",
         linesOf(1500, QString(QChar::LineSeparator),
                 [](int i) {
                     return QStringLiteral(
                                "entry \u2066a (\u2067\u05D0 \u2068b %1\u2069)\u2069 c\u2069 is ")
                         .arg(i);
                 }),
         true},
        {"an embedding closed on every line",
         linesOf(1500, QString(QChar::LineSeparator),
                 [](int i) {
                     return QStringLiteral("\u202B\u05D0\u05D1 %1 -\u202C entry \u202Ex\u202C is ")
                         .arg(i);
                 }),
         true},
        {"isolates across line separators",
         linesOf(1500, QString(QChar::LineSeparator),
                 [](int i) {
                     return QStringLiteral("entry \u2067\u05D0 %1\u2028\u05D1 -\u2069 is ").arg(i);
                 }),
         true},
        {"right-to-left paragraphs with isolated names",
         linesOf(1500, QString(QChar::LineSeparator),
                 [](int i) {
                     return QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u2066Ann %1\u2069 \u05D0 ")
                         .arg(i);
                 }),
         true},
        // Closed only past the cut, or never: the paragraph is laid out to its end.
        {"an isolate closed past the cut after a right-to-left word",
         after(QStringLiteral("a \u05E9 , \u2067") +
                   longText(800, QString(QChar::LineSeparator)).string() +
                   QStringLiteral("\u2069 \u05E9\n"),
               longText(2500, QStringLiteral("\n"))),
         true},
        {"an embedding closed past the cut after a right-to-left word",
         after(QStringLiteral("a \u05E9 , \u202B") +
                   longText(800, QString(QChar::LineSeparator)).string() +
                   QStringLiteral("\u202C \u05E9\n"),
               longText(2500, QStringLiteral("\n"))),
         true},
        {"an isolate left open whose first letter comes late and is right to left",
         after(QStringLiteral("a \u2068") + QStringLiteral("12, 345 -\u2028").repeated(2500) +
                   QStringLiteral("\u05E9 b\n"),
               longText(1500, QStringLiteral("\n"))),
         true},
        // A closed isolate and the neutral characters around it take the direction of the next
        // letter outside it: one within it settles nothing.
        {"a closed isolate of numbers, then neutral characters past the cut",
         after(QStringLiteral("a \u05E9 , \u2066") + QStringLiteral("12, 345 - ").repeated(1000) +
                   QStringLiteral("\u2069") + QStringLiteral(" -").repeated(6000) +
                   QStringLiteral(" \u05E9\n"),
               longText(1500, QStringLiteral("\n"))),
         true},
    };
    // Widths, each with the heights tried at it: a few lines and more than a first start holds.
    const std::vector<std::pair<qreal, std::vector<qreal>>> sizes = {
        {300, {2000, 20000}}, {160, {2000}}, {640, {2000}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [width, heights] : sizes) {
            if (width != 300 && !c.everyWidth) {
                continue;
            }
            const TextFrame whole(c.text, {width, TextFrame::kUnlimited}, c.options);
            ASSERT_EQ(whole.laidOutLength(), c.text.length());
            for (const qreal height : heights) {
                const QSizeF size(width, height);
                SCOPED_TRACE(testing::Message() << width << " x " << height);
                const TextFrame limited(c.text, size, c.options);
                // The start a frame of this size is laid out over, as a row's text is taken apart.
                int length = TextFrame::startEndingAtBreak(
                    c.text.string(), TextFrame::kFirstLaidOutLength, size.height());
                auto start = std::make_unique<TextFrame>(startOf(c.text, length), size, c.options);
                while (length < c.text.length() && !start->fillsBeforeEnd()) {
                    length =
                        TextFrame::startEndingAtBreak(c.text.string(), 2 * length, size.height());
                    start = std::make_unique<TextFrame>(startOf(c.text, length), size, c.options);
                }
                if (!c.cut) {
                    EXPECT_EQ(limited.laidOutLength(), c.text.length());
                    EXPECT_EQ(length, c.text.length());
                } else if (size.height() < 10000) {
                    EXPECT_LT(limited.laidOutLength(), c.text.length() / 2);
                    EXPECT_LT(length, c.text.length() / 2);
                    EXPECT_LT(start->laidOutLength(), c.text.length() / 2);
                }
                for (const TextFrame* frame :
                     {&limited, static_cast<const TextFrame*>(start.get())}) {
                    SCOPED_TRACE(frame == &limited ? "the whole text" : "its start");
                    const std::vector<TextLineInfo>& shown = frame->lines();
                    ASSERT_FALSE(shown.empty());
                    ASSERT_LE(shown.size(), whole.lines().size());
                    for (std::size_t i = 0; i < shown.size(); ++i) {
                        const TextLineInfo& a = shown[i];
                        const TextLineInfo& b = whole.lines()[i];
                        ASSERT_EQ(a.location, b.location) << "line " << i;
                        EXPECT_EQ(a.length, b.length) << "line " << i;
                        EXPECT_EQ(a.origin, b.origin) << "line " << i;
                        EXPECT_EQ(a.width, b.width) << "line " << i;
                        EXPECT_EQ(a.ascent, b.ascent) << "line " << i;
                        EXPECT_EQ(a.descent, b.descent) << "line " << i;
                        ASSERT_EQ(a.runs.size(), b.runs.size()) << "line " << i;
                        for (std::size_t r = 0; r < a.runs.size(); ++r) {
                            EXPECT_EQ(a.runs[r].x, b.runs[r].x);
                            EXPECT_EQ(a.runs[r].width, b.runs[r].width);
                        }
                    }
                    if (c.options.maximumLines > 0) {
                        // The lines allowed, the last ending in an ellipsis as the whole's does.
                        EXPECT_EQ(shown.size(), whole.lines().size());
                        EXPECT_EQ(frame->fittedLength(), whole.fittedLength());
                    } else {
                        // The next line of the whole would not have fitted.
                        ASSERT_LT(shown.size(), whole.lines().size());
                        const TextLineInfo& next = whole.lines()[shown.size()];
                        EXPECT_GT(next.origin.y() + next.descent + next.leading, size.height());
                        EXPECT_EQ(frame->fittedLength(), next.location);
                    }
                    // Each line in the whole's direction: a point on it finds the whole's
                    // character, and it draws as the whole's does.
                    for (const TextLineInfo& line : shown) {
                        for (const qreal x : {0.1, 0.5, 0.9}) {
                            const QPointF at(x * width, line.origin.y());
                            ASSERT_EQ(frame->characterIndexAt(at), whole.characterIndexAt(at))
                                << "line at " << line.location;
                        }
                    }
                    const QSize drawn(static_cast<int>(width),
                                      static_cast<int>(frame->usedSize().height()));
                    EXPECT_EQ(drawnLines(*frame, drawn), drawnLines(whole, drawn));
                    EXPECT_TRUE(frame->isTruncated());
                    EXPECT_NEAR(
                        frame->usedSize().height(),
                        shown.back().origin.y() + shown.back().descent + shown.back().leading,
                        1e-6);
                    // A point on the last line finds the whole's character there, and so does one
                    // below it.
                    const TextLineInfo& last = shown.back();
                    const QPointF onLast = last.origin + QPointF(last.width / 3, 0);
                    EXPECT_EQ(frame->characterIndexAt(onLast), whole.characterIndexAt(onLast));
                    EXPECT_EQ(frame->characterIndexAt(onLast + QPointF(0, 40)),
                              whole.characterIndexAt(onLast));
                }
            }
        }
    }
}

// A start of a longer text fills its frame only where the line left out for want of height is a
// line of the whole text too, not the start's own last line, which may break otherwise than the
// whole's: cut within a word, the start's last line holds the tall "X" and the word's first
// letter, where the whole's first line ends before the word that does not fit beside it.
TEST(TextFrame, AStartFillsItsFrameOnlyBeforeItsOwnLastLine) {
    const QString words = QStringLiteral("one two ");
    StyledText whole(words, bodyLook());
    whole.append(QStringLiteral("X"), bodyLook(48));
    whole.append(QStringLiteral("w").repeated(60), bodyLook());
    const qreal height = 30;
    const int cut = TextFrame::startEndingAtBreak(whole.string(), words.size() + 2, height);
    ASSERT_EQ(cut, words.size() + 2);
    const TextFrame wholeFrame(whole, {300, height});
    ASSERT_EQ(wholeFrame.lines().size(), 1u);

    const TextFrame start(startOf(whole, cut), {300, height});
    EXPECT_TRUE(start.lines().empty());
    EXPECT_FALSE(start.fillsBeforeEnd());
    // Longer, its start's frame leaves out the line of the tall "X": the whole's second line.
    const TextFrame longer(startOf(whole, whole.length() - 10), {300, height});
    EXPECT_TRUE(longer.fillsBeforeEnd());
    EXPECT_EQ(longer.fittedLength(), wholeFrame.fittedLength());
    EXPECT_EQ(longer.usedSize(), wholeFrame.usedSize());
}

// A start that ends after a line separator shows the lines before it whole, its last among them:
// neutral characters after a right-to-left word there take the direction of the next letter,
// which lies past such a start. The start goes on to that letter.
TEST(TextFrame, AStartEndingAfterALineSeparatorShowsItsLinesInTheWholesDirections) {
    const StyledText whole(
        QStringLiteral("a \u05E9\u05DC\u05D5\u05DD -\u2028-\u2028\u05D0 b\u2028c d"), bodyLook());
    const TextFrame unlimited(whole, {300, TextFrame::kUnlimited});
    ASSERT_GE(unlimited.lines().size(), 3u);
    const TextLineInfo& first = unlimited.lines()[0];
    const QSizeF size(300, first.origin.y() + first.descent + first.leading + 1);
    const TextFrame wholeFrame(whole, size);
    ASSERT_EQ(wholeFrame.lines().size(), 1u);
    // Asked for a start past the dash on the second line.
    int length = TextFrame::startEndingAtBreak(whole.string(), 10, size.height());
    auto start = std::make_unique<TextFrame>(startOf(whole, length), size);
    while (length < whole.length() && !start->fillsBeforeEnd()) {
        length = TextFrame::startEndingAtBreak(whole.string(), 2 * length, size.height());
        start = std::make_unique<TextFrame>(startOf(whole, length), size);
    }
    ASSERT_EQ(start->lines().size(), 1u);
    EXPECT_EQ(start->lines()[0].width, wholeFrame.lines()[0].width);
    for (const qreal x : {0.5, 8.0, 20.0, 40.0}) {
        const QPointF at(x, first.origin.y());
        EXPECT_EQ(start->characterIndexAt(at), wholeFrame.characterIndexAt(at)) << x;
    }
    const QSize drawn(300, static_cast<int>(size.height()));
    EXPECT_EQ(drawnLines(*start, drawn), drawnLines(wholeFrame, drawn));
}

// A line's origin is the left end of its baseline in either direction: a right-to-left or mixed
// line measured as wide as it comes uses its own width (a label sized to fit it is not twice as
// wide), and in a wider frame it lies within the frame, its runs on it.
TEST(TextFrame, ARightToLeftLineStartsAtItsLeftEnd) {
    const std::vector<QString> texts = {QStringLiteral("\u05E9\u05DC\u05D5\u05DD"),
                                        QStringLiteral("\u05E9\u05DC\u05D5\u05DD world")};
    for (const QString& string : texts) {
        SCOPED_TRACE(string.toStdString());
        const StyledText text(string, bodyLook());
        const TextFrame measured(text, {TextFrame::kUnlimited, TextFrame::kUnlimited});
        ASSERT_EQ(measured.lines().size(), 1u);
        const TextLineInfo& line = measured.lines().front();
        EXPECT_NEAR(line.origin.x(), 0, 0.01);
        EXPECT_NEAR(measured.usedSize().width(), line.width, 0.01);

        const TextFrame wide(text, {line.width + 50, 40});
        const TextLineInfo& placed = wide.lines().front();
        EXPECT_GE(placed.origin.x(), -0.01);
        EXPECT_LE(placed.origin.x() + placed.width, line.width + 50.01);
        EXPECT_NEAR(wide.usedSize().width(), placed.origin.x() + placed.width, 0.01);
        for (const TextRunInfo& run : placed.runs) {
            EXPECT_GE(run.x, -0.01);
            EXPECT_LE(run.x + run.width, placed.width + 0.01);
        }
    }
}

// A frame without height holds no line and shows nothing; made so and given room, or given room
// and then none, it is what a fresh frame of the new size is.
TEST(TextFrame, AFrameWithoutHeightHoldsNoLineAndLaysOutWhenGivenRoom) {
    StyledText withPlaceholder(QStringLiteral("Words before "), bodyLook());
    withPlaceholder.appendPlaceholder(bodyLook(), [] { return PlaceholderMetrics{20, 14, 2}; });
    TextLook squeezed = bodyLook();
    squeezed.paragraph.lineHeightMultiple = 0.5;
    struct Case {
        const char* name;
        StyledText text;
    };
    const std::vector<Case> cases = {
        {"plain paragraphs", StyledText(QStringLiteral("one line\nand another"), bodyLook())},
        {"placeholder", withPlaceholder},
        {"lines squeezed below their font", StyledText(QStringLiteral("low lines"), squeezed)},
    };
    const QSizeF none(120, 0);
    const QSizeF room(120, TextFrame::kUnlimited);
    const auto expectSame = [](const TextFrame& reused, const TextFrame& fresh) {
        ASSERT_EQ(reused.lines().size(), fresh.lines().size());
        for (std::size_t i = 0; i < fresh.lines().size(); ++i) {
            EXPECT_EQ(reused.lines()[i].location, fresh.lines()[i].location);
            EXPECT_EQ(reused.lines()[i].origin, fresh.lines()[i].origin);
        }
        EXPECT_EQ(reused.usedSize(), fresh.usedSize());
        EXPECT_EQ(reused.fittedLength(), fresh.fittedLength());
        EXPECT_EQ(drawnOnWhite(reused, {2, 2}, 2), drawnOnWhite(fresh, {2, 2}, 2));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextFrame low(c.text, none);
        EXPECT_EQ(low.lineCount(), 0);
        EXPECT_EQ(low.fittedLength(), 0);
        EXPECT_TRUE(low.isTruncated());
        EXPECT_EQ(low.usedSize(), QSizeF());

        TextFrame raised(c.text, none);
        raised.setSize(room);
        const TextFrame roomy(c.text, room);
        ASSERT_GT(roomy.lineCount(), 0);
        expectSame(raised, roomy);

        TextFrame lowered(c.text, room);
        lowered.setSize(none);
        expectSame(lowered, low);
    }
}

// Runs whose looks differ in nothing drawn (attributes no look carries, such as a highlight) are
// shaped as one stretch: they draw as the text in one run does, and still report their own runs.
TEST(TextFrame, NeighbouringRunsOfOneLookDrawAsOneRun) {
    const QString name = QStringLiteral("Margaret Stone");
    StyledText split;
    split.append(name.left(4), bodyLook());
    split.append(name.mid(4, 3), bodyLook());
    split.append(name.mid(7), bodyLook());
    const StyledText whole(name, bodyLook());
    TextLook red = bodyLook();
    red.foreground = Qt::red;
    StyledText coloured;
    coloured.append(name.left(4), bodyLook());
    coloured.append(name.mid(4), red);

    const TextFrame splitFrame(split, {TextFrame::kUnlimited, TextFrame::kUnlimited});
    const TextFrame wholeFrame(whole, {TextFrame::kUnlimited, TextFrame::kUnlimited});
    const TextFrame colouredFrame(coloured, {TextFrame::kUnlimited, TextFrame::kUnlimited});

    EXPECT_EQ(drawnOnWhite(splitFrame, {2, 2}, 2), drawnOnWhite(wholeFrame, {2, 2}, 2));
    EXPECT_NE(drawnOnWhite(colouredFrame, {2, 2}, 2), drawnOnWhite(wholeFrame, {2, 2}, 2))
        << "runs of different colours stay apart";
    ASSERT_EQ(splitFrame.lines().size(), 1u);
    const auto& runs = splitFrame.lines().front().runs;
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].location, 4);
    EXPECT_EQ(runs[1].length, 3);
    EXPECT_EQ(splitFrame.usedSize(), wholeFrame.usedSize());
}

// A tall frame (a long message's row) drawn where a clip shows only a band of it draws inside the
// band what it draws whole, lines cut by the band's edges and their ink included, and nothing
// outside it.
TEST(TextFrame, AFrameDrawnUnderAClipDrawsInsideItWhatItDrawsWhole) {
    const StyledText text = longText(40, QStringLiteral("\n"));
    const QSizeF size(160, TextFrame::kUnlimited);
    const auto drawn = [&](const std::optional<QRectF>& clip) {
        // A fresh frame each time: what a frame keeps of a drawing is drawn otherwise.
        const TextFrame frame(text, size);
        QImage image(QSize(160, int(std::ceil(frame.usedSize().height())) + 8),
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        if (clip) {
            painter.setClipRect(*clip);
        }
        frame.draw(painter, {0, 4});
        return image;
    };
    const QImage whole = drawn(std::nullopt);
    const TextFrame measured(text, size);
    const TextLineInfo& first = measured.lines().front();
    const qreal line = first.ascent + first.descent + first.leading;
    for (const QRectF& band : {QRectF(0, 0, 160, 1), QRectF(0, 10.5 * line, 160, 0.5 * line),
                               QRectF(20, 7.3 * line, 60, 3.4 * line),
                               QRectF(0, whole.height() - 2.5 * line, 160, 2.5 * line)}) {
        SCOPED_TRACE(band.top());
        const QImage clipped = drawn(band);
        QImage expected(whole.size(), whole.format());
        expected.fill(Qt::white);
        QPainter(&expected).drawImage(band, whole, band);
        EXPECT_EQ(clipped, expected);
    }
}

// An empty line between paragraphs is as tall as the text that ends before it.
TEST(TextFrame, AnEmptyParagraphIsAsTallAsTheTextBeforeIt) {
    StyledText text(QStringLiteral("Big\n"), bodyLook(30));
    text.append(QStringLiteral("\nsmall"), bodyLook(10));
    const TextFrame frame(text, {300, TextFrame::kUnlimited});
    ASSERT_EQ(frame.lines().size(), 3u);
    const QFontMetricsF big(bodyLook(30).font);
    EXPECT_NEAR(frame.lines()[1].ascent + frame.lines()[1].descent, big.ascent() + big.descent(),
                0.01);
    EXPECT_EQ(frame.lines()[1].location, 4);
    EXPECT_EQ(frame.lines()[2].location, 5);
}

// Draws of a frame at one placement until one is copied from a kept drawing: two drawn directly,
// one that keeps the drawing, one copied.
constexpr int kDrawsToCopy = 4;

// A frame drawn again where it was is copied from a kept drawing: it looks as the glyphs drawn
// one by one do, and a new layout, another pixel phase or another scale is drawn anew. Faces whose
// glyphs the engine blends gamma-corrected (the geometric one) look the same too.
TEST(TextFrame, AKeptDrawingLooksAsAFreshOneAfterWhatItDependsOnChanges) {
    struct Case {
        const char* name;
        QSizeF size;
        QPointF at;
        qreal scale;
    };
    const std::vector<Case> cases = {
        {"as first drawn", {150, TextFrame::kUnlimited}, {4, 6}, 2},
        {"laid out narrower", {90, TextFrame::kUnlimited}, {4, 6}, 2},
        {"off the pixel grid", {150, TextFrame::kUnlimited}, {4.25, 6.75}, 2},
        {"at another scale", {150, TextFrame::kUnlimited}, {4, 6}, 1},
    };
    for (const char* face : {"OpenSans", "Avenir-Medium"}) {
        SCOPED_TRACE(face);
        TextLook look;
        look.font = FontTable::font(QString::fromLatin1(face), 16);
        look.foreground = QColor(200, 30, 60);
        const StyledText text(
            QStringLiteral("Kept lines of text, \u00C9clair and more words to wrap"), look);
        TextFrame kept(text, cases.front().size);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            kept.setSize(c.size);
            const TextFrame fresh(text, c.size);
            const QImage expected = drawnOnWhite(fresh, c.at, c.scale);
            // The first two draws at a placement are direct; the third keeps it; the fourth
            // copies it.
            for (int draw = 0; draw < kDrawsToCopy; ++draw) {
                SCOPED_TRACE(draw);
                EXPECT_EQ(drawnOnWhite(kept, c.at, c.scale), expected);
            }
        }
    }
    // Another text of the same measures, drawn in the same place, shows its own words.
    const TextFrame lines(StyledText(QStringLiteral("lines"), bodyLook()), {150, 100});
    const TextFrame liens(StyledText(QStringLiteral("liens"), bodyLook()), {150, 100});
    ASSERT_EQ(lines.usedSize(), liens.usedSize());
    const QImage linesShown = drawnOnWhite(lines, {4, 6}, 2);
    const QImage liensShown = drawnOnWhite(liens, {4, 6}, 2);
    ASSERT_NE(linesShown, liensShown);
    for (int draw = 0; draw < kDrawsToCopy; ++draw) {
        EXPECT_EQ(drawnOnWhite(lines, {4, 6}, 2), linesShown);
        EXPECT_EQ(drawnOnWhite(liens, {4, 6}, 2), liensShown);
    }
}

// A run's background band (a match marked in a name) shows alike at every drawing, wherever the
// lines' top falls between pixels: kept in an image, it landed a row of pixels off.
TEST(TextFrame, ABackgroundBandShowsAlikeAtEveryDrawing) {
    TextLook marked = bodyLook(15);
    marked.background = QColor(255, 220, 0);
    StyledText text(QStringLiteral("Mar"), marked);
    text.append(QStringLiteral("garet Stone"), bodyLook(15));
    const TextFrame kept(text, {150, TextFrame::kUnlimited});
    const TextFrame fresh(text, {150, TextFrame::kUnlimited});
    for (const QPointF at : {QPointF(4, 6), QPointF(0, 4.789), QPointF(4.25, 6.75)}) {
        SCOPED_TRACE(at.y());
        const QImage expected = drawnOnWhite(fresh, at, 2);
        for (int draw = 0; draw < 3; ++draw) {
            SCOPED_TRACE(draw);
            EXPECT_EQ(drawnOnWhite(kept, at, 2), expected);
        }
    }
}

// Faces blended gamma-corrected are kept drawn over the one colour beneath them: drawn again over
// another colour, or where the device holds more than one colour under the ink, the text still
// looks as fresh glyphs do.
TEST(TextFrame, AKeptDrawingOverAColourLooksAsAFreshOneWhateverIsBeneath) {
    constexpr qreal kScale = 2;
    const QPointF at(4, 6);
    TextLook look;
    look.font = FontTable::font(QStringLiteral("Avenir-Medium"), 16);
    look.foreground = QColor(200, 30, 60);
    const StyledText text(QStringLiteral("Kept over a backdrop"), look);
    const TextFrame kept(text, {150, TextFrame::kUnlimited});
    const TextFrame fresh(text, {150, TextFrame::kUnlimited});
    // What lies beneath: one colour, another one, or a band of grey across the text's middle.
    const auto drawnOver = [&](const TextFrame& frame, const QColor& colour, bool band) {
        QImage image((QSizeF(160, 90) * kScale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(kScale);
        image.fill(colour);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        if (band) {
            painter.fillRect(QRectF(0, at.y() + 8, 160, 3), Qt::lightGray);
        }
        frame.draw(painter, at);
        return image;
    };
    struct Beneath {
        const char* name;
        QColor colour;
        bool band;
    };
    const std::vector<Beneath> sequence = {{"white", Qt::white, false},
                                           {"grey", QColor(230, 230, 230), false},
                                           {"banded", Qt::white, true},
                                           {"white again", Qt::white, false}};
    for (const Beneath& beneath : sequence) {
        SCOPED_TRACE(beneath.name);
        const QImage expected = drawnOver(fresh, beneath.colour, beneath.band);
        for (int draw = 0; draw < kDrawsToCopy; ++draw) {
            SCOPED_TRACE(draw);
            EXPECT_EQ(drawnOver(kept, beneath.colour, beneath.band), expected);
        }
    }
}

// A frame measured without a width limit and then given its bounds keeps its lines as they were:
// drawn again (from the drawing it kept) it still shows every glyph a fresh frame draws there.
TEST(TextFrame, AMeasuredFramePlacedInItsBoundsDrawsAsAFreshOneFromWhatItKept) {
    TextLook italic = bodyLook(20);
    italic.font.setItalic(true);
    StyledText text(QStringLiteral("Margaret "), bodyLook(20));
    text.append(QStringLiteral("Stoneff"), italic);
    TextFrame measured(text, {TextFrame::kUnlimited, TextFrame::kUnlimited});
    const QSizeF bounds(measured.usedSize().width() + 4, 40);
    measured.setSize(bounds);
    const TextFrame fresh(text, bounds);

    const QImage expected = drawnOnWhite(fresh, {3.5, 2}, 2);
    for (int draw = 1; draw < kDrawsToCopy; ++draw) {
        EXPECT_EQ(drawnOnWhite(measured, {3.5, 2}, 2), expected) << "draw " << draw;
    }
    EXPECT_EQ(drawnOnWhite(measured, {3.5, 2}, 2), expected) << "drawn again, from what was kept";
}

// Frames drawn in turn, more of them than the kept drawings hold (rows of a long list drawn
// through again and again), and one of them then drawn twice running: every draw, kept, drawn
// glyph by glyph or kept anew, looks as a fresh frame does.
TEST(TextFrame, FramesDrawnInTurnBeyondWhatIsKeptLookAsFreshOnesEveryRound) {
    constexpr int kFrames = 120;
    constexpr int kRounds = 4;
    constexpr qreal kScale = 2;
    const QPointF at(2, 3);
    const QSizeF size(150, TextFrame::kUnlimited);
    std::vector<StyledText> texts;
    std::vector<std::unique_ptr<TextFrame>> frames;
    std::vector<QImage> expected;
    for (int i = 0; i < kFrames; ++i) {
        texts.emplace_back(QStringLiteral("Row %1: several words of text that wrap over a few "
                                          "lines, so that each drawing weighs a little")
                               .arg(i),
                           bodyLook());
        frames.push_back(std::make_unique<TextFrame>(texts.back(), size));
        expected.push_back(drawnOnWhite(TextFrame(texts.back(), size), at, kScale));
    }
    for (int round = 0; round < kRounds; ++round) {
        for (int i = 0; i < kFrames; ++i) {
            ASSERT_EQ(drawnOnWhite(*frames[i], at, kScale), expected[i])
                << "round " << round << ", frame " << i;
        }
    }
    for (int draw = 0; draw < 3; ++draw) {
        EXPECT_EQ(drawnOnWhite(*frames.front(), at, kScale), expected.front()) << draw;
    }
}
