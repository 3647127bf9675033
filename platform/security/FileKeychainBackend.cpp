/*
 * Caches the decoded keychain items together with the file stamp they were read under, so load()
 * reads and decodes the file again only when its stamp differs from the last one seen. A missing
 * file yields an empty list; a missing path or an unreadable file yields no list. store() encodes
 * the items, writes them atomically with owner-only permissions, then keeps them and the new stamp
 * as the cache, so the next load() returns them without reading.
 */
#include "platform/security/FileKeychainBackend.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/OwnerOnly.h"
#include "platform/foundation/SystemLog.h"
#include "platform/security/KeychainCodec.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <utility>

namespace platform {

FileKeychainBackend::FileKeychainBackend(QString filePath) : filePath_(std::move(filePath)) {}

std::optional<std::vector<KeychainItem>> FileKeychainBackend::load() {
    if (filePath_.isEmpty()) {
        systemLog(QStringLiteral("Keychain: no place for the keychain file"));
        return std::nullopt;
    }
    const std::optional<FileStamp> stamp = FileStamp::of(filePath_);
    if (!stamp) {
        systemLogFormat(u"Keychain: cannot examine %@", filePath_);
        return std::nullopt;
    }
    // Equal stamps mean the file is as it was when last read or written here, so the cached items
    // still hold.
    if (loadedStamp_ && *loadedStamp_ == *stamp) {
        return items_;
    }
    // A file that does not exist is an empty keychain, and its stamp is cached too.
    if (!stamp->exists) {
        items_.clear();
        loadedStamp_ = stamp;
        return items_;
    }
    QFile file(filePath_);
    if (!file.open(QIODevice::ReadOnly)) {
        systemLogFormat(u"Keychain: cannot read %@: %@", filePath_, file.errorString());
        return std::nullopt;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        systemLogFormat(u"Keychain: cannot read %@: %@", filePath_, file.errorString());
        return std::nullopt;
    }
    items_ = decodeKeychainItems(bytes, filePath_);
    loadedStamp_ = stamp;
    return items_;
}

bool FileKeychainBackend::store(const std::vector<KeychainItem>& items) {
    if (filePath_.isEmpty()) {
        systemLog(QStringLiteral("Keychain: no place for the keychain file"));
        return false;
    }
    const QByteArray bytes = encodeKeychainItems(items);

    makeOwnerOnlyFolder(QFileInfo(filePath_).absolutePath());
    // On failure the temporary file goes with `file`, and the old file stays as it was.
    QString error;
    if (!writeFileAtomically(filePath_, bytes, kOwnerOnlyFile, &error)) {
        systemLogFormat(u"Keychain: cannot write %@: %@", filePath_, error);
        return false;
    }
    items_ = items;
    // If the stamp cannot be taken, loadedStamp_ is left empty and the next load() reads the file
    // again.
    loadedStamp_ = FileStamp::of(filePath_);
    return true;
}

}  // namespace platform
