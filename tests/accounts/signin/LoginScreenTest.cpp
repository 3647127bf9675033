/*
 * Tests the pre-login screen's flows against the service emulator: signing in, the sign-up
 * sequence of e-mail, mailed code and profile, resuming an interrupted sign-up, password reset,
 * failures and narrow layouts. Each test drives the screen through the LoginScreenTest fixture's
 * helpers (start, tap, type, settle, waitForAnswers). It then checks the stack of page titles from
 * pages(), the alert that takeAlert() removes, the requests the emulator recorded and the values
 * stored as defaults. The constants below are the entries pages() yields for each page.
 */
#include "ZelvoKit/ZelvoApi/session/ZVApiSession.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "tests/accounts/signin/LoginScreenTestSupport.h"
#include "tests/support/RefusingPort.h"

#include "accounts/pages/ZVLoginBackground.h"
#include "accounts/signin/ZVSignInParts.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/view/Window.h"

#include <QtCore/QFile>

using namespace Qt::StringLiterals;

namespace signintest {
namespace {

// Page titles as pages() and describe() report them; kProgress is the entry the progress page
// appears as.
const QString kWelcome = u"Welcome!"_s;
const QString kSignIn = u"Sign in"_s;
const QString kReset = u"Reset password"_s;
const QString kCreate = u"Create your account"_s;
const QString kCode = u"Confirm your email address"_s;
const QString kProfile = u"Set up your profile"_s;
const QString kCreated = u"Account created!"_s;
const QString kProgress = u"progress"_s;

// Whether the page's illustrations show, each drawn in the texts' white on the onboarding
// background (a picture drawn as it was made would be black there).
bool illustrationsDrawnWhite(const ZVContainerView& page) {
    // Counts the image parts, so a page without any illustration returns false instead of passing
    // with nothing checked.
    int found = 0;
    for (const auto& part : page.parts()) {
        const auto* image = dynamic_cast<const platform::ImageView*>(part.get());
        if (!image) {
            continue;
        }
        ++found;
        // Converted to ARGB32 so pixelColor reads alpha and colour alike whatever format the image
        // came in; a null result means nothing was displayed.
        const QImage drawn = image->displayedImage().convertToFormat(QImage::Format_ARGB32);
        if (drawn.isNull()) {
            return false;
        }
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor colour = drawn.pixelColor(x, y);
                // Only pixels with some opacity are checked, and each must be exactly white in
                // RGB, so a grey anti-aliased edge fails too.
                if (colour.alpha() > 0 && colour.rgb() != QColor(Qt::white).rgb()) {
                    return false;
                }
            }
        }
    }
    return found > 0;
}

// The address is trimmed; a password is sent as typed, and one with a blank at an end is refused
// before anything is sent, as signing up and changing the password refuse it.
TEST_F(LoginScreenTest, SignInTrimsTheAddressRemembersItAndDisablesTheFieldsMeanwhile) {
    account(u"ann@example.com"_s);
    start();
    EXPECT_EQ(pages(), QStringList{kWelcome});
    EXPECT_TRUE(screen().viewHasAppeared());

    // The welcome page's action button opens sign-in; its own action button starts disabled
    // because both fields are empty.
    tap(page()->actionButton());
    settle();
    EXPECT_EQ(pages(), (QStringList{kWelcome, kSignIn}));
    EXPECT_EQ(text(screen().email()), QString()) << "nothing remembered yet";
    EXPECT_FALSE(page()->actionButton()->isEnabled()) << "empty fields";
    type(screen().email(), u"  ann@example.com "_s);
    // Three passwords with a space or tab at one end. Each must be refused with kBlankEndsMessage
    // before any login request is sent. The page, the typed password and the signed-out status
    // must all stay as they were.
    for (const QString& blankEnded : {u" secret"_s, u"secret  "_s, u"\tsecret"_s}) {
        SCOPED_TRACE(blankEnded.toStdString());
        type(screen().password(), blankEnded);
        settle();
        tap(page()->actionButton());
        settle();
        EXPECT_EQ(takeAlert(), (ShownAlert{u"Login failed"_s, ZVSignInParts::kBlankEndsMessage}));
        EXPECT_EQ(pages(), (QStringList{kWelcome, kSignIn}));
        EXPECT_EQ(text(screen().password()), blankEnded);
        EXPECT_EQ(ZVApi::api().loginStatus(), ZVApi::LoginStatusSignedOut);
    }
    // None of the three refusals reached the service.
    EXPECT_EQ(emulator.requestCount(u"account/login"_s), 0);
    type(screen().password(), kPassword);
    settle();
    ASSERT_TRUE(page()->actionButton()->isEnabled());

    // Right after the tap, before any answer, four things hold: the progress page is pushed, the
    // status is signing-in, both fields are disabled, and the trimmed address is already stored as
    // the default.
    tap(page()->actionButton());
    EXPECT_EQ(pages(), (QStringList{kWelcome, kSignIn, kProgress}));
    EXPECT_EQ(ZVApi::api().loginStatus(), ZVApi::LoginStatusSigningIn);
    EXPECT_FALSE(screen().email()->textField()->isEnabled());
    EXPECT_FALSE(screen().password()->textField()->isEnabled());
    EXPECT_EQ(ZVLoginViewController::defaultEmail(), u"ann@example.com"_s);
    EXPECT_EQ(storedDefault(ZVLoginViewController::kLoginIdKey), u"ann@example.com"_s);

    // Once the answer is in, the login body carries the trimmed address and the password
    // unchanged, and the fields are enabled again.
    ASSERT_TRUE(waitForAnswers(u"account/login"_s));
    const auto login = emulator.lastRequest(u"account/login"_s);
    ASSERT_TRUE(login);
    EXPECT_EQ(login->body.value(u"email"_s).toString(), u"ann@example.com"_s);
    EXPECT_EQ(login->body.value(u"password"_s).toString(), kPassword);
    EXPECT_EQ(ZVApi::api().loginStatus(), ZVApi::LoginStatusSignedIn);
    EXPECT_TRUE(screen().email()->textField()->isEnabled());
    EXPECT_FALSE(takeAlert());
    EXPECT_EQ(emulator.requestCount(u"account/login"_s), 1);

    // A new process's screen offers the address signed in with last.
    ZVApi::resetSharedApi();
    // The fresh shared API is pointed back at the emulator and the default e-mail is reloaded from
    // storage, so the new screen can only get the address from what was stored.
    ZVApi::api().setCustomBaseURL(emulator.baseUrl());
    ZVLoginViewController::reloadDefaultEmail();
    start();
    screen().signIn();
    EXPECT_EQ(text(screen().email()), u"ann@example.com"_s);
}

TEST_F(LoginScreenTest, AFullSignUpEndsSignedInOnAccountCreatedWithTheFlowMarkedMeanwhile) {
    start();
    EXPECT_TRUE(illustrationsDrawnWhite(*page())) << "the welcome page's rocket";
    registerEmail(u"new@example.com"_s);
    EXPECT_EQ(pages(), (QStringList{kWelcome, kCreate, kCode}));
    EXPECT_EQ(storedDefault(ZVLoginViewController::kRegisterEmailKey), u"new@example.com"_s);
    const QString code = mailedCode(u"new@example.com"_s);
    // The emulator mails a six-character code; later steps type it with a dash after the third
    // character, as the field's filter shows it.
    ASSERT_EQ(code.size(), 6);
    EXPECT_TRUE(screen().code()->textField()->frame().height() > 0);
    // The code field's height is fixed at kCodeFieldHeight, and its inner text field has a
    // non-zero height.
    EXPECT_EQ(screen().code()->frame().height(), ZVLoginViewController::kCodeFieldHeight);

    // A wrong code first, clicked twice: one request each time; the page stays with what was
    // typed, and takes taps again.
    type(screen().code(), u"000-000"_s);
    clickTwiceOnARefusedCode(screen().confirmButton(),
                             ShownAlert{u"Account creation failed"_s, u"invalid_code"_s});
    EXPECT_EQ(pages(), (QStringList{kWelcome, kCreate, kCode}));
    EXPECT_EQ(text(screen().code()), u"000-000"_s);

    // The code as the field's filter shows it, with its dash.
    type(screen().code(), code.left(3) + u'-' + code.mid(3));
    settle();
    tapWhereDrawn(screen().confirmButton());
    // The count of 3 includes the two refused clicks made before this one.
    ASSERT_TRUE(waitForAnswers(u"account/prepare/v2"_s, 3));
    EXPECT_EQ(emulator.lastRequest(u"account/prepare/v2"_s)->body.value(u"registration_code"_s),
              code.left(3) + u'-' + code.mid(3));
    EXPECT_EQ(pages(), (QStringList{kWelcome, kCreate, kProfile})) << "the code page went";
    EXPECT_FALSE(storedDefault(ZVLoginViewController::kRegisterNotificationIdKey).isEmpty());
    EXPECT_EQ(text(screen().username()), u"new"_s) << "the service's suggestion";
    EXPECT_EQ(screen().username()->infoText(), u"@127.0.0.1"_s);

    // Records inSignupFlow at the moment the status turns signed-in. This shows the flow mark is
    // still set then and only cleared afterwards.
    std::optional<bool> flowWhenSignedIn;
    const auto token = ZVApi::api().observe(QString(ZVApi::LoginStatusKey), [&](const QString&) {
        if (ZVApi::api().loginStatus() == ZVApi::LoginStatusSignedIn) {
            flowWhenSignedIn = screen().inSignupFlow();
        }
    });
    // Typed with blanks at both ends; the confirm body below carries the trimmed "New Person".
    type(screen().name(), u" New Person "_s);
    // A new password with a blank at an end could not be typed at sign-in: refused, kept.
    type(screen().password(), u"secret2 "_s);
    settle();
    tap(page()->actionButton());
    settle();
    EXPECT_EQ(takeAlert(),
              (ShownAlert{u"Account creation failed"_s, ZVSignInParts::kBlankEndsMessage}));
    EXPECT_EQ(pages(), (QStringList{kWelcome, kCreate, kProfile}));
    EXPECT_FALSE(screen().inSignupFlow());
    EXPECT_EQ(emulator.requestCount(u"account/confirm/v2"_s), 0);
    // A space inside a password is accepted and sent as typed; inSignupFlow turns true as soon as
    // the request goes out.
    type(screen().password(), u"sec ret2"_s);
    tap(page()->actionButton());
    EXPECT_TRUE(screen().inSignupFlow());
    EXPECT_EQ(pages(), (QStringList{kWelcome, kCreate, kProfile, kProgress}));
    ASSERT_TRUE(waitForAnswers(u"account/confirm/v2"_s));

    EXPECT_EQ(flowWhenSignedIn, std::optional<bool>(true))
        << "the coordinator reads the flow when the account is signed in";
    // After completion the flow mark is cleared, the created page replaces progress, exactly one
    // session exists, and the stored sign-up address and notification id are erased.
    EXPECT_FALSE(screen().inSignupFlow());
    EXPECT_EQ(pages(), (QStringList{kWelcome, kCreate, kProfile, kCreated}));
    EXPECT_TRUE(illustrationsDrawnWhite(*page())) << "the account-created page's mountain";
    EXPECT_FALSE(screen().showingProgress());
    EXPECT_EQ(ZVApi::api().sessions().size(), 1);
    const auto confirm = emulator.lastRequest(u"account/confirm/v2"_s);
    EXPECT_EQ(confirm->body.value(u"display_name"_s).toString(), u"New Person"_s);
    EXPECT_EQ(confirm->body.value(u"zelvo_address"_s).toString(), u"new"_s);
    EXPECT_EQ(emulator.account(u"new@example.com"_s)->password, u"sec ret2"_s);
    EXPECT_TRUE(storedDefault(ZVLoginViewController::kRegisterEmailKey).isEmpty());
    EXPECT_TRUE(storedDefault(ZVLoginViewController::kRegisterNotificationIdKey).isEmpty());
    EXPECT_TRUE(emulator.account(u"new@example.com"_s)->active);
    EXPECT_FALSE(takeAlert());
}

TEST_F(LoginScreenTest, TheMailedCodeIsTakenWithOrWithoutTheDash) {
    // Two sign-ups with different addresses, so the second does not meet the account the first
    // created.
    for (const bool withDash : {false, true}) {
        SCOPED_TRACE(withDash);
        const QString email = withDash ? u"dash@example.com"_s : u"plain@example.com"_s;
        emulator.clearRequests();
        // The first case's sign-up would resume.
        ZVLoginViewController::setDefault(QString(ZVLoginViewController::kRegisterEmailKey), {});
        ZVLoginViewController::setDefault(
            QString(ZVLoginViewController::kRegisterNotificationIdKey), {});
        start();
        registerEmail(email);
        const QString code = mailedCode(email);
        // For example, a code 123456 is typed as 123-456 in the dash case and as 123456 otherwise;
        // both must reach the profile page without an alert.
        type(screen().code(), withDash ? code.left(3) + u'-' + code.mid(3) : code);
        tap(screen().confirmButton());
        ASSERT_TRUE(waitForAnswers(u"account/prepare/v2"_s));
        EXPECT_FALSE(takeAlert());
        EXPECT_EQ(pages(), (QStringList{kWelcome, kCreate, kProfile}));
    }
}

TEST_F(LoginScreenTest, AnInterruptedSignUpResumesOverTheWelcomePage) {
    // Cut short after the e-mail: the code page, sending the stored address.
    start();
    registerEmail(u"later@example.com"_s);
    // With the sign-up address stored, the restarted screen opens the code page directly over the
    // welcome page, and the prepare request uses that stored address.
    ZVLoginViewController::setDefault(QString(ZVLoginViewController::kRegisterEmailKey),
                                      u"later@example.com"_s);
    start();
    EXPECT_EQ(pages(), (QStringList{kWelcome, kCode}));
    EXPECT_EQ(screen().registerEmail(), u"later@example.com"_s);
    type(screen().code(), mailedCode(u"later@example.com"_s));
    tap(screen().confirmButton());
    ASSERT_TRUE(waitForAnswers(u"account/prepare/v2"_s));
    EXPECT_EQ(emulator.lastRequest(u"account/prepare/v2"_s)->body.value(u"registration_mail"_s),
              u"later@example.com"_s);
    EXPECT_EQ(pages(), (QStringList{kWelcome, kProfile}));

    // Cut short after the code: the profile page, without a suggestion.
    const QString notificationId = storedDefault(ZVLoginViewController::kRegisterNotificationIdKey);
    ASSERT_FALSE(notificationId.isEmpty());
    start();
    EXPECT_EQ(pages(), (QStringList{kWelcome, kProfile}));
    EXPECT_EQ(screen().notificationId(), notificationId);
    EXPECT_EQ(text(screen().username()), QString());

    // A provider's sign-in forgets it.
    screen().loginWithGoogleClicked();
    EXPECT_TRUE(storedDefault(ZVLoginViewController::kRegisterEmailKey).isEmpty());
    EXPECT_TRUE(storedDefault(ZVLoginViewController::kRegisterNotificationIdKey).isEmpty());
    // The Google sign-in switches the navigation to its provider page, and with both defaults gone
    // the next start shows only the welcome page.
    EXPECT_EQ(navigation->page(), ZVPreLoginNavigationController::PageGoogle);
    start();
    EXPECT_EQ(pages(), QStringList{kWelcome});
}

// Every failure names what went wrong and leaves the page that asked, with what was typed; what
// was typed (addresses, names) stays out of the log, which keeps the failed request.
TEST_F(LoginScreenTest, FailuresSayWhatWentWrongAndKeepWhatWasTyped) {
    account(u"ann@example.com"_s);
    emulator.updateAccount(account(u"taken@example.com"_s),
                           [](zvemu::Account& taken) { taken.zelvoAddress = u"wanted"_s; });
    // Each case names its failure, acts, and lists the expected page stack and alert, plus the
    // typed words that must stay out of the log.
    struct Case {
        const char* name;
        // Builds the page, types and sends; answers the field that must keep its text.
        std::function<std::shared_ptr<ZVBorderedTextField>()> act;
        QStringList pagesAfter;
        ShownAlert alert;
        // What the user typed that a failed request carried; none when nothing was sent.
        QStringList typed;
    };
    // Keys typed where the focus is, as a keyboard does, then Return once the screen has taken
    // them (it checks its button a moment after the last edit).
    const auto typeKeys = [this](const QString& text) {
        for (const QChar c : text) {
            // Each character is sent to the window as a key event, so it lands in whichever field
            // has focus.
            window->sendKey({0, {}, QString(c)});
        }
        settle();
        // Return is sent only after settle, once the screen has re-checked its button after the
        // last edit.
        window->sendKey({Qt::Key_Return, {}, u"\r"_s});
    };
    // Signs in with the given password and waits until the status is back to signed-out with
    // nothing pending. It then checks that, 10 ms before kLoginErrorDelay ends, no alert shows yet
    // and progress is still on top. The settle that follows must bring the alert the loop reads.
    const auto signInWith = [this](const QString& password) {
        screen().signIn();
        type(screen().email(), u"ann@example.com"_s);
        type(screen().password(), password);
        tap(page()->actionButton());
        EXPECT_TRUE(waitFor([] {
            return ZVApi::api().loginStatus() == ZVApi::LoginStatusSignedOut &&
                   ZVApi::api().pendingRequests().empty();
        }));
        // The alert waits a second after the status.
        wait(ZVLoginViewController::kLoginErrorDelay - 0.01);
        EXPECT_FALSE(takeAlert());
        EXPECT_EQ(pages().last(), kProgress);
        settle();
        return screen().password();
    };
    // A port that refuses connections. The closed-port case points the API at it, and the loop
    // points the API back at the emulator before every case.
    zvtest::RefusingPort refused;
    const std::vector<Case> cases = {
        {"wrong password typed and sent with Return",
         [&] {
             screen().signIn();
             settle();
             // Return on the address moves focus to the password field, and Return on the password
             // sends the login.
             typeKeys(u"ann@example.com"_s);
             EXPECT_TRUE(screen().password()->textField()->isFirstResponder());
             typeKeys(u"wrong"_s);
             EXPECT_TRUE(waitFor([] {
                 return ZVApi::api().loginStatus() == ZVApi::LoginStatusSignedOut &&
                        ZVApi::api().pendingRequests().empty();
             }));
             EXPECT_EQ(emulator.requestCount(u"account/login"_s), 1);
             wait(ZVLoginViewController::kLoginErrorDelay);
             settle();
             return screen().email();
         },
         {kWelcome, kSignIn},
         {u"Login failed"_s, u"Incorrect password"_s},
         {u"ann@example.com"_s}},
        {"invalid login",
         [&] {
             // Scripts the next login answer as an invalid_login error.
             emulator.scriptAnswer(u"account/login"_s,
                                   zvemu::Reply::error(430, u"invalid_login"_s));
             return signInWith(u"wrong"_s);
         },
         {kWelcome, kSignIn},
         {u"Login failed"_s, u"Incorrect email or password"_s},
         {u"ann@example.com"_s}},
        {"closed port",
         [&] {
             ZVApi::api().setCustomBaseURL(refused.baseUrl());
             return signInWith(kPassword);
         },
         {kWelcome, kSignIn},
         {u"Login failed"_s, u"Could not connect to the server."_s},
         {u"ann@example.com"_s}},
        {"reset of an unknown account",
         [this] {
             emulator.scriptAnswer(u"account/reset_password"_s,
                                   zvemu::Reply::error(404, u"not_found"_s));
             screen().signIn();
             // The forgot link opens the reset page; the address keeps its trailing blank in the
             // request, unlike sign-in's trimmed address.
             screen().shouldOpenURL(u"forgot"_s);
             type(screen().forgotEmail(), u"nobody@example.com "_s);
             tap(page()->actionButton());
             EXPECT_TRUE(waitForAnswers(u"account/reset_password"_s));
             EXPECT_EQ(emulator.lastRequest(u"account/reset_password"_s)->body.value(u"email"_s),
                       u"nobody@example.com "_s)
                 << "sent as typed";
             return screen().forgotEmail();
         },
         {kWelcome, kSignIn, kReset},
         {u"Password reset failed"_s,
          u"This account is not activated or the entered email is invalid"_s},
         {u"nobody@example.com"_s}},
        {"sign-up address with a blank",
         [this] {
             // The leading blank makes the address invalid, so no register request is sent and the
             // case lists no typed words for the log check.
             screen().shouldOpenURL(u"signup"_s);
             type(screen().email(), u" new@example.com"_s);
             tap(page()->actionButton());
             settle();
             EXPECT_EQ(emulator.requestCount(u"account/register/v2"_s), 0);
             return screen().email();
         },
         {kWelcome, kCreate},
         {u"Error"_s, u"\" new@example.com\" is not a valid email address."_s},
         {}},
        {"sign-up address the service refuses",
         [this] {
             screen().shouldOpenURL(u"signup"_s);
             type(screen().email(), u"ann@example.com"_s);
             tap(page()->actionButton());
             EXPECT_TRUE(waitForAnswers(u"account/register/v2"_s));
             return screen().email();
         },
         {kWelcome, kCreate},
         {u"Account creation failed"_s, u"email_taken"_s},
         {u"ann@example.com"_s}},
        {"taken username",
         [this] {
             // Goes through code and profile. "wanted" already belongs to the account set up
             // above, so the confirm is refused while the sign-up flow stays marked.
             registerEmail(u"second@example.com"_s);
             type(screen().code(), mailedCode(u"second@example.com"_s));
             tap(screen().confirmButton());
             EXPECT_TRUE(waitForAnswers(u"account/prepare/v2"_s));
             type(screen().name(), u"Second"_s);
             type(screen().username(), u"wanted"_s);
             type(screen().password(), u"pw"_s);
             tap(page()->actionButton());
             EXPECT_TRUE(waitForAnswers(u"account/confirm/v2"_s));
             EXPECT_TRUE(screen().inSignupFlow()) << "the flow goes on";
             return screen().username();
         },
         {kWelcome, kCreate, kProfile},
         {u"Account creation failed"_s, u"Sorry, this username is not available"_s},
         {u"second@example.com"_s, u"Second"_s, u"wanted"_s}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZVApi::api().setCustomBaseURL(emulator.baseUrl());
        emulator.clearRequests();
        // Deleted before each case, so the log read below holds only this case's entries.
        ZVErrorLog::errorLog().deleteLogFile();
        start();
        const auto field = c.act();
        ASSERT_TRUE(field);
        const QString typed = text(field);
        EXPECT_EQ(takeAlert(), std::optional<ShownAlert>(c.alert));
        EXPECT_EQ(pages(), c.pagesAfter);
        EXPECT_EQ(text(field), typed);
        // A case returning an empty field would make the kept-text check prove nothing, so the
        // field must hold something.
        EXPECT_FALSE(typed.isEmpty());
        EXPECT_TRUE(field->textField()->isEnabled());
        EXPECT_FALSE(screen().showingProgress());
        ZVErrorLog::errorLog().flush();
        QFile file(ZVErrorLog::errorLog().logFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(file.readAll());
        // APIREQUEST_FAIL must appear exactly when a request was sent. None of the typed words may
        // appear in the log.
        EXPECT_EQ(log.contains(u"APIREQUEST_FAIL"_s), !c.typed.isEmpty())
            << "a failed request is kept";
        for (const QString& words : c.typed) {
            EXPECT_FALSE(log.contains(words)) << words.toStdString() << " in:\n"
                                              << log.toStdString();
        }
    }
}

TEST_F(LoginScreenTest, WithoutANetworkTheAlertSaysSoASecondAfterTheStatusReturns) {
    account(u"ann@example.com"_s);
    start();
    screen().signIn();
    type(screen().email(), u"ann@example.com"_s);
    type(screen().password(), kPassword);
    tap(page()->actionButton());
    // The transport answers that there is no network before the request reaches anyone.
    ZVApi& api = ZVApi::api();
    // Exactly one request is pending. Its task is completed by hand with a NotConnectedToInternet
    // error and then cancelled, so no real answer arrives later.
    ASSERT_EQ(api.pendingRequests().size(), 1u);
    const auto task = api.pendingRequests().front()->task();
    ASSERT_TRUE(task);
    platform::UrlTaskResult offline;
    offline.error = platform::UrlError(platform::UrlErrorCode::NotConnectedToInternet);
    api.transferDidComplete(*task, offline);
    task->cancel();
    ASSERT_EQ(api.loginStatus(), ZVApi::LoginStatusSignedOut);
    // The transport error becomes a login error carrying kNoConnectionCode.
    ASSERT_EQ(api.loginError()->code(), ZVLoginViewController::kNoConnectionCode);

    // The alert is absent 10 ms before kLoginErrorDelay ends and present once the remaining 10 ms
    // have passed.
    wait(ZVLoginViewController::kLoginErrorDelay - 0.01);
    EXPECT_FALSE(takeAlert());
    wait(0.01);
    EXPECT_EQ(takeAlert(),
              (ShownAlert{u"Login failed"_s,
                          u"You need to be connected to the Internet to sign in to Zelvo."_s}));
    settle();
    EXPECT_EQ(pages(), (QStringList{kWelcome, kSignIn}));
    EXPECT_TRUE(screen().password()->textField()->isEnabled());
}

// The reset's success takes the progress page away with the reset page: the next request must still
// show its own progress page, and its failure take only that one away.
TEST_F(LoginScreenTest, AfterAResetTheNextSignInShowsProgressAndPopsOnlyIt) {
    account(u"ann@example.com"_s);
    start();
    screen().signIn();
    screen().shouldOpenURL(u"forgot"_s);
    type(screen().forgotEmail(), u"ann@example.com"_s);
    tap(page()->actionButton());
    // The progress page is pushed over the reset page; the reset's success removes it and leaves
    // the reset page on top.
    EXPECT_EQ(pages(), (QStringList{kWelcome, kSignIn, kReset, kProgress}));
    ASSERT_TRUE(waitForAnswers(u"account/reset_password"_s));
    EXPECT_EQ(pages(), (QStringList{kWelcome, kSignIn, kReset}));
    EXPECT_FALSE(screen().showingProgress());
    EXPECT_TRUE(describe(*page()).startsWith(kReset));
    EXPECT_FALSE(takeAlert());

    // The "back" URL pops the reset page, returning to sign-in.
    screen().shouldOpenURL(u"back"_s);
    settle();
    EXPECT_EQ(pages(), (QStringList{kWelcome, kSignIn}));
    type(screen().email(), u"ann@example.com"_s);
    type(screen().password(), u"wrong"_s);
    tap(page()->actionButton());
    // Progress is pushed again, and the failure removes only it, leaving sign-in on top.
    EXPECT_EQ(pages(), (QStringList{kWelcome, kSignIn, kProgress}));
    ASSERT_TRUE(waitForAnswers(u"account/login"_s));
    EXPECT_EQ(takeAlert(), (ShownAlert{u"Login failed"_s, u"Incorrect password"_s}));
    EXPECT_EQ(pages(), (QStringList{kWelcome, kSignIn}));
}

// Over the progress page the back arrow is gone: a finger where it was drawn changes nothing, so
// the failed sign-in takes only the progress page away and the typed address stays. Afterwards the
// arrow is back and works.
TEST_F(LoginScreenTest, TheBackArrowIsNotLiveOverTheProgressPage) {
    account(u"ann@example.com"_s);
    start();
    screen().signIn();
    settle();
    type(screen().email(), u"ann@example.com"_s);
    type(screen().password(), u"wrong"_s);
    const auto arrow = screen().background()->backButton();
    ASSERT_TRUE(arrow);
    window->updateNow();
    // The arrow's centre in window coordinates is taken while it still shows, so later touches
    // land where it was drawn even after it hides.
    const QPointF at = arrow->convertPointTo(arrow->bounds().center(), nullptr);
    const auto tapArrow = [&] {
        window->updateNow();
        window->sendTouch(1, platform::TouchPhase::Began, at);
        window->sendTouch(1, platform::TouchPhase::Ended, at);
    };

    tap(page()->actionButton());
    EXPECT_EQ(pages(), (QStringList{kWelcome, kSignIn, kProgress}));
    EXPECT_FALSE(screen().background()->backVisible());
    // A touch there while progress shows must change nothing.
    tapArrow();
    EXPECT_EQ(pages(), (QStringList{kWelcome, kSignIn, kProgress}));
    EXPECT_TRUE(screen().showingProgress());

    ASSERT_TRUE(waitForAnswers(u"account/login"_s));
    // Waits out the alert delay, so the failure alert and the pop of the progress page have
    // happened.
    wait(ZVLoginViewController::kLoginErrorDelay);
    settle();
    EXPECT_EQ(takeAlert(), (ShownAlert{u"Login failed"_s, u"Incorrect password"_s}));
    EXPECT_EQ(pages(), (QStringList{kWelcome, kSignIn}));
    EXPECT_EQ(text(screen().email()), u"ann@example.com"_s);
    ASSERT_TRUE(screen().background()->backVisible());
    // With the arrow visible again, the same touch pops sign-in back to welcome.
    tapArrow();
    settle();
    EXPECT_EQ(pages(), QStringList{kWelcome});
}

TEST_F(LoginScreenTest, NarrowScreensLeaveTitlesOutAndNameTheProfileShortly) {
    struct Case {
        qreal width;
        // Title, tagline when wide, two fields, the button and the link.
        std::size_t signInParts;
        bool codeTitle;
        QString profileTitle;
    };
    // Widths 320, 321 and 322. At 320 the profile page is titled "Your profile", and from 321 it
    // gets the full title. At 322 the sign-in page has a sixth part and the code page shows its
    // title.
    for (const Case& c : {Case{320, 5, false, u"Your profile"_s}, Case{321, 5, false, kProfile},
                          Case{322, 6, true, kProfile}}) {
        SCOPED_TRACE(c.width);
        // Detaches the old window's controllers, then replaces the window with a 568-high phone
        // window of this width and points the alert manager at it.
        window->setRootViewController(nullptr);
        window =
            platform::Window::make({platform::DeviceProfile::Idiom::Phone, {c.width, 568}, 2, 20});
        ZVAlertViewManager::alertViewManager().setKeyWindow(window);
        start();
        screen().signIn();
        EXPECT_EQ(page()->parts().size(), c.signInParts);
        screen().proceedToCode();
        EXPECT_EQ(describe(*page()) == kCode, c.codeTitle);
        screen().showProfileWithNotificationId(u"n"_s, u"s"_s);
        EXPECT_EQ(describe(*page()), c.profileTitle);
    }
}

}  // namespace
}  // namespace signintest
