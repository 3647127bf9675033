/*
 * Gives a new file another file's bytes: shareFileBytes tries a hard link, then a copy-on-write
 * clone, unless the test switch is off; copyDescriptorInPieces reads and writes every byte.
 * Targets are created 0600 with O_EXCL, so an existing file is never overwritten, and a failure
 * removes what was created.
 */
#include "platform/foundation/SharedFileBytes.h"

#include "platform/foundation/OwnerOnly.h"

#include <QtCore/QFile>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform {

namespace {

// Large enough that a copy is not held up by calls, small enough not to count in memory.
constexpr std::size_t kPieceSize = 1024 * 1024;

// A function-local static made on first use and atomic, so any thread may read or flip the switch.
std::atomic<bool>& sharingAllowed() {
    static std::atomic<bool> allowed{true};
    return allowed;
}

bool fail(QString* error, int code) {
    if (error) {
        *error = QString::fromLocal8Bit(std::strerror(code));
    }
    return false;
}

bool cloneFile(const QByteArray& source, const QString& target, QString* error) {
    const int from = ::open(source.constData(), O_RDONLY | O_CLOEXEC);
    if (from < 0) {
        return fail(error, errno);
    }
    const int to = openOwnerOnly(target, O_WRONLY | O_EXCL | O_CLOEXEC);
    if (to < 0) {
        // Saved before close(), which may change errno.
        const int code = errno;
        ::close(from);
        return fail(error, code);
    }
    const bool cloned = ::ioctl(to, FICLONE, from) == 0;
    const int code = errno;
    ::close(from);
    ::close(to);
    if (!cloned) {
        // The empty file made above goes again, so a failed clone leaves nothing at `target`.
        QFile::remove(target);
        return fail(error, code);
    }
    return true;
}

}  // namespace

void setFileBytesSharingAllowed(bool allowed) {
    sharingAllowed() = allowed;
}

bool fileBytesSharingAllowed() {
    return sharingAllowed();
}

bool shareFileBytes(const QString& source, const QString& target, QString* error) {
    if (!sharingAllowed()) {
        // Refuses with EXDEV, the error a link across disks gives.
        return fail(error, EXDEV);
    }
    const QByteArray from = QFile::encodeName(source);
    if (::link(from.constData(), QFile::encodeName(target).constData()) == 0) {
        return true;
    }
    // Another disk, or one without links: a clone, where the file system makes them.
    if (errno == ENOENT || errno == EEXIST) {
        return fail(error, errno);
    }
    return cloneFile(from, target, error);
}

bool copyDescriptorInPieces(int sourceFd, const QString& target, QString* error) {
    const int to = openOwnerOnly(target, O_WRONLY | O_EXCL | O_CLOEXEC);
    if (to < 0) {
        return fail(error, errno);
    }
    const auto discard = [&](int code) {
        ::close(to);
        QFile::remove(target);
        return fail(error, code);
    };
    std::vector<char> piece(kPieceSize);
    off_t offset = 0;
    for (;;) {
        // The explicit offset leaves the descriptor's own position alone, so the copy starts at
        // byte 0 wherever the caller left it: a 2.5 MiB file reads 1 MiB, 1 MiB, 0.5 MiB, then 0.
        const ssize_t read = ::pread(sourceFd, piece.data(), piece.size(), offset);
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0) {
            return discard(errno);
        }
        if (read == 0) {
            break;
        }
        if (!writeAll(to, QByteArray::fromRawData(piece.data(), read))) {
            return discard(errno);
        }
        offset += read;
    }
    // Whole on the disk before anything names it.
    if (::fsync(to) != 0) {
        return discard(errno);
    }
    ::close(to);
    return true;
}

}  // namespace platform
