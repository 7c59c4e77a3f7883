#include "media/frame_clock.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace vexilor {
namespace {

using namespace std::chrono_literals;
using Clock = FrameClock::Clock;

TEST(FrameClock, SchedulesPassesAtExactSixtiethsOfASecond) {
    FrameClock clock;
    const Clock::time_point start{};
    Clock::time_point due{};
    // Passes that take no time: each falls due n/60 s after the first call, with no drift.
    for (int n = 1; n <= 3600; ++n) {
        due = clock.next_due(due, 60);
    }
    EXPECT_EQ(due - start, 60s);
}

TEST(FrameClock, LatePassStartsANewScheduleWithoutABurst) {
    FrameClock clock;
    Clock::time_point now{};
    Clock::time_point due = clock.next_due(now, 60);
    EXPECT_EQ(due - now, std::chrono::nanoseconds(16'666'666));
    now = due + 100ms;  // a pass took far too long
    EXPECT_EQ(clock.next_due(now, 60), now);
    // The next pass waits a whole frame again instead of hurrying to catch up.
    EXPECT_EQ(clock.next_due(now, 60) - now, std::chrono::nanoseconds(16'666'666));
}

TEST(FrameClock, SlightlyLatePassKeepsTheSchedule) {
    FrameClock clock;
    const Clock::time_point start{};
    clock.next_due(start, 60);
    const auto late = start + 20ms;  // due at 16.7 ms, arrives at 20 ms
    EXPECT_EQ(clock.next_due(late, 60) - start, std::chrono::nanoseconds(33'333'333));
}

// The limit of lateness named above: a pass that comes in exactly one whole frame after it fell
// due keeps the schedule, so the pass after it is due at 3/60 s; a nanosecond later and the
// schedule starts anew from that pass.
TEST(FrameClock, AWholeFrameLateIsTheMostThatKeepsTheSchedule) {
    using std::chrono::nanoseconds;
    const nanoseconds frame{16'666'666};
    struct Case {
        nanoseconds late;
        bool keeps;
    };
    for (const Case c : {Case{frame, true}, Case{frame + 1ns, false}}) {
        SCOPED_TRACE(::testing::Message() << "late by " << c.late.count() << " ns");
        FrameClock clock;
        const Clock::time_point start{};
        clock.next_due(start, 60);
        const Clock::time_point second_due = start + nanoseconds(33'333'333);
        const Clock::time_point now = second_due + c.late;
        EXPECT_EQ(clock.next_due(now, 60), c.keeps ? second_due : now);
        EXPECT_EQ(clock.next_due(now, 60), c.keeps ? start + 50ms : now + frame);
    }
}

TEST(FrameClock, RealWaitSleepsUntilTheNextPass) {
    FrameClock clock;
    const auto begin = Clock::now();
    for (int pass = 0; pass < 6; ++pass) {
        clock.hold_frame_rate(60);
    }
    const auto took = Clock::now() - begin;
    EXPECT_GE(took, 99ms);  // six passes of 16.7 ms
    EXPECT_LT(took, 2s);
}

}  // namespace
}  // namespace vexilor
