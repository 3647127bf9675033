#pragma once

#include "platform/store/StoreValue.h"

#include <QtCore/QString>

#include <cstddef>
#include <unordered_map>
#include <vector>

namespace platform {
class EntityDescription;
class ManagedObject;
}  // namespace platform

namespace platform::detail {

class SqliteConnection;

// For each unique index of one entity whose last attribute is a number ("conversation_id,
// message_nr"): per value of the attributes before it, a number that no row of the file exceeds
// there. Records that arrive in order ask for keys above everything stored, and such a key is
// known to be new without a look in the file.
//
// A ceiling is read from the file the first time its values are asked for, and raised by each save
// of the owning context. Deleted rows leave it where it is: it may be too high, never too low. It
// holds only while no other connection writes the file; the context forgets every ceiling when
// another one has.
class FileKeyCeilings {
public:
    explicit FileKeyCeilings(const EntityDescription& entity);

    // The ceiling of a unique index whose attributes are all among `attributes` when there is
    // one, with its attributes in the index's order, the number last; -1 otherwise.
    int ceilingFor(const std::vector<int>& attributes, std::vector<int>* indexOrder) const;
    // Whether the file may hold a row with `values` (the index's values, in its order). Reads the
    // ceiling from the file when it is not known yet; true when it cannot tell.
    bool mayHold(int ceiling, const std::vector<const StoreValue*>& values, SqliteConnection& db);
    // After a save wrote the object's row.
    void raise(const ManagedObject& object);
    void clear();

private:
    struct Entry {
        std::vector<StoreValue> prefix;
        // Null when no row has the prefix; an integer or real otherwise.
        StoreValue highest;
        // Set when the file holds a value that numbers cannot be compared with.
        bool unknown = false;
    };
    struct Ceiling {
        std::vector<int> attributes;  // in the index's order, the number last
        std::vector<StoreValue::Kind> prefixKinds;
        QString maxSql;
        std::unordered_map<std::size_t, std::vector<Entry>> entries;
    };

    static std::size_t prefixHash(const std::vector<const StoreValue*>& prefix);
    static Entry* find(Ceiling& ceiling, std::size_t hash,
                       const std::vector<const StoreValue*>& prefix);

    std::vector<Ceiling> ceilings_;
};

}  // namespace platform::detail
