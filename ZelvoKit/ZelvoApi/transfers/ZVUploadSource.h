#pragma once

#include "platform/foundation/FileStamp.h"

#include <QtCore/QIODevice>
#include <QtCore/QString>

#include <memory>
#include <optional>

namespace platform {
class AssetRepresentation;
}

// Where the bytes of an upload copy come from: a local file, or an asset of the photo library
// read through the library's own piecewise reading. The copy reads either in pieces on the
// worker, so its checks, hashing and naming are written once. Made on any thread, then used by
// one thread at a time.
class ZVUploadSource {
public:
    virtual ~ZVUploadSource();

    static std::shared_ptr<ZVUploadSource> fromFile(const QString& path);
    static std::shared_ptr<ZVUploadSource> fromAsset(
        std::shared_ptr<platform::AssetRepresentation> stored);

    // The bytes, open for reading from their start; null when the source is gone or unreadable.
    virtual std::unique_ptr<QIODevice> open() const = 0;
    // The version the source is now (one that does not exist once it is gone); none when it
    // cannot be examined. Any thread, also while the bytes are read.
    virtual std::optional<platform::FileStamp> version() const = 0;

protected:
    ZVUploadSource() = default;
};
