/*
 * Follows which position of the hum the music stream plays in each mixer chunk after the launch.
 * Going forwards, the constructor lists the positions the frame loop allows for a chunk and keeps
 * those that match the capture; going backwards, rule_out_backwards drops those that a later chunk
 * contradicts. The remaining candidates then answer what the stream's sample is at a given time,
 * and whether it is certain.
 */
#include "support/stream_track.hpp"

#include <algorithm>
#include <iterator>
#include <sstream>

namespace vexilor::testing {

namespace {
enum class Restart { surely, surely_not, maybe };

// Whether a pass started the stream anew between two chunks the mixer took: surely when a pass
// began after the first was taken and ended before the second; surely not when no pass ran
// between them.
Restart restart_before(const std::vector<MixedChunk>& mixed, std::size_t before,
                       std::size_t chunk) {
    if (chunk >= mixed.size()) {
        return Restart::maybe;
    }
    // If 4 passes had begun at the earlier chunk and 5 have ended at this one, pass 5 ran wholly
    // in between.
    if (mixed[chunk].passes_ended > mixed[before].passes_begun) {
        return Restart::surely;
    }
    // Equal counts mean that no pass was under way at the earlier chunk and none has begun since.
    if (mixed[chunk].passes_begun == mixed[before].passes_ended) {
        return Restart::surely_not;
    }
    return Restart::maybe;
}
}  // namespace

StreamTrack::StreamTrack(const SoundCapture& capture, const Samples& hum, std::size_t launch,
                         Over over)
    : hum_(hum), launch_(launch) {
    // Held as int because taking the hum away can leave the 16-bit range. One playing of the hum
    // from the launch is removed, and the rest is what the stream is compared with.
    std::vector<int> rest(capture.left.begin(), capture.left.end());
    for (std::size_t i = 0; i < hum.size() && launch + i < rest.size(); ++i) {
        rest[launch + i] -= hum[i];
    }
    const std::size_t first_mixed = first_sounding_chunk(capture.mixed);
    // Only whole chunks count, which keeps plays_from inside the capture. A launch past the end
    // gives none instead of a wrapped difference.
    const std::size_t chunks = launch < rest.size() ? (rest.size() - launch) / mixer_chunk : 0;
    for (std::size_t k = 0; k < chunks; ++k) {
        std::vector<std::size_t> possible;
        if (k == 0) {
            possible.push_back(0);  // the launch frame starts the stream
        } else {
            const Restart restart =
                restart_before(capture.mixed, first_mixed + k - 1, first_mixed + k);
            if (restart != Restart::surely_not) {
                possible.push_back(0);
            }
            // An uncertain restart keeps both cases: from position 2048 the candidates are 0 and
            // 3072.
            if (restart != Restart::surely) {
                for (const std::size_t p : positions_.back()) {
                    possible.push_back(next(p));
                }
            }
            // The order matters later: rule_out_backwards looks for 0 at the front and uses a
            // binary search.
            std::sort(possible.begin(), possible.end());
            possible.erase(std::unique(possible.begin(), possible.end()), possible.end());
        }
        std::vector<std::size_t> heard;
        std::copy_if(possible.begin(), possible.end(), std::back_inserter(heard),
                     [&](std::size_t p) { return plays_from(rest, k, p); });
        if (heard.empty() && over == Over::nothing) {
            std::ostringstream where;
            where << "the stream at " << seconds(k) << " s after the launch is not the hum "
                  << "from where the frame loop left it";
            failure_ = where.str();
            failed_chunk_ = k;
            return;
        }
        // When nothing matches but other sounds may lie over the stream, all allowed positions
        // stay, so a chunk's list is never empty.
        positions_.push_back(heard.empty() ? possible : heard);
    }
    rule_out_backwards();
}

// What a later chunk rules out of an earlier one: a position whose next one the later chunk did
// not play from, unless the stream was started anew in between.
void StreamTrack::rule_out_backwards() {
    // Runs from the last chunk down so that each list is already narrowed when it narrows the one
    // before. If a chunk can only be at 3072, of 1024 and 2048 before it just 2048 stays.
    for (std::size_t k = positions_.size(); k-- > 1;) {
        const std::vector<std::size_t>& after = positions_[k];
        const bool restarted = after.front() == 0;
        std::erase_if(positions_[k - 1], [&](std::size_t p) {
            return !restarted && !std::binary_search(after.begin(), after.end(), next(p));
        });
    }
}

bool StreamTrack::certain(std::size_t k) const {
    // Several candidates still count as certain when they would all play the same samples over the
    // whole chunk.
    return std::all_of(positions_[k].begin(), positions_[k].end(), [&](std::size_t p) {
        for (std::size_t i = 0; i < mixer_chunk; ++i) {
            if (hum_at(p + i) != hum_at(position(k) + i)) {
                return false;
            }
        }
        return true;
    });
}

int StreamTrack::sample(std::size_t t) const {
    const std::size_t k = chunk_of(t);
    return k < chunks() ? hum_at(position(k) + (t - launch_) % mixer_chunk) : 0;
}

double StreamTrack::seconds(std::size_t k) {
    return static_cast<double>(k * mixer_chunk) / sample_rate;
}

std::size_t StreamTrack::next(std::size_t p) const {
    // The position stops at the hum's end: in a hum of 3000 samples, 2048 is followed by 3000, and
    // 3000 by itself.
    return std::min(p + mixer_chunk, hum_.size());
}

bool StreamTrack::plays_from(const std::vector<int>& rest, std::size_t k, std::size_t p) const {
    const std::size_t at = launch_ + k * mixer_chunk;
    for (std::size_t i = 0; i < mixer_chunk; ++i) {
        if (rest[at + i] != hum_at(p + i)) {
            return false;
        }
    }
    return true;
}

}  // namespace vexilor::testing
