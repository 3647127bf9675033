/*
 * An action menu shown as a card pointed at a view, or as a native action sheet when a screen
 * reader runs or the user's profile sets the standard-UI flag. Options are appended in order, each
 * tagged with actionCount() at the moment it is added, and a separator goes in before the first
 * secondary option; the separator splits the native sheet into a first page and a "More..." page.
 * An option that has a confirm message asks a second time before it runs, either with a native
 * alert or with a confirmation card. Choosing, cancelling, being replaced and failing to present
 * all end in complete(), which runs the completion callback at most once. Only make() sets up the
 * delegate and the replacement hook, and weakSelf() needs the menu to be owned by a shared_ptr.
 */
#include "toolkit/alerts/ZVActionMenu.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/ZelvoApi/session/ZVApiSession.h"
#include "platform/ui/standins/AlertController.h"
#include "platform/ui/view/Accessibility.h"
#include "platform/ui/view/Window.h"
#include "toolkit/alerts/ZVActionMenuButton.h"
#include "toolkit/alerts/ZVAlertViewManager.h"

#include <QtCore/QRegularExpression>

namespace {

const QString kCancelTitle = QStringLiteral("Cancel");
// The native sheet's entry for the second page.
const QString kMoreTitle = QStringLiteral("More...");

}  // namespace

ZVActionMenu::ZVActionMenu() = default;

std::shared_ptr<ZVActionMenu> ZVActionMenu::make() {
    auto menu = std::make_shared<ZVActionMenu>();
    // The menu is its own delegate, so alertView() receives its button presses; the weak pointer
    // keeps the menu from owning itself.
    menu->setDelegate(std::weak_ptr<ZVAlertViewDelegate>(menu));
    std::weak_ptr<ZVActionMenu> weak = menu;
    // Another card in the menu's place ends it, unless it is the menu's own confirmation.
    menu->setOnReplaced([weak](ZVAlertView& replacement) {
        // The confirmation card takes the menu's place, so it is excluded here; otherwise asking
        // for confirmation would end the menu.
        if (auto self = weak.lock(); self && self->confirmation_.lock().get() != &replacement) {
            self->complete();
        }
    });
    return menu;
}

std::weak_ptr<ZVActionMenu> ZVActionMenu::weakSelf() {
    return std::static_pointer_cast<ZVActionMenu>(shared_from_this());
}

std::shared_ptr<ZVActionMenuButton> ZVActionMenu::addOption(const QString& optionId,
                                                            const QString& title, bool isSecondary,
                                                            const QString& confirmMessage) {
    // Only one separator is ever added. In the native sheet, any option appended after it lands on
    // the second page, whatever its own isSecondary flag says.
    if (isSecondary && !separator_) {
        separator_ = ZVAlertButton::separatorButton();
        separator_->setTag(actionCount());
        actions_.push_back(separator_);
    }
    // A null title is turned into an empty one, because ZVAlertButton builds a separator row, with
    // no label, from a null title.
    auto option = std::make_shared<ZVActionMenuButton>(title.isNull() ? QStringLiteral("") : title,
                                                       QString(), optionId);
    option->setConfirmMessage(confirmMessage);
    // buttonByIndex finds options by this tag, and the card's button indices and the sheet's
    // actions hand it back.
    option->setTag(actionCount());
    actions_.push_back(option);
    return option;
}

void ZVActionMenu::addView(std::shared_ptr<platform::View> view) {
    extraViews_.push_back(std::move(view));
}

// A screen reader alone is enough to choose the native sheet; otherwise the sheet needs an active
// session whose profile sets the standard-UI flag.
bool ZVActionMenu::prefersNativeWidgets() {
    if (platform::isScreenReaderRunning()) {
        return true;
    }
    const auto session = ZVApi::api().activeSession();
    const auto profile = session ? session->profile() : nullptr;
    return profile && profile->isClientFlagSet(ZVUserProfile::StandardUiFlag);
}

void ZVActionMenu::show() {
    if (prefersNativeWidgets()) {
        showAsActionSheet();
        return;
    }
    if (actions_.empty() && extraViews_.empty()) {
        // Nothing to offer: a card without rows would be its arrow alone.
        complete();
        return;
    }
    // Extra views come first, above the option rows.
    ViewList rows = extraViews_;
    rows.insert(rows.end(), actions_.begin(), actions_.end());
    setViews(std::move(rows));
    ZVAlertView::show();
}

void ZVActionMenu::showAsActionSheet() {
    forceNativeWidgets_ = true;
    showAsActionSheetSecondary(false);
}

// With secondary false, the sheet lists the options before the separator, then "More..." if there
// is a separator, then Cancel; with secondary true, it lists the options after the separator, then
// Cancel. Each option's sheet index is reset to -1 and set again only if it appears on this page.
void ZVActionMenu::showAsActionSheetSecondary(bool secondary) {
    moreButtonIndex_ = -1;
    auto sheet =
        platform::AlertController::make(QString(), QString(), platform::AlertStyle::ActionSheet);
    const auto weak = weakSelf();
    bool pastSeparator = false;
    for (const auto& entry : actions_) {
        auto option = std::dynamic_pointer_cast<ZVActionMenuButton>(entry);
        // Any entry that is not an option is taken as the separator, and every option after it
        // belongs to the second page.
        if (!option) {
            pastSeparator = true;
            continue;
        }
        option->setActionSheetIndex(-1);
        if (pastSeparator != secondary) {
            continue;
        }
        option->setActionSheetIndex(static_cast<int>(sheet->actions().size()));
        const int tag = option->tag();
        sheet->addAction(platform::AlertAction::make(
            option->title(), platform::AlertActionStyle::Default, [weak, tag](auto&) {
                if (auto self = weak.lock()) {
                    self->invokeActionIndex(tag, true);
                }
            }));
    }
    if (!secondary && separator_) {
        moreButtonIndex_ = static_cast<int>(sheet->actions().size());
        sheet->addAction(platform::AlertAction::make(
            kMoreTitle, platform::AlertActionStyle::Default, [weak](auto&) {
                if (auto self = weak.lock()) {
                    self->showAsActionSheetSecondary(true);
                }
            }));
    }
    sheet->addAction(platform::AlertAction::make(kCancelTitle, platform::AlertActionStyle::Cancel,
                                                 [weak](auto&) {
                                                     if (auto self = weak.lock()) {
                                                         self->complete();
                                                     }
                                                 }));
    // The sheet is anchored to the pointed view's frame, which is in its superview's coordinates,
    // so the superview is the source view.
    const auto& pointed = pointAtView();
    if (pointed && pointed->superview()) {
        sheet->setSourceView(
            std::static_pointer_cast<platform::View>(pointed->superview()->shared_from_this()));
        sheet->setSourceRect(pointed->frame());
    }
    alertController_ = sheet;
    // The sheet is presented from the pointed view only while it is in a window; otherwise it
    // comes from the alert manager's key window.
    platform::View* from = pointed && pointed->window() ? pointed.get() : nullptr;
    const auto window = ZVAlertViewManager::alertViewManager().keyWindow();
    if (!from) {
        from = window.get();
    }
    if (!from || !sheet->present(*from, true)) {
        // Nowhere to show it: the menu ends here rather than leave its owner waiting.
        complete();
    }
}

std::shared_ptr<ZVActionMenuButton> ZVActionMenu::buttonByIndex(int index) const {
    for (const auto& entry : actions_) {
        if (entry->tag() == index) {
            return std::dynamic_pointer_cast<ZVActionMenuButton>(entry);
        }
    }
    return nullptr;
}

// The confirmation button takes the title's first whitespace-separated word: "Delete message"
// gives "Delete", and a blank title gives a null string.
QString ZVActionMenu::extractVerb(const QString& title) {
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    const QStringList words = title.split(whitespace, Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.front();
}

// With confirm false an option runs at once even if it has a confirm message; the confirmation
// paths use this after the user agrees.
void ZVActionMenu::invokeActionIndex(int index, bool confirm) {
    const auto option = buttonByIndex(index);
    if (!option) {
        // A choice that names no option still ends the menu.
        complete();
        return;
    }
    if (confirm && !option->confirmMessage().isEmpty()) {
        askForConfirmation(*option);
        return;
    }
    doInvokeButtonAction(*option);
}

void ZVActionMenu::askForConfirmation(ZVActionMenuButton& option) {
    const int index = option.tag();
    const auto weak = weakSelf();
    // A menu shown as a native sheet confirms with a native alert; otherwise it confirms with a
    // card pointed at the same view.
    if (forceNativeWidgets_) {
        auto alert = platform::AlertController::make(option.title(), option.confirmMessage(),
                                                     platform::AlertStyle::Alert);
        alert->addAction(platform::AlertAction::make(
            kCancelTitle, platform::AlertActionStyle::Cancel, [weak](auto&) {
                if (auto self = weak.lock()) {
                    self->complete();
                }
            }));
        alert->addAction(platform::AlertAction::make(
            option.title(), platform::AlertActionStyle::Default, [weak, index](auto&) {
                if (auto self = weak.lock()) {
                    self->invokeActionIndex(index, false);
                }
            }));
        alertController_ = alert;
        const auto window = ZVAlertViewManager::alertViewManager().keyWindow();
        if (!window || !alert->present(*window, true)) {
            complete();
        }
        return;
    }
    // The card's buttons are Cancel and the verb, and alertView() treats button 1 as agreement;
    // the tag carries the option's index back.
    auto confirmation = ZVAlertView::make(QStringLiteral("Are you sure?"), option.confirmMessage(),
                                          std::weak_ptr<ZVAlertViewDelegate>(weak.lock()),
                                          kCancelTitle, {extractVerb(option.title())});
    confirmation->setPointAtView(pointAtView());
    confirmation->setTag(index);
    confirmation->setOnReplaced([weak](ZVAlertView&) {
        if (auto self = weak.lock()) {
            self->complete();
        }
    });
    confirmation_ = confirmation;
    confirmation->show();
}

void ZVActionMenu::doInvokeButtonAction(ZVActionMenuButton& option) {
    // Holding a strong reference keeps the menu alive through the action and the handler, even if
    // one of them drops its last other owner, until complete() has run.
    const auto keep = shared_from_this();
    if (option.action()) {
        option.action()();
    }
    if (option.handler()) {
        option.handler()();
    }
    complete();
}

// Presses on the menu's own card carry option tags, so any non-negative index runs that option,
// asking first if needed. On the confirmation card, only button 1 runs the option, without asking
// again, and every other case ends the menu.
void ZVActionMenu::alertView(ZVAlertView& alertView, int buttonIndex) {
    if (buttonIndex >= 0 && &alertView == this) {
        invokeActionIndex(buttonIndex, true);
    } else if (buttonIndex == 1 && &alertView == confirmation_.lock().get()) {
        invokeActionIndex(alertView.tag(), false);
    } else {
        complete();
    }
}

void ZVActionMenu::complete() {
    if (completed_) {
        return;
    }
    completed_ = true;
    // The callback is moved out before it is called, so it runs at most once and is cleared by
    // then.
    if (auto completion = std::move(onCompletion_)) {
        completion();
    }
}
