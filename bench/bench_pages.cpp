// The message screen's stepped scroll: a table-and-bottom screen of 1,000 rows of the conversation
// table's kinds (short and long texts, mixed heights) glides 3,000 pt up and down on the virtual
// clock, each tick drawn offscreen at scale 2, beside drawing the same offsets set straight on the
// table in the same run. The goals are printed after the runs.

#include "GuiBenchmarkMain.h"
#include "MessageFlow/pages/ZVTableAndBottomViewController.h"
#include "platform/foundation/Scheduler.h"
#include "platform/ui/table/TableViewDataSource.h"
#include "platform/ui/view/Window.h"
#include "toolkit/StartUp.h"
#include "toolkit/tables/ZVTableView.h"
#include "toolkit/tables/ZVTableViewCell.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace {

constexpr int kRows = 1000;
constexpr qreal kDistance = 3000;
constexpr double kRatioGoal = 1.1;
constexpr double kTickGoalMs = 4;
const qreal kHeights[] = {44, 64, 88, 52, 120};
const char* const kTexts[] = {
    "Lunch at noon?",
    "The build is green again; the flaky upload test was waiting on a real clock.",
    "Moved the review to Thursday so that everyone who wrote the notes can come.",
    "ok",
    // In parentheses: one text on two lines, not two with a comma missing.
    ("Here are the figures for the quarter, with the numbers from the new accounts added at the "
     "end and the old ones kept for comparison until the next review."),
};

// The fixture's rows, every cell dequeued before one is made.
class RowsScreen : public ZVTableAndBottomViewController, public platform::TableViewDataSource {
public:
    void viewDidLoad() override {
        auto table = platform::View::make<ZVTableView>(view()->bounds());
        table->setDataSource(std::static_pointer_cast<RowsScreen>(shared_from_this()));
        setTable(table);
    }
    int tableViewNumberOfRowsInSection(platform::TableView&, int) override { return kRows; }
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        platform::TableView& table, platform::IndexPath path) override {
        static const QString identifier = QStringLiteral("row");
        auto cell = table.dequeueReusableCell(identifier);
        if (!cell) {
            cell =
                platform::View::make<ZVTableViewCell>(ZVTableViewCell::Style::Subtitle, identifier);
        }
        const auto kind = static_cast<std::size_t>(path.row) % std::size(kTexts);
        cell->textLabel()->setText(QStringLiteral("Member %1").arg(path.row % 17));
        cell->detailTextLabel()->setText(QString::fromUtf8(kTexts[kind]));
        return cell;
    }
    std::optional<qreal> tableViewHeightForRowAtIndexPath(platform::TableView&,
                                                          platform::IndexPath path) override {
        return kHeights[static_cast<std::size_t>(path.row) % std::size(kHeights)];
    }
};

struct Stage {
    std::shared_ptr<platform::Window> window = platform::Window::make();
    std::shared_ptr<RowsScreen> screen = std::make_shared<RowsScreen>();
    QImage image;

    Stage() {
        platform::Scheduler::main().useVirtualClock();
        window->setRootViewController(screen);
        window->updateNow();
        const qreal scale = window->profile().scale;
        image =
            QImage((window->profile().size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(scale);
        screen->setScrollPos(0, false);
    }
    ~Stage() { platform::Scheduler::main().reset(); }

    void draw() {
        window->updateNow();
        QPainter painter(&image);
        window->render(painter);
    }
    // Starts the next glide when the last one has landed: down the distance, then back.
    void keepGliding() {
        if (!screen->animatingScroll()) {
            const qreal at = screen->table()->contentOffset().y();
            screen->setScrollPos(at < kDistance / 2 ? kDistance : 0, true);
        }
    }
};

// The offsets one glide down and back goes through, tick by tick.
std::vector<qreal> glideOffsets() {
    Stage stage;
    std::vector<qreal> offsets;
    for (int leg = 0; leg < 2; ++leg) {
        stage.keepGliding();
        while (stage.screen->animatingScroll()) {
            platform::Scheduler::main().advance(ZVTableAndBottomViewController::kScrollTick);
            offsets.push_back(stage.screen->table()->contentOffset().y());
        }
    }
    return offsets;
}

void SteppedScrollTick(benchmark::State& state) {
    Stage stage;
    for (auto _ : state) {
        stage.keepGliding();
        platform::Scheduler::main().advance(ZVTableAndBottomViewController::kScrollTick);
        stage.draw();
    }
    state.SetItemsProcessed(state.iterations());
}

void DirectOffsetTick(benchmark::State& state) {
    const std::vector<qreal> offsets = glideOffsets();
    Stage stage;
    std::size_t next = 0;
    for (auto _ : state) {
        // The clock moves as in the glide, so that whatever else runs on it runs in both.
        platform::Scheduler::main().advance(ZVTableAndBottomViewController::kScrollTick);
        stage.screen->table()->setContentOffset(QPointF(0, offsets[next]));
        next = (next + 1) % offsets.size();
        stage.draw();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(SteppedScrollTick)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(DirectOffsetTick)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    return runGuiBenchmarks(argc, argv, &ZVStartUpToolkit, [](const RatioReporter& reporter) {
        reporter.printRatio("SteppedScrollTick", "DirectOffsetTick", kRatioGoal);
        const auto& s = reporter.seconds;
        if (s.count("SteppedScrollTick") != 0) {
            std::printf(
                "Stepped scroll over 1,000 rows at scale 2, ms per tick: %.2f (goal: at "
                "most %.0f)\n",
                s.at("SteppedScrollTick") * 1000, kTickGoalMs);
        }
    });
}
