/*
 * Tests how a repository session applies the account's event stream, which comes from a service
 * emulator in pages called answers. The tests cover one store commit per answer; a stream position
 * that reaches the settings on disk only after that commit; long answers spread over run-loop
 * turns, with the next page asked for ahead; commits refused through an SQLite commit hook;
 * per-conversation loads; re-applying a stream; idle answers; local changes; resyncs; and signing
 * out. Many tests observe `SyncProgressKey` and use `scheduler().after(0, …)` to run code on the
 * next turn while an answer is still being applied.
 */
#include "ZelvoKit/model/ZVRepositorySession.h"

#include "ZelvoKit/ZelvoApi/api/ZVApiRequest.h"

#include "tests/ZelvoKit/model/RepositoryTestSupport.h"

#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/store/ManagedObjectContext.h"

#include <QtCore/QByteArray>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

using namespace Qt::Literals::StringLiterals;
using modeltest::streamRecord;

const QString kStreamEmail = u"anna@example.com"_s;
const QString kStreamFoxId = u"7a1e0c4d-2b3f-4e5a-8c6d-9e0f1a2b3c4d"_s;
// The scheduler advances by this amount before the second session's first poll can go out in the
// resync test.
constexpr platform::TimeInterval kFirstPollPacing = 1.0;

// Counts the store's committed write transactions, and can turn the next ones into rollbacks.
struct CommitCounter {
    // Counts only the commits that went through; commits turned into rollbacks are not counted.
    int commits = 0;
    // While this is set, every commit is rolled back.
    bool refuse = false;
    // Commits still to be turned into rollbacks, besides `refuse`.
    int refusals = 0;

    // SQLite turns a commit into a rollback when the hook returns nonzero, and a connection has
    // one commit hook, so a later call replaces this one. The counter must outlive the session's
    // database connection.
    void attach(const std::shared_ptr<ZVRepositorySession>& session) {
        sqlite3_commit_hook(
            session->repository()->managedObjectContext()->database(),
            [](void* data) {
                auto* counter = static_cast<CommitCounter*>(data);
                // Refusals are used up first. For example, with `refusals = 1` and `refuse` unset,
                // the first commit is rolled back and the second one is counted.
                if (counter->refusals > 0) {
                    --counter->refusals;
                    return 1;
                }
                if (counter->refuse) {
                    return 1;
                }
                ++counter->commits;
                return 0;
            },
            this);
    }
};

// Sets up tests that share one account email, with an account seeded in the service before signing
// in.
class ZVRepositoryStreamTest : public modeltest::RepositoryTest {
protected:
    // An account of the service holding a generated fixture.
    zvemu::Fixture seededAccount(const zvemu::FixtureSize& size, std::uint64_t seed) {
        const zvemu::Account account = emulator.addAccount(kStreamEmail, u"secret"_s, u"anna"_s);
        zvemu::Fixture fixture =
            zvemu::generateFixture(account.accountId, kStreamEmail, size, seed);
        service.seed(account.accountId, fixture);
        return fixture;
    }
};

TEST_F(ZVRepositoryStreamTest, AnInitialSyncPopulatesAFreshAccountWithOneSavePerAnswer) {
    constexpr int kPage = 100;
    // With pages of 100 records, each answer holds at most 100 records.
    service.setPageSize(kPage);
    const zvemu::Fixture fixture = seededAccount({.contacts = 250,
                                                  .conversations = 10,
                                                  .messages = 0,
                                                  .hooks = 6,
                                                  .teams = 8,
                                                  .organisations = 3},
                                                 11);
    const qsizetype records = fixture.records().size();

    const auto session = signIn(kStreamEmail);
    ASSERT_TRUE(session);
    // A fresh account starts at stream position 0.
    EXPECT_EQ(session->eventHorizon(), 0);
    // The hook is attached after sign-in, so this test expects no answer to have been committed
    // before it.
    CommitCounter counter;
    counter.attach(session);
    ASSERT_TRUE(waitForStreamEnd(session));

    EXPECT_EQ(session->contacts().size(), fixture.contacts.size());
    EXPECT_EQ(session->hooks().size(), fixture.hooks.size());
    EXPECT_EQ(session->teams().size(), fixture.teams.size());
    EXPECT_EQ(session->organisations().size(), fixture.organisations.size());
    // One commit per answer: for example, 283 records in pages of 100 make three answers,
    // ceil(2.83) = 3, and so three commits.
    EXPECT_EQ(counter.commits, static_cast<int>(std::ceil(double(records) / kPage)))
        << records << " records";
    EXPECT_EQ(session->conversations().size(), fixture.conversations.size());
    // Each conversation member is a store row of its own, so the member counts are added to the
    // expected total.
    qsizetype members = 0;
    for (const QJsonObject& conversation : fixture.conversations) {
        members += conversation.value(u"members"_s).toArray().size();
    }
    // There are no messages, so the rows are the entities plus the memberships.
    EXPECT_EQ(storeRows(session).size(),
              static_cast<std::size_t>(fixture.contacts.size() + fixture.hooks.size() +
                                       fixture.teams.size() + fixture.organisations.size() +
                                       fixture.conversations.size() + members));
    EXPECT_FALSE(logText().contains(u"STREAM_ERROR"_s));
}

// The stream position as the settings files on disk hold it; -1 when none does.
std::int64_t horizonOnDisk(const QString& key) {
    // The first JSON file that holds the key gives the value. Unreadable files are skipped, and a
    // value that is not an integer reads as -1.
    const QDir folder(platform::Paths::preferencesDirectory());
    for (const QString& name : folder.entryList({u"*.json"_s}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        const QJsonObject values = QJsonDocument::fromJson(file.readAll()).object();
        if (values.contains(key)) {
            return values.value(key).toInteger(-1);
        }
    }
    return -1;
}

TEST_F(ZVRepositoryStreamTest, TheStreamPositionReachesTheDiskOnlyAfterTheStoreHoldsItsAnswer) {
    // Two turns' worth of records per page gives several answers, and so several commits to check.
    service.setPageSize(static_cast<int>(ZVApi::kRecordsPerTurn * 2));
    seededAccount({.contacts = 300, .conversations = 10, .messages = 300}, 23);
    const auto session = signIn(kStreamEmail);
    ASSERT_TRUE(session);
    const QString key = kStreamEmail + u".EventHorizon"_s;
    // At each answer's commit the session already holds its position; the disk must not yet.
    struct Seen {
        const ZVRepositorySession* session;
        QString key;
        int commits = 0;
        int ahead = 0;
    } seen{session.get(), key};
    sqlite3_commit_hook(
        session->repository()->managedObjectContext()->database(),
        [](void* data) {
            auto* seen = static_cast<Seen*>(data);
            ++seen->commits;
            // At commit time the session already holds the new position. A disk value at or above
            // it would mean the position was written before the store held the answer. The initial
            // -1 passes this check.
            if (horizonOnDisk(seen->key) >= seen->session->eventHorizon()) {
                ++seen->ahead;
            }
            return 0;
        },
        &seen);
    ASSERT_TRUE(waitForStreamEnd(session));
    // More than two commits means the check covered several answers, not only the first one.
    EXPECT_GT(seen.commits, 2);
    EXPECT_EQ(seen.ahead, 0);
    // A turn later the last position is on disk too.
    scheduler().runUntil([&] { return horizonOnDisk(key) == session->eventHorizon(); });
    EXPECT_EQ(horizonOnDisk(key), session->eventHorizon());
}

TEST_F(ZVRepositoryStreamTest, ALongAnswerLetsTheRunLoopTurnAndIsStillOneSave) {
    // Pages of three and a half turns' worth of records.
    const int page = static_cast<int>(ZVApi::kRecordsPerTurn * 7 / 2);
    service.setPageSize(page);
    const zvemu::Fixture fixture =
        seededAccount({.contacts = 300, .conversations = 12, .messages = 400}, 17);
    const qsizetype records = fixture.records().size();
    const auto session = signIn(kStreamEmail);
    ASSERT_TRUE(session);
    CommitCounter counter;
    counter.attach(session);
    // Work that falls due while an answer is applied runs before the answer's end.
    int answers = 0;
    int ranInside = 0;
    const platform::Observation progress =
        api().observe(QString(ZVApi::SyncProgressKey), [&](const QString&) {
            ++answers;
            // A callback queued with zero delay runs on the next turn. If the session is still in
            // a transaction then, the page took more than one turn.
            scheduler().after(0, [&] { ranInside += session->inTransaction() ? 1 : 0; });
        });
    ASSERT_TRUE(waitForStreamEnd(session));

    const int pages = static_cast<int>(std::ceil(double(records) / page));
    EXPECT_EQ(answers, pages);
    const qsizetype rest = records % page;
    // With 100 records a turn, 1000 records in pages of 350 give two full pages and a rest of 300.
    // Since 300 is more than 100, three pages ran inside a transaction.
    EXPECT_EQ(ranInside, static_cast<int>(records / page) + (rest > ZVApi::kRecordsPerTurn ? 1 : 0))
        << "every page of more than a turn's records took turns";
    // Even though each page was applied over several turns, each page still commits only once.
    EXPECT_EQ(counter.commits, pages);
    EXPECT_EQ(session->contacts().size(), fixture.contacts.size());
    EXPECT_EQ(session->conversations().size(), fixture.conversations.size());
    for (const QJsonObject& message : fixture.messages) {
        ASSERT_TRUE(session->messageFromKey(message.value(u"conversation_id"_s).toString(),
                                            message.value(u"message_nr"_s).toInteger()));
    }
    EXPECT_FALSE(logText().contains(u"STREAM_ERROR"_s));
}

TEST_F(ZVRepositoryStreamTest, ALongAnswerCancelledOrEndedHalfWayIsAppliedWholeFirst) {
    // Each page holds three turns' worth of records.
    service.setPageSize(static_cast<int>(ZVApi::kRecordsPerTurn * 3));
    seededAccount({.contacts = 500,
                   .conversations = 0,
                   .messages = 0,
                   .hooks = 0,
                   .teams = 0,
                   .organisations = 1},
                  23);
    const auto session = signIn(kStreamEmail);
    ASSERT_TRUE(session);
    // The first page is cancelled after its first turn; the second page's session signs out.
    int answers = 0;
    qsizetype contactsAtCancel = 0;
    const platform::Observation progress =
        api().observe(QString(ZVApi::SyncProgressKey), [&](const QString&) {
            const int answer = ++answers;
            scheduler().after(0, [&, answer] {
                // The callback runs one turn into the answer, so the answer is still being
                // applied.
                ASSERT_TRUE(api().isApplyingAnswer());
                const auto initial = api().requestsWithTag(ZVApiRequest::TagInitialPoll, session);
                if (answer == 1) {
                    ASSERT_EQ(initial.size(), 1u);
                    contactsAtCancel = session->contacts().size();
                    // Cancelling finishes the page before it returns: the two remaining turns'
                    // worth of contacts are applied and committed, and a position is saved.
                    api().cancelRequest(initial.front());
                    EXPECT_FALSE(api().isApplyingAnswer());
                    EXPECT_FALSE(session->inTransaction());
                    EXPECT_EQ(session->contacts().size(),
                              contactsAtCancel + 2 * ZVApi::kRecordsPerTurn);
                    EXPECT_GE(session->eventHorizon(), 1);
                } else if (answer == 2) {
                    // The second answer's session signs out while that answer is being applied.
                    session->endSession(ZVApiSession::EndReason::Logout);
                }
            });
        });
    ASSERT_TRUE(scheduler().runUntil([&] { return session->hasEnded(); }));
    EXPECT_EQ(answers, 2);
    EXPECT_FALSE(api().isApplyingAnswer());
    // Signing out drops the store and empties the maps, even though it happened in the middle of
    // an answer.
    EXPECT_FALSE(session->repository());
    EXPECT_TRUE(session->contacts().isEmpty());
}

TEST_F(ZVRepositoryStreamTest, ASyncAsksForTheNextPageWhileItAppliesALongOne) {
    const int page = static_cast<int>(ZVApi::kRecordsPerTurn * 3);
    service.setPageSize(page);
    const zvemu::Fixture fixture = seededAccount({.contacts = 1000,
                                                  .conversations = 0,
                                                  .messages = 0,
                                                  .hooks = 0,
                                                  .teams = 0,
                                                  .organisations = 1},
                                                 29);
    const auto session = signIn(kStreamEmail);
    ASSERT_TRUE(session);
    // While each page but the last is applied, the next one is asked for from where it ends: two
    // polls are out, the one answered and the one ahead.
    QList<qint64> askedFrom;
    const platform::Observation progress =
        api().observe(QString(ZVApi::SyncProgressKey), [&](const QString&) {
            scheduler().after(0, [&] {
                // Collects the session's initial and long polls that are out together.
                auto polls = api().requestsWithTag(ZVApiRequest::TagInitialPoll, session);
                for (const auto& poll : api().requestsWithTag(ZVApiRequest::TagLongPoll, session)) {
                    polls.push_back(poll);
                }
                // With two polls out, one answer is being applied and the other is the poll asked
                // for ahead; the position of the one ahead is recorded.
                if (api().isApplyingAnswer() && polls.size() == 2) {
                    askedFrom.append(
                        polls.back()->arguments()->value(u"event_horizon"_s).toInteger());
                }
            });
        });
    ASSERT_TRUE(waitForStreamEnd(session));
    // Every page but the last says more follows, and each is asked for where the one before ends.
    ASSERT_GE(askedFrom.size(), fixture.records().size() / page);
    for (qsizetype i = 1; i < askedFrom.size(); ++i) {
        // Consecutive asks differ by exactly one page, because each starts where the page before
        // it ends.
        EXPECT_EQ(askedFrom[i] - askedFrom[i - 1], page);
    }
    // The last ask was made while a page before the last was applied, so it lies before the
    // stream's end.
    EXPECT_LT(askedFrom.last(), emulator.eventHorizon(session->sessionId()));
    EXPECT_EQ(session->contacts().size(), fixture.contacts.size());
}

TEST_F(ZVRepositoryStreamTest, APageAskedForAheadOfAnAnswerNotSavedIsAskedForAgain) {
    service.setPageSize(static_cast<int>(ZVApi::kRecordsPerTurn * 3));
    const zvemu::Fixture fixture = seededAccount({.contacts = 700,
                                                  .conversations = 0,
                                                  .messages = 0,
                                                  .hooks = 0,
                                                  .teams = 0,
                                                  .organisations = 1},
                                                 31);
    const auto session = signIn(kStreamEmail);
    ASSERT_TRUE(session);
    CommitCounter counter;
    counter.attach(session);
    // The first page cannot be saved: the page asked for after it no longer follows the stream's
    // position, and both come again.
    counter.refusals = 1;
    ASSERT_TRUE(waitForStreamEnd(session));
    EXPECT_TRUE(logText().contains(u"Stream not saved"_s));
    EXPECT_EQ(session->contacts().size(), fixture.contacts.size());
    const auto ownAccount = [&](const QJsonObject& contact) {
        return session->contacts().contains(contact.value(u"account_id"_s).toString());
    };
    EXPECT_TRUE(std::ranges::all_of(fixture.contacts, ownAccount));
    // Every position asked for is one the store holds.
    QList<qint64> from;
    for (const auto& request : emulator.requests(u"account/poll"_s)) {
        from.append(request.body.value(u"event_horizon"_s).toInteger());
    }
    // The first position asked for appears twice: once for the first poll, and again after the
    // first page's rollback.
    EXPECT_EQ(from.count(from.first()), 2) << "the first page, again";
}

TEST_F(ZVRepositoryStreamTest, ConversationsFirstKnownFromTheStreamAreLoadedOnceEach) {
    // Small pages spread conversations and their messages over several answers.
    service.setPageSize(25);
    const zvemu::Fixture fixture =
        seededAccount({.contacts = 20, .conversations = 6, .messages = 90}, 21);
    // The service refuses one conversation's sync for good.
    const QString refusedId = fixture.conversations.first().value(u"conversation_id"_s).toString();
    const QString refusedPath = u"conversation/sync/"_s + refusedId;
    emulator.injectFault(refusedPath, zvemu::Fault::withStatus(404, u"not_found"_s), -1);
    const auto syncPath = [](const QJsonObject& conversation) {
        return u"conversation/sync/"_s + conversation.value(u"conversation_id"_s).toString();
    };

    const auto session = signIn(kStreamEmail);
    ASSERT_TRUE(waitForStreamEnd(session));
    // Waits until each conversation's latest sync request has an answer status.
    ASSERT_TRUE(settle([&] {
        return std::ranges::all_of(fixture.conversations, [&](const QJsonObject& conversation) {
            const auto sent = emulator.requests(syncPath(conversation));
            return !sent.isEmpty() && sent.last().status != 0;
        });
    }));
    // Long enough for a conversation committed again after its answer to be asked again.
    int steps = 0;
    // Runs at least 20 more settle steps, so a conversation asked for again after its answer would
    // show up.
    settle([&] { return ++steps > 20; });

    for (const QJsonObject& record : fixture.conversations) {
        const QString id = record.value(u"conversation_id"_s).toString();
        SCOPED_TRACE(id.toStdString());
        const auto sent = emulator.requests(syncPath(record));
        // Exactly one sync request per conversation, even though the stream brings conversations
        // over several pages.
        ASSERT_EQ(sent.size(), 1);
        EXPECT_EQ(sent[0].body.value(u"mk_direction"_s).toString(), u"ic_tiny"_s);
        const auto conversation = session->conversations().value(id);
        ASSERT_TRUE(conversation);
        EXPECT_FALSE(conversation->needsSync());
        if (id == refusedId) {
            EXPECT_EQ(sent[0].status, 404);
            // The refused conversation is marked as not needing a sync, so it is not asked for
            // again, and its completeness stays 0.
            EXPECT_EQ(conversation->recordCompleteness(), 0);
            continue;
        }
        EXPECT_EQ(sent[0].status, 200);
        EXPECT_EQ(conversation->recordCompleteness(), 1);
        // The inbox message number is the record's last message number when that is positive, and
        // unset otherwise.
        EXPECT_EQ(conversation->inboxMessageNr(),
                  record.value(u"last_message_nr"_s).toInteger() > 0
                      ? std::optional<std::int64_t>(record.value(u"last_message_nr"_s).toInteger())
                      : std::nullopt);
    }

    // What the service says of the refused conversation next may make it answerable.
    emulator.clearFaults(refusedPath);
    // A new record for the refused conversation makes it load again, and this second load
    // succeeds.
    ASSERT_TRUE(deliver(session, {fixture.conversations.first()}));
    const auto refused = session->conversations().value(refusedId);
    ASSERT_TRUE(settle([&] { return refused->recordCompleteness() == 1; }));
    EXPECT_EQ(emulator.requests(refusedPath).size(), 2);
    EXPECT_EQ(emulator.requests(refusedPath).last().status, 200);
}

TEST_F(ZVRepositoryStreamTest, ASyncInPagesLogsNoInboxMessageStillOnItsWay) {
    // The conversations come pages before their messages.
    service.setPageSize(25);
    const zvemu::Fixture fixture =
        seededAccount({.contacts = 20, .conversations = 6, .messages = 90}, 21);
    const auto session = signIn(kStreamEmail);
    ASSERT_TRUE(waitForStreamEnd(session));
    for (const QJsonObject& record : fixture.conversations) {
        const auto conversation =
            session->conversations().value(record.value(u"conversation_id"_s).toString());
        ASSERT_TRUE(conversation);
        // Wherever an inbox message number is known, that message must be found once the stream
        // has ended.
        if (conversation->inboxMessageNr()) {
            EXPECT_TRUE(conversation->inboxMessage());
        }
    }
    EXPECT_FALSE(logText().contains(u"not found"_s)) << logText().toStdString();
}

TEST_F(ZVRepositoryStreamTest, TheSameStreamAppliedTwiceGivesTheSameStore) {
    const zvemu::Fixture fixture = seededAccount({.contacts = 60, .hooks = 4, .teams = 4}, 5);
    const auto session = signIn(kStreamEmail);
    ASSERT_TRUE(waitForStreamEnd(session));
    const auto once = storeRows(session);
    ASSERT_FALSE(once.empty());

    // Delivering every fixture record a second time must leave the rows unchanged.
    ASSERT_TRUE(deliver(session, fixture.records()));
    EXPECT_EQ(storeRows(session), once);
}

TEST_F(ZVRepositoryStreamTest, AnAnswerThatCannotBeSavedIsAskedForAgain) {
    const auto session = signIn(kStreamEmail);
    ASSERT_TRUE(waitForStreamEnd(session));
    const std::int64_t before = session->eventHorizon();
    CommitCounter counter;
    counter.attach(session);

    // Every commit is rolled back from here on, so the answer below cannot be saved.
    counter.refuse = true;
    const QList<QJsonObject> answer{
        streamRecord(u"contact"_s,
                     {{u"account_id"_s, kStreamFoxId}, {u"display_name"_s, u"Fox"_s}}),
        streamRecord(u"team"_s, {{u"team_id"_s, u"t1"_s}, {u"team_name"_s, u"Ops"_s}})};
    emulator.appendEvents(session->sessionId(), answer);
    ASSERT_TRUE(scheduler().runUntil([&] { return logText().contains(u"Stream not saved"_s); }));
    // Nothing of the answer is kept, neither in the maps nor as the stream's position.
    EXPECT_EQ(session->eventHorizon(), before);
    // The position is kept neither in the session nor in the settings.
    EXPECT_EQ(platform::UserDefaults::standard()->integerForKey(kStreamEmail + u".EventHorizon"_s),
              before);
    EXPECT_FALSE(session->contacts().contains(kStreamFoxId));
    EXPECT_FALSE(session->teamFromId(u"t1"_s));
    // The local contact survives the rollback and is not marked as deleted.
    EXPECT_TRUE(session->localContact());
    EXPECT_FALSE(session->localContact()->isDeleted());

    // The next poll asks from the old position and gets the records again.
    counter.refuse = false;
    // The next poll asks from the old position and brings the same records again.
    ASSERT_TRUE(scheduler().runUntil([&] { return session->contacts().contains(kStreamFoxId); }));
    ASSERT_TRUE(waitForStreamEnd(session));
    EXPECT_EQ(session->contacts().value(kStreamFoxId)->displayName(), u"Fox"_s);
    EXPECT_TRUE(session->teamFromId(u"t1"_s));
    // Exactly one commit is counted, because the refused attempts were rolled back.
    EXPECT_EQ(counter.commits, 1);
}

// The standard settings file as the disk holds it after the saves on their way.
QByteArray settingsOnDisk() {
    // Waits for pending background saves first, so the file reflects them; a missing file gives an
    // empty array.
    platform::UserDefaults::waitForBackgroundSaves();
    QFile file(QDir(platform::Paths::preferencesDirectory())
                   .filePath(platform::UserDefaults::standardDomainName() + u".json"_s));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(ZVRepositoryStreamTest, AnIdleAccountsEmptyAnswersWriteNothing) {
    const auto session = signIn(kStreamEmail);
    ASSERT_TRUE(waitForStreamEnd(session));
    CommitCounter counter;
    counter.attach(session);
    // Runs pending work first, so the baseline includes any save that was already due.
    scheduler().runPending();
    const QByteArray settingsBefore = settingsOnDisk();
    ASSERT_FALSE(settingsBefore.isEmpty());

    // Each waiting poll answers with nothing new, as the service's does when its hold runs out.
    constexpr int kEmptyAnswers = 4;
    const QString poll = u"account/poll"_s;
    for (int answer = 0; answer < kEmptyAnswers; ++answer) {
        // Waits until the session's long poll is held by the emulator.
        ASSERT_TRUE(scheduler().runUntil([&] { return emulator.heldCount() == 1; }));
        const int polls = emulator.requestCount(poll);
        emulator.releaseHeld();
        // The next poll goes out once the answer has been applied.
        ASSERT_TRUE(scheduler().runUntil([&] { return emulator.requestCount(poll) > polls; }));
        // The connection's status is computed again, online, a second later than the last time.
        scheduler().advance(1.0);
    }
    // Empty answers commit nothing to the store.
    EXPECT_EQ(counter.commits, 0);
    // Nor do they rewrite the settings: their traffic counters wait for a save due anyway.
    scheduler().runPending();
    // The settings file must be byte-for-byte the same as before the empty answers.
    EXPECT_EQ(settingsOnDisk().toStdString(), settingsBefore.toStdString());

    // A record that moves the position is still saved with it.
    emulator.appendEvent(
        session->sessionId(),
        streamRecord(u"team"_s, {{u"team_id"_s, u"t1"_s}, {u"team_name"_s, u"Ops"_s}}));
    ASSERT_TRUE(waitForStreamEnd(session));
    EXPECT_EQ(counter.commits, 1);
    // The stored metadata position matches the session's, so the position is committed together
    // with the record.
    const auto kept =
        session->repository()->managedObjectContext()->metadataValue(u"event_horizon"_s);
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, std::optional<std::int64_t>(session->eventHorizon()));
}

// --- local changes and the first answer ---

TEST_F(ZVRepositoryStreamTest, AChangeMadeBeforeTheFirstAnswerGoesOutAfterIt) {
    // Another account is online already, so the new one's first answer finds the connection up.
    const auto other = signIn(u"owl@example.com"_s);
    ASSERT_TRUE(waitForStreamEnd(other));
    ASSERT_TRUE(scheduler().runUntil([&] { return emulator.heldCount() == 1; }));
    emulator.addAccount(kStreamEmail, u"secret"_s, u"anna"_s);
    // The first poll is held until the change has been made and the queue had its chance.
    emulator.injectFault(u"account/poll"_s, zvemu::Fault::delayed(std::chrono::seconds(20)));
    const auto session = signIn(kStreamEmail);
    ASSERT_TRUE(session);
    const auto fox = session->contactFromId(kStreamFoxId);
    fox->setName(u"Fox"_s);
    // After ten queue delays, the queue would already have sent the change if it were allowed to.
    scheduler().advance(10 * ZVApi::kQueueSendDelay);
    // Two polls are held: the other account's long poll and the new account's first poll.
    ASSERT_TRUE(scheduler().runUntil([&] { return emulator.heldCount() == 2; }));
    EXPECT_EQ(emulator.requestCount(u"contact/describe"_s), 0);
    EXPECT_TRUE(fox->needsSync());

    emulator.releaseHeld();
    // Once the first answer is applied, the queued change goes out.
    ASSERT_TRUE(scheduler().runUntil([&] { return session->eventHorizon() >= 1; }));
    ASSERT_TRUE(waitForAnswered(u"contact/describe"_s));
    EXPECT_EQ(emulator.lastRequest(u"contact/describe"_s)->body.value(u"contact_name"_s),
              QJsonValue(u"Fox"_s));
    ASSERT_TRUE(settle([&] { return !fox->needsSync(); }));
}

TEST_F(ZVRepositoryStreamTest, TwoQuickChangesToOneContactSendOneRequest) {
    const auto session = signIn(kStreamEmail);
    ASSERT_TRUE(waitForStreamEnd(session));
    // A null result means the record was applied.
    ASSERT_EQ(
        applyLocally(session, {streamRecord(u"contact"_s, {{u"account_id"_s, kStreamFoxId}})}),
        nullptr);
    const auto fox = session->contacts().value(kStreamFoxId);
    fox->setName(u"Red"_s);
    fox->setName(u"Red Fox"_s);
    ASSERT_TRUE(waitForAnswered(u"contact/describe"_s));
    ASSERT_TRUE(settle([&] { return !fox->needsSync(); }));
    // Advances past the retry and queue delays, so a second request, if any, would have gone out.
    scheduler().advance(ZVRepositorySession::kCommitRetryDelay + ZVApi::kQueueSendDelay);
    const auto sent = emulator.requests(u"contact/describe"_s);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].body.value(u"contact_name"_s), QJsonValue(u"Red Fox"_s));
    // The service's record of the change comes back and changes nothing.
    ASSERT_TRUE(waitForStreamEnd(session));
    EXPECT_EQ(fox->displayName(), u"Red Fox"_s);
    EXPECT_EQ(service.contact(session->sessionId(), kStreamFoxId)->value(u"display_name"_s),
              QJsonValue(u"Red Fox"_s));
}

// --- the end of a session ---

TEST_F(ZVRepositoryStreamTest, AResyncWipesTheStoreAndFillsItAgainFromTheStart) {
    const zvemu::Fixture fixture = seededAccount({.contacts = 20, .hooks = 2, .teams = 2}, 9);
    const auto first = signIn(kStreamEmail);
    ASSERT_TRUE(waitForStreamEnd(first));
    // A contact only this device knows: a placeholder, gone with the wiped store.
    first->contactFromId(kStreamFoxId);
    first->saveContext();
    ASSERT_TRUE(first->contacts().contains(kStreamFoxId));

    // The poll held now was taken before the fault; the one after it plays it.
    ASSERT_TRUE(scheduler().runUntil([&] { return emulator.heldCount() == 1; }));
    // The fault applies to the poll that comes after the held one, which then returns position 0.
    emulator.injectFault(u"account/poll"_s, zvemu::Fault::zeroEventHorizon());
    const int polls = emulator.requestCount(u"account/poll"_s);
    emulator.releaseHeld();
    // Waits for the next poll to go out and be held.
    ASSERT_TRUE(scheduler().runUntil([&] {
        return emulator.requestCount(u"account/poll"_s) > polls && emulator.heldCount() == 1;
    }));
    emulator.releaseHeld();
    // A zero position leads the session to end once the resync delay has passed.
    ASSERT_TRUE(scheduler().runUntil([&] { return first->eventHorizon() == 0; }));
    scheduler().advance(ZVApi::kResyncDelay);
    EXPECT_TRUE(first->hasEnded());
    // Waits for the sessions map to hold a new session under the same id.
    ASSERT_TRUE(scheduler().runUntil([&] {
        const auto current = api().sessions().value(first->sessionId());
        return current && current != first;
    }));
    EXPECT_FALSE(first->repository());
    const auto second =
        std::dynamic_pointer_cast<ZVRepositorySession>(api().sessions().value(first->sessionId()));
    ASSERT_TRUE(second);
    // The client puts a second first-poll of one account a second after the one before.
    scheduler().advance(kFirstPollPacing);
    ASSERT_TRUE(waitForStreamEnd(second));
    EXPECT_EQ(second->contacts().size(), fixture.contacts.size());
    EXPECT_FALSE(second->contacts().contains(kStreamFoxId));
    EXPECT_EQ(second->hooks().size(), fixture.hooks.size());
}

TEST_F(ZVRepositoryStreamTest, SigningOutLeavesNoStore) {
    seededAccount({.contacts = 5}, 1);
    const auto session = signIn(kStreamEmail);
    ASSERT_TRUE(waitForStreamEnd(session));
    // The store's file path is read before sign-out, while the repository still exists.
    const QString path = session->repository()->repositoryURL().toLocalFile();
    ASSERT_TRUE(QFile::exists(path));

    session->endSession(ZVApiSession::EndReason::Logout);
    EXPECT_FALSE(session->repository());
    // Signing out deletes the store file, not only the session's reference to the repository.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(session->contacts().isEmpty());
}

}  // namespace
