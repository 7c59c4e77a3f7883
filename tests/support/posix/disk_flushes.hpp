#pragma once

#include <sys/types.h>

#include <iosfwd>
#include <string>
#include <vector>

namespace vexilor::testing {

// Every fsync the code under test makes, with what it flushed. The test program is linked with
// --wrap=fsync, so each of the game's calls comes through here first and then reaches the disk as
// ever.

// What one fsync flushed, as the file system names it.
struct DiskFlush {
    dev_t device;
    ino_t inode;
    bool folder;

    bool operator==(const DiskFlush&) const = default;
};
void PrintTo(const DiskFlush& flush, std::ostream* out);

// The flushes since the last forget_disk_flushes, in order.
std::vector<DiskFlush> disk_flushes();
void forget_disk_flushes();

// What a flush of the file or folder at path would be noted as (links followed).
DiskFlush flush_of(const std::string& path);

// A disk that refuses every flush from now on with the errno value error (EIO, say), each still
// noted; 0 lets them reach the disk again.
void refuse_disk_flushes(int error);

}  // namespace vexilor::testing
