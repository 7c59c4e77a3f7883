#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace assetgen {

constexpr int sample_rate = 44100;

enum class Wave { sine, square, triangle, saw, noise };

// One sounding part of a recipe. Times are in seconds, pitches in Hz.
struct Voice {
    std::string name;
    Wave wave = Wave::sine;
    double duty = 0.5;  // the part of a square wave's cycle spent high
    double pitch_from = 440.0;
    double pitch_to = 440.0;
    bool linear_glide = false;  // otherwise the pitch glides evenly in musical steps
    // Sine only: the loudness of each harmonic, the first being the pitch itself. Empty: a
    // plain sine.
    std::vector<double> harmonics;
    double vibrato_rate = 0.0;
    double vibrato_depth = 0.0;  // semitones either way
    double vibrato_from = 0.0;   // seconds into the voice when the vibrato sets in
    double tremolo_rate = 0.0;
    double tremolo_depth = 0.0;  // 0 to 1: how far the loudness dips
    double tremolo_from = 0.0;
    double attack = 0.001;
    double decay = 0.0;
    double sustain = 1.0;
    double release = 0.001;
    double level = 1.0;
    double start = 0.0;
    double length = 0.0;     // 0: to the end of the sound
    double lowpass = 0.0;    // cut-off of a gentle one-pole filter; 0: none
    int crush = 0;           // bits the wave is rounded to; 0: none
    std::uint32_t seed = 1;  // for noise
};

struct Recipe {
    std::string output;
    double length = 0.0;
    double peak_db = -1.0;   // the loudest sample, in dB below full scale
    double fade_in = 0.005;  // 0: none; the voices must then start on silence themselves
    double fade_out = 0.005;
    std::vector<Voice> voices;
};

// Reads a .snd file (its format is described in tools/README.md).
Recipe read_recipe(const std::filesystem::path& file);

// Mixes the recipe into 16-bit samples at sample_rate, scaled so the loudest sample is at the
// recipe's peak, faded in and out so that it starts and ends on silence.
std::vector<std::int16_t> synthesize(const Recipe& recipe);

// The bytes of a mono 16-bit PCM WAV file.
std::vector<std::uint8_t> encode_wav(const std::vector<std::int16_t>& samples);

// The loudest sample in dB relative to full scale (32767).
double peak_dbfs(const std::vector<std::int16_t>& samples);

}  // namespace assetgen
