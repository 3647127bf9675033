/*
 * Tests Label's measuring (sizeThatFits, sizeToFit), its layout in given bounds under line limits,
 * break modes and alignments, its truncation with an ellipsis, its state colours, attributed runs,
 * background fills, drawing, and its reuse of layouts kept between changes. The helpers make a
 * label in one fixed test font, read the part of the laid-out text that fits, and draw the label
 * at scale 2 over white so that two labels can be compared pixel for pixel. Most tests run a table
 * of cases, each under SCOPED_TRACE. Many build one label that is measured or changed first and a
 * fresh label given the same settings at once, then require both to show, measure and draw alike,
 * so no state kept between measures may change the result.
 */
#include "platform/ui/controls/ColorValue.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/text/AttributedText.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace platform;

namespace {

// The one point size every helper uses. Expected widths come from QFontMetricsF built from the
// same description, so changing it moves label and expectations together.
constexpr qreal kFontSize = 15;
// The single-character ellipsis that truncating modes put into the laid-out text; tests look for
// it in what the label shows.
const QChar kEllipsis(0x2026);

// Only the point size is set; the family and other fields keep FontDescription's defaults, which
// resolveFont turns into the font used by both the label and testMetrics.
FontDescription testFont() {
    FontDescription font;
    font.pointSize = kFontSize;
    return font;
}

// Metrics of the same resolved font the label lays out with, so advances measured here match the
// label's own up to rounding.
QFontMetricsF testMetrics() {
    return QFontMetricsF(resolveFont(testFont()));
}

// The default QRectF() gives zero-size bounds, which some cases use on purpose to lay out with no
// room at all.
std::shared_ptr<Label> labelWith(const QString& text, const QRectF& frame = {}) {
    auto label = View::make<Label>(frame);
    label->setFont(testFont());
    label->setText(text);
    return label;
}

// The prefix of the layout's text up to fittedLength. When the label truncates, that text holds
// the inserted ellipsis, so a tail cut reads like "alpha beta…".
QString shown(const Label& label) {
    return label.textLayout().text().string().left(label.textLayout().fittedLength());
}

// Ascent plus descent of the first line, without leading; front() needs the layout to hold at
// least one line.
qreal lineHeight(const Label& label) {
    return label.textLayout().lines().front().ascent + label.textLayout().lines().front().descent;
}

// The label drawn over white at scale 2, in its bounds.
QImage drawn(Label& label) {
    // Twice the bounds in pixels with a device pixel ratio of 2, so the painter still works in
    // points: a 120 by 30 label gives a 240 by 60 image.
    QImage image((label.bounds().size() * 2).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    image.fill(Qt::white);
    QPainter painter(&image);
    label.drawRect(painter, label.bounds());
    return image;
}

}  // namespace

// The size to fit depends on the line limit and the width offered, and is rounded up to whole
// points.
TEST(Label, SizeThatFitsFollowsLinesAndWidth) {
    const QString words = QStringLiteral("mmmm mmmm mmmm mmmm mmmm mmmm");
    const QFontMetricsF metrics = testMetrics();
    // Width of all six words on one line, the expected width whenever nothing wraps.
    const qreal natural = metrics.horizontalAdvance(words);
    // Two words to a line.
    const qreal narrow = metrics.horizontalAdvance(QStringLiteral("mmmm mmmm ")) + 1;
    // Leading is counted here, so n lines are expected to be n times this tall, within one point.
    const qreal line = metrics.ascent() + metrics.descent() + metrics.leading();
    struct Case {
        const char* name;
        int lines;
        qreal width;
        qreal expectedWidth;
        int expectedLines;
    };
    // With one line the 50-point width is ignored; zero lines with zero width keep one line; the
    // narrow width holds two words, so six words wrap into three lines, or two when capped. The
    // widest wrapped line is measured without its trailing space.
    const Case cases[] = {
        {"one line ignores the width", 1, 50, std::ceil(natural), 1},
        {"no width limit keeps one line", 0, 0, std::ceil(natural), 1},
        {"many lines wrap at the width", 0, narrow,
         std::ceil(metrics.horizontalAdvance(QStringLiteral("mmmm mmmm"))), 3},
        {"a line limit caps the height", 2, narrow,
         std::ceil(metrics.horizontalAdvance(QStringLiteral("mmmm mmmm"))), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto label = labelWith(words);
        label->setNumberOfLines(c.lines);
        // A height of 1000 is far more than three lines, so only the width and line limit decide
        // the result.
        const QSizeF size = label->sizeThatFits({c.width, 1000});
        EXPECT_NEAR(size.width(), c.expectedWidth, 1);
        EXPECT_NEAR(size.height(), line * c.expectedLines, 1);
        // The height is a whole number, showing the result was rounded up rather than left
        // fractional.
        EXPECT_EQ(size.height(), std::ceil(size.height()));
    }
    // An empty text measures zero even when room is offered.
    EXPECT_EQ(labelWith(QString())->sizeThatFits({100, 100}), QSizeF(0, 0));
}

// The size to fit is kept between measures: every change of what it depends on measures anew.
TEST(Label, ItsSizeToFitFollowsEachChangeOfTextAndLook) {
    // Each case makes one change and says whether the width and height must then grow.
    struct Case {
        const char* name;
        std::function<void(Label&)> change;
        bool wider;
        bool taller;
    };
    FontDescription larger = testFont();
    larger.pointSize = kFontSize * 2;
    // The same text again keeps the size; a longer text widens only; a doubled font grows both
    // ways; a newline with no line limit adds a line while "mmmm mmmm" stays the widest line, so
    // only the height grows.
    const std::vector<Case> cases = {
        {"the same text again", [](Label& l) { l.setText(QStringLiteral("mmmm mmmm")); }, false,
         false},
        {"a longer text", [](Label& l) { l.setText(QStringLiteral("mmmm mmmm mmmm")); }, true,
         false},
        {"a larger font", [&](Label& l) { l.setFont(larger); }, true, true},
        {"two lines allowed",
         [](Label& l) {
             l.setNumberOfLines(0);
             l.setText(QStringLiteral("mmmm mmmm\nmmmm"));
         },
         false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto label = labelWith(QStringLiteral("mmmm mmmm"));
        // Measured once before the change so that whatever the label keeps from measuring is in
        // place when the change comes.
        const QSizeF before = label->sizeThatFits({});
        // Measuring again with nothing changed must return the same size.
        EXPECT_EQ(label->sizeThatFits({}), before);
        c.change(*label);
        const QSizeF after = label->sizeThatFits({});
        // Only the direction of the change is checked, not its amount, since it depends on the
        // font.
        EXPECT_EQ(after.width() > before.width(), c.wider);
        EXPECT_EQ(after.height() > before.height(), c.taller);
    }
}

// After sizeToFit the bounds width is the ceiled natural width and the text shows whole.
TEST(Label, SizeToFitThenShowsTheWholeTextRightAligned) {
    const auto label = labelWith(QStringLiteral("Right"));
    label->setTextAlignment(TextAlignment::Right);
    label->sizeToFit();
    // The width is rounded up, so the bounds are at most a point wider than the text.
    EXPECT_EQ(label->bounds().width(), std::ceil(testMetrics().horizontalAdvance("Right")));
    EXPECT_FALSE(label->isTruncated());
    // Measuring ignored the alignment; laying out in the fitted bounds keeps the line inside.
    const TextLineInfo& line = label->textLayout().lines().front();
    EXPECT_GE(line.origin.x(), 0);
    EXPECT_LE(line.origin.x() + line.width, label->bounds().width() + 0.01);
}

// A label is usually sized to fit, then placed and drawn: whatever bounds it then gets, it shows
// what a label given those bounds at once shows.
TEST(Label, AMeasuredLabelLaysOutInItsBoundsAsAFreshOne) {
    // A text of eight words, long enough to truncate or wrap at a fraction of its natural width.
    const QString text = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta");
    const qreal natural = testMetrics().horizontalAdvance(text);
    struct Case {
        const char* name;
        int lines;
        LineBreakMode mode;
        TextAlignment alignment;
        QSizeF measured;
        QRectF frame;
    };
    // measured is the size offered to sizeThatFits before the frame is set. The wrapped cases
    // measure at one width and are then framed at another, even narrower and capped at two lines,
    // so a layout made while measuring must not be used for the final bounds. Other cases cover an
    // exact fit, an ellipsis, a head cut, a frame only 4 points high, and centring in 80 extra
    // points.
    const Case cases[] = {
        {"fitted",
         1,
         LineBreakMode::TruncatingTail,
         TextAlignment::Natural,
         {0, 0},
         {0, 0, std::ceil(natural), 30}},
        {"narrower: an ellipsis",
         1,
         LineBreakMode::TruncatingTail,
         TextAlignment::Left,
         {0, 0},
         {0, 0, natural / 2, 30}},
        {"head cut",
         1,
         LineBreakMode::TruncatingHead,
         TextAlignment::Natural,
         {0, 0},
         {0, 0, natural / 3, 30}},
        {"lower than a line",
         1,
         LineBreakMode::TruncatingTail,
         TextAlignment::Natural,
         {0, 0},
         {0, 0, natural / 2, 4}},
        {"wrapped",
         0,
         LineBreakMode::WordWrap,
         TextAlignment::Natural,
         {natural / 3, 1000},
         {0, 0, natural / 3, 200}},
        {"wrapped, then narrower and capped",
         2,
         LineBreakMode::TruncatingTail,
         TextAlignment::Natural,
         {natural / 2, 1000},
         {0, 0, natural / 4, 200}},
        {"centred in wider bounds",
         1,
         LineBreakMode::TruncatingTail,
         TextAlignment::Center,
         {0, 0},
         {0, 0, natural + 80, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both labels get the same settings, so they differ only in having been measured first.
        const auto configure = [&](Label& label) {
            label.setNumberOfLines(c.lines);
            label.setLineBreakMode(c.mode);
            label.setTextAlignment(c.alignment);
        };
        const auto measured = labelWith(text);
        configure(*measured);
        // The returned size is discarded; only what measuring leaves behind in the label matters
        // here.
        measured->sizeThatFits(c.measured);
        measured->setFrame(c.frame);
        // The fresh label gets its frame at construction and is never measured.
        const auto fresh = labelWith(text, c.frame);
        configure(*fresh);

        // Shown text and truncation must match before the lines are compared one by one.
        EXPECT_EQ(shown(*measured), shown(*fresh));
        EXPECT_EQ(measured->isTruncated(), fresh->isTruncated());
        const auto& got = measured->textLayout().lines();
        const auto& expected = fresh->textLayout().lines();
        ASSERT_EQ(got.size(), expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Each line must start at the same character and sit at the same origin with the same
            // width, to 0.01.
            EXPECT_EQ(got[i].location, expected[i].location);
            EXPECT_NEAR(got[i].origin.x(), expected[i].origin.x(), 0.01);
            EXPECT_NEAR(got[i].origin.y(), expected[i].origin.y(), 0.01);
            EXPECT_NEAR(got[i].width, expected[i].width, 0.01);
        }
        // The text rectangle within the bounds must also match, which covers vertical placement.
        EXPECT_EQ(measured->textRectForBounds(measured->bounds()),
                  fresh->textRectForBounds(fresh->bounds()));
    }
}

// Each break mode at half the natural width cuts the text; the cases say whether an ellipsis
// appears and which ends of the text survive.
TEST(Label, TruncationModesPlaceTheEllipsis) {
    const QString text = QStringLiteral("alpha beta gamma delta epsilon zeta eta theta");
    // Half of the text's advance, so no mode can fit it all on one line.
    const qreal width = testMetrics().horizontalAdvance(text) / 2;
    struct Case {
        LineBreakMode mode;
        bool ellipsis;
        bool keepsStart;
        bool keepsEnd;
    };
    // Tail keeps the start, head keeps the end, middle keeps both with the ellipsis between; Clip
    // and WordWrap cut without an ellipsis and keep only the start.
    const Case cases[] = {
        {LineBreakMode::TruncatingTail, true, true, false},
        {LineBreakMode::TruncatingHead, true, false, true},
        {LineBreakMode::TruncatingMiddle, true, true, true},
        {LineBreakMode::Clip, false, true, false},
        {LineBreakMode::WordWrap, false, true, false},
    };
    for (const Case& c : cases) {
        // The mode is traced as its integer value, the enum having no printer here.
        SCOPED_TRACE(static_cast<int>(c.mode));
        const auto label = labelWith(text, {0, 0, width, 40});
        label->setLineBreakMode(c.mode);
        const QString s = shown(*label);
        // Every mode reports truncation, including Clip and WordWrap, which add no ellipsis.
        EXPECT_TRUE(label->isTruncated());
        EXPECT_EQ(s.contains(kEllipsis), c.ellipsis) << s.toStdString();
        EXPECT_EQ(s.startsWith(QStringLiteral("alpha")), c.keepsStart) << s.toStdString();
        EXPECT_EQ(s.endsWith(QStringLiteral("theta")), c.keepsEnd) << s.toStdString();
        ASSERT_EQ(label->textLayout().lines().size(), 1u);
        // Exactly one line, never wider than the bounds.
        EXPECT_LE(label->textLayout().lines().front().width, width + 0.01);
    }
}

// Bounds narrower than the ellipsis (none at all, as before a first layout) show the ellipsis
// alone, in every truncating mode; a single character is shown whole.
TEST(Label, BoundsNarrowerThanTheEllipsisShowItAlone) {
    // Advance of the ellipsis alone; half of it is the narrowest non-empty frame below.
    const qreal ellipsis = testMetrics().horizontalAdvance(kEllipsis);
    struct Case {
        const char* name;
        QString text;
        QRectF frame;
        QString shows;
    };
    const QString words = QStringLiteral("alpha beta gamma");
    // Zero bounds and half an ellipsis both show only the ellipsis; a one-character text in zero
    // bounds shows that character rather than an ellipsis.
    const std::vector<Case> cases = {
        {"no bounds", words, QRectF(), QString(kEllipsis)},
        {"half an ellipsis wide", words, QRectF(0, 0, ellipsis / 2, 40), QString(kEllipsis)},
        {"one character, no bounds", QStringLiteral("x"), QRectF(), QStringLiteral("x")},
    };
    for (const Case& c : cases) {
        for (const LineBreakMode mode :
             {LineBreakMode::TruncatingTail, LineBreakMode::TruncatingHead,
              LineBreakMode::TruncatingMiddle}) {
            // Both the case and the mode go into the trace, since the inner loop repeats each case
            // three times.
            SCOPED_TRACE(testing::Message() << c.name << ", mode " << static_cast<int>(mode));
            const auto label = labelWith(c.text, c.frame);
            label->setLineBreakMode(mode);
            EXPECT_EQ(shown(*label), c.shows);
            // Even with no room the label lays out one line rather than none.
            EXPECT_EQ(label->textLayout().lineCount(), 1);
        }
    }
}

// A line cut at its tail keeps what the font's own elision keeps, at every width from none to
// the whole text's, whether the label was sized to fit first (cut from that measuring) or not,
// less a character where the one kept last, no longer kerned with its neighbour, leaves the
// ellipsis no room; a text in two looks is cut alike, and drawn as a label made at that width.
TEST(Label, ATailCutKeepsWhatTheFontsElisionKeepsAtEveryWidth) {
    // A mixed text of capitals, punctuation and lower case whose tail cuts land on many different
    // characters as the width grows.
    const QString text = QStringLiteral("Weekly sync: AVA, fjord & quay tallies (v2)");
    const QFontMetricsF metrics = testMetrics();
    const qreal natural = metrics.horizontalAdvance(text);
    // Steps of 0.75 points from zero to two points past the natural width, so the last steps show
    // the text whole.
    for (qreal width = 0; width < natural + 2; width += 0.75) {
        SCOPED_TRACE(width);
        // Qt's own right elision in the same font is the reference for what a tail cut keeps.
        QString expected = metrics.elidedText(text, Qt::ElideRight, width);
        // Where the reference with its ellipsis is wider than the width, the character before the
        // ellipsis is dropped until it fits or only the ellipsis is left; for example a too-wide
        // "Weekly s…" becomes "Weekly …".
        while (expected.size() > 1 && expected.endsWith(kEllipsis) &&
               metrics.horizontalAdvance(expected) > width) {
            expected.remove(expected.size() - 2, 1);
        }
        // Where the reference yields nothing, the label is expected to show the ellipsis alone, as
        // in the test above.
        if (expected.isEmpty()) {
            expected = QString(kEllipsis);
        }
        const auto fresh = labelWith(text, {0, 0, width, 30});
        EXPECT_EQ(shown(*fresh), expected);
        // The label is truncated exactly when what it shows differs from the whole text.
        EXPECT_EQ(fresh->isTruncated(), expected != text);
        // Sized to its natural width first, then narrowed, so the cut comes from a label that has
        // already measured.
        const auto measured = labelWith(text);
        measured->sizeToFit();
        measured->setFrame({0, 0, width, 30});
        EXPECT_EQ(shown(*measured), expected);
        EXPECT_EQ(measured->isTruncated(), expected != text);
    }
    // Two looks: the ellipsis takes the look of the last character kept.
    AttributedString styled(text, {{TextAttribute::Font, QVariant::fromValue(testFont())}});
    const FontDescription bold = testFont().bold();
    styled.addAttribute(TextAttribute::Font, QVariant::fromValue(bold), 0, 12);
    // A fifth, a half and one point under the natural width all force a cut.
    for (const qreal width : {natural / 5, natural / 2, natural - 1}) {
        SCOPED_TRACE(width);
        const auto measured = View::make<Label>();
        measured->setAttributedText(styled);
        measured->sizeToFit();
        measured->setFrame({0, 0, width, 30});
        const auto fresh = View::make<Label>(QRectF(0, 0, width, 30));
        fresh->setAttributedText(styled);
        EXPECT_TRUE(fresh->isTruncated());
        EXPECT_EQ(shown(*measured), shown(*fresh));
        // The used width, ellipsis included, must stay within the bounds.
        EXPECT_LE(fresh->textLayout().usedSize().width(), width + 0.01);
        // Drawings must match pixel for pixel, which covers the ellipsis taking the look of the
        // last kept character.
        EXPECT_EQ(drawn(*measured), drawn(*fresh));
    }
}

TEST(Label, CharacterWrapFillsEachLineWhereWordWrapBreaksBetweenWords) {
    const QString text = QStringLiteral("aaaa bbbbbb");
    // Room for "aaaa bbbb" but not for the whole second word after the first.
    const qreal width = testMetrics().horizontalAdvance(QStringLiteral("aaaa bbbb")) + 1;
    const auto label = labelWith(text, {0, 0, width, 200});
    label->setNumberOfLines(0);
    label->setLineBreakMode(LineBreakMode::WordWrap);
    // Word wrap moves all of "bbbbbb" to the second line, which starts at index 5, after "aaaa ".
    ASSERT_EQ(label->textLayout().lines().size(), 2u);
    EXPECT_EQ(label->textLayout().lines()[1].location, 5);
    label->setLineBreakMode(LineBreakMode::CharWrap);
    ASSERT_EQ(label->textLayout().lines().size(), 2u);
    // Character wrap fills the first line through four b's, so the second line starts at index 9
    // with the two left.
    EXPECT_EQ(label->textLayout().lines()[1].location, 9);
    EXPECT_FALSE(label->isTruncated());
}

TEST(Label, TruncatesOnlyTheLastOfSeveralLines) {
    const QString text = QStringLiteral("first line\nsecond line\nthird line");
    const auto label = labelWith(text, {0, 0, 300, 200});
    // Two of three paragraphs fit; head truncation still cuts only the last shown line.
    label->setNumberOfLines(2);
    label->setLineBreakMode(LineBreakMode::TruncatingHead);
    EXPECT_TRUE(label->isTruncated());
    // The second paragraph fits its width; the ellipsis says that a third one was cut.
    EXPECT_EQ(shown(*label), QStringLiteral("first line\nsecond line") + kEllipsis);

    // With no line limit all three paragraphs show and nothing is truncated.
    label->setNumberOfLines(0);
    EXPECT_FALSE(label->isTruncated());
    EXPECT_EQ(shown(*label), text);
}

TEST(Label, TextIsCentredVerticallyAndBoundsLowerThanALineStillShowIt) {
    // 100 points is taller than a line; 6 points is lower than one.
    for (const qreal height : {100.0, 6.0}) {
        SCOPED_TRACE(height);
        const auto label = labelWith(QStringLiteral("Middle words"), {0, 0, 200, height});
        label->setNumberOfLines(0);
        // With a line limit of zero the text still fits on one line at 200 points wide.
        const QRectF rect = label->textRectForBounds(label->bounds());
        ASSERT_EQ(label->textLayout().lines().size(), 1u);
        // The text rectangle is centred in the bounds, overflowing both edges equally when the
        // bounds are lower than the line.
        EXPECT_NEAR(rect.center().y(), height / 2, 0.01);
        // The rectangle stays one line high, however low the bounds.
        EXPECT_NEAR(rect.height(), lineHeight(*label), 1);
        EXPECT_FALSE(label->isTruncated());
    }
}

TEST(Label, StateColoursReplaceTheTextColour) {
    const QColor red(Qt::red);
    const QColor blue(Qt::blue);
    struct Case {
        const char* name;
        bool enabled;
        bool highlighted;
        QColor highlightColour;
        bool expectOwn;
        QColor expected;  // when not the label's own red
    };
    // A highlight colour replaces the own red only while highlighted, and an invalid QColor leaves
    // the red. Disabled uses grey 0x999999 whatever the highlight state.
    const Case cases[] = {
        {"normal", true, false, blue, true, {}},
        {"highlighted", true, true, blue, false, blue},
        {"highlighted without a colour", true, true, QColor(), true, {}},
        {"disabled", false, false, blue, false, QColor(0x99, 0x99, 0x99)},
        {"disabled wins over highlighted", false, true, blue, false, QColor(0x99, 0x99, 0x99)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto label = labelWith(QStringLiteral("Coloured"), {0, 0, 200, 30});
        label->setTextColor(red);
        label->setHighlightedTextColor(c.highlightColour);
        label->setEnabled(c.enabled);
        label->setHighlighted(c.highlighted);
        // The colour is read from the first laid-out run, not from pixels, so it is exact.
        const QColor drawn = label->textLayout().text().runs().front().look.foreground;
        EXPECT_EQ(drawn, c.expectOwn ? red : c.expected);
    }
}

TEST(Label, AttributedTextKeepsItsOwnAttributesAndTakesTheLabelsElsewhere) {
    AttributedString text(QStringLiteral("plain bold"));
    FontDescription bold = testFont().bold();
    bold.pointSize = 30;
    // Characters 6 to 9 are "bold": they get a 30-point bold font and green, and "plain " has no
    // attributes of its own.
    text.addAttribute(TextAttribute::Font, QVariant::fromValue(bold), 6, 4);
    text.addAttribute(TextAttribute::ForegroundColor, QVariant::fromValue(colorValue(Qt::green)), 6,
                      4);
    const auto label = View::make<Label>(QRectF(0, 0, 300, 60));
    label->setFont(testFont());
    label->setTextColor(Qt::red);
    label->setAttributedText(text);

    // Two runs: the unattributed part takes the label's font and red, the attributed part keeps
    // its own.
    const auto& runs = label->textLayout().text().runs();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].look.foreground, QColor(Qt::red));
    // Fonts are compared by pixel size, which differs between the 15- and 30-point descriptions.
    EXPECT_EQ(runs[0].look.font.pixelSize(), resolveFont(testFont()).pixelSize());
    EXPECT_EQ(runs[1].look.foreground, QColor(Qt::green));
    EXPECT_EQ(runs[1].look.font.pixelSize(), resolveFont(bold).pixelSize());

    // Setting the font afterwards applies it to the whole text.
    label->setFont(testFont());
    // A later setFont overrides even the run that had its own font, while the string stays the
    // same.
    EXPECT_EQ(label->textLayout().text().runs().back().look.font.pixelSize(),
              resolveFont(testFont()).pixelSize());
    EXPECT_EQ(label->text(), QStringLiteral("plain bold"));
}

TEST(Label, DrawsItsTextIntoTheBounds) {
    const auto label = labelWith(QStringLiteral("MMMM"), {0, 0, 100, 40});
    label->setTextColor(Qt::black);
    label->setBackgroundColor(Qt::white);
    // Scale 1, so the image is 100 by 40 pixels.
    const QImage image = label->snapshot(1);
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Counts pixels darker than middle grey; the white ground contributes none.
            dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
    }
    // More than 20 such pixels show glyphs were drawn.
    EXPECT_GT(dark, 20);
    // A label does not take user interaction by default.
    EXPECT_FALSE(label->isUserInteractionEnabled());
}

// A label takes back what it made before a change only when the change leaves the text drawn
// alike: after each change it draws and measures as a label given the changed text fresh.
TEST(Label, AfterAChangeDrawsAsAFreshLabelWithTheChangedText) {
    const QString name = QStringLiteral("Margaret Stone");
    // The name with a yellow background over [from, from + length).
    const auto highlighted = [&](qsizetype from, qsizetype length) {
        AttributedString text(name);
        text.addAttribute(TextAttribute::BackgroundColor,
                          QVariant::fromValue(colorValue(Qt::yellow)), from, length);
        return text;
    };
    AttributedString coloured(name);
    coloured.addAttribute(TextAttribute::ForegroundColor, QVariant::fromValue(colorValue(Qt::red)),
                          0, 4);
    FontDescription larger = testFont();
    larger.pointSize = kFontSize * 2;
    struct Case {
        const char* name;
        std::function<void(Label&)> change;
    };
    // Each case changes one thing about a label that has been measured and drawn: the highlight, a
    // colour, the text, the font, the enabled state, the line limit, the break mode or the
    // alignment.
    const std::vector<Case> cases = {
        {"another highlight", [&](Label& l) { l.setAttributedText(highlighted(0, 4)); }},
        {"a colour", [&](Label& l) { l.setAttributedText(coloured); }},
        {"another text", [](Label& l) { l.setText(QStringLiteral("Mark Stone")); }},
        {"a font", [&](Label& l) { l.setFont(larger); }},
        {"disabled", [](Label& l) { l.setEnabled(false); }},
        {"two lines", [](Label& l) { l.setNumberOfLines(2); }},
        {"cut at the head", [](Label& l) { l.setLineBreakMode(LineBreakMode::TruncatingHead); }},
        {"centred", [](Label& l) { l.setTextAlignment(TextAlignment::Center); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto label = View::make<Label>(QRectF(0, 0, 120, 30));
        label->setFont(testFont());
        // Starts with "Sto" marked, at index 5 for 3 characters.
        label->setAttributedText(highlighted(5, 3));
        // Measured before the change, so anything kept from measuring exists when the change
        // comes.
        label->sizeThatFits({});
        // Drawn twice: the second drawing may be kept and copied afterwards.
        drawn(*label);
        drawn(*label);
        c.change(*label);
        const QSizeF fitted = label->sizeThatFits({});

        // The fresh label gets the same start and the same change but is never measured or drawn
        // before it.
        const auto fresh = View::make<Label>(QRectF(0, 0, 120, 30));
        fresh->setFont(testFont());
        fresh->setAttributedText(highlighted(5, 3));
        c.change(*fresh);
        // The changed label's size to fit must be the fresh label's, not the size it kept from
        // before.
        EXPECT_EQ(fitted, fresh->sizeThatFits({}));
        EXPECT_EQ(shown(*label), shown(*fresh));
        EXPECT_EQ(label->isTruncated(), fresh->isTruncated());
        EXPECT_EQ(drawn(*label), drawn(*fresh));
        // A second drawing after the change checks whatever the label kept from the first one.
        EXPECT_EQ(drawn(*label), drawn(*fresh)) << "drawn again, from what was kept";
    }
}

// A label keeping several texts laid out takes one back only for the text, look and lines it was
// made for: at each step it measures and draws as a label given that text and look fresh, and a
// text set again while kept is not shaped anew.
TEST(Label, KeptLayoutsComeBackOnlyForTheirOwnTextAndLook) {
    const QString name = QStringLiteral("Margaret Stone");
    // The first `length` characters marked, as a typed word marks a row's name.
    const auto marked = [&](qsizetype length) {
        AttributedString text(name);
        text.addAttribute(TextAttribute::BackgroundColor,
                          QVariant::fromValue(colorValue(Qt::yellow)), 0, length);
        return text;
    };
    FontDescription larger = testFont();
    larger.pointSize = kFontSize * 2;
    struct Step {
        std::function<void(Label&)> change;
        // The earlier step whose layout this one takes back; -1 for a new one.
        int takesBack = -1;
    };
    // Each step copies its text into the lambda, so replaying a step sets an equal
    // AttributedString again.
    const auto mark = [&](qsizetype length, int takesBack = -1) {
        return Step{[text = marked(length)](Label& l) { l.setAttributedText(text); }, takesBack};
    };
    struct Case {
        const char* name;
        int kept;
        std::vector<Step> steps;
    };
    // With eight kept, marking back to two and then one characters takes back the layouts made at
    // steps 1 and 0. A font, enabled or line-limit change in between must not let mark(1) reuse a
    // layout made under the old look. With only two kept, the earliest text has been dropped by
    // the time it returns.
    const std::vector<Case> cases = {
        {"a word typed and taken back", 8, {mark(1), mark(2), mark(3), mark(2, 1), mark(1, 0)}},
        {"a larger font in between",
         8,
         {mark(1), mark(2), {[&](Label& l) { l.setFont(larger); }}, mark(1)}},
        {"disabled in between",
         8,
         {mark(1), mark(2), {[](Label& l) { l.setEnabled(false); }}, mark(1)}},
        {"two lines in between",
         8,
         {mark(1), mark(2), {[](Label& l) { l.setNumberOfLines(2); }}, mark(1)}},
        {"more texts than are kept", 2, {mark(1), mark(2), mark(3), mark(1)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto label = View::make<Label>(QRectF(0, 0, 160, 30));
        label->setFont(testFont());
        // How many layouts the label keeps for reuse; each case sets its own count.
        label->setKeptLayouts(c.kept);
        std::vector<const TextFrame*> frames;
        for (std::size_t step = 0; step < c.steps.size(); ++step) {
            SCOPED_TRACE(step);
            c.steps[step].change(*label);
            const QSizeF fitted = label->sizeThatFits({});
            // Drawn twice: a drawing may be kept and copied from the second on.
            const QImage first = drawn(*label);
            const QImage second = drawn(*label);
            // The layout's address: the same address at a later step means that layout object was
            // taken back.
            frames.push_back(&label->textLayout());
            if (c.steps[step].takesBack >= 0) {
                // A step that names an earlier one must be given that very layout object.
                EXPECT_EQ(frames.back(), frames[static_cast<std::size_t>(c.steps[step].takesBack)]);
            }

            // Every change so far, with nothing measured in between: nothing to take back.
            const auto fresh = View::make<Label>(QRectF(0, 0, 160, 30));
            fresh->setFont(testFont());
            for (std::size_t done = 0; done <= step; ++done) {
                c.steps[done].change(*fresh);
            }
            EXPECT_EQ(fitted, fresh->sizeThatFits({}));
            EXPECT_EQ(shown(*label), shown(*fresh));
            EXPECT_EQ(label->textLayout().lines().size(), fresh->textLayout().lines().size());
            const QImage expected = drawn(*fresh);
            // Both drawings made after the step, and a third one, must equal the fresh label's.
            EXPECT_EQ(first, expected);
            EXPECT_EQ(second, expected);
            EXPECT_EQ(drawn(*label), expected) << "drawn again, from what was kept";
        }
    }
}

// A run's background colour (a match in a picker's or a search's results) is filled behind just
// its characters, also in an elided text, where it ends with the characters kept.
TEST(Label, ABackgroundColourFillsBehindItsCharactersAlone) {
    constexpr qreal kScale = 2;
    const QColor mark(255, 220, 0);
    const QString name = QStringLiteral("Margaret Stone");
    struct Case {
        const char* name;
        QString text;
        qsizetype location;
        qsizetype length;
        QColor colour;
        qreal width;
        // Where the filled band starts and ends, by the font's own advances.
        QString before;
        QString through;
    };
    const QString longText = name + QStringLiteral(" and everyone else on the list of the day");
    // At the start the band covers "Mar"; in the middle it runs from the advance of "Margaret " to
    // that of the whole name; a transparent colour fills nothing; in the elided case the band
    // starts at index 9 and the width holds only up to "every", so the band must end where the
    // kept characters end.
    const Case cases[] = {
        {"at the start", name, 0, 3, mark, 300, {}, QStringLiteral("Mar")},
        {"in the middle", name, 9, 5, mark, 300, QStringLiteral("Margaret "), name},
        {"clear", name, 0, 3, QColor(Qt::transparent), 300, {}, {}},
        {"elided past the end of what is kept",
         longText,
         9,
         longText.size() - 9,
         mark,
         testMetrics().horizontalAdvance(name + QStringLiteral(" and every")),
         QStringLiteral("Margaret "),
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AttributedString text(c.text);
        text.addAttribute(TextAttribute::BackgroundColor, QVariant::fromValue(colorValue(c.colour)),
                          c.location, c.length);
        const auto label = View::make<Label>(QRectF(0, 0, c.width, 30));
        label->setFont(testFont());
        // No glyphs over the band: only the fill shows.
        label->setTextColor(Qt::white);
        label->setBackgroundColor(Qt::white);
        label->setLineBreakMode(LineBreakMode::TruncatingTail);
        label->setAttributedText(text);
        // Converted to ARGB32 so pixel() returns plain colours that compare with QColor.
        const QImage image = label->snapshot(kScale).convertToFormat(QImage::Format_ARGB32);
        // Just under the line's top: inside the line's box, above the glyphs' ink.
        const TextLineInfo& line = label->textLayout().lines().front();
        // The line's top in label coordinates: the text rectangle's top plus the line's baseline,
        // minus its ascent.
        const qreal top =
            label->textRectForBounds(label->bounds()).top() + line.origin.y() - line.ascent;
        // One point below that top, in pixel rows at scale 2.
        const int y = static_cast<int>((top + 1) * kScale);
        const auto at = [&](qreal x) {
            // Samples the chosen row at a position given in points.
            return QColor(image.pixel(static_cast<int>(x * kScale), y));
        };
        const qreal start = testMetrics().horizontalAdvance(c.before);
        // The clear case: every fifth point across the row must be white.
        if (c.through.isEmpty() && c.colour.alpha() == 0) {
            for (qreal x = 1; x < c.width; x += 5) {
                EXPECT_EQ(at(x), QColor(Qt::white)) << x;
            }
            continue;
        }
        // Without an end text, the band is expected to run toward the right edge of the bounds.
        const qreal end =
            c.through.isEmpty() ? c.width : testMetrics().horizontalAdvance(c.through);
        // Two points inside the start is yellow; two points before it is white, where there is
        // room.
        EXPECT_EQ(at(start + 2), mark);
        if (start > 2) {
            EXPECT_EQ(at(start - 2), QColor(Qt::white));
        }
        if (!c.through.isEmpty()) {
            // Two points inside the end is yellow and two points past it white, when that still
            // lies within the bounds.
            EXPECT_EQ(at(end - 2), mark);
            if (end + 2 < c.width) {
                EXPECT_EQ(at(end + 2), QColor(Qt::white));
            }
        } else {
            // The ellipsis and what follows it are not the marked characters' room.
            EXPECT_EQ(at(c.width - 1), QColor(Qt::white));
        }
    }
}
