#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "support/sound_capture.hpp"
#include "support/sound_samples.hpp"

namespace vexilor::testing {

// The music stream through a flight of the mystery ship, chunk by chunk from the launch: where
// in the hum's file it played from in each chunk, judged against what the frame loop had done
// when the mixer took the chunk. The launch frame plays the hum once as an effect and starts
// the stream with it; every pass of the flight starts the stream anew; while the frame loop
// waits, the stream plays on, and past the file's end it is silent.
class StreamTrack {
  public:
    // Whether anything but the hum is heard over the stream.
    enum class Over { nothing, effects };

    // Follows the stream through the capture, less the launch effect at `launch`. Over nothing,
    // a chunk that is not the hum from where the passes' marks allow is a fault, and failure()
    // says where; over effects, such a chunk may have an effect sounding over it, and every
    // position the marks allow is kept for it.
    StreamTrack(const SoundCapture& capture, const Samples& hum, std::size_t launch, Over over);

    // Why the stream cannot be followed, and the chunk where; empty when it can.
    const std::string& failure() const { return failure_; }
    std::optional<std::size_t> failed_chunk() const { return failed_chunk_; }

    const Samples& hum() const { return hum_; }
    std::size_t launch() const { return launch_; }
    // How many chunks were followed.
    std::size_t chunks() const { return positions_.size(); }
    // The least of the positions in the file the stream may have played chunk k from.
    std::size_t position(std::size_t k) const { return positions_[k].front(); }
    // Every position left possible for chunk k, in order.
    const std::vector<std::size_t>& positions(std::size_t k) const { return positions_[k]; }
    // Whether the stream's samples in chunk k are the same from every position left possible.
    bool certain(std::size_t k) const;
    // The stream's sample at t, a sample of the capture from the launch on.
    int sample(std::size_t t) const;
    // The chunk that holds sample t of the capture, from the launch on.
    std::size_t chunk_of(std::size_t t) const { return (t - launch_) / mixer_chunk; }
    // When chunk k begins, in seconds after the launch.
    static double seconds(std::size_t k);

  private:
    int hum_at(std::size_t p) const { return p < hum_.size() ? hum_[p] : 0; }
    // The position a chunk later; past the file's end every position is the same silence.
    std::size_t next(std::size_t p) const;
    bool plays_from(const std::vector<int>& rest, std::size_t k, std::size_t p) const;
    void rule_out_backwards();

    const Samples& hum_;
    std::size_t launch_;
    std::vector<std::vector<std::size_t>> positions_;
    std::string failure_;
    std::optional<std::size_t> failed_chunk_;
};

}  // namespace vexilor::testing
