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
#include <utility>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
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

// A longer run of bytes without a line feed is appended in pieces of this size.
constexpr qsizetype MaxLineLength = 16384;
constexpr std::size_t ReadChunk = 16384;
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
// serves the process's requests until it has gone.
class Reader {
public:
    Reader(int pipeFd, int controlFd) : pipeFd_(pipeFd), controlFd_(controlFd) {}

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

private:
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
            copyToStandardError(buffer, count);
            pending_.append(buffer, count);
            appendLines(false);
            left -= static_cast<int>(count);
            if (left <= 0) {
                return;
            }
        }
    }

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
            closeAll({sinkFd_});
            sinkFd_ = passed_.front();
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

    // Moves the complete lines of what was read to the file, sanitised; with `whole`, the rest as
    // well.
    void appendLines(bool whole) {
        QByteArray out;
        qsizetype begin = 0;
        for (qsizetype end = pending_.indexOf('\n'); end >= 0;
             end = pending_.indexOf('\n', begin)) {
            appendSanitized(QByteArrayView(pending_).sliced(begin, end - begin), out);
            begin = end + 1;
        }
        while (pending_.size() - begin >= MaxLineLength || (whole && begin < pending_.size())) {
            const qsizetype length = std::min(MaxLineLength, pending_.size() - begin);
            appendSanitized(QByteArrayView(pending_).sliced(begin, length), out);
            begin += length;
        }
        pending_.remove(0, begin);
        append(out);
    }

    static void appendSanitized(QByteArrayView line, QByteArray& out) {
        out += ZVLogSanitization::sanitizeText(QString::fromUtf8(line)).toUtf8();
        out += '\n';
    }

    void append(const QByteArray& bytes) {
        if (!bytes.isEmpty() && sinkFd_ >= 0) {
            platform::writeAll(sinkFd_, bytes);
        }
    }

    // The reader's own standard error is the one the process started with.
    void copyToStandardError(const char* bytes, ssize_t count) {
        if (!copying_) {
            return;
        }
        while (count > 0) {
            const ssize_t written = ::write(STDERR_FILENO, bytes, static_cast<std::size_t>(count));
            if (written < 0 && errno == EINTR) {
                continue;
            }
            if (written <= 0) {
                // Gone (a closed terminal): the file still gets everything.
                copying_ = false;
                return;
            }
            bytes += written;
            count -= written;
        }
    }

    const int pipeFd_;
    const int controlFd_;
    int sinkFd_ = -1;
    bool pipeOpen_ = true;
    bool controlOpen_ = true;
    bool copying_ = CopiesToStandardError;
    QByteArray pending_;   // the start of a line whose end has not come yet
    QByteArray requests_;  // the start of a request whose end has not come yet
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
    ::fcntl(pipeFd, F_SETFL, O_NONBLOCK);
    Reader(pipeFd, controlFd).run();
    // Nothing of the process it was copied from is finished here.
    ::_exit(0);
}

// The process's side. Requests go one at a time, each answer read by the thread that asked.
struct Client {
    std::mutex mutex;
    int control = -1;    // the socket to the reader
    int pipeWrite = -1;  // the pipe's writing end until it becomes fd 2
    int original = -1;   // the standard error the process started with
    Number requested = 0;
    QByteArray answers;  // answers read and not yet taken
    std::atomic<bool> started{false};
};

// Made once and never freed: fd 2 points at the pipe until exit.
Client& client() {
    static Client* const shared = new Client;
    return *shared;
}

bool sendAll(int fd, const QByteArray& bytes, int passedFd) {
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        iovec chunk{const_cast<char*>(bytes.constData()) + sent,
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
        const ssize_t count = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false;
        }
        sent += count;
    }
    return true;
}

enum class Outcome { Answered, TimedOut, ReaderGone };

// Waits for the answer to `number`; older ones, whose wait ended, are dropped.
Outcome awaitAnswer(Client& c, Number number) {
    const auto deadline = std::chrono::steady_clock::now() + AnswerWaitLimit;
    for (;;) {
        while (c.answers.size() >= static_cast<qsizetype>(sizeof(Number))) {
            Number answered = 0;
            std::memcpy(&answered, c.answers.constData(), sizeof answered);
            c.answers.remove(0, sizeof answered);
            if (answered == number) {
                return Outcome::Answered;
            }
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            return Outcome::TimedOut;
        }
        pollfd fd{c.control, POLLIN, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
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

// With the lock held. True once the reader has served the request.
bool request(Client& c, Kind kind, const QByteArray& bytes, int passedFd = -1) {
    if (c.control < 0) {
        errno = ECHILD;
        return false;
    }
    const Number number = ++c.requested;
    const QByteArray message =
        header(kind, number, static_cast<std::uint32_t>(bytes.size())) + bytes;
    const Outcome outcome =
        sendAll(c.control, message, passedFd) ? awaitAnswer(c, number) : Outcome::ReaderGone;
    if (outcome == Outcome::ReaderGone) {
        // Ended from outside: standard error goes back where it went, so that writing to it
        // cannot end this process as well; the log's own lines go there with it.
        if (c.started) {
            ::dup2(c.original, STDERR_FILENO);
            c.started = false;
        }
        closeAll({std::exchange(c.control, -1)});
        errno = ECHILD;
    }
    return outcome == Outcome::Answered;
}

}  // namespace

void ZVStandardErrorPipe::startReader() {
    Client& c = client();
    std::lock_guard lock(c.mutex);
    if (c.control >= 0) {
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
    // What stdio holds is written once, not by both copies.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        closeAll({ends[1], control[0]});
        runReader(ends[0], control[1]);
    }
    closeAll({ends[0], control[1]});
    if (pid < 0) {
        closeAll({ends[1], control[0]});
        return;
    }
    c.control = control[0];
    c.pipeWrite = ends[1];
}

bool ZVStandardErrorPipe::start(int sinkFd) {
    Client& c = client();
    std::lock_guard lock(c.mutex);
    const bool taken = request(c, Kind::Sink, QByteArray(), sinkFd);
    // The reader has a descriptor of its own now.
    closeAll({sinkFd});
    if (!taken || c.started) {
        return taken;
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
    std::lock_guard lock(c.mutex);
    if (c.started && !request(c, Kind::Append, line) && !c.started) {
        // The reader has just been found gone: the line goes where standard error goes now.
        platform::writeAll(STDERR_FILENO, line);
    }
}
