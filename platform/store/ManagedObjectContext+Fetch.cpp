/*
 * Answers fetches, counts and relationship reads for a managed object context by combining rows
 * read from the SQLite file with the unsaved objects held in pending_. shapeFor compiles each
 * request into a cached FetchShape holding the compiled predicate, SQL text, sort keys,
 * pending-index key and ceiling, keyed by entity, predicate text and sort keys. fetch and
 * fetchRelated bind the predicate's variables and pass the shape to run. run collects matching
 * unsaved objects and decides whether the file must be read at all. It builds rows through
 * registered_, so a row whose object is still alive comes back as that same object, merges, sorts
 * and slices in memory when unsaved objects exist, and calls awakeFromFetch only at the end. count
 * corrects the file's SQL count by the unsaved objects.
 */
#include "platform/foundation/SystemLog.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/query/CompiledPredicate.h"
#include "platform/store/query/FetchShape.h"
#include "platform/store/query/FileKeyCeilings.h"
#include "platform/store/query/PendingObjectIndex.h"
#include "platform/store/sqlite/SqliteConnection.h"
#include "platform/store/sqlite/StoreSql.h"

#include <sqlite3.h>

#include <algorithm>

namespace platform {

namespace {

using detail::BoundParam;
using detail::FetchShape;

std::shared_ptr<StoreError> closedError() {
    return StoreError::make(StoreError::Code::Closed, QStringLiteral("the store is closed"));
}

// Builds the shapes_ cache key from entity name, predicate text and each sort key with its
// direction, e.g. entity Note, predicate "title == $t", sort by date descending gives "Note\ntitle
// == $t\ndate d,". Variables are not part of the key, so one shape serves every binding of the
// same predicate.
QString shapeKey(const FetchRequest& request) {
    QString key = request.entityName + QLatin1Char('\n') + request.predicate + QLatin1Char('\n');
    for (const auto& sort : request.sortDescriptors) {
        key += sort.key + (sort.ascending ? QStringLiteral(" a,") : QStringLiteral(" d,"));
    }
    return key;
}

}  // namespace

// Returns the cached shape when the key is known. Otherwise it compiles one and caches it only on
// success, so a failing request is compiled and rejected again on every call.
StoreResult<std::shared_ptr<const FetchShape>> ManagedObjectContext::shapeFor(
    const FetchRequest& request) {
    const QString key = shapeKey(request);
    if (const auto it = shapes_.constFind(key); it != shapes_.cend()) {
        return *it;
    }
    const EntityDescription* entity = model_->entity(request.entityName);
    if (!entity) {
        return StoreError::make(StoreError::Code::InvalidFetch,
                                QStringLiteral("no entity \"%1\"").arg(request.entityName));
    }
    auto predicate = detail::CompiledPredicate::compile(request.predicate, *entity);
    if (!predicate) {
        return predicate.error();
    }
    auto shape = std::make_shared<FetchShape>();
    shape->entity = entity;
    shape->predicate = *predicate;
    QStringList orderBy;
    for (const auto& sort : request.sortDescriptors) {
        const AttributeDescription* attribute = entity->attribute(sort.key);
        // A transient attribute has no column in the file, so the ORDER BY could not name it.
        if (!attribute || attribute->transient) {
            return StoreError::make(
                StoreError::Code::InvalidFetch,
                QStringLiteral("%1 cannot be sorted by \"%2\"").arg(entity->name(), sort.key));
        }
        // Kept as attribute index and direction for the in-memory sort in run, which must
        // reproduce the SQL order.
        shape->sort.emplace_back(attribute->index, sort.ascending);
        orderBy << detail::quoted(attribute->name) +
                       (sort.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    }
    if (!orderBy.isEmpty()) {
        // Equal keys keep one order, the same in SQL and in memory.
        orderBy << detail::quoted(detail::kRowidColumn);
    }
    const QString& where = shape->predicate->whereSql();
    // The limit and offset parameters come right after the predicate's slots. run binds them at
    // the same numbers.
    shape->selectSql = detail::selectSql(*entity, where, orderBy.join(QStringLiteral(", ")),
                                         shape->predicate->slotCount() + 1);
    shape->countSql = detail::countSql(*entity, where);
    // The pairs are the attributes the predicate pins with equality and the parameter slots
    // holding their values. The binary_search below relies on the attributes coming out in
    // ascending order.
    if (const auto& equalities = shape->predicate->equalityKey(); !equalities.empty()) {
        std::vector<int> attributes;
        for (const auto& [attribute, slot] : equalities) {
            attributes.push_back(attribute);
            shape->pendingKeySlots.push_back(slot);
        }
        // Selects the pending-object index for these attributes. pendingCandidates treats a
        // negative key as "scan every pending object".
        shape->pendingKey = pendingIndexes_[static_cast<std::size_t>(entity->index())].keyFor(
            attributes, pending_[static_cast<std::size_t>(entity->index())]);
        // True when some unique index has all its attributes pinned, e.g. a unique index on email
        // and the predicate email == $e. At most one saved row can then match, which lets run skip
        // the file.
        shape->uniqueKey = std::any_of(
            entity->indexes().begin(), entity->indexes().end(), [&](const IndexDescription& index) {
                return index.unique && std::all_of(index.attributes.begin(), index.attributes.end(),
                                                   [&](const QString& name) {
                                                       return std::binary_search(
                                                           attributes.begin(), attributes.end(),
                                                           entity->attributeIndex(name));
                                                   });
            });
        std::vector<int> ceilingAttributes;
        shape->ceiling = ceilings_[static_cast<std::size_t>(entity->index())].ceilingFor(
            attributes, &ceilingAttributes);
        // Maps each attribute the ceiling uses back to its parameter slot, so run can build the
        // ceiling key from the bound values.
        for (int attribute : ceilingAttributes) {
            const auto at = std::find_if(equalities.begin(), equalities.end(),
                                         [&](const auto& e) { return e.first == attribute; });
            shape->ceilingSlots.push_back(at->second);
        }
    }
    shapes_.insert(key, shape);
    return std::shared_ptr<const FetchShape>(shape);
}

// Negative limits and offsets are refused. A limit of 0 means no limit, as run shows. Shape and
// binding errors are logged before being returned.
StoreResult<ManagedObjectContext::Objects> ManagedObjectContext::fetch(
    const FetchRequest& request) {
    if (!db_) {
        return closedError();
    }
    if (request.fetchLimit < 0 || request.fetchOffset < 0) {
        return StoreError::make(StoreError::Code::InvalidFetch,
                                QStringLiteral("a fetch limit and offset cannot be negative"));
    }
    auto shape = shapeFor(request);
    if (!shape) {
        systemLogFormat(u"Store: %@", shape.error());
        return shape.error();
    }
    std::vector<BoundParam> params;
    if (auto error = (*shape)->predicate->bindVariables(request.variables, params)) {
        systemLogFormat(u"Store: %@", error);
        return error;
    }
    return run(**shape, params, request.fetchLimit, request.fetchOffset);
}

// Counts saved rows with the shape's count SQL, then adjusts for unsaved objects of the entity,
// and applies offset and limit to the number.
StoreResult<std::int64_t> ManagedObjectContext::count(const FetchRequest& request) {
    if (!db_) {
        return closedError();
    }
    auto shape = shapeFor(request);
    if (!shape) {
        systemLogFormat(u"Store: %@", shape.error());
        return shape.error();
    }
    const FetchShape& s = **shape;
    std::vector<BoundParam> params;
    if (auto error = s.predicate->bindVariables(request.variables, params)) {
        systemLogFormat(u"Store: %@", error);
        return error;
    }
    std::shared_ptr<StoreError> error;
    auto lease = db_->prepare(s.countSql, &error);
    if (!lease) {
        return error;
    }
    s.predicate->bind(lease.get(), params);
    const int rc = sqlite3_step(lease.get());
    if (rc != SQLITE_ROW) {
        return db_->failure(rc, QStringLiteral("counting %1").arg(s.entity->name()));
    }
    std::int64_t total = sqlite3_column_int64(lease.get(), 0);
    lease.release();
    // The file knows the saved rows; unsaved changes correct the count.
    for (const auto& object : pending_[static_cast<std::size_t>(s.entity->index())]) {
        // An Updated object counts both ways: it is taken off if the file's version matched (the
        // check with true) and added back if its current values match, so it nets zero when both
        // match. Deleted only subtracts and Inserted only adds.
        const auto state = object->state_;
        const bool saved =
            state == ManagedObject::State::Updated || state == ManagedObject::State::Deleted;
        const bool present =
            state == ManagedObject::State::Inserted || state == ManagedObject::State::Updated;
        if (saved && s.predicate->matches(*object, params, true)) {
            --total;
        }
        if (present && s.predicate->matches(*object, params, false)) {
            ++total;
        }
    }
    // The offset and limit are applied to the number: total 10, offset 3, limit 5 gives min(7, 5)
    // = 5. Offset 12 gives 0, and limit 0 leaves the total uncapped.
    total = std::max<std::int64_t>(0, total - request.fetchOffset);
    if (request.fetchLimit > 0) {
        total = std::min(total, request.fetchLimit);
    }
    return total;
}

// Objects in the Gone state do not count, so they alone never force run into merging.
bool ManagedObjectContext::hasPendingObjects(const EntityDescription& entity) const {
    for (const auto& object : pending_[static_cast<std::size_t>(entity.index())]) {
        if (object->state_ != ManagedObject::State::Gone) {
            return true;
        }
    }
    return false;
}

// Without a pending key, returns the entity's whole pending list. With one, fills filed with the
// index's candidates for the bound key values and returns a reference to filed, which the caller
// must keep alive for as long as it iterates. The candidates still need the predicate check.
const ManagedObjectContext::Objects& ManagedObjectContext::pendingCandidates(
    const FetchShape& shape, const std::vector<BoundParam>& params, Objects& filed) {
    const auto entity = static_cast<std::size_t>(shape.entity->index());
    if (shape.pendingKey < 0) {
        return pending_[entity];
    }
    for (ManagedObject* object :
         pendingIndexes_[entity].candidates(shape.pendingKey, params, shape.pendingKeySlots)) {
        filed.push_back(object->shared_from_this());
    }
    // In the order the objects became unsaved, as a look at all of them would list them.
    std::sort(filed.begin(), filed.end(), [](const auto& a, const auto& b) {
        return a->pendingSequence_ < b->pendingSequence_;
    });
    return filed;
}

// Returns the objects matching the shape with the given bindings. limit 0 means unlimited. With
// unsaved changes present, limit and offset are applied only after merging and sorting.
StoreResult<ManagedObjectContext::Objects> ManagedObjectContext::run(
    const FetchShape& shape, const std::vector<BoundParam>& params, std::int64_t limit,
    std::int64_t offset) {
    const EntityDescription& entity = *shape.entity;
    // With unsaved changes of the entity, the file's rows are merged with them before the limit.
    const bool merge = hasPendingObjects(entity);
    Objects results;
    if (merge) {
        Objects filed;
        // Only inserted and updated objects can be results, judged by their current values.
        // Deleted ones drop out here, and their file rows are skipped in the read loop below.
        for (const auto& object : pendingCandidates(shape, params, filed)) {
            const auto state = object->state_;
            if ((state == ManagedObject::State::Inserted ||
                 state == ManagedObject::State::Updated) &&
                shape.predicate->matches(*object, params, false)) {
                results.push_back(object);
            }
        }
    }
    // Under a unique key an unsaved object that matches is the answer: any row of the file with
    // the same values belongs to an object whose values have changed since, or the save would
    // fail. Not so for a key with no value, which a unique index lets many rows share.
    bool readFile =
        !shape.uniqueKey || results.empty() ||
        std::any_of(shape.pendingKeySlots.begin(), shape.pendingKeySlots.end(), [&](int slot) {
            return params[static_cast<std::size_t>(slot)].value.isNull();
        });
    // When ceilings are in force, mayHold can report that the file holds no row with these key
    // values, which skips the query.
    if (readFile && ceilingsHold_ && shape.ceiling >= 0) {
        std::vector<const StoreValue*> key;
        key.reserve(shape.ceilingSlots.size());
        for (int slot : shape.ceilingSlots) {
            key.push_back(&params[static_cast<std::size_t>(slot)].value);
        }
        readFile =
            ceilings_[static_cast<std::size_t>(entity.index())].mayHold(shape.ceiling, key, *db_);
    }
    Objects awakened;
    if (readFile) {
        std::shared_ptr<StoreError> error;
        auto lease = db_->prepare(shape.selectSql, &error);
        if (!lease) {
            return error;
        }
        sqlite3_stmt* stmt = lease.get();
        shape.predicate->bind(stmt, params);
        const int limitParameter = shape.predicate->slotCount() + 1;
        // While merging, SQL gets no limit (-1) and offset 0, because unsaved objects can fall
        // anywhere in the order and the slice is taken after the sort. Otherwise limit 0 becomes
        // -1, SQLite's "no limit", and the offset goes to SQL.
        sqlite3_bind_int64(stmt, limitParameter, merge || limit == 0 ? -1 : limit);
        sqlite3_bind_int64(stmt, limitParameter + 1, merge ? 0 : offset);
        ++fileFetches_;

        Objects saved;
        int rc = SQLITE_OK;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
            // May return an object already registered for the row instead of a new one.
            auto object = materialise(entity, stmt, awakened);
            // A row whose object has unsaved changes is left out: its current state is already
            // among the unsaved results, or it no longer belongs there.
            if (merge && object->pending_) {
                continue;
            }
            saved.push_back(std::move(object));
        }
        if (rc != SQLITE_DONE) {
            return db_->failure(rc, QStringLiteral("fetching %1").arg(entity.name()));
        }
        // Hand the statement back before any hook runs: a hook may fetch with the same shape.
        lease.release();
        // The file's rows come first, as the order below expects of unsorted fetches.
        saved.insert(saved.end(), std::make_move_iterator(results.begin()),
                     std::make_move_iterator(results.end()));
        results = std::move(saved);
    }

    if (merge) {
        // Without sort descriptors the order is the file's rows followed by the unsaved objects in
        // pending order.
        if (!shape.sort.empty()) {
            const auto less = [&shape](const std::shared_ptr<ManagedObject>& a,
                                       const std::shared_ptr<ManagedObject>& b) {
                for (const auto& [attribute, ascending] : shape.sort) {
                    const int c =
                        StoreValue::compare(a->values_[static_cast<std::size_t>(attribute)],
                                            b->values_[static_cast<std::size_t>(attribute)]);
                    if (c != 0) {
                        return ascending ? c < 0 : c > 0;
                    }
                }
                // Saved rows by row id, then new objects in the order they were made.
                const bool aNew = a->rowid_ == 0;
                const bool bNew = b->rowid_ == 0;
                if (aNew != bNew) {
                    return bNew;
                }
                return aNew ? a->insertSequence_ < b->insertSequence_ : a->rowid_ < b->rowid_;
            };
            std::sort(results.begin(), results.end(), less);
        }
        // The slice is taken from the merged list: size 10, offset 8, limit 5 gives begin 8, end
        // min(10, 13) = 10, so two objects. Offset 15 gives begin = end = 10, an empty list.
        const auto size = static_cast<std::int64_t>(results.size());
        const std::int64_t begin = std::min(offset, size);
        const std::int64_t end = limit > 0 ? std::min(size, begin + limit) : size;
        if (begin > 0 || end < size) {
            results = Objects(results.begin() + begin, results.begin() + end);
        }
    }
    // Hooks run only after the statement is released and the result list is final.
    for (const auto& object : awakened) {
        object->awakeFromFetch();
    }
    return results;
}

// Reads column 0 as the rowid, then one column per stored attribute in storedAttributes order,
// then one rowid column per to-one slot. A live registered object is returned untouched. An
// expired entry is rebuilt in the slot that try_emplace found. Each new object is added to
// awakened for the caller to wake.
std::shared_ptr<ManagedObject> ManagedObjectContext::materialise(const EntityDescription& entity,
                                                                 sqlite3_stmt* stmt,
                                                                 Objects& awakened) {
    const std::int64_t rowid = sqlite3_column_int64(stmt, 0);
    auto& registered = registered_[static_cast<std::size_t>(entity.index())];
    auto [it, inserted] = registered.try_emplace(rowid);
    if (!inserted) {
        if (auto existing = it->second.lock()) {
            return existing;
        }
    }
    auto object = entity.makeObject();
    int column = 1;
    for (int index : entity.storedAttributes()) {
        const auto& attribute = entity.attributes()[static_cast<std::size_t>(index)];
        StoreValue value = detail::columnValue(stmt, column++);
        // A value whose kind differs from the attribute's stored kind is converted when possible.
        // If the conversion fails, the value is kept as read.
        if (!value.isNull() && value.kind() != storedKind(attribute.type)) {
            bool ok = false;
            StoreValue coerced = coerceStoreValue(value, attribute.type, &ok);
            if (ok) {
                value = std::move(coerced);
            }
        }
        object->values_[static_cast<std::size_t>(index)] = std::move(value);
    }
    for (const auto& attribute : entity.attributes()) {
        if (attribute.transient) {
            object->values_[static_cast<std::size_t>(attribute.index)] = attribute.defaultValue;
        }
    }
    object->changeStamp_ = nextChangeStamp();
    for (std::size_t slot = 0; slot < object->toOne_.size(); ++slot) {
        object->toOne_[slot].rowid = sqlite3_column_int64(stmt, column++);
    }
    object->model_ = model_;
    object->context_ = this;
    object->rowid_ = rowid;
    object->state_ = ManagedObject::State::Clean;
    it->second = object;
    awakened.push_back(object);
    return object;
}

// Looks in registered_ first. Rowid 0, a closed store, a missing row or a read error gives
// nullptr, and errors are logged rather than returned.
std::shared_ptr<ManagedObject> ManagedObjectContext::objectForRow(const EntityDescription& entity,
                                                                  std::int64_t rowid) {
    const auto& registered = registered_[static_cast<std::size_t>(entity.index())];
    if (const auto it = registered.find(rowid); it != registered.end()) {
        if (auto object = it->second.lock()) {
            return object;
        }
    }
    if (!db_ || rowid == 0) {
        return nullptr;
    }
    std::shared_ptr<StoreError> error;
    auto lease = db_->prepare(detail::selectByRowidSql(entity), &error);
    if (!lease) {
        systemLogFormat(u"Store: %@", error);
        return nullptr;
    }
    sqlite3_bind_int64(lease.get(), 1, rowid);
    Objects awakened;
    std::shared_ptr<ManagedObject> object;
    const int rc = sqlite3_step(lease.get());
    if (rc == SQLITE_ROW) {
        object = materialise(entity, lease.get(), awakened);
    } else if (rc != SQLITE_DONE) {
        systemLogFormat(u"Store: %@",
                        db_->failure(rc, QStringLiteral("reading %1").arg(entity.name())));
    }
    lease.release();
    for (const auto& fresh : awakened) {
        fresh->awakeFromFetch();
    }
    return object;
}

// The entity must be the one this model holds at that index, so an ID from another model yields
// nullptr.
std::shared_ptr<ManagedObject> ManagedObjectContext::existingObject(const ObjectID& id) {
    if (!id.entity || id.rowid == 0) {
        return nullptr;
    }
    const auto index = static_cast<std::size_t>(id.entity->index());
    if (index >= model_->entities().size() || model_->entities()[index].get() != id.entity) {
        return nullptr;
    }
    return objectForRow(*id.entity, id.rowid);
}

// Caches one shape per relationship in relationshipShapes_, apart from shapes_. Its predicate
// tests the inverse to-one link against the owner passed as parameter 0. It has no ORDER BY and
// runs with limit and offset 0, returning every related object.
StoreResult<ManagedObjectContext::Objects> ManagedObjectContext::fetchRelated(
    const RelationshipDescription& toMany, const ManagedObject& owner) {
    if (!db_) {
        return closedError();
    }
    auto& shape = relationshipShapes_[&toMany];
    if (!shape) {
        auto created = std::make_shared<FetchShape>();
        created->entity = toMany.destination;
        created->predicate = detail::CompiledPredicate::toOneEquals(*toMany.inverse);
        const QString& where = created->predicate->whereSql();
        created->selectSql =
            detail::selectSql(*toMany.destination, where, {}, created->predicate->slotCount() + 1);
        created->countSql = detail::countSql(*toMany.destination, where);
        shape = created;
    }
    std::vector<BoundParam> params(1);
    params[0].object = &owner;
    return run(*shape, params, 0, 0);
}

}  // namespace platform
