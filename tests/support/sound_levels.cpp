/*
 * Measures loudness, steps and peaks of 16-bit samples, widening them before the arithmetic so
 * that extreme values don't overflow.
 */
#include "support/sound_levels.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vexilor::testing {

double rms_dbfs(std::span<const std::int16_t> samples) {
    double sum = 0.0;
    for (std::int16_t s : samples) {
        sum += static_cast<double>(s) * s;
    }
    const double mean = samples.empty() ? 0.0 : sum / static_cast<double>(samples.size());
    // The floor under the mean keeps the logarithm finite for silence and for an empty span.
    return 10.0 * std::log10(std::max(mean, 1e-3) / (32767.0 * 32767.0));
}

double full_level(std::span<const std::int16_t> sound) {
    double loudest = -200.0;
    // Slices overlap, starting 253 samples apart. A sound shorter than one slice is never measured
    // and gives the starting value of -200.
    for (std::size_t at = 0; at + level_slice <= sound.size(); at += level_slice / 4) {
        loudest = std::max(loudest, rms_dbfs(sound.subspan(at, level_slice)));
    }
    return loudest;
}

int largest_jump(std::span<const std::int16_t> samples) {
    int largest = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        // The subtraction is done in int, so a step from -32768 to 32767 counts as 65535.
        largest = std::max(largest, std::abs(samples[i] - samples[i - 1]));
    }
    return largest;
}

int peak_of(std::span<const std::int16_t> samples) {
    int peak = 0;
    for (std::int16_t s : samples) {
        peak = std::max(peak, std::abs(static_cast<int>(s)));
    }
    return peak;
}

int clipped_samples(std::span<const std::int16_t> samples) {
    return static_cast<int>(std::count_if(
        samples.begin(), samples.end(), [](std::int16_t s) { return s >= 32767 || s <= -32768; }));
}

}  // namespace vexilor::testing
