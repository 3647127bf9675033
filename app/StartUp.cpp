#include "app/StartUp.h"

#include "MessageEditor/StartUp.h"
#include "MessageFlow/menus/StartUp.h"
#include "MessageFlow/pages/StartUp.h"
#include "MessageFlow/screen/StartUp.h"
#include "ZelvoKit/markup/StartUp.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "accounts/StartUp.h"
#include "accounts/people/StartUp.h"
#include "accounts/settings/StartUp.h"
#include "app/inbox/StartUp.h"
#include "app/shell/ZVAppURLHandler.h"
#include "files/StartUp.h"
#include "toolkit/StartUp.h"

void ZVStartUpScreens() {
    ZVStartUpFiles();
    ZVStartUpPages();
    ZVStartUpConversationScreen();
    ZVStartUpConversationMenus();
    ZVStartUpPeople();
    ZVStartUpInbox();
    ZVStartUpMessageEditor();
    ZVStartUpAccounts();
    ZVStartUpSettings();
}

void ZVStartUpApp() {
    static bool started = false;
    if (started) {
        return;
    }
    started = true;
    ZVStartUpToolkit();
    ZVStartUpMarkup();
    ZVStartUpScreens();
    // Rich text's links reach it through the dispatcher, whose class this is.
    ZVURLHandler::setUrlHandlerClass([] { return std::make_unique<ZVAppURLHandler>(); });
    // The log goes to support: what Qt says of a link it could not open must not carry the link.
    ZVErrorLog::takeLibraryMessages();
}
