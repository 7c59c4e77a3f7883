#pragma once

#include <filesystem>

#include "buttons.hpp"

namespace assetgen {

// Reads a .scene file, a picture put together from rectangles and .art pictures:
//
//   output NAME.png
//   size W H
//   rect X Y W H #RRGGBB[AA]     sets the rectangle to the colour
//   place FILE.art X Y [scale N] paints the art over what is there, at its own scale or N
NamedImage compose_scene(const std::filesystem::path& file);

}  // namespace assetgen
