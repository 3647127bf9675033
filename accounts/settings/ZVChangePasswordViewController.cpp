/*
 * Lets the user change their password with three secure fields and a submit button. The button is
 * enabled only while all three fields hold text and no request is pending. Submitting checks that
 * the two new entries match and that the new password has no blank ends. It then asks the session
 * to make the change and shows the answer through callbacks that hold the screen only weakly.
 * `answered` clears the pending state for both outcomes, so the button comes back whether the
 * change worked or failed.
 */
#include "accounts/settings/ZVChangePasswordViewController.h"

#include "ZelvoKit/model/ZVRepositorySession.h"
#include "accounts/signin/ZVSignInParts.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "toolkit/alerts/ZVAlertView.h"
#include "toolkit/dialogs/ZVButtonCell.h"
#include "toolkit/dialogs/ZVTextFieldCell.h"

ZVChangePasswordViewController::ZVChangePasswordViewController(
    std::shared_ptr<ZVRepositorySession> session)
    : session_(std::move(session)) {
    setTitle(kTitle);
    // Only the repeat field gets the Done key; the other two get Next, which matches the order
    // `textFieldShouldReturn` moves focus in.
    oldPassword_ = makeField(QStringLiteral("Current password"), false);
    newPassword_ = makeField(QStringLiteral("New password"), false);
    newPassword2_ = makeField(QStringLiteral("Repeat new password"), true);
    // The three fields form one visual group, and the button stands outside it.
    oldPassword_->setBeginsGroup(true);
    newPassword2_->setEndsGroup(true);
    submitButton_ = std::make_shared<ZVButtonCell>(kTitle, kSubmitButtonStyle);
    submitButton_->button()->addTarget(platform::Control::TouchUpInside,
                                       [this](platform::Control&) { changePassword(); });
    addCells({oldPassword_, newPassword_, newPassword2_, submitButton_});
    // All fields start empty, so the button starts disabled.
    updateButton();
}

ZVChangePasswordViewController::~ZVChangePasswordViewController() = default;

// Every field gets the same `updateButton` target, so each keystroke re-evaluates the button's
// state.
std::shared_ptr<ZVTextFieldCell> ZVChangePasswordViewController::makeField(
    const QString& placeholder, bool last) {
    auto cell = std::make_shared<ZVTextFieldCell>();
    const auto& field = cell->textField();
    field->setSecureTextEntry(true);
    field->setClearButtonMode(platform::TextFieldViewMode::WhileEditing);
    field->setPlaceholder(placeholder);
    field->setReturnKeyType(last ? platform::ReturnKeyType::Done : platform::ReturnKeyType::Next);
    field->addTarget(platform::Control::EditingChanged,
                     [this](platform::Control&) { updateButton(); });
    return cell;
}

void ZVChangePasswordViewController::updateButton() {
    const bool filled = !oldPassword_->textField()->text().isEmpty() &&
                        !newPassword_->textField()->text().isEmpty() &&
                        !newPassword2_->textField()->text().isEmpty();
    // Typing while a change is on its way must not offer a second one.
    submitButton_->button()->setEnabled(filled && !sending_);
}

void ZVChangePasswordViewController::changePassword() {
    const QString current = oldPassword_->textField()->text();
    const QString wanted = newPassword_->textField()->text();
    // The Return key reaches here without the button, so the button's checks are repeated. The
    // repeat field is not tested for emptiness: an empty repeat differs from a non-empty `wanted`,
    // so it shows the mismatch alert instead.
    if (current.isEmpty() || wanted.isEmpty() || sending_) {
        return;
    }
    if (wanted != newPassword2_->textField()->text()) {
        ZVAlertView::showMessage(kMismatchMessage, kMismatchTitle);
        return;
    }
    // Refused as signing in and signing up refuse it; the current password is taken as typed.
    if (ZVSignInParts::hasBlankEnds(wanted)) {
        ZVAlertView::showMessage(ZVSignInParts::kBlankEndsMessage, kMismatchTitle);
        return;
    }
    // The flag is set before the request goes out, so a second Return press during the request
    // returns early at the guard above.
    sending_ = true;
    updateButton();
    // The screen is held weakly, so a screen the user has already left is not kept alive, and its
    // callbacks do nothing.
    const std::weak_ptr<ZVViewController> weak = weakSelf();
    session_->changePasswordOld(
        current, wanted,
        [weak] {
            const auto self = std::static_pointer_cast<ZVChangePasswordViewController>(weak.lock());
            if (!self) {
                return;
            }
            // The pending state is cleared before the pop, while the screen's cells still exist.
            self->answered();
            ZVAlertView::showMessage(kChangedMessage, QString());
            if (auto* navigation = self->navigationController()) {
                navigation->popViewControllerAnimated(true);
            }
        },
        [weak](const ZVErrorPtr& error) {
            const auto self = std::static_pointer_cast<ZVChangePasswordViewController>(weak.lock());
            if (!self) {
                return;
            }
            self->answered();
            // A failure without an error object only brings the button back, with no alert.
            if (error) {
                ZVAlertView::showError(*error);
            }
        });
}

void ZVChangePasswordViewController::answered() {
    sending_ = false;
    updateButton();
}

// Returning true for every field, including unknown ones.
bool ZVChangePasswordViewController::textFieldShouldReturn(platform::TextField& field) {
    if (&field == oldPassword_->textField().get()) {
        newPassword_->textField()->becomeFirstResponder();
    } else if (&field == newPassword_->textField().get()) {
        newPassword2_->textField()->becomeFirstResponder();
    } else if (&field == newPassword2_->textField().get()) {
        changePassword();
    }
    return true;
}

// Left empty, so edit mode changes nothing on this screen.
void ZVChangePasswordViewController::setEditing(bool /*editing*/, bool /*animated*/) {}

void ZVChangePasswordViewController::viewDidAppear(bool animated) {
    ZVDialogCells::viewDidAppear(animated);
    // The field takes the keyboard only from inside the window: the table puts its rows there.
    view()->layoutIfNeeded();
    oldPassword_->textField()->becomeFirstResponder();
}
