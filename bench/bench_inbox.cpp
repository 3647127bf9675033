// The inbox list: the generated fixture's 500 conversations under eight of the user's labels, every
// label paged out in full, scrolled at 60 steps a second and drawn offscreen at scale 2 each step,
// beside a plain table of 500 rows of the same height in the same run; and a stream answer that
// moves one conversation to the top of its label while the list is scrolled down, from the answer
// to the redrawn rows, beside the same answer applied with no list attached. Each frame repaints
// what the views marked as changed, as the window's host does. The goals are printed after the
// runs.

#include "GuiBenchmarkMain.h"
#include "ModelBench.h"
#include "TimeFigures.h"

#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/Label.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/model/search/ZVConversationMatch.h"
#include "ZelvoKit/model/search/ZVSearch.h"
#include "app/StartUp.h"
#include "app/inbox/cells/ZVInboxTableViewCell.h"
#include "app/inbox/decorators/ZVConversationMatchDecorator.h"
#include "app/inbox/sections/ZVInboxDataSource.h"
#include "platform/foundation/SharedState.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/view/Window.h"
#include "tests/emulator/Fixture.h"
#include "toolkit/style/ZVTextStyles.h"
#include "toolkit/widgets/avatars/ZVAvatarView.h"

#include <QtCore/QJsonArray>
#include <QtGui/QPainter>
#include <QtGui/QTextLayout>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <vector>

namespace {

using namespace Qt::Literals::StringLiterals;
using Clock = std::chrono::steady_clock;
using platform::IndexPath;
using platform::TableView;
using platform::TableViewCell;
using platform::View;

constexpr zvemu::FixtureSize kFixtureSize{.contacts = 200,
                                          .conversations = 500,
                                          .messages = 2000,
                                          .hooks = 2,
                                          .teams = 2,
                                          .organisations = 1};
constexpr std::uint64_t kFixtureSeed = 2026;
constexpr int kLabels = 8;
constexpr qint64 kEpoch = 1767225600;
constexpr qint64 kInboxStep = 600;
constexpr qreal kRowHeight = 70;
constexpr qreal kPointsPerSecond = 1500;
constexpr qreal kStepsPerSecond = 60;
constexpr double kRatioGoal = 2;
constexpr double kFrameGoalMs = 8;
constexpr double kMoveGoalMs = 4;
constexpr int kSpareCellsGoal = 2;
const QString kEmail = u"bench@example.com"_s;
const QString kOwnerId = u"6f1e2d3c-4b5a-4968-8776-a5b4c3d2e1f0"_s;

// The fixture's records with its conversations spread over the labels, newest last.
QJsonArray accountRecords() {
    const zvemu::Fixture fixture =
        zvemu::generateFixture(kOwnerId, kEmail, kFixtureSize, kFixtureSeed);
    QJsonArray records;
    for (int i = 0; i < kLabels; ++i) {
        records.append(QJsonObject{{u"mk_rec_type"_s, u"label"_s},
                                   {u"label_id"_s, u"user%1"_s.arg(i)},
                                   {u"label"_s, u"Label %1"_s.arg(i)},
                                   {u"index"_s, i},
                                   {u"mk_label_status"_s, u"active"_s},
                                   {u"mk_label_subtype"_s, u"user"_s},
                                   {u"is_on_left_pane"_s, true},
                                   {u"is_expanded"_s, true},
                                   {u"sync_inbox_time"_s, 0}});
    }
    for (const QJsonObject& record : fixture.contacts) {
        records.append(record);
    }
    int n = 0;
    for (QJsonObject record : fixture.conversations) {
        const qint64 last = std::max<qint64>(record.value(u"last_message_nr"_s).toInteger(), 1);
        record.insert(u"is_init"_s, true);
        record.insert(u"last_message_nr"_s, last);
        record.insert(u"show_message_nr"_s, last);
        record.insert(u"hide_message_nr"_s, 0);
        record.insert(u"read_message_nr"_s, n % 3 == 0 ? last - 1 : last);
        record.insert(u"unread_count"_s, n % 3 == 0 ? 1 : 0);
        record.insert(u"inbox_time"_s, kEpoch + n * kInboxStep);
        record.insert(u"label_ids"_s, QJsonArray{u"user%1"_s.arg(n % kLabels)});
        records.append(record);
        ++n;
    }
    for (const QJsonObject& message : fixture.messages) {
        records.append(message);
    }
    return records;
}

struct World : modelbench::LocalAccount {
    using LocalAccount::LocalAccount;
    qint64 newest = kEpoch + kFixtureSize.conversations * kInboxStep;
};

World* world() {
    static World* made = [] {
        auto* w = new World(kOwnerId, kEmail);
        if (!w->session) {
            return w;
        }
        const ZVErrorPtr error = modelbench::storeStream(w->session, accountRecords());
        if (error) {
            w->session.reset();
            return w;
        }
        // Every conversation listed, as after the user has paged each label out.
        for (const auto& label : w->session->labels()) {
            while (label->conversations() && label->conversations()->isLimited()) {
                label->loadMore();
            }
        }
        return w;
    }();
    return made;
}

int listedConversations() {
    int count = 0;
    if (const auto& session = world()->session) {
        for (const auto& label : session->labels()) {
            count += label->conversations() ? static_cast<int>(label->conversations()->count()) : 0;
        }
    }
    return count;
}

// The share of the window each frame drawn repainted (the whole window is 1).
struct Repainted {
    std::vector<double> shares;
    double mean() const {
        double sum = 0;
        for (const double share : shares) {
            sum += share;
        }
        return shares.empty() ? 0 : sum / double(shares.size());
    }
};

// A phone's window with a table, drawn into one image per frame as a host draws it: the window is
// laid out, then what its views marked as changed is repainted over the last frame.
struct Screen {
    std::shared_ptr<platform::Window> window = platform::Window::make();
    std::shared_ptr<TableView> table = View::make<TableView>(window->bounds());
    QImage image;
    QRegion changed;
    int observer = 0;
    Repainted* repainted = nullptr;

    explicit Screen(Repainted* counted = nullptr) : repainted(counted) {
        window->setRootView(table);
        image = QImage((window->profile().size * window->profile().scale).toSize(),
                       QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(window->profile().scale);
        observer = window->addDisplayObserver([this] { changed = window->changedRegion(); });
    }
    ~Screen() { window->removeDisplayObserver(observer); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    void draw() {
        changed = QRegion();
        window->updateNow();
        // A host is sent no paint event for an empty region.
        if (!changed.isEmpty()) {
            QPainter painter(&image);
            window->render(painter, changed);
        }
        if (repainted != nullptr) {
            qint64 points = 0;
            for (const QRect& rect : changed) {
                points += qint64(rect.width()) * rect.height();
            }
            const QSizeF size = window->bounds().size();
            repainted->shares.push_back(double(points) / (size.width() * size.height()));
        }
    }
};

// The cells a table has handed out, each counted once.
struct CellCount {
    std::set<std::weak_ptr<TableViewCell>, std::owner_less<std::weak_ptr<TableViewCell>>> seen;
    int mostVisible = 0;
    void look(TableView& table) {
        const auto cells = table.visibleCells();
        int rows = 0;
        for (const auto& cell : cells) {
            if (std::dynamic_pointer_cast<ZVInboxTableViewCell>(cell) ||
                cell->reuseIdentifier() == u"row") {
                seen.insert(cell);
                ++rows;
            }
        }
        mostVisible = std::max(mostVisible, rows);
    }
};

CellCount inboxCells;
CellCount plainCells;

void scroll(benchmark::State& state, Screen& screen, CellCount& count) {
    // Each run has a table of its own: its cells are counted afresh, the figure kept is the last
    // (longest) run's. Counting over every run took the earlier tables' cells for spare ones.
    count = CellCount{};
    screen.draw();
    const qreal step = kPointsPerSecond / kStepsPerSecond;
    const qreal end = screen.table->maximumContentOffset().y();
    qreal direction = 1;
    for (auto _ : state) {
        qreal y = screen.table->contentOffset().y() + direction * step;
        if (y > end || y < 0) {
            direction = -direction;
            y = std::clamp(y, 0.0, end);
        }
        screen.table->setContentOffset({0, y});
        screen.draw();
        count.look(*screen.table);
    }
    state.SetItemsProcessed(state.iterations());
}

void ScrollInbox(benchmark::State& state) {
    if (!world()->session) {
        state.SkipWithError("no account");
        return;
    }
    Screen screen;
    const auto dataSource = ZVInboxDataSource::create(screen.table, world()->session);
    scroll(state, screen, inboxCells);
    dataSource->releaseObservers();
}

// Rows of the inbox's height, with a title and a detail line.
class PlainRows : public platform::TableViewDataSource, public platform::TableViewDelegate {
public:
    explicit PlainRows(int rows) : rows_(rows) {}
    int tableViewNumberOfRowsInSection(TableView&, int) override { return rows_; }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table,
                                                                  IndexPath path) override {
        static const QString identifier = u"row"_s;
        auto cell = table.dequeueReusableCell(identifier);
        if (!cell) {
            cell = View::make<TableViewCell>(TableViewCell::Style::Subtitle, identifier);
        }
        cell->textLabel()->setText(u"Conversation %1"_s.arg(path.row));
        cell->detailTextLabel()->setText(u"Ann: the last message of row %1"_s.arg(path.row));
        return cell;
    }
    std::optional<qreal> tableViewHeightForRowAtIndexPath(TableView&, IndexPath) override {
        return kRowHeight;
    }

private:
    int rows_;
};

void ScrollPlainTable(benchmark::State& state) {
    Screen screen;
    const auto rows = std::make_shared<PlainRows>(std::max(1, listedConversations()));
    screen.table->setDataSource(rows);
    screen.table->setDelegate(rows);
    scroll(state, screen, plainCells);
}

// Stands between the table and the inbox and counts the cells the table asks for: a row move
// asks for a row coming into view at most, a reload for every row shown.
class CountingSource : public platform::TableViewDataSource {
public:
    explicit CountingSource(std::shared_ptr<ZVInboxDataSource> inner) : inner_(std::move(inner)) {}
    int numberOfSectionsInTableView(TableView& table) override {
        return inner_->numberOfSectionsInTableView(table);
    }
    int tableViewNumberOfRowsInSection(TableView& table, int section) override {
        return inner_->tableViewNumberOfRowsInSection(table, section);
    }
    std::shared_ptr<TableViewCell> tableViewCellForRowAtIndexPath(TableView& table,
                                                                  IndexPath path) override {
        ++cellsAsked;
        return inner_->tableViewCellForRowAtIndexPath(table, path);
    }
    bool tableViewCanEditRowAtIndexPath(TableView&, IndexPath) override { return false; }
    int cellsAsked = 0;

private:
    std::shared_ptr<ZVInboxDataSource> inner_;
};
constexpr int kMostCellsOfAMove = 2;

// Each run moves the oldest conversation of the next label to the top of it, by an answer whose
// record gives it a newer inbox time.
std::vector<double> movedMs;
std::vector<double> unlistedMs;
int reloads = 0;
Repainted moveRepainted;

void moveToTop(benchmark::State& state, bool withList, std::vector<double>& figures) {
    World* w = world();
    if (!w->session) {
        state.SkipWithError("no account");
        return;
    }
    Screen screen;
    std::shared_ptr<ZVInboxDataSource> dataSource;
    std::shared_ptr<CountingSource> counting;
    if (withList) {
        dataSource = ZVInboxDataSource::create(screen.table, w->session);
        counting = std::make_shared<CountingSource>(dataSource);
        screen.table->setDataSource(counting);
        screen.table->reloadData();
        // Scrolled to the middle, where the moved rows leave from.
        screen.draw();
        screen.table->setContentOffset({0, screen.table->maximumContentOffset().y() / 2});
        screen.draw();
        screen.repainted = &moveRepainted;
    }
    int label = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto& conversations = *w->session->labels()[label]->conversations();
        const auto moved = conversations.lastObject();
        label = (label + 1) % kLabels;
        QJsonObject record{{u"mk_rec_type"_s, u"conv"_s},
                           {u"conversation_id"_s, moved->conversationId()},
                           {u"inbox_time"_s, ++w->newest}};
        const int before = counting ? counting->cellsAsked : 0;
        state.ResumeTiming();

        const Clock::time_point start = Clock::now();
        modelbench::storeStream(w->session, QJsonArray{record});
        if (withList) {
            screen.draw();
        }
        figures.push_back(milliseconds(Clock::now() - start));

        state.PauseTiming();
        if (counting && counting->cellsAsked - before > kMostCellsOfAMove) {
            ++reloads;
        }
        state.ResumeTiming();
    }
    if (dataSource) {
        dataSource->releaseObservers();
    }
}

void StreamMoveRedrawn(benchmark::State& state) {
    moveToTop(state, true, movedMs);
}

void StreamMoveUnlisted(benchmark::State& state) {
    moveToTop(state, false, unlistedMs);
}

// A ten-letter search typed into the list, each keystroke to the rebuilt visible rows, beside the
// same searches run with no list. The server's message search is left out of both: there is no
// service here, and the list waits for it after the keystroke in any case.
const QString kTyped = u"conversati"_s;
constexpr double kKeystrokeGoalMs = 16;
Repainted searchRepainted;

void SearchTyped(benchmark::State& state) {
    if (!world()->session) {
        state.SkipWithError("no account");
        return;
    }
    Screen screen;
    const auto dataSource = ZVInboxDataSource::create(screen.table, world()->session);
    dataSource->setAllowMessageSearch(false);
    screen.draw();
    screen.repainted = &searchRepainted;
    for (auto _ : state) {
        for (qsizetype n = 1; n <= kTyped.size(); ++n) {
            dataSource->setSearchText(kTyped.left(n));
            screen.draw();
        }
        state.PauseTiming();
        screen.repainted = nullptr;
        dataSource->setSearchText(QString());
        screen.draw();
        screen.repainted = &searchRepainted;
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kTyped.size());
    dataSource->releaseObservers();
}

void SearchAlone(benchmark::State& state) {
    if (!world()->session) {
        state.SkipWithError("no account");
        return;
    }
    for (auto _ : state) {
        for (qsizetype n = 1; n <= kTyped.size(); ++n) {
            const auto search = ZVSearch::create(world()->session, kTyped.left(n), false);
            benchmark::DoNotOptimize(search->conversations().count());
            search->abandon();
        }
    }
    state.SetItemsProcessed(state.iterations() * kTyped.size());
}

// The least a keystroke's rows can cost beyond the search: the same searches, and the texts that
// a row shows anew at that keystroke (its title, its members, its initials) laid out and drawn by
// the text library alone, on white at scale 2. A row showing what it showed at the last keystroke
// costs nothing here.
constexpr int kRowsShown = 11;

void drawnAlone(QPainter& painter, const QString& text, const QFont& font, QPointF at) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    layout.draw(&painter, at);
}

// The texts a row shows for a conversation found: its title, its members, its initials.
using RowTexts = std::array<QString, 3>;

RowTexts rowTexts(const ZVConversationMatch& match) {
    const auto conversation = match.conversation();
    return {match.topicMatch() ? match.topicMatch()->string()
                               : (conversation ? conversation->topicText() : QString()),
            match.memberMatch()
                ? ZVConversationMatchDecorator::kMembersPrefix + match.memberMatch()->string()
                : QString(),
            conversation ? conversation->initials() : QString()};
}

// Lays out and draws, row by row, what each keystroke shows anew: without `repaintRows` only the
// texts that changed, over the last keystroke's pixels; with it, each row that changes at all (or
// leaves) is filled white and all its texts drawn, as repainting a row must.
void searchRowsAlone(benchmark::State& state, bool repaintRows) {
    if (!world()->session) {
        state.SkipWithError("no account");
        return;
    }
    const QFont title = ZVTextStyles::qfontForStyle(ZVInboxTableViewCell::kTitleStyleRead);
    const QFont detail = ZVTextStyles::qfontForStyle(ZVInboxTableViewCell::kDetailStyle);
    const QFont initials = ZVTextStyles::qfontForStyle(ZVAvatarView::kSmallLabelStyle);
    const auto profile = platform::Window::make()->profile();
    QImage image((profile.size * profile.scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(profile.scale);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    std::vector<RowTexts> shown;
    for (auto _ : state) {
        shown.clear();
        for (qsizetype n = 1; n <= kTyped.size(); ++n) {
            const auto search = ZVSearch::create(world()->session, kTyped.left(n), false);
            const auto& matches = search->conversations();
            const int rows = std::min<int>(kRowsShown, static_cast<int>(matches.count()));
            shown.resize(std::max<std::size_t>(shown.size(), std::size_t(rows)));
            const std::size_t looked = repaintRows ? shown.size() : std::size_t(rows);
            for (std::size_t row = 0; row < looked; ++row) {
                RowTexts texts =
                    row < std::size_t(rows) ? rowTexts(*matches[qsizetype(row)]) : RowTexts{};
                const qreal top = qreal(row) * kRowHeight;
                const bool repainted = repaintRows && texts != shown[row];
                if (repainted) {
                    painter.fillRect(QRectF(0, top, profile.size.width(), kRowHeight), Qt::white);
                }
                for (std::size_t part = 0; part < texts.size(); ++part) {
                    if (repainted ? !texts[part].isEmpty() : texts[part] != shown[row][part]) {
                        drawnAlone(painter, texts[part],
                                   part == 0   ? title
                                   : part == 1 ? detail
                                               : initials,
                                   {60, top + 10 + 25 * qreal(part % 2)});
                    }
                }
                shown[row] = std::move(texts);
            }
            search->abandon();
        }
    }
    state.SetItemsProcessed(state.iterations() * kTyped.size());
}

void SearchRowTextsAlone(benchmark::State& state) {
    searchRowsAlone(state, false);
}

void SearchRowsRepaintedAlone(benchmark::State& state) {
    searchRowsAlone(state, true);
}

BENCHMARK(SearchTyped)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(SearchAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(SearchRowTextsAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(SearchRowsRepaintedAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ScrollInbox)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ScrollPlainTable)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(StreamMoveRedrawn)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(StreamMoveUnlisted)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void printRepainted(const char* what, const Repainted& repainted) {
    if (!repainted.shares.empty()) {
        std::printf("Share of the window repainted for %s, mean: %.2f (no goal)\n", what,
                    repainted.mean());
    }
}

void closeWorld() {
    World* w = world();
    w->session.reset();
    ZVApi::resetSharedApi();
    platform::resetSharedState();
    delete w;
}

}  // namespace

int main(int argc, char** argv) {
    return runGuiBenchmarks(argc, argv, &ZVStartUpApp, [](const RatioReporter& reporter) {
        const auto& s = reporter.seconds;
        reporter.printRatio("ScrollInbox", "ScrollPlainTable", kRatioGoal);
        if (s.count("ScrollInbox") != 0) {
            std::printf(
                "Scroll the inbox of %d conversations at scale 2, ms per frame: %.2f (goal: "
                "at most %.0f)\n",
                listedConversations(), s.at("ScrollInbox") * 1000, kFrameGoalMs);
            std::printf(
                "Inbox cells made beyond the most rows visible at once (%d): %d (goal: at "
                "most %d)\n",
                inboxCells.mostVisible,
                static_cast<int>(inboxCells.seen.size()) - inboxCells.mostVisible, kSpareCellsGoal);
        }
        reporter.printRatio("SearchTyped", "SearchAlone", kRatioGoal);
        // Each keystroke and each answer redraws the whole window: a plain table's whole frame is
        // the least that costs, so the ratio cannot go below (alone + that frame) / alone.
        const double plainFrame = s.count("ScrollPlainTable") != 0 ? s.at("ScrollPlainTable") : 0;
        if (s.count("SearchAlone") != 0 && plainFrame > 0) {
            const double alone = s.at("SearchAlone") / kTyped.size();
            std::printf(
                "Least SearchTyped / SearchAlone with the window redrawn whole (a plain table's "
                "frame, %.2f ms, added to each keystroke): %.2f (no goal)\n",
                plainFrame * 1000, (alone + plainFrame) / alone);
        }
        if (s.count("SearchTyped") != 0) {
            std::printf("Search typed into the inbox, ms a keystroke: %.2f (goal: at most %.0f)\n",
                        s.at("SearchTyped") * 1000 / kTyped.size(), kKeystrokeGoalMs);
        }
        printRepainted("a keystroke", searchRepainted);
        if (s.count("SearchAlone") != 0 && s.count("SearchRowTextsAlone") != 0) {
            std::printf(
                "Limit: SearchTyped / SearchAlone with only the texts each keystroke shows anew "
                "laid out and drawn, by the text library alone: %.2f (no goal)\n",
                s.at("SearchRowTextsAlone") / s.at("SearchAlone"));
        }
        if (s.count("SearchAlone") != 0 && s.count("SearchRowsRepaintedAlone") != 0) {
            std::printf(
                "Least SearchTyped / SearchAlone with each row that changes filled and all its "
                "texts laid out and drawn anew, by the text library alone: %.2f (no goal)\n",
                s.at("SearchRowsRepaintedAlone") / s.at("SearchAlone"));
        }
        // With only what changed repainted, the least a keystroke can cost beyond the search is
        // that share of a plain table's whole frame.
        if (s.count("SearchAlone") != 0 && plainFrame > 0 && !searchRepainted.shares.empty()) {
            const double alone = s.at("SearchAlone") / kTyped.size();
            std::printf(
                "Least SearchTyped / SearchAlone with only the changed share repainted (that share "
                "of a plain table's frame added to each keystroke): %.2f (no goal)\n",
                (alone + searchRepainted.mean() * plainFrame) / alone);
        }
        if (!movedMs.empty() && !unlistedMs.empty()) {
            std::printf("StreamMoveRedrawn / StreamMoveUnlisted, p50: %.2f (goal: at most %.2f)\n",
                        median(movedMs) / median(unlistedMs), kRatioGoal);
            if (plainFrame > 0) {
                std::printf(
                    "Least StreamMoveRedrawn / StreamMoveUnlisted with the window redrawn whole (a "
                    "plain table's frame added to each answer): %.2f (no goal)\n",
                    (median(unlistedMs) + plainFrame * 1000) / median(unlistedMs));
            }
            std::printf(
                "Stream answer moving a conversation to the top, to redrawn rows, ms p50: "
                "%.3f (goal: at most %.0f)\n",
                median(movedMs), kMoveGoalMs);
            std::printf(
                "Answers that changed the shown cells (a reload, not a row move): %d (goal: "
                "at most 0)\n",
                reloads);
        }
        printRepainted("an answer", moveRepainted);
        if (!unlistedMs.empty() && plainFrame > 0 && !moveRepainted.shares.empty()) {
            const double unlisted = median(unlistedMs);
            std::printf(
                "Least StreamMoveRedrawn / StreamMoveUnlisted, p50, with only the changed share "
                "repainted (that share of a plain table's frame added to each answer): %.2f (no "
                "goal)\n",
                (unlisted + median(moveRepainted.shares) * plainFrame * 1000) / unlisted);
        }
        closeWorld();
    });
}
