// A mention typed in a message editor over a roster of 1,000 members: "@" and eight letters, then
// eight backspaces and the "@", one key at a time; each key runs the autocomplete picker's
// update (the roster's word match, the suggestion table's rows filled anew) and renders the
// table at scale 2. Beside it, the same words scanned over the plain names by word prefix and
// the first four matches drawn as rows into an image of the table's size; and, as limits, the
// roster's own lookup with those rows drawn (as plain text, and through the platform's labels as
// the picker's rows show them), and the keys typed with no lookup at all. The goals are printed
// after the runs.
#include "GuiBenchmarkMain.h"
#include "MessageEditor/ZVAutoCompletePicker.h"
#include "MessageEditor/ZVAutoCompletePickerCell.h"
#include "ZelvoKit/model/ZVMember.h"
#include "platform/foundation/AttributedString.h"
#include "platform/foundation/Scheduler.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/standins/input/FakeKeyboard.h"
#include "platform/ui/view/Window.h"
#include "toolkit/StartUp.h"
#include "toolkit/style/ZVTextStyles.h"
#include "toolkit/tables/ZVTableView.h"
#include "toolkit/tables/ZVTextView.h"

#include <QtGui/QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

using namespace platform;
using namespace Qt::StringLiterals;

namespace {

constexpr int kRosterSize = 1000;
constexpr double kRatioGoal = 3;
constexpr double kKeystrokeGoalMs = 4;
constexpr qreal kRowHeight = 42;
constexpr qreal kScale = 2;
constexpr int kVisibleRows = 4;
const QString kWord = QStringLiteral("margaret");
// "@", eight letters, eight backspaces, then the "@" itself.
constexpr int kKeystrokes = 1 + 8 + 8 + 1;

// First and last names whose combinations make the roster, so that early letters match many.
QStringList rosterNames() {
    static const QStringList first = {
        u"Margaret"_s, u"Mark"_s,  u"Maria"_s, u"Martin"_s, u"Mary"_s,  u"Matthew"_s, u"Anna"_s,
        u"Ben"_s,      u"Clara"_s, u"David"_s, u"Emma"_s,   u"Frank"_s, u"Grace"_s,   u"Henry"_s,
        u"Isabel"_s,   u"Jack"_s,  u"Karen"_s, u"Liam"_s,   u"Nora"_s,  u"Oscar"_s,   u"Paula"_s,
        u"Quinn"_s,    u"Rosa"_s,  u"Simon"_s, u"Tina"_s};
    static const QStringList last = {
        u"Stone"_s,   u"Marsh"_s,  u"Lane"_s,   u"Bowman"_s, u"Garcia"_s,   u"Müller"_s,
        u"Novak"_s,   u"Okafor"_s, u"Park"_s,   u"Quist"_s,  u"Reed"_s,     u"Silva"_s,
        u"Tanaka"_s,  u"Ueda"_s,   u"Vance"_s,  u"Weber"_s,  u"Xu"_s,       u"Young"_s,
        u"Zamora"_s,  u"Abbott"_s, u"Brandt"_s, u"Cole"_s,   u"Dahl"_s,     u"Eriksen"_s,
        u"Fischer"_s, u"Hart"_s,   u"Ito"_s,    u"Jansen"_s, u"Kowalski"_s, u"Lund"_s,
        u"Moreau"_s,  u"Nilsen"_s, u"Ortiz"_s,  u"Petrov"_s, u"Rossi"_s,    u"Sato"_s,
        u"Torres"_s,  u"Vogel"_s,  u"Walsh"_s,  u"Zeller"_s};
    QStringList names;
    for (int i = 0; names.size() < kRosterSize; ++i) {
        names << first.at(i % first.size()) + u' ' + last.at((i / first.size()) % last.size());
    }
    return names;
}

// The key sent for each keystroke: the "@", the letters, then backspaces.
KeyPress keystroke(int index) {
    if (index == 0) {
        return {0, {}, u"@"_s};
    }
    if (index <= kWord.size()) {
        return {0, {}, kWord.mid(index - 1, 1)};
    }
    return {Qt::Key_Backspace, {}, {}};
}

// The word after the "@" once the keystroke is in; none once the "@" is gone too.
std::optional<QString> wordAfter(int index) {
    const auto letters = static_cast<int>(kWord.size());
    if (index == kKeystrokes - 1) {
        return std::nullopt;
    }
    return kWord.left(index <= letters ? index : 2 * letters - index);
}

using Roster = std::vector<std::shared_ptr<ZVMember>>;

Roster makeRoster() {
    Roster roster;
    int n = 0;
    for (const QString& name : rosterNames()) {
        roster.push_back(ZVMember::withEmail(u"member%1@example.org"_s.arg(++n), name));
    }
    return roster;
}

// The editor's own lookup: each member's match and, for a match, its highlighted name.
QVariantList lookUp(const Roster& roster, const QString& word) {
    QVariantList found;
    for (const auto& member : roster) {
        if (member->matchString(word)) {
            found << QVariant::fromValue(member->highlightedName());
        }
    }
    return found;
}

struct Editor : TextViewDelegate {
    std::shared_ptr<Window> window = Window::make(DeviceProfile::phone());
    std::shared_ptr<View> root = View::make(window->bounds());
    std::shared_ptr<ZVTextView> textView = View::make<ZVTextView>(QRectF(0, 560, 375, 60));
    Roster roster = makeRoster();
    std::unique_ptr<ZVAutoCompletePicker> picker;
    // Off for the limit run that types the keys alone.
    bool looksUp = true;

    Editor() {
        Keyboard::setShared(std::make_shared<FakeKeyboard>());
        window->setRootView(root);
        root->addSubview(textView);
        picker = std::make_unique<ZVAutoCompletePicker>(root, textView);
        picker->addItemType(
            '@', true, [this](const QString& word) { return lookUp(roster, word); },
            ZVArrayCellGroup::CellClass::of<ZVAutoCompletePickerCell>(u"Cell"_s), kRowHeight);
        window->updateNow();
    }
    void textViewDidChange(TextView&) override {
        if (!looksUp) {
            return;
        }
        picker->update();
        if (const auto table = picker->tableView()) {
            const qreal height = picker->tableHeight();
            table->setFrame(QRectF(0, textView->frame().top() - height, 375, height));
        }
    }
};

void PickerKeystroke(benchmark::State& state) {
    Scheduler::main().useVirtualClock();
    auto editor = std::make_shared<Editor>();
    editor->textView->setDelegate(editor);
    editor->textView->becomeFirstResponder();
    int shown = 0;
    for (auto _ : state) {
        for (int i = 0; i < kKeystrokes; ++i) {
            editor->window->sendKey(keystroke(i));
            // The run loop's turn: a table replaced by this key is released.
            Scheduler::main().runPending();
            if (const auto table = editor->picker->tableView()) {
                table->layoutIfNeeded();
                const QImage image = table->snapshot(kScale);
                shown += image.isNull() ? 0 : 1;
            }
        }
    }
    benchmark::DoNotOptimize(shown);
    editor->textView->setDelegate({});
    state.SetItemsProcessed(state.iterations() * kKeystrokes);
}

// The limit beside the roster's: the same keys typed into the same editor, with the run loop's turn
// after each, and no lookup: what every key costs before the picker does anything.
void KeysAlone(benchmark::State& state) {
    Scheduler::main().useVirtualClock();
    auto editor = std::make_shared<Editor>();
    editor->looksUp = false;
    editor->textView->setDelegate(editor);
    editor->textView->becomeFirstResponder();
    for (auto _ : state) {
        for (int i = 0; i < kKeystrokes; ++i) {
            editor->window->sendKey(keystroke(i));
            Scheduler::main().runPending();
        }
    }
    editor->textView->setDelegate({});
    state.SetItemsProcessed(state.iterations() * kKeystrokes);
}

// Whether a word of `name` begins with `prefix`, ignoring case.
bool wordStartsWith(QStringView name, QStringView prefix) {
    for (qsizetype at = 0; at < name.size(); ++at) {
        if ((at == 0 || name[at - 1] == u' ') &&
            name.sliced(at).startsWith(prefix, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

// The first rows of a key's matches drawn into an image of the rows' size, over white, as the
// limit runs draw them: `drawRow(painter, row)` draws a row, with `font` set once when given.
// Returns the rows drawn.
template <typename DrawRow>
int drawRows(int matches, const QFont* font, const DrawRow& drawRow) {
    const QSizeF tableSize(375, kVisibleRows * kRowHeight);
    const int rows = std::min(kVisibleRows, matches);
    QImage image((QSizeF(tableSize.width(), rows * kRowHeight) * kScale).toSize(),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(kScale);
    QPainter painter(&image);
    painter.fillRect(QRectF(QPointF(), tableSize), Qt::white);
    if (font != nullptr) {
        painter.setFont(*font);
    }
    for (int row = 0; row < rows; ++row) {
        drawRow(painter, row);
    }
    return rows;
}

// The limit runs' keys: the word typed so far, its matches (`match(word)`, a list), and the first
// rows of them drawn by `draw(matches)`, which returns the rows drawn.
template <typename Match, typename Draw>
void runKeys(benchmark::State& state, const Match& match, const Draw& draw) {
    int drawn = 0;
    for (auto _ : state) {
        for (int i = 0; i < kKeystrokes; ++i) {
            const std::optional<QString> word = wordAfter(i);
            if (!word) {
                continue;
            }
            const auto matches = match(*word);
            if (matches.isEmpty()) {
                continue;
            }
            drawn += draw(matches);
        }
    }
    benchmark::DoNotOptimize(drawn);
    state.SetItemsProcessed(state.iterations() * kKeystrokes);
}

// The raw runs' keys: the rows drawn as plain text, `textOf(matches, row)` giving a row's text.
// Only the lookup differs.
template <typename Match, typename TextOf>
void runRawKeys(benchmark::State& state, const Match& match, const TextOf& textOf) {
    const QFont font = ZVTextStyles::qfontForStyle(ZVAutoCompletePickerCell::kTextStyle);
    runKeys(state, match, [&](const auto& matches) {
        return drawRows(static_cast<int>(matches.size()), &font, [&](QPainter& painter, int row) {
            painter.drawText(QRectF(18, row * kRowHeight, 340, kRowHeight),
                             Qt::AlignVCenter | Qt::AlignLeft, textOf(matches, row));
        });
    });
}

void RawPrefixScanAndDraw(benchmark::State& state) {
    const QStringList names = rosterNames();
    runRawKeys(
        state,
        [&](const QString& word) {
            QStringList matches;
            for (const QString& name : names) {
                if (word.isEmpty() || wordStartsWith(name, word)) {
                    matches << name;
                }
            }
            return matches;
        },
        [](const QStringList& matches, int row) { return matches.at(row); });
}

// The limit under the ratio: what the editor's own lookup asks of the roster at each key (each
// member's match and its highlighted name, as PickerKeystroke's populate does), with the first
// four matches drawn as the raw run draws them. The picker cannot take less than this.
void RosterMatchAndDraw(benchmark::State& state) {
    const Roster roster = makeRoster();
    runRawKeys(
        state, [&](const QString& word) { return lookUp(roster, word); },
        [](const QVariantList& found, int row) {
            return found.at(row).value<platform::AttributedString>().string();
        });
}

// The limit beside the roster's own: the same lookup, with the first four matches shown as the
// picker's rows show them, through the platform's labels in the rows' style (each row's label
// set, sized to fit and drawn), instead of drawn as plain text. What the picker's table adds on
// top of this is its own.
void RosterMatchAndLabels(benchmark::State& state) {
    const Roster roster = makeRoster();
    std::vector<std::shared_ptr<Label>> labels;
    for (int row = 0; row < kVisibleRows; ++row) {
        labels.push_back(View::make<Label>(QRectF()));
        ZVTextStyles::styleLabel(*labels.back(), ZVAutoCompletePickerCell::kTextStyle);
    }
    runKeys(
        state, [&](const QString& word) { return lookUp(roster, word); },
        [&](const QVariantList& found) {
            return drawRows(
                static_cast<int>(found.size()), nullptr, [&](QPainter& painter, int row) {
                    Label& label = *labels[static_cast<std::size_t>(row)];
                    label.setAttributedText(found.at(row).value<platform::AttributedString>());
                    label.sizeToFit();
                    const QSizeF size = label.bounds().size();
                    label.setFrame(QRectF(
                        QPointF(18, row * kRowHeight + (kRowHeight - size.height()) / 2), size));
                    painter.save();
                    painter.translate(label.frame().topLeft());
                    label.drawRect(painter, label.bounds());
                    painter.restore();
                });
        });
}

BENCHMARK(PickerKeystroke)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(RawPrefixScanAndDraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(RosterMatchAndDraw)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(KeysAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(RosterMatchAndLabels)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    return runGuiBenchmarks(argc, argv, &ZVStartUpToolkit, [](const RatioReporter& reporter) {
        reporter.printRatio("PickerKeystroke", "RawPrefixScanAndDraw", kRatioGoal);
        const auto& s = reporter.seconds;
        if (s.count("RosterMatchAndDraw") != 0 && s.count("RawPrefixScanAndDraw") != 0 &&
            s.at("RawPrefixScanAndDraw") > 0 && s.at("RosterMatchAndDraw") > 0) {
            // The roster's own lookup with the rows drawn, against the same raw: the floor under
            // the goal above, which no change to the picker or its table can go beneath.
            std::printf("Limit: roster match with the rows drawn / raw: %.2f\n",
                        s.at("RosterMatchAndDraw") / s.at("RawPrefixScanAndDraw"));
            std::printf("PickerKeystroke / roster match with the rows drawn: %.2f\n",
                        s.at("PickerKeystroke") / s.at("RosterMatchAndDraw"));
            if (s.count("KeysAlone") != 0) {
                // What any picker adds to: the keys themselves and the roster's own lookup.
                std::printf("Limit: keys typed alone / raw: %.2f\n",
                            s.at("KeysAlone") / s.at("RawPrefixScanAndDraw"));
                std::printf(
                    "Limit: keys typed alone with the roster match and the rows drawn / raw: "
                    "%.2f\n",
                    (s.at("KeysAlone") + s.at("RosterMatchAndDraw")) /
                        s.at("RawPrefixScanAndDraw"));
            }
            if (s.count("RosterMatchAndLabels") != 0) {
                // The rows shown through the platform's labels rather than as plain text: the
                // floor under any picker whose rows are labels.
                std::printf("Limit: roster match with the rows as labels / raw: %.2f\n",
                            s.at("RosterMatchAndLabels") / s.at("RawPrefixScanAndDraw"));
                if (s.count("KeysAlone") != 0) {
                    std::printf(
                        "Limit: keys typed alone with the roster match and the rows as labels / "
                        "raw: %.2f\n",
                        (s.at("KeysAlone") + s.at("RosterMatchAndLabels")) /
                            s.at("RawPrefixScanAndDraw"));
                }
            }
        }
        if (s.count("PickerKeystroke") != 0) {
            std::printf("Picker keystroke with 1,000 members, ms: %.2f (goal: at most %.0f)\n",
                        s.at("PickerKeystroke") * 1000 / kKeystrokes, kKeystrokeGoalMs);
        }
    });
}
