/*
 * Opens the folder, then retries a non-blocking flock until it is held, cannot be had or the wait
 * runs out; the constructor settles the outcome.
 */
#include "records/folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace vexilor {

FolderLock::FolderLock(const std::string& folder, Kind kind)
    : folder_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (!folder_.valid()) {
        // EACCES leaves the default outcome, unlockable, with error_ at 0.
        if (errno != EACCES) {
            outcome_ = Outcome::failed;
            error_ = errno;
        }
        return;
    }
    // LOCK_NB makes flock return at once with EWOULDBLOCK when another holds the lock, so the loop
    // can keep its own deadline.
    const int operation = (kind == Kind::shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (true) {
        if (flock(folder_.get(), operation) == 0) {
            outcome_ = Outcome::held;
            return;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            return;  // a file system that does not lock: unlockable
        }
        // Tested after a try, so the lock is attempted at least once.
        if (std::chrono::steady_clock::now() >= deadline) {
            outcome_ = Outcome::busy;
            error_ = EWOULDBLOCK;
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

}  // namespace vexilor
