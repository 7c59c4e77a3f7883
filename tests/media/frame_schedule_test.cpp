#include "media/frame_schedule.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace vexilor {
namespace {

constexpr double pass_ms = 1000.0 / 60;
constexpr int bound = FrameSchedule::most_passes_a_call;

// The timestamps of a browser's frame calls on a screen of hz frames a second, each off its
// beat by up to jitter milliseconds either way (always the same draws), and how many passes
// each of them ran.
struct Call {
    double at;
    int passes;
};

std::vector<Call> offer(FrameSchedule& schedule, double hz, double jitter, double from_ms,
                        double to_ms, unsigned seed = 7) {
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> off(-jitter, jitter);
    std::vector<Call> calls;
    const double beat = 1000.0 / hz;
    for (double beat_at = from_ms; beat_at < to_ms; beat_at += beat) {
        const double at = beat_at + (jitter > 0 ? off(engine) : 0.0);
        calls.push_back({at, schedule.due(at)});
    }
    return calls;
}

long total(const std::vector<Call>& calls) {
    long passes = 0;
    for (const Call& call : calls) {
        passes += call.passes;
    }
    return passes;
}

int most(const std::vector<Call>& calls) {
    int most_passes = 0;
    for (const Call& call : calls) {
        most_passes = std::max(most_passes, call.passes);
    }
    return most_passes;
}

// How far, in passes, the passes run fall behind (or run ahead of) 60 a second counted from the
// first call, at the worst call.
double worst_drift(const std::vector<Call>& calls) {
    double worst = 0;
    long passes = 0;
    for (const Call& call : calls) {
        passes += call.passes;
        const double owed = 1.0 + (call.at - calls.front().at) / pass_ms;
        worst = std::max(worst, std::abs(static_cast<double>(passes) - owed));
    }
    return worst;
}

// A minute of frame calls on screens from 30 to 165 Hz, their timestamps off the beat as real
// screens' are: 60 passes a second (3,600 within 1 %), keeping pace with the clock at every call
// (the game is neither slower nor faster than on a desktop at any moment), never more than the
// bound in one call; a slower screen shows a new picture at every call, a faster one never runs
// two passes in one, and a 60 Hz screen gets one pass at every call.
TEST(FrameSchedule, KeepsSixtyPassesASecondOnScreensOfAnyRate) {
    struct Case {
        double hz;
        double jitter_ms;
    };
    const Case cases[] = {{30, 1.5}, {40, 1.5}, {48, 1},      {50, 1},   {59.94, 0.5},
                          {60, 0},   {60, 2.5}, {60.06, 0.5}, {75, 1.5}, {90, 1},
                          {120, 1},  {144, 0},  {144, 1},     {165, 0.5}};
    for (const Case c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hz << " Hz, jitter " << c.jitter_ms << " ms");
        FrameSchedule schedule;
        const std::vector<Call> calls = offer(schedule, c.hz, c.jitter_ms, 1000.0, 61000.0);
        EXPECT_NEAR(static_cast<double>(total(calls)), 3600, 36);
        // (A screen within 0.2 % of 60 Hz is followed instead, a pass at each of its frames.)
        if (std::abs(c.hz - 60) > 0.2 || c.hz == 60) {
            EXPECT_LE(worst_drift(calls), 1.5);
        }
        EXPECT_LE(most(calls), bound);
        const auto calls_running = [&calls](auto test) {
            return std::count_if(calls.begin(), calls.end(),
                                 [&test](const Call& call) { return test(call.passes); });
        };
        if (c.hz < 59.9) {
            EXPECT_EQ(calls_running([](int passes) { return passes == 0; }), 0);
        } else if (c.hz > 60.1) {
            EXPECT_EQ(most(calls), 1);
        } else {
            // Near 60 Hz the screen's frames drift slowly along the schedule: a call runs no
            // pass or two only where they cross a pass's boundary, with the jitter there.
            EXPECT_LE(calls_running([](int passes) { return passes != 1; }), c.hz == 60.0 ? 0 : 12);
        }
    }
}

// One late call: a stall of up to the bound's worth of passes is made up at once, so the game
// loses no time; a longer one runs one pass and starts a new schedule from it.
TEST(FrameSchedule, ALateCallCatchesUpOnlyWithinTheBound) {
    struct Case {
        double late_ms;  // after the call that would have come
        int passes;      // run at the late call
        int then;        // run at the next call, a beat after
    };
    const Case cases[] = {
        {0, 1, 1}, {pass_ms, 2, 1}, {3 * pass_ms, 4, 1}, {4 * pass_ms, 1, 1}, {10 * pass_ms, 1, 1}};
    for (const Case c : cases) {
        SCOPED_TRACE(::testing::Message() << "late by " << c.late_ms << " ms");
        FrameSchedule schedule;
        const std::vector<Call> before = offer(schedule, 60, 0, 0.0, 990.0);
        ASSERT_EQ(total(before), 60);
        const double late_at = 1000.0 + c.late_ms;
        EXPECT_EQ(schedule.due(late_at), c.passes);
        EXPECT_EQ(schedule.due(late_at + pass_ms), c.then);
    }
}

// A hidden tab gets no frame calls; when it is shown again its first call runs one pass and a
// new schedule starts from it, at 60 a second, without making up for the time away.
TEST(FrameSchedule, AHiddenTabStartsANewScheduleWhenShown) {
    for (const double hz : {30.0, 60.0, 144.0}) {
        SCOPED_TRACE(::testing::Message() << hz << " Hz");
        FrameSchedule schedule;
        const std::vector<Call> before = offer(schedule, hz, 0.5, 0.0, 2000.0);
        const std::vector<Call> after = offer(schedule, hz, 0.5, 7000.0, 9000.0, 11);
        EXPECT_NEAR(static_cast<double>(total(before)), 120, 1);
        EXPECT_NEAR(static_cast<double>(total(after)), 120, 1);
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.front().passes, 1);
        // The passes after the return keep their pace from the first one on.
        EXPECT_LE(worst_drift(after), 1.5);
    }
}

// A clock that goes back (a timestamp from another origin) starts a new schedule too, rather
// than holding every pass back until the old schedule comes round again.
TEST(FrameSchedule, AClockThatGoesBackStartsANewSchedule) {
    FrameSchedule schedule;
    offer(schedule, 60, 0, 50000.0, 51000.0);
    const std::vector<Call> calls = offer(schedule, 60, 0, 0.0, 1000.0);
    EXPECT_TRUE(
        std::all_of(calls.begin(), calls.end(), [](const Call& call) { return call.passes == 1; }));
}

}  // namespace
}  // namespace vexilor
