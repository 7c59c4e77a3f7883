/*
 * Keeps at most one pending action and runs it just ahead of the next readlink, which then goes to
 * the kernel unchanged.
 */
#include "support/posix/link_reads.hpp"

#include <sys/types.h>

#include <cstddef>
#include <utility>

extern "C" ssize_t __real_readlink(const char* path, char* buffer,
                                   std::size_t size);  // NOLINT(bugprone-reserved-identifier)

namespace vexilor::testing {

namespace {

std::function<void()>& on_readlink() {
    static std::function<void()> action;
    return action;
}

}  // namespace

void before_next_readlink(std::function<void()> action) {
    on_readlink() = std::move(action);
}

}  // namespace vexilor::testing

extern "C" ssize_t __wrap_readlink(const char* path, char* buffer,
                                   std::size_t size) {  // NOLINT(bugprone-reserved-identifier)
    if (vexilor::testing::on_readlink()) {
        // The slot is emptied before the action runs, so a readlink made inside the action goes
        // straight to the kernel.
        std::exchange(vexilor::testing::on_readlink(), nullptr)();
    }
    return __real_readlink(path, buffer, size);
}
