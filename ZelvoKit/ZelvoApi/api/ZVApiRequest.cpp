/*
 * Builds and sends one API call and records what came back. submitWithUrlSession() turns the
 * arguments into a JSON envelope with the session's ticket, an optional client request id and the
 * API version. It refuses bodies holding non-finite numbers, then starts a POST whose response and
 * completion events reach the delegate through weak pointers. handleResponse() and submitData()
 * record the status, content type, token cookie and body as they arrive, and failWithError() or
 * complete() ends the transfer by dropping the task and the kept URL request. description() and
 * statusText() turn that record into masked log text and a short status.
 */
#include "ZelvoKit/ZelvoApi/api/ZVApiRequest.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserCredentials.h"
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/ZelvoApi/session/ZVApiSession.h"
#include "ZelvoKit/support/log/ZVLogSanitization.h"
#include "platform/foundation/Format.h"
#include "platform/net/UrlSession.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QRegularExpression>
#include <QtCore/QUuid>

#include <cmath>

namespace {

using namespace Qt::Literals::StringLiterals;

const QString kJsonWritingDomain = u"JsonWriting"_s;
constexpr int kJsonWritingInvalidValue = 1;

constexpr qsizetype kTokenLength = 36;
const QString kTokenPrefix = u"token_id="_s;

// JSON has no text for NaN or infinity; a body holding one would reach the service as null.
QString firstUnwritableValue(const QJsonValue& value, const QString& path) {
    if (value.isDouble()) {
        return std::isfinite(value.toDouble()) ? QString() : path;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QString found = firstUnwritableValue(
                it.value(), path.isEmpty() ? it.key() : path + u'/' + it.key());
            if (!found.isNull()) {
                return found;
            }
        }
    } else if (value.isArray()) {
        const QJsonArray array = value.toArray();
        for (qsizetype i = 0; i < array.size(); ++i) {
            const QString found = firstUnwritableValue(array.at(i), path + u"[%1]"_s.arg(i));
            if (!found.isNull()) {
                return found;
            }
        }
    }
    return QString();
}

}  // namespace

// The URL is resolved once, here, so a later change of the base API URL does not move an existing
// request.
ZVApiRequest::ZVApiRequest(const QString& method, std::optional<QJsonObject> arguments)
    : method_(method),
      url_(ZVApi::api().baseApiURL().resolved(QUrl(method))),
      arguments_(std::move(arguments)) {}

ZVApiRequest::ZVApiRequest(QStringView methodFormat, const QString& methodArg,
                           std::optional<QJsonObject> arguments)
    : ZVApiRequest(platform::format(methodFormat, methodArg), std::move(arguments)) {}

ZVApiRequest::~ZVApiRequest() = default;

ZVErrorPtr ZVApiRequest::submitWithUrlSession(platform::UrlSession& urlSession,
                                              std::weak_ptr<ZVApiTransferDelegate> delegate) {
    submitTime_ = platform::Scheduler::main().now();

    // Starts from a copy of the arguments; the keys inserted below replace any argument of the
    // same name, so an argument "api_version" is sent as kApiVersion.
    QJsonObject body = arguments_.value_or(QJsonObject());
    const std::shared_ptr<ZVApiSession> session = session_.lock();
    if (session && !session->credentials()->ticket().isNull()) {
        body.insert(u"ticket"_s, session->credentials()->ticket());
    }
    if (earlyCompletionHandler_ && requestId_.isNull()) {
        // Kept, so that sending the request again names the same request.
        requestId_ = QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
    }
    // Requests without an early completion handler send client_req_id only when an id was set on
    // them.
    if (!requestId_.isNull()) {
        body.insert(u"client_req_id"_s, requestId_);
    }
    body.insert(u"api_version"_s, kApiVersion);

    // Checked before serializing, since the writer would turn such a value into null; the failure
    // is recorded and returned, and no transfer is made.
    const QString unwritable = firstUnwritableValue(body, QString());
    if (!unwritable.isNull()) {
        const ZVErrorPtr error = ZVError::errorWithDomain(
            kJsonWritingDomain, kJsonWritingInvalidValue,
            {{ZVError::KeyKey, unwritable},
             {ZVError::LocalizedDescriptionKey,
              u"The value at \"%1\" cannot be written as JSON."_s.arg(unwritable)}});
        failWithError(error);
        return error;
    }
    const QByteArray json = QJsonDocument(body).toJson(QJsonDocument::Compact);
    requestSize_ = json.size();

    platform::UrlRequest request;
    request.url = url_;
    request.httpMethod = QByteArrayLiteral("POST");
    request.body = json;
    request.timeoutInterval = timeoutInterval_;
    request.headers.set("Content-Type", "application/json");
    // Without a live session no Cookie header goes out, as with sign-in calls.
    if (session) {
        request.headers.set("Cookie", "token_id=" + session->credentials()->cookie().toUtf8());
    }
    request.headers.set("accept-encoding", "gzip");
    request.headers.set("User-Agent", ZVApi::userAgentString().toUtf8());
    // A copy is kept before the request moves into the session; statusText() uses its presence to
    // tell a running transfer from one that has not started or has finished.
    urlRequest_ = request;

    // The task is known only once made; its events find it through this box.
    auto taskBox = std::make_shared<std::weak_ptr<platform::UrlSessionTask>>();
    platform::UrlSessionTaskHandlers handlers;
    // Both handlers hold the delegate weakly, so a dropped delegate gets nothing; events that
    // arrive before the box is filled find no task and are not passed on.
    handlers.onResponse = [delegate, taskBox](const platform::UrlResponse& response) {
        const auto target = delegate.lock();
        const auto task = taskBox->lock();
        if (target && task) {
            target->transferDidReceiveResponse(*task, response);
        }
    };
    handlers.onComplete = [delegate, taskBox](const platform::UrlTaskResult& result) {
        const auto target = delegate.lock();
        const auto task = taskBox->lock();
        if (target && task) {
            target->transferDidComplete(*task, result);
        }
    };
    std::shared_ptr<platform::UrlSessionTask> task =
        urlSession.dataTask(std::move(request), std::move(handlers));
    // If the session makes no task, the request fails locally with LocalTransferFailed.
    if (!task) {
        const ZVErrorPtr error = ZVError::errorWithCode(ZVError::LocalTransferFailed);
        failWithError(error);
        return error;
    }
    *taskBox = task;
    task_ = task;
    // The handler is copied first, so it may replace or clear submitHandler_ while it runs; it
    // runs before the task is resumed.
    if (submitHandler_) {
        const SubmitHandler submit = submitHandler_;
        submit();
    }
    task->resume();
    return nullptr;
}

void ZVApiRequest::handleResponse(const platform::UrlResponse& response) {
    responseTime_ = platform::Scheduler::main().now();
    httpStatus_ = response.statusCode();
    const QByteArray contentType = response.contentType();
    contentType_ = contentType.isNull() ? QString() : QString::fromUtf8(contentType);

    const QByteArray setCookie = response.value("Set-Cookie");
    // Only a 200 answer's cookie is taken; the status and content type are recorded whatever the
    // status is.
    if (httpStatus_ != 200 || setCookie.isNull()) {
        return;
    }
    // Cookies joined by ", " or by line breaks, each with its attributes after ";".
    static const QRegularExpression cookieSeparators(u"[,\\n]"_s);
    const QString header = QString::fromUtf8(setCookie);
    // Each ";" piece is split again on commas and line breaks, since one header may carry several
    // cookies. A part counts only at exactly 45 characters, the 9 of "token_id=" plus 36, and
    // those 36 go to handleCookie().
    for (const QString& piece : header.split(u';')) {
        for (QString part : piece.trimmed().split(cookieSeparators)) {
            part = part.trimmed();
            if (part.startsWith(kTokenPrefix) &&
                part.size() == kTokenPrefix.size() + kTokenLength) {
                handleCookie(part.mid(kTokenPrefix.size()));
            }
        }
    }
}

void ZVApiRequest::submitData(const QByteArray& data) {
    // An empty but non-null array marks that data began, so responseBody() is non-null after the
    // first chunk, even an empty one.
    if (responseBody_.isNull()) {
        responseBody_ = QByteArray("");
    }
    responseBody_.append(data);
}

void ZVApiRequest::handleCookie(const QString& token) {
    if (const auto session = session_.lock()) {
        session->credentials()->setCookie(token);
    }
}

void ZVApiRequest::failWithError(const ZVErrorPtr& error) {
    urlRequest_.reset();
    task_.reset();
    // Retryable for a transport failure or a service error coded 500 to 599: a 503 may be retried,
    // a 404 may not.
    canRetry_ = ZVApi::isNetworkFailure(error) || (error && error->domain() == ZVError::Domain &&
                                                   error->code() >= 500 && error->code() <= 599);
    // The error's code is kept in httpStatus_, so statusText() shows it in place of a status.
    httpStatus_ = error ? error->code() : 0;
}

void ZVApiRequest::complete() {
    urlRequest_.reset();
    task_.reset();
}

void ZVApiRequest::cancel() {
    // The task is told to cancel before this request lets go of it.
    if (task_) {
        task_->cancel();
    }
    task_.reset();
}

void ZVApiRequest::removeDependencies() {
    successHandler_ = nullptr;
    handler_ = nullptr;
    errorHandler_ = nullptr;
    cancelHandler_ = nullptr;
}

QString ZVApiRequest::requestAsLogString(const std::optional<QJsonValue>& object) {
    // A missing value and an undefined one both log as "nil".
    if (!object || object->isUndefined()) {
        return u"nil"_s;
    }
    const QJsonValue sanitized = ZVLogSanitization::sanitizeCall(*object);
    if (sanitized.isObject()) {
        return QString::fromUtf8(
            QJsonDocument(sanitized.toObject()).toJson(QJsonDocument::Indented));
    }
    if (sanitized.isArray()) {
        return QString::fromUtf8(
            QJsonDocument(sanitized.toArray()).toJson(QJsonDocument::Indented));
    }
    // Scalars have no JSON document form, so they are formatted directly.
    return platform::format(u"%@", sanitized);
}

QString ZVApiRequest::description() const {
    // The argument text is built once and cached in the mutable field; the answer part is rebuilt
    // on each call because the body may still grow.
    if (requestText_.isNull()) {
        requestText_ =
            requestAsLogString(arguments_ ? std::optional<QJsonValue>(*arguments_) : std::nullopt);
    }
    // Answers carry tickets too (a sign-in's), and the service's records what people gave, so
    // they are masked like the arguments.
    QString answer;
    if (!responseBody_.isNull()) {
        QJsonParseError parseError;
        const QJsonDocument document = QJsonDocument::fromJson(responseBody_, &parseError);
        // Parsed objects and arrays are sanitized by structure and written compact; a body that
        // fails to parse, or is neither, goes through the text sanitizer.
        if (parseError.error == QJsonParseError::NoError && document.isObject()) {
            answer = QString::fromUtf8(
                QJsonDocument(ZVLogSanitization::sanitizeCall(document.object()).toObject())
                    .toJson(QJsonDocument::Compact));
        } else if (parseError.error == QJsonParseError::NoError && document.isArray()) {
            answer = QString::fromUtf8(
                QJsonDocument(ZVLogSanitization::sanitizeCall(document.array()).toArray())
                    .toJson(QJsonDocument::Compact));
        } else {
            answer = ZVLogSanitization::sanitizeJsonText(responseBody_);
        }
    }
    return platform::format(
        u"<%@> %@ => %@", ZVLogSanitization::sanitizeUrl(url_), requestText_,
        ZVLogSanitization::maskEchoesOf(answer, arguments_.value_or(QJsonObject())));
}

QString ZVApiRequest::statusText() const {
    // Status 0 means no answer and no failure code. Without a kept URL request, the request was
    // never submitted or has completed, and shows as "Pending". With one, the transfer is running
    // and shows whole seconds since submit: 12.7 s gives "12s".
    if (httpStatus_ == 0) {
        if (!urlRequest_) {
            return u"Pending"_s;
        }
        const auto seconds =
            static_cast<long>(std::trunc(platform::Scheduler::main().now() - submitTime_));
        return platform::format(u"%lds", seconds);
    }
    // A 200 shows its round trip truncated to milliseconds, so 0.3456 s gives "345ms"; any other
    // value shows the number itself, such as "503".
    if (httpStatus_ == 200) {
        const auto milliseconds =
            static_cast<long>(std::trunc((responseTime_ - submitTime_) * 1000.0));
        return platform::format(u"%ldms", milliseconds);
    }
    return platform::format(u"%ld", httpStatus_);
}
