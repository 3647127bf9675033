#include "platform/ui/text/TextFrame.h"

#include "platform/ui/text/EmojiStandIns.h"
#include "platform/ui/text/PlaceholderDocumentLayout.h"
#include "platform/ui/view/PixelCache.h"

#include <QtCore/QHash>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImage>
#include <QtGui/QPaintEngine>
#include <QtGui/QPainter>
#include <QtGui/QTextBlock>
#include <QtGui/QTextCursor>
#include <QtGui/QTextDocument>
#include <QtGui/QTextLayout>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>

namespace platform {

namespace {

// Lines whose bottom overshoots the frame by less than this still fit (rounding of metrics).
constexpr qreal kFitTolerance = 0.01;
// Room beyond a line's width that keeps it whole at another width (the layout's fixed point
// rounds widths to 1/64).
constexpr qreal kWidthSlack = 1.0 / 32;
const QString kEllipsis = QString(QChar(0x2026));
// Room kept around the lines' boxes for ink outside them (accents, italic overhangs), in heights
// of the first line.
constexpr qreal kInkRoom = 0.25;
// Texts covering more device pixels than this are drawn, not kept: a long document would crowd
// everything else out of the kept images.
constexpr qint64 kMaxKeptTextPixels = kPixelCacheBudget / 4 / 4;

// How many times a frame is drawn alike before the next draw keeps its pixels.
constexpr int kDrawsBeforeKept = 2;
// How many fonts copiesExactly() remembers by the font itself.
constexpr std::size_t kRecentFonts = 16;

// A line of a paragraph cut short counts only when it ends this many characters before the cut:
// where a line may break can depend on the characters that follow.
constexpr int kCutMargin = 16;

// A stamp for each layout any frame makes, never given twice: kept drawings of a frame's lines
// are found under it, and a new layout can only miss them.
quint64 nextLayoutStamp() {
    static std::atomic<quint64> stamps{0};
    return ++stamps;
}

// The smallest rectangle of `image` (premultiplied) holding every pixel that is not `blank`
// (transparent, or the backdrop the lines were drawn over); empty when there is none.
QRect inkPixels(const QImage& image, quint32 blankPixel) {
    const int width = image.width();
    const auto row = [&image](int y) {
        return reinterpret_cast<const quint32*>(image.constScanLine(y));
    };
    // A row is blank when its first pixel is and each pixel equals the next: compared as memory,
    // many pixels a step.
    const auto blank = [&](int y) {
        const quint32* pixels = row(y);
        return pixels[0] == blankPixel &&
               std::memcmp(pixels, pixels + 1, std::size_t(width - 1) * sizeof(quint32)) == 0;
    };
    int top = 0;
    while (top < image.height() && blank(top)) {
        ++top;
    }
    if (top == image.height()) {
        return {};
    }
    int bottom = image.height() - 1;
    while (blank(bottom)) {
        --bottom;
    }
    int left = width - 1;
    int right = 0;
    for (int y = top; y <= bottom; ++y) {
        const quint32* pixels = row(y);
        for (int x = 0; x < left; ++x) {
            if (pixels[x] != blankPixel) {
                left = x;
                break;
            }
        }
        for (int x = width - 1; x > right; --x) {
            if (pixels[x] != blankPixel) {
                right = x;
                break;
            }
        }
    }
    return QRect(QPoint(std::min(left, right), top), QPoint(std::max(left, right), bottom));
}

// Whether glyphs of `font` drawn into a transparent image and copied show exactly as drawn
// directly on the device. The paint engine blends some fonts' glyphs (those whose stems it
// darkens) gamma-corrected onto opaque pixels, which no copy of a transparent drawing reproduces;
// those are kept drawn over the colour beneath them instead. Tried once per font on a sample,
// drawn both ways.
bool copiesExactly(const QFont& font) {
    // The last fonts asked, compared as fonts: a font's key is a string made anew each time, and
    // each new frame asks. Rows of a list ask for the same few fonts over and over, a message's
    // views for a dozen (body, bold, code, links, names, dates): comparing a font costs little
    // beside making its key.
    struct Recent {
        QFont font;
        bool copies = false;
    };
    // Never destroyed: a font released after the application is gone reaches into freed caches.
    static auto& recent = *new std::array<std::optional<Recent>, kRecentFonts>;
    static std::size_t nextRecent = 0;
    for (const auto& entry : recent) {
        if (entry && entry->font == font) {
            return entry->copies;
        }
    }
    const auto remember = [&](bool copies) {
        recent[nextRecent] = Recent{font, copies};
        nextRecent = (nextRecent + 1) % recent.size();
        return copies;
    };
    static QHash<QString, bool> known;
    const QString key = font.key();
    if (const auto found = known.constFind(key); found != known.constEnd()) {
        return remember(*found);
    }
    constexpr qreal kScale = 2;
    const QString sample = QStringLiteral("Ag");
    QTextLayout layout(sample, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QRectF box = layout.boundingRect().adjusted(-2, -2, 2, 2);
    const QSize pixels = (box.size() * kScale).toSize() + QSize(1, 1);
    QImage direct(pixels, QImage::Format_ARGB32_Premultiplied);
    direct.setDevicePixelRatio(kScale);
    direct.fill(Qt::white);
    QImage copied = direct;
    QImage glyphs(pixels, QImage::Format_ARGB32_Premultiplied);
    glyphs.fill(Qt::transparent);
    {
        QPainter painter(&direct);
        painter.setPen(Qt::black);
        layout.draw(&painter, -box.topLeft());
        QPainter kept(&glyphs);
        kept.scale(kScale, kScale);
        kept.setPen(Qt::black);
        layout.draw(&kept, -box.topLeft());
    }
    {
        QPainter painter(&copied);
        painter.setWorldTransform(QTransform::fromScale(1 / kScale, 1 / kScale));
        painter.drawImage(QPoint(0, 0), glyphs);
    }
    return remember(*known.insert(key, direct == copied));
}

// The image the painter draws straight into, when it holds premultiplied pixels.
const QImage* deviceImage(const QPainter& painter) {
    const QPaintDevice* device = painter.device();
    if (device == nullptr || device->devType() != QInternal::Image) {
        return nullptr;
    }
    const auto* image = static_cast<const QImage*>(device);
    return image->format() == QImage::Format_ARGB32_Premultiplied ? image : nullptr;
}

// The one opaque pixel every pixel of `pixels` in `image` holds; nothing otherwise. Only the part
// inside the image is looked at: what lies outside is never drawn.
std::optional<quint32> solidPixel(const QImage& image, const QRect& pixels) {
    const QRect inside = pixels & image.rect();
    if (inside.isEmpty()) {
        return std::nullopt;
    }
    const auto row = [&image, &inside](int y) {
        return reinterpret_cast<const quint32*>(image.constScanLine(y)) + inside.left();
    };
    const quint32* first = row(inside.top());
    const quint32 pixel = *first;
    const std::size_t bytes = std::size_t(inside.width()) * sizeof(quint32);
    // Each pixel of the first row equals the next one, and every row equals the first: rows
    // compare as memory does, many pixels a step.
    if (qAlpha(pixel) != 255 || std::memcmp(first, first + 1, bytes - sizeof(quint32)) != 0) {
        return std::nullopt;
    }
    for (int y = inside.top() + 1; y <= inside.bottom(); ++y) {
        if (std::memcmp(row(y), first, bytes) != 0) {
            return std::nullopt;
        }
    }
    return pixel;
}

bool isParagraphSeparator(QChar c) {
    return c == QLatin1Char('\n') || c == QChar::ParagraphSeparator || c == QLatin1Char('\r');
}

// Below the first right-to-left script every character is of a direction that never turns the
// text's: a long text is read without looking each up.
constexpr char16_t kFirstRightToLeft = 0x0590;

// Whether characters of `direction` can give characters before them another direction than left
// to right, depending on what follows: right-to-left and Arabic-number characters, and marks that
// open or close an embedding, override or isolate. Text without any is laid out left to right
// throughout.
bool turnsDirection(QChar::Direction direction) {
    switch (direction) {
        case QChar::DirL:
        case QChar::DirEN:
        case QChar::DirES:
        case QChar::DirET:
        case QChar::DirCS:
        case QChar::DirNSM:
        case QChar::DirBN:
        case QChar::DirB:
        case QChar::DirS:
        case QChar::DirWS:
        case QChar::DirON:
            return false;
        default:
            return true;
    }
}

// The direction of the character starting at `index`, a surrogate pair's taken whole (its length
// in `length`).
QChar::Direction directionAt(QStringView string, qsizetype index, qsizetype& length) {
    const QChar c = string[index];
    if (c.isHighSurrogate() && index + 1 < string.size() && string[index + 1].isLowSurrogate()) {
        length = 2;
        return QChar::direction(QChar::surrogateToUcs4(c, string[index + 1]));
    }
    length = 1;
    return c.direction();
}

// Printable ASCII other than the space: the characters of a long address or an encoded blob, each
// a grapheme of its own that no neighbour joins or shapes.
bool isPlainCharacter(QChar c) {
    return c.unicode() > 0x20 && c.unicode() < 0x7f;
}

// Whether a start of `string` may end at `position` with every line of it but its last a line of
// the whole text (those ending kCutMargin characters before `position` surely are): after a
// paragraph or line separator, or after a space and before the first character of a word. Lines
// break greedily, each at the last place that fits: a line that ends before the start's end broke
// where the whole text's does, at a place found by characters the two share (whether a line may
// break at a place hangs on the characters up to the first that is not a space after it), and its
// glyphs are shaped alike but for the few before the end. `inWord` also lets a start end between
// two plain characters, for a word that runs on to the text's end: a line that does not reach the
// end breaks it where its width runs out.
bool mayEndStartAt(QStringView string, qsizetype position, bool inWord) {
    const QChar before = string.at(position - 1);
    const QChar next = string.at(position);
    if (inWord) {
        return isPlainCharacter(before) && isPlainCharacter(next);
    }
    return isParagraphSeparator(before) || before == QChar::LineSeparator ||
           (before == QLatin1Char(' ') && !next.isSpace() && !next.isMark() &&
            !next.isLowSurrogate() && next.category() != QChar::Other_Format);
}

// The first position from `length` on where a start of `string` may end (see mayEndStartAt()), or
// where `alsoAt(position)` allows; a word without a space that runs on to the end is cut between
// plain characters. Only where the direction allows (see TextFrame::StartDirection), `textTurns()`
// telling whether anything in the whole text may turn it. The string's length where there is no
// such position.
template <class AlsoAt, class TextTurns>
int firstStartEnd(const QString& string, int length, AlsoAt alsoAt, TextTurns textTurns) {
    const int textLength = static_cast<int>(string.size());
    const int from = std::max(length, 1);
    TextFrame::StartDirection direction;
    direction.readTo(string, from);
    const TextFrame::StartDirection atFrom = direction;
    const auto directionAllows = [&](int position) {
        direction.readTo(string, position);
        switch (direction.verdict()) {
            case TextFrame::StartDirection::Verdict::Sound:
                return true;
            case TextFrame::StartDirection::Verdict::SoundWhereNothingTurns:
                return !textTurns();
            case TextFrame::StartDirection::Verdict::Unsound:
                break;
        }
        return false;
    };
    for (int position = from; position < textLength; ++position) {
        if ((mayEndStartAt(string, position, false) || alsoAt(position)) &&
            directionAllows(position)) {
            return position;
        }
    }
    direction = atFrom;
    for (int position = from; position < textLength; ++position) {
        if (mayEndStartAt(string, position, true) && directionAllows(position)) {
            return position;
        }
    }
    return textLength;
}

// Whether a line ending at `lineEnd` is a line of the whole text in a start of it that ends at
// `startEnd` (see mayEndStartAt()).
bool endsClearOf(int lineEnd, int startEnd) {
    return lineEnd <= startEnd - kCutMargin;
}

// Whether two looks give the same character format: neighbouring runs of one format are laid
// out as one range.
bool sameFormat(const TextLook& a, const TextLook& b) {
    return a.font == b.font && a.foreground == b.foreground && a.background == b.background &&
           a.underline == b.underline && a.strikethrough == b.strikethrough &&
           static_cast<bool>(a.placeholder) == static_cast<bool>(b.placeholder);
}

// With `withFont` false the format leaves the font to the layout's own.
QTextCharFormat charFormat(const TextLook& look, bool withFont = true) {
    QTextCharFormat format;
    if (withFont) {
        format.setFont(look.font, QTextCharFormat::FontPropertiesSpecifiedOnly);
    }
    format.setForeground(look.foreground);
    if (look.background.isValid()) {
        format.setBackground(look.background);
    }
    // Set only when on: any font property in a format makes the layout make and look up a
    // font of its own for the text.
    if (look.underline) {
        format.setFontUnderline(true);
    }
    if (look.strikethrough) {
        format.setFontStrikeOut(true);
    }
    if (look.placeholder) {
        // Makes Qt treat U+FFFC as an inline object and ask the document layout for its size.
        format.setObjectType(QTextFormat::UserObject);
    }
    return format;
}

Qt::Alignment qtAlignment(ParagraphStyle::Alignment alignment) {
    switch (alignment) {
        case ParagraphStyle::Alignment::Right:
            return Qt::AlignRight;
        case ParagraphStyle::Alignment::Center:
            return Qt::AlignHCenter;
        case ParagraphStyle::Alignment::Justified:
            return Qt::AlignJustify;
        case ParagraphStyle::Alignment::Left:
        case ParagraphStyle::Alignment::Natural:
            break;
    }
    return Qt::AlignLeft;
}

// One paragraph's layout: where it starts, its length with the separator that ends it, and the
// emoji its layout holds stand-ins for. A paragraph cut short holds only its first `laidOut`
// characters in its layout.
struct Paragraph {
    QTextLayout* layout = nullptr;
    int position = 0;
    int length = 0;
    std::vector<EmojiStandIn> standIns;
    int laidOut = 0;
    bool cut = false;
};

struct PlacedLine {
    QTextLine line;
    int blockPosition = 0;
    const Paragraph* paragraph = nullptr;
};

// Messages repeat a few looks many times: each format is made once.
class Formats {
public:
    explicit Formats(bool withFont = true) : withFont_(withFont) {}

    const QTextCharFormat& of(const TextLook& look) { return made_[indexOf(look)].second; }

    // Looks that differ only in what a format does not carry share an index.
    std::size_t indexOf(const TextLook& look) {
        const auto same = [&](const auto& made) { return sameFormat(*made.first, look); };
        auto it = std::find_if(made_.begin(), made_.end(), same);
        if (it == made_.end()) {
            it = made_.insert(made_.end(), {&look, charFormat(look, withFont_)});
        }
        return static_cast<std::size_t>(it - made_.begin());
    }

private:
    bool withFont_ = true;
    std::vector<std::pair<const TextLook*, QTextCharFormat>> made_;
};

}  // namespace

struct TextFrame::Impl {
    StyledText text;
    QSizeF size;
    TextFrameOptions options;
    // Text with placeholders goes into a document, whose layout sizes inline objects; other text
    // is laid out paragraph by paragraph without one, at a fraction of the cost.
    std::unique_ptr<QTextDocument> document;
    PlaceholderDocumentLayout* placeholders = nullptr;
    std::vector<std::unique_ptr<QTextLayout>> ownLayouts;
    std::vector<Paragraph> paragraphs;
    // Characters from the start put into the layouts: the whole text, or where a long text was
    // cut (see kFirstLaidOutLength); 0 before the text is taken apart.
    int laidOut = 0;
    // Whether the lines reached the cut before the frame was full: more text is to be laid out.
    bool needsMore = false;
    // Where the last line laid out ends: the one left out for want of height, or else the last
    // placed (see TextFrame::fillsBeforeEnd()).
    int reached = 0;
    // Whether the text holds a character that may turn its direction (see
    // TextFrame::mayTurnTextDirection()), once asked.
    std::optional<bool> mayTurn;
    mutable std::vector<TextLineInfo> lines;
    std::vector<PlacedLine> placed;
    int fitted = 0;
    QSizeF used;
    // Whether lines were left out, for want of height or of lines allowed.
    bool stopped = false;
    // Whether a line ended before its paragraph did (a wrap or a line separator).
    bool wrapped = false;
    // Whether a paragraph's lines depend on the width beyond breaking: aligned other than to the
    // left, cut short on the right, or right to left (aligned to the right then).
    bool widthPlaced = false;
    // The last line drawn with an ellipsis in place of its own glyphs.
    std::unique_ptr<QTextLayout> truncatedLine;
    // Ascent, descent and leading of each style run's font, measured once.
    struct Metrics {
        qreal ascent = 0;
        qreal descent = 0;
        qreal leading = 0;
    };
    mutable std::vector<std::optional<Metrics>> runMetrics;
    // Which layout the lines are; see nextLayoutStamp().
    quint64 stamp = nextLayoutStamp();
    // Where the lines may put ink, from the frame's top-left corner; measured at the first draw.
    mutable std::optional<QRectF> inkBox;
    // The kept drawing the last draw would have used, and how many draws in a row would have used
    // it: a text is kept from its third draw alike (see drawKept()).
    mutable std::optional<PixelCacheKey> lastDrawn;
    mutable int drawsAlike = 0;
    // The pixel cache's turnover at the last draw; see pixelCacheTurnover().
    mutable qint64 turnoverAtLastDraw = 0;
    // Whether every font of the text copies exactly; see copiesExactly().
    mutable std::optional<bool> fontsCopy;
    // Whether a run fills a background behind its characters.
    mutable std::optional<bool> fillsBackground;
    // The pixels of that drawing that hold ink, once it was made; copying the rest would only
    // blend transparent pixels.
    mutable std::optional<QRect> keptInk;

    const Metrics& metricsOf(const TextLookRun& run) const;

    // Takes the text apart into paragraphs' layouts, as far as `laidOut`.
    void build();
    // Whether no line can fit, told without shaping any: see the constructor.
    bool leavesNoRoom() const;
    // Where a text laid out as far as `length` at least may be cut without changing a line that
    // ends clear of the cut (see endsClearOf()): where a start may end (see mayEndStartAt()), or
    // where the format changes, in either only where the direction allows it (see
    // TextFrame::StartDirection). In a frame of unlimited height, or where there is no such place,
    // the text's length.
    int cutAfter(int length);
    // Lays the text out as far as the frame shows it: built first when it is not, and built again
    // with more of the text while the lines reach the cut.
    void layOutShown();
    void layOut();
    void addRuns(TextLineInfo& info, const QTextLine& line, int blockPosition) const;
    // Runs are measured when first asked for: sizing and fitting do not need them.
    void makeRuns() const;
    mutable bool runsMade = false;
    void truncateLastLine();
    // Places a paragraph's one line, whole at the new width, there again without shaping it anew
    // as a new layout would; false where the lines have to be laid out again.
    bool placeAgain(QSizeF newSize);
    // Takes `newSize` as the frame's, its lines placed anew: what was measured or kept of their
    // drawing at the old one no longer stands.
    void placedIn(QSizeF newSize);
    // Takes the next drawing as the first (see TextFrame::forgetDrawing()).
    void forgetDrawing();
    void drawLines(QPainter& painter, QPointF topLeft) const;
    // Copies the lines' kept drawing; false when they are to be drawn glyph by glyph.
    bool drawKept(QPainter& painter, QPointF topLeft) const;
    QRectF measureInk() const;
};

int TextFrame::Impl::cutAfter(int length) {
    const QString& string = text.string();
    const int textLength = text.length();
    if (length >= textLength || size.height() >= kUnlimited) {
        return textLength;
    }
    const TextLookRun* run = text.runAt(length);
    const auto textTurns = [&] {
        if (!mayTurn) {
            mayTurn = TextFrame::mayTurnTextDirection(string);
        }
        return *mayTurn;
    };
    return firstStartEnd(
        string, length,
        [&](int position) {
            while (run->location + run->length <= position) {
                const TextLookRun* next = run + 1;
                // A new format starts an item of the library's own, shaped apart from the one
                // before; a surrogate pair is never parted.
                if (!sameFormat(run->look, next->look) && !string.at(position).isLowSurrogate() &&
                    next->location == position) {
                    return true;
                }
                run = next;
            }
            return false;
        },
        textTurns);
}

void TextFrame::Impl::layOutShown() {
    if (paragraphs.empty()) {
        laidOut = cutAfter(kFirstLaidOutLength);
        build();
    }
    layOut();
    while (needsMore) {
        laidOut = cutAfter(2 * laidOut);
        lines.clear();
        placed.clear();
        fitted = 0;
        used = QSizeF();
        truncatedLine.reset();
        paragraphs.clear();
        ownLayouts.clear();
        placeholders = nullptr;
        document.reset();
        build();
        layOut();
    }
}

void TextFrame::Impl::build() {
    Formats formats;
    const QString& string = text.string();
    const int length = text.length();
    const auto paragraphEnd = [&](int from) {
        while (from < length && !isParagraphSeparator(string.at(from))) {
            ++from;
        }
        return from;
    };
    const bool anyPlaceholder =
        std::any_of(text.runs().begin(), text.runs().end(),
                    [](const TextLookRun& run) { return static_cast<bool>(run.look.placeholder); });
    if (anyPlaceholder) {
        document = std::make_unique<QTextDocument>();
        document->setUndoRedoEnabled(false);
        document->setDocumentMargin(0);
        placeholders = new PlaceholderDocumentLayout(document.get(), text);
        document->setDocumentLayout(placeholders);
        QTextCursor cursor(document.get());
        for (const TextLookRun& run : text.runs()) {
            if (run.location >= laidOut) {
                break;
            }
            const int end = std::min(run.location + run.length, laidOut);
            cursor.insertText(string.mid(run.location, end - run.location), formats.of(run.look));
        }
        for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
            Paragraph paragraph{
                block.layout(), block.position(), block.length(), {}, block.length() - 1, false};
            if (laidOut < length) {
                // The empty block after a cut at a paragraph's end is none of the text's.
                if (paragraph.position >= laidOut) {
                    break;
                }
                if (paragraph.position + paragraph.laidOut == laidOut &&
                    !isParagraphSeparator(string.at(laidOut - 1))) {
                    paragraph.cut = true;
                    paragraph.length = paragraphEnd(laidOut) - paragraph.position + 1;
                }
            }
            paragraphs.push_back(std::move(paragraph));
        }
        return;
    }
    const auto& runs = text.runs();
    Formats fontless(false);
    std::size_t run = 0;
    // A final separator is followed by an empty paragraph, as in a document.
    for (int start = 0; start < laidOut || (start == length && laidOut == length);) {
        const int end = paragraphEnd(start);
        // A paragraph cut short lays out its start in the formats of the whole.
        const int shownEnd = std::min(end, laidOut);
        QList<QTextLayout::FormatRange> ranges;
        while (run < runs.size() && runs[run].location + runs[run].length <= start) {
            ++run;
        }
        // A paragraph in one font is laid out in that font itself, its formats carrying the
        // rest: the layout then shares the font's engine, where a font taken from a format is
        // made and looked up anew in every layout.
        const QFont* single = nullptr;
        bool oneFont = true;
        for (std::size_t r = run; r < runs.size() && runs[r].location < end; ++r) {
            if (single == nullptr) {
                single = &runs[r].look.font;
            } else if (!(runs[r].look.font == *single)) {
                oneFont = false;
            }
        }
        oneFont = oneFont && single != nullptr && start < end;
        Formats& used = oneFont ? fontless : formats;
        // Neighbouring runs of one format (they differ in what no format shows, such as a
        // highlight) make one range: each range is shaped and drawn as an item of its own.
        std::size_t lastFormat = 0;
        for (std::size_t r = run; r < runs.size() && runs[r].location < shownEnd; ++r) {
            const int from = std::max(start, runs[r].location);
            const int to = std::min(shownEnd, runs[r].location + runs[r].length);
            if (from >= to) {
                continue;
            }
            const std::size_t format = used.indexOf(runs[r].look);
            if (!ranges.isEmpty() && format == lastFormat &&
                ranges.back().start + ranges.back().length == from - start) {
                ranges.back().length += to - from;
            } else {
                ranges.append({from - start, to - from, used.of(runs[r].look)});
            }
            lastFormat = format;
        }
        // The document's default font, which formats that leave properties unset fall back to.
        // An empty paragraph's line takes its height from the separator before it, as a
        // document's empty block takes the format of the separator that opens it.
        QFont font;
        if (oneFont) {
            font = *single;
        } else if (start == end && start > 0) {
            font = text.runAt(start - 1)->look.font.resolve(QFont());
        }
        QString shown = string.mid(start, shownEnd - start);
        std::vector<EmojiStandIn> standIns =
            EmojiStandIns::standIn(shown, ranges, [&](int index) -> std::optional<EmojiLook> {
                const TextLook& look = text.runAt(start + index)->look;
                if (look.underline || look.strikethrough || look.placeholder) {
                    return std::nullopt;
                }
                return EmojiLook{oneFont ? font : look.font.resolve(QFont()), look.foreground};
            });
        auto layout = std::make_unique<QTextLayout>(shown, font);
        layout->setFormats(ranges);
        paragraphs.push_back({layout.get(), start, end - start + 1, std::move(standIns),
                              shownEnd - start, shownEnd < end});
        ownLayouts.push_back(std::move(layout));
        start = end + 1;
    }
}

void TextFrame::Impl::makeRuns() const {
    if (runsMade) {
        return;
    }
    runsMade = true;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        TextLineInfo& info = lines[i];
        const QTextLine& line = placed[i].line;
        addRuns(info, line, placed[i].blockPosition);
        // The separator that ends a paragraph belongs to the line's last run.
        if (info.length > line.textLength() && !info.runs.empty()) {
            info.runs.back().length += info.length - line.textLength();
        }
    }
}

const TextFrame::Impl::Metrics& TextFrame::Impl::metricsOf(const TextLookRun& run) const {
    const auto index = static_cast<std::size_t>(&run - text.runs().data());
    runMetrics.resize(text.runs().size());
    if (!runMetrics[index]) {
        const QFontMetricsF metrics(run.look.font);
        runMetrics[index] = Metrics{metrics.ascent(), metrics.descent(), metrics.leading()};
    }
    return *runMetrics[index];
}

void TextFrame::Impl::addRuns(TextLineInfo& info, const QTextLine& line, int blockPosition) const {
    const int lineEnd = info.location + line.textLength();
    int position = info.location;
    // Each boundary's x is measured once: a run ends where the next begins.
    qreal startX = line.cursorToX(position - blockPosition);
    while (position < lineEnd) {
        const TextLookRun* run = text.runAt(position);
        const bool placeholder = run->look.placeholder &&
                                 text.string().at(position) == QChar::ObjectReplacementCharacter;
        const int end = placeholder ? position + 1 : std::min(run->location + run->length, lineEnd);
        TextRunInfo runInfo;
        runInfo.location = position;
        runInfo.length = end - position;
        const qreal endX = line.cursorToX(end - blockPosition);
        runInfo.x = std::min(startX, endX) - info.origin.x();
        runInfo.width = std::abs(endX - startX);
        runInfo.isPlaceholder = placeholder;
        if (placeholder) {
            const PlaceholderMetrics metrics = placeholders->metricsAt(position);
            runInfo.ascent = metrics.ascent;
            runInfo.descent = metrics.descent;
        } else {
            const Metrics& metrics = metricsOf(*run);
            runInfo.ascent = metrics.ascent;
            runInfo.descent = metrics.descent;
            runInfo.leading = metrics.leading;
        }
        info.runs.push_back(runInfo);
        position = end;
        startX = endX;
    }
}

void TextFrame::Impl::layOut() {
    const QString& string = text.string();
    const int textLength = text.length();
    qreal y = 0;
    stopped = false;
    needsMore = false;
    reached = 0;
    wrapped = false;
    widthPlaced = std::any_of(string.begin(), string.end(), turnsRightToLeft);
    bool firstParagraph = true;
    const auto styleAt = [&](std::size_t index) -> std::optional<ParagraphStyle> {
        // A final separator ends the last paragraph; it does not open an empty one.
        if (index >= paragraphs.size() ||
            (paragraphs[index].position >= textLength && textLength > 0)) {
            return std::nullopt;
        }
        const TextLookRun* styleRun = text.runAt(paragraphs[index].position);
        return styleRun ? styleRun->look.paragraph : ParagraphStyle();
    };
    for (std::size_t index = 0; index < paragraphs.size(); ++index) {
        if (stopped) {
            break;
        }
        const Paragraph& block = paragraphs[index];
        const int blockPosition = block.position;
        const std::optional<ParagraphStyle> style = styleAt(index);
        if (!style) {
            break;
        }
        const ParagraphStyle& paragraph = *style;
        if (!firstParagraph) {
            y += paragraph.paragraphSpacingBefore;
        }
        QTextLayout* layout = block.layout;
        widthPlaced = widthPlaced || paragraph.tailIndent != 0 ||
                      (paragraph.alignment != ParagraphStyle::Alignment::Left &&
                       paragraph.alignment != ParagraphStyle::Alignment::Natural);
        QTextOption option;
        option.setWrapMode(options.wrapAnywhere ? QTextOption::WrapAnywhere
                                                : QTextOption::WrapAtWordBoundaryOrAnywhere);
        // An unlimited width has no centre and no right end: lines measured in it start at the
        // left, whatever their direction, and their used width is their own.
        option.setAlignment(size.width() >= kUnlimited ? Qt::AlignLeft | Qt::AlignAbsolute
                                                       : qtAlignment(paragraph.alignment));
        layout->setTextOption(option);
        // A frame is laid out once and then measured and drawn: without the cache the layout
        // drops its glyphs at endLayout() and shapes the text again at every draw.
        layout->setCacheEnabled(true);
        layout->beginLayout();
        bool firstLine = true;
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine()) {
            if (options.maximumLines > 0 &&
                static_cast<int>(lines.size()) >= options.maximumLines) {
                stopped = true;
                break;
            }
            const qreal indent = firstLine ? paragraph.firstLineHeadIndent : paragraph.headIndent;
            const qreal right = paragraph.tailIndent > 0 ? paragraph.tailIndent
                                                         : size.width() + paragraph.tailIndent;
            line.setLineWidth(std::max<qreal>(0, right - indent));
            if (block.cut && !endsClearOf(line.textStart() + line.textLength(), block.laidOut)) {
                needsMore = true;
                break;
            }
            reached = blockPosition + line.textStart() + line.textLength();
            const qreal natural = line.ascent() + line.descent();
            qreal height =
                paragraph.lineHeightMultiple > 0 ? natural * paragraph.lineHeightMultiple : natural;
            if (paragraph.minimumLineHeight > 0) {
                height = std::max(height, paragraph.minimumLineHeight);
            }
            // Extra height goes above the baseline, so that the glyphs sit on the line's floor.
            const qreal extra = height - natural;
            const qreal bottom = y + height + line.leading();
            if (bottom > size.height() + kFitTolerance) {
                stopped = true;
                break;
            }
            line.setPosition(QPointF(indent, y + extra));

            TextLineInfo info;
            info.location = blockPosition + line.textStart();
            info.length = line.textLength();
            // The left end, in either direction: a right-to-left line's first character stands at
            // its right end.
            info.origin = QPointF(line.naturalTextRect().left(), y + extra + line.ascent());
            info.width = line.naturalTextWidth();
            info.ascent = line.ascent() + extra;
            info.descent = line.descent();
            info.leading = line.leading();
            const int lineEnd = info.location + info.length;
            if (line.textStart() + line.textLength() < block.length - 1) {
                wrapped = true;
            } else if (lineEnd < textLength && isParagraphSeparator(string.at(lineEnd))) {
                info.length += 1;
            }
            used.setWidth(std::max(used.width(), info.origin.x() + info.width));
            used.setHeight(bottom);
            fitted = info.location + info.length;
            lines.push_back(std::move(info));
            placed.push_back({line, blockPosition, &block});
            y = bottom;
            firstLine = false;
        }
        layout->endLayout();
        if (needsMore) {
            return;
        }
        if (!stopped) {
            y += paragraph.paragraphSpacing;
            if (paragraph.blockSpacingAfter > 0) {
                const std::optional<ParagraphStyle> next = styleAt(index + 1);
                if (!next) {
                    // The block ends the text: its room below counts in the height used.
                    used.setHeight(used.height() + paragraph.blockSpacingAfter);
                } else if (*next != paragraph) {
                    y += paragraph.blockSpacingAfter;
                }
            }
        }
        firstParagraph = false;
    }
    // Every line laid out fits, and there is more text.
    if (!stopped && laidOut < textLength) {
        needsMore = true;
        return;
    }
    if (stopped && options.truncateTail && !lines.empty()) {
        truncateLastLine();
    }
}

void TextFrame::Impl::truncateLastLine() {
    TextLineInfo& last = lines.back();
    int paragraphEnd = last.location;
    const QString& string = text.string();
    while (paragraphEnd < text.length() && !isParagraphSeparator(string.at(paragraphEnd))) {
        ++paragraphEnd;
    }
    const TextLookRun* run = text.runAt(last.location);
    const qreal available = placed.back().line.width();
    const QString rest = string.mid(last.location, paragraphEnd - last.location)
                             .replace(QChar::LineSeparator, QLatin1Char(' '));
    QString kept = QFontMetricsF(run->look.font).elidedText(rest, Qt::ElideRight, available);
    if (!kept.endsWith(kEllipsis)) {
        kept = kept.left(std::max<qsizetype>(0, kept.size() - 1)) + kEllipsis;
    }
    const int keptLength = static_cast<int>(kept.size()) - 1;
    QList<QTextLayout::FormatRange> formats;
    for (int position = last.location; position < last.location + keptLength;) {
        const TextLookRun* look = text.runAt(position);
        const int end = std::min(look->location + look->length, last.location + keptLength);
        formats.append({position - last.location, end - position, charFormat(look->look)});
        position = end;
    }
    const TextLookRun* lastLook = text.runAt(last.location + std::max(0, keptLength - 1));
    TextLook ellipsisLook = lastLook->look;
    ellipsisLook.placeholder = nullptr;
    formats.append({keptLength, 1, charFormat(ellipsisLook)});
    truncatedLine = std::make_unique<QTextLayout>(kept, run->look.font);
    truncatedLine->setFormats(formats);
    truncatedLine->setCacheEnabled(true);
    truncatedLine->beginLayout();
    QTextLine line = truncatedLine->createLine();
    line.setLineWidth(available + QFontMetricsF(ellipsisLook.font).horizontalAdvance(kEllipsis));
    line.setPosition(placed.back().line.position());
    truncatedLine->endLayout();
    last.width = line.naturalTextWidth();
}

bool TextFrame::Impl::placeAgain(QSizeF newSize) {
    if (placed.size() != 1 || paragraphs.size() != 1 || document || stopped || wrapped ||
        truncatedLine || newSize.width() >= kUnlimited ||
        used.height() > newSize.height() + kFitTolerance) {
        return false;
    }
    const TextLookRun* styleRun = text.runAt(0);
    const ParagraphStyle paragraph = styleRun ? styleRun->look.paragraph : ParagraphStyle();
    const qreal right =
        paragraph.tailIndent > 0 ? paragraph.tailIndent : newSize.width() + paragraph.tailIndent;
    const qreal lineWidth = std::max<qreal>(0, right - paragraph.firstLineHeadIndent);
    QTextLine& line = placed.front().line;
    const int length = line.textLength();
    if (line.naturalTextWidth() + kWidthSlack > lineWidth) {
        return false;
    }
    // The layout keeps its shaped text (its cache is on): a last line that holds the rest of its
    // text only takes the new width, which its alignment places it in when drawn.
    QTextLayout* layout = paragraphs.front().layout;
    QTextOption option = layout->textOption();
    option.setAlignment(qtAlignment(paragraph.alignment));
    layout->setTextOption(option);
    line.setLineWidth(lineWidth);
    if (line.textLength() != length) {
        return false;
    }
    placedIn(newSize);
    TextLineInfo& info = lines.front();
    info.origin.setX(line.naturalTextRect().left());
    info.runs.clear();
    used.setWidth(info.origin.x() + info.width);
    return true;
}

void TextFrame::Impl::placedIn(QSizeF newSize) {
    size = newSize;
    stamp = nextLayoutStamp();
    inkBox.reset();
    forgetDrawing();
    runsMade = false;
}

void TextFrame::Impl::forgetDrawing() {
    lastDrawn.reset();
    keptInk.reset();
}

bool TextFrame::Impl::leavesNoRoom() const {
    // A line of characters is at least as high as their font; only a placeholder may be lower,
    // or a line squeezed below its font's height.
    return size.height() <= 0 &&
           std::none_of(text.runs().begin(), text.runs().end(), [](const TextLookRun& run) {
               const qreal multiple = run.look.paragraph.lineHeightMultiple;
               return static_cast<bool>(run.look.placeholder) || (multiple > 0 && multiple < 1);
           });
}

TextFrame::TextFrame(StyledText text, QSizeF size, TextFrameOptions options)
    : d_(std::make_unique<Impl>()) {
    d_->text = std::move(text);
    d_->size = size;
    d_->options = options;
    if (d_->text.isEmpty()) {
        return;
    }
    // A frame without height (a view not laid out yet, or folded away) holds no line: shaping
    // the first one to find that out is most of a layout's cost. The text is taken apart when
    // a size with room comes.
    if (d_->leavesNoRoom()) {
        d_->stopped = true;
        return;
    }
    d_->layOutShown();
}

TextFrame::~TextFrame() = default;

void TextFrame::setSize(QSizeF size) {
    if (size == d_->size) {
        return;
    }
    // Every line in and room for them all, as wide or (left-aligned paragraphs on a line each)
    // wide enough for the widest: the same lines.
    const bool sameBreaks =
        size.width() == d_->size.width() ||
        (!d_->wrapped && !d_->widthPlaced && d_->used.width() + kWidthSlack <= size.width());
    if (sameBreaks && !d_->stopped && d_->used.height() <= size.height() + kFitTolerance) {
        d_->size = size;
        return;
    }
    if (d_->placeAgain(size)) {
        return;
    }
    d_->placedIn(size);
    d_->lines.clear();
    d_->placed.clear();
    d_->fitted = 0;
    d_->used = QSizeF();
    d_->truncatedLine.reset();
    if (d_->text.isEmpty()) {
        return;
    }
    if (d_->leavesNoRoom()) {
        d_->stopped = true;
        return;
    }
    d_->layOutShown();
}

const StyledText& TextFrame::text() const {
    return d_->text;
}

QSizeF TextFrame::size() const {
    return d_->size;
}

int TextFrame::lineCount() const {
    return static_cast<int>(d_->placed.size());
}

int TextFrame::lastLineLocation() const {
    return d_->lines.empty() ? 0 : d_->lines.back().location;
}

const std::vector<TextLineInfo>& TextFrame::lines() const {
    d_->makeRuns();
    return d_->lines;
}

int TextFrame::fittedLength() const {
    return d_->fitted;
}

int TextFrame::startEndingAtBreak(const QString& string, int length, qreal height) {
    const int textLength = static_cast<int>(string.size());
    if (length >= textLength || height >= kUnlimited) {
        return textLength;
    }
    std::optional<bool> turns;
    return firstStartEnd(
        string, length, [](int) { return false; },
        [&] {
            if (!turns) {
                turns = mayTurnTextDirection(string);
            }
            return *turns;
        });
}

bool TextFrame::mayCutStartAt(QStringView string, qsizetype position, bool inWord) {
    return ::platform::mayEndStartAt(string, position, inWord);
}

bool TextFrame::mayTurnTextDirection(QStringView text) {
    for (qsizetype i = 0; i < text.size();) {
        if (text[i].unicode() < kFirstRightToLeft) {
            ++i;
            continue;
        }
        qsizetype length = 1;
        if (turnsDirection(directionAt(text, i, length))) {
            return true;
        }
        i += length;
    }
    return false;
}

void TextFrame::StartDirection::startParagraph() {
    paragraphEmpty_ = true;
    paragraphStrong_ = false;
    paragraphRightToLeft_ = false;
    paragraphTurns_ = false;
    openMarks_.clear();
    marksOverflow_ = false;
    openIsolates_ = 0;
    lastStrong_ = Strong::None;
    settledTo_ = -1;
    unsettledSince_ = false;
    openBrackets_.clear();
    bracketsOverflow_ = false;
}

void TextFrame::StartDirection::noteBracket(char32_t c) {
    // Paired as the layout pairs them: an opener and its mirror image, a closer matching the
    // nearest open one and closing those opened after it.
    constexpr std::size_t kMaxOpenBrackets = 63;
    const char32_t mirror = QChar::mirroredChar(c);
    if (mirror == c) {
        return;
    }
    const QChar::Category category = QChar::category(c);
    if (category == QChar::Punctuation_Open) {
        if (openBrackets_.size() == kMaxOpenBrackets) {
            bracketsOverflow_ = true;
        } else {
            openBrackets_.emplace_back(mirror, lastStrong_ != Strong::LeftToRight);
        }
    } else if (category == QChar::Punctuation_Close) {
        const auto open = std::find_if(openBrackets_.rbegin(), openBrackets_.rend(),
                                       [c](const auto& bracket) { return bracket.first == c; });
        if (open != openBrackets_.rend()) {
            openBrackets_.erase(std::prev(open.base()), openBrackets_.end());
        }
    }
}

void TextFrame::StartDirection::noteMark(QChar::Direction direction) {
    // Deeper than any text needs, and short of where the layout stops nesting them.
    constexpr std::size_t kMaxOpenMarks = 60;
    switch (direction) {
        case QChar::DirLRE:
        case QChar::DirRLE:
        case QChar::DirLRO:
        case QChar::DirRLO:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI: {
            const bool isolate = direction == QChar::DirLRI || direction == QChar::DirRLI ||
                                 direction == QChar::DirFSI;
            if (openMarks_.size() == kMaxOpenMarks) {
                marksOverflow_ = true;
            } else {
                openMarks_.push_back(isolate);
                openIsolates_ += isolate ? 1 : 0;
            }
            break;
        }
        case QChar::DirPDF:
            // Closes the embedding or override opened last, unless an isolate was: then nothing.
            if (!openMarks_.empty() && !openMarks_.back()) {
                openMarks_.pop_back();
                if (openMarks_.empty()) {
                    // What follows starts a new run of its own, at the paragraph's level, the
                    // embedding's neighbour.
                    lastStrong_ = Strong::None;
                    settledTo_ = -1;
                }
            }
            break;
        case QChar::DirPDI:
            // Closes the isolate opened last and every embedding opened within it; one with no
            // isolate open closes nothing.
            if (openIsolates_ > 0) {
                while (!openMarks_.back()) {
                    openMarks_.pop_back();
                }
                openMarks_.pop_back();
                --openIsolates_;
            }
            break;
        default:
            break;
    }
}

void TextFrame::StartDirection::readTo(QStringView string, qsizetype position) {
    qsizetype i = read_;
    while (i < position) {
        const QChar c = string[i];
        if (isParagraphSeparator(c)) {
            startParagraph();
            afterLineSeparator_ = false;
            ++i;
            continue;
        }
        paragraphEmpty_ = false;
        afterLineSeparator_ = c == QChar::LineSeparator;
        qsizetype length = 1;
        const QChar::Direction direction =
            c.unicode() < kFirstRightToLeft ? c.direction() : directionAt(string, i, length);
        // Outside any mark: in the run of the paragraph's own level, which isolates closed
        // within it do not part.
        const bool outside = openMarks_.empty() && !marksOverflow_;
        const auto noteLetter = [&](bool rightToLeft) {
            if (openIsolates_ == 0 && !marksOverflow_ && !paragraphStrong_) {
                paragraphStrong_ = true;
                paragraphRightToLeft_ = rightToLeft;
            }
        };
        const auto settle = [&](Strong strong) {
            if (outside) {
                lastStrong_ = strong;
                settledTo_ = i + length;
                unsettledSince_ = false;
            }
        };
        switch (direction) {
            case QChar::DirL:
                noteLetter(false);
                settle(Strong::LeftToRight);
                break;
            case QChar::DirR:
            case QChar::DirAL:
                noteLetter(true);
                paragraphTurns_ = true;
                anyTurned_ = true;
                settle(Strong::RightToLeft);
                break;
            case QChar::DirEN:
                // A European number after a left-to-right letter is left to right; after any
                // other, or none, it counts as right to left for the characters around it.
                settle(lastStrong_ == Strong::LeftToRight ? Strong::LeftToRight
                                                          : Strong::RightToLeft);
                break;
            case QChar::DirAN:
                paragraphTurns_ = true;
                anyTurned_ = true;
                settle(Strong::RightToLeft);
                break;
            case QChar::DirON:
                if (outside) {
                    noteBracket(length == 2 ? QChar::surrogateToUcs4(c, string[i + 1])
                                            : char32_t(c.unicode()));
                    unsettledSince_ = true;
                }
                break;
            case QChar::DirWS:
            case QChar::DirNSM:
            case QChar::DirBN:
                // A space at a line's end takes the paragraph's level; a mark and a joiner take
                // the character before them.
                break;
            default:
                if (turnsDirection(direction)) {
                    paragraphTurns_ = true;
                    anyTurned_ = true;
                    noteMark(direction);
                }
                if (outside || openMarks_.empty()) {
                    unsettledSince_ = true;
                }
                break;
        }
        i += length;
    }
    read_ = std::max(read_, i);
}

TextFrame::StartDirection::Verdict TextFrame::StartDirection::verdict() const {
    if (paragraphEmpty_) {
        return Verdict::Sound;
    }
    if (!paragraphTurns_) {
        if (paragraphStrong_) {
            return Verdict::Sound;
        }
        return anyTurned_ ? Verdict::Unsound : Verdict::SoundWhereNothingTurns;
    }
    if (!openMarks_.empty() || marksOverflow_ || !paragraphStrong_) {
        return Verdict::Unsound;
    }
    if (!paragraphRightToLeft_ && lastStrong_ == Strong::LeftToRight &&
        std::none_of(openBrackets_.begin(), openBrackets_.end(),
                     [](const auto& bracket) { return bracket.second; })) {
        return Verdict::Sound;
    }
    const bool settled = settledTo_ >= 0 && openBrackets_.empty() && !bracketsOverflow_ &&
                         read_ - settledTo_ <= kCutMargin &&
                         !(afterLineSeparator_ && unsettledSince_);
    return settled ? Verdict::Sound : Verdict::Unsound;
}

bool TextFrame::fillsBeforeEnd() const {
    const Impl& d = *d_;
    const QString& string = d.text.string();
    if (!d.stopped || string.isEmpty()) {
        return false;
    }
    // A start that ends after a break holds every line of its paragraphs whole.
    const QChar last = string.back();
    return isParagraphSeparator(last) || last == QChar::LineSeparator ||
           endsClearOf(d.reached, d.text.length());
}

int TextFrame::laidOutLength() const {
    return d_->laidOut;
}

QSizeF TextFrame::usedSize() const {
    return d_->used;
}

QRectF TextFrame::runRect(const TextLineInfo& line, const TextRunInfo& run) {
    return {line.origin.x() + run.x, line.origin.y() - run.ascent, run.width,
            run.ascent + run.descent};
}

int TextFrame::characterIndexAt(QPointF point) const {
    if (d_->placed.empty()) {
        return -1;
    }
    std::size_t index = 0;
    while (index + 1 < d_->lines.size() &&
           point.y() > d_->lines[index].origin.y() + d_->lines[index].descent) {
        ++index;
    }
    const PlacedLine& placed = d_->placed[index];
    return placed.blockPosition + placed.line.xToCursor(point.x());
}

int TextFrame::lengthNarrowerThan(qreal width) const {
    const Impl& d = *d_;
    if (d.placed.size() != 1 || d.paragraphs.size() != 1 || d.document || d.stopped || d.wrapped ||
        d.widthPlaced || d.truncatedLine || d.fitted != d.text.length()) {
        return -1;
    }
    const QTextLine& line = d.placed.front().line;
    const QTextLayout& layout = *d.paragraphs.front().layout;
    const int length = line.textLength();
    const qreal start = line.cursorToX(0);
    const auto widthTo = [&](int position) { return line.cursorToX(position) - start; };
    // The nearest boundary to the width, then stepped to the last one below it.
    int position = line.xToCursor(start + width, QTextLine::CursorBetweenCharacters);
    position = std::clamp(position, 0, length);
    while (position > 0 && widthTo(position) >= width) {
        position = layout.previousCursorPosition(position);
    }
    while (position < length) {
        const int next = layout.nextCursorPosition(position);
        if (next <= position || next > length || widthTo(next) >= width) {
            break;
        }
        position = next;
    }
    return position;
}

void TextFrame::Impl::drawLines(QPainter& painter, QPointF topLeft) const {
    const std::size_t count = placed.size();
    std::size_t first = 0;
    qreal shownBottom = kUnlimited;
    if (painter.hasClipping()) {
        // Only the lines the clip shows, and their ink that may stand out of them: a tall frame
        // (a long message's row) is mostly out of sight.
        const QRectF shown = painter.clipBoundingRect().translated(-topLeft);
        const qreal room = std::ceil(placed.front().line.height() * kInkRoom);
        first = static_cast<std::size_t>(
            std::partition_point(placed.begin(), placed.end(),
                                 [&](const PlacedLine& placedLine) {
                                     return placedLine.line.rect().bottom() + room < shown.top();
                                 }) -
            placed.begin());
        shownBottom = shown.bottom() + room;
    }
    for (std::size_t i = first; i < count && placed[i].line.rect().top() <= shownBottom; ++i) {
        if (i + 1 == count && truncatedLine) {
            truncatedLine->draw(&painter, topLeft);
            break;
        }
        placed[i].line.draw(&painter, topLeft);
        if (!placed[i].paragraph->standIns.empty()) {
            EmojiStandIns::draw(painter, topLeft, placed[i].line, placed[i].paragraph->standIns);
        }
    }
}

QRectF TextFrame::Impl::measureInk() const {
    QRectF box;
    const auto add = [&](const QTextLine& line) {
        QRectF rect = line.rect();
        // Lines measured at an unlimited width and kept at a narrower one (left-aligned, see
        // setSize()) are still that wide: their glyphs end where their text does.
        if (rect.width() > size.width()) {
            rect.setRight(std::max(rect.left(), line.naturalTextRect().right()));
        }
        box |= rect;
        box |= line.naturalTextRect();
    };
    for (std::size_t i = 0; i < placed.size(); ++i) {
        add(i + 1 == placed.size() && truncatedLine ? truncatedLine->lineAt(0) : placed[i].line);
    }
    const qreal room = std::ceil(placed.front().line.height() * kInkRoom);
    return box.adjusted(-room, -room, room, room);
}

bool TextFrame::Impl::drawKept(QPainter& painter, QPointF topLeft) const {
    const QPen pen = painter.pen();
    // Copied pixels are only what glyphs would give on a device of pixels; blended at part
    // opacity, a copy rounds otherwise than glyphs do.
    const QPaintEngine* engine = painter.paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver ||
        pen.brush().style() != Qt::SolidPattern || painter.opacity() < 1) {
        return false;
    }
    // A background's band drawn into a kept image lands a row of pixels off the band drawn in
    // place, where the lines' top falls between pixels: such lines are drawn each time.
    if (!fillsBackground) {
        fillsBackground =
            std::any_of(text.runs().begin(), text.runs().end(),
                        [](const TextLookRun& run) { return run.look.background.isValid(); });
    }
    if (*fillsBackground) {
        return false;
    }
    if (!fontsCopy) {
        // Runs mostly share their font: each font is asked once (its key is a string made anew).
        const QFont* asked = nullptr;
        fontsCopy =
            std::all_of(text.runs().begin(), text.runs().end(), [&](const TextLookRun& run) {
                if (asked != nullptr && *asked == run.look.font) {
                    return true;
                }
                asked = &run.look.font;
                return copiesExactly(run.look.font);
            });
    }
    if (!inkBox) {
        inkBox = measureInk();
    }
    const QRectF box = inkBox->translated(topLeft);
    const auto placement = devicePlacement(painter, box);
    if (!placement ||
        qint64(placement->pixels.width()) * placement->pixels.height() > kMaxKeptTextPixels) {
        return false;
    }
    // Glyphs the engine blends gamma-corrected onto opaque pixels are kept drawn over the one
    // colour they land on, and copied only where the device still holds just that colour.
    const QImage* device = nullptr;
    std::optional<quint32> backdrop;
    if (!*fontsCopy) {
        device = deviceImage(painter);
        const QRect shown = QRect(placement->origin, placement->pixels) &
                            (device != nullptr ? device->rect() : QRect());
        // The colour is taken from the pixel amid the lines (their box's rim may lie on what
        // surrounds the text's own background); the whole ink is checked once it is known.
        backdrop = shown.isEmpty() ? std::nullopt
                                   : solidPixel(*device, QRect(shown.center(), QSize(1, 1)));
        if (!backdrop) {
            return false;
        }
    }
    PixelCacheKey key = PixelCacheKey::placed(PixelCacheKind::TextLines, *placement, box.size(),
                                              pen.color().rgba());
    key.step = static_cast<int>(painter.renderHints());
    key.source = stamp;
    key.backdrop = backdrop.value_or(0);
    const qint64 askedSince = pixelCacheTurnover() - turnoverAtLastDraw;
    // A text drawn once (a label shown for a moment) is not worth an image of its own, nor one
    // drawn twice: a row repainted for a change beside its text (a search's marks moving over a
    // name that stays) mostly changes that text too at the next keystroke, and the image made for
    // it would be thrown away unused.
    if (lastDrawn != key) {
        lastDrawn = key;
        drawsAlike = 1;
        keptInk.reset();
        turnoverAtLastDraw = pixelCacheTurnover();
        return false;
    }
    if (drawsAlike < kDrawsBeforeKept) {
        ++drawsAlike;
        turnoverAtLastDraw = pixelCacheTurnover();
        return false;
    }
    const QImage* found = findCachedPixels(key);
    if (found == nullptr) {
        const qint64 bytes = qint64(key.pixels.width()) * key.pixels.height() * sizeof(quint32);
        // Drawn again only after the cache has turned over (a long list drawn through, row after
        // row): an image kept now would be gone again before the next draw.
        if (askedSince + bytes > kPixelCacheBudget) {
            declineCachedPixels(bytes);
            turnoverAtLastDraw = pixelCacheTurnover();
            return false;
        }
    }
    const QPointF origin = -inkBox->topLeft();
    const QImage& image = found != nullptr ? *found : cachedPixels(key, [&](QPainter& lines) {
        if (backdrop) {
            lines.save();
            lines.resetTransform();
            lines.fillRect(QRect(QPoint(0, 0), key.pixels), QColor::fromRgba(*backdrop));
            lines.restore();
        }
        lines.setRenderHints(lines.renderHints(), false);
        lines.setRenderHints(painter.renderHints());
        lines.setPen(pen);
        lines.setFont(painter.font());
        drawLines(lines, origin);
    });
    turnoverAtLastDraw = pixelCacheTurnover();
    if (!keptInk) {
        keptInk = inkPixels(image, backdrop.value_or(0));
    }
    if (keptInk->isEmpty()) {
        return true;
    }
    if (backdrop && solidPixel(*device, keptInk->translated(placement->origin)) != backdrop) {
        return false;
    }
    blitParts(painter, placement->origin, image, {*keptInk});
    return true;
}

// Lines are shaped once but drawn glyph by glyph, each glyph blended with the text's colour;
// a frame that stays put on the device's pixels is drawn once and copied from then on.
void TextFrame::draw(QPainter& painter, QPointF topLeft) const {
    if (d_->placed.empty() || d_->drawKept(painter, topLeft)) {
        return;
    }
    d_->drawLines(painter, topLeft);
}

void TextFrame::forgetDrawing() {
    d_->forgetDrawing();
}

QSizeF TextFrame::suggestedSize(const StyledText& text, QSizeF constraints, int* fittedLength) {
    const TextFrame frame(text, constraints);
    if (fittedLength != nullptr) {
        *fittedLength = frame.fittedLength();
    }
    return frame.usedSize();
}

}  // namespace platform
