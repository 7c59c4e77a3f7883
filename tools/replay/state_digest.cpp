/*
 * Writes a game's state as one line of words and hashes that line. The line is what a replay's
 * final line is compared with, character by character, so a change to a name, the order or the
 * number format here makes recorded replays fail at their end. The spaces between fields matter
 * too, as the replayer splits at them to name the first difference.
 */
#include "replay/state_digest.hpp"

#include <sstream>

namespace vexilor {

std::string describe_state(const GameState& state) {
    std::ostringstream out;
    // 17 significant digits tell any two different doubles apart; the default of 6 would hide
    // small drifts.
    out.precision(17);
    out << "running=" << state.running << " game_started=" << state.game_started
        << " gameOver=" << state.gameOver << " level=" << state.level
        << " score_value=" << state.score_value << " high_score=" << state.high_score
        << " bullet_speed=" << state.bullet_speed << " bullet_cap=" << state.bullet_cap
        << " enemy_movement_delay=" << state.enemy_movement_delay
        << " last_move_time=" << state.last_move_time << " next_level_time="
        << (state.next_level_time ? std::to_string(*state.next_level_time) : "unset")
        << " spaceship_spawned=" << state.spaceship_spawned;
    out << " player=" << state.player.x << ',' << state.player.y << ',' << state.player.x_change;
    out << " lives=" << state.player_health.lives << '/' << state.player_health.max_lives;
    out << " bullet=" << state.bullet.x << ',' << state.bullet.y << ',' << state.bullet.y_change
        << ',' << state.bullet.state;
    const Spaceship& ship = state.spaceship;
    out << " spaceship=" << ship.x << ',' << ship.y << ',' << ship.x_change << ','
        << ship.enemy_value << ',' << ship.state << ',' << ship.sound_played;
    // The count comes first, so an empty list still leaves a word.
    out << " enemies=" << state.enemies.size();
    for (const Enemy& enemy : state.enemies) {
        out << ' ' << enemy.x << ',' << enemy.y << ',' << enemy.x_change << ',' << enemy.y_change
            << ',' << enemy.enemy_value;
    }
    out << " enemy_bullets=" << state.enemy_bullets.size();
    for (const EnemyBullet& shot : state.enemy_bullets) {
        out << ' ' << shot.x << ',' << shot.y << ',' << shot.y_change << ',' << shot.state;
    }
    return out.str();
}

std::uint64_t state_hash(const GameState& state) {
    std::uint64_t hash = 14695981039346656037ULL;
    // Each byte is mixed in before the multiplication, which wraps at 64 bits. The cast keeps a
    // negative char from setting the upper bits as well.
    for (const char c : describe_state(state)) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

}  // namespace vexilor
