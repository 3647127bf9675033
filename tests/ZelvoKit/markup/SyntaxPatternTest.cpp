#include "ZelvoKit/markup/SyntaxPattern.h"
#include "tests/ZelvoKit/markup/MarkupTestSupport.h"

#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <vector>

using namespace zvmarkuptest;

namespace {

// What every match must begin with, as read from the pattern; nullopt where it cannot be read.
const struct {
    QString pattern;
    std::optional<QStringList> prefixes;
} kPrefixCases[] = {
    {"abc", QStringList{"abc"}},
    {"ab|a|xy", QStringList{"a", "xy"}},
    {"(?<![^\\s(\\[{])(\\(\\(sad\\)\\)|:\\-\\(|<3)(?=$|[\\s.,])",
     QStringList{"<3", ":-(", "((sad))"}},
    {"((?:https?|ftp)://[^\\s]+)|(?<![\\w.@/-])(www\\.[^\\s]+)",
     QStringList{"ftp", "http", "www."}},
    {"^\\b(?=x)ab+c", QStringList{"ab"}},
    {"ab?c", QStringList{"a"}},
    {"ab{2}c|d{0,2}e", std::nullopt},
    {"a[bc]d|\\.x", QStringList{"a", ".x"}},
    {"\U0001F600?x", std::nullopt},
    {"\U0001F600+x", QStringList{"\U0001F600"}},
    {"a(?i)b|c", std::nullopt},
    {"(?i)abc", std::nullopt},
    {"\\Qa|b\\E|c", std::nullopt},
    {"a[|]|b", QStringList{"a", "b"}},
    {"a(b|c)|d", QStringList{"a", "d"}},
    {"(b|c)+x", QStringList{"b", "c"}},
    {"(b|c)?x", std::nullopt},
    {"a|", std::nullopt},
    {"\\sa", std::nullopt},
    {".a", std::nullopt},
    {"(*UCP)a", std::nullopt},
    {"a)", std::nullopt},
    {"(?<=a)b|(?!c)d", QStringList{"b", "d"}},
    // "\\c[" is one character: the bar after it parts the alternatives.
    {"a\\c[|b", QStringList{"a", "b"}},
};

}  // namespace

TEST(LiteralPrefixes, AreReadFromThePatternsPlainStructure) {
    for (const auto& c : kPrefixCases) {
        SCOPED_TRACE(c.pattern.toStdString());
        const auto read = LiteralPrefixes::of(c.pattern, QRegularExpression::MultilineOption);
        ASSERT_EQ(read.has_value(), c.prefixes.has_value());
        if (read) {
            EXPECT_EQ(read->texts(), *c.prefixes);
        }
    }
    EXPECT_FALSE(LiteralPrefixes::of("abc", QRegularExpression::CaseInsensitiveOption));
}

// Whatever the text, a pattern whose prefixes it does not hold finds no match in it.
TEST(LiteralPrefixes, ATextWithoutThemHasNoMatch) {
    QStringList patterns;
    for (const auto& c : kPrefixCases) {
        patterns << c.pattern;
    }
    patterns << bundledSyntaxJson()["single_word_markup"].toString();
    const QString alphabet = QStringLiteral("abcdxy.:-()<3 \nhtpfw/\U0001F600");
    QRandomGenerator random(3);
    for (const QString& pattern : patterns) {
        SCOPED_TRACE(pattern.toStdString());
        const auto prefixes = LiteralPrefixes::of(pattern, {});
        const QRegularExpression regex(pattern);
        if (!prefixes || !regex.isValid()) {
            continue;
        }
        for (int i = 0; i < 3000; ++i) {
            QString text;
            for (int length = random.bounded(12); length > 0; --length) {
                text += alphabet[random.bounded(int(alphabet.size()))];
            }
            if (!prefixes->occurIn(text)) {
                EXPECT_FALSE(regex.match(text).hasMatch()) << text.toStdString();
            }
        }
    }
}

namespace {

// A link's optional description, as the bundled definition writes it.
const QString kDescription = QStringLiteral("(?:\\[[^\\]\\n]*\\])?");

// The pattern without the description, where each of its places ends an alternative of the whole
// pattern; nullopt where the reading gives up or a place is anything else.
const struct {
    QString pattern;
    std::optional<QString> without;
} kClosingGroupCases[] = {
    {"(:\\))(?=$|\\s)|((?:https?)://[^\\s\\[\\]]+" + kDescription + ")|(?<![\\w.])(www\\.[^\\s]+" +
         kDescription + ")",
     "(:\\))(?=$|\\s)|((?:https?)://[^\\s\\[\\]]+)|(?<![\\w.])(www\\.[^\\s]+)"},
    {"x+" + kDescription + "|y" + kDescription, "x+|y"},
    {"(?<name>(?:x+" + kDescription + "))", "(?<name>(?:x+))"},
    {"[\\]](a)" + kDescription + "|[]a]" + kDescription, "[\\]](a)|[]a]"},
    {"[[:alpha:]]" + kDescription, "[[:alpha:]]"},
    // Something may follow the group, or the group it ends may repeat or assert.
    {"(x+" + kDescription + ")y", std::nullopt},
    {"(x+" + kDescription + "|z)w", std::nullopt},
    {"(x+" + kDescription + ")+", std::nullopt},
    {"x+" + kDescription + "+", std::nullopt},
    {"(?=x+" + kDescription + ")y", std::nullopt},
    {"x+" + kDescription + ")", std::nullopt},
    // Not the group itself, or a reading that is not followed.
    {"\\" + kDescription, std::nullopt},
    {"\\Q" + kDescription + "\\E", std::nullopt},
    {"(?i)x" + kDescription, std::nullopt},
    {"(*UCP)x" + kDescription, std::nullopt},
    {"(?#)x" + kDescription, std::nullopt},
    {"(?1)(x)" + kDescription, std::nullopt},
    {"x", std::nullopt},
};

}  // namespace

TEST(ClosingGroup, IsRemovedOnlyWhereItEndsTheMatch) {
    for (const auto& c : kClosingGroupCases) {
        SCOPED_TRACE(c.pattern.toStdString());
        EXPECT_EQ(withoutClosingGroup(c.pattern, kDescription), c.without);
    }
    EXPECT_EQ(withoutClosingGroup("xy?", "y?"), std::nullopt);
}

// From any place after which no description end follows, the pattern without the description
// finds the same match, captures included, as the whole pattern.
TEST(ClosingGroup, LeavesTheSameMatchesWhereNoDescriptionCanClose) {
    QStringList patterns;
    for (const auto& c : kClosingGroupCases) {
        if (c.without) {
            patterns << c.pattern;
        }
    }
    patterns << bundledSyntaxJson()["single_word_markup"].toString();
    const QString alphabet = QStringLiteral("axyw.:)[] \nhtps/");
    QRandomGenerator random(7);
    for (const QString& pattern : patterns) {
        SCOPED_TRACE(pattern.toStdString());
        const QRegularExpression whole(pattern, QRegularExpression::MultilineOption);
        const QRegularExpression without(*withoutClosingGroup(pattern, kDescription),
                                         QRegularExpression::MultilineOption);
        ASSERT_TRUE(whole.isValid() && without.isValid());
        int compared = 0;
        for (int i = 0; i < 4000; ++i) {
            QString text = QStringLiteral("www.");
            for (int length = random.bounded(16); length > 0; --length) {
                text += alphabet[random.bounded(int(alphabet.size()))];
            }
            const qsizetype from = text.lastIndexOf(u']') + 1;
            const QRegularExpressionMatch expected = whole.match(text, from);
            const QRegularExpressionMatch got = without.match(text, from);
            ASSERT_EQ(got.capturedTexts(), expected.capturedTexts()) << text.toStdString();
            for (int group = 0; group <= whole.captureCount(); ++group) {
                ASSERT_EQ(got.capturedStart(group), expected.capturedStart(group))
                    << text.toStdString();
            }
            compared += expected.hasMatch() && text.indexOf(u'[', from) >= 0;
        }
        EXPECT_GT(compared, 0);
    }
}

namespace {

// Each run that ends an alternative cut to its first character, its description dropped, with the
// alternative each capture group's run belongs to; nullopt where no run ends an alternative or the
// reading gives up.
const struct {
    QString pattern;
    std::optional<QString> heads;
    std::vector<int> runAlternative;
} kRunHeadCases[] = {
    {"(:\\))(?=$|\\s)|((?:https?)://[^\\s\\[\\]]+" + kDescription + ")|(?<![\\w.])(www\\.[^\\s]+" +
         kDescription + ")",
     "(:\\))(?=$|\\s)|((?:https?)://[^\\s\\[\\]])|(?<![\\w.])(www\\.[^\\s])",
     {-1, -1, 1, 2}},
    {"a\\S++|(b)(?<n>c.+)|x", "a\\S|(b)(?<n>c.)|x", {-1, -1, 1}},
    {"(?:(x)([ab]+))|(y)([^a]+)", "(?:(x)([ab]))|(y)([^a])", {-1, -1, 0, -1, 1}},
    // Not a run, or not at an alternative's end: the whole pattern stays.
    {"x[ab]+y", std::nullopt, {}},
    {"x[ab]+?", std::nullopt, {}},
    {"x[ab]*", std::nullopt, {}},
    {"x[ab]{1,}", std::nullopt, {}},
    {"(x[ab]+)+", std::nullopt, {}},
    {"(x[ab]+|y)", std::nullopt, {}},
    {"(?=x[ab]+)", std::nullopt, {}},
    {"x\\X+", std::nullopt, {}},
    {"x[ab]+" + kDescription + "y", std::nullopt, {}},
    // The description anywhere else, or what the reading does not follow.
    {"x[ab]+|y" + kDescription, std::nullopt, {}},
    {"(x)\\1[ab]+", std::nullopt, {}},
    {"\\Gx[ab]+", std::nullopt, {}},
    {"x\\K[ab]+", std::nullopt, {}},
    {"(?|(x)|(y))[ab]+", std::nullopt, {}},
    {"(?i)x[ab]+", std::nullopt, {}},
    {"\\Qx\\E[ab]+", std::nullopt, {}},
};

}  // namespace

TEST(RunHeads, CutEachRunThatEndsAnAlternative) {
    for (const auto& c : kRunHeadCases) {
        SCOPED_TRACE(c.pattern.toStdString());
        const std::optional<RunHeads> heads = withRunHeads(c.pattern, kDescription);
        ASSERT_EQ(heads.has_value(), c.heads.has_value());
        if (heads) {
            EXPECT_EQ(heads->pattern, *c.heads);
            EXPECT_EQ(heads->runAlternative, c.runAlternative);
        }
    }
}

// From any place the heads match where the whole pattern does, with the same alternative and
// captures, except that a group holding a run ends inside the whole pattern's group.
TEST(RunHeads, MatchWhereTheWholePatternMatches) {
    QStringList patterns;
    for (const auto& c : kRunHeadCases) {
        if (c.heads) {
            patterns << c.pattern;
        }
    }
    patterns << bundledSyntaxJson()["single_word_markup"].toString();
    const QString alphabet = QStringLiteral("abcxyw.:)([]{} \nhtps/");
    QRandomGenerator random(11);
    for (const QString& pattern : patterns) {
        SCOPED_TRACE(pattern.toStdString());
        const std::optional<RunHeads> read = withRunHeads(pattern, kDescription);
        ASSERT_TRUE(read);
        const QRegularExpression whole(pattern, QRegularExpression::MultilineOption);
        const QRegularExpression heads(read->pattern, QRegularExpression::MultilineOption);
        ASSERT_TRUE(whole.isValid() && heads.isValid());
        int cut = 0;
        for (int i = 0; i < 4000; ++i) {
            QString text = i % 2 ? QStringLiteral("http://") : QStringLiteral("www.");
            for (int length = random.bounded(16); length > 0; --length) {
                text += alphabet[random.bounded(int(alphabet.size()))];
            }
            const qsizetype from = random.bounded(int(text.size()));
            const QRegularExpressionMatch expected = whole.match(text, from);
            const QRegularExpressionMatch got = heads.match(text, from);
            ASSERT_EQ(got.hasMatch(), expected.hasMatch()) << text.toStdString();
            ASSERT_EQ(got.lastCapturedIndex(), expected.lastCapturedIndex()) << text.toStdString();
            for (int group = 0; group <= whole.captureCount(); ++group) {
                ASSERT_EQ(got.capturedStart(group), expected.capturedStart(group))
                    << text.toStdString();
                const bool run = group == 0 || (std::size_t(group) < read->runAlternative.size() &&
                                                read->runAlternative[std::size_t(group)] >= 0);
                if (run) {
                    ASSERT_LE(got.capturedEnd(group), expected.capturedEnd(group))
                        << text.toStdString();
                    cut += got.capturedEnd(group) < expected.capturedEnd(group);
                } else {
                    ASSERT_EQ(got.capturedEnd(group), expected.capturedEnd(group))
                        << text.toStdString();
                }
            }
        }
        EXPECT_GT(cut, 0);
    }
}
