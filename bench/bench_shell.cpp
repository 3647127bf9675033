// The application's launch against the work it stands for:
//  - Launch: with the two demo accounts saved (each synced from the loopback emulator's fixture),
//    the delegate is made, the platform launches it, and the window draws its first signed-in
//    frame, offscreen;
//  - OpenStores: the same two accounts' stores opened and their maps loaded, nothing else;
//  - ForcedLogLines: as many lines as a launch logs appended to a file beside the error log, each
//    forced to disk before the next, as every logged line is: the floor the disk sets under the
//    launch's own handle of the log;
//  - ForcedLogLinesAmidStores: the same lines forced where a launch forces them, between the
//    stores' openings (not timed), whose new files each forcing then carries to disk as well; in
//    the first two of its rounds also a frame of the size and format the launches draw into,
//    in memory the process never had before, filled once: the pages a launch's first frame
//    lands in, which a real process always meets fresh and this one's first two launches did
//    (the allocator keeps the freed frame's pages for the later ones);
//  - FirstFrameRaw: the first signed-in frame by the libraries alone: every text the launch's
//    window shows laid out and drawn by QTextLayout, over the shapes and pictures it paints
//    (fills, outlines, icons), taken down once from a launch and painted again by QPainter;
//  - MaskLine: the log's masking of one line of standard error, as long as the log takes whole
//    (1 MiB) and shorter, of each keyed shape, against the same line with its keys renamed to
//    none the log knows (MaskUnkeyedLine): the worst shape's time and ratio at 1 MiB are the goals.
// The goals are printed after the runs, one line each.

#include "GuiBenchmarkMain.h"
#include "PaintRecording.h"
#include "TextFloors.h"
#include "TimeFigures.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserCredentials.h"
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/Label.h"
#include "ZelvoKit/model/ZVMyRepositorySession.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "ZelvoKit/support/log/ZVLogSanitization.h"
#include "ZelvoKit/support/log/ZVStandardErrorPipe.h"
#include "app/StartUp.h"
#include "app/shell/ZVAppDelegate.h"
#include "app/shell/ZVGlobals.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/SharedState.h"
#include "platform/ui/StartUp.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/view/Window.h"
#include "tools/emulator/demo/DemoService.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QTemporaryDir>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSyncTimeoutMs = 60000;
constexpr double kRatioGoal = 1.5;
constexpr double kLaunchGoalMs = 600;

// Each keyed shape the log masks, a piece of it to repeat, and the same piece with its keys
// renamed to none the log knows.
struct LineShape {
    const char* name;
    const char* piece;
    const char* unkeyed;
};
constexpr LineShape kLineShapes[] = {
    {"key=value", "ticket=tk_7f3a9c1e5b&n=2 ", "tacket=tk_7f3a9c1e5b&n=2 "},
    {"JSON pairs", R"({"password": "hunter 2", "id": 1}, )",
     R"({"passwand": "hunter 2", "id": 1}, )"},
    {"JSON values", R"("registration_code": 654321, "keywords": ["salary", "Dana"], )",
     R"("registration_cade": 654321, "keywards": ["salary", "Dana"], )"},
    {"single quotes", "{'token': 'tk_7f3a9c1e'}, ", "{'tokan': 'tk_7f3a9c1e'}, "},
    {"cookies", "token_id=ABC123; lang=en; ", "token_ad=ABC123; lang=en; "},
    {"header", "Token: T0KEN, ", "Tokan: T0KEN, "},
    {"subject", "subject=Plans ", "subjact=Plans "},
    {"encoded query", "state=next%3Dx%26ticket%3Dtk_7f3a9c1e%26n%3D2 ",
     "state=next%3Dx%26tacket%3Dtk_7f3a9c1e%26n%3D2 "},
    {"address with a ticket",
     "GET api.example.com:8443/files/get?id=7&ticket=tk_7f3a9c1e5b failed, ",
     "GET api.example.com:8443/files/get?id=7&tacket=tk_7f3a9c1e5b failed, "},
};
// The longest line the log masks whole, and the shorter ones measured beside it.
constexpr qsizetype kLongestLine = 1 << 20;
constexpr qsizetype kShorterLines[] = {16 << 10, 64 << 10, 256 << 10};
constexpr double kMaskRatioGoal = 3.0;
constexpr double kMaskGoalMs = 500;

std::string maskLineName(const char* kind, const LineShape& shape, qsizetype length) {
    return std::string(kind) + "/" + shape.name + "/" + std::to_string(length >> 10) + "KiB";
}

QString lineOf(const char* piece, qsizetype length) {
    const QString unit = QString::fromUtf8(piece);
    QString line;
    line.reserve(length + unit.size());
    while (line.size() < length) {
        line += unit;
    }
    return line;
}

void maskLineRuns(benchmark::State& state, const char* piece, qsizetype length) {
    const QString line = lineOf(piece, length);
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZVLogSanitization::sanitizeText(line));
    }
}

void registerMaskLines() {
    for (const LineShape& shape : kLineShapes) {
        for (const qsizetype length : kShorterLines) {
            benchmark::RegisterBenchmark(maskLineName("MaskLine", shape, length).c_str(),
                                         maskLineRuns, shape.piece, length)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(5);
        }
        for (const auto& [kind, piece] :
             {std::pair{"MaskLine", shape.piece}, std::pair{"MaskUnkeyedLine", shape.unkeyed}}) {
            benchmark::RegisterBenchmark(maskLineName(kind, shape, kLongestLine).c_str(),
                                         maskLineRuns, piece, kLongestLine)
                ->Unit(benchmark::kMillisecond)
                ->Iterations(5);
        }
    }
}

// The keyed shape whose 1 MiB line costs the most against the same line without keys.
void printMaskGoals(const RatioReporter& reporter) {
    const auto& s = reporter.seconds;
    const LineShape* worst = nullptr;
    double worstRatio = 0;
    for (const LineShape& shape : kLineShapes) {
        const auto keyed = s.find(maskLineName("MaskLine", shape, kLongestLine));
        const auto unkeyed = s.find(maskLineName("MaskUnkeyedLine", shape, kLongestLine));
        if (keyed != s.end() && unkeyed != s.end() &&
            (!worst || keyed->second / unkeyed->second > worstRatio)) {
            worst = &shape;
            worstRatio = keyed->second / unkeyed->second;
        }
    }
    if (worst) {
        std::printf("Mask 1 MiB keyed line / unkeyed line (worst: %s): %.2f (goal: at most %.2f)\n",
                    worst->name, worstRatio, kMaskRatioGoal);
    }
    double slowestMs = -1;
    const LineShape* slowest = nullptr;
    for (const LineShape& shape : kLineShapes) {
        const auto keyed = s.find(maskLineName("MaskLine", shape, kLongestLine));
        if (keyed != s.end() && keyed->second * 1000 > slowestMs) {
            slowest = &shape;
            slowestMs = keyed->second * 1000;
        }
    }
    if (slowest) {
        std::printf("Mask 1 MiB keyed line (worst: %s), ms: %.1f (goal: at most %.0f)\n",
                    slowest->name, slowestMs, kMaskGoalMs);
    }
}

std::vector<double> launchMs;
std::vector<double> forcedLinesMs;
std::vector<double> forcedAmidStoresMs;
// The fresh frames' fills over every round of the run that made them, as a launch's share.
double freshFrameFillPerRoundMs = -1;
// The launches that meet their frame in fresh memory, and the frame they draw.
constexpr int kFreshFrameLaunches = 2;
QSize frameSize;
QImage::Format frameFormat = QImage::Format_Invalid;
// The lines one launch adds to the error log, and where the log lies.
qsizetype launchLogLines = 0;
QString logPath;

qsizetype logLineCount(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
}

// The process ends: every shared object goes, the files stay.
void quit(std::shared_ptr<ZVAppDelegate>& delegate) {
    platform::Application::shared().setDelegate({});
    delegate.reset();
    platform::resetSharedState();
    platform::Scheduler::main().reset();
}

// A test's delegate keeps standard error: the error log then holds its own handle and forces each
// line to disk. The application's own redirects standard error into the log, which then forces
// none.
std::shared_ptr<ZVAppDelegate> launch(const QString& service, bool asShipped = false) {
    auto delegate = std::make_shared<ZVAppDelegate>(ZVAppDelegate::Options{asShipped});
    ZVApi::api().setCustomBaseURL(service);
    platform::Application::shared().setDelegate(delegate);
    platform::Application::shared().launch();
    return delegate;
}

// The demo service, with both accounts signed in once and synced, then the process ended.
struct World {
    QTemporaryDir root;
    zvdemo::DemoService service;
    bool ready = false;

    World() {
        platform::Paths::setRoot(root.path());
        if (!service.start()) {
            return;
        }
        auto delegate = launch(service.baseUrl());
        for (const zvdemo::DemoAccount& account : service.accounts()) {
            ZVApi::api().loginWithEmail(account.email, account.password);
            // Synced as a user's store is a moment after signing in: the stream caught up, and
            // every conversation's short record loaded, which the inbox needs to list it.
            const bool synced = platform::Scheduler::main().runUntil(
                [&] {
                    const auto session = std::dynamic_pointer_cast<ZVRepositorySession>(
                        ZVApi::api().sessions().value(account.accountId));
                    return session &&
                           session->eventHorizon() >=
                               service.emulator().eventHorizon(account.accountId) &&
                           !session->conversations().isEmpty() &&
                           std::ranges::all_of(session->conversations(), [](const auto& c) {
                               return c->recordCompleteness() >= Conversation::RecordTiny;
                           });
                },
                kSyncTimeoutMs);
            if (!synced) {
                return;
            }
        }
        ZVApi::api().saveContext();
        quit(delegate);
        ready = true;
    }
};

World& world() {
    static World w;
    return w;
}

void launchRuns(benchmark::State& state, bool asShipped) {
    World& w = world();
    if (!w.ready) {
        state.SkipWithError("the demo accounts could not be synced");
        return;
    }
    if (!asShipped) {
        logPath = ZVErrorLog::errorLog().logFilePath();
    }
    for (auto _ : state) {
        const qsizetype linesBefore = asShipped ? 0 : logLineCount(logPath);
        const Clock::time_point start = Clock::now();
        auto delegate = launch(w.service.baseUrl(), asShipped);
        ZVGlobals& globals = delegate->globals();
        globals.window()->updateNow();
        const QImage frame = globals.window()->render();
        if (!asShipped) {
            launchMs.push_back(milliseconds(Clock::now() - start));
        }
        state.PauseTiming();
        frameSize = frame.size();
        frameFormat = frame.format();
        if (!asShipped) {
            logPath = ZVErrorLog::errorLog().logFilePath();
            launchLogLines = logLineCount(logPath) - linesBefore;
        }
        // The inbox shows the stored conversations in its first frame.
        const auto& shown = globals.session();
        const bool listed =
            shown && std::ranges::any_of(shown->labels(), [](const auto& label) {
                return label->conversations() && label->conversations()->count() > 0;
            });
        const bool signedIn =
            globals.isLoggedIn() && ZVApi::api().sessions().size() == 2 && listed &&
            globals.window()->rootViewController() == globals.leftNavigationController() &&
            !frame.isNull();
        quit(delegate);
        state.ResumeTiming();
        if (!signedIn) {
            state.SkipWithError(
                "the launch did not reach the signed-in window with its conversations listed");
            break;
        }
    }
}

void Launch(benchmark::State& state) {
    launchRuns(state, false);
}

// The same launch with standard error redirected as the application does: the difference is the
// error log's lines forced to disk, by this machine's disk.
void LaunchAsShipped(benchmark::State& state) {
    launchRuns(state, true);
}

using SessionFactory = decltype(ZVMyRepositorySession::factory());

// The two demo accounts' stores opened and their maps loaded, as a launch opens them;
// `beforeEach` runs before each store opens.
std::vector<std::shared_ptr<ZVApiSession>> openStores(
    const World& w, const SessionFactory& factory,
    const std::function<void()>& beforeEach = nullptr) {
    std::vector<std::shared_ptr<ZVApiSession>> sessions;
    for (const zvdemo::DemoAccount& account : w.service.accounts()) {
        if (beforeEach) {
            beforeEach();
        }
        auto credentials = std::make_shared<ZVUserCredentials>(account.email);
        credentials->setUuid(account.accountId);
        credentials->setTicket(u"ticket"_s);
        credentials->setCookie(u"cookie"_s);
        ZVJsonParser profiles(
            QJsonObject{{u"profiles"_s, QJsonArray{QJsonObject{{u"account_id"_s, account.accountId},
                                                               {u"email"_s, account.email}}}}});
        sessions.push_back(factory(credentials, &profiles));
    }
    return sessions;
}

// Whether every store came with its conversations; then closes them and resets what they shared.
bool closeStores(std::vector<std::shared_ptr<ZVApiSession>>& sessions) {
    const bool loaded = std::ranges::all_of(sessions, [](const auto& session) {
        const auto repository = std::dynamic_pointer_cast<ZVRepositorySession>(session);
        return repository && !repository->conversations().isEmpty();
    });
    sessions.clear();
    platform::resetSharedState();
    platform::Scheduler::main().reset();
    return loaded;
}

// The stores opened and loaded, each time right after the same opening or, with `afterLaunch`,
// right after a whole launch to its first frame and its end (not timed).
void storeRuns(benchmark::State& state, bool afterLaunch) {
    World& w = world();
    if (!w.ready) {
        state.SkipWithError("the demo accounts could not be synced");
        return;
    }
    const auto factory = ZVMyRepositorySession::factory();
    for (auto _ : state) {
        if (afterLaunch) {
            state.PauseTiming();
            auto delegate = launch(w.service.baseUrl());
            delegate->globals().window()->updateNow();
            const QImage frame = delegate->globals().window()->render();
            quit(delegate);
            state.ResumeTiming();
        }
        std::vector<std::shared_ptr<ZVApiSession>> sessions = openStores(w, factory);
        state.PauseTiming();
        const bool loaded = closeStores(sessions);
        state.ResumeTiming();
        if (!loaded) {
            state.SkipWithError("the stores were not loaded");
            break;
        }
    }
}

void OpenStores(benchmark::State& state) {
    storeRuns(state, false);
}

// The same opening after a launch: the stores as a launch opens them, after other work has had
// the processor, not after the same opening just before. A launch cannot cost less than this and
// its forced lines.
void OpenStoresAfterLaunch(benchmark::State& state) {
    storeRuns(state, true);
}

// The file beside the error log that the forced lines go to.
QString forcedLinesPath() {
    return QFileInfo(logPath).absolutePath() + u"/forced-lines.log"_s;
}

// Appends a logged line to `fd` and forces it to disk, as the error log does with each line;
// false when that fails.
bool forceLine(int fd) {
    static const QByteArray line = "2026-01-05 09:00:00 +0000 ApplicationDidFinishLaunching\n";
    return ::write(fd, line.constData(), static_cast<std::size_t>(line.size())) == line.size() &&
           ::fsync(fd) == 0;
}

int openForcedLines() {
    return ::open(QFile::encodeName(forcedLinesPath()).constData(), O_WRONLY | O_APPEND | O_CREAT,
                  S_IRUSR | S_IWUSR);
}

void ForcedLogLines(benchmark::State& state) {
    if (logPath.isEmpty() || launchLogLines < 1) {
        state.SkipWithError("run Launch first");
        return;
    }
    for (auto _ : state) {
        const int fd = openForcedLines();
        const Clock::time_point start = Clock::now();
        bool written = fd >= 0;
        for (qsizetype i = 0; written && i < launchLogLines; ++i) {
            written = forceLine(fd);
        }
        forcedLinesMs.push_back(milliseconds(Clock::now() - start));
        if (fd >= 0) {
            ::close(fd);
        }
        if (!written) {
            state.SkipWithError("the lines could not be written");
            break;
        }
    }
    QFile::remove(forcedLinesPath());
}

// A frame of the launches' size and format in memory mapped anew, so that its pages are met for
// the first time, as a process's first frame meets them, filled once; the time taken, or -1.
double fillFreshFrame() {
    const QImage::Format format = frameFormat;
    const qsizetype bytesPerLine =
        qsizetype(frameSize.width()) * QImage::toPixelFormat(format).bitsPerPixel() / 8;
    const std::size_t bytes = std::size_t(bytesPerLine) * std::size_t(frameSize.height());
    if (frameSize.isEmpty() || bytes == 0) {
        return -1;
    }
    void* memory =
        ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        return -1;
    }
    const Clock::time_point start = Clock::now();
    {
        QImage frame(static_cast<uchar*>(memory), frameSize.width(), frameSize.height(),
                     bytesPerLine, format);
        frame.fill(Qt::black);
    }
    const double ms = milliseconds(Clock::now() - start);
    ::munmap(memory, bytes);
    return ms;
}

// The launch's lines forced where a launch forces them: one before the stores open, one before
// each store, the rest after them, with the stores closed after each round as a launch's end
// closes them. Each forcing commits what the stores' openings and closings changed in the file
// system since the last one (their journal and shared-memory files made and removed), which the
// lines alone above never carry. In the first rounds, as many as the launches that meet their
// frame in fresh memory, such a frame is filled once after the stores' opening, where a launch
// draws its first frame. Only the forcing and the fills are counted.
void ForcedLogLinesAmidStores(benchmark::State& state) {
    World& w = world();
    const auto stores = static_cast<qsizetype>(w.service.accounts().size());
    if (!w.ready || logPath.isEmpty() || launchLogLines < stores + 1) {
        state.SkipWithError("run Launch first");
        return;
    }
    const auto factory = ZVMyRepositorySession::factory();
    const int fd = openForcedLines();
    bool written = fd >= 0;
    bool filled = true;
    int round = 0;
    double fillsMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Clock::duration forcing{};
        const auto forceTimed = [&] {
            state.ResumeTiming();
            const Clock::time_point start = Clock::now();
            written = written && forceLine(fd);
            forcing += Clock::now() - start;
            state.PauseTiming();
        };
        forceTimed();
        std::vector<std::shared_ptr<ZVApiSession>> sessions = openStores(w, factory, forceTimed);
        for (qsizetype i = stores + 1; i < launchLogLines; ++i) {
            forceTimed();
        }
        forcedAmidStoresMs.push_back(milliseconds(forcing));
        if (round++ < kFreshFrameLaunches) {
            state.ResumeTiming();
            const double fillMs = fillFreshFrame();
            state.PauseTiming();
            filled = fillMs >= 0;
            fillsMs += std::max(fillMs, 0.0);
        }
        const bool loaded = closeStores(sessions);
        state.ResumeTiming();
        if (!written || !loaded || !filled) {
            state.SkipWithError(
                "the lines could not be written, the stores not loaded or the frame not filled");
            break;
        }
    }
    if (written && filled && round > 0) {
        freshFrameFillPerRoundMs = fillsMs / round;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    QFile::remove(forcedLinesPath());
}

// What the first signed-in frame shows, taken down from a launch: its texts, and less its texts
// the shapes and pictures it paints, at the window's scale.
struct ShownFrame {
    std::vector<ShownText> texts;
    std::vector<PaintedShape> shapes;
    qreal scale = 1;
};

ShownFrame shownFirstFrame(const World& w) {
    ShownFrame shown;
    auto delegate = launch(w.service.baseUrl());
    const auto window = delegate->globals().window();
    window->updateNow();
    shown.scale = window->profile().scale;
    collectTexts(*window, QPointF(0, 0), shown.texts);
    ShapeRecorder recorder(frameSize, shown.shapes);
    {
        QPainter painter(&recorder);
        painter.scale(shown.scale, shown.scale);
        window->render(painter);
    }
    quit(delegate);
    return shown;
}

// The first frame drawn by the libraries alone, into a frame of the launches' size and format:
// the least any launch's first frame costs beyond filling its fresh pages.
void FirstFrameRaw(benchmark::State& state) {
    World& w = world();
    if (!w.ready || frameSize.isEmpty()) {
        state.SkipWithError("run Launch first");
        return;
    }
    const ShownFrame shown = shownFirstFrame(w);
    if (shown.texts.empty() || shown.shapes.empty()) {
        state.SkipWithError("the first frame showed nothing");
        return;
    }
    QImage frame(frameSize, frameFormat);
    for (auto _ : state) {
        QPainter painter(&frame);
        painter.scale(shown.scale, shown.scale);
        painter.save();
        paintShapes(painter, shown.shapes);
        painter.restore();
        drawShownTexts(painter, shown.texts);
    }
}

BENCHMARK(Launch)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(OpenStores)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(ForcedLogLines)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(ForcedLogLinesAmidStores)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(OpenStoresAfterLaunch)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(FirstFrameRaw)->Unit(benchmark::kMillisecond)->MinTime(0.5);
// Last: from its first launch on, standard error goes to the error log.
BENCHMARK(LaunchAsShipped)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    // As the application does, before any thread: the launch as shipped hands standard error to
    // the log's reader.
    ZVStandardErrorPipe::startReader();
    registerMaskLines();
    return runGuiBenchmarks(
        argc, argv,
        [] {
            platform::startUpUi();
            ZVStartUpApp();
        },
        [](const RatioReporter& reporter) {
            printMaskGoals(reporter);
            reporter.printRatio("Launch", "OpenStores", kRatioGoal);
            const auto& s = reporter.seconds;
            if (!forcedAmidStoresMs.empty() && freshFrameFillPerRoundMs >= 0 &&
                s.count("OpenStores") != 0) {
                // Beside the goal: the least the mean of the launches can be against the stores'
                // opening, with their logged lines forced amid it and their first frames' fresh
                // pages met, and nothing else done at all.
                const double storesMs = s.at("OpenStores") * 1000;
                const double leastMs =
                    storesMs + median(forcedAmidStoresMs) + freshFrameFillPerRoundMs;
                const auto lines = static_cast<long long>(launchLogLines);
                std::printf(
                    "Limit: (OpenStores + its %lld error-log lines forced to disk amid the stores' "
                    "openings + a fresh frame's first fill in the first %d launches) / "
                    "OpenStores: %.2f (no goal)\n",
                    lines, kFreshFrameLaunches, leastMs / storesMs);
                if (s.count("FirstFrameRaw") != 0) {
                    // The same with the first frame drawn as well, by the libraries alone.
                    std::printf(
                        "Limit: (OpenStores + its %lld error-log lines forced to disk amid the "
                        "stores' openings + a fresh frame's first fill in the first %d launches + "
                        "the first frame's texts, shapes and pictures drawn raw) / OpenStores: "
                        "%.2f (no goal)\n",
                        lines, kFreshFrameLaunches,
                        (leastMs + s.at("FirstFrameRaw") * 1000) / storesMs);
                }
            }
            // A run's time with the launch's logged lines forced to disk added, against the
            // stores' opening alone.
            const auto withForcedLines = [&](const char* run) {
                return (s.at(run) * 1000 + median(forcedLinesMs)) / (s.at("OpenStores") * 1000);
            };
            if (s.count("LaunchAsShipped") != 0 && s.count("OpenStores") != 0) {
                std::printf(
                    "LaunchAsShipped / OpenStores (standard error in the error log, which then "
                    "forces no line to disk): %.2f (no goal)\n",
                    s.at("LaunchAsShipped") / s.at("OpenStores"));
            }
            if (!launchMs.empty() && s.count("OpenStores") != 0) {
                // No goal: the middle launch rather than the mean. The first launches of a
                // process also pay for the first-frame buffer's fresh pages, which the allocator
                // keeps for the later ones.
                std::printf("Launch p50 / OpenStores (the middle launch): %.2f (no goal)\n",
                            median(launchMs) / 1000 / s.at("OpenStores"));
            }
            if (!launchMs.empty() && !forcedLinesMs.empty() && s.count("OpenStores") != 0) {
                std::printf(
                    "Launch less its %lld error-log lines forced to disk / OpenStores (each "
                    "logged line is on disk before the call returns): %.2f (no goal)\n",
                    static_cast<long long>(launchLogLines),
                    (median(launchMs) - median(forcedLinesMs)) / 1000 / s.at("OpenStores"));
            }
            if (!launchMs.empty() && !forcedLinesMs.empty() && s.count("OpenStores") != 0) {
                // No goal: the launch against the two floors under it, the stores' opening and
                // its logged lines forced to disk, taken together.
                std::printf(
                    "Launch / (OpenStores + its %lld error-log lines forced to disk): %.2f (no "
                    "goal)\n",
                    static_cast<long long>(launchLogLines),
                    median(launchMs) / (s.at("OpenStores") * 1000 + median(forcedLinesMs)));
            }
            if (!forcedLinesMs.empty() && s.count("OpenStores") != 0) {
                // The least Launch / OpenStores can be while the launch forces its logged lines to
                // disk one by one and does nothing else at all: when the disk is slow, above the
                // goal by itself.
                std::printf(
                    "Limit: (OpenStores + its %lld error-log lines forced to disk) / OpenStores: "
                    "%.2f (no goal)\n",
                    static_cast<long long>(launchLogLines), withForcedLines("OpenStores"));
            }
            if (!forcedAmidStoresMs.empty() && s.count("OpenStores") != 0) {
                // The same least ratio with the lines forced where a launch forces them, between
                // the stores' openings, each carrying their file changes to disk too.
                std::printf(
                    "Limit: (OpenStores + its %lld error-log lines forced to disk amid the stores' "
                    "openings) / OpenStores: %.2f (no goal)\n",
                    static_cast<long long>(launchLogLines),
                    (s.at("OpenStores") * 1000 + median(forcedAmidStoresMs)) /
                        (s.at("OpenStores") * 1000));
            }
            if (s.count("OpenStoresAfterLaunch") != 0 && s.count("OpenStores") != 0) {
                std::printf(
                    "OpenStoresAfterLaunch / OpenStores (the same opening after a launch's other "
                    "work instead of after itself): %.2f (no goal)\n",
                    s.at("OpenStoresAfterLaunch") / s.at("OpenStores"));
            }
            if (!forcedLinesMs.empty() && s.count("OpenStoresAfterLaunch") != 0 &&
                s.count("OpenStores") != 0) {
                // The least Launch / OpenStores can be with the stores opened as a launch opens
                // them and its logged lines forced to disk, and nothing else done at all.
                std::printf(
                    "Limit: (OpenStoresAfterLaunch + its %lld error-log lines forced to disk) / "
                    "OpenStores: %.2f (no goal)\n",
                    static_cast<long long>(launchLogLines),
                    withForcedLines("OpenStoresAfterLaunch"));
            }
            if (!launchMs.empty()) {
                std::printf(
                    "Launch to the first signed-in frame, ms p50: %.1f (goal: at most "
                    "%.0f)\n",
                    median(launchMs), kLaunchGoalMs);
            }
        });
}
