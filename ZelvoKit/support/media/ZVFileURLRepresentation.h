#pragma once

#include "ZelvoKit/support/media/ZVURLRepresentation.h"
#include "platform/foundation/FileStamp.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

class QFile;
class QThreadPool;

// A local file ("file" URL). A small file is read whole and hashed; a large one is only measured,
// its bytes left in the file for the upload copy to read in pieces, so it holds no data() and no
// sha256(). Either is loaded or failed from the start, so its handlers run at once, but a large
// picture, decoded at the size it is shown on the pool, answers later on the main thread. Main
// thread.
class ZVFileURLRepresentation : public ZVURLRepresentation {
public:
    // Failures of reading the file, with the platform's numbers.
    static constexpr QLatin1StringView FileReadingDomain{"FileReading"};
    enum FileReadingCode : int {
        FileReadUnknown = 256,
        FileReadNoPermission = 257,
        FileReadNoSuchFile = 260,
    };
    // Files larger than this are not read here: reading and hashing them would stall the screen
    // and hold them whole.
    static constexpr qint64 kLargeFileBytes = 1024 * 1024;

    static std::shared_ptr<ZVFileURLRepresentation> create(const QUrl& url, QThreadPool& pool);

    // The file is as it was when its reading began.
    bool isCurrent() const override;
    std::optional<platform::FileStamp> sourceStamp() const override { return stamp_; }

private:
    struct LoadedFile;

    ZVFileURLRepresentation() = default;
    void load(const QUrl& url, QThreadPool& pool);
    // Any thread.
    static LoadedFile read(const QString& path, double screenScale);
    // The size, thumbnail and reduced copy of a large picture, decoded small. Any thread.
    static void readPicture(QFile& file, LoadedFile& loaded, double screenScale);
    void apply(LoadedFile loaded);

    QString path_;
    std::optional<platform::FileStamp> stamp_;
};
