/*
 * Adds the posted date to the thumbnail row, right-aligned on the name line, and puts the sender's
 * full name into the detail line. Each override runs the base step first and then handles the date
 * label. The constructor binds a second time once the label exists, which also makes the thumbnail
 * anew.
 */
#include "files/views/ZVDetailedFileView.h"

#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/text/ZVLocalization.h"
#include "platform/foundation/Format.h"
#include "platform/ui/controls/Label.h"
#include "toolkit/richtext/ZVRichText.h"
#include "toolkit/style/ZVTextStyles.h"

ZVDetailedFileView::ZVDetailedFileView(std::shared_ptr<File> file)
    : ZVThumbnailFileView(std::move(file)) {
    timestampLabel_ = std::make_shared<platform::Label>();
    ZVTextStyles::styleLabel(*timestampLabel_, kTimestampStyle);
    timestampLabel_->setBackgroundColor(backgroundColor());
    addSubview(timestampLabel_);
    bindFile();
}

void ZVDetailedFileView::bindFile() {
    ZVThumbnailFileView::bindFile();
    // The base's constructor binds before this view has its own label.
    // A file the service sent no time for says nothing of one, rather than a placeholder.
    if (timestampLabel_) {
        const QDateTime posted = file() ? file()->postedTime() : QDateTime();
        timestampLabel_->setText(posted.isValid() ? ZVLocalization::formatDate(posted, true)
                                                  : QString());
    }
}

QString ZVDetailedFileView::uploadedText(const QString& size) const {
    const auto session = file() ? file()->repositorySession() : nullptr;
    // With no file or no session the sender is empty, and the format still gets the size.
    const QString sender = session ? session->fullNameOfContact(file()->accountId()) : QString();
    return platform::format(kSenderFormat, sender, size);
}

void ZVDetailedFileView::backgroundColorChanged(const QColor& color) {
    ZVThumbnailFileView::backgroundColorChanged(color);
    if (timestampLabel_) {
        timestampLabel_->setBackgroundColor(color);
    }
}

void ZVDetailedFileView::layoutSubviews() {
    QRectF inset;
    QRectF name = layoutRows(inset);
    // Sized to its text first, since its width sets where the name line ends: the name stops
    // kTimestampGap before the date.
    timestampLabel_->sizeToFit();
    const QSizeF stamp = timestampLabel_->frame().size();
    timestampLabel_->setFrame(QRectF(QPointF(inset.right() - stamp.width(), name.top()), stamp));
    name.setRight(timestampLabel_->frame().left() - kTimestampGap);
    placeName(name);
}
