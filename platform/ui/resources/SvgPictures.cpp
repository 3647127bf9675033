#include "platform/ui/resources/SvgPictures.h"

#include <QtCore/QFile>
#include <QtCore/QtMath>
#include <QtGui/QImageReader>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace platform::SvgPictures {

namespace {

constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;
constexpr qsizetype kBytesPerPixel = 4;
// Every part starts on such a boundary: an image is made over the stored pixels in place.
constexpr qsizetype kAlignment = 16;
constexpr std::uint32_t kMagic = 0x5A565034;  // A new layout takes a new number.

// The file: this header, the version of the Qt that drew the pictures, an index entry a picture,
// the pictures' names (UTF-8), the SVGs they were drawn from (kept whole: comparing their few
// hundred bytes costs less than hashing them), then each picture's pixels row by row, as `draw`
// left them in memory. Each part is padded to the alignment. All but the pixels lie together at
// the start: finding and checking the pictures touches a few pages of the file, not one or two a
// picture. It is read on the machine that wrote it; the magic number read in another byte order
// does not match.
struct FileHeader {
    std::uint32_t magic = 0;
    std::uint32_t count = 0;
    double scale = 0;
    std::uint64_t qtVersionSize = 0;
};

// Offsets count from the start of the file.
struct IndexEntry {
    std::uint64_t nameOffset = 0;
    std::uint64_t nameSize = 0;
    std::uint64_t svgOffset = 0;
    std::uint64_t svgSize = 0;
    std::uint64_t pixelsOffset = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

qsizetype padded(qsizetype size) {
    return (size + kAlignment - 1) / kAlignment * kAlignment;
}

QByteArrayView qtVersion() {
    return QByteArrayView(qVersion());
}

void append(QByteArray& out, const void* data, qsizetype size) {
    out.append(static_cast<const char*>(data), size);
    out.append(padded(out.size()) - out.size(), '\0');
}

void releaseStock(void* stock) {
    delete static_cast<std::shared_ptr<const Stock>*>(stock);
}

}  // namespace

QImage draw(const QString& svgPath, qreal scale) {
    QImageReader reader(svgPath);
    const QSize points = reader.size();
    if (!points.isValid()) {
        return {};
    }
    reader.setScaledSize(QSize(qCeil(points.width() * scale), qCeil(points.height() * scale)));
    QImage image = reader.read();
    image.setDevicePixelRatio(scale);
    return image.convertToFormat(kFormat);
}

bool isDrawnAhead(const QByteArray& svg) {
    return !svg.contains("<text");
}

QString fileName(qreal scale) {
    return QStringLiteral("drawn@") + QString::number(scale) + QStringLiteral("x.pictures");
}

QByteArray store(const std::vector<Drawn>& pictures, qreal scale) {
    const FileHeader file{kMagic, std::uint32_t(pictures.size()), scale,
                          std::uint64_t(qtVersion().size())};
    std::vector<QByteArray> names;
    std::vector<QImage> images;
    for (const Drawn& drawn : pictures) {
        names.push_back(drawn.name.toUtf8());
        images.push_back(drawn.picture.convertToFormat(kFormat));
    }
    // Where each part will lie.
    std::vector<IndexEntry> index(pictures.size());
    qsizetype at = padded(sizeof file) + padded(qtVersion().size()) +
                   padded(qsizetype(sizeof(IndexEntry) * index.size()));
    for (std::size_t i = 0; i < index.size(); ++i) {
        index[i].nameOffset = std::uint64_t(at);
        index[i].nameSize = std::uint64_t(names[i].size());
        at += names[i].size();
    }
    for (std::size_t i = 0; i < index.size(); ++i) {
        index[i].svgOffset = std::uint64_t(at);
        index[i].svgSize = std::uint64_t(pictures[i].svg.size());
        at += pictures[i].svg.size();
    }
    at = padded(at);
    for (std::size_t i = 0; i < index.size(); ++i) {
        index[i].pixelsOffset = std::uint64_t(at);
        index[i].width = images[i].width();
        index[i].height = images[i].height();
        at += padded(images[i].width() * kBytesPerPixel * images[i].height());
    }
    QByteArray out;
    out.reserve(at);
    append(out, &file, sizeof file);
    append(out, qtVersion().data(), qtVersion().size());
    append(out, index.data(), qsizetype(sizeof(IndexEntry) * index.size()));
    for (const QByteArray& name : names) {
        out.append(name);
    }
    for (const Drawn& drawn : pictures) {
        out.append(drawn.svg);
    }
    append(out, nullptr, 0);
    for (const QImage& image : images) {
        for (int y = 0; y < image.height(); ++y) {
            out.append(reinterpret_cast<const char*>(image.constScanLine(y)),
                       image.width() * kBytesPerPixel);
        }
        append(out, nullptr, 0);
    }
    return out;
}

std::shared_ptr<const Stock> Stock::open(const QString& path, qreal scale) {
    auto file = std::make_shared<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        return {};
    }
    const uchar* bytes = file->map(0, file->size());
    if (!bytes) {
        return {};
    }
    // The mapping stays after the file is closed, until the file object goes.
    file->close();
    const qsizetype size = qsizetype(file->size());
    auto stock = std::make_shared<const Stock>(std::move(file), bytes, size, scale);
    return stock->entries_.isEmpty() ? nullptr : stock;
}

std::shared_ptr<const Stock> Stock::over(QByteArray stored, qreal scale) {
    auto owner = std::make_shared<QByteArray>(std::move(stored));
    const auto* bytes = reinterpret_cast<const uchar*>(owner->constData());
    const qsizetype size = owner->size();
    auto stock = std::make_shared<const Stock>(std::move(owner), bytes, size, scale);
    return stock->entries_.isEmpty() ? nullptr : stock;
}

Stock::Stock(std::shared_ptr<const void> owner, const uchar* bytes, qsizetype size, qreal scale)
    : owner_(std::move(owner)), scale_(scale) {
    // Images are made over the bytes: they must lie as the pixels need.
    if (reinterpret_cast<std::uintptr_t>(bytes) % alignof(std::uint32_t) != 0) {
        return;
    }
    FileHeader file;
    if (size < qsizetype(sizeof file)) {
        return;
    }
    std::memcpy(&file, bytes, sizeof file);
    qsizetype at = padded(sizeof file);
    if (file.magic != kMagic || file.scale != scale ||
        file.qtVersionSize != std::uint64_t(qtVersion().size()) ||
        size - at < qsizetype(file.qtVersionSize) ||
        QByteArrayView(bytes + at, qsizetype(file.qtVersionSize)) != qtVersion()) {
        return;
    }
    at += padded(qsizetype(file.qtVersionSize));
    const qsizetype indexSize = qsizetype(sizeof(IndexEntry)) * qsizetype(file.count);
    if (file.count > std::uint64_t(size) || size - at < indexSize) {
        return;
    }
    // Every part must lie inside the file, and the last picture must end it: only a whole file
    // counts.
    const auto inside = [size](std::uint64_t offset, std::uint64_t length) {
        return offset <= std::uint64_t(size) && length <= std::uint64_t(size) - offset;
    };
    QHash<QByteArrayView, Entry> entries;
    entries.reserve(qsizetype(file.count));
    std::uint64_t end = 0;
    for (std::uint32_t i = 0; i < file.count; ++i) {
        IndexEntry entry;
        std::memcpy(&entry, bytes + at + qsizetype(sizeof entry) * i, sizeof entry);
        const std::uint64_t rowBytes = std::uint64_t(std::max(entry.width, 0)) * kBytesPerPixel;
        if (entry.width <= 0 || entry.height <= 0 || entry.pixelsOffset % kAlignment != 0 ||
            !inside(entry.nameOffset, entry.nameSize) || !inside(entry.svgOffset, entry.svgSize) ||
            rowBytes > std::uint64_t(size) ||
            std::uint64_t(entry.height) > std::uint64_t(size) / rowBytes ||
            !inside(entry.pixelsOffset, rowBytes * std::uint64_t(entry.height))) {
            return;
        }
        end = std::max(end, std::uint64_t(padded(qsizetype(
                                entry.pixelsOffset + rowBytes * std::uint64_t(entry.height)))));
        entries.insert(QByteArrayView(bytes + entry.nameOffset, qsizetype(entry.nameSize)),
                       {bytes + entry.svgOffset, qsizetype(entry.svgSize),
                        bytes + entry.pixelsOffset, entry.width, entry.height});
    }
    if (end == std::uint64_t(size)) {
        entries_ = std::move(entries);
    }
}

qsizetype Stock::svgSize(const QString& name) const {
    const auto it = entries_.constFind(QByteArrayView(name.toUtf8()));
    return it == entries_.constEnd() ? -1 : it->svgSize;
}

QImage Stock::picture(const QString& name, const QByteArray& svg) const {
    const auto it = entries_.constFind(QByteArrayView(name.toUtf8()));
    if (it == entries_.constEnd() || QByteArrayView(it->svg, it->svgSize) != QByteArrayView(svg)) {
        return {};
    }
    QImage image(it->pixels, it->width, it->height, qsizetype(it->width) * kBytesPerPixel, kFormat,
                 releaseStock, new std::shared_ptr<const Stock>(shared_from_this()));
    image.setDevicePixelRatio(scale_);
    return image;
}

}  // namespace platform::SvgPictures
