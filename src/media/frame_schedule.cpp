#include "media/frame_schedule.hpp"

namespace vexilor {

namespace {
// How early a call may come and still take the pass it is nearest to, in passes.
constexpr double early_share = 0.25;
}  // namespace

FrameSchedule::FrameSchedule(int rate) : period_(1000.0 / rate) {}

bool FrameSchedule::due(double timestamp) {
    const auto due_at = [this](long long pass) {
        return epoch_ + static_cast<double>(pass) * period_;
    };
    if (!started_ || timestamp > due_at(passes_) + period_ || timestamp < epoch_) {
        // The first call, one too late to keep the schedule, or a clock that went back.
        started_ = true;
        epoch_ = timestamp;
        passes_ = 1;
        return true;
    }
    if (timestamp < due_at(passes_) - early_share * period_) {
        return false;
    }
    ++passes_;
    return true;
}

}  // namespace vexilor
