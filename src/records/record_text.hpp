#pragma once

#include <cstdint>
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
    // The reason the read failed (an errno value: EIO, say), 0 when the whole text was read.
    int error = 0;

    bool failed() const { return error != 0; }
};

// The record held in the text of the open regular file fd, read from its start whatever the
// descriptor's position: the member "high_score" of a top-level object, or 0 when the text is not
// well-formed JSON, the top level is not an object, the member is missing or is not a number. A
// fraction is rounded down and a number beyond the counter's range, of whatever size, is held at
// its nearest end, so that comparing the result with a whole score counter gives the same answer
// as comparing the numbers themselves. A byte-order mark at the start is skipped. The text is read
// as a stream of events, so a huge or deeply nested file costs neither memory nor stack. A read
// that fails gives the record 0 and its reason.
RecordReading read_record(int fd);

}  // namespace vexilor
