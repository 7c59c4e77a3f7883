// The stream tracking of the flight tests, on flights made sample for sample as the mixer makes
// them: where the stream played from in every chunk, and where it went wrong.

#include "support/stream_track.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "sound/synthetic_flight.hpp"
#include "support/table_rows.hpp"

namespace vexilor::testing {
namespace {

using vexilor::testing::PrintTo;

constexpr std::size_t launch = SyntheticFlight::launch;

// The first sample of chunk k of the flight.
constexpr std::size_t chunk_start(std::size_t k) {
    return launch + k * mixer_chunk;
}

// A row with `fails_at` is checked for its failure alone. The others are compared with the
// positions the flight was made from, and `uncertain` must list exactly the chunks left open.
struct TrackCase {
    const char* name;
    std::function<SyntheticFlight(SyntheticFlight)> flight;
    // A fault put into what was heard once the flight is made, if any.
    std::function<void(Samples&)> fault = nullptr;
    // With `nothing`, a sample that does not fit the hum fails the track. With `effects` it may
    // belong to an effect and is let by, as the two rows with the same click in chunk 70 show.
    StreamTrack::Over over = StreamTrack::Over::nothing;
    std::optional<std::size_t> fails_at = std::nullopt;  // the chunk the track fails at, if any
    std::vector<std::size_t> uncertain = {};             // the chunks it cannot place
};

class StreamTrackCases : public ::testing::TestWithParam<TrackCase> {};

// One pass goes before each chunk and starts the stream anew, so all 100 chunks play the opening
// of the hum.
SyntheticFlight at_its_pace(SyntheticFlight flight) {
    return flight.paced(100);
}

void click_in_chunk_70(Samples& heard) {
    heard[chunk_start(70) + 300] += 2000;
}

// Silence over `length` samples from sample `at` of chunk k.
std::function<void(Samples&)> drop_out(std::size_t k, std::size_t at, std::size_t length) {
    // Captures by value, because the function returned is kept in the table and runs long after
    // this call has ended.
    return [=](Samples& heard) {
        std::fill_n(heard.begin() + static_cast<std::ptrdiff_t>(chunk_start(k) + at), length,
                    std::int16_t{0});
    };
}

// A count of chunks is also the index of the next one: paced(60) makes chunks 0 to 59, so what
// follows it happens in chunk 60. In a stall after that, chunk 70 plays from 11 chunks into the
// hum, since chunk 59 was the last to start it.
const TrackCase track_cases[] = {
    {.name = "at its pace, started anew in every chunk", .flight = at_its_pace},
    {.name = "a stall within the steady opening",
     .flight = [](SyntheticFlight f) { return f.paced(60).stalled(8).paced(40); }},
    {.name = "a stall into the warble",
     .flight = [](SyntheticFlight f) { return f.paced(60).stalled(20).paced(40); }},
    {.name = "a stall so long the stream runs dry",
     .flight = [](SyntheticFlight f) { return f.paced(60).stalled(50).paced(40); }},
    {.name = "a chunk taken in mid-pass, the pass's start in time for it",
     .flight = [](SyntheticFlight f) { return f.paced(60).mid_pass(true).stalled(5).paced(40); }},
    {.name = "a chunk taken in mid-pass, the pass's start heard in the next",
     .flight = [](SyntheticFlight f) { return f.paced(60).mid_pass(false).stalled(5).paced(40); }},
    {.name = "a chunk taken in mid-pass under an effect, placed by the chunk after it",
     .flight =
         [](SyntheticFlight f) {
             // The effect waits for the next paced chunk, so it starts in chunk 59 and reaches
             // into chunk 60, the one taken in mid-pass. A pass begun but not ended may or may not
             // have restarted the stream in time, so the marks alone leave two positions open
             // there.
             return f.paced(59)
                 .effect("shot", synthetic_effect(1500, 6000, 37))
                 .paced(1)
                 .mid_pass(true)
                 .stalled(3)
                 .paced(40);
         },
     .over = StreamTrack::Over::effects},
    {.name = "a chunk taken in mid-pass under an effect that also hides the chunk after it",
     .flight =
         [](SyntheticFlight f) {
             // The effect is twice as long as in the row above and covers the following chunk as
             // well, which leaves chunk 60 open between its possible positions.
             return f.paced(59)
                 .effect("shot", synthetic_effect(3000, 6000, 37))
                 .paced(1)
                 .mid_pass(false)
                 .stalled(4)
                 .paced(40);
         },
     .over = StreamTrack::Over::effects,
     .uncertain = {60}},
    {.name = "a click under effects, left to the effects",
     .flight = at_its_pace,
     .fault = click_in_chunk_70,
     .over = StreamTrack::Over::effects},

    {.name = "started anew with no pass between",
     .flight = [](SyntheticFlight f) { return f.paced(60).restarted_without_a_pass().paced(40); },
     .fails_at = 60},
    {.name = "played on after a whole pass",
     .flight = [](SyntheticFlight f) { return f.paced(60).played_on_after_a_pass().paced(40); },
     .fails_at = 60},
    {.name = "a click", .flight = at_its_pace, .fault = click_in_chunk_70, .fails_at = 70},
    {.name = "a click in the launch second",
     .flight = at_its_pace,
     .fault = [](Samples& heard) { heard[chunk_start(12) + 5] -= 700; },
     .fails_at = 12},
    {.name = "drops out for a chunk",
     .flight = at_its_pace,
     .fault = drop_out(80, 0, mixer_chunk),
     .fails_at = 80},
    {.name = "drops out for a millisecond",
     .flight = at_its_pace,
     .fault = drop_out(80, 500, 44),
     .fails_at = 80},
    {.name = "drops out in a stall, where it plays on",
     .flight = [](SyntheticFlight f) { return f.paced(60).stalled(20).paced(40); },
     .fault = drop_out(70, 0, mixer_chunk),
     .fails_at = 70},
    {.name = "heard at half its level",
     .flight = at_its_pace,
     .fault =
         [](Samples& heard) {
             // The whole capture is halved, so the track must already fail in the first chunk of
             // the flight.
             for (std::int16_t& s : heard) {
                 s = static_cast<std::int16_t>(s / 2);
             }
         },
     .fails_at = 0},
};

TEST_P(StreamTrackCases, FollowsTheStreamOrSaysWhereItFails) {
    const TrackCase& row = GetParam();
    const SyntheticFlight flight = row.flight(SyntheticFlight(synthetic_hum()));
    SoundCapture capture = flight.capture();
    if (row.fault) {
        // The fault goes into the captured samples and not into `flight`, whose positions stay the
        // truth to compare with.
        row.fault(capture.left);
    }
    const Samples hum = synthetic_hum();
    const StreamTrack track(capture, hum, launch, row.over);

    if (row.fails_at) {
        EXPECT_EQ(track.failed_chunk(), row.fails_at) << track.failure();
        EXPECT_NE(track.failure().find("is not the hum from where the frame loop left it"),
                  std::string::npos)
            << track.failure();
        // The checks below need a track that did not fail, so a failing row ends here.
        return;
    }
    ASSERT_EQ(track.failure(), "");
    // Every chunk heard, to the end of the capture: those the flight made, and after its last
    // start the stream playing out to silence.
    ASSERT_EQ(track.chunks(), (capture.left.size() - launch) / mixer_chunk);
    std::vector<std::size_t> uncertain;
    // The flight's own positions leave out the chunks that capture() adds while the stream plays
    // out, so this loop ends before the track does.
    for (std::size_t k = 0; k < flight.positions().size(); ++k) {
        const std::size_t made = flight.positions()[k];
        if (!track.certain(k)) {
            uncertain.push_back(k);
            // A chunk may be left open, but the position really played must be among its
            // candidates.
            EXPECT_NE(std::find(track.positions(k).begin(), track.positions(k).end(), made),
                      track.positions(k).end())
                << "chunk " << k << " played from " << made;
            continue;
        }
        EXPECT_EQ(track.position(k), made) << "chunk " << k;
        // Steps of 97 samples spot-check the chunk. The track gives the stream alone, so the hum
        // is expected once even in the launch second, where the launch effect sounds too, and 0
        // once the stream has run dry.
        for (std::size_t i = 0; i < mixer_chunk; i += 97) {
            const std::size_t t = chunk_start(k) + i;
            EXPECT_EQ(track.sample(t), made + i < hum.size() ? hum[made + i] : 0)
                << "chunk " << k << ", sample " << i;
        }
    }
    // Comparing the whole list also catches a chunk that was placed although the row expects it to
    // stay open.
    EXPECT_EQ(uncertain, row.uncertain);
}

INSTANTIATE_TEST_SUITE_P(Flights, StreamTrackCases, ::testing::ValuesIn(track_cases));

}  // namespace
}  // namespace vexilor::testing
