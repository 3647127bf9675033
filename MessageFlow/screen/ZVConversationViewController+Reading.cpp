// The reading position, scrolling and read tracking of the messages page.
#include "MessageFlow/markers/ZVHorizonIndicators.h"
#include "MessageFlow/rows/ZVConversationCells.h"
#include "MessageFlow/rows/cells/ZVMessageCell.h"
#include "MessageFlow/screen/ZVConversationComposer.h"
#include "MessageFlow/screen/ZVConversationViewController.h"
#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/ZelvoApi/api/ZVApi.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/model/ZVMessageArray.h"
#include "platform/ui/animation/ViewAnimation.h"
#include "platform/ui/controllers/navigation/NavigationController.h"
#include "platform/ui/controls/Button.h"
#include "toolkit/tables/ZVTableView.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace {

// The row index of the first message past the read horizon, as the row model places its
// new-messages row: a read message that is not loaded still leaves the next loaded one unread.
qsizetype firstUnreadRowIndex(const ZVMessageArray& list, std::int64_t readNr) {
    // Needs the loaded messages sorted by ascending messageNr. upper_bound returns the first one
    // whose number is above readNr. With numbers 10, 12 and 15, readNr 12 gives index 2 (message
    // 15), and readNr 11, which is not loaded, gives index 1 (message 12). An empty list gives 0.
    const auto& rows = list.messages();
    const auto at = std::upper_bound(rows.begin(), rows.end(), readNr,
                                     [](std::int64_t nr, const std::shared_ptr<Message>& message) {
                                         return nr < message->messageNr();
                                     });
    return at - rows.begin();
}

}  // namespace

// --- reloading ---

void ZVConversationViewController::reloadTableData() {
    // Before the first appearance, initViews fills the rows itself, so a reload here would be
    // wasted or come too early.
    if (!viewHasAppeared_ || !cells_ || !table()) {
        return;
    }
    const auto& table = this->table();
    const auto& list = conversation_->messages();
    const qsizetype loaded = list ? list->count() : 0;
    // While a scroll animation runs and the row count is unchanged, the reload waits.
    // endScrollAnimation runs it once the animation is over.
    if (animatingScroll() && loaded == table->numberOfRowsInSection(0)) {
        reloadPending_ = true;
        return;
    }

    // Whether the user was at the bottom is judged before the reload changes the content size. For
    // example, content 2000, bounds 800 and bottom inset 100 give a bottom of 1300; with a 60-high
    // composer, any target of 1240 or more counts as at the bottom.
    const qreal target = scrollTarget();
    const qreal bottom =
        table->contentSize().height() - table->bounds().height() + table->contentInset().bottom;
    bool atBottom = target >= bottom - composerHeight();

    updateWriters();
    // When the newest loaded message is the user's own, the row model's read horizon becomes 0.
    // That is the same value updateOwnHorizon uses for a conversation with nothing unread.
    if (loaded > 0 && userProfile_ && userProfile_->isSelf(list->messages().back()->accountId())) {
        cells_->setReadMessageNr(0);
    }
    cells_->reloadData();

    // When the unread rows together are taller than kUnreadShare of the visible height, the
    // horizon is renewed and the rows rebuilt. atBottom is then forced false, so the view keeps
    // its anchor instead of jumping past the unread rows.
    if (conversation_->isUnread() && list) {
        const qsizetype first = firstUnreadRowIndex(*list, conversation_->readMessageNumber());
        qreal unreadHeight = 0;
        for (qsizetype row = first; row < loaded; ++row) {
            unreadHeight += cells_->heightForRowAtIndex(row);
        }
        if (unreadHeight > kUnreadShare * table->bounds().height()) {
            updateOwnHorizon();
            cells_->reloadData();
            atBottom = false;
        }
    }

    // An open message menu also pins the view to its anchor, so the row under the menu does not
    // move away.
    if (!atBottom || cells_->menuShowing()) {
        cells_->scrollToAnchorMessage();
        updateBottomView();
    } else {
        const qreal newBottom = table->bottomScrollPos();
        const std::int64_t lastNr = loaded > 0 ? list->messages().back()->messageNr() : 0;
        // A new last message that arrives within one screen of where the view was heading is
        // scrolled to with animation. Otherwise the view jumps, or animates only if a scroll
        // animation is already running.
        if (std::abs(newBottom - target) < table->bounds().height() &&
            lastNr != lastVisibleMessageNr_) {
            setScrollPos(newBottom, true);
        } else {
            setScrollPos(newBottom, animatingScroll());
        }
    }
    if (table->backgroundView()) {
        table->doSetContentInset(table->contentInset());
    }
    // The markers sit over rows that the reload may have moved, so their positions are worked out
    // again.
    horizonIndicators_->updatePositions();
}

void ZVConversationViewController::endScrollAnimation() {
    ZVTableAndBottomViewController::endScrollAnimation();
    // The flag is cleared before the reload, so a reload that has to wait again can set it anew.
    if (reloadPending_) {
        reloadPending_ = false;
        reloadTableData();
    }
}

// --- scrolling ---

void ZVConversationViewController::scrollViewDidScroll(platform::ScrollView& scrollView) {
    ZVTableAndBottomViewController::scrollViewDidScroll(scrollView);
    // Only the first scroll event of a run sets up the deferred evaluation. dragging_ stays true
    // until viewWasScrolled clears it, so later events in the same run do not set it up again. The
    // timer holds the screen only weakly.
    if (!dragging_ && !animatingScroll()) {
        const auto weak = weakPage();
        scrollEvaluationTimer_ = platform::Scheduler::main().after(kDeferral, [weak] {
            if (const auto screen = weak.lock()) {
                screen->viewWasScrolled();
            }
        });
    }
    dragging_ = true;
}

void ZVConversationViewController::scrollViewWillBeginDragging(platform::ScrollView& scrollView) {
    ZVTableAndBottomViewController::scrollViewWillBeginDragging(scrollView);
    // Nothing is read while a finger moves the rows.
    consumeMessagesTimer_.cancel();
}

void ZVConversationViewController::scrollViewDidEndDragging(platform::ScrollView& scrollView,
                                                            bool willDecelerate) {
    ZVTableAndBottomViewController::scrollViewDidEndDragging(scrollView, willDecelerate);
    resetConsumeMessagesTimer();
    // With no deceleration to follow, the motion is over now. Otherwise
    // scrollViewDidEndDecelerating runs the evaluation.
    if (!willDecelerate) {
        viewWasScrolled();
    }
}

void ZVConversationViewController::scrollViewDidEndDecelerating(platform::ScrollView& scrollView) {
    ZVTableAndBottomViewController::scrollViewDidEndDecelerating(scrollView);
    viewWasScrolled();
    resetConsumeMessagesTimer();
}

void ZVConversationViewController::viewWasScrolled() {
    // Ends the run that scrollViewDidScroll started and drops its deferred call, since this
    // evaluation is that call.
    dragging_ = false;
    scrollEvaluationTimer_.cancel();
    if (!cells_ || !table()) {
        return;
    }
    updateBottomView();
    cells_->saveAnchorMessage();

    const auto& table = this->table();
    const qreal offset = table->contentOffset().y();
    const qreal toBottom = table->bottomScrollPos() - offset;
    // The button shows once the view is more than a composer's height away from the bottom.
    setScrollBottomButtonVisible(toBottom > composerHeight());

    // Pending messages count here, so a message the user is still sending becomes
    // lastVisibleMessageNr_. reloadTableData and scrollToBottom compare against that number.
    const auto last = lastVisibleMessageCellIncludePending(true);
    const auto message = last ? last->message() : nullptr;
    lastVisibleMessageNr_ = message ? message->messageNr() : 0;

    // Within one screen of the top, older messages are asked for after a deferral. loadMore drops
    // the call if a drag has begun by then, and a later evaluation asks again.
    if (offset < table->bounds().height() && !conversation_->isLoading()) {
        const auto weak = weakPage();
        loadMoreTimer_ = platform::Scheduler::main().after(kDeferral, [weak] {
            if (const auto screen = weak.lock()) {
                screen->loadMore();
            }
        });
    }
    // Scrolling up by more than a screen closes the keyboard.
    if (keyboardHeight() > 0 && toBottom > table->bounds().height() - keyboardHeight() &&
        messageEditor_) {
        messageEditor_->resignComposer();
    }
}

void ZVConversationViewController::loadMore() {
    if (dragging_ || !conversation_) {
        return;
    }
    conversation_->loadMoreMessages();
}

void ZVConversationViewController::setScrollBottomButtonVisible(bool visible) {
    // Repeated calls with the same state do nothing, so the fade below starts only when the state
    // really changes.
    if (visible == scrollToBottomButtonVisible_ || !scrollToBottomButton_) {
        return;
    }
    scrollToBottomButtonVisible_ = visible;
    const auto button = scrollToBottomButton_;
    // Only the first show inserts the button, at alpha 0. The layout pass that follows places it
    // through placeScrollToBottomButton.
    if (visible && !button->superview()) {
        button->setAlpha(0);
        // It floats on the rows and lies under whatever covers them (the tablet's side panel).
        view()->insertSubviewAbove(button, table().get());
        viewWillLayoutSubviews();
    }
    const auto weak = weakPage();
    // The button's layer keeps the animation until it ends: a strong hold on the button from its
    // completion would keep both alive when it never does (the screen gone mid-fade).
    const std::weak_ptr<platform::Button> weakButton = button;
    platform::ViewAnimation::animate(
        kAnimationDuration, [button, visible] { button->setAlpha(visible ? 1 : 0); },
        [weak, weakButton](bool) {
            const auto screen = weak.lock();
            const auto faded = weakButton.lock();
            // The button is removed only if it is still meant to be hidden. A show that arrives
            // during a fade-out keeps it on screen.
            if (screen && faded && !screen->scrollToBottomButtonVisible_) {
                faded->removeFromSuperview();
            }
        });
}

void ZVConversationViewController::scrollToBottom() {
    if (!conversation_) {
        return;
    }
    // If the last message the user saw lies above the read horizon, the view goes to the first
    // unread message instead, and nothing is marked read.
    if (conversation_->isUnread() && lastVisibleMessageNr_ < conversation_->readMessageNumber()) {
        scrollToUnreadAnimated(false);
        return;
    }
    scrollToBottomAnimated(false);
    conversation_->markRead();
}

void ZVConversationViewController::scrollToUnreadAnimated(bool animated) {
    const auto& list = conversation_ ? conversation_->messages() : nullptr;
    if (!list || list->isEmpty() || !cells_) {
        return;
    }
    // When messages are unread, the target is the inbox message number, capped at the last loaded
    // one. For example, inbox 50 with the last loaded message at 40 gives 40; with no inbox
    // number, the last loaded message is used.
    if (conversation_->unreadCount().value_or(0) != 0) {
        const std::int64_t lastNr = list->messages().back()->messageNr();
        const std::int64_t nr = std::min(conversation_->inboxMessageNr().value_or(lastNr), lastNr);
        cells_->scrollToMessage(nr, animated, kUnreadDistance);
        updateBottomView();
        return;
    }
    // Animated only while the view is in a view hierarchy.
    setScrollPos(table()->bottomScrollPos(), animated && view()->superview() != nullptr);
}

// --- read tracking ---

void ZVConversationViewController::resetConsumeMessagesTimer() {
    // Only the top screen of its navigation stack reads messages; a covered screen starts no
    // timer.
    const auto* navigation = navigationController();
    if (!navigation || navigation->topViewController() != this) {
        return;
    }
    const auto weak = weakPage();
    // Default mode: a finger holding the table holds the timer too.
    consumeMessagesTimer_ = platform::Scheduler::main().after(
        kConsumeDelay,
        [weak] {
            if (const auto screen = weak.lock()) {
                screen->consumeMessages();
            }
        },
        platform::RunLoopMode::Default);
}

void ZVConversationViewController::consumeMessages() {
    // Nothing is marked in background mode. Pending messages are left out, and the read horizon
    // only moves forward. The timer is cancelled either way, so a direct call also ends a pending
    // one.
    if (!ZVApi::api().backgroundMode() && conversation_) {
        if (const auto cell = lastVisibleMessageCellIncludePending(false)) {
            const auto message = cell->message();
            if (message && message->messageNr() > conversation_->readMessageNumber()) {
                conversation_->markReadUntil(message->messageNr());
            }
        }
    }
    consumeMessagesTimer_.cancel();
}

std::shared_ptr<ZVMessageCell> ZVConversationViewController::lastVisibleMessageCellIncludePending(
    bool includePending) {
    const auto& table = this->table();
    if (!table) {
        return nullptr;
    }
    // Each frame read once: a sort's comparisons would work each out again many times.
    const auto shown = table->visibleCells();
    std::vector<std::pair<QRectF, std::shared_ptr<ZVMessageCell>>> visible;
    visible.reserve(shown.size());
    for (const auto& each : shown) {
        if (auto cell = std::dynamic_pointer_cast<ZVMessageCell>(each)) {
            visible.emplace_back(cell->frame(), std::move(cell));
        }
    }
    std::sort(visible.begin(), visible.end(),
              [](const auto& a, const auto& b) { return a.first.top() < b.first.top(); });
    // The table runs on under the composer and the keyboard, which its bottom inset makes room
    // for: a row behind them is not seen.
    const qreal visibleBottom =
        table->contentOffset().y() + table->bounds().height() - table->contentInset().bottom;
    // Walks the cells from the bottom one up and returns the first that is enough in sight. An
    // email only needs kEmailNeededHeight showing; any other message needs its whole height, less
    // kVisibilitySlack. For example, top 700, height 200, slack 10 and visible bottom 850 give
    // 890, which is past 850, so the cell above is tried next.
    for (auto it = visible.rbegin(); it != visible.rend(); ++it) {
        const auto& [frame, cell] = *it;
        const auto message = cell->message();
        if (!message || (!includePending && message->isPending())) {
            continue;
        }
        const bool email =
            message->isOfType(kEmailMessageType) || message->isOfType(kEmailReplyMessageType);
        const qreal needed = email ? kEmailNeededHeight : frame.height();
        if (frame.top() + needed - kVisibilitySlack <= visibleBottom) {
            return cell;
        }
    }
    return nullptr;
}

double ZVConversationViewController::timeSinceHorizonUpdate() const {
    if (!horizonUpdateTime_) {
        // Never updated counts as infinitely long ago, so the first update always passes the
        // kHorizonHold check.
        return std::numeric_limits<double>::infinity();
    }
    return platform::Scheduler::main().now() - *horizonUpdateTime_;
}

void ZVConversationViewController::updateOwnHorizon() {
    // Within kHorizonHold of the last update, the horizon stays where it was, so the new-messages
    // row does not jump while it is being read. It becomes 0 when nothing is unread.
    if (!conversation_ || !cells_ || timeSinceHorizonUpdate() < kHorizonHold) {
        return;
    }
    cells_->setReadMessageNr(conversation_->isUnread() ? conversation_->readMessageNumber() : 0);
    horizonUpdateTime_ = platform::Scheduler::main().now();
}

void ZVConversationViewController::notifyAppActivation() {
    // An activation soon after a horizon update changes nothing. Otherwise the horizon, the rows
    // and the read timer are all renewed.
    if (timeSinceHorizonUpdate() < kHorizonHold) {
        return;
    }
    updateOwnHorizon();
    reloadTableData();
    resetConsumeMessagesTimer();
}
