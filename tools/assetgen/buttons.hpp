#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "image.hpp"

namespace assetgen {

struct NamedImage {
    std::string output;
    Image image;
};

// Reads a .buttons file and draws every button it lists. The words on them are set in the
// pixel font the file names (a .font file beside it). See tools/README.md for both formats.
std::vector<NamedImage> draw_buttons(const std::filesystem::path& file);

}  // namespace assetgen
