#pragma once

#include "rules/game_state.hpp"

namespace vexilor {

// Draws the play field as the last play step left it: the ship, the enemies, the shot in flight,
// the enemy shots, the hearts, and the score and level lines. The mystery ship is drawn by the
// play step itself, after its move.
void draw_field(GameState& state);

// One frame of play, in a fixed order where each step sees what the earlier ones changed: input,
// the ship, the shot, the formation, the mystery ship, enemy fire, enemy shots, hits, the record,
// the level-up and the invasion test.
void play_step(GameState& state);

}  // namespace vexilor
