#pragma once

#include "records/record_text.hpp"
#include "records/windows/handle.hpp"

namespace vexilor {

// The record held in the text of the open file, read from its start whatever the handle's
// position (see record_in_text for what a text gives). A read that fails gives the record 0 and
// its Windows error code.
RecordReading read_record(HANDLE file);

}  // namespace vexilor
