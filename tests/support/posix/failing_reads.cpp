/*
 * Intercepts pread to refuse it or to run a test's action between the real read and its return.
 * The refusal stays until it is reset, while the action is used up by one read.
 */
#include "support/posix/failing_reads.hpp"

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <utility>

extern "C" ssize_t __real_pread(int fd, void* buffer, std::size_t size,
                                off_t offset);  // NOLINT(bugprone-reserved-identifier)

namespace vexilor::testing {

namespace {

int& refusal() {
    static int error = 0;
    return error;
}

std::function<void()>& on_read() {
    static std::function<void()> action;
    return action;
}

}  // namespace

void after_next_read(std::function<void()> action) {
    on_read() = std::move(action);
}

void refuse_reads(int error) {
    refusal() = error;
}

}  // namespace vexilor::testing

extern "C" ssize_t __wrap_pread(int fd, void* buffer, std::size_t size,
                                off_t offset) {  // NOLINT(bugprone-reserved-identifier)
    // A refused read returns before the action is looked at, which therefore waits for the next
    // read let through.
    if (const int error = vexilor::testing::refusal(); error != 0) {
        errno = error;
        return -1;
    }
    const ssize_t result = __real_pread(fd, buffer, size, offset);
    if (vexilor::testing::on_read()) {
        const int error = errno;
        // The action is cleared before it runs, so reads it makes itself do not start it again.
        // errno is put back afterwards, as the caller may still need the read's own error.
        std::exchange(vexilor::testing::on_read(), nullptr)();
        errno = error;
    }
    return result;
}
