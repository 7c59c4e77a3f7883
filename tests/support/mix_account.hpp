#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

#include "support/sound_capture.hpp"
#include "support/sound_samples.hpp"
#include "support/stream_track.hpp"

namespace vexilor::testing {

// An effect the game started, as it was found in what was heard.
struct HeardEffect {
    std::string file;
    int pass = 0;                 // the pass that started it (1 for the first)
    std::size_t onset = 0;        // the sample of the capture it sounds from
    std::size_t length = 0;       // its length in samples
    int step_in = 0;              // the step it takes from silence into its first sample heard
    int step_out = 0;             // and from its last back to silence
    std::size_t mixed_chunk = 0;  // the chunk, among those the mixer took, it sounds from
};

// What was heard, taken apart into the sounds that should be in it: the launch effect, the
// stream as followed, and each effect whole at its own level. What is left is what the mixer
// added, clipped or cut short.
struct MixAccount {
    std::vector<HeardEffect> effects;  // in the order the game started them
    std::vector<std::string> faults;   // effects not heard, or with no sound to hear
    std::size_t unaccounted = 0;       // samples that are not the sum of the sounds found
};

// Takes apart the capture a stream track followed (Over::effects). Every sound the game started
// other than `stream_file` is an effect, looked up by name in `effects`. In the order the game
// started them, each effect starts on the first sample of the first chunk, from the one the
// effect before it started in, whose opening is that effect, sample for sample, for three
// quarters of its sounding samples (the rest may have a later effect over them).
MixAccount account_for_mix(const SoundCapture& capture, const StreamTrack& stream,
                           const std::string& stream_file,
                           const std::map<std::string, Samples>& effects);

}  // namespace vexilor::testing
