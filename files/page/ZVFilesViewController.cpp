/*
 * Shows a conversation's files as a table whose rows come from the conversation's file list, or
 * from a search-filtered subset while search text is present. start must run before rows are asked
 * for, because it installs the data source and builds the new-file button. After that, observed
 * changes to files, can_post, isLoading and allFilesLoaded drive updateSource, updateNewButton and
 * updateEmptyText. shownState_ records the state the background view was last built for, and
 * shouldOpenURL reads it to turn the background's link into a retry.
 */
#include "files/page/ZVFilesViewController.h"

#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/ZVFileArray.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "files/downloads/ZVModalFileDownloader.h"
#include "files/page/ZVFileCell.h"
#include "files/pickers/ZVFileNotAttachedAlert.h"
#include "files/views/ZVFileMenuHandler.h"
#include "files/views/ZVFileView.h"
#include "platform/ui/controllers/navigation/BarButtonItem.h"
#include "platform/ui/resources/Images.h"
#include "platform/ui/text/AttributedText.h"
#include "toolkit/alerts/ZVActionMenu.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/tables/ZVTableView.h"
#include "toolkit/widgets/ZVBackgroundView.h"

using namespace Qt::Literals::StringLiterals;
using platform::BarButtonItem;

ZVFilesViewController::ZVFilesViewController(const std::shared_ptr<Conversation>& conversation,
                                             int page)
    : ZVConversationTableViewController(conversation, page) {
    setTrackingCategory(kTrackingCategory);
    // Every row has this one height, which tableViewHeightForRowAtIndexPath returns: the height of
    // a file view given no file, plus kRowPadding.
    table()->setRowHeight(ZVFileView::heightForFile(nullptr, ZVFileCell::kFileViewKind) +
                          kRowPadding);
    fileMenu_ = ZVFileMenuFactory::make(table());
}

ZVFilesViewController::~ZVFilesViewController() = default;

void ZVFilesViewController::start() {
    ZVConversationTableViewController::start();
    const auto self = std::static_pointer_cast<ZVFilesViewController>(weakSelf().lock());
    // The aliasing constructor shares ownership with self while pointing at the same object, so
    // the table's data source keeps the page alive.
    table()->setDataSource(std::shared_ptr<platform::TableViewDataSource>(self, self.get()));
    // The button closure holds only a weak reference, so the button kept in newButton_ does not
    // also keep its page alive.
    const std::weak_ptr<ZVFilesViewController> weak = self;
    newButton_ = BarButtonItem::withImage(platform::Images::named(kNewImage),
                                          BarButtonItem::Style::Plain, [weak](BarButtonItem&) {
                                              if (const auto page = weak.lock()) {
                                                  page->createNew();
                                              }
                                          });
    // These steps need newButton_ to exist first, and updateSource reloads the table through the
    // data source set above.
    updateNewButton();
    updateSource();
    loadMoreIfNeeded();
    // A first load just begun shows as loading, not as no files.
    updateEmptyText();
}

// --- hooks ---

QStringList ZVFilesViewController::observeProps() const {
    return {u"files"_s, u"isLoading"_s, u"allFilesLoaded"_s, u"can_post"_s};
}

bool ZVFilesViewController::canLoadMore() const {
    const auto shown = conversation();
    // With no conversation there is nothing to load, so the answer is false.
    return shown && !shown->allFilesLoaded();
}

void ZVFilesViewController::loadMore() {
    if (const auto shown = conversation()) {
        shown->loadMoreFiles();
    }
}

QString ZVFilesViewController::createNewText() const {
    const auto shown = conversation();
    return shown && shown->canPost() ? kCreateNewText : QString();
}

std::shared_ptr<ZVFileArray> ZVFilesViewController::source() const {
    // While a search filter is set it replaces the conversation's full list for every row lookup.
    if (filteredFiles_) {
        return filteredFiles_;
    }
    const auto shown = conversation();
    return shown ? shown->files() : nullptr;
}

std::shared_ptr<File> ZVFilesViewController::fileAt(int row) const {
    const auto listed = source();
    // A missing list or an out-of-range row gives nullptr. For example, row 5 of a list of 5 files
    // yields nullptr.
    return listed && row >= 0 && row < listed->count() ? (*listed)[row] : nullptr;
}

// --- search and empty state ---

void ZVFilesViewController::dropHighlights() {
    const auto shown = conversation();
    if (!shown) {
        return;
    }
    // Clears highlights on every file of the conversation, not only on the filtered ones.
    for (const auto& file : *shown->files()) {
        file->setHighlightedName({});
    }
}

void ZVFilesViewController::updateSource() {
    const auto shown = conversation();
    const QString text = searchText();
    if (!text.isEmpty() && shown) {
        // No match keeps the whole list on show.
        filteredFiles_ = shown->files()->filesMatchingText(text);
    } else if (filteredFiles_) {
        // The highlights are cleared only when leaving a search, before the filter is dropped, so
        // names no longer show search marks.
        dropHighlights();
        filteredFiles_.reset();
    }
    // The table is reloaded with the new source before the base class and the empty text react to
    // it.
    table()->reloadData();
    ZVConversationTableViewController::updateSource();
    updateEmptyText();
}

ZVFilesViewController::State ZVFilesViewController::state() const {
    const auto shown = conversation();
    // Any file at all means Listed, even during a load. Loading is checked before Failed: with no
    // files, a load running and the last load failed, the result is Loading.
    if (shown && shown->files()->count() > 0) {
        return State::Listed;
    }
    if (shown && shown->isLoading()) {
        return State::Loading;
    }
    return shown && shown->lastLoadFailed() ? State::Failed : State::Empty;
}

void ZVFilesViewController::updateEmptyText() {
    const State now = state();
    const bool wanted = now == State::Empty || now == State::Failed;
    const bool showing = table()->backgroundView() != nullptr;
    // When neither visibility nor state changed, the background is not rebuilt, but the footer is
    // still dropped.
    if (wanted == showing && now == shownState_) {
        dropFooterUnderBackground();
        return;
    }
    shownState_ = now;
    if (wanted) {
        auto background = platform::View::make<ZVBackgroundView>();
        // Failed uses fixed texts. Empty uses emptyText and createNewText, whose link is empty
        // without the right to post.
        background->setText(now == State::Failed ? kFailedText : emptyText());
        background->setLinkText(now == State::Failed ? kRetryText : createNewText());
        const auto self = std::static_pointer_cast<ZVFilesViewController>(weakSelf().lock());
        // The background's delegate shares ownership of the page through the same aliasing as the
        // data source.
        background->setDelegate(std::shared_ptr<ZVRichTextDelegate>(self, self.get()));
        table()->setBackgroundView(background);
    } else {
        table()->setBackgroundView(nullptr);
    }
    dropFooterUnderBackground();
}

void ZVFilesViewController::dropFooterUnderBackground() {
    // A footer is removed whenever a background view is showing.
    if (table()->backgroundView()) {
        table()->setTableFooterView(nullptr);
    }
}

bool ZVFilesViewController::shouldOpenURL(const QString& url) {
    // In the failed state the background's link means retry: loading starts again and false keeps
    // the URL from being opened.
    if (shownState_ == State::Failed) {
        loadMore();
        return false;
    }
    return ZVConversationTableViewController::shouldOpenURL(url);
}

void ZVFilesViewController::updateNewButton() {
    const auto shown = conversation();
    navigationItem().setRightBarButtonItems(shown && shown->canPost()
                                                ? platform::NavigationItem::Items{newButton_}
                                                : platform::NavigationItem::Items{});
}

void ZVFilesViewController::observedChange(const QString& key) {
    if (key == u"files"_s) {
        updateSource();
    } else if (key == u"can_post"_s) {
        updateNewButton();
        // The link follows the right to post: made again with the current texts.
        table()->setBackgroundView(nullptr);
        updateEmptyText();
    }
    ZVConversationTableViewController::observedChange(key);
    // This runs after the base class has handled the key. A change in loading moves the page
    // between Loading, Empty and Failed.
    if (key == u"isLoading"_s || key == u"allFilesLoaded"_s) {
        updateEmptyText();
    }
}

void ZVFilesViewController::viewWillDisappear(bool animated) {
    ZVConversationTableViewController::viewWillDisappear(animated);
    // Search marks are not left on file names once the page goes away.
    dropHighlights();
}

// --- new file ---

void ZVFilesViewController::createNew() {
    const auto shown = conversation();
    const auto session = shown ? shown->repositorySession() : nullptr;
    if (!session) {
        return;
    }
    const std::weak_ptr<ZVFilesViewController> weak =
        std::static_pointer_cast<ZVFilesViewController>(weakSelf().lock());
    // The picker's result is kept in attachmentMenu_. If it is an action menu, it is shown and set
    // to dismiss the keyboard.
    attachmentMenu_ = session->pickFileWithCompletion(
        [weak](std::shared_ptr<File> file) {
            if (const auto page = weak.lock()) {
                page->postPickedFile(file);
            }
        },
        false, &ZVFileNotAttachedAlert::show);
    if (const auto menu = std::static_pointer_cast<ZVActionMenu>(attachmentMenu_)) {
        menu->setKeyboardSetting(ZVAlertView::kDismissKeyboard);
        menu->show();
    }
}

void ZVFilesViewController::postPickedFile(const std::shared_ptr<File>& file) {
    const auto shown = conversation();
    if (shown && file) {
        // The message has empty texts and carries only the picked file. Nothing is posted without
        // both a conversation and a file.
        shown->postMessage(QString(), QString(), {file});
    }
}

// --- rows ---

int ZVFilesViewController::tableViewNumberOfRowsInSection(platform::TableView&, int) {
    const auto listed = source();
    return listed ? int(listed->count()) : 0;
}

std::shared_ptr<platform::TableViewCell> ZVFilesViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, platform::IndexPath path) {
    // A reused cell is taken when available; otherwise a new one is made with the same reuse
    // identifier.
    auto cell = std::dynamic_pointer_cast<ZVFileCell>(
        table.dequeueReusableCell(ZVFileCell::kReuseIdentifier));
    if (!cell) {
        cell = platform::View::make<ZVFileCell>(ZVFileCell::Style::Default,
                                                ZVFileCell::kReuseIdentifier);
    }
    cell->setFile(fileAt(path.row));
    return cell;
}

std::optional<qreal> ZVFilesViewController::tableViewHeightForRowAtIndexPath(
    platform::TableView& table, platform::IndexPath) {
    return table.rowHeight();
}

void ZVFilesViewController::tableViewWillDisplayCell(platform::TableView&,
                                                     platform::TableViewCell& cell,
                                                     platform::IndexPath) {
    // The background colour is resolved again each time a cell is displayed.
    cell.setBackgroundColor(platform::resolveColor(ZVColors::background()));
}

void ZVFilesViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                             platform::IndexPath path) {
    if (const auto file = fileAt(path.row)) {
        // A row with no file does nothing. Otherwise the download is given the row's current cell.
        ZVModalFileDownloader::downloadFile(file, table.cellForRowAtIndexPath(path));
    }
}
