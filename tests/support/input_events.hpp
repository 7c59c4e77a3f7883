#pragma once

#include <ostream>

#include "media/input_event.hpp"

namespace vexilor {

// An event as a replay file writes it ("k97", "u100", "c", ...), where GoogleTest prints one.
void PrintTo(const InputEvent& event, std::ostream* out);

}  // namespace vexilor
