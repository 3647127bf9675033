/*
 * Draws a badge as an orange, gray or outlined shape behind a centred label, sized from the
 * label's text. One character gets an 18-point square; more characters get the text's width plus
 * 10. setText fades the badge in or out as text appears or goes, and keeps the frame on its
 * centre. drawRect renders each shape once for its device placement and colours into a small
 * most-recently-used cache, then copies it from there. badgeWithText draws the same orange shape
 * with white text into a standalone image.
 */
#include "toolkit/widgets/ZVBadge.h"

#include "platform/foundation/SharedState.h"
#include "platform/ui/animation/ViewAnimation.h"
#include "platform/ui/controls/Label.h"
#include "platform/ui/resources/Images.h"
#include "platform/ui/text/AttributedText.h"
#include "platform/ui/view/PixelCache.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/style/ZVTextStyles.h"

#include <QtGui/QPainter>

#include <algorithm>
#include <functional>
#include <list>

using platform::resolveColor;

namespace {

// Two or more characters make a pill around the text; one sits in a circle.
bool isLong(const QString& text) {
    // QString's size counts UTF-16 units, so one character outside the basic plane, such as many
    // emoji, counts as two and gets a pill.
    return text.size() > 1;
}

QSizeF badgeSizeForLabel(const QString& text, const platform::Label& label) {
    if (!isLong(text)) {
        return {ZVBadge::kHeight, ZVBadge::kHeight};
    }
    // Example: a label 14 wide for "12" gives a 24 x 18 pill.
    return {label.sizeThatFits({0, 0}).width() + ZVBadge::kTextPadding, ZVBadge::kHeight};
}

// A badge's shape as drawn at one placement on the device, with its colours.
struct BadgeShapeKey {
    QSize pixels;
    // With pixels and scale, this pins the image to one placement on the device, so a copy only
    // stands in for a draw at the same placement.
    QPointF phase;
    qreal scale = 1;
    QSizeF size;
    bool pill = false;
    QRgb fill = 0;
    QRgb outline = 0;
    bool filled = false;
    bool outlined = false;
    bool operator==(const BadgeShapeKey&) const = default;
};

// Shapes kept, most recently used first; a list shows a handful of them.
constexpr std::size_t kKeptBadgeShapes = 32;

const QImage& keptBadgeShape(const BadgeShapeKey& key, const std::function<void(QPainter&)>& draw) {
    // Shared by every badge; a linear search is enough for at most 32 entries.
    static std::list<std::pair<BadgeShapeKey, QImage>> kept;
    // Registers, once and on first use, a hook that empties the cache when shared state is reset.
    static const bool registered = [] {
        platform::onResetSharedState([] { kept.clear(); });
        return true;
    }();
    (void)registered;
    const auto found = std::find_if(kept.begin(), kept.end(),
                                    [&](const auto& entry) { return entry.first == key; });
    if (found != kept.end()) {
        // Moves the hit to the front, so eviction always drops the least recently used shape.
        kept.splice(kept.begin(), kept, found);
        return kept.front().second;
    }
    QImage image(key.pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.translate(key.phase);
        painter.scale(key.scale, key.scale);
        // draw paints in points; the phase and scale set above map that onto the device pixels.
        draw(painter);
    }
    kept.emplace_front(key, std::move(image));
    if (kept.size() > kKeptBadgeShapes) {
        // The 33rd shape pushes out the one at the back.
        kept.pop_back();
    }
    // The reference stays valid until this entry is evicted or the cache is reset; drawRect copies
    // from it at once.
    return kept.front().second;
}

}  // namespace

ZVBadge::ZVBadge() : label_(std::make_shared<platform::Label>()) {
    ZVTextStyles::styleLabel(*label_, kTextStyle);
    addSubview(label_);
    setBackgroundColor(QColor());
    // Starts transparent; the first non-empty text fades it in.
    setAlpha(0);
    // style_ starts at 0, so this call always sets the orange colours.
    setStyle(kOrange);
}

ZVBadge::~ZVBadge() = default;

void ZVBadge::setStyle(int style) {
    // A row sets its badge's style at each refresh: the same one again keeps the text's layout.
    if (style == style_) {
        return;
    }
    style_ = style;
    QColor textColor = Qt::white;
    // A style outside the enum keeps the previous fill and outline, and the text still turns
    // white.
    switch (style) {
        case kOrange:
            fill_ = outline_ = resolveColor(ZVColors::orange());
            break;
        case kGray:
            fill_ = outline_ = resolveColor(ZVColors::gray());
            break;
        case kOutlined:
            fill_ = QColor();
            // Outlined has no fill, and its text takes the outline's gray.
            outline_ = textColor = resolveColor(ZVColors::gray());
            break;
        default:
            break;
    }
    label_->setTextColor(textColor);
    setNeedsDisplay();
}

void ZVBadge::setText(const QString& text, bool animated) {
    if (text == text_ || (text.isEmpty() && text_.isEmpty())) {
        return;
    }
    if (text_.isEmpty()) {
        fade(1, animated);
    }
    text_ = text;
    if (text.isEmpty()) {
        // Going empty fades out and returns before the label or frame is touched, so both keep
        // their last values. drawRect draws no shape once text_ is empty.
        fade(0, animated);
        return;
    }
    label_->setText(text);
    label_->sizeToFit();
    const QSizeF size = badgeSizeForLabel(text, *label_);
    const QPointF centre = center();
    // Resized about its current centre, so a growing badge spreads both ways.
    setFrame(QRectF(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(),
                    size.height()));
    setNeedsLayout();
    setNeedsDisplay();
}

void ZVBadge::fade(qreal alpha, bool animated) {
    if (animated) {
        platform::ViewAnimation::animate(kFadeDuration, [this, alpha] { setAlpha(alpha); });
    } else {
        setAlpha(alpha);
    }
}

QPainterPath ZVBadge::pathForText(const QString& text, const QRectF& rect) {
    QPainterPath path;
    if (isLong(text)) {
        path.addRoundedRect(rect, kCornerRadius, kCornerRadius);
    } else {
        path.addEllipse(rect);
    }
    return path;
}

QImage ZVBadge::badgeWithText(const QString& text, int /*style*/) {
    if (text.isEmpty()) {
        return {};
    }
    platform::Label label;
    ZVTextStyles::styleLabel(label, kTextStyle);
    label.setText(text);
    const QSizeF textSize = label.sizeThatFits({0, 0});
    const QSizeF size = badgeSizeForLabel(text, label);
    const qreal scale = platform::Images::kDefaultScale;
    // Sized in device pixels with the pixel ratio set, so the painter below works in points.
    QImage image((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(pathForText(text, QRectF(QPointF(), size)), resolveColor(ZVColors::orange()));
    label.setTextColor(Qt::white);
    // Centred across the badge's width and within kHeight vertically.
    label.setFrame(QRectF((size.width() - textSize.width()) / 2, (kHeight - textSize.height()) / 2,
                          textSize.width(), textSize.height()));
    painter.translate(label.frame().topLeft());
    label.drawRect(painter, label.bounds());
    return image;
}

void ZVBadge::layoutSubviews() {
    const QRectF b = bounds();
    label_->setCenter(b.center());
}

void ZVBadge::drawShape(QPainter& painter, const QRectF& rect) const {
    painter.setRenderHint(QPainter::Antialiasing);
    if (fill_.isValid()) {
        painter.fillPath(pathForText(text_, rect), fill_);
    }
    if (outline_.isValid()) {
        // Inside the bounds, so that the stroke is not clipped.
        const qreal half = kOutlineWidth / 2;
        painter.strokePath(pathForText(text_, rect.adjusted(half, half, -half, -half)),
                           QPen(outline_, kOutlineWidth));
    }
}

void ZVBadge::drawRect(QPainter& painter, const QRectF& /*rect*/) {
    if (text_.isEmpty()) {
        return;
    }
    const QRectF b = bounds();
    // A list shows the same few badges on many rows: each shape is antialiased once and then
    // copied, as the layers' rounded fills are.
    if (const auto placement = platform::devicePlacement(painter, b)) {
        const BadgeShapeKey key{placement->pixels, placement->phase, placement->scale,
                                b.size(),          isLong(text_),    fill_.rgba(),
                                outline_.rgba(),   fill_.isValid(),  outline_.isValid()};
        const QImage& kept = keptBadgeShape(
            key, [&](QPainter& shape) { drawShape(shape, QRectF(QPointF(), b.size())); });
        platform::blitPixels(painter, placement->origin, kept);
        return;
    }
    drawShape(painter, b);
}
