/*
 * Measures how even the hum's level is over a stretch, and how smoothly its samples join. The
 * stream track first sorts chunks into steady ones and ones played on too far. Levels are then
 * taken slice by slice and jumps sample by sample, both passing over the chunks left out. An empty
 * stretch gives the untouched defaults.
 */
#include "support/hum_steadiness.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <span>

#include "support/sound_levels.hpp"

namespace vexilor::testing {

HumSteadiness measure_steadiness(const Samples& heard, const StreamTrack& stream, std::size_t from,
                                 std::size_t to) {
    HumSteadiness measured;
    to = std::min(to, heard.size());
    if (to <= from) {
        return measured;
    }
    const std::span<const std::int16_t> stretch(heard.data() + from, to - from);
    // Chunks past the end of the track have no known position, so they count as played on and are
    // not judged.
    const auto played_on = [&](std::size_t k) {
        return k >= stream.chunks() || stream.position(k) > longest_steady_wait;
    };
    const auto waited = [&](std::size_t i) { return played_on(stream.chunk_of(from + i)); };
    for (std::size_t k = stream.chunk_of(from); k <= stream.chunk_of(to - 1); ++k) {
        measured.chunks_played_on += played_on(k) ? 1u : 0u;
        if (k < stream.chunks()) {
            measured.longest_played_on =
                std::max(measured.longest_played_on, stream.position(k) + mixer_chunk);
        }
    }

    std::optional<double> previous;
    for (std::size_t i = 0; i + level_slice <= stretch.size(); i += level_slice) {
        // Forgetting the previous level keeps a step from being measured across the gap, between
        // slices that are not neighbours.
        if (waited(i) || waited(i + level_slice - 1)) {
            previous.reset();
            continue;
        }
        measured.judged += level_slice;
        const double level = rms_dbfs(stretch.subspan(i, level_slice));
        measured.lowest = std::min(measured.lowest, level);
        measured.highest = std::max(measured.highest, level);
        if (previous) {
            measured.widest_step = std::max(measured.widest_step, std::abs(level - *previous));
        }
        previous = level;
    }
    // Both samples must be in steady chunks, which leaves out the jump back at the stream's
    // restart.
    for (std::size_t i = 1; i < stretch.size(); ++i) {
        if (!waited(i - 1) && !waited(i)) {
            measured.largest_jump =
                std::max(measured.largest_jump, std::abs(stretch[i] - stretch[i - 1]));
        }
    }
    return measured;
}

}  // namespace vexilor::testing
