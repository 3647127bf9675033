/*
 * Fills a stored object's attributes from a parsed service record, keeps a 32-bit mask of fields
 * with unsent local changes in one integer attribute, builds the request that sends a dirty field,
 * and batches change notices to observers. setField and updateField read a value through
 * readRequired or readOptional and write it with applyRecordValue, which first announces the key
 * through willChangeProperty. Announced keys collect in changedProperties_ until
 * notifyPropertyChanges delivers them, either directly or once after kNotificationDelay through
 * scheduleNotifyPropertyChanges. getSyncRequest walks the mask, and the handlers it adds clear a
 * field's bit on success or on a refusal.
 */
#include "ZelvoKit/model/ZVManagedObject.h"

#include "ZelvoKit/ZelvoApi/api/ZVApiRequest.h"
#include "ZelvoKit/ZelvoApi/session/ZVApiSession.h"
#include "ZelvoKit/support/base/ZVJsonParser.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"

namespace {

using platform::AttributeType;
using platform::StoreValue;
using JsonClass = ZVJsonParser::JsonClass;

// Errors in this range mean the service will never take the change: the field is dropped.
constexpr int kFirstRejectingStatus = 400;
constexpr int kLastRejectingStatus = 499;

// Strings are asked for as JSON strings and every other type as a number; readOptional uses this
// only to test whether a numeric value is present.
JsonClass jsonClassOf(AttributeType type) {
    return type == AttributeType::String ? JsonClass::String : JsonClass::Number;
}

// The reader's required form: nothing (and error 1002 or 1003 in the parser) unless the record
// has a value of the right kind.
std::optional<StoreValue> readRequired(const QString& name, AttributeType type,
                                       ZVJsonParser& parser) {
    // A type without a case here, or a value of the wrong kind, gives nothing. A null text counts
    // as absent, so an empty string is still read, and a date must be valid.
    switch (type) {
        case AttributeType::Integer32:
        case AttributeType::Integer64:
            if (const auto number = parser.extractInt(name)) {
                return StoreValue::integer(*number);
            }
            break;
        case AttributeType::Double:
        case AttributeType::Float:
            if (const auto number = parser.extractFloat(name)) {
                return StoreValue::real(*number);
            }
            break;
        case AttributeType::String:
            if (const QString text = parser.extractString(name); !text.isNull()) {
                return StoreValue::text(text);
            }
            break;
        case AttributeType::Boolean:
            if (const auto flag = parser.extractBool(name)) {
                return StoreValue::boolean(*flag);
            }
            break;
        case AttributeType::Date:
            if (const QDateTime date = parser.extractDate(name); date.isValid()) {
                return StoreValue::date(date);
            }
            break;
        default:
            break;
    }
    return std::nullopt;
}

// The same seven types that readRequired has cases for; setField checks this first, so it never
// reaches readRequired's default branch.
bool isReadableType(AttributeType type) {
    switch (type) {
        case AttributeType::Integer32:
        case AttributeType::Integer64:
        case AttributeType::Double:
        case AttributeType::Float:
        case AttributeType::String:
        case AttributeType::Boolean:
        case AttributeType::Date:
            return true;
        default:
            return false;
    }
}

}  // namespace

// A negative index means the entity has no mask attribute; uncommittedFields() then reports no
// dirty fields and setUncommittedFields() only logs.
ZVManagedObject::ZVManagedObject(const platform::EntityDescription& entity)
    : ManagedObject(entity),
      uncommittedFieldsIndex_(entity.attributeIndex(kUncommittedFieldsAttribute)) {}

// No delivery stays scheduled once the object is gone; the callback would find nothing through its
// weak pointer anyway.
ZVManagedObject::~ZVManagedObject() {
    notification_.cancel();
}

void ZVManagedObject::addBaseAttributes(platform::EntityDescription& entity) {
    // 64 bits, so that a mask with bit 31 set stays positive and "uncommitted_fields > 0" finds it.
    entity.addAttribute(kUncommittedFieldsAttribute.toString(), AttributeType::Integer64);
}

const QStringList& ZVManagedObject::keyFields() const {
    static const QStringList none;
    return none;
}

const QStringList& ZVManagedObject::propertyNotificationOrder() const {
    static const QStringList none;
    return none;
}

QString ZVManagedObject::guid() const {
    return QString();
}

// With this default, getSyncRequest clears every dirty bit it meets and returns null.
std::shared_ptr<ZVApiRequest> ZVManagedObject::getSyncRequestForField(int) {
    return nullptr;
}

// --- filling from a record ---

void ZVManagedObject::setField(const QString& name, ZVJsonParser& parser) {
    // A negative index is an unknown name: it is logged and the record is not read.
    const int index = entity().attributeIndex(name);
    if (index < 0) {
        ZVLogError(u"No attribute \"%@\" in entity \"%@\"", name, entity().name());
        return;
    }
    const platform::AttributeDescription& attribute =
        entity().attributes()[static_cast<std::size_t>(index)];
    if (!isReadableType(attribute.type)) {
        // The stored value is kept: the record cannot say what it should become.
        ZVLogError(u"Unexpected type (%ld) of attribute \"%@\" of entity \"%@\"",
                   attribute.typeCode(), name, entity().name());
        return;
    }
    const StoreValue& stored = storeValue(index);
    // The default stands in for an unset value. As a result, the required form, which logs when
    // the key is missing, is used only for a non-optional attribute that has neither a stored
    // value nor a default.
    const StoreValue& current = stored.isNull() ? attribute.defaultValue : stored;

    std::optional<StoreValue> incoming;
    if (attribute.type == AttributeType::Boolean) {
        // A boolean without a value reads as false, so a missing key stores false.
        const bool flag = current.isNull() ? false : current.toBool();
        // For a boolean, a value already held is the fallback for a missing key. The required form
        // is used only when nothing is held yet or the object is new.
        if ((current.isNull() || readingNewObject_) && !attribute.optional) {
            incoming = readRequired(name, attribute.type, parser);
        } else {
            incoming = StoreValue::boolean(parser.extractBool(name, flag));
        }
    } else if (current.isNull() && !attribute.optional) {
        incoming = readRequired(name, attribute.type, parser);
    } else {
        incoming = readOptional(name, attribute.type, parser);
    }
    // Nothing read, or a null read, keeps the stored value.
    if (!incoming || incoming->isNull()) {
        return;
    }
    // A boolean read from nothing is still written, so that no stored boolean stays without a
    // value for "= 0" fetches to miss.
    const StoreValue& compared = attribute.type == AttributeType::Boolean ? stored : current;
    // Example: nothing is stored, the default is true and the key is missing. The flag is true and
    // the comparison value is null, so true is written instead of skipped.
    if (!compared.isNull() && *incoming == compared) {
        return;
    }
    applyRecordValue(index, *incoming);
}

// Names are read in order, and a failure on one does not stop the others.
void ZVManagedObject::setFields(const QStringList& names, ZVJsonParser& parser) {
    for (const QString& name : names) {
        setField(name, parser);
    }
}

std::optional<StoreValue> ZVManagedObject::readOptional(const QString& name, AttributeType type,
                                                        ZVJsonParser& parser) {
    // Absent, null and wrong kind all keep the current value; only the last leaves an error.
    // Texts and dates, most of a record, are read in one lookup by the optional forms, which
    // give the same values and errors.
    switch (type) {
        case AttributeType::String:
            if (const QString text = parser.extractString(name, QString()); !text.isNull()) {
                return StoreValue::text(text);
            }
            return std::nullopt;
        case AttributeType::Date:
            if (const QDateTime date = parser.extractDate(name, QDateTime()); date.isValid()) {
                return StoreValue::date(date);
            }
            return std::nullopt;
        default:
            break;
    }
    // Numbers take two lookups. This probe settles whether a value is present, then readRequired
    // reads and converts it.
    if (parser.extractValue(name, false, jsonClassOf(type)).isUndefined()) {
        return std::nullopt;
    }
    return readRequired(name, type, parser);
}

void ZVManagedObject::applyRecordValue(int attribute, const StoreValue& value) {
    // A deleted object ignores record values. The change is announced before it is written.
    if (isDeleted()) {
        return;
    }
    willChangeProperty(entity().attributes()[static_cast<std::size_t>(attribute)].name);
    setStoreValue(attribute, value);
}

void ZVManagedObject::updateIntField(const QString& name, ZVJsonParser& parser) {
    updateField(name, AttributeType::Integer64, parser);
}

void ZVManagedObject::updateStringField(const QString& name, ZVJsonParser& parser) {
    updateField(name, AttributeType::String, parser);
}

void ZVManagedObject::updateDateField(const QString& name, ZVJsonParser& parser) {
    updateField(name, AttributeType::Date, parser);
}

// Unlike setField, the value is read as the given type rather than the attribute's own, there is
// no required form, and only the stored value is compared, without the default.
void ZVManagedObject::updateField(const QString& name, AttributeType readAs, ZVJsonParser& parser) {
    const int index = entity().attributeIndex(name);
    if (index < 0) {
        ZVLogError(u"No attribute \"%@\" in entity \"%@\"", name, entity().name());
        return;
    }
    const auto incoming = readOptional(name, readAs, parser);
    const StoreValue& current = storeValue(index);
    if (incoming && (current.isNull() || current != *incoming)) {
        applyRecordValue(index, *incoming);
    }
}

// --- dirty fields ---

std::uint32_t ZVManagedObject::uncommittedFields() const {
    if (uncommittedFieldsIndex_ < 0) {
        return 0;
    }
    const StoreValue& value = storeValue(uncommittedFieldsIndex_);
    // Only the low 32 bits are kept. A mask with bit 31 set is stored as 2147483648 and reads back
    // as 0x80000000.
    return value.isNull() ? 0 : static_cast<std::uint32_t>(value.toInteger());
}

void ZVManagedObject::setUncommittedFields(std::uint32_t mask) {
    if (uncommittedFieldsIndex_ < 0) {
        ZVLogError(u"No attribute \"%@\" in entity \"%@\"", kUncommittedFieldsAttribute.toString(),
                   entity().name());
        return;
    }
    // A clean object holds null, not 0; uncommittedFields() reads either as 0.
    if (mask == 0) {
        setNull(uncommittedFieldsIndex_);
    } else {
        setInteger(uncommittedFieldsIndex_, mask);
    }
}

bool ZVManagedObject::isFieldDirty(int field) const {
    // Field 3 tests bit 8. A field outside 0..kFieldCount-1 is never dirty.
    return field >= 0 && field < kFieldCount &&
           (uncommittedFields() & (std::uint32_t{1} << field)) != 0;
}

void ZVManagedObject::setField(int field, bool dirty) {
    storeDirtyBit(field, dirty);
}

void ZVManagedObject::storeDirtyBit(int field, bool dirty) {
    if (field < 0 || field >= kFieldCount) {
        return;
    }
    const std::uint32_t mask = uncommittedFields();
    const std::uint32_t bit = std::uint32_t{1} << field;
    // The attribute is written only when the mask changes. Example: mask 0b101 with field 2
    // cleared gives 0b001; clearing it again writes nothing.
    const std::uint32_t changed = dirty ? (mask | bit) : (mask & ~bit);
    if (changed != mask) {
        setUncommittedFields(changed);
    }
}

std::weak_ptr<ZVManagedObject> ZVManagedObject::weakSelf() {
    // This is empty when no shared_ptr owns the object, and the handlers below then do nothing.
    return std::static_pointer_cast<ZVManagedObject>(weak_from_this().lock());
}

std::shared_ptr<ZVApiRequest> ZVManagedObject::getSyncRequest() {
    // Fields go in ascending order and at most one request is returned per call. Example: with
    // mask 0b110, if field 1 has no request its bit is cleared, and field 2's request is returned
    // with bit 2 still set.
    for (int field = 0; field < kFieldCount; ++field) {
        if (!isFieldDirty(field)) {
            continue;
        }
        std::shared_ptr<ZVApiRequest> request = getSyncRequestForField(field);
        if (!request) {
            storeDirtyBit(field, false);
            continue;
        }
        const std::weak_ptr<ZVManagedObject> weak = weakSelf();
        // Handlers the subclass already set are kept, and clearing the bit is then left to them.
        if (!request->errorHandler()) {
            request->setErrorHandler([weak, field](const ZVErrorPtr& error) {
                const auto self = weak.lock();
                // Only a 4xx refusal drops the change. Other errors leave the bit set, so the next
                // call builds the request again.
                if (self && isRefusal(error)) {
                    self->setField(field, false);
                }
            });
        }
        if (!request->handler()) {
            request->setHandler([weak, field](ZVJsonParser&) -> ZVErrorPtr {
                if (const auto self = weak.lock()) {
                    self->setField(field, false);
                }
                return nullptr;
            });
        }
        return request;
    }
    return nullptr;
}

// --- batched change notification ---

void ZVManagedObject::willChangeProperties(const QStringList& keys) {
    // Without observers nothing is recorded. Each key gets one willChangeValueForKey per batch,
    // matched by one didChangeValueForKey in notifyPropertyChanges.
    if (!hasObservers()) {
        return;
    }
    for (const QString& key : keys) {
        if (!changedProperties_.contains(key)) {
            willChangeValueForKey(key);
            changedProperties_.append(key);
        }
    }
}

void ZVManagedObject::willChangeProperty(const QString& key) {
    // Every field of every record read passes here: nothing is made for an object nobody watches.
    if (hasObservers()) {
        willChangeProperties(QStringList{key});
    }
}

void ZVManagedObject::scheduleNotifyPropertyChanges() {
    // One pending delivery covers every key recorded until it runs, so no second one is scheduled.
    if (changedProperties_.isEmpty() || notification_.isValid()) {
        return;
    }
    const std::weak_ptr<ZVManagedObject> weak = weakSelf();
    notification_ = platform::Scheduler::main().after(kNotificationDelay, [weak] {
        if (const auto self = weak.lock()) {
            self->notifyPropertyChanges();
        }
    });
}

void ZVManagedObject::notifyPropertyChanges() {
    // The handle is reset so that the next change can schedule a new delivery; a direct call also
    // flushes early.
    notification_.cancel();
    notification_ = {};
    if (changedProperties_.isEmpty()) {
        return;
    }
    // Keys recorded by observers during the delivery belong to the next one.
    QStringList remaining;
    remaining.swap(changedProperties_);
    QStringList ordered;
    ordered.reserve(remaining.size());
    // Keys named in propertyNotificationOrder() go first, in that order, and the rest follow in
    // recorded order. Example: order [a, b] with recorded [c, b, a] delivers a, b, c.
    for (const QString& key : propertyNotificationOrder()) {
        if (remaining.removeOne(key)) {
            ordered.append(key);
        }
    }
    ordered.append(remaining);
    // An observer may let go of the last reference to the object.
    const auto keepAlive = weak_from_this().lock();
    for (const QString& key : ordered) {
        didChangeValueForKey(key);
    }
}

QString ZVManagedObject::desc() const {
    return platform::format(u"%@: %x", entity().name(), reinterpret_cast<quintptr>(this));
}

bool ZVManagedObject::isRefusal(const ZVErrorPtr& error) {
    // Codes 400 to 499 inclusive. A null error is not a refusal, so 404 clears the field but 500
    // leaves it dirty.
    return error && error->code() >= kFirstRejectingStatus && error->code() <= kLastRejectingStatus;
}
