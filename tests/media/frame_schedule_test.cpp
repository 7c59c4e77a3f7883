#include "media/frame_schedule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace vexilor {
namespace {

// The timestamps of a browser's frame calls on a screen of hz frames a second, each off its
// beat by up to jitter milliseconds either way (always the same draws), and which of them ran
// a pass.
struct Offered {
    std::vector<double> calls;
    std::vector<double> passes;
};

Offered offer(FrameSchedule& schedule, double hz, double jitter, double from_ms, double to_ms,
              unsigned seed = 7) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> off(-jitter, jitter);
    Offered run;
    const double beat = 1000.0 / hz;
    for (double beat_at = from_ms; beat_at < to_ms; beat_at += beat) {
        const double at = beat_at + (jitter > 0 ? off(engine) : 0.0);
        run.calls.push_back(at);
        if (schedule.due(at)) {
            run.passes.push_back(at);
        }
    }
    return run;
}

double shortest_gap(const std::vector<double>& times) {
    double shortest = 1e9;
    for (std::size_t i = 1; i < times.size(); ++i) {
        shortest = std::min(shortest, times[i] - times[i - 1]);
    }
    return shortest;
}

// Ten seconds of frame calls: 600 passes (one either way for where the ten seconds cut the
// schedule), never two passes nearer than half a pass apart, and on a screen no faster than 60
// Hz a pass at every single call, jitter or not.
TEST(FrameSchedule, KeepsSixtyPassesASecondOnScreensOfAnyRate) {
    struct Case {
        double hz;
        double jitter_ms;
    };
    const Case cases[] = {{60, 0},  {60, 1},    {60, 2.5}, {59.94, 0.5}, {60.06, 0.5},
                          {75, 0},  {75, 1.5},  {120, 0},  {120, 1},     {144, 0},
                          {144, 1}, {165, 0.5}, {240, 0.5}};
    for (const Case c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hz << " Hz, jitter " << c.jitter_ms << " ms");
        FrameSchedule schedule;
        const Offered run = offer(schedule, c.hz, c.jitter_ms, 1000.0, 11000.0);
        const auto passes = static_cast<long>(run.passes.size());
        EXPECT_NEAR(static_cast<double>(passes), 600, 1);
        EXPECT_GT(shortest_gap(run.passes), 1000.0 / 60 / 2);
        if (c.hz <= 60.0) {
            EXPECT_EQ(run.passes.size(), run.calls.size());
        }
    }
}

// A slower screen, or a browser that calls less often, gets a pass at every call and never more
// than one: the game runs slower rather than in bursts.
TEST(FrameSchedule, SlowCallsGetOnePassEach) {
    for (const double hz : {30.0, 50.0}) {
        SCOPED_TRACE(::testing::Message() << hz << " Hz");
        FrameSchedule schedule;
        const Offered run = offer(schedule, hz, 0.5, 0.0, 5000.0);
        EXPECT_EQ(run.passes.size(), run.calls.size());
    }
}

// A hidden tab gets no frame calls; when it is shown again its first call runs one pass and a
// new schedule starts from it, at 60 a second, without making up for the time away.
TEST(FrameSchedule, AHiddenTabStartsANewScheduleWhenShown) {
    for (const double hz : {60.0, 144.0}) {
        SCOPED_TRACE(::testing::Message() << hz << " Hz");
        FrameSchedule schedule;
        const Offered before = offer(schedule, hz, 0.5, 0.0, 2000.0);
        const Offered after = offer(schedule, hz, 0.5, 7000.0, 9000.0, 11);
        EXPECT_NEAR(static_cast<double>(before.passes.size()), 120, 1);
        EXPECT_NEAR(static_cast<double>(after.passes.size()), 120, 1);
        ASSERT_FALSE(after.passes.empty());
        EXPECT_EQ(after.passes.front(), after.calls.front());
        // The passes after the return keep their pace from the first one on: none in a burst.
        EXPECT_GT(shortest_gap(after.passes), 1000.0 / 60 / 2);
        const auto first_second = std::count_if(after.passes.begin(), after.passes.end(),
                                                [&](double at) { return at < 8000.0; });
        EXPECT_NEAR(static_cast<double>(first_second), 60, 1);
    }
}

// A clock that goes back (a timestamp from another origin) starts a new schedule too, rather
// than holding every pass back until the old schedule comes round again.
TEST(FrameSchedule, AClockThatGoesBackStartsANewSchedule) {
    FrameSchedule schedule;
    offer(schedule, 60, 0, 50000.0, 51000.0);
    const Offered run = offer(schedule, 60, 0, 0.0, 1000.0);
    EXPECT_EQ(run.passes.size(), run.calls.size());
}

}  // namespace
}  // namespace vexilor
