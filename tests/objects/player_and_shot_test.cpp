/*
 * Moves the player's ship and its shot by direct calls and checks where each stops. A shot passes
 * from ready to fire when fired and back to ready at the top, and a ready shot ignores movement.
 */
#include <gtest/gtest.h>

#include "objects/bullet.hpp"
#include "objects/player.hpp"
#include "support/scripted_game.hpp"

namespace vexilor {
namespace {

using testing::ScriptedGame;

class PlayerAndShot : public ::testing::Test {
  protected:
    // Must stay first: members are built in order, and both others are built from game.media.
    ScriptedGame game;
    Player player{game.media};
    Bullet bullet{game.media};
};

TEST_F(PlayerAndShot, StartValues) {
    EXPECT_EQ(player.x, 370);
    EXPECT_EQ(player.y, 580);
    EXPECT_EQ(player.x_change, 0);
    EXPECT_EQ(bullet.x, 0);
    EXPECT_EQ(bullet.y, 0);
    EXPECT_EQ(bullet.y_change, -5);
    EXPECT_EQ(bullet.state, "ready");
}

TEST_F(PlayerAndShot, ShipReachesEachLimitOnItsFrameAndStaysThere) {
    struct Case {
        int x_change;
        int limit;
        int frames_to_reach;
    };
    // From 370, 123 steps left reach 1 and the 124th, to -2, is held at 0; 97 steps right reach
    // 661 and the 98th, to 664, is held at 663.
    for (const Case c : {Case{-3, 0, 124}, Case{3, 663, 98}}) {
        SCOPED_TRACE(c.x_change);
        Player ship(game.media);
        ship.x_change = c.x_change;
        for (int frame = 1; frame < c.frames_to_reach; ++frame) {
            ship.movement();
            ASSERT_NE(ship.x, c.limit) << "reached the limit early, on frame " << frame;
        }
        ship.movement();
        EXPECT_EQ(ship.x, c.limit);
        ship.movement();
        EXPECT_EQ(ship.x, c.limit);
    }
}

TEST_F(PlayerAndShot, ShotLeavesFromTheShipWithItsSound) {
    for (const int ship_x : {0, 370, 663}) {
        Bullet shot(game.media);
        // One game serves all rounds, so earlier sounds must go before the exact comparison.
        game.sounds.clear();
        shot.fire(game.media, ship_x, 580);
        EXPECT_EQ(shot.state, "fire");
        EXPECT_EQ(shot.x, ship_x + 16);
        EXPECT_EQ(shot.y, 570);
        EXPECT_EQ(game.sounds, std::vector<std::string>{"shoot.wav"});
    }
}

TEST_F(PlayerAndShot, ShotThatHitsNothingRestsAfter114ClimbsWhereverTheShipWent) {
    bullet.fire(game.media, 100, 580);
    player.x = 500;
    // After 113 climbs y is 570 - 565 = 5, still in flight; the next brings it to 0 and ends the
    // flight.
    for (int climb = 1; climb < 114; ++climb) {
        bullet.movement(player);
        ASSERT_EQ(bullet.state, "fire") << "climb " << climb;
        ASSERT_EQ(bullet.y, 570 - 5 * climb);
    }
    bullet.movement(player);
    EXPECT_EQ(bullet.state, "ready");
    EXPECT_EQ(bullet.y, 580);
    EXPECT_EQ(bullet.x, 116);
}

TEST_F(PlayerAndShot, ReadyShotDoesNotMove) {
    bullet.x = 40;
    bullet.y = 300;
    bullet.movement(player);
    EXPECT_EQ(bullet.x, 40);
    EXPECT_EQ(bullet.y, 300);
    EXPECT_EQ(bullet.state, "ready");
}

}  // namespace
}  // namespace vexilor
