/*
 * Runs a board page over one conversation. The hooks built in make decide which messages it lists,
 * how more are loaded and which texts it shows; the cells object holds the rows and takes most
 * table callbacks. updateSource picks either the hooks' message array or a fresh array of search
 * matches, then reloads the rows and the right-hand buttons. A flat editor opened by createNew or
 * editMessage sits as a subview over the table: setEditing, commitEdit and closeEditor move it in
 * and out, and the keyboard callbacks size it. Reorder mode is the same editing state with no
 * editor, ended by its Done button.
 */
#include "MessageFlow/pages/side/ZVMessageBoardViewController.h"

#include "MessageEditor/ZVFlatMessageEditor.h"
#include "MessageFlow/rows/ZVConversationCells.h"
#include "MessageFlow/rows/cells/ZVMessageCell.h"
#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/model/ZVMessageArray.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "app/shell/ZVGlobals.h"
#include "platform/foundation/Application.h"
#include "platform/ui/animation/ViewAnimation.h"
#include "platform/ui/controllers/navigation/BarButtonItem.h"
#include "platform/ui/resources/Images.h"
#include "platform/ui/text/AttributedText.h"
#include "toolkit/richtext/message/ZVRichMessageRepresentation.h"
#include "toolkit/screens/ZVStatusView.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/tables/ZVTableView.h"
#include "toolkit/tables/ZVTextView.h"
#include "toolkit/widgets/ZVSearchBar.h"

using platform::BarButtonItem;

std::shared_ptr<ZVMessageBoardViewController> ZVMessageBoardViewController::make(
    const std::shared_ptr<Conversation>& conversation, int page, const HooksFactory& hooks) {
    auto board = std::make_shared<ZVMessageBoardViewController>(conversation, page);
    if (hooks) {
        // The aliasing constructor gives a pointer to the ZVMessageBoard base that shares the
        // board's ownership. Handing the hooks only a weak pointer keeps them from holding the
        // board alive.
        board->hooks_ = hooks(std::weak_ptr<ZVMessageBoard>(
            std::shared_ptr<ZVMessageBoard>(board, static_cast<ZVMessageBoard*>(board.get()))));
    }
    // The hooks exist before start runs, because start's updateSource and loadMoreIfNeeded ask
    // them for the message source.
    board->start();
    return board;
}

ZVMessageBoardViewController::ZVMessageBoardViewController(
    const std::shared_ptr<Conversation>& conversation, int page)
    : ZVConversationTableViewController(conversation, page), page_(page) {
    // The cells object is built here, not in start, so that start and every later call can use
    // cells_ without a null check.
    cells_ = ZVConversationCells::make(table(), nullptr, page_);
}

ZVMessageBoardViewController::~ZVMessageBoardViewController() = default;

void ZVMessageBoardViewController::start() {
    // The base start runs first; the table and weakSelf used below are assumed ready after it.
    ZVConversationTableViewController::start();
    const std::weak_ptr<ZVMessageBoardViewController> weak =
        std::static_pointer_cast<ZVMessageBoardViewController>(weakSelf().lock());
    // Both buttons capture only a weak pointer. A button kept by the navigation bar therefore
    // never keeps the board alive, and a tap after the board is gone does nothing.
    reorderButton_ = BarButtonItem::withTitle(kReorderTitle, BarButtonItem::Style::Plain,
                                              [weak](BarButtonItem&) {
                                                  if (const auto board = weak.lock()) {
                                                      board->startReorder();
                                                  }
                                              });
    newButton_ = BarButtonItem::withImage(platform::Images::named(kNewImage),
                                          BarButtonItem::Style::Plain, [weak](BarButtonItem&) {
                                              if (const auto board = weak.lock()) {
                                                  board->createNew();
                                              }
                                          });
    const auto self = weak.lock();
    // This is the controller itself, seen as its rich-text delegate, sharing the controller's
    // ownership.
    cells_->setBackgroundTextDelegate(std::shared_ptr<ZVRichTextDelegate>(self, self.get()));
    // The data source is set before updateSource, so the reload there already reads from cells_.
    table()->setDataSource(cells_);
    cells_->addMessageMenuHandler(table());
    updateFilePreviews();
    updateSource();
    loadMoreIfNeeded();
}

std::shared_ptr<ZVMessageArray> ZVMessageBoardViewController::messageSource() const {
    return hooks_ ? hooks_->messageSource() : nullptr;
}

bool ZVMessageBoardViewController::tablet() const {
    return platform::Application::shared().userInterfaceIdiom() ==
           platform::UserInterfaceIdiom::Pad;
}

void ZVMessageBoardViewController::updateFilePreviews() {
    const auto shown = conversation();
    const auto session = shown ? shown->repositorySession() : nullptr;
    const auto& profile = session ? session->profile() : nullptr;
    // Previews stay on when no profile can be reached (no conversation, session or profile);
    // otherwise the profile's setting decides.
    cells_->setShowFilePreviews(!profile || profile->filePreviewsEnabled());
}

// --- source and buttons ---

void ZVMessageBoardViewController::updateSource() {
    const QString text = searchText();
    if (text.isEmpty()) {
        // Only a search that was running has matches to restore. Each one rebuilds its
        // representation, so the match highlights drop away before the full source is shown again.
        if (searchMessages_) {
            // The matches lose their highlights.
            for (const auto& message : *searchMessages_) {
                message->updateRepresentation();
            }
            searchMessages_.reset();
        }
        cells_->setMessages(messageSource());
    } else {
        const auto source = messageSource();
        // Each call with text builds a new array of matches from the current source. With no
        // source the array is empty, and the board shows no rows rather than the full list.
        searchMessages_ = std::make_shared<ZVMessageArray>(
            source ? source->messagesMatchingText(text) : ZVMessageArray());
        cells_->setMessages(searchMessages_);
    }
    // While editing, the right-hand side holds the Done button from setEditing, and it must not be
    // replaced here.
    if (!isEditing()) {
        updateButtonsAnimated(false);
    }
    cells_->reloadData();
    updateSearchBar();
    updateLoadingStatus();
}

void ZVMessageBoardViewController::updateButtonsAnimated(bool animated) {
    // The count is taken from the rows on show, so during a search it is the number of matches,
    // not the whole board.
    const auto listed = cells_->messages();
    const qsizetype count = listed ? listed->count() : 0;
    const auto shown = conversation();
    platform::NavigationItem::Items items;
    // An empty board offers its empty-state link instead.
    if (count >= 1 && shown && shown->canPost()) {
        items.push_back(newButton_);
    }
    // The reorder button needs at least 3 rows: with kReorderRowCount at 2, a board of 2 rows
    // shows no "Edit", while 3 rows show it.
    if (count > kReorderRowCount) {
        items.push_back(reorderButton_);
    }
    navigationItem().setRightBarButtonItems(items, animated);
}

void ZVMessageBoardViewController::setListStyle(bool listStyle) {
    cells_->setListStyle(listStyle);
}

void ZVMessageBoardViewController::setEmptyText(const QString& text) {
    cells_->setEmptyText(text);
}

void ZVMessageBoardViewController::setCreateNewText(const QString& text) {
    cells_->setCreateNewText(text);
}

void ZVMessageBoardViewController::notifyCellHeightChange(bool animated) {
    table()->notifyCellHeightChange(animated);
}

// --- the page's hooks ---

QStringList ZVMessageBoardViewController::observeProps() const {
    return hooks_ ? hooks_->observeProps() : QStringList();
}

bool ZVMessageBoardViewController::canLoadMore() const {
    return hooks_ && hooks_->canLoadMore();
}

void ZVMessageBoardViewController::loadMore() {
    if (hooks_) {
        hooks_->loadMore();
    }
}

QString ZVMessageBoardViewController::moreAvailableText() const {
    return hooks_ ? hooks_->moreAvailableText() : QString();
}

QString ZVMessageBoardViewController::emptyText() const {
    return hooks_ ? hooks_->emptyText() : QString();
}

QString ZVMessageBoardViewController::createNewText() const {
    return hooks_ ? hooks_->createNewText() : QString();
}

void ZVMessageBoardViewController::observedChange(const QString& key) {
    // A change to the client flags only switches file previews. It returns before the base class
    // and the hooks see the key.
    if (key == ZVUserProfile::ClientFlagsKey) {
        updateFilePreviews();
        cells_->reloadData();
        return;
    }
    ZVConversationTableViewController::observedChange(key);
    // The base handles the key first. After that, a change to posting rights refreshes the
    // create-new text and the "new" button, which depends on canPost.
    if (key == QLatin1StringView("can_post")) {
        cells_->setCreateNewText(createNewText());
        updateButtonsAnimated(false);
    }
    if (hooks_) {
        hooks_->didObserveChange(key);
    }
}

// --- the editor ---

qreal ZVMessageBoardViewController::statusInset() const {
    const ZVGlobals* globals = ZVGlobals::globals();
    // Gives 0 when there is no globals object or no status view.
    return globals && globals->statusView() ? globals->statusView()->contentInset() : 0;
}

void ZVMessageBoardViewController::openEditor(const std::shared_ptr<ZVFlatMessageEditor>& editor,
                                              const QRectF& frame) {
    editor_ = editor;
    editor_->setFrame(frame);
    // The editor starts invisible; keyboardWillShow fades it in to alpha 1 along with the
    // keyboard.
    editor_->setAlpha(0);
    view()->addSubview(editor_);
    // setTopInset only acts while editor_ is set, so the inset must be applied after the
    // assignment above.
    setTopInset(statusInset());
    // With editor_ set, setEditing only focuses the editor and returns early. The table does not
    // enter reorder mode, and the nav buttons stay as they are.
    setEditing(true, true);
}

void ZVMessageBoardViewController::createNew() {
    auto editor = ZVFlatMessageEditor::makeForNewMessage(conversation());
    if (newMessageModifier_ == kPinModifier) {
        editor->setBackgroundColor(platform::resolveColor(ZVColors::pin()));
    }
    // 0 marks the editor as holding a new message; commitEdit and closeEditor branch on it.
    editedMessageNr_ = 0;
    openEditor(editor, QRectF(0, 0, view()->bounds().width(), kNewEditorHeight));
}

void ZVMessageBoardViewController::editMessage(const std::shared_ptr<Message>& message) {
    if (!message || !message->canEdit()) {
        return;
    }
    // The editor opens over the message's row. If the row is off-screen, the cells give a strip
    // just above the table instead. The height is raised to at least kMinimumEditorHeight, so a
    // 50-point row opens an 80-point editor.
    QRectF frame = cells_->visibleRectForMessageNr(message->messageNr());
    frame.setHeight(std::max(frame.height(), kMinimumEditorHeight));
    editedMessageNr_ = message->messageNr();
    if (const auto shown = conversation()) {
        // The conversation is told this message is being written, and closeEditor clears that mark
        // again.
        shown->setWritingStatus(true, editedMessageNr_);
    }
    openEditor(ZVFlatMessageEditor::make(message), frame);
}

void ZVMessageBoardViewController::setTopInset(qreal inset) {
    if (editor_) {
        editor_->textView()->setTextContainerInset(platform::EdgeInsets{inset, 0, 0, 0});
    }
}

void ZVMessageBoardViewController::closeEditor() {
    // editor_ is emptied before anything else, so callbacks reached from here (keyboard,
    // setEditing) see no open editor.
    const auto closing = std::move(editor_);
    editor_.reset();
    closing->textView()->resignFirstResponder();
    closing->forgetUntakenFiles();
    // The number is read and reset together. For an existing message the editor shrinks back onto
    // that row; a new message has number 0.
    const std::int64_t edited = std::exchange(editedMessageNr_, 0);
    const QRectF target = cells_->visibleRectForMessageNr(edited);
    // The page's view holds the editor until the animation ends; one that goes first takes it.
    const std::weak_ptr<ZVFlatMessageEditor> weak = closing;
    platform::ViewAnimation::animate(
        kEditorCloseDuration,
        [&closing, target] {
            closing->setFrame(target);
            closing->setAlpha(0);
        },
        [weak](bool) {
            if (const auto editor = weak.lock()) {
                editor->removeFromSuperview();
            }
        });
    // Only an existing message had its writing status set in editMessage, so only that one has it
    // cleared.
    if (edited != 0) {
        if (const auto shown = conversation()) {
            shown->setWritingStatus(false, edited);
        }
    }
}

void ZVMessageBoardViewController::setEditing(bool editing, bool animated) {
    // The base state changes first. With an editor open, entering editing only focuses it, while
    // leaving editing closes it and then goes on through the normal path below.
    ZVConversationTableViewController::setEditing(editing, animated);
    if (editor_) {
        if (editing) {
            editor_->becomeFirstResponder();
            return;
        }
        closeEditor();
    }
    // Any running search is cleared on both entering and leaving. Reorder therefore works on the
    // full source, and the board returns to it afterwards.
    if (!searchText().isEmpty()) {
        searchBar()->setText(QString());
        updateSource();
    }
    navigationItem().setLeftBarButtonItem(nullptr, animated);
    // In editing the right-hand side holds only the Done button, which ends reorder; leaving
    // editing rebuilds the usual buttons from the row count.
    if (editing) {
        const std::weak_ptr<ZVMessageBoardViewController> weak =
            std::static_pointer_cast<ZVMessageBoardViewController>(weakSelf().lock());
        navigationItem().setRightBarButtonItems(
            {BarButtonItem::withTitle(kDoneTitle, BarButtonItem::Style::Done,
                                      [weak](BarButtonItem&) {
                                          if (const auto board = weak.lock()) {
                                              board->endReorder();
                                          }
                                      })},
            animated);
    } else {
        updateButtonsAnimated(animated);
    }
    table()->setEditing(editing, animated);
    cells_->reloadData();
}

void ZVMessageBoardViewController::commitEdit() {
    // A file that can no longer go keeps the editor open, with everything in it, and its card
    // says why.
    if (editor_ && editor_->showLostFile()) {
        return;
    }
    // A nonzero number means an existing message, which the editor saves itself; otherwise the
    // text and files are posted as a new message with the page's modifier.
    if (editor_ && editedMessageNr_ != 0) {
        editor_->commitEdit();
    } else if (editor_) {
        const QString text = editor_->text();
        const auto files = editor_->files();
        const auto shown = conversation();
        // A blank new message is dropped, not posted.
        if (shown && (!text.trimmed().isEmpty() || !files.empty())) {
            shown->postMessage(text, QString(), files, newMessageModifier_);
        }
    }
    ZVConversationTableViewController::commitEdit();
}

void ZVMessageBoardViewController::startReorder() {
    searchBar()->resignFirstResponder();
    if (const auto listed = cells_->messages()) {
        // Every listed row is collapsed before reordering, so expanded messages drag as short
        // rows.
        for (const auto& message : *listed) {
            message->representation()->setExpanded(false);
        }
    }
    setEditing(true, true);
}

void ZVMessageBoardViewController::endReorder() {
    setEditing(false, true);
}

// --- keyboard ---

void ZVMessageBoardViewController::keyboardWillShow(const platform::Notification& notification) {
    ZVConversationTableViewController::keyboardWillShow(notification);
    if (!editor_) {
        return;
    }
    // On a tablet the keyboard is taken as 0 tall and the editor fills the view. Otherwise it ends
    // above the keyboard: bounds 800 tall with a 300-point keyboard gives an editor frame 500
    // tall.
    const qreal keyboard =
        tablet() ? 0 : extractKeyboardSizeFromNotification(notification).height();
    const QRectF bounds = view()->bounds();
    // The block captures this editor rather than reading editor_, so it still sizes the same
    // editor if editor_ changes before the animation runs.
    const auto editor = editor_;
    startKeyboardAnimation(notification, [editor, bounds, keyboard] {
        editor->setFrame(QRectF(0, 0, bounds.width(), bounds.height() - keyboard));
        editor->setAlpha(1);
    });
}

void ZVMessageBoardViewController::keyboardWillChangeFrame(
    const platform::Notification& notification) {
    ZVConversationTableViewController::keyboardWillChangeFrame(notification);
    // On a tablet the editor already fills the view, so changes to the keyboard frame do not
    // resize it.
    if (!editor_ || tablet()) {
        return;
    }
    const qreal keyboard = extractKeyboardSizeFromNotification(notification).height();
    const QRectF bounds = view()->bounds();
    const auto editor = editor_;
    startKeyboardAnimation(notification, [editor, bounds, keyboard] {
        editor->setFrame(QRectF(0, 0, bounds.width(), bounds.height() - keyboard));
    });
}

void ZVMessageBoardViewController::keyboardWillHide(const platform::Notification& notification) {
    ZVConversationTableViewController::keyboardWillHide(notification);
    if (editor_) {
        // With the keyboard gone the editor takes the whole view again; this happens at once, not
        // animated.
        editor_->setFrame(view()->bounds());
    }
}

// --- rows ---

// --- size changes ---

// The rows are measured again at the new width, the row being read kept where it stands.
void ZVMessageBoardViewController::tableWidthWillChange() {
    if (!cells_) {
        return;
    }
    // A board at its start, the search bar tucked above it, keeps its first card at the top:
    // held by the second card, it would slip under the edge, or below a gap, as the first one's
    // height changes with the width.
    const auto first = cells_->messageByIndexPath({0, 0});
    // The first row counts as whole when its top lies no more than 0.5 points above the visible
    // top. With the content offset at 0 and the row top at 0 it qualifies, but at offset 40 it
    // does not.
    if (first && table()->numberOfSections() > 0 && table()->numberOfRowsInSection(0) > 0 &&
        table()->rectForRowAtIndexPath({0, 0}).top() >=
            table()->contentOffset().y() - kWholeRowTolerance) {
        cells_->saveAnchorMessageNr(first->messageNr());
    } else {
        // Otherwise the cells pick the anchor from the visible rows themselves.
        cells_->saveAnchorMessage();
    }
}

void ZVMessageBoardViewController::tableWidthDidChange() {
    if (cells_) {
        // The rows are measured again at the new width before the table scrolls back to the anchor
        // saved in tableWidthWillChange.
        cells_->reloadData();
        cells_->scrollToAnchorMessage();
    }
}

std::optional<qreal> ZVMessageBoardViewController::tableViewHeightForRowAtIndexPath(
    platform::TableView& table, platform::IndexPath path) {
    // Row heights, display, highlight and will-select are answered by the cells object, which owns
    // the row data.
    return cells_->tableViewHeightForRowAtIndexPath(table, path);
}

void ZVMessageBoardViewController::tableViewWillDisplayCell(platform::TableView& table,
                                                            platform::TableViewCell& cell,
                                                            platform::IndexPath path) {
    cells_->tableViewWillDisplayCell(table, cell, path);
}

void ZVMessageBoardViewController::tableViewDidHighlightRowAtIndexPath(platform::TableView& table,
                                                                       platform::IndexPath path) {
    cells_->tableViewDidHighlightRowAtIndexPath(table, path);
}

std::optional<platform::IndexPath> ZVMessageBoardViewController::tableViewWillSelectRowAtIndexPath(
    platform::TableView& table, platform::IndexPath path) {
    return cells_->tableViewWillSelectRowAtIndexPath(table, path);
}

void ZVMessageBoardViewController::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                                    platform::IndexPath path) {
    // The message is read before the cells handle the tap. Then the cells' own handling
    // (expansion) runs for every row, including separators.
    searchBar()->resignFirstResponder();
    const auto message = cells_->messageByIndexPath(path);
    cells_->tableViewDidSelectRowAtIndexPath(table, path);
    if (!message) {
        return;
    }
    if (message->isOfType(Message::TypeSeparator)) {
        if (const auto shown = conversation()) {
            const auto tasks = shown->tasks();
            const auto last = tasks ? tasks->lastMessage() : nullptr;
            // The archive header (number 0) opens the archive once.
            if (message->messageNr() == 0 && last && !last->isArchived()) {
                shown->loadTaskArchive();
            }
            shown->resetVisibleTasks();
        }
    }
    // The hooks hear of every selected message, including separators.
    if (hooks_) {
        hooks_->didSelectMessage(message);
    }
}

// --- focus and selection ---

void ZVMessageBoardViewController::focusMessage(std::int64_t messageNr) {
    // The message is looked up in the full source, not in the search matches, so it can be focused
    // even when the search does not list it.
    const auto source = messageSource();
    const auto message = source ? source->messageByNr(messageNr) : nullptr;
    if (!message) {
        return;
    }
    if (const auto model = ZVRichMessageRepresentation::of(message)) {
        model->highlightSearchMatches();
        if (model->expandable()) {
            model->setExpanded(true);
        }
    }
    cells_->reloadData();
    // The row is scrolled without animation to sit kFocusDistance (50 points) below the top,
    // clamped by the cells to the scroll range.
    cells_->scrollToMessage(messageNr, false, kFocusDistance);
}

void ZVMessageBoardViewController::selectMessage(const std::shared_ptr<Message>& message) {
    if (!message) {
        return;
    }
    // Only cells on screen are searched, so a message whose row is scrolled away is not selected.
    // Matching is by message number, not by object.
    for (const auto& visible : table()->visibleCells()) {
        const auto cell = std::dynamic_pointer_cast<ZVMessageCell>(visible);
        const auto shown = cell ? cell->message() : nullptr;
        if (shown && shown->messageNr() == message->messageNr()) {
            cell->beginSelection();
            return;
        }
    }
}
