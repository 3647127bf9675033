#include "platform/ui/controls/LineTruncation.h"

#include <QtCore/QTextBoundaryFinder>
#include <QtGui/QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

const QChar kEllipsis(0x2026);

bool endsParagraph(QChar c) {
    return c == QLatin1Char('\n') || c == QChar::ParagraphSeparator || c == QLatin1Char('\r');
}

// Appends the characters [from, to) of `text` with their looks; with `joinLines` line separators
// become spaces, as the elided line holds what stood on several.
void appendSlice(StyledText& out, const StyledText& text, int from, int to, bool joinLines) {
    for (const TextLookRun& run : text.runs()) {
        const int start = std::max(from, run.location);
        const int end = std::min(to, run.location + run.length);
        if (start < end) {
            QString part = text.string().mid(start, end - start);
            if (joinLines) {
                part.replace(QChar::LineSeparator, u' ');
            }
            out.append(part, run.look);
        }
    }
}

// The frame, laid out already, given its fallback for low bounds and its ellipsis.
std::unique_ptr<TextFrame> truncated(std::unique_ptr<TextFrame> frame, TextFrameOptions options,
                                     Qt::TextElideMode mode) {
    QSizeF size = frame->size();
    if (frame->lineCount() == 0 && !frame->text().isEmpty()) {
        // Bounds lower than a line still show the first line, overflowing them.
        size.setHeight(TextFrame::kUnlimited);
        options.maximumLines = 1;
        frame = std::make_unique<TextFrame>(StyledText(frame->text()), size, options);
    }
    const StyledText& text = frame->text();
    if (!frame->isTruncated() || frame->lineCount() == 0 || mode == Qt::ElideNone) {
        return frame;
    }
    // The last line shown is replaced by its paragraph's rest, elided to the line's width.
    // Where the last line starts is all that is needed of it: its runs are not measured.
    const int lastLocation = frame->lastLineLocation();
    const QString& string = text.string();
    int paragraphEnd = lastLocation;
    while (paragraphEnd < text.length() && !endsParagraph(string.at(paragraphEnd))) {
        ++paragraphEnd;
    }
    const QString rest =
        string.mid(lastLocation, paragraphEnd - lastLocation).replace(QChar::LineSeparator, u' ');
    const QFontMetricsF metrics(text.runAt(lastLocation)->look.font);
    QString elided = metrics.elidedText(rest, mode, size.width());
    qsizetype ellipsisAt = elided.indexOf(kEllipsis);
    qsizetype kept = 0;
    if (ellipsisAt >= 0) {
        kept = elided.size() - ellipsisAt - 1;
    } else if (elided.isEmpty() && rest.size() > 1) {
        // Not even the ellipsis fits the width; still less would it fit a narrower one.
        ellipsisAt = 0;
    } else {
        // The paragraph fits and the ones after it are cut: the ellipsis ends what is shown.
        elided = metrics.elidedText(rest, Qt::ElideRight,
                                    size.width() - metrics.horizontalAdvance(kEllipsis));
        ellipsisAt = elided.indexOf(kEllipsis);
        if (ellipsisAt < 0) {
            ellipsisAt = elided.size();
        }
    }
    const int prefixEnd = lastLocation + static_cast<int>(ellipsisAt);
    StyledText cut;
    appendSlice(cut, text, 0, lastLocation, false);
    appendSlice(cut, text, lastLocation, prefixEnd, true);
    TextLook ellipsisLook = text.runAt(std::max(lastLocation, prefixEnd - 1))->look;
    ellipsisLook.placeholder = nullptr;
    cut.append(QString(kEllipsis), ellipsisLook);
    appendSlice(cut, text, paragraphEnd - static_cast<int>(kept), paragraphEnd, true);
    return std::make_unique<TextFrame>(cut, size, options);
}

// A left-aligned, left-to-right text without placeholders, indents or breaks of its own: laid out
// at an unlimited width it lies on one line, whose glyphs give where any narrower width cuts it.
bool cutFromItsLine(const StyledText& text) {
    const QString& string = text.string();
    const bool plainLine = std::none_of(string.begin(), string.end(), [](QChar c) {
        return turnsRightToLeft(c) || endsParagraph(c) || c == QChar::LineSeparator;
    });
    return plainLine &&
           std::all_of(text.runs().begin(), text.runs().end(), [](const TextLookRun& run) {
               const ParagraphStyle& paragraph = run.look.paragraph;
               return !run.look.placeholder && paragraph.firstLineHeadIndent == 0 &&
                      paragraph.headIndent == 0 && paragraph.tailIndent == 0 &&
                      (paragraph.alignment == ParagraphStyle::Alignment::Left ||
                       paragraph.alignment == ParagraphStyle::Alignment::Natural);
           });
}

// A text on one line cut at its tail, elided from the glyphs its frame at an unlimited width
// shaped already: the text is not shaped again to find where it is cut (as the font's elision
// does), nor laid out again at the narrower width to learn that it does not fit. Null where
// the frame is not such a line or fits the width.
// `knownLine` says the caller found the text such a line already.
std::unique_ptr<TextFrame> elidedFromMeasured(const TextFrame& frame, QSizeF size,
                                              TextFrameOptions options, Qt::TextElideMode mode,
                                              bool knownLine) {
    const StyledText& text = frame.text();
    if (mode != Qt::ElideRight || options.maximumLines != 1 || text.length() < 2 ||
        (!knownLine && !cutFromItsLine(text))) {
        return nullptr;
    }
    // Widths compared as the layout and the font's elision compare them: in 1/64 points.
    constexpr qreal kFixedUnits = 64;
    const qreal width = std::round(size.width() * kFixedUnits) / kFixedUnits;
    if (frame.usedSize().width() <= width) {
        return nullptr;
    }
    const QFontMetricsF metrics(text.runAt(0)->look.font);
    int kept = frame.lengthNarrowerThan(width - metrics.horizontalAdvance(kEllipsis));
    if (kept < 0) {
        return nullptr;
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text.string());
    for (;;) {
        StyledText cut;
        appendSlice(cut, text, 0, kept, false);
        TextLook ellipsisLook = text.runAt(std::max(0, kept - 1))->look;
        ellipsisLook.placeholder = nullptr;
        cut.append(QString(kEllipsis), ellipsisLook);
        auto elided =
            truncated(std::make_unique<TextFrame>(cut, size, options), options, Qt::ElideNone);
        // The last character kept loses its kerning with the one after it: where that leaves
        // the ellipsis no room, one character less is kept rather than the ellipsis dropped.
        if (!elided->isTruncated() || kept == 0) {
            return elided;
        }
        graphemes.setPosition(kept);
        kept = static_cast<int>(std::max<qsizetype>(0, graphemes.toPreviousBoundary()));
    }
}

TextFrameOptions optionsFor(int maximumLines, bool wrapAnywhere) {
    TextFrameOptions options;
    options.maximumLines = maximumLines;
    options.wrapAnywhere = wrapAnywhere;
    return options;
}

// A frame laid out already, brought to `size`: cut from its glyphs where it is a line that can
// be, laid out again in the size otherwise.
std::unique_ptr<TextFrame> fitted(std::unique_ptr<TextFrame> frame, QSizeF size,
                                  TextFrameOptions options, Qt::TextElideMode mode,
                                  bool knownLine) {
    if (auto elided = elidedFromMeasured(*frame, size, options, mode, knownLine)) {
        return elided;
    }
    frame->setSize(size);
    return truncated(std::move(frame), options, mode);
}

}  // namespace

std::unique_ptr<TextFrame> layOutTruncated(const StyledText& text, QSizeF size, int maximumLines,
                                           Qt::TextElideMode mode, bool wrapAnywhere) {
    const TextFrameOptions options = optionsFor(maximumLines, wrapAnywhere);
    // One line cut at its tail is measured whole first, which costs what laying it out in the
    // width does: fitting, it stays as it is there; not fitting, it is cut from that one shaping.
    if (mode == Qt::ElideRight && maximumLines == 1 && size.width() < TextFrame::kUnlimited &&
        text.length() > 1 && cutFromItsLine(text)) {
        return fitted(std::make_unique<TextFrame>(
                          text, QSizeF(TextFrame::kUnlimited, TextFrame::kUnlimited), options),
                      size, options, mode, true);
    }
    return truncated(std::make_unique<TextFrame>(text, size, options), options, mode);
}

std::unique_ptr<TextFrame> layOutTruncated(std::unique_ptr<TextFrame> frame, QSizeF size,
                                           int maximumLines, Qt::TextElideMode mode,
                                           bool wrapAnywhere) {
    return fitted(std::move(frame), size, optionsFor(maximumLines, wrapAnywhere), mode, false);
}

}  // namespace platform
