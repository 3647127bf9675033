#pragma once

#include "ZelvoKit/support/media/ZVURLRepresentation.h"
#include "platform/foundation/FileStamp.h"

#include <QtCore/QUrl>

#include <memory>
#include <optional>

class QThreadPool;

namespace platform {
class AssetRepresentation;
}

// A photo or video of the library ("assets-library" URL), or a reduced copy of a picture made for
// sending.
//
// An asset loads later: the library finds it, `pool` reads, decodes and shrinks it, and the
// result is handed back to the main thread, where the waiting handlers run. A large asset that is
// no picture to decode (a video) is only measured, as a large local file is: it holds no data()
// and no sha256(), its bytes left in the library for the upload copy to read in pieces. Main
// thread.
class ZVAssetsLibraryURLRepresentation : public ZVURLRepresentation {
public:
    static std::shared_ptr<ZVAssetsLibraryURLRepresentation> create(const QUrl& url,
                                                                    QThreadPool& pool);
    // The picture reduced to a longer side of MaxSentSide, as JPEG when `fileName` names one, else
    // as PNG. Without data when it cannot be encoded. Any thread: the new object is not shared yet.
    static std::shared_ptr<ZVAssetsLibraryURLRepresentation> createWithImage(
        const QImage& image, const QString& fileName);

    // The library's asset has not changed since its reading began; a reduced copy, or a photo
    // the library has not found yet, has nothing to compare.
    bool isCurrent() const override;
    // The asset's file as it was when its reading began.
    std::optional<platform::FileStamp> sourceStamp() const override { return stamp_; }

private:
    struct LoadedAsset;

    ZVAssetsLibraryURLRepresentation() = default;
    void load(const QUrl& url, QThreadPool& pool);
    // Reads and shrinks the stored photo, or measures a large asset. Worker thread.
    static LoadedAsset read(const platform::AssetRepresentation& stored, bool isPhoto,
                            double screenScale);
    void apply(LoadedAsset loaded);

    std::shared_ptr<platform::AssetRepresentation> stored_;
    std::optional<platform::FileStamp> stamp_;
};
