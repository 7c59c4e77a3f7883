#pragma once

#include "media/point.hpp"

namespace vexilor {

// The game's one window: its caption, and the size of the picture the game draws, which is the
// size the window opens at. The player may resize the window; the picture keeps this size.
inline constexpr char window_caption[] = "Vexilor Clone";
inline constexpr int picture_width = 727;
inline constexpr int picture_height = 654;
inline constexpr Size picture_size{picture_width, picture_height};

}  // namespace vexilor
