#pragma once

#include "web/game.hpp"

namespace vexilor {

// The test build's scripting seam (built with VEXILOR_WEB_SEAM only; the page that ships has
// none): hands the page's script the game, for the functions of window.vexilorSeam
// (seam.js, described in docs/testing.md) to call.
void open_seam(BrowserGame& game);

}  // namespace vexilor
