/*
 * Renders each line of text to a picture and draws it at a fixed or given place, reading the
 * game's counters without changing them.
 */
#include "screens/text.hpp"

#include "media/rect.hpp"

namespace vexilor {

void draw_text(MediaServices& screen, const Font& font, const std::string& text, int x, int y) {
    screen.draw_image(screen.render_text(font, text, white), x, y);
}

void score(GameState& state, int x, int y) {
    // A score_value equal to score_start shows as "Score: 0".
    draw_text(state.media, state.scorefont,
              "Score: " + std::to_string(state.score_value - GameState::score_start), x, y);
}

void leveltext(GameState& state, int x, int y) {
    draw_text(state.media, state.scorefont, "Level " + std::to_string(state.level), x, y);
}

void highscoretext(GameState& state, int x, int y) {
    draw_text(state.media, state.scorefont, "Highscore: " + std::to_string(state.high_score), x, y);
}

void game_over(GameState& state) {
    draw_text(state.media, state.overfont, "GAME OVER", 200, 327);
}

void title(GameState& state) {
    const Image text = state.media.render_text(state.overfont, "Vexilor", white);
    // The corner depends on the rendered size, so the title is rendered before it is placed.
    const Rect place = Rect::centred_on(text, 363, 200);
    state.media.draw_image(text, place.left, place.top);
}

}  // namespace vexilor
