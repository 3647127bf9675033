/*
 * Writes a context's unsaved objects and staged metadata into the SQLite file in one BEGIN
 * IMMEDIATE transaction. save validates inserted and updated objects, checks their to-one links,
 * and refuses a damaged file. writeChanges then runs deletes, updates and inserts entity by
 * entity, followed by writeMetadata and COMMIT. New rowids sit in pendingRowid_ during the write
 * and become rowid_ only in applySavedChanges after the commit. On failure the transaction is
 * rolled back and every pendingRowid_ is zeroed, leaving all objects unsaved.
 */
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/query/FileKeyCeilings.h"
#include "platform/store/query/PendingObjectIndex.h"
#include "platform/store/sqlite/SqliteConnection.h"
#include "platform/store/sqlite/StoreSchema.h"
#include "platform/store/sqlite/StoreSql.h"

#include <sqlite3.h>

namespace platform {

namespace {

// Tags a SQLite failure with the object's description and entity name.
std::shared_ptr<StoreError> rowError(detail::SqliteConnection& db, int rc, const QString& doing,
                                     const ManagedObject& object) {
    auto error = db.failure(rc, doing + QLatin1Char(' ') + object.description());
    error->setEntityName(object.entity().name());
    return error;
}

}  // namespace

// Returns nullptr on success or when nothing needs writing, otherwise the first error. Objects
// keep their unsaved state on any error.
std::shared_ptr<StoreError> ManagedObjectContext::save() {
    using State = ManagedObject::State;
    if (!db_) {
        return StoreError::make(StoreError::Code::Closed, QStringLiteral("the store is closed"));
    }
    // A read held open cannot become the write: another connection may have written since.
    endReading();
    if (!hasChanges()) {
        // Only objects inserted and deleted again, if any: nothing to write.
        rollback();
        return nullptr;
    }
    // Every object is validated before anything is written, and the first failure stops the save.
    for (const auto& objects : pending_) {
        for (const auto& object : objects) {
            std::shared_ptr<StoreError> error;
            if (object->state_ == State::Inserted) {
                error = object->validateForInsert();
            } else if (object->state_ == State::Updated) {
                error = object->validateForUpdate();
            }
            if (error) {
                return error;
            }
        }
    }
    if (auto error = checkIntegrity()) {
        return error;
    }
    if (db_->isDamaged()) {
        // Rows written into a damaged file may be lost with it: the caller must not count on them.
        return StoreError::make(StoreError::Code::Corrupt,
                                QStringLiteral("the store file is damaged; nothing was saved"));
    }
    const QString doing = QStringLiteral("saving");
    // IMMEDIATE takes the write lock at once, so no other writer can slip in between the reads and
    // writes of this save.
    if (auto error = db_->exec(QStringLiteral("BEGIN IMMEDIATE"), doing)) {
        return error;
    }
    auto error = writeChanges();
    if (!error) {
        error = writeMetadata();
    }
    if (!error) {
        error = db_->exec(QStringLiteral("COMMIT"), doing);
    }
    if (error) {
        // The inserted rows are undone, so their rowids must not be bound as links or reused by a
        // later save.
        db_->exec(QStringLiteral("ROLLBACK"), doing);
        for (const auto& objects : pending_) {
            for (const auto& object : objects) {
                object->pendingRowid_ = 0;
            }
        }
        return error;
    }
    // Staged metadata is cleared only once it is committed. After a failure it stays staged for
    // the next save.
    pendingMetadata_.clear();
    applySavedChanges();
    return nullptr;
}

// Stages the value until the next successful save. Setting a key again replaces the staged value.
void ManagedObjectContext::setMetadataValue(const QString& key, std::int64_t value) {
    pendingMetadata_.insert(key, value);
}

// Staged values win over the file. A key with no row gives an empty optional rather than an error.
StoreResult<std::optional<std::int64_t>> ManagedObjectContext::metadataValue(const QString& key) {
    if (const auto pending = pendingMetadata_.constFind(key); pending != pendingMetadata_.cend()) {
        return std::optional<std::int64_t>(*pending);
    }
    if (!db_) {
        return StoreError::make(StoreError::Code::Closed, QStringLiteral("the store is closed"));
    }
    std::shared_ptr<StoreError> error;
    auto select = db_->prepare(QStringLiteral("SELECT value FROM %1 WHERE key = ?")
                                   .arg(QLatin1StringView(detail::kMetadataTable)),
                               &error);
    if (!select) {
        return error;
    }
    const QByteArray utf8 = key.toUtf8();
    sqlite3_bind_text(select.get(), 1, utf8.constData(), static_cast<int>(utf8.size()),
                      SQLITE_TRANSIENT);
    const int rc = sqlite3_step(select.get());
    if (rc == SQLITE_DONE) {
        return std::optional<std::int64_t>();
    }
    if (rc != SQLITE_ROW) {
        return db_->failure(rc, QStringLiteral("reading the metadata"));
    }
    return std::optional<std::int64_t>(sqlite3_column_int64(select.get(), 0));
}

// Runs inside the save's transaction, so its rows commit or roll back with the objects. INSERT OR
// REPLACE overwrites an existing key, and the statement is reset before each next row.
std::shared_ptr<StoreError> ManagedObjectContext::writeMetadata() {
    if (pendingMetadata_.isEmpty()) {
        return nullptr;
    }
    std::shared_ptr<StoreError> error;
    auto upsert =
        db_->prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (key, value) VALUES (?, ?)")
                         .arg(QLatin1StringView(detail::kMetadataTable)),
                     &error);
    if (!upsert) {
        return error;
    }
    for (auto it = pendingMetadata_.cbegin(); it != pendingMetadata_.cend(); ++it) {
        const QByteArray utf8 = it.key().toUtf8();
        sqlite3_bind_text(upsert.get(), 1, utf8.constData(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_int64(upsert.get(), 2, it.value());
        const int rc = sqlite3_step(upsert.get());
        if (rc != SQLITE_DONE) {
            return db_->failure(rc, QStringLiteral("writing the metadata"));
        }
        sqlite3_reset(upsert.get());
    }
    return nullptr;
}

// Rejects an inserted or updated object whose to-one destination is alive but belongs to another
// context or is deleted. Without this, the saved link would name a row that is no longer this
// store's.
std::shared_ptr<StoreError> ManagedObjectContext::checkIntegrity() const {
    using State = ManagedObject::State;
    for (const auto& objects : pending_) {
        for (const auto& object : objects) {
            if (object->state_ != State::Inserted && object->state_ != State::Updated) {
                continue;
            }
            for (const auto* toOne : object->entity().toOneRelationships()) {
                const auto destination =
                    object->toOne_[static_cast<std::size_t>(toOne->slot)].object.lock();
                if (destination && (destination->context_ != this || destination->isDeleted())) {
                    auto error =
                        StoreError::make(StoreError::Code::Validation,
                                         QStringLiteral("the %1 of %2 is no longer in the store")
                                             .arg(toOne->name, object->description()));
                    error->setEntityName(object->entity().name()).setAttributeName(toOne->name);
                    return error;
                }
            }
        }
    }
    return nullptr;
}

// Prefers the destination's saved rowid, then the one this save just gave it. A destination with
// neither gives 0 and sets deferred. Without a live destination, the stored link.rowid is used,
// where 0 stands for no link.
std::int64_t ManagedObjectContext::toOneColumnValue(const ManagedObject& object, int slot,
                                                    bool* deferred) const {
    const auto& link = object.toOne_[static_cast<std::size_t>(slot)];
    *deferred = false;
    if (const auto destination = link.object.lock()) {
        if (destination->rowid_ != 0) {
            return destination->rowid_;
        }
        if (destination->pendingRowid_ == 0) {
            *deferred = true;
        }
        return destination->pendingRowid_;
    }
    return link.rowid;
}

std::shared_ptr<StoreError> ManagedObjectContext::writeChanges() {
    using State = ManagedObject::State;
    sqlite3* db = db_->handle();
    detail::SqliteConnection& connection = *db_;
    std::shared_ptr<StoreError> error;
    // Links to new objects that have no row yet when the linking row is written; set once they
    // do.
    std::vector<std::pair<ManagedObject*, int>> deferredLinks;

    // Binds stored attributes in storedAttributes order, then one parameter per to-one slot, with
    // NULL for 0. It returns the next free parameter number, which the update uses for the rowid
    // of its WHERE.
    const auto bindRow = [this, &deferredLinks](sqlite3_stmt* stmt, ManagedObject& object) {
        int parameter = 1;
        for (int index : object.entity().storedAttributes()) {
            detail::bindValue(stmt, parameter++, object.values_[static_cast<std::size_t>(index)]);
        }
        for (const auto* toOne : object.entity().toOneRelationships()) {
            bool deferred = false;
            const std::int64_t rowid = toOneColumnValue(object, toOne->slot, &deferred);
            // E.g. A is inserted before B and links to B: A's column is written NULL and the pair
            // is kept to be fixed after B has a row.
            if (deferred) {
                deferredLinks.emplace_back(&object, toOne->slot);
            }
            if (rowid == 0) {
                sqlite3_bind_null(stmt, parameter++);
            } else {
                sqlite3_bind_int64(stmt, parameter++, rowid);
            }
        }
        return parameter;
    };

    // Deletions first and insertions last, so that a key which this save frees (a row deleted or
    // renumbered) can be taken by another row of the same save.
    for (const auto& entity : model_->entities()) {
        detail::SqliteConnection::Lease remove;
        for (const auto& object : pending_[static_cast<std::size_t>(entity->index())]) {
            if (object->state_ != State::Deleted) {
                continue;
            }
            // The statement is prepared only for entities that have a deletion.
            if (!remove && !(remove = db_->prepare(detail::deleteSql(*entity), &error))) {
                return error;
            }
            sqlite3_bind_int64(remove.get(), 1, object->rowid_);
            const int rc = sqlite3_step(remove.get());
            if (rc != SQLITE_DONE) {
                return rowError(connection, rc, QStringLiteral("deleting"), *object);
            }
            sqlite3_reset(remove.get());
        }
    }

    for (const auto& entity : model_->entities()) {
        detail::SqliteConnection::Lease update;
        for (const auto& object : pending_[static_cast<std::size_t>(entity->index())]) {
            if (object->state_ != State::Updated) {
                continue;
            }
            if (!update && !(update = db_->prepare(detail::updateSql(*entity), &error))) {
                return error;
            }
            const int parameter = bindRow(update.get(), *object);
            sqlite3_bind_int64(update.get(), parameter, object->rowid_);
            const int rc = sqlite3_step(update.get());
            if (rc != SQLITE_DONE) {
                return rowError(connection, rc, QStringLiteral("updating"), *object);
            }
            sqlite3_reset(update.get());
        }
    }

    for (const auto& entity : model_->entities()) {
        detail::SqliteConnection::Lease insert;
        for (const auto& object : pending_[static_cast<std::size_t>(entity->index())]) {
            if (object->state_ != State::Inserted) {
                continue;
            }
            if (!insert && !(insert = db_->prepare(detail::insertSql(*entity), &error))) {
                return error;
            }
            bindRow(insert.get(), *object);
            const int rc = sqlite3_step(insert.get());
            if (rc != SQLITE_DONE) {
                return rowError(connection, rc, QStringLiteral("inserting"), *object);
            }
            sqlite3_reset(insert.get());
            // Recorded at once, so later rows of this save that link here bind the real rowid
            // instead of deferring.
            object->pendingRowid_ = sqlite3_last_insert_rowid(db);
        }
    }

    // Runs after every insert, so each deferred destination now has a pendingRowid_. The linking
    // row itself may be new, hence the fallback to its pendingRowid_.
    for (const auto& [object, slot] : deferredLinks) {
        const auto* toOne = object->entity().toOneRelationships()[static_cast<std::size_t>(slot)];
        bool deferred = false;
        const std::int64_t rowid = toOneColumnValue(*object, slot, &deferred);
        auto update = db_->prepare(detail::updateToOneSql(*toOne), &error);
        if (!update) {
            return error;
        }
        sqlite3_bind_int64(update.get(), 1, rowid);
        sqlite3_bind_int64(update.get(), 2,
                           object->rowid_ != 0 ? object->rowid_ : object->pendingRowid_);
        const int rc = sqlite3_step(update.get());
        if (rc != SQLITE_DONE) {
            return rowError(connection, rc, QStringLiteral("linking"), *object);
        }
    }
    return nullptr;
}

// The first pass gives every inserted object its rowid and registry entry, so that the second
// pass, refreshing link.rowid from each destination, sees final rowids for all of them.
void ManagedObjectContext::applySavedChanges() {
    using State = ManagedObject::State;
    for (auto& objects : pending_) {
        for (auto& object : objects) {
            if (object->state_ == State::Inserted) {
                object->rowid_ = object->pendingRowid_;
                object->pendingRowid_ = 0;
                registered_[static_cast<std::size_t>(object->entity().index())][object->rowid_] =
                    object;
            }
        }
    }
    for (auto& objects : pending_) {
        for (auto& object : objects) {
            object->pending_ = false;
            switch (object->state_) {
                case State::Inserted:
                case State::Updated:
                    // Raises the entity's ceiling with the object's saved values. The objects
                    // become Clean with no committed snapshot left to compare against.
                    ceilings_[static_cast<std::size_t>(object->entity().index())].raise(*object);
                    object->state_ = State::Clean;
                    object->committed_.reset();
                    for (auto& link : object->toOne_) {
                        if (const auto destination = link.object.lock()) {
                            link.rowid = destination->rowid_;
                        }
                    }
                    break;
                case State::Deleted: {
                    // The row may already stand for an object that this save inserted into it.
                    auto& registered =
                        registered_[static_cast<std::size_t>(object->entity().index())];
                    if (const auto it = registered.find(object->rowid_);
                        it != registered.end() && it->second.lock() == object) {
                        registered.erase(it);
                    }
                    // Deleted and Gone objects are detached from the context.
                    object->state_ = State::Gone;
                    object->context_ = nullptr;
                    break;
                }
                case State::Gone:
                    object->context_ = nullptr;
                    break;
                default:
                    break;
            }
        }
    }
    clearPending();
}

}  // namespace platform
