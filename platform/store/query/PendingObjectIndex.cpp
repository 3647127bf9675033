/*
 * Indexes one entity's unsaved objects so that a fetch tests only those whose key values may
 * match. noteChanged appends objects to changed_. Each key files the notes past its own caughtUp
 * only when candidates asks it, placing each object in a bucket named by the combined equalityHash
 * of its values at the key's attributes. filedUnder remembers each object's bucket so that a
 * changed object moves to its new one. Once every key has caught up, the notes are dropped.
 */
#include "platform/store/query/PendingObjectIndex.h"

#include "platform/store/ManagedObject.h"
#include "platform/store/query/CompiledPredicate.h"

#include <QtCore/QHashFunctions>

#include <algorithm>
#include <bit>
#include <cmath>

namespace platform::detail {

namespace {

// Returned by reference when no bucket matches, so candidates never hands back a temporary.
const std::vector<ManagedObject*> kNoObjects;

std::size_t combine(std::size_t seed, std::size_t value) {
    // The result depends on order: hashing the same values in another attribute order gives
    // another hash.
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

}  // namespace

std::size_t equalityHash(const StoreValue& value, std::size_t seed) {
    constexpr double kTwoTo63 = 9223372036854775808.0;
    switch (value.kind()) {
        case StoreValue::Kind::Null:
            return combine(seed, 0);
        case StoreValue::Kind::Integer:
            return combine(seed, qHash(value.toInteger()));
        case StoreValue::Kind::Real: {
            const double real = value.toReal();
            // The range check keeps the cast defined: 3.0 hashes as the integer 3, while 2^63 or
            // 0.5 hash by their bit pattern.
            if (std::trunc(real) == real && real >= -kTwoTo63 && real < kTwoTo63) {
                return combine(seed, qHash(static_cast<std::int64_t>(real)));
            }
            return combine(seed, qHash(std::bit_cast<std::uint64_t>(real)));
        }
        case StoreValue::Kind::Text:
            return combine(seed, qHash(value.toText()));
        case StoreValue::Kind::Blob:
            return combine(seed, qHash(value.toBlob()));
    }
    // Reached only by a kind the switch does not list; the seed comes back unchanged.
    return seed;
}

int PendingObjectIndex::keyFor(const std::vector<int>& attributes,
                               const std::vector<std::shared_ptr<ManagedObject>>& pending) {
    // Keys match only by an identical attribute vector, so callers must pass the attributes sorted
    // the same way each time.
    for (std::size_t i = 0; i < keys_.size(); ++i) {
        if (keys_[i].attributes == attributes) {
            return static_cast<int>(i);
        }
    }
    Key& key = keys_.emplace_back();
    key.attributes = attributes;
    for (int attribute : attributes) {
        // Grows the flags so that usesAttribute can index them directly.
        if (usedAttributes_.size() <= static_cast<std::size_t>(attribute)) {
            usedAttributes_.resize(static_cast<std::size_t>(attribute) + 1, false);
        }
        usedAttributes_[static_cast<std::size_t>(attribute)] = true;
    }
    // Every noted object is unsaved, so filing them all leaves nothing noted for this key.
    for (const auto& object : pending) {
        file(key, *object);
    }
    key.caughtUp = changed_.size();
    // Also marks the last note as filed, so that noteChanged records that object again if it
    // changes once more.
    filedByAny_ = changed_.size();
    return static_cast<int>(keys_.size()) - 1;
}

void PendingObjectIndex::noteChanged(ManagedObject& object) {
    if (keys_.empty()) {
        return;
    }
    // Setting a record's key values one after another notes the same object each time.
    if (!changed_.empty() && changed_.back() == &object && filedByAny_ < changed_.size()) {
        return;
    }
    changed_.push_back(&object);
}

const std::vector<ManagedObject*>& PendingObjectIndex::candidates(
    int key, const std::vector<BoundParam>& params, const std::vector<int>& keySlots) {
    Key& k = keys_[static_cast<std::size_t>(key)];
    catchUp(k);
    std::size_t hash = 0;
    // Hashes exactly as hashOf does, so keySlots must follow the key's attribute order or nothing
    // matches.
    for (int slot : keySlots) {
        hash = equalityHash(params[static_cast<std::size_t>(slot)].value, hash);
    }
    const auto it = k.buckets.find(hash);
    return it == k.buckets.end() ? kNoObjects : it->second;
}

void PendingObjectIndex::clear() {
    changed_.clear();
    filedByAny_ = 0;
    for (Key& key : keys_) {
        key.buckets.clear();
        key.filedUnder.clear();
        key.caughtUp = 0;
    }
}

void PendingObjectIndex::catchUp(Key& key) {
    if (key.caughtUp == changed_.size()) {
        return;
    }
    for (std::size_t i = key.caughtUp; i < changed_.size(); ++i) {
        // An object noted twice is filed twice; file returns early when its hash has not changed.
        file(key, *changed_[i]);
    }
    key.caughtUp = changed_.size();
    filedByAny_ = changed_.size();
    // Once every key has filed every note, the notes can go.
    if (std::all_of(keys_.begin(), keys_.end(),
                    [this](const Key& k) { return k.caughtUp == changed_.size(); })) {
        changed_.clear();
        filedByAny_ = 0;
        for (Key& k : keys_) {
            k.caughtUp = 0;
        }
    }
}

std::size_t PendingObjectIndex::hashOf(const Key& key, const ManagedObject& object) {
    std::size_t hash = 0;
    for (int attribute : key.attributes) {
        hash = equalityHash(object.storeValue(attribute), hash);
    }
    return hash;
}

void PendingObjectIndex::file(Key& key, ManagedObject& object) {
    const std::size_t hash = hashOf(key, object);
    const auto [filed, inserted] = key.filedUnder.try_emplace(&object, hash);
    if (!inserted) {
        if (filed->second == hash) {
            return;
        }
        // Removing the object from its old bucket keeps it in at most one bucket per key; an
        // emptied bucket is erased.
        if (const auto old = key.buckets.find(filed->second); old != key.buckets.end()) {
            auto& bucket = old->second;
            bucket.erase(std::remove(bucket.begin(), bucket.end(), &object), bucket.end());
            if (bucket.empty()) {
                key.buckets.erase(old);
            }
        }
        filed->second = hash;
    }
    key.buckets[hash].push_back(&object);
}

}  // namespace platform::detail
