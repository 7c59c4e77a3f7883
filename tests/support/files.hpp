#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vexilor::testing {

// Plain looks at files, as the tests take them.

// Everything the file at path holds, byte for byte; "" when it cannot be read.
std::string text_of(const std::filesystem::path& path);

// The same for a file whose mode does not let its owner read it (a write-only record of the user
// running the tests): its owner may grant itself the reading for a moment, the mode then put
// back as it was.
std::string readable_text_of(const std::filesystem::path& path);

// The names a folder holds, sorted.
std::vector<std::string> entries_of(const std::filesystem::path& folder);

// The inode number of the file at path (following links), or 0 when there is none.
ino_t inode_of(const std::filesystem::path& path);

}  // namespace vexilor::testing
