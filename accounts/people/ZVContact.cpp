#include "accounts/people/ZVContact.h"

#include "ZelvoKit/model/Contact.h"
#include "ZelvoKit/model/Team.h"

#include <QtCore/QStringBuilder>
#include <QtCore/QtEndian>

#include <unicode/coll.h>
#include <unicode/localpointer.h>
#include <unicode/locid.h>
#include <unicode/ucol.h>
#include <unicode/uset.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Primary strength: base letters only, so "É" and "e" and "E" weigh the same. One collator for
// the process; the list is made and sorted on the main thread only.
icu::Collator* contactNameCollator() {
    // The root order: the same for every user, whatever the process's locale (a POSIX locale's
    // own order would put every capital first).
    static std::unique_ptr<icu::Collator> collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::Collator> made(
            icu::Collator::createInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status)) {
            made.reset();
        }
        if (made) {
            made->setStrength(icu::Collator::PRIMARY);
        }
        return made;
    }();
    return collator.get();
}

// The collator's ranks of the characters whose place it decides by one primary weight of their
// own, whatever surrounds them: printable Latin-1 and Latin Extended-A, less those that would
// complete a contraction, expand to several primaries or are ignored. A name of such characters
// alone is ordered by its characters' ranks exactly as the collator orders it, and making that key
// costs a table read per character where the collator's own sort key costs thousands of steps.
class PrimaryRanks {
public:
    // 0: the character has no rank.
    std::uint8_t rank(char16_t unit) const { return unit < kEnd ? ranks_[unit] : 0; }

    static const PrimaryRanks& shared() {
        static const PrimaryRanks ranks = [] {
            PrimaryRanks made;
            if (icu::Collator* collator = contactNameCollator();
                collator && !made.build(*collator, kEnd)) {
                // Too many weights for a byte each: ASCII alone has few enough.
                made = PrimaryRanks();
                made.build(*collator, kAsciiEnd);
            }
            return made;
        }();
        return ranks;
    }

private:
    static constexpr char16_t kFirst = 0x20;
    static constexpr char16_t kAsciiEnd = 0x7f;
    static constexpr char16_t kEnd = 0x180;
    static constexpr std::size_t kMostRanks = 255;
    static constexpr int32_t kMostContractionUnits = 64;

    // Whether the ranks fit a byte; none are kept when they do not.
    bool build(icu::Collator& collator, char16_t end) {
        const std::vector<bool> contracting = contractionUnits(end);
        if (contracting.empty()) {
            return true;
        }
        // Each character's primary key (its weights' bytes, in the collator's order), and whether
        // it is one collation element: an expanding character counts only where its key is one
        // such character's key, as "Á" has the key of "A" while "ß" has that of "ss".
        UErrorCode status = U_ZERO_ERROR;
        icu::LocalUSetPointer expansions(uset_openEmpty());
        icu::LocalUCollatorPointer root(ucol_open("", &status));
        ucol_getContractionsAndExpansions(root.getAlias(), nullptr, expansions.getAlias(), true,
                                          &status);
        if (U_FAILURE(status)) {
            return true;
        }
        std::vector<std::string> keys(end);
        std::map<std::string, std::uint8_t> singles;
        for (char16_t unit = kFirst; unit < end; ++unit) {
            if (contracting[unit]) {
                continue;
            }
            constexpr int32_t kKeyCapacity = 32;
            std::array<uint8_t, kKeyCapacity> bytes{};
            const int32_t length = collator.getSortKey(&unit, 1, bytes.data(), kKeyCapacity);
            // An ignored character's key is its terminating zero alone.
            if (length <= 1 || length > kKeyCapacity) {
                continue;
            }
            keys[unit].assign(reinterpret_cast<const char*>(bytes.data()),
                              static_cast<std::size_t>(length - 1));
            if (!uset_contains(expansions.getAlias(), unit)) {
                singles.emplace(keys[unit], 0);
            }
        }
        if (singles.size() > kMostRanks) {
            return false;
        }
        // std::string compares bytes unsigned, as the collator's keys are ordered.
        std::uint8_t next = 1;
        for (auto& [key, rank] : singles) {
            rank = next++;
        }
        for (char16_t unit = kFirst; unit < end; ++unit) {
            if (const auto found = singles.find(keys[unit]);
                !keys[unit].empty() && found != singles.end()) {
                ranks_[unit] = found->second;
            }
        }
        return true;
    }

    // The characters below `end` left out so that no contraction or context of the root order
    // applies to a name of the others; empty when they cannot be told.
    static std::vector<bool> contractionUnits(char16_t end) {
        UErrorCode status = U_ZERO_ERROR;
        icu::LocalUCollatorPointer root(ucol_open("", &status));
        icu::LocalUSetPointer contractions(uset_openEmpty());
        ucol_getContractionsAndExpansions(root.getAlias(), contractions.getAlias(), nullptr, true,
                                          &status);
        if (U_FAILURE(status)) {
            return {};
        }
        std::vector<bool> units(end, false);
        const int32_t items = uset_getItemCount(contractions.getAlias());
        for (int32_t item = 0; item < items; ++item) {
            std::array<UChar, kMostContractionUnits> text{};
            UChar32 first = 0;
            UChar32 last = 0;
            UErrorCode itemStatus = U_ZERO_ERROR;
            const int32_t length = uset_getItem(contractions.getAlias(), item, &first, &last,
                                                text.data(), kMostContractionUnits, &itemStatus);
            if (U_FAILURE(itemStatus)) {
                return {};
            }
            if (length == 0) {
                for (UChar32 c = first; c <= last && c < end; ++c) {
                    units[static_cast<std::size_t>(c)] = true;
                }
            }
            // A contraction applies only to a name with all its characters: one of them out of
            // the table's range, a combining mark say, keeps such names from having keys. One of
            // an in-range contraction's characters, the highest ("·" of "l·"), is left out.
            const UChar* textBegin = text.data();
            const UChar* textEnd = textBegin + length;
            if (length > 0 && std::all_of(textBegin, textEnd,
                                          [end](UChar u) { return u >= kFirst && u < end; })) {
                units[*std::max_element(textBegin, textEnd)] = true;
            }
        }
        return units;
    }

    std::array<std::uint8_t, kEnd> ranks_{};
};

}  // namespace

QString ZVContact::membersText(qsizetype count) {
    return QStringLiteral("%1 members").arg(count);
}

QByteArray ZVContact::collationKeyFor(const QString& text) {
    icu::Collator* collator = contactNameCollator();
    if (!collator) {
        return text.toCaseFolded().toUtf8();
    }
    const auto* chars = reinterpret_cast<const char16_t*>(text.utf16());
    const auto length = static_cast<int32_t>(text.size());
    constexpr int32_t kFirstTry = 64;
    QByteArray key(kFirstTry, Qt::Uninitialized);
    int32_t needed = collator->getSortKey(chars, length, reinterpret_cast<uint8_t*>(key.data()),
                                          static_cast<int32_t>(key.size()));
    if (needed > key.size()) {
        key.resize(needed);
        needed = collator->getSortKey(chars, length, reinterpret_cast<uint8_t*>(key.data()),
                                      static_cast<int32_t>(key.size()));
    }
    // The key ends in a zero byte, which the comparison does not need.
    key.resize(needed > 0 ? needed - 1 : 0);
    return key;
}

bool ZVContact::appendKey(QStringView text, qsizetype& size) {
    if (text.size() > kKeyBytes - size) {
        return false;
    }
    const PrimaryRanks& ranks = PrimaryRanks::shared();
    const auto* units = reinterpret_cast<const char16_t*>(text.utf16());
    std::uint8_t* out = key_.data() + size;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const std::uint8_t rank = ranks.rank(units[i]);
        if (rank == 0) {
            return false;
        }
        out[i] = rank;
    }
    size += text.size();
    return true;
}

void ZVContact::setKey(QStringView text) {
    qsizetype size = 0;
    hasKey_ = appendKey(text, size);
    keySize_ = hasKey_ ? size : 0;
}

void ZVContact::composeName() const {
    name_ = firstPart_ % u' ' % secondPart_;
    firstPart_ = QString();
    secondPart_ = QString();
    namePending_ = false;
}

ZVContact::ZVContact(const QString& name, const QString& email, const QString& accountId)
    : name_(name), email_(email), objectId_(accountId) {
    setKey(name_);
}

ZVContact::ZVContact(TwoPartName name, QString email)
    : firstPart_(name.first),
      secondPart_(name.second),
      email_(std::move(email)),
      namePending_(true) {
    static constexpr char16_t kSpace[] = {u' '};
    qsizetype size = 0;
    hasKey_ = appendKey(name.first, size) && appendKey(QStringView(kSpace, 1), size) &&
              appendKey(name.second, size);
    keySize_ = hasKey_ ? size : 0;
}

ZVContact::ZVContact(const std::shared_ptr<Contact>& contact)
    : name_(contact->displayNameWithYou()),
      email_(contact->friendlyEmail()),
      objectId_(contact->accountId()),
      contact_(contact) {
    setKey(name_);
}

ZVContact::ZVContact(const Team& team)
    : name_(team.teamName()),
      email_(membersText(team.membersSet().size())),
      objectId_(team.teamId()),
      isTeam_(true) {
    setKey(name_);
}

ZVContact::SortPrefix ZVContact::sortPrefix() const {
    constexpr int kFlagShift = 56;
    constexpr int kBitsPerByte = 8;
    // The team flag takes the first word's first byte, the key's first seven bytes the rest;
    // the second word holds the next eight. A key has no zero byte and the bytes past it are
    // zero: a shorter key sorts first, as in compare().
    const std::uint64_t flag = static_cast<std::uint64_t>(isTeam_ ? 0U : 1U) << kFlagShift;
    if (!hasKey_) {
        return {flag, 0};
    }
    constexpr std::size_t kSecondWordAt = 7;
    return {flag | (qFromBigEndian<quint64>(key_.data()) >> kBitsPerByte),
            qFromBigEndian<quint64>(key_.data() + kSecondWordAt)};
}

int ZVContact::compare(const ZVContact& other) const {
    if (isTeam_ != other.isTeam_) {
        return isTeam_ ? -1 : 1;
    }
    if (hasKey_ && other.hasKey_) {
        const qsizetype common = std::min(keySize_, other.keySize_);
        const int byBytes =
            std::memcmp(key_.data(), other.key_.data(), static_cast<std::size_t>(common));
        if (byBytes != 0) {
            return byBytes < 0 ? -1 : 1;
        }
        return keySize_ == other.keySize_ ? 0 : (keySize_ < other.keySize_ ? -1 : 1);
    }
    const QString& name = this->name();
    const QString& otherName = other.name();
    icu::Collator* collator = contactNameCollator();
    if (!collator) {
        const int folded = name.compare(otherName, Qt::CaseInsensitive);
        return folded == 0 ? 0 : (folded < 0 ? -1 : 1);
    }
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result = collator->compare(
        reinterpret_cast<const char16_t*>(name.utf16()), static_cast<int32_t>(name.size()),
        reinterpret_cast<const char16_t*>(otherName.utf16()),
        static_cast<int32_t>(otherName.size()), status);
    return result == UCOL_LESS ? -1 : (result == UCOL_GREATER ? 1 : 0);
}
