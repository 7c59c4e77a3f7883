#include "media/frame_schedule.hpp"

#include <algorithm>
#include <cmath>

namespace vexilor {

namespace {
// How early a call may come and still take the pass it is nearest to, in passes.
constexpr double early_share = 0.25;
// Where a call should stand to the last pass it ran (between -early_share and 1 - early_share),
// in passes: in the middle, as far from either edge as can be.
constexpr double middle = 0.5 - early_share;
// How much of a call's distance from the middle the schedule moves by, at most most_steer of a
// pass a call: enough to follow a screen within 0.2 % of the rate, a 59.94 Hz one, so that it
// gets one pass at every call, and too little to change the mean rate of any other by more than
// that.
constexpr double steer = 0.02;
constexpr double most_steer = 0.002;
}  // namespace

FrameSchedule::FrameSchedule(int rate) : period_(1000.0 / rate) {}

int FrameSchedule::due(double timestamp) {
    if (started_ && timestamp >= epoch_) {
        // Passes 0 to reached are due by now; passes_ of them have run.
        const double reached = std::floor((timestamp - epoch_) / period_ + early_share);
        const double owed = reached + 1.0 - static_cast<double>(passes_);
        if (owed <= most_passes_a_call) {
            const int run = owed > 0 ? static_cast<int>(owed) : 0;
            passes_ += run;
            const double late = (timestamp - epoch_) / period_ - static_cast<double>(passes_ - 1);
            epoch_ += std::clamp(steer * (late - middle), -most_steer, most_steer) * period_;
            return run;
        }
    }
    // The first call, one too late to keep the schedule, or a clock that went back.
    started_ = true;
    epoch_ = timestamp;
    passes_ = 1;
    return 1;
}

}  // namespace vexilor
