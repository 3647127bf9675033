// Rich text's speed: message XML parsed to attributed text and measured for a width, beside a
// plain XML read and a raw QTextLayout of the same text in the same run. The goal is printed after
// the runs, with the raw layouts of the text as shown beside it: its emoticons as emoji, and then
// also its breaks and each run in its font. A second goal: a very long message measured and drawn
// as a row shows it, beside a message as long as the row's height holds, and so a megabyte
// message of markers on one line; and a third, the long message from its XML on, parse included,
// as opening a conversation on it goes; and the long message with one right-to-left word near its
// end, beside the same without it, both ways; and so the long message with a name in an isolate
// before its first line, and with a right-to-left name in one at the start of every line.

#include "GuiBenchmarkMain.h"
#include "TimeFigures.h"
#include "ZelvoKit/markup/ZVEmoticonMap.h"
#include "platform/ui/text/AttributedText.h"
#include "platform/ui/text/TextFrame.h"
#include "platform/ui/view/View.h"
#include "toolkit/richtext/StartUp.h"
#include "toolkit/richtext/ZVMessageParser.h"
#include "toolkit/richtext/ZVRichText.h"
#include "toolkit/richtext/ZVRichTextLayout.h"
#include "toolkit/richtext/message/ZVRichMessageRepresentation.h"
#include "toolkit/style/ZVTextStyles.h"

#include <QtCore/QXmlStreamReader>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QTextCharFormat>
#include <QtGui/QTextLayout>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kMessages = 1000;
constexpr qreal kWidth = 300;
constexpr double kColdGoal = 3.0;
constexpr int kCodeLines = 30;
// A message of about a megabyte: this many lines, each with a bold word and a link.
constexpr int kLongMessageLines = 25000;
// The long message measured and drawn, beside one as long as the row shows, costs at most this.
constexpr double kLongGoal = 2.0;
// A message typed as one line of about a megabyte: this piece over and over, its markers encoded.
constexpr qsizetype kLongLineTyped = qsizetype(1) << 20;
const QString kTypedPiece = QStringLiteral("*bold* word https://a.example/x _it_ ");
// The part of a row's text on screen, drawn as a window shows it.
constexpr QSize kShownPixels(300, 800);

// Message XML with links, emoticons, a quote and, every tenth message, a long code block.
const std::vector<QString>& fixture() {
    static const std::vector<QString> messages = [] {
        std::vector<QString> made;
        QString code;
        for (int line = 0; line < kCodeLines; ++line) {
            code += QStringLiteral("for (int i = 0; i &lt; n; ++i) { total += value[i]; }\n");
        }
        for (int i = 0; i < kMessages; ++i) {
            QString xml = QStringLiteral(
                              "<msg>Message %1: the <b>build</b> on the branch is green again, "
                              "see <a href=\"https://ci.example.test/run/%1\">the run</a> "
                              "<emo kind=\"esmile\">:)</emo> and <i>the notes</i>.<br/>"
                              "<q>Earlier: is the release still on for Friday?</q>")
                              .arg(i);
            if (i % 10 == 0) {
                xml += QStringLiteral("<pre>") + code + QStringLiteral("</pre>");
            }
            xml += QStringLiteral("</msg>");
            made.push_back(xml);
        }
        return made;
    }();
    return messages;
}

// The text laid out at the width with the library alone, in `font` but where `formats` give
// others; its height.
qreal rawLayoutHeight(const QString& text, const QFont& font,
                      const QList<QTextLayout::FormatRange>& formats = {}) {
    QTextLayout layout(text, font);
    layout.setFormats(formats);
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(kWidth);
        line.setPosition(QPointF(0, height));
        height += line.height();
    }
    layout.endLayout();
    return height;
}

platform::AttributedString parsed(const QString& xml) {
    ZVMessageParser parser;
    parser.allowFormatting = true;
    parser.defaultAttributes = ZVTextStyles::attributesForStyle(0);
    parser.parseMessage(xml);
    return parser.attributedText();
}

void ParseAndMeasure(benchmark::State& state) {
    for (auto _ : state) {
        qreal total = 0;
        for (const QString& xml : fixture()) {
            total += ZVRichTextLayout::heightForText(parsed(xml), kWidth);
        }
        benchmark::DoNotOptimize(total);
    }
}

// The XML of a message of `lines` lines like those a long log or listing pasted into a message
// has: words, a bold one and a link on each; with `rightToLeftAt`, a right-to-left word (a name)
// on that line.
QString longMessage(int lines, int rightToLeftAt = -1) {
    QString xml = QStringLiteral("<msg>");
    for (int i = 0; i < lines; ++i) {
        xml += QStringLiteral(
                   "Entry %1 of the list: <b>done</b> see "
                   "<a href=\"https://ci.example.test/%1\">ci.example.test/%1</a><br/>")
                   .arg(i);
        if (i == rightToLeftAt) {
            xml.insert(xml.size() - 5, QStringLiteral(" \u05D3\u05E0\u05D4"));
        }
    }
    return xml + QStringLiteral("</msg>");
}

// The long message with a right-to-left word three lines from its end.
QString longMessageWithRightToLeftWord() {
    return longMessage(kLongMessageLines, kLongMessageLines - 3);
}

// The long message with a name in an isolate before its first line, as a chat log exported or
// pasted from another app gives it: no right-to-left letter anywhere.
QString longMessageWithIsolatedName() {
    return longMessage(kLongMessageLines).insert(5, QStringLiteral("\u2068Ann\u2069: "));
}

// The long message with a right-to-left name in an isolate at the start of every line.
QString longMessageWithIsolatedNames() {
    return longMessage(kLongMessageLines)
        .replace(QStringLiteral("Entry "),
                 QStringLiteral("\u2067\u05D3\u05E0\u05D4\u2069: Entry "));
}

// The long message's text, and as much of it as an expanded row shows: its first lines, as many
// as fill the row's height.
struct LongTexts {
    platform::AttributedString whole;
    platform::AttributedString shown;
};

// The long message's XML, and that of as much of it as an expanded row shows.
struct LongXml {
    QString whole;
    QString shown;
};

const LongXml& longXml() {
    static const LongXml xml = [] {
        LongXml made;
        made.whole = longMessage(kLongMessageLines);
        const platform::AttributedString whole = parsed(made.whole);
        const platform::TextFrame frame(
            platform::resolveAttributedText(whole),
            QSizeF(kWidth, ZVRichMessageRepresentation::kExpandedHeightLimit));
        const int shownLines =
            static_cast<int>(whole.string().left(frame.fittedLength()).count(QChar(0x2028)));
        made.shown = longMessage(shownLines + 1);
        return made;
    }();
    return xml;
}

const LongTexts& longTexts() {
    static const LongTexts texts = [] {
        LongTexts made;
        made.whole = parsed(longMessage(kLongMessageLines));
        const platform::TextFrame frame(
            platform::resolveAttributedText(made.whole),
            QSizeF(kWidth, ZVRichMessageRepresentation::kExpandedHeightLimit));
        const int shownLines =
            static_cast<int>(made.whole.string().left(frame.fittedLength()).count(QChar(0x2028)));
        made.shown = parsed(longMessage(shownLines + 1));
        return made;
    }();
    return texts;
}

// The XML of the one-line message of markers, `pieces` pieces long, as the markup encoder gives
// it.
QString markerLine(qsizetype pieces) {
    return QStringLiteral("<msg>%1</msg>")
        .arg(QStringLiteral("<b zvp=\"*\" zvs=\"*\">bold</b> word "
                            "<a href=\"https://a.example/x\">https://a.example/x</a> "
                            "<i zvp=\"_\" zvs=\"_\">it</i> ")
                 .repeated(pieces));
}

// The one-line message, and as much of it as an expanded row shows: the pieces that fill the
// row's height, and one more.
const LongTexts& longLine() {
    static const LongTexts texts = [] {
        LongTexts made;
        const qsizetype pieces = kLongLineTyped / kTypedPiece.size();
        made.whole = parsed(markerLine(pieces));
        const platform::TextFrame frame(
            platform::resolveAttributedText(made.whole),
            QSizeF(kWidth, ZVRichMessageRepresentation::kExpandedHeightLimit));
        const qsizetype pieceLength = made.whole.length() / pieces;
        made.shown = parsed(markerLine(frame.fittedLength() / pieceLength + 2));
        return made;
    }();
    return texts;
}

// A row's text measured at the height it may take, then laid out and drawn in a view of the
// height measured, as a conversation opened on it does.
void measureAndDraw(benchmark::State& state, const platform::AttributedString& text) {
    QImage image(kShownPixels, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        ZVRichTextLayout::dropKeptFrames();
        const qreal height = ZVRichTextLayout::heightForText(
            text, QSizeF(kWidth, ZVRichMessageRepresentation::kExpandedHeightLimit));
        const auto view = platform::View::make<ZVRichText>();
        view->setFrame(QRectF(0, 0, kWidth, height));
        view->setAttributedText(text);
        QPainter painter(&image);
        view->drawRect(painter, QRectF(QPointF(0, 0), kShownPixels));
        benchmark::DoNotOptimize(height);
    }
}

void LongMessageMeasureAndDraw(benchmark::State& state) {
    measureAndDraw(state, longTexts().whole);
}

void RightToLeftWordLongMessageMeasureAndDraw(benchmark::State& state) {
    static const platform::AttributedString text = parsed(longMessageWithRightToLeftWord());
    measureAndDraw(state, text);
}

void IsolatedNameLongMessageMeasureAndDraw(benchmark::State& state) {
    static const platform::AttributedString text = parsed(longMessageWithIsolatedName());
    measureAndDraw(state, text);
}

void IsolatedNamesLongMessageMeasureAndDraw(benchmark::State& state) {
    static const platform::AttributedString text = parsed(longMessageWithIsolatedNames());
    measureAndDraw(state, text);
}

void ShownPartMeasureAndDraw(benchmark::State& state) {
    measureAndDraw(state, longTexts().shown);
}

// A conversation opened on the message: its XML parsed as the display model parses it (a start
// of it where it is long), the text measured at the height a row may take, handed to a row's view
// (shared, as the row holds it), drawn, and handed again as a reload of the list does.
void openAndDraw(benchmark::State& state, const QString& xml) {
    QImage image(kShownPixels, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        ZVRichTextLayout::dropKeptFrames();
        ZVMessageParser parser;
        parser.allowFormatting = true;
        parser.defaultAttributes = ZVTextStyles::attributesForStyle(0);
        // A start of the text, longer while its lines run on to its end, as the model reads it.
        std::shared_ptr<const platform::AttributedString> text;
        qreal height = 0;
        for (qsizetype shown = ZVRichMessageRepresentation::kFirstShownLength;;
             shown *= ZVRichMessageRepresentation::kShownLengthGrowth) {
            parser.shownLength = shown;
            parser.parseMessage(xml);
            text = std::make_shared<const platform::AttributedString>(parser.takeAttributedText());
            bool reachesEnd = false;
            height = ZVRichTextLayout::heightForText(
                *text, QSizeF(kWidth, ZVRichMessageRepresentation::kExpandedHeightLimit), nullptr,
                &reachesEnd);
            if (!reachesEnd || !parser.textGoesOn()) {
                break;
            }
        }
        const auto view = platform::View::make<ZVRichText>();
        view->setFrame(QRectF(0, 0, kWidth, height));
        view->setSharedAttributedText(text);
        QPainter painter(&image);
        view->drawRect(painter, QRectF(QPointF(0, 0), kShownPixels));
        view->setSharedAttributedText(text);
        benchmark::DoNotOptimize(height);
    }
}

void LongMessageOpen(benchmark::State& state) {
    openAndDraw(state, longXml().whole);
}

void RightToLeftWordLongMessageOpen(benchmark::State& state) {
    static const QString xml = longMessageWithRightToLeftWord();
    openAndDraw(state, xml);
}

void IsolatedNameLongMessageOpen(benchmark::State& state) {
    static const QString xml = longMessageWithIsolatedName();
    openAndDraw(state, xml);
}

void IsolatedNamesLongMessageOpen(benchmark::State& state) {
    static const QString xml = longMessageWithIsolatedNames();
    openAndDraw(state, xml);
}

void ShownPartOpen(benchmark::State& state) {
    openAndDraw(state, longXml().shown);
}

void LongLineMeasureAndDraw(benchmark::State& state) {
    measureAndDraw(state, longLine().whole);
}

void LongLineShownPartMeasureAndDraw(benchmark::State& state) {
    measureAndDraw(state, longLine().shown);
}

// The measuring alone, of texts parsed before the runs: what the text frame's layout of the styled
// text costs, which the parsing cannot take away.
void MeasureParsed(benchmark::State& state) {
    std::vector<platform::AttributedString> texts;
    for (const QString& xml : fixture()) {
        texts.push_back(parsed(xml));
    }
    for (auto _ : state) {
        qreal total = 0;
        for (const platform::AttributedString& text : texts) {
            total += ZVRichTextLayout::heightForText(text, kWidth);
        }
        benchmark::DoNotOptimize(total);
    }
}

// Each fixture text read by `read` from its XML, then laid out raw, on every run.
template <class Read>
void rawReadAndLayOut(benchmark::State& state, const Read& read) {
    const QFont font = ZVTextStyles::qfontForStyle(0);
    for (auto _ : state) {
        qreal total = 0;
        for (const QString& xml : fixture()) {
            QXmlStreamReader reader(xml);
            total += rawLayoutHeight(read(reader), font);
        }
        benchmark::DoNotOptimize(total);
    }
}

void RawReadAndLayout(benchmark::State& state) {
    rawReadAndLayOut(state, [](QXmlStreamReader& reader) {
        QString text;
        while (!reader.atEnd()) {
            if (reader.readNext() == QXmlStreamReader::Characters) {
                text += reader.text();
            }
        }
        return text;
    });
}

// The raw read and layout of the text the display shows: each emoticon as its emoji, as the parser
// gives it. The library loads a colour emoji's glyph image again for every new layout to find its
// advance, which alone costs about as much as the rest of a message's layout; the text frame
// measures each emoji once.
void RawReadAndLayoutWithEmoji(benchmark::State& state) {
    rawReadAndLayOut(state, [](QXmlStreamReader& reader) {
        QString text;
        int skipped = 0;
        while (!reader.atEnd()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (token == QXmlStreamReader::StartElement && reader.name() == u"emo") {
                text += ZVEmoticonMap::EmojiForEmoticon(
                    reader.attributes().value(QStringLiteral("kind")).toString());
                ++skipped;
            } else if (token == QXmlStreamReader::EndElement && reader.name() == u"emo") {
                --skipped;
            } else if (token == QXmlStreamReader::Characters && skipped == 0) {
                text += reader.text();
            }
        }
        return text;
    });
}

// A paragraph of the text as shown: its characters and the fonts of their runs.
struct ShownParagraph {
    QString text;
    QList<QTextLayout::FormatRange> fonts;
};

// Each fixture text as the display shows it (emoji, a quote's toggle, line breaks), split into
// paragraphs at its breaks, with the fonts of its runs that differ from the text style's (bold,
// italic, code): taken from the parser once.
const std::vector<std::vector<ShownParagraph>>& shownTexts() {
    static const std::vector<std::vector<ShownParagraph>> shown = [] {
        std::vector<std::vector<ShownParagraph>> made;
        const QFont font = ZVTextStyles::qfontForStyle(0);
        for (const QString& xml : fixture()) {
            const platform::StyledText styled = platform::resolveAttributedText(parsed(xml));
            const QString& string = styled.string();
            auto& paragraphs = made.emplace_back();
            for (qsizetype start = 0; start <= string.size();) {
                qsizetype end = string.indexOf(QLatin1Char('\n'), start);
                if (end < 0) {
                    end = string.size();
                }
                ShownParagraph& paragraph = paragraphs.emplace_back();
                paragraph.text = string.mid(start, end - start);
                for (const platform::TextLookRun& run : styled.runs()) {
                    const qsizetype from = std::max<qsizetype>(run.location, start);
                    const qsizetype to = std::min<qsizetype>(run.location + run.length, end);
                    // Runs in the layout's own font need no format.
                    if (from < to && run.look.font != font) {
                        QTextCharFormat format;
                        format.setFont(run.look.font);
                        paragraph.fonts.append({int(from - start), int(to - from), format});
                    }
                }
                start = end + 1;
            }
        }
        return made;
    }();
    return shown;
}

// The display's text laid out by the library alone: each XML read raw as RawReadAndLayout reads
// it, and the text it shows laid out raw in its paragraphs, each run in its font.
void RawReadAndLayoutAsShown(benchmark::State& state) {
    const auto& shown = shownTexts();
    const QFont font = ZVTextStyles::qfontForStyle(0);
    for (auto _ : state) {
        qreal total = 0;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            QXmlStreamReader reader(fixture()[i]);
            qsizetype read = 0;
            while (!reader.atEnd()) {
                if (reader.readNext() == QXmlStreamReader::Characters) {
                    read += reader.text().size();
                }
            }
            benchmark::DoNotOptimize(read);
            for (const ShownParagraph& paragraph : shown[i]) {
                total += rawLayoutHeight(paragraph.text, font, paragraph.fonts);
            }
        }
        benchmark::DoNotOptimize(total);
    }
}

// The parse alone beside the raw read of the same XML: what turning markup into attributed text
// costs over reading it, apart from any layout.
void ParseAlone(benchmark::State& state) {
    for (auto _ : state) {
        qsizetype total = 0;
        for (const QString& xml : fixture()) {
            total += parsed(xml).length();
        }
        benchmark::DoNotOptimize(total);
    }
}

void RawRead(benchmark::State& state) {
    for (auto _ : state) {
        qsizetype total = 0;
        for (const QString& xml : fixture()) {
            QXmlStreamReader reader(xml);
            QString text;
            while (!reader.atEnd()) {
                if (reader.readNext() == QXmlStreamReader::Characters) {
                    text += reader.text();
                }
            }
            total += text.size();
        }
        benchmark::DoNotOptimize(total);
    }
}

BENCHMARK(ParseAndMeasure)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(RawReadAndLayout)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(RawReadAndLayoutWithEmoji)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(MeasureParsed)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(RawReadAndLayoutAsShown)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ParseAlone)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(RawRead)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(LongMessageMeasureAndDraw)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ShownPartMeasureAndDraw)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(LongMessageOpen)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(RightToLeftWordLongMessageMeasureAndDraw)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(RightToLeftWordLongMessageOpen)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(IsolatedNameLongMessageMeasureAndDraw)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(IsolatedNameLongMessageOpen)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(IsolatedNamesLongMessageMeasureAndDraw)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(IsolatedNamesLongMessageOpen)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ShownPartOpen)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(LongLineMeasureAndDraw)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(LongLineShownPartMeasureAndDraw)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    return runGuiBenchmarks(
        argc, argv, &ZVStartUpToolkitRichText, [](const RatioReporter& reporter) {
            reporter.printRatio("ParseAndMeasure", "RawReadAndLayout", kColdGoal);
            reporter.printRatio("LongMessageMeasureAndDraw", "ShownPartMeasureAndDraw", kLongGoal);
            reporter.printRatio("LongMessageOpen", "ShownPartOpen", kLongGoal);
            // One right-to-left word anywhere still leaves the rest of the message unread.
            reporter.printRatio("RightToLeftWordLongMessageMeasureAndDraw",
                                "LongMessageMeasureAndDraw", kLongGoal);
            reporter.printRatio("RightToLeftWordLongMessageOpen", "LongMessageOpen", kLongGoal);
            // Nor do names in isolates, one before the first line or one on every line: opened,
            // parse and all.
            reporter.printRatio("IsolatedNameLongMessageOpen", "LongMessageOpen", kLongGoal);
            reporter.printRatio("IsolatedNamesLongMessageOpen", "LongMessageOpen", kLongGoal);
            reporter.printRatio("LongLineMeasureAndDraw", "LongLineShownPartMeasureAndDraw",
                                kLongGoal);
            // No goal: the library alone laying out the text as shown, emoji and all, and where
            // the text frame stands beside it.
            const auto print = [&reporter](const char* line, const char* name, const char* base) {
                if (const double ratio = ratioOf(reporter.seconds, name, base); ratio >= 0) {
                    std::printf("%s, %s / %s: %.2f\n", line, name, base, ratio);
                }
            };
            print("The long message with an isolated name, measured and drawn",
                  "IsolatedNameLongMessageMeasureAndDraw", "LongMessageMeasureAndDraw");
            print("The long message with an isolated name on each line, measured and drawn",
                  "IsolatedNamesLongMessageMeasureAndDraw", "LongMessageMeasureAndDraw");
            print("The library alone, the text as shown (emoticons as emoji) laid out raw",
                  "RawReadAndLayoutWithEmoji", "RawReadAndLayout");
            print("The parsed text measured alone", "MeasureParsed", "RawReadAndLayout");
            print(
                "The library alone, the text as shown (emoji, breaks, each run in its font) laid "
                "out raw after a raw read",
                "RawReadAndLayoutAsShown", "RawReadAndLayout");
            print("Beside that", "ParseAndMeasure", "RawReadAndLayoutAsShown");
            print("Beside the text with emoji", "ParseAndMeasure", "RawReadAndLayoutWithEmoji");
            print("The parse alone beside a raw XML read of the same messages", "ParseAlone",
                  "RawRead");
        });
}
