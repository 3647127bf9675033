// Rich text's speed: message XML parsed to attributed text and measured for a width, beside a
// plain XML read and a raw QTextLayout of the same text in the same run. The goal is printed after
// the runs, with the raw layout of the text as shown (emoticons as emoji) beside it.

#include "GuiBenchmarkMain.h"
#include "ZelvoKit/markup/ZVEmoticonMap.h"
#include "toolkit/richtext/StartUp.h"
#include "toolkit/richtext/ZVMessageParser.h"
#include "toolkit/richtext/ZVRichTextLayout.h"
#include "toolkit/style/ZVTextStyles.h"

#include <QtCore/QXmlStreamReader>
#include <QtGui/QGuiApplication>
#include <QtGui/QTextLayout>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kMessages = 1000;
constexpr qreal kWidth = 300;
constexpr double kColdGoal = 3.0;
constexpr int kCodeLines = 30;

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

// The text laid out at the width with the library alone; its height.
qreal rawLayoutHeight(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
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
// advance, which alone costs about as much as the rest of a message's layout.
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

BENCHMARK(ParseAndMeasure)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(RawReadAndLayout)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(RawReadAndLayoutWithEmoji)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(MeasureParsed)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    return runGuiBenchmarks(
        argc, argv, &ZVStartUpToolkitRichText, [](const RatioReporter& reporter) {
            reporter.printRatio("ParseAndMeasure", "RawReadAndLayout", kColdGoal);
            // No goal: the floor the library sets under the ratio above, and what is left above it.
            const auto& seconds = reporter.seconds;
            if (seconds.count("RawReadAndLayoutWithEmoji") && seconds.count("RawReadAndLayout")) {
                std::printf(
                    "Limit: the text as shown (emoticons as emoji) laid out raw, "
                    "RawReadAndLayoutWithEmoji / RawReadAndLayout: %.2f\n",
                    seconds.at("RawReadAndLayoutWithEmoji") / seconds.at("RawReadAndLayout"));
            }
            if (seconds.count("MeasureParsed") && seconds.count("RawReadAndLayout")) {
                std::printf("MeasureParsed / RawReadAndLayout: %.2f\n",
                            seconds.at("MeasureParsed") / seconds.at("RawReadAndLayout"));
            }
            if (seconds.count("ParseAndMeasure") && seconds.count("RawReadAndLayoutWithEmoji")) {
                std::printf(
                    "ParseAndMeasure / RawReadAndLayoutWithEmoji: %.2f\n",
                    seconds.at("ParseAndMeasure") / seconds.at("RawReadAndLayoutWithEmoji"));
            }
        });
}
