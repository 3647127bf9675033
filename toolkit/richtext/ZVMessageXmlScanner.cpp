/*
 * Turns a message body into a flat list of start, end and text tokens in one left-to-right pass,
 * and declines with false on anything outside its subset. scan() resets all state. scanDocument()
 * then walks the single root element: '<' goes to scanStartTag(), '</' to scanEndTag(), anything
 * else to scanText(). Text and attribute values both go through scanCharacters(), which copies
 * into decoded_ only once a character reference appears. Tokens and pending attributes hold
 * offsets (Span) and become views only after the pass, because decoded_ may reallocate while it
 * grows; openElements_ is the stack each end tag is checked against.
 */
#include "toolkit/richtext/ZVMessageXmlScanner.h"

#include <algorithm>
#include <limits>

namespace {

constexpr char16_t kTab = u'\t';
constexpr char16_t kLineFeed = u'\n';
constexpr char16_t kFirstPrintable = 0x20;
constexpr char16_t kFirstSurrogate = 0xd800;
constexpr char32_t kFirstPrivateUse = 0xe000;
constexpr char16_t kFirstNonCharacter = 0xfffe;
constexpr char32_t kFirstSupplementary = 0x10000;
constexpr char32_t kLastCodePoint = 0x10ffff;
constexpr int kDecimal = 10;
constexpr int kHexadecimal = 16;

// ASCII letters and underscore only, with no colon, so a prefixed or non-ASCII name makes the tag
// fail and the body goes to the full reader.
bool isNameStart(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

bool isNameCharacter(char16_t c) {
    return isNameStart(c) || (c >= u'0' && c <= u'9') || c == u'-' || c == u'.';
}

// Carriage return is no space here: between tags it stops skipSpace(), and in text
// scanCharacters() refuses it, so a body holding one is declined.
bool isSpace(char16_t c) {
    return c == u' ' || c == kTab || c == kLineFeed;
}

// Returns -1 for a character that is no digit in base; letters count only in base 16, either case,
// so 'B' gives 11 there and -1 in base 10.
int digitValue(char16_t c, int base) {
    if (c >= u'0' && c <= u'9') {
        return c - u'0';
    }
    if (base == kHexadecimal && c >= u'a' && c <= u'f') {
        return c - u'a' + kDecimal;
    }
    if (base == kHexadecimal && c >= u'A' && c <= u'F') {
        return c - u'A' + kDecimal;
    }
    return -1;
}

// Characters a reference may stand for here: printable ones, tab and line feed. Carriage
// returns and the surrogate range are left to the full reader.
bool isReferable(char32_t c) {
    return c == kTab || c == kLineFeed || (c >= kFirstPrintable && c < kFirstSurrogate) ||
           (c >= kFirstPrivateUse && c < kFirstNonCharacter) ||
           (c >= kFirstSupplementary && c <= kLastCodePoint);
}

}  // namespace

// A linear search, as a tag has few attributes; scanStartTag() refuses duplicate names, so the
// first match is the only one.
const ZVMessageXmlScanner::Attribute* ZVMessageXmlScanner::Attributes::find(
    QStringView name) const {
    const Attribute* found =
        std::find_if(begin_, end_, [name](const Attribute& a) { return a.name == name; });
    return found == end_ ? nullptr : found;
}

bool ZVMessageXmlScanner::scan(QStringView xml) {
    xml_ = xml;
    position_ = 0;
    decoded_.clear();
    pendingAttributes_.clear();
    openElements_.clear();
    tokens_.clear();
    attributes_.clear();
    // Short bodies fit the inline room of tokens_ and are not reserved for.
    if (xml.size() > kInlineTokens) {
        // A tag is a token (an empty one two), and so is the piece of text after it: room for
        // about all of them at once, so that a long message's list is not grown (and moved) over
        // and over.
        tokens_.reserve(2 * xml.count(u'<') + 1);
    }
    // The size check keeps every location and length inside the 32-bit fields of Span.
    if (xml.size() > std::numeric_limits<std::int32_t>::max() || !scanDocument()) {
        return fail();
    }
    // Views are made only now, when decoded_ no longer grows; attributes_ keeps the order of
    // pendingAttributes_, so each token's firstAttribute still indexes its own run.
    attributes_.reserve(pendingAttributes_.size());
    for (const PendingAttribute& attribute : pendingAttributes_) {
        attributes_.push_back({view(attribute.name), view(attribute.value)});
    }
    return true;
}

bool ZVMessageXmlScanner::fail() {
    // Leaves no partial token list behind: a caller sees a whole document or nothing.
    tokens_.clear();
    attributes_.clear();
    return false;
}

// span.decoded picks which buffer span.location and span.length index into.
QStringView ZVMessageXmlScanner::view(const Span& span) const {
    return (span.decoded ? QStringView(decoded_) : xml_).mid(span.location, span.length);
}

void ZVMessageXmlScanner::skipSpace() {
    while (position_ < xml_.size() && isSpace(xml_[position_].unicode())) {
        ++position_;
    }
}

// Exactly one root element, with only spaces, tabs and line feeds around it; the loop ends when
// the root's end tag pops the last open element, and any other character after it fails.
bool ZVMessageXmlScanner::scanDocument() {
    skipSpace();
    if (position_ >= xml_.size() || xml_[position_] != u'<' || !scanStartTag()) {
        return false;
    }
    while (!openElements_.empty()) {
        // Input running out with elements still open is a truncated document.
        if (position_ >= xml_.size()) {
            return false;
        }
        if (xml_[position_] != u'<') {
            if (!scanText()) {
                return false;
            }
        } else if (position_ + 1 < xml_.size() && xml_[position_ + 1] == u'/') {
            if (!scanEndTag()) {
                return false;
            }
        } else if (!scanStartTag()) {
            return false;
        }
    }
    skipSpace();
    return position_ == xml_.size();
}

bool ZVMessageXmlScanner::scanName(Span& name) {
    const qsizetype start = position_;
    if (position_ >= xml_.size() || !isNameStart(xml_[position_].unicode())) {
        return false;
    }
    ++position_;
    while (position_ < xml_.size() && isNameCharacter(xml_[position_].unicode())) {
        ++position_;
    }
    name = span(start, position_ - start, false);
    // Names beginning so are reserved, some with a meaning of their own to a full reader.
    return !view(name).startsWith(u"xml", Qt::CaseInsensitive);
}

// Called with position_ on '<'. An empty element such as `<a/>` yields its start token followed at
// once by its end token and is never pushed on openElements_. Attributes go to pendingAttributes_;
// the token records where its run starts there and how many it holds.
bool ZVMessageXmlScanner::scanStartTag() {
    ++position_;  // '<'
    Span name;
    if (!scanName(name)) {
        return false;
    }
    const qsizetype firstAttribute = pendingAttributes_.size();
    while (true) {
        const qsizetype beforeSpace = position_;
        skipSpace();
        if (position_ >= xml_.size()) {
            return false;
        }
        const char16_t c = xml_[position_].unicode();
        if (c == u'>' || c == u'/') {
            const bool empty = c == u'/';
            // After '/' the next character must be '>', so a '/' anywhere else in the tag fails.
            position_ += empty ? 1 : 0;
            if (position_ >= xml_.size() || xml_[position_] != u'>') {
                return false;
            }
            ++position_;
            const qsizetype count = pendingAttributes_.size() - firstAttribute;
            tokens_.push_back({Token::Kind::StartElement, name, std::int32_t(firstAttribute),
                               std::int32_t(count)});
            if (empty) {
                tokens_.push_back({Token::Kind::EndElement, name, 0, 0});
            } else {
                openElements_.push_back(name);
            }
            return true;
        }
        // Attributes are set apart from the name and from each other.
        if (position_ == beforeSpace) {
            return false;
        }
        PendingAttribute attribute;
        if (!scanName(attribute.name)) {
            return false;
        }
        const QStringView attributeName = view(attribute.name);
        // Duplicate names are compared only among this tag's attributes, from firstAttribute on.
        for (auto it = pendingAttributes_.begin() + firstAttribute; it != pendingAttributes_.end();
             ++it) {
            if (view(it->name) == attributeName) {
                return false;
            }
        }
        skipSpace();
        if (position_ >= xml_.size() || xml_[position_] != u'=') {
            return false;
        }
        ++position_;
        skipSpace();
        if (position_ >= xml_.size() || (xml_[position_] != u'"' && xml_[position_] != u'\'')) {
            return false;
        }
        const char16_t quote = xml_[position_].unicode();
        ++position_;
        // scanCharacters() stops on the matching quote without consuming it, hence the step below;
        // a '<' or a control character inside the value fails.
        if (!scanCharacters(quote, true, attribute.value)) {
            return false;
        }
        ++position_;  // the closing quote
        pendingAttributes_.push_back(attribute);
    }
}

// Called with position_ on '</'. White space is allowed only between the name and '>'.
bool ZVMessageXmlScanner::scanEndTag() {
    position_ += 2;  // "</"
    Span name;
    if (!scanName(name)) {
        return false;
    }
    skipSpace();
    if (position_ >= xml_.size() || xml_[position_] != u'>') {
        return false;
    }
    ++position_;
    // openElements_ is never empty here: scanDocument() calls this only while an element is open.
    if (view(name) != view(openElements_.back())) {
        return false;
    }
    openElements_.pop_back();
    tokens_.push_back({Token::Kind::EndElement, name, 0, 0});
    return true;
}

bool ZVMessageXmlScanner::scanText() {
    Span text;
    if (!scanCharacters(u'<', false, text)) {
        return false;
    }
    // Only non-empty text becomes a token.
    if (text.length > 0) {
        tokens_.push_back({Token::Kind::Characters, text, 0, 0});
    }
    return true;
}

// Returns a span of the source while the text holds no reference. At the first '&' it starts a
// copy in decoded_ and appends each plain stretch, from copiedUpTo to position_, before the
// decoded character, so the result is one contiguous run there. E.g. `a&amp;b` copies "a", decodes
// "&" and at the stop appends "b": a decoded span of length 3. position_ is left on stop.
bool ZVMessageXmlScanner::scanCharacters(char16_t stop, bool inAttribute, Span& result) {
    const qsizetype start = position_;
    // Where the source has not been copied to decoded_ yet, once a reference made a copy needed.
    qsizetype copiedUpTo = start;
    qsizetype decodedStart = -1;
    const char16_t* data = xml_.utf16();
    const qsizetype size = xml_.size();
    while (true) {
        // Most characters need no look beyond this.
        while (position_ < size) {
            const char16_t c = data[position_];
            if (c < kFirstPrintable || c >= kFirstSurrogate || c == stop || c == u'&' ||
                c == u'<' || c == u']') {
                break;
            }
            ++position_;
        }
        // Reaching the end before stop means an unclosed value, or text with the root left open.
        if (position_ >= size) {
            return false;
        }
        const char16_t c = data[position_];
        if (c == stop) {
            break;
        }
        if (c < kFirstPrintable) {
            // Carriage returns and white space in attribute values are normalised by a full
            // reader; other controls are faults.
            if (inAttribute || (c != kTab && c != kLineFeed)) {
                return false;
            }
            ++position_;
        } else if (c == u'&') {
            if (decodedStart < 0) {
                // What is decoded is never longer than its source: one allocation for all.
                if (decoded_.capacity() < xml_.size()) {
                    decoded_.reserve(xml_.size());
                }
                decodedStart = decoded_.size();
            }
            decoded_.append(xml_.mid(copiedUpTo, position_ - copiedUpTo));
            if (!decodeReference(inAttribute, decoded_)) {
                return false;
            }
            copiedUpTo = position_;
        } else if (c == u'<') {
            return false;
        } else if (QChar::isHighSurrogate(c)) {
            if (position_ + 1 >= xml_.size() || !xml_[position_ + 1].isLowSurrogate()) {
                return false;
            }
            position_ += 2;
        } else if (QChar::isLowSurrogate(c) || c >= kFirstNonCharacter) {
            return false;
        } else if (c == u']' && xml_.mid(position_).startsWith(u"]]>")) {
            return false;
        } else {
            ++position_;
        }
    }
    if (decodedStart < 0) {
        result = span(start, position_ - start, false);
    } else {
        decoded_.append(xml_.mid(copiedUpTo, position_ - copiedUpTo));
        result = span(decodedStart, decoded_.size() - decodedStart, true);
    }
    return true;
}

// Called with position_ on '&'; consumes through the next ';' and appends one character, or two
// UTF-16 units for a supplementary one. Only the five predefined entities and decimal or `#x`
// references pass; e.g. `&#x1F600;` is above 0xFFFF and is appended as a surrogate pair. Any other
// name fails, leaving declared entities to the full reader.
bool ZVMessageXmlScanner::decodeReference(bool inAttribute, QString& into) {
    // The search for ';' runs to the end of the document, so an '&' with no later ';' fails.
    const qsizetype end = xml_.indexOf(u';', position_);
    if (end < 0) {
        return false;
    }
    const QStringView body = xml_.mid(position_ + 1, end - position_ - 1);
    position_ = end + 1;
    if (body == u"lt") {
        into.append(u'<');
    } else if (body == u"gt") {
        into.append(u'>');
    } else if (body == u"amp") {
        into.append(u'&');
    } else if (body == u"apos") {
        into.append(u'\'');
    } else if (body == u"quot") {
        into.append(u'"');
    } else if (body.startsWith(u'#')) {
        // Only a lowercase x marks hex: in `&#X41;` the X is read as a decimal digit and fails.
        const bool hex = body.startsWith(u"#x");
        const int base = hex ? kHexadecimal : kDecimal;
        const QStringView digits = body.mid(hex ? 2 : 1);
        if (digits.isEmpty()) {
            return false;
        }
        char32_t value = 0;
        for (const QChar digit : digits) {
            const int d = digitValue(digit.unicode(), base);
            if (d < 0) {
                return false;
            }
            value = value * base + char32_t(d);
            // Checked after each digit, so a long digit string stops before char32_t can overflow.
            if (value > kLastCodePoint) {
                return false;
            }
        }
        // A referenced tab or line feed stays one in an attribute value; left to the full reader.
        if (!isReferable(value) || (inAttribute && value < kFirstPrintable)) {
            return false;
        }
        if (QChar::requiresSurrogates(value)) {
            into.append(QChar(QChar::highSurrogate(value)));
            into.append(QChar(QChar::lowSurrogate(value)));
        } else {
            into.append(QChar(char16_t(value)));
        }
    } else {
        return false;
    }
    return true;
}
