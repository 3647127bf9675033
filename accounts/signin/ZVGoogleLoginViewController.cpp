/*
 * Runs a third-party sign-in inside a web view pointed at a page on the service. After each load,
 * or failed load, on the service's own host, the page's sign-up link is hidden and a hidden
 * element is read for the result. A JSON result whose action is "authenticate" marks the screen
 * finished and pops to the root. It then builds credentials from the result and a token cookie and
 * hands them to the API. The `finished_` and `closed_` flags, checked again inside the
 * asynchronous callback, keep a second result or a result after leaving from signing in.
 */
#include "accounts/signin/ZVGoogleLoginViewController.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserCredentials.h"
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/support/base/ZVJsonParser.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/standins/CookieStorage.h"

using namespace Qt::StringLiterals;

namespace {

const QString kHideSignupScript =
    u"document.getElementById('link-signup').style.display = 'none';"_s;
const QString kResultElement = u"inputHiddenValue"_s;
const QString kAuthenticateAction = u"authenticate"_s;

}  // namespace

ZVGoogleLoginViewController::ZVGoogleLoginViewController()
    : ZVGoogleLoginViewController(QString(kPagePath), u"Sign in with Google"_s) {}

ZVGoogleLoginViewController::ZVGoogleLoginViewController(const QString& urlPath,
                                                         const QString& title)
    : urlPath_(urlPath), webView_(std::make_shared<platform::WebView>()) {
    setTitle(title);
}

ZVGoogleLoginViewController::~ZVGoogleLoginViewController() = default;

// `shared_from_this` requires that the screen is already owned by a `shared_ptr`.
std::weak_ptr<ZVGoogleLoginViewController> ZVGoogleLoginViewController::weakSelf() {
    return std::static_pointer_cast<ZVGoogleLoginViewController>(shared_from_this());
}

void ZVGoogleLoginViewController::loadView() {
    ViewController::loadView();
    // The web view takes the frame of the view the base created and then replaces it.
    webView_->setFrame(viewIfLoaded()->frame());
    setView(webView_);
}

void ZVGoogleLoginViewController::viewDidLoad() {
    ViewController::viewDidLoad();
    // The aliasing constructor shares ownership with the whole screen while pointing at its
    // delegate base.
    webView_->setDelegate(std::shared_ptr<platform::WebViewDelegate>(
        shared_from_this(), static_cast<platform::WebViewDelegate*>(this)));
    platform::UrlRequest request;
    request.url = ZVApi::api().baseURL().resolved(QUrl(urlPath_));
    // Cached pages are ignored, so every visit loads the page afresh.
    request.timeoutInterval = kTimeout;
    webView_->loadRequest(request, platform::WebCachePolicy::ReloadIgnoringLocalCacheData);
}

void ZVGoogleLoginViewController::viewDidDisappear(bool animated) {
    ViewController::viewDidDisappear(animated);
    if (isMovingFromParentViewController() || isBeingDismissed()) {
        // The page's late answers belong to no one now.
        closed_ = true;
        webView_->stopLoading();
    }
}

void ZVGoogleLoginViewController::didFinishLoad(platform::WebView&) {
    inspectPage();
}

void ZVGoogleLoginViewController::didFailLoad(platform::WebView&, const platform::UrlError& error) {
    ZVLogError(u"DFLWE: %@", error.description());
    // A failure after the result page loaded (a late sub-resource) still signs in.
    inspectPage();
}

bool ZVGoogleLoginViewController::showsServicePage() const {
    const QUrl page = webView_->url();
    const QUrl service = ZVApi::api().baseURL();
    const QString scheme = service.scheme().toLower();
    constexpr int kHttpsPort = 443;
    constexpr int kHttpPort = 80;
    const int defaultPort = scheme == u"https"_s ? kHttpsPort : kHttpPort;
    return page.scheme().toLower() == scheme &&
           page.host().compare(service.host(), Qt::CaseInsensitive) == 0 &&
           page.port(defaultPort) == service.port(defaultPort);
}

void ZVGoogleLoginViewController::inspectPage() {
    // Any other page (a provider's, or one a link led to) could write a ticket of its choosing.
    if (finished_ || closed_ || !showsServicePage()) {
        return;
    }
    // The script hides the page's sign-up link; its result is ignored.
    webView_->evaluateScript(kHideSignupScript, [](const QVariant&) {});
    const auto weak = weakSelf();
    webView_->elementValue(kResultElement, [weak](const QString& value) {
        const auto self = weak.lock();
        // Another answer may have signed in meanwhile, the user left, or the page moved on.
        if (!self || self->finished_ || self->closed_ || value.isEmpty() ||
            !self->showsServicePage()) {
            return;
        }
        // The check on the service page is repeated because the page may have moved to another
        // host while the value was being read.
        self->takeResult(value);
    });
}

void ZVGoogleLoginViewController::takeResult(const QString& loginData) {
    ZVJsonParser parser = ZVJsonParser::jsonParserForString(loginData);
    const QString action = parser.extractString(u"action");
    const QString ticket = parser.extractString(u"ticket");
    const QString email = parser.extractString(u"profiles[0]/email");
    const QString accountId = parser.extractString(u"profiles[0]/account_id");
    // A parse failure only logs the error, and `finished_` stays clear, so a later load can still
    // deliver a result.
    if (parser.error()) {
        ZVLogError(u"LoginData parse: %@", parser.error()->description());
        return;
    }
    if (action != kAuthenticateAction) {
        return;
    }
    // Setting this before the pop and the sign-in stops any other pending answer from signing in
    // again.
    finished_ = true;
    // Popping may release the navigation's hold on this screen while it still works.
    const auto keep = shared_from_this();
    if (platform::NavigationController* navigation = navigationController()) {
        navigation->popToRootViewControllerAnimated(false);
    }
    signIn(parser, email, accountId, ticket);
}

QString ZVGoogleLoginViewController::tokenCookie() const {
    QString token;
    const QByteArray name(kTokenCookieName.data(), kTokenCookieName.size());
    // If several cookies carry the name, the last one wins.
    for (const QNetworkCookie& cookie :
         platform::CookieStorage::shared()->cookiesForUrl(ZVApi::api().baseURL())) {
        if (cookie.name() == name) {
            token = QString::fromUtf8(cookie.value());
        }
    }
    return token;
}

void ZVGoogleLoginViewController::signIn(ZVJsonParser& parser, const QString& email,
                                         const QString& accountId, const QString& ticket) {
    const QString token = tokenCookie();
    // Without a token of exactly `kTokenLength` characters or a ticket, nothing happens, and
    // nothing is reported to `onLoginFailure_`.
    if (token.size() != kTokenLength || ticket.isEmpty()) {
        return;
    }
    auto credentials = std::make_shared<ZVUserCredentials>();
    credentials->setEmail(email);
    credentials->setUuid(accountId);
    credentials->setTicket(ticket);
    credentials->setCookie(token);
    if (!credentials->valid()) {
        return;
    }
    ZVApi& api = ZVApi::api();
    if (!api.loginWithCredentials(credentials, &parser) && onLoginFailure_) {
        // The callback is copied first, so it stays alive through the call even if it replaces or
        // clears `onLoginFailure_`.
        const FailureBlock block = onLoginFailure_;
        block(api.loginError());
    }
}
