/*
 * Flies a spaceship by direct movement calls and checks its course, its states and how often its
 * sound is played. A flight that runs its full course ends in cannot_spawn, while reset gives
 * can_spawn and touches neither the height nor the sound flag.
 */
#include "objects/spaceship.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>

#include "support/scripted_game.hpp"

namespace vexilor {
namespace {

using testing::ScriptedGame;

class SpaceshipTest : public ::testing::Test {
  protected:
    std::ptrdiff_t sounds_of(const std::string& file) const {
        return std::count(game.sounds.begin(), game.sounds.end(), file);
    }

    ScriptedGame game;
    Spaceship ship{game.media};
};

TEST_F(SpaceshipTest, StartValues) {
    EXPECT_EQ(ship.x, 718.0);
    EXPECT_EQ(ship.y, 50);
    EXPECT_EQ(ship.x_change, 1.75);
    EXPECT_EQ(ship.enemy_value, 1500);
    EXPECT_EQ(ship.state, "can_spawn");
    EXPECT_FALSE(ship.sound_played);
}

TEST_F(SpaceshipTest, UninterruptedFlightLasts447Moves) {
    ship.state = "moving";
    ship.movement(game.media);
    EXPECT_EQ(ship.x, 716.25);
    // 718 - 446 * 1.75 = -62.5; the next move, to -64.25, ends the flight. Multiples of a quarter
    // are exact in a double, so plain equality holds.
    for (int move = 2; move <= 446; ++move) {
        ship.movement(game.media);
    }
    EXPECT_EQ(ship.x, -62.5);
    EXPECT_EQ(ship.state, "moving");
    ship.movement(game.media);
    EXPECT_EQ(ship.x, 718.0);
    EXPECT_EQ(ship.state, "cannot_spawn");
    EXPECT_EQ(sounds_of("ufo_lowpitch.wav"), 1);
}

TEST_F(SpaceshipTest, WholePixelIsRoundedDownForDrawingAndHits) {
    struct Case {
        double x;
        int pixel;
    };
    // The negative rows tell rounding down from cutting off the fraction, which would give 0 for
    // -0.25 and -62 for -62.5.
    for (const Case c : {Case{718.0, 718}, Case{716.25, 716}, Case{715.75, 715}, Case{0.5, 0},
                         Case{-0.25, -1}, Case{-62.5, -63}}) {
        ship.x = c.x;
        EXPECT_EQ(ship.pixel_x(), c.pixel) << c.x;
        EXPECT_EQ(ship.rect().left, c.pixel);
    }
}

TEST_F(SpaceshipTest, ResetLeavesHeightAndSoundAlone) {
    ship.state = "moving";
    ship.movement(game.media);
    // Differs from the start height of 50, so a reset that restored it would show.
    ship.y = 51;
    ship.reset();
    EXPECT_EQ(ship.x, 718.0);
    EXPECT_EQ(ship.state, "can_spawn");
    EXPECT_EQ(ship.y, 51);
    EXPECT_TRUE(ship.sound_played);
}

TEST_F(SpaceshipTest, FlightSoundPlaysOnceUntilCleared) {
    ship.state = "moving";
    for (int move = 0; move < 10; ++move) {
        ship.movement(game.media);
    }
    ship.reset();
    ship.state = "moving";
    ship.movement(game.media);
    EXPECT_EQ(sounds_of("ufo_lowpitch.wav"), 1);
    // Until this flag is cleared, even a new flight after reset is silent.
    ship.sound_played = false;
    ship.movement(game.media);
    EXPECT_EQ(sounds_of("ufo_lowpitch.wav"), 2);
}

}  // namespace
}  // namespace vexilor
