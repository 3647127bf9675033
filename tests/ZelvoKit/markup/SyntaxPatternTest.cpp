#include "ZelvoKit/markup/SyntaxPattern.h"
#include "tests/ZelvoKit/markup/MarkupTestSupport.h"

#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>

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
