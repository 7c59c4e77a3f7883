#pragma once

#include <filesystem>
#include <string>

#include "image.hpp"

namespace assetgen {

// A picture drawn as a grid of characters, each standing for a named colour of its palette.
struct PixelArt {
    std::string output;      // the file name the finished picture is written as
    int scale = 1;           // every grid cell becomes a scale-by-scale block
    int expected_width = 0;  // the size the finished picture must come out as; 0 when not given
    int expected_height = 0;
    Image grid;  // one pixel per cell

    Image picture() const { return grid.scaled(scale); }
};

// Reads a .art file:
//
//   output NAME.png
//   scale N
//   size W H            (optional: the finished size, checked)
//   palette
//     K  name  #RRGGBB  (or #RRGGBBAA; K is one character, not '.' or '#')
//   end
//   grid
//     rows of palette characters, '.' for transparent, all the same length
//   end
PixelArt read_pixel_art(const std::filesystem::path& file);

}  // namespace assetgen
