#include "platform/ui/controls/LineTruncation.h"

#include <QtGui/QFontMetricsF>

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

TextFrameOptions optionsFor(int maximumLines, bool wrapAnywhere) {
    TextFrameOptions options;
    options.maximumLines = maximumLines;
    options.wrapAnywhere = wrapAnywhere;
    return options;
}

}  // namespace

std::unique_ptr<TextFrame> layOutTruncated(const StyledText& text, QSizeF size, int maximumLines,
                                           Qt::TextElideMode mode, bool wrapAnywhere) {
    const TextFrameOptions options = optionsFor(maximumLines, wrapAnywhere);
    return truncated(std::make_unique<TextFrame>(text, size, options), options, mode);
}

std::unique_ptr<TextFrame> layOutTruncated(std::unique_ptr<TextFrame> frame, QSizeF size,
                                           int maximumLines, Qt::TextElideMode mode,
                                           bool wrapAnywhere) {
    frame->setSize(size);
    return truncated(std::move(frame), optionsFor(maximumLines, wrapAnywhere), mode);
}

}  // namespace platform
