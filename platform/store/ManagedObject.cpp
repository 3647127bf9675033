/*
 * Holds an object's attribute values and to-one links and tracks how they differ from the last
 * save. A saved object becomes Updated on its first change, when willChange snapshots its saved
 * values and row numbers. The snapshot answers committedStoreValue and changedAttributes until the
 * context takes it away. Every write passes through setStoreValue, which coerces the value to the
 * attribute's type, skips sets that change nothing, then renews the change stamp and notifies the
 * context. To-many relationships are not stored on the object: they are read through the context
 * and changed by setting the inverse to-one on each member.
 */
#include "platform/store/ManagedObject.h"

#include "platform/foundation/SystemLog.h"
#include "platform/store/ManagedObjectContext.h"

#include <algorithm>

namespace platform {

namespace {

// Returned by reference for a bad attribute index, so callers always get a valid value that is
// null.
const StoreValue& nullValue() {
    static const StoreValue value;
    return value;
}

}  // namespace

QString ObjectID::description() const {
    const QString name = entity ? entity->name() : QStringLiteral("?");
    // A row of 0 means never saved: "Message/new"; otherwise "Message/42".
    return rowid == 0 ? name + QStringLiteral("/new")
                      : QStringLiteral("%1/%2").arg(name).arg(rowid);
}

QVariant storeObjectVariant(const std::shared_ptr<ManagedObject>& object) {
    return QVariant::fromValue(object);
}

// One value slot per attribute and one link per to-one relationship, all starting empty; the slots
// are addressed by attribute index and relationship slot.
ManagedObject::ManagedObject(const EntityDescription& entity)
    : entity_(&entity),
      values_(entity.attributes().size()),
      changeStamp_(nextChangeStamp()),
      toOne_(entity.toOneRelationships().size()) {}

ManagedObject::~ManagedObject() {
    if (context_) {
        context_->forget(*this);
    }
}

// Returns only the first problem found: a required attribute with no value, then a required to-one
// that has neither a saved row nor a live object.
std::shared_ptr<StoreError> ManagedObject::validateRequired() const {
    for (int index : entity_->requiredAttributes()) {
        if (values_[static_cast<std::size_t>(index)].isNull()) {
            const QString& name = entity_->attributes()[static_cast<std::size_t>(index)].name;
            auto error = StoreError::make(
                StoreError::Code::Validation,
                QStringLiteral("%1 needs a value for %2").arg(description(), name));
            error->setEntityName(entity_->name()).setAttributeName(name);
            return error;
        }
    }
    for (const auto* toOne : entity_->toOneRelationships()) {
        const ToOne& link = toOne_[static_cast<std::size_t>(toOne->slot)];
        // An unsaved destination has row 0, so the live weak link also has to be checked before
        // the link counts as empty.
        if (!toOne->optional && link.rowid == 0 && !link.object.lock()) {
            auto error = StoreError::make(
                StoreError::Code::Validation,
                QStringLiteral("%1 needs an object for %2").arg(description(), toOne->name));
            error->setEntityName(entity_->name()).setAttributeName(toOne->name);
            return error;
        }
    }
    return nullptr;
}

std::shared_ptr<StoreError> ManagedObject::validateForInsert() const {
    return validateRequired();
}

std::shared_ptr<StoreError> ManagedObject::validateForUpdate() const {
    return validateRequired();
}

QString ManagedObject::description() const {
    return objectID().description();
}

bool ManagedObject::canChange() const {
    switch (state_) {
        case State::Unattached:
        case State::Inserted:
        case State::Clean:
        case State::Updated:
            return true;
        case State::Deleted:
        case State::Gone:
        case State::Invalidated:
            return false;
    }
    return false;
}

void ManagedObject::willChange() {
    // Only the change from Clean takes a snapshot; later changes, and changes of inserted objects,
    // keep what is already there, so the snapshot holds the state as last saved.
    if (state_ != State::Clean) {
        return;
    }
    auto snapshot = std::make_unique<Snapshot>();
    snapshot->values = values_;
    snapshot->toOne.reserve(toOne_.size());
    for (const ToOne& link : toOne_) {
        snapshot->toOne.push_back(link.rowid);
    }
    committed_ = std::move(snapshot);
    state_ = State::Updated;
    context_->registerChange(*this);
}

QVariant ManagedObject::value(QStringView key) const {
    const int index = entity_->attributeIndex(key);
    if (index < 0) {
        systemLogFormat(u"Store: %@ has no attribute \"%@\"", entity_->name(), key.toString());
        return {};
    }
    const auto& attribute = entity_->attributes()[static_cast<std::size_t>(index)];
    return variantFromStoreValue(values_[static_cast<std::size_t>(index)], attribute.type);
}

bool ManagedObject::setValue(QStringView key, const QVariant& value) {
    const int index = entity_->attributeIndex(key);
    if (index < 0) {
        systemLogFormat(u"Store: %@ has no attribute \"%@\"", entity_->name(), key.toString());
        return false;
    }
    const auto& attribute = entity_->attributes()[static_cast<std::size_t>(index)];
    bool ok = false;
    // The variant is converted for the attribute's type here; setStoreValue coerces it again,
    // which leaves an already fitted value unchanged.
    StoreValue converted = storeValueFromVariant(value, attribute.type, &ok);
    if (!ok) {
        systemLogFormat(u"Store: %@.%@ (type %ld) cannot hold %@", entity_->name(), attribute.name,
                        attribute.typeCode(), value);
        return false;
    }
    return setStoreValue(index, converted);
}

const StoreValue& ManagedObject::storeValue(int attribute) const {
    // An out-of-range index is logged and gives the shared null value instead of failing.
    if (attribute < 0 || static_cast<std::size_t>(attribute) >= values_.size()) {
        systemLogFormat(u"Store: %@ has no attribute number %ld", entity_->name(), attribute);
        return nullValue();
    }
    return values_[static_cast<std::size_t>(attribute)];
}

bool ManagedObject::setStoreValue(int attribute, const StoreValue& value) {
    if (attribute < 0 || static_cast<std::size_t>(attribute) >= values_.size()) {
        systemLogFormat(u"Store: %@ has no attribute number %ld", entity_->name(), attribute);
        return false;
    }
    // Deleted, gone and invalidated objects refuse changes without logging.
    if (!canChange()) {
        return false;
    }
    const auto& description = entity_->attributes()[static_cast<std::size_t>(attribute)];
    bool ok = false;
    StoreValue coerced = coerceStoreValue(value, description.type, &ok);
    if (!ok) {
        systemLogFormat(u"Store: %@.%@ (type %ld) cannot hold %@", entity_->name(),
                        description.name, description.typeCode(), value.description());
        return false;
    }
    StoreValue& slot = values_[static_cast<std::size_t>(attribute)];
    // The kinds are compared as well as the values, so a null slot is never treated as equal to a
    // value. Writing the current value again returns true without a snapshot, a new stamp or a
    // notice.
    if (slot.kind() == coerced.kind() && slot == coerced) {
        return true;
    }
    // Transient attributes are never saved, so changing one does not move a Clean object to
    // Updated.
    if (!description.transient) {
        willChange();
    }
    slot = std::move(coerced);
    changeStamp_ = nextChangeStamp();
    if (context_) {
        context_->entityChanged(*entity_);
        // Only objects among the context's unsaved objects are reported key by key.
        if (pending_) {
            context_->keyValueChanged(*this, attribute);
        }
    }
    return true;
}

const StoreValue& ManagedObject::committedStoreValue(int attribute) const {
    if (committed_ && attribute >= 0 &&
        static_cast<std::size_t>(attribute) < committed_->values.size()) {
        return committed_->values[static_cast<std::size_t>(attribute)];
    }
    return storeValue(attribute);
}

std::int64_t ManagedObject::committedToOneRowid(int slot) const {
    // With no snapshot, the object has not changed since it was saved, so the current row number
    // is also the saved one.
    if (committed_) {
        return committed_->toOne[static_cast<std::size_t>(slot)];
    }
    return toOne_[static_cast<std::size_t>(slot)].rowid;
}

std::vector<int> ManagedObject::changedAttributes() const {
    std::vector<int> changed;
    for (int index : entity_->storedAttributes()) {
        const StoreValue& now = values_[static_cast<std::size_t>(index)];
        // An inserted object has no saved state, so each non-null value counts as changed. A Clean
        // object has no snapshot and reports nothing.
        if (state_ == State::Inserted) {
            if (!now.isNull()) {
                changed.push_back(index);
            }
        } else if (committed_) {
            const StoreValue& before = committed_->values[static_cast<std::size_t>(index)];
            if (before.kind() != now.kind() || before != now) {
                changed.push_back(index);
            }
        }
    }
    return changed;
}

QVariantMap ManagedObject::changedValues() const {
    QVariantMap changes;
    for (int index : changedAttributes()) {
        const auto& attribute = entity_->attributes()[static_cast<std::size_t>(index)];
        changes.insert(
            attribute.name,
            variantFromStoreValue(values_[static_cast<std::size_t>(index)], attribute.type));
    }
    return changes;
}

const RelationshipDescription* ManagedObject::relationshipNamed(QStringView name,
                                                                bool toMany) const {
    const RelationshipDescription* relationship = entity_->relationship(name);
    if (!relationship || relationship->toMany != toMany) {
        systemLogFormat(u"Store: %@ has no %@ relationship \"%@\"", entity_->name(),
                        toMany ? "to-many" : "to-one", name.toString());
        return nullptr;
    }
    return relationship;
}

std::shared_ptr<ManagedObject> ManagedObject::relatedObject(QStringView name) const {
    const RelationshipDescription* relationship = relationshipNamed(name, false);
    if (!relationship) {
        return nullptr;
    }
    ToOne& link = toOne_[static_cast<std::size_t>(relationship->slot)];
    // A destination that is alive in memory wins, which also covers unsaved destinations with row
    // 0.
    if (auto object = link.object.lock()) {
        return object;
    }
    if (link.rowid == 0 || !context_) {
        return nullptr;
    }
    // The fetched object is remembered in the weak link; toOne_ is mutable so this const method
    // can cache it.
    auto object = context_->objectForRow(*relationship->destination, link.rowid);
    link.object = object;
    return object;
}

bool ManagedObject::setRelatedObject(QStringView name,
                                     const std::shared_ptr<ManagedObject>& object) {
    const RelationshipDescription* relationship = relationshipNamed(name, false);
    if (!relationship || !canChange()) {
        return false;
    }
    // The destination must be of the relationship's entity, in the same context, and neither
    // deleted nor invalidated; null clears the link.
    if (object && (&object->entity() != relationship->destination || object->context_ != context_ ||
                   object->isDeleted() || object->state_ == State::Invalidated)) {
        systemLogFormat(u"Store: %@ cannot be the %@ of %@", object->description(),
                        relationship->name, description());
        return false;
    }
    ToOne& link = toOne_[static_cast<std::size_t>(relationship->slot)];
    const auto current = link.object.lock();
    const bool same =
        object ? (current == object || (object->rowid_ != 0 && link.rowid == object->rowid_))
               : (link.rowid == 0 && !current);
    if (same) {
        return true;
    }
    willChange();
    // An unsaved destination is stored with row 0 and is reachable only through the weak link.
    link.rowid = object ? object->rowid_ : 0;
    link.object = object;
    context_->entityChanged(*entity_);
    return true;
}

StoreResult<std::vector<std::shared_ptr<ManagedObject>>> ManagedObject::relatedObjects(
    QStringView name) const {
    const RelationshipDescription* relationship = relationshipNamed(name, true);
    if (!relationship) {
        return StoreError::make(StoreError::Code::InvalidFetch,
                                QStringLiteral("%1 has no to-many relationship \"%2\"")
                                    .arg(entity_->name(), name.toString()));
    }
    // A gone object or one with no context has no members left, and this is not an error.
    if (!context_ || state_ == State::Gone) {
        return std::vector<std::shared_ptr<ManagedObject>>{};
    }
    return context_->fetchRelated(*relationship, *this);
}

std::shared_ptr<StoreError> ManagedObject::setRelatedObjects(
    QStringView name, const std::vector<std::shared_ptr<ManagedObject>>& objects) {
    const RelationshipDescription* relationship = relationshipNamed(name, true);
    if (!relationship) {
        return StoreError::make(StoreError::Code::InvalidFetch,
                                QStringLiteral("%1 has no to-many relationship \"%2\"")
                                    .arg(entity_->name(), name.toString()));
    }
    if (!canChange() || !context_) {
        return StoreError::make(StoreError::Code::Validation,
                                QStringLiteral("%1 can no longer change").arg(description()));
    }
    // Every new member is checked before anything changes, so one bad object leaves the set as it
    // was.
    for (const auto& object : objects) {
        if (!object || &object->entity() != relationship->destination ||
            object->context_ != context_ || !object->canChange()) {
            return StoreError::make(StoreError::Code::Validation,
                                    QStringLiteral("%1 cannot join %2 of %3")
                                        .arg(object ? object->description() : QStringLiteral("nil"),
                                             relationship->name, description()));
        }
    }
    auto current = relatedObjects(name);
    if (!current) {
        return current.error();
    }
    const QString& inverse = relationship->inverse->name;
    // Members that stay are left alone. Members that leave are deleted under Cascade, or have
    // their inverse link cleared otherwise.
    for (const auto& member : *current) {
        if (std::find(objects.begin(), objects.end(), member) != objects.end()) {
            continue;
        }
        if (relationship->deleteRule == DeleteRule::Cascade) {
            context_->deleteObject(member);
        } else {
            member->setRelatedObject(inverse, nullptr);
        }
    }
    // Membership is written as the inverse to-one on each member, pointing back at this object;
    // shared_from_this needs this object to be held by a shared_ptr.
    const auto self = shared_from_this();
    for (const auto& object : objects) {
        object->setRelatedObject(inverse, self);
    }
    return nullptr;
}

}  // namespace platform
