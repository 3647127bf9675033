#include "ZelvoKit/support/log/ZVStandardErrorPipe.h"

#include "ZelvoKit/support/log/ZVLogSanitization.h"
#include "platform/foundation/OwnerOnly.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// A longer run of bytes without a line feed is appended in pieces of this size.
constexpr qsizetype MaxLineLength = 16384;
constexpr std::size_t ReadChunk = 4096;
// A writer waits for the reader at most this long: a stuck reader must not hang the program.
constexpr auto DrainWaitLimit = std::chrono::seconds(2);
// An abort waits for the reader in steps of 1 ms, about as long.
constexpr int AbortWaitSteps = 2000;
constexpr long AbortWaitStepNanoseconds = 1000000;

long currentThreadId() {
    return static_cast<long>(::syscall(SYS_gettid));
}

struct Pipe {
    int readFd = -1;  // the pipe's reading end, non-blocking
    // A byte here asks the reader to append everything it has, a line without its end too.
    int wakeRead = -1;
    int wakeWrite = -1;
    int savedStderr = -1;  // the standard error the process started with, given back at exit
    std::thread reader;
    std::atomic<long> readerThreadId{0};
    std::atomic<bool> stopping{false};
    // Requests to append everything, numbered, and the last one the reader has served.
    std::atomic<unsigned> requested{0};
    std::atomic<unsigned> served{0};
    std::mutex sinkMutex;  // keeps each append whole
    int sinkFd = -1;
    // Bytes taken from the pipe, and those of them handled (their lines appended, the start of a
    // line kept): a writer waits for what was in the pipe or the reader's hands when it asked.
    // The reader takes under the lock, so a writer never misses bytes between the pipe and it.
    std::mutex drainMutex;
    std::condition_variable drained;
    std::uint64_t taken = 0;
    std::uint64_t handled = 0;
    struct sigaction previousAbort {};
};

// Made once and never freed: fd 2 points at the pipe until exit.
std::atomic<Pipe*> shared{nullptr};

bool onReaderThread(const Pipe& pipe) {
    return pipe.readerThreadId.load() == currentThreadId();
}

int unreadBytes(const Pipe& pipe) {
    int unread = 0;
    return ::ioctl(pipe.readFd, FIONREAD, &unread) == 0 ? unread : 0;
}

void append(Pipe& pipe, const QByteArray& bytes) {
    if (bytes.isEmpty()) {
        return;
    }
    std::lock_guard lock(pipe.sinkMutex);
    platform::writeAll(pipe.sinkFd, bytes);
}

void appendSanitized(QByteArrayView line, QByteArray& out) {
    out += ZVLogSanitization::sanitizeText(QString::fromUtf8(line)).toUtf8();
    out += '\n';
}

// Moves the complete lines of `pending` into `out`, sanitised; with `whole`, the rest as well.
void takeLines(QByteArray& pending, QByteArray& out, bool whole) {
    qsizetype begin = 0;
    for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n', begin)) {
        appendSanitized(QByteArrayView(pending).sliced(begin, end - begin), out);
        begin = end + 1;
    }
    while (pending.size() - begin >= MaxLineLength || (whole && begin < pending.size())) {
        const qsizetype length = std::min(MaxLineLength, pending.size() - begin);
        appendSanitized(QByteArrayView(pending).sliced(begin, length), out);
        begin += length;
    }
    pending.remove(0, begin);
}

// Async-signal-safe.
void wake(const Pipe& pipe) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(pipe.wakeWrite, &byte, 1);
}

void readLoop(Pipe& pipe) {
    pipe.readerThreadId = currentThreadId();
    QByteArray pending;  // the start of a line whose end has not come yet
    char buffer[ReadChunk];
    for (bool open = true; open;) {
        pollfd fds[2] = {{pipe.readFd, POLLIN, 0}, {pipe.wakeRead, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        // The wake bytes go before the request is read, so a request made after they went is
        // served by a round of its own.
        const bool everything = (fds[1].revents & POLLIN) != 0;
        while (everything && ::read(pipe.wakeRead, buffer, sizeof buffer) > 0) {
        }
        const unsigned serving = pipe.requested.load();
        // A round takes what the pipe held when it began, so that a writer that never pauses
        // cannot keep a request waiting.
        for (int left = unreadBytes(pipe);;) {
            ssize_t count = 0;
            int error = 0;
            {
                std::lock_guard lock(pipe.drainMutex);
                do {
                    count = ::read(pipe.readFd, buffer, sizeof buffer);
                    error = errno;
                } while (count < 0 && error == EINTR);
                pipe.taken += static_cast<std::uint64_t>(std::max<ssize_t>(count, 0));
            }
            if (count <= 0) {
                // 0: every writer has gone; EAGAIN: nothing more for now.
                open = count < 0 && error == EAGAIN;
                break;
            }
            pending.append(buffer, count);
            QByteArray out;
            takeLines(pending, out, false);
            append(pipe, out);
            {
                std::lock_guard lock(pipe.drainMutex);
                pipe.handled += static_cast<std::uint64_t>(count);
            }
            pipe.drained.notify_all();
            left -= static_cast<int>(count);
            if (left <= 0) {
                break;
            }
        }
        if (everything || !open) {
            QByteArray out;
            takeLines(pending, out, true);
            append(pipe, out);
        }
        if (everything) {
            pipe.served = serving;
            if (pipe.stopping) {
                break;
            }
        }
    }
}

// What was written right before an abort (a library's last words, a sanitizer's report) is
// appended before the process goes, as it was when standard error was the file itself.
void onAbort(int signal) {
    Pipe* pipe = shared.load();
    if (!pipe->stopping && !onReaderThread(*pipe)) {
        const unsigned ticket = pipe->requested.fetch_add(1) + 1;
        wake(*pipe);
        const timespec step{0, AbortWaitStepNanoseconds};
        for (int i = 0; i < AbortWaitSteps && pipe->served.load() < ticket; ++i) {
            ::nanosleep(&step, nullptr);
        }
    }
    ::sigaction(SIGABRT, &pipe->previousAbort, nullptr);
    ::raise(signal);
}

// Lines written after this go where standard error went before the log took it, unsanitised
// text never reaching the log.
void finishAtExit() {
    Pipe* pipe = shared.load();
    if (onReaderThread(*pipe)) {
        return;
    }
    std::fflush(stderr);
    ::dup2(pipe->savedStderr, STDERR_FILENO);
    pipe->stopping = true;
    pipe->requested.fetch_add(1);
    wake(*pipe);
    pipe->reader.join();
}

void closeAll(std::initializer_list<int> fds) {
    for (const int fd : fds) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

}  // namespace

bool ZVStandardErrorPipe::start(int sinkFd) {
    if (Pipe* pipe = shared.load()) {
        std::lock_guard lock(pipe->sinkMutex);
        ::close(std::exchange(pipe->sinkFd, sinkFd));
        return true;
    }
    int ends[2] = {-1, -1};
    int wakeEnds[2] = {-1, -1};
    const int saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    // Only the reading end is non-blocking: a writer waits for a slow reader rather than lose its
    // line.
    if (saved < 0 || ::pipe2(ends, O_CLOEXEC) != 0 ||
        ::pipe2(wakeEnds, O_CLOEXEC | O_NONBLOCK) != 0 ||
        ::fcntl(ends[0], F_SETFL, O_NONBLOCK) != 0) {
        closeAll({sinkFd, saved, ends[0], ends[1], wakeEnds[0], wakeEnds[1]});
        return false;
    }
    auto* pipe = new Pipe;
    pipe->readFd = ends[0];
    pipe->wakeRead = wakeEnds[0];
    pipe->wakeWrite = wakeEnds[1];
    pipe->savedStderr = saved;
    pipe->sinkFd = sinkFd;
    // The sanitiser's tables are made before the exit handler is registered, so that they are
    // destroyed after it has stopped the reader.
    ZVLogSanitization::sanitizeText(QStringLiteral("'a b' c:/d e.f"));
    const auto discard = [&] {
        closeAll({sinkFd, saved, ends[0], ends[1], wakeEnds[0], wakeEnds[1]});
        delete pipe;
    };
    try {
        pipe->reader = std::thread(readLoop, std::ref(*pipe));
    } catch (const std::system_error&) {
        discard();
        return false;
    }
    std::fflush(stderr);
    if (::dup2(ends[1], STDERR_FILENO) < 0) {
        pipe->stopping = true;
        wake(*pipe);
        pipe->reader.join();
        discard();
        return false;
    }
    ::close(ends[1]);
    shared = pipe;
    std::atexit(&finishAtExit);
    struct sigaction action {};
    action.sa_handler = &onAbort;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGABRT, &action, &pipe->previousAbort);
    return true;
}

bool ZVStandardErrorPipe::isStarted() {
    return shared.load() != nullptr;
}

void ZVStandardErrorPipe::waitUntilDrained() {
    Pipe* pipe = shared.load();
    if (!pipe || pipe->stopping || onReaderThread(*pipe)) {
        return;
    }
    std::unique_lock lock(pipe->drainMutex);
    const std::uint64_t target = pipe->taken + static_cast<std::uint64_t>(unreadBytes(*pipe));
    pipe->drained.wait_for(lock, DrainWaitLimit,
                           [pipe, target] { return pipe->handled >= target; });
}

void ZVStandardErrorPipe::appendLine(const QByteArray& line) {
    Pipe* pipe = shared.load();
    if (!pipe) {
        return;
    }
    waitUntilDrained();
    append(*pipe, line);
}
