#pragma once

#include "records/record_text.hpp"

namespace vexilor {

// The record held in the text of the open regular file fd, read from its start whatever the
// descriptor's position (see record_in_text for what a text gives). A read that fails gives the
// record 0 and its errno value.
RecordReading read_record(int fd);

}  // namespace vexilor
