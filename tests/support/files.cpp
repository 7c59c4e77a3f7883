#include "support/files.hpp"

#include <sys/stat.h>
#include <unistd.h>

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

std::string readable_text_of(const fs::path& path) {
    struct stat entry {};
    if (access(path.c_str(), R_OK) == 0 || stat(path.c_str(), &entry) != 0 ||
        chmod(path.c_str(), entry.st_mode | S_IRUSR) != 0) {
        return text_of(path);
    }
    std::string text = text_of(path);
    chmod(path.c_str(), entry.st_mode & 07777);
    return text;
}

std::vector<std::string> entries_of(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

ino_t inode_of(const fs::path& path) {
    struct stat entry {};
    return stat(path.c_str(), &entry) == 0 ? entry.st_ino : 0;
}

}  // namespace vexilor::testing
