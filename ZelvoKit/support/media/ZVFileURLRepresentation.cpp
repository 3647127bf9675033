#include "ZelvoKit/support/media/ZVFileURLRepresentation.h"

#include "ZelvoKit/support/base/DataUtils.h"
#include "ZelvoKit/support/media/ImageUtils.h"
#include "ZelvoKit/support/media/ZVAssetsLibraryURLRepresentation.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Scheduler.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QThreadPool>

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
    QByteArray data;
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
    if (!info.isFile() || info.size() <= kLargeFileBytes) {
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
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        loaded.error = fileError(
            FileReadUnknown,
            platform::format(u"The file “%@” couldn’t be read: %@", name, file.errorString()));
        return loaded;
    }
    loaded.fileSize = info.size();
    loaded.fileName = name;
    loaded.sha256 = ::sha256(bytes);
    loaded.data = std::move(bytes);
    if (!hasPictureExtension(name))
        return loaded;
    const QImage image = decodeImage(loaded.data);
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
    setSha256(std::move(loaded.sha256));
    setImageSize(loaded.imageSize);
    setThumbnail(std::move(loaded.thumbnail));
    setResized(std::move(loaded.resized));
    handleCompletion();
}
