/*
 * Builds text by appending runs in order, each starting where the string ended, so runs stay
 * sorted, gapless and never empty. runAt() finds a run by binary search over those starts.
 * isSameAs() compares strings first, then runs with neighbours of one look merged by sameLook(),
 * so two texts split differently still match. A placeholder run never merges or matches, since
 * sameLook() rejects any look holding a placeholder.
 */
#include "platform/ui/text/StyledText.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace platform {

bool turnsRightToLeft(QChar c) {
    switch (c.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
            return true;
        default:
            return false;
    }
}

bool sameLook(const TextLook& a, const TextLook& b) {
    return !a.placeholder && !b.placeholder && a.font == b.font && a.foreground == b.foreground &&
           a.background == b.background && a.underline == b.underline &&
           a.strikethrough == b.strikethrough && a.paragraph == b.paragraph;
}

void StyledText::append(const QString& text, const TextLook& look) {
    if (text.isEmpty()) {
        return;
    }
    // The new run's location is the old length, taken before the string grows: appending "ab" then
    // "cde" gives runs at 0 and 2.
    runs_.push_back({length(), static_cast<int>(text.size()), look});
    string_ += text;
}

void StyledText::appendPlaceholder(const TextLook& look, PlaceholderCallback callback) {
    TextLook placeholderLook = look;
    placeholderLook.placeholder = std::move(callback);
    append(QString(QChar::ObjectReplacementCharacter), placeholderLook);
}

const TextLookRun* StyledText::runAt(int index) const {
    if (runs_.empty()) {
        return nullptr;
    }
    // upper_bound finds the first run starting after `index`, and the run before it holds `index`:
    // with runs at 0 and 5, index 7 gives the end, so the run at 5.
    const auto it =
        std::upper_bound(runs_.begin(), runs_.end(), index,
                         [](int i, const TextLookRun& run) { return i < run.location; });
    return it == runs_.begin() ? &runs_.front() : &*std::prev(it);
}

namespace {

// Where each run ends and its look, with neighbouring runs of one look joined.
std::vector<std::pair<int, const TextLook*>> joinedRuns(const std::vector<TextLookRun>& runs) {
    std::vector<std::pair<int, const TextLook*>> joined;
    joined.reserve(runs.size());
    for (const TextLookRun& run : runs) {
        if (!joined.empty() && sameLook(*joined.back().second, run.look)) {
            // Only the end moves; the pointer keeps the first run's look, which sameLook() found
            // equal.
            joined.back().first = run.location + run.length;
        } else {
            joined.emplace_back(run.location + run.length, &run.look);
        }
    }
    return joined;
}

}  // namespace

bool StyledText::isSameAs(const StyledText& other) const {
    // Different strings fail here, before any runs are joined.
    if (string_ != other.string_) {
        return false;
    }
    const auto mine = joinedRuns(runs_);
    const auto theirs = joinedRuns(other.runs_);
    return std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end(),
                      [](const auto& a, const auto& b) {
                          return a.first == b.first && sameLook(*a.second, *b.second);
                      });
}

}  // namespace platform
