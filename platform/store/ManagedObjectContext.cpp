/*
 * Opens a store context on a file or in memory and keeps the per-entity bookkeeping that unsaved
 * objects, fetches and caches rely on. openAt checks the model, prepares the file owner-only,
 * opens the SQLite connection and brings the schema up, then hands all of it to the private
 * constructor, which gives each per-entity vector one slot per entity. Objects enter pending_
 * through insert() or registerChange(), both by way of addPending, so the pending index always
 * sees them; rollback() and close() empty it through clearPending. beginReading and endReading
 * bracket a held read, within which the file key ceilings may be trusted; close() ends that read
 * before it detaches objects and drops the connection.
 */
#include "platform/store/ManagedObjectContext.h"

#include "platform/foundation/OwnerOnly.h"
#include "platform/foundation/SystemLog.h"
#include "platform/store/query/CompiledPredicate.h"
#include "platform/store/query/FetchShape.h"
#include "platform/store/query/FileKeyCeilings.h"
#include "platform/store/query/PendingObjectIndex.h"
#include "platform/store/sqlite/SqliteConnection.h"
#include "platform/store/sqlite/StoreSchema.h"
#include "platform/store/sqlite/StoreSql.h"

#include <QtCore/QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

namespace {

// The path handed to SQLite for a store in memory; openAt skips prepareFile for it, and the
// context keeps an empty path instead.
const QString kMemoryPath = QStringLiteral(":memory:");
// The side files that SQLite keeps beside a store; it gives new ones the store file's mode.
const char* const kSideFileSuffixes[] = {"-wal", "-shm", "-journal"};

// Appends the strerror text of `error` to `doing`; callers pass errno captured before any other
// call can change it.
std::shared_ptr<StoreError> systemError(StoreError::Code code, const QString& doing, int error) {
    return StoreError::make(
        code, QStringLiteral("%1: %2").arg(doing, QString::fromLocal8Bit(std::strerror(error))));
}

// Before SQLite sees the file: refuse one found damaged before, and create it (or bring it) to
// owner-only, so that the side files SQLite makes beside it are owner-only too.
std::shared_ptr<StoreError> prepareFile(const QString& path) {
    if (path.isEmpty()) {
        return StoreError::make(StoreError::Code::CannotOpen, QStringLiteral("no store path"));
    }
    // A marker beside the store records damage found while it was in use; while the marker exists
    // the open fails as Corrupt without touching the file.
    const QString marker = detail::SqliteConnection::damageMarkerPath(path);
    if (QFileInfo::exists(marker)) {
        return StoreError::make(StoreError::Code::Corrupt,
                                QStringLiteral("%1 was found damaged while in use").arg(path));
    }
    // Opening the file once here gives it owner-only rights before SQLite makes side files from
    // its mode; the descriptor is closed at once. ENOSPC is reported as DiskFull, any other
    // failure as CannotOpen.
    const int fd = openOwnerOnly(path, O_RDWR);
    if (fd < 0) {
        const int error = errno;
        return systemError(
            error == ENOSPC ? StoreError::Code::DiskFull : StoreError::Code::CannotOpen,
            QStringLiteral("cannot open %1").arg(path), error);
    }
    ::close(fd);
    for (const char* suffix : kSideFileSuffixes) {
        // Side files that already exist keep their own mode, so each of -wal, -shm and -journal is
        // restricted too; a false result fails the open with errno's text.
        if (!restrictToOwner(path + QLatin1String(suffix))) {
            return systemError(StoreError::Code::CannotOpen,
                               QStringLiteral("cannot restrict %1%2").arg(path, suffix), errno);
        }
    }
    return nullptr;
}

}  // namespace

// Every per-entity vector is sized to the model's entity count and indexed by
// EntityDescription::index().
ManagedObjectContext::ManagedObjectContext(std::shared_ptr<const ManagedObjectModel> model,
                                           QString path,
                                           std::unique_ptr<detail::SqliteConnection> db,
                                           bool created)
    : model_(std::move(model)),
      path_(std::move(path)),
      db_(std::move(db)),
      created_(created),
      registered_(model_->entities().size()),
      pending_(model_->entities().size()),
      pendingIndexes_(model_->entities().size()),
      revisions_(model_->entities().size()) {
    // Built in entity order, so ceilings_[i] belongs to the same entity as pending_[i] and
    // revisions_[i].
    ceilings_.reserve(model_->entities().size());
    for (const auto& entity : model_->entities()) {
        ceilings_.emplace_back(*entity);
    }
    // Each revision starts from a fresh change stamp, not from a fixed value, which keeps this
    // context's numbers apart from those of another context.
    for (auto& revision : revisions_) {
        revision = nextChangeStamp();
    }
}

ManagedObjectContext::~ManagedObjectContext() {
    // Objects that outlive the context are detached here, so none keeps a pointer to the freed
    // context.
    close();
}

StoreResult<std::unique_ptr<ManagedObjectContext>> ManagedObjectContext::open(
    const QString& path, std::shared_ptr<const ManagedObjectModel> model) {
    return openAt(path, false, std::move(model));
}

StoreResult<std::unique_ptr<ManagedObjectContext>> ManagedObjectContext::openInMemory(
    std::shared_ptr<const ManagedObjectModel> model) {
    return openAt(kMemoryPath, true, std::move(model));
}

// Each step returns before a context exists when it fails: the model is checked first, the file is
// prepared before SQLite sees it, and the schema is brought up on the open connection.
StoreResult<std::unique_ptr<ManagedObjectContext>> ManagedObjectContext::openAt(
    const QString& path, bool inMemory, std::shared_ptr<const ManagedObjectModel> model) {
    if (!model) {
        return StoreError::make(StoreError::Code::InvalidModel, QStringLiteral("no model"));
    }
    if (auto error = model->validate()) {
        return error;
    }
    if (!inMemory) {
        if (auto error = prepareFile(path)) {
            return error;
        }
    }
    auto connection = detail::SqliteConnection::open(path);
    if (!connection) {
        return connection.error();
    }
    bool created = false;
    // For a file store the schema error is rebuilt with the path in front of its message, keeping
    // its code and SQLite code.
    if (auto error = detail::prepareStore(**connection, *model, inMemory, &created)) {
        if (inMemory) {
            return error;
        }
        auto named =
            StoreError::make(error->code(), path + QStringLiteral(": ") + error->message());
        named->setSqliteCode(error->sqliteCode());
        return named;
    }
    // The constructor is private, so the object is made with new rather than make_unique.
    return std::unique_ptr<ManagedObjectContext>(new ManagedObjectContext(
        std::move(model), inMemory ? QString() : path, std::move(*connection), created));
}

bool ManagedObjectContext::isDamaged() const {
    return db_ && db_->isDamaged();
}

void ManagedObjectContext::beginReading() {
    // Does nothing when closed or when a read is already held; a failed BEGIN leaves reading_
    // false.
    if (!db_ || reading_) {
        return;
    }
    reading_ = db_->exec(QStringLiteral("BEGIN"), QStringLiteral("beginning a read")) == nullptr;
    if (!reading_) {
        return;
    }
    // Takes the read lock, and holds it to the end. The version moves only when another connection
    // has written the file since the last read held here.
    const auto version = db_->queryInteger(QStringLiteral("PRAGMA data_version"));
    // Cached ceilings may miss rows that another connection wrote, so all are cleared when the
    // version changed or can't be read: stored 7 and read 8 clears them and stores 8; a failed
    // read stores -1.
    if (!version || *version != ceilingsDataVersion_) {
        for (auto& ceilings : ceilings_) {
            ceilings.clear();
        }
        ceilingsDataVersion_ = version ? *version : -1;
    }
    // Ceilings are used only when the data version was read.
    ceilingsHold_ = version.ok();
}

void ManagedObjectContext::endReading() {
    if (!reading_) {
        return;
    }
    // The flags are cleared before COMMIT and its result is ignored, so the read counts as ended
    // even if the commit fails.
    reading_ = false;
    ceilingsHold_ = false;
    if (db_) {
        db_->exec(QStringLiteral("COMMIT"), QStringLiteral("ending a read"));
    }
}

void ManagedObjectContext::close() {
    // A second close, or the destructor after close, does nothing.
    if (!db_) {
        return;
    }
    // The read is ended while the connection still lives, objects are detached before the maps are
    // cleared, and the compiled shapes go with the connection they were built for.
    endReading();
    detachAll();
    shapes_.clear();
    relationshipShapes_.clear();
    db_.reset();
}

void ManagedObjectContext::detachAll() {
    // Gone objects stay Gone; objects in any other state become Invalidated and lose their context
    // and pending flag.
    const auto detach = [](ManagedObject& object) {
        object.context_ = nullptr;
        object.pending_ = false;
        if (object.state_ != ManagedObject::State::Gone) {
            object.state_ = ManagedObject::State::Invalidated;
        }
    };
    // Saved objects are held weakly, so only those still alive are detached.
    for (auto& objects : registered_) {
        for (auto& [rowid, weak] : objects) {
            if (auto object = weak.lock()) {
                detach(*object);
            }
        }
    }
    for (auto& objects : pending_) {
        for (auto& object : objects) {
            detach(*object);
        }
    }
    // Objects released here no longer reach back into the maps being cleared.
    clearPending();
    for (auto& objects : registered_) {
        objects.clear();
    }
}

// Returns null and logs for an unknown entity, a closed store, or a registered class that makes no
// object of this entity.
std::shared_ptr<ManagedObject> ManagedObjectContext::insert(QStringView entityName) {
    const EntityDescription* entity = model_->entity(entityName);
    if (!entity) {
        systemLogFormat(u"Store: cannot insert into the unknown entity \"%@\"",
                        entityName.toString());
        return nullptr;
    }
    if (!db_) {
        systemLogFormat(u"Store: cannot insert a %@ into a closed store", entity->name());
        return nullptr;
    }
    auto object = entity->makeObject();
    if (!object || &object->entity() != entity) {
        systemLogFormat(u"Store: the class registered for %@ made no object of it", entity->name());
        return nullptr;
    }
    // Each value slot, by attribute index, starts from the attribute's default.
    for (const auto& attribute : entity->attributes()) {
        object->values_[static_cast<std::size_t>(attribute.index)] = attribute.defaultValue;
    }
    object->model_ = model_;
    object->context_ = this;
    object->state_ = ManagedObject::State::Inserted;
    // Insert sequences count up per context from 1, one per insert.
    object->insertSequence_ = nextInsertSequence_++;
    entityChanged(*entity);
    addPending(*object);
    // The object is already pending when awakeFromInsert runs, so changes made there find it
    // registered and aren't added again.
    object->awakeFromInsert();
    return object;
}

void ManagedObjectContext::deleteObject(const std::shared_ptr<ManagedObject>& object) {
    // Null objects and objects of another context are ignored, the latter with a log line.
    if (!object) {
        return;
    }
    if (object->context_ != this) {
        systemLogFormat(u"Store: %@ is not an object of this store", object->description());
        return;
    }
    entityChanged(object->entity());
    // A new object becomes Gone and is never written; a Clean or Updated one calls willChange and
    // becomes Deleted. Any other state returns here, so deleting twice does nothing and cascades
    // stop at objects already deleted, which ends cycles.
    switch (object->state_) {
        case ManagedObject::State::Inserted:
            object->state_ = ManagedObject::State::Gone;
            break;
        case ManagedObject::State::Clean:
        case ManagedObject::State::Updated:
            object->willChange();
            object->state_ = ManagedObject::State::Deleted;
            break;
        default:
            return;
    }
    // Only to-many relationships are walked: Cascade deletes each member in turn, any other rule
    // clears the member's inverse to-one. A failed fetch is logged and that relationship skipped,
    // but the deletion stands.
    for (const auto& relationship : object->entity().relationships()) {
        if (!relationship->toMany) {
            continue;
        }
        auto members = fetchRelated(*relationship, *object);
        if (!members) {
            systemLogFormat(u"Store: deleting %@: %@", object->description(), members.error());
            continue;
        }
        for (const auto& member : *members) {
            if (relationship->deleteRule == DeleteRule::Cascade) {
                deleteObject(member);
            } else {
                member->setRelatedObject(relationship->inverse->name, nullptr);
            }
        }
    }
}

bool ManagedObjectContext::hasChanges() const {
    // Metadata set since the last save counts as a change even with no objects pending.
    if (!pendingMetadata_.isEmpty()) {
        return true;
    }
    for (const auto& objects : pending_) {
        for (const auto& object : objects) {
            if (object->hasChanges()) {
                return true;
            }
        }
    }
    return false;
}

void ManagedObjectContext::rollback() {
    pendingMetadata_.clear();
    // Only entities that had pending objects get a new revision.
    for (const auto& entity : model_->entities()) {
        if (!pending_[static_cast<std::size_t>(entity->index())].empty()) {
            entityChanged(*entity);
        }
    }
    for (auto& objects : pending_) {
        for (auto& object : objects) {
            object->pending_ = false;
            switch (object->state_) {
                // New objects become Gone and lose their context, so they are inert from here on.
                case ManagedObject::State::Inserted:
                case ManagedObject::State::Gone:
                    object->state_ = ManagedObject::State::Gone;
                    object->context_ = nullptr;
                    break;
                case ManagedObject::State::Updated:
                // Changed and deleted objects take back their stored attributes and to-one links
                // from the committed_ snapshot, get a new change stamp, drop the snapshot and
                // become Clean.
                case ManagedObject::State::Deleted: {
                    const auto& snapshot = *object->committed_;
                    for (int index : object->entity().storedAttributes()) {
                        object->values_[static_cast<std::size_t>(index)] =
                            snapshot.values[static_cast<std::size_t>(index)];
                    }
                    object->changeStamp_ = nextChangeStamp();
                    for (std::size_t slot = 0; slot < object->toOne_.size(); ++slot) {
                        object->toOne_[slot] = ManagedObject::ToOne{snapshot.toOne[slot], {}};
                    }
                    object->committed_.reset();
                    object->state_ = ManagedObject::State::Clean;
                    break;
                }
                default:
                    break;
            }
        }
    }
    // Dropping the strong references releases objects that nobody else holds.
    clearPending();
}

void ManagedObjectContext::registerChange(ManagedObject& object) {
    // An object already pending keeps its single entry; it is never listed twice.
    if (object.pending_) {
        return;
    }
    addPending(object);
}

// shared_from_this needs the object to be owned by a shared_ptr already. Pending sequences count
// up in the order objects become pending.
void ManagedObjectContext::addPending(ManagedObject& object) {
    const auto entity = static_cast<std::size_t>(object.entity().index());
    object.pending_ = true;
    object.pendingSequence_ = nextPendingSequence_++;
    pending_[entity].push_back(object.shared_from_this());
    pendingIndexes_[entity].noteChanged(object);
}

void ManagedObjectContext::entityChanged(const EntityDescription& entity) {
    revisions_[static_cast<std::size_t>(entity.index())] = nextChangeStamp();
}

std::uint64_t ManagedObjectContext::entityRevision(QStringView entityName) const {
    const EntityDescription* entity = model_->entity(entityName);
    return entity ? revisions_[static_cast<std::size_t>(entity->index())] : 0;
}

// Only attributes that the entity's pending index files by re-file the object; other changes leave
// the index as it is.
void ManagedObjectContext::keyValueChanged(ManagedObject& object, int attribute) {
    auto& index = pendingIndexes_[static_cast<std::size_t>(object.entity().index())];
    if (index.usesAttribute(attribute)) {
        index.noteChanged(object);
    }
}

void ManagedObjectContext::clearPending() {
    for (auto& index : pendingIndexes_) {
        index.clear();
    }
    for (auto& objects : pending_) {
        objects.clear();
    }
}

// A rowid of 0 marks an object never saved, which has no entry here.
void ManagedObjectContext::forget(ManagedObject& object) {
    if (object.rowid_ == 0) {
        return;
    }
    auto& objects = registered_[static_cast<std::size_t>(object.entity().index())];
    const auto it = objects.find(object.rowid_);
    // The entry is erased only when expired: if a live object already stands for the row again,
    // its entry stays.
    if (it != objects.end() && it->second.expired()) {
        objects.erase(it);
    }
}

std::size_t ManagedObjectContext::registeredObjectCount() const {
    std::size_t count = 0;
    for (const auto& objects : registered_) {
        for (const auto& [rowid, weak] : objects) {
            // Entries whose objects were freed but not yet forgotten aren't counted.
            count += weak.expired() ? 0 : 1;
        }
    }
    return count;
}

StoreStatistics ManagedObjectContext::statistics() const {
    StoreStatistics statistics;
    if (db_) {
        statistics.statementsPrepared = db_->preparedCount();
        statistics.statementsCached = db_->cachedCount();
    }
    // Counts shapes of both caches, fetch requests and relationships.
    statistics.shapesCompiled =
        static_cast<std::size_t>(shapes_.size()) + relationshipShapes_.size();
    statistics.fileFetches = fileFetches_;
    return statistics;
}

sqlite3* ManagedObjectContext::database() const {
    return db_ ? db_->handle() : nullptr;
}

}  // namespace platform
