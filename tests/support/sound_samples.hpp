#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vexilor::testing {

// One channel of sound as 16-bit samples, 44,100 a second: the form of the game's WAV files and
// of the mixer's output, which the game opens at that rate, so nothing is resampled.
using Samples = std::vector<std::int16_t>;
constexpr int sample_rate = 44100;

// Whether a sample is other than silence.
constexpr bool sounding(std::int16_t sample) {
    return sample != 0;
}

// The samples of a WAV file in the game's form: 16-bit PCM, mono, 44,100 a second. Throws
// std::runtime_error, saying why, for any other file.
Samples read_wav(const std::filesystem::path& file);
// The same for one of the game's sound files, by its bare name, from the game's data folder.
Samples read_game_sound(const std::string& name);

// Little-endian 16-bit samples from bytes, starting at byte `at`, `size` bytes of them.
Samples samples_of(const std::string& bytes, std::size_t at, std::size_t size);

}  // namespace vexilor::testing
