#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace vexilor::testing {

// Looks at files that only POSIX systems give: their permission bits and inode numbers.

// Everything a file holds, byte for byte, even when its mode does not let its owner read it (a
// write-only record of the user running the tests): its owner may grant itself the reading for
// a moment, the mode then put back as it was. "" when it cannot be read.
std::string readable_text_of(const std::filesystem::path& path);

// The inode number of the file at path (following links), or 0 when there is none.
ino_t inode_of(const std::filesystem::path& path);

}  // namespace vexilor::testing
