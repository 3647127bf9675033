#pragma once

#include <QtCore/QString>

#include <optional>

#include <sys/types.h>

namespace platform {

// What identifies one version of a file on disk. Times are kept to the nanosecond where the
// filesystem has them, so a file rewritten within the same second still stamps differently; a
// file replaced by another (moved over it) differs by its inode even when it keeps size and times.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    long long changedNs = 0;

    bool operator==(const FileStamp&) const = default;

    // The stamp of what is at `path` now: one that does not exist when nothing is there; none when
    // it cannot be examined. Any thread.
    static std::optional<FileStamp> of(const QString& path);
};

}  // namespace platform
