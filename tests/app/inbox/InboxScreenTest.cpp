#include "app/inbox/screen/ZVInboxViewController.h"

#include "tests/app/ShellTestSupport.h"

#include "MessageFlow/menus/ZVSnoozeButton.h"
#include "MessageFlow/menus/ZVSnoozeView.h"
#include "ZelvoKit/ZelvoApi/api/ZVApiRequest.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/model/ZVConversationMembers.h"
#include "ZelvoKit/model/search/ZVConversationMatch.h"
#include "ZelvoKit/support/url/ZVURLHandler.h"
#include "app/inbox/cells/ZVInboxTableViewCell.h"
#include "app/inbox/decorators/ZVInboxRowItem.h"
#include "app/inbox/menus/ZVConversationActionsMenu.h"
#include "app/inbox/screen/ZVSearchOverlay.h"
#include "app/inbox/sections/ZVInboxDataSource.h"
#include "platform/ui/animation/AnimationDriver.h"
#include "platform/ui/controllers/WindowControllers.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controllers/navigation/NavigationItem.h"
#include "platform/ui/controls/TextField.h"
#include "platform/ui/gesture/LongPressGestureRecognizer.h"
#include "platform/ui/host/WindowHost.h"
#include "platform/ui/standins/OverlayEditMenu.h"
#include "platform/ui/standins/WindowOverlay.h"
#include "platform/ui/standins/input/MemoryPasteboard.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/view/Window.h"
#include "tests/ZelvoKit/model/RepositoryTestSupport.h"
#include "tests/app/inbox/InboxTestSupport.h"
#include "tests/emulator/EmulatorTypes.h"
#include "tests/platform/ui/HostKeys.h"
#include "tests/platform/ui/RealWindowSupport.h"
#include "tests/platform/ui/table/ShownRows.h"
#include "tests/support/TestEnvironment.h"
#include "toolkit/alerts/ZVActionMenu.h"
#include "toolkit/alerts/ZVAlertButton.h"
#include "toolkit/alerts/ZVAlertView.h"
#include "toolkit/alerts/ZVAlertViewManager.h"
#include "toolkit/menus/ZVSlideInMenu.h"
#include "toolkit/richtext/ZVRichText.h"
#include "toolkit/widgets/ZVMessageBanner.h"
#include "toolkit/widgets/ZVSearchBar.h"
#include "toolkit/widgets/ZVSegmentedControl.h"
#include "toolkit/widgets/ZVUnreadBadge.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtGui/QColor>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWindow>

#include <algorithm>
#include <chrono>
#include <functional>

namespace {

using namespace Qt::Literals::StringLiterals;
using platform::TouchPhase;

class InboxScreenTest : public shelltest::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        ZVInboxViewController::setNewConversationScreen([this](const std::shared_ptr<Conversation>&
                                                                   conversation,
                                                               int page) {
            newScreens.push_back({conversation ? conversation->conversationId() : QString(), page});
            return std::make_shared<platform::ViewController>();
        });
    }
    void TearDown() override {
        ZVInboxViewController::setNewConversationScreen({});
        ShellTest::TearDown();
    }

    // Signed in as Anna with the inbox on screen.
    std::shared_ptr<ZVRepositorySession> start() {
        launch();
        const auto anna = signIn(shelltest::kAnna);
        EXPECT_TRUE(anna && waitForStreamEnd(anna));
        globals().window()->updateNow();
        return anna;
    }
    std::shared_ptr<ZVInboxViewController> inbox() { return inboxtest::inboxOf(globals()); }
    // A small document on disk for the desktop to hand over; empty when it could not be written.
    static QString writeDocument() {
        const QString path = zvtest::makeTempDir() + u"/plan.pdf"_s;
        QFile document(path);
        if (!document.open(QIODevice::WriteOnly) || document.write("%PDF-1.4 plan") < 0) {
            return {};
        }
        return path;
    }
    // A conversation of Anna's on the service, listed in her stream; unread when asked.
    QString conversation(const QString& topic, bool unread = false) {
        const QString owner = account(shelltest::kAnna);
        const QString id = emulator.addConversation(topic, {owner});
        QJsonObject record = *emulator.conversationRecord(id);
        if (unread) {
            record.insert(u"is_init"_s, true);
            record.insert(u"show_message_nr"_s, 1);
            record.insert(u"last_message_nr"_s, 1);
            record.insert(u"unread_count"_s, 1);
        }
        emulator.appendEvent(owner, record);
        return id;
    }
    void addUnreadLabel() {
        emulator.appendEvent(account(shelltest::kAnna),
                             inboxtest::labelRecord(u"unread"_s, u"Unread"_s, u"unread"_s, 0));
    }
    QString unreadTitle() { return inbox()->unreadFilter()->sectionTitles().value(1); }
    void searchClosesByItsCloseOrABackKey(bool tablet);
    bool backShowsBadge() {
        const auto back = inbox()->navigationItem().backBarButtonItem();
        return back && !back->image().isNull();
    }
    void type(const QString& text) {
        for (const QChar c : text) {
            globals().window()->sendKey({c.toUpper().unicode(), {}, QString(c)});
        }
    }
    // The table drawn frame by frame until its animations are over: what overlaps at the first
    // frame where anything does, and at which; empty when nothing does.
    std::string overlapsUntilAtRest(platform::TableView& table) {
        constexpr int kMaxFrames = 60;
        int frames = 0;
        do {
            globals().window()->updateNow();
            if (std::string fault = tabletest::shownOverlaps(table); !fault.empty()) {
                return fault + " at frame " + std::to_string(frames);
            }
            scheduler().advance(platform::AnimationDriver::kFrameInterval);
        } while (++frames < kMaxFrames && platform::AnimationDriver::shared().activeCount() > 0);
        return {};
    }
    // Drawn, and the animations the drawing started run to their end.
    void settle() {
        globals().window()->updateNow();
        scheduler().advance(ZVInboxViewController::kSearchAnimation +
                            2 * platform::AnimationDriver::kFrameInterval);
    }
    void erase() { globals().window()->sendKey({Qt::Key_Backspace, {}, QString()}); }

    // A conversation of Anna's and Ben's on the service, with one message that Anna has read,
    // listed in her stream.
    QString readConversation(const QString& topic) {
        const QString owner = account(shelltest::kAnna);
        const QString id = emulator.addConversation(topic, {owner, account(shelltest::kBen)});
        emulator.addMessage(id, owner, u"<msg>hello</msg>"_s);
        QJsonObject seed = *emulator.conversationRecord(id, owner);
        seed.insert(u"read_message_nr"_s, 1);
        emulator.seedConversation(seed, owner);
        QJsonObject record = *emulator.conversationRecord(id, owner);
        record.insert(u"is_init"_s, true);
        emulator.appendEvent(owner, record);
        emulator.appendEvent(owner, *emulator.messageRecord(id, 1));
        return id;
    }
    // Anna's view of the conversation, as the service keeps it.
    QJsonObject serviceView(const QString& conversationId) {
        return emulator.conversationRecord(conversationId, account(shelltest::kAnna))
            .value_or(QJsonObject());
    }
    // The inbox row showing the conversation, as a plain row or as a search hit.
    std::shared_ptr<ZVInboxTableViewCell> rowOf(const QString& conversationId) {
        return inboxtest::inboxRowOf(globals(), conversationId);
    }
    // A finger on the view where it is drawn.
    void tap(const platform::View& view) {
        globals().window()->updateNow();
        const QPointF at = view.convertPointTo(view.bounds().center(), nullptr);
        globals().window()->sendTouch(1, TouchPhase::Began, at);
        globals().window()->sendTouch(1, TouchPhase::Ended, at);
    }
    // A finger held on the view where it is drawn until a long press is recognised, then lifted.
    void longPress(const platform::View& view) {
        const QPointF at = view.convertPointTo(view.bounds().center(), nullptr);
        globals().window()->sendTouch(1, TouchPhase::Began, at);
        scheduler().advance(platform::LongPressGestureRecognizer::kDefaultMinimumPressDuration +
                            platform::AnimationDriver::kFrameInterval);
        globals().window()->sendTouch(1, TouchPhase::Ended, at);
        settle();
    }
    // The option of the showing actions menu with this title.
    std::shared_ptr<ZVAlertButton> option(const QString& title) {
        const auto menu = inbox()->actionsMenu()->menu();
        if (!menu || !inbox()->actionsMenu()->menuShowing()) {
            return nullptr;
        }
        for (const auto& action : menu->actions()) {
            if (action->title() == title) {
                return action;
            }
        }
        return nullptr;
    }
    // Taps the option where the menu draws it; one of the less common ones is on the second page,
    // behind the row of three dots.
    void choose(const std::shared_ptr<ZVAlertButton>& chosen) {
        const auto menu = inbox()->actionsMenu()->menu();
        ASSERT_TRUE(menu && chosen);
        const auto& actions = menu->actions();
        const auto at = std::find(actions.begin(), actions.end(), chosen);
        const auto dots = std::find(actions.begin(), actions.end(), menu->separator());
        if (menu->separator() && dots < at) {
            tap(*menu->separator());
            settle();
        }
        tap(*chosen);
        settle();
    }
    // No call of the client is out but its waiting polls.
    static bool onlyPollsOut() {
        const auto& pending = ZVApi::api().pendingRequests();
        return ZVApi::api().queuedRequests().empty() &&
               std::all_of(pending.begin(), pending.end(), [](const auto& request) {
                   return request->tag() == ZVApiRequest::TagLongPoll;
               });
    }
    // Moves the clock on until `done`, letting the service answer between steps.
    bool waitWithClock(const std::function<bool()>& done) {
        constexpr int kSteps = 100;
        constexpr int kStepWaitMs = 50;
        return modeltest::stepClockUntil(done, 0.5, kSteps, kStepWaitMs);
    }

    struct NewScreen {
        QString conversationId;
        int page;
    };
    std::vector<NewScreen> newScreens;
};

// The filter's title and the back button count the notifying unread conversations, less the one
// open on screen; the filter switches the list to its unread section.
TEST_F(InboxScreenTest, TheUnreadCountLeavesOutTheOpenConversation) {
    const auto anna = start();
    ASSERT_TRUE(inbox());
    EXPECT_EQ(inbox()->session(), anna);
    EXPECT_EQ(inbox()->unreadFilter()->sectionTitles(), (QStringList{u"All"_s, u"Unread"_s}));
    EXPECT_FALSE(backShowsBadge());

    addUnreadLabel();
    const QString first = conversation(u"First"_s, true);
    conversation(u"Second"_s, true);
    ASSERT_TRUE(waitForStreamEnd(anna));
    ASSERT_EQ(anna->unreadCount(), 2);

    struct Case {
        const char* name;
        QString open;
        QString title;
        long badge;
    };
    const Case cases[] = {
        {"none open", {}, u"Unread (2)"_s, 2},
        {"one of them open", first, u"Unread (1)"_s, 1},
        // Back to the count shown before: both are made again, not left at the last one.
        {"closed again", {}, u"Unread (2)"_s, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        globals().setConversationId(c.open);
        globals().updateUnreadCount();
        EXPECT_EQ(unreadTitle(), c.title);
        ASSERT_TRUE(backShowsBadge());
        EXPECT_EQ(inbox()->navigationItem().backBarButtonItem()->image(),
                  ZVUnreadBadge::badgeWithNumber(c.badge));
    }

    inbox()->unreadFilter()->setSelectedSegmentIndex(1);
    inbox()->unreadFilter()->sendActionsForEvents(platform::Control::ValueChanged);
    EXPECT_TRUE(inbox()->dataSource()->filterUnread());
    EXPECT_EQ(inbox()->tableView()->numberOfSections(), 1);
}

// Typing in the search bar hides the dimming at the first character and brings it back when the
// text is gone; a touch on it closes the search. Closing a search never opened changes nothing.
TEST_F(InboxScreenTest, TheSearchOverlayFollowsTheTypedText) {
    start();
    const auto screen = inbox();
    screen->hideSearch();
    settle();
    EXPECT_FALSE(screen->isSearchVisible());
    EXPECT_EQ(screen->navigationItem().leftBarButtonItems().size(), 2U);
    screen->showSearch();
    settle();
    ASSERT_TRUE(screen->isSearchVisible());
    ASSERT_TRUE(screen->searchOverlay());
    EXPECT_FALSE(screen->searchOverlay()->isHidden());
    EXPECT_NEAR(screen->searchOverlay()->alpha(), ZVInboxViewController::kOverlayAlpha, 0.01);
    EXPECT_TRUE(screen->navigationItem().leftBarButtonItems().empty());
    ASSERT_TRUE(screen->searchBar()->window() != nullptr);
    ASSERT_TRUE(screen->searchBar()->isFirstResponder());

    type(u"pl"_s);
    EXPECT_TRUE(screen->searchOverlay()->isHidden());
    EXPECT_EQ(screen->dataSource()->searchText(), u"pl"_s);
    erase();
    EXPECT_TRUE(screen->searchOverlay()->isHidden());
    erase();
    EXPECT_FALSE(screen->searchOverlay()->isHidden());

    const auto overlay = screen->searchOverlay();
    const QPointF at = overlay->convertPointTo(overlay->bounds().center(), nullptr);
    globals().window()->sendTouch(1, TouchPhase::Began, at);
    globals().window()->sendTouch(1, TouchPhase::Ended, at);
    settle();
    EXPECT_FALSE(screen->isSearchVisible());
    EXPECT_FALSE(screen->searchOverlay());
    EXPECT_EQ(overlay->superview(), nullptr);
    EXPECT_EQ(screen->navigationItem().leftBarButtonItems().size(), 2u);
    EXPECT_TRUE(screen->dataSource()->searchText().isEmpty());
}

// The search's CLOSE is its way out, on a phone and a tablet: tapped where it is drawn, or a back
// key once the typing has ended (Escape in the field ends the typing first and keeps the search).
void InboxScreenTest::searchClosesByItsCloseOrABackKey(bool tablet) {
    if (tablet) {
        platform::Application::shared().setUserInterfaceIdiom(platform::UserInterfaceIdiom::Pad);
    }
    start();
    if (tablet) {
        // Landscape: the inbox stays on screen beside the conversation pane.
        const QSizeF size = globals().window()->bounds().size();
        platform::resizeWindow(*globals().window(), {std::max(size.width(), size.height()),
                                                     std::min(size.width(), size.height())});
        scheduler().advance(ZVGlobals::kSplitViewSetUpDelay);
        settle();
    }
    platform::WindowHost host(globals().window());
    std::vector<std::pair<std::string, std::function<void(ZVInboxViewController&)>>> ways{
        {"CLOSE",
         [&](ZVInboxViewController& screen) { tap(*screen.searchBar()->cancelButton()); }}};
    for (const auto& key : hostkeys::kBackKeys) {
        ways.emplace_back(key.name, [&host, key](ZVInboxViewController&) {
            hostkeys::press(host, key.key, key.modifiers);
        });
    }
    const auto screen = inbox();
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        screen->showSearch();
        settle();
        type(u"pl"_s);
        ASSERT_TRUE(screen->searchBar()->isFirstResponder());
        hostkeys::press(host, Qt::Key_Escape);
        settle();
        ASSERT_TRUE(screen->isSearchVisible()) << "Escape in the field ends the typing only";
        ASSERT_FALSE(screen->searchBar()->isFirstResponder());
        EXPECT_EQ(screen->dataSource()->searchText(), u"pl"_s);

        close(*screen);
        settle();
        EXPECT_FALSE(screen->isSearchVisible());
        EXPECT_TRUE(screen->dataSource()->searchText().isEmpty());
    }
}

TEST_F(InboxScreenTest, TheSearchClosesByItsCloseOrABackKey) {
    searchClosesByItsCloseOrABackKey(false);
}

TEST_F(InboxScreenTest, TheSearchClosesByItsCloseOrABackKeyOnATablet) {
    searchClosesByItsCloseOrABackKey(true);
}

// Every option of a held row, tapped where the menu draws it, does its work at the service (mute
// once a length is picked); marking the open conversation unread closes it, and the clone opens a
// new conversation's screen with the same members. Each row held gets its own menu, whatever row
// was held before.
// The hits of a search scroll in the inbox's own table: closing a search whose hits were
// scrolled shows the inbox where it stood, not at the hits' offset, past its end.
TEST_F(InboxScreenTest, ClosingAScrolledSearchShowsTheInboxWhereItStood) {
    emulator.appendEvent(account(shelltest::kAnna),
                         inboxtest::labelRecord(u"all"_s, u"Recent"_s, u"recent"_s, 0));
    const auto anna = start();
    for (int i = 0; i < 20; ++i) {
        conversation(u"Retro %1"_s.arg(i), true);
    }
    ASSERT_TRUE(waitForStreamEnd(anna));
    settle();
    const auto screen = inbox();
    const auto table = screen->tableView();
    // A finger drawn up the list from near its bottom, left to come to rest.
    const auto dragUp = [&](qreal distance) {
        const QPointF from = table->convertPointTo(
            QPointF(table->bounds().center().x(), table->bounds().bottom() - 40), nullptr);
        constexpr int kSteps = 4;
        constexpr double kStepTime = 0.05;
        globals().window()->sendTouch(1, TouchPhase::Began, from);
        for (int step = 1; step <= kSteps; ++step) {
            scheduler().advance(kStepTime);
            globals().window()->sendTouch(1, TouchPhase::Moved,
                                          from - QPointF(0, distance * step / kSteps));
        }
        scheduler().advance(kStepTime);
        globals().window()->sendTouch(1, TouchPhase::Ended, from - QPointF(0, distance));
        constexpr double kRest = 5;
        scheduler().advance(kRest);
        globals().window()->updateNow();
    };
    dragUp(150);
    const QPointF inboxOffset = table->contentOffset();
    ASSERT_GT(inboxOffset.y(), 0);

    screen->showSearch();
    settle();
    type(u"retro"_s);
    const auto rows = [&] {
        int count = 0;
        for (int section = 0; section < table->numberOfSections(); ++section) {
            count += table->numberOfRowsInSection(section);
        }
        return count;
    };
    ASSERT_TRUE(waitWithClock([&] { return rows() >= 20; }));
    settle();
    EXPECT_EQ(table->contentOffset().y(), 0) << "the hits start at their top";
    dragUp(500);
    dragUp(500);
    ASSERT_NE(table->contentOffset(), inboxOffset);

    tap(*screen->searchBar()->cancelButton());
    settle();
    ASSERT_FALSE(screen->isSearchVisible());
    ASSERT_TRUE(screen->dataSource()->searchText().isEmpty());
    EXPECT_EQ(table->contentOffset(), inboxOffset);
    EXPECT_LE(table->contentOffset().y(), table->maximumContentOffset().y());
}

TEST_F(InboxScreenTest, TheRowMenusOptionsReachTheService) {
    const auto anna = start();
    const QString owner = account(shelltest::kAnna);
    const QString ben = account(shelltest::kBen);
    emulator.appendEvent(owner, inboxtest::labelRecord(u"all"_s, u"Recent"_s, u"recent"_s, 0));
    emulator.appendEvent(owner, inboxtest::labelRecord(u"star"_s, u"Starred"_s, u"starred"_s, 1));
    emulator.appendEvent(owner, inboxtest::labelRecord(u"junk"_s, u"Spam"_s, u"spam"_s, 2));
    struct Case {
        const char* name;
        QString title;
        // What Anna's view of the conversation says at the service afterwards.
        std::function<bool(const QJsonObject&)> atTheService;
    };
    const Case cases[] = {
        {"mark unread", u"Mark unread"_s,
         [](const QJsonObject& view) { return view.value(u"read_message_nr"_s).toInteger() == 0; }},
        {"archive", u"Archive"_s,
         [](const QJsonObject& view) { return view.value(u"hide_message_nr"_s).toInteger() >= 1; }},
        {"star", u"Star"_s,
         [](const QJsonObject& view) {
             return view.value(u"label_ids"_s).toArray().contains(u"star"_s);
         }},
        {"spam", u"Mark spam"_s,
         [](const QJsonObject& view) {
             return view.value(u"label_ids"_s).toArray().contains(u"junk"_s);
         }},
        {"mute", u"Mute"_s,
         [](const QJsonObject& view) { return view.value(u"snooze_interval"_s).toInteger() >= 1; }},
        {"clone", u"Clone"_s, {}},
        {"delete", u"Delete"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString id = readConversation(QString::fromLatin1(c.name));
        ASSERT_TRUE(waitForStreamEnd(anna));
        globals().setConversationId(id);
        // What opening it sends (the read mark) is answered, and the list is at rest.
        const QString store = u"conversation/store/"_s + id;
        ASSERT_TRUE(waitWithClock(onlyPollsOut));
        settle();
        const int storesBefore = emulator.requestCount(store);
        const auto row = rowOf(id);
        ASSERT_TRUE(row) << "the conversation is listed";
        longPress(*row);
        ASSERT_TRUE(inbox()->actionsMenu()->conversation());
        EXPECT_EQ(inbox()->actionsMenu()->conversation()->conversationId(), id);
        const auto chosen = option(c.title);
        ASSERT_TRUE(chosen);
        const std::size_t screensBefore = newScreens.size();
        choose(chosen);
        if (c.title == u"Mute"_s) {
            const auto snooze = std::dynamic_pointer_cast<ZVSnoozeView>(
                ZVAlertViewManager::alertViewManager().currentAlertView());
            ASSERT_TRUE(snooze && !snooze->options().empty());
            tap(*snooze->options().front());
            settle();
        }
        if (c.title == u"Delete"_s) {
            const auto question = ZVAlertViewManager::alertViewManager().currentAlertView();
            ASSERT_TRUE(question);
            const auto confirm = question->buttons().indexOf(u"Delete"_s);
            ASSERT_GE(confirm, 0);
            tap(*question->buttonViews()[static_cast<std::size_t>(confirm)]);
            const QString path = u"conversation/delete/"_s + id;
            ASSERT_TRUE(waitWithClock(
                [&] { return emulator.requestCount(path) == 1 && !anna->conversationFromId(id); }));
            settle();
            // Its row goes at once, and no row is left drawn without its conversation.
            EXPECT_FALSE(rowOf(id));
            for (const auto& cell : inbox()->tableView()->visibleCells()) {
                const auto row = std::dynamic_pointer_cast<ZVInboxTableViewCell>(cell);
                const auto shown = row ? conversationOfRowItem(row->item()) : nullptr;
                EXPECT_TRUE(!row || (shown && !shown->isDeleted()));
            }
        } else if (c.atTheService) {
            ASSERT_TRUE(waitWithClock([&] { return c.atTheService(serviceView(id)); }))
                << QJsonDocument(serviceView(id)).toJson().toStdString();
            EXPECT_GT(emulator.requestCount(store), storesBefore);
        } else {
            // A new conversation, with the same members, sent once the user writes in it.
            ASSERT_EQ(newScreens.size(), screensBefore + 1);
            EXPECT_NE(newScreens.back().conversationId, id);
            EXPECT_EQ(newScreens.back().page, ZVInboxViewController::kNewConversationPage);
            const auto copy = anna->conversationFromId(newScreens.back().conversationId);
            ASSERT_TRUE(copy);
            EXPECT_TRUE(copy->sortedMembers()->containsId(ben));
            scheduler().advance(1);
            EXPECT_EQ(emulator.requestCount(store), storesBefore);
        }
        // Only marking unread closes the conversation open on screen (a deleted one is closed by
        // its pages, which are not made here).
        if (c.title != u"Delete"_s) {
            EXPECT_EQ(globals().conversationId().isEmpty(), c.title == u"Mark unread"_s);
        }
        EXPECT_FALSE(anna->isHoldingLabelChanges());
        EXPECT_FALSE(inbox()->actionsMenu()->menuShowing());
        ZVAlertViewManager::alertViewManager().setCurrentAlertView(nullptr);
        globals().setConversationId(QString());
        settle();
    }
}

// Marking a row unread from its menu sends one store, though the change reaches the session twice
// (the menu letting go of the row, then the conversation's own sync); a change made while a store
// is out goes out after its answer.
TEST_F(InboxScreenTest, OneMenuActionSendsOneStore) {
    const auto anna = start();
    const QString owner = account(shelltest::kAnna);
    emulator.appendEvent(owner, inboxtest::labelRecord(u"all"_s, u"Recent"_s, u"recent"_s, 0));
    emulator.appendEvent(owner, inboxtest::labelRecord(u"star"_s, u"Starred"_s, u"starred"_s, 1));
    const QString id = readConversation(u"Plans"_s);
    ASSERT_TRUE(waitForStreamEnd(anna));
    const QString store = u"conversation/store/"_s + id;
    ASSERT_TRUE(waitWithClock(onlyPollsOut));
    settle();
    const int storesBefore = emulator.requestCount(store);
    const auto pick = [&](const QString& title) {
        const auto row = rowOf(id);
        ASSERT_TRUE(row);
        longPress(*row);
        choose(option(title));
    };
    // Each store's answer waits until released, so that the commits that follow find it out.
    const auto holdNextStore = [&] {
        emulator.injectFault(store, zvemu::Fault::answerHeld(zvemu::ServiceEmulator::kMaxHold));
    };

    holdNextStore();
    pick(u"Mark unread"_s);
    ASSERT_TRUE(waitWithClock([&] { return emulator.requestCount(store) == storesBefore + 1; }));
    // Past the conversation's sync and the queue's send delay.
    scheduler().advance(1);
    // The hold may begin only after the call is counted: released until the answer is taken.
    ASSERT_TRUE(waitWithClock([&] {
        emulator.releaseHeld();
        return serviceView(id).value(u"read_message_nr"_s).toInteger() == 0 && onlyPollsOut();
    }));
    scheduler().advance(2);
    EXPECT_TRUE(waitWithClock(onlyPollsOut));
    EXPECT_EQ(emulator.requestCount(store), storesBefore + 1);

    // The service counts the call as it comes and tells the stream of the star a moment later,
    // as a busy machine's may: the stream's end is read once it has acted.
    constexpr std::chrono::milliseconds kActsLate{200};
    const qint64 streamBefore = emulator.eventHorizon(anna->sessionId());
    emulator.injectFault(
        store, zvemu::Fault::answerHeld(zvemu::ServiceEmulator::kMaxHold).after(kActsLate));
    pick(u"Star"_s);
    ASSERT_TRUE(waitWithClock([&] { return emulator.actedCount(store) == storesBefore + 2; }));
    // The row is held once the stream's news of the star is in: a row made again under the finger
    // ends the press.
    ASSERT_TRUE(waitForStreamEnd(anna));
    settle();
    ASSERT_GT(anna->eventHorizon(), streamBefore);
    pick(u"Mark read"_s);
    scheduler().advance(1);
    EXPECT_EQ(emulator.requestCount(store), storesBefore + 2);
    ASSERT_TRUE(waitWithClock([&] {
        emulator.releaseHeld();
        const QJsonObject view = serviceView(id);
        return view.value(u"label_ids"_s).toArray().contains(u"star"_s) &&
               view.value(u"read_message_nr"_s).toInteger() == 1 && onlyPollsOut();
    })) << QJsonDocument(serviceView(id)).toJson().toStdString();
    EXPECT_EQ(emulator.requestCount(store), storesBefore + 3);
}

// A conversation found by a search is held as its plain row is: the same menu, and its delete
// question shows the topic as typed, markup and all; confirmed, the service is asked once, and
// the hit goes with the conversation.
TEST_F(InboxScreenTest, ASearchHitsLongPressOpensItsMenu) {
    const auto anna = start();
    const QString topic = u"Week Q&A <b>notes</b>"_s;
    const QString id = readConversation(topic);
    ASSERT_TRUE(waitForStreamEnd(anna));
    inbox()->showSearch();
    settle();
    type(u"week"_s);
    ASSERT_TRUE(waitWithClock([&] {
        const auto row = rowOf(id);
        return row && std::holds_alternative<std::shared_ptr<ZVConversationMatch>>(row->item());
    }));
    longPress(*rowOf(id));
    ASSERT_TRUE(inbox()->actionsMenu()->menuShowing());
    EXPECT_TRUE(option(u"Archive"_s));
    const auto remove = option(u"Delete"_s);
    ASSERT_TRUE(remove);
    choose(remove);
    const auto question = ZVAlertViewManager::alertViewManager().currentAlertView();
    ASSERT_TRUE(question);
    EXPECT_TRUE(
        question->textLabel()->attributedText().string().contains(u"\""_s + topic + u"\""_s));
    const int index = static_cast<int>(question->buttons().indexOf(u"Delete"_s));
    ASSERT_GE(index, 0);
    tap(*question->buttonViews()[static_cast<std::size_t>(index)]);
    const QString path = u"conversation/delete/"_s + id;
    ASSERT_TRUE(waitWithClock([&] { return emulator.requestCount(path) == 1; }));
    scheduler().advance(5);
    EXPECT_EQ(emulator.requestCount(path), 1);
    // Deleted, it is no longer among the hits.
    ASSERT_TRUE(waitWithClock([&] { return !anna->conversationFromId(id); }));
    settle();
    EXPECT_FALSE(rowOf(id));
}

// A conversation the account does not know yet is fetched, then opened; a failed fetch clears the
// selection with an alert; an answer that still lacks it ends the pick after one more try.
TEST_F(InboxScreenTest, AnUnknownPickIsFetchedOnceAndTriedOnceMore) {
    const auto anna = start();
    const QString plans = emulator.addConversation(u"Plans"_s, {account(shelltest::kAnna)});
    const QString path = u"conversation/sync/"_s + plans;
    ASSERT_FALSE(anna->conversationFromId(plans));

    inbox()->conversationSelected(plans);
    ASSERT_TRUE(scheduler().runUntil([&] { return !pagesOpened.empty(); }));
    EXPECT_EQ(pagesOpened.back().conversationId, plans);
    ASSERT_EQ(emulator.requests(path).size(), 1);
    globals().setConversationId(QString());

    const QString lost = emulator.addConversation(u"Lost"_s, {account(shelltest::kAnna)});
    const QString lostPath = u"conversation/sync/"_s + lost;
    emulator.injectFault(lostPath, zvemu::Fault::withStatus(500, u"internal"_s));
    inbox()->dataSource()->setConversationId(lost);
    inbox()->conversationSelected(lost);
    ASSERT_TRUE(scheduler().runUntil([&] { return ZVAlertView::alertViewShowing(); }));
    EXPECT_EQ(ZVAlertViewManager::alertViewManager().currentAlertView()->title(),
              ZVInboxViewController::kOpenFailedTitle);
    EXPECT_TRUE(inbox()->dataSource()->conversationId().isEmpty());
    ZVAlertViewManager::alertViewManager().setCurrentAlertView(nullptr);

    // The service answers, but not with the conversation: the pick looks once more and ends,
    // asking nothing further.
    emulator.scriptAnswer(lostPath, zvemu::Reply::ok({}), 5);
    const std::size_t before = pagesOpened.size();
    inbox()->dataSource()->setConversationId(lost);
    inbox()->conversationSelected(lost);
    ASSERT_TRUE(scheduler().runUntil([&] { return emulator.requests(lostPath).size() == 2; }));
    scheduler().runUntil([&] { return inbox()->dataSource()->conversationId().isEmpty(); });
    scheduler().advance(5);
    EXPECT_EQ(emulator.requests(lostPath).size(), 2);
    EXPECT_TRUE(inbox()->dataSource()->conversationId().isEmpty());
    EXPECT_EQ(pagesOpened.size(), before);
}

// A file waiting for its conversation shows the banner; picking a conversation attaches it and
// takes the banner away before the conversation opens; "new" pushes the new-conversation screen.
TEST_F(InboxScreenTest, APickTakesThePendingFileAndNewOpensItsScreen) {
    const auto anna = start();
    const QString plans = conversation(u"Plans"_s);
    ASSERT_TRUE(waitForStreamEnd(anna));
    const auto file = anna->fileWithData("some notes", u"notes.txt"_s);
    ASSERT_TRUE(file);
    inbox()->setPendingFile(file);
    ASSERT_TRUE(inbox()->fileBanner());
    EXPECT_EQ(inbox()->fileBanner()->message(), u"Select destination for 'notes.txt'"_s);
    EXPECT_EQ(inbox()->tableView()->contentInset().top, inbox()->fileBanner()->bounds().height());

    inbox()->conversationSelected(plans);
    EXPECT_FALSE(inbox()->fileBanner());
    EXPECT_FALSE(inbox()->pendingFile());
    EXPECT_EQ(inbox()->tableView()->contentInset().top, 0);
    const auto pending = anna->conversationFromId(plans)->pendingFiles();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending.front(), file);
    ASSERT_FALSE(pagesOpened.empty());
    EXPECT_EQ(pagesOpened.back().conversationId, plans);

    const auto navigation = globals().leftNavigationController();
    const std::size_t screens = navigation->viewControllers().size();
    inbox()->newConversation();
    ASSERT_EQ(newScreens.size(), 1u);
    EXPECT_EQ(newScreens[0].conversationId, u"new"_s);
    EXPECT_EQ(newScreens[0].page, ZVInboxViewController::kNewConversationPage);
    EXPECT_EQ(navigation->viewControllers().size(), screens + 1);
    // The attached file's upload ends before the account does.
    EXPECT_TRUE(scheduler().runUntil([&] { return file->status() != File::Status::Uploading; }));
}

// A document handed over by the desktop moves the list down under the "Select destination" banner;
// once a tapped conversation takes it, the list starts at its top again, with no empty band left
// where the banner was.
TEST_F(InboxScreenTest, AHandedFileTakenByATappedRowLeavesNoBandAboveTheList) {
    emulator.appendEvent(account(shelltest::kAnna),
                         inboxtest::labelRecord(u"all"_s, u"Recent"_s, u"recent"_s, 0));
    const auto anna = start();
    const QString plans = readConversation(u"Plans"_s);
    ASSERT_TRUE(waitForStreamEnd(anna));
    settle();
    const QString path = writeDocument();
    ASSERT_FALSE(path.isEmpty());
    ASSERT_TRUE(ZVURLHandler::handler().handle(QUrl::fromLocalFile(path).toString(),
                                               ZVURLHandler::Source::OpenUrlEvent));
    ASSERT_TRUE(scheduler().runUntil([&] { return inbox()->fileBanner() != nullptr; }));
    settle();
    const auto table = inbox()->tableView();
    const qreal bannerHeight = inbox()->fileBanner()->bounds().height();
    ASSERT_GT(bannerHeight, 0);
    EXPECT_EQ(table->contentInset().top, inbox()->topInset() + bannerHeight);
    EXPECT_EQ(table->contentOffset().y(), -table->contentInset().top);

    const auto row = rowOf(plans);
    ASSERT_TRUE(row);
    tap(*row);
    settle();
    ASSERT_FALSE(inbox()->fileBanner());
    ASSERT_EQ(anna->conversationFromId(plans)->pendingFiles().size(), 1u);
    EXPECT_EQ(table->contentInset().top, inbox()->topInset());
    EXPECT_EQ(table->contentOffset().y(), -table->contentInset().top)
        << "a band of " << table->contentInset().top - table->contentOffset().y()
        << " pt stays above the list";
    EXPECT_TRUE(scheduler().runUntil([&] {
        const auto pending = anna->conversationFromId(plans)->pendingFiles();
        return pending.empty() || pending.front()->status() != File::Status::Uploading;
    }));
}

// However the open conversation was closed, a tap on its row where the list draws it opens it
// again: the list and the coordinator keep one record of what is open. (The row greyed and
// nothing opened after a handed file or a way back the coordinator did not take.)
TEST_F(InboxScreenTest, TheOpenConversationsRowOpensItAgainHoweverItWasClosed) {
    emulator.appendEvent(account(shelltest::kAnna),
                         inboxtest::labelRecord(u"all"_s, u"Recent"_s, u"recent"_s, 0));
    const auto anna = start();
    const QString plans = readConversation(u"Plans"_s);
    ASSERT_TRUE(waitForStreamEnd(anna));
    settle();
    const QString path = writeDocument();
    ASSERT_FALSE(path.isEmpty());
    const auto navigation = globals().rightNavigationController();
    // What the row's content is filled with where the window draws it.
    const auto drawnColor = [](const ZVInboxTableViewCell& row) {
        return row.contentView()->backgroundColor();
    };
    constexpr qreal kWhite = ZVInboxTableViewCell::kSelectedWhite;
    const QColor kMarked = QColor::fromRgbF(kWhite, kWhite, kWhite);
    const struct {
        const char* name;
        std::function<void()> close;
    } ways[] = {
        {"a file handed over",
         [&] {
             ASSERT_TRUE(ZVURLHandler::handler().handle(QUrl::fromLocalFile(path).toString(),
                                                        ZVURLHandler::Source::OpenUrlEvent));
             ASSERT_TRUE(scheduler().runUntil([&] { return inbox()->fileBanner() != nullptr; }));
         }},
        {"the stack put back at once by another part",
         [&] { navigation->popToRootViewControllerAnimated(false); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_TRUE(rowOf(plans));
        tap(*rowOf(plans));
        settle();
        ASSERT_EQ(globals().conversationId(), plans);
        EXPECT_EQ(drawnColor(*rowOf(plans)), kMarked) << "the open one's row";
        // The conversation's page, as its pages put it on the stack.
        navigation->pushViewController(std::make_shared<platform::ViewController>(), false);
        settle();

        way.close();
        settle();
        EXPECT_EQ(globals().conversationId(), QString());
        const std::size_t opened = pagesOpened.size();
        const auto row = rowOf(plans);
        ASSERT_TRUE(row);
        // Drawn as any row: neither in the open one's grey nor held highlighted.
        EXPECT_EQ(drawnColor(*row), QColor(Qt::white)) << "drawn as the open one";
        EXPECT_FALSE(row->isHighlighted());
        tap(*row);
        settle();
        EXPECT_EQ(globals().conversationId(), plans);
        EXPECT_EQ(pagesOpened.size(), opened + 1);
        globals().setConversationId(QString());
        settle();
    }
    ASSERT_EQ(anna->conversationFromId(plans)->pendingFiles().size(), 1u) << "the handed file";
    EXPECT_TRUE(scheduler().runUntil([&] {
        const auto pending = anna->conversationFromId(plans)->pendingFiles();
        return pending.empty() || pending.front()->status() != File::Status::Uploading;
    }));
}

// On a tablet the open conversation's row is marked after every tap on a row, and stays marked
// through what follows: the conversation read by its page, a new message in it, the list drawn
// again by the filter. (After a tap the row went white as soon as its conversation changed.)
TEST_F(InboxScreenTest, TheOpenConversationsRowStaysMarkedOnATablet) {
    platform::Application::shared().setUserInterfaceIdiom(platform::UserInterfaceIdiom::Pad);
    emulator.appendEvent(account(shelltest::kAnna),
                         inboxtest::labelRecord(u"all"_s, u"Recent"_s, u"recent"_s, 0));
    const auto anna = start();
    const QString owner = account(shelltest::kAnna);
    const QString plans = conversation(u"Plans"_s, true);
    const QString budget = conversation(u"Budget"_s, true);
    ASSERT_TRUE(waitForStreamEnd(anna));
    // Landscape: the inbox stays beside the open conversation.
    const QSizeF size = globals().window()->bounds().size();
    platform::resizeWindow(*globals().window(), {std::max(size.width(), size.height()),
                                                 std::min(size.width(), size.height())});
    scheduler().advance(ZVGlobals::kSplitViewSetUpDelay);
    settle();
    const auto marked = [](const ZVInboxTableViewCell& row) {
        constexpr qreal kWhite = ZVInboxTableViewCell::kSelectedWhite;
        return row.color() == QColor::fromRgbF(kWhite, kWhite, kWhite);
    };
    // As its page does once it shows the conversation's messages.
    const auto readByItsPage = [&](const QString& id) {
        QJsonObject read = *emulator.conversationRecord(id, owner);
        read.insert(u"unread_count"_s, 0);
        read.insert(u"read_message_nr"_s, read.value(u"last_message_nr"_s));
        emulator.appendEvent(owner, read);
        ASSERT_TRUE(waitForStreamEnd(anna));
    };
    const struct {
        const char* name;
        QString open;
        std::function<void()> act;
    } steps[] = {
        {"a row tapped", plans, [&] { tap(*rowOf(plans)); }},
        {"the conversation read by its page", plans, [&] { readByItsPage(plans); }},
        {"another row tapped", budget, [&] { tap(*rowOf(budget)); }},
        {"that one read by its page", budget, [&] { readByItsPage(budget); }},
        {"a new message in it", budget,
         [&] {
             emulator.addMessage(budget, owner, u"<msg>agenda</msg>"_s);
             emulator.appendEvent(owner, *emulator.messageRecord(budget, 1));
             emulator.appendEvent(owner, *emulator.conversationRecord(budget, owner));
             ASSERT_TRUE(waitForStreamEnd(anna));
         }},
        {"the first row tapped again", plans, [&] { tap(*rowOf(plans)); }},
        {"the list drawn again by the filter", plans,
         [&] {
             for (const int segment : {1, 0}) {
                 inbox()->unreadFilter()->setSelectedSegmentIndex(segment);
                 inbox()->unreadFilter()->sendActionsForEvents(platform::Control::ValueChanged);
                 settle();
             }
         }},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(rowOf(plans) && rowOf(budget));
        step.act();
        settle();
        ASSERT_EQ(globals().conversationId(), step.open);
        for (const QString& id : {plans, budget}) {
            const auto row = rowOf(id);
            ASSERT_TRUE(row);
            EXPECT_EQ(marked(*row), id == step.open) << id.toStdString();
        }
    }
}

// The account menu, opened by a click on its button where the bar draws it, closes as a card
// does: by Escape, or by a click where a conversation's row is drawn beside it, which closes the
// menu and opens nothing.
TEST_F(InboxScreenTest, TheAccountMenuClosesByEscapeOrAClickBesideItAndOpensNoRow) {
    const auto anna = start();
    addUnreadLabel();
    const QString plans = conversation(u"Plans"_s, true);
    ASSERT_TRUE(waitForStreamEnd(anna));
    settle();
    const auto window = globals().window();
    const auto menu = globals().sessionMenu()->slideInMenu();
    ASSERT_TRUE(menu);
    const struct {
        const char* name;
        std::function<void()> act;
    } cases[] = {
        {"Escape",
         [&] {
             window->sendKey({Qt::Key_Escape, Qt::NoModifier, QString()});
         }},
        {"a click on a row beside it",
         [&] {
             const auto row = rowOf(plans);
             ASSERT_TRUE(row);
             const QPointF center = row->convertPointTo(row->bounds().center(), nullptr);
             // On the row, past the menu's edge.
             const QPointF at((menu->frame().right() + window->bounds().right()) / 2, center.y());
             window->sendTouch(1, TouchPhase::Began, at);
             window->sendTouch(1, TouchPhase::Ended, at);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto button = inbox()->menuButton()->shownView();
        ASSERT_TRUE(button);
        tap(*button);
        settle();
        ASSERT_NE(menu->window(), nullptr);
        ASSERT_EQ(menu->position(), menu->frame().width());

        c.act();
        settle();
        scheduler().advance(ZVSlideInMenu::kDuration);
        EXPECT_EQ(menu->superview(), nullptr);
        EXPECT_EQ(inbox()->view()->convertPointTo(QPointF(), nullptr).x(), 0) << "slid back";
        EXPECT_EQ(globals().conversationId(), QString()) << "the row was not opened";
        EXPECT_TRUE(newScreens.empty());
    }
}

// The inbox in a window of the window system: run again in a real X window on a virtual X server,
// where the press goes through the X server's event queue.
class InboxWindowTest : public InboxScreenTest, protected RealWindowSupport {
protected:
    // The row shown for the conversation, if one is.
    std::shared_ptr<ZVInboxTableViewCell> rowOf(const QString& conversationId) {
        for (const auto& cell : inbox()->tableView()->visibleCells()) {
            if (auto shown = std::dynamic_pointer_cast<ZVInboxTableViewCell>(cell);
                shown && shown->conversationId() == conversationId) {
                return shown;
            }
        }
        return nullptr;
    }
};

// At the first sign-in the conversations come after the labels: each row slides in from the top,
// the first one with its section's header, while the "Create new conversation" row moves down.
// At no frame does a row lie over another, over a header or above its own section's header. (The
// first row showed half under its header, and each next one under the row before it.) Each row's
// title keeps to its line. (A row's blank preview let it sink onto the preview's line.)
TEST_F(InboxScreenTest, ConversationsArrivingAfterTheFirstSignInSlideInWithoutOverlapping) {
    emulator.appendEvent(account(shelltest::kAnna),
                         inboxtest::labelRecord(u"all"_s, u"Recent"_s, u"recent"_s, 0));
    const auto anna = start();
    const auto table = inbox()->tableView();
    ASSERT_EQ(table->numberOfRowsInSection(0), 0);
    for (const QString& topic : {u"Demo tour"_s, u"Plans"_s, u"Budget"_s}) {
        SCOPED_TRACE(topic.toStdString());
        conversation(topic, true);
        ASSERT_TRUE(waitForStreamEnd(anna));
        ASSERT_EQ(overlapsUntilAtRest(*table), "");
        // Each title on its own line, over its preview, blank as it is yet.
        for (const auto& cell : table->visibleCells()) {
            if (const auto row = std::dynamic_pointer_cast<ZVInboxTableViewCell>(cell)) {
                EXPECT_LE(row->textLabel()->frame().bottom(), row->detailTextLabel()->frame().top())
                    << row->textLabel()->text().toStdString();
            }
        }
    }
    EXPECT_EQ(table->numberOfRowsInSection(0), 3);
    ASSERT_TRUE(table->headerViewForSection(0));
}

// A conversation archived, deleted or left elsewhere leaves the inbox sliding down out of its
// place as the rows below move up: at no frame does it lie over another row or a header. (It slid
// down over the row below as that one moved up into its place; a deleted or left one stayed.)
TEST_F(InboxScreenTest, AConversationArchivedDeletedOrLeftElsewhereLeavesWithoutOverlapping) {
    const auto anna = start();
    const QString owner = account(shelltest::kAnna);
    emulator.appendEvent(owner, inboxtest::labelRecord(u"all"_s, u"Recent"_s, u"recent"_s, 0));
    const struct {
        const char* name;
        QJsonObject change;
    } cases[] = {
        {"archived", {{u"hide_message_nr"_s, 1}}},
        {"deleted", {{u"is_deleted"_s, true}}},
        {"left", {{u"members"_s, QJsonArray{account(shelltest::kBen)}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QString plans;
        for (const QString& topic : {u"Budget"_s, u"Plans"_s, u"Demo tour"_s}) {
            const QString id = readConversation(topic);
            plans = topic == u"Plans"_s ? id : plans;
        }
        ASSERT_TRUE(waitForStreamEnd(anna));
        settle();
        const auto table = inbox()->tableView();
        const int rowsBefore = table->numberOfRowsInSection(0);
        ASSERT_TRUE(rowOf(plans));

        QJsonObject changed = *emulator.conversationRecord(plans, owner);
        for (auto it = c.change.begin(); it != c.change.end(); ++it) {
            changed.insert(it.key(), it.value());
        }
        emulator.appendEvent(owner, changed);
        ASSERT_TRUE(waitForStreamEnd(anna));
        ASSERT_EQ(table->numberOfRowsInSection(0), rowsBefore - 1);
        ASSERT_EQ(overlapsUntilAtRest(*table), "");
        EXPECT_FALSE(rowOf(plans));
    }
}

// A finger held on a row opens the row's actions menu once the press has lasted; lifting it keeps
// the menu, and closing the menu lets the held label changes go.
TEST_F(InboxWindowTest, ALongPressOnARowOpensItsActionsMenu) {
    const auto anna = start();
    addUnreadLabel();
    const QString plans = conversation(u"Plans"_s, true);
    ASSERT_TRUE(waitForStreamEnd(anna));
    const auto window = globals().window();
    platform::WindowHost host(window);
    ASSERT_TRUE(showAndWaitUntilExposed(host));

    const auto row = rowOf(plans);
    ASSERT_TRUE(row);
    const QPointF at = row->convertPointTo(row->bounds().center(), nullptr);
    QWindow* handle = host.windowHandle();
    const auto post = [&](QEvent::Type type, Qt::MouseButtons buttons) {
        QCoreApplication::postEvent(
            handle, new QMouseEvent(type, at, handle->mapToGlobal(at.toPoint()), Qt::LeftButton,
                                    buttons, Qt::NoModifier));
    };
    post(QEvent::MouseButtonPress, Qt::LeftButton);
    ASSERT_TRUE(
        scheduler().runUntil([&] { return window->hasActiveTouches(); }, kWindowSystemTimeoutMs));
    const auto& menuHost = inbox()->actionsMenu();
    scheduler().advance(platform::LongPressGestureRecognizer::kDefaultMinimumPressDuration / 2);
    EXPECT_FALSE(menuHost->menuShowing());
    scheduler().advance(platform::LongPressGestureRecognizer::kDefaultMinimumPressDuration / 2 +
                        platform::AnimationDriver::kFrameInterval);
    ASSERT_TRUE(menuHost->menuShowing());
    EXPECT_EQ(menuHost->cell(), row);
    EXPECT_TRUE(anna->isHoldingLabelChanges());

    post(QEvent::MouseButtonRelease, Qt::NoButton);
    ASSERT_TRUE(
        scheduler().runUntil([&] { return !window->hasActiveTouches(); }, kWindowSystemTimeoutMs));
    settle();
    EXPECT_TRUE(menuHost->menuShowing());
    ASSERT_TRUE(menuHost->menu());
    menuHost->menu()->invokeActionIndex(-1, false);
    EXPECT_FALSE(menuHost->menuShowing());
    EXPECT_FALSE(anna->isHoldingLabelChanges());
}

// The secondary button is the desktop's long press: a right-click on a row opens its menu at once,
// chooses nothing, and Escape closes the menu as its Cancel.
TEST_F(InboxWindowTest, ARightClickOnARowOpensItsMenuAndEscapeClosesIt) {
    const auto anna = start();
    addUnreadLabel();
    const QString plans = conversation(u"Plans"_s, true);
    ASSERT_TRUE(waitForStreamEnd(anna));
    const auto window = globals().window();
    platform::WindowHost host(window);
    ASSERT_TRUE(showAndWaitUntilExposed(host));

    const auto row = rowOf(plans);
    ASSERT_TRUE(row);
    const QPointF at = row->convertPointTo(row->bounds().center(), nullptr);
    QWindow* handle = host.windowHandle();
    const auto post = [&](QEvent* event) {
        QCoreApplication::postEvent(handle, event);
        QCoreApplication::processEvents();
        scheduler().runPending();
    };
    const QPointF global = handle->mapToGlobal(at);
    post(new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::RightButton, Qt::RightButton,
                         Qt::NoModifier));
    post(new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::RightButton, Qt::NoButton,
                         Qt::NoModifier));
    const auto& menuHost = inbox()->actionsMenu();
    ASSERT_TRUE(
        scheduler().runUntil([&] { return menuHost->menuShowing(); }, kWindowSystemTimeoutMs));
    EXPECT_EQ(menuHost->cell(), row);
    settle();
    EXPECT_TRUE(ZVAlertView::alertViewShowing());
    EXPECT_EQ(globals().conversationId(), QString()) << "the row was not opened";

    post(new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
    post(new QKeyEvent(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier));
    EXPECT_FALSE(menuHost->menuShowing());
    settle();
    EXPECT_FALSE(ZVAlertView::alertViewShowing());
    EXPECT_FALSE(anna->isHoldingLabelChanges());
}

// A message found by the search is held as any row is: a press held there, and a right-click,
// open the menu of the message's conversation instead of opening the message, and once the menu
// closes no row of the results stays lit or chosen.
TEST_F(InboxWindowTest, AHeldOrRightClickedMessageHitOpensItsConversationsMenu) {
    const auto anna = start();
    const QString id = readConversation(u"Week plans"_s);
    ASSERT_TRUE(waitForStreamEnd(anna));
    const auto window = globals().window();
    platform::WindowHost host(window);
    ASSERT_TRUE(showAndWaitUntilExposed(host));
    inbox()->showSearch();
    settle();
    type(u"hello"_s);
    inbox()->dataSource()->runSearchNow();
    std::shared_ptr<ZVInboxTableViewCell> hit;
    ASSERT_TRUE(waitWithClock([&] {
        window->updateNow();
        for (const auto& cell : inbox()->tableView()->visibleCells()) {
            auto row = std::dynamic_pointer_cast<ZVInboxTableViewCell>(cell);
            if (row && std::holds_alternative<std::shared_ptr<Message>>(row->item())) {
                hit = row;
            }
        }
        return hit != nullptr;
    }));

    QWindow* handle = host.windowHandle();
    const QPointF at = hit->convertPointTo(hit->bounds().center(), nullptr);
    const auto mouse = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held) {
        QCoreApplication::postEvent(handle, new QMouseEvent(type, at, handle->mapToGlobal(at),
                                                            button, held, Qt::NoModifier));
        QCoreApplication::processEvents();
        scheduler().runPending();
    };
    struct Case {
        const char* name;
        Qt::MouseButton button;
        double held;
    };
    const Case cases[] = {
        {"held", Qt::LeftButton,
         platform::LongPressGestureRecognizer::kDefaultMinimumPressDuration +
             platform::AnimationDriver::kFrameInterval},
        {"right-clicked", Qt::RightButton, 0},
    };
    const auto& menuHost = inbox()->actionsMenu();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mouse(QEvent::MouseButtonPress, c.button, c.button);
        ASSERT_TRUE(settleUntil([&] { return window->hasActiveTouches(); }));
        scheduler().advance(c.held);
        mouse(QEvent::MouseButtonRelease, c.button, Qt::NoButton);
        ASSERT_TRUE(settleUntil([&] { return !window->hasActiveTouches(); }));
        settle();
        ASSERT_TRUE(menuHost->menuShowing());
        EXPECT_EQ(menuHost->cell(), hit);
        EXPECT_EQ(menuHost->conversation(), anna->conversationFromId(id));
        EXPECT_TRUE(option(u"Archive"_s));
        EXPECT_EQ(globals().conversationId(), QString()) << "the message was not opened";

        // Escape closes the menu as its Cancel does.
        for (const auto type : {QEvent::KeyPress, QEvent::KeyRelease}) {
            QCoreApplication::postEvent(handle,
                                        new QKeyEvent(type, Qt::Key_Escape, Qt::NoModifier));
        }
        ASSERT_TRUE(settleUntil([&] { return !menuHost->menuShowing(); }));
        settle();
        EXPECT_FALSE(ZVAlertView::alertViewShowing());
        EXPECT_FALSE(menuHost->menuShowing());
        EXPECT_FALSE(hit->isHighlighted());
        EXPECT_FALSE(inbox()->tableView()->indexPathForSelectedRow());
        EXPECT_FALSE(anna->isHoldingLabelChanges());
    }
}

// The search field's edit menu, through the window: a right-click, or a finger held, on its
// selected text shows it with Cut, Copy and Paste; Paste clicked on the menu's bar pastes, and the
// search follows the pasted text.
TEST_F(InboxWindowTest, TheSearchFieldsEditMenuShowsAndItsPastePastes) {
    start();
    const auto window = globals().window();
    platform::WindowHost host(window);
    ASSERT_TRUE(showAndWaitUntilExposed(host));
    const auto pasteboard = std::make_shared<platform::MemoryPasteboard>();
    platform::Pasteboard::setGeneral(pasteboard);
    pasteboard->setString(u"pasted"_s);
    const auto edit =
        std::dynamic_pointer_cast<platform::OverlayEditMenu>(platform::EditMenu::shared());
    ASSERT_TRUE(edit);
    inbox()->showSearch();
    settle();
    const auto field = inbox()->searchBar()->textField();

    QWindow* handle = host.windowHandle();
    // A quick click: the window system hands the press and the release over together.
    const auto click = [&](QPointF at, Qt::MouseButton button) {
        const QPointF global = handle->mapToGlobal(at);
        QCoreApplication::postEvent(handle, new QMouseEvent(QEvent::MouseButtonPress, at, global,
                                                            button, button, Qt::NoModifier));
        QCoreApplication::postEvent(handle, new QMouseEvent(QEvent::MouseButtonRelease, at, global,
                                                            button, Qt::NoButton, Qt::NoModifier));
        for (int turn = 0; turn < 3; ++turn) {
            QCoreApplication::processEvents();
            scheduler().runPending();
        }
    };
    struct Case {
        const char* name;
        std::function<void(QPointF)> show;
    };
    const Case cases[] = {
        {"right-clicked", [&](QPointF at) { click(at, Qt::RightButton); }},
        {"held by a finger",
         [&](QPointF at) {
             window->sendTouch(1, TouchPhase::Began, at);
             scheduler().advance(
                 platform::LongPressGestureRecognizer::kDefaultMinimumPressDuration);
             window->sendTouch(1, TouchPhase::Ended, at);
             scheduler().runPending();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field->setText(QString());
        type(u"plans"_s);
        field->setSelectedRange({0, 5});
        window->updateNow();
        c.show(field->convertPointTo(field->bounds().center(), nullptr));
        ASSERT_TRUE(edit->isMenuVisible());
        QStringList titles;
        for (const auto& item : edit->shownItems()) {
            titles << item.title;
        }
        EXPECT_TRUE(titles.contains(u"Cut"_s) && titles.contains(u"Copy"_s))
            << titles.join(u", "_s).toStdString();
        const auto paste = titles.indexOf(u"Paste"_s);
        ASSERT_GE(paste, 0) << titles.join(u", "_s).toStdString();

        // The bar fades in before it takes clicks.
        scheduler().advance(platform::WindowOverlay::kFadeDuration +
                            platform::AnimationDriver::kFrameInterval);
        window->updateNow();
        const auto& button = edit->bar()->subviews().at(std::size_t(paste));
        click(button->convertPointTo(button->bounds().center(), nullptr), Qt::LeftButton);
        EXPECT_FALSE(edit->isMenuVisible());
        EXPECT_EQ(field->text(), u"pasted"_s);
        EXPECT_EQ(inbox()->dataSource()->searchText(), u"pasted"_s);
    }
    platform::Pasteboard::setGeneral(nullptr);
}

}  // namespace
