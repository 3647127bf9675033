#include "platform/foundation/FileRemoval.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThreadPool>
#include <QtCore/QUuid>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// A folder being removed is renamed so: hidden, and told apart from anything else a folder holds.
const QString kRemovedSuffix = QStringLiteral(".removed");

// One thread, so removals end in the order they began. A static: a process that ends waits for
// what is left, which is only what was begun just before.
QThreadPool& remover() {
    static QThreadPool pool;
    static const bool once = [] {
        pool.setMaxThreadCount(1);
        // Idle, the thread ends: nothing stays running between removals.
        pool.setExpiryTimeout(1000);
        return true;
    }();
    (void)once;
    return pool;
}

bool isRemovedFolder(const QFileInfo& entry) {
    return entry.isDir() && !entry.isSymLink() && entry.fileName().startsWith(u'.') &&
           entry.fileName().endsWith(kRemovedSuffix);
}

// Held open, a file outlives its name: taking the name away is then only the name's work, and the
// blocks are given back when the last descriptor closes, on the worker. A link is never followed.
// -1 where there is nothing to hold (no such file, or not ours to read).
int holdOpen(const QByteArray& name) {
    return ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
}

// Closes what holdOpen() held, on the worker, once its name is gone; or here when the name stays.
void letGo(int fd, bool nameGone) {
    if (fd < 0) {
        return;
    }
    if (!nameGone) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return;
    }
    remover().start([fd] { ::close(fd); });
}

}  // namespace

bool removeFileSoon(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = holdOpen(name);
    const bool removed = ::unlink(name.constData()) == 0;
    letGo(fd, removed);
    return removed;
}

bool replaceFileSoon(const QString& source, const QString& target) {
    const QByteArray replaced = QFile::encodeName(target);
    const int fd = holdOpen(replaced);
    const bool renamed =
        ::rename(QFile::encodeName(source).constData(), replaced.constData()) == 0;
    letGo(fd, renamed);
    return renamed;
}

bool removeFolderSoon(const QString& path) {
    const QFileInfo folder(path);
    if (!folder.exists() && !folder.isSymLink()) {
        return true;
    }
    if (!folder.isDir() || folder.isSymLink()) {
        return QFile::remove(path);
    }
    const QString parent = folder.absolutePath();
    const QString aside = parent + QStringLiteral("/.") +
                          QUuid::createUuid().toString(QUuid::WithoutBraces) + kRemovedSuffix;
    if (!QDir().rename(folder.absoluteFilePath(), aside)) {
        // Another file system under it, or no right to rename: removed here, as before.
        return QDir(path).removeRecursively();
    }
    remover().start([parent] {
        // This one, and any that a process which ended first left beside it.
        const QFileInfoList entries = QDir(parent).entryInfoList(
            QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks);
        for (const QFileInfo& entry : entries) {
            if (isRemovedFolder(entry)) {
                QDir(entry.absoluteFilePath()).removeRecursively();
            }
        }
    });
    return true;
}

void waitForRemovals() {
    remover().waitForDone();
}

}  // namespace platform
