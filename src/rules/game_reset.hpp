#pragma once

#include "rules/game_state.hpp"

namespace vexilor {

// Prepares a new game: a new ship, shot and lives, no enemy shots, the mystery ship at rest and
// a fresh wave, with the score counter left at its start (GameState::score_start). Level,
// difficulty, timers and the record carry over.
void reset_game(GameState& state);

}  // namespace vexilor
