#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtGui/QTextFormat>
#include <QtGui/QTextOption>

#include <optional>
#include <utility>
#include <vector>

class QTextBlock;
class QTextDocument;
class QTextLine;

namespace platform {

// The lines of an editor's text kept rasterised from one draw to the next: a key changes one
// line, and the others are copied pixel for pixel instead of being shaped and drawn glyph by glyph
// again. A line is rasterised the second time it is drawn unchanged; the line being typed in is
// drawn directly. A line is kept under everything its pixels depend on: its text and formats, its
// paragraph's format and direction, its measures, the text colour, the render hints, the scale
// and the phase of its origin in device pixels; the document's default font and text option
// checked at each draw. Lines not drawn in the last two draws are dropped.
class TextLineImages {
public:
    // Draws the lines of `document` that meet `clip` (the document's coordinates; empty:
    // everything) in `color` where their format has none, as the document's layout would. False,
    // with nothing drawn, when the painter maps points to pixels by more than a scale and a shift,
    // blends other than over what is there, or the layout would draw more than lines (frames,
    // paragraph backgrounds, list markers).
    bool draw(QPainter& painter, const QTextDocument& document, const QColor& color,
              const QRectF& clip);
    void clear() { kept_.clear(); }

private:
    struct Key {
        QString text;
        // Each format of the line's text, from its offset in the line.
        std::vector<std::pair<int, QTextCharFormat>> formats;
        QTextBlockFormat blockFormat;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        qreal x = 0;
        qreal width = 0;
        qreal naturalWidth = 0;
        qreal ascent = 0;
        qreal descent = 0;
        qreal height = 0;
        QRgb color = 0;
        QPainter::RenderHints hints;
        qreal scale = 1;
        QPointF phase;
        bool operator==(const Key&) const = default;
    };
    struct Kept {
        Key key;
        // Transparent where the line has no ink; null for a line without any.
        QImage image;
        // Where the image's top-left pixel lies from the line origin's pixel.
        QPoint offset;
        int drawn = 0;
        bool rasterised = false;
    };
    // What the document looked like at the last draw; any change drops every kept line.
    struct Look {
        QFont font;
        Qt::Alignment alignment;
        QTextOption::WrapMode wrap = QTextOption::NoWrap;
        QTextOption::Flags flags;
        qreal tabStop = 0;
        Qt::LayoutDirection direction = Qt::LeftToRight;
        bool operator==(const Look&) const = default;
    };

    // Draws the line into the kept image, cut to the rows that hold ink.
    static void rasterise(Kept& kept, const QTextLine& line, const QPainter& painter);

    std::vector<Kept> kept_;
    std::optional<Look> look_;
    int generation_ = 0;
};

}  // namespace platform
