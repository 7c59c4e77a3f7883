#include "records/posix/record_place.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "records/posix/kernel_file_system.hpp"

namespace vexilor {

namespace {

constexpr int open_quietly = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;

// The path of the file open as fd, as the kernel keeps it. A file that has lost its name since it
// was opened (another copy of the game replaced the record meanwhile) is shown with " (deleted)"
// after the name it had, which is taken off: that name is where the record is.
std::string opened_path(int fd) {
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    std::string target(PATH_MAX, '\0');
    const ssize_t length = readlink(link.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) == target.size()) {
        return {};
    }
    target.resize(static_cast<std::size_t>(length));
    constexpr std::string_view deleted = " (deleted)";
    struct stat entry {};
    if (target.ends_with(deleted) && fstat(fd, &entry) == 0 && entry.st_nlink == 0) {
        target.resize(target.size() - deleted.size());
    }
    return target;
}

// The path of the file open as fd, found without /proc: the name with every link in it followed
// (realpath reads each link itself), taken only if it names the very file open as fd, by device
// and inode, so that whichever way the record is reached, the same real folder stands for it.
std::string resolved_path(const std::string& path, const struct stat& opened) {
    char* const resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return {};
    }
    std::string found(resolved);
    std::free(resolved);
    struct stat named {};
    if (stat(found.c_str(), &named) != 0 || named.st_dev != opened.st_dev ||
        named.st_ino != opened.st_ino) {
        return {};
    }
    return found;
}

void set_folder_and_name(RecordPlace& place, const std::filesystem::path& path) {
    place.folder = path.parent_path().empty() ? "." : path.parent_path().string();
    place.name = path.filename().string();
}

}  // namespace

std::string describe(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::system_category().message(error);
}

RecordPlace find_record(const std::string& path, Access access) {
    RecordPlace place;
    // The name itself first: most records are not links, and then the name says where the
    // record is without asking /proc.
    struct stat named {};
    const bool looked = lstat(path.c_str(), &named) == 0;
    const bool direct = looked && !S_ISLNK(named.st_mode);
    if (direct) {
        place.entry = named;
    } else if (!looked || stat(path.c_str(), &place.entry) != 0) {
        if (errno != ENOENT) {
            place.failure = describe("cannot reach", path, errno);
            return place;
        }
        // Nothing there yet, or a link to where the record is to be made.
        place.dangling_link = looked;
        set_folder_and_name(place, path);
        return place;
    }
    if (!S_ISREG(place.entry.st_mode)) {
        place.failure = S_ISDIR(place.entry.st_mode)
                            ? describe("cannot replace", path, EISDIR)
                            : "cannot replace " + path + ": not a regular file";
        return place;
    }
    place.file.reset(
        ::open(path.c_str(), (access == Access::read ? O_RDONLY : O_RDWR) | open_quietly));
    if (!place.file.valid()) {
        int error = errno;
        std::string what = access == Access::read ? "cannot read" : "cannot write";
        if (access == Access::write && error == EACCES) {
            // Refused: the error line says whether it is the reading that is refused (a
            // write-only record), which rules a write out as surely as a read-only record does.
            const Descriptor readable(::open(path.c_str(), O_RDONLY | open_quietly));
            if (!readable.valid()) {
                what = "cannot read";
                error = errno;
            }
        }
        place.failure = describe(what, path, error);
        return place;
    }
    // Asked again of what was opened, in case something else took the record's place between.
    if (fstat(place.file.get(), &place.entry) != 0 || !S_ISREG(place.entry.st_mode)) {
        place.file.reset();
        place.failure = "cannot replace " + path + ": not a regular file";
        return place;
    }
    place.kernel_file = access == Access::write && is_kernel_file_system(place.file.get());
    const bool still_named =
        direct && place.entry.st_dev == named.st_dev && place.entry.st_ino == named.st_ino;
    std::string opened;
    if (!still_named) {
        opened = opened_path(place.file.get());
        if (opened.empty()) {
            opened = resolved_path(path, place.entry);  // no /proc
        }
    }
    place.behind_unresolved_link = !direct && opened.empty();
    set_folder_and_name(place, opened.empty() ? path : opened);
    return place;
}

}  // namespace vexilor
