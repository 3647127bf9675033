/*
 * Handles touches on the conversation's rows and reordering. A highlight clears the table's
 * selection cell and records the touched row as the scroll anchor. A will-select on a highlighted
 * file starts a delayed open, checked again when it fires, while a select toggles a message's
 * expansion. Moving a row gives the message a new pin weight computed from its new neighbours, so
 * reordering works by weight.
 */
#include "MessageFlow/rows/ZVConversationCells.h"
#include "MessageFlow/rows/cells/ZVMessageCell.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/model/ZVMessageArray.h"
#include "ZelvoKit/support/tracking/ZVEventTracker.h"
#include "ZelvoKit/support/url/ZVURLHandler.h"
#include "files/downloads/ZVModalFileDownloader.h"
#include "files/views/ZVFileView.h"
#include "toolkit/richtext/message/ZVRichMessageRepresentation.h"
#include "toolkit/tables/ZVTableView.h"

#include <algorithm>

void ZVConversationCells::tableViewDidHighlightRowAtIndexPath(platform::TableView& table,
                                                              platform::IndexPath path) {
    if (auto* messagesTable = dynamic_cast<ZVTableView*>(&table)) {
        messagesTable->setSelectionCell(nullptr);
    }
    if (const auto message = messageByIndexPath(path)) {
        saveAnchorMessageNr(message->messageNr());
    }
}

std::optional<platform::IndexPath> ZVConversationCells::tableViewWillSelectRowAtIndexPath(
    platform::TableView& table, platform::IndexPath path) {
    // The row is selected whatever happens; only the file open is skipped, when taps should not
    // open files or a menu is showing.
    if (!openFilesOnTap_ || menuShowing()) {
        return path;
    }
    const auto cell = std::dynamic_pointer_cast<ZVMessageCell>(table.cellForRowAtIndexPath(path));
    const auto message = cell ? cell->message() : nullptr;
    // A message the service has not stored yet has no files to fetch.
    if (!message || message->isPending()) {
        return path;
    }
    const auto fileView = cell->highlightedFile();
    if (!fileView || !fileView->file()) {
        return path;
    }
    std::weak_ptr<ZVConversationCells> weakModel = weak_from_this();
    std::weak_ptr<ZVFileView> weakView = fileView;
    std::weak_ptr<File> tapped = fileView->file();
    // The timer holds only weak pointers. If the model, view or file is gone when it fires,
    // nothing opens.
    openFileTimer_ = platform::Scheduler::main().after(kOpenFileDelay, [weakModel, weakView,
                                                                        tapped] {
        const auto model = weakModel.lock();
        const auto view = weakView.lock();
        const auto file = tapped.lock();
        // A row reused meanwhile shows another file, or its view left the table.
        const auto table = model ? model->tableView() : nullptr;
        if (table && view && file && view->file() == file && view->isDescendantOf(table.get())) {
            model->openFile(view);
        }
    });
    return path;
}

void ZVConversationCells::tableViewDidSelectRowAtIndexPath(platform::TableView& table,
                                                           platform::IndexPath path) {
    if (menuShowing()) {
        return;
    }
    const auto message = messageByIndexPath(path);
    const auto model = message ? ZVRichMessageRepresentation::of(message) : nullptr;
    if (!model || !model->expandable()) {
        return;
    }
    // Expansion toggles in the representation. The cell on screen is then given the message again
    // and its height change is reported, not animated.
    model->setExpanded(!model->expanded());
    if (const auto cell =
            std::dynamic_pointer_cast<ZVMessageCell>(table.cellForRowAtIndexPath(path))) {
        cell->setMessage(message);
        cell->notifyCellHeightChangeAnimated(false);
    }
}

void ZVConversationCells::openFile(const std::shared_ptr<ZVFileView>& fileView) {
    const auto file = fileView ? fileView->file() : nullptr;
    if (!file) {
        return;
    }
    // A URL preview is handed to the URL handler by its attachment id, without tracking or
    // download.
    if (file->isUrlPreview()) {
        ZVURLHandler::handler().handle(file->attachmentId());
        return;
    }
    ZVEventTracker::tracker().reportEventWithCategory(kOpenFileCategory, kOpenFileAction,
                                                      QString());
    ZVModalFileDownloader::downloadFile(file, fileView);
}

double ZVConversationCells::weightForMovedMessage(const ZVMessageArray& list, qsizetype destination,
                                                  double current) const {
    const qsizetype n = list.count();
    // With nothing left to place against, the message keeps its current weight. Missing weights
    // count as 0.
    if (n == 0) {
        return current;
    }
    // Boards list heavier pins first: a pin dropped on top must outweigh the first.
    const double step = list.order() == ZVMessageArray::Pinboard ? kPinWeightStep : -kPinWeightStep;
    const auto weightAt = [&list](qsizetype i) { return list[i]->pinWeight().value_or(0); };
    // The destination is clamped into [0, n]. Indices refer to the list after the moved message
    // was taken out.
    const qsizetype d = std::clamp<qsizetype>(destination, 0, n);
    if (d == 0) {
        // On a pinboard, with weights 30, 20 and 10, the top gets 30 plus the step and the bottom
        // gets 10 minus the step. Other orders use the negated step.
        return weightAt(0) + step;
    }
    if (d == n) {
        return weightAt(n - 1) - step;
    }
    // Between two neighbours the weight is their mean: destination 1 in 30, 20, 10 gives 25.
    return (weightAt(d - 1) + weightAt(d)) / 2;
}

void ZVConversationCells::tableViewMoveRowAtIndexPath(platform::TableView& table,
                                                      platform::IndexPath from,
                                                      platform::IndexPath to) {
    const auto list = messages();
    const auto message = messageByIndexPath(from);
    // Only tasks and pinned messages carry a weight that can be reordered.
    if (!list || !message || !(message->isTask() || message->isPinned())) {
        // The table already shows the row at its new place: put it back.
        table.reloadData();
        return;
    }
    // The message is removed first, so the new weight is computed against its future neighbours
    // only, before it is added back with that weight.
    list->removeMessageAtIndex(from.row);
    message->setPinWeight(weightForMovedMessage(*list, to.row, message->pinWeight().value_or(0)));
    list->addMessage(message);
}
