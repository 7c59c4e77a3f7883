/*
 * Reads the record through an open handle by giving record_in_text a callback that fetches bytes
 * at a requested offset. The callback keeps the Windows error in a local beside it, because its
 * empty result cannot carry a code.
 */
#include "records/windows/record_file.hpp"

#include <exception>
#include <new>

namespace vexilor {

RecordReading read_record(HANDLE file) {
    DWORD error = 0;
    const ReadText read = [&](char* buffer, std::size_t size,
                              std::uint64_t offset) -> std::optional<std::size_t> {
        OVERLAPPED at{};
        // The 64-bit offset travels as two halves: 0x100000005 becomes OffsetHigh 1 and Offset 5.
        at.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFU);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32U);
        DWORD got = 0;
        if (ReadFile(file, buffer, static_cast<DWORD>(size), &got, &at) == 0) {
            const DWORD failure = GetLastError();
            // A read at an explicit offset at or past the end fails with this code, so it counts
            // as zero bytes read, not as an error.
            if (failure == ERROR_HANDLE_EOF) {
                return 0;
            }
            error = failure != 0 ? failure : ERROR_READ_FAULT;
            return std::nullopt;
        }
        return static_cast<std::size_t>(got);
    };
    try {
        const std::optional<std::int64_t> record = record_in_text(read);
        if (!record) {
            return {0, static_cast<int>(error)};
        }
        return {*record, 0};
    } catch (const std::bad_alloc&) {
        return {0, ERROR_NOT_ENOUGH_MEMORY};
    } catch (const std::exception&) {
        // Whatever else stopped the read leaves the text unknown, as a failed read does.
        return {0, ERROR_READ_FAULT};
    }
}

}  // namespace vexilor
