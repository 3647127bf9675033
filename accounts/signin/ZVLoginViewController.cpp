/*
 * Builds and drives the signed-out screen's pages on one page stack. Each page method pushes a new
 * page, fills it through container() and commits it, and button and link handlers move between
 * pages or send requests to the API. A request covers its page with a progress page through
 * setShowingProgress; its answer pops that page or, on failure, takes it down and shows an alert.
 * The e-mail sign-in gets no answer block: the login-status observation set up in create() enables
 * the fields and, on a sign-out, shows the login error after a delay. Callbacks here hold weak
 * pointers, so an answer that arrives after the screen is gone does nothing.
 */
#include "accounts/signin/ZVLoginViewController.h"

#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "accounts/pages/ZVBorderedTextField.h"
#include "accounts/pages/ZVContainerView.h"
#include "accounts/pages/ZVLoginBackground.h"
#include "accounts/signin/ZVPreLoginNavigationController.h"
#include "accounts/signin/ZVSignInParts.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/controls/ActivityIndicator.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/view/Window.h"
#include "toolkit/alerts/ZVAlertView.h"
#include "toolkit/style/ZVTextStyles.h"
#include "toolkit/widgets/ZVBranding.h"

#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr qreal kLoginTaglineSpacing = 50;
constexpr qreal kLoginSignInTaglineSpacing = 25;
constexpr qreal kLoginSignupLinkSpacing = 10;
const QString kLoginTagline = u"Zelvo is a messenger for all your teams and projects."_s;
const QString kLoginNoConnectionText =
    u"You need to be connected to the Internet to sign in to Zelvo."_s;

// The last sign-in e-mail for this process. An empty optional means "not read yet": defaultEmail
// fills it from the defaults once, signInClicked overwrites it without rereading, and
// reloadDefaultEmail empties it again.
std::optional<QString>& loginDefaultEmailStore() {
    static std::optional<QString> email;
    return email;
}

}  // namespace

// The observer is registered only once the shared_ptr exists, because it captures a weak pointer
// to the screen. A screen built with the bare constructor has no observation, so its e-mail
// sign-ins would never re-enable the fields or show their error.
std::shared_ptr<ZVLoginViewController> ZVLoginViewController::create() {
    auto screen = std::make_shared<ZVLoginViewController>();
    const std::weak_ptr<ZVLoginViewController> weak = screen;
    // The callback ignores the value it is given; loginStatusChanged rereads the status from the
    // API.
    screen->loginStatusObservation_ =
        ZVApi::api().observe(QString(ZVApi::LoginStatusKey), [weak](const QString&) {
            if (const auto self = weak.lock()) {
                self->loginStatusChanged();
            }
        });
    return screen;
}

ZVLoginViewController::ZVLoginViewController() {
    setTrackingCategory(kTrackingCategory);
}

ZVLoginViewController::~ZVLoginViewController() = default;

// shared_from_this needs the screen to be owned by a shared_ptr, as create() arranges, so every
// page builder and handler that calls this depends on that ownership.
std::weak_ptr<ZVLoginViewController> ZVLoginViewController::weakLogin() {
    return std::static_pointer_cast<ZVLoginViewController>(shared_from_this());
}

// --- defaults ---

QString ZVLoginViewController::defaultEmail() {
    // The first call reads "loginId" from the defaults; later calls return the cached value, even
    // if the defaults changed in between.
    auto& email = loginDefaultEmailStore();
    if (!email) {
        email = getDefault(QString(kLoginIdKey));
    }
    return *email;
}

void ZVLoginViewController::reloadDefaultEmail() {
    loginDefaultEmailStore().reset();
}

QString ZVLoginViewController::getDefault(const QString& key) {
    return platform::UserDefaults::standard()->stringForKey(key);
}

// Unlike the write in signInClicked, this one saves immediately, so a sign-up step survives the
// process ending right after it.
void ZVLoginViewController::setDefault(const QString& key, const QString& value) {
    const auto defaults = platform::UserDefaults::standard();
    defaults->setString(value, key);
    defaults->synchronize();
}

// This is called when the user leaves sign-up for another road (signIn, a web sign-in) and after a
// completed registration. Once both keys are empty, showWelcome no longer resumes a sign-up.
void ZVLoginViewController::clearSignupDefaults() {
    setDefault(QString(kRegisterEmailKey), QString());
    setDefault(QString(kRegisterNotificationIdKey), QString());
    registerEmail_.clear();
    notificationId_.clear();
    inSignupFlow_ = false;
}

// --- appearance ---

void ZVLoginViewController::viewWillAppear(bool animated) {
    // This only logs; the screen still appears.
    if (ZVApi::api().loginStatus() == ZVApi::LoginStatusSignedIn) {
        ZVLogError(u"ZVLoginViewController: appearing in logged in state");
    }
    // The base reports the page of the screen's category.
    ZVPreLoginViewController::viewWillAppear(animated);
}

void ZVLoginViewController::viewDidAppear(bool animated) {
    ZVPreLoginViewController::viewDidAppear(animated);
    // The welcome page is built once, on the first appearance only; later appearances leave the
    // stack as it is.
    if (viewHasAppeared_) {
        return;
    }
    viewHasAppeared_ = true;
    const auto weak = weakLogin();
    welcomeTimer_ = platform::Scheduler::main().after(kWelcomeDelay, [weak] {
        if (const auto self = weak.lock()) {
            self->showWelcome();
        }
    });
}

// The test is strict: a width of 321 counts as narrow and 322 as wide.
bool ZVLoginViewController::isWide() {
    return view()->bounds().width() > kWideWidth;
}

// --- building pages ---

void ZVLoginViewController::pushTitle(const QString& title) {
    container()->pushTextView(
        platform::AttributedString(title, ZVTextStyles::attributesForStyle(kTitleStyle)), 0);
}

void ZVLoginViewController::pushTagline(qreal spacing) {
    container()->pushTextView(
        platform::AttributedString(kLoginTagline, ZVTextStyles::attributesForStyle(kTaglineStyle)),
        spacing);
}

// The member-function pointer is bound through a weak pointer, so a tap after the screen is gone
// does nothing.
std::shared_ptr<platform::Button> ZVLoginViewController::pushActionButton(
    const QString& title, void (ZVLoginViewController::*action)()) {
    auto button = container()->pushButtonWithTitle(title, 0);
    const auto weak = weakLogin();
    button->addTarget(platform::Control::TouchUpInside, [weak, action](auto&) {
        if (const auto self = weak.lock()) {
            ((*self).*action)();
        }
    });
    return button;
}

void ZVLoginViewController::pushLinks(const std::vector<std::pair<QString, QString>>& links,
                                      qreal spacing) {
    const auto text = container()->pushTextActions(links, spacing);
    // The aliasing constructor gives a pointer that shares the screen's ownership but points at
    // its ZVRichTextDelegate part. Link keys such as "signup" then reach shouldOpenURL.
    text->setDelegate(std::shared_ptr<ZVRichTextDelegate>(shared_from_this(),
                                                          static_cast<ZVRichTextDelegate*>(this)));
}

void ZVLoginViewController::showWelcome() {
    const auto page = container();
    pushTitle(u"Welcome!"_s);
    pushTagline(kLoginTaglineSpacing);
    page->pushIllustration(u"icon-onboarding-rocket"_s)
        ->setContentMode(platform::ContentMode::Right);
    pushActionButton(u"SIGN IN"_s, &ZVLoginViewController::signIn);
    const auto google = page->pushButtonWithTitle(u"Sign in with Google"_s, 2);
    ZVBranding::setButton(*google, u"icon-google-login"_s);
    const auto microsoft = page->pushButtonWithTitle(u"Sign in with Microsoft"_s, 2);
    ZVBranding::setButton(*microsoft, u"icon-microsoft-login"_s);
    const auto weak = weakLogin();
    google->addTarget(platform::Control::TouchUpInside, [weak](auto&) {
        if (const auto self = weak.lock()) {
            self->loginWithGoogleClicked();
        }
    });
    microsoft->addTarget(platform::Control::TouchUpInside, [weak](auto&) {
        if (const auto self = weak.lock()) {
            self->loginWithMicrosoftClicked();
        }
    });
    pushLinks({{u"signup"_s, u"Create free account"_s}}, kLoginSignupLinkSpacing);

    // Non-empty sign-up keys mean an earlier sign-up was cut short. A notification id is saved
    // only after the code was accepted, so its presence decides between the profile page and the
    // code page.
    registerEmail_ = getDefault(QString(kRegisterEmailKey));
    notificationId_ = getDefault(QString(kRegisterNotificationIdKey));
    if (registerEmail_.isEmpty()) {
        // This is the usual path: the welcome page is shown with its transition.
        commitPush();
        return;
    }
    // A sign-up cut short goes on where it stopped, over the welcome page.
    commitPushSilent();
    if (!notificationId_.isEmpty()) {
        // The resumed profile page starts with no username suggestion, because the suggestion came
        // with the code's answer and is not stored.
        showProfileWithNotificationId(notificationId_, QString());
    } else {
        proceedToCode();
    }
}

void ZVLoginViewController::signIn() {
    // Choosing sign-in abandons any saved sign-up, so the next start opens on the welcome page.
    clearSignupDefaults();
    pushNewPage();
    pushTitle(u"Sign in"_s);
    if (isWide()) {
        pushTagline(kLoginSignInTaglineSpacing);
    }
    const auto page = container();
    email_ = page->pushTextFieldWithPlaceholder(u"Username or email address"_s);
    email_->textField()->setKeyboardType(platform::KeyboardType::EmailAddress);
    // The field is prefilled with the last attempted e-mail, which may come from this process
    // rather than from the defaults.
    email_->textField()->setText(defaultEmail());
    password_ = page->pushTextFieldWithPlaceholder(u"Password"_s);
    password_->textField()->setSecureTextEntry(true);
    password_->setUsernameField(email_);
    pushActionButton(u"SIGN IN"_s, &ZVLoginViewController::signInClicked);
    pushLinks({{u"forgot"_s, u"Forgot password"_s}}, 0);
    commitPush();
}

void ZVLoginViewController::showForgotPassword() {
    pushNewPage();
    pushTitle(u"Reset password"_s);
    forgotEmail_ = container()->pushTextFieldWithPlaceholder(u"Username or email address"_s);
    forgotEmail_->textField()->setKeyboardType(platform::KeyboardType::EmailAddress);
    pushActionButton(u"RESET PASSWORD"_s, &ZVLoginViewController::resetClicked);
    commitPush();
}

void ZVLoginViewController::showSuccessWithTitle(const QString& title,
                                                 const platform::AttributedString& text) {
    pushNewPage();
    pushTitle(title);
    container()->pushTextView(text, 0);
    pushLinks({{u"back"_s, u"Back"_s}}, 0);
    commitPush();
}

platform::AttributedString ZVLoginViewController::successMessageRegistration(bool signup) const {
    const platform::TextAttributes& style = ZVTextStyles::attributesForStyle(kTaglineStyle);
    platform::TextAttributes emphasis = style;
    emphasis.insert(platform::TextAttribute::Font,
                    QVariant::fromValue(ZVTextStyles::fontForStyle(1)));
    // With signup set, the message names the registered address; otherwise it names the reset
    // field's text as typed. Both are trimmed for display only.
    const QString email =
        signup ? registerEmail_ : (forgotEmail_ ? forgotEmail_->textField()->text() : QString());
    platform::AttributedString message(u"We sent the code to \n"_s, style);
    message.append(email.trimmed(), emphasis);
    message.append(signup ? u". Can't find it? Try the promotions or spam folders."_s
                          : u"\n\nwith further instructions."_s,
                   style);
    return message;
}

// --- signing in ---

void ZVLoginViewController::signInClicked() {
    view()->endEditing(true);
    reportAction(u"Sign in button"_s, u"OK"_s);
    // The e-mail is trimmed. The password is not; one with blank ends is refused below instead.
    const QString email = email_ ? email_->textField()->text().trimmed() : QString();
    const QString password = password_ ? password_->textField()->text() : QString();
    if (ZVSignInParts::hasBlankEnds(password)) {
        ZVAlertView::showMessage(ZVSignInParts::kBlankEndsMessage,
                                 ZVSignInParts::kLoginFailedTitle);
        return;
    }
    // Remembered for the next start; saved with the defaults' next write.
    platform::UserDefaults::standard()->setString(email, QString(kLoginIdKey));
    loginDefaultEmailStore() = email;
    setShowingProgress(true);
    // This request has no answer blocks. Its outcome comes back through the login-status
    // observation, which ends the progress page only when the status turns to signed out.
    ZVApi::api().loginWithEmail(email, password);
}

void ZVLoginViewController::loginStatusChanged() {
    const int status = ZVApi::api().loginStatus();
    // A signed-out status after an attempt means it failed. The error is shown kLoginErrorDelay (1
    // s) later, and that path also drops the progress page.
    if (status == ZVApi::LoginStatusSignedOut) {
        const auto weak = weakLogin();
        loginErrorTimer_ = platform::Scheduler::main().after(kLoginErrorDelay, [weak] {
            if (const auto self = weak.lock()) {
                self->showLoginError();
            }
        });
    }
    // The fields are editable only in the signed-out and signed-in states and are disabled in any
    // other status, such as a sign-in in progress.
    const bool enabled =
        status == ZVApi::LoginStatusSignedOut || status == ZVApi::LoginStatusSignedIn;
    for (const auto& field : {email_, password_}) {
        if (field) {
            field->textField()->setEnabled(enabled);
        }
    }
}

void ZVLoginViewController::showLoginError() {
    // The progress page comes down even when there is no error to show.
    setShowingProgress(false);
    const ZVErrorPtr& error = ZVApi::api().loginError();
    if (!error) {
        return;
    }
    // Only the error code kNoConnectionCode gets the fixed connection text; any other code shows
    // the error's own description.
    const QString message =
        error->code() == kNoConnectionCode ? kLoginNoConnectionText : error->localizedDescription();
    ZVAlertView::showMessage(message, ZVSignInParts::kLoginFailedTitle);
}

void ZVLoginViewController::setShowingProgress(bool showing) {
    // Repeated calls with the same value do nothing: a second true pushes no second page, and
    // false pops only a progress page that is showing. The flag must match the stack, which is why
    // pages popped silently with the progress page call progressPageDropped.
    if (showing == showingProgress_) {
        return;
    }
    showingProgress_ = showing;
    if (showing) {
        pushNewPage();
        const auto indicator = container()->pushActivityIndicator();
        commitPush();
        // Going back over a running request would leave its page to be taken by its answer.
        background()->setBackVisible(false);
        indicator->startAnimating();
    } else {
        popPage();
    }
}

void ZVLoginViewController::backTapped() {
    // Back is ignored while a request is out, matching the back arrow hidden in
    // setShowingProgress.
    if (showingProgress_) {
        return;
    }
    ZVPreLoginViewController::backTapped();
}

void ZVLoginViewController::progressPageDropped() {
    // Popped silently with the page below it: the next request shows its own progress page.
    showingProgress_ = false;
}

// --- resetting a password ---

void ZVLoginViewController::resetClicked() {
    setShowingProgress(true);
    reportAction(u"Forgot password button"_s, u"OK"_s);
    const auto weak = weakLogin();
    // The address goes out untrimmed, as typed; only the success message trims it.
    ZVApi::api().resetPassword(
        forgotEmail_ ? forgotEmail_->textField()->text() : QString(),
        [weak] {
            const auto self = weak.lock();
            if (!self) {
                return;
            }
            // The order matters. The first pop removes the progress page, the second removes the
            // reset form, and the success page's "Back" link then returns to the page that was
            // below the form.
            self->popPageSilent();
            self->progressPageDropped();
            self->popPageSilent();
            self->showSuccessWithTitle(u"Reset password"_s,
                                       self->successMessageRegistration(false));
        },
        [weak](const ZVErrorPtr& error) {
            const auto self = weak.lock();
            if (!self) {
                return;
            }
            // On failure only the progress page is popped, so the reset form with its address is
            // shown again for correction.
            self->setShowingProgress(false);
            ZVAlertView::showMessage(ZVSignInParts::resetFailureMessage(error),
                                     ZVSignInParts::kPasswordResetFailedTitle);
        });
}

// --- links and providers ---

bool ZVLoginViewController::shouldOpenURL(const QString& url) {
    // Link keys come from pushLinks. Every key other than "signup" and "forgot" (such as "back")
    // pops the current page, and every branch returns false.
    if (url == u"signup") {
        createAccount();
    } else if (url == u"forgot") {
        showForgotPassword();
    } else {
        // Only when fewer than three pages are stacked is the window's first responder resigned
        // before the pop.
        if (pageCount() < 3) {
            if (platform::Window* shown = window()) {
                if (platform::Responder* responder = shown->firstResponder()) {
                    responder->resignFirstResponder();
                }
            }
        }
        popPage();
    }
    return false;
}

void ZVLoginViewController::openWebSignIn(int page, const QString& action) {
    // A web sign-in also abandons any saved sign-up. Only a ZVPreLoginNavigationController is
    // switched to the provider page; under any other navigation controller the action is reported
    // and nothing else happens.
    clearSignupDefaults();
    reportAction(action, u"OK"_s);
    if (auto* navigation = dynamic_cast<ZVPreLoginNavigationController*>(navigationController())) {
        navigation->setPage(page);
    }
}

void ZVLoginViewController::loginWithGoogleClicked() {
    openWebSignIn(ZVPreLoginNavigationController::PageGoogle, u"Sign in with google"_s);
}

void ZVLoginViewController::loginWithMicrosoftClicked() {
    openWebSignIn(ZVPreLoginNavigationController::PageMicrosoft, u"Sign in with microsoft"_s);
}
