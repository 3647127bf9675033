#include "ZelvoKit/markup/XMLEncoding.h"
#include "ZelvoKit/markup/ZVXMLComposer.h"
#include "tests/ZelvoKit/markup/MarkupTestSupport.h"

#include <gtest/gtest.h>

TEST(XMLEncoding, EscapesForTextAndAttributes) {
    const struct {
        QString raw;
        QString text;
        QString attribute;
    } cases[] = {
        {"a<b & \"c\" 'd'>", "a&lt;b &amp; &quot;c&quot; 'd'&gt;",
         "a&lt;b &amp; &quot;c&quot; 'd'&gt;"},
        {"tab\there\nline", "tab\there\nline", "tab&#9;here&#10;line"},
        {"cr\r", "cr&#13;", "cr&#13;"},
        {QString("ctl\x01\x08\x1f") + QChar(0xD800) + "x" + QChar(0xFFFF), "ctlx", "ctlx"},
        {"pair \U0001F600", "pair \U0001F600", "pair \U0001F600"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(xmlEncoded(c.raw), c.text);
        EXPECT_EQ(xmlEncodedForAttribute(c.raw, true), c.attribute);
    }
}

TEST(ZVXMLComposer, AddsAttributesToOpenElementsAfterTheirContentBegan) {
    ZVXMLComposer xml;
    xml.startElement("msg");
    xml.startElement("q", {{"a", "1"}});
    xml.addText("some text");
    xml.addAttribute("first", "x", "msg");
    xml.addAttribute("second", "y\t", "msg");
    xml.addAttribute("inner", "z", "q");
    // An attribute the element already has is never written twice: the first value stands.
    xml.addAttribute("a", "again", "q");
    xml.addAttribute("first", "again", "msg");
    xml.addAttribute("missing", "w", "nope");
    EXPECT_EQ(xml.currentElement(), "q");
    EXPECT_TRUE(xml.isElementOpen("msg"));
    xml.endElement("q");
    xml.addEmptyElement("br", {{"k", "1"}, {"k", "2"}});
    xml.endElement("msg");
    xml.endElement("msg");
    EXPECT_EQ(xml.result(),
              R"(<msg first="x" second="y&#9;"><q a="1" inner="z">some text</q><br k="1"/></msg>)");
    EXPECT_TRUE(xml.hasSingleRoot("msg"));
    EXPECT_TRUE(xml.currentElement().isNull());
}

// Many small writes, then one longer than any block the composer gathers writes in, with attributes
// added to elements opened before and after them: the document holds everything in order, and
// each attribute lands in its own element's start tag.
TEST(ZVXMLComposer, ManySmallWritesKeepTheirOrderAndElementPositions) {
    ZVXMLComposer xml;
    QString expected = QStringLiteral("<msg>");
    xml.startElement("msg");
    constexpr int kWrites = 3000;
    for (int i = 0; i < kWrites; ++i) {
        const QString text = QString::number(i);
        xml.addText(text);
        xml.addEmptyElement("br");
        expected += text + "<br/>";
    }
    xml.startElement("q");
    const QString longText(5000, QLatin1Char('x'));
    xml.addText(longText);
    xml.addText("a<b");
    xml.addAttribute("zvs", "s", "msg");
    xml.addAttribute("zvp", "p", "q");
    xml.endElement("q");
    xml.endElement("msg");
    expected.insert(4, QStringLiteral(" zvs=\"s\""));
    expected += "<q zvp=\"p\">" + longText + "a&lt;b</q></msg>";
    EXPECT_EQ(xml.result(), expected);
    EXPECT_EQ(xml.data(), expected.toUtf8());
    EXPECT_TRUE(xml.hasSingleRoot("msg"));
}
