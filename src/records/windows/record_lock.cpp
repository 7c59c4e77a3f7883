/*
 * Guards the record with a one-byte lock on a neighbouring file. The constructor derives that
 * file's path, opens it and retries the lock until it is held, refused or out of time, so callers
 * must look at the outcome before relying on it. The destructor unlocks only when the outcome is
 * held.
 */
#include "records/windows/record_lock.hpp"

#include <chrono>

namespace vexilor {

// The separator stays with the folder, so folder and name joined give the path back:
// "saves/a.json" splits into "saves/" and "a.json".
SplitPath split_path(const std::wstring& path) {
    const std::size_t last = path.find_last_of(L"/\\");
    if (last == std::wstring::npos) {
        // A drive-relative name ("C:highscore.json") keeps its drive as its folder.
        if (path.size() >= 2 && path[1] == L':') {
            return {path.substr(0, 2), path.substr(2)};
        }
        return {L"", path};
    }
    return {path.substr(0, last + 1), path.substr(last + 1)};
}

std::wstring RecordLock::lock_file_of(const std::wstring& record) {
    const SplitPath split = split_path(record);
    return split.folder + L"." + split.name + L".vexilor-lock";
}

RecordLock::RecordLock(const std::wstring& record, Kind kind) {
    // Read access is enough for either kind of lock; every other program may still open, write
    // and delete the lock file.
    file_ = Handle(CreateFileW(lock_file_of(record).c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               kind == Kind::shared ? OPEN_EXISTING : OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file_.valid()) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
            error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) {
            // error_ stays 0 here; only failed and busy carry a code.
            outcome_ = Outcome::unlockable;
        } else {
            outcome_ = Outcome::failed;
            error_ = error;
        }
        return;
    }
    // Failing immediately keeps LockFileEx from blocking without limit, which leaves the waiting
    // to the loop and its deadline.
    const DWORD flags =
        LOCKFILE_FAIL_IMMEDIATELY | (kind == Kind::exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    while (true) {
        // A zeroed OVERLAPPED puts the lock at offset 0, one byte long; the destructor must name
        // the same range. The byte need not exist, so an empty lock file works.
        OVERLAPPED at{};
        if (LockFileEx(file_.get(), flags, 0, 1, 0, &at) != 0) {
            outcome_ = Outcome::held;
            return;
        }
        const DWORD error = GetLastError();
        if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
            outcome_ = Outcome::unlockable;  // a file system that does not lock
            return;
        }
        // Checked after an attempt, so the lock is tried at least once, and a sleep that overruns
        // the deadline is still followed by one last try.
        if (std::chrono::steady_clock::now() >= deadline) {
            outcome_ = Outcome::busy;
            error_ = ERROR_LOCK_VIOLATION;
            return;
        }
        Sleep(1);
    }
}

// This body runs before file_ is destroyed, so the handle is still open for the unlock.
RecordLock::~RecordLock() {
    if (outcome_ == Outcome::held) {
        OVERLAPPED at{};
        UnlockFileEx(file_.get(), 0, 1, 0, &at);
    }
}

}  // namespace vexilor
