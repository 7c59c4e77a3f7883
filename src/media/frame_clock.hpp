#pragma once

#include <chrono>
#include <cstdint>

namespace vexilor {

// Paces a loop to a fixed number of passes a second. Frame n falls due at exactly n/rate
// seconds after the first call, so the mean interval is exact and nothing drifts. A pass that
// comes in more than a whole frame late starts a new schedule instead of catching up in a burst.
// The wait sleeps; it never spins.
class FrameClock {
  public:
    using Clock = std::chrono::steady_clock;

    // Returns once the next pass is due; sleeps until then.
    void hold_frame_rate(int rate);

    // When the next pass falls due, given the time now; moves the schedule on by one pass.
    Clock::time_point next_due(Clock::time_point now, int rate);

  private:
    Clock::time_point epoch_{};
    std::int64_t frames_ = 0;
    int rate_ = 0;
    bool started_ = false;
};

}  // namespace vexilor
