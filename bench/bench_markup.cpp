// The markup encoder and the stripper over 1,000 typical messages, beside a plain XML read of the
// same documents; the encoder's worst case, a long line full of markers that never close; and a
// text of 40,000 short lines beside one line of the same length. The goals: encoding within five
// times the plain read, the worst case under 50 ms, which only a search without quadratic rescans
// meets, and the many lines within 50 ms and twice the one line, which only line matching that
// costs the line's length (not the whole text's) meets. Beside them, what the library's matching
// costs for those lines, and the least their output takes. Last, one-line messages of up to a
// megabyte full of one kind of marker or link, or of every kind (EncodeLine), against plain words
// of the same length (EncodePlainLine): the worst kind at a megabyte within a time and a ratio,
// which only matching that costs what it reads (not the rest of the line) meets.

#include "RatioReporter.h"
#include "ZelvoKit/markup/ZVMarkupEncoder.h"
#include "ZelvoKit/markup/ZVMessageStripper.h"
#include "ZelvoKit/markup/ZVParserState.h"
#include "platform/foundation/Resources.h"

#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>
#include <QtCore/QXmlStreamReader>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

constexpr int kMessages = 1000;
constexpr int kWorstCaseMarkers = 2000;
constexpr double kEncodeGoal = 5.0;
constexpr double kWorstCaseGoalMs = 50.0;
constexpr int kManyLines = 40000;
constexpr double kManyLinesGoalMs = 50.0;
constexpr double kManyLinesRatioGoal = 2.0;

// A piece of a one-line message, repeated to its length.
struct MarkerLine {
    const char* name;
    const char* piece;
    // A word of links each cut short by a closer or an opener, which the cut links' goal covers.
    bool cut = false;
};
constexpr MarkerLine kMarkerLines[] = {
    {"bold", "*bold* word "},
    {"italic", "_it_ word "},
    {"struck", "~old~ word "},
    {"unclosed markers", "*open _open ~open "},
    {"links", "https://a.example/x_(y). "},
    {"described links", "www.a.example[the site] "},
    // A description start that no end follows: the whole pattern reads on to the line's end.
    {"open descriptions", "www.a.example[the site "},
    {"open descriptions of addresses", "https://a.example/x[the site "},
    // One word of links, each cut where a closer or an opener begins: every link's match runs to
    // the word's end. Links and addresses take turns in the last.
    {"links closed by nothing", "http://a.example)", true},
    {"addresses closed by nothing", "www.a.example)", true},
    {"links opened and never closed", "http://a.example(", true},
    {"links and addresses closed by nothing", "http://a.example)www.a.example)", true},
    {"emoticons", "((coffee)) :) "},
    {"every marker", "*bold* word http://a.example/x _it_ ~old~ ((coffee)) :) "},
};
constexpr const char* kPlainPiece = "plain words only ";
constexpr qsizetype kLongestLine = 1 << 20;
constexpr qsizetype kShorterLines[] = {16 << 10, 64 << 10, 256 << 10};
constexpr double kMarkerLineGoalMs = 500;
// A marker writes an element where plain words are copied: a line of them costs some times as
// much, never the hundreds that searching the rest of the line at each marker cost.
constexpr double kMarkerLineRatioGoal = 10.0;

const std::shared_ptr<ZVMarkupSyntax>& syntax() {
    static const std::shared_ptr<ZVMarkupSyntax> loaded = [] {
        qputenv("ZELVO_HOME", "/nonexistent/zelvo-bench");
        auto s = std::make_shared<ZVMarkupSyntax>();
        QFile file(platform::Resources::pathForResource("syntax", "json"));
        if (!file.open(QIODevice::ReadOnly) || !s->loadFromData(file.readAll())) {
            std::fprintf(stderr, "bench_markup: the bundled syntax did not load\n");
            std::abort();
        }
        return s;
    }();
    return loaded;
}

// Messages as people write them: a few lines of words with some emphasis, links, emoticons,
// now and then a quote or a code block.
const QStringList& messages() {
    static const QStringList built = [] {
        const QStringList words = {"the",    "meeting", "moved", "to",      "friday", "please",
                                   "review", "draft",   "and",   "comment", "thanks", "build"};
        const QStringList extras = {"*important*", "_soon_",
                                    ":)",          "https://example.com/docs/a_(b).",
                                    "((coffee))",  "www.example.org[the wiki]",
                                    "~old~",       "(see above)"};
        QRandomGenerator random(42);
        QStringList list;
        for (int m = 0; m < kMessages; ++m) {
            QString text;
            if (random.bounded(10) == 0) {
                text += "> " + words[random.bounded(int(words.size()))] + " said so\n";
            }
            const int lines = 1 + random.bounded(3);
            for (int l = 0; l < lines; ++l) {
                const int count = 6 + random.bounded(14);
                for (int w = 0; w < count; ++w) {
                    text += (random.bounded(6) == 0 ? extras[random.bounded(int(extras.size()))]
                                                    : words[random.bounded(int(words.size()))]);
                    text += ' ';
                }
                text += '\n';
            }
            if (random.bounded(15) == 0) {
                text += "```\nmake -j4 && ./run --all\n```";
            }
            list << text;
        }
        return list;
    }();
    return built;
}

const QStringList& documents() {
    static const QStringList built = [] {
        QStringList list;
        for (const QString& text : messages()) {
            list << ZVMarkupEncoder(text, std::nullopt, syntax()).result();
        }
        return list;
    }();
    return built;
}

void Encode(benchmark::State& state) {
    const QStringList& texts = messages();
    for (auto _ : state) {
        for (const QString& text : texts) {
            benchmark::DoNotOptimize(ZVMarkupEncoder(text, std::nullopt, syntax()).result());
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

void Strip(benchmark::State& state) {
    const QStringList& xml = documents();
    for (auto _ : state) {
        for (const QString& document : xml) {
            benchmark::DoNotOptimize(
                ZVMessageStripper::extractPlainTextWithMarkup(document, false));
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

// The bare read the others are measured against: every token of every document, text kept.
void XmlRead(benchmark::State& state) {
    const QStringList& xml = documents();
    for (auto _ : state) {
        for (const QString& document : xml) {
            QXmlStreamReader reader(document);
            QString text;
            while (!reader.atEnd()) {
                if (reader.readNext() == QXmlStreamReader::Characters) {
                    text += reader.text();
                }
            }
            benchmark::DoNotOptimize(text);
        }
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}

// 10,000 characters on one line, 2,000 opening markers, none of them closed.
void WorstCase(benchmark::State& state) {
    QString text;
    for (int i = 0; i < kWorstCaseMarkers; ++i) {
        text += "*abc ";
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZVMarkupEncoder(text, std::nullopt, syntax()).result());
    }
}

// 40,000 short lines of plain words, and the same characters on one line.
QString manyLines(QChar separator) {
    QString text;
    for (int i = 0; i < kManyLines; ++i) {
        text += QStringLiteral("ok see you");
        text += separator;
    }
    return text;
}

// Calls `perLine(start, end)` for each line of `text` and sums what it returns.
template <typename PerLine>
int sumOverLines(const QString& text, const PerLine& perLine) {
    int sum = 0;
    qsizetype position = 0;
    while (position < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), position);
        end = end < 0 ? text.size() : end;
        sum += perLine(position, end);
        position = end + 1;
    }
    return sum;
}

void ManyLines(benchmark::State& state) {
    const QString text = manyLines(QLatin1Char('\n'));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZVMarkupEncoder(text, std::nullopt, syntax()).result());
    }
}

void OneLineOfTheSameLength(benchmark::State& state) {
    const QString text = manyLines(QLatin1Char(' '));
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZVMarkupEncoder(text, std::nullopt, syntax()).result());
    }
}

// What the regular expression library alone costs for those lines: each line matched once against
// each pattern the encoder must try on a line of plain words (the line types of a text line, then
// the single-word markup), as an encoder that tries every line type on every line does.
void RawLineMatches(benchmark::State& state) {
    const QString text = manyLines(QLatin1Char('\n'));
    const ZVMarkupSyntax& markup = *syntax();
    std::vector<const QRegularExpression*> linePatterns;
    for (const ZVParserState& entry : *markup.lineStates(QStringLiteral("text"))) {
        const auto type = markup.lineTypes().constFind(entry.lineType());
        if (type != markup.lineTypes().cend() && type->regex()) {
            linePatterns.push_back(&*type->regex());
        }
    }
    const QRegularExpression& words = *markup.singleWordMarkup();
    for (auto _ : state) {
        benchmark::DoNotOptimize(sumOverLines(text, [&](qsizetype position, qsizetype end) {
            int matched = 0;
            // The first line type that matches is the line's.
            for (const QRegularExpression* pattern : linePatterns) {
                if (pattern
                        ->match(text, position, QRegularExpression::NormalMatch,
                                QRegularExpression::AnchorAtOffsetMatchOption |
                                    QRegularExpression::DontCheckSubjectStringMatchOption)
                        .hasMatch()) {
                    ++matched;
                    break;
                }
            }
            return matched + int(words.match(text.mid(position, end - position)).hasMatch());
        }));
    }
}

// What an encoder that matches each line with the library pays for those lines: on each line, one
// match of the line type that takes it and one search of the single-word markup. A match costs far
// more than the characters of a short line; the encoder skips both where the patterns' plain
// structure shows the answer (a type that matches at every line start, a line that holds nothing
// the single-word markup can begin with).
void RawLineFloor(benchmark::State& state) {
    const QString text = manyLines(QLatin1Char('\n'));
    const ZVMarkupSyntax& markup = *syntax();
    const QRegularExpression::MatchOptions anchored =
        QRegularExpression::AnchorAtOffsetMatchOption |
        QRegularExpression::DontCheckSubjectStringMatchOption;
    const QRegularExpression* linePattern = nullptr;
    for (const ZVParserState& entry : *markup.lineStates(QStringLiteral("text"))) {
        const auto type = markup.lineTypes().constFind(entry.lineType());
        if (type != markup.lineTypes().cend() && type->regex() &&
            type->regex()->match(text, 0, QRegularExpression::NormalMatch, anchored).hasMatch()) {
            linePattern = &*type->regex();
            break;
        }
    }
    if (!linePattern) {
        state.SkipWithError("no line type takes a line of words");
        return;
    }
    const QRegularExpression& words = *markup.singleWordMarkup();
    for (auto _ : state) {
        benchmark::DoNotOptimize(sumOverLines(text, [&](qsizetype position, qsizetype end) {
            return int(linePattern->match(text, position, QRegularExpression::NormalMatch, anchored)
                           .hasMatch()) +
                   int(words.match(text.mid(position, end - position)).hasMatch());
        }));
    }
}

// The least output those lines take with the library's own appends: each line's text and its line
// break appended to the document, as the encoder's output for them is.
void RawLineOutput(benchmark::State& state) {
    const QString text = manyLines(QLatin1Char('\n'));
    const QString lineBreak = QStringLiteral("<br/>");
    for (auto _ : state) {
        QString document = QStringLiteral("<msg>");
        sumOverLines(text, [&](qsizetype position, qsizetype end) {
            document += QStringView(text).mid(position, end - position);
            document += lineBreak;
            return 0;
        });
        benchmark::DoNotOptimize(document);
    }
}

std::string lineName(const char* kind, const char* name, qsizetype length) {
    return std::string(kind) + "/" + name + "/" + std::to_string(length >> 10) + "KiB";
}

void encodeLineRuns(benchmark::State& state, const char* piece, qsizetype length) {
    const QString unit = QString::fromUtf8(piece);
    QString text;
    text.reserve(length + unit.size());
    while (text.size() < length) {
        text += unit;
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZVMarkupEncoder(text, std::nullopt, syntax()).result());
    }
}

void registerMarkerLines() {
    for (const MarkerLine& line : kMarkerLines) {
        for (const qsizetype length : kShorterLines) {
            benchmark::RegisterBenchmark(lineName("EncodeLine", line.name, length).c_str(),
                                         encodeLineRuns, line.piece, length)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(5);
        }
        benchmark::RegisterBenchmark(lineName("EncodeLine", line.name, kLongestLine).c_str(),
                                     encodeLineRuns, line.piece, kLongestLine)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    }
    benchmark::RegisterBenchmark(lineName("EncodePlainLine", "words", kLongestLine).c_str(),
                                 encodeLineRuns, kPlainPiece, kLongestLine)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
}

// The kind of marker whose megabyte line costs the most, among those whose name begins with
// `prefix`; null when none was run.
const MarkerLine* worstMarkerLine(const RatioReporter& reporter, std::string_view prefix,
                                  double* worstSeconds) {
    const MarkerLine* worst = nullptr;
    *worstSeconds = 0;
    for (const MarkerLine& line : kMarkerLines) {
        const auto found = reporter.seconds.find(lineName("EncodeLine", line.name, kLongestLine));
        if (std::string_view(line.name).starts_with(prefix) && found != reporter.seconds.end() &&
            found->second > *worstSeconds) {
            worst = &line;
            *worstSeconds = found->second;
        }
    }
    return worst;
}

void printMarkerLineGoals(const RatioReporter& reporter) {
    const auto& seconds = reporter.seconds;
    const auto plain = seconds.find(lineName("EncodePlainLine", "words", kLongestLine));
    double openSeconds = 0;
    if (const MarkerLine* open = worstMarkerLine(reporter, "open descriptions", &openSeconds)) {
        std::printf(
            "Encode a 1 MiB line of links with descriptions never closed (worst: %s), ms: %.1f "
            "(goal: at most %.0f)\n",
            open->name, openSeconds * 1000.0, kMarkerLineGoalMs);
    }
    double cutSeconds = 0;
    const MarkerLine* cut = nullptr;
    for (const MarkerLine& line : kMarkerLines) {
        const auto found = seconds.find(lineName("EncodeLine", line.name, kLongestLine));
        if (line.cut && found != seconds.end() && found->second > cutSeconds) {
            cut = &line;
            cutSeconds = found->second;
        }
    }
    if (cut) {
        std::printf(
            "Encode a 1 MiB word of links cut by closers or openers (worst: %s), ms: %.1f "
            "(goal: at most %.0f)\n",
            cut->name, cutSeconds * 1000.0, kMarkerLineGoalMs);
    }
    double worstSeconds = 0;
    const MarkerLine* worst = worstMarkerLine(reporter, "", &worstSeconds);
    if (!worst) {
        return;
    }
    std::printf("Encode a 1 MiB line of markers (worst: %s), ms: %.1f (goal: at most %.0f)\n",
                worst->name, worstSeconds * 1000.0, kMarkerLineGoalMs);
    if (plain != seconds.end()) {
        std::printf(
            "Encode 1 MiB marker line / plain line (worst: %s): %.2f (goal: at most %.2f)\n",
            worst->name, worstSeconds / plain->second, kMarkerLineRatioGoal);
    }
}

BENCHMARK(Encode)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Strip)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(XmlRead)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(WorstCase)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ManyLines)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(OneLineOfTheSameLength)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(RawLineMatches)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(RawLineFloor)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(RawLineOutput)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) {
    registerMarkerLines();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("Encode", "XmlRead", kEncodeGoal);
    const auto& seconds = reporter.seconds;
    if (seconds.count("WorstCase")) {
        std::printf(
            "Encode 10,000 characters with 2,000 unmatched markers, ms: %.1f (goal: under "
            "%.0f)\n",
            seconds.at("WorstCase") * 1000.0, kWorstCaseGoalMs);
    }
    if (seconds.count("ManyLines")) {
        std::printf("Encode %d short lines, ms: %.1f (goal: at most %.0f)\n", kManyLines,
                    seconds.at("ManyLines") * 1000.0, kManyLinesGoalMs);
    }
    reporter.printRatio("ManyLines", "OneLineOfTheSameLength", kManyLinesRatioGoal);
    if (seconds.count("RawLineMatches")) {
        // No goal: the library's cost of trying every line type on every line.
        std::printf("Matching those lines alone with the library, ms: %.1f\n",
                    seconds.at("RawLineMatches") * 1000.0);
    }
    if (seconds.count("RawLineFloor") && seconds.count("OneLineOfTheSameLength")) {
        // No goal: what matching every line would cost, against the one line.
        std::printf(
            "Matching those lines alone, one match of each needed kind per line, ms: %.1f\n",
            seconds.at("RawLineFloor") * 1000.0);
        std::printf("RawLineFloor / OneLineOfTheSameLength: %.2f\n",
                    seconds.at("RawLineFloor") / seconds.at("OneLineOfTheSameLength"));
    }
    if (seconds.count("RawLineOutput") && seconds.count("OneLineOfTheSameLength")) {
        // No goal: the part of the many lines' cost that writing them out alone takes.
        std::printf("RawLineOutput / OneLineOfTheSameLength: %.2f\n",
                    seconds.at("RawLineOutput") / seconds.at("OneLineOfTheSameLength"));
    }
    printMarkerLineGoals(reporter);
    benchmark::Shutdown();
    return 0;
}
