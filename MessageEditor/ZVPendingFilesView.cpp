/*
 * The strip of files waiting to go with a message: previews sit left to right in a horizontal
 * scroll view, a touch highlights the one under it with a shared overlay, and a release on it
 * opens a card after a delay. The card points at the file and offers to send it in full size or
 * remove it. Previews and card views come from factories other code may register, or else
 * pictures. The card's button reaches alertView, which acts on the highlighted preview, so the
 * highlight stays set while the card shows. Taking the last file out tells a superview that owns
 * pending files.
 */
#include "MessageEditor/ZVPendingFilesView.h"

#include "MessageEditor/ZVPendingFilePicture.h"
#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/media/ZVURLLoader.h"
#include "platform/ui/text/AttributedText.h"
#include "platform/ui/view/Touch.h"
#include "toolkit/alerts/ZVAlertButton.h"
#include "toolkit/alerts/ZVAlertView.h"
#include "toolkit/style/ViewLayout.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/tables/ZVCellOverlay.h"

#include <QtGui/QPainterPath>

#include <algorithm>

namespace {

// The card's file view until the file views register theirs, when the file has no preview size.
constexpr QSizeF kDefaultCardViewSize{280, 180};

// A function-local static, so a factory registered once serves every strip; it stays empty until
// setPreviewFactory.
ZVPendingFilesView::FileViewFactory& previewFactory() {
    static ZVPendingFilesView::FileViewFactory factory;
    return factory;
}

ZVPendingFilesView::FileViewFactory& cardViewFactory() {
    static ZVPendingFilesView::FileViewFactory factory;
    return factory;
}

// A registered factory decides alone: if it returns null, addFile drops the file; only without one
// is a picture kPreviewHeight high made.
std::shared_ptr<platform::View> makePreview(const std::shared_ptr<File>& file) {
    if (previewFactory()) {
        return previewFactory()(file);
    }
    return ZVPendingFilePicture::proportional(file, ZVPendingFilesView::kPreviewHeight);
}

std::shared_ptr<platform::View> makeCardView(const std::shared_ptr<File>& file) {
    // A file the file views show in no form still gets a card, with its picture.
    if (cardViewFactory()) {
        if (auto view = cardViewFactory()(file)) {
            return view;
        }
    }
    // A file with an empty preview size gets a 280 by 180 picture on its card.
    const QSizeF size = file->previewSize().isEmpty() ? kDefaultCardViewSize : file->previewSize();
    return ZVPendingFilePicture::sized(file, size);
}

}  // namespace

// Only previews made afterwards use the new factory; existing previews keep their views.
void ZVPendingFilesView::setPreviewFactory(FileViewFactory factory) {
    previewFactory() = std::move(factory);
}

void ZVPendingFilesView::setCardViewFactory(FileViewFactory factory) {
    cardViewFactory() = std::move(factory);
}

ZVPendingFilesView::ZVPendingFilesView() : ScrollView(QRectF(0, 0, 0, kHeight)) {}

ZVPendingFilesView::~ZVPendingFilesView() = default;

// Strip order, left to right, which is also the layout order.
std::vector<std::shared_ptr<File>> ZVPendingFilesView::files() const {
    std::vector<std::shared_ptr<File>> result;
    for (const Preview& preview : previews_) {
        result.push_back(preview.file);
    }
    return result;
}

// The first lost file in strip order, or null when none is lost.
std::shared_ptr<File> ZVPendingFilesView::lostFile() const {
    const auto lost = std::find_if(previews_.begin(), previews_.end(),
                                   [](const Preview& preview) { return preview.file->isLost(); });
    return lost == previews_.end() ? nullptr : lost->file;
}

bool ZVPendingFilesView::showLostFile() {
    const auto lost = std::find_if(previews_.begin(), previews_.end(),
                                   [](const Preview& preview) { return preview.file->isLost(); });
    if (lost == previews_.end()) {
        return false;
    }
    // The card points at the file: in sight, highlighted as a tap leaves it.
    const std::shared_ptr<platform::View> preview = lost->view;
    // Lays out first, so a just-added preview has its real origin before the strip scrolls to its
    // frame.
    layoutIfNeeded();
    scrollRectToVisible(preview->frame(), false);
    // The highlight is set before the card opens, because alertView acts only on the highlighted
    // preview.
    setHighlightedFile(preview);
    showFileMenu(preview);
    return true;
}

// The same file, or another of the same URL: files without a URL yet are told apart by identity.
std::vector<ZVPendingFilesView::Preview>::const_iterator ZVPendingFilesView::findFile(
    const File& file) const {
    // Two different File objects with the same non-empty URL count as one; two without a URL match
    // only when they are the same object.
    const QString url = file.fileUrl();
    return std::find_if(previews_.begin(), previews_.end(), [&](const Preview& preview) {
        return preview.file.get() == &file || (!url.isEmpty() && preview.file->fileUrl() == url);
    });
}

void ZVPendingFilesView::addFile(const std::shared_ptr<File>& file) {
    // A duplicate file and a null preview are both ignored, so a file shows at most once.
    if (!file || findFile(*file) != previews_.end()) {
        return;
    }
    auto view = makePreview(file);
    if (!view) {
        return;
    }
    previews_.push_back({file, view});
    // Inserted below the overlay so the highlight stays drawn on top of every preview.
    if (overlay_) {
        insertSubviewBelow(view, overlay_.get());
    } else {
        addSubview(view);
    }
    setNeedsLayout();
    setNeedsDisplay();
}

void ZVPendingFilesView::removeFile(const std::shared_ptr<File>& file) {
    if (!file) {
        return;
    }
    const auto found = findFile(*file);
    if (found == previews_.end()) {
        return;
    }
    const std::shared_ptr<platform::View> view = found->view;
    previews_.erase(found);
    // A removed highlighted view is unhighlighted, or the overlay would keep outlining its old
    // frame.
    if (highlighted_ == view) {
        setHighlightedFile(nullptr);
    }
    view->removeFromSuperview();
    setNeedsLayout();
    setNeedsDisplay();
    // The owner is told only when the strip becomes empty; removeAllFiles tells no one.
    if (previews_.empty()) {
        if (auto* owner = dynamic_cast<ZVPendingFilesOwner*>(superview())) {
            owner->filesChanged();
        }
    }
}

void ZVPendingFilesView::removeAllFiles() {
    setHighlightedFile(nullptr);
    for (const Preview& preview : previews_) {
        preview.view->removeFromSuperview();
    }
    previews_.clear();
    setNeedsLayout();
    setNeedsDisplay();
}

// The first preview whose file has this URL; an empty URL matches a file that has none yet.
std::shared_ptr<platform::View> ZVPendingFilesView::fileViewByUrl(const QString& url) const {
    const auto found = std::find_if(previews_.begin(), previews_.end(),
                                    [&](const Preview& p) { return p.file->fileUrl() == url; });
    return found == previews_.end() ? nullptr : found->view;
}

// `point` is in the strip's content coordinates, where the preview frames are; the first
// containing frame wins.
std::shared_ptr<platform::View> ZVPendingFilesView::fileByPosition(QPointF point) const {
    for (const Preview& preview : previews_) {
        if (preview.view->frame().contains(point)) {
            return preview.view;
        }
    }
    return nullptr;
}

std::shared_ptr<File> ZVPendingFilesView::fileOfPreview(const platform::View* view) const {
    for (const Preview& preview : previews_) {
        if (preview.view.get() == view) {
            return preview.file;
        }
    }
    return nullptr;
}

// The overlay is made on the first highlight and dropped when the highlight clears; layoutSubviews
// stretches it over the content and masks it to a rounded rectangle around the highlighted
// preview.
void ZVPendingFilesView::setHighlightedFile(const std::shared_ptr<platform::View>& preview) {
    if (preview == highlighted_) {
        return;
    }
    highlighted_ = preview;
    if (!preview) {
        if (overlay_) {
            overlay_->removeFromSuperview();
            overlay_.reset();
        }
        return;
    }
    if (!overlay_) {
        overlay_ = View::make<ZVCellOverlay>();
        overlay_->setColor(platform::resolveColor(ZVColors::cellHighlight()));
        overlay_->setAlpha(kHighlightAlpha);
        addSubview(overlay_);
    }
    setNeedsLayout();
}

void ZVPendingFilesView::setSeparator(bool separator) {
    separator_ = separator;
    setNeedsDisplay();
}

// Each preview keeps its own size and only gets an origin: with widths 60 and 80 they start at
// kSpacing and 2×kSpacing+60, and the content is 3×kSpacing+140 wide.
void ZVPendingFilesView::layoutSubviews() {
    ScrollView::layoutSubviews();
    qreal x = kSpacing;
    for (const Preview& preview : previews_) {
        const QSizeF size = preview.view->frame().size();
        preview.view->setFrame(QRectF(QPointF(x, kSpacing), size));
        x += size.width() + kSpacing;
    }
    setContentSize(QSizeF(x, bounds().height()));
    if (overlay_) {
        overlay_->setFrame(QRectF(QPointF(), contentSize()));
        QPainterPath shape;
        if (highlighted_) {
            shape.addRoundedRect(highlighted_->frame(), kHighlightCornerRadius,
                                 kHighlightCornerRadius);
        }
        overlay_->setShape(shape);
    }
}

void ZVPendingFilesView::drawRect(QPainter& painter, const QRectF& rect) {
    ScrollView::drawRect(painter, rect);
    if (separator_ && containsFiles()) {
        drawSeparator(painter, bounds(), true, false);
    }
}

// --- touches ---

std::shared_ptr<platform::View> ZVPendingFilesView::previewUnder(
    const platform::TouchSet& touches) const {
    // Only the first touch counts, located in the strip's own coordinates.
    return touches.empty() ? nullptr : fileByPosition(touches.front()->locationInView(this));
}

void ZVPendingFilesView::touchesBegan(const platform::TouchSet& touches,
                                      const platform::TouchEvent& event) {
    setHighlightedFile(previewUnder(touches));
    ScrollView::touchesBegan(touches, event);
}

void ZVPendingFilesView::touchesMoved(const platform::TouchSet& touches,
                                      const platform::TouchEvent& event) {
    // Dragging off every preview clears the highlight, since previewUnder then gives null.
    setHighlightedFile(previewUnder(touches));
    ScrollView::touchesMoved(touches, event);
}

void ZVPendingFilesView::touchesEnded(const platform::TouchSet& touches,
                                      const platform::TouchEvent& event) {
    // The card opens only if the release lands on the preview that is still highlighted; that
    // highlight stays set for the card's buttons.
    ScrollView::touchesEnded(touches, event);
    const auto preview = previewUnder(touches);
    if (!preview || preview != highlighted_) {
        return;
    }
    // The strip may be gone, or the file removed, by the time the card would open.
    const std::weak_ptr<platform::View> weakPreview = preview;
    cardTimer_ = platform::Scheduler::main().after(kCardDelay, [this, weakPreview] {
        const auto shown = weakPreview.lock();
        // The preview must still be in the strip, not merely alive.
        if (shown && fileOfPreview(shown.get())) {
            showFileMenu(shown);
        }
    });
}

void ZVPendingFilesView::touchesCancelled(const platform::TouchSet& touches,
                                          const platform::TouchEvent& event) {
    setHighlightedFile(nullptr);
    ScrollView::touchesCancelled(touches, event);
}

// --- the card ---

void ZVPendingFilesView::showFileMenu(const std::shared_ptr<platform::View>& preview) {
    // A view that is not one of the strip's previews gets no card.
    const auto file = fileOfPreview(preview.get());
    if (!file) {
        return;
    }
    const auto fileView = makeCardView(file);
    auto remove = ZVAlertButton::alertButtonWithTitle(QStringLiteral("Remove file"), QString());
    remove->setTag(kRemoveFileTag);
    ZVAlertView::ViewList views{fileView};
    // Full size is offered only while the file has a full-size URL; sendInFullSize clears it, so
    // the offer shows at most once.
    if (!file->fullSizeUrl().isEmpty()) {
        auto fullSize =
            ZVAlertButton::alertButtonWithTitle(QStringLiteral("Send in full size"), QString());
        fullSize->setTag(kSendInFullSizeTag);
        views.push_back(fullSize);
    }
    views.push_back(remove);
    auto card = View::make<ZVAlertView>();
    // A file that can no longer go says why, wrapped whole above it: its own view may show no
    // more than its picture.
    if (file->isLost()) {
        card->setMessage(file->failureReason());
    }
    card->setPointAtView(preview);
    card->setViews(std::move(views));
    QRectF frame = card->frame();
    // The card is as wide as its file view plus kCardMargin.
    frame.setWidth(fileView->frame().width() + kCardMargin);
    card->setFrame(frame);
    // The card tells the strip only while the strip lives.
    card->setDelegate(std::shared_ptr<ZVAlertViewDelegate>(shared_from_this(), this));
    card->show();
}

// `buttonIndex` is compared against the tags set in showFileMenu; any button first clears the
// highlight.
void ZVPendingFilesView::alertView(ZVAlertView& /*alertView*/, int buttonIndex) {
    if (!highlighted_) {
        return;
    }
    const auto file = fileOfPreview(highlighted_.get());
    setHighlightedFile(nullptr);
    if (!file) {
        return;
    }
    if (buttonIndex == kSendInFullSizeTag) {
        sendInFullSize(file);
    } else if (buttonIndex == kRemoveFileTag) {
        remove(file);
    }
}

void ZVPendingFilesView::sendInFullSize(const std::shared_ptr<File>& file) {
    const QUrl fullSize = file->fullSizeUrl();
    if (fullSize.isEmpty()) {
        return;
    }
    // The URL is cleared before loading starts, so a second request for the same file returns at
    // the check above.
    file->setFullSizeUrl(QUrl());
    const std::weak_ptr<View> weakSelf = weak_from_this();
    const std::weak_ptr<File> weakFile = file;
    ZVURLLoader::loader().representationForUrl(
        fullSize,
        [weakSelf, weakFile](const std::shared_ptr<ZVURLRepresentation>& representation) {
            // A file taken off the strip meanwhile is not sent after all.
            const auto self = std::static_pointer_cast<ZVPendingFilesView>(weakSelf.lock());
            const auto file = weakFile.lock();
            // Counts as still on the strip by identity or by URL, as findFile matches.
            if (self && file && self->findFile(*file) != self->previews_.end()) {
                file->setFromUrlRepresentation(representation);
            }
        },
        // The reduced copy goes on uploading.
        [](const ZVErrorPtr&) {});
}

// The preview goes first, which may tell the owner the strip is empty; then a file picked for an
// edit is deleted, a conversation's pending file (message number 0) leaves its conversation, and
// any other file is left alone.
void ZVPendingFilesView::remove(const std::shared_ptr<File>& file) {
    removeFile(file);
    if (file->messageNr() == File::kEditorFileNr) {
        // Picked into an edit and taken out again: nothing else holds it.
        file->deleteFile();
        return;
    }
    if (file->messageNr() != 0) {
        return;
    }
    if (const auto session = file->repositorySession()) {
        if (const auto conversation = session->conversationFromId(file->conversationId())) {
            conversation->removePendingFile(file);
        }
    }
}
