// Taking what was heard apart into the hum, the stream and the effects, on flights made sample
// for sample as the mixer makes them: each effect found whole where it sounds, and whatever the
// mix added, clipped or cut short left over.

#include "support/mix_account.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "sound/synthetic_flight.hpp"
#include "support/sound_levels.hpp"
#include "support/table_rows.hpp"

namespace vexilor::testing {
namespace {

using vexilor::testing::PrintTo;

// Chunk numbers in the rows below count from this sample, while `mixed_chunk` in the results
// counts from the start of the capture.
constexpr std::size_t launch = SyntheticFlight::launch;

// A sound from synthetic_effect starts at exactly 0, so it first sounds a little after its onset.
// The periods differ between the effects (23, 41, 29, 43, 31), so no two waves coincide where they
// overlap.
const Samples shot = synthetic_effect(6000, 9000, 23);
const Samples hit = synthetic_effect(9000, 9000, 41);
// Loud enough that the two of them over the hum pass full scale.
const Samples blast = synthetic_effect(12000, 16000, 29);
// At worst the two peaks add up to 32000, and in the launch second the stream and the launch
// effect bring up to 4080 each: 40160 against a full scale of 32767.
const Samples boom = synthetic_effect(12000, 16000, 43);
// Starts on a step from silence.
const Samples snap = [] {
    Samples sound = synthetic_effect(3000, 6000, 31);
    // Overwrites the 0 that synthetic_effect begins with, which makes the onset the jump of 3000
    // that the row expects as its step_in.
    sound[0] = 3000;
    return sound;
}();

// The row with an effect named "unknown" depends on that name being absent here. A file that a row
// expects to be found must be present, since the test looks up its length with `at`.
const std::map<std::string, Samples> effect_files = {
    {"shot", shot}, {"hit", hit},   {"blast", blast},
    {"boom", boom}, {"snap", snap}, {"silent", Samples(2000, 0)}};

// Adds `factor` times an effect's samples to what was heard from chunk k of the flight on.
void add_effect(Samples& heard, const Samples& sound, std::size_t k, double factor) {
    for (std::size_t i = 0; i < sound.size(); ++i) {
        // A factor of -1 takes out exactly what an unclipped flight mixed in, and -0.5 leaves half
        // of it. The caller chooses k so that the whole sound lies inside `heard` and the sums
        // stay within 16 bits.
        auto& s = heard[launch + k * mixer_chunk + i];
        s = static_cast<std::int16_t>(s + std::lround(factor * sound[i]));
    }
}

// An effect as the account should report it. Passes count from 1 and chunks from 0: paced(60) uses
// passes 1 to 60 for chunks 0 to 59, so the next effect belongs to pass 61 and sounds from chunk
// 60.
struct EffectFound {
    const char* file;
    int pass;
    std::size_t chunk;  // of the flight, from the launch
    int step_in;
};

// Bounds on the samples left over, both included. Cut or clipped waves get a range, because near a
// zero crossing a sample may change too little to be counted.
struct Count {
    std::size_t low;
    std::size_t high;
};

// Fields a row leaves out expect no effects, no faults, nothing left over and no clipping.
struct MixCase {
    const char* name;
    std::function<SyntheticFlight(SyntheticFlight)> flight;
    // A fault put into what was heard once the flight is made, if any.
    std::function<void(SoundCapture&)> fault = nullptr;
    std::vector<EffectFound> effects = {};
    std::vector<std::string> faults = {};
    Count unaccounted = {0, 0};
    bool clips = false;
};

class MixAccountCases : public ::testing::TestWithParam<MixCase> {};

// The first sample of an effect, where it steps in from silence.
int first_step(const Samples& sound) {
    // Needs a sound with at least one sounding sample, as the iterator found is dereferenced.
    return std::abs(*std::find_if(sound.begin(), sound.end(), sounding));
}

// A shot started by the pass before chunk 60, as the first effect.
SyntheticFlight a_shot(SyntheticFlight flight) {
    return flight.paced(60).effect("shot", shot).paced(40);
}
const EffectFound the_shot = {"shot", 61, 60, first_step(shot)};

const MixCase mix_cases[] = {
    {.name = "the hum alone", .flight = [](SyntheticFlight f) { return f.paced(100); }},
    {.name = "a shot over the hum", .flight = a_shot, .effects = {the_shot}},
    {.name = "a shot in the launch second, over the launch effect and the stream",
     .flight = [](SyntheticFlight f) { return f.paced(3).effect("shot", shot).paced(80); },
     .effects = {{"shot", 4, 3, first_step(shot)}}},
    {.name = "a hit while its shot rings, and a shot after both",
     .flight =
         [](SyntheticFlight f) {
             return f.paced(30)
                 .effect("shot", shot)
                 .paced(3)
                 .effect("hit", hit)
                 .paced(40)
                 .effect("shot", shot)
                 .paced(30);
         },
     .effects = {{"shot", 31, 30, first_step(shot)},
                 {"hit", 34, 33, first_step(hit)},
                 {"shot", 74, 73, first_step(shot)}}},
    {.name = "an effect that steps in from silence",
     .flight = [](SyntheticFlight f) { return f.paced(60).effect("snap", snap).paced(40); },
     .effects = {{"snap", 61, 60, 3000}}},

    {.name = "a click",
     .flight = a_shot,
     .fault = [](SoundCapture& c) { c.left[launch + 62 * mixer_chunk + 17] += 1500; },
     .effects = {the_shot},
     .unaccounted = {1, 1}},
    {.name = "a shot cut short",
     .flight = a_shot,
     .fault =
         [](SoundCapture& c) {
             Samples tail = shot;
             // With its first 4000 samples zeroed, subtracting the copy removes just the last 2000
             // of the shot's 6000. The shot is still reported, at its full length, and up to 2000
             // samples are left over.
             std::fill_n(tail.begin(), 4000, std::int16_t{0});
             add_effect(c.left, tail, 60, -1.0);
         },
     .effects = {the_shot},
     .unaccounted = {1800, 2000}},
    {.name = "a shot started but never heard",
     .flight = a_shot,
     .fault = [](SoundCapture& c) { add_effect(c.left, shot, 60, -1.0); },
     .faults = {"shot, effect 1, is not heard"}},
    {.name = "a shot heard at half its level",
     .flight = a_shot,
     .fault = [](SoundCapture& c) { add_effect(c.left, shot, 60, -0.5); },
     .faults = {"shot, effect 1, is not heard"},
     .unaccounted = {5000, 6000}},
    {.name = "a shot heard a chunk late, and the hit after it",
     .flight =
         [](SyntheticFlight f) {
             return f.paced(30).effect("shot", shot).paced(3).effect("hit", hit).paced(40);
         },
     .fault =
         [](SoundCapture& c) {
             // Moves the sound from chunk 30 to chunk 31 while the marks still give it to pass 31.
             // The account must follow it there and still find the hit at chunk 33.
             add_effect(c.left, shot, 30, -1.0);
             add_effect(c.left, shot, 31, 1.0);
         },
     .effects = {{"shot", 31, 31, first_step(shot)}, {"hit", 34, 33, first_step(hit)}}},
    {.name = "two loud effects over the hum in the launch second, clipped",
     .flight =
         [](SyntheticFlight f) {
             return f.paced(2).effect("blast", blast).paced(1).effect("boom", boom).paced(80);
         },
     .effects = {{"blast", 3, 2, first_step(blast)}, {"boom", 4, 3, first_step(boom)}},
     .unaccounted = {1, 12000},
     .clips = true},
    {.name = "a silent effect file",
     .flight =
         [](SyntheticFlight f) { return f.paced(60).effect("silent", Samples(2000, 0)).paced(40); },
     .faults = {"silent, effect 1, is silent"}},
    {.name = "an effect whose samples are unknown",
     .flight = [](SyntheticFlight f) { return f.paced(60).effect("unknown", shot).paced(40); },
     .faults = {"unknown, effect 1, has no samples to look for"},
     .unaccounted = {5600, 6000}},
};

TEST_P(MixAccountCases, FindsEachEffectWholeAndCountsWhatIsLeft) {
    const MixCase& row = GetParam();
    const Samples hum = synthetic_hum();
    SoundCapture capture = row.flight(SyntheticFlight(hum)).capture();
    if (row.fault) {
        // Faults change the samples alone. The marks and the list of sounds stay as the flight
        // made them, so the account meets a capture that disagrees with its own record.
        row.fault(capture);
    }
    // The account builds on this track, so the test stops if the track failed. With Over::effects,
    // samples that do not fit the hum are left for the account to judge.
    const StreamTrack stream(capture, hum, launch, StreamTrack::Over::effects);
    ASSERT_EQ(stream.failure(), "");

    const MixAccount mix =
        account_for_mix(capture, stream, SyntheticFlight::hum_file, effect_files);
    EXPECT_EQ(mix.faults, row.faults);
    // The sizes must agree before the loop indexes both lists with the same e.
    ASSERT_EQ(mix.effects.size(), row.effects.size());
    for (std::size_t e = 0; e < row.effects.size(); ++e) {
        const EffectFound& wanted = row.effects[e];
        const HeardEffect& found = mix.effects[e];
        EXPECT_EQ(found.file, wanted.file) << "effect " << e;
        EXPECT_EQ(found.pass, wanted.pass) << "effect " << e;
        EXPECT_EQ(found.onset, launch + wanted.chunk * mixer_chunk) << "effect " << e;
        EXPECT_EQ(found.mixed_chunk, launch / mixer_chunk + wanted.chunk) << "effect " << e;
        EXPECT_EQ(found.length, effect_files.at(wanted.file).size()) << "effect " << e;
        EXPECT_EQ(found.step_in, wanted.step_in) << "effect " << e;
    }
    EXPECT_GE(mix.unaccounted, row.unaccounted.low);
    EXPECT_LE(mix.unaccounted, row.unaccounted.high);
    // Read from the capture itself, so the loud row shows that it did reach full scale and the
    // others that they did not.
    EXPECT_EQ(clipped_samples(capture.left) > 0, row.clips);
}

INSTANTIATE_TEST_SUITE_P(Flights, MixAccountCases, ::testing::ValuesIn(mix_cases));

}  // namespace
}  // namespace vexilor::testing
