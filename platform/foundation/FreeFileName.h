#pragma once

#include <QtCore/QString>

namespace platform {

// The longest name of one file the file systems take, in bytes of its UTF-8.
constexpr qsizetype kMaxFileNameBytes = 255;

// `name` when its UTF-8 takes no more than `maxBytes`; else the name cut before its extension,
// between characters, so that it does, the extension kept. Never empty: a first character longer
// than that is cut between its code points.
QString fittedFileName(const QString& name, qsizetype maxBytes = kMaxFileNameBytes);

// `path` when nothing is there, else the first of "<name> 2.<ext>", "<name> 3.<ext>"… beside it
// that is free, so that a new file never replaces an earlier one of the same name. The name is
// fitted first, and each numbered one cut so that its number stays.
QString freeFilePath(const QString& path);

}  // namespace platform
