#include "platform/ui/resources/SvgPictures.h"

#include <QtCore/QDataStream>
#include <QtCore/QSysInfo>
#include <QtCore/QtMath>
#include <QtGui/QImageReader>

#include <cstring>

namespace platform::SvgPictures {

namespace {

constexpr quint32 kStoreMagic = 0x5A565031;  // "ZVP1"; a new layout takes a new number.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_0;
constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;
constexpr int kBytesPerPixel = 4;

// What a stored picture depends on besides its pixels. The pixels are kept in memory order.
// The SVG itself is kept, not a digest of it: comparing its few kilobytes costs less than hashing
// them.
struct Key {
    QByteArray svg;
    double scale = 0;
    QByteArray qtVersion;
    qint32 byteOrder = 0;
};

Key keyFor(const QByteArray& svg, qreal scale) {
    return {svg, scale, QByteArray(qVersion()), qint32(QSysInfo::ByteOrder)};
}

QDataStream& operator<<(QDataStream& out, const Key& key) {
    return out << key.svg << key.scale << key.qtVersion << key.byteOrder;
}

QDataStream& operator>>(QDataStream& in, Key& key) {
    return in >> key.svg >> key.scale >> key.qtVersion >> key.byteOrder;
}

bool operator==(const Key& a, const Key& b) {
    return a.svg == b.svg && a.scale == b.scale && a.qtVersion == b.qtVersion &&
           a.byteOrder == b.byteOrder;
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

QString fileName(const QString& name, qreal scale) {
    return name + QLatin1Char('@') + QString::number(scale) + QStringLiteral("x.pixels");
}

QByteArray store(const QByteArray& svg, qreal scale, const QImage& picture) {
    const QImage pixels = picture.convertToFormat(kFormat);
    QByteArray stored;
    QDataStream out(&stored, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << kStoreMagic << keyFor(svg, scale) << qint32(pixels.width()) << qint32(pixels.height());
    const int rowBytes = pixels.width() * kBytesPerPixel;
    for (int y = 0; y < pixels.height(); ++y) {
        out.writeRawData(reinterpret_cast<const char*>(pixels.constScanLine(y)), rowBytes);
    }
    return stored;
}

QImage restore(const QByteArray& stored, const QByteArray& svg, qreal scale) {
    if (stored.isEmpty()) {
        return {};
    }
    QDataStream in(stored);
    in.setVersion(kStreamVersion);
    quint32 magic = 0;
    Key key;
    qint32 width = 0;
    qint32 height = 0;
    in >> magic >> key >> width >> height;
    if (in.status() != QDataStream::Ok || magic != kStoreMagic || !(key == keyFor(svg, scale)) ||
        width <= 0 || height <= 0) {
        return {};
    }
    const qint64 rowBytes = qint64(width) * kBytesPerPixel;
    const qint64 start = in.device()->pos();
    if (stored.size() - start != rowBytes * height) {
        return {};
    }
    QImage image(width, height, kFormat);
    if (image.isNull()) {
        return {};
    }
    for (int y = 0; y < height; ++y) {
        std::memcpy(image.scanLine(y), stored.constData() + start + y * rowBytes,
                    std::size_t(rowBytes));
    }
    image.setDevicePixelRatio(scale);
    return image;
}

}  // namespace platform::SvgPictures
