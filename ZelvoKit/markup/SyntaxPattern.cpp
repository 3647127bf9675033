#include "ZelvoKit/markup/SyntaxPattern.h"

#include <algorithm>
#include <vector>

namespace {

// Steps of the matching engine per match attempt: far above what a sane line pattern needs on the
// longest message, far below what makes a user wait.
constexpr int kMatchLimit = 1000000;
constexpr int kDepthLimit = 10000;

}  // namespace

std::optional<QRegularExpression> compileSyntaxPattern(const QString& pattern,
                                                       QRegularExpression::PatternOptions options,
                                                       QString* error) {
    if (pattern.contains(QLatin1StringView("(*LIMIT_"))) {
        if (error) {
            *error = QStringLiteral("pattern sets its own match limits");
        }
        return std::nullopt;
    }
    QRegularExpression regex(
        QStringLiteral("(*LIMIT_MATCH=%1)(*LIMIT_DEPTH=%2)").arg(kMatchLimit).arg(kDepthLimit) +
            pattern,
        options);
    if (!regex.isValid()) {
        if (error) {
            *error = QStringLiteral("%1 at offset %2")
                         .arg(regex.errorString())
                         .arg(regex.patternErrorOffset());
        }
        return std::nullopt;
    }
    regex.optimize();
    return regex;
}

namespace {

bool isAsciiLetterOrDigit(char16_t u) {
    return (u >= u'0' && u <= u'9') || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// Reads just enough of a pattern to know how its matches begin. Whatever it does not know makes
// it give up, which only costs the shortcut.
class PrefixReader {
public:
    explicit PrefixReader(QStringView pattern) : p_(pattern) {}

    std::optional<QStringList> read() {
        QStringList all = alternatives();
        if (failed_ || i_ != p_.size()) {
            return std::nullopt;
        }
        return all;
    }

private:
    QStringList fail() {
        failed_ = true;
        return {};
    }

    bool atSequenceEnd() const { return i_ >= p_.size() || p_[i_] == u'|' || p_[i_] == u')'; }

    // The prefixes of the alternatives up to the end of the pattern or of the enclosing group.
    QStringList alternatives() {
        QStringList all;
        for (;;) {
            const QStringList one = sequence();
            if (failed_) {
                return {};
            }
            all += one;
            if (i_ < p_.size() && p_[i_] == u'|') {
                ++i_;
                continue;
            }
            return all;
        }
    }

    // The least number of times the item before it must occur, past the quantifier (and its lazy
    // or possessive mark); -1 when no quantifier follows. A brace that is no quantifier counts as
    // an optional item, which only shortens the prefix.
    int quantifierMinimum() {
        if (i_ >= p_.size()) {
            return -1;
        }
        int minimum = -1;
        const char16_t u = p_[i_].unicode();
        if (u == u'?' || u == u'*') {
            minimum = 0;
        } else if (u == u'+') {
            minimum = 1;
        } else if (u == u'{') {
            qsizetype j = i_ + 1;
            int count = 0;
            bool digits = false;
            while (j < p_.size() && p_[j].isDigit() && count < kRepeatLimit) {
                count = count * 10 + p_[j].digitValue();
                digits = true;
                ++j;
            }
            return digits && count > 0 ? 1 : 0;
        } else {
            return -1;
        }
        ++i_;
        if (i_ < p_.size() && (p_[i_] == u'?' || p_[i_] == u'+')) {
            ++i_;
        }
        return minimum;
    }

    // One alternative's prefixes: its leading literal characters, or those of a group it begins
    // with. Assertions at its start take no characters and are passed over.
    QStringList sequence() {
        QString literal;
        const auto endWith = [&]() -> QStringList {
            skipRest();
            if (failed_ || literal.isEmpty()) {
                return fail();
            }
            return {literal};
        };
        while (!atSequenceEnd()) {
            const QChar c = p_[i_];
            const QStringView rest = p_.sliced(i_);
            if (c == u'^' || c == u'$' ||
                (c == u'\\' && rest.size() > 1 && QStringView(u"bBAzZG").contains(rest[1]))) {
                i_ += c == u'\\' ? 2 : 1;
                if (quantifierMinimum() >= 0) {
                    return fail();
                }
                continue;
            }
            if (rest.startsWith(u"(?=") || rest.startsWith(u"(?!") || rest.startsWith(u"(?<=") ||
                rest.startsWith(u"(?<!")) {
                if (!skipGroup() || quantifierMinimum() >= 0) {
                    return fail();
                }
                continue;
            }
            if (c == u'(') {
                if (!literal.isEmpty()) {
                    return endWith();
                }
                if (rest.startsWith(u"(?:")) {
                    i_ += 3;
                } else if (rest.size() > 1 && rest[1] != u'?' && rest[1] != u'*') {
                    i_ += 1;
                } else {
                    return fail();
                }
                const QStringList group = alternatives();
                if (failed_ || i_ >= p_.size() || p_[i_] != u')') {
                    return fail();
                }
                ++i_;
                if (quantifierMinimum() == 0) {
                    return fail();
                }
                skipRest();
                return failed_ ? QStringList() : group;
            }
            qsizetype length = 1;
            if (c == u'\\') {
                // A backslash before punctuation leaves it literal; before a letter or digit it
                // makes a class or a special.
                if (rest.size() < 2 || rest[1].unicode() >= kAsciiLimit ||
                    isAsciiLetterOrDigit(rest[1].unicode())) {
                    return endWith();
                }
                ++i_;
            } else if (c == u'[' || c == u'.') {
                return endWith();
            } else if (c == u'*' || c == u'+' || c == u'?' || c == u'{') {
                return fail();
            } else if (c.isHighSurrogate() && rest.size() > 1 && rest[1].isLowSurrogate()) {
                length = 2;
            }
            const QStringView character = p_.mid(i_, length);
            i_ += length;
            const int minimum = quantifierMinimum();
            if (minimum != 0) {
                literal += character;
            }
            if (minimum >= 0) {
                return endWith();
            }
        }
        return literal.isEmpty() ? fail() : QStringList{literal};
    }

    // Passes over the rest of the alternative.
    void skipRest() {
        while (!failed_ && !atSequenceEnd()) {
            skipItem();
        }
    }

    void skipItem() {
        const QChar c = p_[i_];
        if (c == u'\\') {
            failed_ = !skipEscape();
        } else if (c == u'[') {
            failed_ = !skipClass();
        } else if (c == u'(') {
            failed_ = !skipGroup();
        } else {
            ++i_;
        }
    }

    // Passes over a group. Only groups that change nothing outside themselves: an option setting
    // such as "(?i)" would change how the alternatives after it match.
    bool skipGroup() {
        const QStringView rest = p_.sliced(i_);
        static const char16_t* const kKnownOpenings[] = {u"(?:", u"(?=", u"(?!", u"(?<=", u"(?<!",
                                                         u"(?>", u"(?|", u"(?<", u"(?P<", u"(?'"};
        qsizetype opening = 0;
        if (rest.size() > 1 && rest[1] != u'?' && rest[1] != u'*') {
            opening = 1;
        }
        for (const char16_t* known : kKnownOpenings) {
            if (opening == 0 && rest.startsWith(QStringView(known))) {
                opening = QStringView(known).size();
            }
        }
        if (opening == 0) {
            return false;
        }
        i_ += opening;
        while (!failed_ && i_ < p_.size() && p_[i_] != u')') {
            if (p_[i_] == u'|') {
                ++i_;
            } else {
                skipItem();
            }
        }
        if (failed_ || i_ >= p_.size()) {
            return false;
        }
        ++i_;
        return true;
    }

    bool skipEscape() {
        // Quoted text may hold anything, brackets and bars included.
        if (i_ + 1 >= p_.size() || p_[i_ + 1] == u'Q') {
            return false;
        }
        // A control character ("\\c[") names the character after it.
        i_ += p_[i_ + 1] == u'c' ? 3 : 2;
        return i_ <= p_.size();
    }

    bool skipClass() {
        ++i_;
        if (i_ < p_.size() && p_[i_] == u'^') {
            ++i_;
        }
        // A closing bracket first is a member.
        if (i_ < p_.size() && p_[i_] == u']') {
            ++i_;
        }
        while (i_ < p_.size()) {
            const QChar c = p_[i_];
            if (c == u'\\') {
                if (!skipEscape()) {
                    return false;
                }
            } else if (c == u'[' && i_ + 1 < p_.size() && p_[i_ + 1] == u':') {
                const qsizetype end = p_.indexOf(u":]", i_ + 2);
                if (end < 0) {
                    return false;
                }
                i_ = end + 2;
            } else if (c == u']') {
                ++i_;
                return true;
            } else {
                ++i_;
            }
        }
        return false;
    }

    static constexpr char16_t kAsciiLimit = 128;
    // Past it a repeat count is read no further: only whether it is zero matters.
    static constexpr int kRepeatLimit = 100000;

    QStringView p_;
    qsizetype i_ = 0;
    bool failed_ = false;
};

}  // namespace

std::optional<LiteralPrefixes> LiteralPrefixes::of(const QString& pattern,
                                                   QRegularExpression::PatternOptions options) {
    if (options & (QRegularExpression::CaseInsensitiveOption |
                   QRegularExpression::ExtendedPatternSyntaxOption)) {
        return std::nullopt;
    }
    std::optional<QStringList> read = PrefixReader(pattern).read();
    if (!read) {
        return std::nullopt;
    }
    std::sort(read->begin(), read->end(), [](const QString& a, const QString& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    LiteralPrefixes prefixes;
    for (const QString& text : *read) {
        if (std::none_of(prefixes.texts_.cbegin(), prefixes.texts_.cend(),
                         [&](const QString& shorter) { return text.startsWith(shorter); })) {
            prefixes.texts_ << text;
            prefixes.starts_.add(text.front());
        }
    }
    return prefixes;
}

bool anyOccursIn(QStringView text, const QStringList& texts, const FirstCharacters& starts) {
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (!starts.canStart(text[i])) {
            continue;
        }
        const QStringView rest = text.sliced(i);
        for (const QString& prefix : texts) {
            if (rest.startsWith(prefix)) {
                return true;
            }
        }
    }
    return false;
}

bool LiteralPrefixes::occurIn(QStringView text) const {
    return anyOccursIn(text, texts_, starts_);
}

void FirstCharacters::add(QChar c) {
    if (c.unicode() < kAsciiLimit) {
        ascii_[c.unicode()] = true;
    } else if (!others_.contains(c)) {
        others_ += c;
    }
}

void FirstCharacters::add(const FirstCharacters& other) {
    for (int i = 0; i < kAsciiLimit; ++i) {
        ascii_[i] = ascii_[i] || other.ascii_[i];
    }
    for (const QChar c : other.others_) {
        add(c);
    }
}

bool FirstCharacters::anyIn(QStringView text) const {
    return std::any_of(text.cbegin(), text.cend(), [this](QChar c) { return canStart(c); });
}

bool FirstCharacters::hasOther(QChar c) const {
    return std::find(others_.cbegin(), others_.cend(), c) != others_.cend();
}

namespace {

// Passes over a character class that starts at `*i`; false where it cannot be read.
bool skipCharacterClass(QStringView p, qsizetype* i) {
    qsizetype j = *i + 1;
    if (j < p.size() && p[j] == u'^') {
        ++j;
    }
    // A closing bracket first is a member.
    if (j < p.size() && p[j] == u']') {
        ++j;
    }
    while (j < p.size()) {
        const QChar c = p[j];
        if (c == u'\\') {
            if (j + 1 >= p.size() || p[j + 1] == u'Q') {
                return false;
            }
            j += p[j + 1] == u'c' ? 3 : 2;
        } else if (c == u'[' && j + 1 < p.size() && p[j + 1] == u':') {
            // A named class ("[:alpha:]"); anything else that begins so is not read.
            qsizetype k = j + 2;
            while (k < p.size() && p[k].isLetter() && p[k].unicode() < 128) {
                ++k;
            }
            if (!p.sliced(k).startsWith(u":]")) {
                return false;
            }
            j = k + 2;
        } else if (c == u']') {
            *i = j + 1;
            return true;
        } else {
            ++j;
        }
    }
    return false;
}

// The length of the group opening at the start of `rest` and whether the group is plain (its
// end leaves the match going on as after any other item); 0 for an opening not read here.
qsizetype groupOpening(QStringView rest, bool* plain) {
    *plain = true;
    if (rest.size() < 2 || rest[1] == u'*') {
        return 0;
    }
    if (rest[1] != u'?') {
        return 1;
    }
    for (const char16_t* opening : {u"(?:", u"(?>", u"(?|"}) {
        if (rest.startsWith(QStringView(opening))) {
            return 3;
        }
    }
    for (const char16_t* opening : {u"(?=", u"(?!", u"(?<=", u"(?<!"}) {
        if (rest.startsWith(QStringView(opening))) {
            *plain = false;
            return QStringView(opening).size();
        }
    }
    // A named group: "(?<name>", "(?'name'", "(?P<name>".
    qsizetype nameStart = 0;
    char16_t close = u'>';
    if (rest.startsWith(u"(?<")) {
        nameStart = 3;
    } else if (rest.startsWith(u"(?'")) {
        nameStart = 3;
        close = u'\'';
    } else if (rest.startsWith(u"(?P<")) {
        nameStart = 4;
    } else {
        return 0;
    }
    qsizetype k = nameStart;
    while (k < rest.size() && rest[k].unicode() < 128 &&
           (isAsciiLetterOrDigit(rest[k].unicode()) || rest[k] == u'_')) {
        ++k;
    }
    return k > nameStart && k < rest.size() && rest[k] == close ? k + 1 : 0;
}

bool isQuantifierAt(QStringView p, qsizetype at) {
    return at < p.size() && QStringView(u"?*+{").contains(p[at]);
}

}  // namespace

std::optional<QString> withoutClosingGroup(const QString& pattern, const QString& group) {
    const QStringView p(pattern);
    if (!group.startsWith(QLatin1StringView("(?:")) || !group.endsWith(QLatin1StringView(")?"))) {
        return std::nullopt;
    }
    // For each group open around the place read, whether it is plain.
    std::vector<bool> open;
    std::vector<qsizetype> found;
    qsizetype i = 0;
    while (i < p.size()) {
        if (p.sliced(i).startsWith(group)) {
            qsizetype j = i + group.size();
            std::size_t depth = open.size();
            bool closing = !isQuantifierAt(p, j);
            while (closing && j < p.size() && p[j] == u')') {
                closing = depth > 0 && open[depth - 1] && !isQuantifierAt(p, j + 1);
                --depth;
                ++j;
            }
            if (!closing || depth != 0 || (j < p.size() && p[j] != u'|')) {
                return std::nullopt;
            }
            found.push_back(i);
            i += group.size();
            continue;
        }
        const QChar c = p[i];
        if (c == u'\\') {
            // Quoted text may hold anything; a control character ("\\c[") names the one after it.
            if (i + 1 >= p.size() || p[i + 1] == u'Q') {
                return std::nullopt;
            }
            i += p[i + 1] == u'c' ? 3 : 2;
        } else if (c == u'[') {
            if (!skipCharacterClass(p, &i)) {
                return std::nullopt;
            }
        } else if (c == u'(') {
            bool plain = true;
            const qsizetype length = groupOpening(p.sliced(i), &plain);
            if (length == 0) {
                return std::nullopt;
            }
            open.push_back(plain);
            i += length;
        } else if (c == u')') {
            if (open.empty()) {
                return std::nullopt;
            }
            open.pop_back();
            ++i;
        } else {
            ++i;
        }
    }
    if (i != p.size() || !open.empty() || found.empty()) {
        return std::nullopt;
    }
    QString result;
    qsizetype from = 0;
    for (const qsizetype at : found) {
        result += p.mid(from, at - from);
        from = at + group.size();
    }
    result += p.sliced(from);
    return result;
}

std::optional<RunHeads> withRunHeads(const QString& pattern, const QString& group) {
    const QStringView p(pattern);
    struct Open {
        bool plain = true;
        bool alternatives = false;
        int capture = -1;
    };
    std::vector<Open> open;
    RunHeads heads;
    heads.runAlternative.push_back(-1);
    int alternative = 0;
    bool found = false;
    qsizetype copied = 0;
    qsizetype i = 0;
    while (i < p.size()) {
        if (!group.isEmpty() && p.sliced(i).startsWith(group)) {
            return std::nullopt;
        }
        const QChar c = p[i];
        // Whether the item read matches exactly one character, whatever it is.
        bool single = false;
        if (c == u'\\') {
            if (i + 1 >= p.size()) {
                return std::nullopt;
            }
            const QChar e = p[i + 1];
            // Quoting, start and match-start resets, back-references.
            if (QStringView(u"QGKgk").contains(e) || (e >= u'1' && e <= u'9')) {
                return std::nullopt;
            }
            single = QStringView(u"dDsSwWhHvV").contains(e);
            i += e == u'c' ? 3 : 2;
            if (i > p.size()) {
                return std::nullopt;
            }
        } else if (c == u'[') {
            if (!skipCharacterClass(p, &i)) {
                return std::nullopt;
            }
            single = true;
        } else if (c == u'(') {
            bool plain = true;
            const qsizetype length = groupOpening(p.sliced(i), &plain);
            if (length == 0 || p.sliced(i).startsWith(u"(?|")) {
                return std::nullopt;
            }
            Open opened{plain, false, -1};
            // Capturing: "(" alone, or named (longer than the three-character openings).
            if (p[i + 1] != u'?' || (plain && length > 3)) {
                opened.capture = int(heads.runAlternative.size());
                heads.runAlternative.push_back(-1);
            }
            open.push_back(opened);
            i += length;
            continue;
        } else if (c == u')') {
            if (open.empty()) {
                return std::nullopt;
            }
            open.pop_back();
            ++i;
            continue;
        } else if (c == u'|') {
            if (open.empty()) {
                ++alternative;
            } else {
                open.back().alternatives = true;
            }
            ++i;
            continue;
        } else {
            single = c == u'.';
            ++i;
        }
        // A greedy or possessive "+" after it makes a run, which must end its alternative.
        if (!single || i >= p.size() || p[i] != u'+' || (i + 1 < p.size() && p[i + 1] == u'?')) {
            continue;
        }
        qsizetype j = i + 1;
        if (j < p.size() && p[j] == u'+') {
            ++j;
        }
        if (!group.isEmpty() && p.sliced(j).startsWith(group)) {
            j += group.size();
        }
        const qsizetype runEnd = j;
        std::size_t depth = open.size();
        bool closing = !isQuantifierAt(p, j);
        while (closing && j < p.size() && p[j] == u')') {
            closing = depth > 0 && open[depth - 1].plain && !open[depth - 1].alternatives &&
                      !isQuantifierAt(p, j + 1);
            --depth;
            ++j;
        }
        if (!closing || depth != 0 || (j < p.size() && p[j] != u'|')) {
            continue;
        }
        heads.pattern += p.mid(copied, i - copied);
        copied = runEnd;
        for (const Open& enclosing : open) {
            if (enclosing.capture > 0) {
                heads.runAlternative[std::size_t(enclosing.capture)] = alternative;
            }
        }
        found = true;
        i = runEnd;
    }
    if (!open.empty() || !found) {
        return std::nullopt;
    }
    heads.pattern += p.sliced(copied);
    return heads;
}
