#include "toolkit/richtext/ZVRichTextLayout.h"

#include "ZelvoKit/support/media/ImageUtils.h"
#include "platform/ui/text/AttributedText.h"
#include "platform/ui/text/TextFrame.h"
#include "toolkit/style/Geometry.h"
#include "toolkit/style/ZVTextStyles.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

bool sameLook(const platform::TextLook& a, const platform::TextLook& b) {
    return a.font == b.font && a.foreground == b.foreground && a.underline == b.underline &&
           a.strikethrough == b.strikethrough && a.paragraph == b.paragraph && !a.placeholder &&
           !b.placeholder;
}

bool sameText(const platform::StyledText& a, const platform::StyledText& b) {
    if (a.string() != b.string() || a.runs().size() != b.runs().size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.runs().size(); ++i) {
        const platform::TextLookRun& x = a.runs()[i];
        const platform::TextLookRun& y = b.runs()[i];
        if (x.location != y.location || x.length != y.length || !sameLook(x.look, y.look)) {
            return false;
        }
    }
    return true;
}

bool hasPlaceholder(const platform::StyledText& text) {
    return std::any_of(text.runs().begin(), text.runs().end(),
                       [](const platform::TextLookRun& run) { return bool(run.look.placeholder); });
}

// Newest last.
std::deque<std::unique_ptr<platform::TextFrame>>& measuredFrames() {
    static std::deque<std::unique_ptr<platform::TextFrame>> frames;
    return frames;
}

void keepMeasuredFrame(std::unique_ptr<platform::TextFrame> frame) {
    auto& frames = measuredFrames();
    if (frames.size() >= ZVRichTextLayout::kKeptFrames) {
        frames.pop_front();
    }
    frames.push_back(std::move(frame));
}

}  // namespace

platform::AttributedString ZVRichTextLayout::extractAttachments(
    const platform::AttributedString& text, Attachments* attachments,
    std::weak_ptr<platform::View> parent) {
    std::optional<platform::AttributedString> substituted;
    qsizetype removed = 0;
    for (const platform::AttributedString::Run& run : text.runs()) {
        auto attachment = ZVRichTextAttachment::create(parent, {run.location - removed, run.length},
                                                       run.attributes);
        if (!attachment) {
            continue;
        }
        if (const auto substitution = attachment->createSubstitution()) {
            if (!substituted) {
                substituted = text;
            }
            substituted->replaceCharacters(run.location - removed, run.length, *substitution);
            removed += run.length - substitution->length();
        }
        if (attachments) {
            attachments->push_back(std::move(attachment));
        }
    }
    return substituted ? *substituted : text;
}

platform::StyledText ZVRichTextLayout::styledText(const platform::AttributedString& substituted,
                                                  const Attachments& attachments) {
    return platform::resolveAttributedText(
        substituted,
        [&attachments](const platform::TextAttributes& attributes,
                       qsizetype location) -> platform::PlaceholderCallback {
            if (!attributes.contains(ZVRichTextAttachment::kSubstitutionAttribute)) {
                return {};
            }
            for (const auto& attachment : attachments) {
                if (attachment->range().location == location) {
                    std::weak_ptr<ZVRichTextAttachment> weak = attachment;
                    return [weak] {
                        const auto held = weak.lock();
                        return held ? held->metrics() : platform::PlaceholderMetrics{};
                    };
                }
            }
            return {};
        });
}

qreal ZVRichTextLayout::heightForText(const platform::AttributedString& text, QSizeF size,
                                      bool* truncated) {
    Attachments attachments;
    const platform::AttributedString substituted = extractAttachments(text, &attachments, {});
    const platform::StyledText styled = styledText(substituted, attachments);
    auto frame = std::make_unique<platform::TextFrame>(styled, size);
    const int fitted = frame->fittedLength();
    const QSizeF suggested = frame->usedSize();
    if (attachments.empty() && !hasPlaceholder(styled)) {
        keepMeasuredFrame(std::move(frame));
    }
    if (truncated) {
        *truncated = fitted < styled.length();
    }
    qreal height = std::max<qreal>(std::ceil(suggested.height()),
                                   ZVTextStyles::lineHeightForStyle(kMinimumLineStyle));
    if (ScreenScale() <= kHighScale) {
        height += kLowScaleExtra;
    }
    return height;
}

qreal ZVRichTextLayout::heightForText(const platform::AttributedString& text, qreal width) {
    return heightForText(text, QSizeF(width, kDefaultHeightLimit));
}

std::unique_ptr<platform::TextFrame> ZVRichTextLayout::takeMeasuredFrame(
    const platform::StyledText& text, qreal width) {
    auto& frames = measuredFrames();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if ((*it)->size().width() == width && sameText((*it)->text(), text)) {
            std::unique_ptr<platform::TextFrame> found = std::move(*it);
            frames.erase(std::next(it).base());
            return found;
        }
    }
    return nullptr;
}
