// Feeds arbitrary text to the message XML scanner. Nothing may crash or hang, and whatever it
// accepts a full XML reader must read without error into the same elements, attributes (in order)
// and text; what it declines, the parser hands to that reader instead.

#include "toolkit/richtext/ZVMessageXmlScanner.h"

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QXmlStreamReader>

#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

// Adjacent text joined: the two readers may cut one stretch of text into pieces differently.
void appendPiece(QStringList& pieces, bool& lastWasText, const QString& piece, bool text) {
    if (text && lastWasText) {
        pieces.back() += piece;
    } else {
        pieces << piece;
    }
    lastWasText = text;
}

QStringList scanned(const ZVMessageXmlScanner& scanner) {
    using Kind = ZVMessageXmlScanner::Token::Kind;
    QStringList pieces;
    bool lastWasText = false;
    for (const ZVMessageXmlScanner::Token& token : scanner.tokens()) {
        const QString text = scanner.text(token).toString();
        if (token.kind == Kind::StartElement) {
            appendPiece(pieces, lastWasText, u'<' + text, false);
        } else if (token.kind == Kind::EndElement) {
            appendPiece(pieces, lastWasText, QStringLiteral("</") + text, false);
        } else {
            appendPiece(pieces, lastWasText, text, true);
        }
    }
    return pieces;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString xml = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    ZVMessageXmlScanner scanner;
    if (!scanner.scan(xml)) {
        check(scanner.tokens().isEmpty());
        return 0;
    }

    QXmlStreamReader reader(xml);
    QStringList pieces;
    bool lastWasText = false;
    int depth = 0;
    qsizetype startIndex = 0;
    const auto& tokens = scanner.tokens();
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement: {
                ++depth;
                appendPiece(pieces, lastWasText, u'<' + reader.name().toString(), false);
                // The same start tag among the scanner's tokens: every attribute the full reader
                // sees, the scanner has with the same value.
                while (startIndex < tokens.size() &&
                       tokens[startIndex].kind != ZVMessageXmlScanner::Token::Kind::StartElement) {
                    ++startIndex;
                }
                check(startIndex < tokens.size());
                const auto attributes = scanner.attributes(tokens[startIndex]);
                const QXmlStreamAttributes expected = reader.attributes();
                check(tokens[startIndex].attributeCount == expected.size());
                for (const QXmlStreamAttribute& attribute : expected) {
                    check(attributes.has(attribute.qualifiedName()));
                    check(attributes.value(attribute.qualifiedName()) == attribute.value());
                }
                ++startIndex;
                break;
            }
            case QXmlStreamReader::EndElement:
                --depth;
                appendPiece(pieces, lastWasText, QStringLiteral("</") + reader.name().toString(),
                            false);
                break;
            case QXmlStreamReader::Characters:
                if (depth > 0) {
                    appendPiece(pieces, lastWasText, reader.text().toString(), true);
                }
                break;
            default:
                break;
        }
    }
    check(!reader.hasError());
    check(pieces == scanned(scanner));
    return 0;
}
