#pragma once

#include <string>

#include "records/descriptor.hpp"

namespace vexilor {

// An advisory lock (flock) on the folder that holds the record, which every copy of the game takes
// before it reads or writes the record: shared to read, exclusive to read, compare and write. The
// folder is locked rather than the record because a rename replaces the record, with any lock on
// it, and because it asks for no file of its own. A copy that holds the lock and stops must not
// freeze the others, so the lock is waited for a short, bounded time only.
class FolderLock {
  public:
    enum class Kind { shared, exclusive };
    enum class Outcome {
        held,        // taken, until the lock goes
        busy,        // another holder kept it past the wait
        failed,      // the folder could not be opened for want of resources (error() says which)
        unlockable,  // the folder may not be read, or its file system does not lock: the work goes
                     // on without it, as it would with one copy of the game
    };

    // Locks the folder at path, waiting at most wait_ms for another holder to let go.
    FolderLock(const std::string& folder, Kind kind);
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    Outcome outcome() const { return outcome_; }
    // Why it failed or was busy, as an errno value.
    int error() const { return error_; }
    // The folder, open for reading, or an invalid descriptor when it could not be opened.
    const Descriptor& folder() const { return folder_; }

    // How long a lock held elsewhere is waited for.
    static constexpr int wait_ms = 10;

  private:
    Descriptor folder_;
    Outcome outcome_ = Outcome::unlockable;
    int error_ = 0;
};

}  // namespace vexilor
