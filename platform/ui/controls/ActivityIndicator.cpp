/*
 * Draws a spinning wheel of spokes. A repeating timer advances the leading spoke and requests a
 * redraw, and drawRect paints the spokes with opacity fading behind the leader. When the painter
 * allows a device placement, each step is rendered once into cached pixels and copied after that;
 * otherwise the wheel is drawn directly. The indicator starts hidden. startAnimating shows it, and
 * stopAnimating hides it again only when hidesWhenStopped is set.
 */
#include "platform/ui/controls/ActivityIndicator.h"

#include "platform/ui/view/PixelCache.h"

#include <QtGui/QPainter>

#include <cmath>

namespace platform {

namespace {

const QColor kGrayColor(0x80, 0x80, 0x80);
// The faintest spoke's opacity; the others brighten towards the leading one.
constexpr qreal kTrailAlpha = 0.25;
constexpr qreal kSpokeWidthRatio = 0.09;
constexpr qreal kInnerRadiusRatio = 0.45;

QColor defaultColor(ActivityIndicator::Style style) {
    // Gray gets gray; every other style gets white.
    return style == ActivityIndicator::Style::Gray ? kGrayColor : QColor(Qt::white);
}

}  // namespace

// The frame is sized by style. The indicator takes no touches and stays hidden until started.
ActivityIndicator::ActivityIndicator(Style style) : style_(style), color_(defaultColor(style)) {
    const qreal side = style == Style::WhiteLarge ? kLargeSize : kSmallSize;
    setFrame({0, 0, side, side});
    setUserInteractionEnabled(false);
    setHidden(true);
}

ActivityIndicator::~ActivityIndicator() = default;

void ActivityIndicator::setStyle(Style style) {
    style_ = style;
    // Changing the style resets the colour, replacing any colour set earlier.
    color_ = defaultColor(style);
    setNeedsDisplay();
}

void ActivityIndicator::setColor(const QColor& color) {
    color_ = color;
    setNeedsDisplay();
}

void ActivityIndicator::startAnimating() {
    setHidden(false);
    // A second start only shows the indicator again; it never starts a second timer.
    if (animating_) {
        return;
    }
    animating_ = true;
    timer_ = Scheduler::main().every(kStepInterval, [this] {
        // The phase wraps around: with 12 spokes, step 11 is followed by 0.
        phase_ = (phase_ + 1) % kSpokes;
        setNeedsDisplay();
    });
}

void ActivityIndicator::stopAnimating() {
    animating_ = false;
    timer_.cancel();
    if (hidesWhenStopped_) {
        setHidden(true);
    }
}

void ActivityIndicator::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    // The indicator is hidden only when hiding is on and it is not animating.
    setHidden(hides && !animating_);
}

QSizeF ActivityIndicator::sizeThatFits(QSizeF /*size*/) const {
    // The offered size is ignored; the side depends only on the style.
    const qreal side = style_ == Style::WhiteLarge ? kLargeSize : kSmallSize;
    return {side, side};
}

void ActivityIndicator::drawRect(QPainter& painter, const QRectF& /*rect*/) {
    const QRectF box = bounds();
    const auto spokes = [&](QPainter& wheel) {
        const qreal radius = std::min(box.width(), box.height()) / 2;
        wheel.setRenderHint(QPainter::Antialiasing);
        wheel.translate(box.width() / 2, box.height() / 2);
        QPen pen;
        pen.setWidthF(radius * 2 * kSpokeWidthRatio);
        pen.setCapStyle(Qt::RoundCap);
        for (int i = 0; i < kSpokes; ++i) {
            // Spoke `phase_` leads; the ones behind it fade.
            const int behind = (phase_ - i + kSpokes) % kSpokes;
            QColor colour = color_;
            // The alpha falls linearly from full at the leader to kTrailAlpha for the last spoke.
            // With 12 spokes, 9 behind gives 1 - 0.75 * 9 / 11 ≈ 0.39 of the colour's alpha.
            colour.setAlphaF(color_.alphaF() *
                             (1 - (1 - kTrailAlpha) * behind / static_cast<qreal>(kSpokes - 1)));
            pen.setColor(colour);
            wheel.setPen(pen);
            // Angle 0 points straight up: direction (sin 0, -cos 0) is (0, -1) with y growing
            // downwards.
            const qreal angle = 2 * M_PI * i / kSpokes;
            const QPointF direction(std::sin(angle), -std::cos(angle));
            // Each spoke runs from 45% of the radius out to the radius less half the pen width, so
            // its round cap stays inside the box.
            wheel.drawLine(direction * radius * kInnerRadiusRatio,
                           direction * (radius - pen.widthF() / 2));
        }
    };
    // Each of the twelve steps is drawn once and then copied: round-capped antialiased lines go
    // through the stroker and the engine's generic blending at every frame otherwise.
    if (const auto placement = devicePlacement(painter, box)) {
        // The key covers placement, size, colour and step, so each phase of each colour gets its
        // own cached image.
        PixelCacheKey key =
            PixelCacheKey::placed(PixelCacheKind::Spinner, *placement, box.size(), color_.rgba());
        key.step = phase_;
        blitPixels(painter, placement->origin, cachedPixels(key, spokes));
        return;
    }
    painter.save();
    painter.translate(box.topLeft());
    // Without a device placement the wheel is drawn directly; the translation matches the
    // box-relative coordinates the spokes use.
    spokes(painter);
    painter.restore();
}

}  // namespace platform
