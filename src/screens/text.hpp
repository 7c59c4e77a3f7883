#pragma once

#include <string>

#include "media/font.hpp"
#include "media/media_services.hpp"
#include "rules/game_state.hpp"

namespace vexilor {

// Every text is white and antialiased, rendered anew at each call.

// Draws text with its top-left corner at (x, y).
void draw_text(MediaServices& screen, const Font& font, const std::string& text, int x, int y);

// "Score: " and the score counter less its start (GameState::score_start).
void score(GameState& state, int x, int y);
// "Level " and the level.
void leveltext(GameState& state, int x, int y);
// "Highscore: " and the record as last read.
void highscoretext(GameState& state, int x, int y);
// "GAME OVER" at (200, 327).
void game_over(GameState& state);
// The title, centred on (363, 200); an odd pixel of its size falls right and below.
void title(GameState& state);

}  // namespace vexilor
