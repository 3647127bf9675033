/*
 * Turns a run's text attributes into the attachment kind that draws or handles it, and gives every
 * kind shared defaults. create tests attribute keys in a fixed order and returns the first match,
 * or null when none is present. The base hooks do nothing or answer false, so each kind overrides
 * only what it uses. createSubstitution and metrics let an attachment with a size stand in for its
 * run as one placeholder character, measured as a box split at its descent.
 */
#include "toolkit/richtext/attachments/ZVRichTextAttachment.h"

#include "platform/ui/view/View.h"
#include "toolkit/richtext/attachments/ZVRichTextBackground.h"
#include "toolkit/richtext/attachments/ZVRichTextCheckbox.h"
#include "toolkit/richtext/attachments/ZVRichTextEmoticon.h"
#include "toolkit/richtext/attachments/ZVRichTextHorizontalLine.h"
#include "toolkit/richtext/attachments/ZVRichTextLink.h"
#include "toolkit/richtext/attachments/ZVRichTextParagraphBackground.h"
#include "toolkit/style/RichTextAttributes.h"

namespace {

// Below a square point there is nothing to give room to.
constexpr qreal kMinimumArea = 1.0;

}  // namespace

// The view is held weakly, so an attachment never keeps its view alive, and each use below checks
// that the view still exists.
ZVRichTextAttachment::ZVRichTextAttachment(std::weak_ptr<platform::View> parent, Range range)
    : parent_(std::move(parent)), range_(range) {}

ZVRichTextAttachment::~ZVRichTextAttachment() = default;

std::shared_ptr<ZVRichTextAttachment> ZVRichTextAttachment::create(
    std::weak_ptr<platform::View> parent, Range range, const platform::TextAttributes& attributes) {
    // Asked of every run of every text measured: the keys are made strings once, not per lookup.
    static const QString kLink = platform::TextAttribute::Link;
    static const QString kEmoticon = ZVEmoticonAttributeName;
    static const QString kBackground = platform::TextAttribute::BackgroundColor;
    static const QString kParagraphBackground = ZVParagraphBackgroundAttributeName;
    static const QString kHorizontalLine = ZVHorizontalLineAttributeName;
    static const QString kCheckbox = ZVCheckboxAttributeName;
    // Order settles runs that carry several keys: a run with both a link and a background colour
    // becomes a link, which is itself a background and draws as one.
    if (attributes.contains(kLink)) {
        return std::make_shared<ZVRichTextLink>(std::move(parent), range, attributes);
    }
    if (attributes.contains(kEmoticon)) {
        return ZVRichTextEmoticon::make(std::move(parent), range, attributes);
    }
    if (attributes.contains(kBackground)) {
        return std::make_shared<ZVRichTextBackground>(std::move(parent), range, attributes);
    }
    if (attributes.contains(kParagraphBackground)) {
        return std::make_shared<ZVRichTextParagraphBackground>(std::move(parent), range,
                                                               attributes);
    }
    if (attributes.contains(kHorizontalLine)) {
        return std::make_shared<ZVRichTextHorizontalLine>(std::move(parent), range);
    }
    if (attributes.contains(kCheckbox)) {
        return std::make_shared<ZVRichTextCheckbox>(std::move(parent), range, attributes);
    }
    return nullptr;
}

bool ZVRichTextAttachment::continuesAttachment(const ZVRichTextAttachment&) const {
    return false;
}

void ZVRichTextAttachment::setTapped(bool) {}

void ZVRichTextAttachment::addFrame(const QRectF&) {}

void ZVRichTextAttachment::draw(QPainter&) const {}

bool ZVRichTextAttachment::containsPoint(QPointF) const {
    return false;
}

// An attachment whose area is under one square point keeps its text: 0.5 by 1.5 gives 0.75 and no
// substitution, while 20 by 18 gives one placeholder. The range shrinks to one character because
// the substituted run is that single placeholder.
std::optional<platform::AttributedString> ZVRichTextAttachment::createSubstitution() {
    const QSizeF room = size();
    if (room.width() * room.height() < kMinimumArea) {
        return std::nullopt;
    }
    range_.length = 1;
    return platform::AttributedString(QString(kPlaceholderCharacter),
                                      {{kSubstitutionAttribute, true}});
}

// Height is split at the descent: a 20 by 18 box with descent 4 reports width 20, ascent 14 and
// descent 4.
platform::PlaceholderMetrics ZVRichTextAttachment::metrics() const {
    const QSizeF room = size();
    return {room.width(), room.height() - descent(), descent()};
}

// Zero when the view no longer exists.
qreal ZVRichTextAttachment::parentWidth() const {
    const auto view = parent();
    return view ? view->bounds().width() : 0;
}

void ZVRichTextAttachment::setParentNeedsDisplay() const {
    if (const auto view = parent()) {
        view->setNeedsDisplay();
    }
}
