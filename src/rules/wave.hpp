#pragma once

#include <cstdint>
#include <vector>

#include "media/media_services.hpp"
#include "objects/enemy.hpp"

namespace vexilor {

// The points of an enemy of the bottom row. The build leaves them in row_value (below), and so
// every game's score counter starts at them.
inline constexpr int bottom_row_value = 10;

// Appends a full wave to enemies: 5 rows of 10, row by row from the top and left to right.
// Each row's point value passes through row_value on its way to the row's enemies, so row_value
// ends holding the bottom row's value.
void build_wave(MediaServices& media, std::vector<Enemy>& enemies, std::int64_t& row_value);

}  // namespace vexilor
