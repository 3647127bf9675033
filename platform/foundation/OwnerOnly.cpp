#include "platform/foundation/OwnerOnly.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QStringList>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr mode_t kFolderMode = S_IRWXU;
constexpr mode_t kFileMode = S_IRUSR | S_IWUSR;
constexpr mode_t kPermissionBits = 07777;
// Large enough that the calls cost little, small enough that a copy's memory stays flat.
constexpr qint64 kCopyBlockSize = 1024 * 1024;

// The umask only takes bits away, and a strange one may take the owner's: set the mode outright.
bool restrict(const QByteArray& path, mode_t mode) {
    struct ::stat info {};
    if (::stat(path.constData(), &info) != 0) {
        return false;
    }
    return (info.st_mode & kPermissionBits) == mode || ::chmod(path.constData(), mode) == 0;
}

}  // namespace

bool makeOwnerOnlyFolder(const QString& path) {
    if (path.isEmpty()) {
        return false;
    }
    const QString absolute = QDir::cleanPath(QDir(path).absolutePath());
    // Most calls ask for a folder made earlier (every path of the application's own asks again):
    // one look settles those, where the walk below costs two calls a level.
    if (struct ::stat info{}; ::stat(QFile::encodeName(absolute).constData(), &info) == 0 &&
                              S_ISDIR(info.st_mode) &&
                              (info.st_mode & kPermissionBits) == kFolderMode) {
        return true;
    }
    // Walk down from the root, creating what is missing.
    const QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += QLatin1Char('/') + part;
        const QByteArray encoded = QFile::encodeName(current);
        if (::mkdir(encoded.constData(), kFolderMode) == 0) {
            if (!restrict(encoded, kFolderMode)) {
                return false;
            }
        } else if (struct ::stat info{};
                   ::stat(encoded.constData(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            return false;
        }
    }
    struct ::stat info {};
    const QByteArray encoded = QFile::encodeName(absolute);
    return ::stat(encoded.constData(), &info) == 0 &&
           S_ISDIR(info.st_mode)&& restrict(encoded, kFolderMode);
}

int openOwnerOnly(const QString& path, int flags) {
    const QByteArray encoded = QFile::encodeName(path);
    const int fd = ::open(encoded.constData(), flags | O_CREAT | O_CLOEXEC, kFileMode);
    if (fd < 0) {
        return -1;
    }
    struct ::stat info {};
    if (::fstat(fd, &info) != 0 ||
        ((info.st_mode & kPermissionBits) != kFileMode && ::fchmod(fd, kFileMode) != 0)) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const QByteArray& bytes) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            if (written == 0) {
                errno = ENOSPC;
            }
            return false;
        }
        data += written;
        left -= written;
    }
    return true;
}

bool restrictToOwner(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    struct ::stat info {};
    if (::lstat(encoded.constData(), &info) != 0) {
        return errno == ENOENT;
    }
    // A link's target may not be ours to change, and a folder is not a file.
    return !S_ISREG(info.st_mode) || restrict(encoded, kFileMode);
}

bool copyOwnerOnly(const QString& source, const QString& target, QString* error,
                   const CopyObserver& observer) {
    QFile from(source);
    if (!from.open(QIODevice::ReadOnly)) {
        if (error) {
            *error = from.errorString();
        }
        return false;
    }
    return copyOwnerOnly(from, target, error, observer);
}

bool copyOwnerOnly(QIODevice& from, const QString& target, QString* error,
                   const CopyObserver& observer) {
    const auto fail = [error](const QString& reason) {
        if (error) {
            *error = reason;
        }
        return false;
    };
    // Created owner-only rather than restricted afterwards: the source's own mode never shows.
    const int fd = openOwnerOnly(target, O_WRONLY | O_EXCL);
    if (fd < 0) {
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    }
    // A clone shares the source's blocks until either is written: instant, and no bytes read.
    // Where the file system has none (or another one holds the target) the bytes are copied.
    const auto* file = qobject_cast<const QFileDevice*>(&from);
    if (!observer && file && from.pos() == 0 && ::ioctl(fd, FICLONE, file->handle()) == 0) {
        ::close(fd);
        return true;
    }
    QFile to;
    const auto discard = [&](const QString& reason) {
        to.close();
        QFile::remove(target);
        return fail(reason);
    };
    if (!to.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return discard(to.errorString());
    }
    QByteArray block(kCopyBlockSize, Qt::Uninitialized);
    for (qint64 read = 0; (read = from.read(block.data(), block.size())) != 0;) {
        if (read < 0) {
            return discard(from.errorString());
        }
        if (to.write(block.constData(), read) != read) {
            return discard(to.errorString());
        }
        if (observer && !observer(QByteArrayView(block.constData(), read))) {
            return discard(QStringLiteral("The copy was stopped."));
        }
    }
    return to.flush() || discard(to.errorString());
}

}  // namespace platform
