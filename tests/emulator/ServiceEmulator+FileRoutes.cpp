/*
 * Serves file storage: uploads by PUT to two upload paths, and downloads under /files/<id>/<name>.
 * handleFileRequest sends each request to answerUpload or answerDownload. An upload body, which
 * receiveUpload streams into memory or, past kLargeUploadSize, into a temporary file, is checked,
 * charged to the signed-in account and passed to storeBody. storeBody finds its type and pixel
 * size and makes thumbnails. Downloads answer with an ETag, optional byte ranges, scripted
 * replies, faults, and queued cuts that end the body early. Stored files, cuts and the range
 * switch are members guarded by mutex_; pictures are decoded outside the lock.
 */
#include "tests/emulator/EmulatorJson.h"
#include "tests/emulator/ServerConnection.h"
#include "tests/emulator/ServiceEmulator.h"

#include <QtCore/QBuffer>
#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMimeDatabase>
#include <QtCore/QRegularExpression>
#include <QtCore/QScopeGuard>
#include <QtCore/QTemporaryDir>
#include <QtCore/QUrl>
#include <QtCore/QtEndian>
#include <QtGui/QImage>
#include <QtGui/QImageReader>

#include <httplib.h>

#include <algorithm>
#include <ranges>
#include <utility>

namespace zvemu {

namespace {

// Downloads are matched by this prefix. A file's URL is baseUrl() followed by "files/<id>/<escaped
// name>", and the id is the segment after the prefix.
const QString kFilesPrefix = QStringLiteral("/files/");
// Upload answers name the file as this prefix plus its id; storedFile strips the prefix to find
// the file.
const QString kUploadReferencePrefix = QStringLiteral("zelvo-upload:");
// Only these exact paths are uploads.
const QStringList kUploadTargets = {QStringLiteral("/api/file/upload"),
                                    QStringLiteral("/api/avatar/upload")};

constexpr int kStatusPartialContent = 206;
constexpr int kStatusRangeNotSatisfiable = 416;
// What a large upload keeps in memory of its first bytes: enough to find its type and a picture's
// size.
constexpr qsizetype kHeadSize = 256 * 1024;
// The most of a file on disk read at once for a download.
constexpr qint64 kReadPiece = 1 << 20;

// "attachment; filename="<name>"", the name's quotes and backslashes escaped.
QString attachmentFileName(const QByteArray& disposition) {
    // The quoted value may hold backslash escapes: filename="a\"b.txt" gives a"b.txt. An unquoted
    // filename, or none, gives an empty name, which answerUpload reports as a problem.
    static const QRegularExpression pattern(QStringLiteral(R"re(filename="((?:[^"\\]|\\.)*)")re"));
    const QRegularExpressionMatch match = pattern.match(QString::fromUtf8(disposition));
    if (!match.hasMatch()) {
        return {};
    }
    // Each backslash pair is replaced by the character it escapes.
    static const QRegularExpression escaped(QStringLiteral(R"(\\(.))"));
    return match.captured(1).replace(escaped, QStringLiteral("\\1"));
}

// Pixel size of a PNG, GIF or JPEG picture, from its header; none for anything else.
std::optional<std::pair<int, int>> pictureSize(const QByteArray& data) {
    const auto* bytes = reinterpret_cast<const uchar*>(data.constData());
    // PNG keeps width and height as big-endian 32-bit values at bytes 16 and 20, in the first
    // chunk after the 8-byte signature; 24 bytes are needed to read them.
    if (data.startsWith("\x89PNG\r\n\x1a\n") && data.size() >= 24) {
        return std::pair{static_cast<int>(qFromBigEndian<quint32>(bytes + 16)),
                         static_cast<int>(qFromBigEndian<quint32>(bytes + 20))};
    }
    // GIF keeps them as little-endian 16-bit values at bytes 6 and 8.
    if ((data.startsWith("GIF87a") || data.startsWith("GIF89a")) && data.size() >= 10) {
        return std::pair{static_cast<int>(qFromLittleEndian<quint16>(bytes + 6)),
                         static_cast<int>(qFromLittleEndian<quint16>(bytes + 8))};
    }
    if (!data.startsWith("\xff\xd8")) {
        return std::nullopt;
    }
    // Walk the JPEG segments to the first start-of-frame marker.
    qsizetype at = 2;
    // Each segment is 0xFF, a marker byte and a big-endian length that counts itself but not the
    // marker, so the next segment starts 2 + length further on. The loop bound keeps reads up to
    // at + 8 inside the data. Only the head of a large upload is passed in, so a frame header
    // beyond it gives none.
    while (at + 9 < data.size()) {
        if (bytes[at] != 0xff) {
            return std::nullopt;
        }
        const uchar marker = bytes[at + 1];
        const int length = qFromBigEndian<quint16>(bytes + at + 2);
        // C0 to CF are start-of-frame markers, except C4, C8 and CC, which are other kinds of
        // segment.
        const bool startOfFrame =
            marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (startOfFrame) {
            // The frame header holds the height at offset 5 and the width at 7, so they are
            // swapped into (width, height).
            return std::pair{static_cast<int>(qFromBigEndian<quint16>(bytes + at + 7)),
                             static_cast<int>(qFromBigEndian<quint16>(bytes + at + 5))};
        }
        at += 2 + length;
    }
    return std::nullopt;
}

// The picture (of `original` pixels, maybe decoded smaller) made to fit in `side` x `side`
// pixels, as PNG bytes; none when the original fits already.
QByteArray thumbnailBytes(const QImage& picture, QSize original, int side) {
    // The test uses the original size, since a picture decoded from a file may already be small
    // enough; the caller then serves the original for this side.
    if (original.width() <= side && original.height() <= side) {
        return {};
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The picture is scaled only when the decoded picture is larger: a 4000 x 3000 picture at side
    // 400 becomes 400 x 300.
    const QImage fitted =
        picture.width() > side || picture.height() > side
            ? picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : picture;
    fitted.save(&buffer, "PNG");
    return png;
}

// A picture in a file, decoded at most `side` pixels wide and high, never read whole.
std::pair<QImage, QSize> pictureInFile(const QString& path, int side) {
    QImageReader reader(path);
    // size() comes from the header without decoding. An unreadable picture yields a null image and
    // an invalid size, so no thumbnails are made.
    const QSize original = reader.size();
    if (!original.isValid()) {
        return {};
    }
    if (original.width() > side || original.height() > side) {
        // Decoding straight to the smaller size keeps memory low: 8000 x 6000 at side 1000 decodes
        // as 1000 x 750.
        reader.setScaledSize(original.scaled(side, side, Qt::KeepAspectRatio));
    }
    return {reader.read(), original};
}

// A single range "bytes=<first>-[<last>]" or "bytes=-<suffix>", as offsets into `size` bytes:
// (first, length). A range past the end gives a length of 0; anything else none.
std::optional<std::pair<qint64, qint64>> byteRange(const QByteArray& header, qint64 size) {
    // Only a single range matches. A list such as "bytes=0-1,5-6" gives none, and the caller then
    // sends the whole file.
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*bytes=(\d*)-(\d*)\s*$)"));
    const QRegularExpressionMatch match = pattern.match(QString::fromLatin1(header));
    if (!match.hasMatch() || (match.captured(1).isEmpty() && match.captured(2).isEmpty())) {
        return std::nullopt;
    }
    if (match.captured(1).isEmpty()) {
        // A suffix longer than the file means the whole file: for 1000 bytes, "bytes=-200" is
        // (800, 200) and "bytes=-2000" is (0, 1000).
        const qint64 suffix = std::min(match.captured(2).toLongLong(), size);
        return std::pair{size - suffix, suffix};
    }
    const qint64 first = match.captured(1).toLongLong();
    // A start at or past the end, as "bytes=1000-" for 1000 bytes, is the unsatisfiable case that
    // the caller answers with 416.
    if (first >= size) {
        return std::pair{first, qint64{0}};
    }
    // An open end, or one past the file, becomes the last byte: "bytes=900-5000" for 1000 bytes is
    // (900, 100).
    const qint64 last =
        match.captured(2).isEmpty() ? size - 1 : std::min(match.captured(2).toLongLong(), size - 1);
    // A reversed range such as "bytes=500-100" gives none.
    if (last < first) {
        return std::nullopt;
    }
    return std::pair{first, last - first + 1};
}

}  // namespace

ServiceEmulator::UploadBody ServiceEmulator::inMemory(const QByteArray& data) {
    // The whole body stays in memory with no file path; its head is all of the data.
    return UploadBody{data,
                      {},
                      data.size(),
                      QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex(),
                      data};
}

// Streams a request body through `reader`, hashing and counting every chunk into `body`. `body`
// must start empty, since its size is added to. Up to kLargeUploadSize bytes stay in memory. The
// chunk that passes that size opens a temporary file, the held bytes are written first, and from
// then on chunks go to disk while the head grows to kHeadSize. The result is false when the reader
// stops early or a write fails; a partly written file is then removed.
bool ServiceEmulator::receiveUpload(const httplib::ContentReader& reader, UploadBody& body) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QFile file;
    const bool whole = reader([&](const char* bytes, std::size_t length) {
        const auto size = static_cast<qint64>(length);
        hash.addData(QByteArrayView(bytes, size));
        body.size += size;
        if (!file.isOpen() && body.size > kLargeUploadSize) {
            {
                // The directory is made on first need, under the lock, because other requests
                // share filesDir_; the file itself is written outside the lock.
                std::lock_guard lock(mutex_);
                if (!filesDir_) {
                    filesDir_ = std::make_unique<QTemporaryDir>();
                }
                file.setFileName(filesDir_->filePath(newUuid()));
            }
            if (!file.open(QIODevice::WriteOnly) || file.write(body.data) != body.data.size()) {
                return false;
            }
            // The held bytes become the head and are freed; the current chunk is still written
            // below, after them.
            body.head = body.data.left(kHeadSize);
            body.data = QByteArray();
        }
        if (file.isOpen()) {
            if (body.head.size() < kHeadSize) {
                // The head is topped up until it reaches kHeadSize, so it always holds the body's
                // first bytes in order.
                body.head.append(bytes, std::min(size, kHeadSize - body.head.size()));
            }
            // A failed or short write returns false, which stops the reader.
            return file.write(bytes, size) == size;
        }
        body.data.append(bytes, size);
        return true;
    });
    // whole is false when any callback returned false; the file is flushed before its path is
    // handed on.
    if (file.isOpen() && (!whole || !file.flush())) {
        file.remove();
        return false;
    }
    if (file.isOpen()) {
        body.path = file.fileName();
    } else {
        // A small body is its own head.
        body.head = body.data;
    }
    body.sha256 = hash.result().toHex();
    return whole;
}

QString ServiceEmulator::storeFile(const QString& name, const QByteArray& data, Access access,
                                   const QByteArray& contentType) {
    return storeBody(name, inMemory(data), access, contentType);
}

// The file stays where it is: the stored record points at `path` instead of copying it. The hash
// covers the head read first and then the rest from where that read stopped. The result is empty
// when the open or the read fails.
QString ServiceEmulator::storeFileOnDisk(const QString& name, const QString& path,
                                         Access access) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    UploadBody body;
    body.path = path;
    body.size = file.size();
    body.head = file.read(kHeadSize);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(body.head);
    if (!hash.addData(&file)) {
        return {};
    }
    body.sha256 = hash.result().toHex();
    return storeBody(name, std::move(body), access, {});
}

QString ServiceEmulator::storeBody(const QString& name, UploadBody body, Access access,
                                   const QByteArray& contentType) {
    // Builds the record for the file or for one of its thumbnails; all of them share the outer
    // `access`. When no content type is given, it is found from the name and the first bytes.
    const auto made = [&](const QString& fileName, const UploadBody& bytes,
                          const QByteArray& type) {
        StoredFile file;
        file.id = newUuid();
        file.name = fileName;
        file.data = bytes.data;
        file.path = bytes.path;
        file.size = bytes.size;
        file.sha256 = bytes.sha256;
        file.pixelSize = pictureSize(bytes.head);
        file.contentType =
            type.isEmpty()
                ? QMimeDatabase().mimeTypeForFileNameAndData(fileName, bytes.head).name().toLatin1()
                : type;
        file.access = access;
        // The name is percent-escaped in the URL, so "a b.png" ends the URL as "a%20b.png".
        file.url = baseUrl() + kFilesPrefix.mid(1) + file.id + u'/' +
                   QString::fromLatin1(QUrl::toPercentEncoding(fileName));
        return file;
    };
    StoredFile file = made(name, body, contentType);
    std::vector<StoredFile> thumbnails;
    // Made once, as the service makes them on upload; a side the picture fits in is served by the
    // picture itself. A large one is decoded from its file at the largest side.
    QImage picture;
    QSize original;
    // Only PNG, GIF and JPEG get a pixel size, so other formats get no thumbnails even if Qt could
    // decode them.
    if (file.pixelSize && file.path.isEmpty()) {
        picture = QImage::fromData(file.data);
        original = picture.size();
    } else if (file.pixelSize) {
        // One decode at the largest side serves every side.
        std::tie(picture, original) = pictureInFile(file.path, std::ranges::max(kThumbnailSides));
    }
    if (!picture.isNull()) {
        for (const int side : kThumbnailSides) {
            const QByteArray bytes = thumbnailBytes(picture, original, side);
            if (bytes.isEmpty()) {
                // A side the original fits in points at the file's own URL.
                file.thumbnailUrls[side] = file.url;
                continue;
            }
            thumbnails.push_back(
                made(QStringLiteral("%1_%2.png").arg(QFileInfo(name).completeBaseName()).arg(side),
                     inMemory(bytes), "image/png"));
            file.thumbnailUrls[side] = thumbnails.back().url;
        }
    }
    // All records are inserted under one lock, so readers see the file together with its
    // thumbnails.
    std::lock_guard lock(mutex_);
    for (StoredFile& thumbnail : thumbnails) {
        files_[thumbnail.id] = std::move(thumbnail);
    }
    files_[file.id] = file;
    return file.url;
}

std::optional<ServiceEmulator::StoredFile> ServiceEmulator::storedFile(
    const QString& reference) const {
    // Accepts an upload reference, a URL or path under /files/, or a bare id: "zelvo-upload:abc"
    // and "/files/abc/x.png" both look up "abc". Any other reference containing a slash is looked
    // up whole and is not found.
    QString id = reference;
    if (id.startsWith(kUploadReferencePrefix)) {
        id = id.mid(kUploadReferencePrefix.size());
    } else if (id.contains(u'/')) {
        const QString path = QUrl(reference).path();
        if (path.startsWith(kFilesPrefix)) {
            id = path.mid(kFilesPrefix.size()).section(u'/', 0, 0);
        }
    }
    std::lock_guard lock(mutex_);
    const auto it = files_.find(id);
    if (it == files_.end()) {
        return std::nullopt;
    }
    // A copy is returned, so it stays valid after the lock is released.
    return it->second;
}

std::optional<QJsonObject> ServiceEmulator::fileRecord(const QString& reference,
                                                       const QString& conversationId,
                                                       qint64 messageNr) const {
    const std::optional<StoredFile> file = storedFile(reference);
    if (!file) {
        return std::nullopt;
    }
    // account_id is empty for files stored without an upload, because only answerUpload sets it.
    QJsonObject record{{QStringLiteral("mk_rec_type"), QStringLiteral("file")},
                       {QStringLiteral("conversation_id"), conversationId},
                       {QStringLiteral("message_nr"), messageNr},
                       {QStringLiteral("attachment_id"), file->id},
                       {QStringLiteral("account_id"), file->accountId},
                       {QStringLiteral("file_name"), file->name},
                       {QStringLiteral("file_size"), file->size},
                       {QStringLiteral("file_type"), QString::fromLatin1(file->contentType)},
                       {QStringLiteral("file_sha256"), QString::fromLatin1(file->sha256)},
                       {QStringLiteral("file_url"), file->url}};
    if (const auto& size = file->pixelSize) {
        record[QStringLiteral("width")] = size->first;
        record[QStringLiteral("height")] = size->second;
    }
    // One thumb_url_<side> field per side; sides the picture fits in carry the file's own URL.
    for (const auto& [side, url] : file->thumbnailUrls) {
        record[QStringLiteral("thumb_url_%1").arg(side)] = url;
    }
    return record;
}

void ServiceEmulator::setRangeRequests(bool supported) {
    // When off, downloads ignore Range and send no Accept-Ranges header.
    std::lock_guard lock(mutex_);
    rangeRequests_ = supported;
}

void ServiceEmulator::cutDownload(const QString& urlOrPath, qint64 afterBytes, bool hold) {
    // Cuts are keyed by path, so a full URL is reduced to its path and its query is dropped.
    const QString path = urlOrPath.startsWith(u'/') ? urlOrPath : QUrl(urlOrPath).path();
    std::lock_guard lock(mutex_);
    // Each download of the path takes the oldest queued cut; a negative count cuts before the
    // first byte.
    cuts_[path].push_back(DownloadCut{std::max<qint64>(afterBytes, 0), hold});
}

bool ServiceEmulator::handleFileRequest(const httplib::Request& request,
                                        httplib::Response& response, UploadBody* received) {
    const QString target = QString::fromStdString(request.path);
    const bool upload = kUploadTargets.contains(target);
    // False leaves the request to the caller's other handling.
    if (!upload && !target.startsWith(kFilesPrefix)) {
        return false;
    }
    // The server library would cut any answer to a Range request on its own, whatever its
    // status; the storage answers ranges itself. The request object is the server's own.
    const_cast<httplib::Request&>(request).ranges.clear();
    if (upload) {
        // `received` is the body already streamed by receiveUpload, or null to use the recorded
        // raw body.
        answerUpload(request, response, received);
    } else {
        answerDownload(request, response);
    }
    return true;
}

void ServiceEmulator::answerUpload(const httplib::Request& request, httplib::Response& response,
                                   UploadBody* received) {
    RecordedRequest recorded = record(request);
    UploadBody body = received ? std::move(*received) : inMemory(recorded.rawBody);
    // A large body not stored goes at once.
    const auto dropBody = qScopeGuard([&body] {
        if (!body.path.isEmpty()) {
            QFile::remove(body.path);
        }
    });
    const QString ticket = QString::fromStdString(request.get_param_value("ticket"));
    const QString fileName = attachmentFileName(recorded.header("Content-Disposition"));
    QStringList problems;
    if (recorded.httpMethod != u"PUT") {
        problems << QStringLiteral("method %1 instead of PUT").arg(recorded.httpMethod);
    }
    if (ticket.isEmpty()) {
        problems << QStringLiteral("no ticket in the query");
    }
    if (fileName.isEmpty()) {
        problems << QStringLiteral("no file name in Content-Disposition");
    }
    // The ticket from the query and the token cookie are checked together by
    // accountForCredentials.
    const std::optional<Account> account =
        accountForCredentials(ticket, recorded.cookie(u"token_id"));
    bool strict = true;
    {
        std::lock_guard lock(mutex_);
        strict = strictEnvelope_;
        // The problems and the account also go into the stored copy of this request, found by its
        // sequence number, so the request list shows them.
        for (RecordedRequest& stored : requests_) {
            if (stored.sequence == recorded.sequence) {
                stored.problems = problems;
                stored.accountId = account ? account->accountId : QString();
            }
        }
    }
    recorded.problems = problems;

    // A fault is played before any checks; a fault that ends the call leaves no reply here.
    const std::optional<Fault> fault = playFault(request, recorded, response);
    if (fault && fault->endsCall()) {
        return;
    }
    Reply reply;
    // In strict mode, envelope problems get a 400 before authentication is checked; otherwise they
    // are only recorded.
    if (strict && !problems.isEmpty()) {
        reply = Reply::error(400, QStringLiteral("bad_request"), problems.join(u"; "));
    } else if (!account) {
        reply = Reply::error(401, QStringLiteral("not_authenticated"),
                             QStringLiteral("The ticket or the token is not valid."));
    } else if (std::optional<Reply> scripted = takeScript(recorded.path)) {
        reply = *scripted;
    } else {
        const qint64 size = body.size;
        const QByteArray sha256 = body.sha256;
        // exchange empties `body`, so the scope guard finds no path and keeps the file the store
        // now owns.
        const QString url = storeBody(fileName, std::exchange(body, {}), Access::Session, {});
        const QString id = QUrl(url).path().mid(kFilesPrefix.size()).section(u'/', 0, 0);
        QString fileType;
        std::optional<std::pair<int, int>> pixelSize;
        {
            std::lock_guard lock(mutex_);
            // The owner is set after storing, under a second lock, and the type and pixel size are
            // read back as storeBody found them.
            StoredFile& stored = files_[id];
            stored.accountId = account->accountId;
            fileType = QString::fromLatin1(stored.contentType);
            pixelSize = stored.pixelSize;
        }
        QJsonObject description{
            {QStringLiteral("upload_url"), kUploadReferencePrefix + id},
            {QStringLiteral("file_name"), fileName},
            {QStringLiteral("file_size"), size},
            {QStringLiteral("file_sha256"), QString::fromLatin1(sha256)},
            {QStringLiteral("file_type"), fileType},
        };
        if (pixelSize) {
            description[QStringLiteral("width")] = pixelSize->first;
            description[QStringLiteral("height")] = pixelSize->second;
        }
        reply = Reply::ok({{QStringLiteral("files"), QJsonArray{description}}});
    }
    if (fault && fault->answerDelay.count() > 0) {
        // The delay holds the answer after the upload has already been stored.
        hold(fault->answerDelay, recorded);
    }
    // The upload is stored, but the client gets no answer: the connection is shut down and the
    // request's status is recorded as -1.
    if (fault && fault->kind == Fault::Kind::CloseAfterActing) {
        setStatus(recorded.sequence, -1);
        closeServerConnection(request.local_port, request.remote_port);
        return;
    }
    if (fault && fault->kind == Fault::Kind::MalformedJson) {
        const QByteArray json = reply.body.value_or(toJson(reply.json));
        // Half the JSON bytes, such as 20 of 40, so the client receives a cut-off document.
        reply.body = json.left(json.size() / 2);
    } else if (fault && fault->kind == Fault::Kind::WrongContentType) {
        // Keeps the status but replaces the body with HTML.
        reply = Reply::raw(reply.status, "<html><body>Bad Gateway</body></html>",
                           "text/html; charset=utf-8");
    }
    write(recorded, std::move(reply), fault && fault->kind == Fault::Kind::DropConnection,
          response);
}

void ServiceEmulator::answerDownload(const httplib::Request& request, httplib::Response& response) {
    const RecordedRequest recorded = record(request);
    // Downloads play the fault first, then take everything they need from shared state in one
    // lock.
    const std::optional<Fault> fault = playFault(request, recorded, response);
    if (fault && fault->endsCall()) {
        return;
    }
    const QString token = recorded.cookie(u"token_id");
    std::optional<StoredFile> file;
    std::optional<DownloadCut> cut;
    bool signedIn = false;
    bool ranges = true;
    {
        std::lock_guard lock(mutex_);
        const QString id = recorded.path.mid(kFilesPrefix.size()).section(u'/', 0, 0);
        if (auto it = files_.find(id); it != files_.end()) {
            file = it->second;
        }
        for (const auto& [accountId, account] : accounts_) {
            // A session file needs a token cookie that matches credentials issued to any account;
            // the ticket is not checked here.
            signedIn = signedIn || std::any_of(account.issued.begin(), account.issued.end(),
                                               [&](const Credentials& issued) {
                                                   return !token.isEmpty() && issued.token == token;
                                               });
        }
        ranges = rangeRequests_;
        // A queued cut is used up before the method and access checks, so a refused request still
        // consumes one.
        if (auto it = cuts_.find(recorded.path); it != cuts_.end() && !it->second.empty()) {
            cut = it->second.front();
            it->second.pop_front();
        }
    }
    // Method, access and existence are checked in that order, so an unknown file gets 404 whether
    // or not the caller is signed in.
    if (recorded.httpMethod != u"GET") {
        write(recorded, Reply::error(405, QStringLiteral("method_not_allowed")), false, response);
        return;
    }
    if (file && file->access == Access::Session && !signedIn) {
        write(recorded, Reply::error(401, QStringLiteral("not_authenticated")), false, response);
        return;
    }
    if (!file) {
        write(recorded, Reply::error(404, QStringLiteral("not_found"), recorded.path), false,
              response);
        return;
    }
    if (std::optional<Reply> scripted = takeScript(recorded.path)) {
        write(recorded, *scripted, fault && fault->kind == Fault::Kind::DropConnection, response);
        return;
    }

    const qint64 size = file->size;
    // The tag is the first 32 hex digits of the SHA-256, quoted. If-Range must equal it exactly,
    // or else the whole file is sent with 200.
    const QByteArray tag = '"' + file->sha256.left(32) + '"';
    qint64 first = 0;
    qint64 length = size;
    int status = 200;
    const QByteArray rangeHeader = recorded.header("Range");
    const QByteArray ifRange = recorded.header("If-Range");
    if (ranges && !rangeHeader.isNull() && (ifRange.isNull() || ifRange == tag)) {
        const auto range = byteRange(rangeHeader, size);
        if (range && range->second == 0) {
            Reply unsatisfiable =
                Reply::error(kStatusRangeNotSatisfiable, QStringLiteral("range_not_satisfiable"));
            unsatisfiable.withHeader("Content-Range", "bytes */" + QByteArray::number(size));
            write(recorded, unsatisfiable, false, response);
            return;
        }
        if (range) {
            std::tie(first, length) = *range;
            status = kStatusPartialContent;
            // The end is inclusive: first 100 and length 50 of 1000 bytes give "bytes
            // 100-149/1000".
            response.set_header("Content-Range", QStringLiteral("bytes %1-%2/%3")
                                                     .arg(first)
                                                     .arg(first + length - 1)
                                                     .arg(size)
                                                     .toStdString());
        }
    }
    if (ranges) {
        response.set_header("Accept-Ranges", "bytes");
    }
    response.set_header("ETag", tag.toStdString());
    response.status = status;

    qint64 cutAt = length;
    bool holdAtCut = false;
    if (fault && fault->kind == Fault::Kind::DropConnection) {
        // A dropped connection sends half the body, such as 500 of 1001 bytes.
        cutAt = length / 2;
    }
    // A queued cut applies only when it falls before the end, and then it overrides the drop
    // fault.
    if (cut && cut->afterBytes < length) {
        cutAt = cut->afterBytes;
        holdAtCut = cut->hold;
    }
    // A download that will be cut is recorded with status -1.
    setStatus(recorded.sequence, cutAt < length ? -1 : status);
    if (length == 0) {
        response.set_content("", file->contentType.toStdString());
        return;
    }
    // A file on disk is read in pieces as the body goes out.
    const auto data = std::make_shared<QByteArray>(file->data);
    // An empty path leaves the QFile closed, which the provider takes as the in-memory case.
    const auto onDisk = std::make_shared<QFile>(file->path);
    if (!file->path.isEmpty() && !onDisk->open(QIODevice::ReadOnly)) {
        write(recorded, Reply::error(500, QStringLiteral("unreadable")), false, response);
        return;
    }
    // The headers promise the whole body; a cut ends the connection after part of it.
    response.set_content_provider(
        static_cast<std::size_t>(length), file->contentType.toStdString(),
        [this, data, onDisk, first, cutAt, holdAtCut, recorded](
            std::size_t offset, std::size_t size, httplib::DataSink& sink) {
            // offset counts from the start of the range, so both sources are read at first +
            // offset, and in memory the chunk stops at the cut.
            const auto at = static_cast<qint64>(offset);
            if (at < cutAt && !onDisk->isOpen()) {
                const qint64 chunk = std::min<qint64>(static_cast<qint64>(size), cutAt - at);
                return sink.write(data->constData() + first + at, static_cast<std::size_t>(chunk));
            }
            if (at < cutAt) {
                // Each disk read is capped at kReadPiece; a short read ends the body.
                const qint64 chunk = std::min({static_cast<qint64>(size), cutAt - at, kReadPiece});
                const QByteArray piece =
                    onDisk->seek(first + at) ? onDisk->read(chunk) : QByteArray();
                return piece.size() == chunk &&
                       sink.write(piece.constData(), static_cast<std::size_t>(piece.size()));
            }
            // With hold, the connection stays open for up to kMaxHold before it ends.
            if (holdAtCut) {
                hold(kMaxHold, recorded);
            }
            // Returning false tells the server library to stop sending and end the connection.
            return false;
        });
}

}  // namespace zvemu
