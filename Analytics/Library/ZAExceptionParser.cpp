/*
 * Turns an uncaught C++ exception into a fatal exception hit, sent before the process aborts. The
 * terminate handler reads the current exception's type, its what() text when it has one, and the
 * call stack. The parser keeps the symbol of each stack line and cuts the description to a fixed
 * length. The reporter sends the hit through the default tracker and waits for a dispatch. An
 * atomic flag lets only the first exception be reported until it is reset, and the handler that
 * was replaced is called after the report.
 */
#include "Analytics/Library/ZAExceptionParser.h"

#include "Analytics/Library/ZA.h"
#include "Analytics/Library/ZADictionaryBuilder.h"
#include "Analytics/Library/ZALog.h"
#include "Analytics/Library/ZATrackerImpl.h"
#include "platform/foundation/Scheduler.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QRegularExpression>
#include <QtCore/QThread>

#include <cxxabi.h>
#include <execinfo.h>
#include <atomic>
#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace {

constexpr int kFirstReportedFrame = 2;
constexpr int kMaxDescriptionLength = 150;
constexpr int kDispatchWaitMs = 5000;
constexpr int kMaxFrames = 64;

// 0 while no report is under way: the first reporter swaps it to 1, and only
// ZAResetUncaughtExceptionReport() sets it back.
std::atomic<int> handlingException{0};
std::terminate_handler previousHandler = nullptr;

QString demangle(const char* name) {
    int status = 0;
    // On failure the demangler returns null with a nonzero status, so the raw name is kept;
    // freeing null does nothing.
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    const QString result = QString::fromUtf8(status == 0 && readable ? readable : name);
    std::free(readable);
    return result;
}

ZAExceptionInfo currentExceptionInfo() {
    ZAExceptionInfo info;
    // Null when terminate was reached with no exception being handled.
    std::type_info* type = abi::__cxa_current_exception_type();
    info.name = type ? demangle(type->name()) : QStringLiteral("unknown exception");
    if (auto pending = std::current_exception()) {
        try {
            // Rethrowing is the only way to reach what(); an exception not derived from
            // std::exception keeps just its type name.
            std::rethrow_exception(pending);
        } catch (const std::exception& exception) {
            info.name += QStringLiteral(": ") + QString::fromUtf8(exception.what());
        } catch (...) {
        }
    }
    info.callStackSymbols = ZACurrentCallStackSymbols();
    return info;
}

}  // namespace

QString ZAExceptionParser::symbolFromStackFrame(const QString& frame) {
    const QStringList parts =
        frame.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (parts.size() < 4 || parts[3] == QLatin1String("+[NSException")) {
        return QString();
    }
    // For example, "3 App 0x1000 -[Foo bar] + 12" splits into seven parts and gives "-[Foo bar]",
    // while "5 libc 0x10 main + 4" has "+" as its fifth part and gives "main".
    if (parts.size() == 4 || parts[4] == QLatin1String("+")) {
        return parts[3];
    }
    return parts[3] + QLatin1Char(' ') + parts[4];
}

QString ZAExceptionParser::exceptionDescription(const ZAExceptionInfo& exception, int maxLength) {
    QString text = exception.name;
    const QStringList& frames = exception.callStackSymbols;
    bool traced = false;
    for (int i = kFirstReportedFrame; i < frames.size(); ++i) {
        const QString symbol = symbolFromStackFrame(frames[i]);
        if (symbol.isNull()) {
            continue;
        }
        if (!traced) {
            text += QStringLiteral("\nTrace:");
            traced = true;
        }
        text += QLatin1Char('\n') + symbol;
        // The frame that reaches the limit is still added whole and then cut below, so the text
        // ends at exactly maxLength characters.
        if (maxLength > 0 && text.size() >= maxLength) {
            break;
        }
    }
    if (maxLength > 0 && text.size() > maxLength) {
        text.truncate(maxLength);
    }
    return text;
}

QStringList ZACurrentCallStackSymbols() {
    void* addresses[kMaxFrames];
    const int count = backtrace(addresses, kMaxFrames);
    // One allocated block holds every line and is freed once at the end; if it is null, each frame
    // falls back to its index alone.
    char** symbols = backtrace_symbols(addresses, count);
    QStringList lines;
    // "image(function+0x1a) [0x...]" becomes "index image address function + offset".
    static const QRegularExpression frame(
        QStringLiteral("^(.*)\\(([^+)]*)\\+?([^)]*)\\)\\s*\\[(0x[0-9a-fA-F]+)\\]$"));
    for (int i = 0; i < count; ++i) {
        const QString line = QString::fromUtf8(symbols ? symbols[i] : "");
        const auto match = frame.match(line);
        // A frame without a function name keeps its raw line after the index.
        // "/lib/libfoo.so(_Z3barv+0x1a) [0x7f00]" becomes "4 libfoo.so 0x7f00 bar() + 0x1a".
        // Spaces are removed from the demangled name so it stays one part when
        // symbolFromStackFrame() splits the line.
        if (match.hasMatch() && !match.captured(2).isEmpty()) {
            lines.append(QStringLiteral("%1 %2 %3 %4 + %5")
                             .arg(i)
                             .arg(match.captured(1).section(QLatin1Char('/'), -1),
                                  match.captured(4),
                                  demangle(match.captured(2).toUtf8()).remove(QLatin1Char(' ')),
                                  match.captured(3)));
        } else {
            lines.append(QStringLiteral("%1 %2").arg(i).arg(line));
        }
    }
    std::free(symbols);
    return lines;
}

bool ZAReportUncaughtException(const ZAExceptionInfo& exception) {
    int expected = 0;
    // A second exception, including one thrown while reporting, returns at once instead of sending
    // again.
    if (!handlingException.compare_exchange_strong(expected, 1, std::memory_order_seq_cst)) {
        ZA_LOG(Warning, u"Bailing on multiple uncaught exceptions: %@", exception.name);
        return false;
    }
    ZA_LOG(Warning, u"Uncaught exception: %@", exception.name);
    const QString description =
        ZAExceptionParser::exceptionDescription(exception, kMaxDescriptionLength);
    const ZAHitParameters hit =
        ZADictionaryBuilder::za_exceptionWithDescription(description, true).build();
    ZA& analytics = ZA::sharedInstance();
    if (auto tracker = std::dynamic_pointer_cast<ZATrackerImpl>(analytics.za_defaultTracker())) {
        tracker->za_send(hit);
    }
    // Give the dispatch its time before the process goes.
    auto done = std::make_shared<std::atomic<bool>>(false);
    analytics.za_dispatchWithCompletionHandler([done](int) { done->store(true); });
    // The wait only happens on the main thread, which runs its scheduler for up to 5 seconds until
    // the dispatch completes. On any other thread the report returns without waiting.
    if (QCoreApplication::instance() &&
        QThread::currentThread() == QCoreApplication::instance()->thread()) {
        platform::Scheduler::main().runUntil([done] { return done->load(); }, kDispatchWaitMs);
    }
    return true;
}

void ZAResetUncaughtExceptionReport() {
    handlingException.store(0, std::memory_order_seq_cst);
}

void ZAUncaughtExceptionHandler() {
    ZAReportUncaughtException(currentExceptionInfo());
    // Calling itself would recurse. The abort still ends the process if the previous handler
    // returns.
    if (previousHandler != nullptr && previousHandler != ZAUncaughtExceptionHandler) {
        previousHandler();
    }
    std::abort();
}

void ZAInstallUncaughtExceptionHandler() {
    // A second install would otherwise record this handler as the one to restore.
    if (std::get_terminate() == ZAUncaughtExceptionHandler) {
        return;
    }
    previousHandler = std::get_terminate();
    std::set_terminate(ZAUncaughtExceptionHandler);
}

void ZAUninstallUncaughtExceptionHandler() {
    // A handler installed later by other code is left in place.
    if (std::get_terminate() == ZAUncaughtExceptionHandler) {
        std::set_terminate(previousHandler);
    }
}
