/*
 * Emulates the HTTP service for tests with a cpp-httplib server on the loopback address. Each
 * request that the file or sign-in page handlers do not take passes through handle(): record()
 * logs it and checks its envelope, playFault() applies a planned fault, answer() picks a scripted
 * reply or a handler registered by exact path or longest prefix, and write() compresses the body
 * or cuts it short. One mutex guards the routes, accounts, event logs, plans and the request
 * record. One condition variable wakes held polls and delays on a new event, a release or stop().
 * start() must succeed before the port or URLs mean anything, and stop(), which the destructor
 * also calls, ends the listener thread.
 */
#include "tests/emulator/ServiceEmulator.h"

#include "platform/net/Compression.h"
#include "tests/emulator/EmulatorJson.h"
#include "tests/emulator/ServerConnection.h"
#include "tests/emulator/TestCertificate.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>

#include <httplib.h>

#include <algorithm>
#include <csignal>
#include <limits>

namespace zvemu {

namespace {

// Held polls and delays each keep a thread; a few tests hold several at once.
constexpr std::size_t kWorkerThreads = 16;
// How long a connection may wait for its next request, the first one included, and for each part
// of a request or an answer. The server library counts it in whole seconds; a client on a loaded
// machine can take several between connecting and sending (a sign-in's first call, under a dozen
// sanitized programs on two cores, lost its connection after five), and a connection closed under
// a request is a request lost. stop() does not wait for it (kStopGrace).
constexpr time_t kClientWaitSeconds = 60;
// How long stop() lets the connections still open end by themselves before it ends them.
constexpr std::chrono::seconds kStopGrace{1};
// Requests under this prefix are API calls: their path is recorded without it, their envelope is
// checked, and only they reach the routes.
const QString kApiPrefix = QStringLiteral("/api/");
// Body for the WrongContentType fault: an HTML page where the client expects JSON.
const QByteArray kHtmlErrorPage = QByteArrayLiteral(
    "<html><head><title>502 Bad Gateway</title></head>"
    "<body><h1>Bad Gateway</h1></body></html>");

// Headers that the server library adds to the request it hands over.
bool isLibraryHeader(const std::string& name) {
    // These are filtered out in record(), so tests see only the headers the client really sent.
    static const char* const names[] = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"};
    return std::any_of(std::begin(names), std::end(names),
                       [&name](const char* added) { return name == added; });
}

// Keeps only the media type, lower-cased. For example, "Application/JSON; charset=utf-8" gives
// "application/json".
QByteArray mediaType(const QByteArray& contentType) {
    return contentType.split(';').value(0).trimmed().toLower();
}

// Lists every way an API request breaks the envelope the client must keep. An empty list means the
// request conforms. In strict mode, answer() turns any problem into a 400 reply.
QStringList envelopeProblems(const RecordedRequest& request) {
    QStringList problems;
    if (request.httpMethod != u"POST") {
        problems << QStringLiteral("method %1 instead of POST").arg(request.httpMethod);
    }
    const QByteArray contentType = request.header("Content-Type");
    if (mediaType(contentType) != "application/json") {
        problems << QStringLiteral("Content-Type is \"%1\"").arg(QString::fromLatin1(contentType));
    }
    // Needs a name without slash or space, a slash, a version without spaces, one space, then a
    // parenthesised part. "App/1.2 (Linux x86_64)" matches; "App/1.2" does not.
    static const QRegularExpression userAgentPattern(QStringLiteral(R"(^[^/\s]+/\S* \(.+\)$)"));
    const QString userAgent = QString::fromUtf8(request.header("User-Agent"));
    if (!userAgentPattern.match(userAgent).hasMatch()) {
        problems
            << QStringLiteral("User-Agent \"%1\" is not \"name/version (system)\"").arg(userAgent);
    }
    if (!request.header("Accept-Encoding").toLower().contains("gzip")) {
        problems << QStringLiteral("gzip is not accepted");
    }
    // A missing cookie gives a null string and is not a problem here; only a present cookie of the
    // wrong length is reported.
    const QString token = request.cookie(u"token_id");
    if (!token.isNull() && token.size() != 36) {
        problems << QStringLiteral("the token_id cookie is not 36 characters long");
    }
    // With no object, the field checks below cannot run, so the function returns early.
    if (!request.bodyIsObject) {
        problems << QStringLiteral("the body is not a JSON object");
        return problems;
    }
    // The markup syntax is asked for in the older protocol version.
    const double expectedVersion = request.path == u"markup/get_syntax" ? 2.0 : 3.0;
    const QJsonValue version = request.body.value(QStringLiteral("api_version"));
    // A string "3" or the number 3.5 is reported; an integer 3 in the JSON compares equal to 3.0.
    if (!version.isDouble() || version.toDouble() != expectedVersion) {
        problems << QStringLiteral("api_version is not the number %1").arg(expectedVersion);
    }
    // client_req_id and ticket are optional, but each must have the right form when present.
    if (request.body.contains(QStringLiteral("client_req_id"))) {
        const QJsonValue id = request.body.value(QStringLiteral("client_req_id"));
        if (!id.isString() || !isLowerCaseUuid(id.toString())) {
            problems << QStringLiteral("client_req_id is not a lower-case UUID");
        }
    }
    if (request.body.contains(QStringLiteral("ticket")) &&
        !request.body.value(QStringLiteral("ticket")).isString()) {
        problems << QStringLiteral("ticket is not a string");
    }
    return problems;
}

}  // namespace

// Delegates to the other constructor with default options.
ServiceEmulator::ServiceEmulator() : ServiceEmulator(Options{}) {}

// Installs the built-in routes before any server exists, so a test can replace or add routes
// before calling start().
ServiceEmulator::ServiceEmulator(Options options) : options_(options) {
    installStandardRoutes();
    installSessionActionRoutes();
    installSearchRoutes();
}

// Stops the server so the listener thread and its handlers never outlive the members they use
// through this.
ServiceEmulator::~ServiceEmulator() {
    stop();
}

// Calling start() on a running emulator does nothing and reports success. Each failure path
// returns false with server_ reset or unset, so isRunning() stays false.
bool ServiceEmulator::start() {
    if (isRunning()) {
        return true;
    }
    if (options_.tls) {
        // The temporary directory is kept in a member, so the certificate and key files remain
        // while the server may read them.
        certificateDir_ = std::make_unique<QTemporaryDir>();
        const QString certificate = certificateDir_->filePath(QStringLiteral("cert.pem"));
        const QString key = certificateDir_->filePath(QStringLiteral("key.pem"));
        for (const auto& [path, pem] :
             {std::pair{certificate, testCertificatePem()}, std::pair{key, testPrivateKeyPem()}}) {
            QFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(pem) < 0) {
                return false;
            }
        }
        server_ = std::make_unique<httplib::SSLServer>(certificate.toStdString().c_str(),
                                                       key.toStdString().c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    // An SSL server whose certificate or key could not be loaded is not valid.
    if (!server_->is_valid()) {
        server_.reset();
        return false;
    }
    // The library builds the pool it serves connections with from this factory. Each held poll or
    // delay occupies one of the pool's threads.
    server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkerThreads); };
    // One request per connection, unless a test asks for more: the client never reuses a
    // connection that the emulator is about to close.
    server_->set_keep_alive_max_count(options_.requestsPerConnection);
    // A connection that the client opened but sends nothing on holds stop() this long.
    server_->set_keep_alive_timeout(kClientWaitSeconds);
    server_->set_read_timeout(kClientWaitSeconds);
    server_->set_write_timeout(kClientWaitSeconds);
    // Writing to a connection that the client (or a fault) closed must fail, not end the process.
    std::signal(SIGPIPE, SIG_IGN);
    // A single entry point for every method, so routing is done by answer() from the emulator's
    // own tables, not by the server library.
    auto dispatch = [this](const httplib::Request& request, httplib::Response& response) {
        handle(request, response);
    };
    server_->Post(".*", dispatch);
    server_->Get(".*", dispatch);
    // An upload's body is read here in pieces, not whole by the server library, so a large one
    // goes to disk; a body cut short is not answered.
    server_->Put(R"(/api/(file|avatar)/upload)",
                 [this](const httplib::Request& request, httplib::Response& response,
                        const httplib::ContentReader& reader) {
                     // receiveUpload fills body either in memory (data) or on disk (path). Only
                     // the in-memory form is copied into the request, where record() will read it.
                     UploadBody body;
                     if (!receiveUpload(reader, body)) {
                         response.status = 400;
                         return;
                     }
                     if (body.path.isEmpty()) {
                         // Recorded as any other request's body. The request is the server's own.
                         const_cast<httplib::Request&>(request).body = body.data.toStdString();
                     }
                     handleFileRequest(request, response, &body);
                 });
    // Every other PUT goes to the common dispatch.
    server_->Put(".*", dispatch);
    server_->Delete(".*", dispatch);
    // A handler that throws gets a bare 500 reply, not a dropped connection.
    server_->set_exception_handler([](const httplib::Request&, httplib::Response& response,
                                      std::exception_ptr) { response.status = 500; });
    // Binding to port 0 lets the system pick a free port; a result of 0 or less is a failure.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        server_.reset();
        return false;
    }
    {
        // stopping_ is cleared again so that a start() after stop() does not release new polls at
        // once.
        std::lock_guard lock(mutex_);
        running_ = true;
        stopping_ = false;
    }
    std::promise<void> listenerEnded;
    listenerEnded_ = listenerEnded.get_future();
    // The promise is set when listen_after_bind returns. stop() waits on this future for a bounded
    // time before forcing connections closed.
    thread_ = std::thread([server = server_.get(), ended = std::move(listenerEnded)]() mutable {
        server->listen_after_bind();
        ended.set_value();
    });
    // The server ignores stop() until its accept loop runs; wait for it, so stop() always works.
    while (!server_->is_running()) {
        std::this_thread::yield();
    }
    return true;
}

// Stopping a server that is not running does nothing. The steps below wake every held poll or
// delay through stopping_, ask the server to stop, give connections kStopGrace to end, and close
// the ones still open before joining the listener thread.
void ServiceEmulator::stop() {
    {
        std::lock_guard lock(mutex_);
        if (!running_) {
            return;
        }
        stopping_ = true;
    }
    // Woken waiters see stopping_ and return, freeing their pool threads so the server can shut
    // down.
    changed_.notify_all();
    server_->stop();
    // The server library lets an idle connection wait out the keep-alive time for a request it can
    // no longer serve: a connection the client opened and has not used yet would hold stop().
    if (listenerEnded_.valid() &&
        listenerEnded_.wait_for(kStopGrace) == std::future_status::timeout) {
        closeServerConnections(port_);
    }
    if (thread_.joinable()) {
        thread_.join();
    }
    // running_ is cleared only after the thread has joined, so isRunning() stays true until the
    // server is fully gone.
    server_.reset();
    std::lock_guard lock(mutex_);
    running_ = false;
}

bool ServiceEmulator::isRunning() const {
    std::lock_guard lock(mutex_);
    return running_;
}

// Holds the bound port after a successful start(); it is not cleared by stop().
int ServiceEmulator::port() const {
    return port_;
}

QString ServiceEmulator::baseUrl() const {
    return QStringLiteral("%1://127.0.0.1:%2/")
        .arg(options_.tls ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(port_);
}

QString ServiceEmulator::apiUrl() const {
    return baseUrl() + QStringLiteral("api/");
}

// Registering the same path again replaces its earlier handler and access.
void ServiceEmulator::route(const QString& path, Access access, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_[path] = RouteEntry{access, std::move(handler)};
}

// Looks up an exact route first, then a prefix registered under exactly this string, not the
// longest matching prefix that answer() uses. An empty Handler means neither exists.
ServiceEmulator::Handler ServiceEmulator::routeHandler(const QString& path) const {
    std::lock_guard lock(mutex_);
    if (const auto found = routes_.find(path); found != routes_.end()) {
        return found->second.handler;
    }
    const auto prefix = prefixRoutes_.find(path);
    return prefix == prefixRoutes_.end() ? Handler() : prefix->second.handler;
}

void ServiceEmulator::routePrefix(const QString& prefix, Access access, Handler handler) {
    std::lock_guard lock(mutex_);
    prefixRoutes_[prefix] = RouteEntry{access, std::move(handler)};
}

void ServiceEmulator::setCompression(Compression compression) {
    std::lock_guard lock(mutex_);
    compression_ = compression;
}

void ServiceEmulator::setStrictEnvelope(bool strict) {
    std::lock_guard lock(mutex_);
    strictEnvelope_ = strict;
}

// A negative limit becomes 0, so polls answer at once. Anything above kMaxHold is capped.
void ServiceEmulator::setPollHoldLimit(std::chrono::milliseconds limit) {
    std::lock_guard lock(mutex_);
    pollHold_ = std::clamp(limit, std::chrono::milliseconds(0), kMaxHold);
}

// Times below 1 count as 1. Planned replies for a path are played in order, each for its count.
void ServiceEmulator::scriptAnswer(const QString& path, Reply reply, int times) {
    std::lock_guard lock(mutex_);
    scripts_[path].push_back(PlannedReply{std::move(reply), std::max(times, 1)});
}

// A count of 0 means once. A negative count is never decremented in takeFault(), so that fault
// repeats on every call until clearFaults().
void ServiceEmulator::injectFault(const QString& path, Fault fault, int times) {
    std::lock_guard lock(mutex_);
    fault.delay = std::min(fault.delay, kMaxHold);
    faults_[path].push_back(Planned{std::move(fault), times == 0 ? 1 : times});
}

// An empty path clears the plans for every path, scripted answers included.
void ServiceEmulator::clearFaults(const QString& path) {
    std::lock_guard lock(mutex_);
    if (path.isEmpty()) {
        faults_.clear();
        scripts_.clear();
    } else {
        faults_.erase(path);
        scripts_.erase(path);
    }
}

// Copies the first planned fault for the path and uses up one of its repetitions. For example,
// times 2 serves it on two calls and then removes it.
std::optional<Fault> ServiceEmulator::takeFault(const QString& path) {
    std::lock_guard lock(mutex_);
    auto it = faults_.find(path);
    if (it == faults_.end() || it->second.empty()) {
        return std::nullopt;
    }
    Planned& next = it->second.front();
    Fault fault = next.fault;
    if (next.remaining > 0 && --next.remaining == 0) {
        it->second.pop_front();
    }
    return fault;
}

std::optional<Reply> ServiceEmulator::takeScript(const QString& path) {
    std::lock_guard lock(mutex_);
    auto it = scripts_.find(path);
    if (it == scripts_.end() || it->second.empty()) {
        return std::nullopt;
    }
    PlannedReply& next = it->second.front();
    Reply reply = next.reply;
    // Unlike faults, counts here are always at least 1, so every scripted reply runs out.
    if (--next.remaining == 0) {
        it->second.pop_front();
    }
    return reply;
}

// --- accounts ---

Account ServiceEmulator::addAccount(const QString& email, const QString& password,
                                    const QString& displayName) {
    Account account;
    account.accountId = newUuid();
    account.email = email;
    account.password = password;
    account.displayName = displayName.isEmpty() ? email.section(u'@', 0, 0) : displayName;
    std::lock_guard lock(mutex_);
    accounts_[account.accountId] = account;
    return account;
}

// An exact account id wins. Otherwise the first account whose email matches case-insensitively is
// returned, in map order.
std::optional<Account> ServiceEmulator::account(const QString& idOrEmail) const {
    std::lock_guard lock(mutex_);
    if (auto it = accounts_.find(idOrEmail); it != accounts_.end()) {
        return it->second;
    }
    for (const auto& [id, account] : accounts_) {
        if (account.email.compare(idOrEmail, Qt::CaseInsensitive) == 0) {
            return account;
        }
    }
    return std::nullopt;
}

// The change runs under the emulator's mutex, so it must not call back into the emulator. An
// unknown id is ignored.
void ServiceEmulator::updateAccount(const QString& accountId,
                                    const std::function<void(Account&)>& change) {
    std::lock_guard lock(mutex_);
    if (auto it = accounts_.find(accountId); it != accounts_.end()) {
        change(it->second);
    }
}

// The ticket is two fresh UUIDs with their dashes removed. For an unknown account nothing is
// stored, and empty credentials are returned.
Credentials ServiceEmulator::issueCredentials(const QString& accountId) {
    Credentials credentials;
    credentials.ticket = QString(newUuid() + newUuid()).remove(u'-');
    credentials.token = newUuid();
    std::lock_guard lock(mutex_);
    if (auto it = accounts_.find(accountId); it != accounts_.end()) {
        it->second.issued.push_back(credentials);
        return credentials;
    }
    return {};
}

// Empty credentials never match, so the empty result from issueCredentials() can never
// authenticate.
std::optional<Account> ServiceEmulator::accountForCredentials(const QString& ticket,
                                                              const QString& token) const {
    if (ticket.isEmpty() || token.isEmpty()) {
        return std::nullopt;
    }
    std::lock_guard lock(mutex_);
    for (const auto& [id, account] : accounts_) {
        for (const Credentials& issued : account.issued) {
            if (issued.ticket == ticket && issued.token == token) {
                return account;
            }
        }
    }
    return std::nullopt;
}

// --- event log ---

namespace {
// The position of an account's stream before its first record. Never 0: an answer's horizon of 0
// asks the client to resynchronise.
constexpr qint64 kFirstHorizon = 1;
}  // namespace

// The caller must hold mutex_. The head is one past the last record: with 3 records it is 4, and
// with none it is kFirstHorizon.
qint64 ServiceEmulator::headLocked(const QString& accountId) const {
    auto it = events_.find(accountId);
    const qint64 count = it == events_.end() ? 0 : static_cast<qint64>(it->second.records.size());
    return kFirstHorizon + count;
}

// Returns the new head, and wakes polls that wait for a horizon below it.
qint64 ServiceEmulator::appendEvent(const QString& accountId, const QJsonObject& record) {
    qint64 horizon = 0;
    {
        std::lock_guard lock(mutex_);
        events_[accountId].records.push_back(record);
        horizon = headLocked(accountId);
    }
    changed_.notify_all();
    return horizon;
}

// While a stream is paused, the head stops at the count of records at the pause. For example,
// paused at 3 records with 5 now stored, the visible head is 4.
qint64 ServiceEmulator::visibleHeadLocked(const QString& accountId) const {
    auto it = events_.find(accountId);
    if (it == events_.end() || !it->second.visible) {
        return headLocked(accountId);
    }
    return kFirstHorizon + static_cast<qint64>(*it->second.visible);
}

// Records appended after this call stay hidden from polls until resumeStream().
void ServiceEmulator::pauseStream(const QString& accountId) {
    std::lock_guard lock(mutex_);
    EventLog& log = events_[accountId];
    log.visible = log.records.size();
}

void ServiceEmulator::resumeStream(const QString& accountId) {
    {
        std::lock_guard lock(mutex_);
        events_[accountId].visible.reset();
    }
    changed_.notify_all();
}

qint64 ServiceEmulator::eventHorizon(const QString& accountId) const {
    std::lock_guard lock(mutex_);
    return headLocked(accountId);
}

// Asks for every record after the horizon, with the release count as it stands now.
EventBatch ServiceEmulator::eventsAfter(const QString& accountId, qint64 horizon, bool wait) {
    return eventsAfter(accountId, horizon, wait, std::numeric_limits<int>::max());
}

EventBatch ServiceEmulator::eventsAfter(const QString& accountId, qint64 horizon, bool wait,
                                        int maxRecords) {
    std::uint64_t releases = 0;
    {
        std::lock_guard lock(mutex_);
        releases = releases_;
    }
    return eventsAfter(accountId, horizon, wait, maxRecords, releases);
}

// Uses the release count taken when the request arrived, so a release made before this thread
// reaches the wait still ends the hold.
EventBatch ServiceEmulator::pollEvents(const Call& call, qint64 horizon, bool wait,
                                       int maxRecords) {
    // A test releases the polls it has seen arrive, which may be before this one waits.
    return eventsAfter(call.account ? call.account->accountId : QString(), horizon, wait,
                       maxRecords, call.request.releasesAtArrival);
}

// A horizon of h asks for records from index h - kFirstHorizon on. With records A, B, C and
// horizon 2, the batch is B and C with event horizon 4. With maxRecords 1, it is only B, with
// event horizon 3, so the client continues from there.
EventBatch ServiceEmulator::eventsAfter(const QString& accountId, qint64 horizon, bool wait,
                                        int maxRecords, std::uint64_t releasesBefore) {
    std::unique_lock lock(mutex_);
    const std::uint64_t releases = releasesBefore;
    auto ready = [&] {
        // A wait ends on stop, on any release after arrival, for a horizon of 0 or less (a
        // resynchronisation, answered at once), or when visible records exist past the horizon.
        return stopping_ || releases != releases_ || horizon <= 0 ||
               visibleHeadLocked(accountId) > horizon;
    };
    // held_ counts the waiters, so a test can see through heldCount() that a poll is being held
    // before it appends or releases.
    if (wait && !ready()) {
        ++held_;
        changed_.wait_for(lock, pollHold_, ready);
        --held_;
    }
    EventBatch batch;
    batch.eventHorizon = visibleHeadLocked(accountId);
    const auto it = events_.find(accountId);
    if (it != events_.end()) {
        const auto& records = it->second.records;
        const std::size_t visible = it->second.visible.value_or(records.size());
        // A horizon at or below kFirstHorizon starts from the first record. A horizon past the
        // visible head makes first exceed end, so the loop adds nothing.
        const qint64 first = std::max<qint64>(0, horizon - kFirstHorizon);
        const std::size_t end = std::min(
            visible, static_cast<std::size_t>(first) + static_cast<std::size_t>(maxRecords));
        for (auto i = static_cast<std::size_t>(first); i < end; ++i) {
            batch.records.append(records[i]);
        }
        // A batch cut by maxRecords reports the horizon right after its last record, not the head,
        // so the rest comes on the next poll.
        if (end < visible) {
            batch.eventHorizon = kFirstHorizon + static_cast<qint64>(end);
        }
    }
    return batch;
}

// --- recording ---

QList<RecordedRequest> ServiceEmulator::requests(const QString& path) const {
    // An empty path selects every recorded request, in arrival order.
    std::lock_guard lock(mutex_);
    QList<RecordedRequest> result;
    for (const RecordedRequest& request : requests_) {
        if (path.isEmpty() || request.path == path) {
            result.append(request);
        }
    }
    return result;
}

int ServiceEmulator::requestCount(const QString& path) const {
    return static_cast<int>(requests(path).size());
}

// A request counts as acted once answer() has returned for it, whatever the status. Requests ended
// by a fault before answering, or taken by the file and sign-in handlers, are not counted.
int ServiceEmulator::actedCount(const QString& path) const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(std::ranges::count_if(requests_, [&](const RecordedRequest& request) {
        return (path.isEmpty() || request.path == path) && acted_.contains(request.sequence);
    }));
}

std::optional<RecordedRequest> ServiceEmulator::lastRequest(const QString& path) const {
    const QList<RecordedRequest> matching = requests(path);
    if (matching.isEmpty()) {
        return std::nullopt;
    }
    return matching.last();
}

// Clears acted_ together with the record, so actedCount() cannot see sequence numbers left from
// before.
void ServiceEmulator::clearRequests() {
    std::lock_guard lock(mutex_);
    requests_.clear();
    acted_.clear();
}

int ServiceEmulator::heldCount() const {
    std::lock_guard lock(mutex_);
    return held_;
}

// Ends every hold and poll that arrived before this call. Requests that arrive later take the new
// count and are held as usual.
void ServiceEmulator::releaseHeld() {
    {
        std::lock_guard lock(mutex_);
        ++releases_;
    }
    changed_.notify_all();
}

// The parsing and envelope check run before the lock is taken; only the sequence, the release
// snapshot and the append need the lock.
RecordedRequest ServiceEmulator::record(const httplib::Request& request) {
    RecordedRequest recorded;
    recorded.httpMethod = QString::fromStdString(request.method);
    recorded.target = QString::fromStdString(request.path);
    // For example, "/api/session/get" is recorded with the path "session/get". Other targets keep
    // their full path.
    recorded.path = recorded.target.startsWith(kApiPrefix) ? recorded.target.mid(kApiPrefix.size())
                                                           : recorded.target;
    for (const auto& [name, value] : request.headers) {
        if (!isLibraryHeader(name)) {
            recorded.headers.append(
                {QByteArray::fromStdString(name), QByteArray::fromStdString(value)});
        }
    }
    recorded.rawBody = QByteArray::fromStdString(request.body);
    recorded.clientPort = request.remote_port;
    recorded.arrival = std::chrono::steady_clock::now();
    if (auto body = parseObject(recorded.rawBody)) {
        recorded.body = *body;
        recorded.bodyIsObject = true;
    }
    if (recorded.target.startsWith(kApiPrefix)) {
        recorded.problems = envelopeProblems(recorded);
    }
    std::lock_guard lock(mutex_);
    // Sequence numbers are unique and increasing, and later updates (status, account, acted) find
    // the record by them.
    recorded.sequence = nextSequence_++;
    recorded.releasesAtArrival = releases_;
    requests_.push_back(recorded);
    return recorded;
}

// A status of -1 marks a request whose connection was closed or cut before a full answer.
void ServiceEmulator::setStatus(int sequence, int status) {
    std::lock_guard lock(mutex_);
    for (RecordedRequest& request : requests_) {
        if (request.sequence == sequence) {
            request.status = status;
        }
    }
}

// --- answering ---

void ServiceEmulator::hold(std::chrono::milliseconds duration, const RecordedRequest& request) {
    // Waits up to the duration, capped at kMaxHold, unless stop() or a release since the request's
    // arrival ends it sooner.
    std::unique_lock lock(mutex_);
    // A test releases what it has seen arrive, which may be before this thread gets here.
    const std::uint64_t releases = request.releasesAtArrival;
    ++held_;
    changed_.wait_for(lock, std::min(duration, kMaxHold),
                      [&] { return stopping_ || releases != releases_; });
    --held_;
}

std::optional<Fault> ServiceEmulator::playFault(const httplib::Request& received,
                                                const RecordedRequest& request,
                                                httplib::Response& response) {
    // The fault's delay is served before anything is written, so the client waits before seeing a
    // status or a closed connection.
    std::optional<Fault> fault = takeFault(request.path);
    if (fault && fault->delay.count() > 0) {
        hold(fault->delay, request);
    }
    if (fault && fault->kind == Fault::Kind::Status) {
        write(request, fault->statusReply(), false, response);
    }
    if (fault && fault->kind == Fault::Kind::CloseBeforeAnswer) {
        // Recorded first: the client may see the close before this thread runs on.
        setStatus(request.sequence, -1);
        closeServerConnection(received.local_port, received.remote_port);
    }
    return fault;
}

void ServiceEmulator::handle(const httplib::Request& request, httplib::Response& response) {
    // Requests taken by the file or web sign-in handlers are not recorded or routed here.
    if (handleFileRequest(request, response) || handleWebSignInPage(request, response)) {
        return;
    }
    const RecordedRequest recorded = record(request);
    const std::optional<Fault> fault = playFault(request, recorded, response);
    // When the fault itself ended the call (for example by writing a status or closing), no
    // handler runs.
    if (fault && fault->endsCall()) {
        return;
    }
    Call call{recorded, {}, std::nullopt, *this};
    // The handler runs and changes emulator state before any answer delay or close after acting.
    // The client can therefore lose an answer to a call that took effect.
    Reply reply = answer(call, recorded);
    {
        std::lock_guard lock(mutex_);
        acted_.insert(recorded.sequence);
    }
    if (fault && fault->answerDelay.count() > 0) {
        hold(fault->answerDelay, recorded);
    }
    if (fault && fault->kind == Fault::Kind::CloseAfterActing) {
        setStatus(recorded.sequence, -1);
        closeServerConnection(request.local_port, request.remote_port);
        return;
    }
    // These faults spoil the reply the handler produced while keeping its status code.
    if (fault) {
        switch (fault->kind) {
            case Fault::Kind::WrongContentType:
                reply = Reply::raw(reply.status, kHtmlErrorPage, "text/html; charset=utf-8");
                break;
            case Fault::Kind::MalformedJson: {
                // Cuts the serialized body in half. For example, a 40-byte JSON reply is sent as
                // its first 20 bytes, which cannot parse.
                const QByteArray json = reply.body.value_or(toJson(reply.json));
                reply.body = json.left(json.size() / 2);
                break;
            }
            case Fault::Kind::StreamNotArray:
                reply.json[QStringLiteral("stream")] =
                    QJsonObject{{QStringLiteral("mk_rec_type"), QStringLiteral("contact")}};
                break;
            case Fault::Kind::ZeroEventHorizon:
                reply.json[QStringLiteral("event_horizon")] = 0;
                break;
            case Fault::Kind::None:
            case Fault::Kind::Status:
            case Fault::Kind::DropConnection:
            case Fault::Kind::CloseBeforeAnswer:
            case Fault::Kind::CloseAfterActing:
                break;
        }
    }
    write(recorded, std::move(reply), fault && fault->kind == Fault::Kind::DropConnection,
          response);
}

// Decides the reply in a fixed order: non-API targets get 404, then the strict envelope check
// gives 400, then session routes check credentials and give 401, then a scripted reply, then 404
// for an unknown method, and finally the route's handler.
Reply ServiceEmulator::answer(Call& call, const RecordedRequest& request) {
    if (!request.target.startsWith(kApiPrefix)) {
        return Reply::error(404, QStringLiteral("not_found"));
    }
    std::optional<RouteEntry> entry;
    bool strict = true;
    {
        std::lock_guard lock(mutex_);
        strict = strictEnvelope_;
        if (auto it = routes_.find(request.path); it != routes_.end()) {
            entry = it->second;
        } else {
            // The longest matching prefix wins.
            qsizetype longest = -1;
            // For the path "contact/tag/x" with prefixes "contact/" and "contact/tag/", the second
            // wins and the handler sees the tail "x".
            for (const auto& [prefix, candidate] : prefixRoutes_) {
                if (request.path.startsWith(prefix) && prefix.size() > longest) {
                    longest = prefix.size();
                    entry = candidate;
                    call.pathTail = request.path.mid(prefix.size());
                }
            }
        }
    }
    if (strict && !request.problems.isEmpty()) {
        return Reply::error(400, QStringLiteral("bad_request"), request.problems.join(u"; "));
    }
    // Credentials come from the body's ticket and the token_id cookie. On success, the account id
    // is stored on the recorded request for tests to check.
    if (entry && entry->access == Access::Session) {
        call.account = accountForCredentials(
            request.body.value(QStringLiteral("ticket")).toString(), request.cookie(u"token_id"));
        if (!call.account) {
            return Reply::error(401, QStringLiteral("not_authenticated"),
                                QStringLiteral("The ticket or the token is not valid."));
        }
        std::lock_guard lock(mutex_);
        for (RecordedRequest& stored : requests_) {
            if (stored.sequence == request.sequence) {
                stored.accountId = call.account->accountId;
            }
        }
    }
    // A scripted reply takes the place of the handler even for a path with no route. It is used up
    // only after authentication passes, so a rejected call leaves it in place.
    if (std::optional<Reply> scripted = takeScript(request.path)) {
        return *scripted;
    }
    if (!entry) {
        return Reply::error(404, QStringLiteral("unknown_method"), request.path);
    }
    return entry->handler(call);
}

void ServiceEmulator::write(const RecordedRequest& request, Reply reply, bool dropConnection,
                            httplib::Response& response) {
    // A raw body from the reply wins over its JSON.
    QByteArray body = reply.body.value_or(toJson(reply.json));
    Compression compression = Compression::WhenAccepted;
    {
        std::lock_guard lock(mutex_);
        compression = compression_;
    }
    const bool accepted = request.header("Accept-Encoding").toLower().contains("gzip");
    // A reply that sets gzip itself overrides the emulator's compression mode. Otherwise Always
    // compresses and WhenAccepted compresses only if the request accepts gzip.
    const bool compress =
        reply.gzip.value_or(compression == Compression::Always ||
                            (compression == Compression::WhenAccepted && accepted));
    // An empty body is never compressed, so it gets no Content-Encoding header.
    if (compress && !body.isEmpty()) {
        body = platform::deflate(body, platform::CompressionFormat::Gzip,
                                 platform::kBestCompressionLevel);
        response.set_header("Content-Encoding", "gzip");
    }
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) {
        response.set_header(name.toStdString(), value.toStdString());
    }
    const std::string contentType = reply.contentType.toStdString();
    // The shared pointer keeps the bytes alive for the provider callbacks, which run after write()
    // returns.
    auto payload = std::make_shared<std::string>(body.toStdString());
    if (dropConnection) {
        // For a 10-byte payload the cut is 5: five bytes are sent, then the provider returns false
        // while the promised length is still 10.
        const std::size_t cut = payload->size() / 2;
        // The headers promise the whole body; the connection closes after half of it.
        response.set_content_provider(
            payload->size(), contentType,
            [payload, cut](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                if (offset < cut) {
                    return sink.write(payload->data() + offset, cut - offset);
                }
                return false;
            });
        setStatus(request.sequence, -1);
        return;
    }
    // An empty body is set directly, with no provider.
    if (payload->empty()) {
        response.set_content("", contentType);
    } else {
        // A content provider keeps the server library from compressing on its own.
        response.set_content_provider(
            payload->size(), contentType,
            [payload](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                return sink.write(payload->data() + offset, length);
            });
    }
    // The recorded status is the reply's own. A fault may have changed the body, but it did not
    // change this status.
    setStatus(request.sequence, reply.status);
}

}  // namespace zvemu
