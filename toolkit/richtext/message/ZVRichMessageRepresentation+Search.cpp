/*
 * Builds the search views of a message model. highlightMatch marks a word inside the text already
 * shown, highlightSearchMatches parses the message's marked text with highlight attributes and
 * also highlights file names, searchMatchText builds a preview for result lists, and
 * hasDistinctSubject decides whether a subject says more than the conversation's topic. Each
 * replaced text is followed by touchRevision.
 */
#include "toolkit/richtext/message/ZVRichMessageRepresentation.h"

#include "ZelvoKit/model/Conversation.h"
#include "ZelvoKit/model/File.h"
#include "ZelvoKit/model/Message.h"
#include "ZelvoKit/model/ZVRepositorySession.h"
#include "ZelvoKit/support/text/StringUtils.h"
#include "platform/foundation/Scheduler.h"
#include "toolkit/richtext/ZVMessageParser.h"
#include "toolkit/style/RichTextAttributes.h"
#include "toolkit/style/ZVColorTable.h"
#include "toolkit/style/ZVTextStyles.h"

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr int kHitBodyStyle = 0;
constexpr int kHitTaskTitleStyle = 4;
constexpr int kFileNameStyle = 7;
constexpr int kSearchPreviewStyle = 13;

const QString kHighlightColor = u"highlight"_s;
const QString kNoSubject = u"No subject"_s;
// "Re:", "Fw:" and the like: at most this many characters before the colon.
constexpr qsizetype kLongestSubjectPrefix = 2;

QVariant highlightColor() {
    return QVariant::fromValue(ZVColorTable::colorWithName(kHighlightColor));
}

}  // namespace

// Refreshes with the whole text first, then marks every match on a copy. After a match at 4 of
// length 3 in 10 characters, the next search covers 7 onward, 3 characters; a zero-length find
// ends the loop, which would otherwise search the same place again.
bool ZVRichMessageRepresentation::highlightMatch(const QString& text) {
    // A word is highlighted wherever it stands, and the text around it shown.
    wholeTextWanted_ = true;
    refresh();
    const std::shared_ptr<Message> owner = message();
    if (!attributedText_ || attributedText_->isEmpty()) {
        isShowingMatch_ = false;
        return false;
    }
    platform::AttributedString marked = *attributedText_;
    // A task's checkbox stands first as a letter that is no word of the text.
    const qsizetype start = owner && owner->isTask() ? 1 : 0;
    const QStringView plain = QStringView(marked.string()).mid(start);
    bool matched = false;
    StringRange range{0, plain.size()};
    for (;;) {
        const StringRange found = rangeOfPrefixString(plain, text, range);
        if (!found.found() || found.length == 0) {
            break;
        }
        // The found location counts from after the checkbox, so start is added back.
        marked.addAttribute(platform::TextAttribute::BackgroundColor, highlightColor(),
                            start + found.location, found.length);
        matched = true;
        range = {found.end(), plain.size() - found.end()};
    }
    if (matched) {
        setText(std::move(marked));
        touchRevision();
    }
    isShowingMatch_ = matched;
    return matched;
}

void ZVRichMessageRepresentation::highlightSearchMatches() {
    const std::shared_ptr<Message> owner = message();
    if (!owner || owner->markedText().isEmpty()) {
        return;
    }
    const std::optional<Files> shown = files();
    ZVMessageParser parser;
    parser.defaultAttributes = ZVTextStyles::attributesForStyle(kHitBodyStyle);
    parser.allowFormatting = true;
    if (owner->isTask()) {
        parser.firstParagraphAttributes = ZVTextStyles::attributesForStyle(kHitTaskTitleStyle);
    }
    // Each highlight carries, besides the colour, the main scheduler's current time under the
    // fading-highlight key.
    parser.highlightAttributes = platform::TextAttributes{
        {platform::TextAttribute::BackgroundColor, highlightColor()},
        {QString(ZVFadingHighlightAttributeName), platform::Scheduler::main().currentDate()}};
    parser.parseMessage(owner->markedText());
    setText(parser.takeAttributedText());
    touchRevision();
    if (shown) {
        const platform::TextAttributes nameAttributes =
            ZVTextStyles::attributesForStyle(kFileNameStyle);
        // Every shown file's highlighted name is replaced, with the file-name style laid over the
        // parser's highlights.
        for (const auto& file : *shown) {
            platform::AttributedString name =
                parser.highlightedFileNames().value(file->attachmentId());
            name.addAttributes(nameAttributes, 0, name.length());
            file->setHighlightedName(std::move(name));
        }
    }
    highlighted_ = true;
}

// Non-text messages preview their localized text without styles. For text ones the marked text is
// parsed, or the raw message when marked text is null, and each highlighted file name follows on
// its own line; the newline takes the last character's attributes and is left out before the first
// name when the body is empty.
platform::AttributedString ZVRichMessageRepresentation::searchMatchText() {
    const std::shared_ptr<Message> owner = message();
    if (!owner || !owner->isTextMessage()) {
        return platform::AttributedString(localizedText());
    }
    ZVMessageParser parser;
    parser.defaultAttributes = ZVTextStyles::attributesForStyle(kSearchPreviewStyle);
    parser.highlightAttributes =
        platform::TextAttributes{{platform::TextAttribute::BackgroundColor, highlightColor()}};
    const QString& marked = owner->markedText();
    parser.parseMessage(marked.isNull() ? owner->message() : marked);
    platform::AttributedString text = parser.attributedText();
    for (const platform::AttributedString& name : parser.highlightedFileNames()) {
        if (!text.isEmpty()) {
            text.append(u"\n"_s, text.attributesAt(text.length() - 1));
        }
        text.append(name);
    }
    return text;
}

// Strips short prefixes one at a time, comparing with the topic each time, ignoring case. With
// subject "Re: Fw: Plans" and topic "plans", colons at 2 give "Fw: Plans" then "Plans", which
// matches, so false; "Meeting: plans" has its colon at 7 and is distinct. An empty subject or the
// no-subject text counts as none.
bool ZVRichMessageRepresentation::hasDistinctSubject() {
    const std::shared_ptr<Message> owner = message();
    if (!owner) {
        return false;
    }
    QString subject = owner->subject();
    if (subject.isEmpty() || subject == kNoSubject) {
        return false;
    }
    const auto conversation = conversationOf(*owner);
    const QString topic = conversation ? conversation->topic() : QString();
    for (;;) {
        if (subject.compare(topic, Qt::CaseInsensitive) == 0) {
            return false;
        }
        const qsizetype colon = subject.indexOf(u':');
        if (colon < 0 || colon > kLongestSubjectPrefix) {
            return true;
        }
        subject = subject.mid(colon + 1).trimmed();
    }
}
