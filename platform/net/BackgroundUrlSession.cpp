/*
 * Keeps upload and download tasks across process runs. Each session owns a folder named from its
 * identifier, holding a JSON task table plus "<id>.part" and "<id>.download" files. create()
 * detaches any earlier live session on the same folder, registers the new one and rebuilds its
 * tasks from the table; tasks that were running are restarted on a later main-loop turn. Adding or
 * completing a task writes the table back, while a detached session neither writes nor accepts
 * tasks. A completion is announced to the delegate and, in the background, is bracketed by an
 * application background task that ends once nothing is running or canceling.
 */
#include "platform/net/BackgroundUrlSession.h"

#include "platform/foundation/FileRemoval.h"
#include "platform/foundation/OwnerOnly.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/SystemLog.h"
#include "platform/net/BackgroundTaskTable.h"
#include "platform/net/UrlSessionCore.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtNetwork/QNetworkAccessManager>

namespace platform {

namespace {

const QString kSessionsFolder = QStringLiteral("BackgroundSessions");
const QString kTableFileName = QStringLiteral("tasks.json");
// Transfer files are named "<identifier><suffix>" in the session folder; restore() reads the
// identifier back from the part before the first dot.
const QString kPartialSuffix = QStringLiteral(".part");
const QString kDeliveredSuffix = QStringLiteral(".download");
const QString kBackgroundEventsTaskName = QStringLiteral("BackgroundUrlSessionEvents");

// Sessions by folder: two live sessions must never write one table. Never destroyed: a session
// held by a static of its own (the API client's) ends at exit, after this map would have.
std::map<QString, std::weak_ptr<BackgroundUrlSession>>& liveSessions() {
    // Weak pointers, so the map never keeps a session alive; a session erases its own entry when
    // it is destroyed undetached.
    static auto* sessions = new std::map<QString, std::weak_ptr<BackgroundUrlSession>>;
    return *sessions;
}

// One folder per identifier, whatever characters the identifier holds.
QString folderName(const QString& identifier) {
    // Percent-encoding escapes "/" and every other reserved character, so no identifier can reach
    // outside its folder, but unreserved "." survives, leaving "", "." and ".." possible.
    QString name = QString::fromLatin1(QUrl::toPercentEncoding(identifier));
    if (name.isEmpty() || name == u"." || name == u"..") {
        // Escaping "." as well turns "." into "%2E" and ".." into "%2E%2E"; an empty identifier
        // stays empty and becomes "%00" below.
        name = QString::fromLatin1(QUrl::toPercentEncoding(identifier, {}, "."));
    }
    return name.isEmpty() ? QStringLiteral("%00") : name;
}

QString sessionDirectoryPath(const BackgroundUrlSessionConfiguration& configuration) {
    QString base;
    // Any non-null group identifier, even an empty one, asks for the group container; when the
    // platform has none, the session falls back to the app's caches with a log line.
    if (!configuration.sharedContainerIdentifier.isNull()) {
        base = Paths::applicationGroupContainer(configuration.sharedContainerIdentifier);
        if (base.isEmpty()) {
            systemLogFormat(u"BackgroundUrlSession: no container for group %@, using the caches",
                            configuration.sharedContainerIdentifier);
        } else {
            base += QStringLiteral("/Library/Caches");
        }
    }
    if (base.isEmpty()) {
        base = Paths::cachesDirectory();
    }
    // absolutePath() normalizes the path, so one folder always gives one key in liveSessions().
    return QDir(base + u'/' + kSessionsFolder + u'/' + folderName(configuration.identifier))
        .absolutePath();
}

// Unlike sessionDirectoryPath(), this creates the folder; uploadFiles() uses the other so that
// asking never creates anything.
QString sessionDirectory(const BackgroundUrlSessionConfiguration& configuration) {
    const QString directory = sessionDirectoryPath(configuration);
    // The task table names the user's files and where they come from.
    makeOwnerOnlyFolder(directory);
    return directory;
}

}  // namespace

// --- delegate defaults ---

void BackgroundUrlSessionDelegate::didSendBodyData(BackgroundUrlSession&, const TaskPtr&, qint64,
                                                   qint64, qint64) {}
// Empty bodies: a delegate that leaves a callback alone gets no effect from it.
void BackgroundUrlSessionDelegate::didReceiveData(BackgroundUrlSession&, const TaskPtr&,
                                                  const QByteArray&) {}
void BackgroundUrlSessionDelegate::didWriteData(BackgroundUrlSession&, const TaskPtr&, qint64,
                                                qint64, qint64) {}
void BackgroundUrlSessionDelegate::didFinishDownloading(BackgroundUrlSession&, const TaskPtr&,
                                                        const QString&) {}
void BackgroundUrlSessionDelegate::didComplete(BackgroundUrlSession&, const TaskPtr&,
                                               const std::optional<UrlError>&) {}
void BackgroundUrlSessionDelegate::didFinishEventsForBackgroundUrlSession(BackgroundUrlSession&) {}

// --- session ---

std::shared_ptr<BackgroundUrlSession> BackgroundUrlSession::create(
    BackgroundUrlSessionConfiguration configuration,
    std::weak_ptr<BackgroundUrlSessionDelegate> delegate) {
    QString directory = sessionDirectory(configuration);
    auto& live = liveSessions();
    // operator[] inserts an empty weak pointer when the folder is new, whose lock() is null. A
    // live earlier session is detached, dropping its tasks and its right to write the table, so
    // one session at a time owns the folder.
    if (auto earlier = live[directory].lock()) {
        systemLogFormat(u"BackgroundUrlSession %@: a new session takes over its tasks",
                        configuration.identifier);
        earlier->detach();
    }
    // Held by a shared_ptr before restore(), because restored tasks take weak_from_this(), which
    // is empty until then.
    std::shared_ptr<BackgroundUrlSession> session(
        new BackgroundUrlSession(std::move(configuration), std::move(delegate), directory));
    live[directory] = session;
    session->restore();
    return session;
}

BackgroundUrlSession::BackgroundUrlSession(BackgroundUrlSessionConfiguration configuration,
                                           std::weak_ptr<BackgroundUrlSessionDelegate> delegate,
                                           QString directory)
    : configuration_(std::move(configuration)),
      delegate_(std::move(delegate)),
      directory_(std::move(directory)),
      manager_(std::make_unique<QNetworkAccessManager>()) {
    // Redirects are not followed by the network manager, and a transfer timeout of 0 turns off its
    // inactivity timeout, so a slow transfer is not cut.
    manager_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    manager_->setTransferTimeout(0);
}

BackgroundUrlSession::~BackgroundUrlSession() {
    // A detached session's folder key already belongs to its successor; erasing it then would
    // unregister the new session.
    if (!detached_) {
        detach();
        liveSessions().erase(directory_);
    }
    if (detail::DeliveryScope::active()) {
        // Deleting the manager now would delete a reply that is still emitting.
        manager_.release()->deleteLater();
    }
}

void BackgroundUrlSession::detach() {
    detached_ = true;
    // Moved out first so tasks_ is empty while each task detaches; clear() makes the moved-from
    // map surely empty.
    auto tasks = std::move(tasks_);
    tasks_.clear();
    for (auto& [identifier, task] : tasks) {
        task->detach();
    }
}

QString BackgroundUrlSession::description() const {
    return format(u"<BackgroundUrlSession %@>", configuration_.identifier);
}

// For example, identifier 7 gives "<folder>/7.part".
QString BackgroundUrlSession::partialFilePath(std::uint64_t identifier) const {
    return directory_ + u'/' + QString::number(identifier) + kPartialSuffix;
}

QString BackgroundUrlSession::deliveredFilePath(std::uint64_t identifier) const {
    return directory_ + u'/' + QString::number(identifier) + kDeliveredSuffix;
}

void BackgroundUrlSession::restore() {
    const QString tablePath = directory_ + u'/' + kTableFileName;
    QString error;
    const detail::BackgroundTaskTable table = detail::BackgroundTaskTable::read(tablePath, &error);
    if (!error.isEmpty()) {
        systemLogFormat(u"BackgroundUrlSession %@: cannot read its tasks: %@",
                        configuration_.identifier, error);
    }
    // Taken from the table so identifiers keep rising across runs and a new task's files never
    // take a leftover's name.
    nextIdentifier_ = table.nextIdentifier;
    std::vector<std::shared_ptr<BackgroundUrlSessionTask>> running;
    for (const detail::BackgroundTaskRecord& record : table.records) {
        std::shared_ptr<BackgroundUrlSessionTask> task(new BackgroundUrlSessionTask(
            record.identifier, record.kind, record.request, record.uploadFile, weak_from_this()));
        task->startDate_ = record.startDate;
        task->validator_ = record.validator;
        // Only tasks saved as running are restarted; others keep the state a new task starts in.
        if (record.running) {
            task->state_ = BackgroundUrlSessionTask::State::Running;
            running.push_back(task);
        }
        tasks_[record.identifier] = task;
    }

    // Whatever no listed download will continue is left from an ended process.
    const QFileInfoList files = QDir(directory_).entryInfoList(QDir::Files);
    for (const QFileInfo& file : files) {
        const QString name = file.fileName();
        const bool transferFile = name.endsWith(kPartialSuffix) || name.endsWith(kDeliveredSuffix);
        if (!transferFile) {
            continue;
        }
        // "12.part" looks up task 12; a name with no leading number parses as 0. A ".download"
        // file is always removed, and a ".part" only stays while a listed download task owns it.
        const auto it = tasks_.find(name.section(u'.', 0, 0).toULongLong());
        const bool kept = name.endsWith(kPartialSuffix) && it != tasks_.end() &&
                          it->second->kind() == BackgroundUrlSessionTask::Kind::Download;
        if (!kept) {
            removeFileSoon(file.absoluteFilePath());
        }
    }

    // Carried on from the run loop, once the caller has the session and its tasks in hand.
    for (const auto& task : running) {
        std::weak_ptr<BackgroundUrlSessionTask> weak = task;
        // Weak, so a task the caller drops before the posted call runs is not started.
        Scheduler::main().post([weak] {
            if (auto restored = weak.lock()) {
                restored->start();
            }
        });
    }
}

// The whole table is rewritten each time; canceling and completed tasks are left out, so a later
// run never revives them.
void BackgroundUrlSession::persist() {
    if (detached_) {
        return;
    }
    detail::BackgroundTaskTable table;
    table.nextIdentifier = nextIdentifier_;
    for (const auto& [identifier, task] : tasks_) {
        const auto state = task->state();
        if (state == BackgroundUrlSessionTask::State::Canceling ||
            state == BackgroundUrlSessionTask::State::Completed) {
            continue;
        }
        detail::BackgroundTaskRecord record;
        record.identifier = identifier;
        record.kind = task->kind();
        record.request = task->originalRequest();
        record.uploadFile = task->uploadFilePath();
        record.running = state == BackgroundUrlSessionTask::State::Running;
        record.startDate = task->startDate_;
        record.validator = task->validator_;
        table.records.push_back(std::move(record));
    }
    QString error;
    if (!table.write(directory_ + u'/' + kTableFileName, &error)) {
        systemLogFormat(u"BackgroundUrlSession %@: cannot save its tasks: %@",
                        configuration_.identifier, error);
    }
}

std::shared_ptr<BackgroundUrlSessionTask> BackgroundUrlSession::addTask(
    BackgroundUrlSessionTask::Kind kind, UrlRequest request, QString uploadFile) {
    if (detached_) {
        return nullptr;
    }
    // The stored request carries no body, so the table never holds one.
    request.body.clear();
    const std::uint64_t identifier = nextIdentifier_++;
    std::shared_ptr<BackgroundUrlSessionTask> task(new BackgroundUrlSessionTask(
        identifier, kind, std::move(request), std::move(uploadFile), weak_from_this()));
    tasks_[identifier] = task;
    persist();
    return task;
}

std::shared_ptr<BackgroundUrlSessionTask> BackgroundUrlSession::uploadTask(
    UrlRequest request, const QString& filePath) {
    // Absolute, since the table is read in later runs whose working directory may differ.
    return addTask(BackgroundUrlSessionTask::Kind::Upload, std::move(request),
                   QFileInfo(filePath).absoluteFilePath());
}

std::shared_ptr<BackgroundUrlSessionTask> BackgroundUrlSession::downloadTask(UrlRequest request) {
    return addTask(BackgroundUrlSessionTask::Kind::Download, std::move(request), {});
}

std::vector<std::shared_ptr<BackgroundUrlSessionTask>> BackgroundUrlSession::getAllTasks() const {
    std::vector<std::shared_ptr<BackgroundUrlSessionTask>> result;
    result.reserve(tasks_.size());
    for (const auto& [identifier, task] : tasks_) {
        result.push_back(task);
    }
    return result;
}

// Usable without a session: a live, undetached one answers from its tasks in memory, otherwise the
// table on disk is read. nullopt, unlike an empty list, means the table could not be read.
std::optional<QStringList> BackgroundUrlSession::uploadFiles(
    const BackgroundUrlSessionConfiguration& configuration) {
    const QString directory = sessionDirectoryPath(configuration);
    QStringList files;
    const auto live = liveSessions().find(directory);
    if (const auto session = live != liveSessions().end() ? live->second.lock() : nullptr;
        session && !session->detached_) {
        for (const auto& [identifier, task] : session->tasks_) {
            if (task->kind() == BackgroundUrlSessionTask::Kind::Upload) {
                files.append(task->uploadFilePath());
            }
        }
        return files;
    }
    QString error;
    const detail::BackgroundTaskTable table =
        detail::BackgroundTaskTable::read(directory + u'/' + kTableFileName, &error);
    if (!error.isEmpty()) {
        systemLogFormat(u"BackgroundUrlSession %@: cannot read its tasks: %@",
                        configuration.identifier, error);
        return std::nullopt;
    }
    for (const detail::BackgroundTaskRecord& record : table.records) {
        if (record.kind == BackgroundUrlSessionTask::Kind::Upload) {
            files.append(record.uploadFile);
        }
    }
    return files;
}

void BackgroundUrlSession::tellDelegate(
    const std::function<void(BackgroundUrlSessionDelegate&)>& call) {
    // Held for the call, so that a delegate that drops the session finishes its callback.
    auto self = shared_from_this();
    if (auto delegate = delegate_.lock()) {
        // Marks that a callback is in progress; the destructor checks it to defer deleting the
        // network manager.
        detail::DeliveryScope delivering;
        call(*delegate);
    }
}

void BackgroundUrlSession::taskCompleted(const std::shared_ptr<BackgroundUrlSessionTask>& task,
                                         const QString& location) {
    // Keeps the session alive across both callbacks and the idle check that follows, even if the
    // delegate drops it.
    auto self = shared_from_this();
    // Removed and saved before the delegate hears, so a later run does not start the task again.
    tasks_.erase(task->taskIdentifier());
    persist();
    // Begun before the callbacks so the background events run under the application's background
    // task.
    beginBackgroundEvents();
    if (!location.isEmpty()) {
        tellDelegate([&](BackgroundUrlSessionDelegate& delegate) {
            delegate.didFinishDownloading(*this, task, location);
        });
        // Whatever the delegate left there is not kept.
        removeFileSoon(location);
    }
    tellDelegate([&](BackgroundUrlSessionDelegate& delegate) {
        delegate.didComplete(*this, task, task->error());
    });
    finishBackgroundEventsWhenIdle();
}

void BackgroundUrlSession::beginBackgroundEvents() {
    Application& application = Application::shared();
    // One burst at a time, only while the application is in the background and the session still
    // owns its folder.
    if (deliveringBackgroundEvents_ || detached_ ||
        application.state() != ApplicationState::Background) {
        return;
    }
    deliveringBackgroundEvents_ = true;
    // The application keeps running until it says the events are handled, or its time is up.
    auto backgroundTask = std::make_shared<BackgroundTaskIdentifier>(kBackgroundTaskInvalid);
    const auto release = [backgroundTask] {
        Application::shared().endBackgroundTask(
            std::exchange(*backgroundTask, kBackgroundTaskInvalid));
    };
    *backgroundTask = application.beginBackgroundTask(kBackgroundEventsTaskName, release);
    application.handleEventsForBackgroundURLSession(configuration_.identifier, release);
}

void BackgroundUrlSession::finishBackgroundEventsWhenIdle() {
    // Only a burst begun by beginBackgroundEvents() is finished here.
    if (!deliveringBackgroundEvents_) {
        return;
    }
    // The burst lasts while any task is running or canceling; the delegate is told only after the
    // last one settles.
    for (const auto& [identifier, task] : tasks_) {
        const auto state = task->state();
        if (state == BackgroundUrlSessionTask::State::Running ||
            state == BackgroundUrlSessionTask::State::Canceling) {
            return;
        }
    }
    // Cleared before the callback, so a completion during it can begin a new burst.
    deliveringBackgroundEvents_ = false;
    tellDelegate([&](BackgroundUrlSessionDelegate& delegate) {
        delegate.didFinishEventsForBackgroundUrlSession(*this);
    });
}

}  // namespace platform
