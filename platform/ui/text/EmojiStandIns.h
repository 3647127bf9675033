#pragma once

#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QTextLayout>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace platform {

// An emoji measured in one font: its layout alone, kept for drawing, and its advance.
struct EmojiGlyph {
    QTextLayout layout;
    qreal advance = 0;
};

// Where a layout's text holds a stand-in for an emoji, the colour of the text there, and the emoji
// it stands for.
struct EmojiStandIn {
    int position = 0;
    QColor foreground;
    std::shared_ptr<const EmojiGlyph> glyph;
};

// How the text looks where an emoji stands: the font it is laid out in, and its colour.
struct EmojiLook {
    QFont font;
    QColor foreground;
};

// A colour emoji's glyph is a picture, and the library decodes it again in every new layout only
// to learn its advance: that costs more than laying out all the rest of a message. Layouts are
// given stand-ins for the commonest emoji instead, where each is a grapheme of its own: one
// character that no font has and that breaks lines as an emoji does, drawn in no colour and
// stretched by letter spacing to the emoji's advance. Each emoji is measured once per font, and
// drawn, after its line, from the layout it was measured in. A line with stand-ins breaks,
// measures and takes its height as it would with the emoji, and draws the same pixels.
class EmojiStandIns {
public:
    // Replaces each emoji in `text` that can be stood in for with a stand-in of its length, and
    // adds to `formats` a range for each that makes it one. The range goes on top of the format in
    // effect there, which keeps giving the background. `lookAt(i)` tells how the text looks at `i`;
    // none where no emoji may stand in: the library draws a line under or through text over its
    // glyphs, which an emoji drawn after them would cover. Text that may turn right to left is left
    // as it is, and so is text laid out away from the main thread. The stand-ins are returned in
    // order.
    static std::vector<EmojiStandIn> standIn(
        QString& text, QList<QTextLayout::FormatRange>& formats,
        const std::function<std::optional<EmojiLook>(int)>& lookAt);

    // Draws the emoji that the stand-ins of `line` stand for, the line's layout being drawn at
    // `layoutOrigin`. A glyph that takes a colour takes the text's.
    static void draw(QPainter& painter, QPointF layoutOrigin, const QTextLine& line,
                     const std::vector<EmojiStandIn>& standIns);

    // The character a stand-in is made of.
    static constexpr char32_t kStandIn = 0x2FFFD;
};

}  // namespace platform
