#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <memory>
#include <vector>

namespace platform::SvgPictures {

// The scales the build draws the SVG images at ahead of time: the one the screens draw at.
inline constexpr qreal kDrawnAheadScales[] = {2};

// An SVG file drawn at `scale` (pixels a point), premultiplied, with that device pixel ratio;
// null when the file is no picture.
QImage draw(const QString& svgPath, qreal scale);

// Whether the build draws this SVG ahead of time. Text is drawn with the fonts at hand where it is
// shown, which need not be the build's.
bool isDrawnAhead(const QByteArray& svg);

// The name of the file holding the pictures drawn ahead at `scale`.
QString fileName(qreal scale);

// One SVG image as `draw` drew it, with the SVG bytes it was drawn from.
struct Drawn {
    QString name;
    QByteArray svg;
    QImage picture;
};

// The pictures drawn at `scale`, stored in one file with what made each: the SVG itself, the scale
// and the Qt that drew them.
QByteArray store(const std::vector<Drawn>& pictures, qreal scale);

// The pictures of a file `store` wrote, read in place: each image is made over the file's bytes,
// which stay as long as an image or the stock does.
class Stock : public std::enable_shared_from_this<Stock> {
public:
    // Empty when there is no such file or it was not written for this scale by this Qt.
    static std::shared_ptr<const Stock> open(const QString& path, qreal scale);
    static std::shared_ptr<const Stock> over(QByteArray stored, qreal scale);

    // The picture of `name` when it was drawn from exactly the SVG bytes `svg`, pixel for pixel as
    // `draw` made it; else null (another SVG, an older build, no such picture).
    QImage picture(const QString& name, const QByteArray& svg) const;
    // The size of the SVG `name` was drawn from, so that only that much need be read to compare;
    // -1 when there is no picture of that name.
    qsizetype svgSize(const QString& name) const;

    // Over `size` bytes that `owner` keeps; made through open() and over().
    Stock(std::shared_ptr<const void> owner, const uchar* bytes, qsizetype size, qreal scale);

private:
    struct Entry {
        const uchar* svg = nullptr;
        qsizetype svgSize = 0;
        const uchar* pixels = nullptr;
        int width = 0;
        int height = 0;
    };
    std::shared_ptr<const void> owner_;
    qreal scale_ = 0;
    // Keyed by the names' UTF-8 bytes as they lie in the file: opening it makes no string.
    QHash<QByteArrayView, Entry> entries_;
};

}  // namespace platform::SvgPictures
