/*
 * Starts the UI, then has text interaction show the shared edit menu, aimed at the given rectangle
 * of the view, whenever it asks for a menu.
 */
#include "platform/ui/standins/StartUp.h"

#include "platform/ui/StartUp.h"
#include "platform/ui/controls/TextInteraction.h"
#include "platform/ui/standins/EditMenu.h"

namespace platform {

void startUpStandIns() {
    startUpUi();
    TextInteraction::setMenuPresenter([](View& view, const QRectF& rect) {
        const auto menu = EditMenu::shared();
        menu->setTargetRect(rect, view.shared_from_this());
        menu->setMenuVisible(true, true);
    });
}

}  // namespace platform
