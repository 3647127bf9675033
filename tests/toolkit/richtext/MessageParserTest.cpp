#include "platform/ui/text/TextFrame.h"
#include "toolkit/richtext/ZVMessageParser.h"
#include "toolkit/style/RichTextAttributes.h"
#include "toolkit/style/ZVColors.h"
#include "toolkit/style/ZVTextStyles.h"

#include <gtest/gtest.h>

namespace {

using namespace Qt::StringLiterals;

namespace Attr = platform::TextAttribute;
using platform::AttributedString;
using platform::FontDescription;
using platform::TextAttributes;

// One run as text: its characters, then the attributes that matter here in a fixed order.
QString describeRun(const AttributedString& text, const AttributedString::Run& run) {
    QStringList parts{QStringLiteral("\"%1\"").arg(text.string().mid(run.location, run.length))};
    const TextAttributes& a = run.attributes;
    if (a.contains(Attr::Font)) {
        parts << a.value(Attr::Font).value<FontDescription>().family;
    }
    if (a.contains(Attr::Link)) {
        parts << QStringLiteral("link=") + a.value(Attr::Link).toString();
    }
    if (a.contains(ZVLinkIndexAttributeName)) {
        parts << QStringLiteral("#%1").arg(a.value(ZVLinkIndexAttributeName).toInt());
    }
    if (a.contains(Attr::StrikethroughStyle)) {
        parts << QStringLiteral("strike");
    }
    if (a.contains(ZVEmoticonAttributeName)) {
        parts << QStringLiteral("emo=") + a.value(ZVEmoticonAttributeName).toString();
    }
    if (a.contains(ZVHorizontalLineAttributeName)) {
        parts << QStringLiteral("hr");
    }
    if (a.contains(ZVParagraphBackgroundAttributeName)) {
        parts << QStringLiteral("code");
    }
    if (a.contains(Attr::BackgroundColor)) {
        parts << QStringLiteral("mark");
    }
    if (a.isEmpty()) {
        parts << QStringLiteral("none");
    }
    return parts.join(u' ');
}

QStringList describe(const AttributedString& text) {
    QStringList runs;
    for (const AttributedString::Run& run : text.runs()) {
        runs << describeRun(text, run);
    }
    return runs;
}

TextAttributes markAttributes() {
    return {{Attr::BackgroundColor, QVariant::fromValue(platform::Color{255, 230, 128, 255})}};
}

class MessageParser : public ::testing::Test {
protected:
    MessageParser() { configure(); }

    // A parser as the display model sets one up; link indexes start again at 1.
    void configure() {
        parser = ZVMessageParser();
        parser.defaultAttributes = ZVTextStyles::attributesForStyle(0);
        parser.highlightAttributes = markAttributes();
        parser.allowFormatting = true;
        parser.localUserAccountId = QStringLiteral("me");
    }

    QStringList parse(const QString& xml) {
        parser.parseMessage(xml);
        return describe(parser.attributedText());
    }

    ZVMessageParser parser;
};

TEST_F(MessageParser, RunTablesPerElement) {
    const struct {
        const char* xml;
        QStringList runs;
    } cases[] = {
        {"<msg>a<b>b</b>c</msg>", {"\"a\" OpenSans", "\"b\" OpenSans-Bold", "\"c\" OpenSans"}},
        {"<msg><i><b>x</b></i></msg>", {"\"x\" OpenSans-BoldItalic"}},
        {"<msg>a<s>b</s></msg>", {"\"a\" OpenSans", "\"b\" OpenSans strike"}},
        {R"(<msg><a href="http://x.test/">x</a></msg>)", {"\"x\" OpenSans link=http://x.test/ #1"}},
        {R"(<msg><a href="http://x.test/" zelvo_url="zelvo:?c=1">x</a></msg>)",
         {"\"x\" OpenSans link=zelvo:?c=1 #1"}},
        {R"(<msg><mention account_id="me">Me</mention> <mention account_id="ann">Ann</mention></msg>)",
         {"\"Me\" OpenSans-Bold link=zelvo:?profile&account_id=me #1", "\" \" OpenSans",
          "\"Ann\" OpenSans link=zelvo:?profile&account_id=ann #2"}},
        {"<msg>a<hr/>b</msg>", {"\"a\" OpenSans", "\"\n\" hr", "\"b\" OpenSans"}},
        {"<msg>a<mark>b</mark></msg>", {"\"a\" OpenSans", "\"b\" OpenSans mark"}},
        {"<msg>a<pre>x = 1</pre></msg>",
         {"\"a\" OpenSans", "\"\n\" none", "\"x = 1\" Courier New code"}},
        // Code already on a line of its own gets no blank line above it, nor from the line end
        // of the typed fence; the line break before it becomes a paragraph's, the code's own.
        {"<msg>a<br/><pre zvp=\"```\" zvs=\"```\">\nx = 1\n</pre></msg>",
         {"\"a\n\" OpenSans", "\"x = 1\" Courier New code"}},
        {"<msg><pre>\nx = 1</pre></msg>", {"\"x = 1\" Courier New code"}},
        // A quote is dark and slanted.
        {"<msg>a<q>b</q></msg>", {"\"a\" OpenSans", "\"b\" OpenSans-Italic"}},
        // Text on either side of an element that styles nothing is one run.
        {"<msg>a<x>b</x>c<b></b>d</msg>", {"\"abcd\" OpenSans"}},
        {"<msg><b>a</b><b>b</b></msg>", {"\"ab\" OpenSans-Bold"}},
        // The same element over other attributes styles from those: nothing of what it made over
        // the first ones is taken.
        {"<msg><b>a</b><i><b>b</b></i><b>c</b></msg>",
         {"\"a\" OpenSans-Bold", "\"b\" OpenSans-BoldItalic", "\"c\" OpenSans-Bold"}},
        {"<msg><q>a</q><b><q>b</q></b><s><q>c</q></s></msg>",
         {"\"a\" OpenSans-Italic", "\"b\" OpenSans-BoldItalic", "\"c\" OpenSans-Italic strike"}},
    };
    for (const auto& c : cases) {
        configure();
        EXPECT_EQ(parse(QString::fromUtf8(c.xml)), c.runs) << c.xml;
    }
}

TEST_F(MessageParser, FormattingOffKeepsOnlyTheStructuralElements) {
    parser.allowFormatting = false;
    EXPECT_EQ(parse(QStringLiteral("<msg>a<b>b</b>c<a href=\"http://x.test/\">d</a></msg>")),
              QStringList{"\"abcd\" OpenSans"});
    EXPECT_TRUE(parser.urls().isEmpty());
    // Mentions, marks and rules do not depend on formatting.
    EXPECT_EQ(
        parse(QStringLiteral("<msg><mention account_id=\"ann\">A</mention><mark>b</mark></msg>")),
        (QStringList{"\"A\" OpenSans link=zelvo:?profile&account_id=ann #1",
                     "\"b\" OpenSans mark"}));
}

TEST_F(MessageParser, DistinctUrlsButOneIndexPerLink) {
    parse(QStringLiteral(R"(<msg><a href="http://a.test/">1</a> <a href="http://b.test/">2</a> )"
                         R"(<a href="http://a.test/">3</a></msg>)"));
    EXPECT_EQ(parser.urls(), (QStringList{"http://a.test/", "http://b.test/"}));
    const AttributedString& text = parser.attributedText();
    EXPECT_EQ(text.attribute(ZVLinkIndexAttributeName, 0).toInt(), 1);
    EXPECT_EQ(text.attribute(ZVLinkIndexAttributeName, 4).toInt(), 3);
}

TEST_F(MessageParser, EmoticonsAsEmojiAsImagesOrAsTheirCode) {
    const QString smile = QStringLiteral(R"(<msg>hi <emo kind="esmile">:)</emo></msg>)");
    EXPECT_EQ(parse(smile), QStringList{QStringLiteral("\"hi \U0001F642\" OpenSans")});

    parser.useZelvoEmoticons = true;
    EXPECT_EQ(parse(smile), (QStringList{"\"hi \" OpenSans", "\":)\" OpenSans #1 emo=esmile"}));
    EXPECT_EQ(parser.attributedText().attribute(ZVEmoticonSizeAttributeName, 3).toBool(), false);

    // Link indexes go on counting from one parse to the next.
    parser.useZelvoEmoticons = false;
    EXPECT_EQ(parse(QStringLiteral(R"(<msg><emo kind="enosuch">:Q</emo></msg>)")),
              QStringList{"\":Q\" OpenSans #2 emo=enosuch"});
    // Without a kind the element is only its text.
    EXPECT_EQ(parse(QStringLiteral("<msg><emo>:)</emo></msg>")), QStringList{"\":)\" OpenSans"});
}

TEST_F(MessageParser, OnlyEmoticonsFlag) {
    const struct {
        const char* xml;
        bool zelvoEmoticons;
        bool only;
    } cases[] = {
        {R"(<msg><emo kind="esmile">:)</emo> <emo kind="ewink">;)</emo></msg>)", false, true},
        {R"(<msg><emo kind="esmile">:)</emo> <emo kind="ewink">;)</emo></msg>)", true, true},
        {R"(<msg><emo kind="ecoffee">(c)</emo></msg>)", false, true},
        {R"(<msg><emo kind="esmile">:)</emo> x</msg>)", false, false},
        {"<msg>x</msg>", false, false},
    };
    for (const auto& c : cases) {
        parser.useZelvoEmoticons = c.zelvoEmoticons;
        parse(QString::fromUtf8(c.xml));
        EXPECT_EQ(parser.containsOnlyEmoticons(), c.only) << c.xml;
    }
}

TEST_F(MessageParser, FileNamesStayOutOfTheTextAndKeepTheirHighlights) {
    parse(QStringLiteral(R"(<msg>see<file key="k1">plan.pdf</file><file key="k2">my )"
                         R"(<mark>plan</mark>.txt</file><file>a<mark>b</mark></file></msg>)"));
    EXPECT_EQ(parser.attributedText().string(), QStringLiteral("see"));
    EXPECT_EQ(parser.files(), (QStringList{"k1", "k2"}));
    ASSERT_EQ(parser.highlightedFileNames().size(), 1);
    const AttributedString name = parser.highlightedFileNames().value(QStringLiteral("k2"));
    EXPECT_EQ(describe(name),
              (QStringList{"\"my \" OpenSans", "\"plan\" OpenSans mark", "\".txt\" OpenSans"}));
}

TEST_F(MessageParser, QuoteCollapse) {
    parser.hideQuotes = true;
    const QString quoted = QStringLiteral("<msg>reply<q>old text</q></msg>");

    parse(quoted);
    EXPECT_EQ(parser.attributedText().string(), QStringLiteral("reply[...]\nold text"));
    EXPECT_TRUE(parser.containsHiddenQuotes());
    EXPECT_EQ(parser.attributedText().attribute(Attr::Link, 5).toString(),
              QStringLiteral("toggle-quote:0"));

    // The quote index keeps counting, and its bit decides whether the quote is collapsed.
    parser.hiddenQuotes = 0b10;
    parse(quoted);
    EXPECT_EQ(parser.attributedText().string(), QStringLiteral("reply[...]"));
    EXPECT_EQ(parser.attributedText().attribute(Attr::Link, 5).toString(),
              QStringLiteral("toggle-quote:1"));

    // A quote at the start is the message itself.
    parser.hiddenQuotes = ZVMessageParser::kAllQuotesHidden;
    parse(QStringLiteral("<msg><q>old</q>new</msg>"));
    EXPECT_EQ(parser.attributedText().string(), QStringLiteral("oldnew"));
    EXPECT_FALSE(parser.containsHiddenQuotes());

    parser.hideQuotes = false;
    parse(quoted);
    EXPECT_EQ(parser.attributedText().string(), QStringLiteral("replyold text"));
}

TEST_F(MessageParser, TrailingSeparatorsAreTrimmed) {
    parse(QStringLiteral("<msg><p>one</p><p>two <br/></p>\n </msg>"));
    EXPECT_EQ(parser.attributedText().string(), QStringLiteral("one\u2029two"));
}

// A long text read only up to a start: the whole text's first characters, ending where a text
// frame cuts the whole text for the length asked for (in a word that runs on to the end, between
// two plain characters); the files and links of the whole message are all listed. Where a frame
// of the start could show what the whole text's would not, or nothing but white space follows,
// the text is read whole.
TEST_F(MessageParser, ALongTextIsReadUpToAStartEndingAtABreak) {
    constexpr qsizetype kShown = 200;
    QString lines;
    for (int i = 0; i < 40; ++i) {
        lines += u"entry <b>done</b> see <a href=\"https://ci.test/%1\">ci</a><br/>"_s.arg(i);
    }
    const QString pastTheStart =
        u"<file key=\"k\">a.png</file> <mention account_id=\"ann\">Ann</mention>"_s;
    const struct {
        const char* name;
        QString xml;
        bool hideQuotes;
        bool cut;
    } cases[] = {
        {"lines of links, a file and a mention past the start",
         u"<msg>"_s + lines + pastTheStart + u"</msg>"_s, false, true},
        {"a task's title paragraph of words",
         u"<msg>"_s + u"word <i>it</i> "_s.repeated(100) + u"<br/>done</msg>"_s, false, true},
        {"read by the full reader", u"<msg><!-- c -->"_s + lines + pastTheStart + u"</msg>"_s,
         false, true},
        // Left to right up to the cut: what follows in its paragraph cannot turn it.
        {"a right-to-left word past the start",
         u"<msg>"_s + lines + u"<b>\u05E9\u05DC\u05D5\u05DD</b></msg>"_s, false, true},
        // Each paragraph takes its direction from its first letter: cut after any.
        {"right-to-left paragraphs",
         u"<msg>"_s + u"<p>\u05E9\u05DC\u05D5\u05DD <b>\u05D0</b> entry</p>"_s.repeated(40) +
             u"</msg>"_s,
         false, true},
        {"right to left before the start",
         u"<msg><p>\u05E9\u05DC\u05D5\u05DD "_s + lines + u"</p>"_s + lines + u"</msg>"_s, false,
         true},
        // A bracket open at the start may take the direction of what it encloses past it.
        {"a bracket open at the start: cut at its paragraph's end",
         u"<msg><p>a \u05E9\u05DC\u05D5\u05DD ("_s + u"\u05E9\u05DC\u05D5\u05DD "_s.repeated(60) +
             u"b)</p>"_s + lines + u"</msg>"_s,
         false, true},
        // Marks closed before the start change nothing past it; one open at the start may be
        // closed, and take a direction, only past it.
        {"an isolated name before the first line",
         u"<msg>\u2068Ann\u2069: "_s + lines + pastTheStart + u"</msg>"_s, false, true},
        {"a right-to-left name isolated at the start of every line",
         u"<msg>"_s +
             QString(lines).replace(u"entry"_s, u"\u2067\u05D3\u05E0\u05D4\u2069: entry"_s) +
             u"</msg>"_s,
         false, true},
        {"an isolate left open", u"<msg>a \u2068"_s + lines + u"</msg>"_s, false, false},
        {"an isolate closed past the start after a right-to-left word",
         u"<msg>a \u05E9 , \u2067"_s + lines + u"\u2069 \u05E9</msg>"_s, false, false},
        // No letter before the cut: a right-to-left one after it would turn the paragraph.
        {"numbers, then a right-to-left word in the same piece of text",
         u"<msg>"_s + u"12, 345 - "_s.repeated(40) + u"\u05E9\u05DC\u05D5\u05DD"_s + lines +
             u"</msg>"_s,
         false, false},
        {"numbers, then a right-to-left word past the start",
         u"<msg>"_s + u"12, 345 - "_s.repeated(40) + u"<b>\u05E9</b>"_s + lines + u"</msg>"_s,
         false, false},
        {"only white space past the start",
         u"<msg>"_s + u"word "_s.repeated(39) + u"wordend"_s + u"<br/>"_s.repeated(50) +
             u"</msg>"_s,
         false, false},
        {"a word without a break running on to the end",
         u"<msg>a"_s + u"b<b>cd</b>"_s.repeated(1500) + u"</msg>"_s, false, true},
        {"a long word, then words", u"<msg><b>%1</b> and more</msg>"_s.arg(u"x"_s.repeated(5000)),
         false, false},
        {"a long word, then words, in one piece of text",
         u"<msg>%1 and more</msg>"_s.arg(u"x"_s.repeated(5000)), false, true},
        {"a long word, then a line break", u"<msg>%1<br/>more</msg>"_s.arg(u"x"_s.repeated(5000)),
         false, false},
        {"a word without a break shorter than the reach",
         u"<msg>%1</msg>"_s.arg(u"x"_s.repeated(500)), false, false},
        {"quotes hidden", u"<msg>"_s + lines + u"<q>old</q></msg>"_s, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto read = [&](qsizetype shownLength) {
            configure();
            parser.highlightAttributes.reset();
            parser.hideQuotes = c.hideQuotes;
            parser.firstParagraphAttributes = ZVTextStyles::attributesForStyle(4);
            parser.shownLength = shownLength;
            parser.parseMessage(c.xml);
        };
        read(0);
        const AttributedString whole = parser.attributedText();
        const QStringList files = parser.files();
        const QStringList urls = parser.urls();
        ASSERT_GT(whole.length(), kShown);
        read(kShown);
        const AttributedString& start = parser.attributedText();
        EXPECT_EQ(parser.textGoesOn(), c.cut);
        EXPECT_EQ(parser.files(), files);
        EXPECT_EQ(parser.urls(), urls);
        if (!c.cut) {
            EXPECT_EQ(start, whole);
            continue;
        }
        ASSERT_LT(start.length(), whole.length());
        EXPECT_EQ(start, whole.substring(0, start.length()));
        EXPECT_EQ(start.length(), platform::TextFrame::startEndingAtBreak(
                                      whole.string(), static_cast<int>(kShown), 1000));
    }
}

TEST_F(MessageParser, FirstParagraphStyleEndsAtTheFirstBreakAndOpenElementsGoOn) {
    parser.firstParagraphAttributes = ZVTextStyles::attributesForStyle(4);
    EXPECT_EQ(parse(QStringLiteral("<msg>Task <s>due<br/>today</s> done</msg>")),
              (QStringList{"\"Task \" OpenSans-Semibold", "\"due\u2028\" OpenSans-Semibold strike",
                           "\"today\" OpenSans strike", "\" done\" OpenSans"}));
    EXPECT_FALSE(parser.firstParagraphAttributes.has_value());
}

TEST_F(MessageParser, MalformedXmlKeepsThePartialText) {
    EXPECT_EQ(parse(QStringLiteral("<msg>abc<b>de</msg>")),
              (QStringList{"\"abc\" OpenSans", "\"de\" OpenSans-Bold"}));
    // Text after the fault is not read.
    parse(QStringLiteral("<msg>a &nosuch; b</msg>"));
    EXPECT_EQ(parser.attributedText().string(), QStringLiteral("a"));
}

TEST_F(MessageParser, ABodyThatIsNoMessageXmlShowsAsPlainText) {
    for (const QString& body : {QStringLiteral("just text"), QStringLiteral("a < b & c"),
                                QStringLiteral("<p>not a message</p>")}) {
        EXPECT_EQ(parse(body), QStringList{"\"" + body + "\" OpenSans"}) << body.toStdString();
    }
}

// Bodies in plain XML are read by the parser's own scanner, others by the full XML reader: a
// comment sends the same body down the second way, and both must give the same text.
TEST_F(MessageParser, BothXmlReadersGiveTheSameText) {
    const QString bodies[] = {
        QStringLiteral(
            R"(<msg>Message 1: the <b>build</b> is green, see <a href="https://ci.test/r?a=1&amp;b=2">)"
            R"(the run</a> <emo kind="esmile">:)</emo> and <i>the <s>notes</s></i>.<br/>)"
            R"(<q>Earlier: on for Friday?</q><pre>for (i = 0; i &lt; n; ++i) {}
</pre><mention account_id="me">Me</mention> <mark>hit</mark><hr/>&#x1F600;)"
            R"(<file key="k">a <mark>b</mark></file><p>end</p></msg>)"),
        QStringLiteral(R"(<msg><emo kind="esmile">:)</emo> <emo kind="enosuch">:Q</emo></msg>)"),
    };
    // A fresh parser each time, as link and quote numbers go on counting in one.
    const auto reconfigure = [this] {
        configure();
        parser.hideQuotes = true;
        parser.setRecognizePhones(true);
    };
    for (const QString& body : bodies) {
        QString commented = body;
        commented.insert(body.indexOf(u'>') + 1, QStringLiteral("<!-- read fully -->"));
        reconfigure();
        parser.parseMessage(body);
        const AttributedString scanned = parser.attributedText();
        const QStringList files = parser.files();
        const QStringList urls = parser.urls();
        const auto highlighted = parser.highlightedFileNames();
        const bool onlyEmoticons = parser.containsOnlyEmoticons();
        reconfigure();
        parser.parseMessage(commented);
        EXPECT_EQ(parser.attributedText(), scanned) << body.toStdString();
        EXPECT_EQ(parser.files(), files);
        EXPECT_EQ(parser.urls(), urls);
        EXPECT_EQ(parser.highlightedFileNames(), highlighted);
        EXPECT_EQ(parser.containsOnlyEmoticons(), onlyEmoticons);
        EXPECT_GT(scanned.runs().size(), 1u);
    }
}

TEST_F(MessageParser, PhoneNumbersBecomeLinksExceptInCode) {
    parser.setRecognizePhones(true);
    ASSERT_TRUE(parser.recognizePhones());
    const QStringList runs =
        parse(QStringLiteral("<msg>call +1 650-253-0000 now<pre>+1 650-253-0000</pre></msg>"));
    ASSERT_EQ(runs.size(), 5) << runs.join(u'|').toStdString();
    EXPECT_EQ(runs[0], QStringLiteral("\"call \" OpenSans"));
    EXPECT_TRUE(runs[1].startsWith(QStringLiteral("\"+1 650-253-0000\" OpenSans link=tel://")))
        << runs[1].toStdString();
    EXPECT_EQ(runs[4], QStringLiteral("\"+1 650-253-0000\" Courier New code"));
    EXPECT_EQ(parser.urls().size(), 1);

    // Text after the code, even after nested code, is scanned again.
    const QStringList after =
        parse(QStringLiteral("<msg><pre>1 <b>2</b></pre><q><pre>3</pre></q>+1 650-253-0000</msg>"));
    ASSERT_FALSE(after.isEmpty());
    EXPECT_TRUE(after.back().contains(QStringLiteral("link=tel://"))) << after.back().toStdString();

    parser.setRecognizePhones(false);
    EXPECT_EQ(parse(QStringLiteral("<msg>+1 650-253-0000</msg>")),
              QStringList{"\"+1 650-253-0000\" OpenSans"});
}

TEST(MessageParserRichText, KeepsMarkupAndShowsInvalidMarkupAsPlainText) {
    const AttributedString confirm =
        ZVMessageParser::parseRichText(QStringLiteral("Delete <b>Plans</b>?"));
    EXPECT_EQ(describe(confirm),
              (QStringList{"\"Delete \" OpenSans", "\"Plans\" OpenSans-Bold", "\"?\" OpenSans"}));
    const AttributedString plain =
        ZVMessageParser::parseRichText(QStringLiteral("Error: expected <name> & value"));
    EXPECT_EQ(plain.string(), QStringLiteral("Error: expected <name> & value"));
    EXPECT_EQ(plain.runs().size(), 1u);
}

}  // namespace
