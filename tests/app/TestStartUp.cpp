#include "tests/support/TestEnvironment.h"

#include "MessageFlow/pages/ZVConversationPageRegistry.h"
#include "MessageFlow/screen/ZVConversationScreenActions.h"
#include "app/StartUp.h"
#include "app/shell/ZVAppServices.h"

#include <QtCore/QByteArray>

void zvtest::startUpLibraries() {
    // The web engine's own processes refuse to run as root inside their sandbox, and the test
    // machines have no GPU (the web sign-in's pages). Read when the first page is made.
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_CHROMIUM_FLAGS")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu");
    }
    ZVStartUpApp();
    // Tests replace the screens' factories and presenters for their own run; the next test finds
    // them as the program's start made them. What the screens' libraries register through a
    // setter alone is registered again (their start-ups only register); the registries are put
    // back whole, entries no start-up names included.
    zvtest::afterEachTest(ZVStartUpScreens);
    zvtest::keepAsStarted(ZVConversationPageRegistry::shared());
    zvtest::keepAsStarted(ZVAppServices::shared());
    zvtest::keepAsStarted(ZVConversationScreenActions::shared());
}
