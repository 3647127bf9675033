/*
 * Opens one account's store and keeps it usable. create checks the model, takes the per-account
 * lock, opens the file as the main context and, only when opening fails with corruption, deletes
 * and recreates it; it then opens the in-memory context. createPersistentStoreCoordinator and
 * deleteDatastore share the stream-position bookkeeping: an empty or newly created store resets
 * the session's event horizon to 0, while an existing store's saved position replaces the
 * session's copy. Every object fetched or inserted passes through adopt so that it carries the
 * session. Failures are logged and posted as the fatal-error notification instead of ending the
 * process.
 */
#include "ZelvoKit/model/ZVDataRepository.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserCredentials.h"
#include "ZelvoKit/ZelvoApi/session/ZVApiSession.h"
#include "ZelvoKit/model/ZVManagedObject.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/OwnerOnly.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/StoreFiles.h"
#include "platform/store/StoreLock.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

namespace {

using platform::StoreError;

// The store metadata key under which setStreamPosition writes the position and takeStreamPosition
// reads it back.
const QString kStreamPositionKey = QStringLiteral("event_horizon");

// The entities whose row counts the tech-info screen shows.
const QStringList& techInfoEntities() {
    static const QStringList names{QStringLiteral("Contact"), QStringLiteral("Conversation"),
                                   QStringLiteral("Member"), QStringLiteral("Message")};
    return names;
}

// The account's folder name. Account ids are uuids; anything that could step out of the caches
// folder is escaped.
QString folderName(const QString& sessionId) {
    // "." and ".." would name the caches folder itself or its parent, and percent-encoding leaves
    // dots alone, so they are escaped by hand: ".." becomes "%2E%2E". Any other id is
    // percent-encoded with only '@' and '+' kept besides the unreserved characters, so a '/'
    // becomes "%2F" and cannot open a subfolder.
    if (sessionId == u"." || sessionId == u"..") {
        return QString(sessionId).replace(u'.', QStringLiteral("%2E"));
    }
    return QString::fromLatin1(QUrl::toPercentEncoding(sessionId, "@+"));
}

// One log line, whatever the values hold.
QString compactJson(const QJsonObject& object) {
    // Compact output keeps the whole object on the one log line.
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

std::shared_ptr<StoreError> notOpenError() {
    return StoreError::make(StoreError::Code::Closed, QStringLiteral("the datastore is not open"));
}

}  // namespace

std::shared_ptr<ZVDataRepository> ZVDataRepository::create(
    const std::shared_ptr<ZVApiSession>& session,
    std::shared_ptr<const platform::ManagedObjectModel> model) {
    // A null model becomes an InvalidModel error, so both kinds of bad model take the same refusal
    // path below.
    std::shared_ptr<StoreError> modelError =
        model ? model->validate()
              : StoreError::make(StoreError::Code::InvalidModel, QStringLiteral("no data model"));
    if (modelError) {
        // A fault of the program, not of the file: the account's data is left alone.
        ZVLogError(u"Error opening datastore: %@", modelError);
        // Posted with a null object because no repository exists yet; later fatal errors go
        // through postFatalError with the repository as the object.
        platform::NotificationCenter::defaultCenter().postNotificationName(
            QString(kFatalErrorNotification), nullptr, errorFromStoreError(*modelError));
        return nullptr;
    }

    // The constructor is private, so std::make_shared cannot reach it.
    std::shared_ptr<ZVDataRepository> repository(new ZVDataRepository(session, std::move(model)));
    // Held for the repository's whole life, across a rebuild, so that a second process of the
    // application never opens (or deletes) this account's store while this one uses it.
    auto lock = platform::StoreLock::acquire(repository->storePath());
    if (!lock) {
        ZVLogError(u"Error opening datastore: %@", lock.error());
        repository->postFatalError(*lock.error());
        return nullptr;
    }
    // Moving the lock into the member ties its release to the repository's destruction; every
    // early return below drops both together.
    repository->lock_ = std::move(*lock);

    // Only a corrupt store is deleted; deleteDatastore reopens it and leaves context_ either set
    // or null.
    if (const auto error = repository->createPersistentStoreCoordinator()) {
        if (!error->isCorruption()) {
            // A full disk, no descriptors left, a lock, permissions: the file may hold unsent
            // messages and drafts, and the next start may well open it. Keep it.
            ZVLogError(u"Error opening datastore: %@", error);
            repository->postFatalError(*error);
            return nullptr;
        }
        ZVLogError(u"Error initializing datastore: %@, deleting local db", error);
        repository->deleteDatastore();
    }
    // A null context here means the reopening inside deleteDatastore failed as well; that call has
    // already logged and posted its error.
    if (!repository->context_) {
        ZVLogError(u"Failed to open datastore, the session cannot start");
        return nullptr;
    }

    // When this fails, returning null drops the repository, closing the main context and releasing
    // the lock.
    auto memory = platform::ManagedObjectContext::openInMemory(repository->model_);
    if (!memory) {
        ZVLogError(u"Error opening datastore: %@", memory.error());
        repository->postFatalError(*memory.error());
        return nullptr;
    }
    repository->memoryContext_ = std::move(*memory);
    return repository;
}

// A null session gives a null id, so the path falls back to <caches>/Zelvo.sqlite.
ZVDataRepository::ZVDataRepository(const std::shared_ptr<ZVApiSession>& session,
                                   std::shared_ptr<const platform::ManagedObjectModel> model)
    : model_(std::move(model)),
      session_(session),
      storeURL_(repositoryURLWithSessionId(session ? session->credentials()->uuid() : QString())) {}

ZVDataRepository::~ZVDataRepository() = default;

QUrl ZVDataRepository::repositoryURLWithSessionId(const QString& sessionId) {
    QString folder = platform::Paths::cachesDirectory();
    if (!sessionId.isNull()) {
        folder += u'/' + folderName(sessionId);
    }
    return QUrl::fromLocalFile(folder + u'/' + kStoreFileName);
}

std::shared_ptr<StoreError> ZVDataRepository::createPersistentStoreCoordinator() {
    const QString path = storePath();
    const QFileInfo file(path);
    // A store that holds nothing (missing, or truncated to 0 bytes) means the account's history
    // must be fetched again from the beginning of the stream.
    if (!file.exists() || (file.isFile() && file.size() == 0)) {
        startFromTheBeginning();
    }
    // The folder is made before the open so that a first start of an account has somewhere to
    // create the file.
    platform::makeOwnerOnlyFolder(file.absolutePath());
    auto opened = platform::ManagedObjectContext::open(path, model_);
    if (!opened) {
        return opened.error();
    }
    context_ = std::move(*opened);
    if (context_->wasCreated()) {
        // Also a file that had bytes but no store in it.
        startFromTheBeginning();
    } else {
        // An existing store: the position saved in it may overrule the session's copy.
        takeStreamPosition();
    }
    return nullptr;
}

// With no open store the position is dropped; with one it only joins the context's pending
// changes.
void ZVDataRepository::setStreamPosition(std::int64_t position) {
    if (context_) {
        context_->setMetadataValue(kStreamPositionKey, position);
    }
}

// Nothing changes when there is no session, no value kept, or the same position on both sides.
// Example: settings at 500 and store at 480 logs both and sets the session to 480.
void ZVDataRepository::takeStreamPosition() {
    const auto session = session_.lock();
    const auto kept = context_->metadataValue(kStreamPositionKey);
    // A store saved before it kept the position: the settings' copy is all there is.
    if (!session || !kept || !*kept || **kept == session->eventHorizon()) {
        return;
    }
    ZVLogError(u"Event horizon %ld of the settings not in the store; its %ld is taken",
               session->eventHorizon(), **kept);
    session->setEventHorizon(**kept);
}

platform::StoreResult<ZVDataRepository::Objects> ZVDataRepository::fetchObjects(
    const QString& entityName, const QString& predicateFormat, const QVariantMap& arguments) {
    // Without a context the fetch fails with the Closed error rather than touching a null pointer,
    // and is logged like any other failed fetch.
    auto result = context_ ? context_->fetch({entityName, predicateFormat, arguments})
                           : platform::StoreResult<Objects>(notOpenError());
    if (!result) {
        ZVLogError(u"Fetch %@ (%@, %@): %@", entityName, predicateFormat,
                   compactJson(QJsonObject::fromVariantMap(arguments)), result.error());
        return result.error();
    }
    adopt(*result);
    return result;
}

// Used when any fetched object fails the cast; the whole fetch then fails, not only that object.
std::shared_ptr<StoreError> ZVDataRepository::wrongClassError(const QString& entityName) {
    auto error = StoreError::make(
        StoreError::Code::InvalidFetch,
        QStringLiteral("objects of %1 are not of the class asked for").arg(entityName));
    ZVLogError(u"Fetch %@: %@", entityName, error);
    return error;
}

std::shared_ptr<platform::ManagedObject> ZVDataRepository::createObjectOfClass(
    const QString& entityName) {
    if (!context_) {
        return nullptr;
    }
    auto object = context_->insert(entityName);
    adopt(object);
    return object;
}

std::shared_ptr<platform::ManagedObject> ZVDataRepository::createMemoryObjectOfClass(
    const QString& entityName) {
    if (!memoryContext_) {
        return nullptr;
    }
    auto object = memoryContext_->insert(entityName);
    adopt(object);
    return object;
}

void ZVDataRepository::deleteObject(const std::shared_ptr<platform::ManagedObject>& object) {
    // Checking the object's context keeps an object of the memory context, or of a context since
    // closed, from being deleted through the main one.
    if (context_ && object && object->context() == context_.get()) {
        context_->deleteObject(object);
    }
}

void ZVDataRepository::deleteMemoryObject(const std::shared_ptr<platform::ManagedObject>& object) {
    if (memoryContext_ && object && object->context() == memoryContext_.get()) {
        memoryContext_->deleteObject(object);
    }
}

// A context with no changes skips the store but still writes the defaults (for WithTheStore) and
// flushes the error log; on failure the error is returned after those steps.
std::shared_ptr<StoreError> ZVDataRepository::saveContext(SettingsWrite settings) {
    std::shared_ptr<StoreError> error;
    if (context_ && context_->hasChanges()) {
        error = context_->save();
        if (error) {
            ZVLogError(u"Error saving managed object context %@, %@", error,
                       compactJson(QJsonObject::fromVariantMap(error->userInfo())));
            // The changes that failed are dropped so that the next save can succeed.
            context_->rollback();
            postFatalError(*error);
        }
    }
    if (settings == SettingsWrite::WithTheStore) {
        platform::UserDefaults::standard()->synchronize();
    }
    ZVErrorLog::errorLog().flush();
    return error;
}

// The context is closed before its files are removed, and the horizon is reset and the defaults
// written first, so a stop partway through still leaves the settings asking for the whole stream.
std::shared_ptr<StoreError> ZVDataRepository::deleteDatastore() {
    ZVLogError(u"DeleteDataStore called");
    if (context_) {
        context_->close();
        context_.reset();
    }
    startFromTheBeginning();
    platform::UserDefaults::standard()->synchronize();

    // Files that cannot be removed are only logged; the store is reopened regardless.
    for (const platform::StoreFileFailure& failure : platform::removeStoreFiles(storePath())) {
        ZVLogError(u"Error deleting <%@>: %@", failure.fileName, failure.reason);
    }
    auto error = createPersistentStoreCoordinator();
    if (error) {
        ZVLogError(u"Error opening datastore: %@", error);
        postFatalError(*error);
    }
    return error;
}

// An entity whose count fails shows the error's description in place of the row count.
QString ZVDataRepository::techInfo() const {
    QString info;
    for (const QString& entity : techInfoEntities()) {
        auto rows = context_ ? context_->count({entity})
                             : platform::StoreResult<std::int64_t>(notOpenError());
        if (rows) {
            info += platform::format(u"%@ : %ld rows\n", entity, *rows);
        } else {
            info += platform::format(u"%@ : %@\n", entity,
                                     errorFromStoreError(*rows.error())->localizedDescription());
        }
    }
    return info;
}

// The store's userInfo is kept, with its message added as the localized description; the store's
// code becomes the ZVError code.
ZVErrorPtr ZVDataRepository::errorFromStoreError(const StoreError& error) {
    QJsonObject userInfo = QJsonObject::fromVariantMap(error.userInfo());
    userInfo.insert(ZVError::LocalizedDescriptionKey, error.message());
    return ZVError::errorWithDomain(QString(kStoreErrorDomain), static_cast<int>(error.code()),
                                    userInfo);
}

// The session is locked once for the whole batch; objects that are not ZVManagedObjects are left
// as they are.
void ZVDataRepository::adopt(const Objects& objects) const {
    const auto session = session_.lock();
    for (const auto& object : objects) {
        if (auto* managed = dynamic_cast<ZVManagedObject*>(object.get())) {
            managed->setSession(session);
        }
    }
}

void ZVDataRepository::adopt(const std::shared_ptr<platform::ManagedObject>& object) const {
    if (auto* managed = dynamic_cast<ZVManagedObject*>(object.get())) {
        managed->setSession(session_.lock());
    }
}

// A horizon already at 0 is left untouched, so no settings write happens.
void ZVDataRepository::startFromTheBeginning() {
    if (const auto session = session_.lock(); session && session->eventHorizon() != 0) {
        // The poll after this one asks for the whole stream.
        session->setEventHorizon(0);
    }
}

// Unlike the post in create, the repository is the notification's object.
void ZVDataRepository::postFatalError(const StoreError& error) {
    platform::NotificationCenter::defaultCenter().postNotificationName(
        QString(kFatalErrorNotification), this, errorFromStoreError(error));
}
