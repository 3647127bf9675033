#include "ZelvoKit/support/log/ZVStandardErrorPipe.h"

#include "ZelvoKit/support/log/ZVLogSanitization.h"
#include "platform/foundation/OwnerOnly.h"
#include "platform/foundation/ProgramStandardError.h"

#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZV_SANITIZED_BUILD 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) && !defined(ZV_SANITIZED_BUILD)
#define ZV_SANITIZED_BUILD 1
#endif

namespace {

constexpr std::size_t ReadChunk = 16384;
// Ends the part kept of a line that was cut: "…" and the line feed.
constexpr char CutLineEnd[] = "\xE2\x80\xA6\n";
// The process waits for the reader's answer at most this long: a stuck reader must not hang it.
constexpr auto AnswerWaitLimit = std::chrono::seconds(2);
// Descriptors that can come with one request.
constexpr int MaxPassedDescriptors = 4;

#ifdef ZV_SANITIZED_BUILD
constexpr bool CopiesToStandardError = true;
#else
constexpr bool CopiesToStandardError = false;
#endif

// A request to the reader: its kind, its number (the answer, once it is served) and the length of
// the bytes that follow; a sink request carries the log file's descriptor.
enum class Kind : std::uint8_t { Append = 1, Sink = 2 };
constexpr qsizetype HeaderSize = 1 + 2 * sizeof(std::uint32_t);
using Number = std::uint32_t;

QByteArray header(Kind kind, Number number, std::uint32_t length) {
    QByteArray bytes(HeaderSize, Qt::Uninitialized);
    bytes[0] = static_cast<char>(kind);
    std::memcpy(bytes.data() + 1, &number, sizeof number);
    std::memcpy(bytes.data() + 1 + sizeof number, &length, sizeof length);
    return bytes;
}

int unreadBytes(int fd) {
    int unread = 0;
    return ::ioctl(fd, FIONREAD, &unread) == 0 ? unread : 0;
}

void closeAll(std::initializer_list<int> fds) {
    for (const int fd : fds) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

// The reader's side: the copy of the process that reads the pipe until every writer has gone and
// serves the process's requests until it has gone. Once it has gone, the process reads its own
// pipe with the same object (no control socket then).
class Reader {
public:
    // `copyFd`: where what the pipe gives is copied as it was written, or -1.
    Reader(int pipeFd, int controlFd, int copyFd)
        : pipeFd_(pipeFd), controlFd_(controlFd), copyFd_(copyFd) {}

    void run() {
        while (pipeOpen_ || controlOpen_) {
            pollfd fds[2] = {{pipeOpen_ ? pipeFd_ : -1, POLLIN, 0},
                             {controlOpen_ ? controlFd_ : -1, POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                break;
            }
            if (fds[1].revents != 0 && !readRequests()) {
                // The process has gone: what it wrote last is appended, a line cut short too.
                controlOpen_ = false;
                readPipe();
                appendLines(true);
            }
            if (pipeOpen_ && fds[0].revents != 0) {
                readPipe();
            }
        }
        appendLines(true);
    }

    // Takes what the pipe held when called (a writer that never pauses cannot hold a request up)
    // and appends its complete lines.
    void readPipe() {
        char buffer[ReadChunk];
        for (int left = unreadBytes(pipeFd_); pipeOpen_;) {
            const ssize_t count = ::read(pipeFd_, buffer, sizeof buffer);
            if (count < 0 && errno == EINTR) {
                continue;
            }
            if (count <= 0) {
                // 0: every writer has gone; EAGAIN: nothing more for now.
                if (count == 0 || errno != EAGAIN) {
                    pipeOpen_ = false;
                    appendLines(true);
                }
                return;
            }
            copy(buffer, count);
            pending_.append(buffer, count);
            appendLines(false);
            left -= static_cast<int>(count);
            if (left <= 0) {
                return;
            }
        }
    }

    bool isPipeOpen() const { return pipeOpen_; }

    void setSink(int fd) { closeAll({std::exchange(sinkFd_, fd)}); }

    void append(const QByteArray& bytes) {
        if (!bytes.isEmpty() && sinkFd_ >= 0) {
            platform::writeAll(sinkFd_, bytes);
        }
    }

private:
    // False once the process has gone.
    bool readRequests() {
        char buffer[ReadChunk];
        alignas(cmsghdr) char ancillary[CMSG_SPACE(sizeof(int) * MaxPassedDescriptors)];
        iovec chunk{buffer, sizeof buffer};
        msghdr message{};
        message.msg_iov = &chunk;
        message.msg_iovlen = 1;
        message.msg_control = ancillary;
        message.msg_controllen = sizeof ancillary;
        const ssize_t count = ::recvmsg(controlFd_, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        if (count < 0) {
            return errno == EAGAIN || errno == EINTR;
        }
        for (cmsghdr* part = CMSG_FIRSTHDR(&message); part; part = CMSG_NXTHDR(&message, part)) {
            if (part->cmsg_level == SOL_SOCKET && part->cmsg_type == SCM_RIGHTS) {
                const std::size_t n = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                for (std::size_t i = 0; i < n; ++i) {
                    int fd = -1;
                    std::memcpy(&fd, CMSG_DATA(part) + i * sizeof(int), sizeof fd);
                    passed_.push_back(fd);
                }
            }
        }
        if (count == 0) {
            return false;
        }
        requests_.append(buffer, count);
        while (requests_.size() >= HeaderSize) {
            Number number = 0;
            std::uint32_t length = 0;
            std::memcpy(&number, requests_.constData() + 1, sizeof number);
            std::memcpy(&length, requests_.constData() + 1 + sizeof number, sizeof length);
            if (requests_.size() < HeaderSize + static_cast<qsizetype>(length)) {
                break;
            }
            const auto kind = static_cast<Kind>(requests_.at(0));
            serve(kind, QByteArrayView(requests_).sliced(HeaderSize, length));
            requests_.remove(0, HeaderSize + length);
            answer(number);
        }
        return true;
    }

    // What the pipe holds now was written before the request: it goes first.
    void serve(Kind kind, QByteArrayView bytes) {
        readPipe();
        if (kind == Kind::Sink && !passed_.empty()) {
            setSink(passed_.front());
            passed_.pop_front();
        } else if (kind == Kind::Append) {
            append(bytes.toByteArray());
        }
    }

    void answer(Number number) {
        // The process may have gone meanwhile: nothing to tell then.
        [[maybe_unused]] const ssize_t sent =
            ::send(controlFd_, &number, sizeof number, MSG_NOSIGNAL);
    }

    // Moves the complete lines of what was read to the file, each sanitised whole: a secret or a
    // character across the edge of a piece would pass in clear, or garbled. With `whole`, the rest
    // as well.
    void appendLines(bool whole) {
        QByteArray out;
        qsizetype begin = 0;
        for (qsizetype end = pending_.indexOf('\n', scanned_); end >= 0;
             end = pending_.indexOf('\n', begin)) {
            if (!std::exchange(cutting_, false)) {
                appendSanitized(QByteArrayView(pending_).sliced(begin, end - begin), out);
            }
            begin = end + 1;
        }
        const QByteArrayView rest = QByteArrayView(pending_).sliced(begin);
        if (!cutting_ && rest.size() > ZVStandardErrorPipe::MaxLineLength) {
            appendCut(rest.first(ZVStandardErrorPipe::MaxLineLength), out);
            cutting_ = true;
        }
        if (cutting_) {
            // What a cut line goes on with is left out, up to its line feed.
            begin = pending_.size();
            cutting_ = !whole;
        } else if (whole && !rest.isEmpty()) {
            appendSanitized(rest, out);
            begin = pending_.size();
        }
        pending_.remove(0, begin);
        scanned_ = pending_.size();
        append(out);
    }

    static void appendSanitized(QByteArrayView line, QByteArray& out, const char* end = "\n") {
        out += ZVLogSanitization::sanitizeText(QString::fromUtf8(line)).toUtf8();
        out += end;
    }

    // The start of a line too long to hold, kept up to its last blank: the word the cut falls in
    // (half a ticket, half a character) goes with the rest of the line.
    static void appendCut(QByteArrayView start, QByteArray& out) {
        const auto blank = std::find_if(start.rbegin(), start.rend(),
                                        [](char c) { return c == ' ' || c == '\t'; });
        appendSanitized(start.first(start.rend() - blank), out, CutLineEnd);
    }

    void copy(const char* bytes, ssize_t count) {
        while (copyFd_ >= 0 && count > 0) {
            const ssize_t written = ::write(copyFd_, bytes, static_cast<std::size_t>(count));
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                // Gone (a closed terminal): the file still gets everything.
                copyFd_ = -1;
                return;
            }
            bytes += written;
            count -= written;
        }
    }

    const int pipeFd_;
    const int controlFd_;
    int copyFd_;
    int sinkFd_ = -1;
    bool pipeOpen_ = true;
    bool controlOpen_ = true;
    QByteArray pending_;     // the start of a line whose end has not come yet
    qsizetype scanned_ = 0;  // how much of it is known to hold no line feed
    bool cutting_ = false;   // a line was cut: what follows up to its line feed is left out
    QByteArray requests_;    // the start of a request whose end has not come yet
    std::deque<int> passed_;
};

// Keeps only 0, 1 and 2 and the given descriptors: the reader holds nothing of the process's that
// should end with it.
void closeAllBut(int first, int second) {
    std::vector<int> open;
    if (DIR* folder = ::opendir("/proc/self/fd")) {
        while (const dirent* entry = ::readdir(folder)) {
            const int fd = std::atoi(entry->d_name);
            if (fd > STDERR_FILENO && fd != first && fd != second && fd != ::dirfd(folder)) {
                open.push_back(fd);
            }
        }
        ::closedir(folder);
    }
    for (const int fd : open) {
        ::close(fd);
    }
}

[[noreturn]] void runReader(int pipeFd, int controlFd) {
    ::prctl(PR_SET_NAME, "zelvo-log");
    // It ends when every writer has: a terminal's Ctrl-C or hang-up, or a signal to the process
    // group, would take the last lines with it.
    for (const int signal : {SIGINT, SIGHUP, SIGTERM, SIGQUIT, SIGPIPE}) {
        ::signal(signal, SIG_IGN);
    }
    closeAllBut(pipeFd, controlFd);
    // Standard error stays: whoever waits for the end of the process's output waits for the
    // last lines to be in the file as well.
    const int nothing = ::open("/dev/null", O_RDWR);
    if (nothing >= 0) {
        ::dup2(nothing, STDIN_FILENO);
        ::dup2(nothing, STDOUT_FILENO);
        closeAll({nothing});
    }
    // Its own standard error is the one the process started with.
    Reader(pipeFd, controlFd, CopiesToStandardError ? STDERR_FILENO : -1).run();
    // Nothing of the process it was copied from is finished here.
    ::_exit(0);
}

// The process's side. Requests go one at a time, each answer read by the thread that asked.
struct Client {
    std::mutex mutex;
    pid_t reader = 0;      // the reader's process, once made
    int control = -1;      // the socket to the reader while it lives
    int pipeRead = -1;     // the pipe's reading end, read by the process once the reader has gone
    int pipeWrite = -1;    // the pipe's writing end until it becomes fd 2
    int original = -1;     // the standard error the process started with
    int sink = -1;         // the log file, for the lines the reader does not take in time
    Number requested = 0;  // the last request sent
    Number answered = 0;   // the last request served
    QByteArray answers;    // the start of an answer whose end has not come yet
    QByteArray unsent;     // the rest of a request whose sending ran out of time
    // Lines sent whose answer has not come: the process appends them itself if the reader goes.
    std::deque<std::pair<Number, QByteArray>> unanswered;
    // A wait ran out and the reader has not answered since: lines go to the file without it.
    bool lagging = false;
    std::optional<Reader> own;  // the process's own reading of its pipe once the reader has gone
    std::atomic<bool> started{false};
};

// Made once and never freed: fd 2 points at the pipe until exit.
Client& client() {
    static Client* const shared = new Client;
    return *shared;
}

using Clock = std::chrono::steady_clock;

int millisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// Sends what it can of `bytes` (with `passedFd` on its first byte) until the deadline. The count
// sent, or -1 once the reader has gone.
qsizetype sendUntil(int fd, QByteArrayView bytes, int passedFd, Clock::time_point deadline) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        iovec chunk{const_cast<char*>(bytes.data()) + sent,
                    static_cast<std::size_t>(bytes.size() - sent)};
        msghdr message{};
        message.msg_iov = &chunk;
        message.msg_iovlen = 1;
        alignas(cmsghdr) char ancillary[CMSG_SPACE(sizeof(int))] = {};
        if (sent == 0 && passedFd >= 0) {
            message.msg_control = ancillary;
            message.msg_controllen = sizeof ancillary;
            cmsghdr* part = CMSG_FIRSTHDR(&message);
            part->cmsg_level = SOL_SOCKET;
            part->cmsg_type = SCM_RIGHTS;
            part->cmsg_len = CMSG_LEN(sizeof(int));
            std::memcpy(CMSG_DATA(part), &passedFd, sizeof passedFd);
        }
        const ssize_t count = ::sendmsg(fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) {
            sent += count;
        } else if (count < 0 && errno == EAGAIN) {
            // A reader that does not read (stopped) must not hold the process past the deadline.
            const int left = millisecondsUntil(deadline);
            pollfd room{fd, POLLOUT, 0};
            if (left == 0 || (::poll(&room, 1, left) < 0 && errno != EINTR)) {
                return left == 0 ? sent : -1;
            }
        } else if (count == 0 || errno != EINTR) {
            return -1;
        }
    }
    return sent;
}

// Answers come in the order of the requests; numbers wrap.
bool isServed(const Client& c, Number number) {
    return static_cast<std::int32_t>(c.answered - number) >= 0;
}

enum class Outcome { Answered, TimedOut, ReaderGone };

// Reads answers until `number` has been served or the deadline has passed (a past one: only the
// answers there already).
Outcome awaitAnswer(Client& c, Number number, Clock::time_point deadline) {
    for (;;) {
        while (c.answers.size() >= static_cast<qsizetype>(sizeof(Number))) {
            std::memcpy(&c.answered, c.answers.constData(), sizeof c.answered);
            c.answers.remove(0, sizeof c.answered);
        }
        while (!c.unanswered.empty() && isServed(c, c.unanswered.front().first)) {
            c.unanswered.pop_front();
        }
        if (isServed(c, number)) {
            return Outcome::Answered;
        }
        pollfd fd{c.control, POLLIN, 0};
        const int ready = ::poll(&fd, 1, millisecondsUntil(deadline));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0) {
            return Outcome::TimedOut;
        }
        char buffer[64];
        const ssize_t count = ::read(c.control, buffer, sizeof buffer);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
            continue;
        }
        if (count <= 0) {
            return Outcome::ReaderGone;
        }
        c.answers.append(buffer, count);
    }
}

// With the lock held, once the reader has gone (killed): the process reads its own pipe from now
// on, so that fd 2 keeps a reader and what reaches it is still masked on its way to the file,
// never shown unmasked where the process was started.
void readerGone(Client& c) {
    if (c.control < 0) {
        return;
    }
    closeAll({std::exchange(c.control, -1)});
    c.lagging = false;
    c.unsent.clear();
    if (c.started) {
        c.own.emplace(c.pipeRead, -1, CopiesToStandardError ? c.original : -1);
        c.own->setSink(std::exchange(c.sink, -1));
        c.own->readPipe();
        // A line the reader may have appended before it went comes twice rather than never.
        for (const auto& [number, line] : c.unanswered) {
            c.own->append(line);
        }
    }
    c.unanswered.clear();
}

// With the lock held. Whether the reader has answered everything sent since a wait ran out;
// never waits.
bool caughtUp(Client& c) {
    if (!c.lagging) {
        return true;
    }
    if (!c.unsent.isEmpty()) {
        const qsizetype sent = sendUntil(c.control, c.unsent, -1, Clock::now());
        if (sent < 0) {
            readerGone(c);
            return false;
        }
        c.unsent.remove(0, sent);
    }
    if (awaitAnswer(c, c.requested, Clock::now()) == Outcome::ReaderGone) {
        readerGone(c);
        return false;
    }
    c.lagging = !c.unsent.isEmpty() || !isServed(c, c.requested);
    return !c.lagging;
}

enum class Result {
    Served,   // the reader has done it
    Pending,  // sent but not answered in time: the reader does it when it goes on
    NotSent,  // the reader lags: a line was not sent
    Gone,     // the reader has gone: a line is in the file through the process's own reading
};

// With the lock held. An append waits for the reader only while it answers in time.
Result request(Client& c, Kind kind, const QByteArray& bytes, int passedFd = -1) {
    if (c.control < 0) {
        return Result::Gone;
    }
    if (!caughtUp(c) && (c.control < 0 || kind == Kind::Append || !c.unsent.isEmpty())) {
        return c.control < 0 ? Result::Gone : Result::NotSent;
    }
    const Number number = ++c.requested;
    const QByteArray message =
        header(kind, number, static_cast<std::uint32_t>(bytes.size())) + bytes;
    if (kind == Kind::Append && !bytes.isEmpty()) {
        c.unanswered.emplace_back(number, bytes);
    }
    const qsizetype sent = sendUntil(c.control, message, passedFd, Clock::now() + AnswerWaitLimit);
    Outcome outcome = Outcome::ReaderGone;
    if (sent == message.size()) {
        outcome = awaitAnswer(c, number, Clock::now() + AnswerWaitLimit);
    } else if (sent >= 0) {
        // The rest goes first once the reader reads again: a request is never cut.
        c.unsent = message.sliced(sent);
        outcome = Outcome::TimedOut;
    }
    switch (outcome) {
        case Outcome::Answered:
            return Result::Served;
        case Outcome::TimedOut:
            c.lagging = true;
            return Result::Pending;
        case Outcome::ReaderGone:
            break;
    }
    readerGone(c);
    return Result::Gone;
}

// Reaps the reader when it ends, however it ends, then reads the pipe in its place.
void watchReader(pid_t reader) {
    while (::waitpid(reader, nullptr, 0) < 0 && errno == EINTR) {
    }
    Client& c = client();
    {
        std::lock_guard lock(c.mutex);
        readerGone(c);
        if (!c.own) {
            // Gone before it had the log: standard error was never turned over to it.
            return;
        }
    }
    for (;;) {
        pollfd fd{c.pipeRead, POLLIN, 0};
        if (::poll(&fd, 1, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        std::lock_guard lock(c.mutex);
        c.own->readPipe();
        if (!c.own->isPipeOpen()) {
            return;
        }
    }
}

}  // namespace

void ZVStandardErrorPipe::startReader() {
    Client& c = client();
    std::lock_guard lock(c.mutex);
    if (c.reader > 0) {
        return;
    }
    int ends[2] = {-1, -1};
    int control[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return;
    }
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, control) != 0) {
        closeAll({ends[0], ends[1]});
        return;
    }
    // Shared with the reader: whichever reads, a read never blocks.
    ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
    // What stdio holds is written once, not by both copies.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        closeAll({ends[1], control[0]});
        runReader(ends[0], control[1]);
    }
    closeAll({control[1]});
    if (pid < 0) {
        closeAll({ends[0], ends[1], control[0]});
        return;
    }
    c.reader = pid;
    c.control = control[0];
    c.pipeRead = ends[0];
    c.pipeWrite = ends[1];
    try {
        std::thread(watchReader, pid).detach();
    } catch (const std::system_error&) {
        // Without a thread to spare the reader is not reaped if it ends before the process.
    }
}

bool ZVStandardErrorPipe::start(int sinkFd) {
    Client& c = client();
    std::lock_guard lock(c.mutex);
    // The process's own handle, for the lines the reader does not take in time.
    const int sink = ::fcntl(sinkFd, F_DUPFD_CLOEXEC, 3);
    const Result result = request(c, Kind::Sink, QByteArray(), sinkFd);
    // The reader has a descriptor of its own now.
    closeAll({sinkFd});
    if (result != Result::Served) {
        closeAll({sink});
        errno = result == Result::Gone ? ECHILD : ETIMEDOUT;
        return false;
    }
    closeAll({std::exchange(c.sink, sink)});
    if (c.started) {
        return true;
    }
    const int original = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (original < 0) {
        return false;
    }
    std::fflush(stderr);
    if (::dup2(c.pipeWrite, STDERR_FILENO) < 0) {
        closeAll({original});
        return false;
    }
    closeAll({std::exchange(c.pipeWrite, -1)});
    c.original = original;
    platform::setStandardErrorForPrograms(original);
    c.started = true;
    return true;
}

bool ZVStandardErrorPipe::isStarted() {
    return client().started;
}

void ZVStandardErrorPipe::waitUntilDrained() {
    appendLine(QByteArray());
}

void ZVStandardErrorPipe::appendLine(const QByteArray& line) {
    Client& c = client();
    if (!c.started) {
        return;
    }
    // A library's message raised while this thread appends would come back with the lock held.
    thread_local bool appending = false;
    if (appending) {
        return;
    }
    appending = true;
    {
        std::lock_guard lock(c.mutex);
        if (c.own) {
            // What fd 2 was given before the line goes first, as the reader has it.
            c.own->readPipe();
            c.own->append(line);
        } else if (request(c, Kind::Append, line) == Result::NotSent && c.sink >= 0 &&
                   !line.isEmpty()) {
            platform::writeAll(c.sink, line);
        }
    }
    appending = false;
}
