#pragma once

#include "ZelvoKit/support/media/ZVURLRepresentation.h"
#include "platform/foundation/FileStamp.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <optional>

class QThreadPool;

// A local file ("file" URL), read whole and hashed. A small file is loaded or failed from the
// start, so its handlers run at once; a large one is read, hashed and decoded on the pool and
// answers later on the main thread. Main thread.
class ZVFileURLRepresentation : public ZVURLRepresentation {
public:
    // Failures of reading the file, with the platform's numbers.
    static constexpr QLatin1StringView FileReadingDomain{"FileReading"};
    enum FileReadingCode : int {
        FileReadUnknown = 256,
        FileReadNoPermission = 257,
        FileReadNoSuchFile = 260,
    };
    // Files larger than this are read off the main thread: reading and hashing them would stall
    // the screen.
    static constexpr qint64 kLargeFileBytes = 1024 * 1024;

    static std::shared_ptr<ZVFileURLRepresentation> create(const QUrl& url, QThreadPool& pool);

    // The file is as it was when its reading began.
    bool isCurrent() const override;

private:
    struct LoadedFile;

    ZVFileURLRepresentation() = default;
    void load(const QUrl& url, QThreadPool& pool);
    // Any thread.
    static LoadedFile read(const QString& path, double screenScale);
    void apply(LoadedFile loaded);

    QString path_;
    std::optional<platform::FileStamp> stamp_;
};
