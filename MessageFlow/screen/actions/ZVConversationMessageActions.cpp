/*
 * Runs the actions a conversation page takes on single messages: editing one in a flat editor laid
 * over the page, quoting it into the composer, starting a selection in its cell, and scrolling to
 * it so a search match shows. install() stores each action in the shared
 * ZVConversationScreenActions table. Open editors live in a file-level list of slots keyed weakly
 * by page: editMessage adds a slot and then calls the page's setEditing, setEditing(false) removes
 * it, and the keyboard handlers reach the editor only through that slot. focusMessage measures how
 * far down its row the highlighted match lies, reloads or builds the rows, scrolls there, then
 * moves up to show the author's name line when the match still fits.
 */
#include "MessageFlow/screen/actions/ZVConversationMessageActions.h"

#include "MessageEditor/ZVFlatMessageEditor.h"
#include "MessageFlow/rows/ZVConversationCells.h"
#include "MessageFlow/rows/cells/ZVMessageCell.h"
#include "MessageFlow/screen/ZVConversationComposer.h"
#include "MessageFlow/screen/ZVConversationScreenActions.h"
#include "MessageFlow/screen/ZVConversationViewController.h"
#include "ZelvoKit/ZelvoApi/account/ZVUserProfile.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/model/ZVMessageArray.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "files/views/ZVFileView.h"
#include "platform/ui/animation/ViewAnimation.h"
#include "platform/ui/view/Window.h"
#include "toolkit/richtext/ZVRichText.h"
#include "toolkit/richtext/ZVRichTextLayout.h"
#include "toolkit/richtext/message/ZVRichMessageRepresentation.h"
#include "toolkit/screens/ZVScreenCoordinator.h"
#include "toolkit/tables/ZVTableView.h"
#include "toolkit/tables/ZVTextView.h"

#include <algorithm>
#include <vector>

namespace {

// The open flat editor of one page. The page's view holds the editor; the page itself is not
// told, so the record ends with it.
struct MessageActionsEditorSlot {
    // Weak, so a slot never keeps a closed page alive; a slot whose page is gone is dropped at the
    // next lookup.
    std::weak_ptr<const platform::ViewController> screen;
    // Weak as well: once the page's view lets the editor go, its slot is pruned.
    std::weak_ptr<ZVFlatMessageEditor> editor;
    // The number the editor was opened for; setEditing(false) clears the writing status with it
    // and places the editor by it when the message is gone.
    std::int64_t messageNr = 0;
};

std::vector<MessageActionsEditorSlot>& messageActionsEditorSlots() {
    // One list for all pages, built on first use.
    static std::vector<MessageActionsEditorSlot> editorSlots;
    return editorSlots;
}

// The page's slot, after dropping those of pages that are gone; null when it has none.
MessageActionsEditorSlot* messageActionsSlotOf(const ZVConversationViewController& screen) {
    auto& editorSlots = messageActionsEditorSlots();
    // Pruning on every lookup keeps closed pages and editors out; a slot pointer returned here
    // stays valid only until the list next changes.
    std::erase_if(editorSlots, [](const MessageActionsEditorSlot& slot) {
        return slot.screen.expired() || slot.editor.expired();
    });
    const std::weak_ptr<const platform::ViewController> key = screen.weak_from_this();
    for (auto& slot : editorSlots) {
        // owner_before in both directions compares owners, not stored pointers, so this matches
        // the slot whose weak pointer shares the page's control block.
        if (!slot.screen.owner_before(key) && !key.owner_before(slot.screen)) {
            return &slot;
        }
    }
    return nullptr;
}

std::shared_ptr<ZVUserProfile> messageActionsProfile(const ZVConversationViewController& screen) {
    const auto conversation = screen.conversation();
    // A missing conversation or session gives a null profile: editLastMessage then does nothing,
    // and focusMessage counts file previews as on.
    const auto session = conversation ? conversation->repositorySession() : nullptr;
    return session ? session->profile() : nullptr;
}

// The page's view less the keyboard's room.
QRectF messageActionsEditorFrame(ZVConversationViewController& screen, qreal keyboard) {
    const QRectF bounds = screen.view()->bounds();
    // Clamped at zero, so a keyboard taller than the view gives an empty frame: a view 600 high
    // and a 700 keyboard yield height 0.
    return {0, 0, bounds.width(), std::max<qreal>(0, bounds.height() - keyboard)};
}

}  // namespace

// Every entry points at a static member of this class; the table holds nothing until this runs.
void ZVConversationMessageActions::install() {
    auto& actions = ZVConversationScreenActions::shared();
    actions.editLastMessage = &editLastMessage;
    actions.editMessage = &editMessage;
    actions.quoteMessage = &quoteMessage;
    actions.quoteMessageText = &quoteMessageText;
    actions.selectMessage = &selectMessage;
    actions.focusMessage = &focusMessage;
    actions.setEditing = &setEditing;
    actions.commitEdit = &commitEdit;
    actions.setTopInset = &setTopInset;
    actions.keyboardWillShow = &keyboardWillShow;
    actions.keyboardWillChangeFrame = &keyboardWillChangeFrame;
    actions.keyboardWillHide = &keyboardWillHide;
}

std::shared_ptr<ZVFlatMessageEditor> ZVConversationMessageActions::editor(
    const ZVConversationViewController& screen) {
    // Each lookup also prunes dead slots as a side effect.
    const auto* slot = messageActionsSlotOf(screen);
    return slot ? slot->editor.lock() : nullptr;
}

// --- editing ---

void ZVConversationMessageActions::editLastMessage(ZVConversationViewController& screen) {
    const auto conversation = screen.conversation();
    const auto profile = messageActionsProfile(screen);
    const auto& list = conversation ? conversation->messages() : nullptr;
    if (!list || !profile) {
        return;
    }
    const auto& messages = list->messages();
    // Walks the list from its end and stops at the first own message found there.
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (profile->isSelf((*it)->accountId())) {
            // Only the newest own message: the arrow never reaches further back.
            if ((*it)->canEdit()) {
                editMessage(screen, *it);
            }
            return;
        }
    }
}

void ZVConversationMessageActions::editMessage(ZVConversationViewController& screen,
                                               const std::shared_ptr<Message>& message) {
    const auto conversation = screen.conversation();
    const auto& cells = screen.cells();
    if (!message || !message->canEdit() || !conversation || !cells) {
        return;
    }
    // A second editor would cover the first, which then could neither be closed nor committed.
    if (editor(screen)) {
        return;
    }
    const std::int64_t messageNr = message->messageNr();
    // The editor starts over the row's visible rect, fully transparent; the later setEditing(true)
    // grows it to the view and fades it in.
    const auto opened = ZVFlatMessageEditor::make(message);
    opened->setFrame(cells->visibleRectForMessageNr(messageNr));
    opened->setAlpha(0);
    // Pushed before setTopInset and setEditing, which find the editor only through this slot.
    messageActionsEditorSlots().push_back({screen.weak_from_this(), opened, messageNr});
    // Set with the same number that setEditing(false) later clears.
    conversation->setWritingStatus(true, messageNr);
    screen.view()->addSubview(opened);
    screen.setTopInset(ZVScreenCoordinator::shared().statusViewContentInset());
    screen.setEditing(true, true);
}

void ZVConversationMessageActions::setTopInset(ZVConversationViewController& screen, qreal inset) {
    if (const auto open = editor(screen)) {
        // Only the top is inset, so the text begins below the status area.
        open->textView()->setTextContainerInset(platform::EdgeInsets{inset, 0, 0, 0});
    }
}

void ZVConversationMessageActions::setEditing(ZVConversationViewController& screen, bool editing,
                                              bool /*animated*/) {
    auto* slot = messageActionsSlotOf(screen);
    const auto open = slot ? slot->editor.lock() : nullptr;
    if (!open) {
        return;
    }
    if (editing) {
        open->becomeFirstResponder();
        // Grown even when the keyboard takes no room: a keyboard already up for the composer
        // (a hardware one, 0 pt high) sends no notice that would grow it later.
        const QRectF target = messageActionsEditorFrame(
            screen, screen.keyboardHeight() > kKeyboardUpHeight ? screen.keyboardHeight() : 0);
        platform::ViewAnimation::animate(kEditorDuration, [&open, target] {
            open->setFrame(target);
            open->setAlpha(1);
        });
        return;
    }
    // Read before the erase below, which invalidates the slot pointer.
    const std::int64_t editedNr = slot->messageNr;
    auto& editorSlots = messageActionsEditorSlots();
    // The slot points into this vector and nothing changed it since the lookup, so its offset from
    // data() is its index.
    editorSlots.erase(editorSlots.begin() + (slot - editorSlots.data()));
    open->endEditing(true);
    // Done ran before: a file it did not take was picked for an edit given up.
    open->forgetUntakenFiles();
    // A message stored since it was sent shows under its new number.
    const auto message = open->message();
    const std::int64_t shownNr = message ? message->messageNr() : editedNr;
    // Without rows the editor shrinks nowhere: it fades out in its current frame.
    const QRectF target =
        screen.cells() ? screen.cells()->visibleRectForMessageNr(shownNr) : open->frame();
    // The page's view holds the editor until the animation ends.
    const std::weak_ptr<ZVFlatMessageEditor> weak = open;
    platform::ViewAnimation::animate(
        kEditorDuration,
        [&open, target] {
            open->setFrame(target);
            open->setAlpha(0);
        },
        [weak](bool) {
            if (const auto closed = weak.lock()) {
                closed->removeFromSuperview();
            }
        });
    // Cleared with editedNr, the number it was set with, not the number the message now shows
    // under.
    if (const auto conversation = screen.conversation()) {
        conversation->setWritingStatus(false, editedNr);
    }
}

bool ZVConversationMessageActions::commitEdit(ZVConversationViewController& screen) {
    const auto open = editor(screen);
    // With no editor open there is nothing to commit, which counts as success; otherwise the
    // editor's own result decides.
    return !open || open->commitEdit();
}

void ZVConversationMessageActions::keyboardWillShow(ZVConversationViewController& screen,
                                                    const platform::Notification& notification) {
    const auto open = editor(screen);
    if (!open) {
        return;
    }
    const QRectF target = messageActionsEditorFrame(
        screen, screen.extractKeyboardSizeFromNotification(notification).height());
    // Runs inside the keyboard's animation, so the editor moves with it.
    ZVViewController::startKeyboardAnimation(notification, [open, target] {
        open->setFrame(target);
        open->setAlpha(1);
    });
}

void ZVConversationMessageActions::keyboardWillChangeFrame(
    ZVConversationViewController& screen, const platform::Notification& notification) {
    const auto open = editor(screen);
    if (!open) {
        return;
    }
    const QRectF target = messageActionsEditorFrame(
        screen, screen.extractKeyboardSizeFromNotification(notification).height());
    ZVViewController::startKeyboardAnimation(notification, [open, target] {
        open->setFrame(target);
        // Alpha is raised only while the editor is still fading in.
        if (open->alpha() < 1) {
            open->setAlpha(1);
        }
    });
}

void ZVConversationMessageActions::keyboardWillHide(
    ZVConversationViewController& screen, const platform::Notification& /*notification*/) {
    if (const auto open = editor(screen)) {
        // On hide the editor takes the whole view at once, outside any animation.
        open->setFrame(screen.view()->bounds());
    }
}

// --- quoting and selecting ---

void ZVConversationMessageActions::quoteMessage(ZVConversationViewController& screen,
                                                const std::shared_ptr<Message>& message) {
    if (message) {
        // The whole message, with its markup, goes to the composer as the quote text.
        quoteMessageText(screen, message, message->plainMessageWithMarkup());
    }
}

void ZVConversationMessageActions::quoteMessageText(ZVConversationViewController& screen,
                                                    const std::shared_ptr<Message>& message,
                                                    const QString& text) {
    // Without a composer or a message nothing is quoted.
    if (const auto& composer = screen.messageEditor(); composer && message) {
        composer->quoteMessage(message, text);
    }
}

void ZVConversationMessageActions::selectMessage(ZVConversationViewController& screen,
                                                 const std::shared_ptr<Message>& message) {
    if (!message || !screen.table()) {
        return;
    }
    // Only cells on screen are searched; a message scrolled out of view gets no selection.
    for (const auto& visible : screen.table()->visibleCells()) {
        // Rows that are not message cells fail the cast and are passed over.
        const auto cell = std::dynamic_pointer_cast<ZVMessageCell>(visible);
        const auto shown = cell ? cell->message() : nullptr;
        if (shown && shown->messageNr() == message->messageNr()) {
            cell->beginSelection();
            return;
        }
    }
}

// --- focusing ---

qreal ZVConversationMessageActions::focusDistance(const ZVConversationCells& cells,
                                                  const std::shared_ptr<Message>& message,
                                                  bool filePreviews, qreal* matchBottom) {
    // Lets callers pass null for matchBottom; it stays 0 when no match is found.
    qreal bottom = 0;
    const qreal distance = measureFocus(cells, message, filePreviews, bottom);
    if (matchBottom) {
        *matchBottom = bottom;
    }
    return distance;
}

qreal ZVConversationMessageActions::measureFocus(const ZVConversationCells& cells,
                                                 const std::shared_ptr<Message>& message,
                                                 bool filePreviews, qreal& matchBottom) {
    const auto model = ZVRichMessageRepresentation::of(message);
    // A message with no representation measures as distance 0, its row's top.
    if (!model) {
        return 0;
    }
    // Measured as its row lays it out: a grouped row keeps room at the right of its text.
    qreal width = cells.textWidth();
    // A message without a loaded row is measured at the plain text width.
    if (const auto path = cells.indexPathForMessage(message->messageNr())) {
        const auto row = cells.rowClassesAtIndex(path->row, false);
        width = ZVMessageCell::messageViewWidth(cells, *message, row.view, row.groupedWithPrevious);
    }
    // Run for the layout it leaves on the model; the returned height is not used here.
    model->formattedHeightForWidth(width);
    // Expanded so a match in the folded part lies inside the measured text.
    if (model->expandable() && !model->expanded()) {
        model->setExpanded(true);
    }
    model->highlightSearchMatches();
    const platform::AttributedString& text = model->attributedText();
    bool truncated = false;
    const qreal textHeight =
        ZVRichTextLayout::heightForText(text, QSizeF(width, kMeasureHeightLimit), &truncated);
    // Laid out as the row lays it out, to find where the highlight falls.
    auto scratch = std::make_shared<ZVRichText>();
    scratch->setFrame(QRectF(0, 0, width, textHeight));
    scratch->setAttributedText(text);
    scratch->layoutFrame();
    const QRectF highlight = scratch->highlightFrame();
    if (highlight.height() > 0) {
        matchBottom = highlight.bottom();
        // The distance sits kTextMatchDistance above the match: a highlight from 120 to 140
        // returns 120 minus kTextMatchDistance, with matchBottom 140.
        return highlight.top() - kTextMatchDistance;
    }
    const auto files = model->files();
    if (!files) {
        return 0;
    }
    const int kind = filePreviews ? kPreviewFileKind : kPlainFileKind;
    qreal reached = textHeight;
    const File* previous = nullptr;
    // Files stack below the text: with text 80 high, spacing 8 and a file 40 high, a match in that
    // file gives matchBottom 128 and returns 80 minus kFileMatchDistance.
    for (const auto& file : *files) {
        const qreal spacing = ZVFileView::spacingWithFile(file.get(), previous, kind);
        const qreal height = ZVFileView::heightForFile(file.get(), kind);
        if (!file->highlightedName().isEmpty()) {
            matchBottom = reached + spacing + height;
            return reached - kFileMatchDistance;
        }
        reached += spacing + height;
        previous = file.get();
    }
    // No match in the text or the files: the row's top.
    return 0;
}

void ZVConversationMessageActions::focusMessage(ZVConversationViewController& screen,
                                                std::int64_t messageNr) {
    const auto conversation = screen.conversation();
    const auto& cells = screen.cells();
    if (!conversation || !cells) {
        return;
    }
    const auto message = conversation->loadMessage(messageNr);
    if (!message) {
        return;
    }
    const auto profile = messageActionsProfile(screen);
    qreal matchBottom = 0;
    const qreal distance =
        focusDistance(*cells, message, !profile || profile->filePreviewsEnabled(), &matchBottom);
    // The distance is measured before the rows are reloaded, or built for the first time by
    // initViews when the page has not appeared yet.
    if (screen.viewHasAppeared()) {
        cells->reloadData();
    } else {
        screen.initViews();
    }
    // The distance goes in negated; showWholeRowWhenItFits may then move the scroll further up.
    cells->scrollToMessage(messageNr, false, -distance);
    showWholeRowWhenItFits(screen, messageNr, matchBottom);
    // Saved after both scrolls, so it names the message that was finally brought into view.
    cells->saveAnchorMessageNr(messageNr);
}

void ZVConversationMessageActions::showWholeRowWhenItFits(ZVConversationViewController& screen,
                                                          std::int64_t messageNr,
                                                          qreal matchBottom) {
    const auto& cells = screen.cells();
    const auto table = screen.table();
    const auto path = cells ? cells->indexPathForMessage(messageNr) : std::nullopt;
    if (!table || !path) {
        return;
    }
    // Forced layout, so the row rects and the cell's offsets reflect the scroll just made.
    table->layoutIfNeeded();
    const auto cell = cells->cellByMessageNr(messageNr);
    if (!cell) {
        return;
    }
    cell->layoutIfNeeded();
    // What lies under the bars at either end is out of view: the table's insets say how much.
    const platform::EdgeInsets insets = table->contentInset();
    const qreal rowTop = table->rectForRowAtIndexPath(*path).top();
    // Content coordinates of the first point below the top bar.
    const qreal shownTop = table->contentOffset().y() + insets.top;
    qreal shownHeight = table->bounds().height();
    if (const platform::Window* window = table->window()) {
        // A table taller than its window shows only the window's part.
        shownHeight = std::min(
            shownHeight,
            table->convertRectTo(table->bounds(), nullptr).intersected(window->bounds()).height());
    }
    // A table showing 700 with insets of 64 and 50 leaves a room of 586.
    const qreal room = shownHeight - insets.top - insets.bottom;
    // The match's bottom measured from the row's top, the cell's content offset added.
    const qreal matchInRow = cell->contentOffset() + matchBottom;
    // A row that continues its author's group has no name line of its own: the group's first row
    // holds it.
    int first = path->row;
    std::int64_t firstNr = messageNr;
    if (const auto list = cells->messages()) {
        // Steps back while each row is grouped with the one before it, stopping at row 0.
        while (first > 0 && list->backwardRelationshipOfMessageAtIndex(first) ==
                                ZVMessageArray::RelationGrouped) {
            --first;
        }
        firstNr = (*list)[first]->messageNr();
    }
    const qreal groupTop = table->rectForRowAtIndexPath({path->section, first}).top();
    // The match kept a little room above it, and the name line and the row's first lines went
    // out of view for it; with room for them and the match, they show from the name line, or
    // else from the row's top.
    if (shownTop > groupTop && rowTop - groupTop + matchInRow <= room) {
        cells->scrollToMessage(firstNr, false, insets.top);
    } else if (shownTop > rowTop && matchInRow <= room) {
        cells->scrollToMessage(messageNr, false, insets.top);
    }
}
