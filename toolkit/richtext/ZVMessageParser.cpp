#include "toolkit/richtext/ZVMessageParser.h"

#include "ZelvoKit/markup/ZVEmoticonMap.h"
#include "ZelvoKit/support/base/ZelvoUtils.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"
#include "ZelvoKit/support/text/ZVNameUtils.h"
#include "platform/ui/text/TextFrame.h"
#include "toolkit/style/ColorUtils.h"
#include "toolkit/style/RichTextAttributes.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/style/ZVTextStyles.h"

#include <QtCore/QXmlStreamReader>

#include <algorithm>
#include <utility>

namespace {

namespace Attr = platform::TextAttribute;

const QString kRootElement = QStringLiteral("msg");
const QString kPre = QStringLiteral("pre");
constexpr char16_t kLineSeparator = 0x2028;
constexpr char16_t kParagraphSeparator = 0x2029;

bool isLineBreak(QChar c) {
    return c == u'\n' || c == kLineSeparator || c == kParagraphSeparator;
}
// The darker grey of quoted text.
constexpr double kQuoteWhite = 1.0 / 3.0;
constexpr int kQuoteToggleStyle = 10;
constexpr int kCodeStyle = 15;
constexpr int kMaskBits = 32;
// A quote at the very start of a message is the message itself, never collapsed.
constexpr qsizetype kMinCollapsedQuoteLocation = 2;
const QString kPhoneLeadCharacters = QStringLiteral("0123456789()+-#*");
// Keys made once, so that no element or piece of text converts or allocates one.
const QString kHiddenKey = ZVMessageParser::kHiddenAttribute;
const QString kEmoticonKey = ZVEmoticonAttributeName;
const QString kEmoticonSizeKey = ZVEmoticonSizeAttributeName;
const QString kLinkIndexKey = ZVLinkIndexAttributeName;
const QString kHorizontalLineKey = ZVHorizontalLineAttributeName;
const QString kFontKey = Attr::Font;
const QString kLinkKey = Attr::Link;
const QString kForegroundColorKey = Attr::ForegroundColor;
const QString kStrikethroughKey = Attr::StrikethroughStyle;
// Runs a usual message has room for before its list grows.
constexpr std::size_t kUsualRuns = 16;

// The address a link element points at.
QString linkAddress(const ZVMessageXmlScanner::Attributes& attributes) {
    return attributes.has(u"zelvo_url") ? attributes.value(u"zelvo_url").toString()
                                        : attributes.value(u"href").toString();
}

QString mentionAddress(const ZVMessageXmlScanner::Attributes& attributes) {
    return QStringLiteral("zelvo:?profile&account_id=%1")
        .arg(attributes.value(u"account_id").toString());
}

platform::FontDescription fontOf(const platform::TextAttributes& attributes) {
    const auto found = attributes.constFind(kFontKey);
    return found == attributes.cend() ? platform::FontDescription()
                                      : found->value<platform::FontDescription>();
}

}  // namespace

void ZVMessageParser::setRecognizePhones(bool recognize) {
    if (!recognize) {
        phoneDetector_.reset();
    } else if (!phoneDetector_) {
        phoneDetector_ = std::make_unique<ZVPhoneNumberDetector>();
    }
}

const platform::TextAttributes& ZVMessageParser::attributes() const {
    return stack_.empty() ? defaultAttributes : stack_.back().merged;
}

platform::TextAttributes ZVMessageParser::attributesWithOverrides(
    const platform::TextAttributes& values) const {
    platform::TextAttributes merged = attributes();
    for (auto it = values.begin(); it != values.end(); ++it) {
        merged.insert(it.key(), it.value());
    }
    return merged;
}

void ZVMessageParser::reset() {
    text_ = {};
    output_.clear();
    outputRuns_.clear();
    outputRuns_.reserve(kUsualRuns);
    files_.clear();
    urls_.clear();
    urlSet_.clear();
    highlightedFileNames_.clear();
    containsHiddenQuotes_ = false;
    containsOnlyEmoticons_ = true;
    parseFailed_ = false;
    cut_ = -1;
    cutConfirmed_ = false;
    cutSearched_ = 0;
    inWord_ = -1;
    cutInWord_ = false;
    breakPastCut_ = false;
    direction_ = {};
    cutWhereNothingTurns_ = false;
    inWordWhereNothingTurns_ = false;
    directionMayTurn_ = false;
    stack_.clear();
    open_.clear();
    openPre_ = 0;
    preJustOpened_ = false;
    quoteLocation_ = -1;
    quoteLength_ = 0;
    fileNameBuffer_.reset();
    // Made again for each parse: the styles' fonts and colours can change between two.
    derived_ = {};
    linkColor_ = QVariant::fromValue(ZVColors::link());
    firstParagraphOpen_ = false;
    defaultsHidden_ = defaultAttributes.contains(kHiddenKey);
    defaultsEmoticon_ = defaultAttributes.contains(kEmoticonKey);
    if (firstParagraphAttributes) {
        firstParagraphOpen_ = pushAttributes(*firstParagraphAttributes);
    }
}

bool ZVMessageParser::mayCut() const {
    return shownLength > 0 && !hideQuotes && !highlightAttributes;
}

void ZVMessageParser::parseMessage(const QString& xml) {
    // What a reading consumes, for a second one (below) to start from the same.
    const std::optional<platform::TextAttributes> firstParagraph = firstParagraphAttributes;
    const int linkIndex = linkIndex_;
    reset();
    // The text shown is never longer than its markup: one allocation for it.
    output_.reserve(mayCut() ? std::min(xml.size(), 2 * shownLength) : xml.size());
    if (!read(xml)) {
        // Not message XML: the body as the text it is, so that nothing the sender wrote is lost.
        const platform::TextAttributes plain = attributes();
        reset();
        parseFailed_ = true;
        text_.append(xml, plain);
        stripWhitespaceAttributed(text_);
        return;
    }
    if (cut_ >= 0 && cutWhereNothingTurns_ && !directionMayTurn_) {
        directionMayTurn_ =
            platform::TextFrame::mayTurnTextDirection(QStringView(output_).sliced(cut_));
    }
    if (cut_ >= 0 && wholeTextNeeded()) {
        // Past the cut came a character that may turn the direction of the lines before it, or
        // the word cut did not run on to the end.
        const qsizetype length = std::exchange(shownLength, 0);
        firstParagraphAttributes = firstParagraph;
        linkIndex_ = linkIndex;
        parseMessage(xml);
        shownLength = length;
        return;
    }
    if (!cutConfirmed_) {
        // Nothing but white space after the cut, which the whole text's end loses: it is whole.
        cut_ = -1;
    }
    if (cut_ >= 0) {
        output_.truncate(cut_);
        while (!outputRuns_.empty() && outputRuns_.back().location >= cut_) {
            outputRuns_.pop_back();
        }
        if (!outputRuns_.empty()) {
            auto& last = outputRuns_.back();
            last.length = std::min(last.length, cut_ - last.location);
        }
    }
    text_ = platform::AttributedString(output_, std::move(outputRuns_));
    output_.clear();
    outputRuns_.clear();
    if (cut_ < 0) {
        collapseQuote();
        stripWhitespaceAttributed(text_);
    }
}

bool ZVMessageParser::read(const QString& xml) {
    if (!scanner_.scan(xml)) {
        return readFully(xml);
    }
    const auto& tokens = scanner_.tokens();
    // The scanner only accepts documents with a root element, which comes first.
    if (scanner_.text(tokens.front()) != kRootElement) {
        return false;
    }
    for (auto token = tokens.cbegin(); token != tokens.cend(); ++token) {
        if (pastCut()) {
            readPastCut(token, tokens.cend());
            break;
        }
        switch (token->kind) {
            case ZVMessageXmlScanner::Token::Kind::StartElement:
                startElement(scanner_.text(*token), scanner_.attributes(*token));
                break;
            case ZVMessageXmlScanner::Token::Kind::EndElement:
                endElement(scanner_.text(*token));
                break;
            case ZVMessageXmlScanner::Token::Kind::Characters:
                appendText(scanner_.text(*token));
                break;
        }
    }
    return true;
}

void ZVMessageParser::readPastCut(const ZVMessageXmlScanner::Token* token,
                                  const ZVMessageXmlScanner::Token* end) {
    // Nothing past the cut is shown: the elements' ends, and so what they pushed, no longer
    // count.
    for (; token != end; ++token) {
        if (token->kind == ZVMessageXmlScanner::Token::Kind::StartElement) {
            notePastCut(scanner_.text(*token), scanner_.attributes(*token));
        } else if (token->kind == ZVMessageXmlScanner::Token::Kind::Characters) {
            notePastCutText(scanner_.text(*token));
        }
    }
}

void ZVMessageParser::notePastCutText(QStringView text) {
    if (cutWhereNothingTurns_ && !directionMayTurn_) {
        directionMayTurn_ = platform::TextFrame::mayTurnTextDirection(text);
    }
    // Any white space may stand before a word: taken for a place a start may end at.
    if (cutInWord_ && !breakPastCut_) {
        breakPastCut_ = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isSpace(); });
    }
}

void ZVMessageParser::notePastCut(QStringView name, const XmlAttributes& attributes) {
    // The elements that put a line or paragraph break in the text.
    if (name == u"br" || name == u"p" || name == u"hr" || name == kPre) {
        breakPastCut_ = true;
    }
    if (name == u"file") {
        const QString key = attributes.value(u"key").toString();
        if (!key.isEmpty()) {
            files_.append(key);
        }
    } else if (allowFormatting && name == u"a") {
        noteUrl(linkAddress(attributes));
    } else if (name == u"mention") {
        noteUrl(mentionAddress(attributes));
    }
}

bool ZVMessageParser::readFully(const QString& xml) {
    QXmlStreamReader reader(xml);
    std::vector<ZVMessageXmlScanner::Attribute> attributeViews;
    bool rootSeen = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement:
                if (!rootSeen && reader.name() != kRootElement) {
                    return false;
                }
                rootSeen = true;
                {
                    // Looked up by qualified name, as the reader's own lookups do.
                    const QXmlStreamAttributes attributes = reader.attributes();
                    attributeViews.clear();
                    for (const QXmlStreamAttribute& attribute : attributes) {
                        attributeViews.push_back({attribute.qualifiedName(), attribute.value()});
                    }
                    startElement(reader.name(),
                                 XmlAttributes(attributeViews.data(),
                                               attributeViews.data() + attributeViews.size()));
                }
                break;
            case QXmlStreamReader::EndElement:
                endElement(reader.name());
                break;
            case QXmlStreamReader::Characters:
                if (rootSeen) {
                    appendText(reader.text());
                }
                break;
            default:
                break;
        }
    }
    if (reader.hasError()) {
        if (!rootSeen) {
            return false;
        }
        parseFailed_ = true;
        // A body is someone's message: its length and where it broke, never its text (the
        // reader's own error text can quote it).
        ZVLogError(
            u"ZVMessageParser::parseMessage(%ld characters): XML error %ld at line %ld, "
            u"column %ld",
            xml.size(), qint64(reader.error()), reader.lineNumber(), reader.columnNumber());
    }
    return true;
}

void ZVMessageParser::startElement(QStringView name, const XmlAttributes& attributes) {
    OpenElement element;
    element.pre = name == kPre;
    openPre_ += element.pre ? 1 : 0;
    preJustOpened_ = element.pre;
    if (pastCut()) {
        notePastCut(name, attributes);
        open_.push_back(element);
        return;
    }
    if (allowFormatting && applyFormatting(name, attributes)) {
        ++element.pushed;
    }
    if (name == u"q") {
        quoteLocation_ = output_.size();
        quoteLength_ = 0;
    } else if (name == u"file") {
        const QString key = attributes.value(u"key").toString();
        if (!key.isEmpty()) {
            files_.append(key);
            element.hasKey = true;
        }
        fileNameBuffer_ = platform::AttributedString();
    } else if (name == u"mark") {
        if (highlightAttributes && pushAttributes(*highlightAttributes)) {
            ++element.pushed;
        }
    } else if (name == u"hr") {
        appendOutput(u"\n", {{kHorizontalLineKey, 1}});
    } else if (name == u"mention") {
        const QStringView accountId = attributes.value(u"account_id");
        if (pushLink(mentionAddress(attributes),
                     !localUserAccountId.isEmpty() && accountId == localUserAccountId)) {
            ++element.pushed;
        }
    }
    open_.push_back(element);
}

bool ZVMessageParser::applyFormatting(QStringView name, const XmlAttributes& attrs) {
    if (name == u"a") {
        return pushLink(linkAddress(attrs), false);
    }
    if (name == u"b") {
        return pushDerived(Derived::Bold, [](const platform::TextAttributes& outer) {
            return platform::TextAttributes{
                {kFontKey, QVariant::fromValue(ZVTextStyles::setBold(fontOf(outer)))}};
        });
    }
    if (name == u"i") {
        return pushDerived(Derived::Italic, [](const platform::TextAttributes& outer) {
            return platform::TextAttributes{
                {kFontKey, QVariant::fromValue(ZVTextStyles::setItalic(fontOf(outer)))}};
        });
    }
    if (name == u"s") {
        return pushDerived(Derived::Strikethrough, [](const platform::TextAttributes&) {
            return platform::TextAttributes{{kStrikethroughKey, 1}};
        });
    }
    if (name == u"emo") {
        if (!attrs.has(u"kind")) {
            return false;
        }
        const QString kind = attrs.value(u"kind").toString();
        const QString emoji = useZelvoEmoticons ? QString() : ZVEmoticonMap::EmojiForEmoticon(kind);
        if (!emoji.isNull()) {
            // The emoji stands for the typed code, which is hidden; it is an emoticon itself, so
            // it leaves the only-emoticons flag alone.
            if (!hidden()) {
                if (fileNameBuffer_) {
                    fileNameBuffer_->append(emoji, attributes());
                } else {
                    appendOutput(emoji, attributes());
                }
            }
            return pushAttributes({{kHiddenKey, true}});
        }
        return pushAttributes({{kEmoticonKey, kind},
                               {kEmoticonSizeKey, largeEmoticons},
                               {kLinkIndexKey, ++linkIndex_}});
    }
    if (name == kPre) {
        // The code starts a paragraph of its own, which its box and inset are made of: a break
        // already there, or the text's start, needs no other, which would show as a blank line
        // above the box; a line break becomes a paragraph's, or the code's first line would stay
        // in the paragraph before it.
        if (!output_.isEmpty() && output_.back() == kLineSeparator) {
            output_.back() = u'\n';
        } else if (!output_.isEmpty() && !isLineBreak(output_.back())) {
            appendOutput(u"\n", {});
        }
        return pushDerived(Derived::Code, [](const platform::TextAttributes&) {
            return ZVTextStyles::attributesForStyle(kCodeStyle);
        });
    }
    if (name == u"q") {
        return pushDerived(Derived::Quote, [](const platform::TextAttributes& outer) {
            return platform::TextAttributes{
                {kForegroundColorKey, QVariant::fromValue(colorWithWhite(kQuoteWhite))},
                {kFontKey, QVariant::fromValue(ZVTextStyles::setItalic(fontOf(outer)))}};
        });
    }
    return false;
}

bool ZVMessageParser::pushAttributes(const platform::TextAttributes& overrides) {
    stack_.push_back({overrides, attributesWithOverrides(overrides),
                      hidden() || overrides.contains(kHiddenKey),
                      inEmoticon() || overrides.contains(kEmoticonKey)});
    return true;
}

template <class MakeOverrides>
bool ZVMessageParser::pushDerived(Derived kind, const MakeOverrides& makeOverrides) {
    const platform::TextAttributes& outer = attributes();
    std::optional<DerivedEntry>& made = derived_[std::size_t(kind)];
    // Equal maps that share their data compare at once: the usual case, as an element's
    // attributes are mostly pushed over the defaults or over the same outer element's.
    if (!made || !(made->outer == outer)) {
        platform::TextAttributes overrides = makeOverrides(outer);
        platform::TextAttributes merged = attributesWithOverrides(overrides);
        made = DerivedEntry{outer, std::move(overrides), std::move(merged)};
    }
    stack_.push_back({made->overrides, made->merged,
                      hidden() || made->overrides.contains(kHiddenKey),
                      inEmoticon() || made->overrides.contains(kEmoticonKey)});
    return true;
}

void ZVMessageParser::noteUrl(const QString& address) {
    if (!address.isEmpty() && !urlSet_.contains(address)) {
        urlSet_.insert(address);
        urls_.append(address);
    }
}

bool ZVMessageParser::pushLink(const QString& address, bool bold) {
    noteUrl(address);
    platform::TextAttributes link{
        {kLinkKey, address.isNull() ? QStringLiteral("") : address},
        {kForegroundColorKey, linkColor_},
        {kLinkIndexKey, ++linkIndex_},
    };
    if (bold && attributes().contains(kFontKey)) {
        link.insert(kFontKey, QVariant::fromValue(ZVTextStyles::setBold(fontOf(attributes()))));
    }
    return pushAttributes(link);
}

void ZVMessageParser::popAttributes() {
    if (!stack_.empty()) {
        stack_.pop_back();
    }
}

void ZVMessageParser::endFirstParagraph() {
    if (!firstParagraphOpen_) {
        return;
    }
    firstParagraphOpen_ = false;
    firstParagraphAttributes.reset();
    // The first paragraph's entry lies under the elements still open, which go on with their own
    // styling over the defaults.
    std::vector<StackEntry> above(stack_.begin() + 1, stack_.end());
    stack_.clear();
    for (const StackEntry& entry : above) {
        pushAttributes(entry.overrides);
    }
}

void ZVMessageParser::endElement(QStringView name) {
    if (open_.empty()) {
        return;
    }
    const OpenElement element = open_.back();
    open_.pop_back();
    openPre_ -= element.pre ? 1 : 0;
    preJustOpened_ = false;
    for (int i = 0; i < element.pushed; ++i) {
        popAttributes();
    }
    if (name == u"file") {
        if (fileNameBuffer_ && element.hasKey) {
            bool highlighted = false;
            fileNameBuffer_->enumerateAttribute(Attr::BackgroundColor, 0, fileNameBuffer_->length(),
                                                [&](const QVariant& value, qsizetype, qsizetype) {
                                                    highlighted = value.isValid();
                                                    return highlighted;
                                                });
            if (highlighted) {
                highlightedFileNames_.insert(files_.last(), *fileNameBuffer_);
            }
        }
        fileNameBuffer_.reset();
    } else if (name == u"br" || name == u"p") {
        const QChar separator(name == u"br" ? kLineSeparator : kParagraphSeparator);
        appendText(QStringView(&separator, 1));
        endFirstParagraph();
    } else if (name == u"q" && quoteLocation_ >= 0) {
        quoteLength_ = output_.size() - quoteLocation_;
    }
}

void ZVMessageParser::appendText(QStringView text) {
    // The line end just after a code block's start ends the typed fence's line, not a line of
    // the code: as a blank line it would open the box with a gap.
    if (std::exchange(preJustOpened_, false) && text.startsWith(u'\n')) {
        text = text.mid(1);
    }
    if (hidden()) {
        return;
    }
    if (pastCut()) {
        if (!fileNameBuffer_) {
            notePastCutText(text);
        }
        return;
    }
    const platform::TextAttributes& current = attributes();
    if (fileNameBuffer_) {
        fileNameBuffer_->append(text.toString(), current);
        return;
    }
    if (containsOnlyEmoticons_ && !inEmoticon()) {
        noteEmoticonContent(text);
    }
    if (phoneDetector_ && openPre_ == 0) {
        appendWithPhoneLinks(text.toString());
    } else {
        appendOutput(text, current);
    }
}

void ZVMessageParser::appendOutput(QStringView text, const platform::TextAttributes& attributes) {
    if (text.isEmpty()) {
        return;
    }
    if (pastCut()) {
        return;
    }
    if (!outputRuns_.empty() && outputRuns_.back().attributes == attributes) {
        outputRuns_.back().length += text.size();
    } else {
        outputRuns_.push_back({output_.size(), text.size(), attributes});
    }
    output_.append(text);
    if (mayCut() && output_.size() > shownLength) {
        findCut();
    }
}

void ZVMessageParser::findCut() {
    const qsizetype size = output_.size();
    qsizetype position = std::max(cutSearched_, shownLength);
    // Whether the direction lets a start end at `position`, and whether only where nothing in
    // the whole text turns it.
    const auto directionAllows = [this](qsizetype position, bool& whereNothingTurns) {
        using Verdict = platform::TextFrame::StartDirection::Verdict;
        direction_.readTo(output_, position);
        const Verdict verdict = direction_.verdict();
        whereNothingTurns = verdict == Verdict::SoundWhereNothingTurns;
        return verdict != Verdict::Unsound;
    };
    while (cut_ < 0 && position < size) {
        if (platform::TextFrame::mayCutStartAt(output_, position) &&
            directionAllows(position, cutWhereNothingTurns_)) {
            cut_ = position;
        } else {
            if (inWord_ < 0 && platform::TextFrame::mayCutStartAt(output_, position, true) &&
                directionAllows(position, inWordWhereNothingTurns_)) {
                inWord_ = position;
            }
            ++position;
        }
    }
    if (cut_ < 0 && inWord_ >= 0 && size - inWord_ > kInWordReach) {
        // A word this long is taken to run on to the end, as a text frame cuts one; the rest is
        // checked for a break (see notePastCutText()).
        cut_ = inWord_;
        cutInWord_ = true;
        cutWhereNothingTurns_ = inWordWhereNothingTurns_;
        position = cut_;
    }
    while (cut_ >= 0 && position < size && output_[position].isSpace()) {
        ++position;
    }
    cutConfirmed_ = cut_ >= 0 && position < size;
    cutSearched_ = size;
}

void ZVMessageParser::noteEmoticonContent(QStringView text) {
    qsizetype i = 0;
    while (i < text.size()) {
        // A view of the two characters, with no copy made.
        if (i + 1 < text.size() && ZVNameUtils::isEmoji(QString::fromRawData(text.data() + i, 2))) {
            i += 2;
        } else if (text[i].isSpace()) {
            ++i;
        } else {
            containsOnlyEmoticons_ = false;
            return;
        }
    }
}

void ZVMessageParser::appendWithPhoneLinks(const QString& text) {
    qsizetype position = 0;
    for (ZVPhoneNumberDetector::Match match : phoneDetector_->matchesInString(text)) {
        while (match.length > 0 && !kPhoneLeadCharacters.contains(text[match.location])) {
            ++match.location;
            --match.length;
        }
        if (match.length == 0 || match.location < position) {
            continue;
        }
        appendOutput(QStringView(text).mid(position, match.location - position), attributes());
        const QString number = text.mid(match.location, match.length);
        pushLink(QStringLiteral("tel://") + ZelvoUtils::cleanPhoneNumber(number), false);
        appendOutput(number, attributes());
        popAttributes();
        position = match.location + match.length;
    }
    appendOutput(QStringView(text).mid(position), attributes());
}

void ZVMessageParser::collapseQuote() {
    if (!hideQuotes || quoteLocation_ < kMinCollapsedQuoteLocation) {
        return;
    }
    if (quoteIndex_ < kMaskBits && ((hiddenQuotes >> quoteIndex_) & 1u) != 0) {
        text_.deleteCharacters(quoteLocation_, quoteLength_);
    }
    containsHiddenQuotes_ = true;
    platform::TextAttributes toggle = ZVTextStyles::attributesForStyle(kQuoteToggleStyle);
    toggle.insert(Attr::Link, QStringLiteral("toggle-quote:%1").arg(quoteIndex_));
    text_.insert(quoteLocation_, platform::AttributedString(QStringLiteral("[...]\n"), toggle));
    ++quoteIndex_;
    quoteLocation_ = -1;
}

platform::AttributedString ZVMessageParser::parseRichText(const QString& fragment) {
    ZVMessageParser parser;
    parser.allowFormatting = true;
    parser.defaultAttributes = ZVTextStyles::attributesForStyle(0);
    parser.parseMessage(QStringLiteral("<msg>%1</msg>").arg(fragment));
    if (parser.parseFailed_) {
        platform::AttributedString plain(fragment, parser.defaultAttributes);
        stripWhitespaceAttributed(plain);
        return plain;
    }
    return parser.text_;
}

void ZVMessageParser::stripWhitespaceAttributed(platform::AttributedString& text) {
    qsizetype end = text.length();
    while (end > 0 && text.string()[end - 1].isSpace()) {
        --end;
    }
    text.deleteCharacters(end, text.length() - end);
}
