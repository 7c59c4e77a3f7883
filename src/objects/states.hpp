#pragma once

#include <string_view>

namespace vexilor {

// The state words of the shots and the mystery ship.
inline constexpr std::string_view ready = "ready";
inline constexpr std::string_view fire_state = "fire";
inline constexpr std::string_view can_spawn = "can_spawn";
inline constexpr std::string_view moving = "moving";
inline constexpr std::string_view cannot_spawn = "cannot_spawn";

}  // namespace vexilor
