/*
 * Builds captures of flights whose every sound and position is known, by playing the mixer's part
 * chunk by chunk. The chainable calls describe a flight: `effect` queues a sound, and the others
 * go through `take`, which records where in the hum a chunk plays from and which passes had begun
 * and ended by then. `mix` turns those records into sums, and `capture` lets the stream run out on
 * a copy, clips the sums and adds the marks. A flight must open with a pass and have at least one
 * chunk before it can be captured.
 */
#include "sound/synthetic_flight.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>
#include <stdexcept>

namespace vexilor::testing {

namespace {
std::int16_t tone(double amplitude, std::size_t n, int period) {
    return static_cast<std::int16_t>(std::lround(
        amplitude * std::sin(2.0 * std::numbers::pi * static_cast<double>(n) / period)));
}
}  // namespace

// One second of sound whose first sample is exactly 0. It holds steady for 0.3 seconds, and a slow
// swell of 2% makes its cycles differ slightly.
Samples synthetic_hum(int period) {
    constexpr std::size_t steady = sample_rate * 3 / 10;
    Samples hum(sample_rate);
    for (std::size_t n = 0; n < hum.size(); ++n) {
        double amplitude = 4000.0 * (1.0 + 0.02 * std::sin(static_cast<double>(n) / 461.0));
        if (n >= steady) {
            // Falls and rises by up to 3 dB as it fades: never louder than the opening.
            const auto into = static_cast<double>(n - steady);
            // The cosine factor moves between 1.0 and 0.7, about -3.1 dB, and the fade runs from 1
            // towards 0. Both are 1 at the first faded sample, so the hum does not jump there.
            amplitude *= (1.0 - 0.15 * (1.0 - std::cos(into / 300.0))) *
                         static_cast<double>(hum.size() - n) /
                         static_cast<double>(hum.size() - steady);
        }
        hum[n] = tone(amplitude, n, period);
    }
    return hum;
}

Samples synthetic_effect(std::size_t length, int peak, int period) {
    Samples sound(length);
    for (std::size_t n = 0; n < length; ++n) {
        // Half a sine of the whole length shapes it: it rises from silence and falls back to it.
        const double shape =
            std::sin(std::numbers::pi * static_cast<double>(n) / static_cast<double>(length));
        sound[n] = tone(peak * shape, n, period);
    }
    return sound;
}

// Records one chunk. Passes and restarts are given separately, so flights in which they disagree
// can be made as well.
void SyntheticFlight::take(int passes, bool restart, bool pass_pending) {
    const bool launch_chunk = positions_.empty();
    if (launch_chunk && passes == 0 && !pass_pending) {
        throw std::logic_error("a flight starts with the pass that launches it");
    }
    const std::size_t onset = launch + positions_.size() * mixer_chunk;
    int begun = marks_.empty() ? 0 : marks_.back().passes_begun;
    int ended = begun;  // a pass begun before the last chunk has ended by now
    // A pending pass raises `begun` alone. The next chunk takes both counts from that `begun`,
    // which is how the pass comes to be ended.
    for (int pass = 0; pass < passes + (pass_pending ? 1 : 0); ++pass) {
        ++begun;
        ended += pass < passes ? 1 : 0;
        const bool first_pass = launch_chunk && pass == 0;
        // The launching pass starts the hum twice, as the launch effect and as the stream.
        for (int start = 0; start < (first_pass ? 2 : 1); ++start) {
            sounds_.push_back(hum_file);
            sound_passes_.push_back(begun);
        }
        // Queued effects go out with a pass that ends, so one queued before mid_pass waits for the
        // next whole pass.
        if (pass < passes) {
            for (auto& [file, sound] : next_effects_) {
                sounds_.push_back(file);
                sound_passes_.push_back(begun);
                effects_.push_back({onset, std::move(sound)});
            }
            next_effects_.clear();
        }
    }
    std::size_t position = 0;
    if (!launch_chunk && !restart && !restart_pending_) {
        // Capped at the hum's length, from where `mix` adds nothing: the stream has run dry.
        position = std::min(positions_.back() + mixer_chunk, hum_.size());
    }
    restart_pending_ = false;
    positions_.push_back(position);
    marks_.push_back({begun, ended, false});
}

SyntheticFlight& SyntheticFlight::paced(std::size_t chunks) {
    for (std::size_t k = 0; k < chunks; ++k) {
        take(1, true, false);
    }
    return *this;
}

SyntheticFlight& SyntheticFlight::stalled(std::size_t chunks) {
    for (std::size_t k = 0; k < chunks; ++k) {
        take(0, false, false);
    }
    return *this;
}

SyntheticFlight& SyntheticFlight::mid_pass(bool in_time) {
    take(0, in_time, true);
    // Must come after `take`, which clears the flag. The next chunk then plays from 0 even if it
    // is a stalled one.
    restart_pending_ = !in_time;
    return *this;
}

SyntheticFlight& SyntheticFlight::restarted_without_a_pass() {
    take(0, true, false);
    return *this;
}

SyntheticFlight& SyntheticFlight::played_on_after_a_pass() {
    take(1, false, false);
    return *this;
}

SyntheticFlight& SyntheticFlight::effect(const std::string& file, const Samples& sound) {
    next_effects_.emplace_back(file, sound);
    return *this;
}

// Sums stay in int, so overlapping sounds can pass 16 bits until `capture` clips them.
std::vector<int> SyntheticFlight::mix() const {
    std::vector<int> sum(launch + positions_.size() * mixer_chunk, 0);
    for (std::size_t i = 0; i < hum_.size() && launch + i < sum.size(); ++i) {
        sum[launch + i] += hum_[i];  // the launch effect
    }
    for (std::size_t k = 0; k < positions_.size(); ++k) {
        for (std::size_t i = 0; i < mixer_chunk && positions_[k] + i < hum_.size(); ++i) {
            sum[launch + k * mixer_chunk + i] += hum_[positions_[k] + i];
        }
    }
    for (const Effect& effect : effects_) {
        for (std::size_t i = 0; i < effect.sound.size() && effect.onset + i < sum.size(); ++i) {
            sum[effect.onset + i] += effect.sound[i];
        }
    }
    return sum;
}

SoundCapture SyntheticFlight::capture() const {
    if (positions_.empty()) {
        throw std::logic_error("a flight that never launched");
    }
    // The stream's last start plays to the file's end, every effect to its own, then silence.
    SyntheticFlight ended = *this;
    std::size_t end = launch + hum_.size();
    // Finds the last chunk that plays from 0; chunk 0 does, so there is one. After paced(100) the
    // distance less one gives index 99.
    const auto last_start = std::find(positions_.rbegin(), positions_.rend(), 0);
    end = std::max(
        end, launch + static_cast<std::size_t>(positions_.rend() - last_start - 1) * mixer_chunk +
                 hum_.size());
    for (const Effect& effect : effects_) {
        end = std::max(end, effect.onset + effect.sound.size());
    }
    end += sample_rate / 4;
    while (launch + ended.positions_.size() * mixer_chunk < end) {
        // Stalled chunks begin no pass, so the copy gains no sounds and the flight's own lists
        // still hold below.
        ended.stalled(1);
    }

    const std::vector<int> sum = ended.mix();
    SoundCapture capture;
    capture.left.reserve(sum.size());
    std::transform(sum.begin(), sum.end(), std::back_inserter(capture.left),
                   [](int s) { return static_cast<std::int16_t>(std::clamp(s, -32768, 32767)); });
    // Silent chunks before the launch keep mixed[c] in line with the samples from c * mixer_chunk,
    // which needs `launch` to be a whole number of chunks.
    capture.mixed.assign(launch / mixer_chunk, MixedChunk{0, 0, false});
    capture.mixed.insert(capture.mixed.end(), ended.marks_.begin(), ended.marks_.end());
    for (std::size_t c = 0; c < capture.mixed.size(); ++c) {
        const auto chunk = capture.left.begin() + static_cast<std::ptrdiff_t>(c * mixer_chunk);
        capture.mixed[c].sounding =
            std::any_of(chunk, chunk + static_cast<std::ptrdiff_t>(mixer_chunk), sounding);
    }
    capture.sounds = sounds_;
    capture.sound_passes = sound_passes_;
    return capture;
}

}  // namespace vexilor::testing
