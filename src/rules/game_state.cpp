#include "rules/game_state.hpp"

#include "records/highscore.hpp"
#include "rules/wave.hpp"

namespace vexilor {

namespace {
// Start-up builds the wave as the game reset does, so that the enemies' pictures are loaded
// before the first frame; the counter it passes through is set to 0 right after.
std::vector<Enemy> start_up_wave(MediaServices& media) {
    std::vector<Enemy> enemies;
    std::int64_t row_value = 0;
    build_wave(media, enemies, row_value);
    return enemies;
}
}  // namespace

GameState::GameState(MediaServices& media_)
    : media(media_),
      player(media),
      player_health(media, 3),
      last_move_time(media.ticks()),
      spaceship(media),
      enemies(start_up_wave(media)),
      scorefont(media.load_font("SourceCodePro-Medium.ttf", 28)),
      overfont(media.load_font("SourceCodePro-Medium.ttf", 64)),
      bullet(media),
      start_button(media, "ButtonOff.png", "ButtonOn.png", 280, 400),
      restart_button(media, "Restart.png", "RestartOn.png", 235, 425),
      high_score(loading_highscore(HIGHSCORE_FILE)) {}

}  // namespace vexilor
