// Placing a sound the game starts again and again in a capture.

#include "support/sound_span.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "sound/synthetic_flight.hpp"
#include "support/table_rows.hpp"

namespace vexilor::testing {
namespace {

using vexilor::testing::PrintTo;

constexpr std::size_t launch = SyntheticFlight::launch;

// A failing row still expects the first start if it was found before the search gave up, and 0 for
// the last start.
struct SpanCase {
    const char* name;
    std::function<Samples(const Samples& hum)> heard;
    std::size_t first_start;
    std::size_t last_start;
    std::string failure;
};

class SoundSpanCases : public ::testing::TestWithParam<SpanCase> {};

// Starts the hum anew in chunks 0 to 99, so the last start lies 99 chunks after the launch.
Samples flight(const Samples& hum) {
    return SyntheticFlight(hum).paced(100).capture().left;
}

const SpanCase span_cases[] = {
    {"a flight, its last start in chunk 99", flight, launch, launch + 99 * mixer_chunk, ""},
    {"a flight after a stall that ran the stream dry",
     [](const Samples& hum) { return SyntheticFlight(hum).paced(20).stalled(60).capture().left; },
     launch, launch + 19 * mixer_chunk, ""},
    {"the hum once, alone",
     [](const Samples& hum) {
         // The hum's own first sample is 0, so the capture first sounds later than sample 10000.
         // The start must be placed at 10000 all the same.
         Samples heard(10000, 0);
         heard.insert(heard.end(), hum.begin(), hum.end());
         heard.resize(heard.size() + sample_rate / 5, 0);
         return heard;
     },
     10000, 10000, ""},
    {"silence", [](const Samples&) { return Samples(100000, 0); }, 0, 0, "the capture is silent"},
    {"sounding from its first sample",
     [](const Samples& hum) {
         Samples heard = flight(hum);
         // Drops the silence and the hum's first sample, which is 0. The hum would have had to
         // start before the capture does.
         heard.erase(heard.begin(), heard.begin() + launch + 1);
         return heard;
     },
     0, 0, "the capture sounds before the sound could have started"},
    {"silent before the hum could play whole",
     [](const Samples& hum) {
         // Silence, half a second of the hum, then a second of silence.
         Samples heard(launch + sample_rate / 2 + sample_rate, 0);
         // A whole playing takes a second, so half of one gives a first start but no last one.
         std::copy(hum.begin(), hum.begin() + sample_rate / 2, heard.begin() + launch);
         return heard;
     },
     launch, 0, "the capture falls silent before the sound could have played whole"},
    {"cut off before the silence after it",
     [](const Samples& hum) {
         Samples heard = flight(hum);
         // Leaves a twentieth of a second after the last playing ends, half the silence that is
         // asked for.
         heard.resize(launch + 99 * mixer_chunk + hum.size() + sample_rate / 20);
         return heard;
     },
     launch, 0, "the capture does not end in a tenth of a second of silence"},
};

TEST_P(SoundSpanCases, PlacesTheFirstAndLastStartOrSaysWhyNot) {
    const SpanCase& row = GetParam();
    const Samples hum = synthetic_hum();
    const SoundSpan span = locate_sound(row.heard(hum), hum);
    // Rows that succeed expect an empty failure, so the same three checks serve both kinds.
    EXPECT_EQ(span.failure, row.failure);
    EXPECT_EQ(span.first_start, row.first_start);
    EXPECT_EQ(span.last_start, row.last_start);
}

INSTANTIATE_TEST_SUITE_P(Captures, SoundSpanCases, ::testing::ValuesIn(span_cases));

// Here the capture sounds as usual and the sound looked for is the silent one, the reverse of the
// silent row above.
TEST(SoundSpan, ASilentSoundCannotBePlaced) {
    EXPECT_EQ(locate_sound(flight(synthetic_hum()), Samples(1000, 0)).failure,
              "the sound is silent");
}

}  // namespace
}  // namespace vexilor::testing
