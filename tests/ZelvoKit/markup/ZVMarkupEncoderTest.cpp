#include "ZelvoKit/markup/ZVMarkupEncoder.h"
#include "ZelvoKit/markup/ZVMessageStripper.h"
#include "tests/ZelvoKit/markup/MarkupTestSupport.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace zvmarkuptest;

namespace {

QString encode(const QString& text, std::optional<QStringList> files = std::nullopt) {
    return ZVMarkupEncoder(text, std::move(files), bundledSyntax()).result();
}

// `piece` as many times as a megabyte of text holds `unit`.
QString megabyteOf(const QString& unit, const QString& piece) {
    constexpr qsizetype Length = 1 << 20;
    QString text;
    for (qsizetype length = 0; length < Length; length += unit.size()) {
        text += piece;
    }
    return text;
}

// The bundled definition with its line states changed by `change`.
std::shared_ptr<ZVMarkupSyntax> bundledWithStates(const std::function<void(QJsonObject&)>& change) {
    QJsonObject json = bundledSyntaxJson();
    QJsonObject states = json["line_states"].toObject();
    change(states);
    json["line_states"] = states;
    auto syntax = std::make_shared<ZVMarkupSyntax>();
    EXPECT_TRUE(syntax->loadFromData(QJsonDocument(json).toJson()));
    return syntax;
}

// The typed texts that editing must give back exactly.
const QStringList& typedCorpus() {
    static const QStringList corpus = {
        QString(),
        QStringLiteral("hello"),
        QStringLiteral("  leading spaces stay"),
        QStringLiteral("two\nlines\n\nand a gap"),
        QStringLiteral("trailing newline\n"),
        QStringLiteral("*bold* _italic_ ~gone~ and *_nested ~deep~ text_*"),
        QStringLiteral("*unmatched and _also unmatched"),
        QStringLiteral("snake_case_name and 2*3*4 and a*b"),
        QStringLiteral("**empty** __ ~~"),
        QStringLiteral("see http://a.example/x_(y). and (https://b.example/path) then"),
        QStringLiteral("stray http://c.example/a)) and www.d.example, fine"),
        QStringLiteral("described http://e.example/p?q=1&r=2[the page] and www.f.example[f]"),
        QStringLiteral("empty description http://g.example[] end"),
        QStringLiteral("(...). and ) and (( and ))x"),
        QStringLiteral(":) :-( ;) <3 (y) ((coffee)) ((nosuch)) :)) x:)x"),
        QStringLiteral("> quoted line\n> second\nreply *after*"),
        QStringLiteral(">no space\n>\n> last"),
        QStringLiteral("```\nint main() { return *p < 2 && q > 1; }\n   indented\n```\nafter"),
        QStringLiteral("```cpp\nunclosed *code*"),
        QStringLiteral("---\nbetween rules\n-----  "),
        QStringLiteral("xml <msg> & \"quotes\" 'apostrophes' ]]> &amp;"),
        QStringLiteral("tab\there and\r\nwindows line"),
        QStringLiteral("emoji \U0001F600 and accents \u00e9\u0301 *\U0001F600*"),
        QStringLiteral("> quote with ```fence``` and ---\n```\n> not a quote\n```"),
    };
    return corpus;
}

}  // namespace

TEST(ZVMarkupEncoder, WritesGoldenXml) {
    const struct {
        QString typed;
        QString xml;
    } cases[] = {
        {"", "<msg></msg>"},
        {"hello", "<msg>hello</msg>"},
        {"a\nb\n", "<msg>a<br/>b</msg>"},
        {"a\n\nb", "<msg>a<br/><br/>b</msg>"},
        {"*bold* and _it_",
         R"x(<msg><b zvp="*" zvs="*">bold</b> and <i zvp="_" zvs="_">it</i></msg>)x"},
        {"*a _b_ c*", R"x(<msg><b zvp="*" zvs="*">a <i zvp="_" zvs="_">b</i> c</b></msg>)x"},
        {"*open _x_", R"x(<msg>*open <i zvp="_" zvs="_">x</i></msg>)x"},
        {"x < y & \"z\"", "<msg>x &lt; y &amp; &quot;z&quot;</msg>"},
        {":) hi", R"x(<msg><emo kind="esmile">:)</emo> hi</msg>)x"},
        {"see http://a.example/x_(y).",
         R"x(<msg>see <a href="http://a.example/x_(y)">http://a.example/x_(y)</a>.</msg>)x"},
        {"(www.a.example)", R"x(<msg>(<a href="http://www.a.example">www.a.example</a>)</msg>)x"},
        {"http://a.example[the site] ok",
         R"x(<msg><a href="http://a.example" zvp="http://a.example[" zvs="]">the site</a> ok</msg>)x"},
        {"> quoted\nreply", R"x(<msg><q><ql zvp="&gt; ">quoted</ql></q><br/>reply</msg>)x"},
        {"```\ncode *x*\n```", "<msg><pre zvp=\"```\" zvs=\"```\">\ncode *x*\n</pre></msg>"},
        {"---", R"x(<msg><hr zvp="---"/></msg>)x"},
        {"a\x01\x1f"
         "b\uFFFE",
         "<msg>ab</msg>"},
        // Links whose description start has no end after it, beside ends that do follow.
        {"www.a.example[x  www.b.example  https://c.example[y   z] tail",
         R"x(<msg><a href="http://www.a.example" zvp="www.a.example[" zvs="]">)x"
         R"x(x  www.b.example  https://c.example[y   z</a> tail</msg>)x"},
        {"see www.a.example[",
         R"x(<msg>see <a href="http://www.a.example">www.a.example</a>[</msg>)x"},
        {":)[x :)[ [:)", R"x(<msg>:)[x :)[ [<emo kind="esmile">:)</emo></msg>)x"},
        {"www.a.example[x\ny] www.b.example[z",
         R"x(<msg><a href="http://www.a.example">www.a.example</a>[x<br/>)x"
         R"x(y] <a href="http://www.b.example">www.b.example</a>[z</msg>)x"},
        {"www.a.example[a] b] http://c.example[d e",
         R"x(<msg><a href="http://www.a.example" zvp="www.a.example[" zvs="]">a</a> b] )x"
         R"x(<a href="http://c.example">http://c.example</a>[d e</msg>)x"},
        {"*a www.b.example[c* d]",
         R"x(<msg><b zvp="*" zvs="*">a <a href="http://www.b.example">www.b.example</a>[c</b> d]</msg>)x"},
        // Words of links cut short by a closer or an opener, long enough that the links after the
        // first are found inside its token: a closer right after the scheme, balanced parentheses
        // inside, an emoticon after the cut, a description after the cuts, closed or not.
        {QString("http://a.example)http://)").repeated(4) + "http://a.example/end",
         "<msg>" +
             QString(R"x(<a href="http://a.example">http://a.example</a>))x"
                     R"x(<a href="http://">http://</a>))x")
                 .repeated(4) +
             R"x(<a href="http://a.example/end">http://a.example/end</a></msg>)x"},
        {QString("http://a.example/x_(y))").repeated(4),
         "<msg>" +
             QString(R"x(<a href="http://a.example/x_(y)">http://a.example/x_(y)</a>))x")
                 .repeated(4) +
             "</msg>"},
        {QString("http://a.example{http://b.example(y))").repeated(3),
         "<msg>" +
             QString(R"x(<a href="http://a.example">http://a.example</a>{)x"
                     R"x(<a href="http://b.example(y)">http://b.example(y)</a>))x")
                 .repeated(3) +
             "</msg>"},
        {QString("http://a.example)((y))").repeated(4),
         "<msg>" +
             QString(R"x(<a href="http://a.example">http://a.example</a>)()x"
                     R"x(<emo kind="eup">(y)</emo>))x")
                 .repeated(4) +
             "</msg>"},
        {QString("www.a.example}").repeated(6) + "[x\ny]",
         "<msg>" + QString(R"x(<a href="http://www.a.example">www.a.example</a>})x").repeated(6) +
             "[x<br/>y]</msg>"},
        {QString("http://a.example(").repeated(5) + "[the site",
         "<msg>" + QString(R"x(<a href="http://a.example">http://a.example</a>()x").repeated(5) +
             "[the site</msg>"},
        {QString("http://a.example)").repeated(4) + "[the site]",
         "<msg><a href=\"" + QString("http://a.example)").repeated(4) + "\" zvp=\"" +
             QString("http://a.example)").repeated(4) + "[\" zvs=\"]\">the site</a></msg>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        EXPECT_EQ(encode(c.typed), c.xml);
    }
    // A one-line message of a megabyte full of one marker, or of every kind, is written as each of
    // its pieces alone (and in the time of plain text, which the bench tells).
    const struct {
        QString piece;
        QString xml;
    } longLines[] = {
        {"*bold* word ", R"x(<b zvp="*" zvs="*">bold</b> word )x"},
        {"_it_ word ", R"x(<i zvp="_" zvs="_">it</i> word )x"},
        {"~old~ word ", R"x(<s zvp="~" zvs="~">old</s> word )x"},
        {"*open _open ~open ", "*open _open ~open "},
        {"https://a.example/x_(y). ",
         R"x(<a href="https://a.example/x_(y)">https://a.example/x_(y)</a>. )x"},
        {"www.a.example[the site] ",
         R"x(<a href="http://www.a.example" zvp="www.a.example[" zvs="]">the site</a> )x"},
        {"((coffee)) :) ",
         R"x(<emo kind="ecoffee">((coffee))</emo> <emo kind="esmile">:)</emo> )x"},
        {"*bold* word http://a.example/x _it_ ~old~ ((coffee)) :) ",
         R"x(<b zvp="*" zvs="*">bold</b> word <a href="http://a.example/x">http://a.example/x</a> )x"
         R"x(<i zvp="_" zvs="_">it</i> <s zvp="~" zvs="~">old</s> )x"
         R"x(<emo kind="ecoffee">((coffee))</emo> <emo kind="esmile">:)</emo> )x"},
        {"www.a.example[the site ",
         R"x(<a href="http://www.a.example">www.a.example</a>[the site )x"},
        {"https://a.example/x[the site ",
         R"x(<a href="https://a.example/x">https://a.example/x</a>[the site )x"},
        {"http://a.example)", R"x(<a href="http://a.example">http://a.example</a>))x"},
        {"www.a.example)", R"x(<a href="http://www.a.example">www.a.example</a>))x"},
        {"http://a.example(", R"x(<a href="http://a.example">http://a.example</a>()x"},
        {"http://a.example)www.a.example)",
         R"x(<a href="http://a.example">http://a.example</a>))x"
         R"x(<a href="http://www.a.example">www.a.example</a>))x"},
    };
    for (const auto& c : longLines) {
        const QString xml = encode(megabyteOf(c.piece, c.piece));
        const QString expected = "<msg>" + megabyteOf(c.piece, c.xml) + "</msg>";
        // Shown from where it differs, not whole.
        qsizetype same = 0;
        while (same < std::min(xml.size(), expected.size()) && xml[same] == expected[same]) {
            ++same;
        }
        EXPECT_EQ(xml.mid(same, 80), expected.mid(same, 80))
            << c.piece.toStdString() << ": from " << same;
    }
}

TEST(ZVMarkupEncoder, FileKeysComeLastInTheRoot) {
    EXPECT_EQ(
        encode(QStringLiteral("> q"), QStringList{"k1", "k\"2"}),
        R"x(<msg><q><ql zvp="&gt; ">q</ql></q><file key="k1"/><file key="k&quot;2"/></msg>)x");
    EXPECT_EQ(encode(QString(), QStringList{"k"}), R"x(<msg><file key="k"/></msg>)x");
    EXPECT_EQ(ZVMessageStripper::extractFiles(encode(QStringLiteral("x"), QStringList{"a", "b"})),
              (QStringList{"a", "b"}));
}

TEST(ZVMarkupEncoder, TypedTextRoundTripsAndIsWellFormed) {
    QStringList documents;
    for (const QString& typed : typedCorpus()) {
        SCOPED_TRACE(typed.toStdString());
        const QString xml = encode(typed, QStringList{QStringLiteral("file-key")});
        documents << xml;
        EXPECT_EQ(ZVMessageStripper::extractPlainTextWithMarkup(xml, false),
                  withoutTrailingWhitespace(typed));
    }
    EXPECT_EQ(xmlCheckerErrors(documents), QString());
}

TEST(ZVMarkupEncoder, RandomMarkupSoupRoundTripsAndIsWellFormed) {
    const QStringList pieces = {
        "a",  "b",  " ",  " ",   "\n",     "\n",         "*",           "_",        "~",
        ">",  "> ", "-",  "---", "```",    "(",          ")",           "[",        "]",
        ".",  ",",  ":",  ":)",  "<3",     "((smile))",  "http://x.io", "www.y.io", "&",
        "\"", "<",  "\t", "\r",  "\u00e9", "\U0001F600", "\u2029"};
    QRandomGenerator random(20261210);
    QStringList documents;
    constexpr int kTexts = 400;
    constexpr int kMaxPieces = 40;
    for (int i = 0; i < kTexts; ++i) {
        QString typed;
        const int count = random.bounded(kMaxPieces);
        for (int p = 0; p < count; ++p) {
            typed += pieces[random.bounded(int(pieces.size()))];
        }
        const QString xml = encode(typed);
        documents << xml;
        ASSERT_EQ(ZVMessageStripper::extractPlainTextWithMarkup(xml, false),
                  withoutTrailingWhitespace(typed))
            << typed.toStdString() << "\n"
            << xml.toStdString();
    }
    EXPECT_EQ(xmlCheckerErrors(documents), QString());
}

// Where no description end follows, links are matched without their description: the same XML as
// matching the whole pattern everywhere, which a definition written in another form still does.
TEST(ZVMarkupEncoder, LinksWithoutADescriptionEndAreWrittenAsWithTheWholePattern) {
    QJsonObject json = bundledSyntaxJson();
    json["single_word_markup"] = "(?:" + json["single_word_markup"].toString() + ")";
    auto wholeOnly = std::make_shared<ZVMarkupSyntax>();
    ASSERT_TRUE(wholeOnly->loadFromData(QJsonDocument(json).toJson()));
    ASSERT_FALSE(wholeOnly->singleWordMarkupWithoutDescription());
    const auto bundled = bundledSyntax();
    ASSERT_TRUE(bundled->singleWordMarkupWithoutDescription());
    ASSERT_FALSE(wholeOnly->singleWordRunHeads());
    ASSERT_TRUE(bundled->singleWordRunHeads());
    // Closers and openers cut links short, in words long enough that the next links are found
    // inside the cut token.
    const QStringList pieces = {"a",
                                " ",
                                " ",
                                "\n",
                                "[",
                                "[",
                                "]",
                                "*",
                                "_",
                                ":)",
                                "(",
                                ")",
                                "((smile))",
                                "www.y.io",
                                ".",
                                ",",
                                "x]",
                                "<",
                                "\U0001F600",
                                "http://x.io/p",
                                "}",
                                "{",
                                "x_(y)",
                                "(y)",
                                "http://",
                                "www.",
                                ")",
                                ")",
                                "http://x.io/p",
                                "www.y.io"};
    QRandomGenerator random(20261216);
    for (int i = 0; i < 2000; ++i) {
        QString typed;
        for (int count = random.bounded(60); count > 0; --count) {
            typed += pieces[random.bounded(int(pieces.size()))];
        }
        ASSERT_EQ(ZVMarkupEncoder(typed, std::nullopt, bundled).result(),
                  ZVMarkupEncoder(typed, std::nullopt, wholeOnly).result())
            << typed.toStdString();
    }
}

TEST(ZVMarkupEncoder, WithoutAUsableSyntaxWritesTheTextEscaped) {
    auto invalid = std::make_shared<ZVMarkupSyntax>();
    EXPECT_FALSE(invalid->loadFromData("{}"));
    EXPECT_EQ(ZVMarkupEncoder(QStringLiteral("*a* <b>\n"), QStringList{"k"}, invalid).result(),
              "<msg>*a* &lt;b&gt;\n<file key=\"k\"/></msg>");
}

TEST(ZVMarkupEncoder, ADefinitionCannotMakeABrokenDocument) {
    auto withTextState = [](const QJsonArray& entries) {
        QJsonObject json = bundledSyntaxJson();
        QJsonObject states = json["line_states"].toObject();
        states["text"] = entries;
        json["line_states"] = states;
        auto syntax = std::make_shared<ZVMarkupSyntax>();
        EXPECT_TRUE(syntax->loadFromData(QJsonDocument(json).toJson()));
        return syntax;
    };
    // Closing names that are not open still closes the open elements, by their own names.
    EXPECT_EQ(ZVMarkupEncoder(
                  QStringLiteral("a\nb"), std::nullopt,
                  withTextState({QJsonArray{"text", "text:b"}, QJsonArray{"end", "text:/x,/y"}}))
                  .result(),
              "<msg>a<b>b</b></msg>");
    // Never closing the root leaves no document: the text is written plain instead.
    EXPECT_EQ(
        ZVMarkupEncoder(QStringLiteral("a\nb"), std::nullopt,
                        withTextState({QJsonArray{"text", "text:b"}, QJsonArray{"end", "text"}}))
            .result(),
        "<msg>a\nb</msg>");
    // A line that no entry of its state matches leaves no state to close the root either.
    EXPECT_EQ(ZVMarkupEncoder(
                  QStringLiteral("a\nb"), std::nullopt,
                  withTextState({QJsonArray{"quote", "text"}, QJsonArray{"end", "text:/msg"}}))
                  .result(),
              "<msg>a\nb</msg>");
}

TEST(ZVMarkupEncoder, PreserveTagsEachRemoveTheMarker) {
    const auto syntax = bundledWithStates([](QJsonObject& states) {
        QJsonArray start = states["start"].toArray();
        start.prepend(QJsonArray{"quote", "quote:msg,q%,ql%"});
        states["start"] = start;
    });
    EXPECT_EQ(ZVMarkupEncoder(QStringLiteral("> abcdef"), std::nullopt, syntax).result(),
              R"x(<msg><q zvp="&gt; "><ql zvp="&gt; ">cdef</ql></q></msg>)x");
}

TEST(ZVMarkupEncoder, MarkupForEmoticonPrefersTheNamedForm) {
    EXPECT_EQ(ZVMarkupEncoder::markupForEmoticon(QStringLiteral("smile")), "((smile))");
    EXPECT_EQ(ZVMarkupEncoder::markupForEmoticon(QStringLiteral("coffee")), "((coffee))");
    EXPECT_EQ(ZVMarkupEncoder::markupForEmoticon(QStringLiteral("nosuch")), "");
}

// Inputs that used to cost a message its formatting or its readability: each document must say
// what was typed and pass the independent checker.
TEST(ZVMarkupEncoder, AddressesOddUnitsAndRepeatedAttributesKeepTheDocumentWhole) {
    // A definition that names "zvs" from the capture list when a quote opens, while the next
    // quote line's closing tag adds the line's marker as "zvs" too.
    const auto repeating = bundledWithStates([](QJsonObject& states) {
        QJsonArray start = states["start"].toArray();
        start.prepend(QJsonArray{"quote", "quote:msg,q|zvs=1"});
        states["start"] = start;
        states["quote"] =
            QJsonArray{QJsonArray{"quote", "quote:/q%,q|zvs=1"}, QJsonArray{"end", "text:/q,/msg"}};
    });
    const QString lone = QString(QChar(0xD83D));
    const struct {
        std::shared_ptr<ZVMarkupSyntax> syntax;
        QString typed;
        QString xml;
    } cases[] = {
        {bundledSyntax(), "see http://a.example/_x_/y and _it_",
         R"x(<msg>see <a href="http://a.example/_x_/y">http://a.example/_x_/y</a> and <i zvp="_" zvs="_">it</i></msg>)x"},
        {bundledSyntax(), "_read http://a.example/_x_/y first_",
         R"x(<msg><i zvp="_" zvs="_">read <a href="http://a.example/_x_/y">http://a.example/_x_/y</a> first</i></msg>)x"},
        {bundledSyntax(), "*www.a.example/~b~/c?d=*e*&f* done",
         R"x(<msg><b zvp="*" zvs="*"><a href="http://www.a.example/~b~/c?d=*e*&amp;f">www.a.example/~b~/c?d=*e*&amp;f</a></b> done</msg>)x"},
        {repeating, "> a\n> b", R"x(<msg><q zvs="&gt; ">&gt; a</q><q zvs="&gt; ">b</q></msg>)x"},
        {bundledSyntax(), "*bold* " + lone + "see http://a.example\n> quoted" + lone,
         R"x(<msg><b zvp="*" zvs="*">bold</b> see <a href="http://a.example">http://a.example</a><br/><q><ql zvp="&gt; ">quoted</ql></q></msg>)x"},
        {bundledSyntax(), QString(QChar(0xDE00)) + "_a_" + QString(QChar(0xD83D)) + QChar(0xDE00),
         "<msg><i zvp=\"_\" zvs=\"_\">a</i>\U0001F600</msg>"},
    };
    QStringList documents;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        const QString xml = ZVMarkupEncoder(c.typed, std::nullopt, c.syntax).result();
        EXPECT_EQ(xml, c.xml);
        documents << xml;
    }
    EXPECT_EQ(xmlCheckerErrors(documents), QString());
}

// Each line is matched where it starts, whatever its line type's pattern does elsewhere: one that
// is tied to where a search begins (\G) or gives up a whole search
// ((*COMMIT)), and ones that match inside a line or across lines.
TEST(ZVMarkupEncoder, EachLineIsMatchedWhereItStarts) {
    const struct {
        QString quote;
        QString xml;
    } cases[] = {
        {R"(\G(>[ \t]?))", R"x(<msg>a<br/><q><ql zvp="&gt; ">b</ql></q></msg>)x"},
        {R"(^(?:a(*COMMIT)x|(>[ \t]?)))", R"x(<msg>a<br/><q><ql zvp="&gt; ">b</ql></q></msg>)x"},
        {R"((>[ \t]?))", R"x(<msg>a<br/><q><ql zvp="&gt; ">b</ql></q></msg>)x"},
        {R"(^(>[ \t]?)(?=b\n))", R"x(<msg>a<br/><q><ql zvp="&gt; ">b</ql></q></msg>)x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quote.toStdString());
        QJsonObject json = bundledSyntaxJson();
        QJsonObject types = json["line_types"].toObject();
        types["quote"] = QJsonArray{c.quote, 1};
        json["line_types"] = types;
        auto syntax = std::make_shared<ZVMarkupSyntax>();
        ASSERT_TRUE(syntax->loadFromData(QJsonDocument(json).toJson()));
        EXPECT_EQ(ZVMarkupEncoder(QStringLiteral("a\n> b\n"), std::nullopt, syntax).result(),
                  c.xml);
    }
}

// A pattern that gives up on one line (the engine's step limit) must not cost the lines after it
// their match: neither a line type searched for ahead of the lines nor a marker's end searched for
// ahead of the markers.
TEST(ZVMarkupEncoder, APatternGivingUpOnOneLineLeavesTheRestTheirMatches) {
    // Endless backtracking on a run of "a" that does not end in "?".
    const QString runaway = QStringLiteral("(?:a|a)+\\?");
    const QString run(22, QLatin1Char('a'));
    const struct {
        QString type;
        QString pattern;
        QString typed;
        QString xml;
    } cases[] = {
        {"line_types", "^(?:" + runaway + "|(>[ \\t]?))", run + "\n> b",
         "<msg>" + run + R"x(<br/><q><ql zvp="&gt; ">b</ql></q></msg>)x"},
        {"multi_word_end", "(?:" + runaway + "|(\\*))", "*" + run + " b *c*",
         "<msg>*" + run + R"x( b <b zvp="*" zvs="*">c</b></msg>)x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        QJsonObject json = bundledSyntaxJson();
        QJsonObject patterns = json[c.type].toObject();
        if (c.type == "line_types") {
            patterns["quote"] = QJsonArray{c.pattern, 1};
        } else {
            patterns["*"] = c.pattern;
        }
        json[c.type] = patterns;
        auto syntax = std::make_shared<ZVMarkupSyntax>();
        ASSERT_TRUE(syntax->loadFromData(QJsonDocument(json).toJson()));
        EXPECT_EQ(ZVMarkupEncoder(c.typed, std::nullopt, syntax).result(), c.xml);
    }
}

// Plain lines take the line type that matches at every line start without a match of their own,
// for as far as the other types' searches found nothing: the first line where another type
// matches must still take it, however many plain lines come before it and whatever state the
// lines before left.
TEST(ZVMarkupEncoder, LinesAfterManyPlainOnesStillMeetTheirTypes) {
    const QString plain = QStringLiteral("ok see you");
    const auto lines = [&](int count) {
        QString typed;
        QString xml;
        for (int i = 0; i < count; ++i) {
            typed += plain + u'\n';
            xml += plain + QStringLiteral("<br/>");
        }
        return std::pair{typed, xml};
    };
    const auto [typed, xml] = lines(300);
    const struct {
        QString typed;
        QString xml;
    } cases[] = {
        {typed + "> q\nafter",
         "<msg>" + xml + R"x(<q><ql zvp="&gt; ">q</ql></q><br/>after</msg>)x"},
        {typed + "---\n" + typed + "> q", "<msg>" + xml + R"x(<hr zvp="---"/><br/>)x" + xml +
                                              R"x(<q><ql zvp="&gt; ">q</ql></q></msg>)x"},
        {"> q\n" + typed + "```\n*c*\n```\n" + typed + "> r",
         R"x(<msg><q><ql zvp="&gt; ">q</ql></q><br/>)x" + xml +
             "<pre zvp=\"```\" zvs=\"```\">\n*c*\n</pre><br/>" + xml +
             R"x(<q><ql zvp="&gt; ">r</ql></q></msg>)x"},
        // What a plain line holds decides nothing about the lines after it.
        {typed + "a & *b*\n" + typed + "c",
         "<msg>" + xml + R"x(a &amp; <b zvp="*" zvs="*">b</b><br/>)x" + xml + "c</msg>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed.right(40).toStdString());
        EXPECT_EQ(encode(c.typed), c.xml);
    }
}
