/*
 * Builds the page for signing in to another account: username or email with a password, Google and
 * Microsoft web sign-in, and links for a forgotten password and a new account. Email sign-in goes
 * to the API with no callbacks of its own here; each web choice hands a new login view controller
 * to the owner screen to open.
 */
#include "accounts/signin/secondary/ZVLoginContainer.h"

#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "accounts/pages/ZVBorderedTextField.h"
#include "accounts/signin/ZVGoogleLoginViewController.h"
#include "accounts/signin/ZVLoginSecondaryViewController.h"
#include "accounts/signin/ZVMicrosoftLoginViewController.h"
#include "accounts/signin/ZVSignInParts.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/TextField.h"
#include "toolkit/alerts/ZVAlertView.h"
#include "toolkit/widgets/ZVBranding.h"

using namespace Qt::StringLiterals;

std::shared_ptr<ZVLoginContainer> ZVLoginContainer::make(
    std::weak_ptr<platform::ViewController> owner) {
    auto page = std::make_shared<ZVLoginContainer>(std::move(owner));
    page->build();
    return page;
}

void ZVLoginContainer::build() {
    setTitle(u"Sign in to another account"_s);
    emailField_ = pushTextFieldWithPlaceholder(u"Username or email address"_s);
    passwordField_ = pushTextFieldWithPlaceholder(u"Password"_s);
    passwordField_->textField()->setSecureTextEntry(true);
    // Ties the password field to the username field, so the two are handled as one sign-in pair.
    passwordField_->setUsernameField(emailField_);
    pushAction(u"SIGN IN"_s, 0,
               [](ZVSecondaryPage& page) { static_cast<ZVLoginContainer&>(page).login(); });
    pushSeparator(u"or"_s);
    // Both provider buttons use style 2, and ZVBranding then gives each its icon.
    const auto google = pushAction(u"Sign in with Google"_s, 2, [](ZVSecondaryPage& page) {
        static_cast<ZVLoginContainer&>(page).loginGoogle();
    });
    ZVBranding::setButton(*google, u"icon-google-login"_s);
    const auto microsoft = pushAction(u"Sign in with Microsoft"_s, 2, [](ZVSecondaryPage& page) {
        static_cast<ZVLoginContainer&>(page).loginMicrosoft();
    });
    ZVBranding::setButton(*microsoft, u"icon-microsoft-login"_s);
    // Each link is a key with its label; what a key opens is decided outside this page.
    pushLinks({{u"forgot"_s, u"Forgot password?"_s}, {u"signup"_s, u"Create free account"_s}});
    updateActionButton();
}

void ZVLoginContainer::login() {
    // Success starts the account's session, and the coordinator's return to the root closes this
    // screen; a failure reaches the user through the screen's sign-in error block.
    const QString password = passwordField_->textField()->text();
    // The check comes before any request, so a password with blank ends never reaches the service;
    // the alert takes the screen's sign-in title.
    if (ZVSignInParts::hasBlankEnds(password)) {
        ZVAlertView::showMessage(ZVSignInParts::kBlankEndsMessage,
                                 ZVLoginSecondaryViewController::kSignInFailedTitle);
        return;
    }
    // The username or email is trimmed, but the password goes as typed.
    ZVApi::api().loginWithEmail(emailField_->textField()->text().trimmed(), password);
}

void ZVLoginContainer::loginGoogle() {
    // An owner already gone leaves the tap doing nothing.
    if (const auto screen = owner()) {
        screen->openWebSignIn(std::make_shared<ZVGoogleLoginViewController>());
    }
}

void ZVLoginContainer::loginMicrosoft() {
    if (const auto screen = owner()) {
        screen->openWebSignIn(std::make_shared<ZVMicrosoftLoginViewController>());
    }
}
