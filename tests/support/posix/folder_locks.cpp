/*
 * Wraps flock to note attempts at locking, to refuse them on demand, and to run an action once
 * when a lock is found held elsewhere.
 */
#include "support/posix/folder_locks.hpp"

#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

extern "C" int __real_flock(int fd, int operation);  // NOLINT(bugprone-reserved-identifier)

namespace vexilor::testing {

namespace {

std::vector<LockAttempt>& noted() {
    static std::vector<LockAttempt> attempts;
    return attempts;
}

std::function<void()>& on_refusal() {
    static std::function<void()> action;
    return action;
}

int& refusal() {
    static int error = 0;
    return error;
}

}  // namespace

void refuse_locks(int error) {
    refusal() = error;
}

std::vector<LockAttempt> lock_attempts() {
    return noted();
}

void forget_lock_attempts() {
    noted().clear();
}

void when_next_refused(std::function<void()> action) {
    on_refusal() = std::move(action);
}

}  // namespace vexilor::testing

extern "C" int __wrap_flock(int fd, int operation) {  // NOLINT(bugprone-reserved-identifier)
    using namespace vexilor::testing;
    // Unlocking passes even while locks are refused, so a lock already held can be let go. An
    // attempt refused here is not noted and does not start the action.
    if (refusal() != 0 && (operation & LOCK_UN) == 0) {
        errno = refusal();
        return -1;
    }
    const int result = __real_flock(fd, operation);
    // Saved at once, because fstat and the action may change errno before the caller sees it.
    const int error = errno;
    if ((operation & LOCK_UN) == 0) {
        struct stat entry {};
        if (fstat(fd, &entry) == 0) {
            noted().push_back({entry.st_dev, entry.st_ino, operation, result == 0});
        }
    }
    // EWOULDBLOCK means that a non-blocking attempt met another holder; other failures leave the
    // action waiting.
    if (result != 0 && error == EWOULDBLOCK && on_refusal()) {
        // Emptied before it runs, so the action may take locks itself without being called again.
        std::exchange(on_refusal(), nullptr)();
    }
    errno = error;
    return result;
}
