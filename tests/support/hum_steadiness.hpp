#pragma once

#include <cstddef>

#include "support/sound_samples.hpp"
#include "support/stream_track.hpp"

namespace vexilor::testing {

// When the frame loop is late, the stream plays on past its first chunk before it starts again.
// The hum holds steady through a wait of up to a quarter of a second: that much of its file's
// opening, a chunk after another, is its steady hum.
constexpr std::size_t longest_steady_wait = sample_rate / 4;

// How steady the hum was heard over a stretch of a flight, in slices of level_slice samples.
// Where the frame loop waited for longer than the hum holds steady, the stream played on into the
// rest of the file and jumped back at its next start: that measures the machine, so those chunks,
// with the jump after them, are left out and counted apart.
struct HumSteadiness {
    double lowest = 0.0;                // the level of the quietest slice judged, dBFS
    double highest = -200.0;            // and of the loudest
    double widest_step = 0.0;           // the widest change of level between neighbouring slices
    int largest_jump = 0;               // the largest step between neighbouring samples judged
    std::size_t judged = 0;             // how many samples were judged
    std::size_t chunks_played_on = 0;   // chunks the stream played on past its steady opening
    std::size_t longest_played_on = 0;  // the furthest into its file the stream played, samples
};

// Measures the samples of `heard` from `from` to `to` (a stretch of the capture after the launch
// in which the stream was followed), the stream's positions telling where it played on.
HumSteadiness measure_steadiness(const Samples& heard, const StreamTrack& stream, std::size_t from,
                                 std::size_t to);

}  // namespace vexilor::testing
