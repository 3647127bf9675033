/*
 * Keeps a share that waits to be sent in the application group's user defaults: its account's
 * session id, conversation id, message text and list of file URLs, each under a key ending in the
 * share's index, beside a folder of the same index in the group container. withIndex() reads a
 * record back and keeps only the entries that are upload references or files lying directly in
 * that folder. reportUploadComplete() swaps a local entry for its remote URL and saves the record
 * again, until ready() finds every entry a reference. deleteLocalData() drops the keys and the
 * folder once the share is done with.
 */
#include "ZelvoKit/ZelvoApi/transfers/ZVPendingShareMessage.h"

#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/FileRemoval.h"
#include "platform/foundation/Format.h"
#include "platform/foundation/Paths.h"
#include "platform/foundation/UserDefaults.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

#include <algorithm>

namespace {

using namespace Qt::Literals::StringLiterals;

// Index 3 gives "session_3", "conversation_3", "message_3" and "file_urls_3"; storedIndexes()
// finds records through the first of these.
QString sessionKey(qint64 index) {
    return u"session_%1"_s.arg(index);
}
QString conversationKey(qint64 index) {
    return u"conversation_%1"_s.arg(index);
}
QString messageKey(qint64 index) {
    return u"message_%1"_s.arg(index);
}
QString fileUrlsKey(qint64 index) {
    return u"file_urls_%1"_s.arg(index);
}

}  // namespace

QString ZVPendingShareMessage::applicationGroupIdentifier() {
    return platform::Application::shared().applicationGroupIdentifier();
}

std::shared_ptr<platform::UserDefaults> ZVPendingShareMessage::groupDefaults() {
    return platform::UserDefaults::suite(applicationGroupIdentifier());
}

// Index 3 gives "<container>/3", cleaned. Empty when the group has no container, so isOwnFile()
// then rejects every local file and deleteLocalData() removes no folder.
QString ZVPendingShareMessage::folderPath(qint64 index) {
    const QString container =
        platform::Paths::applicationGroupContainer(applicationGroupIdentifier());
    if (container.isEmpty()) {
        return {};
    }
    return QDir::cleanPath(container + u'/' + QString::number(index));
}

ZVPendingShareMessage::ZVPendingShareMessage(QString sessionId, QString conversationId,
                                             QString message, QStringList fileUrls, qint64 index)
    : sessionId_(std::move(sessionId)),
      conversationId_(std::move(conversationId)),
      message_(std::move(message)),
      fileUrls_(std::move(fileUrls)),
      index_(index) {}

// A record lacking its session or conversation id is no share: null. A missing file list gives a
// share with no files, and a missing message an empty one.
std::shared_ptr<ZVPendingShareMessage> ZVPendingShareMessage::withIndex(qint64 index) {
    const auto defaults = groupDefaults();
    const QString sessionId = defaults->stringForKey(sessionKey(index));
    const QString conversationId = defaults->stringForKey(conversationKey(index));
    if (sessionId.isEmpty() || conversationId.isEmpty()) {
        return nullptr;
    }
    const QString message = defaults->stringForKey(messageKey(index));
    auto share = std::make_shared<ZVPendingShareMessage>(sessionId, conversationId, message,
                                                         QStringList(), index);
    for (const QString& entry :
         defaults->stringArrayForKey(fileUrlsKey(index)).value_or(QStringList())) {
        if (entry.startsWith(UploadReferencePrefix) || share->isOwnFile(entry)) {
            share->fileUrls_.append(entry);
        } else {
            // A record must not make the application send or delete files outside the share.
            ZVLogError(u"ZVPendingShareMessage(%ld): file outside its folder: %@", index, entry);
        }
    }
    return share;
}

// Lists every index that has a session key, negative ones included, in ascending order. An index
// listed here may still give null from withIndex() when its conversation id is missing.
std::vector<qint64> ZVPendingShareMessage::storedIndexes() {
    static const QRegularExpression sessionKeyPattern(u"^session_(-?\\d+)$"_s);
    std::vector<qint64> indexes;
    const QVariantMap values = groupDefaults()->dictionaryRepresentation();
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const QRegularExpressionMatch match = sessionKeyPattern.match(it.key());
        bool valid = false;
        // A number too large for qint64 fails the conversion, so its key is skipped like one that
        // does not match.
        const qint64 index = match.hasMatch() ? match.captured(1).toLongLong(&valid) : 0;
        if (valid) {
            indexes.push_back(index);
        }
    }
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

// True only for a local file directly inside the share's folder. cleanPath() folds "..", so
// "<container>/3/../x" has the container as its parent and is rejected; a file in a subfolder is
// rejected too.
bool ZVPendingShareMessage::isOwnFile(const QString& fileUrl) const {
    const QUrl url(fileUrl);
    const QString folder = folderPath(index_);
    if (!url.isLocalFile() || folder.isEmpty()) {
        return false;
    }
    const QString path = QDir::cleanPath(url.toLocalFile());
    return QFileInfo(path).absolutePath() == folder && !QFileInfo(path).fileName().isEmpty();
}

// Writes all four keys, then synchronizes, so the whole record is stored before the call returns.
void ZVPendingShareMessage::save() const {
    const auto defaults = groupDefaults();
    defaults->setString(sessionId_, sessionKey(index_));
    defaults->setString(conversationId_, conversationKey(index_));
    defaults->setString(message_, messageKey(index_));
    defaults->setObject(fileUrls_, fileUrlsKey(index_));
    defaults->synchronize();
}

// The keys go before the folder, so a record never lists files that are already removed; at worst
// a folder is left with no record.
void ZVPendingShareMessage::deleteLocalData() const {
    const auto defaults = groupDefaults();
    for (const QString& key :
         {sessionKey(index_), conversationKey(index_), messageKey(index_), fileUrlsKey(index_)}) {
        defaults->removeObjectForKey(key);
    }
    defaults->synchronize();
    if (const QString folder = folderPath(index_); !folder.isEmpty()) {
        platform::removeFolderSoon(folder);
    }
}

void ZVPendingShareMessage::reportUploadComplete(const QString& localUrl,
                                                 const QString& remoteUrl) {
    const QString encoded = QUrl(localUrl).toString(QUrl::FullyEncoded);
    const auto entry = std::find_if(fileUrls_.begin(), fileUrls_.end(), [&](const QString& url) {
        return url == localUrl || QUrl(url).toString(QUrl::FullyEncoded) == encoded;
    });
    if (entry == fileUrls_.end()) {
        return;
    }
    *entry = remoteUrl;
    save();
}

// True for an empty file list as well.
bool ZVPendingShareMessage::ready() const {
    return std::all_of(fileUrls_.begin(), fileUrls_.end(),
                       [](const QString& url) { return url.startsWith(UploadReferencePrefix); });
}

// The entries not yet replaced by an upload reference, in their stored order.
QStringList ZVPendingShareMessage::localFileUrls() const {
    QStringList local;
    for (const QString& url : fileUrls_) {
        if (!url.startsWith(UploadReferencePrefix)) {
            local.append(url);
        }
    }
    return local;
}

QString ZVPendingShareMessage::description() const {
    return platform::format(u"<ZVPendingShareMessage %ld>", index_);
}
