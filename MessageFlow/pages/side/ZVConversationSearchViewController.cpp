/*
 * Runs the in-conversation search page: a table whose header is the search bar and whose rows are
 * the conversation's search matches, with a hint footer while nothing is listed. Typing stores the
 * text on the conversation, marks a search pending and schedules runSearch after kSearchDelay. The
 * search button searches at once, and cancel clears the text and returns to the messages page. The
 * conversation is observed: a change to its matches reloads the table, and any observed change
 * refreshes the hint. Pages must come from create(), because start() hands a shared pointer to the
 * page to the table and the bar, then begins the first server search.
 */
#include "MessageFlow/pages/side/ZVConversationSearchViewController.h"

#include "MessageFlow/pages/ZVConversationPageSet.h"
#include "MessageFlow/pages/side/ZVMatchingMessageCell.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/model/ZVMessageArray.h"
#include "platform/foundation/Application.h"
#include "toolkit/tables/ZVTableView.h"
#include "toolkit/widgets/ZVBackgroundView.h"
#include "toolkit/widgets/ZVSearchBar.h"
#include "toolkit/widgets/ZVSearchHintView.h"

using namespace Qt::Literals::StringLiterals;

std::shared_ptr<ZVConversationSearchViewController> ZVConversationSearchViewController::create(
    const std::shared_ptr<Conversation>& conversation, int page) {
    // The page must be owned by a shared_ptr before start() runs, because start() locks weakSelf()
    // to hand itself to the table and the search bar.
    auto search = std::make_shared<ZVConversationSearchViewController>(conversation, page);
    search->start();
    return search;
}

ZVConversationSearchViewController::ZVConversationSearchViewController(
    const std::shared_ptr<Conversation>& conversation, int /*page*/)
    : conversation_(conversation),
      table_(platform::View::make<ZVTableView>(QRectF(0, 0, kInitialWidth, kInitialHeight))),
      searchBar_(platform::View::make<ZVSearchBar>()) {
    table_->setBackgroundView(platform::View::make<ZVBackgroundView>());
    table_->setSeparatorColor(Qt::transparent);
    table_->setRowHeight(kRowHeight);
    // Restores the conversation's stored search text, or empty without a conversation;
    // viewDidAppear focuses the bar only when this is empty, and start() searches for it at once.
    searchBar_->setText(conversation ? conversation->searchText() : QString());
    // Sized before it becomes the header so its frame has a height; restedAfterScroll compares the
    // scroll offset against that height.
    searchBar_->sizeToFit();
    table_->setTableHeaderView(searchBar_);
}

ZVConversationSearchViewController::~ZVConversationSearchViewController() = default;

void ZVConversationSearchViewController::start() {
    const auto self =
        std::static_pointer_cast<ZVConversationSearchViewController>(weakSelf().lock());
    // Each aliasing shared_ptr shares ownership with self but points at the base the receiver
    // expects, so the delegate, the data source and the search bar delegate all refer to this one
    // object.
    table_->setDelegate(std::shared_ptr<platform::TableViewDelegate>(self, self.get()));
    table_->setDataSource(std::shared_ptr<platform::TableViewDataSource>(self, self.get()));
    searchBar_->setDelegate(std::shared_ptr<ZVSearchBarDelegate>(self, self.get()));
    if (const auto shown = conversation()) {
        // The callback captures this; releaseObservers resets observation_ to stop it. Only a
        // change of the matches reloads rows, while both keys refresh the hint, so a search that
        // starts or ends switches the hint between Searching and no results.
        observation_ = shown->observe(QStringList{u"searchInProgress"_s, u"searchMatchMessages"_s},
                                      [this](const QString& key) {
                                          if (key == u"searchMatchMessages"_s) {
                                              table_->reloadData();
                                          }
                                          observedChange();
                                      });
        // Searches for the restored text right away, without waiting for typing.
        shown->runServerSearch();
    }
}

void ZVConversationSearchViewController::loadView() {
    setView(table_);
}

void ZVConversationSearchViewController::viewDidAppear(bool animated) {
    ZVViewController::viewDidAppear(animated);
    if (searchBar_->text().isEmpty()) {
        searchBar_->becomeFirstResponder();
    }
}

void ZVConversationSearchViewController::releaseObservers() {
    ZVViewController::releaseObservers();
    observation_.reset();
    // Cancelling stops a delayed search, whose lambda captures this, and a delayed focus from
    // running after the observers are released.
    searchTimer_.cancel();
    focusTimer_.cancel();
}

void ZVConversationSearchViewController::observedChange() {
    updateHintCell();
}

// --- typing ---

void ZVConversationSearchViewController::searchBarTextDidChange(platform::View&,
                                                                const QString& text) {
    // Stays true from the keystroke until runSearch or the search button runs, so the hint shows
    // Searching during the pause even though the conversation is not searching yet.
    searchPending_ = true;
    const auto shown = conversation();
    if (shown) {
        // Stored at once; runSearch later compares its own text against this stored value.
        shown->setSearchText(text);
    }
    updateHintCell();
    // Held by the page: a pause that outlives it searches nothing.
    searchTimer_ =
        platform::Scheduler::main().after(kSearchDelay, [this, text] { runSearch(text); });
}

void ZVConversationSearchViewController::runSearch(const QString& text) {
    const auto shown = conversation();
    // Typing went on: a later call searches the newer text.
    if (!shown || shown->searchText() != text) {
        // Example: typing "ab" then "abc" within the delay: the timer for "ab" finds "abc" stored
        // and returns, and searchPending_ stays true until the "abc" timer runs.
        return;
    }
    searchPending_ = false;
    shown->runServerSearch();
    updateHintCell();
}

void ZVConversationSearchViewController::searchBarSearchButtonClicked(platform::View&) {
    // Searches now; the pending pause is dropped so it cannot search the same text a second time.
    searchTimer_.cancel();
    searchPending_ = false;
    if (const auto shown = conversation()) {
        shown->runServerSearch();
    }
    updateHintCell();
}

void ZVConversationSearchViewController::searchBarCancelButtonClicked(platform::View&) {
    searchTimer_.cancel();
    searchPending_ = false;
    // Clears both the bar and the conversation's text, so shownMatches returns null and the hint
    // goes away.
    searchBar_->setText(QString());
    if (const auto shown = conversation()) {
        shown->setSearchText(QString());
    }
    searchBar_->resignFirstResponder();
    updateHintCell();
    // Goes back to the messages page when a page set exists.
    if (auto* pages = ZVConversationPageSet::conversationPages()) {
        pages->setActivePageIndex(ZVConversationPageSet::MessagesPage);
    }
}

// --- hint ---

void ZVConversationSearchViewController::updateHintCell() {
    const auto shown = conversation();
    const auto matches = shownMatches();
    // The hint shows only while the field holds text and there is no list or an empty one.
    // Example: text "abc" with zero matches shows it; clearing the field hides it even if matches
    // remain.
    const bool show = !searchBar_->text().isEmpty() && (!matches || matches->isEmpty());
    // True only when the hint appears or disappears; a hint already shown is updated in place
    // without reloading the table.
    const bool shownChanges = show != (hintView_ != nullptr);
    if (shownChanges) {
        hintView_ = show ? platform::View::make<ZVSearchHintView>() : nullptr;
    }
    if (hintView_) {
        hintView_->setSearchText(searchBar_->text());
        const bool searching =
            (shown && shown->searchState() == Conversation::SearchRunning) || searchPending_;
        hintView_->setState(searching ? ZVSearchHintView::kSearching
                                      : ZVSearchHintView::kNoResults);
    }
    if (shownChanges) {
        // Sized before the table asks for its footer; the table alone places it, under the
        // search bar.
        if (hintView_) {
            hintView_->setFrame(QRectF(0, 0, table_->bounds().width(), hintView_->height()));
        }
        // Reloads so the table asks again for the footer view and its height.
        table_->reloadData();
    }
}

std::shared_ptr<platform::View> ZVConversationSearchViewController::tableViewViewForFooterInSection(
    platform::TableView&, int) {
    return hintView_;
}

std::optional<qreal> ZVConversationSearchViewController::tableViewHeightForFooterInSection(
    platform::TableView&, int) {
    // Zero height without a hint, so the section keeps no footer space.
    return hintView_ ? hintView_->frame().height() : 0;
}

// --- results ---

std::shared_ptr<ZVMessageArray> ZVConversationSearchViewController::shownMatches() const {
    // An inbox search leaves its hits in the conversation too; an empty field has found nothing.
    const auto shown = conversation();
    return shown && !searchBar_->text().isEmpty() ? shown->searchMatchMessages() : nullptr;
}

int ZVConversationSearchViewController::tableViewNumberOfRowsInSection(platform::TableView&, int) {
    const auto matches = shownMatches();
    return matches ? int(matches->count()) : 0;
}

std::shared_ptr<platform::TableViewCell>
ZVConversationSearchViewController::tableViewCellForRowAtIndexPath(platform::TableView& table,
                                                                   platform::IndexPath path) {
    // Reuses a cell from the table when it is a ZVMatchingMessageCell; anything else, or none,
    // makes a new one.
    auto cell = std::dynamic_pointer_cast<ZVMatchingMessageCell>(
        table.dequeueReusableCell(ZVMatchingMessageCell::kReuseIdentifier));
    if (!cell) {
        cell = platform::View::make<ZVMatchingMessageCell>(ZVMatchingMessageCell::Style::Default,
                                                           ZVMatchingMessageCell::kReuseIdentifier);
    }
    const auto matches = shownMatches();
    // A row past the current matches gets a null message, which setMessage shows as a blank row.
    cell->setMessage(matches && path.row < matches->count() ? (*matches)[path.row] : nullptr);
    return cell;
}

void ZVConversationSearchViewController::tableViewDidHighlightRowAtIndexPath(platform::TableView&,
                                                                             platform::IndexPath) {
    // Touching a row dismisses the keyboard before the selection lands.
    searchBar_->resignFirstResponder();
}

void ZVConversationSearchViewController::tableViewDidSelectRowAtIndexPath(
    platform::TableView& table, platform::IndexPath path) {
    searchBar_->resignFirstResponder();
    // Deselected at once with animation, so the table keeps no selected row.
    table.deselectRowAtIndexPath(path, true);
    const auto matches = shownMatches();
    // The results may have changed under the finger.
    if (!matches || path.row < 0 || path.row >= matches->count()) {
        return;
    }
    // Held weakly and captured without this, so the delayed focus neither keeps the message alive
    // nor depends on the page; a message gone by then is not focused.
    const std::weak_ptr<Message> picked = (*matches)[path.row];
    focusTimer_ = platform::Scheduler::main().after(kFocusDelay, [picked] {
        if (const auto message = picked.lock()) {
            ZVConversationPageSet::focusMessage(message);
        }
    });
}

// --- keyboard and scrolling ---

bool ZVConversationSearchViewController::phone() const {
    // Every idiom other than Pad counts as a phone.
    return platform::Application::shared().userInterfaceIdiom() !=
           platform::UserInterfaceIdiom::Pad;
}

void ZVConversationSearchViewController::keyboardWillShow(
    const platform::Notification& notification) {
    ZVViewController::keyboardWillShow(notification);
    // Only phones move the list for the keyboard.
    if (!phone()) {
        return;
    }
    const qreal height = extractKeyboardSizeFromNotification(notification).height();
    // The animation block captures a copy of the table pointer, not this, and sets the bottom
    // inset to the keyboard height so the last rows can be scrolled above the keyboard.
    const auto table = table_;
    startKeyboardAnimation(notification, [table, height] {
        auto insets = table->contentInset();
        insets.bottom = height;
        table->doSetContentInset(insets);
    });
}

void ZVConversationSearchViewController::keyboardDidHide(
    const platform::Notification& notification) {
    ZVViewController::keyboardDidHide(notification);
    if (phone()) {
        // Clears only the bottom inset and keeps the others.
        auto insets = table_->contentInset();
        insets.bottom = 0;
        table_->doSetContentInset(insets);
    }
}

void ZVConversationSearchViewController::restedAfterScroll() {
    // An offset at or past the bar's height means the bar has scrolled fully out of sight.
    // Example: with a bar 44 high, an offset of 50 drops the keyboard; at 30 it stays.
    if (table_->contentOffset().y() >= searchBar_->frame().height()) {
        searchBar_->resignFirstResponder();
    }
}

void ZVConversationSearchViewController::scrollViewDidEndDragging(platform::ScrollView&,
                                                                  bool willDecelerate) {
    // A drag that keeps gliding is handled when the deceleration ends, so each rest runs
    // restedAfterScroll once.
    if (!willDecelerate) {
        restedAfterScroll();
    }
}

void ZVConversationSearchViewController::scrollViewDidEndDecelerating(platform::ScrollView&) {
    restedAfterScroll();
}
