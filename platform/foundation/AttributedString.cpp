/*
 * Implements run-based attributed text. Every edit clips its range and splits runs so that the
 * range begins and ends on run boundaries. It then changes or replaces the runs within and calls
 * coalesce(), which drops empty runs, merges equal neighbours and recomputes every location from
 * zero. Because coalesce() rebuilds locations, runs spliced in from another string may carry their
 * own offsets until it runs. Readers walk the runs in order, so lookups are linear in the number
 * of runs.
 */
#include "platform/foundation/AttributedString.h"

#include <algorithm>

namespace platform {

FontDescription FontDescription::bold() const {
    FontDescription font = *this;
    font.weight = kBoldWeight;
    return font;
}

FontDescription FontDescription::italicized() const {
    FontDescription font = *this;
    font.italic = true;
    return font;
}

AttributedString::AttributedString(const QString& text, const TextAttributes& attributes)
    : text_(text) {
    if (!text_.isEmpty()) {
        // Empty text gets no runs, so the runs are empty exactly when the text is.
        runs_.push_back({0, text_.size(), attributes});
    }
}

AttributedString::AttributedString(const QString& text, std::vector<Run> runs)
    : text_(text), runs_(std::move(runs)) {
    // Recomputes the locations from the lengths, which is why given locations are ignored.
    coalesce();
    Q_ASSERT(runs_.empty() ? text_.isEmpty()
                           : runs_.back().location + runs_.back().length == text_.size());
}

bool AttributedString::clip(qsizetype& location, qsizetype& length) const {
    // The end is taken before the start is clamped, with a negative length counted as 0. For a
    // 10-unit text, (-3, 5) becomes (0, 2), (8, 5) becomes (8, 2), and (12, 1) becomes (10, 0),
    // which returns false.
    const qsizetype end =
        std::clamp<qsizetype>(location + std::max<qsizetype>(length, 0), 0, text_.size());
    location = std::clamp<qsizetype>(location, 0, text_.size());
    length = end - location;
    return length > 0;
}

std::size_t AttributedString::splitAt(qsizetype position) {
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        Run& run = runs_[i];
        if (run.location == position) {
            return i;
        }
        // A position inside a run splits it in two with the same attributes. For runs [0,5) and
        // [5,10), splitAt(7) gives [0,5), [5,7), [7,10) and returns 2.
        if (position > run.location && position < run.location + run.length) {
            Run tail{position, run.location + run.length - position, run.attributes};
            run.length = position - run.location;
            runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
            return i + 1;
        }
    }
    // No run starts at or spans the position, as at the text's end. The run count then serves as
    // an end index for the callers' loops, erase and insert.
    return runs_.size();
}

// In place: every edit ends here, and most leave the runs as they were.
void AttributedString::coalesce() {
    // kept counts the runs already written to the front of the vector; location is where the next
    // one starts.
    std::size_t kept = 0;
    qsizetype location = 0;
    for (Run& run : runs_) {
        if (run.length <= 0) {
            continue;
        }
        if (kept != 0 && runs_[kept - 1].attributes == run.attributes) {
            // When a run's attributes equal those of the last kept run, that run is extended
            // instead of a new one being kept.
            runs_[kept - 1].length += run.length;
        } else {
            run.location = location;
            // Skips moving a run onto itself while nothing has been dropped or merged yet.
            if (&runs_[kept] != &run) {
                runs_[kept] = std::move(run);
            }
            ++kept;
        }
        location = runs_[kept - 1].location + runs_[kept - 1].length;
    }
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(kept), runs_.end());
}

void AttributedString::changeRange(qsizetype location, qsizetype length,
                                   const std::function<void(TextAttributes&)>& change) {
    if (!clip(location, length)) {
        return;
    }
    // Splitting at the start first keeps its index valid, since the second split only inserts
    // after it. The runs from first up to last then lie wholly inside the range.
    const std::size_t first = splitAt(location);
    const std::size_t last = splitAt(location + length);
    for (std::size_t i = first; i < last; ++i) {
        change(runs_[i].attributes);
    }
    // Merges again any run that the change made equal to a neighbour, including split pieces left
    // unchanged.
    coalesce();
}

TextAttributes AttributedString::attributesAt(qsizetype index, qsizetype* runLocation,
                                              qsizetype* runLength) const {
    for (const Run& run : runs_) {
        if (index >= run.location && index < run.location + run.length) {
            if (runLocation) {
                *runLocation = run.location;
            }
            if (runLength) {
                *runLength = run.length;
            }
            return run.attributes;
        }
    }
    return {};
}

QVariant AttributedString::attribute(const QString& key, qsizetype index) const {
    return attributesAt(index).value(key);
}

void AttributedString::addAttribute(const QString& key, const QVariant& value, qsizetype location,
                                    qsizetype length) {
    changeRange(location, length, [&](TextAttributes& attributes) {
        // A null value means removal, as in addAttributes().
        if (value.isNull()) {
            attributes.remove(key);
        } else {
            attributes.insert(key, value);
        }
    });
}

void AttributedString::addAttributes(const TextAttributes& added, qsizetype location,
                                     qsizetype length) {
    changeRange(location, length, [&](TextAttributes& attributes) {
        for (auto it = added.cbegin(); it != added.cend(); ++it) {
            if (it.value().isNull()) {
                attributes.remove(it.key());
            } else {
                attributes.insert(it.key(), it.value());
            }
        }
    });
}

void AttributedString::addAttributeIfMissing(const QString& key, const QVariant& value,
                                             qsizetype location, qsizetype length) {
    // A null value would add nothing, so the runs are left unsplit.
    if (value.isNull()) {
        return;
    }
    changeRange(location, length, [&](TextAttributes& attributes) {
        if (!attributes.contains(key)) {
            attributes.insert(key, value);
        }
    });
}

void AttributedString::setAttributes(const TextAttributes& replacement, qsizetype location,
                                     qsizetype length) {
    changeRange(location, length, [&](TextAttributes& attributes) { attributes = replacement; });
}

void AttributedString::removeAttribute(const QString& key, qsizetype location, qsizetype length) {
    changeRange(location, length, [&](TextAttributes& attributes) { attributes.remove(key); });
}

void AttributedString::replaceCharacters(qsizetype location, qsizetype length,
                                         const QString& text) {
    // The clip result is ignored: an empty range still marks where to insert, clamped into the
    // text.
    clip(location, length);
    // On an empty string attributesAt() finds no run, and the new text gets empty attributes.
    const TextAttributes attributes = attributesAt(location > 0 ? location - 1 : location);
    replaceCharacters(location, length, AttributedString(text, attributes));
}

void AttributedString::replaceCharacters(qsizetype location, qsizetype length,
                                         const AttributedString& text) {
    clip(location, length);
    const std::size_t first = splitAt(location);
    const std::size_t last = splitAt(location + length);
    // The runs wholly inside the range are erased, and the new text's runs take their place with
    // their own locations, which coalesce() rewrites. For example, replacing (2, 2) of a six-unit
    // single run with two bold units leaves [0,2), bold [2,4), [4,6).
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(first),
                runs_.begin() + static_cast<std::ptrdiff_t>(last));
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(first), text.runs_.begin(),
                 text.runs_.end());
    text_.replace(location, length, text.text_);
    coalesce();
}

void AttributedString::insert(qsizetype location, const AttributedString& text) {
    replaceCharacters(location, 0, text);
}

void AttributedString::deleteCharacters(qsizetype location, qsizetype length) {
    replaceCharacters(location, length, AttributedString());
}

void AttributedString::append(const AttributedString& text) {
    replaceCharacters(length(), 0, text);
}

void AttributedString::append(const QString& text, const TextAttributes& attributes) {
    append(AttributedString(text, attributes));
}

AttributedString AttributedString::substring(qsizetype location, qsizetype length) const {
    AttributedString result;
    if (!clip(location, length)) {
        return result;
    }
    result.text_ = text_.mid(location, length);
    enumerateAttributes(location, length,
                        [&](const TextAttributes& attributes, qsizetype at, qsizetype count) {
                            // Locations are rebased to the substring's start; returning false
                            // visits every run.
                            result.runs_.push_back({at - location, count, attributes});
                            return false;
                        });
    return result;
}

void AttributedString::enumerateAttributes(qsizetype location, qsizetype length,
                                           const RunBlock& block) const {
    if (!clip(location, length)) {
        return;
    }
    const qsizetype end = location + length;
    for (const Run& run : runs_) {
        const qsizetype start = std::max(run.location, location);
        const qsizetype stop = std::min(run.location + run.length, end);
        // Each run is cut to the range; a run outside it gives an empty slice and is skipped.
        if (start < stop && block(run.attributes, start, stop - start)) {
            return;
        }
    }
}

void AttributedString::enumerateAttribute(
    const QString& key, qsizetype location, qsizetype length,
    const std::function<bool(const QVariant& value, qsizetype location, qsizetype length)>& block)
    const {
    QVariant current;
    qsizetype start = -1;
    qsizetype stop = -1;
    bool stopped = false;
    enumerateAttributes(location, length,
                        [&](const TextAttributes& attributes, qsizetype at, qsizetype count) {
                            const QVariant value = attributes.value(key);
                            // Runs that differ only in other keys continue the current stretch.
                            if (start >= 0 && value == current) {
                                stop = at + count;
                                return false;
                            }
                            // A new value ends the pending stretch, which is reported now; a true
                            // from the block stops the walk.
                            if (start >= 0 && block(current, start, stop - start)) {
                                stopped = true;
                                return true;
                            }
                            current = value;
                            start = at;
                            stop = at + count;
                            return false;
                        });
    // The last stretch is reported after the walk unless the block stopped it. For example, runs
    // [0,3) {b:1, c:1}, [3,5) {b:1} and [5,8) {} give (1, 0, 5) then (null, 5, 3) for key b.
    if (!stopped && start >= 0) {
        block(current, start, stop - start);
    }
}

}  // namespace platform
