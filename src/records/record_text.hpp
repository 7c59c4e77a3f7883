#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vexilor {

// The record's text: what the game writes, and what it makes of any text it finds.

// Exactly {"high_score": N}.
std::string written_form(std::int64_t record);

// What reading a record found: the record its text holds, or that the file itself could not be
// read. The two differ for the writer: a text that holds no record (empty, cut short, not JSON)
// is replaced by a good one, while a file that cannot be read may hold a record higher than any
// the game would write, and is never written blind.
struct RecordReading {
    std::int64_t record = 0;
    // The reason the read failed, in the system's own codes (an errno value such as EIO on Linux
    // and in a browser, a Windows error code on Windows), 0 when the whole text was read.
    int error = 0;

    bool failed() const { return error != 0; }
};

// Reads up to size bytes of a file's text, from offset bytes into it, into buffer: how many it
// read (0 at the end of the text), or nothing when the read failed (the caller keeps why).
using ReadText =
    std::function<std::optional<std::size_t>(char* buffer, std::size_t size, std::uint64_t offset)>;

// The record held in a file's text, read from its start with read: the member "high_score" of a
// top-level object, or 0 when the text is not well-formed JSON, the top level is not an object,
// the member is missing or is not a number. A fraction is rounded down and a number beyond the
// counter's range, of whatever size, is held at its nearest end, so that comparing the result
// with a whole score counter gives the same answer as comparing the numbers themselves. A
// byte-order mark at the start is skipped. The text is read as a stream of events, so a huge or
// deeply nested file costs neither memory nor stack. Nothing when a read failed. Each system's
// own read_record calls it with its own reads, and turns what it throws (std::bad_alloc, say)
// into a failed reading.
std::optional<std::int64_t> record_in_text(const ReadText& read);

}  // namespace vexilor
