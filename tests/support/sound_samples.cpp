/*
 * Decodes little-endian 16-bit samples and reads them out of WAV files. read_wav walks the file
 * chunk by chunk, checks the format fields first and hands the data chunk to samples_of, throwing
 * when a file isn't in the one accepted form.
 */
#include "support/sound_samples.hpp"

#include <algorithm>
#include <stdexcept>

#include "support/files.hpp"
#include "support/game_dir.hpp"

namespace vexilor::testing {

namespace {
std::uint32_t little_endian(const std::string& bytes, std::size_t at, int size) {
    std::uint32_t value = 0;
    // Goes from the highest byte down: 44 AC in hexadecimal becomes AC44, which is 44100. Reading
    // past the end throws, because at() checks the index.
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | static_cast<std::uint8_t>(bytes.at(at + static_cast<std::size_t>(i)));
    }
    return value;
}

void expect_field(const std::filesystem::path& file, const char* what, std::uint32_t value,
                  std::uint32_t wanted) {
    if (value != wanted) {
        throw std::runtime_error(file.filename().string() + ": " + what + " " +
                                 std::to_string(value) + ", not " + std::to_string(wanted));
    }
}
}  // namespace

Samples samples_of(const std::string& bytes, std::size_t at, std::size_t size) {
    // An odd last byte is left out, as it makes no whole sample.
    Samples samples(size / 2);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The cast restores the sign: the bytes FF FF read as 65535 and become -1.
        samples[i] = static_cast<std::int16_t>(little_endian(bytes, at + 2 * i, 2));
    }
    return samples;
}

Samples read_wav(const std::filesystem::path& file) {
    const std::string bytes = text_of(file);
    const std::string name = file.filename().string();
    if (bytes.empty()) {
        throw std::runtime_error("cannot read " + file.string());
    }
    if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) {
        throw std::runtime_error(name + " is not a WAV file");
    }
    bool format_checked = false;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::string id = bytes.substr(at, 4);
        const std::size_t size = little_endian(bytes, at + 4, 4);
        if (id == "fmt ") {
            // The 8-byte chunk header and 16 bytes of format fields must be there before they are
            // read.
            if (at + 24 > bytes.size()) {
                throw std::runtime_error(name + ": the format is cut short");
            }
            expect_field(file, "format", little_endian(bytes, at + 8, 2), 1);
            expect_field(file, "channels", little_endian(bytes, at + 10, 2), 1);
            expect_field(file, "samples a second", little_endian(bytes, at + 12, 4), sample_rate);
            expect_field(file, "bits a sample", little_endian(bytes, at + 22, 2), 16);
            format_checked = true;
        } else if (id == "data" && format_checked) {
            // A data size larger than what is left of the file is cut to the bytes present. A data
            // chunk ahead of the format is passed over.
            return samples_of(bytes, at + 8, std::min(size, bytes.size() - at - 8));
        }
        // Chunks are padded to an even length, so one of size 5 moves on by 14 bytes: header,
        // content and pad.
        at += 8 + size + size % 2;
    }
    throw std::runtime_error(name + " has no format and data");
}

Samples read_game_sound(const std::string& name) {
    return read_wav(GameDir::data_dir() / name);
}

}  // namespace vexilor::testing
