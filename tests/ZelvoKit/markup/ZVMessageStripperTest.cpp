/*
 * Table-driven tests for ZVMessageStripper: extractPlainText builds previews,
 * extractPlainTextWithMarkup rebuilds the typed text with or without the last quote,
 * holdsTextWithMarkup must agree with that text being non-empty, and extractFiles collects file
 * keys. The last test checks that the support helper xmlCheckerErrors reports a document holding a
 * control character.
 */
#include "ZelvoKit/markup/ZVMessageStripper.h"
#include "tests/ZelvoKit/markup/MarkupTestSupport.h"

#include <gtest/gtest.h>

TEST(ZVMessageStripper, PreviewRules) {
    // 249 characters, so one more character reaches the 250 limit. For example, text249 plus "y"
    // gets "...", and text249 plus a break turns into 250 characters ending in a space, giving "
    // ...".
    const QString text249 = QString(249, QLatin1Char('x'));
    const struct {
        const char* name;
        QString xml;
        QString preview;
    } cases[] = {
        {"exactly 250 gets the ellipsis", "<msg>" + text249 + "y</msg>", text249 + "y..."},
        {"longer is cut at 250", "<msg>" + text249 + "<b>yz</b></msg>", text249 + "y..."},
        {"249 stays whole", "<msg>" + text249 + "</msg>", text249},
        {"the cut never splits a pair", "<msg>" + text249 + "\U0001F600</msg>", text249 + "..."},
        {"a break counts towards the limit", "<msg>" + text249 + "<br/>z</msg>", text249 + " ..."},
        {"two breaks become two spaces", "<msg>a<br/><br/>b</msg>", "a  b"},
        {"a paragraph becomes two spaces", "<msg><p>a</p>b</msg>", "a  b"},
        {"markup dropped, file names kept with a space on each side",
         R"(<msg><b zvp="*" zvs="*">a</b><file key="k">n.png</file>x</msg>)", "a n.png x"},
        {"a file after the text is a word of its own",
         R"(<msg>lemur pic text alpha<file key="k">lemur-pic.png</file></msg>)",
         "lemur pic text alpha lemur-pic.png"},
        {"no space doubled where one stands already",
         R"(<msg>x <file key="a">a.png</file><file key="b">b.png</file>y<file key="c">c</file></msg>)",
         "x a.png b.png y c"},
        {"the space before a file counts towards the limit",
         "<msg>" + text249 + R"(<file key="k">n.png</file></msg>)", text249 + " ..."},
        {"white space collapsed one for one", "<msg>  a\t\nb\u2029 </msg>", "a  b"},
        {"not XML is unchanged", "  plain <b> text \n", "  plain <b> text \n"},
        {"broken XML keeps what was read", "<msg>ab<b>c</msg>", "abc"},
    };
    // SCOPED_TRACE puts the case name into any failure message, and the loop goes on through the
    // remaining cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ZVMessageStripper::extractPlainText(c.xml), c.preview);
    }
}

TEST(ZVMessageStripper, EditableTextRestoresTheMarkup) {
    const struct {
        const char* name;
        QString xml;
        QString typed;
        QString withoutQuote;
    } cases[] = {
        {"nested elements each end with their own suffix",
         R"(<msg><b zvp="*" zvs="*">a <i zvp="_" zvs="/_">b</i> c</b></msg>)", "*a _b/_ c*",
         "*a _b/_ c*"},
        {"file names left out", R"(<msg>x<file key="k">name</file> y</msg>)", "x y", "x y"},
        {"the last quote is removed, with its own markup",
         R"(<msg><q><ql zvp="&gt; ">one</ql></q><br/>mid<br/><q><ql zvp="&gt; ">two</ql></q><br/>end</msg>)",
         "> one\nmid\n> two\nend", "> one\nmid\n\nend"},
        {"trailing white space goes, leading stays", "<msg>  a<br/><br/></msg>", "  a", "  a"},
        // Whether a body holds any text is told at its first character that shows.
        {"only white space, breaks and paragraphs", "<msg> \t<br/><p>\u2029</p>\u00a0</msg>", "",
         ""},
        {"only an empty element", "<msg><b></b></msg>", "", ""},
        {"only a file", R"(<msg><file key="k">n.png</file></msg>)", "", ""},
        {"only an emoticon", R"(<msg><emo kind="smile">:)</emo></msg>)", ":)", ":)"},
        {"only markup, whose marks are typed", R"(<msg><b zvp="*" zvs="*"> </b></msg>)", "* *",
         "* *"},
        {"only a quote", R"(<msg><q><ql zvp="&gt; "></ql></q></msg>)", ">", ""},
        {"not XML, only white space, is kept", " \n\u2029\t", " \n\u2029\t", " \n\u2029\t"},
        {"broken XML after white space", "<msg> <b>x</msg>", " x", " x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With false, quotes are kept; with true, the last quote and its markup are removed. For
        // example, "only a quote" gives ">" and then "".
        EXPECT_EQ(ZVMessageStripper::extractPlainTextWithMarkup(c.xml, false), c.typed);
        EXPECT_EQ(ZVMessageStripper::extractPlainTextWithMarkup(c.xml, true), c.withoutQuote);
        // Expected true exactly when the typed text is non-empty. So "only a file" gives false,
        // while "only markup" (typed "* *") gives true.
        EXPECT_EQ(ZVMessageStripper::holdsTextWithMarkup(c.xml), !c.typed.isEmpty());
    }
}

TEST(ZVMessageStripper, ExtractsFileKeysInOrder) {
    // Keys come in document order, nested ones included. The third file element has no key and
    // adds nothing, so three elements give {"a","b"}.
    EXPECT_EQ(ZVMessageStripper::extractFiles(
                  R"(<msg><file key="a"/>t<b><file key="b">n</file></b><file/></msg>)"),
              (QStringList{"a", "b"}));
    // Without any file, the result is nullopt rather than an empty list. Text that is not XML
    // gives nullopt as well.
    EXPECT_EQ(ZVMessageStripper::extractFiles("<msg>no files</msg>"), std::nullopt);
    EXPECT_EQ(ZVMessageStripper::extractFiles("not xml"), std::nullopt);
}

TEST(ZVMessageStripper, TheIndependentCheckerRejectsBrokenDocuments) {
    // A non-empty error text means the checker rejected the batch; the second document holds the
    // control character \x01.
    EXPECT_NE(zvmarkuptest::xmlCheckerErrors({"<msg>ok</msg>", "<msg>\x01</msg>"}), QString());
}
