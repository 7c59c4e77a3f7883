#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "support/sound_capture.hpp"
#include "support/sound_samples.hpp"

namespace vexilor::testing {

// A hum of one second for the capture engine's tests, shaped like the game's: from silence, a
// tone steady for 0.3 s, then warbling as it fades to silence. With a period that divides a
// chunk, as the 64 samples it has unless told, it joins onto its own start at every chunk. A slow
// swell of 0.2 dB sets every chunk of it apart from the others, so a stream started anew can be
// told from one played on.
Samples synthetic_hum(int period = 64);
// An effect of `length` samples: a tone at `peak` that starts from silence and ends on it.
Samples synthetic_effect(std::size_t length, int peak, int period);

// A flight of the mystery ship as the game's mixer makes it, chunk by chunk, with the marks of
// the passes a capture takes: two chunks of silence, then the launch chunk, where the first pass
// plays the hum once as an effect and starts the stream, and after it whatever the frame loop
// did. Ended by capture(), which lets the last start of the stream play to its end.
class SyntheticFlight {
  public:
    explicit SyntheticFlight(Samples hum) : hum_(std::move(hum)) {}

    // Chunks each taken after a whole pass, which started the stream anew (the first of all is
    // the launch).
    SyntheticFlight& paced(std::size_t chunks);
    // Chunks taken with no pass between: the stream plays on.
    SyntheticFlight& stalled(std::size_t chunks);
    // A chunk taken while a pass had begun and not ended; the pass's start of the stream is
    // heard in that chunk when `in_time`, else in the next.
    SyntheticFlight& mid_pass(bool in_time);
    // Faults: a chunk where the stream started anew with no pass between, and one after a whole
    // pass where it played on.
    SyntheticFlight& restarted_without_a_pass();
    SyntheticFlight& played_on_after_a_pass();
    // An effect the next whole pass starts, heard from the chunk after it.
    SyntheticFlight& effect(const std::string& file, const Samples& sound);

    // Where the stream played from in each chunk since the launch, as made.
    const std::vector<std::size_t>& positions() const { return positions_; }
    // The name the capture gives the hum's file.
    static constexpr const char* hum_file = "hum.wav";
    // The sample of the capture the launch chunk starts on.
    static constexpr std::size_t launch = 2 * mixer_chunk;

    // What was heard, the hum's last start played to its end and a quarter second of silence
    // after, each sum clipped to 16 bits as the mixer clips it.
    SoundCapture capture() const;

  private:
    struct Effect {
        std::size_t onset;
        Samples sound;
    };
    void take(int passes, bool restart, bool pass_pending);
    std::vector<int> mix() const;

    Samples hum_;
    int passes_ = 0;
    bool restart_pending_ = false;
    std::vector<std::size_t> positions_;
    std::vector<MixedChunk> marks_;
    std::vector<std::string> sounds_;
    std::vector<int> sound_passes_;
    std::vector<std::pair<std::string, Samples>> next_effects_;
    std::vector<Effect> effects_;
};

}  // namespace vexilor::testing
