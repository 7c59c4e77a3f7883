/*
 * Moves an enemy and its shot by hand, one call at a time, and checks the positions as plain
 * arithmetic. A shot turns from ready to fire when fired; the movement call that takes it out of
 * play returns true and makes it ready again.
 */
#include "objects/enemy.hpp"

#include <gtest/gtest.h>

#include "objects/enemy_bullet.hpp"
#include "support/scripted_game.hpp"

namespace vexilor {
namespace {

using testing::ScriptedGame;

TEST(Enemy, StepsSidewaysWithoutBoundsOrDrops) {
    ScriptedGame game;
    Enemy enemy(game.media, 700, 70, "reddude.png", 20);
    EXPECT_EQ(enemy.x_change, 15);
    EXPECT_EQ(enemy.y_change, 20);
    EXPECT_EQ(enemy.enemy_value, 20);
    enemy.movement();
    EXPECT_EQ(enemy.x, 715);
    enemy.x_change = -15;
    enemy.x = -10;
    enemy.movement();
    EXPECT_EQ(enemy.x, -25);
    EXPECT_EQ(enemy.y, 70);
}

TEST(EnemyBullet, StartsBelowTheEnemysMiddleAndFalls) {
    ScriptedGame game;
    EnemyBullet shot(game.media);
    EXPECT_EQ(shot.state, "ready");
    shot.fire(205, 270);
    EXPECT_EQ(shot.state, "fire");
    // The start lies 16 right of and 10 below the point given: 205 + 16 and 270 + 10.
    EXPECT_EQ(shot.x, 221);
    EXPECT_EQ(shot.y, 280);
    EXPECT_FALSE(shot.movement());
    EXPECT_EQ(shot.y, 285);
    EXPECT_TRUE(game.sounds.empty());
}

TEST(EnemyBullet, LeavesPlayOnceItReachesTheBottom) {
    struct Case {
        int y_before;
        int y_after;
        bool leaves;
    };
    ScriptedGame game;
    // Only a y above 653 after the step of 5 leaves play: 648 becomes 653 and stays.
    for (const Case c : {Case{645, 650, false}, Case{648, 653, false}, Case{649, 654, true},
                         Case{650, 655, true}}) {
        SCOPED_TRACE(c.y_before);
        EnemyBullet shot(game.media);
        shot.fire(0, 0);
        shot.y = c.y_before;
        EXPECT_EQ(shot.movement(), c.leaves);
        EXPECT_EQ(shot.y, c.y_after);
        EXPECT_EQ(shot.state, c.leaves ? "ready" : "fire");
    }
}

TEST(EnemyBullet, StepsToLeavePlayFromEachRowOfAFreshWave) {
    ScriptedGame game;
    const int steps_by_row[] = {115, 105, 95, 85, 75};
    for (int row = 0; row < 5; ++row) {
        EnemyBullet shot(game.media);
        shot.fire(5, 70 + 50 * row);
        // Counts from 1, as the call that ends the loop skips its body. Row 0 starts at 80: 114
        // steps reach 650, the 115th 655.
        int steps = 1;
        while (!shot.movement()) {
            ++steps;
        }
        EXPECT_EQ(steps, steps_by_row[row]) << "row " << row;
    }
}

TEST(EnemyBullet, ReadyShotDoesNotMove) {
    ScriptedGame game;
    EnemyBullet shot(game.media);
    EXPECT_FALSE(shot.movement());
    EXPECT_EQ(shot.y, 0);
}

}  // namespace
}  // namespace vexilor
