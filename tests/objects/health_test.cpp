/*
 * Checks that lives stop at zero and that one heart is drawn for each life left, by filling the
 * frame, rendering and comparing pixels with the loaded heart picture. The two helpers read pixels
 * as 32-bit values with alpha in the top byte.
 */
#include "objects/health.hpp"

#include <gtest/gtest.h>

#include "media/picture.hpp"
#include "support/scripted_game.hpp"

namespace vexilor {
namespace {

using testing::ScriptedGame;

TEST(Health, LosesLivesDownToZeroAndNoFurther) {
    ScriptedGame game;
    Health health(game.media, 3);
    EXPECT_EQ(health.lives, 3);
    EXPECT_FALSE(health.is_game_over());
    for (const int expected : {2, 1, 0, 0, 0}) {
        health.loose_life();
        EXPECT_EQ(health.lives, expected);
        EXPECT_EQ(health.max_lives, 3);
    }
    EXPECT_TRUE(health.is_game_over());
}

// Whether the heart picture stands, pixel for pixel, with its corner at (x, y) of the frame.
bool heart_drawn_at(const Picture& frame, const Picture& heart, int x, int y) {
    for (int row = 0; row < heart.height; ++row) {
        for (int column = 0; column < heart.width; ++column) {
            const std::uint32_t pixel = heart.at(column, row);
            const std::uint32_t alpha = pixel >> 24;
            // Only fully opaque heart pixels are compared, since the others need not show the
            // heart's own colour once drawn over the background.
            if (alpha == 255 && frame.at(x + column, y + row) != pixel) {
                return false;
            }
        }
    }
    return true;
}

bool frame_is_black(const Picture& frame) {
    for (const std::uint32_t pixel : frame.pixels) {
        // Masks off alpha, so colour alone decides.
        if ((pixel & 0xffffffu) != 0) {
            return false;
        }
    }
    return true;
}

TEST(Health, DrawsOneHeartPerLifeFromTheRight) {
    ScriptedGame game;
    const Picture heart = load_picture("luv.png");
    for (const int lives : {3, 2, 1, 0}) {
        SCOPED_TRACE(lives);
        Health health(game.media, 3);
        health.lives = lives;
        // Clears the hearts of the round before, which used the same screen.
        game.media.fill_screen(black);
        health.render(game.media);
        const Picture frame = game.frame();
        for (int i = 0; i < 3; ++i) {
            // The corners are at x 654, 614 and 574; with two lives the heart at 574 must be
            // missing.
            EXPECT_EQ(heart_drawn_at(frame, heart, 654 - 40 * i, 10), i < lives) << "heart " << i;
        }
        if (lives == 0) {
            EXPECT_TRUE(frame_is_black(frame));
        }
    }
}

}  // namespace
}  // namespace vexilor
