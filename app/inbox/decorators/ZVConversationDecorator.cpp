/*
 * Supplies an inbox row's texts and flags from one conversation, which it holds without keeping it
 * alive. setItem picks the conversation out of the row item, and setConversation swaps the
 * observation of watchedKeys() over to it. A change of any watched key calls propertyChanged,
 * which schedules one callUpdate after kRefreshDelay; callUpdate then asks the delegate to update
 * the row. All the texts and flags read the conversation through conversation(), so a released or
 * deleted conversation shows kGoneText, an empty timestamp, a zero count and false flags.
 */
#include "app/inbox/decorators/ZVConversationDecorator.h"

#include "ZelvoKit/model/Contact.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/text/ZVLocalization.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Scheduler.h"

using namespace Qt::Literals::StringLiterals;

const QStringList& ZVConversationDecorator::watchedKeys() {
    // Built on the first call and kept for every later one.
    static const QStringList keys{u"inboxDate"_s,       u"topicText"_s,    u"inboxMessageText"_s,
                                  u"isUnread"_s,        u"unread_count"_s, u"isHidden"_s,
                                  u"snooze_time"_s,     u"labels"_s,       u"my_message_nr"_s,
                                  u"pending_message"_s, u"pendingFiles"_s};
    return keys;
}

ZVInboxRowItem ZVConversationDecorator::item() const {
    return conversation_.item();
}

void ZVConversationDecorator::setItem(const ZVInboxRowItem& item) {
    ZVInboxItemDecorator::setItem(item);
    // Any other kind of item gives a null pointer here, so the decorator is left with no
    // conversation and shows the gone texts.
    const auto* conversation = std::get_if<std::shared_ptr<Conversation>>(&item);
    setConversation(conversation ? *conversation : nullptr);
}

void ZVConversationDecorator::setConversation(const std::shared_ptr<Conversation>& conversation) {
    // The changed flag is cleared and the pending refresh cancelled first, so a burst that began
    // on the previous conversation cannot update the row once the new one is set.
    setChanged(false);
    refresh_.cancel();
    watching_ = {};
    conversation_.set(conversation);
    if (conversation) {
        // The key that changed is ignored: every watched key leads to the same full refresh.
        watching_ =
            conversation->observe(watchedKeys(), [this](const QString&) { propertyChanged(); });
    }
}

std::shared_ptr<Conversation> ZVConversationDecorator::conversation() const {
    auto conversation = conversation_.lock();
    // A conversation that is still referenced but marked deleted counts as gone too.
    return conversation && !conversation->isDeleted() ? conversation : nullptr;
}

void ZVConversationDecorator::propertyChanged() {
    // While the flag is set a refresh is already scheduled. Changes at 0, 0.03 and 0.08 s give one
    // update, at 0.1 s.
    if (changed()) {
        return;
    }
    setChanged(true);
    // The timer is kept in refresh_ so that setConversation can cancel it.
    refresh_ = platform::Scheduler::main().after(kRefreshDelay, [this] { callUpdate(); });
}

void ZVConversationDecorator::callUpdate() {
    // The flag is cleared before the delegate runs, so a change made during the update starts a
    // new burst.
    setChanged(false);
    if (auto delegate = this->delegate()) {
        delegate->update();
    }
}

QString ZVConversationDecorator::conversationId() const {
    const auto conversation = this->conversation();
    return conversation ? conversation->conversationId() : QString();
}

platform::AttributedString ZVConversationDecorator::title() const {
    const auto conversation = this->conversation();
    return platform::AttributedString(conversation ? conversation->topicText() : kGoneText);
}

platform::AttributedString ZVConversationDecorator::detailTitle() const {
    const auto conversation = this->conversation();
    if (!conversation) {
        return platform::AttributedString(kGoneText);
    }
    // An unread conversation shows its inbox message, even when a draft or pending file exists.
    if (conversation->isNotifyingUnread()) {
        return platform::AttributedString(conversation->inboxMessageText());
    }
    const auto& files = conversation->pendingFiles();
    QString pending = conversation->pendingMessage();
    // Pending text wins; without any, the first pending file's name is used. A null first entry
    // leaves the text empty, even when later files exist.
    if (pending.isEmpty() && !files.empty() && files.front()) {
        pending = files.front()->fileName();
    }
    if (pending.isEmpty()) {
        return platform::AttributedString(conversation->inboxMessageText());
    }
    const auto session = conversation->repositorySession();
    const auto local = session ? session->localContact() : nullptr;
    // Without a session or a local contact the name is empty, giving ": draft text".
    return platform::AttributedString(
        platform::format(u"%@: %@", local ? local->shortName() : QString(), pending));
}

QString ZVConversationDecorator::timestamp() const {
    const auto conversation = this->conversation();
    if (!conversation) {
        return {};
    }
    // A running snooze replaces the date with its end time.
    if (isSnoozed()) {
        return platform::format(u"Muted until %@",
                                ZVLocalization::formatDateAndTime(conversation->snoozeTime()));
    }
    const QDateTime inboxDate = conversation->inboxDate();
    // A conversation without a valid inbox date gives an empty string, while a gone one gives a
    // null QString.
    return inboxDate.isValid() ? ZVLocalization::formatDate(inboxDate, true) : u""_s;
}

std::int64_t ZVConversationDecorator::unreadCount() const {
    const auto conversation = this->conversation();
    // An unknown count reads as 0.
    return conversation ? conversation->unreadCount().value_or(0) : 0;
}

bool ZVConversationDecorator::isUnread() const {
    return ask(&Conversation::isNotifyingUnread);
}

bool ZVConversationDecorator::isMuted() const {
    const auto conversation = this->conversation();
    // Muted means alerts are off, whatever the snooze time.
    return conversation && !conversation->alertsEnabled();
}

bool ZVConversationDecorator::ask(bool (Conversation::*test)() const) const {
    const auto conversation = this->conversation();
    // For example, ask(&Conversation::isStarred) calls isStarred() on the live conversation, and
    // gives false without calling it once the conversation is gone.
    return conversation && ((*conversation).*test)();
}

bool ZVConversationDecorator::isSnoozed() const {
    const auto conversation = this->conversation();
    if (!conversation) {
        return false;
    }
    const QDateTime until = conversation->snoozeTime();
    // A snooze counts only while its end lies after the scheduler's current date; an invalid or
    // past time is not snoozed.
    return until.isValid() && until > platform::Scheduler::main().currentDate();
}

bool ZVConversationDecorator::isStarred() const {
    return ask(&Conversation::isStarred);
}

bool ZVConversationDecorator::isMention() const {
    return ask(&Conversation::isMention);
}

bool ZVConversationDecorator::isEmail() const {
    return ask(&Conversation::hasEmailSubject);
}

bool ZVConversationDecorator::isFailed() const {
    return ask(&Conversation::isFailedSend);
}

bool ZVConversationDecorator::isArchived() const {
    return ask(&Conversation::isArchived);
}
