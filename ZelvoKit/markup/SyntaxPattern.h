#pragma once

#include <QtCore/QRegularExpression>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <optional>
#include <vector>

// Compiles a pattern of the markup syntax. The patterns come from the service, so each match is
// bounded: a pattern that backtracks without end fails to match instead of hanging the client,
// and a pattern may not raise that bound itself. Nothing, with the reason in `error`, when the
// pattern does not compile or tries to change its limits.
std::optional<QRegularExpression> compileSyntaxPattern(const QString& pattern,
                                                       QRegularExpression::PatternOptions options,
                                                       QString* error);

// The pattern without each place where it holds `group`, an optional group ("(?:...)?") ending an
// alternative of the whole pattern: followed by nothing but the ends of plain groups (capturing,
// "(?:", "(?>", "(?|", named) without quantifiers, up to a bar outside every group or the
// pattern's end. Where the group cannot match at any place it is tried, the two match the same:
// the group then takes no part in any match. Nothing when the pattern holds the group nowhere or
// anywhere else, or holds what this reading does not follow (quoting, verbs, option settings,
// comments, conditionals, recursion, callouts).
std::optional<QString> withoutClosingGroup(const QString& pattern, const QString& group);

// A pattern whose alternatives may end in a run: one character class repeated ("[^\s]+", "\S++",
// ".+"), then optionally `group` (as for withoutClosingGroup(); "" for none), then only the ends
// of plain groups without quantifiers or bars up to a bar outside every group or the pattern's
// end. `pattern` holds each such run cut to its first character and without `group`: it matches
// at the same places as the whole pattern, with the same alternative and the same captures,
// except that the groups holding a run end after its first character. The whole pattern's run
// goes on from there to the first character outside its class, so a match of an alternative
// whose run starts inside an earlier match's run of that alternative ends where that one ended:
// once the whole pattern has read a run, the heads find the matches inside it without reading
// it again.
struct RunHeads {
    QString pattern;
    // For each capture group (0 is the whole match), the alternative of the whole pattern whose
    // closing run the group holds; -1 when it holds none.
    std::vector<int> runAlternative;
};

// Nothing when no alternative ends in a run, when `group` occurs anywhere else, or when the
// pattern holds what this reading does not follow (as withoutClosingGroup(), and besides:
// back-references, "\G", "\K", branch resets "(?|").
std::optional<RunHeads> withRunHeads(const QString& pattern, const QString& group);

// A set of characters that a text's scan asks about at every character.
class FirstCharacters {
public:
    static constexpr int kAsciiLimit = 128;

    void add(QChar c);
    void add(const FirstCharacters& other);
    // Whether any character of `text` is in the set.
    bool anyIn(QStringView text) const;
    // Whether each ASCII character is in the set.
    const std::array<bool, kAsciiLimit>& asciiCharacters() const { return ascii_; }
    bool canStart(QChar c) const {
        const char16_t u = c.unicode();
        return u < kAsciiLimit ? ascii_[u] : !others_.isEmpty() && hasOther(c);
    }

private:
    bool hasOther(QChar c) const;

    std::array<bool, kAsciiLimit> ascii_{};
    QString others_;
};

// Whether one of `texts` occurs in `text`, in one pass over it: `starts` holds the texts' first
// characters, so most positions are passed over at a glance.
bool anyOccursIn(QStringView text, const QStringList& texts, const FirstCharacters& starts);

// The literal texts one of which every match of a pattern begins with, read from the pattern's
// plain structure (alternatives, groups, literal characters, assertions, which take no
// characters). A text that holds none of them cannot match, and needs no call of the engine.
class LiteralPrefixes {
public:
    // Nothing when the pattern begins a match with anything else (a class, an escape such as \s,
    // an optional part) or takes options that change how literals match.
    static std::optional<LiteralPrefixes> of(const QString& pattern,
                                             QRegularExpression::PatternOptions options);

    // Shortest first; none begins with another.
    const QStringList& texts() const { return texts_; }
    const FirstCharacters& starts() const { return starts_; }
    bool occurIn(QStringView text) const;

private:
    QStringList texts_;
    // The first characters of the texts, for a one-pass scan.
    FirstCharacters starts_;
};
