/*
 * Reads a file whole and lists a folder's entry names, subfolders included, without descending
 * into them.
 */
#include "support/files.hpp"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace vexilor::testing {

namespace fs = std::filesystem;

std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::vector<std::string> entries_of(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator promises no order, so without the sort a comparison with an expected list
    // could fail by chance.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace vexilor::testing
