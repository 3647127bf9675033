/*
 * Decides which edit-menu items to show and sends the chosen one down the responder chain; the
 * subclass draws the bar through showBar and hideBar. setTargetRect must come first. The chain
 * starts at the first responder of the target view's window, or at the view itself, and an item is
 * shown only when something on that chain takes its action. A menu with no such item is hidden,
 * and each hiding of a visible menu posts kDidHideNotification.
 */
#include "platform/ui/standins/EditMenu.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/SharedSlot.h"
#include "platform/ui/standins/OverlayEditMenu.h"
#include "platform/ui/view/EditAction.h"
#include "platform/ui/view/Window.h"

namespace platform {

const QString EditMenu::kDidHideNotification = QStringLiteral("EditMenuDidHideNotification");

// The standard items come first in the bar, in this order, before the application's menuItems_.
const QList<EditMenuItem>& EditMenu::standardItems() {
    static const QList<EditMenuItem> items = {
        {QStringLiteral("Cut"), EditAction::Cut},
        {QStringLiteral("Copy"), EditAction::Copy},
        {QStringLiteral("Paste"), EditAction::Paste},
        {QStringLiteral("Select"), EditAction::Select},
        {QStringLiteral("Select All"), EditAction::SelectAll},
    };
    return items;
}

std::shared_ptr<EditMenu> EditMenu::shared() {
    return sharedService<EditMenu>([] { return std::make_shared<OverlayEditMenu>(); });
}

void EditMenu::setShared(std::shared_ptr<EditMenu> menu) {
    sharedSlot<std::shared_ptr<EditMenu>>() = std::move(menu);
}

void EditMenu::setTargetRect(const QRectF& rect, const std::shared_ptr<View>& view) {
    targetRect_ = rect;
    targetView_ = view;
}

// Null when the target view is gone or in no window, which makes setMenuVisible hide the menu.
Responder* EditMenu::chainStart() const {
    const auto view = targetView_.lock();
    if (!view || view->window() == nullptr) {
        return nullptr;
    }
    Responder* first = view->window()->firstResponder();
    return first != nullptr ? first : view.get();
}

void EditMenu::setMenuVisible(bool visible, bool animated) {
    if (!visible) {
        hide(animated);
        return;
    }
    Responder* start = chainStart();
    QList<EditMenuItem> items;
    if (start != nullptr) {
        for (const EditMenuItem& item : standardItems() + menuItems_) {
            if (start->targetForAction(item.action) != nullptr) {
                items.append(item);
            }
        }
    }
    if (items.isEmpty()) {
        hide(animated);
        return;
    }
    shownItems_ = items;
    visible_ = true;
    showBar(shownItems_, *targetView_.lock(), targetRect_, animated);
}

void EditMenu::hide(bool animated) {
    // Only a visible menu hides, so the notification is posted once per showing.
    if (!visible_) {
        return;
    }
    visible_ = false;
    shownItems_.clear();
    hideBar(animated);
    NotificationCenter::defaultCenter().postNotificationName(kDidHideNotification, this);
}

bool EditMenu::chooseItem(int index) {
    // The index counts among the items shown, not the standard list. For example, with only Copy
    // and Paste applicable, 1 is Paste.
    if (!visible_ || index < 0 || index >= shownItems_.size()) {
        return false;
    }
    const QString action = shownItems_.at(index).action;
    hide(false);
    // The chain is asked after the menu is gone: a did-hide observer may have changed it.
    Responder* start = chainStart();
    const ResponderChainHold hold(start);
    Responder* target = start != nullptr ? start->targetForAction(action) : nullptr;
    return target != nullptr && target->performAction(action);
}

}  // namespace platform
