// The contact list of the members editor over an account of 2,000 contacts (the generated fixture)
// and an address book of 8,000 people: loading and sorting every entry, beside RawCollationSort,
// a plain collator sort of the same names; and the filter as the user types a name, each
// keystroke filtering the list and laying out the visible rows again, beside RawScan, a plain
// case-insensitive scan of the same names and addresses. The goals are printed after the runs.

#include "GuiBenchmarkMain.h"
#include "ModelBench.h"
#include "TimeFigures.h"

#include "ZelvoKit/model/ZVRepositorySession.h"
#include "accounts/people/ZVContact.h"
#include "accounts/people/ZVContactListViewController.h"
#include "app/StartUp.h"
#include "platform/ui/standins/FakeAddressBook.h"
#include "platform/ui/view/Window.h"
#include "tests/emulator/Fixture.h"
#include "toolkit/tables/ZVTableView.h"

#include <QtCore/QJsonArray>

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace Qt::Literals::StringLiterals;

// Two thousand contacts and 20 teams are generated with no conversations, messages or hooks; only
// the contacts and teams are stored below, so the organisation never reaches the session.
constexpr zvemu::FixtureSize kPeopleFixtureSize{.contacts = 2000,
                                                .conversations = 0,
                                                .messages = 0,
                                                .hooks = 0,
                                                .teams = 20,
                                                .organisations = 1};
constexpr std::uint64_t kPeopleFixtureSeed = 2039;
// Size of the fake address book that the list loads beside the stored contacts; each person gets
// one home address.
constexpr int kBookPeople = 8000;
// Goals for the medians printed by main: milliseconds per load and per keystroke, and how many
// times slower than the raw baseline each may be.
constexpr double kLoadGoalMs = 150;
constexpr double kLoadRatioGoal = 2.0;
constexpr double kKeystrokeGoalMs = 8;
constexpr double kKeystrokeRatioGoal = 3.0;
const QString kPeopleEmail = u"people@example.com"_s;
const QString kPeopleOwnerId = u"3c2b1a09-8f7e-4d6c-9b5a-4f3e2d1c0b9a"_s;
// peopleKeystrokes types each name one letter at a time and then clears it. That gives 11+1, 4+1
// and 7+1 texts, 25 in all, cycled by both keystroke benchmarks.
const QStringList kTypedNames{u"maria lopez"_s, u"chen"_s, u"o'brien"_s};

// Person i takes kBookFirst[i % 12] and kBookLast[(i / 7) % 12] followed by i. For example, i = 15
// gives Dmitri and Çelik15, so the index keeps every last name distinct while the accented letters
// give the collator work.
const char* const kBookFirst[] = {"Ána",    "Björn", "Chloé", "Dmitri", "Élodie", "Farah",
                                  "Günter", "Hana",  "Ines",  "Jürgen", "Kofi",   "Léa"};
const char* const kBookLast[] = {"Åberg",  "Brown",    "Çelik",   "Dubois", "Eriksson", "Fernández",
                                 "García", "Hoffmann", "Ivanova", "Jensen", "Kowalski", "López"};

// Keeps the fake address book alive as long as the account that installed it.
struct PeopleAccount : modelbench::LocalAccount {
    using LocalAccount::LocalAccount;
    std::shared_ptr<platform::FakeAddressBook> book;
};

std::unique_ptr<PeopleAccount> openPeopleAccount() {
    auto account = std::make_unique<PeopleAccount>(kPeopleOwnerId, kPeopleEmail);
    // A session that failed to open yields null, and callers skip the benchmark with an error.
    if (!account->session) {
        return nullptr;
    }
    const zvemu::Fixture fixture = zvemu::generateFixture(kPeopleOwnerId, kPeopleEmail,
                                                          kPeopleFixtureSize, kPeopleFixtureSeed);
    // Contacts are appended first, then teams, into one array for a single storeStream call.
    QJsonArray records;
    for (const auto* list : {&fixture.contacts, &fixture.teams}) {
        for (const QJsonObject& record : *list) {
            records.append(record);
        }
    }
    // Any store error discards the account, so no benchmark runs on a partial fixture.
    const ZVErrorPtr error = modelbench::storeStream(account->session, records);
    if (error) {
        return nullptr;
    }
    std::vector<platform::AddressBookPerson> people;
    for (int i = 0; i < kBookPeople; ++i) {
        platform::AddressBookPerson person;
        person.firstName = QString::fromUtf8(kBookFirst[i % std::size(kBookFirst)]);
        person.lastName =
            QString::fromUtf8(kBookLast[(i / 7) % std::size(kBookLast)]) + QString::number(i);
        // The mixed-case address makes lowering and case-insensitive matching do real work in the
        // baselines.
        person.emails.push_back({u"home"_s, u"Person.%1@Book.example"_s.arg(i)});
        people.push_back(std::move(person));
    }
    // The book is authorised and installed as the shared address book before any list is made. The
    // benchmarks that open accounts clear it again with setShared(nullptr) when they finish.
    account->book = std::make_shared<platform::FakeAddressBook>();
    account->book->setAuthorizationStatus(platform::AddressBookAuthorizationStatus::Authorized);
    account->book->setPeople(std::move(people));
    platform::AddressBook::setShared(account->book);
    return account;
}

// The names and addresses the list shows, for the raw baselines.
QStringList peopleNames;
// Index-aligned with peopleNames: entry i's address sits at i. Both are filled once, by the first
// ContactListLoad iteration, and every baseline skips while they are empty.
QStringList peopleAddresses;
// Per-iteration wall times in milliseconds. Main reports their medians, so the figures do not
// depend on the library's own timing.
std::vector<double> loadMs;
std::vector<double> keystrokeMs;
std::vector<double> rawSortMs;
std::vector<double> entriesFloorMs;
std::vector<double> rawScanMs;

// Only constructing the controller is timed. Reading allContacts and collecting names happen after
// the clock stops.
void ContactListLoad(benchmark::State& state) {
    const auto account = openPeopleAccount();
    if (!account) {
        state.SkipWithError("the fixture was not applied");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto list = platform::ViewController::make<ZVContactListViewController>(account->session);
        loadMs.push_back(milliseconds(std::chrono::steady_clock::now() - start));
        benchmark::DoNotOptimize(list->allContacts().size());
        // The names and addresses are taken in the list's own order, which the baselines then
        // reverse or walk backwards.
        if (peopleNames.isEmpty()) {
            for (const auto& entry : list->allContacts()) {
                peopleNames << entry->name();
                peopleAddresses << entry->email();
            }
        }
    }
    // Clears the shared book before the account, which owns it, is destroyed at the end of the
    // function.
    platform::AddressBook::setShared(nullptr);
}

// The root order at primary strength, as the list orders names; null when the library has none.
std::unique_ptr<icu::Collator> rootPrimaryCollator() {
    // Primary strength ignores accents and case, so Ána and ana sort as equal.
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> collator(
        icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    collator->setStrength(icu::Collator::PRIMARY);
    return collator;
}

// The copy and the reversal happen before the clock starts, so only the sort is timed. Reversing
// keeps it from starting on input that is already in order.
void RawCollationSort(benchmark::State& state) {
    const std::unique_ptr<icu::Collator> collator = rootPrimaryCollator();
    if (!collator || peopleNames.isEmpty()) {
        state.SkipWithError("no collator or no names");
        return;
    }
    for (auto _ : state) {
        QStringList names = peopleNames;
        std::reverse(names.begin(), names.end());
        const auto start = std::chrono::steady_clock::now();
        std::sort(names.begin(), names.end(), [&](const QString& a, const QString& b) {
            UErrorCode error = U_ZERO_ERROR;
            // The UTF-16 buffers go straight to ICU with no conversion. Only UCOL_LESS counts as
            // less, which keeps the comparison a strict ordering.
            return collator->compare(reinterpret_cast<const char16_t*>(a.utf16()),
                                     static_cast<int32_t>(a.size()),
                                     reinterpret_cast<const char16_t*>(b.utf16()),
                                     static_cast<int32_t>(b.size()), error) == UCOL_LESS;
        });
        rawSortMs.push_back(milliseconds(std::chrono::steady_clock::now() - start));
        benchmark::DoNotOptimize(names.size());
    }
}

// A reference for the load: as many entries as the list has, each with its address lowered as the
// list lowers it and an object of its own (the name is shared), then sorted by the collator as
// RawCollationSort sorts the names. The list lowers as many addresses, but keeps its entries in
// one array and sorts most of them by their keys' bytes, so it may come in under this line.
void EntriesFloor(benchmark::State& state) {
    // Two strings per entry, matching what the floor stands in for: a name and a lowered address.
    struct Entry {
        QString name;
        QString email;
    };
    const std::unique_ptr<icu::Collator> collator = rootPrimaryCollator();
    if (!collator || peopleNames.isEmpty()) {
        state.SkipWithError("no collator or no names");
        return;
    }
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::vector<std::shared_ptr<Entry>> entries;
        entries.reserve(static_cast<std::size_t>(peopleNames.size()));
        // Walking backwards hands the sort the same reversed order as RawCollationSort. The
        // allocation and the toLower for each entry fall inside the timed span.
        for (qsizetype i = peopleNames.size() - 1; i >= 0; --i) {
            const QString& name = peopleNames[i];
            entries.push_back(std::make_shared<Entry>(Entry{name, peopleAddresses[i].toLower()}));
        }
        // The sort moves only shared pointers and compares by name, as the raw sort does.
        std::sort(entries.begin(), entries.end(), [&](const auto& a, const auto& b) {
            UErrorCode error = U_ZERO_ERROR;
            return collator->compare(reinterpret_cast<const char16_t*>(a->name.utf16()),
                                     static_cast<int32_t>(a->name.size()),
                                     reinterpret_cast<const char16_t*>(b->name.utf16()),
                                     static_cast<int32_t>(b->name.size()), error) == UCOL_LESS;
        });
        entriesFloorMs.push_back(milliseconds(std::chrono::steady_clock::now() - start));
        benchmark::DoNotOptimize(entries.size());
    }
}

QStringList peopleKeystrokes() {
    QStringList texts;
    for (const QString& typed : kTypedNames) {
        // A name of n letters gives the prefixes of length 1 to n, followed by an empty text that
        // clears the filter.
        for (qsizetype length = 1; length <= typed.size(); ++length) {
            texts << typed.left(length);
        }
        texts << QString();
    }
    return texts;
}

// The window and the list are built and laid out once, outside the loop. Each iteration times one
// setSearchText followed by updateNow, which covers both the filtering and the layout of the
// visible rows.
void ContactListKeystroke(benchmark::State& state) {
    const auto account = openPeopleAccount();
    if (!account) {
        state.SkipWithError("the fixture was not applied");
        return;
    }
    auto window = platform::Window::make();
    auto list = platform::ViewController::make<ZVContactListViewController>(account->session);
    list->view()->setFrame(window->bounds());
    window->setRootView(list->view());
    window->updateNow();
    const QStringList texts = peopleKeystrokes();
    qsizetype next = 0;
    for (auto _ : state) {
        // Taking next modulo 25 repeats the typing sequence. Each empty text brings back the full
        // list before the next name is typed.
        const QString& text = texts[next++ % texts.size()];
        const auto start = std::chrono::steady_clock::now();
        list->setSearchText(text);
        window->updateNow();
        keystrokeMs.push_back(milliseconds(std::chrono::steady_clock::now() - start));
    }
    platform::AddressBook::setShared(nullptr);
}

// Uses the same keystroke texts in the same order as ContactListKeystroke, but simply counts the
// entries whose name or address contains the text.
void RawScan(benchmark::State& state) {
    if (peopleNames.isEmpty()) {
        state.SkipWithError("no names");
        return;
    }
    const QStringList texts = peopleKeystrokes();
    qsizetype next = 0;
    for (auto _ : state) {
        const QString& text = texts[next++ % texts.size()];
        const auto start = std::chrono::steady_clock::now();
        qsizetype matches = 0;
        for (qsizetype i = 0; i < peopleNames.size(); ++i) {
            // The bool adds 0 or 1. Because of the short-circuit, an address is scanned only when
            // its name does not match.
            matches += peopleNames[i].contains(text, Qt::CaseInsensitive) ||
                       peopleAddresses[i].contains(text, Qt::CaseInsensitive);
        }
        rawScanMs.push_back(milliseconds(std::chrono::steady_clock::now() - start));
        benchmark::DoNotOptimize(matches);
    }
}

// With the default order these run as registered. ContactListLoad must come first, because it
// fills the names the following three baselines need.
BENCHMARK(ContactListLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(RawCollationSort)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(EntriesFloor)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(ContactListKeystroke)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(RawScan)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

// The reporter is unused. Each line is printed only when its samples exist, so skipped or filtered
// benchmarks leave their lines out, and the ratios divide medians.
int main(int argc, char** argv) {
    return runGuiBenchmarks(argc, argv, ZVStartUpApp, [](const RatioReporter&) {
        if (!loadMs.empty()) {
            std::printf("Contact list load, ms p50: %.2f (goal: at most %.0f)\n", median(loadMs),
                        kLoadGoalMs);
        }
        if (!loadMs.empty() && !rawSortMs.empty()) {
            std::printf("ContactListLoad / RawCollationSort: %.2f (goal: at most %.2f)\n",
                        median(loadMs) / median(rawSortMs), kLoadRatioGoal);
        }
        if (!entriesFloorMs.empty() && !rawSortMs.empty()) {
            std::printf(
                "Limit: EntriesFloor / RawCollationSort: %.2f (the list's addresses "
                "lowered and objects made, sorted by the collator)\n",
                median(entriesFloorMs) / median(rawSortMs));
        }
        if (!keystrokeMs.empty()) {
            std::printf("Contact list keystroke, ms p50: %.2f (goal: at most %.0f)\n",
                        median(keystrokeMs), kKeystrokeGoalMs);
        }
        if (!keystrokeMs.empty() && !rawScanMs.empty()) {
            std::printf("ContactListKeystroke / RawScan: %.2f (goal: at most %.2f)\n",
                        median(keystrokeMs) / median(rawScanMs), kKeystrokeRatioGoal);
        }
    });
}
