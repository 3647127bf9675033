/*
 * Reads a path's metadata with stat(2), following links: a missing path gives the default stamp,
 * and any other failure gives none, so callers can tell gone from unknown.
 */
#include "platform/foundation/FileStamp.h"

#include <QtCore/QFile>

#include <cerrno>

#include <sys/stat.h>

namespace platform {

std::optional<FileStamp> FileStamp::of(const QString& path) {
    struct ::stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        if (errno == ENOENT) {
            return FileStamp{};
        }
        return std::nullopt;
    }
    constexpr long long kNsPerSecond = 1000000000LL;
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    // Whole seconds and nanoseconds fold into one count: 2 s and 5 ns give 2000000005.
    stamp.modifiedNs = info.st_mtim.tv_sec * kNsPerSecond + info.st_mtim.tv_nsec;
    stamp.changedNs = info.st_ctim.tv_sec * kNsPerSecond + info.st_ctim.tv_nsec;
    return stamp;
}

}  // namespace platform
