#pragma once

#include <filesystem>
#include <string>

#include "replay/replay.hpp"

namespace vexilor {

// A replay from the text of its file (replay.hpp has the format). Throws ReplayError, naming
// the line, for text that is not a replay.
Replay parse_replay(const std::string& text);
// Throws ReplayError when the file cannot be read, or its text is not a replay.
Replay load_replay(const std::filesystem::path& file);

}  // namespace vexilor
