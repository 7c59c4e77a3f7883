/*
 * Draws whole numbers from an engine seeded once at construction, or from the script while one is
 * set.
 */
#include "media/random_source.hpp"

namespace vexilor {

RandomSource::RandomSource() : engine_(std::random_device{}()) {}

int RandomSource::random_int(int low, int high) {
    if (script_) {
        return script_(low, high);
    }
    return std::uniform_int_distribution<int>(low, high)(engine_);
}

}  // namespace vexilor
