/*
 * Tests the actions menu that a conversation row opens in the inbox: which options it lists for
 * each conversation state, how Delete asks for confirmation and reports a refusal, and that a
 * search hit's row gets the same menu. The fixture roots a 375 by 667 table in a window and
 * attaches the menu host to the table. It opens a menu by pointing one reusable row at a session
 * conversation and adding that row to the table. Each test delivers label and conversation records
 * to the session, reads the menu's titles, then closes the menu with index -1 and checks that the
 * session no longer holds label changes.
 */
#include "app/inbox/menus/ZVConversationActionsMenu.h"

#include "tests/app/inbox/InboxTestSupport.h"

#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/search/ZVSearch.h"
#include "app/inbox/cells/ZVInboxTableViewCell.h"
#include "app/inbox/sections/ZVInboxDataSource.h"
#include "platform/ui/table/TableView.h"
#include "platform/ui/view/Window.h"
#include "toolkit/alerts/ZVActionMenu.h"
#include "toolkit/alerts/ZVActionMenuButton.h"
#include "toolkit/alerts/ZVAlertButton.h"
#include "toolkit/alerts/ZVAlertView.h"
#include "toolkit/richtext/ZVRichText.h"

#include <QtCore/QJsonArray>

namespace {

using namespace Qt::Literals::StringLiterals;

class ConversationActionsMenuTest : public inboxtest::InboxTest {
protected:
    void SetUp() override {
        InboxTest::SetUp();
        // Rooting the table in a window puts the row, once added to the table, inside a window
        // when the host shows its menu.
        window_->setRootView(table_);
    }
    void TearDown() override {
        if (dataSource_) {
            dataSource_->releaseObservers();
        }
        InboxTest::TearDown();
    }
    // The menu of a row showing the conversation.
    std::shared_ptr<ZVActionMenu> openMenu(int n) {
        // The same row object is reused for every case; only its item changes, to the conversation
        // delivered under id(n).
        row_->setItem(session_->conversationFromId(id(n)));
        table_->addSubview(row_);
        // The host may decline to show a menu; callers receive nullptr then and stop on their
        // ASSERT.
        if (!host_->showWithCell(row_)) {
            return nullptr;
        }
        return host_->menu();
    }
    // The titles in order, "--" where the secondary options begin.
    static QString titles(const ZVActionMenu& menu) {
        QStringList shown;
        // The separator is found by identity, not by title. For example, Mark unread, Archive, the
        // separator and Clone give "Mark unread | Archive | -- | Clone".
        for (const auto& action : menu.actions()) {
            shown.append(action == menu.separator() ? u"--"_s : action->title());
        }
        return shown.join(u" | "_s);
    }

    std::shared_ptr<platform::Window> window_ = platform::Window::make();
    std::shared_ptr<platform::TableView> table_ =
        platform::View::make<platform::TableView>(QRectF(0, 0, 375, 667));
    std::shared_ptr<ZVInboxDataSource> dataSource_;
    std::shared_ptr<ZVInboxTableViewCell> row_ = platform::View::make<ZVInboxTableViewCell>();
    std::shared_ptr<ZVConversationActionsMenu> host_ =
        ZVActionMenuHost::attach<ZVConversationActionsMenu>(table_);
};

// The options follow the conversation: archived ones offer only unarchive and delete; the read
// state, the star, the mute (either sign of the interval), the spam label and a demo topic choose
// the rest.
TEST_F(ConversationActionsMenuTest, TheOptionsFollowTheConversation) {
    // One conversation state and what its menu should show.
    struct Case {
        const char* name;
        QString topic;
        QJsonObject fields;
        // A system label of this kind in the session ("" for none), carried by the conversation
        // when `carried`.
        QString labelKind;
        bool carried;
        QString expected;
        // Whether the session holds label changes while this menu is open; archived conversations
        // do not.
        bool holds;
    };
    // The usual tail after the read option; cases that differ spell out their whole list.
    const QString rest = u"Archive | Star | Mute | -- | Clone | Delete"_s;
    // Read against the list: a negative snooze interval and an interval of 1 both offer Unmute,
    // while 0.5 still offers Mute; a "[Demo]" topic moves Delete before the separator; a spam
    // label offers Mark spam among the secondary options, and Unmark spam before the separator
    // when the conversation carries it.
    const Case cases[] = {
        {"archived",
         u"Old"_s,
         {{u"hide_message_nr"_s, 1}},
         {},
         false,
         u"Unarchive | Delete"_s,
         false},
        {"read", u"Plans"_s, {}, {}, false, u"Mark unread | "_s + rest, true},
        {"unread", u"Plans"_s, {{u"unread_count"_s, 1}}, {}, false, u"Mark read | "_s + rest, true},
        {"snoozed backwards",
         u"Plans"_s,
         {{u"snooze_interval"_s, -5}},
         {},
         false,
         u"Mark unread | Archive | Star | Unmute | -- | Clone | Delete"_s,
         true},
        {"snooze below a second",
         u"Plans"_s,
         {{u"snooze_interval"_s, 0.5}},
         {},
         false,
         u"Mark unread | "_s + rest,
         true},
        {"snoozed",
         u"Plans"_s,
         {{u"snooze_interval"_s, 1}},
         {},
         false,
         u"Mark unread | Archive | Star | Unmute | -- | Clone | Delete"_s,
         true},
        {"demo",
         u"[Demo] Tour"_s,
         {},
         {},
         false,
         u"Mark unread | Archive | Star | Mute | Delete | -- | Clone"_s,
         true},
        {"starred",
         u"Plans"_s,
         {},
         u"starred"_s,
         true,
         u"Mark unread | Archive | Unstar | Mute | -- | Clone | Delete"_s,
         true},
        {"spam label, not carried",
         u"Plans"_s,
         {},
         u"spam"_s,
         false,
         u"Mark unread | Archive | Star | Mute | -- | Mark spam | Clone | Delete"_s,
         true},
        {"spam label, carried",
         u"Plans"_s,
         {},
         u"spam"_s,
         true,
         u"Mark unread | Archive | Star | Mute | Unmark spam | -- | Clone | Delete"_s,
         true},
    };
    // A system label, once delivered, stays: the spam cases come last.
    int n = 0;
    // Each case delivers a new conversation numbered n, so the menu reflects only that
    // conversation's own records; the user label A is always delivered and carried.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++n;
        QList<QJsonObject> records{label(u"A"_s, u"Work"_s, u"user"_s, 0)};
        QStringList labels{u"A"_s};
        if (!c.labelKind.isEmpty()) {
            // The system label is delivered whenever a kind is named, and it is added to the
            // conversation's labels only when `carried` is set.
            records.append(label(c.labelKind, c.labelKind, c.labelKind, n));
            if (c.carried) {
                labels.append(c.labelKind);
            }
        }
        records.append(conversation(n, c.topic, 1000 + n, labels, c.fields));
        ASSERT_TRUE(deliver(session_, records));
        const auto menu = openMenu(n);
        ASSERT_TRUE(menu);
        // Comparing as std::string makes a failure print both title lists as readable text.
        EXPECT_EQ(titles(*menu).toStdString(), c.expected.toStdString());
        EXPECT_EQ(session_->isHoldingLabelChanges(), c.holds);
        // Index -1 closes the menu without running an option; the checks below require that
        // closing also releases any held label changes.
        menu->invokeActionIndex(-1, false);
        EXPECT_FALSE(session_->isHoldingLabelChanges());
        EXPECT_FALSE(host_->menuShowing());
    }
}

// The delete option confirms with the topic and reaches the service once; the event follows even
// when the service refuses.
TEST_F(ConversationActionsMenuTest, DeleteConfirmsAsksTheServiceOnceAndTellsItsRefusal) {
    // One conversation with the topic "Plans" in the user label A is enough to open a menu with a
    // Delete option.
    ASSERT_TRUE(deliver(session_, {label(u"A"_s, u"Work"_s, u"user"_s, 0),
                                   conversation(1, u"Plans"_s, 1000, {u"A"_s})}));
    const auto menu = openMenu(1);
    ASSERT_TRUE(menu);
    std::shared_ptr<ZVActionMenuButton> remove;
    int index = -1;
    // Scans every action and keeps both the index and the button of the one titled Delete; the
    // index is needed to invoke it, the button to read its confirmation.
    for (int i = 0; i < menu->actionCount(); ++i) {
        if (menu->actions()[i]->title() == u"Delete"_s) {
            index = i;
            remove = menu->buttonByIndex(i);
        }
    }
    ASSERT_TRUE(remove);
    EXPECT_EQ(remove->confirmMessage(),
              u"Please confirm that you wish to delete the conversation \"Plans\" from your "
              "conversation list.\n\nThis will not delete the conversation for other members."_s);
    // What the application shows of a refusal is what its default error handling shows.
    QList<int> told;
    // The default error handler records codes, so the test sees exactly what the application would
    // show for the refusal.
    api().setDefaultErrorHandler([&](const ZVErrorPtr& error) { told.append(error->code()); });
    const QString path = u"conversation/delete/"_s + id(1);
    // Every delete request for this conversation is answered with status 430 by the emulator.
    emulator.injectFault(path, zvemu::Fault::withStatus(430, u"not_allowed"_s));
    menu->invokeActionIndex(index, false);
    // Waits for the refusal, then advances 5 more seconds so that any repeated request would be
    // counted before the single-request check.
    ASSERT_TRUE(scheduler().runUntil([&] { return !told.isEmpty(); }));
    scheduler().advance(5);
    EXPECT_EQ(emulator.requests(path).size(), 1);
    EXPECT_EQ(told, QList<int>{430});
    // A refused delete still leaves the session holding no label changes.
    EXPECT_FALSE(session_->isHoldingLabelChanges());
    api().setDefaultErrorHandler(nullptr);
}

// A conversation found by a search has the plain row's menu; the delete question shows its topic
// as typed, though the card reads its message as markup.
TEST_F(ConversationActionsMenuTest, ASearchHitHasTheMenuAndTheTopicShowsAsTyped) {
    // The topic contains an ampersand and bold tags, so any markup handling of the topic would
    // change its text.
    const QString topic = u"Week Q&A <b>notes</b>"_s;
    ASSERT_TRUE(deliver(session_, {label(u"A"_s, u"Work"_s, u"user"_s, 0),
                                   conversation(1, topic, 1000, {u"A"_s})}));
    const auto found = search(u"week"_s);
    found->runSearchNow();
    ASSERT_TRUE(scheduler().runUntil([&] { return !found->inProgress(); }));
    // Only the one delivered conversation matches "week", so the hit at index 0 is that
    // conversation.
    ASSERT_EQ(found->conversations().count(), 1);
    row_->setItem(found->conversations()[0]);
    table_->addSubview(row_);
    ASSERT_TRUE(host_->showWithCell(row_));
    const auto menu = host_->menu();
    EXPECT_EQ(titles(*menu), u"Mark unread | Archive | Star | Mute | -- | Clone | Delete"_s);
    std::shared_ptr<ZVActionMenuButton> remove;
    for (int i = 0; i < menu->actionCount(); ++i) {
        if (menu->actions()[i]->title() == u"Delete"_s) {
            remove = menu->buttonByIndex(i);
        }
    }
    ASSERT_TRUE(remove);
    // The card is built from the confirmation message as the alert would build it; its label text
    // must still contain the topic, tags and ampersand included, inside quotes.
    const auto card = ZVAlertView::make(QString(), remove->confirmMessage(), {}, QString(), {});
    EXPECT_TRUE(card->textLabel()->attributedText().string().contains(u"\""_s + topic + u"\""_s));
    menu->invokeActionIndex(-1, false);
    EXPECT_FALSE(session_->isHoldingLabelChanges());
}

}  // namespace
