#pragma once

#include <QtCore/QString>

namespace platform {

// Removing a large file gives its blocks back to the disk, which can take the disk a second or
// more a gigabyte (discards, a fragmented file). These take the name away at once, so that the
// caller may make a new file or folder of the same name right after, and give the blocks back on
// a worker of their own.

// Removes the file `path` (or the link: never what it points at). False where the name could not
// be removed, a missing file included, as QFile::remove.
bool removeFileSoon(const QString& path);

// Renames `source` over `target` in one step, as rename(2) does; the file that `target` named is
// given back on the worker. False, with both left as they were, where the rename fails.
bool replaceFileSoon(const QString& source, const QString& target);

// Removes the folder `path` and all it holds: renamed at once to a hidden name beside it, deleted
// on the worker. A folder left so by a process that ended first goes with the next folder removed
// beside it. False where the folder could not be taken away; a missing folder counts as removed.
bool removeFolderSoon(const QString& path);

// Waits until every removal begun has ended: for tests, and for a process about to end.
void waitForRemovals();

}  // namespace platform
