/*
 * Records each fsync by the device and inode behind its descriptor, then refuses it or passes it
 * on. A test usually forgets earlier flushes, runs the code and compares the list with flush_of
 * for the paths it expects. List and refusal are shared by the whole process and last until
 * changed, and neither is guarded by a lock.
 */
#include "support/posix/disk_flushes.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <ostream>
#include <stdexcept>

extern "C" int __real_fsync(int fd);  // NOLINT(bugprone-reserved-identifier)

namespace vexilor::testing {

namespace {

// Made on first use, so the list is ready however early the first fsync comes.
std::vector<DiskFlush>& noted() {
    static std::vector<DiskFlush> flushes;
    return flushes;
}

int& refusal() {
    static int error = 0;
    return error;
}

DiskFlush flush_from(const struct stat& entry) {
    return {entry.st_dev, entry.st_ino, S_ISDIR(entry.st_mode)};
}

}  // namespace

void PrintTo(const DiskFlush& flush, std::ostream* out) {
    *out << (flush.folder ? "folder " : "file ") << flush.device << ":" << flush.inode;
}

std::vector<DiskFlush> disk_flushes() {
    return noted();
}

void forget_disk_flushes() {
    noted().clear();
}

void refuse_disk_flushes(int error) {
    refusal() = error;
}

DiskFlush flush_of(const std::string& path) {
    struct stat entry {};
    if (stat(path.c_str(), &entry) != 0) {
        throw std::runtime_error("nothing at " + path);
    }
    return flush_from(entry);
}

}  // namespace vexilor::testing

extern "C" int __wrap_fsync(int fd) {  // NOLINT(bugprone-reserved-identifier)
    struct stat entry {};
    // Noted before the refusal is looked at, so a refused flush is still in the list.
    if (fstat(fd, &entry) == 0) {
        vexilor::testing::noted().push_back(vexilor::testing::flush_from(entry));
    }
    if (const int error = vexilor::testing::refusal(); error != 0) {
        errno = error;
        return -1;
    }
    return __real_fsync(fd);
}
