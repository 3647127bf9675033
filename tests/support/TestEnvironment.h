#pragma once

#include <QtCore/QString>

#include <functional>

// Every test runs with:
//  - the main scheduler on a virtual clock that starts at Scheduler::defaultVirtualStart(), with no
//    work left over from the previous test;
//  - the platform's root folder (caches, preferences, application group...) in a fresh temporary
//    folder, removed after the test;
//  - every shared object reset (platform::resetSharedState());
//  - what the program's start registered (factories, presenters, the shell's services) as it
//    registered it, whatever the test before replaced or emptied (keepAsStarted()).
namespace zvtest {

// Each test program defines it, in its folder's TestStartUp.cpp, calling the start-up function of
// the library it tests, as the executable does; the shared main calls it once before any test.
void startUpLibraries();

// A process-wide object that the program's start fills and that tests replace parts of for their
// own run (a registry of factories, the shell's services): after each test it is put back as it
// was when this was called, not emptied. Called from startUpLibraries(), after the start-up.
template <class T>
void keepAsStarted(T& object) {
    afterEachTest([&object, started = object] { object = started; });
}
// Runs `putBack` after each test, once its fixture is gone, before the shared objects are reset:
// for what the start registers through a setter alone, which keepAsStarted() cannot copy.
void afterEachTest(std::function<void()> putBack);

// The current test's temporary root folder.
QString testRoot();
// A fresh, empty folder below the test's root.
QString makeTempDir(const QString& name = QStringLiteral("tmp"));
// The source tree (for fixtures and resources).
QString sourceDir();
// The path of the running test executable (for tests that run it again as a child process).
QString executablePath();

}  // namespace zvtest
