#pragma once

#include "rules/game_state.hpp"

namespace vexilor {

// The work of one pass: clear the window, run the screen the flags choose, show the frame.
void run_frame(GameState& state);

// One pass of the frame loop: run_frame, then hold the pace of 60 passes a second.
void run_pass(GameState& state);

// Makes passes until a quit request has been handled, then flushes the record to the disk.
void run_frame_loop(GameState& state);

}  // namespace vexilor
