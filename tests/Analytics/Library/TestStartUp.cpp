#include "Analytics/Library/StartUp.h"

#include "Analytics/Library/ZAExceptionParser.h"
#include "tests/support/TestEnvironment.h"

void zvtest::startUpLibraries() {
    ZAStartUp();
    // A process reports one uncaught exception; each test that reports one starts afresh.
    afterEachTest(&ZAResetUncaughtExceptionReport);
}
