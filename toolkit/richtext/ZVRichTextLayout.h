#pragma once

#include "platform/foundation/AttributedString.h"
#include "platform/ui/text/StyledText.h"
#include "toolkit/richtext/attachments/ZVRichTextAttachment.h"

#include <QtCore/QSizeF>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

namespace platform {
class TextFrame;
}

// Rich text made ready for a text frame: attachments taken from their runs (placeholders where
// they need room of their own) and heights measured without a view.
class ZVRichTextLayout {
public:
    using Attachments = std::vector<std::shared_ptr<ZVRichTextAttachment>>;

    static constexpr qreal kDefaultHeightLimit = 1900;
    static constexpr int kMinimumLineStyle = 5;
    // Low-resolution screens round text up a pixel row or more; room for it.
    static constexpr qreal kLowScaleExtra = 3;
    static constexpr qreal kHighScale = 1.99;

    ZVRichTextLayout() = delete;

    // The text with substitutions made (the same text when none was needed); `attachments`, when
    // given, receives the attachments in text order, with ranges in the returned text.
    static platform::AttributedString extractAttachments(const platform::AttributedString& text,
                                                         Attachments* attachments,
                                                         std::weak_ptr<platform::View> parent);
    // Resolved for layout, each placeholder sized by its attachment.
    static platform::StyledText styledText(const platform::AttributedString& substituted,
                                           const Attachments& attachments);

    // How much of `text` to take apart and lay out for a frame of `height` to show what the whole
    // would: a start ending where the text frame may cut it (see
    // platform::TextFrame::startEndingAtBreak()), as long as the frame's own first start and twice
    // as long while `fillsFrame(length)` says that start's frame did not fill before its end (see
    // platform::TextFrame::fillsBeforeEnd()); the whole length when the text is short or may not be
    // cut. A start taken apart already is tried first when it is `from` characters long.
    static qsizetype shownLength(const QString& text, qreal height,
                                 const std::function<bool(qsizetype length)>& fillsFrame,
                                 qsizetype from = 0);

    // The height the text needs within `size`: at least a line of style 5, plus a little on a
    // low-resolution screen. `truncated`, when given, tells whether text was left over;
    // `reachesEnd`, whether the text's lines ran on to its end without filling the frame before
    // it, where a start of a longer text shows less than the whole would.
    static qreal heightForText(const platform::AttributedString& text, QSizeF size,
                               bool* truncated = nullptr, bool* reachesEnd = nullptr);
    static qreal heightForText(const platform::AttributedString& text, qreal width);

    // The frame laid out last for exactly this text at this width, by a measure or a view that no
    // longer shows it, handed over to the view that draws it (null when there is none): rows are
    // measured just before their cells lay the same texts out, and a row shown again (a
    // conversation opened again) has the same text. Only texts without placeholders are kept.
    // Main thread only.
    static std::unique_ptr<platform::TextFrame> takeMeasuredFrame(const platform::StyledText& text,
                                                                  qreal width);
    // A frame a view no longer shows, kept for the next measure or view of its text.
    static void keepFrame(std::unique_ptr<platform::TextFrame> frame);
    // Lets every kept frame go.
    static void dropKeptFrames();
    // How many laid-out frames are held at most, the oldest going first.
    static constexpr std::size_t kKeptFrames = 128;
};
