#pragma once

#include <functional>

namespace vexilor::testing {

// The moment the game asks the kernel where an open file is (readlink of /proc/self/fd/N). The test
// program is linked with --wrap=readlink, so each of the game's readlink calls comes through here
// first and then reaches the kernel as ever.

// Runs action once, just before the next readlink reaches the kernel: another copy of the game
// acting in between.
void before_next_readlink(std::function<void()> action);

}  // namespace vexilor::testing
