/*
 * Shows a table of the user's teams, account contacts, address-book people and addresses the user
 * typed, with checkboxes when built from a conversation's members. loadContacts builds all entries
 * into one shared array and uses AddressSet so that each address is listed once: contacts first,
 * then each person's first unseen address, then typed addresses not yet known. It sorts the
 * entries with sortedOrder and restores earlier ticks. A search keeps the entries matching the
 * text in filteredContacts_ and may add a typed-address row after them. TableWiring forwards the
 * table's calls here, and ContactsObserver reloads the list while the view is on screen.
 */
#include "accounts/people/ZVContactListViewController.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/ZelvoApi/session/ZVContactChangeObserver.h"
#include "ZelvoKit/model/Contact.h"
#include "ZelvoKit/model/Team.h"
#include "ZelvoKit/model/ZVConversationMembers.h"
#include "ZelvoKit/model/ZVMember.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/base/ZelvoUtils.h"
#include "ZelvoKit/support/text/StringUtils.h"
#include "accounts/people/ZVContact.h"
#include "accounts/people/ZVContactCell.h"
#include "accounts/people/ZVContactListDelegate.h"
#include "accounts/people/ZVContactMenu.h"
#include "platform/ui/table/TableViewDataSource.h"
#include "platform/ui/table/TableViewDelegate.h"
#include "toolkit/dialogs/ZVLabelCell.h"
#include "toolkit/style/ZVTextStyles.h"
#include "toolkit/tables/ZVTableView.h"

#include <QtCore/QStringBuilder>

#include <algorithm>

using platform::IndexPath;
using platform::TableView;

// Answers the table's data-source and delegate calls by forwarding each to the owning controller,
// which it holds by plain reference.
class ZVContactListViewController::TableWiring : public platform::TableViewDataSource,
                                                 public platform::TableViewDelegate {
public:
    explicit TableWiring(ZVContactListViewController& owner) : owner_(owner) {}

    // The table has one section, so the section index is ignored.
    int tableViewNumberOfRowsInSection(TableView&, int) override { return owner_.numberOfRows(); }
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(
        TableView&, IndexPath path) override {
        return owner_.cellForRow(path.row);
    }
    std::optional<IndexPath> tableViewWillSelectRowAtIndexPath(TableView&,
                                                               IndexPath path) override {
        return owner_.willSelectRow(path);
    }
    // A drag that ends without momentum ends the scroll now; otherwise
    // scrollViewDidEndDecelerating reports it later, so scrollEnded runs once per gesture.
    void scrollViewDidEndDragging(platform::ScrollView&, bool willDecelerate) override {
        if (!willDecelerate) {
            owner_.scrollEnded();
        }
    }
    void scrollViewDidEndDecelerating(platform::ScrollView&) override { owner_.scrollEnded(); }

private:
    ZVContactListViewController& owner_;
};

class ZVContactListViewController::ContactsObserver : public ZVContactChangeObserver {
public:
    explicit ContactsObserver(ZVContactListViewController& owner) : owner_(owner) {}
    void sessionContactsChanged(const std::shared_ptr<ZVApiSession>&,
                                const QSet<QString>&) override {
        // A reload under an open menu would take its row away.
        if (owner_.menuShowing()) {
            return;
        }
        owner_.refreshList();
    }

private:
    ZVContactListViewController& owner_;
};

// Avatars get no room when there is no profile or the profile turns them off. The client-flags
// observation rechecks this whenever the flags change.
ZVContactListViewController::ZVContactListViewController(
    std::shared_ptr<ZVRepositorySession> session)
    : session_(std::move(session)),
      tableView_(platform::View::make<ZVTableView>(QRectF(0, 0, kInitialWidth, kInitialHeight),
                                                   TableView::Style::Plain)),
      wiring_(std::make_shared<TableWiring>(*this)),
      contactsObserver_(std::make_shared<ContactsObserver>(*this)) {
    tableView_->setDataSource(wiring_);
    tableView_->setDelegate(wiring_);
    // Leaves room for two lines of text style 0 plus the padding.
    tableView_->setRowHeight(2 * ZVTextStyles::lineHeightForStyle(0) + kRowPadding);
    const auto& profile = session_->profile();
    avatarSize_ = profile && profile->avatarsEnabled() ? kAvatarSize : 0;
    if (profile) {
        flagsObservation_ = profile->observe(QString(ZVUserProfile::ClientFlagsKey),
                                             [this](const QString&) { avatarsChanged(); });
    }
    loadContacts();
    // The contact menu is attached after the first load, so menuShowing() is false until then.
    menu_ = ZVActionMenuHost::attach<ZVContactMenu>(tableView_, session_);
}

// Runs the plain constructor first, which already loads the list with no always-checked entries.
// Once the members' ids are known, loadContacts runs again so that those entries are marked
// always-checked.
ZVContactListViewController::ZVContactListViewController(
    const ZVConversationMembers& checkedContacts, std::shared_ptr<ZVRepositorySession> session)
    : ZVContactListViewController(std::move(session)) {
    for (const auto& member : checkedContacts) {
        // Members without an account id are left out here, so no entry is marked always-checked on
        // their account.
        if (!member->accountId().isEmpty()) {
            checkedContacts_.insert(member->accountId());
        }
    }
    if (const auto* teams = checkedContacts.teams()) {
        for (const auto& team : *teams) {
            checkedContacts_.insert(team->teamId());
        }
    }
    // Makes cells checkable; cellForRow chooses the cell kind by this flag.
    selection_ = true;
    loadContacts();
}

// The observer is removed only if viewWillAppear added it and viewWillDisappear has not taken it
// away since.
ZVContactListViewController::~ZVContactListViewController() {
    if (observingContacts_) {
        session_->removeContactChangeObserver(contactsObserver_);
    }
}

bool ZVContactListViewController::menuShowing() const {
    return menu_ && menu_->menuShowing();
}

void ZVContactListViewController::loadView() {
    setView(tableView_);
}

void ZVContactListViewController::viewWillAppear(bool animated) {
    ZVViewController::viewWillAppear(animated);
    // The flag keeps a second appearance from registering the same observer twice.
    if (!observingContacts_) {
        session_->addContactChangeObserver(contactsObserver_);
        observingContacts_ = true;
    }
}

void ZVContactListViewController::viewWillDisappear(bool animated) {
    ZVViewController::viewWillDisappear(animated);
    if (observingContacts_) {
        session_->removeContactChangeObserver(contactsObserver_);
        observingContacts_ = false;
    }
}

// The table reloads only when the avatar size actually changes, not on every flag change.
void ZVContactListViewController::avatarsChanged() {
    const auto& profile = session_->profile();
    const int size = profile && profile->avatarsEnabled() ? kAvatarSize : 0;
    if (size != avatarSize_) {
        avatarSize_ = size;
        tableView_->reloadData();
    }
}

// --- entries ---

// One flat table probed in turn, grown by doubling: the list sets ten thousand addresses apart at
// every load, and a set of nodes allocates and frees one for each. The set points at the
// addresses, which stay put while it is used, instead of holding copies.
class ZVContactListViewController::AddressSet {
public:
    // Sized at once, so the expected number of insertions needs no regrowth.
    explicit AddressSet(std::size_t expected) { reserve(expected); }

    // Where an address not in the set would go; see put().
    struct Place {
        std::size_t slot;
        std::size_t hash;
    };
    // None when the set has the address. The place holds until the next insertion.
    std::optional<Place> place(const QString& address) {
        // Growth happens before probing, so the returned slot stays valid for put(). For example,
        // with 16 slots and 11 addresses, 12·10 = 120 > 16·7 = 112, so reserve(24) grows the table
        // to 64 slots. This check may grow the table even when the address is already present.
        if ((count_ + 1) * kMaxLoadDenominator > slots_.size() * kMaxLoadNumerator) {
            reserve(2 * (count_ + 1));
        }
        // The hash is kept in the slot, so regrowth and later probes need not hash the text again.
        const std::size_t hash = StringUnitsHash{}(address);
        const std::size_t slot = find(address, hash);
        // find() stops at a taken slot only when it holds an equal address.
        if (slots_[slot].text) {
            return std::nullopt;
        }
        return Place{slot, hash};
    }
    // `stored` equals the address placed and outlives the set.
    void put(Place place, const QString& stored) {
        // put() does no load check of its own; it relies on place() having grown the table first.
        slots_[place.slot] = {place.hash, &stored};
        ++count_;
    }
    // Whether the address was not in the set yet; `stored` outlives the set.
    bool insert(const QString& stored) {
        const auto at = place(stored);
        if (at) {
            put(*at, stored);
        }
        return at.has_value();
    }
    std::size_t size() const { return count_; }
    // contains() never grows the table. Its probe still ends, because the load limit always leaves
    // free slots.
    bool contains(const QString& address) const {
        return slots_[find(address, StringUnitsHash{}(address))].text != nullptr;
    }
    // Sizes are powers of two from 16, which find()'s mask needs; for 10 expected addresses, 16·7
    // = 112 ≥ 100 keeps 16 slots. The table never shrinks.
    void reserve(std::size_t expected) {
        std::size_t size = kFirstSize;
        while (size * kMaxLoadNumerator < expected * kMaxLoadDenominator) {
            size *= 2;
        }
        if (size <= slots_.size()) {
            return;
        }
        // After the swap, slots_ is the new empty table and old holds the entries to move over
        // with their stored hashes.
        std::vector<Slot> old(size);
        old.swap(slots_);
        for (const Slot& slot : old) {
            if (slot.text) {
                slots_[find(*slot.text, slot.hash)] = slot;
            }
        }
    }

private:
    struct Slot {
        std::size_t hash = 0;
        // Null while free.
        const QString* text = nullptr;
    };
    // At most seven slots in ten taken.
    static constexpr std::size_t kMaxLoadNumerator = 7;
    // Keeping at least three slots in ten free bounds the probe runs and guarantees that a free
    // slot ends every search.
    static constexpr std::size_t kMaxLoadDenominator = 10;
    static constexpr std::size_t kFirstSize = 16;

    // The slot that holds the address, or the free one where it would go.
    std::size_t find(const QString& address, std::size_t hash) const {
        // Linear probing wraps around the end by the mask, which works only because the size is a
        // power of two.
        const std::size_t mask = slots_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot& slot = slots_[i];
            // Comparing stored hashes first skips most string comparisons against unequal
            // addresses.
            if (!slot.text || (slot.hash == hash && *slot.text == address)) {
                return i;
            }
        }
    }

    std::vector<Slot> slots_;
    // Counts only what put() stored; reserve() moves entries without changing it.
    std::size_t count_ = 0;
};

namespace {

// The list's order: teams first, then by name; entries of equal names keep the order they were
// made in (their index).
bool comesBefore(const std::vector<ZVContact*>& entries, std::uint32_t a, std::uint32_t b) {
    // The index tiebreak makes the order total, so std::sort gives the same result as a stable
    // sort by name.
    const int byName = entries[a]->compare(*entries[b]);
    return byName != 0 ? byName < 0 : a < b;
}

// The entries' indexes in the list's order. Entries with keys are sorted by their prefixes alone,
// in one array, and only runs of equal prefixes by their whole keys; the few without keys are
// sorted by the collator and merged in.
std::vector<std::uint32_t> sortedOrder(const std::vector<ZVContact*>& entries) {
    // A key's sort prefix next to the entry's index, so the first sort reads only this array.
    struct Placed {
        ZVContact::SortPrefix prefix;
        std::uint32_t index;
    };
    std::vector<Placed> keyed;
    std::vector<std::uint32_t> keyless;
    keyed.reserve(entries.size());
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        if (entries[i]->hasKey()) {
            keyed.push_back({entries[i]->sortPrefix(), i});
        } else {
            keyless.push_back(i);
        }
    }
    // Team entries have a zero flag byte at the top of prefix[0], so they come before all others.
    // Equal prefixes fall back to the index.
    std::sort(keyed.begin(), keyed.end(), [](const Placed& a, const Placed& b) {
        if (a.prefix[0] != b.prefix[0]) {
            return a.prefix[0] < b.prefix[0];
        }
        if (a.prefix[1] != b.prefix[1]) {
            return a.prefix[1] < b.prefix[1];
        }
        return a.index < b.index;
    });
    const auto byEntry = [&](std::uint32_t a, std::uint32_t b) {
        return comesBefore(entries, a, b);
    };
    std::vector<std::uint32_t> order;
    order.reserve(entries.size());
    // Each run of equal prefixes is copied in index order. Only runs of two or more are re-sorted
    // by whole entry, because keys longer than fifteen bytes may differ past the prefix.
    for (auto run = keyed.begin(); run != keyed.end();) {
        const auto end = std::find_if(run + 1, keyed.end(), [&](const Placed& placed) {
            return placed.prefix != run->prefix;
        });
        // The run's starting position in order, so the sort below covers that run alone.
        const auto first = order.end() - order.begin();
        for (auto it = run; it != end; ++it) {
            order.push_back(it->index);
        }
        // Keys longer than the prefix tell such entries apart.
        if (end - run > 1) {
            std::sort(order.begin() + first, order.end(), byEntry);
        }
        run = end;
    }
    // std::merge needs both sequences sorted by the same comparison, so the keyless ones are
    // sorted by byEntry first.
    if (!keyless.empty()) {
        std::sort(keyless.begin(), keyless.end(), byEntry);
        std::vector<std::uint32_t> merged;
        merged.reserve(entries.size());
        std::merge(order.begin(), order.end(), keyless.begin(), keyless.end(),
                   std::back_inserter(merged), byEntry);
        order = std::move(merged);
    }
    return order;
}

}  // namespace

void ZVContactListViewController::loadContacts() {
    // What the user ticked survives a reload of the same entry.
    QSet<QString> ticked;
    const auto keyOf = [](const ZVContact& entry) {
        return (entry.isTeam() ? QStringLiteral("t:") : QStringLiteral("p:")) +
               (entry.objectId().isEmpty() ? entry.email() : entry.objectId());
    };
    for (const auto& entry : allContacts_) {
        if (entry->checked()) {
            ticked.insert(keyOf(*entry));
        }
    }

    const auto book = platform::AddressBook::shared();
    // The address book is read only once the user has allowed access; otherwise people is null and
    // contributes nothing.
    const platform::AddressBook::People people =
        book && book->authorizationStatus() == platform::AddressBookAuthorizationStatus::Authorized
            ? book->people()
            : nullptr;
    // The entries made here live in one array that every entry shares (one allocation instead of
    // one each); it has room for them all from the start, so that they never move.
    auto made = std::make_shared<std::vector<ZVContact>>();
    // The reserve covers every team and contact plus one entry per person, since each person adds
    // at most one. Because of it, emplace_back never reallocates, and the ZVContact pointers and
    // the email addresses held by known stay valid.
    made->reserve(static_cast<std::size_t>(session_->teams().size() + session_->contacts().size()) +
                  (people ? people->size() : 0));
    const QString self = session_->profile() ? session_->profile()->contactId() : QString();
    for (const auto& team : session_->teams()) {
        // Only teams whose member set contains the user's own contact id are listed.
        if (!team || !team->membersSet().contains(self)) {
            continue;
        }
        ZVContact& entry = made->emplace_back(*team);
        entry.setAlwaysChecked(checkedContacts_.contains(entry.objectId()));
    }
    // The contacts' addresses in lower case, for the set, which points at them.
    std::vector<QString> contactAddresses;
    // Reserved so that emplace_back never moves the strings that known points at.
    contactAddresses.reserve(static_cast<std::size_t>(session_->contacts().size()));
    AddressSet known(static_cast<std::size_t>(session_->contacts().size()) +
                     (people ? people->size() : 0));
    for (const auto& contact : session_->contacts()) {
        if (!contact || contact->isHiddenForAdd() || contact->isDeleted()) {
            continue;
        }
        ZVContact& entry = made->emplace_back(contact);
        entry.setAlwaysChecked(checkedContacts_.contains(entry.objectId()));
        // Every shown contact gets an entry even if its address repeats; the set only records the
        // address for the address-book and typed entries that follow.
        known.insert(contactAddresses.emplace_back(lowercased(entry.email())));
    }
    if (people) {
        loadAddressbookContactsExcludeEmails(*people, known, *made);
    }
    // A typed address that a contact or person now lists is dropped, so it is not shown twice.
    std::erase_if(typedContacts_,
                  [&](const auto& typed) { return known.contains(typed->email()); });
    std::vector<ZVContact*> entries;
    entries.reserve(made->size() + typedContacts_.size());
    for (ZVContact& entry : *made) {
        entries.push_back(&entry);
    }
    for (const auto& typed : typedContacts_) {
        known.insert(typed->email());
        entries.push_back(typed.get());
    }
    // Restores ticks by kind and id, so a reload keeps what the user checked as long as the entry
    // still exists.
    if (!ticked.isEmpty()) {
        for (ZVContact* entry : entries) {
            if (ticked.contains(keyOf(*entry))) {
                entry->setChecked(true);
            }
        }
    }
    allContacts_.clear();
    allContacts_.reserve(entries.size());
    for (const std::uint32_t index : sortedOrder(entries)) {
        if (index < made->size()) {
            // Uses shared_ptr's aliasing constructor: each entry shares ownership of the whole
            // array, which lives until the last entry handed out goes.
            allContacts_.emplace_back(made, entries[index]);
        } else {
            // Indexes past the array's entries belong to typed entries, in the order they were
            // appended.
            allContacts_.push_back(typedContacts_[index - made->size()]);
        }
    }

    // The request-access row is kept only while the user has not yet answered the address-book
    // prompt, and its cell is made once.
    if (book &&
        book->authorizationStatus() == platform::AddressBookAuthorizationStatus::NotDetermined) {
        if (!requestAccessCell_) {
            requestAccessCell_ = std::make_shared<ZVLabelCell>();
            ZVTextStyles::styleLabel(*requestAccessCell_->textLabel(), kRequestAccessStyle);
            requestAccessCell_->setLabelText(kRequestAccessText);
        }
    } else {
        requestAccessCell_.reset();
    }
}

void ZVContactListViewController::loadAddressbookContactsExcludeEmails(
    const std::vector<platform::AddressBookPerson>& people, AddressSet& known,
    std::vector<ZVContact>& entries) {
    // Grown once: the address book is most of the list.
    known.reserve(known.size() + people.size());
    for (const auto& person : people) {
        const bool lastFirst = person.nameFormat == platform::CompositeNameFormat::LastNameFirst;
        for (const auto& address : person.emails) {
            QString email = lowercased(address.value);
            // The place is found before the entry exists, so the lower-cased address can be moved
            // into the entry.
            const auto place = known.place(email);
            if (!place) {
                continue;
            }
            // Empty parts are kept: a last name alone reads " Smith".
            const ZVContact::TwoPartName name =
                lastFirst ? ZVContact::TwoPartName{person.lastName, person.firstName}
                          : ZVContact::TwoPartName{person.firstName, person.lastName};
            // The set then points at the entry's own copy of the address, which stays put thanks
            // to loadContacts's reserve.
            const ZVContact& entry = entries.emplace_back(name, std::move(email));
            known.put(*place, entry.email());
            // A person yields at most one entry: their first address not already listed.
            break;
        }
    }
}

void ZVContactListViewController::insertSorted(const std::shared_ptr<ZVContact>& contact) {
    // lower_bound puts the new entry before any entry that compares equal to it.
    const auto at =
        std::lower_bound(allContacts_.begin(), allContacts_.end(), contact,
                         [](const auto& a, const auto& b) { return a->compare(*b) < 0; });
    allContacts_.insert(at, contact);
}

// --- search ---

void ZVContactListViewController::setSearchText(const QString& text) {
    // A non-empty text also asks the session to search. The list is filtered at once from what is
    // already loaded.
    if (!text.isEmpty()) {
        searchText_ = text;
        session_->searchContacts(text);
        updateFilter();
        return;
    }
    // Clearing the search reloads the table only if a filtered list was being shown.
    const bool hadFilter = filteredContacts_.has_value();
    searchText_.clear();
    searchContact_.reset();
    filteredContacts_.reset();
    if (hadFilter) {
        tableView_->reloadData();
    }
}

void ZVContactListViewController::updateFilter() {
    std::vector<std::shared_ptr<ZVContact>> filtered;
    bool addressListed = false;
    // Keeps, in list order, each entry where rangeOfPrefixString finds the search text in its name
    // or its address.
    for (const auto& entry : allContacts_) {
        if (rangeOfPrefixString(entry->name(), searchText_).found() ||
            rangeOfPrefixString(entry->email(), searchText_).found()) {
            // Addresses are kept in lower case: "Bob@Example.com" is the listed "bob@example.com".
            addressListed =
                addressListed || entry->email().compare(searchText_, Qt::CaseInsensitive) == 0;
            filtered.push_back(entry);
        }
    }
    filteredContacts_ = std::move(filtered);
    // A typed-address row is offered only for a valid address that no matching entry already has.
    // Its name is the text as typed and its address is in lower case, with no object id.
    if (!addressListed && ZelvoUtils::isValidEmail(searchText_)) {
        searchContact_ = std::make_shared<ZVContact>(searchText_, searchText_.toLower(), QString());
    } else {
        searchContact_.reset();
    }
    tableView_->reloadData();
}

// After a reload the filter is rebuilt from the new entries, because filteredContacts_ still holds
// the old ones.
void ZVContactListViewController::refreshList() {
    loadContacts();
    if (!searchText_.isEmpty()) {
        updateFilter();
    } else {
        tableView_->reloadData();
    }
}

// --- checks ---

void ZVContactListViewController::setFromMembers(const ZVConversationMembers& members) {
    // Teams are matched by team id, members with an account by account id, and the rest by email.
    QSet<QString> teamIds;
    QSet<QString> accountIds;
    QSet<QString> emails;
    if (const auto* teams = members.teams()) {
        for (const auto& team : *teams) {
            teamIds.insert(team->teamId());
        }
    }
    for (const auto& member : members) {
        if (!member->accountId().isEmpty()) {
            accountIds.insert(member->accountId());
        } else {
            emails.insert(member->email());
        }
    }
    bool changed = false;
    // Every entry is set to match the members, so entries absent from them are unticked. The table
    // reloads only if some tick changed.
    for (const auto& entry : allContacts_) {
        bool checked = false;
        if (entry->isTeam()) {
            checked = teamIds.contains(entry->objectId());
        } else if (!entry->objectId().isEmpty()) {
            checked = accountIds.contains(entry->objectId());
        } else {
            checked = emails.contains(entry->email());
        }
        if (checked != entry->checked()) {
            entry->setChecked(checked);
            changed = true;
        }
    }
    if (changed) {
        tableView_->reloadData();
    }
}

void ZVContactListViewController::addEmailContactIfApplicable() {
    // A copy: the delegate may clear the search, and the typed entry with it.
    if (const auto typed = searchContact_) {
        // The typed entry is handed to the delegate without being ticked or listed here.
        if (const auto listener = delegate_.lock()) {
            listener->contactListAddedContact(*this, typed);
        }
    }
}

void ZVContactListViewController::deselectContact(const QString& email) {
    // Takes the first entry with this exact address that the user can untick. Nothing happens if
    // it is not ticked.
    const auto found = std::find_if(allContacts_.begin(), allContacts_.end(), [&](const auto& e) {
        return e->email() == email && !e->alwaysChecked();
    });
    if (found == allContacts_.end() || !(*found)->checked()) {
        return;
    }
    const auto entry = *found;
    entry->setChecked(false);
    if (const auto listener = delegate_.lock()) {
        listener->contactListDeletedContact(*this, entry);
    }
    tableView_->reloadData();
}

void ZVContactListViewController::requestABAccess() {
    const auto book = platform::AddressBook::shared();
    if (!book) {
        return;
    }
    std::weak_ptr<ZVViewController> weak = weakSelf();
    book->requestAccess([weak](bool) {
        // The list may be gone by the time the user answers.
        if (const auto self = std::static_pointer_cast<ZVContactListViewController>(weak.lock())) {
            self->refreshList();
        }
    });
}

// --- the table ---

const std::vector<std::shared_ptr<ZVContact>>& ZVContactListViewController::visibleContacts()
    const {
    return filteredContacts_ ? *filteredContacts_ : allContacts_;
}

// Counts the shown entries, plus one row for a typed address, plus one for the request-access cell
// when no search filters the list. With three matches and a typed address there are four rows, and
// row 3 is the typed one.
int ZVContactListViewController::numberOfRows() const {
    int rows = static_cast<int>(visibleContacts().size());
    rows += searchContact_ ? 1 : 0;
    rows += !filteredContacts_ && requestAccessCell_ ? 1 : 0;
    return rows;
}

std::shared_ptr<ZVContact> ZVContactListViewController::contactAtIndexPath(IndexPath path) const {
    const auto& shown = visibleContacts();
    if (path.row >= 0 && path.row < static_cast<int>(shown.size())) {
        return shown[static_cast<std::size_t>(path.row)];
    }
    // The typed-address row comes right after the shown entries.
    if (searchContact_ && path.row == static_cast<int>(shown.size())) {
        return searchContact_;
    }
    return nullptr;
}

std::shared_ptr<platform::TableViewCell> ZVContactListViewController::cellForRow(int row) {
    const auto entry = contactAtIndexPath({0, row});
    // A row with no entry is the request-access row, which comes last.
    if (!entry) {
        return requestAccessCell_;
    }
    const QString reuseId =
        selection_ ? ZVContactCell::kCheckReuseIdentifier : ZVContactCell::kReuseIdentifier;
    auto cell = std::dynamic_pointer_cast<ZVContactCell>(tableView_->dequeueReusableCell(reuseId));
    if (!cell) {
        cell = platform::View::make<ZVContactCell>(selection_);
    }
    cell->setAvatarSize(avatarSize_);
    cell->setContact(entry);
    // The typed-address row is not highlighted by the search text.
    if (entry != searchContact_) {
        cell->setHighlightStr(searchText_);
    }
    return cell;
}

std::optional<IndexPath> ZVContactListViewController::willSelectRow(IndexPath path) {
    // Selecting any row ends text editing in the surrounding view first.
    if (const auto holder = tableView_->superview()) {
        holder->endEditing(true);
    }
    const auto cell = tableView_->cellForRowAtIndexPath(path);
    // Tapping the request-access row starts the request after a delay, only while the controller
    // still exists, and the row is not selected.
    if (cell && cell == requestAccessCell_) {
        std::weak_ptr<ZVViewController> weak = weakSelf();
        timers_.after(kAccessRequestDelay, [weak] {
            if (const auto self =
                    std::static_pointer_cast<ZVContactListViewController>(weak.lock())) {
                self->requestABAccess();
            }
        });
        return std::nullopt;
    }
    const auto contactCell = std::dynamic_pointer_cast<ZVContactCell>(cell);
    const auto entry = contactAtIndexPath(path);
    // Rows that are not checkable contact cells are selected normally.
    if (!contactCell || !entry || !contactCell->highlightable()) {
        return path;
    }
    // The delegate may clear the search (and with it the typed entry) while it is told.
    const bool typed = entry == searchContact_;
    // Flips the tick on both the cell and the entry, then tells the delegate which way it went.
    const bool checked = !contactCell->checked();
    contactCell->setChecked(checked);
    entry->setChecked(checked);
    if (const auto listener = delegate_.lock()) {
        if (checked) {
            listener->contactListAddedContact(*this, entry);
        } else {
            listener->contactListDeletedContact(*this, entry);
        }
    }
    // A ticked typed address becomes a listed entry: inserted in order and remembered in
    // typedContacts_, so later reloads keep it until some contact or person lists that address.
    if (checked && typed) {
        insertSorted(entry);
        typedContacts_.push_back(entry);
        // Reset only if the delegate has not already replaced or cleared it.
        if (searchContact_ == entry) {
            searchContact_.reset();
        }
        if (!searchText_.isEmpty()) {
            updateFilter();
        } else {
            tableView_->reloadData();
        }
    }
    return path;
}

void ZVContactListViewController::scrollEnded() {
    const auto& header = tableView_->tableHeaderView();
    // Once the list has scrolled past the offset, the header gives up focus.
    if (header && tableView_->contentOffset().y() > kHeaderResignOffset) {
        header->resignFirstResponder();
    }
}
