/*
 * Explains a capture by subtraction: the launch effect and the followed stream are taken out
 * first, then the effects one after another in starting order. Each effect found is removed before
 * the next is sought, so sounds that overlap can be told apart. The samples still not zero at the
 * end are counted as unaccounted. Only the left channel is examined.
 */
#include "support/mix_account.hpp"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace vexilor::testing {

namespace {
// Where an effect starts in what is left of the capture: on a chunk's first sample, from `from`
// on, where it fits whole.
std::optional<std::size_t> find_onset(const std::vector<int>& rest, const Samples& sound,
                                      std::size_t from) {
    // Comparing one chunk at most is enough to place an effect, and leaves its later part free to
    // overlap with others.
    const std::size_t opening = std::min(sound.size(), mixer_chunk);
    const auto sounding_samples = static_cast<std::size_t>(std::count_if(
        sound.begin(), sound.begin() + static_cast<std::ptrdiff_t>(opening), sounding));
    for (std::size_t c = from; c + sound.size() <= rest.size(); c += mixer_chunk) {
        std::size_t matching = 0;
        for (std::size_t i = 0; i < opening; ++i) {
            matching += sound[i] != 0 && rest[c + i] == sound[i] ? 1u : 0u;
        }
        // Three quarters in whole numbers: with 100 sounding samples, 75 matches pass (300 >= 300)
        // and 74 do not (296).
        if (4 * matching >= 3 * sounding_samples) {
            return c;
        }
    }
    return std::nullopt;
}
}  // namespace

MixAccount account_for_mix(const SoundCapture& capture, const StreamTrack& stream,
                           const std::string& stream_file,
                           const std::map<std::string, Samples>& effects) {
    MixAccount account;
    const Samples& hum = stream.hum();
    const std::size_t launch = stream.launch();
    // Held as int because taking sounds out of a clipped sample can leave a value beyond 16 bits.
    std::vector<int> rest(capture.left.begin(), capture.left.end());
    for (std::size_t i = 0; i < hum.size() && launch + i < rest.size(); ++i) {
        rest[launch + i] -= hum[i];  // the launch effect
    }
    for (std::size_t t = launch; t < rest.size(); ++t) {
        rest[t] -= stream.sample(t);  // the stream, started anew by the passes
    }
    const std::size_t first_mixed = first_sounding_chunk(capture.mixed);
    for (std::size_t s = 0; s < capture.sounds.size(); ++s) {
        const std::string& file = capture.sounds[s];
        if (file == stream_file) {
            continue;
        }
        // The number counts the effects found so far, so one that fails leaves its number to the
        // next.
        const std::string which = file + ", effect " + std::to_string(account.effects.size() + 1);
        const auto found = effects.find(file);
        if (found == effects.end()) {
            account.faults.push_back(which + ", has no samples to look for");
            continue;
        }
        const Samples& sound = found->second;
        const auto sound_first = std::find_if(sound.begin(), sound.end(), sounding);
        const auto sound_last = std::find_if(sound.rbegin(), sound.rend(), sounding);
        if (sound_first == sound.end()) {
            account.faults.push_back(which + ", is silent");
            continue;
        }
        // The search begins in the chunk of the effect before, not after it, because two effects
        // may start together. Starting any earlier could match an effect out of its order.
        const std::optional<std::size_t> onset = find_onset(
            rest, sound, account.effects.empty() ? launch : account.effects.back().onset);
        if (!onset) {
            account.faults.push_back(which + ", is not heard");
            continue;
        }
        // find_onset accepts only places where the whole sound fits, so this index stays inside
        // rest.
        for (std::size_t i = 0; i < sound.size(); ++i) {
            rest[*onset + i] -= sound[i];
        }
        // Onsets lie a whole number of chunks after the launch, so the division below is exact: an
        // onset three chunks after it gives first_mixed + 3.
        account.effects.push_back({
            .file = file,
            .pass = s < capture.sound_passes.size() ? capture.sound_passes[s] : 0,
            .onset = *onset,
            .length = sound.size(),
            .step_in = std::abs(static_cast<int>(*sound_first)),
            .step_out = std::abs(static_cast<int>(*sound_last)),
            .mixed_chunk = first_mixed + (*onset - launch) / mixer_chunk,
        });
    }
    // A clipped sample shows up here, since the full sounds were subtracted from a sum that had
    // been cut down.
    account.unaccounted = static_cast<std::size_t>(
        std::count_if(rest.begin(), rest.end(), [](int s) { return s != 0; }));
    return account;
}

}  // namespace vexilor::testing
