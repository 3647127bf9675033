#pragma once

#include <QtCore/QString>

namespace platform {

// Gives the new file `target` the bytes of `source` without reading them: a second name of the
// same file (a hard link), else a copy-on-write clone of its blocks. Only for files that nobody
// changes in place, since a link shares later writes too. False, with nothing left at `target`,
// where the file system offers neither (another disk, no links, no clones).
bool shareFileBytes(const QString& source, const QString& target, QString* error = nullptr);

// Copies what `sourceFd` holds, from its start, to the new file `target` as 0600, a block at a
// time, and syncs it. Seconds for a large file: for a worker thread. On failure nothing is left at
// `target`. The descriptor stays open.
bool copyDescriptorInPieces(int sourceFd, const QString& target, QString* error = nullptr);

// For tests: off, shareFileBytes() always declines, as a disk that can neither link nor clone.
void setFileBytesSharingAllowed(bool allowed);
bool fileBytesSharingAllowed();

}  // namespace platform
