/*
 * Three tests cover the text layer: font descriptions resolved through the font table, attributed
 * strings resolved into styled runs with inline placeholders, and resolving with defaults. The
 * first checks the font the machine really picked, not only the one requested. The second builds
 * an attributed string, resolves it through a callback that decides which object characters become
 * placeholders, and lays the result out in a `TextFrame` to read back placeholder widths. The
 * third requires that passing defaults to `resolveAttributedText` gives the same runs as first
 * filling the missing attributes with `addAttributeIfMissing`.
 */
#include "platform/ui/text/AttributedText.h"
#include "platform/ui/text/FontTable.h"
#include "platform/ui/text/TextFrame.h"

#include <QtGui/QFontInfo>

#include <gtest/gtest.h>

#include <vector>

using namespace platform;

TEST(AttributedText, FontDescriptionsResolveThroughTheFontTable) {
    struct Case {
        FontDescription description;
        QString family;
        bool bold;
        bool italic;
    };
    // Each case names a family, optionally with a weight suffix or explicit weight and slant, and
    // gives the family prefix, boldness and slant expected once the font table has mapped it.
    const Case cases[] = {
        {{QStringLiteral("OpenSans"), 16}, QStringLiteral("Open Sans"), false, false},
        {{QStringLiteral("OpenSans-Bold"), 16}, QStringLiteral("Open Sans"), true, false},
        {{QStringLiteral("OpenSans"), 16, FontDescription::kBoldWeight, true},
         QStringLiteral("Open Sans"),
         true,
         true},
        {{QStringLiteral("OpenSans-BoldItalic"), 14}, QStringLiteral("Open Sans"), true, true},
        {{QStringLiteral("Courier New"), 14}, QStringLiteral("Liberation Mono"), false, false},
        {{QStringLiteral("Avenir-Medium"), 17}, QStringLiteral("URW Gothic"), false, false},
        {{QStringLiteral("DejaVu Serif"), 12}, QStringLiteral("DejaVu Serif"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.description.family.toStdString());
        const QFont font = resolveFont(c.description);
        // What the machine really picked, not just what was asked for.
        const QFontInfo picked(font);
        // Only a prefix is required, so a picked family whose name extends the expected one still
        // passes.
        EXPECT_TRUE(picked.family().startsWith(c.family)) << picked.family().toStdString();
        EXPECT_EQ(picked.bold(), c.bold);
        EXPECT_EQ(picked.italic(), c.italic);
        // The pixel size must be the described point size rounded, e.g. 16 gives 16.
        EXPECT_EQ(font.pixelSize(), qRound(c.description.pointSize));
    }
}

TEST(AttributedText, AttributesBecomeLooksAndPlaceholdersTakeTheirSizes) {
    // The three U+FFFC object characters sit at 6, 12 and 13; the newline at 15 starts a second
    // paragraph.
    AttributedString text(QStringLiteral("Hello \uFFFC and \uFFFC\uFFFC!\nNext"));
    text.addAttribute(TextAttribute::Font,
                      QVariant::fromValue(FontDescription{QStringLiteral("OpenSans"), 16}), 0,
                      text.length());
    text.addAttribute(TextAttribute::ForegroundColor, QVariant::fromValue(Color{10, 20, 30, 255}),
                      0, 5);
    // Arguments run key, value, location, length, so this underlines 12 and 13, both object
    // characters.
    text.addAttribute(TextAttribute::UnderlineStyle, 1, 12, 2);
    ParagraphStyle paragraph;
    paragraph.paragraphSpacing = 7;
    paragraph.alignment = ParagraphStyle::Alignment::Center;
    text.addAttribute(TextAttribute::ParagraphStyle, QVariant::fromValue(paragraph), 0,
                      text.length());

    std::vector<qsizetype> asked;
    // The callback is called once per object character with its location; returning an empty
    // callback keeps that character as plain text.
    const StyledText styled = resolveAttributedText(
        text, [&](const TextAttributes&, qsizetype location) -> PlaceholderCallback {
            asked.push_back(location);
            if (location == 13) {
                return {};  // not an inline object: stays a character
            }
            // Widths are 10 plus the location: 6 gives 16 and 12 gives 22.
            return [location] { return PlaceholderMetrics{qreal(10 + location), 12, 2}; };
        });

    EXPECT_EQ(styled.string(), text.string());
    EXPECT_EQ(asked, (std::vector<qsizetype>{6, 12, 13}));
    EXPECT_EQ(styled.runAt(0)->look.foreground, QColor(10, 20, 30));
    // Colour was given only to 0..4, so 7 falls back to black.
    EXPECT_EQ(styled.runAt(7)->look.foreground, QColor(Qt::black));
    EXPECT_TRUE(styled.runAt(12)->look.underline);
    EXPECT_EQ(styled.runAt(0)->look.paragraph.paragraphSpacing, 7);
    EXPECT_EQ(styled.runAt(0)->look.paragraph.alignment, ParagraphStyle::Alignment::Center);
    EXPECT_TRUE(styled.runAt(6)->look.placeholder);
    // A placeholder is a run of exactly its one character.
    EXPECT_EQ(styled.runAt(6)->length, 1);
    EXPECT_FALSE(styled.runAt(13)->look.placeholder);

    // At width 400 nothing wraps, so the newline alone yields the two lines, and both placeholders
    // land on the first.
    const TextFrame frame(styled, {400, TextFrame::kUnlimited});
    ASSERT_EQ(frame.lines().size(), 2u);
    std::vector<qreal> widths;
    for (const TextRunInfo& run : frame.lines()[0].runs) {
        if (run.isPlaceholder) {
            widths.push_back(run.width);
        }
    }
    // Location 13 declined, so only two widths appear, in text order.
    EXPECT_EQ(widths, (std::vector<qreal>{16, 22}));
}

// Text resolved with defaults for what its runs lack is the text resolved after adding them where
// missing: the same characters in the same runs, runs made alike by what was added joined.
TEST(AttributedText, DefaultsResolveAsIfAddedWhereMissing) {
    const QString kFont = TextAttribute::Font;
    const QString kColour = TextAttribute::ForegroundColor;
    const QString kParagraph = TextAttribute::ParagraphStyle;
    const QString kLink = QStringLiteral("link");
    FontDescription font;
    font.pointSize = 15;
    FontDescription bold = font.bold();
    ParagraphStyle centred;
    centred.alignment = ParagraphStyle::Alignment::Center;
    const TextAttributes defaults{{kFont, QVariant::fromValue(font)},
                                  {kColour, QVariant::fromValue(Color{255, 0, 0, 255})},
                                  {kParagraph, QVariant::fromValue(ParagraphStyle())}};
    // Each case: the text, then the attributes given to ranges of it.
    struct Range {
        qsizetype location;
        qsizetype length;
        QString key;
        QVariant value;
    };
    struct Case {
        const char* name;
        QString text;
        std::vector<Range> ranges;
    };
    // Cases cover empty text, a range that already holds a default value, attributes no default
    // covers, and neighbouring runs that differ only in such an attribute and so must stay apart.
    const std::vector<Case> cases{
        {"no attributes of its own", QStringLiteral("plain"), {}},
        {"an empty text", QString(), {}},
        {"the default font given to a part",
         QStringLiteral("one two three"),
         {{4, 3, kFont, QVariant::fromValue(font)}}},
        {"a bold part in its own colour",
         QStringLiteral("one two three"),
         {{4, 3, kFont, QVariant::fromValue(bold)},
          {4, 3, kColour, QVariant::fromValue(Color{0, 255, 0, 255})}}},
        {"a part with an attribute no default has",
         QStringLiteral("one two three"),
         {{0, 3, kLink, QStringLiteral("x")}}},
        {"parts alike but for an attribute that differs",
         QStringLiteral("one two three"),
         {{0, 3, kLink, QStringLiteral("x")}, {3, 10, kLink, QStringLiteral("y")}}},
        {"a paragraph style of its own on one part",
         QStringLiteral("one\ntwo"),
         {{4, 3, kParagraph, QVariant::fromValue(centred)}}},
        {"a part given the default colour beside a bold part",
         QStringLiteral("one two three"),
         {{0, 3, kColour, QVariant::fromValue(Color{255, 0, 0, 255})},
          {8, 5, kFont, QVariant::fromValue(bold)}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        AttributedString text(test.text);
        for (const Range& range : test.ranges) {
            text.addAttribute(range.key, range.value, range.location, range.length);
        }
        // The copy gets each default over its whole length, but only where that key is still
        // absent, which is the reference the defaults path must match.
        AttributedString filled = text;
        for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
            filled.addAttributeIfMissing(it.key(), it.value(), 0, filled.length());
        }
        const StyledText expected = resolveAttributedText(filled);
        const StyledText resolved = resolveAttributedText(text, defaults);
        EXPECT_EQ(resolved.string(), expected.string());
        // Equal run counts show that runs made alike by the defaults are joined the same way in
        // both paths.
        ASSERT_EQ(resolved.runs().size(), expected.runs().size());
        for (std::size_t i = 0; i < expected.runs().size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(resolved.runs()[i].location, expected.runs()[i].location);
            EXPECT_EQ(resolved.runs()[i].length, expected.runs()[i].length);
            // Looks are compared with `sameLook`, field by field through the styled look, rather
            // than by identity.
            EXPECT_TRUE(sameLook(resolved.runs()[i].look, expected.runs()[i].look));
        }
    }
}
