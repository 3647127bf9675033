/*
 * A link is a background attachment that also keeps its URL and link index from its attributes.
 * Runs with an equal index count as one link through continuesAttachment, a press is shown by
 * filling the background's path, and hit tests use that same path.
 */
#include "toolkit/richtext/attachments/ZVRichTextLink.h"

#include "platform/ui/standins/input/Pasteboard.h"
#include "platform/ui/text/AttributedText.h"
#include "toolkit/style/ColorUtils.h"
#include "toolkit/style/RichTextAttributes.h"

#include <QtGui/QPainter>

namespace {

constexpr double kLinkPressWhite = 0.9;

}  // namespace

ZVRichTextLink::ZVRichTextLink(std::weak_ptr<platform::View> parent, Range range,
                               const platform::TextAttributes& attributes)
    : ZVRichTextBackground(std::move(parent), range, attributes),
      url_(attributes.value(platform::TextAttribute::Link).toString()),
      urlIndex_(attributes.value(ZVLinkIndexAttributeName).toInt()) {}

// Any other kind, or a link with another index, starts a new attachment; a run without an index
// attribute reads as index 0.
bool ZVRichTextLink::continuesAttachment(const ZVRichTextAttachment& other) const {
    const auto* link = dynamic_cast<const ZVRichTextLink*>(&other);
    return link != nullptr && link->urlIndex_ == urlIndex_;
}

void ZVRichTextLink::draw(QPainter& painter) const {
    ZVRichTextBackground::draw(painter);
    if (tapped_) {
        painter.fillPath(path(), platform::resolveColor(colorWithWhite(kLinkPressWhite)));
    }
}

bool ZVRichTextLink::containsPoint(QPointF point) const {
    return path().contains(point);
}

void ZVRichTextLink::copyToPasteboard() const {
    if (const auto pasteboard = platform::Pasteboard::general()) {
        pasteboard->setString(url_);
    }
}
