/*
 * Checks the state that start-up, a wave rebuild and a game reset leave behind, without running a
 * single frame. One helper holds the layout of a fresh wave, and tests call it after each of those
 * three steps. Together they separate what each step may touch: a rebuild leaves the score alone,
 * while a reset replaces the game in progress but keeps the level, its pace, the timers and the
 * record.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "media/picture.hpp"
#include "rules/game_reset.hpp"
#include "rules/levels.hpp"
#include "support/scripted_game.hpp"

namespace vexilor {
namespace {

using testing::ScriptedGame;

// Checks the 50 enemies of a wave in list order: places, pictures (by size and by the file each
// row's picture comes from) and points.
void expect_full_wave(const std::vector<Enemy>& enemies) {
    // A fatal failure here leaves only this function, which keeps the indexing below in range; the
    // calling test carries on.
    ASSERT_EQ(enemies.size(), 50u);
    const char* const files[] = {"greendude.png", "greendude.png", "reddude.png", "reddude.png",
                                 "bluedude.png"};
    const int values[] = {50, 50, 20, 20, 10};
    for (int row = 0; row < 5; ++row) {
        const Picture picture = load_picture(files[row]);
        for (int column = 0; column < 10; ++column) {
            const Enemy& enemy = enemies[static_cast<std::size_t>(row * 10 + column)];
            SCOPED_TRACE(::testing::Message() << "row " << row << " column " << column);
            // Columns and rows lie 50 apart: the last enemy, row 4 column 9, has index 49 and
            // stands at x 5 + 450 = 455, y 70 + 200 = 270.
            EXPECT_EQ(enemy.x, 5 + 50 * column);
            EXPECT_EQ(enemy.y, 70 + 50 * row);
            EXPECT_EQ(enemy.enemy_value, values[row]);
            EXPECT_EQ(enemy.x_change, 15);
            EXPECT_EQ(enemy.image.width(), picture.width);
            EXPECT_EQ(enemy.image.height(), picture.height);
        }
    }
    const int total = std::accumulate(enemies.begin(), enemies.end(), 0,
                                      [](int sum, const Enemy& e) { return sum + e.enemy_value; });
    // Ten enemies a row give 10 * (50 + 50 + 20 + 20 + 10) = 1500.
    EXPECT_EQ(total, 1500);
}

TEST(Wave, StartUpBuildsAFullWaveAndLeavesTheCounterAtZero) {
    // Starting the clock away from zero shows that last_move_time is taken from it and is not just
    // a default 0.
    ScriptedGame game(4321);
    const GameState& state = game.state();
    expect_full_wave(state.enemies);
    EXPECT_EQ(state.score_value, 0);
    EXPECT_EQ(state.level, 1);
    EXPECT_EQ(state.bullet_speed, 1);
    EXPECT_EQ(state.bullet_cap, 1);
    EXPECT_EQ(state.enemy_movement_delay, 1000);
    EXPECT_EQ(state.last_move_time, 4321u);
    EXPECT_FALSE(state.next_level_time.has_value());
    EXPECT_FALSE(state.game_started);
    EXPECT_FALSE(state.gameOver);
    EXPECT_TRUE(state.running);
    EXPECT_EQ(state.high_score, 0);
    EXPECT_EQ(state.HIGHSCORE_FILE, "highscore.json");
}

// The wave check compares pictures by size; this one compares pixels, so that the three colours
// are known to be different pictures.
TEST(Wave, RowPicturesDiffer) {
    ScriptedGame game;
    const Picture green = load_picture("greendude.png");
    const Picture red = load_picture("reddude.png");
    const Picture blue = load_picture("bluedude.png");
    EXPECT_NE(green.pixels, red.pixels);
    EXPECT_NE(red.pixels, blue.pixels);
    EXPECT_NE(green.pixels, blue.pixels);
}

TEST(Wave, RebuildAfterALevelUpLeavesTheScore) {
    ScriptedGame game;
    GameState& state = game.state();
    state.score_value = 1234;
    state.enemies.clear();
    reset_enemy_wave(state);
    expect_full_wave(state.enemies);
    EXPECT_EQ(state.score_value, 1234);
}

TEST(GameReset, ReplacesTheGameAndKeepsLevelTimersAndRecord) {
    ScriptedGame game;
    GameState& state = game.state();
    // Level 3 moves the pace off its level 1 values (speed 1, cap 1, delay 1000), so that kept
    // values can be told from restored defaults.
    while (state.level < 3) {
        increase_level(state);
    }
    state.next_level_time = 999;
    state.last_move_time = 888;
    state.high_score = 4000;
    state.player.x = 10;
    state.player.x_change = 3;
    state.player_health.lives = 0;
    state.bullet.state = "fire";
    state.bullet.y = 100;
    EnemyBullet shot(game.media);
    shot.fire(0, 0);
    state.enemy_bullets.push_back(std::move(shot));
    // This leaves 43 enemies, with the one from row 0 column 7 now in front; moving it to y 400
    // means that only a complete rebuild can pass.
    state.enemies.erase(state.enemies.begin(), state.enemies.begin() + 7);
    state.enemies.front().y = 400;
    state.gameOver = true;
    state.score_value = 2500;
    state.spaceship.state = "moving";
    state.spaceship.x = 12.25;
    state.spaceship.sound_played = true;
    state.spaceship_spawned = true;

    reset_game(state);

    EXPECT_EQ(state.player.x, 370);
    EXPECT_EQ(state.player.x_change, 0);
    EXPECT_EQ(state.player_health.lives, 3);
    EXPECT_TRUE(state.enemy_bullets.empty());
    EXPECT_EQ(state.bullet.state, "ready");
    EXPECT_EQ(state.bullet.x, 0);
    EXPECT_EQ(state.bullet.y, 0);
    EXPECT_FALSE(state.gameOver);
    // Unlike start-up, which leaves the counter at 0, a reset puts it at the value every game
    // starts from.
    EXPECT_EQ(state.score_value, GameState::score_start);
    EXPECT_EQ(state.spaceship.state, "can_spawn");
    EXPECT_EQ(state.spaceship.x, 718.0);
    EXPECT_FALSE(state.spaceship.sound_played);
    EXPECT_FALSE(state.spaceship_spawned);
    expect_full_wave(state.enemies);

    EXPECT_EQ(state.level, 3);
    EXPECT_EQ(state.bullet_speed, 26);
    EXPECT_EQ(state.bullet_cap, 2);
    EXPECT_EQ(state.enemy_movement_delay, 600);
    EXPECT_EQ(state.next_level_time, 999u);
    EXPECT_EQ(state.last_move_time, 888u);
    EXPECT_EQ(state.high_score, 4000);
}

}  // namespace
}  // namespace vexilor
