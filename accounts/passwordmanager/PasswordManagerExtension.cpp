/*
 * Implements the password manager client by turning each call into a request dictionary,
 * presenting it through the shared extension host as an item with one attachment, and reading the
 * property list of the first item that comes back. Find, store and change all go through
 * requestLogin. A fill first runs the collect script in the web view, wraps its JSON page details
 * with fillRequest, presents the sheet, and then runs the returned fill script in the same view.
 * Web views are held only weakly across each asynchronous step, and host answers are moved to the
 * main thread through onMainThread. Failures become ZVError objects in ErrorDomain built by
 * makeError, some of them carrying the wrapped error as a JSON object.
 */
#include "accounts/passwordmanager/PasswordManagerExtension.h"

#include "accounts/passwordmanager/PasswordManagerScripts.h"
#include "platform/foundation/Scheduler.h"
#include "platform/foundation/SystemLog.h"
#include "platform/ui/standins/WebView.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QThread>

using namespace Qt::StringLiterals;

namespace {

// The password manager's own extensions, as activity types.
const QStringList kExtensionBundleIds = {u"org.appextension.password-manager.extension"_s,
                                         u"org.appextension.password-manager-beta.extension"_s};

// Answers of the host may come from another thread; every completion runs on the main one.
void onMainThread(std::function<void()> work) {
    // Without an application instance there is no main thread to post to, so the work runs inline
    // on the calling thread.
    const QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr || QThread::currentThread() == app->thread()) {
        work();
    } else {
        // Posted work runs later, so the caller returns before the completion does; captured
        // values must outlive this call, which is why callers capture by value.
        platform::Scheduler::main().post(std::move(work));
    }
}

// The caller's completion, or one that does nothing where the caller gave none.
template <typename... Args>
std::function<void(Args...)> passwordManagerCompletion(std::function<void(Args...)> completion) {
    // Callers then invoke the result with no null check. For example, an empty std::function
    // passed to findLoginForURLString becomes a callable that does nothing when the host answers.
    return [completion = std::move(completion)](Args... args) {
        if (completion) {
            completion(args...);
        }
    };
}

// The user info always holds the description. The underlying object is added only when it has
// entries, so a null wrapped error leaves UnderlyingErrorKey out. For example, code 2 with a host
// error gives {LocalizedDescriptionKey: text, underlying_error: {domain, code,
// LocalizedDescriptionKey}}.
ZVErrorPtr makeError(int code, const QString& description, QJsonObject underlying = {}) {
    QJsonObject info{{QString(ZVError::LocalizedDescriptionKey), description}};
    if (!underlying.isEmpty()) {
        info.insert(PasswordManagerExtension::UnderlyingErrorKey, underlying);
    }
    return ZVError::errorWithDomain(PasswordManagerExtension::ErrorDomain, code, info);
}

QJsonObject describe(const platform::ExtensionHostError& error) {
    return {{u"domain"_s, error.domain},
            {u"code"_s, error.code},
            {QString(ZVError::LocalizedDescriptionKey), error.description}};
}

// A null error maps to an empty object, which makeError then drops rather than storing an empty
// underlying_error.
QJsonObject describe(const ZVErrorPtr& error) {
    if (!error) {
        return {};
    }
    return {{u"domain"_s, error->domain()},
            {u"code"_s, error->code()},
            {QString(ZVError::LocalizedDescriptionKey), error->localizedDescription()}};
}

}  // namespace

PasswordManagerExtension& PasswordManagerExtension::sharedExtension() {
    // This is a function-local static, built on the first call and shared afterwards. The private
    // constructor leaves this as the only instance.
    static PasswordManagerExtension instance;
    return instance;
}

bool PasswordManagerExtension::isSystemAppExtensionAPIAvailable() const {
    // Every request path checks this before presenting, because presentSheet dereferences
    // ExtensionHost::shared() without a null check.
    return platform::ExtensionHost::shared() != nullptr;
}

bool PasswordManagerExtension::isAppExtensionAvailable() const {
    const auto host = platform::ExtensionHost::shared();
    // Needs both a host and the host's answer that FeatureURL can be opened; the system API alone
    // is not enough.
    return host && host->canOpenURL(QUrl(QString(FeatureURL)));
}

bool PasswordManagerExtension::isPasswordManagerExtensionActivityType(const QString& activityType) {
    // This is an exact, case-sensitive match against the two ids in kExtensionBundleIds.
    return kExtensionBundleIds.contains(activityType);
}

// --- errors ---

ZVErrorPtr PasswordManagerExtension::extensionCancelledByUserError() {
    return makeError(CancelledByUser, u"Password Manager Extension was cancelled by the user"_s);
}

ZVErrorPtr PasswordManagerExtension::systemAppExtensionAPINotAvailableError() {
    return makeError(SystemAPINotAvailable,
                     u"App Extension API is not available is this version of iOS"_s);
}

ZVErrorPtr PasswordManagerExtension::failedToContactExtensionErrorWithActivityError(
    const platform::ExtensionHostError& activityError) {
    return makeError(FailedToContactExtension,
                     u"Failed to contact the Password Manager Extension"_s,
                     describe(activityError));
}

ZVErrorPtr PasswordManagerExtension::failedToLoadItemProviderDataErrorWithUnderlyingError(
    const std::optional<platform::ExtensionHostError>& underlying) {
    return makeError(FailedToLoadItemProviderData,
                     u"Failed to parse information returned by Password Manager Extension"_s,
                     underlying ? describe(*underlying) : QJsonObject());
}

ZVErrorPtr PasswordManagerExtension::failedToCollectFieldsErrorWithUnderlyingError(
    const QString& scriptError) {
    // The wrapped error here holds only the script's message, with no domain or code, unlike the
    // host errors passed through describe.
    return makeError(FailedToCollectFields,
                     u"Failed to execute script that collects web page information"_s,
                     QJsonObject{{QString(ZVError::LocalizedDescriptionKey), scriptError}});
}

ZVErrorPtr PasswordManagerExtension::failedToFillFieldsErrorWithLocalizedErrorMessage(
    const QString& message, const ZVErrorPtr& underlying) {
    return makeError(FailedToFillFields, message, describe(underlying));
}

ZVErrorPtr PasswordManagerExtension::failedToObtainURLStringFromWebViewError() {
    return makeError(FailedToObtainURLStringFromWebView,
                     u"Failed to obtain URL String from web view. The web view must be loaded "
                     u"completely when calling the Password Manager Extension"_s);
}

// --- find, store, change ---

void PasswordManagerExtension::findLoginForURLString(const QString& urlString,
                                                     platform::ViewController* controller,
                                                     platform::View* sender,
                                                     LoginCompletion completion) {
    // A find sends only the protocol version and the address, with no login details or generator
    // options.
    const QVariantMap request{{QString(VersionNumberKey), kVersionNumber},
                              {QString(URLStringKey), urlString}};
    requestLogin(u"findLoginForURLString"_s, FindLoginAction, request, controller, sender,
                 std::move(completion));
}

namespace {

QVariantMap loginRequest(const QString& urlString, const QVariantMap& loginDetails,
                         const QVariantMap& generatorOptions) {
    QVariantMap request{{QString(PasswordManagerExtension::VersionNumberKey),
                         PasswordManagerExtension::kVersionNumber},
                        {QString(PasswordManagerExtension::URLStringKey), urlString}};
    // QMap::insert of a whole map replaces values on shared keys, so a loginDetails entry named
    // version_number or url_string overrides the two set above. For example, {username, password}
    // simply adds two entries beside them.
    request.insert(loginDetails);
    // Generator options are nested as one map under their key, and left out entirely when empty.
    if (!generatorOptions.isEmpty()) {
        request.insert(PasswordManagerExtension::GeneratorOptionsKey, generatorOptions);
    }
    return request;
}

}  // namespace

void PasswordManagerExtension::storeLoginForURLString(
    const QString& urlString, const QVariantMap& loginDetails, const QVariantMap& generatorOptions,
    platform::ViewController* controller, platform::View* sender, LoginCompletion completion) {
    requestLogin(u"storeLoginForURLString"_s, SaveLoginAction,
                 loginRequest(urlString, loginDetails, generatorOptions), controller, sender,
                 std::move(completion));
}

void PasswordManagerExtension::changePasswordForLoginForURLString(
    const QString& urlString, const QVariantMap& loginDetails, const QVariantMap& generatorOptions,
    platform::ViewController* controller, platform::View* sender, LoginCompletion completion) {
    requestLogin(u"changePasswordForLoginWithUsername"_s, ChangePasswordAction,
                 loginRequest(urlString, loginDetails, generatorOptions), controller, sender,
                 std::move(completion));
}

void PasswordManagerExtension::requestLogin(const QString& operation, const QString& action,
                                            const QVariantMap& request,
                                            platform::ViewController* controller,
                                            platform::View* sender, LoginCompletion completion) {
    // The wrapper is built before the availability check, so the early failure and the sheet's
    // answer both go through the same null-tolerant callable.
    const LoginCompletion complete = passwordManagerCompletion(std::move(completion));
    if (!isSystemAppExtensionAPIAvailable()) {
        platform::systemLog(u"Failed to %1, system API is not available"_s.arg(operation));
        complete({}, systemAppExtensionAPINotAvailableError());
        return;
    }
    presentSheet(request, action, controller, sender,
                 [this, operation, complete](std::vector<platform::ExtensionItem> items,
                                             std::optional<platform::ExtensionHostError> error) {
                     // The host may answer on any thread. Items are moved into the posted task,
                     // and the optional error is copied.
                     onMainThread([this, operation, complete, items = std::move(items), error] {
                         // Returned items win over an error: only the first item is read, and any
                         // others are ignored.
                         if (!items.empty()) {
                             processExtensionItem(items.front(), complete);
                         } else if (error) {
                             platform::systemLogFormat(u"Failed to %@: %@", operation,
                                                       error->description);
                             complete({}, failedToContactExtensionErrorWithActivityError(*error));
                         } else {
                             // No items and no error is how the host reports a dismissed sheet, so
                             // it is mapped to CancelledByUser.
                             complete({}, extensionCancelledByUserError());
                         }
                     });
                 });
}

platform::ExtensionItem PasswordManagerExtension::itemForRequest(const QVariantMap& request,
                                                                 const QString& typeIdentifier) {
    platform::ExtensionItem item;
    // The attachment carries the request dictionary, typed with the action id, and no load error.
    item.attachments.push_back({typeIdentifier, request, std::nullopt});
    return item;
}

void PasswordManagerExtension::presentSheet(const QVariantMap& request,
                                            const QString& typeIdentifier,
                                            platform::ViewController* controller,
                                            platform::View* sender,
                                            platform::ExtensionHost::Completion completion) {
    platform::ExtensionAnchor anchor;
    // The anchor rectangle is the sender's frame, which lies in its superview's coordinates; that
    // is why the superview is the source view. A null or detached sender leaves the anchor at its
    // defaults.
    if (sender != nullptr && sender->superview() != nullptr) {
        anchor.sourceView = sender->superview();
        anchor.sourceRect = sender->frame();
    } else {
        platform::systemLog(u"sender can be nil on a phone"_s);
    }
    platform::ExtensionHost::shared()->present(itemForRequest(request, typeIdentifier),
                                               typeIdentifier, controller, anchor,
                                               std::move(completion));
}

void PasswordManagerExtension::processExtensionItem(const platform::ExtensionItem& item,
                                                    DictionaryCompletion completion) {
    // These two early failures call the completion directly on the current thread, while the load
    // outcome below is posted through onMainThread.
    if (item.attachments.empty()) {
        completion({}, makeError(UnexpectedData,
                                 u"Unexpected data returned by App Extension: extension item had "
                                 u"no attachments."_s));
        return;
    }
    const platform::ExtensionAttachment& attachment = item.attachments.front();
    if (attachment.typeIdentifier != PropertyListType) {
        completion({}, makeError(UnexpectedData,
                                 u"Unexpected data returned by App Extension: extension item "
                                 u"attachment does not conform to kUTTypePropertyList type "
                                 u"identifier"_s));
        return;
    }
    ZVErrorPtr error;
    // An empty property list counts as a failed load even without a host error. In that case the
    // wrapped error is omitted, because the optional passed on is empty.
    if (attachment.propertyList.isEmpty() || attachment.loadError) {
        platform::systemLogFormat(
            u"Failed to loadItemForTypeIdentifier: %@",
            attachment.loadError ? attachment.loadError->description : u"no data"_s);
        error = failedToLoadItemProviderDataErrorWithUnderlyingError(attachment.loadError);
    }
    onMainThread([completion, dictionary = attachment.propertyList, error] {
        // On failure the dictionary is dropped, so callers see either a non-empty map with no
        // error, or an empty map with an error.
        completion(error ? QVariantMap() : dictionary, error);
    });
}

// --- filling a web view ---

void PasswordManagerExtension::fillLoginIntoWebView(platform::View* webView,
                                                    platform::ViewController* controller,
                                                    platform::View* sender,
                                                    SuccessCompletion completion) {
    fillItemIntoWebView(webView, controller, sender, true, std::move(completion));
}

void PasswordManagerExtension::fillItemIntoWebView(platform::View* view,
                                                   platform::ViewController* controller,
                                                   platform::View* sender, bool showOnlyLogins,
                                                   SuccessCompletion completion) {
    auto* webView = dynamic_cast<platform::WebView*>(view);
    if (webView == nullptr) {
        return;
    }
    const SuccessCompletion complete = passwordManagerCompletion(std::move(completion));
    // The weak pointer lets the view be destroyed while the script or sheet is pending; a view
    // gone by then is reported as FailedToObtainURLStringFromWebView rather than being touched.
    const std::weak_ptr<platform::View> weakView = webView->weak_from_this();
    collectPageDetails(
        *webView, [this, weakView, controller, sender, showOnlyLogins, complete](
                      const QString& url, const QString& details, const ZVErrorPtr& error) {
            const auto live = std::static_pointer_cast<platform::WebView>(weakView.lock());
            if (error || !live) {
                // A collect failure keeps its own error; only a vanished view gets the address
                // error.
                complete(false, error ? error : failedToObtainURLStringFromWebViewError());
                return;
            }
            findLoginInPasswordManagerWithURLString(url, details, controller, sender, *live,
                                                    showOnlyLogins, complete);
        });
}

void PasswordManagerExtension::collectPageDetails(
    platform::WebView& webView,
    std::function<void(const QString& url, const QString& details, const ZVErrorPtr& error)>
        collected) {
    const std::weak_ptr<platform::View> weakView = webView.weak_from_this();
    webView.evaluateScript(
        PasswordManagerScripts::collectScript(), [weakView, collected](const QVariant& result) {
            const QString details = result.toString();
            // An invalid result and an empty string are treated alike, as the script yielding
            // nothing.
            if (!result.isValid() || details.isEmpty()) {
                platform::systemLog(
                    u"Password Manager Extension failed to collect web page "
                    u"fields: the script gave no result"_s);
                collected(
                    {}, {},
                    failedToCollectFieldsErrorWithUnderlyingError(u"the script gave no result"_s));
                return;
            }
            const auto view = std::static_pointer_cast<platform::WebView>(weakView.lock());
            // The address is read once the script has finished. If the view is gone by then, an
            // empty address is passed on, which findLoginInPasswordManagerWithURLString rejects.
            collected(view ? view->url().toString() : QString(), details, nullptr);
        });
}

std::optional<QVariantMap> PasswordManagerExtension::fillRequest(const QString& urlString,
                                                                 const QString& pageDetails,
                                                                 ZVErrorPtr& error) {
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(pageDetails.toUtf8(), &parseError);
    // Text that is not an object also yields an empty map. For example, "[1]" parses without
    // error, so no error is set, while "abc" fails with the parser's code in JsonReadingDomain.
    const QVariantMap details = document.object().toVariantMap();
    if (details.isEmpty()) {
        platform::systemLogFormat(u"Failed to parse JSON collected page details: %@",
                                  parseError.errorString());
        error = parseError.error == QJsonParseError::NoError
                    ? nullptr
                    : ZVError::errorWithDomain(
                          QString(ZVError::JsonReadingDomain), parseError.error,
                          {{QString(ZVError::LocalizedDescriptionKey), parseError.errorString()}});
        return std::nullopt;
    }
    // For example, details {"forms":{}} with version 150 give {version_number: 150, url_string:
    // address, pageDetails: {forms: {}}}, with the details nested as a map rather than as text.
    return QVariantMap{{QString(VersionNumberKey), kVersionNumber},
                       {QString(URLStringKey), urlString},
                       {QString(PageDetailsKey), details}};
}

void PasswordManagerExtension::findLoginInPasswordManagerWithURLString(
    const QString& urlString, const QString& collectedPageDetails,
    platform::ViewController* controller, platform::View* sender, platform::WebView& webView,
    bool showOnlyLogins, SuccessCompletion completion) {
    // The checks run in this order: address, page details, then host. Page problems are therefore
    // reported even when no host is registered.
    if (urlString.isEmpty()) {
        platform::systemLog(
            u"Failed to findLoginInPasswordManagerWithURLString: the page has no "
            u"address"_s);
        completion(false, failedToObtainURLStringFromWebViewError());
        return;
    }
    ZVErrorPtr parseError;
    const std::optional<QVariantMap> request =
        fillRequest(urlString, collectedPageDetails, parseError);
    if (!request) {
        // This error can be null when the details were an empty object.
        completion(false, parseError);
        return;
    }
    if (!isSystemAppExtensionAPIAvailable()) {
        platform::systemLog(
            u"Failed to findLoginInPasswordManagerWithURLString, system API is not available"_s);
        completion(false, systemAppExtensionAPINotAvailableError());
        return;
    }
    // showOnlyLogins picks the web view fill action; otherwise the broader browser action is sent.
    const QString action = showOnlyLogins ? FillWebViewAction : FillBrowserAction;
    const std::weak_ptr<platform::View> weakView = webView.weak_from_this();
    presentSheet(
        *request, action, controller, sender,
        [this, weakView, completion](std::vector<platform::ExtensionItem> items,
                                     std::optional<platform::ExtensionHostError> error) {
            onMainThread([this, weakView, completion, items = std::move(items), error] {
                const auto view = std::static_pointer_cast<platform::WebView>(weakView.lock());
                // Items that arrive after the view has gone fall through to the error or cancel
                // branches, so a vanished view with no host error is reported as CancelledByUser.
                if (!items.empty() && view) {
                    // The raw completion is passed on here; fillReturnedItems wraps it again, so a
                    // null completion is tolerated.
                    fillReturnedItems(items, view.get(), completion);
                } else if (error) {
                    platform::systemLogFormat(
                        u"Failed to findLoginInPasswordManagerWithURLString: %@",
                        error->description);
                    completion(false, failedToContactExtensionErrorWithActivityError(*error));
                } else {
                    completion(false, extensionCancelledByUserError());
                }
            });
        });
}

void PasswordManagerExtension::fillReturnedItems(
    const std::vector<platform::ExtensionItem>& returnedItems, platform::View* view,
    SuccessCompletion completion) {
    auto* webView = dynamic_cast<platform::WebView*>(view);
    if (webView == nullptr) {
        return;
    }
    const SuccessCompletion complete = passwordManagerCompletion(std::move(completion));
    // An empty answer is treated like a dismissed sheet.
    if (returnedItems.empty()) {
        complete(false, extensionCancelledByUserError());
        return;
    }
    const std::weak_ptr<platform::View> weakView = webView->weak_from_this();
    processExtensionItem(
        returnedItems.front(),
        [this, weakView, complete](const QVariantMap& dictionary, const ZVErrorPtr& error) {
            const auto live = std::static_pointer_cast<platform::WebView>(weakView.lock());
            // A successful dictionary is never empty, so an empty one means error is set. A
            // live-view failure with a good dictionary passes error as null.
            if (dictionary.isEmpty() || !live) {
                complete(false, error);
                return;
            }
            // A missing FillScriptKey gives an empty string, which executeFillScript turns into a
            // FailedToFillFields error.
            executeFillScript(dictionary.value(FillScriptKey).toString(), *live, complete);
        });
}

void PasswordManagerExtension::executeFillScript(const QString& fillScript,
                                                 platform::WebView& webView,
                                                 SuccessCompletion completion) {
    if (fillScript.isEmpty()) {
        platform::systemLog(u"Failed to executeFillScript, fillScript is missing"_s);
        completion(false, failedToFillFieldsErrorWithLocalizedErrorMessage(
                              u"Failed to fill web page because script is missing"_s, nullptr));
        return;
    }
    // The fill script is data from another application: it goes into the page as a JSON value,
    // never as code of its own.
    QJsonParseError parseError{};
    const QJsonDocument steps = QJsonDocument::fromJson(fillScript.toUtf8(), &parseError);
    const QString couldNotEvaluate =
        u"Failed to fill web page because script could not be "
        u"evaluated"_s;
    // Only a JSON object is accepted; arrays, scalars and malformed text all fail with the same
    // message.
    if (parseError.error != QJsonParseError::NoError || !steps.isObject()) {
        platform::systemLogFormat(u"Cannot executeFillScript, evaluateJavaScript failed: %@",
                                  u"the fill script is no JSON object"_s);
        completion(false,
                   failedToFillFieldsErrorWithLocalizedErrorMessage(couldNotEvaluate, nullptr));
        return;
    }
    // Re-serialising the parsed object keeps the text a single JSON literal. For example, {"a": 1}
    // becomes the fill script's code followed by "(document, {"a":1});".
    const QString script =
        PasswordManagerScripts::fillScript() +
        u"(document, %1);"_s.arg(QString::fromUtf8(steps.toJson(QJsonDocument::Compact)));
    webView.evaluateScript(script, [completion, couldNotEvaluate](const QVariant& result) {
        onMainThread([completion, couldNotEvaluate, result] {
            // Success requires the page script to return a non-empty value; anything else counts
            // as a failed evaluation.
            if (!result.isValid() || result.toString().isEmpty()) {
                platform::systemLogFormat(
                    u"Cannot executeFillScript, evaluateJavaScript failed: %@", u"no result"_s);
                completion(false, failedToFillFieldsErrorWithLocalizedErrorMessage(couldNotEvaluate,
                                                                                   nullptr));
                return;
            }
            completion(true, nullptr);
        });
    });
}

void PasswordManagerExtension::createExtensionItemForWebView(platform::View* view,
                                                             ItemCompletion completion) {
    auto* webView = dynamic_cast<platform::WebView*>(view);
    if (webView == nullptr) {
        return;
    }
    // This runs the same collect and parse steps as a fill, but stops before presenting anything,
    // leaving the sheet to the caller.
    collectPageDetails(*webView, [completion](const QString& url, const QString& details,
                                              const ZVErrorPtr& error) {
        if (error) {
            onMainThread([completion, error] {
                // The completion is checked here rather than wrapped, so a null completion skips
                // the work without failing.
                if (completion) {
                    completion(std::nullopt, error);
                }
            });
            return;
        }
        ZVErrorPtr parseError;
        const std::optional<QVariantMap> request = fillRequest(url, details, parseError);
        onMainThread([completion, request, parseError] {
            if (!completion) {
                return;
            }
            if (!request) {
                completion(std::nullopt, parseError);
                return;
            }
            // The item is typed as the browser fill action, the same as a fill with showOnlyLogins
            // false.
            completion(itemForRequest(*request, FillBrowserAction), nullptr);
        });
    });
}
