#pragma once

#include "platform/foundation/AttributedString.h"
#include "platform/ui/text/TextFrame.h"
#include "toolkit/richtext/ZVMessageXmlScanner.h"
#include "toolkit/richtext/ZVPhoneNumberDetector.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// Reads message XML (root `msg`) into the attributed text that the rich-text view draws:
// elements push and pop attributes, text takes the attributes on top. Besides the text it reports
// the links, the file keys, highlighted file names, hidden quotes and whether the message holds
// nothing but emoticons. Malformed XML keeps the text read up to the fault; a body that is no
// message XML at all is shown as plain text.
class ZVMessageParser {
public:
    // Set on the run that is dropped: the element's own text never reaches the output.
    static constexpr QLatin1StringView kHiddenAttribute{"ZVHiddenAttribute"};
    static constexpr std::uint32_t kAllQuotesHidden = 0xffffffffu;
    // How far past shownLength a word without a break goes on before the start is cut in it.
    static constexpr qsizetype kInWordReach = 4096;

    ZVMessageParser() = default;

    // Configuration, set before parsing.
    platform::TextAttributes defaultAttributes;
    // Merged over the defaults until the first `br` or `p` ends.
    std::optional<platform::TextAttributes> firstParagraphAttributes;
    // For `mark` (search hits).
    std::optional<platform::TextAttributes> highlightAttributes;
    bool allowFormatting = false;
    QString localUserAccountId;
    bool hideQuotes = false;
    // Bit n: the quote with index n starts collapsed.
    std::uint32_t hiddenQuotes = 0;
    bool useZelvoEmoticons = false;
    bool largeEmoticons = false;
    // Over 0: the text is taken only up to the first place from this many characters on where a
    // start of it may end as a text frame cuts one (platform::TextFrame::mayCutStartAt()), in a
    // word that runs on to the end between two plain characters, and the rest is read for its
    // files and links alone (phone numbers are looked for in the start only). Every frame of
    // that start that fills before its end shows what the whole text's would. Within a paragraph
    // only where its direction allows it (platform::TextFrame::StartDirection); where that
    // needed the whole text never to turn the direction and something past the start does, the
    // whole text. 0, with quotes hidden or highlights: the whole text.
    qsizetype shownLength = 0;

    void setRecognizePhones(bool recognize);
    bool recognizePhones() const { return phoneDetector_ != nullptr; }

    void parseMessage(const QString& xml);

    // Results of the last parse.
    const platform::AttributedString& attributedText() const { return text_; }
    // The text moved out, leaving the parser's empty.
    platform::AttributedString takeAttributedText() { return std::exchange(text_, {}); }
    // File keys in document order.
    const QStringList& files() const { return files_; }
    // Distinct link addresses in first-seen order.
    const QStringList& urls() const { return urls_; }
    // File key to its name, for files whose name holds a search highlight.
    const QHash<QString, platform::AttributedString>& highlightedFileNames() const {
        return highlightedFileNames_;
    }
    // Whether the text read is a start of the message's, cut at shownLength.
    bool textGoesOn() const { return cut_ >= 0; }
    bool containsHiddenQuotes() const { return containsHiddenQuotes_; }
    bool containsOnlyEmoticons() const { return containsOnlyEmoticons_; }

    // A small marked-up interface text in text style 0, formatting on. A fragment that is no
    // valid markup shows as the plain text it is.
    static platform::AttributedString parseRichText(const QString& fragment);
    // Removes white space, line and paragraph separators from the end.
    static void stripWhitespaceAttributed(platform::AttributedString& text);

    // The attributes on top of the stack, else the defaults.
    const platform::TextAttributes& attributes() const;
    platform::TextAttributes attributesWithOverrides(const platform::TextAttributes& values) const;

private:
    struct StackEntry {
        platform::TextAttributes overrides;
        platform::TextAttributes merged;
        // Whether merged holds the hidden and the emoticon attribute, asked for every piece of
        // text.
        bool hidden = false;
        bool emoticon = false;
    };
    struct OpenElement {
        int pushed = 0;
        bool hasKey = false;
        bool pre = false;
    };

    using XmlAttributes = ZVMessageXmlScanner::Attributes;

    // The elements whose attributes follow from the outer ones alone.
    enum class Derived : std::uint8_t { Bold, Italic, Strikethrough, Code, Quote, Count };
    // What such an element pushed last, over which outer attributes: pushed again over the same,
    // the maps are shared, neither made nor copied again.
    struct DerivedEntry {
        platform::TextAttributes outer;
        platform::TextAttributes overrides;
        platform::TextAttributes merged;
    };

    void reset();
    // Whether the text may be cut at all with this configuration.
    bool mayCut() const;
    // Looks for the place to end the start in what was read since the last look.
    void findCut();
    // Past the cut: the text read only for its files and links.
    bool pastCut() const { return cut_ >= 0 && cutConfirmed_; }
    void noteUrl(const QString& address);
    // Past the cut, what counts of the tokens left: the files and links that the message lists,
    // and whether its direction may turn, where the cut needs it not to.
    void readPastCut(const ZVMessageXmlScanner::Token* token,
                     const ZVMessageXmlScanner::Token* end);
    void notePastCut(QStringView name, const XmlAttributes& attributes);
    void notePastCutText(QStringView text);
    // Whether what came past the cut makes the start show otherwise than the whole text would.
    bool wholeTextNeeded() const {
        return (cutWhereNothingTurns_ && directionMayTurn_) || (cutInWord_ && breakPastCut_);
    }
    // False when the body is no message XML at all.
    bool read(const QString& xml);
    // With the full XML reader, for what the scanner leaves to it.
    bool readFully(const QString& xml);
    void startElement(QStringView name, const XmlAttributes& attributes);
    void endElement(QStringView name);
    bool applyFormatting(QStringView name, const XmlAttributes& attributes);
    bool pushAttributes(const platform::TextAttributes& overrides);
    template <class MakeOverrides>
    bool pushDerived(Derived kind, const MakeOverrides& makeOverrides);
    bool pushLink(const QString& address, bool bold);
    bool hidden() const { return stack_.empty() ? defaultsHidden_ : stack_.back().hidden; }
    bool inEmoticon() const { return stack_.empty() ? defaultsEmoticon_ : stack_.back().emoticon; }
    void popAttributes();
    void endFirstParagraph();
    void appendText(QStringView text);
    void appendWithPhoneLinks(const QString& text);
    void noteEmoticonContent(QStringView text);
    // Adds to the text being read (not to a file name).
    void appendOutput(QStringView text, const platform::TextAttributes& attributes);
    void collapseQuote();

    std::unique_ptr<ZVPhoneNumberDetector> phoneDetector_;
    ZVMessageXmlScanner scanner_;

    platform::AttributedString text_;
    // The text as it is read, plain text and runs, made into text_ once the reading ends: an
    // attributed string's append splits and merges all its runs on every call.
    QString output_;
    std::vector<platform::AttributedString::Run> outputRuns_;
    QStringList files_;
    QStringList urls_;
    // The same addresses, looked up as each link is read: a long message holds thousands.
    QSet<QString> urlSet_;
    QHash<QString, platform::AttributedString> highlightedFileNames_;
    bool containsHiddenQuotes_ = false;
    bool containsOnlyEmoticons_ = true;
    bool parseFailed_ = false;
    // Where the start ends in output_; -1 while there is no cut.
    qsizetype cut_ = -1;
    // The first place from shownLength on between two plain characters, where a word without a
    // break runs on (-1 while none); the cut once no break follows for kInWordReach characters.
    qsizetype inWord_ = -1;
    bool cutInWord_ = false;
    // Past an in-word cut came a place a start may end at: the word does not run on to the end.
    bool breakPastCut_ = false;
    // Once a character other than white space stands after the cut: the whole text, white space
    // stripped from its end, goes on past it.
    bool cutConfirmed_ = false;
    // How far output_ was looked through for a cut.
    qsizetype cutSearched_ = 0;
    // The direction of output_ read as far as a cut was looked for.
    platform::TextFrame::StartDirection direction_;
    // The cut, or the in-word place, is sound only where nothing in the whole text turns the
    // direction: its paragraph has no letter before it.
    bool cutWhereNothingTurns_ = false;
    bool inWordWhereNothingTurns_ = false;
    // A character that may turn the text's direction came, past such a cut.
    bool directionMayTurn_ = false;

    std::vector<StackEntry> stack_;
    bool defaultsHidden_ = false;
    bool defaultsEmoticon_ = false;
    std::vector<OpenElement> open_;
    // How many `pre` elements are open: their text is code, never scanned for phone numbers.
    int openPre_ = 0;
    // A `pre` started and nothing came since: its first line end is dropped.
    bool preJustOpened_ = false;
    bool firstParagraphOpen_ = false;
    qsizetype quoteLocation_ = -1;
    qsizetype quoteLength_ = 0;
    // Keep counting across parses, so that toggles and link indexes stay unique per parser.
    int quoteIndex_ = 0;
    int linkIndex_ = 0;
    std::optional<platform::AttributedString> fileNameBuffer_;
    std::array<std::optional<DerivedEntry>, std::size_t(Derived::Count)> derived_;
    QVariant linkColor_;
};
