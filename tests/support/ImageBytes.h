#pragma once

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtGui/QColor>
#include <QtGui/QImage>

#include <algorithm>
#include <cstdlib>

namespace zvtest {

// `image` as the bytes of a file of `format` ("PNG", "JPEG", ...).
inline QByteArray encodeImage(const QImage& image, const char* format = "PNG") {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A picture of one colour, as the bytes of a file of `format`.
inline QByteArray solidImageBytes(QSize size, const QColor& colour, const char* format = "PNG") {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return encodeImage(image, format);
}

// A picture whose every pixel differs from its neighbours, so that no two sizes encode alike and
// a reduced copy never equals the original, as the bytes of a PNG file.
inline QByteArray gradientImageBytes(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.setPixel(x, y, qRgb(x * 255 / width, y * 255 / height, (x ^ y) & 0xff));
        }
    }
    return encodeImage(image);
}

// The largest difference of one colour channel between two pictures of the same size, compared as
// ARGB32; -1 when their sizes differ. A drawing copied from a kept image may round a level apart
// from glyphs blended straight onto the page where two glyphs overlap.
inline int largestChannelDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        return -1;
    }
    const QImage left = a.convertToFormat(QImage::Format_ARGB32);
    const QImage right = b.convertToFormat(QImage::Format_ARGB32);
    int largest = 0;
    for (int y = 0; y < left.height(); ++y) {
        const auto* l = left.constScanLine(y);
        const auto* r = right.constScanLine(y);
        for (qsizetype i = 0; i < left.bytesPerLine(); ++i) {
            largest = std::max(largest, std::abs(int(l[i]) - int(r[i])));
        }
    }
    return largest;
}

}  // namespace zvtest
