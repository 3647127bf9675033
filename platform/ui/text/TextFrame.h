#pragma once

#include "platform/ui/text/StyledText.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

class QPainter;

namespace platform {

// A stretch of one line drawn with one look: a style run cut by the line's ends, or one
// placeholder. Widths and offsets in points; `x` is measured from the line's origin.
struct TextRunInfo {
    int location = 0;
    int length = 0;
    qreal x = 0;
    qreal width = 0;
    qreal ascent = 0;
    qreal descent = 0;
    qreal leading = 0;
    bool isPlaceholder = false;
};

// One laid-out line. `origin` is the left end of its baseline, measured from the frame's top-left
// corner with y growing downwards. A line that ends its paragraph includes the separator.
struct TextLineInfo {
    int location = 0;
    int length = 0;
    QPointF origin;
    qreal width = 0;
    qreal ascent = 0;
    qreal descent = 0;
    qreal leading = 0;
    std::vector<TextRunInfo> runs;
};

struct TextFrameOptions {
    // At most this many lines (0: no limit).
    int maximumLines = 0;
    // When text is left over, the last line ends in an ellipsis that fits its width.
    bool truncateTail = false;
    // Lines break after any character that fills them, not only between words.
    bool wrapAnywhere = false;
};

// Styled text laid out in a rectangle of the given size: whole lines from the top for as long as
// they fit. "\n" and U+2029 end paragraphs (paragraph spacing applies), U+2028 only breaks the
// line. Placeholders (U+FFFC runs with a callback) take the width, ascent and descent the callback
// gives.
class TextFrame {
public:
    static constexpr qreal kUnlimited = std::numeric_limits<qreal>::max();
    // A text longer than this, in a frame of limited height, is laid out only as far as a start
    // of about this many characters (twice as many, and so on, while its lines still fit): a long
    // message shows only its first lines, and laying the rest out costs the library time that
    // grows faster than the text.
    static constexpr int kFirstLaidOutLength = 16384;

    TextFrame(StyledText text, QSizeF size, TextFrameOptions options = {});
    ~TextFrame();
    TextFrame(const TextFrame&) = delete;
    TextFrame& operator=(const TextFrame&) = delete;

    // Lays the same text out again in a rectangle of another size, reusing what does not depend
    // on the size.
    void setSize(QSizeF size);

    const StyledText& text() const;
    QSizeF size() const;
    const std::vector<TextLineInfo>& lines() const;
    // How many lines there are, without measuring their runs as lines() does.
    int lineCount() const;
    // Where the last line starts (0 without lines), without measuring runs either.
    int lastLineLocation() const;
    // Characters from the start held by the lines that fit.
    int fittedLength() const;
    bool isTruncated() const { return fittedLength() < text().length(); }
    // Characters from the start taken into the layout: the whole text, or, for a long text in a
    // frame of limited height, a start long enough to find the lines that fit (0 before any room
    // was given).
    int laidOutLength() const;
    // Widest line's right end and the last line's bottom: the smallest size that shows the lines.
    QSizeF usedSize() const;
    // A run's glyph box in frame coordinates.
    static QRectF runRect(const TextLineInfo& line, const TextRunInfo& run);
    // The character nearest to `point` (frame coordinates), or -1 when there are no lines.
    int characterIndexAt(QPointF point) const;
    // For a frame whose whole text lies on one left-to-right line (as measured at an unlimited
    // width): how many characters from the start, ending between graphemes, are narrower than
    // `width` together, measured on the glyphs shaped already. -1 for any other frame.
    int lengthNarrowerThan(qreal width) const;

    // Draws the lines with their top-left frame corner at `topLeft`. Placeholders are left empty:
    // their owners draw in the room they were given.
    void draw(QPainter& painter, QPointF topLeft) const;
    // Takes the next drawing as the first: the lines are kept as a drawing, or copied from one
    // kept already, only from the drawing after it (see draw()).
    void forgetDrawing();

    // The size that `text` needs within `constraints` (width and height limits, kUnlimited for
    // none), and how many characters fit.
    static QSizeF suggestedSize(const StyledText& text, QSizeF constraints,
                                int* fittedLength = nullptr);

    // For work done on a long text before it is laid out: the start of `string`, at least `length`
    // characters long, that ends after a paragraph or a line separator or, within a paragraph,
    // before a word after a space (in a word that runs on to the end, between two plain
    // characters). Every line of that start but its last is a line of the whole text: where a
    // frame of `height` laid out over the start fillsBeforeEnd(), it shows what the whole text's
    // frame would. Within a paragraph only where its lines take the directions they take in the
    // whole text (see StartDirection). The whole string where it may not be cut: a frame of
    // unlimited height, no place to end after `length`.
    static int startEndingAtBreak(const QString& string, int length, qreal height);
    // For a long text made piece by piece, cut before it is whole: whether a start may end at
    // `position` (0 < position < size), after a paragraph or line separator or before a word after
    // a space, told by the characters on either side alone. A start so cut, where StartDirection
    // finds it sound, is one that startEndingAtBreak() could give, in the text as in any text
    // that begins with it. `inWord` also lets it end between two plain characters, as in a word
    // that runs on to the end: such a start is one startEndingAtBreak() gives only where no other
    // place follows.
    static bool mayCutStartAt(QStringView string, qsizetype position, bool inWord = false);
    // Whether a character of `text` may give the text around it another direction than left to
    // right: a right-to-left letter, an Arabic number, or a mark that opens or closes an
    // embedding, override or isolate.
    static bool mayTurnTextDirection(QStringView text);

    // Reads a text from its start for the places a start of it may end with the lines it shows in
    // the directions the whole text gives them. Each paragraph is laid out apart, its direction
    // set by its first strong letter outside isolates, and each character's within it by the
    // characters around it: a start may end after a paragraph's break whatever the directions. A
    // line separator ends no paragraph: marks left open run on past it to the paragraph's end.
    // Within a paragraph:
    // - where the paragraph up to there holds a left-to-right letter and nothing that may turn
    //   the direction: every character of it is left to right whatever follows;
    // - where an embedding, override or isolate opened in it is not closed yet: nowhere (its
    //   content, its end and what follows may lie past the start). A closed isolate changes
    //   nothing outside it but for its two marks, which count as neutral characters; a closed
    //   embedding leaves what follows it in the paragraph unsettled until a letter or number;
    // - otherwise, with its direction set: where it is left to right and its last letter outside
    //   any mark is left to right (what follows that letter then stays left to right, whatever
    //   comes); or else where what follows can change the direction of none of the characters
    //   before the last few: no bracket left open outside any mark (a pair takes the direction
    //   of what it encloses), and a letter or number outside any mark among the last characters
    //   (neutral ones take the direction of the next strong letter). Right after a line
    //   separator, whose line a start shows whole, only spaces may follow that letter or number;
    // - where it holds no letter yet, only where nothing in the whole text turns the direction
    //   (the first strong letter after the start sets the paragraph's).
    class StartDirection {
    public:
        enum class Verdict { Sound, SoundWhereNothingTurns, Unsound };
        // Reads on from where the last reading stopped up to `position` (which never parts a
        // surrogate pair).
        void readTo(QStringView string, qsizetype position);
        // For a start ending where the reading stopped.
        Verdict verdict() const;

    private:
        // The last letter or number outside any mark, as the characters after it see it.
        enum class Strong : std::uint8_t { None, LeftToRight, RightToLeft };

        void startParagraph();
        void noteBracket(char32_t c);
        void noteMark(QChar::Direction direction);

        qsizetype read_ = 0;
        bool anyTurned_ = false;
        // Of the paragraph read so far: whether it is empty, holds a strong letter outside
        // isolates (and whether that first one is right to left), a character that may turn the
        // direction; the marks open (true for an isolate) and whether they nest too deep to
        // follow; where its last letter or number outside any mark ends and what it was (None
        // after an embedding closed), whether anything but spaces came since; the closers of
        // the brackets left open outside any mark, and whether they were too many to follow.
        bool paragraphEmpty_ = true;
        bool paragraphStrong_ = false;
        bool paragraphRightToLeft_ = false;
        bool paragraphTurns_ = false;
        std::vector<bool> openMarks_;
        bool marksOverflow_ = false;
        int openIsolates_ = 0;
        Strong lastStrong_ = Strong::None;
        qsizetype settledTo_ = -1;
        bool unsettledSince_ = false;
        bool afterLineSeparator_ = false;
        // Each with whether a letter or number other than a left-to-right one came last before
        // it: only a pair opened so may take another direction than its characters would
        // without their partner.
        std::vector<std::pair<char32_t, bool>> openBrackets_;
        bool bracketsOverflow_ = false;
    };

    // Whether lines were left out for want of room, the last line laid out (the first left out,
    // or the last within the lines allowed) ending a few characters before the text does, or the
    // text ending after a paragraph or line separator. A frame of a start of a longer text, cut
    // where startEndingAtBreak() cuts, then has the lines, used size, fitted length and
    // truncation the whole text's frame has; until it does, a longer start is to be laid out.
    bool fillsBeforeEnd() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace platform
