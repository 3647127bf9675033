/*
 * Checks ZVMessageXmlScanner against QXmlStreamReader by flattening both into the same list of
 * pieces: one line per start tag (with chosen attributes), end tag or text. Documents in the
 * accepted list must scan and give exactly the pieces the full reader gives. Documents in the
 * declined list, whether malformed or well formed but outside the scanner's subset, must make scan
 * return false and leave no tokens. A last test reuses one scanner across good and bad documents
 * to show that each scan starts afresh.
 */
#include "toolkit/richtext/ZVMessageXmlScanner.h"

#include <QtCore/QStringList>
#include <QtCore/QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

using Kind = ZVMessageXmlScanner::Token::Kind;

// The pieces of a document as one line each: "<name a=v>", "</name>", "text".
QStringList scanned(const ZVMessageXmlScanner& scanner, const QStringList& attributeNames) {
    QStringList pieces;
    for (const ZVMessageXmlScanner::Token& token : scanner.tokens()) {
        // For start and end tokens this text is the element name; for a characters token it is the
        // text with references resolved, since it must equal what the full reader reports.
        const QString text = scanner.text(token).toString();
        switch (token.kind) {
            case Kind::StartElement: {
                QString piece = u'<' + text;
                const ZVMessageXmlScanner::Attributes attributes = scanner.attributes(token);
                // Attributes are printed only for the names asked for and in the caller's order,
                // so the two helpers agree whatever order a document writes them in.
                for (const QString& name : attributeNames) {
                    if (attributes.has(name)) {
                        piece += u' ' + name + u'=' + attributes.value(name).toString();
                    }
                }
                pieces << piece + u'>';
                break;
            }
            case Kind::EndElement:
                pieces << QStringLiteral("</") + text + u'>';
                break;
            case Kind::Characters:
                pieces << text;
                break;
        }
    }
    return pieces;
}

// The same pieces from the full reader, from the root element on; empty on an error.
QStringList read(const QString& xml, const QStringList& attributeNames) {
    QXmlStreamReader reader(xml);
    QStringList pieces;
    // Character events before the first start element are skipped, since the scanner gives no
    // token for text ahead of the root.
    bool inRoot = false;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
            case QXmlStreamReader::StartElement: {
                inRoot = true;
                QString piece = u'<' + reader.name().toString();
                const QXmlStreamAttributes attributes = reader.attributes();
                for (const QString& name : attributeNames) {
                    if (attributes.hasAttribute(name)) {
                        piece += u' ' + name + u'=' + attributes.value(name).toString();
                    }
                }
                pieces << piece + u'>';
                break;
            }
            case QXmlStreamReader::EndElement:
                pieces << QStringLiteral("</") + reader.name().toString() + u'>';
                break;
            case QXmlStreamReader::Characters:
                if (inRoot) {
                    pieces << reader.text().toString();
                }
                break;
            // Document start and end, declarations, comments and processing instructions give no
            // piece.
            default:
                break;
        }
    }
    // An error gives an empty list, so a caller must check for emptiness before comparing, as the
    // accepted test does.
    return reader.hasError() ? QStringList() : pieces;
}

// x and y exercise single and double quoting, spaces around '=' and an empty value; the other
// names cover the message elements.
const QStringList kAttributeNames{"href", "kind", "key", "x", "y"};

TEST(MessageXmlScanner, ReadsWhatItAcceptsAsTheFullReaderDoes) {
    const char* accepted[] = {
        "<msg>Message 1: the <b>build</b> is green, see <a href=\"https://ci.test/r?a=1&amp;b=2\">"
        "the run</a> <emo kind=\"esmile\">:)</emo> and <i>notes</i>.<br/><q>Earlier?</q>"
        "<pre>for (i = 0; i &lt; n; ++i) {}\n</pre></msg>",
        "<msg/>",
        "  \n<msg></msg>\n ",
        "<msg>a &amp; b&#65;c&lt;&gt;&quot;&apos;&#x1F600;d&#10;&#9;</msg>",
        "<msg><b>x</b>\n</msg>",
        "<msg >x</msg >",
        "<msg\n>x<br\t/></msg\t>",
        "<msg><b x='1' y = \"it's\">a</b></msg>",
        "<msg><b x=\"\">a</b></msg>",
        "<msg>a>b \"q\" 'q' ]] ]></msg>",
        "<msg>\xF0\x9F\x98\x80 \xC3\xA9 \xE4\xB8\xAD</msg>",
        "<msg><b.c-d_e>x</b.c-d_e><_x/></msg>",
        "<msg><a href=\"&#x263A;&#65;\">x</a></msg>",
    };
    for (const char* xml : accepted) {
        const QString document = QString::fromUtf8(xml);
        ZVMessageXmlScanner scanner;
        // The scanner must accept the document first; only then is the full reader's output used
        // as the reference.
        ASSERT_TRUE(scanner.scan(document)) << xml;
        const QStringList expected = read(document, kAttributeNames);
        ASSERT_FALSE(expected.isEmpty()) << xml;
        EXPECT_EQ(scanned(scanner, kAttributeNames), expected) << xml;
    }
}

TEST(MessageXmlScanner, LeavesEverythingElseToTheFullReader) {
    // Each of these must be declined, whether it is malformed or well formed but uses a construct
    // the scanner does not read, such as a comment, CDATA, a namespace, a carriage return or a tab
    // or newline inside an attribute value.
    const char* declined[] = {
        // Malformed.
        "",
        "   ",
        "just text",
        "a < b & c",
        "<msg>a",
        "<msg>a<b>c</msg>",
        "<msg><b>a</i></msg>",
        "<msg>x</msg> y",
        "<msg>a</msg><msg>b</msg>",
        "<msg>a]]>b</msg>",
        "<msg>a &nosuch; b</msg>",
        "<msg>a & b</msg>",
        "<msg>&#0;</msg>",
        "<msg>&#xD800;</msg>",
        "<msg>&#x110000;</msg>",
        "<msg>&#;</msg>",
        "<msg>&#xZ;</msg>",
        "<msg>\x01</msg>",
        "<msg>\xEF\xBF\xBE</msg>",
        "<msg><b x=\"1\" x=\"2\">a</b></msg>",
        "<msg><b x=\"1\"y=\"2\">a</b></msg>",
        "<msg><a href=\"x<y\">t</a></msg>",
        "<msg><a href=x>t</a></msg>",
        "<msg><1x>y</1x></msg>",
        "<msg><b x>a</b></msg>",
        "<msg><b",
        "<msg></ msg>",
        // Well formed, but beyond what is read here.
        "<?xml version=\"1.0\"?><msg>x</msg>",
        "<msg><!-- c -->a</msg>",
        "<msg><?pi x?>a</msg>",
        "<msg>a<![CDATA[b]]>c</msg>",
        "<!DOCTYPE msg><msg>x</msg>",
        "<msg><x:b xmlns:x=\"u\">a</x:b></msg>",
        "<msg xmlns=\"u\">a</msg>",
        "<msg>a\r\nb</msg>",
        "<msg><a href=\"x\ty\">t</a></msg>",
        "<msg><a href=\"x&#10;y\">t</a></msg>",
        "<msg>&#13;</msg>",
        "<msg><\xC3\xA9>x</\xC3\xA9></msg>",
        "<msg><b xmlfoo=\"1\">a</b></msg>",
        "<msg><a href=\"]]>\">t</a></msg>",
    };
    for (const char* xml : declined) {
        ZVMessageXmlScanner scanner;
        EXPECT_FALSE(scanner.scan(QString::fromUtf8(xml))) << xml;
        // A declined scan keeps no partial tokens, so nothing read before the fault can be used.
        EXPECT_TRUE(scanner.tokens().empty()) << xml;
    }
    // Lone surrogates.
    for (const QString& xml :
         {QStringLiteral("<msg>a") + QChar(0xd83d) + QStringLiteral("</msg>"),
          QStringLiteral("<msg>") + QChar(0xde00) + QStringLiteral("</msg>")}) {
        // The surrogates are built with QChar because a UTF-8 literal cannot hold an unpaired one.
        ZVMessageXmlScanner scanner;
        EXPECT_FALSE(scanner.scan(xml));
    }
}

TEST(MessageXmlScanner, OneScannerReadsDocumentAfterDocument) {
    ZVMessageXmlScanner scanner;
    ASSERT_TRUE(scanner.scan(u"<msg>a &amp; b<b x=\"&lt;\">c</b></msg>"));
    // A failed scan between two good ones must leave nothing behind that changes how the next
    // document is read.
    ASSERT_FALSE(scanner.scan(u"<msg>broken"));
    const QString second = QStringLiteral("<msg><i y=\"2\">d &gt; e</i></msg>");
    ASSERT_TRUE(scanner.scan(second));
    EXPECT_EQ(scanned(scanner, kAttributeNames), read(second, kAttributeNames));
}

}  // namespace
