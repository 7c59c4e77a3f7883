/*
 * Turns a text recipe into 16-bit mono sound. read_recipe fills a Recipe, passing control to
 * read_voice for the lines of each voice block, and both draw on the same Description, so the
 * position in the file is shared state. synthesize then has add_voice add each voice onto one
 * buffer of doubles, and only afterwards applies the fades, measures the peak and scales to
 * integers. encode_wav wraps those samples in a WAV header. The checks made while reading are what
 * the arithmetic relies on: positive pitches, a positive length and a peak below full scale.
 */
#include "sound.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>

#include "description.hpp"

namespace assetgen {

namespace {

constexpr double two_pi = 2.0 * std::numbers::pi;

// Consumes lines up to and including the voice's 'end', so the caller carries on with the
// statement after the block. Settings that are not mentioned keep the defaults of Voice, and a
// repeated one overwrites the earlier value.
Voice read_voice(Description& in, const Line& opening) {
    Voice voice;
    voice.name = opening.words.size() > 1 ? opening.words[1] : "";
    for (;;) {
        Line line = in.next();
        // w and key refer into line, so they hold only for this turn of the loop. front() needs a
        // line with at least one word.
        const std::vector<std::string>& w = line.words;
        const std::string& key = w.front();
        auto value = [&](std::size_t i) { return in.number(line, w[i]); };
        if (key == "end") {
            in.expect_words(line, 1);
            break;
        }
        if (key == "wave") {
            in.expect_words(line, 2);
            const std::map<std::string, Wave> waves = {{"sine", Wave::sine},
                                                       {"square", Wave::square},
                                                       {"triangle", Wave::triangle},
                                                       {"saw", Wave::saw},
                                                       {"noise", Wave::noise}};
            auto found = waves.find(w[1]);
            if (found == waves.end()) {
                // Relies on fail() not returning, since found is dereferenced right after; the
                // envelope lookup below does the same.
                in.fail(line, "the waves are sine, square, triangle, saw and noise");
            }
            voice.wave = found->second;
        } else if (key == "pitch") {
            if (w.size() == 2) {
                voice.pitch_from = voice.pitch_to = value(1);
            } else if (w.size() == 4 && w[2] == "->") {
                voice.pitch_from = value(1);
                voice.pitch_to = value(3);
            } else {
                in.fail(line, "'pitch' is: pitch HZ  or  pitch HZ -> HZ");
            }
            // Both ends must be positive because an even glide divides by pitch_from and raises
            // the ratio of the two to a power.
            if (voice.pitch_from <= 0.0 || voice.pitch_to <= 0.0) {
                in.fail(line, "a pitch must be above 0 Hz");
            }
        } else if (key == "glide") {
            in.expect_words(line, 2);
            if (w[1] != "linear" && w[1] != "even") {
                in.fail(line, "'glide' is linear or even");
            }
            voice.linear_glide = w[1] == "linear";
        } else if (key == "harmonics") {
            if (w.size() < 2) {
                in.fail(line, "'harmonics' gives the loudness of the 1st, 2nd, 3rd... harmonic");
            }
            // A second 'harmonics' line replaces the list instead of extending it.
            voice.harmonics.clear();
            for (std::size_t i = 1; i < w.size(); ++i) {
                voice.harmonics.push_back(value(i));
                if (voice.harmonics.back() < 0.0) {
                    in.fail(line, "a harmonic's loudness must not be negative");
                }
            }
        } else if (key == "vibrato" || key == "tremolo") {
            // The short form has 3 words and the long one 5, as in "vibrato 5 0.3 from 0.2". The
            // short form sets the onset back to 0, dropping one given by an earlier line.
            const bool from = w.size() == 5 && w[3] == "from";
            if (w.size() != 3 && !from) {
                in.fail(line, "'" + key + "' is: " + key + " RATE DEPTH  or  " + key +
                                  " RATE DEPTH from SECONDS");
            }
            const bool vibrato = key == "vibrato";
            (vibrato ? voice.vibrato_rate : voice.tremolo_rate) = value(1);
            (vibrato ? voice.vibrato_depth : voice.tremolo_depth) = value(2);
            (vibrato ? voice.vibrato_from : voice.tremolo_from) = from ? value(4) : 0.0;
            if (voice.tremolo_depth < 0.0 || voice.tremolo_depth > 1.0) {
                in.fail(line, "a tremolo's depth is from 0 to 1");
            }
            if (from && value(4) < 0.0) {
                in.fail(line, "'from' must not be negative");
            }
        } else if (key == "envelope") {
            in.expect_words(line, 9);
            // Pointers to members let the name and value pairs come in any order: words 1, 3, 5
            // and 7 are names, each followed by its number.
            const std::map<std::string, double Voice::*> parts = {{"attack", &Voice::attack},
                                                                  {"decay", &Voice::decay},
                                                                  {"sustain", &Voice::sustain},
                                                                  {"release", &Voice::release}};
            for (std::size_t i = 1; i < w.size(); i += 2) {
                auto part = parts.find(w[i]);
                if (part == parts.end()) {
                    in.fail(line, "'envelope' is: attack S decay S sustain LEVEL release S");
                }
                voice.*(part->second) = value(i + 1);
            }
            // Checked once all four pairs are stored, so the outcome does not depend on their
            // order.
            if (voice.attack < 0.0 || voice.decay < 0.0 || voice.release < 0.0 ||
                voice.sustain < 0.0 || voice.sustain > 1.0) {
                in.fail(line, "times must not be negative and the sustain is from 0 to 1");
            }
        } else if (key == "duty" || key == "level" || key == "start" || key == "length" ||
                   key == "lowpass") {
            in.expect_words(line, 2);
            double number = value(1);
            if (number < 0.0) {
                in.fail(line, "'" + key + "' must not be negative");
            }
            double Voice::*field = key == "duty"     ? &Voice::duty
                                   : key == "level"  ? &Voice::level
                                   : key == "start"  ? &Voice::start
                                   : key == "length" ? &Voice::length
                                                     : &Voice::lowpass;
            // Both ends are excluded, as a duty of 0 or 1 would leave a square wave with no change
            // of level. The other four settings may be 0, which for length and lowpass means "not
            // set".
            if (key == "duty" && (number <= 0.0 || number >= 1.0)) {
                in.fail(line, "the duty is between 0 and 1");
            }
            voice.*field = number;
        } else if (key == "crush" || key == "seed") {
            in.expect_words(line, 2);
            int number = in.whole(line, w[1]);
            // 0 passes as well and leaves the crush off.
            if (key == "crush" && (number < 2 || number > 15) && number != 0) {
                in.fail(line, "'crush' is from 2 to 15 bits");
            }
            if (key == "crush") {
                voice.crush = number;
            } else {
                // Setting the lowest bit keeps the seed from being 0, so seeds 4 and 5 give the
                // same noise.
                voice.seed = static_cast<std::uint32_t>(number) | 1u;
            }
        } else {
            in.fail(line, "unknown word '" + key + "' in a voice");
        }
    }
    // Waits until the block has ended because 'wave' and 'harmonics' may come in either order. No
    // single line is at fault, so the error points at the line that opened the voice.
    if (!voice.harmonics.empty() && voice.wave != Wave::sine) {
        in.fail(opening, "'harmonics' is for a sine voice");
    }
    return voice;
}

// A small fixed random sequence (xorshift), the same on every machine.
class Noise {
  public:
    // A state of 0 would stay 0 through every shift and xor, so it is replaced by 1. From any
    // other start the state never becomes 0.
    explicit Noise(std::uint32_t seed) : state_(seed != 0 ? seed : 1u) {}

    // The state runs from 1 to 4294967295, and dividing by half of that maximum, then taking away
    // 1, gives values from just above -1 up to exactly 1.
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483647.5 - 1.0;
    }

  private:
    std::uint32_t state_;
};

// How far a vibrato or tremolo that sets in at `from` has come at time t: nothing before, then
// growing to its full depth over its first cycle. One set in from the start is full at once.
double modulation_depth(double t, double from, double rate) {
    // With from = 2 and rate = 5 a cycle lasts 0.2 s, so the result is 0 before t = 2, 0.5 at t =
    // 2.1 and 1 from t = 2.2 on.
    if (t < from) {
        return 0.0;
    }
    return from > 0.0 ? std::min(1.0, (t - from) * rate) : 1.0;
}

// The loudness factor at t seconds into a voice. With attack 0.1, decay 0.2 and sustain 0.5, it is
// 0.5 at t = 0.05 and 0.75 at t = 0.2, then holds at 0.5. An attack or decay of 0 makes its
// condition false, so neither division meets a zero.
double envelope(const Voice& voice, double t, double length) {
    double level = voice.sustain;
    if (t < voice.attack) {
        level = t / voice.attack;
    } else if (t < voice.attack + voice.decay) {
        level = 1.0 - (1.0 - voice.sustain) * (t - voice.attack) / voice.decay;
    }
    // The release scales whatever level has been reached, so it also works on a voice that ends
    // during its attack or decay. With a length of 1, a release of 0.4 and a level of 0.5, t = 0.8
    // leaves 0.2 s and gives 0.25.
    double left = length - t;
    if (left < voice.release) {
        level *= std::max(left, 0.0) / voice.release;
    }
    return level;
}

// Adds one voice to mix without clearing it, so voices overlap by summing. The sum may go beyond 1
// here, because synthesize scales the finished mix.
void add_voice(const Voice& voice, double sound_length, std::vector<double>& mix) {
    const double length = voice.length > 0.0 ? voice.length : sound_length - voice.start;
    const auto first = static_cast<std::size_t>(std::lround(voice.start * sample_rate));
    const auto count = static_cast<std::size_t>(std::lround(length * sample_rate));
    Noise noise(voice.seed);
    double held = noise.next();
    // Counted in cycles, from 0 up to 1. Adding up each sample's step, rather than computing the
    // phase from t, keeps the wave continuous while the pitch moves.
    double phase = 0.0;
    double filtered = 0.0;
    // The share of the gap to the new sample that the one-pole filter closes at each step. At 1.0
    // the output equals the input, which turns the filter off.
    const double smoothing =
        voice.lowpass > 0.0 ? 1.0 - std::exp(-two_pi * voice.lowpass / sample_rate) : 1.0;
    // Start and length are rounded to samples separately, so their sum can pass the end of the
    // mix; the second condition stops there.
    for (std::size_t i = 0; i < count && first + i < mix.size(); ++i) {
        const double t = static_cast<double>(i) / sample_rate;
        const double progress = t / length;
        // Halfway from 220 to 880 Hz a linear glide is at 550 Hz, while an even one is at 440 Hz,
        // an octave from either end.
        double pitch =
            voice.linear_glide
                ? voice.pitch_from + (voice.pitch_to - voice.pitch_from) * progress
                : voice.pitch_from * std::pow(voice.pitch_to / voice.pitch_from, progress);
        if (voice.vibrato_depth != 0.0 && t >= voice.vibrato_from) {
            const double depth =
                voice.vibrato_depth * modulation_depth(t, voice.vibrato_from, voice.vibrato_rate);
            // A twelfth of an octave is a semitone, so a depth of 12 would swing the pitch between
            // half and double. The sine is timed from the onset and starts at 0, so the pitch does
            // not jump when the vibrato sets in.
            pitch *= std::exp2(
                depth * std::sin(two_pi * voice.vibrato_rate * (t - voice.vibrato_from)) / 12.0);
        }

        double sample = 0.0;
        switch (voice.wave) {
            case Wave::sine:
                if (voice.harmonics.empty()) {
                    sample = std::sin(two_pi * phase);
                }
                // Entry n sounds at n + 1 times the pitch. These multiples are whole numbers, so
                // one shared phase serves them all and its wrap at 1 causes no jump.
                for (std::size_t n = 0; n < voice.harmonics.size(); ++n) {
                    sample +=
                        voice.harmonics[n] * std::sin(two_pi * static_cast<double>(n + 1) * phase);
                }
                break;
            // A duty of 0.25 gives 1.5 for a quarter of the cycle and -0.5 for the rest: 0.375 -
            // 0.375 = 0.
            case Wave::square:
                // Shifted so that any duty averages to zero: no DC offset.
                sample = (phase < voice.duty ? 1.0 : -1.0) + 1.0 - 2.0 * voice.duty;
                break;
            case Wave::triangle:
                // Rising from zero at the start of each cycle.
                sample = phase < 0.25   ? 4.0 * phase
                         : phase < 0.75 ? 2.0 - 4.0 * phase
                                        : 4.0 * phase - 4.0;
                break;
            case Wave::saw:
                sample = 2.0 * phase - 1.0;
                break;
            case Wave::noise:
                sample = held;
                break;
        }
        phase += pitch / sample_rate;
        if (phase >= 1.0) {
            // floor() takes off every whole cycle, which matters when the pitch is above the
            // sample rate and one step covers more than one.
            phase -= std::floor(phase);
            held = noise.next();  // noise takes a new value once per cycle of its pitch
        }

        // With 2 bits there are 2 steps to each unit, so 0.3 becomes 0.5. Rounding comes before
        // the filter, which can then soften the steps, and before the envelope, so quiet passages
        // are rounded no more coarsely than loud ones.
        if (voice.crush > 0) {
            const double steps = std::exp2(voice.crush - 1);
            sample = std::round(sample * steps) / steps;
        }
        filtered += smoothing * (sample - filtered);

        double loudness = voice.level * envelope(voice, t, length);
        if (voice.tremolo_depth > 0.0 && t >= voice.tremolo_from) {
            const double depth =
                voice.tremolo_depth * modulation_depth(t, voice.tremolo_from, voice.tremolo_rate);
            // The factor starts at 1 when the tremolo sets in, and at full depth falls to 1 -
            // depth half a cycle later: a depth of 0.4 dips to 0.6.
            loudness *= 1.0 - depth * (0.5 - 0.5 * std::cos(two_pi * voice.tremolo_rate *
                                                            (t - voice.tremolo_from)));
        }
        mix[first + i] += loudness * filtered;
    }
}

}  // namespace

Recipe read_recipe(const std::filesystem::path& file) {
    Description in(file);
    Recipe recipe;
    in.each_statement([&](const Line& line, const std::string& key) {
        if (key == "output") {
            in.expect_words(line, 2);
            recipe.output = line.words[1];
        } else if (key == "length") {
            in.expect_words(line, 2);
            recipe.length = in.number(line, line.words[1]);
        } else if (key == "peak") {
            in.expect_words(line, 2);
            recipe.peak_db = in.number(line, line.words[1]);
            // The upper limit keeps the loudest scaled sample near 32392, inside the 16-bit range.
            if (recipe.peak_db > -0.1 || recipe.peak_db < -30.0) {
                in.fail(line, "the peak is from -30 to -0.1 dB below full scale");
            }
        } else if (key == "fade") {
            in.expect_words(line, 3);
            recipe.fade_in = in.number(line, line.words[1]);
            recipe.fade_out = in.number(line, line.words[2]);
            // Only the fade-in may be 0. The fade-out is what brings the last sample to zero, so
            // it has to exist.
            if (recipe.fade_in < 0.0 || recipe.fade_out <= 0.0) {
                in.fail(line,
                        "the fade-in must not be negative and the fade-out must be longer "
                        "than 0 s");
            }
        } else if (key == "voice") {
            Voice voice = read_voice(in, line);
            // The small allowance absorbs rounding: 0.1 + 0.2 comes out slightly above 0.3 in
            // doubles. A voice without a length counts as 0 here, so only its start is checked.
            if (voice.start + voice.length > recipe.length + 1e-9 || recipe.length <= 0.0) {
                in.fail(line, "this voice runs past the sound's 'length' (give that first)");
            }
            recipe.voices.push_back(voice);
        } else {
            return false;
        }
        return true;
    });
    // Can be checked only after the last statement, since an 'output' may follow the voices.
    if (recipe.output.empty() || recipe.length <= 0.0 || recipe.voices.empty()) {
        in.fail("needs an 'output', a 'length' and at least one voice");
    }
    if (recipe.fade_in + recipe.fade_out > recipe.length) {
        in.fail("the fades are longer than the sound");
    }
    return recipe;
}

// The fades come before the peak is measured, so the scaled result meets the recipe's peak even
// when a fade lowers the loudest moment.
std::vector<std::int16_t> synthesize(const Recipe& recipe) {
    const auto count = static_cast<std::size_t>(std::lround(recipe.length * sample_rate));
    std::vector<double> mix(count, 0.0);
    for (const Voice& voice : recipe.voices) {
        add_voice(voice, recipe.length, mix);
    }

    // Half-cosine fades that reach exactly zero on the first and last samples.
    const auto fade = [&](double seconds) -> std::size_t {
        if (seconds <= 0.0) {
            return 0;
        }
        // At least two samples, so that even a very short fade has a step between silence and full
        // level: its factors are 0 and 0.5.
        return std::max<std::size_t>(2,
                                     static_cast<std::size_t>(std::lround(seconds * sample_rate)));
    };
    const std::size_t fade_in = fade(recipe.fade_in);
    const std::size_t fade_out = fade(recipe.fade_out);
    for (std::size_t i = 0; i < fade_in && i < count; ++i) {
        double x = static_cast<double>(i) / static_cast<double>(fade_in);
        mix[i] *= 0.5 - 0.5 * std::cos(std::numbers::pi * x);
    }
    for (std::size_t i = 0; i < fade_out && i < count; ++i) {
        double x = static_cast<double>(i) / static_cast<double>(fade_out);
        // Counts back from the end, so i = 0 is the last sample and gets the factor 0.
        mix[count - 1 - i] *= 0.5 - 0.5 * std::cos(std::numbers::pi * x);
    }

    double loudest = 0.0;
    for (double value : mix) {
        loudest = std::max(loudest, std::abs(value));
    }
    // Also keeps the gain below from dividing by zero.
    if (loudest <= 0.0) {
        throw std::runtime_error(recipe.output + ": the recipe makes only silence");
    }
    // Decibels become a factor of 10^(dB / 20): a peak of -6 dB gives about 0.501, which puts the
    // loudest sample at 16422.
    const double gain = 32767.0 * std::pow(10.0, recipe.peak_db / 20.0) / loudest;
    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        samples[i] = static_cast<std::int16_t>(std::lround(mix[i] * gain));
    }
    return samples;
}

std::vector<std::uint8_t> encode_wav(const std::vector<std::int16_t>& samples) {
    const auto data_size = static_cast<std::uint32_t>(samples.size() * 2);
    // The texts and numbers written before the samples must add up to exactly 44 bytes, because at
    // runs through a buffer that does not grow.
    std::vector<std::uint8_t> bytes(44 + std::size_t{data_size});
    std::size_t at = 0;
    auto text = [&](const char* four) {
        for (int i = 0; i < 4; ++i) {
            bytes[at++] = static_cast<std::uint8_t>(four[i]);
        }
    };
    // Writes the lowest byte first, as WAV requires, whatever the byte order of the machine.
    auto number = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes[at++] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    text("RIFF");
    // The RIFF size leaves out its own 8 bytes of tag and size, hence 44 - 8 = 36. Three samples
    // make 6 data bytes, a size of 42 and a file of 50 bytes.
    number(36 + data_size, 4);
    text("WAVE");
    text("fmt ");
    number(16, 4);               // size of the format block
    number(1, 2);                // PCM
    number(1, 2);                // mono
    number(sample_rate, 4);      // samples a second
    number(sample_rate * 2, 4);  // bytes a second
    number(2, 2);                // bytes a frame
    number(16, 2);               // bits a sample
    text("data");
    number(data_size, 4);
    for (std::int16_t sample : samples) {
        // Going through the unsigned type keeps the bit pattern of negative samples: -2 becomes
        // 65534, written as FE FF.
        number(static_cast<std::uint16_t>(sample), 2);
    }
    return bytes;
}

double peak_dbfs(const std::vector<std::int16_t>& samples) {
    int loudest = 0;
    for (std::int16_t sample : samples) {
        loudest = std::max(loudest, std::abs(static_cast<int>(sample)));
    }
    // Silence counts as a peak of 1, giving about -90.3 dB, because the logarithm of 0 is minus
    // infinity.
    return 20.0 * std::log10(std::max(loudest, 1) / 32767.0);
}

}  // namespace assetgen
