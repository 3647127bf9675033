#include "tests/accounts/people/PeopleTestSupport.h"

#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/ZVConversationMembers.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "accounts/people/ZVContact.h"
#include "accounts/people/ZVContactCell.h"
#include "accounts/people/ZVContactListDelegate.h"
#include "accounts/people/ZVContactListViewController.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/controls/Label.h"
#include "toolkit/dialogs/ZVLabelCell.h"
#include "toolkit/tables/ZVTableView.h"

#include <gtest/gtest.h>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <algorithm>
#include <memory>

using namespace Qt::Literals::StringLiterals;
using platform::CompositeNameFormat;

namespace {

// Writes down what the list reports.
class RecordingListDelegate : public ZVContactListDelegate {
public:
    QStringList heard;
    std::function<void()> onAdded;
    void contactListAddedContact(ZVContactListViewController&,
                                 const std::shared_ptr<ZVContact>& contact) override {
        heard << u"+"_s + contact->email();
        if (onAdded) {
            onAdded();
        }
    }
    void contactListDeletedContact(ZVContactListViewController&,
                                   const std::shared_ptr<ZVContact>& contact) override {
        heard << u"-"_s + contact->email();
    }
};

class ContactList : public peopletest::PeopleTest {
protected:
    // The rows as the table shows them: each entry's name and address, the user's own left out.
    QStringList rows(ZVContactListViewController& list) const {
        QStringList shown;
        for (int row = 0; row < list.numberOfRows(); ++row) {
            const auto entry = list.contactAtIndexPath({0, row});
            if (!entry) {
                shown << u"[access]"_s;
            } else if (entry->objectId() != self()) {
                shown << entry->name() + u" <"_s + entry->email() + u">"_s;
            }
        }
        return shown;
    }
    std::shared_ptr<ZVContactListViewController> makeList() {
        auto list = platform::ViewController::make<ZVContactListViewController>(session_);
        list->view()->setFrame(root->bounds());
        root->addSubview(list->view());
        return list;
    }
    std::shared_ptr<ZVContactCell> cellAt(ZVContactListViewController& list, int row) {
        window->updateNow();
        return std::dynamic_pointer_cast<ZVContactCell>(
            list.tableView()->cellForRowAtIndexPath({0, row}));
    }
};

// Teams of the user, the contacts that may be added and the address book's people whose first
// unknown address makes them one entry, all in one order: teams first, then by name.
TEST_F(ContactList, LoadsTeamsContactsAndAddressBookPeople) {
    ASSERT_TRUE(deliver(session_, {
                                      team(1, u"Zeta team"_s, {self(), personId(1)}),
                                      team(2, u"Foreign team"_s, {personId(1)}),
                                      contact(1, u"Carol Jones"_s, u"carol@example.com"_s),
                                      contact(2, u"Hidden Hal"_s, u"hal@example.com"_s,
                                              {{u"is_hidden_for_add"_s, true}}),
                                      contact(3, u"Gone Gina"_s, u"gina@example.com"_s),
                                  }));
    ASSERT_TRUE(deliver(
        session_, {contact(3, u"Gone Gina"_s, u"gina@example.com"_s, {{u"is_deleted"_s, true}})}));
    authorizeBook({
        person(u"Carol"_s, u"Jones"_s, {u"Carol@Example.com"_s}),  // known: no entry
        person(u"Dan"_s, u"Brown"_s, {u"carol@example.com"_s, u"Dan@Home.org"_s}),
        person(u"Erin"_s, u"Black"_s, {u"dan@home.org"_s}),  // Dan had it first
        person(QString(), u"Smith"_s, {u"smith@example.com"_s}),
        person(u"Ann"_s, u"Lee"_s, {u"lee@example.com"_s}, CompositeNameFormat::LastNameFirst),
        person(u"Nobody"_s, QString(), {}),
    });
    const auto list = makeList();
    EXPECT_EQ(rows(*list),
              (QStringList{u"Zeta team <2 members>"_s, u" Smith <smith@example.com>"_s,
                           u"Carol Jones <carol@example.com>"_s, u"Dan Brown <dan@home.org>"_s,
                           u"Lee Ann <lee@example.com>"_s}));
    // Authorised: no access row.
    EXPECT_FALSE(list->requestAccessCell());
    EXPECT_TRUE(list->allContacts().front()->isTeam());
}

// Names compare without case or accents; teams stay first whatever their names.
TEST_F(ContactList, SortsByNameIgnoringCaseAndAccents) {
    ASSERT_TRUE(deliver(session_, {
                                      team(1, u"zoo team"_s, {self()}),
                                      contact(1, u"émile Roux"_s, u"emile@example.com"_s),
                                      contact(2, u"Eve Adams"_s, u"eve@example.com"_s),
                                      contact(3, u"adam Smith"_s, u"adam@example.com"_s),
                                      contact(4, u"Émilie Faure"_s, u"emilie@example.com"_s),
                                      // Names alike in their first letters, and one name twice.
                                      contact(5, u"alexandra Brown"_s, u"ab@example.com"_s),
                                      contact(6, u"Sam Lee"_s, u"sam@example.com"_s),
                                  }));
    authorizeBook({person(u"Zoë"_s, u"Ng"_s, {u"zoe@example.com"_s}),
                   person(u"Zoe"_s, u"Adler"_s, {u"zadler@example.com"_s}),
                   person(u"Alexandra"_s, u"Smith"_s, {u"as@book.example"_s}),
                   person(u"Alexandra"_s, u"Jones"_s, {u"aj@book.example"_s}),
                   person(u"Sam"_s, u"Lee"_s, {u"sam.lee@book.example"_s})});
    const auto list = makeList();
    QStringList names;
    for (const auto& entry : list->allContacts()) {
        if (entry->objectId() != self()) {
            names << entry->name() + u" <"_s + entry->email() + u">"_s;
        }
    }
    // Equal names keep the list's own order: the account's people before the book's.
    EXPECT_EQ(
        names,
        (QStringList{u"zoo team <1 members>"_s, u"adam Smith <adam@example.com>"_s,
                     u"alexandra Brown <ab@example.com>"_s, u"Alexandra Jones <aj@book.example>"_s,
                     u"Alexandra Smith <as@book.example>"_s, u"émile Roux <emile@example.com>"_s,
                     u"Émilie Faure <emilie@example.com>"_s, u"Eve Adams <eve@example.com>"_s,
                     u"Sam Lee <sam@example.com>"_s, u"Sam Lee <sam.lee@book.example>"_s,
                     u"Zoe Adler <zadler@example.com>"_s, u"Zoë Ng <zoe@example.com>"_s}));
    EXPECT_EQ(ZVContact::collationKeyFor(u"Émile"_s), ZVContact::collationKeyFor(u"emile"_s));
}

// Entries order names as the collator does, whether a name has a key of its own or not: accents,
// case, expansions ("ß", "æ"), ignored characters, a contraction's marks, other scripts and long
// names, each pair both ways.
TEST(ContactOrder, AgreesWithTheCollatorForEveryPair) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale::getRoot(), status));
    ASSERT_TRUE(U_SUCCESS(status));
    collator->setStrength(icu::Collator::PRIMARY);
    const QStringList names{
        QString(),
        u"a"_s,
        u"A"_s,
        u"á"_s,
        u"ab"_s,
        u"Ána Åberg12"_s,
        u"ana aberg12"_s,
        u"Ana Aberg2"_s,
        u"Åsa"_s,
        u"Asa"_s,
        u"Strauß"_s,
        u"Strauss"_s,
        u"Strausz"_s,
        u"Ærø"_s,
        u"aero"_s,
        u"Aerø"_s,
        u"col·lecció"_s,
        u"coll"_s,
        u"colm"_s,
        u"ŀl"_s,
        u"Łukasz"_s,
        u"Lukasz"_s,
        u"Mart\u00adin"_s,
        u"Martin"_s,
        u" Smith"_s,
        u"O'Brien"_s,
        u"OBrien"_s,
        u"Zoë"_s,
        u"Zoe"_s,
        u"Zoe\u0308"_s,
        u"A\u030a\u0301"_s,
        u"Ǻ"_s,
        u"Ирина"_s,
        u"Irina"_s,
        u"李雷"_s,
        u"9 lives"_s,
        u"Ötzi"_s,
        u"Oz"_s,
        u"Þór"_s,
        u"Thor"_s,
        u"Ðan"_s,
        u"Dan"_s,
        u"a\u00a0b"_s,
        u"a b"_s,
        QString(60, u'x'),
        QString(60, u'x') + u"y"_s,
        QString(47, u'x') + u"ß"_s,
        QString(49, u'X'),
    };
    const auto sign = [](int value) { return (value > 0) - (value < 0); };
    for (const QString& a : names) {
        for (const QString& b : names) {
            const ZVContact left(a, QString(), QString());
            const ZVContact right(b, QString(), QString());
            UErrorCode compared = U_ZERO_ERROR;
            const int expected = static_cast<int>(collator->compare(
                reinterpret_cast<const char16_t*>(a.utf16()), static_cast<int32_t>(a.size()),
                reinterpret_cast<const char16_t*>(b.utf16()), static_cast<int32_t>(b.size()),
                compared));
            EXPECT_EQ(sign(left.compare(right)), expected)
                << a.toStdString() << " / " << b.toStdString();
            if (left.hasKey() && right.hasKey() && left.sortPrefix() != right.sortPrefix()) {
                EXPECT_EQ(left.sortPrefix() < right.sortPrefix(), expected < 0)
                    << a.toStdString() << " / " << b.toStdString();
            }
        }
    }
    // Every character of the keyed range against every other and against two-letter texts, which
    // a character expanding to two letters ("ß", "æ", "ĳ") would fall between.
    QStringList singles;
    for (char16_t unit = 0x20; unit < 0x180; ++unit) {
        singles << QString(QChar(unit));
    }
    QStringList pairs;
    for (char16_t first = u'a'; first <= u'z'; ++first) {
        for (char16_t second = u'a'; second <= u'z'; ++second) {
            pairs << QString(QChar(first)) + QChar(second);
        }
    }
    int mismatches = 0;
    for (const QString& a : singles) {
        const ZVContact left(a, QString(), QString());
        for (const QStringList* others : {&singles, &pairs}) {
            for (const QString& b : *others) {
                UErrorCode compared = U_ZERO_ERROR;
                const int expected = static_cast<int>(
                    collator->compare(reinterpret_cast<const char16_t*>(a.utf16()), 1,
                                      reinterpret_cast<const char16_t*>(b.utf16()),
                                      static_cast<int32_t>(b.size()), compared));
                if (sign(left.compare(ZVContact(b, QString(), QString()))) != expected &&
                    ++mismatches <= 5) {
                    ADD_FAILURE() << "U+" << std::hex << static_cast<int>(a[0].unicode()) << " / "
                                  << b.toStdString();
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
    // Most names of the list's usual kind have keys of their own.
    EXPECT_TRUE(ZVContact(u"Ána Åberg12"_s, QString(), QString()).hasKey());
    EXPECT_TRUE(ZVContact(u"O'Brien-Smith, Jr."_s, QString(), QString()).hasKey());
}

// A book of many people in the collator's order, equal names in the book's: names alike in more
// letters than the sort's prefixes hold, names without keys of their own (other scripts, marks,
// very long ones) among them, names either way round and with a part missing.
TEST_F(ContactList, ManyBookPeopleSortAsTheCollatorSortsThem) {
    const QStringList firsts{u"Alexandra"_s, u"alexandra"_s, u"Ålexandra"_s, u"Ирина"_s,
                             u"Zoe\u0308"_s, QString(),      u"O'Brien"_s};
    const QStringList lasts{u"Fernández-Montgomery"_s,
                            u"Fernandez-Montgomerz"_s,
                            u"Fernández-Montgomery-Smythe"_s,
                            u"Fernández-Montgomery"_s + QString(30, u'x'),
                            u"Strauß"_s,
                            u"Strauss"_s,
                            u"李雷"_s,
                            QString()};
    // Each pair of parts twice (equal names), both ways round, in a scrambled order.
    const qsizetype pairs = firsts.size() * lasts.size();
    const qsizetype count = 4 * pairs;
    constexpr qsizetype kStride = 37;
    std::vector<platform::AddressBookPerson> people;
    QStringList expected;
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype pair = (i * kStride) % pairs;
        const QString& first = firsts[pair / lasts.size()];
        const QString& last = lasts[pair % lasts.size()];
        const bool lastFirst = (i * kStride) % count >= 2 * pairs;
        const QString email = u"p%1@book.example"_s.arg(i);
        people.push_back(person(
            first, last, {email},
            lastFirst ? CompositeNameFormat::LastNameFirst : CompositeNameFormat::FirstNameFirst));
        expected << (lastFirst ? last + u' ' + first : first + u' ' + last) + u" <"_s + email +
                        u">"_s;
    }
    authorizeBook(std::move(people));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale::getRoot(), status));
    ASSERT_TRUE(U_SUCCESS(status));
    collator->setStrength(icu::Collator::PRIMARY);
    std::stable_sort(expected.begin(), expected.end(), [&](const QString& a, const QString& b) {
        const QString nameA = a.left(a.lastIndexOf(u" <"_s));
        const QString nameB = b.left(b.lastIndexOf(u" <"_s));
        UErrorCode compared = U_ZERO_ERROR;
        return collator->compare(reinterpret_cast<const char16_t*>(nameA.utf16()),
                                 static_cast<int32_t>(nameA.size()),
                                 reinterpret_cast<const char16_t*>(nameB.utf16()),
                                 static_cast<int32_t>(nameB.size()), compared) == UCOL_LESS;
    });
    const auto list = makeList();
    EXPECT_EQ(rows(*list), expected);
    // A reload makes the same list.
    list->refreshList();
    EXPECT_EQ(rows(*list), expected);
}

// The filter keeps entries a word of whose name or address starts with the text; a well-formed
// address that nothing lists adds a row for it; the access row shows only without a filter.
TEST_F(ContactList, FiltersAndOffersATypedAddress) {
    ASSERT_TRUE(deliver(session_, {contact(1, u"John Smith"_s, u"john@example.com"_s),
                                   contact(2, u"Mary Smithers"_s, u"mary@corp.example"_s),
                                   contact(3, u"Ann Other"_s, u"ann@example.com"_s)}));
    // Access not determined: the access row is last.
    const auto list = makeList();
    ASSERT_TRUE(list->requestAccessCell());
    EXPECT_EQ(list->requestAccessCell()->labelText(), u"SHOW PHONE CONTACTS"_s);
    EXPECT_EQ(rows(*list).last(), u"[access]"_s);

    struct Case {
        QString text;
        QStringList expected;
    };
    const Case cases[] = {
        {u"smi"_s, {u"John Smith <john@example.com>"_s, u"Mary Smithers <mary@corp.example>"_s}},
        {u"corp"_s, {u"Mary Smithers <mary@corp.example>"_s}},
        {u"mith"_s, {}},
        {u"bob"_s, {}},
        {u"Bob@Example.com"_s, {u"Bob@Example.com <bob@example.com>"_s}},
        {u"JOHN@example.com"_s, {u"John Smith <john@example.com>"_s}},
        {u"bob@example"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        list->setSearchText(c.text);
        EXPECT_EQ(rows(*list), c.expected);
        EXPECT_EQ(list->searchContact() != nullptr, c.text == u"Bob@Example.com"_s);
    }
    list->setSearchText(QString());
    EXPECT_FALSE(list->filteredContacts());
    EXPECT_EQ(rows(*list).last(), u"[access]"_s);
    EXPECT_EQ(session_->contactSearchText(), u"bob@example"_s);
}

// Checking the typed address reports it, lists it in its sorted place, and the extra row does not
// come back for the same text typed with capitals.
TEST_F(ContactList, ACheckedTypedAddressJoinsTheList) {
    ASSERT_TRUE(deliver(session_, {contact(1, u"Alice"_s, u"alice@example.com"_s),
                                   contact(2, u"Carl"_s, u"carl@example.com"_s)}));
    const auto list = makeList();
    auto delegate = std::make_shared<RecordingListDelegate>();
    list->setDelegate(delegate);
    list->setSearchText(u"Bob@Example.com"_s);
    window->updateNow();
    const auto cell = cellAt(*list, 0);
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->contact(), list->searchContact());
    tap(*cell);
    EXPECT_EQ(delegate->heard, QStringList{u"+bob@example.com"_s});
    EXPECT_FALSE(list->searchContact());
    EXPECT_EQ(rows(*list), QStringList{u"Bob@Example.com <bob@example.com>"_s});
    list->setSearchText(QString());
    QStringList names;
    for (const auto& entry : list->allContacts()) {
        if (entry->objectId() != self()) {
            names << entry->name() + (entry->checked() ? u" ✓"_s : QString());
        }
    }
    EXPECT_EQ(names, (QStringList{u"Alice"_s, u"Bob@Example.com ✓"_s, u"Carl"_s}));
    // The address stays an entry when the list loads again.
    list->refreshList();
    EXPECT_TRUE(std::any_of(list->allContacts().begin(), list->allContacts().end(),
                            [](const auto& e) { return e->email() == u"bob@example.com"_s; }));
}

// A typed address not tapped is still reported when the owner asks; none without one.
TEST_F(ContactList, AnUntappedTypedAddressIsAddedOnRequest) {
    const auto list = makeList();
    auto delegate = std::make_shared<RecordingListDelegate>();
    list->setDelegate(delegate);
    list->addEmailContactIfApplicable();
    list->setSearchText(u"new@example.org"_s);
    list->addEmailContactIfApplicable();
    EXPECT_EQ(delegate->heard, QStringList{u"+new@example.org"_s});
}

// The picking list over a conversation's roster: its members and teams are checked, dimmed and
// deaf to taps; other entries toggle and are reported; the roster given again re-derives the
// checks.
TEST_F(ContactList, MembersAtOpeningStayCheckedAndDimmed) {
    const QString conversationId = u"c0000000-0000-4000-8000-000000000001"_s;
    ASSERT_TRUE(deliver(
        session_,
        {
            team(1, u"Ops team"_s, {self(), personId(1)}),
            team(2, u"Dev team"_s, {self()}),
            contact(1, u"Bea Member"_s, u"bea@example.com"_s),
            contact(2, u"Cal Outsider"_s, u"cal@example.com"_s),
            modeltest::streamRecord(u"conv"_s, {{u"conversation_id"_s, conversationId},
                                                {u"topic"_s, u"Plans"_s},
                                                {u"members"_s, QJsonArray{self(), personId(1)}},
                                                {u"teams"_s, QJsonArray{teamId(1)}},
                                                {u"can_post"_s, true}}),
        }));
    const auto conversation = session_->conversationFromId(conversationId);
    ASSERT_TRUE(conversation);
    const auto& roster = conversation->sortedMembers();
    auto list = platform::ViewController::make<ZVContactListViewController>(*roster, session_);
    list->view()->setFrame(root->bounds());
    root->addSubview(list->view());
    auto delegate = std::make_shared<RecordingListDelegate>();
    list->setDelegate(delegate);
    EXPECT_TRUE(list->selection());

    const auto rowOf = [&](const QString& name) {
        for (int row = 0; row < list->numberOfRows(); ++row) {
            if (const auto e = list->contactAtIndexPath({0, row}); e && e->name() == name) {
                return row;
            }
        }
        return -1;
    };
    struct Expect {
        QString name;
        bool always;
    };
    for (const Expect& e : {Expect{u"Ops team"_s, true}, Expect{u"Dev team"_s, false},
                            Expect{u"Bea Member"_s, true}, Expect{u"Cal Outsider"_s, false}}) {
        SCOPED_TRACE(e.name.toStdString());
        const auto cell = cellAt(*list, rowOf(e.name));
        ASSERT_TRUE(cell);
        EXPECT_EQ(cell->contact()->alwaysChecked(), e.always);
        EXPECT_EQ(cell->checked(), e.always);
        EXPECT_EQ(cell->highlightable(), !e.always);
        EXPECT_DOUBLE_EQ(cell->checkmark()->alpha(), e.always ? 0.5 : 1.0);
        EXPECT_DOUBLE_EQ(cell->textLabel()->alpha(), e.always ? 0.5 : 1.0);
    }

    tap(*cellAt(*list, rowOf(u"Bea Member"_s)));
    EXPECT_TRUE(delegate->heard.isEmpty());
    tap(*cellAt(*list, rowOf(u"Cal Outsider"_s)));
    tap(*cellAt(*list, rowOf(u"Dev team"_s)));
    EXPECT_EQ(delegate->heard, (QStringList{u"+cal@example.com"_s, u"+1 members"_s}));
    EXPECT_TRUE(cellAt(*list, rowOf(u"Cal Outsider"_s))->checked());
    tap(*cellAt(*list, rowOf(u"Cal Outsider"_s)));
    EXPECT_EQ(delegate->heard.last(), u"-cal@example.com"_s);

    // The roster now holds Cal and an e-mail participant: the checks follow it.
    roster->addContact(personId(2));
    roster->addEmail(u"Pat@Mail.org"_s, u"Pat"_s);
    list->setSearchText(u"pat@mail.org"_s);
    ASSERT_TRUE(list->searchContact());
    tap(*cellAt(*list, 0));
    list->setSearchText(QString());
    list->setFromMembers(*roster);
    for (const auto& entry : list->allContacts()) {
        if (entry->objectId() == self()) {
            continue;
        }
        SCOPED_TRACE(entry->name().toStdString());
        const bool inRoster = entry->name() == u"Cal Outsider"_s ||
                              entry->name() == u"pat@mail.org"_s ||
                              entry->name() == u"Ops team"_s || entry->name() == u"Bea Member"_s;
        EXPECT_EQ(entry->checked() || entry->alwaysChecked(), inRoster);
    }
    delegate->heard.clear();
    list->deselectContact(u"cal@example.com"_s);
    list->deselectContact(u"bea@example.com"_s);
    EXPECT_EQ(delegate->heard, QStringList{u"-cal@example.com"_s});
}

// Tapping the access row asks for access a moment later; the answer reloads the list with the
// book's people and without the row. An answer that finds the list gone does nothing.
TEST_F(ContactList, AddressBookAccessIsAskedOnce) {
    book->setPeople({person(u"Dora"_s, u"Book"_s, {u"dora@book.example"_s})});
    auto list = makeList();
    ASSERT_TRUE(list->requestAccessCell());
    window->updateNow();
    tap(*list->requestAccessCell());
    EXPECT_EQ(book->accessRequestCount(), 0);
    EXPECT_FALSE(list->tableView()->indexPathForSelectedRow());
    wait(ZVContactListViewController::kAccessRequestDelay);
    EXPECT_EQ(book->accessRequestCount(), 1);
    wait(0.01);
    EXPECT_FALSE(list->requestAccessCell());
    EXPECT_TRUE(rows(*list).contains(u"Dora Book <dora@book.example>"_s));

    // A second list, gone before the user answers.
    book->setAuthorizationStatus(platform::AddressBookAuthorizationStatus::NotDetermined);
    auto second = makeList();
    second->requestABAccess();
    second->view()->removeFromSuperview();
    second.reset();
    wait(0.01);
    EXPECT_EQ(book->accessRequestCount(), 2);
}

}  // namespace
