/*
 * Works out each pass's due time from a fixed start and a pass count, then sleeps until it.
 */
#include "media/frame_clock.hpp"

#include <thread>

namespace vexilor {

FrameClock::Clock::time_point FrameClock::next_due(Clock::time_point now, int rate) {
    using std::chrono::nanoseconds;
    if (!started_ || rate != rate_) {
        started_ = true;
        rate_ = rate;
        epoch_ = now;
        frames_ = 0;
    }
    ++frames_;
    // Multiplying before dividing keeps rounding from adding up: at 60 a second pass 3 is due at
    // 50,000,000 ns, where three rounded periods make 49,999,998.
    auto due = epoch_ + nanoseconds(frames_ * 1'000'000'000LL / rate_);
    const auto period = nanoseconds(1'000'000'000LL / rate_);
    if (now > due + period) {
        // Too late to keep the old schedule: start a new one from now.
        epoch_ = now;
        frames_ = 0;
        return now;
    }
    return due;
}

void FrameClock::hold_frame_rate(int rate) {
    if (rate <= 0) {
        return;
    }
    const auto now = Clock::now();
    const auto due = next_due(now, rate);
    if (due > now) {
        std::this_thread::sleep_until(due);
    }
}

}  // namespace vexilor
