#pragma once

#include "files/views/ZVFileView.h"
#include "platform/foundation/ObserverList.h"

class ZVFileThumbnail;
class ZVRichText;
namespace platform {
class Label;
}  // namespace platform

// A bordered row with the file's thumbnail, its name and its size, or how its upload goes.
class ZVThumbnailFileView : public ZVFileView {
public:
    static constexpr qreal kWidth = 300;
    static constexpr qreal kHeight = 61;
    static constexpr qreal kInset = 10;
    static constexpr qreal kThumbnailGap = 5;
    static constexpr qreal kCornerRadius = 4;
    static constexpr int kNameStyle = 7;
    // The name's line is as high as body text.
    static constexpr int kNameLineStyle = 5;
    static constexpr int kDetailStyle = 13;
    static inline const QString kUploadingFormat = QStringLiteral("Uploading %ld%% of %@");
    static inline const QString kFailedFormat = QStringLiteral("%@ (%@)");
    static inline const QString kFailedText = QStringLiteral("Failed");
    static inline const QString kDetailColorName = QStringLiteral("messageComment");
    static const QColor kFailedColor;

    explicit ZVThumbnailFileView(std::shared_ptr<File> file);
    ~ZVThumbnailFileView() override;

    const std::shared_ptr<ZVRichText>& label() const { return label_; }
    const std::shared_ptr<ZVFileThumbnail>& thumbnail() const { return thumbnail_; }
    const std::shared_ptr<platform::Label>& detailLabel() const { return detailLabel_; }
    bool isObservingUpload() const { return upload_.isActive(); }

    // The name: its search highlighting when it has one, cut to `length` + 3 units.
    static platform::AttributedString nameText(const File& file, int style,
                                               qsizetype length = kMaximumNameLength);
    // The name followed by `suffix`, the name cut shorter (its ellipsis shown), down to
    // `shortest`, until the whole keeps to the label's one line: false when it does not. The label
    // must note its truncation.
    static bool fitName(ZVRichText& label, const File& file, int style,
                        const platform::AttributedString& suffix = {}, qsizetype shortest = 0);

    // Whether the file shows as failed: neither on the service nor on its way there. Every view
    // of a file tells it the same way.
    static bool showsUploadFailed(const File& file);
    // The detail of such a file: its size, then why (or that) its upload failed.
    static QString failedText(const File& file, const QString& size);

    void updateFileSize();
    void updateLabel();
    void refresh() override;
    void layoutSubviews() override;

protected:
    void bindFile() override;
    void backgroundColorChanged(const QColor& color) override;
    // The detail line of a file that is on the service.
    virtual QString uploadedText(const QString& size) const { return size; }
    // The inset bounds and where the name goes.
    QRectF layoutRows(QRectF& inset);
    // The name's line; a name wider than it is cut shorter, so that it keeps to the line.
    void placeName(const QRectF& line);

private:
    void observeUpload();

    std::shared_ptr<ZVRichText> label_;
    std::shared_ptr<ZVFileThumbnail> thumbnail_;
    std::shared_ptr<platform::Label> detailLabel_;
    platform::Observation upload_;
};
