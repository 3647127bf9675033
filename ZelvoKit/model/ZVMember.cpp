/*
 * Builds roster entries from a contact, a stored member row or a bare address, and matches typed
 * text against them. takeContact and updateName take the names and address from the contact.
 * attachMember copies the read horizon from the row, and setReadHorizon writes it back there.
 * matchString keeps both highlights in step with the last text typed, and highlightedName() makes
 * the plain name only when it is asked for.
 */
#include "ZelvoKit/model/ZVMember.h"

#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/model/Contact.h"
#include "ZelvoKit/model/Member.h"
#include "ZelvoKit/support/text/StringUtils.h"
#include "platform/foundation/Format.h"

namespace {

using namespace Qt::Literals::StringLiterals;

const QString kReadHorizonKey = u"readHorizon"_s;

// The text with the word-prefix match of `typed` highlighted; whether there was one.
bool highlight(const QString& text, const QString& typed, platform::AttributedString* into) {
    const StringRange range = rangeOfPrefixString(text, typed);
    *into = attributedStringHighlightingRange(text, range);
    return range.found();
}

}  // namespace

std::shared_ptr<ZVMember> ZVMember::withContact(const std::shared_ptr<Contact>& contact) {
    auto entry = std::make_shared<ZVMember>();
    entry->takeContact(contact);
    // An empty, non-null name. A null contact leaves this as the entry's only set field.
    entry->uniqueShortName_ = u""_s;
    return entry;
}

std::shared_ptr<ZVMember> ZVMember::withMember(const std::shared_ptr<Member>& member,
                                               const std::shared_ptr<Contact>& contact) {
    auto entry = withContact(contact);
    // With a contact, takeContact has already taken the account id from it.
    if (!contact && member) {
        entry->accountId_ = member->accountId();
    }
    entry->attachMember(member);
    return entry;
}

void ZVMember::attachMember(const std::shared_ptr<Member>& member) {
    // The read horizon is copied only when the row changes. A null row detaches the entry but
    // keeps the last horizon.
    if (member == member_) {
        return;
    }
    member_ = member;
    if (member) {
        readHorizon_ = member->readHorizon();
    }
}

std::shared_ptr<ZVMember> ZVMember::withEmail(const QString& email, const QString& name) {
    auto entry = std::make_shared<ZVMember>();
    entry->email_ = email;
    entry->displayName_ = name.isEmpty() ? email : name;
    entry->shortName_ = entry->displayName_;
    entry->isEmail_ = !ZVApi::api().isZelvoId(email);
    return entry;
}

void ZVMember::takeContact(const std::shared_ptr<Contact>& contact) {
    contact_ = contact;
    if (!contact) {
        return;
    }
    accountId_ = contact->accountId();
    // The friendly address stands in when the contact has no plain one.
    email_ = contact->email().isEmpty() ? contact->friendlyEmail() : contact->email();
    displayName_ = contact->displayNameWithYou();
    shortName_ = contact->shortName();
    // The names may have changed, so any highlight made from the old one is dropped.
    forgetHighlightedName();
    isEmail_ = !contact->isZelvoContact();
    zelvoId_ = contact->zelvoAddress();
}

void ZVMember::setUniqueShortName(const QString& name) {
    // Only a null name is refused; an empty one is set.
    if (!name.isNull()) {
        uniqueShortName_ = name;
    }
}

void ZVMember::setReadHorizon(std::int64_t readHorizon) {
    // Observers are told around both writes, the entry's and the row's.
    willChangeValueForKey(kReadHorizonKey);
    readHorizon_ = readHorizon;
    if (member_) {
        member_->setReadHorizon(readHorizon);
    }
    didChangeValueForKey(kReadHorizonKey);
}

bool ZVMember::isLocalContact() const {
    return contact_ && contact_->isLocalContact();
}

bool ZVMember::isAdmin() const {
    return member_ && member_->isAdmin();
}

QStringList ZVMember::suggestedFriendlyNames() const {
    return contact_ ? contact_->suggestedFriendlyNames() : QStringList{email_};
}

QString ZVMember::description() const {
    return platform::format(u"ZVMember: <%@>, ReadHorizon = %ld", email_, readHorizon_);
}

void ZVMember::updateName() {
    if (contact_) {
        displayName_ = contact_->displayNameWithYou();
        shortName_ = contact_->shortName();
        forgetHighlightedName();
    }
}

int ZVMember::compareWith(const ZVMember& other) const {
    if (isAdded_ != other.isAdded_) {
        // An added entry sorts after one already in the conversation, whatever the names.
        return isAdded_ ? 1 : -1;
    }
    return displayName_.compare(other.displayName_, Qt::CaseInsensitive);
}

bool ZVMember::matchString(const QString& text) {
    // Most entries have no address on the service to highlight: nothing to clear.
    if (!highlightedZelvoId_.string().isNull()) {
        highlightedZelvoId_ = {};
    }
    // Empty text matches every entry and drops any name highlight.
    if (text.isEmpty()) {
        plainHighlightedName();
        return true;
    }
    bool matched = false;
    // An entry without a display name can match only by address.
    if (!displayName_.isNull()) {
        // Most of a roster does not match a typed word: they keep their plain name, made once.
        const StringRange range = nameIndex().find(text);
        if (range.found()) {
            highlightedName_ = attributedStringHighlightingRange(displayName_, range);
            hasHighlightedName_ = true;
            // This flag lets plainHighlightedName drop the highlight on the next miss.
            nameHighlighted_ = true;
            matched = true;
        } else {
            plainHighlightedName();
        }
    }
    if (!zelvoId_.isNull()) {
        // The highlight is called first, so the address is highlighted even when the name already
        // matched.
        matched = highlight(zelvoId_, text, &highlightedZelvoId_) || matched;
    }
    return matched;
}

bool ZVMember::matchesEmail(const QString& email) const {
    // Exact, case-sensitive comparisons.
    if (email == email_) {
        return true;
    }
    return contact_ && (email == contact_->friendlyZelvoId() || email == contact_->email());
}

const platform::AttributedString& ZVMember::highlightedName() {
    // A null display name leaves an empty attributed string.
    if (!hasHighlightedName_ && !displayName_.isNull()) {
        highlightedName_ = platform::AttributedString(displayName_);
        hasHighlightedName_ = true;
    }
    return highlightedName_;
}

void ZVMember::forgetHighlightedName() {
    highlightedName_ = {};
    hasHighlightedName_ = false;
    nameHighlighted_ = false;
}

void ZVMember::plainHighlightedName() {
    // A plain name already made is kept, so repeated misses do not make it again.
    if (nameHighlighted_) {
        forgetHighlightedName();
    }
}
