#include "tests/support/TestEnvironment.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/SharedState.h"

#include <QtCore/QByteArray>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <unistd.h>

namespace zvtest {

namespace {

std::unique_ptr<QTemporaryDir> currentRoot;

std::vector<std::function<void()>>& putBacks() {
    static std::vector<std::function<void()>> registered;
    return registered;
}

// A test's root is named for the test program that ran this one, so that a test that ran the
// program again as a child finds the root of a child ended by a signal, which could not remove
// it itself.
QString rootPrefix(qint64 parent) {
    return QStringLiteral("zvtest-%1-").arg(parent);
}

// A fresh root for the data of the test about to run, for a test program started by `parent`.
void useNewRoot(qint64 parent) {
    currentRoot = std::make_unique<QTemporaryDir>(QDir::tempPath() + u'/' + rootPrefix(parent) +
                                                  QStringLiteral("XXXXXX"));
    if (!currentRoot->isValid()) {
        // Never fall back to the user's real data folder.
        qFatal("cannot create the test's temporary root: %s",
               qPrintable(currentRoot->errorString()));
    }
    platform::Paths::setRoot(currentRoot->path());
}

// Names the test program that ran this one, through any shell between them.
const char* const kProgramVariable = "ZV_TEST_PROGRAM_PID";
// The test program that started this one, or else its parent process.
qint64 startedBy = 0;

class Listener : public testing::EmptyTestEventListener {
    // A whole run gives each process its share of the tests through these variables, read by the
    // time the program starts. A test that runs the program again for a child process names the
    // child's test itself: inherited, the share would leave it out.
    void OnTestProgramStart(const testing::UnitTest&) override {
        qunsetenv("GTEST_TOTAL_SHARDS");
        qunsetenv("GTEST_SHARD_INDEX");
        bool named = false;
        startedBy = qEnvironmentVariableIntValue(kProgramVariable, &named);
        if (!named) {
            startedBy = ::getppid();
        }
        qputenv(kProgramVariable, QByteArray::number(qint64(::getpid())));
    }
    void OnTestStart(const testing::TestInfo&) override {
        platform::Scheduler::main().useVirtualClock();
        platform::Scheduler::main().reset();
        useNewRoot(startedBy);
        platform::resetSharedState();
    }
    void OnTestEnd(const testing::TestInfo&) override {
        for (const auto& putBack : putBacks()) {
            putBack();
        }
        platform::resetSharedState();
        platform::Scheduler::main().reset();
        platform::Scheduler::main().runPending();
        platform::Scheduler::main().reset();
        currentRoot.reset();
        removeRootsOfChildren();
    }

    // The roots of the children of this program's test: each child is gone by now, its QProcess
    // ends it at the latest.
    static void removeRootsOfChildren() {
        const QDir temporary(QDir::tempPath());
        const QStringList left =
            temporary.entryList({rootPrefix(::getpid()) + u'*'}, QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString& name : left) {
            QDir(temporary.filePath(name)).removeRecursively();
        }
    }
};

}  // namespace

void installTestEnvironment() {
    testing::UnitTest::GetInstance()->listeners().Append(new Listener);
    // A death test's child process (the program run again for that one test) runs it without a
    // word to the listeners: it takes a root of its own here, named for the program that ran it,
    // which removes the root when the test ends. Without one the child would write to the
    // user's real data folder.
    if (!GTEST_FLAG_GET(internal_run_death_test).empty()) {
        useNewRoot(qEnvironmentVariableIntValue(kProgramVariable));
    }
}

void afterEachTest(std::function<void()> putBack) {
    putBacks().push_back(std::move(putBack));
}

QString testRoot() {
    return currentRoot ? currentRoot->path() : QString();
}

QString makeTempDir(const QString& name) {
    if (testRoot().isEmpty()) {
        // Outside a test's root the folder would be made, and first emptied, anywhere.
        qFatal("a temporary folder asked for outside a test");
    }
    const QString path = testRoot() + QLatin1Char('/') + name;
    QDir(path).removeRecursively();
    QDir().mkpath(path);
    return path;
}

QString sourceDir() {
    const QByteArray dir = qgetenv("ZV_SOURCE_DIR");
    return dir.isEmpty() ? QStringLiteral(ZV_SOURCE_DIR_DEFAULT) : QString::fromLocal8Bit(dir);
}

QString executablePath() {
    return QCoreApplication::applicationFilePath();
}

}  // namespace zvtest
