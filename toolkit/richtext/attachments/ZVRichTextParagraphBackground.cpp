#include "toolkit/richtext/attachments/ZVRichTextParagraphBackground.h"

#include "platform/ui/text/AttributedText.h"
#include "platform/ui/view/LayerPainting.h"
#include "platform/ui/view/PixelCache.h"
#include "toolkit/style/RichTextAttributes.h"

#include <QtGui/QPainter>

#include <algorithm>

namespace {

constexpr qreal kEmptyHeight = 0.1;
// Half a line width in, so that the border's line falls on whole points.
constexpr qreal kInset = 0.5;
constexpr qreal kBorderWidth = 1.0;

std::optional<platform::Color> colorAttribute(const platform::TextAttributes& attributes,
                                              QLatin1StringView key) {
    const QVariant value = attributes.value(key);
    if (!value.canConvert<platform::Color>()) {
        return std::nullopt;
    }
    return value.value<platform::Color>();
}

qreal bottomPadding(const platform::TextAttributes& attributes) {
    const QVariant value = attributes.value(platform::TextAttribute::ParagraphStyle);
    if (!value.canConvert<platform::ParagraphStyle>()) {
        return 0;
    }
    return std::max(0.0, value.value<platform::ParagraphStyle>().blockSpacingAfter);
}

}  // namespace

ZVRichTextParagraphBackground::ZVRichTextParagraphBackground(
    std::weak_ptr<platform::View> parent, Range range, const platform::TextAttributes& attributes)
    : ZVRichTextAttachment(std::move(parent), range),
      color_(colorAttribute(attributes, ZVParagraphBackgroundAttributeName)),
      borderColor_(colorAttribute(attributes, ZVParagraphBorderAttributeName)),
      bottomPadding_(bottomPadding(attributes)) {}

void ZVRichTextParagraphBackground::resetFrame() {
    rect_ = QRectF(0, 0, parentWidth(), 0);
}

void ZVRichTextParagraphBackground::addFrame(const QRectF& frame) {
    // The box reaches into the room the layout keeps below the block's last line.
    const QRectF padded(frame.x(), frame.y(), rect_.width(), frame.height() + bottomPadding_);
    if (rect_.height() < kEmptyHeight) {
        rect_ = padded;
    } else {
        rect_ = rect_.united(padded);
    }
}

void ZVRichTextParagraphBackground::draw(QPainter& painter) const {
    const QRectF box = QRectF(0, rect_.y(), parentWidth(), rect_.height())
                           .adjusted(kInset, kInset, -kInset, -kInset);
    if (color_) {
        const QColor color = platform::resolveColor(*color_);
        if (!platform::fillWholePixels(painter, box, color)) {
            painter.fillRect(box, color);
        }
    }
    if (!borderColor_) {
        return;
    }
    const QColor border = platform::resolveColor(*borderColor_);
    // The pen's outline as kept pixels: a stroke is rasterised along the whole outline, every
    // time. Only antialiased and opaque does the pen draw exactly what is kept.
    constexpr qreal kHalf = kBorderWidth / 2;
    if (!painter.testRenderHint(QPainter::Antialiasing) || painter.opacity() < 1 ||
        !platform::paintKeptBorder(painter, box.adjusted(-kHalf, -kHalf, kHalf, kHalf), 0,
                                   kBorderWidth, border)) {
        painter.save();
        painter.setPen(QPen(border, kBorderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(box);
        painter.restore();
    }
}
