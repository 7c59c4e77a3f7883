#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "media/font.hpp"
#include "media/frame_clock.hpp"
#include "media/media_services.hpp"
#include "objects/bullet.hpp"
#include "objects/enemy.hpp"
#include "objects/enemy_bullet.hpp"
#include "objects/health.hpp"
#include "objects/player.hpp"
#include "objects/spaceship.hpp"
#include "rules/wave.hpp"
#include "screens/button.hpp"

namespace vexilor {

// Every game-wide variable, made once at start-up and owned by the frame loop for the whole run.
// The members are declared, and so made, in the order the game starts up.
struct GameState {
    // Starts the game up on an open window: every variable at its start value, one wave built,
    // the fonts and buttons loaded and the record read.
    explicit GameState(MediaServices& media);
    GameState(const GameState&) = delete;
    GameState& operator=(const GameState&) = delete;

    // The window everything is drawn into, with the rest of the platform.
    MediaServices& media;
    FrameClock clock;
    bool running = true;

    Player player;
    Health player_health;
    std::vector<EnemyBullet> enemy_bullets;
    int bullet_cap = 1;
    int bullet_speed = 1;

    // The wave layout.
    static constexpr int enemy_rows = 5;
    static constexpr int enemy_collums = 10;
    static constexpr int enemy_start_x = 5;
    static constexpr int enemy_start_y = 70;
    static constexpr int enemy_spacing_x = 50;
    static constexpr int enemy_spacing_y = 50;

    int enemy_movement_delay = 1000;
    std::uint32_t last_move_time;
    Spaceship spaceship;
    bool spaceship_spawned = false;
    std::optional<std::uint32_t> next_level_time;
    static constexpr int level_delay = 1000;

    // The enemies still alive, row by row from the top, left to right.
    std::vector<Enemy> enemies;
    // The score counter: every game starts it at score_start, the bottom row's value that the
    // wave's build leaves in it, and the score line shows it less score_start.
    static constexpr std::int64_t score_start = bottom_row_value;
    std::int64_t score_value = 0;
    const std::string HIGHSCORE_FILE = "highscore.json";

    Font scorefont;
    Font overfont;
    bool gameOver = false;
    // The clock reading of the pass that ended the last game (the game-over screen shows from the
    // next pass on): the game-over screen times a controller's press of RESTART from it.
    std::uint32_t game_over_time = 0;
    bool game_started = false;
    Bullet bullet;
    Button start_button;
    Button restart_button;
    int level = 1;
    // The record as last read from the record file.
    std::int64_t high_score;
    // Whether this run has written the record (or tried to): only then is it flushed at exit.
    bool record_saved = false;
};

}  // namespace vexilor
