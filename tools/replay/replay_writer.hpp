#pragma once

#include <filesystem>
#include <string>

#include "media/input_event.hpp"
#include "media/point.hpp"
#include "replay/replay.hpp"

namespace vexilor {

// A replay as the text of its file (replay.hpp has the format).
std::string format_replay(const Replay& replay);
// Throws ReplayError when the file cannot be written.
void save_replay(const Replay& replay, const std::filesystem::path& file);

// The words of the format, for messages that name what a game took: a text between double
// quotes with its escapes, an input event, a pointer reading.
std::string quoted_text(const std::string& text);
std::string event_word(const InputEvent& event);
std::string pointer_word(const Point& pointer);

}  // namespace vexilor
