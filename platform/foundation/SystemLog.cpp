/*
 * Builds one line from local time by the main scheduler's clock, the application name, the process
 * id, the kernel's thread id and the message, then writes it to standard error. A virtual clock in
 * tests shows in the stamps.
 */
#include "platform/foundation/SystemLog.h"

#include "platform/foundation/Scheduler.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDateTime>

#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

namespace {

QString processName() {
    const QString name = QCoreApplication::applicationName();
    // A process that never set an application name still gets a fixed one.
    return name.isEmpty() ? QStringLiteral("Zelvo") : name;
}

}  // namespace

QByteArray systemLogLine(const QString& message) {
    const QDateTime now = Scheduler::main().currentDate().toLocalTime();
    const QString line =
        QStringLiteral("%1 %2[%3:%4] %5\n")
            .arg(now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), processName(),
                 QString::number(::getpid()),
                 QString::number(static_cast<long>(::syscall(SYS_gettid))), message);
    return line.toUtf8();
}

void systemLog(const QString& message) {
    const QByteArray bytes = systemLogLine(message);
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, data, static_cast<size_t>(left));
        // Gives up on an error or a zero-byte write; a short write goes on from where it stopped.
        if (written <= 0) {
            break;
        }
        data += written;
        left -= written;
    }
}

}  // namespace platform
