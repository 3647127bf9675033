#include "ZelvoKit/support/media/ZVFileURLRepresentation.h"

#include "ZelvoKit/support/base/DataUtils.h"
#include "ZelvoKit/support/media/ImageUtils.h"
#include "ZelvoKit/support/media/ZVAssetsLibraryURLRepresentation.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Scheduler.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThreadPool>
#include <QtGui/QImageReader>

#include <algorithm>

namespace {

ZVErrorPtr fileError(int code, const QString& text) {
    return ZVError::errorWithDomain(ZVFileURLRepresentation::FileReadingDomain, code,
                                    {{ZVError::LocalizedDescriptionKey, text}});
}

}  // namespace

struct ZVFileURLRepresentation::LoadedFile {
    ZVErrorPtr error;
    QString fileName;
    qint64 fileSize = 0;
    std::optional<QByteArray> data;
    QString sha256;
    QSizeF imageSize{0, 0};
    QImage thumbnail;
    ZVURLRepresentationPtr resized;
};

std::shared_ptr<ZVFileURLRepresentation> ZVFileURLRepresentation::create(const QUrl& url,
                                                                         QThreadPool& pool) {
    std::shared_ptr<ZVFileURLRepresentation> representation(new ZVFileURLRepresentation());
    representation->load(url, pool);
    return representation;
}

void ZVFileURLRepresentation::load(const QUrl& url, QThreadPool& pool) {
    const QString path = url.toLocalFile();
    setSourceUrl(url);
    path_ = path;
    // Taken before the bytes are read: a change made while they are read is seen as one.
    stamp_ = platform::FileStamp::of(path);
    const double screenScale = ScreenScale();
    const QFileInfo info(path);
    // A large file is measured, not read: only a picture needs the pool, to be decoded.
    if (!info.isFile() || info.size() <= kLargeFileBytes || !hasPictureExtension(info.fileName())) {
        apply(read(path, screenScale));
        return;
    }
    // Held strongly: whoever asked still waits for an answer after the loader forgets this object.
    auto self = std::static_pointer_cast<ZVFileURLRepresentation>(shared_from_this());
    pool.start([self = std::move(self), path, screenScale]() mutable {
        auto loaded = std::make_shared<LoadedFile>(read(path, screenScale));
        // The last reference may be this one; its handlers must die on the main thread.
        platform::Scheduler::main().post(
            [self = std::move(self), loaded] { self->apply(std::move(*loaded)); });
    });
}

ZVFileURLRepresentation::LoadedFile ZVFileURLRepresentation::read(const QString& path,
                                                                  double screenScale) {
    LoadedFile loaded;
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (path.isEmpty() || !info.exists()) {
        loaded.error = fileError(
            FileReadNoSuchFile,
            platform::format(u"The file “%@” couldn’t be opened because there is no such file.",
                             name));
        return loaded;
    }
    // A folder or a file that cannot be read would otherwise leave its handlers waiting forever.
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        const int code =
            info.isFile() && !info.isReadable() ? FileReadNoPermission : FileReadUnknown;
        loaded.error = fileError(
            code, platform::format(u"The file “%@” couldn’t be opened: %@", name,
                                   info.isFile() ? file.errorString()
                                                 : QStringLiteral("it is not a regular file")));
        return loaded;
    }
    loaded.fileSize = info.size();
    loaded.fileName = name;
    if (loaded.fileSize > kLargeFileBytes) {
        // Left where it is: the upload copy reads and hashes it in pieces.
        if (hasPictureExtension(name))
            readPicture(file, loaded, screenScale);
        return loaded;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        loaded.error = fileError(
            FileReadUnknown,
            platform::format(u"The file “%@” couldn’t be read: %@", name, file.errorString()));
        return loaded;
    }
    loaded.sha256 = ::sha256(bytes);
    loaded.data = std::move(bytes);
    if (!hasPictureExtension(name))
        return loaded;
    const QImage image = decodeImage(*loaded.data);
    if (image.isNull())
        return loaded;
    loaded.imageSize = QSizeF(image.size());
    loaded.thumbnail = makeThumbnail(image, screenScale);
    if (needsReducedCopy(loaded.imageSize)) {
        auto reduced = ZVAssetsLibraryURLRepresentation::createWithImage(image, name);
        if (reduced->data())
            loaded.resized = std::move(reduced);
    }
    return loaded;
}

void ZVFileURLRepresentation::readPicture(QFile& file, LoadedFile& loaded, double screenScale) {
    QImageReader reader(&file);
    // Cameras store pictures as the sensor saw them and say in a tag how to turn them.
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (!stored.isValid())
        return;
    QSizeF shown(stored);
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        shown.transpose();
    // Decoded no larger than the largest use of it, the copy sent in its place or the thumbnail:
    // a reader that can decodes at that size, so the whole picture is never held.
    const double largest = std::max<double>(MaxSentSide, ThumbnailSide * screenScale);
    const double longer = std::max(stored.width(), stored.height());
    if (longer > largest)
        reader.setScaledSize((QSizeF(stored) * (largest / longer)).toSize());
    const QImage image = reader.read();
    if (image.isNull())
        return;
    loaded.imageSize = shown;
    // Its proportions taken from the stored size: the decoded one is rounded.
    const auto side = static_cast<float>(ThumbnailSide * screenScale);
    const bool wide = shown.width() > shown.height();
    loaded.thumbnail = ResizeImageToSize(
        image, wide ? side : static_cast<float>(side * shown.width() / shown.height()),
        wide ? static_cast<float>(side * shown.height() / shown.width()) : side);
    if (needsReducedCopy(loaded.imageSize)) {
        auto reduced = ZVAssetsLibraryURLRepresentation::createWithImage(image, loaded.fileName);
        if (reduced->data())
            loaded.resized = std::move(reduced);
    }
}

bool ZVFileURLRepresentation::isCurrent() const {
    return platform::FileStamp::of(path_) == stamp_;
}

void ZVFileURLRepresentation::apply(LoadedFile loaded) {
    if (loaded.error) {
        handleError(loaded.error);
        return;
    }
    setFileSize(loaded.fileSize);
    setFileName(std::move(loaded.fileName));
    setData(std::move(loaded.data));
    setLoaded();
    setSha256(std::move(loaded.sha256));
    setImageSize(loaded.imageSize);
    setThumbnail(std::move(loaded.thumbnail));
    setResized(std::move(loaded.resized));
    handleCompletion();
}
