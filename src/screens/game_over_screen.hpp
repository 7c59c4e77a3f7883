#pragma once

#include "rules/game_state.hpp"

namespace vexilor {

// One pass of the game-over screen, over the frozen field: "GAME OVER", the restart button, then
// every pending event. A press on the restart button resets the game and goes back to the start
// screen.
void game_over_frame(GameState& state);

}  // namespace vexilor
