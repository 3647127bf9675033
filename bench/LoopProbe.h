#pragma once

#include "TimeFigures.h"

#include "platform/foundation/Scheduler.h"

#include <algorithm>
#include <chrono>
#include <functional>

#include <time.h>

// The CPU time the calling thread has used.
inline double threadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    constexpr double kMsPerSecond = 1000;
    constexpr double kNsPerMs = 1e6;
    return static_cast<double>(now.tv_sec) * kMsPerSecond +
           static_cast<double>(now.tv_nsec) / kNsPerMs;
}

// The main loop's probe: the longest gap between two of its turns, in real time and in the main
// thread's CPU time. Main thread.
class LoopProbe {
public:
    // The probe turns this often.
    static constexpr platform::TimeInterval kInterval = 0.002;

    LoopProbe() { turn(); }
    ~LoopProbe() { probe_.cancel(); }
    LoopProbe(const LoopProbe&) = delete;
    LoopProbe& operator=(const LoopProbe&) = delete;

    double longestMs() const { return longestMs_; }
    double longestCpuMs() const { return longestCpuMs_; }
    // A stretch of work the loop runs outside its turns (a call made by the benchmark itself).
    void measure(const std::function<void()>& work) {
        const Clock::time_point start = Clock::now();
        work();
        longestMs_ = std::max(longestMs_, milliseconds(Clock::now() - start));
    }

private:
    using Clock = std::chrono::steady_clock;

    void turn() {
        const Clock::time_point now = Clock::now();
        const double cpu = threadCpuMs();
        if (started_) {
            longestMs_ = std::max(longestMs_, milliseconds(now - last_) - kInterval * 1000);
            longestCpuMs_ = std::max(longestCpuMs_, cpu - lastCpu_);
        }
        started_ = true;
        last_ = now;
        lastCpu_ = cpu;
        probe_ = platform::Scheduler::main().after(kInterval, [this] { turn(); });
    }

    bool started_ = false;
    Clock::time_point last_;
    double lastCpu_ = 0;
    double longestMs_ = 0;
    double longestCpuMs_ = 0;
    platform::TimerHandle probe_;
};
