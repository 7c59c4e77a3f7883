#pragma once

#include <sys/types.h>

#include <functional>
#include <vector>

namespace vexilor::testing {

// Every flock the code under test makes, with what it asked for and whether it got it. The test
// program is linked with --wrap=flock, so each call comes through here first and then reaches the
// kernel as ever.

// One flock call: the file or folder it was made on, as the file system names it, the operation
// (LOCK_SH or LOCK_EX, with LOCK_NB) and whether the lock was given.
struct LockAttempt {
    dev_t device;
    ino_t inode;
    int operation;
    bool given;
};

// The calls since the last forget_lock_attempts, in order.
std::vector<LockAttempt> lock_attempts();
void forget_lock_attempts();

// Runs when next a lock is refused because another holder has it (EWOULDBLOCK), once, before the
// refusal reaches the caller: another holder may let go there, for the caller's next try.
void when_next_refused(std::function<void()> action);

// A file system that does not lock: every flock from now on fails with the errno value error
// (ENOLCK, say), as some network file systems answer; 0 lets them through again.
void refuse_locks(int error);

}  // namespace vexilor::testing
