#pragma once

#include "rules/game_state.hpp"

namespace vexilor {

// Draws the start screen: the title, the record line and the start button.
void start_screen(GameState& state);

// One pass of the start screen: draws it, then takes every pending event. A quit request ends
// the program after this pass; a press on the start button begins a game.
void start_screen_frame(GameState& state);

}  // namespace vexilor
