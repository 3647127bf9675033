#include "platform/ui/controls/Label.h"

#include "platform/ui/controls/ColorValue.h"
#include "platform/ui/controls/LineTruncation.h"
#include "platform/ui/text/AttributedText.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Disabled text is drawn grey whatever its own colours.
const QColor kDisabledTextColor(0x99, 0x99, 0x99);

// Attribute keys as made strings: a label looks them up each time it is measured or drawn.
const QString& fontKey() {
    static const QString key = TextAttribute::Font;
    return key;
}
const QString& foregroundKey() {
    static const QString key = TextAttribute::ForegroundColor;
    return key;
}
const QString& paragraphKey() {
    static const QString key = TextAttribute::ParagraphStyle;
    return key;
}

Qt::TextElideMode elideMode(LineBreakMode mode) {
    switch (mode) {
        case LineBreakMode::TruncatingHead:
            return Qt::ElideLeft;
        case LineBreakMode::TruncatingTail:
            return Qt::ElideRight;
        case LineBreakMode::TruncatingMiddle:
            return Qt::ElideMiddle;
        case LineBreakMode::WordWrap:
        case LineBreakMode::CharWrap:
        case LineBreakMode::Clip:
            break;
    }
    return Qt::ElideNone;
}

void setAlignment(AttributedString& text, TextAlignment alignment) {
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    std::vector<ParagraphStyle> styles;
    text.enumerateAttribute(paragraphKey(), 0, text.length(),
                            [&](const QVariant& value, qsizetype location, qsizetype length) {
                                ParagraphStyle style = value.value<ParagraphStyle>();
                                style.alignment = alignment;
                                ranges.emplace_back(location, length);
                                styles.push_back(style);
                                return false;
                            });
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        text.addAttribute(paragraphKey(), QVariant::fromValue(styles[i]), ranges[i].first,
                          ranges[i].second);
    }
}

}  // namespace

Label::Label() : Label(QRectF()) {}

Label::Label(const QRectF& frame) : View(frame) {
    font_.pointSize = kDefaultFontSize;
    setUserInteractionEnabled(false);
}

Label::~Label() = default;

QString Label::text() const {
    return hasText_ ? attributedText_.string() : QString();
}

void Label::setText(const QString& text) {
    hasText_ = !text.isNull();
    ParagraphStyle paragraph;
    paragraph.alignment = alignment_;
    AttributedString styled(text, {{fontKey(), QVariant::fromValue(font_)},
                                   {foregroundKey(), QVariant::fromValue(colorValue(textColor_))},
                                   {paragraphKey(), QVariant::fromValue(paragraph)}});
    // The same text again (a button's title at each state change) keeps its measures.
    if (styled == attributedText_) {
        return;
    }
    attributedText_ = std::move(styled);
    changed();
}

void Label::setAttributedText(const AttributedString& text) {
    const bool had = hasText_;
    hasText_ = true;
    if (had && text == attributedText_) {
        return;
    }
    attributedText_ = text;
    changed();
}

void Label::setFont(const FontDescription& font) {
    font_ = font;
    attributedText_.addAttribute(fontKey(), QVariant::fromValue(font), 0, attributedText_.length());
    changed();
}

void Label::setTextColor(const QColor& color) {
    textColor_ = color;
    attributedText_.addAttribute(foregroundKey(), QVariant::fromValue(colorValue(color)), 0,
                                 attributedText_.length());
    changed();
}

void Label::setTextAlignment(TextAlignment alignment) {
    alignment_ = alignment;
    setAlignment(attributedText_, alignment);
    changed();
}

void Label::setHighlightedTextColor(const QColor& color) {
    highlightedTextColor_ = color;
    changed();
}

void Label::setNumberOfLines(int lines) {
    numberOfLines_ = std::max(0, lines);
    changed();
}

void Label::setLineBreakMode(LineBreakMode mode) {
    lineBreakMode_ = mode;
    changed();
}

// A cell sets its labels' state at each reuse and selection: the same state again keeps the
// layout and asks for no repaint.
void Label::setEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    changed();
}

void Label::setHighlighted(bool highlighted) {
    if (highlighted == highlighted_) {
        return;
    }
    highlighted_ = highlighted;
    changed();
}

void Label::setKeptLayouts(int count) {
    keptLayouts_ = static_cast<std::size_t>(std::max(1, count));
    while (previous_.size() > keptLayouts_) {
        previous_.pop_back();
    }
}

void Label::changed() {
    if (madeFrom_ && (layout_ || fitted_)) {
        previous_.push_front(Made{std::move(*madeFrom_), std::move(layout_), layoutSize_,
                                  layoutTruncated_, fitted_});
        if (previous_.size() > keptLayouts_) {
            previous_.pop_back();
        }
    }
    madeFrom_.reset();
    layout_.reset();
    measured_.reset();
    fitted_.reset();
    setNeedsDisplay();
}

Label::Inputs Label::inputs() const {
    return {attributedText_, font_,    textColor_,  highlightedTextColor_,
            alignment_,      enabled_, highlighted_};
}

Label::Source Label::source() const {
    return {styledText(false), numberOfLines_, lineBreakMode_, inputs()};
}

bool Label::madeOf(const Inputs& inputs) const {
    return inputs.text == attributedText_ && inputs.font == font_ &&
           inputs.textColor == textColor_ && inputs.highlightedTextColor == highlightedTextColor_ &&
           inputs.alignment == alignment_ && inputs.enabled == enabled_ &&
           inputs.highlighted == highlighted_;
}

void Label::reclaim() const {
    // What is made now is the current text's already, or nothing was made before.
    if (madeFrom_ || previous_.empty()) {
        return;
    }
    const auto sameLines = [&](const Made& made) {
        return made.source.lines == numberOfLines_ && made.source.mode == lineBreakMode_;
    };
    // A text set again in the same look is found without making the text as drawn. A change
    // that leaves the text drawn alike (a highlight no look shows) is found by making it, and
    // only against the text just before the change.
    auto same = std::find_if(previous_.begin(), previous_.end(), [&](const Made& made) {
        return sameLines(made) && madeOf(made.source.inputs);
    });
    if (same == previous_.end()) {
        Source now = source();
        if (!sameLines(previous_.front()) || !previous_.front().source.text.isSameAs(now.text)) {
            madeFrom_ = std::move(now);
            return;
        }
        same = previous_.begin();
    }
    Made made = std::move(*same);
    // A text from before the last change (a row's name as a word is taken back) was drawn
    // once, keys ago: like a new one it is kept as a drawing only once drawn again. The text
    // just before the change (a state flipped back) keeps its drawing.
    if (same != previous_.begin() && made.layout) {
        made.layout->forgetDrawing();
    }
    previous_.erase(same);
    madeFrom_ = std::move(made.source);
    layout_ = std::move(made.layout);
    layoutSize_ = made.layoutSize;
    layoutTruncated_ = made.layoutTruncated;
    fitted_ = made.fitted;
}

bool Label::drawsAsMeasured() const {
    const auto left = [](TextAlignment alignment) {
        return alignment == TextAlignment::Left || alignment == TextAlignment::Natural;
    };
    if (!left(alignment_)) {
        return false;
    }
    bool same = true;
    attributedText_.enumerateAttribute(paragraphKey(), 0, attributedText_.length(),
                                       [&](const QVariant& value, qsizetype, qsizetype) {
                                           same = !value.isValid() ||
                                                  left(value.value<ParagraphStyle>().alignment);
                                           return !same;
                                       });
    return same;
}

StyledText Label::styledText(bool measuring) const {
    ParagraphStyle paragraph;
    paragraph.alignment = alignment_;
    const TextAttributes defaults{{fontKey(), QVariant::fromValue(font_)},
                                  {foregroundKey(), QVariant::fromValue(colorValue(textColor_))},
                                  {paragraphKey(), QVariant::fromValue(paragraph)}};
    QColor stateColor;
    if (!enabled_) {
        stateColor = kDisabledTextColor;
    } else if (highlighted_ && highlightedTextColor_.isValid()) {
        stateColor = highlightedTextColor_;
    }
    // Text aligned to the left already (natural alignment lays out as left does) is measured
    // as it is drawn.
    const bool realigned = measuring && !drawsAsMeasured();
    // The text as drawn in the label's look, resolved without making it first: the label's
    // defaults are what its runs lack.
    if (!realigned && !stateColor.isValid()) {
        return resolveAttributedText(attributedText_, defaults);
    }
    AttributedString text = attributedText_;
    const qsizetype length = text.length();
    for (auto it = defaults.constBegin(); it != defaults.constEnd(); ++it) {
        text.addAttributeIfMissing(it.key(), it.value(), 0, length);
    }
    if (realigned) {
        setAlignment(text, TextAlignment::Left);
    }
    if (stateColor.isValid()) {
        text.addAttribute(foregroundKey(), QVariant::fromValue(colorValue(stateColor)), 0, length);
    }
    return resolveAttributedText(text);
}

const TextFrame& Label::textLayout() const {
    const QSizeF size = bounds().size();
    reclaim();
    if (!layout_ || layoutSize_ != size) {
        if (!madeFrom_) {
            madeFrom_ = source();
        }
        layoutSize_ = size;
        const bool wrapAnywhere = lineBreakMode_ == LineBreakMode::CharWrap;
        layout_ = measured_ ? layOutTruncated(std::move(measured_), size, numberOfLines_,
                                              elideMode(lineBreakMode_), wrapAnywhere)
                            : layOutTruncated(madeFrom_->text, size, numberOfLines_,
                                              elideMode(lineBreakMode_), wrapAnywhere);
        layoutTruncated_ = layout_->fittedLength() < attributedText_.length();
    }
    return *layout_;
}

bool Label::isTruncated() const {
    textLayout();
    return layoutTruncated_;
}

QRectF Label::textRectForBounds(const QRectF& bounds) const {
    // Centred, overflowing both edges alike when the bounds are lower than the text.
    const QSizeF used = textLayout().usedSize();
    return {bounds.left(), bounds.top() + (bounds.height() - used.height()) / 2, bounds.width(),
            used.height()};
}

QSizeF Label::sizeThatFits(QSizeF size) const {
    if (attributedText_.isEmpty()) {
        return {0, 0};
    }
    const qreal width =
        numberOfLines_ == 1 || size.width() <= 0 ? TextFrame::kUnlimited : size.width();
    reclaim();
    if (fitted_ && fitted_->first == width) {
        return fitted_->second;
    }
    if (!madeFrom_) {
        madeFrom_ = source();
    }
    TextFrameOptions options;
    options.maximumLines = numberOfLines_;
    options.wrapAnywhere = lineBreakMode_ == LineBreakMode::CharWrap;
    // Text aligned as measured is measured as the source itself, and so is any text on lines as
    // wide as they come (an unlimited width places every line at its left end).
    const bool asSource = drawsAsMeasured() || width >= TextFrame::kUnlimited;
    auto frame = std::make_unique<TextFrame>(asSource ? madeFrom_->text : styledText(true),
                                             QSizeF(width, TextFrame::kUnlimited), options);
    const QSizeF used = frame->usedSize();
    // A label is usually sized to fit and then drawn: the drawing lays this text out again in
    // its bounds instead of making it anew, when both align it alike.
    if (asSource) {
        measured_ = std::move(frame);
    }
    fitted_.emplace(width, QSizeF(std::ceil(used.width()), std::ceil(used.height())));
    return fitted_->second;
}

void Label::drawRect(QPainter& painter, const QRectF& /*rect*/) {
    if (attributedText_.isEmpty()) {
        return;
    }
    const QPointF origin = textRectForBounds(bounds()).topLeft();
    textLayout().draw(painter, origin);
}

}  // namespace platform
