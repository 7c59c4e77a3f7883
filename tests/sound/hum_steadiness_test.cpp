// How steady the hum is heard, measured on flights made sample for sample as the mixer makes
// them, with hums that are steady and hums that are not.

#include "support/hum_steadiness.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "sound/synthetic_flight.hpp"
#include "support/sound_levels.hpp"
#include "support/sound_span.hpp"
#include "support/table_rows.hpp"

namespace vexilor::testing {
namespace {

using vexilor::testing::PrintTo;

// The synthetic hum with every sample n of it changed by `change`.
Samples hum_with(const std::function<void(std::size_t n, std::int16_t& sample)>& change) {
    Samples hum = synthetic_hum();
    for (std::size_t n = 0; n < hum.size(); ++n) {
        change(n, hum[n]);
    }
    return hum;
}

Samples steady_hum() {
    return synthetic_hum();
}

// Quiet for most of its first chunk: what the stream plays at its pace is mostly that.
Samples hum_starting_quiet() {
    return hum_with(
        [](std::size_t n, std::int16_t& s) { s = static_cast<std::int16_t>(n < 900 ? s / 8 : s); });
}

// 3 dB quieter after its first chunk: heard only where the stream plays on.
Samples hum_stepping_down_after_its_first_chunk() {
    return hum_with([](std::size_t n, std::int16_t& s) {
        s = static_cast<std::int16_t>(n >= mixer_chunk ? s * 181 / 256 : s);
    });
}

// A tone whose period does not divide a chunk: where the stream starts anew, it jumps.
Samples hum_joining_with_a_jump() {
    return synthetic_hum(60);
}

struct Range {
    double low;
    double high;
};

// The stretch measured: from the end of the launch effect, a second after the launch, to the
// stream's last start; 150 chunks of flight, the last starting 149 chunks after the launch,
// leave 2.46 s of it. Slices are judged whole, so up to one is lost at its end.
constexpr double whole_stretch = (149.0 * mixer_chunk - sample_rate) / sample_rate;
constexpr double chunk_s = static_cast<double>(mixer_chunk) / sample_rate;
constexpr double slice_s = static_cast<double>(level_slice) / sample_rate;
// All but the chunks left out, and a slice on either side of them.
constexpr Range judged_but(std::size_t chunks_left_out) {
    const double left_out = static_cast<double>(chunks_left_out) * chunk_s;
    return {whole_stretch - left_out - 3 * slice_s, whole_stretch - left_out};
}

struct SteadinessCase {
    const char* name;
    Samples (*hum)() = steady_hum;
    std::function<SyntheticFlight(SyntheticFlight)> flight;
    Range lowest = {-0.5, 0.0};  // dB from the hum's full level; the swell is 0.2 dB
    Range widest_step = {0.0, 0.4};
    bool jumps_more_than_its_file = false;
    std::size_t chunks_played_on = 0;
    Range judged = {whole_stretch - slice_s, whole_stretch};  // seconds
};

class HumSteadinessCases : public ::testing::TestWithParam<SteadinessCase> {};

SyntheticFlight at_its_pace(SyntheticFlight flight) {
    return flight.paced(150);
}

SyntheticFlight with_a_short_stall(SyntheticFlight flight) {
    return flight.paced(70).stalled(8).paced(72);
}

const SteadinessCase steadiness_cases[] = {
    {.name = "a steady hum at its pace", .flight = at_its_pace},
    {.name = "a stall within the steady opening", .flight = with_a_short_stall},
    {.name = "a stall into the warble, left out",
     .flight = [](SyntheticFlight f) { return f.paced(70).stalled(20).paced(60); },
     .chunks_played_on = 10,
     .judged = judged_but(10)},
    {.name = "a stall that runs the stream dry, left out",
     .flight = [](SyntheticFlight f) { return f.paced(70).stalled(50).paced(30); },
     .chunks_played_on = 40,
     .judged = judged_but(40)},
    {.name = "a hum that starts quiet",
     .hum = hum_starting_quiet,
     .flight = at_its_pace,
     .lowest = {-12.0, -6.0},
     .widest_step = {0.0, 1.0}},
    {.name = "a hum that steps down after its first chunk, heard through a stall",
     .hum = hum_stepping_down_after_its_first_chunk,
     .flight = with_a_short_stall,
     .lowest = {-3.7, -2.7},
     .widest_step = {1.0, 3.5}},
    {.name = "a hum that jumps where it joins onto its start",
     .hum = hum_joining_with_a_jump,
     .flight = at_its_pace,
     .jumps_more_than_its_file = true},
};

TEST_P(HumSteadinessCases, MeasuresTheHumWhereTheStreamPlayedItsSteadyOpening) {
    const SteadinessCase& row = GetParam();
    const Samples hum = row.hum();
    const SoundCapture capture = row.flight(SyntheticFlight(hum)).capture();
    const SoundSpan at = locate_sound(capture.left, hum);
    ASSERT_EQ(at.failure, "");
    ASSERT_EQ(at.first_start, SyntheticFlight::launch);
    const StreamTrack stream(capture, hum, at.first_start, StreamTrack::Over::nothing);
    ASSERT_EQ(stream.failure(), "");

    const std::size_t from = at.first_start + hum.size();
    const HumSteadiness steady = measure_steadiness(capture.left, stream, from, at.last_start);
    const double level = full_level(hum);
    EXPECT_GE(steady.lowest - level, row.lowest.low);
    EXPECT_LE(steady.lowest - level, row.lowest.high);
    EXPECT_LE(steady.highest, level + 0.05);
    EXPECT_GE(steady.widest_step, row.widest_step.low);
    EXPECT_LE(steady.widest_step, row.widest_step.high);
    // Against the largest jump anywhere in the file, which the steady opening stays within.
    EXPECT_EQ(steady.largest_jump > largest_jump(hum), row.jumps_more_than_its_file)
        << "largest jump heard " << steady.largest_jump << ", in the file " << largest_jump(hum);
    EXPECT_EQ(steady.chunks_played_on, row.chunks_played_on);
    const double judged = static_cast<double>(steady.judged) / sample_rate;
    EXPECT_GE(judged, row.judged.low);
    EXPECT_LE(judged, row.judged.high);
    EXPECT_EQ(steady.judged % level_slice, 0u);
}

INSTANTIATE_TEST_SUITE_P(Flights, HumSteadinessCases, ::testing::ValuesIn(steadiness_cases));

TEST(HumSteadiness, NothingToMeasureInAnEmptyStretch) {
    const Samples hum = synthetic_hum();
    const SoundCapture capture = SyntheticFlight(hum).paced(80).capture();
    const StreamTrack stream(capture, hum, SyntheticFlight::launch, StreamTrack::Over::nothing);
    const HumSteadiness steady = measure_steadiness(capture.left, stream, 50000, 50000);
    EXPECT_EQ(steady.judged, 0u);
    EXPECT_EQ(steady.chunks_played_on, 0u);
    EXPECT_EQ(steady.largest_jump, 0);
}

}  // namespace
}  // namespace vexilor::testing
