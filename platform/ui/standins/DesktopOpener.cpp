#include "platform/ui/standins/DesktopOpener.h"

#include "platform/foundation/ProgramStandardError.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QStandardPaths>
#include <QtGui/QDesktopServices>

#include <cerrno>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

// The shell leaves the opener running on its own (it may wait for the program it opens) and ends
// at once.
constexpr char kDetachingScript[] = "\"$0\" \"$1\" &";

}  // namespace

bool openWithDesktop(const QUrl& url) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        return QDesktopServices::openUrl(url);
    }
    QByteArray shell("sh");
    QByteArray option("-c");
    QByteArray script(kDetachingScript);
    QByteArray program = QFile::encodeName(opener);
    QByteArray address = url.toEncoded();
    char* const arguments[] = {shell.data(),   option.data(),  script.data(),
                               program.data(), address.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int standardError = standardErrorForPrograms();
    if (standardError >= 0) {
        posix_spawn_file_actions_adddup2(&actions, standardError, STDERR_FILENO);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Out of this process's session: a terminal's Ctrl-C or hang-up meant for it spares the
    // program.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = -1;
    const int failed = ::posix_spawn(&pid, "/bin/sh", &actions, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return false;
    }
    int status = 0;
    pid_t waited = -1;
    do {
        waited = ::waitpid(pid, &status, 0);
    } while (waited < 0 && errno == EINTR);
    // Reaped by someone else: it was started, which is all that can be told.
    return waited != pid || (WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace platform
