#include "rules/game_reset.hpp"

#include "rules/wave.hpp"

namespace vexilor {

void reset_game(GameState& state) {
    state.player = Player(state.media);
    state.player_health = Health(state.media, 3);
    state.enemy_bullets.clear();
    state.bullet = Bullet(state.media);
    state.gameOver = false;
    state.score_value = 0;
    state.spaceship.reset();
    state.spaceship_spawned = false;
    state.spaceship.sound_played = false;
    state.enemies.clear();
    // The build leaves the bottom row's value in the score counter: its start, score_start.
    build_wave(state.media, state.enemies, state.score_value);
}

}  // namespace vexilor
