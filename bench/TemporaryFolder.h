#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QTemporaryDir>

#include <cstdlib>

// Called first in a benchmark program: what it puts in the system's temporary folder goes into a
// folder of its own instead, removed when the program ends. The accounts that benchmarks share
// are made once and never destroyed, and so their folders would stay behind.
inline void useOwnTemporaryFolder() {
    // Never destroyed either: it is read at exit.
    static const QString* own = nullptr;
    if (own) {
        return;
    }
    QTemporaryDir made(QDir::tempPath() + QStringLiteral("/zvbench-XXXXXX"));
    if (!made.isValid()) {
        return;
    }
    made.setAutoRemove(false);
    own = new QString(made.path());
    qputenv("TMPDIR", QFile::encodeName(*own));
    // Registered before anything a benchmark makes, so it runs after their destructors.
    std::atexit([] { QDir(*own).removeRecursively(); });
}
