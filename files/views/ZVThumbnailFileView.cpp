/*
 * Shows a bordered row with a 32 x 37 thumbnail on the left and the file's name on the top line.
 * The bottom line holds the size as uploadedText words it, or the upload percent, or the failure.
 * bindFile replaces the thumbnail and both texts. For a pending file it also observes status and
 * upload progress to update the detail line until the upload ends. The static name and failure
 * helpers also build the preview view's caption, and layoutRows splits the row for views that put
 * more on the name line.
 */
#include "files/views/ZVThumbnailFileView.h"

#include "ZelvoKit/model/File.h"
#include "ZelvoKit/support/text/ZVLocalization.h"
#include "files/thumbnails/ZVFileThumbnail.h"
#include "platform/foundation/Format.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/text/AttributedText.h"
#include "toolkit/richtext/ZVRichText.h"
#include "toolkit/style/Geometry.h"
#include "toolkit/style/ZVColorTable.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/style/ZVTextStyles.h"

#include <algorithm>
#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kStatusKey = u"status"_s;
const QString kUploadProgressKey = u"uploadProgress"_s;
const QString kUnknownName = u"?"_s;

}  // namespace

const QColor ZVThumbnailFileView::kFailedColor(255, 59, 48);

ZVThumbnailFileView::ZVThumbnailFileView(std::shared_ptr<File> file) : ZVFileView(std::move(file)) {
    label_ = std::make_shared<ZVRichText>();
    // The name must keep to one line: the label tells when it does not.
    label_->setTruncationMode(ZVRichText::kTruncationNoted);
    detailLabel_ = std::make_shared<platform::Label>();
    ZVTextStyles::styleLabel(*detailLabel_, kDetailStyle);
    addSubview(label_);
    addSubview(detailLabel_);
    // The labels exist before the colour is set, since setting it passes the colour on to them.
    setBackgroundColor(Qt::white);
    setBackgroundColor(platform::resolveColor(ZVColors::background()));
    layer().setBorderColor(platform::resolveColor(ZVColors::border()));
    layer().setBorderWidth(1);
    layer().setCornerRadius(kCornerRadius);
    bindFile();
}

ZVThumbnailFileView::~ZVThumbnailFileView() = default;

void ZVThumbnailFileView::bindFile() {
    if (thumbnail_) {
        thumbnail_->removeFromSuperview();
        thumbnail_.reset();
    }
    if (file()) {
        thumbnail_ = ZVFileThumbnail::thumbnailForFile(file());
        // Placed at the inset's corner; layoutRows centres it vertically.
        thumbnail_->setFrame(QRectF(QPointF(kInset, kInset), ZVFileThumbnail::kThumbnailSize));
        addSubview(thumbnail_);
    }
    updateLabel();
    updateFileSize();
    observeUpload();
    setNeedsLayout();
}

void ZVThumbnailFileView::observeUpload() {
    // Any earlier observation ends first, so a rebind never keeps the previous file's.
    upload_.reset();
    if (!file() || !file()->isPending()) {
        return;
    }
    upload_ = file()->observe(QStringList{kStatusKey, kUploadProgressKey}, [this](const QString&) {
        // Once the upload ends, the observation is dropped inside its own callback; the update
        // after it shows the final state.
        if (!file() || !file()->isPending()) {
            upload_.reset();
        }
        updateFileSize();
    });
}

platform::AttributedString ZVThumbnailFileView::nameText(const File& file, int style,
                                                         qsizetype length) {
    // A highlighted name keeps its own attributes and ignores the style; a file with no name shows
    // "?".
    if (!file.highlightedName().isEmpty()) {
        return truncateFileName(file.highlightedName(), length);
    }
    const QString name = file.fileName().isEmpty() ? kUnknownName : file.fileName();
    return truncateFileName(
        platform::AttributedString(name, ZVTextStyles::attributesForStyle(style)), length);
}

void ZVThumbnailFileView::updateLabel() {
    label_->setAttributedText(file() ? nameText(*file(), kNameStyle)
                                     : platform::AttributedString());
}

bool ZVThumbnailFileView::showsUploadFailed(const File& file) {
    const File::Status status = file.status();
    // Every status other than these two counts as failed.
    return status != File::Status::Uploading && status != File::Status::OnService;
}

QString ZVThumbnailFileView::failedText(const File& file, const QString& size) {
    const QString reason = file.failureReason();
    // An empty failure reason shows kFailedText instead.
    return platform::format(kFailedFormat, size, reason.isEmpty() ? kFailedText : reason);
}

void ZVThumbnailFileView::updateFileSize() {
    if (!file()) {
        detailLabel_->setText(QString());
        return;
    }
    const QString size = ZVLocalization::formatFileSize(file()->fileSize());
    if (showsUploadFailed(*file())) {
        detailLabel_->setText(failedText(*file(), size));
        detailLabel_->setTextColor(kFailedColor);
        return;
    }
    QString text = uploadedText(size);
    if (file()->status() == File::Status::Uploading) {
        // Floored: progress 0.999 shows 99, so 100 shows only at 1.0.
        const auto percent = static_cast<long>(std::floor(file()->uploadProgress() * 100));
        text = platform::format(kUploadingFormat, percent, size);
    }
    detailLabel_->setText(text);
    // Set every time, or a label that showed a failure before would stay red.
    detailLabel_->setTextColor(
        platform::resolveColor(ZVColorTable::colorWithName(kDetailColorName)));
}

void ZVThumbnailFileView::refresh() {
    updateLabel();
    if (thumbnail_) {
        thumbnail_->refresh();
    }
}

void ZVThumbnailFileView::backgroundColorChanged(const QColor& color) {
    label_->setBackgroundColor(color);
    detailLabel_->setBackgroundColor(color);
}

QRectF ZVThumbnailFileView::layoutRows(QRectF& inset) {
    // Each side is inset by kInset; the inset box goes back through the parameter so callers can
    // place more on the name line.
    inset = bounds().adjusted(kInset, kInset, -kInset, -kInset);
    QRectF rest = inset;
    if (thumbnail_) {
        const QSizeF size = thumbnail_->frame().size();
        thumbnail_->setFrame(
            QRectF(QPointF(inset.left(), inset.center().y() - size.height() / 2), size));
        // The strip holding the thumbnail and the gap after it is taken off the left of the rest.
        CGRectExtractLeft(rest, size.width() + kThumbnailGap);
    }
    const QRectF name = CGRectExtractTop(rest, ZVTextStyles::lineHeightForStyle(kNameLineStyle));
    // The two lines' heights add up to more than the row has: the detail line keeps below the
    // name's, whose descenders its background would otherwise paint over.
    detailLabel_->setFrame(CGRectExtractBottom(
        rest, std::min(rest.height(), ZVTextStyles::lineHeightForStyle(kDetailStyle))));
    // The name line's rectangle is returned unfilled; the caller places the label in it.
    return name;
}

void ZVThumbnailFileView::layoutSubviews() {
    QRectF inset;
    placeName(layoutRows(inset));
}

bool ZVThumbnailFileView::fitName(ZVRichText& label, const File& file, int style,
                                  const platform::AttributedString& suffix, qsizetype shortest) {
    const auto text = [&](qsizetype length) {
        platform::AttributedString name = nameText(file, style, length);
        name.append(suffix);
        return name;
    };
    // Laid out again from the whole name: the box may have widened since.
    label.setAttributedText(text(kMaximumNameLength));
    // For a long name the first try is 24 units, then one fewer each time while the text does not
    // fit, the last try being shortest. The label keeps the last text tried, whether it fits or
    // not.
    for (qsizetype length = std::min(kMaximumNameLength, nameText(file, style).length());
         length-- > shortest && label.truncationState() != ZVRichText::kAllFits;) {
        label.setAttributedText(text(length));
    }
    return label.truncationState() == ZVRichText::kAllFits;
}

void ZVThumbnailFileView::placeName(const QRectF& line) {
    label_->setFrame(line);
    // With no file the label is emptied instead.
    if (!file()) {
        updateLabel();
        return;
    }
    fitName(*label_, *file(), kNameStyle);
}
