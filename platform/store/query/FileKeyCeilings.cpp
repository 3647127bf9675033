/*
 * For each unique index of an entity whose attributes are all stored and whose last attribute is a
 * whole-number type, keeps a query for the highest value of that last attribute under given values
 * of the others, and caches each answer by those prefix values. ceilingFor picks the ceiling that
 * a fetch's equalities cover whole; mayHold tells whether the file can hold a row with given key
 * values, reading max() once per prefix and then answering from the cache; raise keeps cached
 * maxima current as rows are saved; clear drops every cached answer. Every doubtful case in
 * mayHold answers true, so only a false lets a caller skip the file.
 */
#include "platform/store/query/FileKeyCeilings.h"

#include "platform/store/EntityDescription.h"
#include "platform/store/ManagedObject.h"
#include "platform/store/query/PendingObjectIndex.h"
#include "platform/store/sqlite/SqliteConnection.h"
#include "platform/store/sqlite/StoreSql.h"

#include <sqlite3.h>

#include <algorithm>

namespace platform::detail {

namespace {

bool isNumber(const StoreValue& value) {
    return value.kind() == StoreValue::Kind::Integer || value.kind() == StoreValue::Kind::Real;
}

bool isWholeNumberType(AttributeType type) {
    return type == AttributeType::Integer16 || type == AttributeType::Integer32 ||
           type == AttributeType::Integer64;
}

}  // namespace

FileKeyCeilings::FileKeyCeilings(const EntityDescription& entity) {
    for (const IndexDescription& index : entity.indexes()) {
        // Indexes that aren't unique or have no attributes give no ceiling; a missing or transient
        // attribute drops the whole index.
        if (!index.unique || index.attributes.isEmpty()) {
            continue;
        }
        Ceiling ceiling;
        QStringList conditions;
        bool usable = true;
        for (qsizetype i = 0; i < index.attributes.size(); ++i) {
            const QString& name = index.attributes[i];
            const AttributeDescription* attribute = entity.attribute(name);
            usable = attribute && !attribute->transient;
            if (!usable) {
                break;
            }
            ceiling.attributes.push_back(attribute->index);
            // Each prefix attribute becomes a numbered parameter in index order and records its
            // stored kind: a unique (feed, seq) gives SELECT max("seq") FROM "Entity" WHERE "feed"
            // = ?1.
            if (i + 1 < index.attributes.size()) {
                ceiling.prefixKinds.push_back(storedKind(attribute->type));
                conditions << QStringLiteral("%1 = ?%2").arg(quoted(name)).arg(i + 1);
            } else {
                // Only the last attribute must be Integer16, Integer32 or Integer64.
                usable = isWholeNumberType(attribute->type);
            }
        }
        if (!usable) {
            continue;
        }
        ceiling.maxSql = QStringLiteral("SELECT max(%1) FROM %2")
                             .arg(quoted(index.attributes.last()), quoted(entity.name()));
        if (!conditions.isEmpty()) {
            ceiling.maxSql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
        }
        ceilings_.push_back(std::move(ceiling));
    }
}

int FileKeyCeilings::ceilingFor(const std::vector<int>& attributes,
                                std::vector<int>* indexOrder) const {
    // Returns the first ceiling whose attributes all appear in `attributes`; extra attributes are
    // allowed, and indexOrder gets the ceiling's own order for reading the values.
    for (std::size_t i = 0; i < ceilings_.size(); ++i) {
        const std::vector<int>& own = ceilings_[i].attributes;
        if (std::all_of(own.begin(), own.end(), [&](int attribute) {
                return std::find(attributes.begin(), attributes.end(), attribute) !=
                       attributes.end();
            })) {
            *indexOrder = own;
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::size_t FileKeyCeilings::prefixHash(const std::vector<const StoreValue*>& prefix) {
    // Chains equalityHash over the prefix from 0; different prefixes can share a hash, which find
    // tells apart.
    std::size_t hash = 0;
    for (const StoreValue* value : prefix) {
        hash = equalityHash(*value, hash);
    }
    return hash;
}

FileKeyCeilings::Entry* FileKeyCeilings::find(Ceiling& ceiling, std::size_t hash,
                                              const std::vector<const StoreValue*>& prefix) {
    const auto it = ceiling.entries.find(hash);
    if (it == ceiling.entries.end()) {
        return nullptr;
    }
    for (Entry& entry : it->second) {
        if (std::equal(entry.prefix.begin(), entry.prefix.end(), prefix.begin(), prefix.end(),
                       [](const StoreValue& a, const StoreValue* b) {
                           // Values match only with equal kind and compare 0, so Integer 3 and
                           // Real 3.0 are separate entries.
                           return a.kind() == b->kind() && StoreValue::compare(a, *b) == 0;
                       })) {
            return &entry;
        }
    }
    return nullptr;
}

bool FileKeyCeilings::mayHold(int index, const std::vector<const StoreValue*>& values,
                              SqliteConnection& db) {
    Ceiling& ceiling = ceilings_[static_cast<std::size_t>(index)];
    // The last value is the number looked up; the ones before it are the prefix, in the ceiling's
    // attribute order.
    const StoreValue& number = *values.back();
    // SQLite compares a text with a number column as the number it spells: only numbers are
    // compared here, and only prefixes of the kind the file keeps, as the file would see them.
    if (!isNumber(number)) {
        return true;
    }
    const std::vector<const StoreValue*> prefix(values.begin(), values.end() - 1);
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // A prefix of another kind than the column keeps would be converted by SQLite before
        // comparing, so the cache can't answer and the file is read.
        if (prefix[i]->kind() != ceiling.prefixKinds[i]) {
            return true;
        }
    }
    const std::size_t hash = prefixHash(prefix);
    Entry* entry = find(ceiling, hash, prefix);
    // On a miss the max is read once and cached; a failed prepare or step returns true and caches
    // nothing.
    if (!entry) {
        std::shared_ptr<StoreError> error;
        auto lease = db.prepare(ceiling.maxSql, &error);
        if (!lease) {
            return true;
        }
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            bindValue(lease.get(), static_cast<int>(i) + 1, *prefix[i]);
        }
        if (sqlite3_step(lease.get()) != SQLITE_ROW) {
            return true;
        }
        Entry read;
        for (const StoreValue* value : prefix) {
            read.prefix.push_back(*value);
        }
        read.highest = columnValue(lease.get(), 0);
        // A highest value that is not a number can't be compared, so the entry answers true from
        // then on.
        read.unknown = !read.highest.isNull() && !isNumber(read.highest);
        lease.release();
        auto& bucket = ceiling.entries[hash];
        bucket.push_back(std::move(read));
        entry = &bucket.back();
    }
    if (entry->unknown) {
        return true;
    }
    // With a highest of 41, asking for 42 gives false and 41 gives true; a null highest, no rows
    // under the prefix, gives false.
    return !entry->highest.isNull() && StoreValue::compare(number, entry->highest) <= 0;
}

void FileKeyCeilings::raise(const ManagedObject& object) {
    for (Ceiling& ceiling : ceilings_) {
        // Ceilings with nothing cached have no answer to keep current.
        if (ceiling.entries.empty()) {
            continue;
        }
        std::vector<const StoreValue*> prefix;
        bool storedAsIs = true;
        bool matchable = true;
        for (std::size_t i = 0; i + 1 < ceiling.attributes.size(); ++i) {
            const StoreValue& value = object.storeValue(ceiling.attributes[i]);
            matchable = matchable && !value.isNull();
            storedAsIs = storedAsIs && (value.isNull() || value.kind() == ceiling.prefixKinds[i]);
            prefix.push_back(&value);
        }
        if (!storedAsIs) {
            // The file keeps the row under values converted from these: no entry can be trusted.
            ceiling.entries.clear();
            continue;
        }
        const StoreValue& number = object.storeValue(ceiling.attributes.back());
        if (!matchable || number.isNull()) {
            continue;  // no equality finds this row
        }
        Entry* entry = find(ceiling, prefixHash(prefix), prefix);
        // Prefixes not cached yet are read from the file when asked, and that read already
        // includes this row.
        if (!entry) {
            continue;  // read from the file when asked, this row with it
        }
        // A non-number value makes the entry unknown; a number above the highest raises it, e.g.
        // 41 to 45.
        if (!isNumber(number)) {
            entry->unknown = true;
        } else if (entry->highest.isNull() || StoreValue::compare(number, entry->highest) > 0) {
            entry->highest = number;
        }
    }
}

void FileKeyCeilings::clear() {
    // Keeps the ceilings and their queries; only cached answers go, to be read again on the next
    // mayHold.
    for (Ceiling& ceiling : ceilings_) {
        ceiling.entries.clear();
    }
}

}  // namespace platform::detail
