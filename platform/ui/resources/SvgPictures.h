#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QImage>

namespace platform::SvgPictures {

// The scales the build draws the SVG images at ahead of time: the one the screens draw at.
inline constexpr qreal kDrawnAheadScales[] = {2};

// An SVG file drawn at `scale` (pixels a point), premultiplied, with that device pixel ratio;
// null when the file is no picture.
QImage draw(const QString& svgPath, qreal scale);

// Whether the build draws this SVG ahead of time. Text is drawn with the fonts at hand where it is
// shown, which need not be the build's.
bool isDrawnAhead(const QByteArray& svg);

// The file name of an image drawn ahead, in the folder of such images.
QString fileName(const QString& name, qreal scale);

// A picture `draw` made from the SVG bytes `svg` at `scale`, stored with what made it: the SVG
// itself, the scale and the Qt it was drawn by.
QByteArray store(const QByteArray& svg, qreal scale, const QImage& picture);

// The picture held in `stored` when it was drawn from exactly these SVG bytes at this scale by
// this Qt, pixel for pixel as `draw` made it; else null (another SVG, an older build, no file).
QImage restore(const QByteArray& stored, const QByteArray& svg, qreal scale);

}  // namespace platform::SvgPictures
