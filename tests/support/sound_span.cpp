/*
 * Places a repeated sound in a capture by lining up the outer edges of what is not silent. The
 * first sounding samples give the first start and the last ones give the last start; the samples
 * in between are not compared.
 */
#include "support/sound_span.hpp"

#include <algorithm>

namespace vexilor::testing {

SoundSpan locate_sound(const Samples& heard, const Samples& sound) {
    SoundSpan span;
    const auto first_heard = std::find_if(heard.begin(), heard.end(), sounding);
    const auto sound_first = std::find_if(sound.begin(), sound.end(), sounding);
    if (first_heard == heard.end()) {
        span.failure = "the capture is silent";
        return span;
    }
    if (sound_first == sound.end()) {
        span.failure = "the sound is silent";
        return span;
    }
    const auto heard_from = static_cast<std::size_t>(first_heard - heard.begin());
    const auto sound_from = static_cast<std::size_t>(sound_first - sound.begin());
    // The base of the reverse iterator is one past the last sounding sample, so both ends are
    // exclusive.
    const auto heard_end = static_cast<std::size_t>(
        std::find_if(heard.rbegin(), heard.rend(), sounding).base() - heard.begin());
    const auto sound_end = static_cast<std::size_t>(
        std::find_if(sound.rbegin(), sound.rend(), sounding).base() - sound.begin());
    // Also keeps the unsigned subtraction below from wrapping. With the sound's own lead of 3
    // silent samples, hearing it at 1003 puts its start at 1000.
    if (heard_from < sound_from) {
        span.failure = "the capture sounds before the sound could have started";
        return span;
    }
    span.first_start = heard_from - sound_from;
    if (heard_end < span.first_start + sound_end) {
        span.failure = "the capture falls silent before the sound could have played whole";
        return span;
    }
    // More than 4410 samples must follow the last sounding one.
    if (heard.size() <= heard_end + sample_rate / 10) {
        span.failure = "the capture does not end in a tenth of a second of silence";
        return span;
    }
    // With heard_end 9000 and sound_end 500 the last start is 8500. The check above on playing
    // whole keeps this from falling before first_start.
    span.last_start = heard_end - sound_end;
    return span;
}

}  // namespace vexilor::testing
