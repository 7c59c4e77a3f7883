/*
 * Turns the raw stereo output of the disk driver into one channel of samples, and relates the
 * passes of the frame loop to the chunks the mixer took.
 */
#include "support/sound_capture.hpp"

#include <algorithm>

#include "support/files.hpp"

namespace vexilor::testing {

void read_disk_output(const std::filesystem::path& file, SoundCapture& capture) {
    const std::string bytes = text_of(file);
    // A stereo frame is 4 bytes, so a cut-off last frame is dropped: 10 bytes give 8, or two
    // samples for the left channel.
    const Samples both = samples_of(bytes, 0, bytes.size() / 4 * 4);
    capture.left.clear();
    capture.left.reserve(both.size() / 2);
    capture.channels_equal = true;
    for (std::size_t i = 0; i + 1 < both.size(); i += 2) {
        capture.left.push_back(both[i]);
        capture.channels_equal = capture.channels_equal && both[i] == both[i + 1];
    }
}

std::size_t first_sounding_chunk(const std::vector<MixedChunk>& mixed) {
    return static_cast<std::size_t>(
        std::find_if(mixed.begin(), mixed.end(), [](const MixedChunk& c) { return c.sounding; }) -
        mixed.begin());
}

ChunkRange chunks_for_pass(const std::vector<MixedChunk>& mixed, int pass) {
    // The member pointer lets one search serve both counts. For pass 2, begun counts 1, 2, 2 and
    // ended counts 0, 1, 2 give the range 1 to 2.
    const auto first_with = [&](int MixedChunk::*count) {
        return static_cast<std::size_t>(
            std::find_if(mixed.begin(), mixed.end(),
                         [&](const MixedChunk& c) { return c.*count >= pass; }) -
            mixed.begin());
    };
    return {first_with(&MixedChunk::passes_begun), first_with(&MixedChunk::passes_ended)};
}

}  // namespace vexilor::testing
