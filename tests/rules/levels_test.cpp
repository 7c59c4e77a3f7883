/*
 * Checks level progression by calling the level functions directly on a scripted game's state,
 * with no frame run in between. One group applies level-ups in a row and compares the difficulty
 * and mystery ship fields; the other starts from a game in mid-play and checks what a cleared or
 * uncleared wave changes.
 */
#include "rules/levels.hpp"

#include <gtest/gtest.h>

#include "rules/game_reset.hpp"
#include "support/scripted_game.hpp"

namespace vexilor {
namespace {

using testing::ScriptedGame;

TEST(Levels, DifficultyByLevelComesFromRepeatedLevelUps) {
    struct Row {
        int level;
        int bullet_speed;
        int bullet_cap;
        int enemy_movement_delay;
    };
    // Rows must ascend, because one game is carried through the table and its level only rises.
    // Reaching level n adds 5 * n to bullet_speed up to 1000: 946 at level 19 plus 100 would be
    // 1046, so level 20 reads 1000. The cap is 1 + level / 2 in whole numbers, and the delay drops
    // by 200 per level down to 200.
    const Row table[] = {
        {1, 1, 1, 1000},     {2, 11, 2, 800},     {3, 26, 2, 600},     {4, 46, 3, 400},
        {5, 71, 3, 200},     {6, 101, 4, 200},    {7, 136, 4, 200},    {8, 176, 5, 200},
        {9, 221, 5, 200},    {10, 271, 6, 200},   {11, 326, 6, 200},   {12, 386, 7, 200},
        {13, 451, 7, 200},   {14, 521, 8, 200},   {15, 596, 8, 200},   {16, 676, 9, 200},
        {17, 761, 9, 200},   {18, 851, 10, 200},  {19, 946, 10, 200},  {20, 1000, 11, 200},
        {21, 1000, 11, 200}, {22, 1000, 12, 200}, {23, 1000, 12, 200}, {24, 1000, 13, 200},
        {25, 1000, 13, 200}, {40, 1000, 21, 200},
    };
    ScriptedGame game;
    GameState& state = game.state();
    for (const Row& row : table) {
        // Steps through levels the table skips, such as the 15 calls from 25 to 40.
        while (state.level < row.level) {
            increase_level(state);
        }
        SCOPED_TRACE(row.level);
        EXPECT_EQ(state.bullet_speed, row.bullet_speed);
        EXPECT_EQ(state.bullet_cap, row.bullet_cap);
        EXPECT_EQ(state.enemy_movement_delay, row.enemy_movement_delay);
    }
}

TEST(Levels, LevelUpReadiesTheMysteryShipAndEndsTheWait) {
    ScriptedGame game;
    GameState& state = game.state();
    // Each field starts away from its expected value, so a level-up that left one untouched would
    // fail.
    state.spaceship.state = "moving";
    state.spaceship.x = 300.5;
    state.spaceship.sound_played = true;
    state.spaceship_spawned = true;
    state.next_level_time = 1234;
    increase_level(state);
    EXPECT_EQ(state.spaceship.state, "can_spawn");
    EXPECT_EQ(state.spaceship.x, 718.0);
    EXPECT_FALSE(state.spaceship.sound_played);
    EXPECT_FALSE(state.spaceship_spawned);
    EXPECT_FALSE(state.next_level_time.has_value());
}

class LevelCheck : public ::testing::Test {
  protected:
    LevelCheck() {
        game.start_game();
        GameState& state = game.state();
        // Distinctive values that a full game reset would be likely to overwrite.
        state.score_value = 777;
        state.player.x = 100;
        state.player_health.lives = 2;
        state.bullet.state = "fire";
        state.bullet.x = 50;
        state.bullet.y = 300;
        EnemyBullet shot(game.media);
        shot.fire(200, 200);
        state.enemy_bullets.push_back(std::move(shot));
        state.next_level_time = 500;
    }

    ScriptedGame game;
};

TEST_F(LevelCheck, WithEnemiesLeftChangesNothing) {
    GameState& state = game.state();
    // Keeps a single enemy, the smallest wave that still blocks a level-up.
    state.enemies.erase(state.enemies.begin() + 1, state.enemies.end());
    check_level_up(state);
    EXPECT_EQ(state.level, 1);
    EXPECT_EQ(state.enemies.size(), 1u);
    EXPECT_EQ(state.next_level_time, 500u);
    EXPECT_EQ(state.bullet_speed, 1);
}

TEST_F(LevelCheck, WithTheWaveClearedRaisesTheLevelAndLeavesTheGameAlone) {
    GameState& state = game.state();
    state.enemies.clear();
    check_level_up(state);
    EXPECT_EQ(state.level, 2);
    EXPECT_EQ(state.enemies.size(), 50u);
    EXPECT_EQ(state.enemies.front().x, 5);
    EXPECT_EQ(state.enemies.front().x_change, 15);
    EXPECT_FALSE(state.next_level_time.has_value());
    EXPECT_EQ(state.score_value, 777);
    EXPECT_EQ(state.player_health.lives, 2);
    EXPECT_EQ(state.player.x, 100);
    EXPECT_EQ(state.bullet.state, "fire");
    EXPECT_EQ(state.bullet.x, 50);
    EXPECT_EQ(state.bullet.y, 300);
    // Stops here on failure, since front() on an empty vector is undefined.
    ASSERT_EQ(state.enemy_bullets.size(), 1u);
    // Firing from y 200 places the shot 10 lower, and without a frame it has not fallen further.
    EXPECT_EQ(state.enemy_bullets.front().y, 210);
}

}  // namespace
}  // namespace vexilor
