#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vexilor::testing {

// Plain looks at files, as the tests take them.

// Everything the file at path holds, byte for byte; "" when it cannot be read.
std::string text_of(const std::filesystem::path& path);

// The names a folder holds, sorted.
std::vector<std::string> entries_of(const std::filesystem::path& folder);

}  // namespace vexilor::testing
