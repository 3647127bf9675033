/*
 * Turns message XML back into text. A QXmlStreamReader walk appends the character data and turns
 * closing "br" and "p" elements into line breaks. When markup is kept, it also writes each
 * element's "zvp" attribute where the element opens and its "zvs" where it closes, and hides the
 * text inside "file" elements. Text that does not start with "<msg" passes through unchanged. The
 * span of the last "q" element is recorded so the constructor can cut it out, and white space is
 * then stripped from the result.
 */
#include "ZelvoKit/markup/ZVMessageStripper.h"

#include "ZelvoKit/markup/ZVFileExtractor.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"

#include <QtCore/QHash>
#include <QtCore/QXmlStreamReader>

#include <algorithm>

namespace {

constexpr char16_t kParagraphSeparator = 0x2029;
const QString kOpeningMarkup = QStringLiteral("zvp");
const QString kClosingMarkup = QStringLiteral("zvs");

bool isWhitespace(QChar c) {
    return c.isSpace() || c.unicode() == kParagraphSeparator;
}

}  // namespace

// The preview form: markup dropped, cut at kPreviewLength, lines collapsed into one, quotes kept.
QString ZVMessageStripper::extractPlainText(const QString& message) {
    return ZVMessageStripper(message, false, kPreviewLength, true, false).result();
}

QString ZVMessageStripper::extractPlainTextWithMarkup(const QString& message, bool stripQuotes) {
    return ZVMessageStripper(message, true, 0, false, stripQuotes).result();
}

bool ZVMessageStripper::holdsTextWithMarkup(const QString& message) {
    // Text that is not message XML comes back as it is, white space and all.
    if (!message.startsWith(QLatin1StringView("<msg"))) {
        return !message.isEmpty();
    }
    // What the text is made of only grows, and only white space is stripped from it.
    ZVMessageStripper stripper;
    // With stopsAtText_ set, parse() returns at the first step that adds anything but white space,
    // so a long message is not read to its end.
    stripper.preserveMarkup_ = true;
    stripper.stopsAtText_ = true;
    stripper.parse(message);
    return stripper.holdsText_;
}

std::optional<QStringList> ZVMessageStripper::extractFiles(const QString& message) {
    return ZVFileExtractor(message).files();
}

// Trailing white space always goes; collapsing also drops leading white space and turns each
// remaining white space character into a space, so "a\n\nb " becomes "a  b".
void ZVMessageStripper::stripWhitespace(QString& text, bool collapseLines) {
    qsizetype end = text.size();
    while (end > 0 && isWhitespace(text[end - 1])) {
        --end;
    }
    text.truncate(end);
    if (!collapseLines) {
        return;
    }
    qsizetype start = 0;
    while (start < text.size() && isWhitespace(text[start])) {
        ++start;
    }
    text.remove(0, start);
    for (QChar& c : text) {
        if (isWhitespace(c)) {
            c = QLatin1Char(' ');
        }
    }
}

ZVMessageStripper::ZVMessageStripper(const QString& message, bool preserveMarkup,
                                     qsizetype limitLength, bool collapseLines, bool stripQuotes)
    : preserveMarkup_(preserveMarkup), limitLength_(limitLength) {
    if (!message.startsWith(QLatin1StringView("<msg"))) {
        result_ = message;
        return;
    }
    parse(message);
    // The bounds check skips a quote that was never opened, or one whose start lies past a result
    // already cut at the length limit.
    if (stripQuotes && quoteLocation_ >= 0 && quoteLocation_ < result_.size()) {
        result_.remove(quoteLocation_, quoteLength_);
    }
    stripWhitespace(result_, collapseLines);
}

// Returns false once the limit is reached, which stops parse(). A result exactly at the limit is
// cut as well: with limit 5, "abcd" plus "efgh" gives "abcde...", and "abcde" alone also gains
// "...". The cut moves back one place rather than split a surrogate pair.
bool ZVMessageStripper::appendText(QStringView text) {
    result_ += text;
    if (limitLength_ <= 0 || result_.size() < limitLength_) {
        return true;
    }
    qsizetype cut = limitLength_;
    if (result_[cut - 1].isHighSurrogate() && cut < result_.size() &&
        result_[cut].isLowSurrogate()) {
        --cut;
    }
    result_.truncate(cut);
    result_ += QLatin1StringView("...");
    return false;
}

void ZVMessageStripper::parse(const QString& message) {
    QXmlStreamReader reader(message);
    // Depth counts only elements seen while markup is kept, and each "zvs" waits under its
    // element's depth until the matching end tag writes it.
    int level = 0;
    QHash<int, QString> pendingSuffixes;
    bool hidden = false;
    bool reading = true;
    // Where the next stopsAtText_ check begins, so each appended character is looked at once.
    qsizetype looked = 0;
    while (reading && !reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement: {
                // Each "q" resets the recorded span, so only the last quote is kept. It does not
                // change the depth, which matches its end tag leaving the depth alone.
                if (reader.name() == u"q") {
                    quoteLocation_ = result_.size();
                    quoteLength_ = 0;
                    break;
                }
                if (!preserveMarkup_) {
                    // A file's name is a word of its own, not the tail of the text before it.
                    if (reader.name() == u"file" && !result_.isEmpty() &&
                        !isWhitespace(result_.back())) {
                        reading = appendText(u" ");
                    }
                    break;
                }
                ++level;
                const QXmlStreamAttributes attributes = reader.attributes();
                if (attributes.hasAttribute(kOpeningMarkup)) {
                    result_ += attributes.value(kOpeningMarkup);
                }
                if (attributes.hasAttribute(kClosingMarkup)) {
                    pendingSuffixes.insert(level, attributes.value(kClosingMarkup).toString());
                }
                if (reader.name() == u"file") {
                    hidden = true;
                }
                break;
            }
            case QXmlStreamReader::EndElement: {
                if (reader.name() == u"q") {
                    if (quoteLocation_ >= 0) {
                        quoteLength_ = result_.size() - quoteLocation_;
                    }
                    break;
                }
                if (const auto suffix = pendingSuffixes.constFind(level);
                    suffix != pendingSuffixes.cend()) {
                    result_ += *suffix;
                    pendingSuffixes.erase(suffix);
                }
                // Line breaks come after the element's closing markup, as they were typed.
                if (reader.name() == u"br" && !hidden) {
                    reading = appendText(u"\n");
                } else if (reader.name() == u"p" && !hidden) {
                    reading = appendText(u"\n\n");
                } else if (reader.name() == u"file") {
                    if (!preserveMarkup_) {
                        result_ += QLatin1Char(' ');
                    }
                    hidden = false;
                }
                if (preserveMarkup_) {
                    --level;
                }
                break;
            }
            case QXmlStreamReader::Characters:
                if (!hidden) {
                    reading = appendText(reader.text());
                }
                break;
            default:
                break;
        }
        if (stopsAtText_) {
            holdsText_ = !std::all_of(result_.cbegin() + looked, result_.cend(), isWhitespace);
            looked = result_.size();
            if (holdsText_) {
                return;
            }
        }
    }
    // A stop at the length limit leaves the rest of the message unread, so only a reader that
    // stopped on its own reports an error.
    if (reading && reader.hasError()) {
        // The message's own text stays out of the log: it is the user's, and the reader's error
        // text can quote it.
        ZVLogError(
            u"ZVMessageStripper::InitWithMessage(%ld characters): XML error %ld at line "
            u"%ld, column %ld",
            message.size(), qint64(reader.error()), reader.lineNumber(), reader.columnNumber());
    }
}
