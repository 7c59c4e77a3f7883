#include "rules/play_step.hpp"

#include <algorithm>
#include <cstdint>

#include "records/highscore.hpp"
#include "rules/collision.hpp"
#include "rules/levels.hpp"
#include "screens/text.hpp"

namespace vexilor {

namespace {

constexpr int invasion_line = 525;

// Whether more than wait milliseconds have passed from the tick reading since to now. The
// counter wraps to 0 after about 49.7 days of running; a difference taken modulo 2^32 stays
// right across the wrap.
bool more_than_passed(int wait, std::uint32_t since, std::uint32_t now) {
    const std::uint32_t elapsed = now - since;
    return elapsed > static_cast<std::uint32_t>(wait);
}

void take_input(GameState& state) {
    for (const InputEvent& event : state.media.poll_events()) {
        switch (event.kind) {
            case InputEvent::Kind::quit:
                state.running = false;
                break;
            case InputEvent::Kind::key_press:
                if (event.key == Key::a) {
                    state.player.x_change = -3;
                } else if (event.key == Key::d) {
                    state.player.x_change = 3;
                }
                if (event.key == Key::space && state.bullet.state == ready) {
                    state.bullet.fire(state.media, state.player.x, state.player.y);
                }
                break;
            case InputEvent::Kind::key_release:
                if (event.key == Key::a || event.key == Key::d) {
                    state.player.x_change = 0;
                }
                break;
            case InputEvent::Kind::mouse_press:
            case InputEvent::Kind::confirm:
                break;
        }
    }
}

// The formation steps on its timer; it turns and drops when a member stood at a side limit.
void step_formation(GameState& state, std::uint32_t current_time) {
    if (!more_than_passed(state.enemy_movement_delay, state.last_move_time, current_time)) {
        return;
    }
    const bool edge_hit = std::any_of(
        state.enemies.begin(), state.enemies.end(),
        [](const Enemy& e) { return e.x <= Player::left_limit || e.x >= Player::right_limit; });
    if (edge_hit) {
        for (Enemy& enemy : state.enemies) {
            enemy.x_change = -enemy.x_change;
            enemy.y += enemy.y_change;
        }
    }
    for (Enemy& enemy : state.enemies) {
        enemy.movement();
    }
    state.last_move_time = current_time;
}

// At most one launch a level, at a chance of 1 in 1001 a frame.
void launch_mystery_ship(GameState& state) {
    Spaceship& ship = state.spaceship;
    if (ship.state == can_spawn && !state.spaceship_spawned &&
        state.media.random_int(0, 1000) < 1) {
        ship.state = moving;
        state.spaceship_spawned = true;
    }
}

// The ship in flight restarts its music, moves and is drawn over the field; a flight that has
// just ended puts the ship back at rest.
void fly_mystery_ship(GameState& state) {
    Spaceship& ship = state.spaceship;
    if (ship.state == moving) {
        state.media.play_music_once("ufo_lowpitch.wav");
        ship.movement(state.media);
        ship.render(state.media);
    }
    if (ship.state == cannot_spawn) {
        ship.reset();
    }
}

// Tested whatever the states: a resting ship and a resting shot can meet too. The shot flies on.
void hit_mystery_ship(GameState& state) {
    Spaceship& ship = state.spaceship;
    if (collision(ship.pixel_x(), ship.y, state.bullet.x, state.bullet.y, ship.image,
                  state.bullet.image)) {
        state.media.play_sound("zarnidkilled.wav");
        state.score_value += ship.enemy_value;
        ship.state = cannot_spawn;
        ship.reset();
    }
}

void let_enemies_fire(GameState& state) {
    for (const Enemy& enemy : state.enemies) {
        const int draw = state.media.random_int(0, 1000);
        if (draw < state.bullet_speed &&
            state.enemy_bullets.size() < static_cast<std::size_t>(state.bullet_cap)) {
            EnemyBullet shot(state.media);
            shot.fire(enemy.x, enemy.y);
            state.enemy_bullets.push_back(std::move(shot));
        }
    }
}

// Every shot in play falls once; one that leaves at the bottom is not tested against the ship.
// Shots leaving play are "ready" and are taken out of the list together at the end.
void move_enemy_shots(GameState& state) {
    for (EnemyBullet& shot : state.enemy_bullets) {
        if (shot.state != fire_state || shot.movement()) {
            continue;
        }
        if (player_collision(state.player.x, state.player.y, shot.x, shot.y, state.player.image,
                             shot.image)) {
            state.player_health.loose_life();
            shot.state = ready;
            if (state.player_health.is_game_over()) {
                state.gameOver = true;
            }
        }
    }
    std::erase_if(state.enemy_bullets, [](const EnemyBullet& shot) { return shot.state == ready; });
}

// The shot takes the first enemy it overlaps in list order, and comes back to the ship.
void hit_enemies(GameState& state) {
    Bullet& shot = state.bullet;
    if (shot.state != fire_state) {
        return;
    }
    const auto hit = std::find_if(state.enemies.begin(), state.enemies.end(), [&](const Enemy& e) {
        return collision(e.x, e.y, shot.x, shot.y, e.image, shot.image);
    });
    if (hit == state.enemies.end()) {
        return;
    }
    state.media.play_sound("zarnidkilled.wav");
    const int value = hit->enemy_value;
    state.enemies.erase(hit);
    shot.state = ready;
    shot.y = state.player.y;
    shot.x = state.player.x;
    state.score_value += value;
}

void keep_record(GameState& state) {
    state.high_score = loading_highscore(state.HIGHSCORE_FILE);
    if (state.score_value > state.high_score) {
        save_high_score(state.score_value);
        state.record_saved = true;
    }
}

void check_wave_cleared(GameState& state) {
    if (state.enemies.empty() && !state.next_level_time) {
        state.next_level_time = state.media.ticks();
    }
    if (state.next_level_time &&
        more_than_passed(GameState::level_delay, *state.next_level_time, state.media.ticks())) {
        check_level_up(state);
    }
}

void check_invasion(GameState& state) {
    if (std::any_of(state.enemies.begin(), state.enemies.end(),
                    [](const Enemy& e) { return e.y > invasion_line; })) {
        state.gameOver = true;
    }
}

}  // namespace

void draw_field(GameState& state) {
    MediaServices& screen = state.media;
    state.player.render(screen);
    for (const Enemy& enemy : state.enemies) {
        enemy.render(screen);
    }
    if (state.bullet.state == fire_state) {
        state.bullet.render(screen);
    }
    for (const EnemyBullet& shot : state.enemy_bullets) {
        shot.render(screen);
    }
    state.player_health.render(screen);
    score(state, 10, 0);
    leveltext(state, 327, 0);
}

void play_step(GameState& state) {
    take_input(state);
    state.player.movement();
    if (state.bullet.state == fire_state) {
        state.bullet.movement(state.player);
    }
    // The pass's time, read where the formation's timer needs it.
    const std::uint32_t now = state.media.ticks();
    step_formation(state, now);
    launch_mystery_ship(state);
    fly_mystery_ship(state);
    hit_mystery_ship(state);
    let_enemies_fire(state);
    move_enemy_shots(state);
    hit_enemies(state);
    keep_record(state);
    check_wave_cleared(state);
    check_invasion(state);
    if (state.gameOver) {
        state.game_over_time = now;
        flush_high_score(state.HIGHSCORE_FILE);  // the game is over: its record goes to the disk
    }
}

}  // namespace vexilor
