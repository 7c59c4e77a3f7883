#pragma once

#include <string>

#include "records/windows/handle.hpp"

namespace vexilor {

// The lock that every copy of the game takes before it reads or writes the record: a byte-range
// lock (LockFileEx) on a lock file beside it, ".<name>.vexilor-lock", shared to read and
// exclusive to read, compare and write. Not on the record itself: a Windows byte-range lock is
// mandatory, so a lock on the record would keep every other program from reading it, and the
// record is replaced by a new file at each write, which would not carry its lock. What holds the
// lock is an open handle, so a lock file that outlives every copy holds nothing; it is made by
// the first write and kept (a read never makes it: with no lock file yet no copy has written
// under it).
//
// A copy that holds the lock and stops must not freeze the others, so each lock is waited for a
// short, bounded time only.
class RecordLock {
  public:
    enum class Kind { shared, exclusive };
    enum class Outcome {
        held,        // taken, until the lock goes
        busy,        // another holder kept it past the wait
        failed,      // the lock file could not be opened (error() says why)
        unlockable,  // no lock file to lock: none yet for a read, or a folder that refuses it
                     // (the write then fails to make its new file there as well)
    };

    // Locks for the record at the wide path record, waiting at most wait_ms for another holder.
    RecordLock(const std::wstring& record, Kind kind);
    RecordLock(const RecordLock&) = delete;
    RecordLock& operator=(const RecordLock&) = delete;
    ~RecordLock();

    Outcome outcome() const { return outcome_; }
    // Why it failed or was busy, as a Windows error code.
    unsigned long error() const { return error_; }

    // The lock file's path for the record at the wide path record.
    static std::wstring lock_file_of(const std::wstring& record);

    // How long a lock held elsewhere is waited for.
    static constexpr int wait_ms = 10;

  private:
    Handle file_;
    Outcome outcome_ = Outcome::unlockable;
    unsigned long error_ = 0;
};

// The folder part of a wide path ("" for a bare name) and its last name, split at its last
// slash or backslash.
struct SplitPath {
    std::wstring folder;  // with its closing separator, or empty
    std::wstring name;
};
SplitPath split_path(const std::wstring& path);

}  // namespace vexilor
