#include "accounts/people/ZVContact.h"

#include "ZelvoKit/model/Contact.h"
#include "ZelvoKit/model/Team.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cstring>
#include <memory>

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

void ZVContact::setKey(const QString& text) {
    icu::Collator* collator = contactNameCollator();
    int32_t needed = 0;
    if (collator) {
        // Straight into the entry; the longer keys are made again in a buffer of their own.
        needed = collator->getSortKey(
            reinterpret_cast<const char16_t*>(text.utf16()), static_cast<int32_t>(text.size()),
            reinterpret_cast<uint8_t*>(inlineKey_.data()), static_cast<int32_t>(kInlineKeyBytes));
    }
    if (!collator || needed > kInlineKeyBytes) {
        longKey_ = collationKeyFor(text);
        keySize_ = longKey_.size();
        return;
    }
    // The key ends in a zero byte, which the comparison does not need.
    keySize_ = needed > 0 ? needed - 1 : 0;
}

QByteArrayView ZVContact::collationKey() const {
    return longKey_.isNull() ? QByteArrayView(inlineKey_.data(), keySize_)
                             : QByteArrayView(longKey_);
}

ZVContact::ZVContact(const QString& name, const QString& email, const QString& accountId)
    : name_(name), email_(email), objectId_(accountId) {
    setKey(name_);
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

std::uint64_t ZVContact::sortPrefix() const {
    constexpr int kKeyBytes = 7;
    constexpr int kBitsPerByte = 8;
    const QByteArrayView key = collationKey();
    std::uint64_t prefix = isTeam_ ? 0 : 1;
    for (int i = 0; i < kKeyBytes; ++i) {
        // A key has no zero byte: a shorter key sorts first, as in compare().
        const auto byte = i < key.size() ? static_cast<std::uint8_t>(key[i]) : std::uint8_t{0};
        prefix = (prefix << kBitsPerByte) | byte;
    }
    return prefix;
}

int ZVContact::compare(const ZVContact& other) const {
    if (isTeam_ != other.isTeam_) {
        return isTeam_ ? -1 : 1;
    }
    const QByteArrayView key = collationKey();
    const QByteArrayView otherKey = other.collationKey();
    const qsizetype common = std::min(key.size(), otherKey.size());
    const int byBytes = std::memcmp(key.data(), otherKey.data(), static_cast<std::size_t>(common));
    if (byBytes != 0) {
        return byBytes < 0 ? -1 : 1;
    }
    return key.size() == otherKey.size() ? 0 : (key.size() < otherKey.size() ? -1 : 1);
}
