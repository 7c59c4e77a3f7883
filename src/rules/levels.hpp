#pragma once

#include "rules/game_state.hpp"

namespace vexilor {

// The level check: once the wave is empty, raise the level and build a fresh wave.
void check_level_up(GameState& state);

// Raises the level and the difficulty, and readies the mystery ship for a new flight.
void increase_level(GameState& state);

// Empties the wave and builds a new one; the score counter is left alone.
void reset_enemy_wave(GameState& state);

}  // namespace vexilor
