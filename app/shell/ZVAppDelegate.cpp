/*
 * Answers the platform's application lifecycle callbacks by steering the shared API singleton, the
 * globals object the delegate owns, and the URL handler. Launch initialises the globals and hands
 * any launch URL to the URL handler. Resigning and entering the background put the API in
 * background mode and save its context; becoming active switches back and, when signed out,
 * retries a saved login. Background fetches and remote notifications poll the API and set the icon
 * badge, and each platform completion is answered only once. Background URL-session events go
 * either to a share sender the delegate keeps until it finishes, or to the API's file transfers,
 * whose completion handler chains them.
 */
#include "app/shell/ZVAppDelegate.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserCredentials.h"
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/ZelvoApi/transfers/ZVFileTransfers.h"
#include "ZelvoKit/ZelvoApi/transfers/ZVShareMessageSender.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/base/ZVError.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "ZelvoKit/support/media/ZVURLLoader.h"
#include "ZelvoKit/support/url/ZVURLHandler.h"
#include "app/shell/ZVGlobals.h"
#include "platform/foundation/Application.h"

#include <QtCore/QJsonObject>

using namespace Qt::StringLiterals;

namespace {

// Runs the platform's fetch handler once, whatever answers later.
platform::FetchCompletion once(platform::FetchCompletion completion) {
    // The completion sits in a shared slot, so every copy of the returned callable sees the same
    // one. Taking it out with exchange leaves null behind, so a second answer, say a failure after
    // a success, finds nothing and does nothing.
    auto pending = std::make_shared<platform::FetchCompletion>(std::move(completion));
    return [pending](platform::BackgroundFetchResult result) {
        if (auto handler = std::exchange(*pending, nullptr)) {
            handler(result);
        }
    };
}

}  // namespace

ZVAppDelegate::ZVAppDelegate(Options options)
    : options_(options), globals_(std::make_unique<ZVGlobals>()) {}

ZVAppDelegate::~ZVAppDelegate() = default;

bool ZVAppDelegate::isSignedIn() const {
    return ZVApi::api().loginStatus() == ZVApi::LoginStatusSignedIn;
}

bool ZVAppDelegate::handleURL(const QString& url) {
    return ZVURLHandler::handler().handle(url, ZVURLHandler::Source::OpenUrlEvent);
}

bool ZVAppDelegate::applicationDidFinishLaunching(const platform::LaunchOptions& options) {
    // Done first, before the launch is logged.
    if (options_.redirectStandardError) {
        ZVErrorLog::errorLog().redirectStdErr();
    }
    ZVLogError(u"ApplicationDidFinishLaunching");
    // The globals are initialised before a launch URL is handled, because the URL handler's
    // actions look up the globals and their session.
    globals_->initialize();
    platform::Application::shared().registerUserNotificationSettings(kUserNotificationTypes);
    // An empty URL means the launch carried none.
    if (!options.url.isEmpty()) {
        handleURL(options.url.toString());
    }
    ZVLogError(u"Application launch");
    return true;
}

bool ZVAppDelegate::applicationOpenURL(const QUrl& url, const QString&) {
    return handleURL(url.toString());
}

void ZVAppDelegate::applicationWillResignActive() {
    ZVApi::api().setBackgroundMode(true);
    // The inbox screen exists only when signed in. Clearing its pending file drops a file handed
    // to the application but not yet placed in a conversation.
    if (isSignedIn() && globals_->inboxViewController()) {
        globals_->inboxViewController()->setPendingFile(nullptr);
    }
    ZVURLLoader::loader().resetCache();
}

void ZVAppDelegate::applicationDidEnterBackground() {
    ZVApi::api().saveContext();
}

void ZVAppDelegate::applicationWillEnterForeground() {
    ZVLogError(u"Enter foreground");
}

void ZVAppDelegate::applicationDidBecomeActive() {
    ZVLogError(u"Activation");
    ZVApi::api().setBackgroundMode(false);
    globals_->notifyAppActivate();
    // Only the signed-out status tries the saved login.
    if (ZVApi::api().loginStatus() == ZVApi::LoginStatusSignedOut) {
        globals_->trySavedLogin();
    }
}

void ZVAppDelegate::applicationWillTerminate() {
    ZVApi::api().saveContext();
}

void ZVAppDelegate::applicationDidReceiveMemoryWarning() {
    ZVLogError(u"ApplicationDidReceiveMemoryWarning");
    ZVURLLoader::loader().resetCache();
    ZVAppServices::shared().clearFileViews();
}

// The completion is wrapped first, so every path below answers through the same one-shot handler:
// both early answers and both poll callbacks.
void ZVAppDelegate::applicationPerformFetch(platform::FetchCompletion completion) {
    platform::FetchCompletion handler = once(std::move(completion));
    // Signed out there is nothing to poll, so NoData is answered at once.
    if (!isSignedIn()) {
        handler(platform::BackgroundFetchResult::NoData);
        return;
    }
    // A false return means no poll was sent, and NoData is answered below. If a callback still
    // comes afterwards, the one-shot wrapper ignores it.
    const bool sent = ZVApi::api().pollWithCompletion(
        [handler](std::int64_t newEvents) {
            ZVGlobals* globals = ZVGlobals::globals();
            // The globals or the session may be gone by the time the poll answers; the badge then
            // falls to 0.
            const auto& session = globals ? globals->session() : nullptr;
            platform::Application::shared().setApplicationIconBadgeNumber(
                session ? long(session->unreadCount()) : 0);
            // Any positive count reports NewData: 3 gives NewData, while 0 or a negative count
            // gives NoData.
            handler(newEvents >= 1 ? platform::BackgroundFetchResult::NewData
                                   : platform::BackgroundFetchResult::NoData);
        },
        [handler](const ZVErrorPtr& error) {
            // The platform is answered before the error is logged; a null error logs an empty
            // description.
            handler(platform::BackgroundFetchResult::Failed);
            ZVLogError(u"PerformFetch: failed: %@",
                       error ? error->localizedDescription() : QString());
        });
    if (!sent) {
        handler(platform::BackgroundFetchResult::NoData);
    }
}

void ZVAppDelegate::applicationDidRegisterForRemoteNotifications(const QByteArray& deviceToken) {
    if (isSignedIn()) {
        ZVApi::api().submitApnToken(deviceToken);
    }
}

void ZVAppDelegate::applicationDidFailToRegisterForRemoteNotifications(const QString& error) {
    ZVLogError(u"APN registration failed: %@", error);
}

void ZVAppDelegate::applicationDidReceiveRemoteNotificationWithFetch(
    const QJsonObject& payload, platform::FetchCompletion completion) {
    // The fetch starts first, then the payload's badge and routing are applied. The fetch may set
    // the badge again when its poll answers.
    applicationPerformFetch(std::move(completion));
    applicationDidReceiveRemoteNotification(payload);
}

void ZVAppDelegate::applicationDidReceiveRemoteNotification(const QJsonObject& payload) {
    platform::Application& application = platform::Application::shared();
    // For example, {"aps":{"badge":5}} sets 5, and a fractional number is truncated by the cast to
    // long.
    if (const QJsonValue aps = payload.value(u"aps"); aps.isObject()) {
        const QJsonValue badge = aps.toObject().value(u"badge");
        // A badge of another type is ignored; a missing one clears the badge.
        if (badge.isUndefined()) {
            application.setApplicationIconBadgeNumber(0);
        } else if (badge.isDouble()) {
            application.setApplicationIconBadgeNumber(long(badge.toDouble()));
        }
    }
    const QJsonValue own = payload.value(u"zelvo");
    // Routing to an account and a conversation happens only when signed in and in the Inactive
    // state. In any other state only the badge is touched.
    if (!own.isObject() || !isSignedIn() ||
        application.state() != platform::ApplicationState::Inactive) {
        return;
    }
    const QJsonObject part = own.toObject();
    ZVApi& api = ZVApi::api();
    if (const QJsonValue accountId = part.value(u"account_id"); accountId.isString()) {
        // An account id not among the API's sessions leaves the active session as it is.
        if (const auto session = api.sessions().value(accountId.toString())) {
            ZVLogError(u"Setting session to: %@",
                       session->credentials() ? session->credentials()->uuid() : QString());
            api.setActiveSession(session);
        }
    }
    const QJsonValue conversationId = part.value(u"conversation_id");
    // A string id opens that conversation without animation, and a missing key closes any open
    // one. A key of another type, such as null or a number, leaves the conversation as it is.
    if (conversationId.isString()) {
        ZVLogError(u"Setting conversationId to: %@", conversationId.toString());
        globals_->setConversationId(ZVOpenRequest{conversationId.toString(), {}, {}}, false);
    } else if (conversationId.isUndefined()) {
        ZVLogError(u"Setting conversationId to: %@", QString());
        globals_->setConversationId(std::nullopt, false);
    }
}

void ZVAppDelegate::applicationHandleEventsForBackgroundURLSession(
    const QString& identifier, std::function<void()> completion) {
    ZVLogError(u"handleEventsForBackgroundURLSession: %@", identifier);
    ZVLogError(u"ZVGlobals = %@", globals_ ? u"present"_s : u"none"_s);
    const QString group = platform::Application::shared().applicationGroupIdentifier();
    // An empty group identifier never matches, so those events fall through to the file transfers.
    if (!group.isEmpty() && identifier == group) {
        // Every completion is queued, even when a sender is already running; all of them are
        // answered together in shareSenderCompleted.
        senderCompletions_.push_back(std::move(completion));
        // A sender already running takes these events too; replacing it would drop its work.
        if (!sender_) {
            ZVLogError(u"Initializing SharedMessageSender");
            sender_ = ZVShareMessageSender::create();
            // The handler captures this. The sender is held in sender_, so it goes no later than
            // the delegate's members.
            sender_->setCompletionHandler([this] { shareSenderCompleted(); });
        }
        return;
    }
    const auto& transfers = ZVApi::api().fileTransfers();
    if (!transfers) {
        // Nothing of the application's own is running: nothing to wait for.
        if (completion) {
            completion();
        }
        return;
    }
    // An earlier completion not yet answered is answered with this one.
    auto previous = transfers->completionHandler();
    // Chaining example: with completions A then B pending, the handler runs A and then B, so both
    // platform calls are answered when the transfers finish.
    transfers->setCompletionHandler(
        [previous = std::move(previous), completion = std::move(completion)] {
            if (previous) {
                previous();
            }
            if (completion) {
                completion();
            }
        });
}

void ZVAppDelegate::shareSenderCompleted() {
    ZVLogError(u"SharedMessageSender completed");
    // Kept alive until its own call has returned.
    const auto sender = std::move(sender_);
    // The list is moved out before any completion runs. A completion that brings new events then
    // starts a fresh list and a fresh sender instead of being cleared here.
    auto completions = std::move(senderCompletions_);
    // A moved-from vector is only guaranteed valid, so clear makes it surely empty.
    senderCompletions_.clear();
    for (auto& completion : completions) {
        if (completion) {
            completion();
        }
    }
    if (sender) {
        // The empty task only holds the last reference; the sender is freed when the scheduler
        // drops the task after running it.
        platform::Scheduler::main().after(0, [sender] {});
    }
}
