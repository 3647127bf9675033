#pragma once

#include <QtCore/QJsonValue>
#include <QtCore/QRegularExpression>

#include <optional>

// How one kind of line is recognised and treated: ["pattern", flags].
class ZVLineType {
public:
    enum Flag {
        // The line's text goes through the inline markup.
        Inline = 1,
        // The line's remaining text is dropped.
        Drop = 2,
        // The line's remaining text is written as it is, followed by a line break.
        Verbatim = 4,
    };

    ZVLineType() = default;
    explicit ZVLineType(const QJsonValue& values);

    // "^" and "$" match at line breaks. Unset when the pattern did not compile.
    const std::optional<QRegularExpression>& regex() const { return regex_; }
    int flags() const { return flags_; }
    bool isValid() const { return regex_.has_value(); }
    // Whether a match at a position is the one an unanchored search from an earlier position
    // finds first: not so for patterns that see where the search began (\G), move the reported
    // start (\K) or steer the search with verbs ("(*SKIP)", "(*COMMIT)").
    bool canSearchAhead() const { return canSearchAhead_; }
    // Whether the pattern matches, empty and capturing nothing, at the start of every line ("^"):
    // such a line needs no match at all.
    bool matchesEveryLineStart() const { return matchesEveryLineStart_; }

private:
    std::optional<QRegularExpression> regex_;
    int flags_ = 0;
    bool canSearchAhead_ = false;
    bool matchesEveryLineStart_ = false;
};
