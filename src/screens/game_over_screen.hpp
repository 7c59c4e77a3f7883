#pragma once

#include <cstdint>

#include "rules/game_state.hpp"

namespace vexilor {

// How long, in milliseconds from the pass that ended the game, the game-over screen is up before
// a controller's press of RESTART (InputEvent::confirm) counts; one made sooner is dropped, not
// kept for later. The south button fires in play and presses RESTART here, so without it a
// player still hammering fire as the last heart goes would restart in the next frame and never
// see "GAME OVER" or the record reached. Three quarters of a second is past what a player takes
// to see the screen change and stop (a reaction of about a quarter of a second, with a press or
// two already on the way), and still shorter than it takes to read the screen and mean to go
// on. A click is a deliberate aim at the button, and counts at once.
inline constexpr std::uint32_t controller_restart_wait = 750;

// One pass of the game-over screen, over the frozen field: "GAME OVER", the restart button, then
// every pending event. A press on the restart button (a click at once, a controller's once the
// screen has been up for controller_restart_wait) resets the game and goes back to the start
// screen.
void game_over_frame(GameState& state);

}  // namespace vexilor
