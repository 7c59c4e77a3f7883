#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "support/sound_samples.hpp"

namespace vexilor::testing {

// Levels are read in slices of 23 ms: about one of the chunks of 1024 samples the game opens the
// mixer with, but not exactly one, so that a sound pulsing at the chunk rate shows as a change
// from one slice to the next.
constexpr std::size_t level_slice = 1014;

// The root-mean-square level of samples in dB below full scale (0 for a full-scale square wave);
// silence reads as about -130.
double rms_dbfs(std::span<const std::int16_t> samples);
// A sound's level at full loudness: its loudest slice, read every quarter slice.
double full_level(std::span<const std::int16_t> sound);
// The largest step between two neighbouring samples.
int largest_jump(std::span<const std::int16_t> samples);
// The largest magnitude of a sample.
int peak_of(std::span<const std::int16_t> samples);
// How many samples stand at either end of the 16-bit range, where the mixer clips a sum.
int clipped_samples(std::span<const std::int16_t> samples);

}  // namespace vexilor::testing
