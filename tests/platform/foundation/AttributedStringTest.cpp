/*
 * Tests how platform::AttributedString keeps its runs through edits, construction from runs,
 * enumeration, substrings and value comparison. Each edit case starts from an unattributed
 * "abcdefgh", applies one edit and compares the runs, as text and attribute pairs, with the
 * expected ones. The expected lists show that equal neighbouring runs always end up merged. A
 * second check proves the runs are contiguous from 0 and cover the whole string.
 */
#include "platform/foundation/AttributedString.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using platform::AttributedString;
using platform::TextAttributes;
namespace key = platform::TextAttribute;

namespace {

// A font attribute and a link attribute; their keys differ, so both can sit on the same run.
const TextAttributes kBold{
    {QString(key::Font), QVariant::fromValue(platform::FontDescription{"Sans", 12, 700})}};
const TextAttributes kLink{{QString(key::Link), QStringLiteral("https://a.example")}};

// The copy of a takes b's entries on top. The cases only merge maps with distinct keys.
TextAttributes merged(TextAttributes a, const TextAttributes& b) {
    a.insert(b);
    return a;
}

// A run as text and attributes, so that a failure shows which stretch went wrong.
struct Expected {
    QString text;
    TextAttributes attributes;
};

// Turns each run into the stretch of text it covers plus its attributes.
std::vector<Expected> runsOf(const AttributedString& string) {
    std::vector<Expected> runs;
    for (const auto& run : string.runs()) {
        runs.push_back({string.string().mid(run.location, run.length), run.attributes});
    }
    return runs;
}

// Used by gtest to print failures; it shows the text and the attribute keys, not their values.
void PrintTo(const Expected& run, std::ostream* os) {
    *os << '"' << run.text.toStdString() << "\" " << run.attributes.keys().join(',').toStdString();
}

// Lets EXPECT_EQ compare whole vectors of runs.
bool operator==(const Expected& a, const Expected& b) {
    return a.text == b.text && a.attributes == b.attributes;
}

struct EditCase {
    const char* name;
    std::function<void(AttributedString&)> edit;
    std::vector<Expected> runs;
};

}  // namespace

TEST(AttributedString, EditsLeaveCoalescedRuns) {
    const std::vector<EditCase> cases = {
        {"add over the middle",
         [](auto& s) { s.addAttributes(kBold, 2, 3); },
         {{"ab", {}}, {"cde", kBold}, {"fgh", {}}}},
        {"add twice merges",
         [](auto& s) {
             // Two adjacent bold ranges, 0..2 and 2..4, become the single run "abcd".
             s.addAttributes(kBold, 0, 2);
             s.addAttributes(kBold, 2, 2);
         },
         {{"abcd", kBold}, {"efgh", {}}}},
        {"null value removes",
         [](auto& s) {
             s.addAttributes(kLink, 0, 8);
             // A null QVariant removes the link over 3..5 and splits it into two link runs.
             s.addAttribute(QString(key::Link), QVariant(), 3, 2);
         },
         {{"abc", kLink}, {"de", {}}, {"fgh", kLink}}},
        {"if missing keeps what is there",
         [](auto& s) {
             s.addAttribute(QString(key::Link), QStringLiteral("x"), 0, 2);
             // "ab" keeps its own link value "x"; only the characters without a link get the new
             // one.
             s.addAttributeIfMissing(QString(key::Link), QStringLiteral("https://a.example"), 0, 8);
         },
         {{"ab", {{QString(key::Link), QStringLiteral("x")}}}, {"cdefgh", kLink}}},
        {"set replaces all",
         [](auto& s) {
             s.addAttributes(merged(kBold, kLink), 0, 8);
             // Over 4..8 the bold is dropped, since set replaces the whole attribute map.
             s.setAttributes(kLink, 4, 4);
         },
         {{"abcd", merged(kBold, kLink)}, {"efgh", kLink}}},
        {"plain insert takes the attributes before",
         [](auto& s) {
             s.addAttributes(kBold, 0, 4);
             // Text inserted at 4 takes the attributes of "d" before it, so it joins the bold run.
             s.replaceCharacters(4, 0, QStringLiteral("XY"));
         },
         {{"abcdXY", kBold}, {"efgh", {}}}},
        {"plain insert at the start takes the first character's",
         [](auto& s) {
             s.addAttributes(kBold, 0, 1);
             // At 0 there is nothing before, so the inserted text takes the attributes of "a".
             s.replaceCharacters(0, 0, QStringLiteral("X"));
         },
         {{"Xa", kBold}, {"bcdefgh", {}}}},
        {"replace across runs",
         [](auto& s) {
             s.addAttributes(kBold, 2, 4);
             // Replacing 1..7 with an attributed "Z" removes the bold run entirely; "Z" keeps its
             // own link.
             s.replaceCharacters(1, 6, AttributedString(QStringLiteral("Z"), kLink));
         },
         {{"a", {}}, {"Z", kLink}, {"h", {}}}},
        {"delete joins equal neighbours",
         [](auto& s) {
             s.addAttributes(kBold, 3, 2);
             // Deleting the bold "de" leaves "abc" and "fgh" with equal, empty attributes, which
             // merge into one run.
             s.deleteCharacters(3, 2);
         },
         {{"abcfgh", {}}}},
        {"append attributed",
         [](auto& s) { s.append(QStringLiteral("!"), kBold); },
         {{"abcdefgh", {}}, {"!", kBold}}},
        {"ranges outside are clipped",
         [](auto& s) {
             // -3..2 is clipped to 0..2, and 6..106 to 6..8. The delete from 7 removes only "h",
             // leaving "g" with the link.
             s.addAttributes(kBold, -3, 5);
             s.addAttributes(kLink, 6, 100);
             s.deleteCharacters(7, 50);
         },
         {{"ab", kBold}, {"cdef", {}}, {"g", kLink}}},
        {"delete everything", [](auto& s) { s.deleteCharacters(0, 8); }, {}},
        {"made from runs, empty ones dropped and equal neighbours merged",
         [](auto& s) {
             // The runs' locations are not used; runs are placed end to end by length. Bold 2, the
             // empty link dropped and bold 1 merge into "abc", followed by link 5.
             s = AttributedString(s.string(),
                                  {{0, 2, kBold}, {0, 0, kLink}, {0, 1, kBold}, {0, 5, kLink}});
         },
         {{"abc", kBold}, {"defgh", kLink}}},
        {"made from runs, those after a merge or a dropped one moving forward",
         [](auto& s) {
             // The empty runs are dropped and the two bold runs of 1 merge into "ab"; the runs
             // after them move forward accordingly.
             s = AttributedString(s.string(), {{0, 0, kLink},
                                               {0, 1, kBold},
                                               {0, 1, kBold},
                                               {0, 2, kLink},
                                               {0, 0, kBold},
                                               {0, 4, {}}});
         },
         {{"ab", kBold}, {"cd", kLink}, {"efgh", {}}}},
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        AttributedString string(QStringLiteral("abcdefgh"));
        c.edit(string);
        EXPECT_EQ(runsOf(string), c.runs);
        // Each run must start where the previous one ended, and together they must cover the whole
        // string.
        qsizetype covered = 0;
        for (const auto& run : string.runs()) {
            EXPECT_EQ(run.location, covered);
            covered += run.length;
        }
        EXPECT_EQ(covered, string.length());
    }
}

TEST(AttributedString, EnumeratesOneKeyAcrossRunsAndStops) {
    AttributedString string(QStringLiteral("abcdefgh"));
    string.addAttributes(kLink, 0, 6);
    string.addAttributes(kBold, 2, 2);  // splits the link's runs without changing the link
    std::vector<std::tuple<QVariant, qsizetype, qsizetype>> seen;
    // Over 1..8, the link runs at 0..2, 2..4 and 4..6 are reported as one range, clipped to start
    // at 1 (1, 5), followed by the linkless 6..8 as a null value. Returning false lets the
    // enumeration continue.
    string.enumerateAttribute(QString(key::Link), 1, 7, [&](const QVariant& v, auto at, auto n) {
        seen.emplace_back(v, at, n);
        return false;
    });
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], std::make_tuple(QVariant(QStringLiteral("https://a.example")), 1, 5));
    EXPECT_EQ(seen[1], std::make_tuple(QVariant(), 6, 2));

    int calls = 0;
    // There are several runs, but returning true stops the enumeration after the first call.
    string.enumerateAttributes(0, 8, [&](const TextAttributes&, qsizetype, qsizetype) {
        ++calls;
        return true;
    });
    EXPECT_EQ(calls, 1);
}

TEST(AttributedString, SubstringAndCustomKeysAreValues) {
    // The emoji takes two UTF-16 units, 1..3, so substring(1, 2) holds exactly that character
    // along with its custom key.
    AttributedString string(QStringLiteral("a\U0001F600b"));
    string.addAttribute(QStringLiteral("ZVEmoticonName"), QStringLiteral("esmile"), 1, 2);
    const AttributedString middle = string.substring(1, 2);
    EXPECT_EQ(middle.string(), QStringLiteral("\U0001F600"));
    ASSERT_EQ(middle.runs().size(), 1u);
    EXPECT_EQ(middle.attribute(QStringLiteral("ZVEmoticonName"), 0), QStringLiteral("esmile"));

    platform::ParagraphStyle style;
    style.minimumLineHeight = 20;
    AttributedString a(QStringLiteral("x"),
                       {{QString(key::ParagraphStyle), QVariant::fromValue(style)}});
    AttributedString b(QStringLiteral("x"),
                       {{QString(key::ParagraphStyle), QVariant::fromValue(style)}});
    // Paragraph styles compare by value, so two strings built separately from equal styles are
    // equal.
    EXPECT_EQ(a, b);
    style.alignment = platform::ParagraphStyle::Alignment::Center;
    // Changing the alignment in b's style is enough to make the two strings differ.
    b.addAttribute(QString(key::ParagraphStyle), QVariant::fromValue(style), 0, 1);
    EXPECT_FALSE(a == b);
}
