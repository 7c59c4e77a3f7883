#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "support/sound_samples.hpp"

namespace vexilor::testing {

// The chunk of samples the game opens the mixer with: every sound starts on a chunk's first
// sample.
constexpr std::size_t mixer_chunk = 1024;

// What the frame loop had done when the mixer took one chunk of its output: how many passes had
// begun and how many had ended, and whether the chunk was other than silence. The mixer takes
// a chunk under the lock that starting a sound takes, so a pass that ended before it had
// started its sounds in time for it, and one that began after it had not.
struct MixedChunk {
    int passes_begun;
    int passes_ended;
    bool sounding;
};

// What was heard while the game played, and what the game did meanwhile.
struct SoundCapture {
    Samples left;                     // the mixer's output, left channel
    bool channels_equal = true;       // whether the right channel is the same throughout
    double longest_gap_ms = 0.0;      // the longest wait between two frame passes
    std::vector<std::string> sounds;  // every sound the game started, in order
    std::vector<int> sound_passes;    // the pass (1 for the first) that started each sound
    std::vector<MixedChunk> mixed;    // every chunk the mixer took while the game was heard
};

// Reads the file SDL's disk audio driver wrote, 16-bit stereo, into the capture's left channel
// and whether the right one is the same.
void read_disk_output(const std::filesystem::path& file, SoundCapture& capture);

// The first chunk the mixer took that was not silence: the one the first sound started in.
std::size_t first_sounding_chunk(const std::vector<MixedChunk>& mixed);

// The chunks, counted among those the mixer took, that a sound started by a pass (1 for the
// first) may first sound in: from the first taken once the pass had begun to the first taken
// once it had ended. mixed.size() stands for a chunk not taken.
struct ChunkRange {
    std::size_t earliest;
    std::size_t latest;
};
ChunkRange chunks_for_pass(const std::vector<MixedChunk>& mixed, int pass);

}  // namespace vexilor::testing
