/*
 * Reads a record through a pread callback lent to record_in_text; the callback can only say that
 * it failed, so the errno value waits in a local.
 */
#include "records/posix/record_file.hpp"

#include <unistd.h>

#include <cerrno>
#include <exception>
#include <new>

namespace vexilor {

RecordReading read_record(int fd) {
    int error = 0;
    const ReadText read = [&](char* buffer, std::size_t size,
                              std::uint64_t offset) -> std::optional<std::size_t> {
        ssize_t got = 0;
        do {
            got = pread(fd, buffer, size, static_cast<off_t>(offset));
        } while (got < 0 && errno == EINTR);
        if (got < 0) {
            // An error of 0 would pass for a good reading of record 0.
            error = errno != 0 ? errno : EIO;
            return std::nullopt;
        }
        return static_cast<std::size_t>(got);
    };
    try {
        const std::optional<std::int64_t> record = record_in_text(read);
        // Nothing comes back only after the callback failed, so error is already nonzero.
        if (!record) {
            return {0, error};
        }
        return {*record, 0};
    } catch (const std::bad_alloc&) {
        return {0, ENOMEM};
    } catch (const std::exception&) {
        // Whatever else stopped the read leaves the text unknown, as a failed read does.
        return {0, EIO};
    }
}

}  // namespace vexilor
