/*
 * Checks that private text never shows up in the error log file, or on the screen listing the
 * client's API requests, while a run of ordinary failures and screens is driven. The private text
 * is a conversation's topic, a message body and subject, an opened link, the e-mail address and
 * the session ticket. The fixture reinstates the real conversation pages and puts back the page
 * registry it found. Its helpers tap a view at its drawn centre and find a visible inbox row by
 * conversation id. The single test runs a list of steps, and after each one rereads the whole log.
 * The steps share the conversation, the session and the status screen, so they only work in their
 * listed order.
 */
#include "tests/accounts/settings/SettingsTestSupport.h"

#include "MessageFlow/pages/StartUp.h"
#include "MessageFlow/pages/ZVConversationPageRegistry.h"
#include "MessageFlow/pages/ZVConversationPageSet.h"
#include "MessageFlow/pages/ZVConversationSettingsViewController.h"
#include "MessageFlow/screen/StartUp.h"
#include "ZelvoKit/ZelvoApi/account/ZVUserCredentials.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "accounts/settings/ZVRequestsViewController.h"
#include "app/inbox/cells/ZVInboxTableViewCell.h"
#include "app/inbox/screen/ZVInboxViewController.h"
#include "app/shell/ZVAppURLHandler.h"
#include "platform/ui/controllers/navigation/NavigationBar.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/table/TableView.h"
#include "tests/app/inbox/InboxTestSupport.h"
#include "toolkit/dialogs/ZVTextViewCell.h"
#include "toolkit/richtext/ZVMessageParser.h"
#include "toolkit/screens/ZVViewController.h"
#include "toolkit/tables/ZVTableView.h"
#include "toolkit/tables/ZVTextView.h"

#include <QtCore/QFile>
#include <QtCore/QJsonObject>

#include <chrono>

using namespace Qt::StringLiterals;

namespace settingstest {
namespace {

// Distinctive values that the log and the status screen are searched for as substrings; any match
// fails the test.
const QString kPrivateTopic = u"Topic-Of-Anna"_s;
const QString kPrivateBody = u"Body-By-Anna"_s;
const QString kPrivateSubject = u"Subject-By-Anna"_s;
const QString kPrivateLink = u"https://example.com/notes-of-anna"_s;

// What the user wrote or opened, the account's e-mail address and the session's ticket never reach
// "errors.log", which "Post to support" sends, nor the API status screen, whatever the client or
// the libraries under it do with them. The conversation opens with its real pages, as in the
// program.
class PrivateContentTest : public SettingsTest {
protected:
    void SetUp() override {
        // Copied before the base set-up and copied back after the base tear-down, so the pages
        // registered here do not outlive the test.
        savedRegistry_ = ZVConversationPageRegistry::shared();
        SettingsTest::SetUp();
        // Other tests may have emptied the registry: the pages' own start-up fills it again.
        ZVStartUpPages();
        ZVStartUpConversationScreen();
        // Conversation screens are then built from the real page set, which the first step reaches
        // through ZVConversationPageSet::conversationPages().
        ZVAppServices::shared().makeConversationPages = &ZVConversationPageSet::make;
    }
    void TearDown() override {
        // The last step installs a fake opener and clears it itself; clearing it here as well
        // covers a step that stopped early.
        ZVAppURLHandler::setSystemOpener(nullptr);
        SettingsTest::TearDown();
        ZVConversationPageRegistry::shared() = savedRegistry_;
    }

    // A finger on the view where it is drawn.
    void tap(const platform::View& view) {
        // Forces layout and drawing first, so the bounds and the conversion below match where the
        // view is shown now.
        globals().window()->updateNow();
        // A null target converts into the window's coordinates, which is where sendTouch takes its
        // point.
        const QPointF at = view.convertPointTo(view.bounds().center(), nullptr);
        // Began and Ended for the same touch id at one point make a tap; settle() then lets
        // whatever the tap pushed come on screen.
        globals().window()->sendTouch(1, platform::TouchPhase::Began, at);
        globals().window()->sendTouch(1, platform::TouchPhase::Ended, at);
        settle();
    }
    // Returns null when the inbox slot holds no inbox controller, or when the row is not among the
    // visible cells (for instance, scrolled out of view).
    std::shared_ptr<ZVInboxTableViewCell> inboxRow(const QString& conversationId) {
        auto* slot = globals().inboxViewController();
        const auto inbox =
            slot ? std::dynamic_pointer_cast<ZVInboxViewController>(slot->viewController())
                 : nullptr;
        if (!inbox) {
            return nullptr;
        }
        globals().window()->updateNow();
        for (const auto& cell : inbox->tableView()->visibleCells()) {
            const auto row = std::dynamic_pointer_cast<ZVInboxTableViewCell>(cell);
            if (row && row->conversationId() == conversationId) {
                return row;
            }
        }
        return nullptr;
    }

    // The registry as it stood before this test, restored in TearDown.
    ZVConversationPageRegistry savedRegistry_;
};

TEST_F(PrivateContentTest, NoTopicBodyOrTicketReachesTheLogOrTheStatusScreen) {
    // Queued, unsent messages are numbered from this value upward. Two are queued by later steps,
    // numbered kFirstQueued and kFirstQueued + 1, and the expected log lines are built from those
    // numbers.
    constexpr std::int64_t kFirstQueued = Message::kFirstPendingMessageNr;
    // The number given to a message fragment that the client holds no message for.
    constexpr std::int64_t kUnknownMessageNr = 99;
    const QString owner = account(shelltest::kAnna);
    const QString id = emulator.addConversation(kPrivateTopic, {owner});
    // The label record and the conversation record marked is_init make the conversation listed in
    // the inbox, where the first step taps its row.
    emulator.appendEvent(owner, inboxtest::labelRecord(u"all"_s, u"Recent"_s, u"recent"_s, 0));
    QJsonObject record = *emulator.conversationRecord(id, owner);
    record.insert(u"is_init"_s, true);
    emulator.appendEvent(owner, record);
    ASSERT_TRUE(waitForStreamEnd(session));
    auto conversation = session->conversationFromId(id);
    ASSERT_TRUE(conversation);
    // The ticket must be non-empty for the searches below to test anything, hence the assertion.
    const QString ticket = session->credentials()->ticket();
    ASSERT_FALSE(ticket.isEmpty());
    // Typed by the user at sign-in; the account's sessions are made again at each start.
    const QString email = shelltest::kAnna;
    // Starts from an empty log, so every read holds only this test's entries. Entries accumulate
    // across steps, and each later step is searched over all of them.
    ZVErrorLog::errorLog().deleteLogFile();
    std::shared_ptr<ZVRequestsViewController> status;

    // Each step is an action plus a fragment its log entry must contain. The fragment proves the
    // event was logged at all, so the absence of the secrets means something.
    struct Step {
        const char* name;
        std::function<void()> act;
        // What the log says of the step, so that what it leaves out is seen to be left out.
        QString logged;
    };
    // Order matters: later steps use the conversation, its queued messages and the status screen
    // left by earlier ones.
    const Step steps[] = {
        {"opening the conversation from its row, renaming it on its settings page (refused once) "
         "and going back",
         [&] {
             const QString store = u"conversation/store/"_s + id;
             // Only the first store request is refused here; the test then waits for at least two,
             // so the rename reaches the service on a retry.
             emulator.injectFault(store, zvemu::Fault::withStatus(500));
             const auto row = inboxRow(id);
             ASSERT_TRUE(row);
             tap(*row);
             auto* pages = ZVConversationPageSet::conversationPages();
             ASSERT_TRUE(pages);
             // Two controllers means the inbox plus the conversation's pages.
             ASSERT_TRUE(waitUntil([&] { return navigation()->viewControllers().size() == 2; }));
             // Making the settings page active pushes it as a third controller, which is what the
             // back-arrow loop below counts down from.
             pages->setActivePageIndex(ZVConversationPageSet::SettingsPage, false);
             settle();
             const auto page = std::dynamic_pointer_cast<ZVConversationSettingsViewController>(
                 pages->viewControllerForPage(ZVConversationPageSet::SettingsPage));
             ASSERT_TRUE(page);
             ASSERT_EQ(top(), page);
             tap(*page->topic()->textView());
             ASSERT_TRUE(page->topic()->textView()->isFirstResponder());
             // End puts the caret after the topic, so "!" is appended, and Return commits the
             // rename.
             globals().window()->sendKey({Qt::Key_End, Qt::NoModifier, QString()});
             globals().window()->sendTextInput({QString(), u"!"_s});
             globals().window()->sendKey({Qt::Key_Return, Qt::NoModifier, u"\n"_s});
             ASSERT_TRUE(
                 waitUntil([&] { return emulator.requestCount(store) >= 2 && nothingOut(); }));
             // The topic is checked only after the retry has been answered and nothing else is
             // out.
             EXPECT_EQ(conversation->topic(), kPrivateTopic + u"!"_s);
             // Back to the messages, then to the inbox, by the bar's back arrow.
             for (int screens = 3; screens > 1; --screens) {
                 ASSERT_EQ(navigation()->viewControllers().size(), std::size_t(screens));
                 tap(*navigation()->navigationBar().backButton());
                 scheduler().advance(1);
             }
             // Leaving the conversation screens clears the shell's current conversation id.
             ASSERT_TRUE(waitUntil([&] { return globals().conversationId().isEmpty(); }));
         },
         u"PushViewController: <ZVConversationSettingsViewController#"_s},
        {"failing to parse a body",
         [&] {
             ZVMessageParser parser;
             // The unclosed <b> makes parsing fail, which writes a parseMessage entry. Only the
             // parser call may be logged, not the body it was given.
             parser.parseMessage(u"<msg>"_s + kPrivateBody + u" <b>open</msg>"_s);
         },
         u"ZVMessageParser::parseMessage("_s},
        {"listing an upload",
         [&] {
             // Held at the service, so the screen lists it while it runs.
             emulator.injectFault(u"file/upload"_s,
                                  zvemu::Fault::answerHeld(std::chrono::seconds(20)));
             // The emulator holds the upload's answer, so the transfer stays in progress while the
             // status screen is pushed and lists an UPLOADS section.
             ASSERT_TRUE(session->fileWithData("bytes", u"notes.txt"_s));
             ASSERT_TRUE(
                 waitUntil([] { return ZVApi::api().fileTransfers()->numberInProgress(); }));
             // Kept in the shared `status`, which the next step taps a row of.
             status = platform::ViewController::make<ZVRequestsViewController>();
             push(status);
             ASSERT_TRUE(
                 scheduler().runUntil([&] { return rowTexts(*status).contains(u"# UPLOADS"_s); }));
             const QString rows = rowTexts(*status).join(u'\n');
             EXPECT_TRUE(rows.contains(u"file/upload"_s)) << rows.toStdString();
             // The screen's rows are checked here directly, apart from the log checks the loop
             // does after the step.
             for (const QString& secret : {kPrivateTopic, kPrivateBody, ticket}) {
                 EXPECT_FALSE(rows.contains(secret)) << rows.toStdString();
             }
             // Its hold may begin only now: released until the upload is over.
             ASSERT_TRUE(waitUntil([&] {
                 emulator.releaseHeld();
                 return ZVApi::api().fileTransfers()->numberInProgress() == 0;
             }));
         },
         u"PushViewController: <ZVRequestsViewController#"_s},
        {"showing the rename's request on the status screen, and logging it from there",
         [&] {
             ASSERT_TRUE(status);
             // The rename's store request from the first step is still listed on the status
             // screen.
             const auto request = labelRow(*status, u"conversation/store/"_s + id);
             ASSERT_TRUE(request);
             const int row = rowOfCell(*status, request);
             // Scrolling the row to the middle without animation gets it drawn, so the tap below
             // can land on it.
             status->tableView()->scrollToRowAtIndexPath(
                 {0, row}, platform::TableView::ScrollPosition::Middle, false);
             settle();
             // The screen makes its rows again as calls come and go: the one shown now.
             const auto shownRow = labelRow(*status, u"conversation/store/"_s + id);
             // A row with a window is on screen; tapping a detached row would hit nothing.
             ASSERT_TRUE(shownRow && shownRow->window());
             tap(*shownRow);
             // Tapping the request row shows a card with the request's details, which must name
             // the path but not the topic, body or ticket.
             ASSERT_TRUE(card());
             const QString shown = card()->message();
             EXPECT_TRUE(shown.contains(u"conversation/store"_s)) << shown.toStdString();
             for (const QString& secret : {kPrivateTopic, kPrivateBody, ticket}) {
                 EXPECT_FALSE(shown.contains(secret)) << shown.toStdString();
             }
             // The card's "Log" button writes the request to the log. The expected fragment is the
             // base URL followed by the path, with the rest of the request left out.
             ASSERT_TRUE(tapCardButton(u"Log"_s));
         },
         u"<"_s + ZVApi::api().baseURL().toString() + u"api/conversation/store/"_s},
        {"loading the window over a message the service deleted",
         [&] {
             // Three messages, all carrying the private body.
             QList<QJsonObject> records;
             for (int i = 0; i < 3; ++i) {
                 records << *emulator.messageRecord(id,
                                                    emulator.addMessage(id, owner, kPrivateBody));
             }
             // A copy of the middle message's record marked deleted, appended after the
             // conversation record, so the loaded window spans a message the service removed.
             QJsonObject deleted = records[1];
             deleted.insert(u"is_deleted"_s, true);
             records << *emulator.conversationRecord(id, owner) << deleted;
             emulator.appendEvents(owner, records);
             ASSERT_TRUE(waitForStreamEnd(session));
             // As the conversation's screen loads it when it opens.
             conversation->releaseMessages();
             conversation->loadMessages();
         },
         u"Conversation: "_s + id + u": loadMessages("_s},
        {"failing to store a message with a subject",
         [&] {
             // The count argument keeps refusing repeated store attempts, so this message stays
             // queued, as the restart step later relies on.
             emulator.injectFault(u"message/store/"_s + id, zvemu::Fault::withStatus(500), 100);
             // The first queued message, numbered kFirstQueued.
             conversation->postMessage(kPrivateBody, kPrivateSubject, {});
             // Refused, and the refusal taken in.
             ASSERT_TRUE(waitUntil([&] {
                 return emulator.requestCount(u"message/store/"_s + id) >= 1 && nothingOut();
             }));
         },
         u"APIREQUEST_FAIL: <"_s + ZVApi::api().baseURL().toString() + u"api/message/store/"_s},
        {"loading the window over queued messages",
         [&] {
             // The second queued message, numbered kFirstQueued + 1. Reloading logs a window
             // ending at that number, which is the expected fragment.
             conversation->postMessage(kPrivateBody, kPrivateSubject, {});
             conversation->releaseMessages();
             conversation->loadMessages();
         },
         // Up to the second queued message.
         u", %1)"_s.arg(kFirstQueued + 1)},
        {"starting again with two messages queued",
         [&] {
             // Both posts are still queued: the highest pending number is kFirstQueued + 1.
             ASSERT_EQ(conversation->pendingMessageNr().value_or(0), kFirstQueued + 1);
             // The test's own references are dropped before quitting, so nothing of the old
             // session is held across the restart.
             conversation.reset();
             status.reset();
             session.reset();
             quit();
             launch();
             // After launch the account's session is a new object and has to be fetched again.
             session = sessionOf(shelltest::kAnna);
             ASSERT_TRUE(session && waitForStreamEnd(session));
             conversation = session->conversationFromId(id);
             ASSERT_TRUE(conversation);
             // Its queue is back, with both.
             ASSERT_TRUE(waitUntil([&] { return conversation->messageQueue(false) != nullptr; }));
         },
         u"Conversation: "_s + id +
             u": loadMessages(%1, %2)"_s.arg(kFirstQueued).arg(kFirstQueued + 1)},
        {"receiving a piece of a message it does not hold",
         [&] {
             // A message record whose number matches no message the client holds. It carries the
             // subject and body, while the log entry may only name the conversation id and the
             // number.
             emulator.appendEvent(owner, QJsonObject{{u"mk_rec_type"_s, u"message"_s},
                                                     {u"conversation_id"_s, id},
                                                     {u"message_nr"_s, qint64(kUnknownMessageNr)},
                                                     {u"subject"_s, kPrivateSubject},
                                                     {u"message"_s, kPrivateBody}});
             ASSERT_TRUE(waitForStreamEnd(session));
         },
         u"Message fragment with no corresponding message: %1:%2"_s.arg(id).arg(kUnknownMessageNr)},
        {"opening a link the desktop has no program for",
         [&] {
             // As the desktop's own opener says it, through Qt's log.
             ZVAppURLHandler::setSystemOpener([](const QString& url) {
                 qWarning("Unable to detect a web browser to launch '%s'", qPrintable(url));
                 return false;
             });
             ZVURLHandler::handler().handle(kPrivateLink);
             // Cleared at once, before the assertions, so a failing check cannot leave the fake
             // opener installed.
             ZVAppURLHandler::setSystemOpener(nullptr);
             ASSERT_TRUE(card());
             // The refusal card uses the handler's fixed title and text, not the link.
             EXPECT_EQ(card()->title(), ZVURLHandler::kRefusedTitle.toString());
             EXPECT_EQ(card()->message(), ZVAppURLHandler::kNotOpenedText.toString());
         },
         u"Unable to detect a web browser to launch 'https://"_s},
    };
    // Each step runs in turn, then the log is flushed and reread from disk in full.
    for (const Step& step : steps) {
        // Failures name the step they happened in.
        SCOPED_TRACE(step.name);
        step.act();
        // Writes any buffered entries, so the file holds what the step logged.
        ZVErrorLog::errorLog().flush();
        QFile file(ZVErrorLog::errorLog().logFilePath());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString log = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(log.contains(step.logged)) << log.toStdString();
        // The e-mail, subject and link are searched for in the log only; the status-screen checks
        // above cover topic, body and ticket.
        for (const QString& secret :
             {kPrivateTopic, kPrivateBody, kPrivateSubject, kPrivateLink, ticket, email}) {
            EXPECT_FALSE(log.contains(secret)) << secret.toStdString() << " in:\n"
                                               << log.toStdString();
        }
    }
}

}  // namespace
}  // namespace settingstest
