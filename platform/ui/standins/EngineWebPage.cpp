/*
 * Drives a Qt WebEngine page: loads of HTML strings and requests, script evaluation, and a widget
 * for display when asked. The engine's navigation requests come back through EnginePage into
 * acceptNavigation. There the delegate is asked, and the URLs whose loadingChanged reports will be
 * followed are recorded in loadUrls_; those reports end in didFinishLoad or didFailLoad. Every
 * delegate call and script answer is posted to the main scheduler and dropped once lifetime_ has
 * expired. The application's own load is kept in reissue_, so that a load the engine drops can be
 * issued once more.
 */
#include "platform/ui/standins/EngineWebPage.h"

#include "platform/foundation/Scheduler.h"
#include "platform/ui/standins/CookieStorage.h"
#include "platform/ui/standins/WebCookieBridge.h"

#include <QtCore/QCoreApplication>
#include <QtWebEngineCore/QWebEngineHttpRequest>
#include <QtWebEngineCore/QWebEngineLoadingInfo>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineProfile>
#include <QtWebEngineCore/QWebEngineScript>
#include <QtWebEngineCore/QWebEngineSettings>
#include <QtWebEngineWidgets/QWebEngineView>
#include <QtWidgets/QApplication>

#include <unistd.h>

namespace platform {

namespace {

// The engine reads its environment once, when the process's first profile is made. Its sandbox
// refuses to run as root (CI, containers) and the engine's process would die at once; a user's run
// keeps the sandbox.
std::unique_ptr<QWebEngineProfile> makeProfile() {
    static constexpr char kDisableSandbox[] = "QTWEBENGINE_DISABLE_SANDBOX";
    // Only set when the variable is not already set, so an explicit value is kept.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet(kDisableSandbox)) {
        qputenv(kDisableSandbox, "1");
    }
    return std::make_unique<QWebEngineProfile>();
}

// Chromium's network error numbers that have a counterpart among the platform's codes.
enum NetError : int {
    kAborted = -3,
    kTimedOut = -7,
    kConnectionClosed = -100,
    kConnectionReset = -101,
    kConnectionRefused = -102,
    kConnectionFailed = -104,
    kNameNotResolved = -105,
    kInternetDisconnected = -106,
    kAddressUnreachable = -109,
    kConnectionTimedOut = -118,
    kNameResolutionFailed = -137,
    kInvalidUrl = -300,
    kDisallowedUrlScheme = -301,
    kUnknownUrlScheme = -302,
    kUnsafePort = -312,
    kEmptyResponse = -324,
};

// A certificate failure maps to SecureConnectionFailed whatever its number. Numbers not listed
// give Unknown, which loadingChanged reports with the engine's own message.
UrlErrorCode urlErrorCode(const QWebEngineLoadingInfo& info) {
    if (info.errorDomain() == QWebEngineLoadingInfo::CertificateErrorDomain) {
        return UrlErrorCode::SecureConnectionFailed;
    }
    switch (info.errorCode()) {
        case kAborted:
            return UrlErrorCode::Cancelled;
        case kTimedOut:
        case kConnectionTimedOut:
            return UrlErrorCode::TimedOut;
        case kNameNotResolved:
        case kNameResolutionFailed:
            return UrlErrorCode::CannotFindHost;
        case kConnectionRefused:
        case kConnectionFailed:
        case kAddressUnreachable:
            return UrlErrorCode::CannotConnectToHost;
        case kConnectionClosed:
        case kConnectionReset:
        case kEmptyResponse:
            return UrlErrorCode::NetworkConnectionLost;
        case kInternetDisconnected:
            return UrlErrorCode::NotConnectedToInternet;
        case kInvalidUrl:
            return UrlErrorCode::BadUrl;
        case kDisallowedUrlScheme:
        case kUnknownUrlScheme:
        case kUnsafePort:
            return UrlErrorCode::UnsupportedUrl;
        default:
            return UrlErrorCode::Unknown;
    }
}

WebNavigationType navigationType(int engineType) {
    switch (engineType) {
        case QWebEnginePage::NavigationTypeLinkClicked:
            return WebNavigationType::LinkClicked;
        case QWebEnginePage::NavigationTypeFormSubmitted:
            return WebNavigationType::FormSubmitted;
        case QWebEnginePage::NavigationTypeBackForward:
            return WebNavigationType::BackForward;
        case QWebEnginePage::NavigationTypeReload:
            return WebNavigationType::Reload;
        default:
            // Typed URLs (the application's own loads), redirects and the rest.
            return WebNavigationType::Other;
    }
}

}  // namespace

// Forwards each navigation request the engine asks about to the EngineWebPage that made it. The
// owner resets page_ in its destructor, before it goes itself.
class EngineWebPage::EnginePage : public QWebEnginePage {
public:
    EnginePage(QWebEngineProfile* profile, EngineWebPage* owner)
        : QWebEnginePage(profile), owner_(owner) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override {
        return owner_->acceptNavigation(url, type, isMainFrame);
    }

private:
    EngineWebPage* owner_;
};

EngineWebPage::EngineWebPage() : EngineWebPage(CookieStorage::shared()) {}

// The profile is made first, so the sandbox variable is set before the engine reads it; the cookie
// bridge and the page are both built on it.
EngineWebPage::EngineWebPage(std::shared_ptr<CookieStorage> cookies) : profile_(makeProfile()) {
    cookieBridge_ = std::make_unique<WebCookieBridge>(profile_->cookieStore(), std::move(cookies));
    page_ = std::make_unique<EnginePage>(profile_.get(), this);
    QObject::connect(page_.get(), &QWebEnginePage::loadingChanged,
                     [this](const QWebEngineLoadingInfo& info) { loadingChanged(info); });
}

// Tears down in order: the timeout first so it cannot fire into a half-gone page, then the view
// widget, then the page before the profile it was made on.
EngineWebPage::~EngineWebPage() {
    timeout_.cancel();
    delete host_.data();
    // Script answers still on their way are dropped with the page.
    page_.reset();
    cookieBridge_.reset();
    profile_.reset();
}

bool EngineWebPage::scriptsEnabled() const {
    return page_->settings()->testAttribute(QWebEngineSettings::JavascriptEnabled);
}

void EngineWebPage::setScriptsEnabled(bool enabled) {
    page_->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, enabled);
}

// An HTML string over kMaxHtmlBytes in UTF-8 fails at once through failNow. Otherwise the base URL
// is remembered, so that acceptNavigation can report the data: URL the engine navigates to as a
// load of that base.
void EngineWebPage::loadHtmlString(const QString& html, const QUrl& baseUrl) {
    timeout_.cancel();
    failureReported_ = false;
    if (html.toUtf8().size() > kMaxHtmlBytes) {
        failNow(UrlError(kUrlErrorDomain, int(UrlErrorCode::CannotDecodeRawData),
                         QStringLiteral("The HTML is larger than the web view can take.")));
        return;
    }
    pendingHtmlBase_ = baseUrl;
    loading_ = true;
    issue([this, html, baseUrl] {
        // Set again inside the load because followLoad clears it, and a repeated load must find it
        // for acceptNavigation to recognise the HTML.
        pendingHtmlBase_ = baseUrl;
        page_->setHtml(html, baseUrl);
    });
}

void EngineWebPage::loadRequest(const UrlRequest& request, WebCachePolicy cachePolicy) {
    timeout_.cancel();
    failureReported_ = false;
    pendingHtmlBase_.reset();
    // ReloadIgnoringLocalCacheData turns off the profile's HTTP cache; every other policy uses the
    // memory cache. Only POST is kept as a method, and anything else goes as GET.
    profile_->setHttpCacheType(cachePolicy == WebCachePolicy::ReloadIgnoringLocalCacheData
                                   ? QWebEngineProfile::NoCache
                                   : QWebEngineProfile::MemoryHttpCache);
    QWebEngineHttpRequest engineRequest(request.url);
    engineRequest.setMethod(request.httpMethod == "POST" ? QWebEngineHttpRequest::Post
                                                         : QWebEngineHttpRequest::Get);
    for (const auto& [name, value] : request.headers.fields()) {
        engineRequest.setHeader(name, value);
    }
    engineRequest.setPostData(request.body);
    // The timeout starts before the load is issued; success, failure or the delegate's refusal
    // cancels it.
    startTimeout(request.timeoutInterval);
    loading_ = true;
    issue([this, engineRequest] {
        // Marks the next main-frame navigation as the application's own. It is set inside the
        // load, so a repeated load marks it again.
        awaitingOwnLoad_ = true;
        page_->load(engineRequest);
    });
}

void EngineWebPage::issue(std::function<void()> load) {
    // Keeps the load so a dropped one can be repeated, and resets the repeat state for the new
    // load: reissued_ allows one repeat per load.
    reissue_ = std::move(load);
    reissued_ = false;
    reissuing_ = false;
    stopRequested_ = false;
    reissue_();
}

void EngineWebPage::stopLoading() {
    // Lets wasDropped tell an asked-for stop from a dropped load, so the stop is reported as
    // Cancelled instead of being repeated.
    stopRequested_ = true;
    page_->triggerAction(QWebEnginePage::Stop);
}

void EngineWebPage::evaluateScript(const QString& script, ScriptResult result) {
    // A weak copy of lifetime_: the answer is dropped if the page is gone by the time it arrives.
    std::weak_ptr<int> alive = lifetime_;
    // The application's own world: it sees the page's document whether the page's scripts run or
    // not, and the page's scripts cannot see it.
    page_->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                         [alive, result = std::move(result)](const QVariant& value) {
                             // Answered later, so the caller may release the page from here.
                             Scheduler::main().post([alive, result, value] {
                                 if (!alive.expired() && result) {
                                     result(value);
                                 }
                             });
                         });
}

QWidget* EngineWebPage::hostWidget() {
    // Made on first request, and only in a widgets application; otherwise null. The view shows
    // page_ and the destructor deletes it.
    if (!host_ && qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr) {
        auto* view = new QWebEngineView();
        view->setPage(page_.get());
        host_ = view;
    }
    return host_.data();
}

// Example: after loadHtmlString with base B, the engine asks about a main-frame data: URL. The
// delegate is asked about B as Other; if it agrees, url_ becomes B, B and the data: URL are
// followed, and didStartLoad is posted.
bool EngineWebPage::acceptNavigation(const QUrl& url, int engineType, bool isMainFrame) {
    QUrl reported = url;
    WebNavigationType type = navigationType(engineType);
    const bool ownHtml = isMainFrame && pendingHtmlBase_ && url.scheme() == QLatin1String("data");
    if (ownHtml) {
        // The page's own HTML: asked about as a load of its base URL.
        reported = *pendingHtmlBase_;
        type = WebNavigationType::Other;
    }
    // awaitingOwnLoad_ is cleared by the first main-frame request, so later main-frame requests
    // count as the page's own navigations.
    const bool ownLoad = isMainFrame && (ownHtml || awaitingOwnLoad_);
    if (isMainFrame) {
        awaitingOwnLoad_ = false;
    }
    if (ownLoad && reissuing_) {
        // The delegate has agreed to this load already, and was told it started.
        reissuing_ = false;
        followLoad(url, reported);
        return true;
    }
    if (!askShouldStart(reported, type)) {
        if (ownLoad) {
            // The application's own load refused: the page stays as it was.
            pendingHtmlBase_.reset();
            loading_ = false;
            timeout_.cancel();
        }
        return false;
    }
    // Subframe navigations the delegate allows neither change url_ nor start a load report.
    if (!isMainFrame) {
        return true;
    }
    url_ = reported;
    // A redirect keeps the load going: its URL is added so the end of the load is still followed,
    // with no new didStartLoad.
    if (engineType == QWebEnginePage::NavigationTypeRedirect) {
        loadUrls_.append(url);
        return true;
    }
    followLoad(url, reported);
    loading_ = true;
    failureReported_ = false;
    tellDelegate([](WebPageDelegate& delegate, WebPage& page) { delegate.didStartLoad(page); });
    return true;
}

void EngineWebPage::followLoad(const QUrl& url, const QUrl& reported) {
    // A new load of the page: what the engine reports of earlier ones (a navigation the delegate
    // refused included) is no longer of interest. The engine reports the end of an HTML string's
    // load under its base URL.
    loadUrls_ = {url, reported};
    pendingHtmlBase_.reset();
}

bool EngineWebPage::wasDropped(const QWebEngineLoadingInfo& info) const {
    // Ended with no error at all, or stopped when no one asked it to stop.
    if (info.status() == QWebEngineLoadingInfo::LoadStoppedStatus) {
        return !stopRequested_;
    }
    return info.status() == QWebEngineLoadingInfo::LoadFailedStatus && info.errorCode() == 0 &&
           info.errorDomain() == QWebEngineLoadingInfo::NoErrorDomain;
}

void EngineWebPage::loadingChanged(const QWebEngineLoadingInfo& info) {
    // Reports for URLs no longer followed, such as an earlier load's or a refused navigation's,
    // are ignored.
    if (!loadUrls_.contains(info.url())) {
        return;
    }
    switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            loadUrls_.clear();
            loading_ = false;
            timeout_.cancel();
            tellDelegate(
                [](WebPageDelegate& delegate, WebPage& page) { delegate.didFinishLoad(page); });
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
        case QWebEngineLoadingInfo::LoadFailedStatus: {
            if (wasDropped(info) && reissue_ && !reissued_) {
                // Right after a navigation the delegate refused, the engine at times drops the
                // next load: the application's own load is issued once more.
                reissued_ = true;
                reissuing_ = true;
                std::weak_ptr<int> alive = lifetime_;
                // Posted rather than issued from within the engine's report. If reissuing_ is
                // cleared in the meantime, because the repeat was already accepted or a new load
                // was issued, nothing runs.
                Scheduler::main().post([this, alive] {
                    if (!alive.expired() && reissuing_) {
                        reissue_();
                    }
                });
                break;
            }
            loadUrls_.clear();
            loading_ = false;
            timeout_.cancel();
            // failNow has already told the delegate, after a timeout for example, so the engine's
            // own end is not reported twice.
            if (failureReported_) {
                break;
            }
            // A stop is Cancelled. A failure with a mapped code gets the platform's standard
            // error, and an unmapped one carries the engine's message.
            const UrlErrorCode code = info.status() == QWebEngineLoadingInfo::LoadStoppedStatus
                                          ? UrlErrorCode::Cancelled
                                          : urlErrorCode(info);
            const UrlError error = code == UrlErrorCode::Unknown
                                       ? UrlError(kUrlErrorDomain, int(code), info.errorString())
                                       : UrlError(code);
            tellDelegate([error](WebPageDelegate& delegate, WebPage& page) {
                delegate.didFailLoad(page, error);
            });
            break;
        }
    }
}

void EngineWebPage::startTimeout(TimeInterval timeout) {
    // An interval of zero or less means no timeout.
    if (timeout <= 0) {
        return;
    }
    timeout_ = Scheduler::main().after(timeout, [this] { timedOut(); });
}

void EngineWebPage::timedOut() {
    if (!loading_) {
        return;
    }
    // Reported before the stop, so the failure is TimedOut; the stop's own report then finds
    // failureReported_ set and stays silent.
    failNow(UrlError(UrlErrorCode::TimedOut));
    stopRequested_ = true;
    page_->triggerAction(QWebEnginePage::Stop);
}

void EngineWebPage::failNow(const UrlError& error) {
    loading_ = false;
    failureReported_ = true;
    tellDelegate(
        [error](WebPageDelegate& delegate, WebPage& page) { delegate.didFailLoad(page, error); });
}

void EngineWebPage::tellDelegate(std::function<void(WebPageDelegate&, WebPage&)> call) {
    // Every delegate call is posted, never made from within the engine's callback or the caller.
    // It is dropped once the page is destroyed and skipped when no delegate is set at that time.
    std::weak_ptr<int> alive = lifetime_;
    Scheduler::main().post([this, alive, call = std::move(call)] {
        if (alive.expired()) {
            return;
        }
        if (const auto current = delegate()) {
            call(*current, *this);
        }
    });
}

}  // namespace platform
