#include "ZelvoKit/markup/ZVMarkupEncoder.h"

#include "ZelvoKit/markup/XMLEncoding.h"
#include "ZelvoKit/support/log/ZVErrorLog.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

#include <algorithm>
#include <deque>
#include <limits>
#include <utility>
#include <vector>

namespace {

const QString kRootElement = QStringLiteral("msg");
const QString kOpeningMarkup = QStringLiteral("zvp");
const QString kClosingMarkup = QStringLiteral("zvs");
// Up to this length a text is scanned for markers in one pass of our own.
constexpr qsizetype kShortText = 64;
// Every text matched holds no unpaired surrogates (the constructor drops them), so the engine
// need not check it. It would check from the offset to the text's end at each match, and a line
// is matched from an offset at each of its markers, links and lines.
constexpr QRegularExpression::MatchOptions kUnchecked =
    QRegularExpression::DontCheckSubjectStringMatchOption;

// What a line's scan notes about an ASCII character: that the line ends there, or that it can
// begin inline markup or is not written as it is.
constexpr std::uint8_t kLineScanSpecial = 1;
constexpr std::uint8_t kLineScanBreak = 2;

constexpr std::array<std::uint8_t, FirstCharacters::kAsciiLimit> kLineScanOfXml = [] {
    std::array<std::uint8_t, FirstCharacters::kAsciiLimit> table{};
    for (char16_t u = 0; u < table.size(); ++u) {
        table[u] = isWrittenAsIs(QChar(u)) ? 0 : kLineScanSpecial;
    }
    table[u'\n'] |= kLineScanBreak;
    return table;
}();

// The end of the character that starts at `position`, so that a scan never stops inside a
// surrogate pair.
qsizetype nextCharacter(QStringView text, qsizetype position) {
    if (position + 1 < text.size() && text[position].isHighSurrogate() &&
        text[position + 1].isLowSurrogate()) {
        return position + 2;
    }
    return position + 1;
}

// The text without surrogates that have no partner. The XML could not carry them anyway, and the
// pattern matching refuses text that holds one, which would cost the whole message its formatting.
QString withoutUnpairedSurrogates(const QString& text) {
    const qsizetype size = text.size();
    const QChar* units = text.constData();
    qsizetype i = 0;
    while (i < size && !units[i].isSurrogate()) {
        ++i;
    }
    if (i == size) {
        return text;
    }
    QString result = text.left(i);
    result.reserve(size);
    for (; i < size; ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < size && text[i + 1].isLowSurrogate()) {
            result += c;
            result += text[++i];
        } else if (!c.isSurrogate()) {
            result += c;
        }
    }
    return result;
}

// The end of the line that begins at `from`, and whether the line is plain: it holds no character
// that can begin inline markup (`starts`, none when unknown) and none that the XML escapes or
// drops. `scan` is what ZVMarkupEncoder::lineScan_ holds.
qsizetype scanLine(const QString& text, qsizetype from,
                   const std::array<std::uint8_t, FirstCharacters::kAsciiLimit>& scan,
                   const std::optional<FirstCharacters>& starts, bool* plain) {
    const qsizetype size = text.size();
    if (!starts) {
        *plain = false;
        const qsizetype end = text.indexOf(QLatin1Char('\n'), from);
        return end < 0 ? size : end;
    }
    const QChar* units = text.constData();
    bool special = false;
    qsizetype i = from;
    for (; i < size; ++i) {
        const QChar c = units[i];
        if (c.unicode() < scan.size()) {
            if (const std::uint8_t noted = scan[c.unicode()]) {
                if (noted & kLineScanBreak) {
                    break;
                }
                special = true;
            }
        } else if (!special && (!isWrittenAsIs(c) || starts->canStart(c))) {
            special = true;
        }
    }
    *plain = !special;
    return i;
}

QStringList capturesOf(const QRegularExpressionMatch& match) {
    QStringList captures;
    for (int i = 0; i <= match.lastCapturedIndex(); ++i) {
        // A group that took no part gives "" (captured() gives a null string for it).
        captures << (match.capturedStart(i) < 0 ? QStringLiteral("") : match.captured(i));
    }
    return captures;
}

// What a line type that matches at every line start captures: its empty match alone.
const QStringList& lineStartCaptures() {
    static const QStringList captures{QStringLiteral("")};
    return captures;
}

}  // namespace

// Where the end pattern of a marker first matched from some scan position on. Scans only move
// forward, so a later search can reuse an earlier answer: a match at or after the new position is
// still the first one, and no match from an earlier position means none from a later one. This
// keeps a line full of unmatched markers linear.
struct ZVMarkupEncoder::EndSearch {
    qsizetype from = -1;
    qsizetype matchStart = -1;
    qsizetype markerStart = -1;
    qsizetype markerEnd = -1;
    bool found = false;
};

struct ZVMarkupEncoder::LineSearch {
    qsizetype from = -1;
    QRegularExpressionMatch match;
    // Where the match found starts; -1 for none. Kept apart: every line asks.
    qsizetype matchStart = -1;
    bool usable = true;
};

// An entry of a line state with what the lines ask of it resolved once: its line type, that
// type's search ahead and the entry's next state.
struct ZVMarkupEncoder::LineChoice {
    const ZVParserState* entry = nullptr;
    // Null for a type the definition does not have, or whose pattern did not compile.
    const ZVLineType* type = nullptr;
    // Index of the type's search ahead; -1 for a type matched at each line.
    int search = -1;
    const std::vector<ZVParserState>* next = nullptr;
    bool nextKnown = false;
    // The name of the entry's one tag when that is an empty element without attributes ("br/"),
    // which a line then writes without going through its tags.
    const QString* emptyElement = nullptr;
};

QString ZVMarkupEncoder::xmlWithMessage(const QString& message,
                                        const std::optional<QStringList>& files) {
    return ZVMarkupEncoder(message, files).result();
}

QByteArray ZVMarkupEncoder::dataWithMessage(const QString& message) {
    return ZVMarkupEncoder(message, std::nullopt).data();
}

void ZVMarkupEncoder::resetToDefaultSyntax() {
    ZVMarkupSyntax::deleteServerSyntax();
}

QString ZVMarkupEncoder::markupForEmoticon(const QString& name) {
    const std::shared_ptr<ZVMarkupSyntax> syntax = ZVMarkupSyntax::syntax();
    const QString kind = QLatin1Char('e') + name;
    const QString preferred = QStringLiteral("((%1))").arg(name);
    QStringList codes;
    for (auto it = syntax->emoticonNames().cbegin(); it != syntax->emoticonNames().cend(); ++it) {
        if (it.value() == kind) {
            codes << it.key();
        }
    }
    // A fixed order, so that the answer does not depend on how the table happens to be stored.
    codes.sort();
    QString answer = QStringLiteral("");
    for (const QString& code : codes) {
        if (code.compare(preferred, Qt::CaseInsensitive) == 0) {
            return code;
        }
        answer = code;
    }
    return answer;
}

ZVMarkupEncoder::ZVMarkupEncoder(const QString& message, std::optional<QStringList> files,
                                 std::shared_ptr<ZVMarkupSyntax> syntax)
    : syntax_(syntax ? std::move(syntax) : ZVMarkupSyntax::syntax()), files_(std::move(files)) {
    for (auto it = syntax_->multiWordTags().keyBegin(); it != syntax_->multiWordTags().keyEnd();
         ++it) {
        if (!it->isEmpty()) {
            multiWordMarkers_ << *it;
            multiWordMarkerStarts_.add(it->front());
        }
    }
    if (syntax_->singleWordPrefixes()) {
        markupStarts_ = multiWordMarkerStarts_;
        markupStarts_->add(syntax_->singleWordPrefixes()->starts());
        const auto& starts = markupStarts_->asciiCharacters();
        for (std::size_t u = 0; u < lineScan_.size(); ++u) {
            lineScan_[u] = kLineScanOfXml[u] | std::uint8_t(starts[u]);
        }
    }
    const QString text = withoutUnpairedSurrogates(message);
    if (!syntax_->isValid()) {
        writeUnformatted(text);
        return;
    }
    parseMessage(text);
    if (xml_.openElementCount() > 0 || !xml_.hasSingleRoot(kRootElement)) {
        // Only a faulty definition gets here; what it wrote would not read back.
        ZVLogError(u"ZVMarkupEncoder::ParseMessage: the syntax left no single msg element");
        xml_ = ZVXMLComposer();
        writeUnformatted(text);
    }
}

void ZVMarkupEncoder::writeUnformatted(const QString& message) {
    xml_.startElement(kRootElement);
    xml_.addText(message);
    // The attachments stay listed, so that nothing treats them as removed from the message.
    injectFiles();
    xml_.endElement(kRootElement);
}

void ZVMarkupEncoder::parseMessage(const QString& text) {
    const ZVMarkupSyntax& syntax = *syntax_;
    qsizetype position = 0;
    const qsizetype length = text.size();
    // Each line's pattern is matched against the whole message (its end and its line starts stay
    // visible to the pattern), unchecked.
    const QRegularExpression::MatchOptions lineMatchOptions =
        QRegularExpression::AnchorAtOffsetMatchOption | kUnchecked;
    const QRegularExpression::MatchOptions searchOptions =
        lineMatchOptions & ~QRegularExpression::AnchorAtOffsetMatchOption;
    // Where each line type next matches. One unanchored search from a line finds the first place
    // on where the type matches: no line before it can match, and a line starting there gets the
    // match an anchored match would give. So a type that never matches costs one search, not one
    // per line. Lines only move forward.
    std::vector<std::pair<const ZVLineType*, LineSearch>> searches;
    const auto searchOf = [&](const ZVLineType& type) -> int {
        for (std::size_t i = 0; i < searches.size(); ++i) {
            if (searches[i].first == &type) {
                return int(i);
            }
        }
        searches.emplace_back(&type, LineSearch());
        return int(searches.size() - 1);
    };
    QRegularExpressionMatch anchored;
    const auto matchLine = [&](const LineChoice& choice) -> const QRegularExpressionMatch* {
        const ZVLineType& type = *choice.type;
        if (choice.search >= 0) {
            LineSearch& search = searches[std::size_t(choice.search)].second;
            if (search.usable && (search.from < 0 || search.from > position ||
                                  (search.matchStart >= 0 && search.matchStart < position))) {
                search.from = position;
                search.match = type.regex()->match(text, position, QRegularExpression::NormalMatch,
                                                   searchOptions);
                search.matchStart = search.match.hasMatch() ? search.match.capturedStart(0) : -1;
                // A search that reached the engine's step limit says nothing about the lines
                // after it, while each line's own match has the whole limit to itself.
                search.usable = search.match.isValid();
            }
            if (search.usable) {
                return search.matchStart == position ? &search.match : nullptr;
            }
        }
        anchored =
            type.regex()->match(text, position, QRegularExpression::NormalMatch, lineMatchOptions);
        return anchored.hasMatch() ? &anchored : nullptr;
    };
    // Each state's entries resolved once, not at every line; a line mostly stays in the state of
    // the line before, which then costs one comparison. A deque keeps them in place as others
    // are added.
    struct StateChoices {
        const std::vector<ZVParserState>* entries = nullptr;
        std::vector<LineChoice> choices;
        // Lines that start before this position take `quiet`, an entry whose type matches at
        // every line start: the searches ahead of the types before it found none of them there.
        qsizetype quietUntil = -1;
        LineChoice* quiet = nullptr;
    };
    std::deque<StateChoices> states;
    const auto resolve = [&](const std::vector<ZVParserState>* entries) -> StateChoices& {
        for (StateChoices& known : states) {
            if (known.entries == entries) {
                return known;
            }
        }
        StateChoices& state = states.emplace_back();
        state.entries = entries;
        for (const ZVParserState& entry : *entries) {
            LineChoice choice;
            choice.entry = &entry;
            if (entry.tags().size() == 1) {
                const ZVParserTag& tag = entry.tags().front();
                if (tag.type() == ZVParserTag::Empty && !tag.preserveContent() &&
                    !tag.attributeMap()) {
                    choice.emptyElement = &tag.name();
                }
            }
            const auto type = syntax.lineTypes().constFind(entry.lineType());
            if (type != syntax.lineTypes().cend() && type->regex()) {
                choice.type = &*type;
                if (type->canSearchAhead() && !type->matchesEveryLineStart()) {
                    choice.search = searchOf(*type);
                }
            }
            state.choices.push_back(choice);
        }
        return state;
    };
    const QStringList* const lineStart = &lineStartCaptures();
    // Null once a line matched no entry of its state: no state is left to continue from.
    const std::vector<ZVParserState>* entries = syntax.lineStates(syntax.startState());
    StateChoices* state = nullptr;
    while (position < length) {
        LineChoice* chosen = nullptr;
        // Pointed to, not copied: a copy's reference count costs a locked instruction per line.
        const QStringList* captures = nullptr;
        QStringList matched;
        int flags = 0;
        if (entries && (!state || state->entries != entries)) {
            state = &resolve(entries);
        }
        if (entries && position < state->quietUntil) {
            chosen = state->quiet;
            flags = chosen->type->flags();
            captures = lineStart;
        } else if (entries) {
            // Where the first of the types tried next matches, as far as the searches tell.
            qsizetype quietUntil = std::numeric_limits<qsizetype>::max();
            bool searched = true;
            for (LineChoice& choice : state->choices) {
                if (choice.type == nullptr) {
                    continue;
                }
                flags = choice.type->flags();
                if (choice.type->matchesEveryLineStart()) {
                    chosen = &choice;
                    captures = lineStart;
                    if (searched) {
                        state->quietUntil = quietUntil;
                        state->quiet = &choice;
                    }
                    break;
                }
                if (const QRegularExpressionMatch* match = matchLine(choice)) {
                    chosen = &choice;
                    matched = capturesOf(*match);
                    captures = &matched;
                    break;
                }
                const LineSearch* search =
                    choice.search < 0 ? nullptr : &searches[std::size_t(choice.search)].second;
                if (search && search->usable) {
                    if (search->matchStart >= 0) {
                        quietUntil = std::min(quietUntil, search->matchStart);
                    }
                } else {
                    searched = false;
                }
            }
        }
        bool plain = false;
        const qsizetype lineEnd = scanLine(text, position, lineScan_, markupStarts_, &plain);
        QStringView line = QStringView(text).mid(position, lineEnd - position);
        position = lineEnd + 1;

        if (chosen) {
            if (!chosen->nextKnown) {
                chosen->next = syntax.lineStates(chosen->entry->nextState());
                chosen->nextKnown = true;
            }
            entries = chosen->next;
            if (chosen->emptyElement) {
                xml_.addEmptyElement(*chosen->emptyElement);
            } else {
                // What the block tags leave of a plain line is plain as well.
                line = processBlockTags(chosen->entry->tags(), line, captures);
            }
        } else {
            entries = nullptr;
        }
        if (flags & ZVLineType::Inline) {
            if (plain) {
                xml_.addTextAsIs(line);
            } else {
                processLongTags(line);
            }
        } else if (flags & ZVLineType::Drop) {
        } else if (flags & ZVLineType::Verbatim) {
            if (plain) {
                xml_.addTextAsIs(line);
            } else {
                xml_.addText(line);
            }
            xml_.addText(u"\n");
        } else {
            ZVLogError(u"Unknown line type");
        }
    }
    // The last entry of the state closes what the definition left open, the root included.
    if (entries && !entries->empty()) {
        processBlockTags(entries->back().tags(), QStringView(), nullptr);
    }
}

QStringView ZVMarkupEncoder::processBlockTags(const std::vector<ZVParserTag>& tags,
                                              QStringView line, const QStringList* matches) {
    static const ZVXMLComposer::Attributes none;
    const bool hasMarker = matches && matches->size() >= 2;
    for (const ZVParserTag& tag : tags) {
        if (!(hasMarker && tag.preserveContent()) && !tag.attributeMap()) {
            // Most tags of most lines: nothing to build for their attributes.
            if (tag.type() == ZVParserTag::Empty) {
                xml_.addEmptyElement(tag.name());
            } else {
                writeBlockTag(tag, none, nullptr);
            }
            continue;
        }
        const QString marker = hasMarker ? matches->at(1) : QString();
        if (hasMarker && tag.preserveContent()) {
            writeBlockTag(tag, {{kOpeningMarkup, marker}}, &marker);
            line = line.sliced(std::min(marker.size(), line.size()));
        } else if (auto mapped = tag.attributesFromMatches(matches)) {
            writeBlockTag(tag, *mapped, nullptr);
        } else {
            writeBlockTag(tag, none, nullptr);
        }
    }
    return line;
}

void ZVMarkupEncoder::writeBlockTag(const ZVParserTag& tag,
                                    const ZVXMLComposer::Attributes& attributes,
                                    const QString* closingMarker) {
    switch (tag.type()) {
        case ZVParserTag::Opening:
            xml_.startElement(tag.name(), attributes);
            break;
        case ZVParserTag::Empty:
            xml_.addEmptyElement(tag.name(), attributes);
            break;
        case ZVParserTag::Closing:
            if (closingMarker) {
                xml_.addAttribute(kClosingMarkup, *closingMarker, xml_.currentElement());
            }
            if (tag.name() == kRootElement) {
                injectFiles();
            }
            xml_.endElement(tag.name());
            break;
    }
}

void ZVMarkupEncoder::processLongTags(QStringView text) {
    if (text.isEmpty()) {
        return;
    }
    // Most lines hold no character that can begin any markup: one pass tells.
    if (markupStarts_ && !markupStarts_->anyIn(text)) {
        xml_.addText(text);
        return;
    }
    const ZVMarkupSyntax& syntax = *syntax_;
    // Only a marker of a tag can start one: most lines hold none, and skip the search.
    if (!holdsMultiWordMarker(text)) {
        processSingleTokens(text);
        return;
    }
    const QRegularExpression& startPattern = *syntax.multiWordStart();
    QHash<QString, EndSearch> endSearches;
    qsizetype done = 0;
    qsizetype scan = 0;
    while (scan < text.size()) {
        const QRegularExpressionMatch start =
            startPattern.match(text, scan, QRegularExpression::NormalMatch, kUnchecked);
        if (!start.hasMatch()) {
            break;
        }
        const qsizetype markerStart = start.capturedStart(1);
        const qsizetype markerEnd = start.capturedEnd(1);
        const QString marker = start.captured(1);
        const qsizetype previousScan = scan;
        bool formed = false;
        const QString name = syntax.multiWordTags().value(marker);
        const auto endPattern = syntax.multiWordEnd().constFind(marker);
        if (markerStart >= done && !marker.isEmpty() && !name.isEmpty() &&
            !xml_.isElementOpen(name) && endPattern != syntax.multiWordEnd().cend()) {
            EndSearch& search = endSearches[marker];
            if (search.from < 0 || search.from > markerEnd ||
                (search.found && search.matchStart < markerEnd)) {
                const QRegularExpressionMatch end =
                    endPattern->match(text, markerEnd, QRegularExpression::NormalMatch, kUnchecked);
                // A search that reached the engine's step limit is no answer for later markers.
                search = {end.isValid() ? markerEnd : -1, end.capturedStart(0),
                          end.capturedStart(1), end.capturedEnd(1),
                          end.hasMatch() && end.capturedStart(1) >= 0};
            }
            if (search.found && search.markerStart >= markerEnd &&
                search.markerEnd > search.markerStart) {
                processSingleTokens(text.mid(done, markerStart - done));
                xml_.startElement(
                    name, {{kOpeningMarkup, marker},
                           {kClosingMarkup,
                            text.mid(search.markerStart, search.markerEnd - search.markerStart)
                                .toString()}});
                processLongTags(text.mid(markerEnd, search.markerStart - markerEnd));
                xml_.endElement(name);
                scan = done = search.markerEnd;
                formed = true;
            }
        }
        if (!formed) {
            scan = std::max(markerEnd, start.capturedEnd(0));
        }
        if (scan <= previousScan) {
            scan = nextCharacter(text, previousScan);
        }
    }
    processSingleTokens(text.mid(done));
}

bool ZVMarkupEncoder::holdsMultiWordMarker(QStringView text) const {
    if (text.size() > kShortText) {
        // A one-character marker takes the library's faster character scan.
        return std::any_of(
            multiWordMarkers_.cbegin(), multiWordMarkers_.cend(), [&](const QString& marker) {
                return marker.size() == 1 ? text.contains(marker.front()) : text.contains(marker);
            });
    }
    // A short line costs less in one pass than in a library call per marker.
    return anyOccursIn(text, multiWordMarkers_, multiWordMarkerStarts_);
}

// A link's token that its link did not take whole, in a word of links such as
// "http://a.example)http://b.example)": the next links start inside the same run of the pattern,
// which ends where this one ends. Found by the whole pattern (or its variant without the
// description); the run heads then tell where each next match starts, and a link whose run's
// first character lies inside this run, in the same alternative, ends its token where this token
// ends. Where the run starts and ends is asked of the engine once, when a later head falls inside
// the token. One is kept for each alternative: "http://a.example)www.b.example)" cuts links of two
// in turn.
struct ZVMarkupEncoder::LinkRun {
    const QRegularExpression* engine = nullptr;
    int group = 0;
    qsizetype matchStart = -1;
    // The end of the run's first character: a head ending before it starts outside the run.
    qsizetype firstEnd = -1;
    // -1 until asked.
    qsizetype runEnd = -1;
    qsizetype tokenEnd = -1;
};

// What addLink() asks of the tokens that end in one place, kept between them: the description's
// start and end found after a place, and where each opener of the word is closed. The tokens'
// starts only move forward, so each answer holds for the next token or a scan goes on from it.
class ZVMarkupEncoder::LinkScan {
public:
    LinkScan(QStringView text, const ZVMarkupSyntax& syntax) : text_(text), syntax_(syntax) {}

    // Takes up what held for the tokens ending at `end`; forgets what held for tokens ending
    // before `from`, where no token will.
    void endAt(qsizetype end, qsizetype from) {
        std::erase_if(ends_, [from](const End& kept) { return kept.end <= from; });
        const auto kept = std::find_if(ends_.begin(), ends_.end(),
                                       [end](const End& known) { return known.end == end; });
        if (kept == ends_.end()) {
            current_ = &ends_.emplace_back();
            current_->end = end;
        } else {
            current_ = &*kept;
        }
    }
    qsizetype prefixAt(const QString& prefix, qsizetype from) {
        return find(prefix, from, &current_->prefix);
    }
    qsizetype suffixAt(const QString& suffix, qsizetype from) {
        return find(suffix, from, &current_->suffix);
    }
    // ZVMarkupEncoder::stripLink() of the token from `start` to the end, without walking again
    // through a group of parentheses that an earlier token's walk has passed.
    qsizetype strippedLength(qsizetype start);

private:
    struct Found {
        qsizetype from = -1;
        qsizetype at = -1;
    };

    struct End {
        qsizetype end = -1;
        Found prefix;
        Found suffix;
        // For an opener's place, where the group it opens closes before the end; kNeverClosed
        // when it does not.
        QHash<qsizetype, qsizetype> closes;
    };

    qsizetype find(const QString& needle, qsizetype from, Found* found) const {
        if (found->from < 0 || found->from > from || (found->at >= 0 && found->at < from)) {
            *found = {from, text_.first(current_->end).indexOf(needle, from)};
        }
        return found->at;
    }

    static constexpr qsizetype kNeverClosed = -1;

    QStringView text_;
    const ZVMarkupSyntax& syntax_;
    // A few at most: the tokens of a word end where its runs do.
    std::deque<End> ends_;
    End* current_ = nullptr;
};

qsizetype ZVMarkupEncoder::LinkScan::strippedLength(qsizetype start) {
    const qsizetype end = current_->end;
    QHash<qsizetype, qsizetype>& closes = current_->closes;
    const QString& openers = syntax_.openingParentheses();
    const QString& closers = syntax_.closingParentheses();
    // The openers not closed yet, with the closer each expects.
    std::vector<std::pair<qsizetype, QChar>> open;
    qsizetype balance = start;
    qsizetype i = start;
    while (i < end) {
        const QChar c = text_[i];
        if (openers.contains(c)) {
            const auto known = closes.constFind(i);
            if (known == closes.cend()) {
                open.emplace_back(i, syntax_.parenthesesMap().value(c));
                ++i;
                continue;
            }
            if (*known == kNeverClosed) {
                // Nothing around it closes either: no place after it is balanced.
                break;
            }
            // The group's walk is the one it had: only the last opener's closer counts inside.
            i = *known + 1;
            if (open.empty()) {
                balance = i;
            }
            continue;
        }
        if (closers.contains(c)) {
            if (!open.empty() && open.back().second == c) {
                closes.insert(open.back().first, i);
                open.pop_back();
            } else if (open.empty()) {
                break;
            }
        }
        if (open.empty()) {
            balance = i + 1;
        }
        ++i;
    }
    for (const auto& opener : open) {
        closes.insert(opener.first, kNeverClosed);
    }
    while (balance > start && syntax_.punctuation().contains(text_[balance - 1])) {
        --balance;
    }
    return balance - start;
}

void ZVMarkupEncoder::processSingleTokens(QStringView text) {
    if (text.isEmpty()) {
        return;
    }
    const ZVMarkupSyntax& syntax = *syntax_;
    // Most lines hold nothing a match could begin with: they skip the engine.
    if (syntax.singleWordPrefixes() && !syntax.singleWordPrefixes()->occurIn(text)) {
        xml_.addText(text);
        return;
    }
    const QRegularExpression& pattern = *syntax.singleWordMarkup();
    // Each link followed by a description start makes the whole pattern read on to the next
    // description end or line break, the rest of the text when none follows. Past the text's last
    // description end the variant without the description finds the very same matches (the
    // description could close nowhere there), and reads only what a match takes.
    const std::optional<QRegularExpression>& withoutDescription =
        syntax.singleWordMarkupWithoutDescription();
    const qsizetype lastDescriptionEnd =
        withoutDescription ? text.lastIndexOf(syntax.urlDescriptionSuffix().front()) : 0;
    const std::optional<QRegularExpression>& heads = syntax.singleWordRunHeads();
    const QStringList& tags = syntax.singleWordTags();
    const QRegularExpression::MatchOptions anchored =
        QRegularExpression::AnchorAtOffsetMatchOption | kUnchecked;
    const auto usableGroup = [&](const QRegularExpressionMatch& match, qsizetype position) {
        const int groups = std::min<int>(match.lastCapturedIndex(), int(tags.size()));
        for (int i = 1; i <= groups; ++i) {
            if (match.capturedStart(i) >= position && match.capturedLength(i) > 0) {
                return i;
            }
        }
        return 0;
    };
    // The last long cut token of each alternative: a word may hold links of several.
    std::vector<LinkRun> runs;
    qsizetype runsEnd = -1;
    // Whether a head ending at `headEnd` has its run's first character inside the run.
    const auto insideRun = [&](LinkRun& run, qsizetype headEnd) {
        if (headEnd > run.tokenEnd) {
            return false;
        }
        if (run.runEnd < 0) {
            if (run.firstEnd < 0) {
                const QRegularExpressionMatch first =
                    heads->match(text, run.matchStart, QRegularExpression::NormalMatch, anchored);
                run.firstEnd = first.hasMatch() && usableGroup(first, run.matchStart) == run.group
                                   ? first.capturedEnd(0)
                                   : std::numeric_limits<qsizetype>::max();
            }
            // The run alone, where a description may follow it.
            const bool described = run.engine == &pattern && withoutDescription;
            const QRegularExpressionMatch bare =
                described ? withoutDescription->match(text, run.matchStart,
                                                      QRegularExpression::NormalMatch, anchored)
                          : QRegularExpressionMatch();
            run.runEnd = !described ? run.tokenEnd : bare.hasMatch() ? bare.capturedEnd(0) : 0;
        }
        return headEnd >= run.firstEnd && headEnd <= run.runEnd;
    };
    LinkScan scan(text, syntax);
    qsizetype position = 0;
    while (position < text.size()) {
        const QRegularExpression& engine =
            withoutDescription && position > lastDescriptionEnd ? *withoutDescription : pattern;
        // The match the token comes from: the whole pattern's, or the heads' where that is the
        // same.
        QRegularExpressionMatch match;
        bool whole = true;
        int group = 0;
        qsizetype tokenEnd = -1;
        qsizetype firstEnd = -1;
        // Inside a token that its link did not take: the heads find the next match without
        // reading that token's run again.
        if (position < runsEnd) {
            QRegularExpressionMatch head =
                heads->match(text, position, QRegularExpression::NormalMatch, kUnchecked);
            group = head.hasMatch() ? usableGroup(head, position) : 0;
            const int alternative = syntax.runAlternativeOf(group);
            LinkRun* run = alternative >= 0 && std::size_t(alternative) < runs.size()
                               ? &runs[std::size_t(alternative)]
                               : nullptr;
            if (head.hasMatch() && alternative < 0) {
                // No run in it: the heads' captures are the pattern's own.
                match = std::move(head);
                whole = false;
                tokenEnd = group > 0 ? match.capturedEnd(group) : -1;
            } else if (run && run->engine == &engine && insideRun(*run, head.capturedEnd(0))) {
                match = std::move(head);
                whole = false;
                tokenEnd = run->tokenEnd;
            } else if (group > 0) {
                // A link of another run: the pattern read from its start alone.
                firstEnd = head.capturedEnd(0);
                match = engine.match(text, head.capturedStart(0), QRegularExpression::NormalMatch,
                                     anchored);
                if (!match.hasMatch() || usableGroup(match, position) != group) {
                    match = QRegularExpressionMatch();
                }
            }
        }
        if (!match.hasMatch()) {
            match = engine.match(text, position, QRegularExpression::NormalMatch, kUnchecked);
            if (!match.hasMatch()) {
                break;
            }
            group = usableGroup(match, position);
            firstEnd = -1;
        }
        if (group == 0) {
            // Nothing usable in this match: its first character is plain text.
            const qsizetype next = nextCharacter(text, std::max(position, match.capturedStart(0)));
            xml_.addText(text.mid(position, next - position));
            position = next;
            continue;
        }
        const qsizetype tokenStart = match.capturedStart(group);
        if (whole) {
            tokenEnd = match.capturedEnd(group);
        }
        const QStringView token = text.sliced(tokenStart, tokenEnd - tokenStart);
        const QString& tag = tags[group - 1];
        xml_.addText(text.mid(position, tokenStart - position));
        qsizetype consumed = token.size();
        if (tag == QLatin1StringView("emo")) {
            consumed = addEmoticon(token.toString());
        } else if (tag.startsWith(QLatin1StringView("link"))) {
            if (heads) {
                scan.endAt(tokenEnd, position);
            }
            consumed = addLink(token, tag.section(QLatin1Char(':'), 1, 1), heads ? &scan : nullptr,
                               tokenStart);
        } else {
            xml_.addText(token);
        }
        position = tokenStart + std::max<qsizetype>(consumed, 1);
        // A token of a run left long unfinished: the links after start inside it. A short rest
        // costs the pattern little to read again.
        if (const int alternative = syntax.runAlternativeOf(group);
            heads && whole && tokenEnd - position >= kShortText && alternative >= 0) {
            if (std::size_t(alternative) >= runs.size()) {
                runs.resize(std::size_t(alternative) + 1);
            }
            runsEnd = std::max(runsEnd, tokenEnd);
            runs[std::size_t(alternative)] = {.engine = &engine,
                                              .group = group,
                                              .matchStart = match.capturedStart(0),
                                              .firstEnd = firstEnd,
                                              .tokenEnd = tokenEnd};
        }
    }
    if (position < text.size()) {
        xml_.addText(text.mid(position));
    }
}

qsizetype ZVMarkupEncoder::addEmoticon(const QString& token) {
    const auto kind = syntax_->emoticonNames().constFind(token);
    if (kind == syntax_->emoticonNames().cend()) {
        xml_.addText(token);
        return token.size();
    }
    xml_.startElement(QStringLiteral("emo"), {{QStringLiteral("kind"), *kind}});
    xml_.addText(token);
    xml_.endElement(QStringLiteral("emo"));
    return token.size();
}

qsizetype ZVMarkupEncoder::addLink(QStringView token, const QString& schema, LinkScan* scan,
                                   qsizetype at) {
    const QString& prefix = syntax_->urlDescriptionPrefix();
    const QString& suffix = syntax_->urlDescriptionSuffix();
    // Places in the token, found in the text that `scan` reads.
    const auto inToken = [at](qsizetype place) { return place < 0 ? place : place - at; };
    qsizetype prefixAt = -1;
    if (!prefix.isEmpty()) {
        prefixAt = scan ? inToken(scan->prefixAt(prefix, at)) : token.indexOf(prefix);
    }
    qsizetype suffixAt = -1;
    if (prefixAt >= 0 && !suffix.isEmpty()) {
        const qsizetype from = prefixAt + prefix.size();
        suffixAt = scan ? inToken(scan->suffixAt(suffix, at + from)) : token.indexOf(suffix, from);
    }
    QStringView address;
    QStringView visible;
    qsizetype consumed = 0;
    ZVXMLComposer::Attributes markup;
    if (suffixAt >= 0) {
        address = token.first(prefixAt);
        visible = token.sliced(prefixAt + prefix.size(), suffixAt - prefixAt - prefix.size());
        markup = {{kOpeningMarkup, token.first(prefixAt + prefix.size()).toString()},
                  {kClosingMarkup, suffix}};
        consumed = suffixAt + suffix.size();
    } else {
        address = token.first(scan ? scan->strippedLength(at) : stripLink(token));
        visible = address;
        consumed = address.size();
    }
    if (address.isEmpty()) {
        xml_.addText(token);
        return token.size();
    }
    ZVXMLComposer::Attributes attributes{
        {QStringLiteral("href"),
         schema.isEmpty() ? address.toString() : QStringLiteral("%1://%2").arg(schema, address)}};
    attributes.insert(attributes.end(), markup.begin(), markup.end());
    xml_.startElement(QStringLiteral("a"), attributes);
    xml_.addText(visible);
    xml_.endElement(QStringLiteral("a"));
    return consumed;
}

qsizetype ZVMarkupEncoder::stripLink(QStringView token) const {
    const ZVMarkupSyntax& syntax = *syntax_;
    QString expected;
    qsizetype balance = 0;
    for (qsizetype i = 0; i < token.size(); ++i) {
        const QChar c = token[i];
        if (syntax.openingParentheses().contains(c)) {
            expected += syntax.parenthesesMap().value(c);
            continue;
        }
        if (syntax.closingParentheses().contains(c)) {
            if (!expected.isEmpty() && expected.back() == c) {
                expected.chop(1);
            } else if (expected.isEmpty()) {
                // A closer the address never opened belongs to the text around it: "(see x.com)".
                break;
            }
        }
        if (expected.isEmpty()) {
            balance = i + 1;
        }
    }
    while (balance > 0 && syntax.punctuation().contains(token[balance - 1])) {
        --balance;
    }
    return balance;
}

void ZVMarkupEncoder::injectFiles() {
    if (!files_) {
        return;
    }
    for (const QString& key : *files_) {
        xml_.addEmptyElement(QStringLiteral("file"), {{QStringLiteral("key"), key}});
    }
}
