/*
 * Picks each file's form from the file and the view kind. From that form it answers the file's
 * width, height and gap to the next file without making a view. viewForFile takes a view from the
 * file-view manager's cache when that view's current file has the same form, or else makes a new
 * one and caches it. A touch lights the view at once, and the light goes out kHighlightDelay after
 * the touch ends, through one timer that any newer touch cancels.
 */
#include "files/views/ZVFileView.h"

#include "ZelvoKit/ZelvoApi/images/ZVImageCache.h"
#include "ZelvoKit/model/File.h"
#include "files/thumbnails/ZVFileThumbnail.h"
#include "files/thumbnails/ZVFileViewManager.h"
#include "files/views/ZVDetailedFileView.h"
#include "files/views/ZVPreviewFileView.h"
#include "files/views/ZVThumbnailFileView.h"
#include "files/views/ZVTinyFileView.h"
#include "files/views/ZVUrlPreviewFileView.h"
#include "platform/foundation/Scheduler.h"

ZVFileView::ZVFileView(std::shared_ptr<File> file) : file_(std::move(file)) {}

ZVFileView::~ZVFileView() = default;

// Form and frame stay as they are, so only a file of the same form belongs here; viewForFile
// checks this before it reuses a view.
void ZVFileView::setFile(const std::shared_ptr<File>& file) {
    file_ = file;
    bindFile();
}

void ZVFileView::setHighlighted(bool highlighted) {
    highlighted_ = highlighted;
}

void ZVFileView::cancelHighlight() {
    highlightTimer_.cancel();
    setHighlighted(false);
}

void ZVFileView::setBackgroundColor(const QColor& color) {
    View::setBackgroundColor(color);
    backgroundColorChanged(color);
}

// A pending delayed cancel from an earlier tap is stopped, or it would clear this new highlight.
void ZVFileView::touchesBegan(const platform::TouchSet& touches,
                              const platform::TouchEvent& event) {
    highlightTimer_.cancel();
    setHighlighted(true);
    View::touchesBegan(touches, event);
}

void ZVFileView::touchesEnded(const platform::TouchSet& touches,
                              const platform::TouchEvent& event) {
    // The highlight stays a moment, so that a quick tap is seen.
    highlightTimer_ =
        platform::Scheduler::main().after(kHighlightDelay, [this] { cancelHighlight(); });
    View::touchesEnded(touches, event);
}

void ZVFileView::touchesCancelled(const platform::TouchSet& touches,
                                  const platform::TouchEvent& event) {
    cancelHighlight();
    View::touchesCancelled(touches, event);
}

// The tests run in order, so earlier ones win: kind 0 is None even for a deleted file, and a
// deleted file is Tiny in every other kind, link previews included. A file with a preview URL is
// Preview only in kind 1; in kind 3 it is Detailed, in kind 2 Thumbnail. A null file passes no
// file test, so it is Tiny in kind 4, Detailed in kind 3, and Thumbnail otherwise.
ZVFileView::ViewClass ZVFileView::identifyViewClass(const File* file, int kind) {
    if (kind == kNoFiles) {
        return ViewClass::None;
    }
    if ((file && file->isFileDeleted()) || kind == kTinyRows) {
        return ViewClass::Tiny;
    }
    if (file && file->isUrlPreview()) {
        return ViewClass::UrlPreview;
    }
    if (kind == kMessageWithPreviews && file && !file->previewUrl().isNull()) {
        return ViewClass::Preview;
    }
    if (kind == kFilesPage) {
        return ViewClass::Detailed;
    }
    return ViewClass::Thumbnail;
}

// Only Preview and UrlPreview read the file and the width; identifyViewClass gives those two only
// for a non-null file, so the dereference always has one.
qreal ZVFileView::heightForFile(const File* file, int kind, qreal width) {
    switch (identifyViewClass(file, kind)) {
        case ViewClass::None:
            return 0;
        case ViewClass::Tiny:
            return ZVTinyFileView::kHeight;
        case ViewClass::Thumbnail:
        case ViewClass::Detailed:
            return ZVThumbnailFileView::kHeight;
        case ViewClass::Preview:
            return ZVPreviewFileView::heightForFile(*file, width);
        case ViewClass::UrlPreview:
            return ZVUrlPreviewFileView::heightForFile(*file, width);
    }
    return 0;
}

qreal ZVFileView::widthForFile(const File* file, int kind) {
    switch (identifyViewClass(file, kind)) {
        case ViewClass::None:
            return 0;
        case ViewClass::Tiny:
            return ZVTinyFileView::kWidth;
        case ViewClass::Thumbnail:
        case ViewClass::Detailed:
            return ZVThumbnailFileView::kWidth;
        case ViewClass::Preview:
            return ZVPreviewFileView::widthForFile(*file);
        case ViewClass::UrlPreview:
            return ZVUrlPreviewFileView::kWidth;
    }
    return 0;
}

// Both sides scale by one factor, keeping the shape. Example: a 400 x 300 picture given width 200
// scales by 0.5 to 200 x 150; given 500 or kAnyWidth it stays 400 x 300. A picture of no width
// returns as it is, with no division by zero, and a negative width gives 0 x 0.
QSizeF ZVFileView::pictureSizeForWidth(const File& file, qreal width) {
    const QSizeF own = file.previewSize();
    if (own.width() <= width || own.width() <= 0) {
        return own;
    }
    return own * (std::max<qreal>(0, width) / own.width());
}

qreal ZVFileView::requiredSpacingWithViewClass(ViewClass above, ViewClass below) {
    // Tiny rows of a collapsed message read as one list.
    if (above == ViewClass::Tiny && below == ViewClass::Tiny) {
        return 0;
    }
    return kSpacing;
}

// Example in kind 2: two deleted files are both Tiny, so the gap is 0; a deleted file above a
// plain one gives kSpacing, 5.
qreal ZVFileView::spacingWithFile(const File* file, const File* other, int kind) {
    if (kind == kNoFiles) {
        return 0;
    }
    return requiredSpacingWithViewClass(identifyViewClass(file, kind),
                                        identifyViewClass(other, kind));
}

std::shared_ptr<ZVFileView> ZVFileView::makeView(ViewClass viewClass,
                                                 const std::shared_ptr<File>& file) {
    switch (viewClass) {
        case ViewClass::None:
            return nullptr;
        case ViewClass::Tiny:
            return std::make_shared<ZVTinyFileView>(file);
        case ViewClass::Thumbnail:
            return std::make_shared<ZVThumbnailFileView>(file);
        case ViewClass::Detailed:
            return std::make_shared<ZVDetailedFileView>(file);
        case ViewClass::Preview:
            return std::make_shared<ZVPreviewFileView>(file);
        case ViewClass::UrlPreview:
            return std::make_shared<ZVUrlPreviewFileView>(file);
    }
    return nullptr;
}

std::shared_ptr<ZVFileView> ZVFileView::viewForFile(const std::shared_ptr<File>& file, int kind) {
    const ViewClass viewClass = identifyViewClass(file.get(), kind);
    if (!file || viewClass == ViewClass::None) {
        return nullptr;
    }
    // Own width, and height at unlimited room, so a preview starts at its full picture size.
    const QRectF frame(0, 0, widthForFile(file.get(), kind), heightForFile(file.get(), kind));
    ZVFileViewManager& manager = ZVFileViewManager::fileViewManager();
    auto view = manager.cachedViewForFile(*file, kind);
    // The same URL may now stand for a file that shows in another form (deleted, a preview
    // arrived): such a view is not reused.
    if (view && identifyViewClass(view->file().get(), kind) == viewClass) {
        view->setFrame(frame);
        // Only a different file object is bound again; the same object is still refreshed below.
        if (view->file() != file) {
            view->setFile(file);
        }
        view->refresh();
        return view;
    }
    view = makeView(viewClass, file);
    view->setFrame(frame);
    manager.cacheView(view, *file, kind);
    return view;
}

void ZVFileView::associateLocalUrl(const QString& localUrl, const QString& sha256) {
    if (localUrl.isEmpty() || sha256.isEmpty()) {
        return;
    }
    // Each cache is asked once, with no callback, at the size its views ask for: a default QSizeF
    // for previews, 32 x 37 for thumbnails, and height 45 with width 0 for small previews.
    ZVFileViewManager::previewManager()->imageWithUrl(localUrl, sha256, nullptr, QSizeF(), false);
    ZVFileViewManager::thumbnailManager()->imageWithUrl(localUrl, sha256, nullptr,
                                                        ZVFileThumbnail::kThumbnailSize, false);
    ZVFileViewManager::smallPreviewManager()->imageWithUrl(
        localUrl, sha256, nullptr, QSizeF(0, ZVFileThumbnail::kSmallPreviewHeight), false);
}

platform::AttributedString ZVFileView::truncateFileName(const platform::AttributedString& name,
                                                        qsizetype maximum) {
    const qsizetype length = name.length();
    if (length <= maximum) {
        return name;
    }
    const QString& text = name.string();
    // Example with maximum 25: "abcdefghijklmnopqrstuvwxyz0123.pdf" (34 units) has its dot at 30
    // and an extension of 4, so 21 units are kept, then "..." and ".pdf", making 28 units. A name
    // with no dot keeps its first 25 units and "...".
    qsizetype dot = text.lastIndexOf(u'.');
    if (dot < 0) {
        dot = length;
    }
    const qsizetype extension = length - dot;
    qsizetype keep = maximum - extension;
    qsizetype tail = dot;
    if (keep < 0) {
        // The extension alone is too long: its name is all there is to show.
        keep = maximum;
        tail = length;
    }
    // A cut between the halves of a surrogate pair would leave half a character.
    if (keep > 0 && text.at(keep - 1).isHighSurrogate()) {
        --keep;
    }
    platform::AttributedString cut = name.substring(0, keep);
    // The ellipsis takes the attributes of the name's last character, so it matches the end it
    // joins.
    cut.append(kEllipsis, name.attributesAt(length - 1));
    cut.append(name.substring(tail, length - tail));
    return cut;
}
