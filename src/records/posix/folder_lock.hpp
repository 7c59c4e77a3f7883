#pragma once

#include <string>

#include "records/posix/descriptor.hpp"

namespace vexilor {

// An advisory lock (flock) for the record, which every copy of the game takes before it reads or
// writes the record: shared to read, exclusive to read, compare and write. It is the lock of the
// folder that holds the record, wherever the folder can be opened for it: a rename replaces the
// record, with any lock on it, and the folder's lock asks for no file of its own. A folder the
// player may enter and write in but not read (mode 0300, 0333) cannot be opened for its lock;
// there a lock file beside the record, ".<name>.vexilor-lock", made on first need and kept, stands
// for it. What holds a flock is an open file, not a name, so a lock file that outlives every copy
// holds nothing and never needs taking away. A copy that may read the folder takes the lock file
// too where one is there, so that it and a copy that may not (another user's) exclude each other.
// Where neither can be had (a folder the player may not read nor add to), the record itself is
// locked: no copy of that player can replace it there, only write it in place.
//
// A copy that holds the lock and stops must not freeze the others, so each lock is waited for a
// short, bounded time only.
class FolderLock {
  public:
    enum class Kind { shared, exclusive };
    enum class Outcome {
        held,        // taken, until the lock goes
        busy,        // another holder kept it past the wait
        failed,      // the folder or lock file could not be opened for want of resources
                     // (error() says which)
        unlockable,  // nothing could be locked (a file system that does not lock, or no folder,
                     // lock file or record to open): the work goes on without it, as it would
                     // with one copy of the game
    };

    // Locks for the record named name in folder, waiting at most wait_ms for another holder of
    // each lock to let go. record is the record open, or -1 when there is none: it is locked only
    // where nothing else can be.
    FolderLock(const std::string& folder, const std::string& name, int record, Kind kind);
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    Outcome outcome() const { return outcome_; }
    // Why it failed or was busy, as an errno value.
    int error() const { return error_; }

    // The lock file's name for a record named name.
    static std::string lock_file_name(const std::string& name) {
        return "." + name + ".vexilor-lock";
    }

    // How long a lock held elsewhere is waited for.
    static constexpr int wait_ms = 10;

  private:
    // Locks fd, or says why not.
    void take(const Descriptor& fd, Kind kind);

    Descriptor folder_;
    Descriptor lock_file_;
    Descriptor record_;
    Outcome outcome_ = Outcome::unlockable;
    int error_ = 0;
};

}  // namespace vexilor
