#include "platform/foundation/AtomicFile.h"

#include "platform/foundation/FreeFileName.h"
#include "platform/foundation/OwnerOnly.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// mkostemp() replaces the X's.
constexpr char kTemporarySuffix[] = ".XXXXXX";
constexpr qsizetype kTemporarySuffixBytes = sizeof(kTemporarySuffix) - 1;

QString lastError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

mode_t modeOf(QFileDevice::Permissions permissions) {
    mode_t mode = 0;
    const auto add = [&](QFileDevice::Permissions bits, mode_t bit) {
        if (permissions & bits) {
            mode |= bit;
        }
    };
    add(QFileDevice::ReadOwner | QFileDevice::ReadUser, S_IRUSR);
    add(QFileDevice::WriteOwner | QFileDevice::WriteUser, S_IWUSR);
    add(QFileDevice::ExeOwner | QFileDevice::ExeUser, S_IXUSR);
    add(QFileDevice::ReadGroup, S_IRGRP);
    add(QFileDevice::WriteGroup, S_IWGRP);
    add(QFileDevice::ExeGroup, S_IXGRP);
    add(QFileDevice::ReadOther, S_IROTH);
    add(QFileDevice::WriteOther, S_IWOTH);
    add(QFileDevice::ExeOther, S_IXOTH);
    return mode;
}

}  // namespace

// Written by hand rather than through QSaveFile: its commit syncs the file a second time and
// ignores what that sync reports, so a short write on a full disk could still replace the good
// file. Here the one sync is checked before the rename.
bool writeFileAtomically(const QString& path, const QByteArray& bytes,
                         QFileDevice::Permissions permissions, QString* error) {
    const auto fail = [error](const QString& reason) {
        if (error) {
            *error = reason;
        }
        return false;
    };
    if (path.isEmpty()) {
        return fail(QStringLiteral("no path"));
    }
    const QByteArray target = QFile::encodeName(path);
    // Beside the target, its name cut so that the random part still fits in a name.
    const QFileInfo file(path);
    QByteArray temporary = QFile::encodeName(file.dir().filePath(fittedFileName(
                               file.fileName(), kMaxFileNameBytes - kTemporarySuffixBytes))) +
                           kTemporarySuffix;
    int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return fail(lastError());
    }
    const auto discard = [&](const QString& reason) {
        if (fd >= 0) {
            ::close(fd);
        }
        ::unlink(temporary.constData());
        return fail(reason);
    };
    // Set on the descriptor, before the first byte: the umask does not apply to it.
    if (::fchmod(fd, modeOf(permissions ? permissions : kOwnerOnlyFile)) != 0) {
        return discard(lastError());
    }
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0) {
        return discard(lastError());
    }
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) {
        return discard(lastError());
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        return discard(lastError());
    }
    return true;
}

}  // namespace platform
