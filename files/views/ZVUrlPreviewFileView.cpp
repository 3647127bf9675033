/*
 * Builds a link's card from a File: an optional picture, a title, a description and a domain line,
 * inside a rounded border. bindFile() rebuilds the picture view and fills the labels, hiding any
 * whose text is empty. layoutSubviews() then stacks them within the insets, and heightForFile()
 * computes the same stack's height from the file alone, without a view.
 * FileUrlPreview::showSideBySide() decides whether the picture sits beside the title or above it,
 * and both sizing and layout follow that choice.
 */
#include "files/views/ZVUrlPreviewFileView.h"

#include "ZelvoKit/model/File.h"
#include "ZelvoKit/support/text/ZVLocalization.h"
#include "files/thumbnails/ZVFileThumbnail.h"
#include "files/views/FileUrlPreview.h"
#include "platform/foundation/Format.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/text/AttributedText.h"
#include "toolkit/richtext/ZVRichText.h"
#include "toolkit/style/Geometry.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/style/ZVTextStyles.h"

#include <QtCore/QUrl>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

ZVUrlPreviewFileView::ZVUrlPreviewFileView(std::shared_ptr<File> file)
    : ZVFileView(std::move(file)) {
    titleLabel_ = std::make_shared<ZVRichText>();
    descriptionLabel_ = std::make_shared<ZVRichText>();
    domainLabel_ = std::make_shared<platform::Label>();
    ZVTextStyles::styleLabel(*domainLabel_, kDomainStyle);
    addSubview(titleLabel_);
    addSubview(descriptionLabel_);
    addSubview(domainLabel_);
    layer().setBorderColor(platform::resolveColor(ZVColors::border()));
    layer().setBorderWidth(1);
    layer().setCornerRadius(kCornerRadius);
    bindFile();
}

ZVUrlPreviewFileView::~ZVUrlPreviewFileView() = default;

QSizeF ZVUrlPreviewFileView::pictureSize(const File& file, qreal cardWidth) {
    if (file.previewUrl().isNull()) {
        return {0, 0};
    }
    // Beside the title a picture is small; above it, it fits within the card's insets.
    if (FileUrlPreview::showSideBySide(file)) {
        return file.previewSize();
    }
    // Above the title the picture is scaled to the card's width less both insets: 290 for a
    // 300-wide card.
    return pictureSizeForWidth(file, cardWidth - 2 * kInset);
}

qreal ZVUrlPreviewFileView::heightForFile(const File& file, qreal width) {
    // The card never grows past 300; a narrower one wraps its texts at 12 less, so a width of 250
    // gives 238.
    const qreal cardWidth = std::min(width, kWidth);
    const qreal textWidth = std::max<qreal>(0, cardWidth - (kWidth - kTextWidth));
    qreal height = pictureSize(file, cardWidth).height();
    if (!file.urlTitle().isEmpty()) {
        const qreal title = FileUrlPreview::textHeightForWidth(file, textWidth);
        // Side by side, the taller of picture and title sets the row; stacked, their heights add.
        height = FileUrlPreview::showSideBySide(file) ? std::max(height, title) : height + title;
    }
    return height + FileUrlPreview::descriptionHeightForWidth(file, textWidth) +
           ZVTextStyles::lineHeightForStyle(kDomainStyle) + 2 * kInset;
}

qreal ZVUrlPreviewFileView::heightForWidth(qreal width) const {
    // Without a file, the current frame height is kept.
    return file() ? heightForFile(*file(), width) : frame().height();
}

QString ZVUrlPreviewFileView::domainText(const File& file) {
    QString host = QUrl(file.attachmentId()).host();
    if (host.startsWith(u"www."_s)) {
        host = host.mid(4);
    }
    // With neither a title nor a description, the original file's name and formatted size replace
    // the host.
    if (file.urlTitle().isEmpty() && file.urlDescription().isEmpty() &&
        !file.origFileName().isEmpty()) {
        return platform::format(kOriginalFileFormat, file.origFileName(),
                                ZVLocalization::formatFileSize(file.origFileSize()));
    }
    return host;
}

void ZVUrlPreviewFileView::bindFile() {
    // A rebind drops the old picture first, so a file without one shows none.
    if (preview_) {
        preview_->removeFromSuperview();
        preview_.reset();
    }
    const File* shown = file().get();
    if (shown && !shown->previewUrl().isNull()) {
        preview_ = ZVFileThumbnail::previewForFile(file());
        preview_->setFrame(QRectF(QPointF(kInset, kInset), shown->previewSize()));
        preview_->setBackgroundColor(Qt::white);
        preview_->layer().setBorderColor(Qt::transparent);
        preview_->layer().setCornerRadius(kCornerRadius);
        // Index 0 keeps the picture beneath the labels; layoutSubviews() resizes it later.
        insertSubview(preview_, 0);
    }
    const auto title = shown ? FileUrlPreview::urlText(*shown) : platform::AttributedString();
    const auto description =
        shown ? FileUrlPreview::descriptionText(*shown) : platform::AttributedString();
    titleLabel_->setAttributedText(title);
    titleLabel_->setHidden(title.isEmpty());
    descriptionLabel_->setAttributedText(description);
    descriptionLabel_->setHidden(description.isEmpty());
    const QString domain = shown ? domainText(*shown) : QString();
    domainLabel_->setText(domain);
    domainLabel_->setHidden(domain.isEmpty());
    setNeedsLayout();
}

void ZVUrlPreviewFileView::refresh() {
    if (preview_) {
        preview_->refresh();
    }
}

void ZVUrlPreviewFileView::backgroundColorChanged(const QColor& color) {
    titleLabel_->setBackgroundColor(color);
    descriptionLabel_->setBackgroundColor(color);
    domainLabel_->setBackgroundColor(color);
    if (preview_) {
        preview_->setBackgroundColor(color);
    }
}

void ZVUrlPreviewFileView::layoutSubviews() {
    // Rows are taken from rest in turn, and the description gets whatever remains.
    QRectF rest = bounds().adjusted(kInset, kInset, -kInset, -kInset);
    const File* shown = file().get();
    if (!shown) {
        // Without a file, the labels keep their previous frames.
        return;
    }
    const QSizeF picture = pictureSize(*shown, bounds().width());
    if (preview_) {
        preview_->setFrame(QRectF(rest.topLeft(), picture));
    }
    const qreal titleHeight = FileUrlPreview::textHeightForWidth(*shown, rest.width());
    QRectF titleArea;
    if (FileUrlPreview::showSideBySide(*shown)) {
        titleArea = rest;
        // The title starts after the picture and the gap. Then a row as tall as the taller of
        // picture and title is cut from the top of rest.
        CGRectExtractLeft(titleArea, picture.width() + FileUrlPreview::kPictureGap);
        CGRectExtractTop(rest, std::max(picture.height(), titleHeight));
    } else {
        if (preview_) {
            // Space for a picture is taken only when a picture view exists.
            CGRectExtractTop(rest, picture.height());
        }
        titleArea = CGRectExtractTop(rest, titleHeight);
    }
    domainLabel_->setFrame(
        CGRectExtractBottom(rest, ZVTextStyles::lineHeightForStyle(kDomainStyle)));
    if (!titleLabel_->isHidden()) {
        titleLabel_->setFrame(QRectF(titleArea.topLeft(), QSizeF(titleArea.width(), titleHeight)));
    }
    descriptionLabel_->setFrame(rest);
}
