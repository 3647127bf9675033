/*
 * Keeps the shared ZVApi instance and its class-wide values, and each signed-in account's session
 * keyed by its credentials uuid. classWide holds the instance, the application id and the session
 * factory in one static value, so a shared-state reset clears all of them at once. The constructor
 * builds the dispatcher and the status with callbacks into this instance for failed submits, due
 * queue sends, retries and established connections. Configuration derives baseApiURL_ from the
 * base URL. removeSession undoes everything tied to an account: its place as active session, its
 * requests, queue entries, deferred poll and file transfers.
 */
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserCredentials.h"
#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/ZelvoApi/api/ZVApiStats.h"
#include "ZelvoKit/ZelvoApi/transfers/ZVFileTransfers.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/SharedState.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/UrlSession.h"

namespace {

using namespace Qt::Literals::StringLiterals;

// Replaced as a whole on a shared-state reset, so none of these values outlives it.
struct ClassWide {
    std::shared_ptr<ZVApi> instance;
    QString applicationId;
    ZVApiSession::Factory sessionFactory;
};

ClassWide& classWide() {
    // Created on first use and kept for the life of the process.
    static ClassWide values;
    return values;
}

}  // namespace

ZVApi& ZVApi::api() {
    // The reset hook is registered once, on the first call to api().
    static const bool registered = [] {
        platform::onResetSharedState([] {
            // Dropping the instance cancels its transfers (with its URL session) and its timers.
            std::shared_ptr<ZVApi> instance = std::move(classWide().instance);
            instance.reset();
            classWide() = ClassWide();
        });
        return true;
    }();
    (void)registered;
    std::shared_ptr<ZVApi>& instance = classWide().instance;
    if (!instance) {
        // Created on first call. After a reset or resetSharedApi, the next call creates a fresh
        // instance.
        instance = std::shared_ptr<ZVApi>(new ZVApi());
    }
    return *instance;
}

void ZVApi::resetSharedApi() {
    std::shared_ptr<ZVApi> instance = classWide().instance;
    if (!instance) {
        return;
    }
    // Removes sessions in order until none is left, since each removeSession erases its session
    // from sessions_.
    while (!instance->sessions_.isEmpty()) {
        instance->removeSession(instance->orderedSessions().front());
    }
    // Cleared only if it is still the same instance, since session-end blocks ran in the meantime.
    if (classWide().instance == instance) {
        classWide().instance.reset();
    }
}

// The dispatcher and the status call back into this instance. Being members, they are destroyed
// with it.
ZVApi::ZVApi()
    : baseURL_(serviceBaseURL()),
      dispatcher_(*this,
                  {.pendingRequests = PendingRequestsKey,
                   .recentRequests = RecentRequestsKey,
                   .queuedRequests = QueuedRequestsKey,
                   .requestsSent = RequestsSentKey,
                   .nextConnectionTime = NextConnectionTimeKey},
                  {.submitFailed =
                       [this](const std::shared_ptr<ZVApiRequest>& request,
                              const ZVErrorPtr& error) { requestDidFailWithError(request, error); },
                   .queueDue = [this] { sendQueuedRequest(); },
                   .retryDue = [this] { retryConnections(); }}),
      status_(*this,
              {.connectionStatus = ConnectionStatusKey,
               .connectionAvailable = ConnectionAvailableKey,
               .lastSyncTimeDefaults = LastSyncTimeDefaultsKey},
              dispatcher_, [this] {
                  // An established connection reaches the sessions only while the user is signed
                  // in.
                  if (loginStatus_ == LoginStatusSignedIn) {
                      connectionEstablished();
                  }
              }) {
    // baseApiURL_ always follows baseURL_ and is recomputed after each change to it.
    recomputeBaseApiURL();
}

// The URL session goes with the instance and takes its running transfers with it, silently; the
// timers and the scheduled work go with their members.
ZVApi::~ZVApi() = default;

// --- class-wide values ---

void ZVApi::setApplicationId(const QString& applicationId) {
    classWide().applicationId = applicationId;
}

QString ZVApi::applicationId() {
    return classWide().applicationId;
}

void ZVApi::setSessionClass(ZVApiSession::Factory factory) {
    classWide().sessionFactory = std::move(factory);
}

ZVApiSession::Factory ZVApi::sessionClass() {
    // Without a factory that has been set, plain ZVApiSession objects are created.
    return classWide().sessionFactory ? classWide().sessionFactory
                                      : ZVApiSession::factory<ZVApiSession>();
}

QString ZVApi::userAgentString() {
    const platform::Application& application = platform::Application::shared();
    QString name = classWide().applicationId;
    // The name falls back from the application id to the bundle identifier and then to the
    // executable name. The result looks like "name/2.1.40 (system 17.0)".
    if (name.isEmpty()) {
        name = application.bundleIdentifier();
    }
    if (name.isEmpty()) {
        name = application.executableName();
    }
    return platform::format(
        u"%@/%@ (%@)", name,
        platform::format(u"%@.%@", application.shortVersion(), application.buildVersion()),
        platform::format(u"%@ %@", application.systemName(), application.systemVersion()));
}

bool ZVApi::isNetworkFailure(const ZVErrorPtr& error) {
    return isNetworkFailure(error.get());
}

bool ZVApi::isNetworkFailure(const ZVError* error) {
    return ZVApiDispatcher::isNetworkFailure(error);
}

const QUrl& ZVApi::serviceBaseURL() {
    static const QUrl url(u"https://zelvo.com/"_s);
    return url;
}

// --- configuration ---

void ZVApi::setCustomBaseURL(const QString& url) {
    // An empty string goes back to the service's own URL.
    customBaseURL_ = !url.isEmpty();
    baseURL_ = customBaseURL_ ? QUrl(url) : serviceBaseURL();
    // Only a server that the user named is trusted without a valid certificate.
    dispatcher_.urlSession().setAllowsInvalidCertificates(customBaseURL_);
    recomputeBaseApiURL();
}

QString ZVApi::customBaseURL() const {
    return customBaseURL_ ? baseURL_.toString() : QString();
}

void ZVApi::recomputeBaseApiURL() {
    baseApiURL_ = baseURL_.resolved(QUrl(u"api/"_s));
}

QString ZVApi::zelvoIdFromEmail(const QString& email) {
    // The suffix is computed on the first call from the base URL's host and then reused.
    if (zelvoIdSuffix_.isNull()) {
        zelvoIdSuffix_ = platform::format(u"@%@", baseURL_.host());
    }
    if (!email.endsWith(zelvoIdSuffix_)) {
        return QString();
    }
    return email.left(email.size() - zelvoIdSuffix_.size());
}

// --- state ---

bool ZVApi::debugLoggingEnabled() const {
    // Debug logging is on if any account's profile enables it.
    for (const auto& session : sessions_) {
        if (session->profile() && session->profile()->debugLogging()) {
            return true;
        }
    }
    return false;
}

void ZVApi::setActiveSession(const std::shared_ptr<ZVApiSession>& session) {
    if (session == activeSession_) {
        return;
    }
    changeValueForKey(ActiveSessionKey, [&] { activeSession_ = session; });
    const auto defaults = platform::UserDefaults::standard();
    // The active session id is saved to defaults, or an empty string when there is none.
    defaults->setString(session ? session->sessionId() : QString(), ActiveSessionDefaultsKey);
    defaults->synchronize();
}

float ZVApi::syncProgress() const {
    if (sessions_.isEmpty()) {
        // With no sessions the progress is 0. Otherwise it is the average, so two sessions at 0.5
        // and 1.0 give 0.75.
        return 0;
    }
    float total = 0;
    for (const auto& session : sessions_) {
        total += session->syncProgress();
    }
    return total / static_cast<float>(sessions_.size());
}

void ZVApi::setLoginStatus(int status) {
    changeValueForKey(LoginStatusKey, [&] { loginStatus_ = status; });
}

void ZVApi::setConnectionAvailable(bool available) {
    status_.setConnectionAvailable(available);
}

void ZVApi::connectionEstablished() {
    // The loop runs over a copy, so sessions added or removed by the calls do not disturb it.
    const Sessions sessions = sessions_;
    for (const auto& session : sessions) {
        session->connectionEstablished();
        session->retryContactSyncNow();
    }
}

void ZVApi::saveContext() {
    const Sessions sessions = sessions_;
    for (const auto& session : sessions) {
        session->saveContext();
    }
}

void ZVApi::updateStatus() {
    status_.scheduleUpdate();
}

void ZVApi::doUpdateStatus() {
    status_.update();
}

// --- sessions ---

void ZVApi::login() {
    // Each sign-in starts fresh stats for this run, while the cumulative stats are loaded from
    // what was saved.
    sessionStats_ = std::make_shared<ZVApiStats>();
    cumulativeStats_ = std::make_shared<ZVApiStats>();
    cumulativeStats_->load();
    ensureFileTransfers();
    setLoginStatus(LoginStatusSignedIn);
    platform::UserDefaults::standard()->synchronize();
}

std::shared_ptr<ZVApiSession> ZVApi::createSessionWithCredentials(
    const std::shared_ptr<ZVUserCredentials>& credentials, ZVJsonParser* profiles) {
    // The account by its id: its e-mail address is the user's own words.
    ZVLogError(u"ZVApi::CreateSessionWithCredentials(%@)", credentials->uuid());
    std::shared_ptr<ZVApiSession> session = sessionClass()(credentials, profiles);
    if (session) {
        // A null session from the factory is not added. Inserting replaces any session stored
        // under the same uuid.
        changeValueForKey(SessionsKey, [&] { sessions_.insert(credentials->uuid(), session); });
    }
    return session;
}

void ZVApi::removeSession(std::shared_ptr<ZVApiSession> session, bool replaced) {
    if (!session) {
        return;
    }
    if (answerInProgress_ && answerInProgress_->session == session) {
        completeAnswerInProgress();
    }
    // The next active session is the first other one in sessions_, or none.
    if (activeSession_ == session) {
        std::shared_ptr<ZVApiSession> next;
        for (const auto& other : sessions_) {
            if (other != session) {
                next = other;
                break;
            }
        }
        setActiveSession(next);
    }
    changeValueForKey(SessionsKey, [&] {
        // Every entry that holds this session is erased.
        for (auto it = sessions_.begin(); it != sessions_.end();) {
            it = it.value() == session ? sessions_.erase(it) : std::next(it);
        }
    });

    bool queuedInFlight = false;
    // Each of the session's requests except its sign-out is cancelled.
    for (const auto& request : requestsWithTag(0, session)) {
        if (request->tag() == ZVApiRequest::TagLogout) {
            // The account's sign-out call is sent just before its session goes: it runs on, for
            // no account, so that the service forgets the ticket.
            request->setSession(nullptr);
            continue;
        }
        // Set once any cancelled request is the queued one in flight.
        queuedInFlight = queuedInFlight || request->tag() == ZVApiRequest::TagQueued;
        cancelRequest(request);
    }
    // The session's requests that are still queued are dropped unsent.
    dispatcher_.unqueueSession(session);
    // The cancelled request held the queue's one place in flight; the other accounts' requests
    // would otherwise wait for the next change to be queued.
    if (queuedInFlight && !dispatcher_.queuedRequests().empty()) {
        dispatcher_.scheduleQueuedSend();
    }
    // A poll put off for the account was this session's: a session that replaces it (a resync, a
    // new sign-in) must not wait for it.
    if (const auto pacing = pollPacing_.find(session->credentials()->uuid());
        pacing != pollPacing_.end()) {
        pacing->second.deferred.cancel();
    }
    // The session's file transfers end with it.
    if (fileTransfers_) {
        fileTransfers_->cancelBySessionId(session->sessionId());
    }
    if (onSessionEnd_) {
        // The block is called through a copy, which stays valid if the call replaces
        // onSessionEnd_.
        const SessionBlock block = onSessionEnd_;
        block(session);
    }
    // The session list is saved only when the session is not being replaced.
    if (!replaced) {
        saveSessions();
    }
}
