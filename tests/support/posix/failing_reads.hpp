#pragma once

#include <functional>

namespace vexilor::testing {

// A disk whose reads fail or stall. The test program is linked with --wrap=pread, so each of the
// game's reads comes through here first and then reaches the disk as ever, unless refused.

// Every read from now on fails with the errno value error (EIO, say); 0 lets them through again.
void refuse_reads(int error);

// Runs action once, right after the next read has reached the disk and before the game has its
// bytes: a copy of the game stalled in the middle of its work there.
void after_next_read(std::function<void()> action);

}  // namespace vexilor::testing
