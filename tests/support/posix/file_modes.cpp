/*
 * Reads a file despite a mode that forbids it, and looks up inode numbers.
 */
#include "support/posix/file_modes.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include "support/files.hpp"

namespace vexilor::testing {

std::string readable_text_of(const std::filesystem::path& path) {
    struct stat entry {};
    if (access(path.c_str(), R_OK) == 0 || stat(path.c_str(), &entry) != 0 ||
        chmod(path.c_str(), entry.st_mode | S_IRUSR) != 0) {
        return text_of(path);
    }
    std::string text = text_of(path);
    // The mask drops the file type from st_mode and keeps the permission bits: 0100200 becomes
    // 0200.
    chmod(path.c_str(), entry.st_mode & 07777);
    return text;
}

ino_t inode_of(const std::filesystem::path& path) {
    struct stat entry {};
    return stat(path.c_str(), &entry) == 0 ? entry.st_ino : 0;
}

}  // namespace vexilor::testing
