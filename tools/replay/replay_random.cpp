/*
 * Turns raw engine outputs into evenly spread whole numbers from low to high, both ends included.
 */
#include "replay/replay_random.hpp"

namespace vexilor {

int ReplayRandom::draw(int low, int high) {
    if (high <= low) {
        return low;
    }
    const std::uint64_t size =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low) + 1;
    constexpr std::uint64_t outputs = std::uint64_t{1} << 32;
    // For size 6 the top four outputs are redrawn; keeping them would favour the first four
    // results.
    const std::uint64_t limit = outputs - outputs % size;
    std::uint64_t output = engine_();
    while (output >= limit) {
        output = engine_();
    }
    return static_cast<int>(static_cast<std::int64_t>(low) +
                            static_cast<std::int64_t>(output % size));
}

}  // namespace vexilor
