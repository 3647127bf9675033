#pragma once

#include "platform/foundation/AttributedString.h"
#include "platform/ui/text/TextFrame.h"
#include "platform/ui/view/View.h"

#include <QtGui/QColor>

#include <deque>
#include <memory>
#include <optional>
#include <utility>

namespace platform {

// How a label ends lines that do not fit; the numbers are the platform's.
enum class LineBreakMode {
    WordWrap = 0,
    CharWrap = 1,
    Clip = 2,
    TruncatingHead = 3,
    TruncatingTail = 4,
    TruncatingMiddle = 5,
};

using TextAlignment = ParagraphStyle::Alignment;

// Read-only text in a view: plain or attributed, on a given number of lines, vertically centred in
// the bounds, with an ellipsis where the text does not fit. Plain text takes the label's font,
// colour and alignment; attributed text takes them where it has none of its own.
class Label : public View {
public:
    Label();
    explicit Label(const QRectF& frame);
    ~Label() override;

    // A null string while the label has no text.
    QString text() const;
    void setText(const QString& text);
    const AttributedString& attributedText() const { return attributedText_; }
    void setAttributedText(const AttributedString& text);

    // Setting the font, colour or alignment applies it to the whole of the current text too.
    const FontDescription& font() const { return font_; }
    void setFont(const FontDescription& font);
    QColor textColor() const { return textColor_; }
    void setTextColor(const QColor& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    // An invalid colour: highlighting does not change the text's colour.
    QColor highlightedTextColor() const { return highlightedTextColor_; }
    void setHighlightedTextColor(const QColor& color);

    // 0: as many lines as the bounds hold.
    int numberOfLines() const { return numberOfLines_; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return lineBreakMode_; }
    void setLineBreakMode(LineBreakMode mode);

    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool highlighted);

    // How many texts laid out before the last changes the label keeps (at least one): a text
    // set again (a suggestion's row as a typed word is taken back letter by letter) takes back
    // its layout, measures and kept drawing instead of shaping the text anew.
    int keptLayouts() const { return static_cast<int>(keptLayouts_); }
    void setKeptLayouts(int count);

    // The text as laid out in the bounds now, ellipsis included where it was cut.
    const TextFrame& textLayout() const;
    // Whether the bounds show less than the whole text.
    bool isTruncated() const;
    // Where the text is drawn within `bounds`: the lines' box, centred vertically. Bounds lower
    // than one line still show the first line.
    QRectF textRectForBounds(const QRectF& bounds) const;

    // Without a width limit (or on one line) the text's natural width; heights are whole points.
    QSizeF sizeThatFits(QSizeF size) const override;
    void drawRect(QPainter& painter, const QRectF& rect) override;

    static constexpr qreal kDefaultFontSize = 17;

private:
    // The text with the label's defaults filled in and the state's colour applied; measuring
    // aligns left so that an unlimited width does not push lines away.
    StyledText styledText(bool measuring) const;
    void changed();
    // Whether the text, aligned left for measuring, lies as it is drawn.
    bool drawsAsMeasured() const;

    AttributedString attributedText_;
    bool hasText_ = false;
    FontDescription font_;
    QColor textColor_ = Qt::black;
    QColor highlightedTextColor_;
    TextAlignment alignment_ = TextAlignment::Natural;
    int numberOfLines_ = 1;
    LineBreakMode lineBreakMode_ = LineBreakMode::TruncatingTail;
    bool enabled_ = true;
    bool highlighted_ = false;
    mutable std::unique_ptr<TextFrame> layout_;
    // The bounds' size the layout was made for (a layout may be taller than low bounds).
    mutable QSizeF layoutSize_;
    mutable bool layoutTruncated_ = false;
    // The last size-to-fit's frame, kept for the next layout.
    mutable std::unique_ptr<TextFrame> measured_;
    // The last size-to-fit: the width measured in and the size found.
    mutable std::optional<std::pair<qreal, QSizeF>> fitted_;

    // What the text as drawn is made of: the label's text and the look it fills in there.
    struct Inputs {
        AttributedString text;
        FontDescription font;
        QColor textColor;
        QColor highlightedTextColor;
        TextAlignment alignment = TextAlignment::Natural;
        bool enabled = true;
        bool highlighted = false;
    };
    // What the frames above were made from: the text as drawn and how its lines end, with what
    // that text was made of (the same again makes the same text, told without making it).
    struct Source {
        StyledText text;
        int lines = 1;
        LineBreakMode mode = LineBreakMode::TruncatingTail;
        Inputs inputs;
    };
    // The frames and measures made before the last changes, with their sources, the latest
    // first: a change that leaves the text drawn as one of them (a highlight no look shows, the
    // same text set again with another attribute, an earlier text set again) takes that one back,
    // and with it the drawing kept of its lines.
    struct Made {
        Source source;
        std::unique_ptr<TextFrame> layout;
        QSizeF layoutSize;
        bool layoutTruncated = false;
        std::optional<std::pair<qreal, QSizeF>> fitted;
    };
    Inputs inputs() const;
    // Whether the label's text and look now are these.
    bool madeOf(const Inputs& inputs) const;
    Source source() const;
    // Takes back the frames made before a change when their source is this one.
    void reclaim() const;
    mutable std::optional<Source> madeFrom_;
    mutable std::deque<Made> previous_;
    std::size_t keptLayouts_ = 1;
};

}  // namespace platform
