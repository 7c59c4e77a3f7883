#pragma once

#include <cstddef>
#include <string>

#include "support/sound_samples.hpp"

namespace vexilor::testing {

// Where a sound the game starts again and again lies in a capture: heard from silence at its
// first start, and heard whole to its end, then silence, from its last start.
struct SoundSpan {
    std::size_t first_start = 0;  // the sample of the capture the first start played from
    std::size_t last_start = 0;   // and the last
    std::string failure;          // why it cannot be placed; empty when it is
};

// Places `sound` in `heard`. Fails when nothing is heard, when what is heard begins before the
// sound could have started or ends before it could have played whole, and when the capture does
// not go on in silence for a tenth of a second after it.
SoundSpan locate_sound(const Samples& heard, const Samples& sound);

}  // namespace vexilor::testing
