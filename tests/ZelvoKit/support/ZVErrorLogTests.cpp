#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "ZelvoKit/support/log/ZVStandardErrorPipe.h"

#include "platform/foundation/Application.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/SharedState.h"
#include "tests/support/FileModes.h"
#include "tests/support/Sanitizers.h"
#include "tests/support/TestEnvironment.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QtGlobal>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <poll.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace Qt::Literals::StringLiterals;

const char* const ChildRootVariable = "ZV_ERRORLOG_CHILD_ROOT";
const char* const ChildScenarioVariable = "ZV_ERRORLOG_CHILD_SCENARIO";
// Lines of about 25 bytes: more than a pipe holds (64 KiB).
constexpr int RawLineCount = 4000;
// Own lines written while the log's reader is stopped: far longer than the child may take if each
// waited for it.
constexpr int StoppedLineCount = 50;
// How long a child waits for its log to hold a line before it gives up.
constexpr auto ChildWaitLimit = std::chrono::seconds(30);
// A line longer than the pieces a pipe is read in, each of whose edges a secret lies across.
constexpr qsizetype LongLineLength = 100 * 1024;
constexpr qsizetype PieceLength = 16 * 1024;
constexpr bool Sanitized = zvtest::kAddressSanitized;

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The log a child left under `root`, read without opening it here: opening a log over its limit
// empties it, as a line too long to hold makes it.
QByteArray childLog(const QString& root) {
    platform::Paths::setRoot(root);
    return readFile(platform::Paths::applicationGroupContainer(
                        platform::Application::shared().applicationGroupIdentifier()) +
                    u"/errors.log"_s);
}

QByteArray expectedLine(const QString& message) {
    const QString date =
        platform::Scheduler::main().currentDate().toUTC().toString(u"yyyy-MM-dd HH:mm:ss"_s);
    return (date + u" +0000 "_s + message + u"\n"_s).toUtf8();
}

// A line of `length` bytes of words with a secret, a name or a word of two-byte characters laid
// across each of `edges`, as written and as the log holds it: masked as one line, with no
// character cut in two.
struct LongLine {
    QByteArray written;
    QByteArray logged;
};

LongLine longLine(qsizetype length, const QList<qsizetype>& edges) {
    const std::pair<QByteArray, QByteArray> shapes[] = {
        {"ticket=tk_7f3a9c1e5b2d4f6a8c0e", "ticket=*23*"},
        {"Жалование", "Жалование"},
        {"password=\"hunter two\"", "password=\"**********\""},
        {"cannot open /home/anna/Offer letter.pdf: gone", "cannot open *27*: gone"},
    };
    LongLine line;
    const auto fill = [&line](qsizetype upTo) {
        while (line.written.size() < upTo) {
            const QByteArray word = upTo - line.written.size() >= 6 ? "lorem " : " ";
            line.written += word;
            line.logged += word;
        }
    };
    for (qsizetype i = 0; i < edges.size(); ++i) {
        const auto& [written, logged] = shapes[i % std::size(shapes)];
        fill(edges[i] - written.size() / 2);
        line.written += written + ' ';
        line.logged += logged + ' ';
    }
    fill(length);
    return line;
}

// The 16 KiB edges of a line of LongLineLength bytes.
const LongLine& lineAcrossPieces() {
    static const LongLine line = [] {
        QList<qsizetype> edges;
        for (qsizetype edge = PieceLength; edge < LongLineLength; edge += PieceLength) {
            edges.append(edge);
        }
        return longLine(LongLineLength, edges);
    }();
    return line;
}

// A line longer than the log takes a line to be: a ticket lies across where it is cut.
const LongLine& lineTooLong() {
    static const LongLine line = [] {
        constexpr qsizetype Cut = ZVStandardErrorPipe::MaxLineLength;
        LongLine made = longLine(Cut + PieceLength, {Cut});
        // Kept up to the blank before the ticket; what follows is left out.
        made.logged = made.written.first(made.written.indexOf("ticket=")) + "…";
        return made;
    }();
    return line;
}

// Where a long line differs from what was expected, with a little of each from there: the whole
// would flood the output.
std::string firstDifference(const QByteArray& actual, const QByteArray& expected) {
    qsizetype at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
        ++at;
    }
    return "at byte " + std::to_string(at) + " of " + std::to_string(actual.size()) + ": \"" +
           actual.mid(at, 60).toStdString() + "\" where \"" + expected.mid(at, 60).toStdString() +
           "\" was expected";
}

// The log's reader: the child of this process that names itself after it.
pid_t logReader() {
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool isNumber = false;
        const pid_t pid = entry.toInt(&isNumber);
        const QByteArray stat = isNumber ? readFile(u"/proc/%1/stat"_s.arg(entry)) : QByteArray();
        if (!stat.contains(" (zelvo-log) ")) {
            continue;
        }
        // "pid (name) state ppid ..."
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[1].toInt() == ::getpid()) {
            return pid;
        }
    }
    return -1;
}

// Not even a zombie is left of the process.
bool isReaped(pid_t pid) {
    siginfo_t info{};
    return ::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD;
}

// Waits until the log holds `bytes`, woken by each change of the file; false after a bound.
bool waitUntilTheLogHolds(const QByteArray& bytes) {
    const QString path = ZVErrorLog::errorLog().logFilePath();
    const int changes = ::inotify_init1(IN_CLOEXEC);
    if (changes < 0) {
        return false;
    }
    bool held = false;
    if (::inotify_add_watch(changes, QFile::encodeName(path).constData(), IN_MODIFY) >= 0) {
        const auto deadline = std::chrono::steady_clock::now() + ChildWaitLimit;
        while (!(held = readFile(path).contains(bytes))) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            pollfd changed{changes, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&changed, 1, static_cast<int>(left.count())) <= 0) {
                break;
            }
            char events[4096];
            [[maybe_unused]] const ssize_t count = ::read(changes, events, sizeof events);
        }
    }
    ::close(changes);
    return held;
}

// A reader left stopped would hold the child's output open, and the test waiting for it.
struct ContinuesAtTheEnd {
    pid_t pid;
    ~ContinuesAtTheEnd() { ::kill(pid, SIGCONT); }
};

// Runs this executable again with only the child scenario below, against `root`, and returns its
// status as a shell gives it (128 + the signal that ended it). It returns once the child's output
// has ended: the log's reader, which holds it as well, has then appended the last lines.
int runChild(const QString& root, const QString& scenario, QByteArray* output) {
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ChildRootVariable), root);
    environment.insert(QString::fromLatin1(ChildScenarioVariable), scenario);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(u"/bin/sh"_s, {u"-c"_s, u"{ \"$0\" \"$@\"; echo \"status $?\"; } 2>&1 | cat"_s,
                               zvtest::executablePath(), u"--gtest_also_run_disabled_tests"_s,
                               u"--gtest_filter=ZVErrorLogChild.DISABLED_Scenario"_s});
    child.waitForFinished(60000);
    *output = child.readAll();
    // A sanitized child's log reader copies what it reads where the child was started, and may
    // still do so after the status line: only that line is taken out.
    const qsizetype last = output->lastIndexOf("status ");
    if (last < 0) {
        return -1;
    }
    qsizetype end = output->indexOf('\n', last);
    end = end < 0 ? output->size() : end + 1;
    bool read = false;
    const int status = output->mid(last + 7, end - last - 7).trimmed().toInt(&read);
    output->remove(last, end - last);
    return read ? status : -1;
}

TEST(ZVErrorLogTest, LogErrorAppendsDatedFormattedLines) {
    ZVErrorLog& log = ZVErrorLog::errorLog();
    const QString path = log.logFilePath();
    ASSERT_FALSE(path.isEmpty());
    EXPECT_TRUE(path.endsWith(u"/errors.log"_s));
    EXPECT_TRUE(path.startsWith(zvtest::testRoot()));
    EXPECT_EQ(log.logFileURL(), QUrl::fromLocalFile(path));

    ZVLogError(u"Exception: %@ code %ld", u"boom"_s, 42L);
    const QByteArray first = expectedLine(u"Exception: boom code 42"_s);
    platform::Scheduler::main().advance(61);
    ZVLogError(u"ApplicationDidFinishLaunching");

    const QByteArray content = readFile(path);
    EXPECT_EQ(content, first + expectedLine(u"ApplicationDidFinishLaunching"_s));
    EXPECT_EQ(log.logFileSize(), content.size());
}

TEST(ZVErrorLogTest, LogOfTheLimitIsKeptAndOneByteMoreIsEmptied) {
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {ZVErrorLog::MaxLogFileSize, ZVErrorLog::MaxLogFileSize},
        {ZVErrorLog::MaxLogFileSize + 1, 0},
    };
    for (const auto& [size, kept] : cases) {
        SCOPED_TRACE(size);
        const QString path = ZVErrorLog::errorLog().logFilePath();
        writeFile(path, QByteArray(size, 'x'));
        platform::resetSharedState();  // the next use opens the log again

        EXPECT_EQ(ZVErrorLog::errorLog().logFileSize(), kept);
        EXPECT_EQ(QFile(path).size(), kept);
        ZVLogError(u"after opening");
        EXPECT_EQ(QFile(path).size(), kept + expectedLine(u"after opening"_s).size());
    }
}

TEST(ZVErrorLogTest, DeleteEmptiesAndLaterLinesStartAtTheBeginning) {
    ZVErrorLog& log = ZVErrorLog::errorLog();
    ZVLogError(u"old line %d", 1);
    ZVLogError(u"old line %d", 2);
    ASSERT_GT(log.logFileSize(), 0);

    log.deleteLogFile();
    EXPECT_EQ(log.logFileSize(), 0);
    EXPECT_EQ(QFile(log.logFilePath()).size(), 0);

    ZVLogError(u"new line");
    EXPECT_EQ(readFile(log.logFilePath()), expectedLine(u"new line"_s));
    EXPECT_EQ(log.logFileSize(), expectedLine(u"new line"_s).size());
}

TEST(ZVErrorLogTest, LivesInTheApplicationGroupsContainer) {
    platform::Application::shared().setApplicationGroupIdentifier(u"group.test.errors"_s);
    EXPECT_EQ(
        ZVErrorLog::errorLog().logFilePath(),
        platform::Paths::applicationGroupContainer(u"group.test.errors"_s) + u"/errors.log"_s);
}

// The log names accounts and conversations: others on the machine may not read it.
TEST(ZVErrorLogTest, LogIsTheUsersAloneWhateverTheUmask) {
    const zvtest::ScopedUmask scopedUmask(022);
    ZVLogError(u"one line");
    ZVErrorLog::errorLog().flush();
    const QString path = ZVErrorLog::errorLog().logFilePath();
    EXPECT_EQ(zvtest::fileMode(path), 0600u);
    EXPECT_EQ(zvtest::fileMode(QFileInfo(path).absolutePath()), 0700u);
}

TEST(ZVErrorLogTest, WithoutContainerLinesGoOnlyToTheSystemLog) {
    const struct {
        const char* name;
        std::function<void()> takeContainerAway;
    } cases[] = {
        {"no application group",
         [] {
             platform::Application::shared().setBundleIdentifier(QString());
             platform::Application::shared().setApplicationGroupIdentifier(QString());
         }},
        {"a root that cannot hold folders",
         [] {
             const QString blocker = zvtest::makeTempDir(u"blocked"_s) + u"/file"_s;
             writeFile(blocker, "not a folder");
             platform::Paths::setRoot(blocker + u"/root"_s);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::resetSharedState();
        c.takeContainerAway();

        ZVErrorLog& log = ZVErrorLog::errorLog();
        ZVLogError(u"nowhere to go");
        log.redirectStdErr();
        log.deleteLogFile();
        EXPECT_TRUE(log.logFilePath().isEmpty());
        EXPECT_TRUE(log.logFileURL().isEmpty());
        EXPECT_EQ(log.logFileSize(), 0);
    }
}

TEST(ZVErrorLogTest, LinesFromSeveralThreadsStayWhole) {
    constexpr int threadCount = 4;
    constexpr int linesPerThread = 25;
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < linesPerThread; ++i) {
                ZVLogError(u"thread %d line %d of a longer message", t, i);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    const QList<QByteArray> lines = readFile(ZVErrorLog::errorLog().logFilePath()).split('\n');
    ASSERT_EQ(lines.size(), threadCount * linesPerThread + 1);
    EXPECT_TRUE(lines.last().isEmpty());
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        EXPECT_TRUE(lines[i].endsWith(" of a longer message")) << lines[i].toStdString();
        EXPECT_TRUE(lines[i].contains(" +0000 thread ")) << lines[i].toStdString();
    }
}

TEST(ZVErrorLogTest, AfterRedirectionStandardErrorLandsInTheLog) {
    const QString root = zvtest::makeTempDir(u"child"_s);
    QByteArray output;
    ASSERT_EQ(runChild(root, u"redirect"_s, &output), 0) << output.toStdString();

    const QByteArray content = childLog(root);
    const QList<QByteArray> lines = content.split('\n');

    // Before: the log's own line, kept by the append.
    ASSERT_EQ(lines.size(), RawLineCount + 7) << content.toStdString();
    EXPECT_TRUE(lines[0].endsWith(" +0000 before redirection")) << content.toStdString();
    // After, in the order written: raw standard error, a long line masked as one, a line too long
    // to hold cut where no secret is, another process's line sanitised on its way in, the system
    // log's line of our own call and no own line, and the line cut short by the exit.
    for (int i = 0; i < RawLineCount; ++i) {
        ASSERT_EQ(lines[1 + i], "raw standard error " + QByteArray::number(i));
    }
    for (const auto& [line, expected] : {std::pair(lines[1 + RawLineCount], &lineAcrossPieces()),
                                         std::pair(lines[2 + RawLineCount], &lineTooLong())}) {
        EXPECT_TRUE(line == expected->logged) << firstDifference(line, expected->logged);
    }
    EXPECT_FALSE(content.contains("5b2d4f6a")) << "a ticket's half is in the log";
    const auto after = lines.begin() + 3 + RawLineCount;
    EXPECT_EQ(after[0], "[1:1:0105/090000.1:ERROR:file_io.cc(51)] Cannot open *27*: gone");
    EXPECT_TRUE(after[1].contains("] after redirection 7")) << content.toStdString();
    EXPECT_FALSE(after[1].contains("+0000")) << content.toStdString();
    EXPECT_EQ(content.count("after redirection"), 1) << content.toStdString();
    EXPECT_EQ(after[2], "last words on *29*");
    EXPECT_FALSE(content.contains("anna")) << content.toStdString();
    // Where the child was started, the redirected lines show only from a sanitized build, whose
    // reports are for the one who started it.
    EXPECT_EQ(output.contains("raw standard error 0\n"), Sanitized) << output.toStdString();
}

// A library's last words, however the process ends, are in the log, as when standard error was
// the file: the last line, and one cut short, included, however many were on their way.
TEST(ZVErrorLogTest, TheLastLinesBeforeTheProcessEndsAreKept) {
    const struct {
        const char* ending;
        int lines;
    } cases[] = {{"segv", 5}, {"exit", 5}, {"abort", 5}, {"segv", 3000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ending << " after " << c.lines << " lines");
        const QString root = zvtest::makeTempDir(u"child"_s);
        QByteArray output;
        const QString scenario = u"end %1 %2"_s.arg(QString::fromLatin1(c.ending)).arg(c.lines);
        EXPECT_NE(runChild(root, scenario, &output), 0) << output.toStdString();

        const QByteArray content = childLog(root);
        QByteArray expected;
        for (int i = 1; i <= c.lines; ++i) {
            expected += "line " + QByteArray::number(i) + " of " + QByteArray::number(c.lines) +
                        " in ****************\n";
        }
        expected += "and a line cut short";
        if (Sanitized && qstrcmp(c.ending, "segv") == 0) {
            // The sanitizer's report of the crash follows, in the log and where it was started.
            EXPECT_TRUE(content.startsWith(expected)) << content.toStdString();
            EXPECT_TRUE(content.contains("ERROR: AddressSanitizer: SEGV")) << content.toStdString();
            EXPECT_TRUE(output.contains("ERROR: AddressSanitizer: SEGV")) << output.toStdString();
        } else {
            EXPECT_EQ(content, expected + "\n");
        }
    }
}

// With its reader gone, the log still gets the process's own lines as the reader would have them
// (masked where they are written) and standard error masked on its way in, and the terminal gets
// neither. A stopped reader is waited for once; the lines go on without it until it answers, and
// through it again once it does.
TEST(ZVErrorLogTest, TheLogGoesOnWhenItsReaderIsKilledOrStopped) {
    QList<QByteArray> whileStopped;
    for (int i = 2; i <= StoppedLineCount; ++i) {
        whileStopped << "] own line while stopped " + QByteArray::number(i);
    }
    const struct {
        const char* scenario;
        QList<QByteArray> lines;  // a part of each line of the log, in order
    } cases[] = {
        {"reader killed",
         {"] own line before the kill", "] own line just after the kill",
          "raw line after the kill in ****************", lineAcrossPieces().logged,
          "] own line after the kill", "library line on ****************"}},
        // The first line waited, ran out and stayed with the reader, which appends it when it
        // goes on, after what standard error gave it meanwhile; the last one, with it when it
        // is killed, is appended by the process.
        {"reader stopped",
         whileStopped + QList<QByteArray>{"raw line while stopped in ****************",
                                          "] own line while stopped 1", "raw line after continuing",
                                          "] own line stopped again"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.scenario);
        const QString root = zvtest::makeTempDir(u"child"_s);
        QByteArray output;
        ASSERT_EQ(runChild(root, QString::fromLatin1(c.scenario), &output), 0)
            << output.toStdString();

        const QByteArray content = childLog(root);
        const QList<QByteArray> lines = content.split('\n');
        ASSERT_EQ(lines.size(), c.lines.size() + 1) << content.toStdString();
        for (qsizetype i = 0; i < c.lines.size(); ++i) {
            EXPECT_TRUE(lines[i].contains(c.lines[i])) << i << ": " << content.toStdString();
        }
        EXPECT_FALSE(content.contains("anna")) << content.toStdString();
        // Where the child was started: no line of its own, and standard error only from a
        // sanitized build, as while the reader ran.
        EXPECT_FALSE(output.contains("own line")) << output.toStdString();
        EXPECT_FALSE(output.contains("library line")) << output.toStdString();
        EXPECT_EQ(output.contains("raw line"), Sanitized) << output.toStdString();
    }
}

TEST(ZVErrorLogTest, DeleteAfterRedirectionRestartsTheFileAtZero) {
    const QString root = zvtest::makeTempDir(u"child"_s);
    QByteArray output;
    ASSERT_EQ(runChild(root, u"delete"_s, &output), 0) << output.toStdString();

    const QByteArray content = childLog(root);
    EXPECT_FALSE(content.contains("before deleting")) << content.toStdString();
    EXPECT_TRUE(content.contains("] after deleting")) << content.toStdString();
    EXPECT_FALSE(content.contains('\0')) << "later lines must not leave a hole";
}

// Run only as a child of the tests above: it redirects this process's standard error.
TEST(ZVErrorLogChild, DISABLED_Scenario) {
    const QByteArray root = qgetenv(ChildRootVariable);
    const QByteArray scenario = qgetenv(ChildScenarioVariable);
    if (root.isEmpty()) {
        GTEST_SKIP() << "runs only as a child process";
    }
    ZVStandardErrorPipe::startReader();
    platform::Paths::setRoot(QString::fromLocal8Bit(root));
    platform::resetSharedState();
    ZVErrorLog& log = ZVErrorLog::errorLog();

    if (scenario == "redirect") {
        ZVLogError(u"before redirection");
        log.redirectStdErr();
        // More than the pipe holds: the writer waits for the reader, and its last lines are still
        // on their way when the next ones are written.
        for (int i = 0; i < RawLineCount; ++i) {
            std::fprintf(stderr, "raw standard error %d\n", i);
        }
        for (const LongLine* line : {&lineAcrossPieces(), &lineTooLong()}) {
            std::fputs((line->written + '\n').constData(), stderr);
        }
        // A process of its own, as the web engine's are, writes to the standard error it inherits.
        ASSERT_EQ(std::system("echo '[1:1:0105/090000.1:ERROR:file_io.cc(51)] Cannot open "
                              "/home/anna/Offer letter.pdf: gone' >&2"),
                  0);
        ZVLogError(u"after redirection %d", 7);
        std::fputs("last words on /home/anna/Notes for Dana.txt", stderr);
    } else if (scenario.startsWith("end ")) {
        log.redirectStdErr();
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        const QList<QByteArray> words = scenario.split(' ');
        const int lines = words[2].toInt();
        for (int i = 1; i <= lines; ++i) {
            std::fprintf(stderr, "line %d of %d in /home/anna/Diary\n", i, lines);
        }
        std::fputs("and a line cut short", stderr);
        if (words[1] == "segv") {
            std::raise(SIGSEGV);
        } else if (words[1] == "abort") {
            std::abort();
        } else if (words[1] == "exit") {
            ::_exit(3);
        }
        FAIL() << "unknown ending " << words[1].toStdString();
    } else if (scenario == "delete") {
        ZVLogError(u"before deleting");
        log.redirectStdErr();
        ZVLogError(u"before deleting, redirected");
        log.deleteLogFile();
        ZVLogError(u"after deleting");
        EXPECT_EQ(log.logFileSize(), QFile(log.logFilePath()).size());
    } else if (scenario == "reader killed") {
        ZVErrorLog::takeLibraryMessages();
        log.redirectStdErr();
        ZVLogError(u"own line before the kill");
        const pid_t reader = logReader();
        ASSERT_GT(reader, 0);
        ASSERT_EQ(::kill(reader, SIGKILL), 0);
        // Found gone by its own request, or by the process's watch on the reader.
        ZVLogError(u"own line just after the kill");
        siginfo_t ended{};
        ::waitid(P_PID, reader, &ended, WEXITED | WNOWAIT);
        // With the reader ended, only the process's own reading, which starts once it has reaped
        // the reader, puts this in the log.
        std::fputs("raw line after the kill in /home/anna/Diary\n", stderr);
        ASSERT_TRUE(waitUntilTheLogHolds("raw line after the kill in "));
        EXPECT_TRUE(isReaped(reader));
        std::fputs((lineAcrossPieces().written + '\n').constData(), stderr);
        ASSERT_TRUE(waitUntilTheLogHolds(lineAcrossPieces().logged + '\n'));
        ZVLogError(u"own line after the kill");
        qWarning("library line on /home/anna/Diary");
    } else if (scenario == "reader stopped") {
        log.redirectStdErr();
        const pid_t reader = logReader();
        ASSERT_GT(reader, 0);
        const ContinuesAtTheEnd continues{reader};
        siginfo_t changed{};
        ASSERT_EQ(::kill(reader, SIGSTOP), 0);
        ASSERT_EQ(::waitid(P_PID, reader, &changed, WSTOPPED), 0);
        for (int i = 1; i <= StoppedLineCount; ++i) {
            ZVLogError(u"own line while stopped %d", i);
        }
        const QByteArray held = readFile(log.logFilePath());
        EXPECT_FALSE(held.contains("] own line while stopped 1\n")) << held.toStdString();
        EXPECT_TRUE(held.contains("] own line while stopped 2\n")) << held.toStdString();
        std::fputs("raw line while stopped in /home/anna/Diary\n", stderr);

        ASSERT_EQ(::kill(reader, SIGCONT), 0);
        ASSERT_TRUE(waitUntilTheLogHolds("] own line while stopped 1\n"));
        // Read after the reader has answered for the line above: the next line finds the answer.
        std::fputs("raw line after continuing\n", stderr);
        ASSERT_TRUE(waitUntilTheLogHolds("raw line after continuing\n"));

        ASSERT_EQ(::kill(reader, SIGSTOP), 0);
        ASSERT_EQ(::waitid(P_PID, reader, &changed, WSTOPPED), 0);
        // It answered again, so this line goes through it and stays with it.
        ZVLogError(u"own line stopped again");
        EXPECT_FALSE(readFile(log.logFilePath()).contains("own line stopped again"));
        ASSERT_EQ(::kill(reader, SIGKILL), 0);
        ASSERT_TRUE(waitUntilTheLogHolds("] own line stopped again\n"));
        EXPECT_TRUE(isReaped(reader));
    } else {
        FAIL() << "unknown scenario " << scenario.toStdString();
    }
}

}  // namespace
