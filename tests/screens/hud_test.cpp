/*
 * Runs single frames of the start, play and game-over screens and looks for the expected text at
 * fixed places in the drawn picture. The tests set the state directly, run a pass so that it is
 * drawn, and only then take the frame. The play screen shows the counter less its starting value,
 * so a new game reads as zero.
 */
#include <gtest/gtest.h>

#include "rules/levels.hpp"
#include "support/frame_checks.hpp"
#include "support/scripted_game.hpp"

namespace vexilor {
namespace {

using testing::ScriptedGame;
using testing::shows_text;

TEST(HeadsUpDisplay, EveryGameStartsAtScoreZeroAndKeepsItsLevel) {
    ScriptedGame game;
    GameState& state = game.state();
    for (int level = 1; level <= 3; ++level) {
        SCOPED_TRACE(level);
        game.start_game();
        game.pass();
        const Picture frame = game.frame();
        EXPECT_TRUE(shows_text(game.media, frame, state.scorefont, "Score: 0", 10, 0));
        EXPECT_TRUE(shows_text(game.media, frame, state.scorefont, "Level " + std::to_string(level),
                               327, 0));
        // End the game and go back to the start screen a level higher.
        increase_level(state);
        // Setting the flag by hand skips the losing move; the next pass then runs the game-over
        // screen, whose button takes the click that follows.
        state.gameOver = true;
        game.pass();
        const Rect& restart = state.restart_button.rect;
        game.click(restart.left, restart.top);
        game.pass();
        ASSERT_FALSE(state.game_started);
    }
}

TEST(HeadsUpDisplay, ScoreShowsEveryPointScored) {
    ScriptedGame game;
    game.start_game();
    // The counter runs ahead of the score line by score_start, so adding 1570 to that start must
    // show as 1570.
    game.state().score_value = GameState::score_start + 1570;
    game.pass();
    EXPECT_TRUE(shows_text(game.media, game.frame(), game.state().scorefont, "Score: 1570", 10, 0));
}

TEST(StartScreen, ShowsTheTitleCentredAndTheRecordAsRead) {
    ScriptedGame game(0, R"({"high_score": 130})");
    game.pass();
    const Picture frame = game.frame();
    GameState& state = game.state();
    EXPECT_TRUE(shows_text(game.media, frame, state.scorefont, "Highscore: 130", 10, 0));
    // Rendered only for its size: a title 101 wide would start at x 363 - 50 = 313.
    const Image title = game.media.render_text(state.overfont, "Vexilor", white);
    // Centred on (363, 200); where a size is odd the spare pixel lies right and below.
    EXPECT_TRUE(shows_text(game.media, frame, state.overfont, "Vexilor", 363 - title.width() / 2,
                           200 - title.height() / 2));
}

TEST(StartScreen, WithoutARecordFileShowsZero) {
    ScriptedGame game;
    game.pass();
    EXPECT_TRUE(
        shows_text(game.media, game.frame(), game.state().scorefont, "Highscore: 0", 10, 0));
    EXPECT_FALSE(game.dir.exists("highscore.json"));
}

TEST(GameOverScreen, ShowsGameOverFromTheFrameAfterTheEnd) {
    ScriptedGame game;
    game.start_game();
    GameState& state = game.state();
    // Past y 525 an enemy ends the game, but this pass began as play and still draws play; the
    // text comes one pass later.
    state.enemies[0].y = 530;
    game.pass();
    ASSERT_TRUE(state.gameOver);
    EXPECT_FALSE(shows_text(game.media, game.frame(), state.overfont, "GAME OVER", 200, 327));
    game.pass();
    EXPECT_TRUE(shows_text(game.media, game.frame(), state.overfont, "GAME OVER", 200, 327));
}

}  // namespace
}  // namespace vexilor
