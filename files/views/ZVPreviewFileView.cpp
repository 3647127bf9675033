/*
 * Shows a file's preview picture with one caption line of name and size below it. While the file
 * uploads, the picture is dimmed under a centred progress bar. bindFile makes the picture and, for
 * a pending file, an observation of status and progress that keeps the caption and bar current.
 * Heights come from the picture fitted to the given width plus one caption line. Layout shortens
 * the name until the caption fits the picture's width.
 */
#include "files/views/ZVPreviewFileView.h"

#include "ZelvoKit/model/File.h"
#include "ZelvoKit/support/text/ZVLocalization.h"
#include "files/thumbnails/ZVFileThumbnail.h"
#include "files/views/ZVSmallProgressBar.h"
#include "files/views/ZVThumbnailFileView.h"
#include "platform/foundation/AttributedString.h"
#include "platform/foundation/TextAttributes.h"
#include "toolkit/richtext/ZVRichText.h"
#include "toolkit/style/Geometry.h"
#include "toolkit/style/ZVTextStyles.h"

#include <QtCore/QStringList>
#include <QtCore/QVariant>
#include <QtGui/QColor>

#include <algorithm>
#include <cstdint>

using namespace Qt::Literals::StringLiterals;

ZVPreviewFileView::ZVPreviewFileView(std::shared_ptr<File> file) : ZVFileView(std::move(file)) {
    label_ = std::make_shared<ZVRichText>();
    // The caption keeps to its one line below the picture: the label tells when it does not.
    label_->setTruncationMode(ZVRichText::kTruncationNoted);
    addSubview(label_);
    bindFile();
}

ZVPreviewFileView::~ZVPreviewFileView() = default;

// Example: a 400 x 300 picture given width 200 is 150 high, plus the caption's line height.
qreal ZVPreviewFileView::heightForFile(const File& file, qreal width) {
    return pictureSizeForWidth(file, width).height() + ZVTextStyles::lineHeightForStyle(kNameStyle);
}

qreal ZVPreviewFileView::heightForWidth(qreal width) const {
    // With no file the view keeps its present height.
    return file() ? heightForFile(*file(), width) : frame().height();
}

qreal ZVPreviewFileView::widthForFile(const File& file) {
    return file.previewSize().width();
}

void ZVPreviewFileView::bindFile() {
    // The previous file's picture, bar and observation go first, so a rebind leaves none of them
    // behind.
    if (preview_) {
        preview_->removeFromSuperview();
        preview_.reset();
    }
    if (progressView_) {
        progressView_->removeFromSuperview();
        progressView_.reset();
    }
    upload_.reset();
    if (file()) {
        preview_ = ZVFileThumbnail::previewForFile(file());
        // At full preview size here; layoutSubviews fits it to the width the view gets.
        preview_->setFrame(QRectF(QPointF(0, 0), file()->previewSize()));
        preview_->layer().setCornerRadius(kCornerRadius);
        preview_->setClipsToBounds(true);
        // First among the subviews, beneath the caption and any bar.
        insertSubview(preview_, 0);
        if (file()->isPending()) {
            const QString status = u"status"_s;
            upload_ = file()->observe(QStringList{status, u"uploadProgress"_s},
                                      [this, status](const QString& key) {
                                          // A failed upload says so beside the size.
                                          if (key == status) {
                                              updateLabel();
                                          }
                                          // Last: the upload's end stops this observation.
                                          updateProgress();
                                      });
        }
    }
    // Run directly too, so a file that is not pending, or no file at all, loses any old bar and
    // dimming.
    updateProgress();
    updateLabel();
    setNeedsLayout();
}

void ZVPreviewFileView::updateProgress() {
    if (!file() || !file()->isPending()) {
        upload_.reset();
    }
    // Dimmed under the bar only while the upload runs: one that failed is drawn whole, its
    // caption saying so, and RESEND may start it again.
    if (!file() || file()->status() != File::Status::Uploading) {
        if (progressView_) {
            progressView_->removeFromSuperview();
            progressView_.reset();
        }
        if (preview_) {
            preview_->setAlpha(1);
        }
        return;
    }
    // Made on the first call during an upload, kProgressWidth wide at its own height; layout then
    // centres it on the picture.
    if (!progressView_) {
        progressView_ = std::make_shared<ZVSmallProgressBar>();
        QRectF frame = progressView_->frame();
        frame.setWidth(kProgressWidth);
        progressView_->setFrame(frame);
        addSubview(progressView_);
        setNeedsLayout();
    }
    preview_->setAlpha(kPendingAlpha);
    // Example: progress 0.97 shows as 0.9, and 0.4 shows as 0.4.
    progressView_->setProgress(std::min(file()->uploadProgress(), kMaximumShownProgress));
}

void ZVPreviewFileView::updateLabel() {
    if (!file()) {
        label_->setAttributedText({});
        return;
    }
    platform::AttributedString text = ZVThumbnailFileView::nameText(*file(), kNameStyle);
    // The name comes at nameText's default length; layout may cut it further.
    text.append(sizeText());
    label_->setAttributedText(text);
    // Cut to the label's width at the next layout.
    setNeedsLayout();
}

platform::AttributedString ZVPreviewFileView::sizeText() const {
    // Callers check that there is a file first. A failed upload shows failedText in kFailedColor
    // instead of the bare size.
    const QString size = ZVLocalization::formatFileSize(file()->fileSize());
    platform::TextAttributes attributes = ZVTextStyles::attributesForStyle(kSizeStyle);
    platform::AttributedString text;
    if (!ZVThumbnailFileView::showsUploadFailed(*file())) {
        text.append(u' ' + size, attributes);
        return text;
    }
    const QColor failed = ZVThumbnailFileView::kFailedColor;
    attributes.insert(platform::TextAttribute::ForegroundColor,
                      QVariant::fromValue(platform::Color{std::uint8_t(failed.red()),
                                                          std::uint8_t(failed.green()),
                                                          std::uint8_t(failed.blue())}));
    text.append(u' ' + ZVThumbnailFileView::failedText(*file(), size), attributes);
    return text;
}

void ZVPreviewFileView::refresh() {
    // The progress bar is left alone, since the observation keeps it current.
    updateLabel();
    if (preview_) {
        preview_->refresh();
    }
}

void ZVPreviewFileView::backgroundColorChanged(const QColor& color) {
    label_->setBackgroundColor(color);
}

void ZVPreviewFileView::layoutSubviews() {
    QRectF rest = bounds();
    // The caption takes the bottom line; what is left above it belongs to the picture.
    label_->setFrame(CGRectExtractBottom(rest, ZVTextStyles::lineHeightForStyle(kNameStyle)));
    if (file()) {
        // A name too long for the picture's width ends in its ellipsis, its size still shown;
        // under a picture too narrow for both, the name keeps the line to itself.
        const QString name = file()->fileName();
        const qsizetype dot = name.lastIndexOf(u'.');
        const qsizetype extension = dot < 0 ? 0 : name.size() - dot;
        // Example: "report_final.pdf" (16 units) has an extension of 4, so the name may be cut to
        // 7 units to keep its size beside it. A name shorter than that is never cut below its own
        // length.
        const qsizetype shortest = std::min(name.size(), extension + kShortestCutName);
        if (!ZVThumbnailFileView::fitName(*label_, *file(), kNameStyle, sizeText(), shortest)) {
            // Retried without the size text.
            ZVThumbnailFileView::fitName(*label_, *file(), kNameStyle);
        }
    }
    if (preview_ && file()) {
        // Placed at the top of the space above the caption, scaled to its width.
        preview_->setFrame(QRectF(rest.topLeft(), pictureSizeForWidth(*file(), rest.width())));
    }
    if (progressView_ && preview_) {
        progressView_->setCenter(preview_->frame().center());
    }
}
