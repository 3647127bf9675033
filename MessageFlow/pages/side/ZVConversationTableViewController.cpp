/*
 * Base for the side pages that list things in a table: it builds the table, a search bar used as
 * the table header and a status footer, and leaves rows and loading to subclasses through its
 * virtual hooks. create() builds the subclass and calls start(). start() wires the delegates,
 * observes the conversation keys a subclass names plus the profile's client flags, and schedules
 * the first search bar placement. After that, layouts, scroll rests and edits re-decide whether
 * the bar shows and whether loadMore() is called, and isLoading changes and search edits refresh
 * the footer.
 */
#include "MessageFlow/pages/side/ZVConversationTableViewController.h"

#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "toolkit/tables/ZVTableMessage.h"
#include "toolkit/tables/ZVTableView.h"
#include "toolkit/widgets/ZVSearchBar.h"

#include <cmath>

ZVConversationTableViewController::ZVConversationTableViewController(
    const std::shared_ptr<Conversation>& conversation, int /*page*/)
    : conversation_(conversation),
      table_(platform::View::make<ZVTableView>()),
      searchBar_(platform::View::make<ZVSearchBar>()),
      statusText_(platform::View::make<ZVTableMessage>()) {
    // Sized at once, because its frame height sets the content offsets that tuck it away or remove
    // it.
    searchBar_->sizeToFit();
    statusText_->setSeparatorAbove(true);
}

ZVConversationTableViewController::~ZVConversationTableViewController() = default;

void ZVConversationTableViewController::start() {
    const auto self =
        std::static_pointer_cast<ZVConversationTableViewController>(weakSelf().lock());
    table_->setDelegate(std::shared_ptr<platform::TableViewDelegate>(self, self.get()));
    searchBar_->setDelegate(std::shared_ptr<ZVSearchBarDelegate>(self, self.get()));
    if (const auto shown = conversation()) {
        const QStringList keys = observeProps();
        // A subclass that names no keys gets no conversation observation.
        if (!keys.isEmpty()) {
            conversationObservation_ =
                shown->observe(keys, [this](const QString& key) { observedChange(key); });
        }
        const auto session = shown->repositorySession();
        // The client flags are observed only if the session and its profile exist when start()
        // runs.
        if (session && session->profile()) {
            profileObservation_ =
                session->profile()->observe(QString(ZVUserProfile::ClientFlagsKey),
                                            [this](const QString& key) { observedChange(key); });
        }
    }
    // The lambda captures this; releaseObservers cancels the timer.
    searchBarTimer_ =
        platform::Scheduler::main().after(kSearchBarDelay, [this] { updateSearchBar(); });
}

void ZVConversationTableViewController::loadView() {
    ZVViewController::loadView();
    const auto loaded = viewIfLoaded();
    // The page made its rows before it had a view, measured for a table without a width: placed
    // as any later width is, they are measured again for this one.
    placeTable(*table_, loaded->bounds());
    loaded->addSubview(table_);
}

void ZVConversationTableViewController::viewWillLayoutSubviews() {
    ZVViewController::viewWillLayoutSubviews();
    placeTable(*table_, view()->bounds());
    // Made before it had a size, the page could not tell whether its rows fill a screen, and a
    // list too short to scroll never rests after a scroll: it asks once laid out at each new
    // size, so that a short list loads the rest or learns that there is none. Not while a load
    // is out, which would be asked again.
    const QSizeF size = table_->bounds().size();
    const auto shown = conversation();
    // Example: a first layout at 320x480 checks, a second at the same size returns, and a rotation
    // to 480x320 checks again; a layout during a load leaves sizeCheckedForMore_ unchanged, so the
    // next layout checks.
    if (size.isEmpty() || size == sizeCheckedForMore_ || (shown && shown->isLoading())) {
        return;
    }
    sizeCheckedForMore_ = size;
    loadMoreIfNeeded();
}

QString ZVConversationTableViewController::searchText() const {
    return searchBar_->text();
}

bool ZVConversationTableViewController::searchBarShown() const {
    return table_->tableHeaderView() == searchBar_;
}

void ZVConversationTableViewController::observedChange(const QString& key) {
    // The base reacts only to isLoading; other keys, the client flags among them, matter only to
    // subclasses that override this.
    if (key == QLatin1StringView("isLoading")) {
        updateLoadingStatus();
    }
}

// --- search bar ---

void ZVConversationTableViewController::updateSearchBar() {
    const qreal barHeight = searchBar_->frame().height();
    // Rounded up, and zero when the bar is not the header.
    const qreal headerHeight = searchBarShown() ? std::ceil(barHeight) : 0;
    int rows = 0;
    for (int section = 0; section < table_->numberOfSections(); ++section) {
        rows += table_->numberOfRowsInSection(section);
    }
    // Long enough means the offset does not go past the header, the content is taller than the
    // table, and there are more than kSearchableRowCount rows. Example: 3 rows, content 600 high
    // in a 480 table, offset 44 with a 44 header qualify; 2 rows never do.
    const bool longEnough = table_->contentOffset().y() <= headerHeight &&
                            table_->contentSize().height() > table_->bounds().height() &&
                            rows > kSearchableRowCount;
    // Never while editing; text in the field keeps the bar even in a short list.
    const bool show = !isEditing() && (!searchText().isEmpty() || longEnough);
    if (show == searchBarShown()) {
        return;
    }
    if (show) {
        table_->setTableHeaderView(searchBar_);
        // Tucked just above the visible rows until the user pulls it down.
        table_->setContentOffset(QPointF(0, barHeight));
    } else {
        const QPointF offset = table_->contentOffset();
        table_->setTableHeaderView(nullptr);
        // Removing the header moves the rows up by the bar's height, so the offset drops by the
        // same amount and the visible rows stay where they were.
        table_->setContentOffset(QPointF(offset.x(), offset.y() - barHeight));
    }
}

void ZVConversationTableViewController::searchBarTextDidChange(platform::View&, const QString&) {
    updateSource();
}

void ZVConversationTableViewController::searchBarCancelButtonClicked(platform::View&) {
    searchBar_->setText(QString());
    searchBar_->resignFirstResponder();
    // Scrolls, animated, to the bar's height, tucking the emptied bar above the rows.
    table_->setContentOffset(QPointF(0, searchBar_->frame().height()), true);
    updateSource();
}

// --- rows and footer ---

void ZVConversationTableViewController::updateSource() {
    table_->reloadData();
    updateLoadingStatus();
}

void ZVConversationTableViewController::updateLoadingStatus() {
    const auto shown = conversation();
    // Three cases: a running load shows activity and kLoadingText; nothing more to load removes
    // the footer; otherwise the subclass's moreAvailableText shows without activity.
    if (shown && shown->isLoading()) {
        statusText_->setActivity(true);
        statusText_->setText(kLoadingText);
    } else if (!canLoadMore()) {
        table_->setTableFooterView(nullptr);
        return;
    } else {
        statusText_->setActivity(false);
        statusText_->setText(moreAvailableText());
    }
    statusText_->setFrame(QRectF(0, 0, table_->bounds().width(), 0));
    // The footer is reassigned only when another view, or none, is set.
    if (table_->tableFooterView() != statusText_) {
        table_->setTableFooterView(statusText_);
    }
}

void ZVConversationTableViewController::loadMoreIfNeeded() {
    // Less than one more screen of rows below the visible one.
    if (canLoadMore() && table_->contentSize().height() <=
                             2 * table_->frame().height() + table_->contentOffset().y()) {
        loadMore();
    }
}

void ZVConversationTableViewController::restedAfterScroll() {
    updateSearchBar();
    loadMoreIfNeeded();
}

void ZVConversationTableViewController::scrollViewDidEndDragging(platform::ScrollView&,
                                                                 bool willDecelerate) {
    if (!willDecelerate) {
        restedAfterScroll();
    }
}

void ZVConversationTableViewController::scrollViewDidEndDecelerating(platform::ScrollView&) {
    restedAfterScroll();
}

bool ZVConversationTableViewController::shouldOpenURL(const QString&) {
    // Every link calls createNew and returns false.
    createNew();
    return false;
}

// --- modes and life ---

void ZVConversationTableViewController::setEditing(bool editing, bool animated) {
    ZVViewController::setEditing(editing, animated);
    updateSearchBar();
}

void ZVConversationTableViewController::viewWillDisappear(bool animated) {
    ZVViewController::viewWillDisappear(animated);
    // Editing ends without animation as the page leaves; setEditing then re-decides the search
    // bar.
    if (isEditing()) {
        setEditing(false, false);
    }
}

void ZVConversationTableViewController::releaseObservers() {
    ZVViewController::releaseObservers();
    conversationObservation_.reset();
    profileObservation_.reset();
    searchBarTimer_.cancel();
}
