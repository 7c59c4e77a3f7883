#include "records/posix/folder_lock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace vexilor {

namespace {

// Never follows a link planted under the lock file's name, never waits on a named pipe there, and
// takes only a regular file.
constexpr int lock_file_flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

bool is_regular(const Descriptor& fd) {
    struct stat entry {};
    return fstat(fd.get(), &entry) == 0 && S_ISREG(entry.st_mode);
}

// Whether an open failed for want of the process's or the system's resources, which a later try
// may have, rather than because of what stands in the file system.
bool out_of_resources(int error) {
    return error == EMFILE || error == ENFILE || error == ENOMEM;
}

}  // namespace

void FolderLock::take(const Descriptor& fd, Kind kind) {
    const int operation = (kind == Kind::shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (true) {
        if (flock(fd.get(), operation) == 0) {
            outcome_ = Outcome::held;
            return;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            outcome_ = Outcome::unlockable;  // a file system that does not lock
            return;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            outcome_ = Outcome::busy;
            error_ = EWOULDBLOCK;
            return;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

FolderLock::FolderLock(const std::string& folder, const std::string& name, int record, Kind kind)
    : folder_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (folder_.valid()) {
        take(folder_, kind);
        if (outcome_ != Outcome::held) {
            return;
        }
        // A lock file that a copy which may not read the folder made: its lock too.
        lock_file_.reset(::openat(folder_.get(), lock_file_name(name).c_str(), lock_file_flags));
        if (lock_file_.valid() && is_regular(lock_file_)) {
            take(lock_file_, kind);
            if (outcome_ == Outcome::unlockable) {
                outcome_ = Outcome::held;  // the folder's lock is held all the same
            }
        }
        return;
    }
    if (errno != EACCES) {
        outcome_ = Outcome::failed;
        error_ = errno;
        return;
    }
    // A folder the player may not read: the lock file stands for its lock.
    const std::string lock_file = folder + "/" + lock_file_name(name);
    lock_file_.reset(::open(lock_file.c_str(), lock_file_flags | O_CREAT, 0666));
    if (lock_file_.valid()) {
        if (is_regular(lock_file_)) {
            take(lock_file_, kind);
        }
        return;
    }
    if (out_of_resources(errno)) {
        outcome_ = Outcome::failed;
        error_ = errno;
        return;
    }
    // Nor may the player add to it: the record can only be written in place there, keeping its
    // inode, so its own lock holds from one write to the next. Taken through a descriptor of the
    // lock's own, which the caller's closing its record (to open it again) does not let go.
    if (record >= 0 && errno == EACCES) {
        record_.reset(::fcntl(record, F_DUPFD_CLOEXEC, 0));
        if (record_.valid()) {
            take(record_, kind);
        }
    }
}

}  // namespace vexilor
