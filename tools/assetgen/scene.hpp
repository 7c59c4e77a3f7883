#pragma once

#include <filesystem>
#include <vector>

#include "buttons.hpp"

namespace assetgen {

// Reads a .scene file, a picture put together from rectangles and .art pictures:
//
//   output NAME.png
//   size W H
//   rect X Y W H #RRGGBB[AA]     sets the rectangle to the colour
//   place FILE.art X Y [scale N] paints the art over what is there, at its own scale or N
//   enlarge N NAME.png           also writes the finished picture N times as large, every
//                                pixel an N-by-N block
// Gives the picture, then each enlargement.
std::vector<NamedImage> compose_scene(const std::filesystem::path& file);

}  // namespace assetgen
