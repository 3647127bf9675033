/*
 * Tests the screen for signing in to a further account while one is already signed in, driving it
 * through its login, sign-up, code, profile and reset pages and checking what the loopback service
 * receives and which alerts show. SetUp shares the cookie storage, installs a web page factory
 * that keeps the last page it makes in webPage, then signs ann in and waits for that. open() gives
 * the base window a device profile and pushes the screen over a plain root. The login page is the
 * screen's primary page and every other page is its secondary page, so shown<T>() is null when
 * another page, or none, is up.
 */
#include "ZelvoKit/ZelvoApi/session/ZVApiSession.h"
#include "accounts/signin/ZVGoogleLoginViewController.h"
#include "accounts/signin/ZVLoginSecondaryViewController.h"
#include "accounts/signin/ZVSignInParts.h"
#include "accounts/signin/secondary/ZVCodeContainer.h"
#include "accounts/signin/secondary/ZVForgotContainer.h"
#include "accounts/signin/secondary/ZVLoginContainer.h"
#include "accounts/signin/secondary/ZVProfileContainer.h"
#include "accounts/signin/secondary/ZVSignupContainer.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/standins/CookieStorage.h"
#include "platform/ui/standins/FakeWebPage.h"
#include "platform/ui/standins/WebPage.h"
#include "tests/accounts/signin/SignInTestSupport.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtNetwork/QNetworkCookie>

using namespace Qt::StringLiterals;

namespace signintest {
namespace {

// Signed in to one account, the further-account screen pushed over the first screen.
class SecondarySignInTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        platform::CookieStorage::setShared(cookies);
        // Every web page made while a test runs comes from here; keeping the last one in webPage
        // lets a test write into its hidden input and finish its load.
        platform::WebPage::setFactory([this] {
            webPage = std::make_shared<platform::FakeWebPage>();
            return webPage;
        });
        account(u"ann@example.com"_s);
        // The screen under test signs in an account beside a signed-in one, so ann must be signed
        // in before any test opens it.
        ZVApi::api().loginWithEmail(u"ann@example.com"_s, kPassword);
        ASSERT_TRUE(
            waitFor([] { return ZVApi::api().loginStatus() == ZVApi::LoginStatusSignedIn; }));
    }
    void TearDown() override {
        // Released before the base teardown settles and empties the window, and the page factory
        // is cleared only after that.
        navigation.reset();
        SignInTest::TearDown();
        platform::WebPage::setFactory({});
    }

    // Replaces the base window with one built for `profile`, points alerts at it, and pushes the
    // screen without animation over a plain root, so when the screen closes exactly one controller
    // is left.
    void open(platform::DeviceProfile profile = platform::DeviceProfile::phone()) {
        window = platform::Window::make(profile);
        ZVAlertViewManager::alertViewManager().setKeyWindow(window);
        navigation = std::make_shared<platform::NavigationController>(
            std::make_shared<platform::ViewController>());
        window->setRootViewController(navigation);
        screen = ZVLoginSecondaryViewController::create();
        navigation->pushViewController(screen, false);
        settle();
    }
    std::shared_ptr<ZVLoginContainer> loginPage() const {
        // The primary page is cast without a check; it is taken to be the login page.
        return std::static_pointer_cast<ZVLoginContainer>(screen->primaryPage());
    }
    template <typename Page>
    std::shared_ptr<Page> shown() const {
        // dynamic_pointer_cast gives null when no secondary page shows or it is of another type.
        return std::dynamic_pointer_cast<Page>(screen->secondaryPage());
    }
    bool onScreen() const { return navigation->viewControllers().back() == screen; }
    // The settle between typing and tapping lets the page update its action button after the edits
    // before the tap reaches it.
    void signIn(const QString& email, const QString& password) {
        type(loginPage()->emailField(), email);
        type(loginPage()->passwordField(), password);
        settle();
        tap(loginPage()->actionButton());
    }

    std::shared_ptr<platform::CookieStorage> cookies = std::make_shared<platform::CookieStorage>();
    std::shared_ptr<platform::FakeWebPage> webPage;
    std::shared_ptr<platform::NavigationController> navigation;
    std::shared_ptr<ZVLoginSecondaryViewController> screen;
};

// Each failure is checked to show one alert, and none while another screen covers this one; the
// fields are disabled while a request is out.
TEST_F(SecondarySignInTest, WhileTheAccountSignsInNothingWorksAndEachFailureShowsOnceWhileShown) {
    account(u"ben@example.com"_s);
    open();
    EXPECT_EQ(screen->title(), u"Sign in to another account"_s);
    EXPECT_FALSE(loginPage()->actionButton()->isEnabled()) << "empty fields";

    // A password with a blank at an end is refused as typed, before anything is sent.
    const int logins = emulator.requestCount(u"account/login"_s);
    // A leading blank on the password is refused by the page itself: the status stays signed in,
    // the login request count is unchanged and the field keeps what was typed.
    signIn(u"ben@example.com"_s, u" "_s + kPassword);
    settle();
    EXPECT_EQ(takeAlert(), (ShownAlert{u"Sign in Failed"_s, ZVSignInParts::kBlankEndsMessage}));
    EXPECT_EQ(ZVApi::api().loginStatus(), ZVApi::LoginStatusSignedIn);
    EXPECT_EQ(emulator.requestCount(u"account/login"_s), logins);
    EXPECT_EQ(text(loginPage()->passwordField()), u" "_s + kPassword);

    // Blanks around the email are trimmed before sending, as the request body checked below shows;
    // while the request is out, the page, its button and its email field are all disabled.
    signIn(u" ben@example.com "_s, u"wrong"_s);
    ASSERT_EQ(ZVApi::api().loginStatus(), ZVApi::LoginStatusSigningInFurther);
    EXPECT_FALSE(loginPage()->isEnabled());
    EXPECT_FALSE(loginPage()->actionButton()->isEnabled());
    EXPECT_FALSE(loginPage()->emailField()->textField()->isEnabled());
    ASSERT_TRUE(waitForAnswers(u"account/login"_s));
    EXPECT_EQ(emulator.lastRequest(u"account/login"_s)->body.value(u"email"_s),
              u"ben@example.com"_s);
    EXPECT_EQ(takeAlert(), (ShownAlert{u"Sign in Failed"_s, u"Incorrect password"_s}));
    settle();
    // takeAlert removes the alert it reads, so a second settle that shows none proves the failure
    // was reported once.
    EXPECT_FALSE(takeAlert()) << "once";
    EXPECT_TRUE(loginPage()->isEnabled());
    EXPECT_TRUE(loginPage()->actionButton()->isEnabled());

    // Covered by another screen, its failures are not its to tell.
    navigation->pushViewController(std::make_shared<platform::ViewController>(), false);
    settle();
    // A login started through the API, not the page, while another screen covers this one; it is
    // the second login request, and no alert follows.
    ZVApi::api().loginWithEmail(u"ben@example.com"_s, u"wrong"_s);
    ASSERT_TRUE(waitForAnswers(u"account/login"_s, 2));
    settle();
    EXPECT_FALSE(takeAlert());
    navigation->popViewControllerAnimated(false);
    settle();

    // The third login request succeeds: ann and ben give two sessions, and no alert shows.
    signIn(u"ben@example.com"_s, kPassword);
    ASSERT_TRUE(waitForAnswers(u"account/login"_s, 3));
    EXPECT_EQ(ZVApi::api().sessions().size(), 2);
    EXPECT_FALSE(takeAlert());
}

TEST_F(SecondarySignInTest, ANewAccountIsCreatedInThreeStepsAndTheScreenCloses) {
    open();
    screen->openPage(u"signup"_s);
    settle();
    const auto signup = shown<ZVSignupContainer>();
    ASSERT_TRUE(signup);
    EXPECT_EQ(screen->title(), u"Create Account"_s);
    // An address that is not an email is refused locally, and the message quotes it as typed.
    type(signup->email(), u"bad address"_s);
    tap(signup->actionButton());
    EXPECT_EQ(takeAlert(),
              (ShownAlert{u"Error"_s, u"\"bad address\" is not a valid email address."_s}));

    // Surrounding blanks are trimmed before the register request, and the code page shows the bare
    // address.
    type(signup->email(), u" cat@example.com "_s);
    tap(signup->actionButton());
    ASSERT_TRUE(waitForAnswers(u"account/register/v2"_s));
    settle();
    const auto code = shown<ZVCodeContainer>();
    ASSERT_TRUE(code);
    EXPECT_EQ(code->email(), u"cat@example.com"_s) << "trimmed here";
    EXPECT_EQ(code->code()->frame().height(), ZVSecondaryPage::kCodeFieldHeight);
    // The code the service generated; the wrong code below is picked to differ from it.
    const QString mailed = emulator.account(u"cat@example.com"_s)->registrationCode;
    // A wrong code clicked twice: one request each time, and the page takes taps again after.
    type(code->code(), mailed == u"111111"_s ? u"222222"_s : u"111111"_s);
    // Each of the helper's two rounds sends one prepare request, so after it the count stands at
    // two and the code page is still up.
    clickTwiceOnARefusedCode(code->actionButton(),
                             ShownAlert{u"Account creation failed"_s, u"invalid_code"_s});
    EXPECT_EQ(shown<ZVCodeContainer>(), code);

    // The right code with a dash after its third character, e.g. "123456" typed as "123-456", is
    // accepted; this is the third prepare request, after the two refused ones.
    type(code->code(), mailed.left(3) + u'-' + mailed.mid(3));
    settle();
    tapWhereDrawn(code->actionButton());
    ASSERT_TRUE(waitForAnswers(u"account/prepare/v2"_s, 3));
    const auto profile = shown<ZVProfileContainer>();
    ASSERT_TRUE(profile);
    // The username is filled in from the part of the email before the '@'.
    EXPECT_EQ(text(profile->username()), u"cat"_s);
    type(profile->name(), u"Cat"_s);
    // A trailing blank on the password is refused before anything is sent: no confirm request is
    // made and the profile page stays.
    type(profile->password(), u"pw "_s);
    settle();
    tap(profile->actionButton());
    settle();
    EXPECT_EQ(takeAlert(),
              (ShownAlert{u"Account creation failed"_s, ZVSignInParts::kBlankEndsMessage}));
    EXPECT_EQ(shown<ZVProfileContainer>(), profile);
    EXPECT_EQ(emulator.requestCount(u"account/confirm/v2"_s), 0);
    // A blank inside the password is allowed; the service stores "p w" exactly.
    type(profile->password(), u"p w"_s);
    tap(profile->actionButton());
    // Waits for both the second session and the screen leaving the top, then checks that only the
    // root remains.
    ASSERT_TRUE(waitFor([this] { return ZVApi::api().sessions().size() == 2 && !onScreen(); }));
    settle();
    EXPECT_EQ(navigation->viewControllers().size(), 1u);
    EXPECT_FALSE(takeAlert());
    EXPECT_EQ(emulator.account(u"cat@example.com"_s)->password, u"p w"_s);
}

// A reset failure keeps the forgot page up; a success pops back to the login page. The pages'
// links open pages by name.
TEST_F(SecondarySignInTest, AResetReturnsToSignInAndLinksSwitchPages) {
    open();
    screen->openPage(u"forgot"_s);
    settle();
    auto forgot = shown<ZVForgotContainer>();
    ASSERT_TRUE(forgot);
    EXPECT_EQ(screen->title(), u"Reset Password"_s);
    // The next reset answer is scripted as a 404, which the page shows with its own message below.
    emulator.scriptAnswer(u"account/reset_password"_s, zvemu::Reply::error(404, u"not_found"_s));
    type(forgot->emailField(), u"nobody@example.com"_s);
    tap(forgot->actionButton());
    ASSERT_TRUE(waitForAnswers(u"account/reset_password"_s));
    EXPECT_EQ(takeAlert(),
              (ShownAlert{u"Password reset failed"_s,
                          u"This account is not activated or the entered email is invalid"_s}));
    EXPECT_EQ(shown<ZVForgotContainer>(), forgot);

    // The email is trimmed before it is sent; after the success alert the secondary page closes
    // and the title returns to the login title.
    type(forgot->emailField(), u" ann@example.com "_s);
    tap(forgot->actionButton());
    ASSERT_TRUE(waitForAnswers(u"account/reset_password"_s, 2));
    EXPECT_EQ(emulator.lastRequest(u"account/reset_password"_s)->body.value(u"email"_s),
              u"ann@example.com"_s);
    EXPECT_EQ(takeAlert(), (ShownAlert{u"Password reset"_s,
                                       u"Please follow instructions sent to the email "
                                       u"associated with this account."_s}));
    settle();
    EXPECT_FALSE(screen->secondaryPage());
    EXPECT_EQ(screen->title(), u"Sign in to another account"_s);

    // The page's links name the page to show; an unknown name changes nothing.
    EXPECT_FALSE(loginPage()->shouldOpenURL(u"signup"_s));
    // shouldOpenURL answers false for the page name it handles, and the sign-up page appears after
    // the settle.
    settle();
    EXPECT_TRUE(shown<ZVSignupContainer>());
    // An unknown page name leaves the current secondary page in place.
    screen->openPage(u"elsewhere"_s);
    EXPECT_TRUE(shown<ZVSignupContainer>());
    // "login" from the sign-up page closes the secondary page and shows the login page again.
    EXPECT_FALSE(shown<ZVSignupContainer>()->shouldOpenURL(u"login"_s));
    settle();
    EXPECT_FALSE(screen->secondaryPage());
}

TEST_F(SecondarySignInTest, TheKeyboardRisesOnAppearingOnlyOnTallScreens) {
    // 568 is below the 600 threshold checked below and 667 is above it; each round opens a new
    // window.
    for (const qreal height : {568.0, 667.0}) {
        SCOPED_TRACE(height);
        // A phone 320 points wide with the loop's height.
        open({platform::DeviceProfile::Idiom::Phone, {320, height}, 2, 20});
        EXPECT_EQ(loginPage()->emailField()->textField()->isFirstResponder(), height > 600);
    }
}

// The web page closes back to the root, taking this screen along: an account signed in already
// must still be told.
TEST_F(SecondarySignInTest, AnAccountSignedInAlreadyThroughTheWebIsTold) {
    open();
    // The login page's fifth part is tapped as the button that opens the Google web sign-in, which
    // the next assertion checks is now on top.
    tap(std::dynamic_pointer_cast<platform::Button>(loginPage()->parts().at(4)));
    settle();
    ASSERT_TRUE(std::dynamic_pointer_cast<ZVGoogleLoginViewController>(
        navigation->viewControllers().back()));
    ASSERT_TRUE(webPage);

    // ann is already signed in, so the result written below names an account that cannot be signed
    // in a second time.
    const QString accountId = account(u"ann@example.com"_s);
    const zvemu::Credentials issued = emulator.issueCredentials(accountId);
    const QJsonObject result{
        {u"action"_s, u"authenticate"_s},
        {u"ticket"_s, issued.ticket},
        {u"profiles"_s, QJsonArray{QJsonObject{{u"email"_s, u"ann@example.com"_s},
                                               {u"account_id"_s, accountId}}}}};
    // The result JSON goes into the page's hidden input and the issued token into a token_id
    // cookie on the service's host, as the service's own result page would leave them.
    webPage->setElementValue(u"inputHiddenValue"_s,
                             QString::fromUtf8(QJsonDocument(result).toJson()));
    QNetworkCookie cookie("token_id", issued.token.toUtf8());
    cookie.setDomain(QUrl(emulator.baseUrl()).host());
    cookie.setPath(u"/"_s);
    cookies->setCookie(cookie);
    // runPending delivers the page's queued answers to the screen's reads.
    webPage->finishLoad();
    scheduler().runPending();
    settle();

    // The web screen pops to the root and takes this screen with it, yet the AlreadySignedIn
    // failure still shows as an alert, and no session is added.
    EXPECT_EQ(navigation->viewControllers().size(), 1u) << "closed back to the root";
    EXPECT_EQ(ZVApi::api().sessions().size(), 1);
    const auto alert = takeAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->title, u"Sign in Failed"_s);
    EXPECT_EQ(alert->message,
              ZVError::errorWithCode(ZVError::AlreadySignedIn)->localizedDescription());
    // A second settle shows no alert, so the failure is reported once.
    settle();
    EXPECT_FALSE(takeAlert()) << "once";
}

}  // namespace
}  // namespace signintest
