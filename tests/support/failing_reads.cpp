/*
 * Stands in front of pread: a stored error number, set by refuse_reads, decides whether the
 * wrapper fails at once or hands the call to the real one.
 */
#include "support/failing_reads.hpp"

#include <sys/types.h>

#include <cerrno>
#include <cstddef>

extern "C" ssize_t __real_pread(int fd, void* buffer, std::size_t size,
                                off_t offset);  // NOLINT(bugprone-reserved-identifier)

namespace vexilor::testing {

namespace {

int& refusal() {
    static int error = 0;
    return error;
}

}  // namespace

void refuse_reads(int error) {
    refusal() = error;
}

}  // namespace vexilor::testing

extern "C" ssize_t __wrap_pread(int fd, void* buffer, std::size_t size,
                                off_t offset) {  // NOLINT(bugprone-reserved-identifier)
    // A refused read never reaches the disk, and its buffer is left untouched.
    if (const int error = vexilor::testing::refusal(); error != 0) {
        errno = error;
        return -1;
    }
    return __real_pread(fd, buffer, size, offset);
}
