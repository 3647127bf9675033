/*
 * Drives one long test through the demo service: SetUp starts the service and points the shared
 * API at it, then the test signs in the demo's first account and runs a fixed list of journeys in
 * order, each an act step and a done check. After each act, the main queue runs until done holds
 * and settled finds no call out but polls and every session caught up with the service's event
 * horizon. Any non-poll call made during the journey that did not answer 200 fails it. Journeys
 * share captured locals (tour, posted, composed, ben), so each relies on those before it, and
 * restart rebuilds the client from its saved stores partway through.
 */
#include "tools/emulator/demo/DemoService.h"

#include "tests/ZelvoKit/model/RepositoryTestSupport.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserCredentials.h"
#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/ZelvoApi/api/ZVApiRequest.h"
#include "ZelvoKit/model/Contact.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/Label.h"
#include "ZelvoKit/model/ZVConversationMembers.h"
#include "ZelvoKit/model/ZVFileArray.h"
#include "ZelvoKit/model/ZVMarkupServices.h"
#include "ZelvoKit/model/ZVMessageQueue.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/SharedState.h"

#include <QtCore/QJsonArray>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

namespace {

using namespace Qt::Literals::StringLiterals;
using modeltest::runQueueUntil;

// Messages of the demo's tour: the one it pins, and one the user pins.
constexpr std::int64_t kChecklistNr = 7;
constexpr std::int64_t kMinutesNr = 6;

// The demo service of scripts/run, and the journeys a person tries on it, each as the screens ask
// the model for it: every call is answered as the service answers, and the service ends up
// holding what the person did.
class DemoJourneysTest : public ::testing::Test {
protected:
    // The demo must be running before configureClient, which takes its base URL; tourId is the
    // first conversation the demo lists as shared, the one most journeys act on.
    void SetUp() override {
        ASSERT_TRUE(demo.start());
        configureClient();
        tourId = demo.sharedConversations().front();
    }
    // Sets the application's versions and id, the session class through ZVRepositorySession's
    // factory (the casts in signIn and sessionOf rely on it), and the demo's URL as base. restart
    // calls it again after the shared API and state are reset, so the new API reaches the same
    // demo.
    void configureClient() {
        platform::Application& application = platform::Application::shared();
        application.setShortVersion(u"1.4"_s);
        application.setBuildVersion(u"212"_s);
        ZVApi::setApplicationId(u"ZelvoIPhone"_s);
        ZVApi::setSessionClass(ZVRepositorySession::factory());
        ZVApi::api().setCustomBaseURL(demo.baseUrl());
    }
    void TearDown() override {
        ZVApi::resetSharedApi();
        demo.stop();
    }

    static platform::Scheduler& scheduler() { return platform::Scheduler::main(); }
    zvemu::ServiceEmulator& service() { return demo.emulator(); }

    // Signs the demo account in as the sign-in page does and waits for its whole stream.
    std::shared_ptr<ZVRepositorySession> signIn(const zvdemo::DemoAccount& account) {
        // This only starts the sign-in: the session shows up in sessions() later, which is why the
        // wait below looks it up again on every round.
        ZVApi::api().loginWithEmail(account.email, account.password);
        std::shared_ptr<ZVRepositorySession> session;
        // An account signed in again polls a second after its last poll: the clock moves on.
        const bool signedIn = runQueueUntil([&] {
            session = std::dynamic_pointer_cast<ZVRepositorySession>(
                ZVApi::api().sessions().value(account.accountId));
            // Caught up once the session's event horizon reaches the one the service holds for the
            // account; 41 here against 42 at the service keeps the wait going.
            return session && session->eventHorizon() >= service().eventHorizon(account.accountId);
        });
        // A null session means the wait gave up; callers assert on it.
        return signedIn ? session : nullptr;
    }

    // Every call made since `from` (a count of the service's requests) that failed: its path and
    // status. The polls are left out: one cut off by the end of its account may be refused, and
    // the others show in the stream that each journey waits for.
    QStringList failedCalls(qsizetype from) {
        QStringList failed;
        const auto requests = service().requests();
        // Starting at from counts only calls made after the journey began; with from = 40 and
        // request 43 answered 500 on message/store/X, the list is "message/store/X 500".
        for (qsizetype i = from; i < requests.size(); ++i) {
            if (requests[i].status != 200 && requests[i].path != u"account/poll"_s) {
                failed.append(u"%1 %2"_s.arg(requests[i].path).arg(requests[i].status));
            }
        }
        return failed;
    }

    // No call is out but the polls (the service has answered every other one), and each
    // signed-in account has applied its whole stream.
    bool settled(const std::vector<std::shared_ptr<ZVRepositorySession>>& sessions) {
        // The client's requests still out. Long polls and the initial poll may stay out for good,
        // so only requests with other tags count as unfinished.
        const auto pending = ZVApi::api().requestsWithTag(0, nullptr);
        const bool out = std::ranges::any_of(pending, [](const auto& request) {
            return request->tag() != ZVApiRequest::TagLongPoll &&
                   request->tag() != ZVApiRequest::TagInitialPoll;
        });
        const auto received = service().requests();
        // A status of 0 at the service is taken as received but not yet answered.
        const bool unanswered = std::ranges::any_of(received, [](const auto& request) {
            return request.status == 0 && request.path != u"account/poll"_s;
        });
        // A null or ended session counts as settled, so {anna, ben} can be passed before Ben signs
        // in and while he is signed out.
        return !out && !unanswered && std::ranges::all_of(sessions, [&](const auto& session) {
            return !session || session->hasEnded() ||
                   session->eventHorizon() >= service().eventHorizon(session->sessionId());
        });
    }

    // The client ends and starts again with the same accounts, each reading its saved store.
    void restart() {
        // Credentials are gathered first, because after resetSharedApi the sessions they come from
        // are gone. The context is saved before the reset so each account's store holds what was
        // done. The sign-ins are only started here; the caller's done check waits for them.
        std::vector<std::shared_ptr<ZVUserCredentials>> accounts;
        for (const auto& session : ZVApi::api().orderedSessions()) {
            accounts.push_back(session->credentials());
        }
        ZVApi::api().saveContext();
        ZVApi::resetSharedApi();
        platform::resetSharedState();
        configureClient();
        for (const auto& credentials : accounts) {
            ZVApi::api().loginWithCredentials(credentials, nullptr);
        }
    }
    // Null when the account is not signed in or its session is not a ZVRepositorySession.
    static std::shared_ptr<ZVRepositorySession> sessionOf(const zvdemo::DemoAccount& account) {
        return std::dynamic_pointer_cast<ZVRepositorySession>(
            ZVApi::api().sessions().value(account.accountId));
    }

    // The numbers on the conversation's pin board, as the account's board page lists them.
    static std::vector<std::int64_t> pinBoard(const std::shared_ptr<ZVRepositorySession>& session,
                                              const QString& conversationId) {
        // An empty list when the session or conversation is missing, so a comparison with the
        // expected board fails instead of reaching through null. The order is that of
        // pinnedMessages, e.g. {6, 7} with the minutes above the checklist.
        std::vector<std::int64_t> numbers;
        const auto conversation =
            session ? session->conversations().value(conversationId) : nullptr;
        if (conversation) {
            for (const auto& message : *conversation->pinnedMessages()) {
                numbers.push_back(message->messageNr());
            }
        }
        return numbers;
    }

    // An empty object when the service has no such message, so lookups on it give undefined values
    // and the checks built on them simply stay false.
    QJsonObject serviceMessage(const QString& conversationId, qint64 nr) {
        return service().messageRecord(conversationId, nr).value_or(QJsonObject());
    }
    // Markup is stripped so the service's stored text compares with the plain text a journey
    // posted.
    QString serviceText(const QString& conversationId, qint64 nr) {
        return ZVMarkupServices::plainTextWithMarkup(
            serviceMessage(conversationId, nr).value(u"message"_s).toString(), false);
    }
    // The service's last message number in the conversation, 0 when it has no record of it; the
    // send journey expects 10 here after its post.
    qint64 serviceLast(const QString& conversationId) {
        return service()
            .conversationRecord(conversationId)
            .value_or(QJsonObject())
            .value(u"last_message_nr"_s)
            .toInteger();
    }

    zvdemo::DemoService demo;
    // Set in SetUp and read by the journeys and by the checks against the service's records.
    QString tourId;
};

TEST_F(DemoJourneysTest, EveryJourneyWorksAgainstTheDemoService) {
    const zvdemo::DemoAccount& annaAccount = demo.accounts()[0];
    const zvdemo::DemoAccount& benAccount = demo.accounts()[1];
    // Anna is the first demo account; she must see the tour before any journey runs.
    auto anna = signIn(annaAccount);
    ASSERT_TRUE(anna);
    auto tour = anna->conversations().value(tourId);
    ASSERT_TRUE(tour);
    // posted is set by send and used by edit, pin and delete; composed is set by create; ben is
    // set by the account switch. The journeys' lambdas reach these by reference.
    std::shared_ptr<Message> posted;
    std::vector<std::pair<QString, qint64>> found;
    bool searched = false;
    QString newcomer;
    QString newcomerId;
    std::shared_ptr<Conversation> composed;
    std::shared_ptr<ZVRepositorySession> ben;
    // Runs the query "review" in one conversation, or in the inbox when the id is null. found and
    // searched are cleared first so a journey sees only its own search's matches and end. Each
    // match adds one (conversation, number) pair; an error fails the test.
    const auto search = [&](const QString& conversationId) {
        found.clear();
        searched = false;
        anna->searchMessages(
            u"review"_s, conversationId,
            [&](const QString& id, std::int64_t nr) { found.emplace_back(id, nr); },
            [&](std::int64_t) { searched = true; },
            [](const ZVErrorPtr& error) { ADD_FAILURE() << error->description().toStdString(); });
    };
    // Someone Anna knows who is not in the tour.
    for (const auto& contact : anna->contacts()) {
        // Membership is read from the service's record of the tour. The first contact with an
        // e-mail who is not a member becomes the newcomer that the members journey adds; the
        // isEmpty check skips later matches.
        const bool member = service()
                                .conversationRecord(tourId)
                                ->value(u"members"_s)
                                .toArray()
                                .contains(contact->accountId());
        if (!member && !contact->email().isEmpty() && newcomer.isEmpty()) {
            newcomer = contact->email();
            newcomerId = contact->accountId();
        }
    }
    ASSERT_FALSE(newcomer.isEmpty());

    using Step = std::function<void()>;
    using Done = std::function<bool()>;
    struct Journey {
        const char* name;
        Step act;
        Done done;
    };
    const Journey journeys[] = {
        {"read the tour", [&] { tour->loadMessages(); },
         [&] {
             // Not done until at least 9 messages are shown and nothing is left to load. Message 9
             // must be the HTML e-mail that a later journey forwards.
             const auto& shown = *tour->messages();
             if (shown.count() < 9 || tour->needsMessageLoad()) {
                 return false;
             }
             for (const auto& message : shown) {
                 // Every poster has a name: the inbox would show "?" without it.
                 const auto poster = anna->contacts().value(message->accountId());
                 EXPECT_TRUE(poster && !poster->displayNameValue().isEmpty())
                     << message->messageNr();
             }
             const auto mail = tour->messageByNumber(9, true);
             EXPECT_TRUE(mail && mail->isOfType(Message::TypeHtmlEmail));
             EXPECT_TRUE(mail && mail->cleanedHtml().contains(u"Quarterly plan"_s));
             return true;
         }},
        {"unread conversations show under All", [] {},
         [&] {
             // The Unread label, when present, must be in the recent list; done once any of Anna's
             // conversations is unread.
             int unread = 0;
             for (const auto& label : anna->labels()) {
                 if (label->label() == u"Unread"_s) {
                     EXPECT_TRUE(label->isInRecent());
                 }
             }
             for (const auto& conversation : anna->conversations()) {
                 unread += conversation->isUnread() ? 1 : 0;
             }
             return unread > 0;
         }},
        {"send", [&] { tour->postMessage(u"Hello from the journey"_s, QString(), {}); },
         [&] {
             // The tour holds 9 messages, so Anna's post becomes number 10 at the service. This is
             // done once her queue is empty and the service has it; posted is taken here for the
             // journeys that follow.
             const auto queue = tour->messageQueue(false);
             if (!queue || queue->count() != 0 || serviceLast(tourId) != 10) {
                 return false;
             }
             posted = tour->messageByNumber(10, true);
             return posted && serviceText(tourId, 10) == u"Hello from the journey"_s;
         }},
        {"edit", [&] { posted->edit(u"Hello, edited"_s); },
         [&] { return serviceText(tourId, 10) == u"Hello, edited"_s && !posted->needsSync(); }},
        {"pin", [&] { posted->pin(); },
         [&] {
             // A pin shows at the service as a "pin" tag on message 10, and the delete below as
             // "is_deleted"; both also wait until the message has nothing left to sync.
             return serviceMessage(tourId, 10).value(u"tags"_s).toArray().contains(u"pin"_s) &&
                    !posted->needsSync();
         }},
        {"delete", [&] { posted->deleteMessage(); },
         [&] {
             return serviceMessage(tourId, 10)
                        .value(u"tags"_s)
                        .toArray()
                        .contains(u"is_deleted"_s) &&
                    !posted->needsSync();
         }},
        {"forward the e-mail",
         [&] {
             // The demo's second shared conversation receives a forward of message 9. This ASSERT
             // only leaves the lambda; the loop's HasFatalFailure check stops the test.
             const auto other = anna->conversations().value(demo.sharedConversations()[1]);
             ASSERT_TRUE(other);
             other->forwardMessage(tour->messageByNumber(9, true));
         },
         [&] {
             const QString otherId = demo.sharedConversations()[1];
             const auto other = anna->conversations().value(otherId);
             const auto queue = other->messageQueue(false);
             if (!queue || queue->count() != 0) {
                 return false;
             }
             // It opens as the e-mail it is, at the service and here.
             const qint64 nr = serviceLast(otherId);
             const QJsonObject stored = serviceMessage(otherId, nr);
             const auto local = other->messageByNumber(nr, true);
             return stored.value(u"html_email_data"_s)
                        .toObject()
                        .value(u"cleaned_html"_s)
                        .toString()
                        .contains(u"Quarterly plan"_s) &&
                    local && local->isOfType(Message::TypeHtmlEmail) &&
                    local->cleanedHtml().contains(u"Quarterly plan"_s);
         }},
        {"mark unread", [&] { tour->markUnread(); },
         [&] {
             // Marked unread at the service means Anna's read number is below the tour's last;
             // marked read, below, means equal to it.
             const auto record = service().conversationRecord(tourId, annaAccount.accountId);
             return tour->isUnread() && !tour->needsSync() &&
                    record->value(u"read_message_nr"_s).toInteger() < serviceLast(tourId);
         }},
        {"mark read", [&] { tour->markRead(); },
         [&] {
             const auto record = service().conversationRecord(tourId, annaAccount.accountId);
             return !tour->isUnread() && !tour->needsSync() &&
                    record->value(u"read_message_nr"_s).toInteger() == serviceLast(tourId);
         }},
        {"open the files page",
         [&] {
             // files() is called before loadMoreFiles, as the files page does; done once every
             // file is loaded and at least two are listed.
             tour->files();
             tour->loadMoreFiles();
         },
         [&] { return tour->allFilesLoaded() && tour->files()->count() >= 2; }},
        {"search in the conversation", [&] { search(tourId); },
         [&] {
             // The expected match is message 3 of the tour, reported exactly once.
             return searched && std::ranges::count(found, std::pair{tourId, qint64{3}}) == 1;
         }},
        {"search the inbox", [&] { search(QString()); },
         [&] { return searched && !found.empty(); }},
        {"open the members page and add a member",
         [&] {
             // The tour has Anna and one other member before the add and three after it, both at
             // the service and here.
             EXPECT_EQ(tour->sortedMembers()->count(), 2);
             tour->sortedMembers()->addEmail(newcomer, QString());
             tour->sortedMembers()->commitAdds({}, {});
         },
         [&] {
             return service()
                        .conversationRecord(tourId)
                        ->value(u"members"_s)
                        .toArray()
                        .contains(newcomerId) &&
                    tour->sortedMembers()->count() == 3;
         }},
        {"create a conversation",
         [&] {
             // Posting the first message turns the draft into a real conversation. The draft may
             // then be deleted and point to its successor through takenOverBy, so done checks
             // whichever is current and waits until it is no longer new and its message 1 is at
             // the service.
             composed = anna->createNewConversation();
             composed->sortedMembers()->addContact(benAccount.accountId);
             composed->postMessage(u"A conversation of our own"_s, QString(), {});
         },
         [&] {
             const auto made = composed->isDeleted() ? composed->takenOverBy() : composed;
             if (!made || made->isNewConversation()) {
                 return false;
             }
             const auto queue = made->messageQueue(false);
             return queue && queue->count() == 0 &&
                    serviceText(made->conversationId(), 1) == u"A conversation of our own"_s;
         }},
        {"change a setting",
         [&] { anna->profile()->setClientFlag(u"no_inline_images_mobile"_s, true); },
         [&] {
             // Done once the service's account record holds the flag.
             return service()
                 .account(annaAccount.accountId)
                 ->clientFlags.contains(u"no_inline_images_mobile"_s);
         }},
        {"change the profile", [&] { anna->setMyDisplayName(u"Anna D."_s); },
         [&] {
             // The new name must reach both the service's account and Anna's own contact entry.
             return service().account(annaAccount.accountId)->displayName == u"Anna D."_s &&
                    anna->contacts().value(annaAccount.accountId)->displayName() == u"Anna D."_s;
         }},
        {"switch to the second account",
         [&] {
             // Ben signs in as a second session and becomes active. On each round, done loads the
             // shared tour's messages and checks that every poster has a name in his contacts, as
             // the first journey does for Anna.
             ben = signIn(benAccount);
             ASSERT_TRUE(ben);
             ZVApi::api().setActiveSession(ben);
         },
         [&] {
             const auto shared = ben->conversations().value(tourId);
             if (ZVApi::api().activeSession() != ben || !shared) {
                 return false;
             }
             shared->loadMessages();
             for (const auto& message : *shared->messages()) {
                 const auto poster = ben->contacts().value(message->accountId());
                 EXPECT_TRUE(poster && !poster->displayNameValue().isEmpty())
                     << message->messageNr();
             }
             return true;
         }},
        {"sign out and in again",
         [&] {
             // Logout removes the session from sessions() at once, which the ASSERT checks before
             // the second sign-in.
             ben->endSession(ZVApiSession::EndReason::Logout);
             ASSERT_FALSE(ZVApi::api().sessions().contains(benAccount.accountId));
             ben = signIn(benAccount);
             ASSERT_TRUE(ben);
         },
         [&] { return ben->conversations().contains(tourId); }},
        // The tour's "Minutes of the meeting", pinned over its "Release checklist".
        {"pin a message: on top of both boards",
         [&] {
             // Both boards start with only the checklist. Pinning the minutes puts them above it:
             // {6, 7} on Anna's board and, once the stream reaches him, on Ben's.
             ASSERT_EQ(pinBoard(anna, tourId), std::vector<std::int64_t>{kChecklistNr});
             ASSERT_EQ(pinBoard(ben, tourId), std::vector<std::int64_t>{kChecklistNr});
             tour->messageByNumber(kMinutesNr, true)->pin();
         },
         [&] {
             const std::vector<std::int64_t> pins{kMinutesNr, kChecklistNr};
             return !tour->messageByNumber(kMinutesNr, true)->needsSync() &&
                    pinBoard(anna, tourId) == pins && pinBoard(ben, tourId) == pins;
         }},
        {"restart: the pin is still on both boards",
         [&] {
             // Every pointer into the old sessions is dropped before restart so none is used
             // afterwards. anna and ben are then taken from the new API, and done waits until both
             // restored boards still show {6, 7}.
             tour.reset();
             posted.reset();
             composed.reset();
             anna.reset();
             ben.reset();
             restart();
             anna = sessionOf(annaAccount);
             ben = sessionOf(benAccount);
             ASSERT_TRUE(anna && ben);
         },
         [&] {
             const std::vector<std::int64_t> pins{kMinutesNr, kChecklistNr};
             return pinBoard(anna, tourId) == pins && pinBoard(ben, tourId) == pins;
         }},
        {"unpin: off both boards",
         [&] {
             // tour was reset for the restart, so it is taken again from the new session and its
             // messages are loaded before message 6 is looked up.
             tour = anna->conversations().value(tourId);
             ASSERT_TRUE(tour);
             tour->loadMessages();
             tour->messageByNumber(kMinutesNr, true)->unpin();
         },
         [&] {
             const std::vector<std::int64_t> pins{kChecklistNr};
             // Unpinned at the service means the message's pin_weight is null; both boards go back
             // to the checklist alone.
             return !tour->messageByNumber(kMinutesNr, true)->needsSync() &&
                    pinBoard(anna, tourId) == pins && pinBoard(ben, tourId) == pins &&
                    serviceMessage(tourId, kMinutesNr).value(u"pin_weight"_s).isNull();
         }},
    };

    // Journeys run in the order listed, and each one's trace names it in any failure.
    for (const Journey& journey : journeys) {
        SCOPED_TRACE(journey.name);
        // Requests are counted before act, so failedCalls looks only at this journey's calls.
        const qsizetype before = service().requests().size();
        journey.act();
        // An ASSERT inside act only returns from its lambda; this check stops the test on it.
        ASSERT_FALSE(HasFatalFailure());
        // Done, and the person has waited a moment: every call answered, every stream applied.
        ASSERT_TRUE(runQueueUntil([&] { return journey.done() && settled({anna, ben}); }));
        // Joining the list into one string makes any failure print the failed paths and statuses.
        EXPECT_EQ(failedCalls(before).join(u", "_s).toStdString(), "");
    }
}

}  // namespace
