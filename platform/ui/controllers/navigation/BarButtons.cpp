/*
 * Builds the buttons a navigation bar places. Bar items become system buttons in the bar's tint.
 * The back button shows an arrow followed by either a title or an untinted picture. Both paths
 * start from one helper that sets the title font, tint and side padding, then add content and a
 * tap target. The built-in arrow is drawn once into a static image; when a picture follows it, the
 * arrow is tinted by hand for each state and joined to the picture.
 */
#include "platform/ui/controllers/navigation/BarButtons.h"

#include "platform/ui/controllers/navigation/BarButtonItem.h"
#include "platform/ui/controls/Button.h"
#include "platform/ui/controls/ImageView.h"
#include "platform/ui/resources/Images.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

namespace platform {

namespace {

// Arrow geometry in points. The image holds kArrowScale pixels per point, so with a gap of 4 the
// image is (12 + 4) * 2 = 32 by 21 * 2 = 42 pixels.
constexpr qreal kArrowWidth = 12;
constexpr qreal kArrowHeight = 21;
constexpr qreal kArrowStroke = 3;
constexpr qreal kArrowScale = 2;

// The back arrow as a template picture: the button tints it. Its clear right edge keeps the
// title apart from it.
QImage backArrow() {
    // Drawn on the first call and kept in a function-local static; every later call returns the
    // same image.
    static const QImage arrow = [] {
        QImage image(QSize(qRound((kArrowWidth + BarButtons::kArrowGap) * kArrowScale),
                           qRound(kArrowHeight * kArrowScale)),
                     QImage::Format_ARGB32_Premultiplied);
        // A device pixel ratio of 2 lets the painter work in points while the image keeps twice
        // the pixels, so the 32×42 pixel image spans 16×21 points.
        image.setDevicePixelRatio(kArrowScale);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Every point is inset by half the stroke so the rounded ends stay inside the image
        // instead of being clipped at its edges.
        const qreal half = kArrowStroke / 2;
        path.moveTo(kArrowWidth - half, half);
        // The tip sits one point in from the left edge, at mid height. Only black is drawn, since
        // the button supplies the colour.
        path.lineTo(half + 1, kArrowHeight / 2);
        path.lineTo(kArrowWidth - half, kArrowHeight - half);
        painter.strokePath(
            path, QPen(Qt::black, kArrowStroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        return image;
    }();
    return arrow;
}

// The arrow in `color`, then `picture` as it is, both centred on one line.
QImage arrowWithPicture(const QImage& arrow, const QImage& picture, const QColor& color) {
    // Both sizes come from Images::pointSize, so the arrow and the picture are combined in one
    // unit whatever their pixel ratios.
    const QSizeF arrowSize = Images::pointSize(arrow);
    const QSizeF pictureSize = Images::pointSize(picture);
    // Side by side: the width is the sum and the height is the taller of the two, e.g. a 16×21
    // arrow and a 20×20 picture give 36×21.
    const QSizeF size(arrowSize.width() + pictureSize.width(),
                      std::max(arrowSize.height(), pictureSize.height()));
    // The finer of the two resolutions is kept, so neither image loses detail when drawn into the
    // result.
    const qreal scale = std::max(arrow.devicePixelRatio(), picture.devicePixelRatio());
    QImage tinted = arrow.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter painter(&tinted);
        // SourceIn keeps the arrow's alpha and replaces its colour with `color`, so clear pixels
        // stay clear.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(tinted.rect(), color);
    }
    // The canvas holds the point size times the scale in pixels; the ratio set next lets the
    // drawing below use points.
    QImage image((size * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Each image is centred vertically: in the 36×21 example the 20-point picture's top lands at
    // (21 - 20) / 2 = 0.5.
    painter.drawImage(QRectF(QPointF(0, (size.height() - arrowSize.height()) / 2), arrowSize),
                      tinted);
    painter.drawImage(
        QRectF(QPointF(arrowSize.width(), (size.height() - pictureSize.height()) / 2), pictureSize),
        picture);
    return image;
}

// Common setup for every bar button: system type, the bar title font at regular or bold weight,
// the tint, and kPadding on the left and right with none above or below.
std::shared_ptr<Button> barButton(const QColor& tint, bool bold) {
    auto button = Button::make(Button::Type::System);
    FontDescription font;
    font.pointSize = BarButtons::kTitleFontSize;
    font.weight = bold ? FontDescription::kBoldWeight : FontDescription::kRegularWeight;
    button->titleLabel()->setFont(font);
    button->setTintColor(tint);
    button->setContentEdgeInsets({0, BarButtons::kPadding, 0, BarButtons::kPadding});
    return button;
}

}  // namespace

std::shared_ptr<Button> BarButtons::forItem(const std::shared_ptr<BarButtonItem>& item,
                                            const QColor& tint) {
    // The item's own tint wins when it is valid, otherwise the bar's tint is used. Only the Done
    // style gets a bold title.
    auto button = barButton(item->tintColor().isValid() ? item->tintColor() : tint,
                            item->style() == BarButtonItem::Style::Done);
    // An image takes precedence; the title is set only when the item has no image.
    if (!item->image().isNull()) {
        button->setImage(item->image(), Button::Normal);
    } else {
        button->setTitle(item->title(), Button::Normal);
    }
    button->setEnabled(item->isEnabled());
    button->setAnswersBackKeys(item->answersBackKeys());
    // The target holds the item weakly, so the button does not keep the item alive, and a tap
    // after the item is gone does nothing.
    const std::weak_ptr<BarButtonItem> weakItem = item;
    button->addTarget(Control::TouchUpInside, [weakItem](Control&) {
        if (const auto tapped = weakItem.lock()) {
            tapped->trigger();
        }
    });
    return button;
}

std::shared_ptr<Button> BarButtons::back(const QString& title, const QColor& tint,
                                         const QImage& arrow, std::function<void()> onTap,
                                         const QImage& picture) {
    auto button = barButton(tint, false);
    // A null `arrow` falls back to the built-in one.
    const QImage shownArrow = arrow.isNull() ? backArrow() : arrow;
    if (picture.isNull()) {
        button->setImage(shownArrow, Button::Normal);
    } else {
        // Tinting would paint the picture over in the tint: the arrow is tinted here instead.
        button->imageView()->setRenderingMode(ImageRenderingMode::AlwaysOriginal);
        // Each of the two states gets its own composite with the arrow in the colour
        // Button::systemColor gives for that state, since an image drawn as original cannot change
        // colour when pressed.
        for (const unsigned state : {unsigned(Button::Normal), unsigned(Button::Highlighted)}) {
            button->setImage(
                arrowWithPicture(shownArrow, picture, Button::systemColor(tint, state)), state);
        }
    }
    button->setTitle(title, Button::Normal);
    // Back buttons always answer back keys, whereas item buttons follow their item's setting.
    button->setAnswersBackKeys(true);
    button->addTarget(Control::TouchUpInside, [onTap = std::move(onTap)](Control&) {
        if (onTap) {
            // The handler is copied before it runs, so the call does not rely on the lambda that
            // holds it staying alive until it returns.
            const auto run = onTap;
            run();
        }
    });
    return button;
}

}  // namespace platform
