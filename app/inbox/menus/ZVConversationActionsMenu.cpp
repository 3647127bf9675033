/*
 * Builds the long-press menu for an inbox row's conversation and runs the chosen action on that
 * conversation. menuWillAppear finds the conversation behind the row's item, keeps the row
 * highlighted and picks the options from the conversation's state. For a conversation that is not
 * archived it also holds the session's label changes. menuWillDisappear clears the highlight and
 * gives the held changes back, and the destructor gives them back if they are still held. Each
 * action reads the conversation again through conversation(), and all but mute, unmute, spam and
 * unspam report a tracking event.
 */
#include "app/inbox/menus/ZVConversationActionsMenu.h"

#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/markup/XMLEncoding.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/Label.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "ZelvoKit/support/tracking/ZVEventTracker.h"
#include "app/inbox/cells/ZVInboxTableViewCell.h"
#include "app/inbox/cells/ZVMutePopover.h"
#include "app/inbox/decorators/ZVInboxRowItem.h"
#include "app/inbox/screen/ZVInboxViewController.h"
#include "app/shell/ZVGlobals.h"
#include "platform/foundation/Format.h"
#include "platform/ui/controllers/navigation/NavigationController.h"

#include <cmath>

using namespace Qt::Literals::StringLiterals;

ZVConversationActionsMenu::~ZVConversationActionsMenu() {
    // The held changes are given back only while the session still lives; menuWillDisappear
    // empties holding_ first, so they are never given back twice.
    if (const auto session = holding_.lock()) {
        session->resumeLabelChanges();
    }
}

QString ZVConversationActionsMenu::deleteText(const Conversation& conversation) {
    // The card reads its message as markup: the topic must show as typed.
    return platform::format(
        u"Please confirm that you wish to delete the conversation \"%@\" from your conversation "
        u"list.\n\nThis will not delete the conversation for other members.",
        xmlEncoded(conversation.topicText()));
}

void ZVConversationActionsMenu::menuWillAppear() {
    // Cleared first, so a menu opened again for a row without a conversation keeps nothing from
    // the previous time.
    conversation_.reset();
    auto* row = dynamic_cast<ZVInboxTableViewCell*>(cell().get());
    // A conversation row, or a search hit of a conversation or of one of its messages; a contact
    // hit has no menu.
    const std::shared_ptr<Conversation> conversation =
        row ? conversationOfRowItem(row->item()) : nullptr;
    // No options are added for a contact hit or a row that is not an inbox row.
    if (!conversation) {
        return;
    }
    conversation_ = conversation;
    // The highlight stays on until menuWillDisappear.
    row->setKeepHighlight(true);
    const QString confirm = deleteText(*conversation);
    // An archived conversation offers only Unarchive and Delete, and takes no hold on label
    // changes.
    if (conversation->isArchived()) {
        addOption(u"unarchive"_s, u"Unarchive"_s, bind(&ZVConversationActionsMenu::unarchive));
        addOption(u"delete"_s, u"Delete"_s, bind(&ZVConversationActionsMenu::deleteConversation),
                  false, confirm);
        return;
    }
    addMainOptions(*conversation);
    if (const auto session = conversation->repositorySession()) {
        // Kept in holding_ so that the changes are given back to the same session that held them.
        session->holdLabelChanges();
        holding_ = session;
    }
    ZVActionMenuHost::menuWillAppear();
}

void ZVConversationActionsMenu::addMainOptions(Conversation& conversation) {
    if (conversation.isUnread()) {
        addOption(u"markasread"_s, u"Mark read"_s, bind(&ZVConversationActionsMenu::markRead));
    } else {
        addOption(u"markunread"_s, u"Mark unread"_s, bind(&ZVConversationActionsMenu::markUnread));
    }
    addOption(u"archive"_s, u"Archive"_s, bind(&ZVConversationActionsMenu::archive));
    if (conversation.isStarred()) {
        addOption(u"star"_s, u"Unstar"_s, bind(&ZVConversationActionsMenu::unstar));
    } else {
        addOption(u"star"_s, u"Star"_s, bind(&ZVConversationActionsMenu::star));
    }
    // Muted in either direction: a negative interval counts too.
    const double snooze = conversation.snoozeInterval().value_or(0);
    // The interval is truncated toward zero, so 0.7 s still offers Mute, while 3600 or -7200 offer
    // Unmute.
    if (std::abs(static_cast<long long>(snooze)) < 1) {
        addOption(u"mute"_s, u"Mute"_s, bind(&ZVConversationActionsMenu::mute));
    } else {
        addOption(u"unmute"_s, u"Unmute"_s, bind(&ZVConversationActionsMenu::unmute));
    }
    const auto session = conversation.repositorySession();
    // The spam option appears only when the session has a spam label; the conversation counts as
    // spam when it carries that label.
    if (const auto spamLabel = session ? session->labelByType(Label::TypeSpam) : nullptr) {
        if (conversation.hasUserLabel(spamLabel->labelId())) {
            addOption(u"spam"_s, u"Unmark spam"_s, bind(&ZVConversationActionsMenu::unspam));
        } else {
            addOption(u"spam"_s, u"Mark spam"_s, bind(&ZVConversationActionsMenu::spam), true);
        }
    }
    const QString confirm = deleteText(conversation);
    // Conversations whose topic starts with kDemoPrefix list Delete before Clone, and pass false
    // rather than true as Delete's flag.
    if (conversation.topicText().startsWith(kDemoPrefix)) {
        addOption(u"delete"_s, u"Delete"_s, bind(&ZVConversationActionsMenu::deleteConversation),
                  false, confirm);
        addOption(u"copy"_s, u"Clone"_s, bind(&ZVConversationActionsMenu::clone), true);
    } else {
        addOption(u"copy"_s, u"Clone"_s, bind(&ZVConversationActionsMenu::clone), true);
        addOption(u"delete"_s, u"Delete"_s, bind(&ZVConversationActionsMenu::deleteConversation),
                  true, confirm);
    }
}

void ZVConversationActionsMenu::menuWillDisappear() {
    // Only an inbox row had its highlight kept, so only such a row has it cleared.
    if (auto* row = dynamic_cast<ZVInboxTableViewCell*>(cell().get())) {
        row->setKeepHighlight(false);
    }
    if (const auto session = holding_.lock()) {
        // Emptied before the changes are given back, so the destructor finds nothing left to give
        // back.
        holding_.reset();
        session->resumeLabelChanges();
    }
    ZVActionMenuHost::menuWillDisappear();
}

void ZVConversationActionsMenu::reportAction(const QString& label) {
    ZVEventTracker::tracker().reportEventWithCategory(kTrackingCategory, kTrackingAction, label);
}

void ZVConversationActionsMenu::markRead() {
    if (const auto conversation = this->conversation()) {
        conversation->markRead();
    }
    reportAction(u"mark read"_s);
}

void ZVConversationActionsMenu::markUnread() {
    if (const auto conversation = this->conversation()) {
        conversation->markUnread();
        ZVGlobals* globals = ZVGlobals::globals();
        // Marking the conversation that is open as unread asks the globals to show no
        // conversation.
        if (globals && globals->conversationId() == conversation->conversationId()) {
            globals->showConversationAsync(QString());
        }
    }
    reportAction(u"mark unread"_s);
}

void ZVConversationActionsMenu::archive() {
    if (const auto conversation = this->conversation()) {
        conversation->archive();
    }
    reportAction(u"archive"_s);
}

void ZVConversationActionsMenu::unarchive() {
    if (const auto conversation = this->conversation()) {
        conversation->unarchive();
    }
    reportAction(u"unarchive"_s);
}

void ZVConversationActionsMenu::star() {
    if (const auto conversation = this->conversation()) {
        conversation->starAfter(QString());
    }
    reportAction(u"star"_s);
}

void ZVConversationActionsMenu::unstar() {
    if (const auto conversation = this->conversation()) {
        conversation->unstar();
    }
    reportAction(u"unstar"_s);
}

void ZVConversationActionsMenu::mute() {
    // The mute length is chosen in a popover anchored on the row, and no event is reported here.
    const auto conversation = this->conversation();
    const auto row = cell();
    if (conversation && row) {
        ZVMutePopover::show(conversation, *row);
    }
}

void ZVConversationActionsMenu::unmute() {
    if (const auto conversation = this->conversation()) {
        // A zero interval is what addMainOptions reads as not muted.
        conversation->setSnoozeInterval(0);
    }
}

void ZVConversationActionsMenu::spam() {
    if (const auto conversation = this->conversation()) {
        conversation->markSpam();
    }
}

void ZVConversationActionsMenu::unspam() {
    if (const auto conversation = this->conversation()) {
        conversation->unmarkSpam();
    }
}

// The copy is a new conversation: it opens as new conversations do.
void ZVConversationActionsMenu::clone() {
    // If the conversation, its session, the copy or the navigation controller is missing, nothing
    // is opened, but the event is still reported.
    const auto conversation = this->conversation();
    const auto session = conversation ? conversation->repositorySession() : nullptr;
    const auto copy = session ? session->cloneConversation(conversation) : nullptr;
    ZVGlobals* globals = ZVGlobals::globals();
    const auto navigation = globals ? globals->leftNavigationController() : nullptr;
    if (copy && navigation) {
        // The copy opens on kNewConversationPage, pushed with animation onto the left navigation
        // stack.
        if (auto screen = ZVInboxViewController::newConversationScreen(
                copy, ZVInboxViewController::kNewConversationPage)) {
            navigation->pushViewController(screen, true);
        }
    }
    reportAction(u"clone"_s);
}

void ZVConversationActionsMenu::deleteConversation() {
    const auto conversation = this->conversation();
    const auto session = conversation ? conversation->repositorySession() : nullptr;
    if (session) {
        // The id is copied into the failure handler, so the handler does not keep the conversation
        // alive.
        const QString id = conversation->conversationId();
        // The account's own deleteConversation removes it locally; this one asks the service.
        ZVApiSession& account = *session;
        // Success does nothing here; a failure is logged and passed to the API's error reporting.
        account.deleteConversation(id, ZVApiSession::ActionBlock(), [id](const ZVErrorPtr& error) {
            ZVLogError(u"ZVConversationActionsMenu: deleting %@ failed: %@", id, error);
            ZVApi::api().reportError(error);
        });
    }
    reportAction(u"delete"_s);
}
