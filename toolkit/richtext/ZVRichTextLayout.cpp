/*
 * Prepares rich text for a text frame and measures it without a view. extractAttachments turns
 * attribute runs into attachments, substituting text where an attachment gives a substitution;
 * styledText resolves the result and sizes each placeholder through its attachment. heightForText
 * lays out only as much of a long text as shownLength finds fills the frame. Frames of texts
 * without placeholders are held in one shared deque, newest last and at most kKeptFrames long, so
 * a later measure or view of the same text at the same width can reuse or take over the layout.
 */
#include "toolkit/richtext/ZVRichTextLayout.h"

#include "ZelvoKit/support/media/ImageUtils.h"
#include "platform/foundation/SharedState.h"
#include "platform/ui/text/AttributedText.h"
#include "platform/ui/text/TextFrame.h"
#include "toolkit/style/Geometry.h"
#include "toolkit/style/ZVTextStyles.h"

#include <QtCore/QHashFunctions>

#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <optional>

namespace {

// Run for run alike, so that a kept frame's own runs are those of the text asked for.
bool sameText(const platform::StyledText& a, const platform::StyledText& b) {
    // The string and the run count are checked first, so most mismatches end here before any looks
    // are compared.
    if (a.string() != b.string() || a.runs().size() != b.runs().size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.runs().size(); ++i) {
        const platform::TextLookRun& x = a.runs()[i];
        const platform::TextLookRun& y = b.runs()[i];
        if (x.location != y.location || x.length != y.length ||
            !platform::sameLook(x.look, y.look)) {
            return false;
        }
    }
    return true;
}

// A placeholder run gets its size from an attachment through a callback, so a frame holding one is
// never kept or reused.
bool hasPlaceholder(const platform::StyledText& text) {
    return std::any_of(text.runs().begin(), text.runs().end(),
                       [](const platform::TextLookRun& run) { return bool(run.look.placeholder); });
}

// A kept frame with what it is found by held beside it: a search compares these first, without
// reaching into each frame.
struct KeptFrame {
    qreal width = 0;
    // Hashes only the string, so equal hashes are confirmed run by run with sameText.
    std::size_t textHash = 0;
    std::unique_ptr<platform::TextFrame> frame;
};

// Newest last. Never destroyed, for views that go after it would; emptied with the other shared
// state, while the application and the font database its layouts use are still there.
std::deque<KeptFrame>& measuredFrames() {
    // Allocated once and never deleted; the first call registers dropKeptFrames so the frames are
    // emptied when shared state resets.
    static auto* frames = [] {
        platform::onResetSharedState(&ZVRichTextLayout::dropKeptFrames);
        return new std::deque<KeptFrame>();
    }();
    return *frames;
}

// The kept frame for this text and width, made newest; null when there is none.
platform::TextFrame* keptFrame(const platform::StyledText& text, qreal width) {
    auto& frames = measuredFrames();
    const std::size_t hash = qHash(text.string());
    // Searches from newest to oldest and moves a hit to the back, so frames in use are the last to
    // be evicted from the front.
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        if (it->width == width && it->textHash == hash && sameText(it->frame->text(), text)) {
            KeptFrame found = std::move(*it);
            // std::next(it).base() is the forward iterator for the element the reverse iterator
            // points at.
            frames.erase(std::next(it).base());
            frames.push_back(std::move(found));
            return frames.back().frame.get();
        }
    }
    return nullptr;
}

}  // namespace

platform::AttributedString ZVRichTextLayout::extractAttachments(
    const platform::AttributedString& text, Attachments* attachments,
    std::weak_ptr<platform::View> parent) {
    std::optional<platform::AttributedString> substituted;
    qsizetype removed = 0;
    for (const platform::AttributedString::Run& run : text.runs()) {
        // The range is shifted by `removed`, the characters earlier substitutions took away, so it
        // points into the substituted text: a run at 10 of length 5 replaced by 1 character makes
        // `removed` 4, and a later run at 20 gets location 16.
        auto attachment = ZVRichTextAttachment::create(parent, {run.location - removed, run.length},
                                                       run.attributes);
        if (!attachment) {
            continue;
        }
        if (const auto substitution = attachment->createSubstitution()) {
            // The copy is made only at the first substitution; a text without any is returned
            // unchanged.
            if (!substituted) {
                substituted = text;
            }
            substituted->replaceCharacters(run.location - removed, run.length, *substitution);
            removed += run.length - substitution->length();
        }
        // With a null `attachments` the substitutions are still made.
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
            // Only runs with the substitution attribute get a placeholder; the attachment is found
            // by the run's start, which matches its range in the substituted text.
            if (!attributes.contains(ZVRichTextAttachment::kSubstitutionAttribute)) {
                return {};
            }
            for (const auto& attachment : attachments) {
                if (attachment->range().location == location) {
                    // A weak pointer keeps the styled text from holding the attachment; once it is
                    // gone the placeholder gets default metrics.
                    std::weak_ptr<ZVRichTextAttachment> weak = attachment;
                    return [weak] {
                        const auto held = weak.lock();
                        return held ? held->metrics() : platform::PlaceholderMetrics{};
                    };
                }
            }
            return {};
        },
        // Rich text draws its backgrounds through its attachments: a search match's fades, a
        // link's shows while tapped.
        platform::RunBackgrounds::Left);
}

qsizetype ZVRichTextLayout::shownLength(const QString& text, qreal height,
                                        const std::function<bool(qsizetype)>& fillsFrame,
                                        qsizetype from) {
    const auto whole = text.size();
    // Starts from the larger of the frame's first laid-out length and `from`, so a start already
    // taken apart is not shortened.
    auto length = static_cast<qsizetype>(platform::TextFrame::startEndingAtBreak(
        text, static_cast<int>(std::max<qsizetype>(platform::TextFrame::kFirstLaidOutLength, from)),
        height));
    // Doubles the length while the laid-out start does not fill the frame, each time ending at a
    // break for the height, until it fills or covers the whole text.
    while (length < whole && !fillsFrame(length)) {
        length =
            platform::TextFrame::startEndingAtBreak(text, static_cast<int>(2 * length), height);
    }
    return length;
}

qreal ZVRichTextLayout::heightForText(const platform::AttributedString& text, QSizeF size,
                                      bool* truncated, bool* reachesEnd) {
    Attachments attachments;
    platform::StyledText styled;
    // -1 matches no length, so the first check after shownLength always lays out when nothing was
    // yet.
    qsizetype laidOut = -1;
    int fitted = 0;
    QSizeF suggested;
    bool filled = false;
    // A long text is taken apart, styled and laid out only as far as the frame shows it.
    const auto layOut = [&](qsizetype length) {
        laidOut = length;
        attachments.clear();
        const platform::AttributedString substituted = extractAttachments(
            length < text.length() ? text.substring(0, length) : text, &attachments, {});
        styled = styledText(substituted, attachments);
        // Laid out again only where no kept frame of the text at this width has it already.
        platform::TextFrame* frame = nullptr;
        // Only texts without attachments or placeholders are looked up and kept; a kept frame is
        // resized, and a new one is kept and then found at the deque's back.
        if (attachments.empty() && !hasPlaceholder(styled)) {
            frame = keptFrame(styled, size.width());
            if (frame) {
                frame->setSize(size);
            } else {
                keepFrame(std::make_unique<platform::TextFrame>(styled, size));
                frame = measuredFrames().back().frame.get();
            }
        }
        // The frame lives only inside the lambda, so its results are copied out first.
        std::optional<platform::TextFrame> own;
        if (!frame) {
            frame = &own.emplace(styled, size);
        }
        fitted = frame->fittedLength();
        suggested = frame->usedSize();
        filled = frame->fillsBeforeEnd();
        return filled;
    };
    const qsizetype shown = shownLength(text.string(), size.height(), layOut);
    // shownLength returns a length it never passed to the lambda when it reaches the whole text,
    // so that length is laid out here to make the results match it.
    if (shown != laidOut) {
        layOut(shown);
    }
    if (truncated) {
        *truncated = fitted < styled.length();
    }
    if (reachesEnd) {
        *reachesEnd = shown == text.length() && !filled;
    }
    // Rounded up to a whole unit and never below a line of style kMinimumLineStyle; on a screen
    // scale of 1.99 or less, a used height of 40.2 becomes 41 plus 3, so 44.
    qreal height = std::max<qreal>(std::ceil(suggested.height()),
                                   ZVTextStyles::lineHeightForStyle(kMinimumLineStyle));
    if (ScreenScale() <= kHighScale) {
        height += kLowScaleExtra;
    }
    return height;
}

qreal ZVRichTextLayout::heightForText(const platform::AttributedString& text, qreal width) {
    // Measures against kDefaultHeightLimit, 1900.
    return heightForText(text, QSizeF(width, kDefaultHeightLimit));
}

std::unique_ptr<platform::TextFrame> ZVRichTextLayout::takeMeasuredFrame(
    const platform::StyledText& text, qreal width) {
    // A hit is moved to the back by keptFrame, so popping the back removes it and the caller owns
    // the frame.
    if (!keptFrame(text, width)) {
        return nullptr;
    }
    std::unique_ptr<platform::TextFrame> found = std::move(measuredFrames().back().frame);
    measuredFrames().pop_back();
    return found;
}

void ZVRichTextLayout::dropKeptFrames() {
    measuredFrames().clear();
}

void ZVRichTextLayout::keepFrame(std::unique_ptr<platform::TextFrame> frame) {
    // Frames with placeholders are let go here rather than kept.
    if (!frame || hasPlaceholder(frame->text())) {
        return;
    }
    auto& frames = measuredFrames();
    // At the limit the oldest frame, at the front, is destroyed to make room.
    if (frames.size() >= kKeptFrames) {
        frames.pop_front();
    }
    const qreal width = frame->size().width();
    const std::size_t hash = qHash(frame->text().string());
    frames.push_back({width, hash, std::move(frame)});
}
