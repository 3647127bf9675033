#pragma once

#include "ZelvoKit/support/base/ZVError.h"
#include "platform/foundation/FileStamp.h"

#include <QtCore/QByteArray>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtGui/QImage>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A medium the user attaches (a local file or a photo), loaded for sending: its bytes (a large
// local file's or video's stay where they are, see sourceUrl()), name and size, the picture's size,
// a thumbnail to show and, for a large picture, a reduced copy to send instead.
//
// Loading (neither loaded nor error), loaded or failed (error set). Handlers added while
// loading wait for the end of the load; added later, they run at once. Main thread.
class ZVURLRepresentation : public std::enable_shared_from_this<ZVURLRepresentation> {
public:
    using Handler = std::function<void(const std::shared_ptr<ZVURLRepresentation>&)>;
    using ErrorHandler = std::function<void(const ZVErrorPtr&)>;

    // The longer side of a thumbnail, in points.
    static constexpr float ThumbnailSide = 288;
    // A picture whose longer side exceeds this many pixels gets a reduced copy of that side.
    static constexpr float MaxSentSide = 1024;

    virtual ~ZVURLRepresentation();
    ZVURLRepresentation(const ZVURLRepresentation&) = delete;
    ZVURLRepresentation& operator=(const ZVURLRepresentation&) = delete;

    // Either may be empty. Loaded: the handler runs now; failed: the error handler runs now;
    // loading: both wait, after the ones already waiting.
    void addHandler(Handler handler, ErrorHandler errorHandler);
    // Runs the waiting handlers with this representation and forgets all waiting handlers.
    void handleCompletion();
    // Keeps the error and runs the waiting error handlers with it; they are forgotten, the waiting
    // completion handlers are kept.
    void handleError(const ZVErrorPtr& error);

    // Whether the load ended well: data() set, or the bytes left at sourceUrl().
    bool isLoaded() const { return loaded_ || data_; }
    void setLoaded() { loaded_ = true; }
    // None for a large local file or library video, whose bytes are read from sourceUrl() in
    // pieces.
    const std::optional<QByteArray>& data() const { return data_; }
    void setData(std::optional<QByteArray> data) { data_ = std::move(data); }
    // Null when there is none.
    const QImage& thumbnail() const { return thumbnail_; }
    void setThumbnail(QImage thumbnail) { thumbnail_ = std::move(thumbnail); }
    const QString& fileName() const { return fileName_; }
    void setFileName(QString fileName) { fileName_ = std::move(fileName); }
    qint64 fileSize() const { return fileSize_; }
    void setFileSize(qint64 fileSize) { fileSize_ = fileSize; }
    // In pixels, as shown (turned upright); empty for a non-picture.
    QSizeF imageSize() const { return imageSize_; }
    void setImageSize(QSizeF imageSize) { imageSize_ = imageSize; }
    const std::shared_ptr<ZVURLRepresentation>& resized() const { return resized_; }
    void setResized(std::shared_ptr<ZVURLRepresentation> resized) { resized_ = std::move(resized); }
    const ZVErrorPtr& error() const { return error_; }
    // The SHA-256 of data() in hex, when whoever read the data hashed it too; else empty.
    const QString& sha256() const { return sha256_; }
    void setSha256(QString sha256) { sha256_ = std::move(sha256); }
    // Where the bytes were read, a local file or a library asset, when there is such a place (a
    // reduced copy has none): a copy of them can be made again from it.
    const QUrl& sourceUrl() const { return sourceUrl_; }
    void setSourceUrl(QUrl url) { sourceUrl_ = std::move(url); }

    // The source, a local file or a library asset, as it was when it was read; none for bytes
    // that live nowhere else.
    virtual std::optional<platform::FileStamp> sourceStamp() const { return std::nullopt; }
    // Whether the source still holds what was read (or failed to be read) from it. True while
    // there is nothing to compare yet, and for bytes that live nowhere else.
    virtual bool isCurrent() const { return true; }

    // "jpg", "jpeg" or "png", in any case.
    static bool hasPictureExtension(const QString& fileName);

protected:
    ZVURLRepresentation() = default;

    // Decodes encoded picture bytes turned upright by their orientation tag; null when they are
    // not a picture. Any thread.
    static QImage decodeImage(const QByteArray& bytes);
    // The display copy of a picture for a screen of that scale. Any thread.
    static QImage makeThumbnail(const QImage& image, double screenScale);
    // True when a picture of that size gets a reduced copy.
    static bool needsReducedCopy(QSizeF imageSize);

private:
    std::optional<QByteArray> data_;
    bool loaded_ = false;
    QImage thumbnail_;
    QString fileName_;
    qint64 fileSize_ = 0;
    QSizeF imageSize_{0, 0};
    std::shared_ptr<ZVURLRepresentation> resized_;
    ZVErrorPtr error_;
    QString sha256_;
    QUrl sourceUrl_;
    std::vector<Handler> handlers_;
    std::vector<ErrorHandler> errorHandlers_;
};

using ZVURLRepresentationPtr = std::shared_ptr<ZVURLRepresentation>;
