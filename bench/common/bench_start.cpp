/*
 * Picks the SDL drivers, then turns the command line into a checked count.
 */
#include "common/bench_start.hpp"

#include <cstdio>
#include <cstdlib>

#include "common/window_facts.hpp"

namespace vexilor::bench {

std::optional<long> start_counting(int argc, char** argv, long fallback, long least,
                                   const char* usage) {
    default_to_dummy_drivers();
    // atol gives 0 for text without a number, so "abc" fails a `least` of 1.
    const long count = argc > 1 ? std::atol(argv[1]) : fallback;
    if (count < least) {
        std::fprintf(stderr, "usage: %s %s\n", argv[0], usage);
        return std::nullopt;
    }
    return count;
}

}  // namespace vexilor::bench
