/*
 * Moves play to the next level once the wave is empty, raising the difficulty before the new wave
 * is built.
 */
#include "rules/levels.hpp"

#include <algorithm>

#include "rules/wave.hpp"

namespace vexilor {

void check_level_up(GameState& state) {
    if (state.enemies.empty()) {
        increase_level(state);
        reset_enemy_wave(state);
    }
}

void increase_level(GameState& state) {
    state.level += 1;
    state.spaceship.sound_played = false;
    // Uses the level just raised: from level 1 to 2, speed goes from 1 to 11 and the cap to 2.
    state.bullet_speed = std::min(1000, state.bullet_speed + 5 * state.level);
    state.bullet_cap = 1 + state.level / 2;
    state.enemy_movement_delay = std::max(200, state.enemy_movement_delay - 200);
    state.spaceship.reset();
    state.spaceship_spawned = false;
    // Left set, the old time would let the next cleared wave skip its delay.
    state.next_level_time.reset();
}

void reset_enemy_wave(GameState& state) {
    state.enemies.clear();
    std::int64_t row_value = 0;
    build_wave(state.media, state.enemies, row_value);
}

}  // namespace vexilor
