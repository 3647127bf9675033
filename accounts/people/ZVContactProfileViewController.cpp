/*
 * Builds a dialog-cell screen for one contact: an avatar cell with a back button, then a titled
 * single-cell group for each field that has a value. `make` wires the back button and a
 * display-name observation through weak pointers, so neither callback keeps the screen alive.
 * `showForContact` presents it from the left navigation controller, anchored as a popover at the
 * given view on tablets and with the constructor's cross-dissolve otherwise. The field labels are
 * filled from the contact's values at construction; only the avatar is refreshed when the display
 * name changes.
 */
#include "accounts/people/ZVContactProfileViewController.h"

#include "ZelvoKit/model/Contact.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "accounts/people/ZVMyAvatarCell.h"
#include "platform/foundation/Application.h"
#include "platform/ui/controllers/PopoverPresentation.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controls/Button.h"
#include "toolkit/dialogs/ZVLabelCell.h"
#include "toolkit/screens/ZVScreenCoordinator.h"
#include "toolkit/tables/ZVTableView.h"

std::shared_ptr<ZVContactProfileViewController> ZVContactProfileViewController::make(
    std::shared_ptr<Contact> contact) {
    auto profile = std::make_shared<ZVContactProfileViewController>(std::move(contact));
    // Both callbacks lock this weak pointer; the observation is stored on the screen itself, so a
    // strong capture would keep the screen alive.
    std::weak_ptr<ZVContactProfileViewController> weak = profile;
    const auto back = profile->avatar_->addBackButton();
    // The back keys trigger the same target as a tap, so they also dismiss the screen.
    back->setAnswersBackKeys(true);
    back->addTarget(platform::Control::TouchUpInside, [weak](platform::Control&) {
        if (const auto self = weak.lock()) {
            self->navigateBack();
        }
    });
    // Redraws only the avatar cell; the text fields added by the constructor keep the values they
    // were built with.
    profile->nameObservation_ =
        profile->contact_->observe(QStringLiteral("display_name"), [weak](const QString&) {
            if (const auto self = weak.lock()) {
                self->avatar_->refresh();
            }
        });
    return profile;
}

ZVContactProfileViewController::ZVContactProfileViewController(std::shared_ptr<Contact> contact)
    : contact_(std::move(contact)) {
    setModalTransitionStyle(ModalTransitionStyle::CrossDissolve);
    avatar_ = std::make_shared<ZVMyAvatarCell>(contact_);
    addCell(avatar_);
    // The username row appears only for a contact with a Zelvo address, and it shows the friendly
    // id rather than that address.
    if (!contact_->zelvoAddress().isEmpty()) {
        addField(kUsernameTitle, contact_->friendlyZelvoId());
    }
    addField(kEmailTitle, contact_->email());
    addField(kPhoneTitle, contact_->phoneNr());
    if (!contact_->organisationId().isEmpty()) {
        // The organisation name can only be resolved through a repository session; with any other
        // session the organisation row is left out.
        const auto session = std::dynamic_pointer_cast<ZVRepositorySession>(contact_->session());
        if (session) {
            addField(kOrganizationTitle, session->organisationName(contact_->organisationId()));
        }
    }
    // Runs after the fields are built, so data arriving from this refresh reaches the avatar
    // through the name observation and not the label rows.
    contact_->refreshData();
}

ZVContactProfileViewController::~ZVContactProfileViewController() = default;

void ZVContactProfileViewController::addField(const QString& title, const QString& value) {
    // An empty value adds neither the header nor the cell, so no empty section appears.
    if (value.isEmpty()) {
        return;
    }
    addHeader(title);
    auto cell = std::make_shared<ZVLabelCell>();
    cell->setLabelText(value);
    cell->setBeginsGroup(true);
    cell->setEndsGroup(true);
    addCell(cell);
}

void ZVContactProfileViewController::viewDidLoad() {
    ZVDialogCells::viewDidLoad();
    tableView()->setScrollEnabled(false);
}

void ZVContactProfileViewController::navigateBack() {
    dismissViewController(true);
}

std::shared_ptr<ZVContactProfileViewController> ZVContactProfileViewController::showForContact(
    const std::shared_ptr<Contact>& contact, platform::View* view) {
    // A null contact returns null and presents nothing.
    if (!contact) {
        return nullptr;
    }
    auto profile = make(contact);
    const auto navigation = ZVScreenCoordinator::shared().leftNavigationController();
    // Without a left navigation controller, the screen is built but never presented, and the
    // caller still gets it back.
    if (!navigation) {
        return profile;
    }
    const bool tablet =
        platform::Application::shared().userInterfaceIdiom() == platform::UserInterfaceIdiom::Pad;
    // The popover needs a view inside a hierarchy: its frame is in superview coordinates, which is
    // why the superview is the source view.
    if (tablet && view && view->superview()) {
        profile->setModalPresentationStyle(ModalPresentationStyle::Popover);
        auto& popover = profile->popoverPresentationController();
        popover.setSourceView(view->superview()->shared_from_this());
        popover.setSourceRect(view->frame());
        popover.setPermittedArrowDirections(platform::PopoverArrowDirection::Any);
    }
    navigation->presentViewController(profile, true);
    return profile;
}
