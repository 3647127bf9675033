#pragma once

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <vector>

// Times measured by hand in a benchmark, for the goal lines printed after the runs.

inline double milliseconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double, std::milli>(duration).count();
}

// The value below which `share` (0 to 1) of the values lie; 0 for none.
inline double percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[std::min(values.size() - 1,
                           static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

// The middle value (the upper one of an even count); 0 for none.
inline double median(std::vector<double> values) {
    return percentile(std::move(values), 0.5);
}

// One run's time over another's, from the seconds per iteration by name; -1 unless both ran.
inline double ratioOf(const std::map<std::string, double>& seconds, const std::string& name,
                      const std::string& base) {
    const auto n = seconds.find(name);
    const auto b = seconds.find(base);
    return n != seconds.end() && b != seconds.end() && b->second > 0 ? n->second / b->second : -1.0;
}
