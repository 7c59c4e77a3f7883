#pragma once

#include <optional>

namespace vexilor::bench {

// What every counting benchmark's main does first: SDL's dummy drivers unless the environment
// names others (default_to_dummy_drivers), then its count (of passes, frames or runs) from its
// first argument, `fallback` without one. Below `least`, prints "usage: PROGRAM USAGE" on the
// standard error and gives nothing: main then ends with status 2.
std::optional<long> start_counting(int argc, char** argv, long fallback, long least,
                                   const char* usage);

}  // namespace vexilor::bench
