#include "ZelvoKit/ZelvoApi/transfers/ZVUploadSource.h"

#include "platform/media/PhotoLibrary.h"

#include <QtCore/QFile>

namespace {

using platform::AssetRepresentation;
using platform::PhotoLibraryError;

// Marks a read error that the photo library did not fill in.
constexpr int kNoError = 0;

class FileSource final : public ZVUploadSource {
public:
    explicit FileSource(QString path) : path_(std::move(path)) {}

    std::unique_ptr<QIODevice> open() const override {
        auto file = std::make_unique<QFile>(path_);
        if (!file->open(QIODevice::ReadOnly)) {
            return nullptr;
        }
        return file;
    }

    std::optional<platform::FileStamp> version() const override {
        return platform::FileStamp::of(path_);
    }

private:
    QString path_;
};

// The asset's bytes as a device that asks the library for each piece where the last one ended,
// straight into the reader's buffer.
class AssetDevice final : public QIODevice {
public:
    explicit AssetDevice(std::shared_ptr<AssetRepresentation> stored)
        : stored_(std::move(stored)) {}

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        PhotoLibraryError error(kNoError, QString());
        const qint64 read = stored_->getBytes(data, offset_, maxSize, &error);
        if (read < 0) {
            setErrorString(error.localizedDescription());
            return -1;
        }
        offset_ += read;
        return read;
    }

    qint64 writeData(const char*, qint64) override { return -1; }

private:
    std::shared_ptr<AssetRepresentation> stored_;
    qint64 offset_ = 0;
};

class AssetSource final : public ZVUploadSource {
public:
    explicit AssetSource(std::shared_ptr<AssetRepresentation> stored)
        : stored_(std::move(stored)) {}

    std::unique_ptr<QIODevice> open() const override {
        // Asked for nothing, the library still says whether it can read the asset at all.
        PhotoLibraryError error(kNoError, QString());
        stored_->getBytes(0, 0, &error);
        if (error.code() != kNoError) {
            return nullptr;
        }
        auto device = std::make_unique<AssetDevice>(stored_);
        // Each piece is the library's answer already: a buffer would only copy it again.
        device->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        return device;
    }

    std::optional<platform::FileStamp> version() const override { return stored_->changeStamp(); }

private:
    std::shared_ptr<AssetRepresentation> stored_;
};

}  // namespace

ZVUploadSource::~ZVUploadSource() = default;

std::shared_ptr<ZVUploadSource> ZVUploadSource::fromFile(const QString& path) {
    return std::make_shared<FileSource>(path);
}

std::shared_ptr<ZVUploadSource> ZVUploadSource::fromAsset(
    std::shared_ptr<AssetRepresentation> stored) {
    return std::make_shared<AssetSource>(std::move(stored));
}
