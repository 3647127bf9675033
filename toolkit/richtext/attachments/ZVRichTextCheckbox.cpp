/*
 * Draws a task's checkbox as an image attachment and asks its view to redraw whenever the checked
 * or pressed state changes. The checked state starts from the checkbox attribute, and draw paints
 * the press tint under the image that state selects.
 */
#include "toolkit/richtext/attachments/ZVRichTextCheckbox.h"

#include "platform/ui/resources/Images.h"
#include "platform/ui/text/AttributedText.h"
#include "toolkit/style/ColorUtils.h"
#include "toolkit/style/RichTextAttributes.h"

#include <QtGui/QPainter>

namespace {

const QString kNormalImage = QStringLiteral("icon-checkbox-normal");
const QString kSelectedImage = QStringLiteral("icon-checkbox-selected");
constexpr double kPressWhite = 0.9;

}  // namespace

ZVRichTextCheckbox::ZVRichTextCheckbox(std::weak_ptr<platform::View> parent, Range range,
                                       const platform::TextAttributes& attributes)
    : ZVRichTextImageAttachment(std::move(parent), range),
      checked_(attributes.value(ZVCheckboxAttributeName).toBool()) {}

// Measured once from the unchecked image and kept: a 20 by 20 image gives 25 by 20, the extra
// width being kSpacing.
QSizeF ZVRichTextCheckbox::size() const {
    if (!size_) {
        const QSizeF image = platform::Images::pointSize(platform::Images::named(kNormalImage));
        size_ = QSizeF(image.width() + kSpacing, image.height());
    }
    return *size_;
}

void ZVRichTextCheckbox::setTapped(bool tapped) {
    tapped_ = tapped;
    setParentNeedsDisplay();
}

void ZVRichTextCheckbox::setChecked(bool checked) {
    checked_ = checked;
    setParentNeedsDisplay();
}

void ZVRichTextCheckbox::draw(QPainter& painter) const {
    // The tint goes first so the box image stays visible on top of it.
    if (tapped_) {
        painter.fillRect(frame(), platform::resolveColor(colorWithWhite(kPressWhite)));
    }
    drawImage(painter, platform::Images::named(checked_ ? kSelectedImage : kNormalImage));
}
