/*
 * Drives the start and game-over screens through queued input and checks both the resulting state
 * and the drawn frames. Events wait in a batch until the next pass handles them, so a test can put
 * several into one frame or change things between a press and its handling. The buttons are also
 * asked directly which events they accept. Pressing start resets the game and begins play, and
 * pressing restart leads back to the start screen, not straight into a new game.
 */
#include <gtest/gtest.h>

#include "media/picture.hpp"
#include "replay/replay_writer.hpp"
#include "screens/game_over_screen.hpp"
#include "support/frame_checks.hpp"
#include "support/scripted_game.hpp"

namespace vexilor {
namespace {

using testing::ScriptedGame;
using testing::shows_picture;
using testing::shows_text;
using testing::written_text_of;

TEST(Button, HoverFollowsThePointerWithinItsHalfOpenRectangle) {
    ScriptedGame game;
    const Picture normal = load_picture("ButtonOff.png");
    const Picture hover = load_picture("ButtonOn.png");
    const Rect rect = game.state().start_button.rect;
    // The rectangle takes its size from the normal picture, and the edge cases below are worked
    // out from it.
    ASSERT_EQ(rect, (Rect{280, 400, normal.width, normal.height}));
    struct Case {
        int x;
        int y;
        bool inside;
    };
    // The left and top edges belong to the button, while left + width and top + height are the
    // first pixels outside it.
    const Case cases[] = {
        {rect.left, rect.top, true},
        {rect.left + rect.width - 1, rect.top + rect.height - 1, true},
        {rect.left + rect.width, rect.top + 5, false},
        {rect.left + 5, rect.top + rect.height, false},
        {rect.left - 1, rect.top + 5, false},
        {rect.left + 5, rect.top - 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "pointer at " << c.x << "," << c.y);
        game.media.move_pointer(c.x, c.y);
        game.pass();
        const Picture frame = game.frame();
        EXPECT_EQ(shows_picture(frame, hover, 280, 400), c.inside);
        EXPECT_EQ(shows_picture(frame, normal, 280, 400), !c.inside);
    }
}

// A click needs a mouse press inside the rectangle, whichever the button number. A press accepts
// those same events and also the controller's confirm, which carries no position to test.
TEST(Button, ClickedByAnyMouseButtonInsideOnlyAndPressedByAControllerToo) {
    ScriptedGame game;
    const Button& button = game.state().start_button;
    const Rect r = button.rect;
    struct Case {
        InputEvent event;
        bool clicked;
        bool pressed;
    };
    const Case cases[] = {
        {InputEvent::mouse_press(r.left, r.top, 1), true, true},
        {InputEvent::mouse_press(r.left + r.width - 1, r.top + r.height - 1, 3), true, true},
        {InputEvent::mouse_press(r.left + 5, r.top + 5, 2), true, true},
        {InputEvent::mouse_press(r.left + r.width, r.top + 5), false, false},
        {InputEvent::mouse_press(r.left + 5, r.top + r.height), false, false},
        {InputEvent::key_press(Key::space), false, false},
        {InputEvent::quit(), false, false},
        {InputEvent::confirm(), false, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(button.clicked(c.event), c.clicked) << event_word(c.event);
        EXPECT_EQ(button.pressed(c.event), c.pressed) << event_word(c.event);
    }
}

// The screen's button pressed from a controller, as queue_input() queues it: it starts a game and
// restarts one that is over (once its screen has been up a moment), and play takes no notice.
TEST(Screens, AControllersPressStartsAndRestartsAndPlayIgnoresIt) {
    ScriptedGame game;
    GameState& state = game.state();
    game.media.queue_input(InputEvent::confirm());
    game.pass();
    ASSERT_TRUE(state.game_started);
    game.media.queue_input(InputEvent::confirm());
    game.pass();
    EXPECT_TRUE(state.game_started);
    EXPECT_FALSE(state.gameOver);
    EXPECT_EQ(state.bullet.state, ready);
    state.enemies[0].y = 530;
    game.pass();
    ASSERT_TRUE(state.gameOver);
    // A controller's confirm counts here only after this wait, so without moving the clock the
    // restart would not happen; a mouse click needs no such wait.
    game.advance(controller_restart_wait);
    game.media.queue_input(InputEvent::confirm());
    game.pass();
    EXPECT_FALSE(state.game_started);
    EXPECT_FALSE(state.gameOver);
}

TEST(StartScreen, KeysAndPressesOutsideDoNothing) {
    ScriptedGame game;
    game.press(Key::space);
    game.release(Key::space);
    game.click(10, 10);
    game.pass();
    EXPECT_FALSE(game.state().game_started);
    EXPECT_TRUE(game.state().running);
}

TEST(StartScreen, TwoPressesInOneBatchBeginOneGame) {
    ScriptedGame game;
    GameState& state = game.state();
    // The button's corner is at (280, 400), so this point lies 20 right of it and 10 below.
    game.click(300, 410);
    game.click(300, 410);
    game.pass();
    EXPECT_TRUE(state.game_started);
    EXPECT_FALSE(state.gameOver);
    EXPECT_EQ(state.score_value, GameState::score_start);
    EXPECT_EQ(state.enemies.size(), 50u);
    // A further pass shows that the second click was used up with its batch and does not disturb
    // the running game.
    game.pass();
    EXPECT_EQ(state.score_value, GameState::score_start);
}

TEST(StartScreen, QuitAndStartInOneBatchResetThenEnd) {
    ScriptedGame game;
    GameState& state = game.state();
    // The quit comes first in the batch, yet the click after it is still handled: the counter at
    // its start shows that the reset ran. No frame of play follows, so no record is written.
    game.quit();
    game.click(300, 410);
    game.pass();
    EXPECT_FALSE(state.running);
    EXPECT_TRUE(state.game_started);
    EXPECT_EQ(state.score_value, GameState::score_start);
    EXPECT_FALSE(game.dir.exists("highscore.json"));
}

TEST(StartScreen, PressMadeInsideCountsAfterThePointerHasLeft) {
    ScriptedGame game;
    game.click(300, 410);
    // The click carries its own position, so where the pointer rests when the pass runs makes no
    // difference.
    game.media.move_pointer(5, 5);
    game.pass();
    EXPECT_TRUE(game.state().game_started);
}

TEST(StartScreen, KeyHeldWhenTheGameStartsDoesNothingUntilPressedAgain) {
    ScriptedGame game;
    game.press(Key::a);
    // This pass hands the key press to the start screen, which drops it. The ship therefore stays
    // at 370 until a new press arrives during play, and then moves 3 to 367 in one pass.
    game.pass();
    game.start_game();
    game.pass(10);
    EXPECT_EQ(game.state().player.x, 370);
    game.press(Key::a);
    game.pass();
    EXPECT_EQ(game.state().player.x, 367);
}

TEST(GameOverScreen, NothingMovesOverManyFrames) {
    ScriptedGame game;
    game.start_game();
    GameState& state = game.state();
    game.press(Key::d);
    game.press(Key::space);
    game.pass(3);
    state.spaceship.state = "moving";
    state.spaceship_spawned = true;
    state.enemies[0].y = 530;
    game.pass();
    ASSERT_TRUE(state.gameOver);
    // The pass that ends the game still draws play, so one more is needed before the frame can
    // serve as the still picture to compare with.
    game.pass();
    const Picture frozen = game.frame();
    const int player_x = state.player.x;
    const int shot_y = state.bullet.y;
    const double ship_x = state.spaceship.x;
    game.draw_when_idle(0);  // every enemy would fire, the mystery ship would launch
    game.press(Key::a);
    game.play(200, 17);
    EXPECT_EQ(game.frame().pixels, frozen.pixels);
    EXPECT_EQ(state.player.x, player_x);
    EXPECT_EQ(state.bullet.y, shot_y);
    EXPECT_EQ(state.spaceship.x, ship_x);
    EXPECT_EQ(state.spaceship.state, "moving");
    EXPECT_TRUE(state.enemy_bullets.empty());
}

TEST(GameOverScreen, RestartLeadsToTheStartScreenWithTheRecordAsLastRead) {
    ScriptedGame game;
    game.start_game();
    GameState& state = game.state();
    game.pass();  // writes the counter's start as the record
    game.pass();  // reads it back
    // Points in the very last frame raise the record on file but not the record last read.
    state.enemies.erase(state.enemies.begin() + 2, state.enemies.end());
    // Of the two enemies left, the first is the target and the second, past y 525, ends the game
    // in the same pass.
    state.enemies[1].y = 530;
    state.bullet.state = "fire";
    // Placed within the first enemy, the shot hits during the next pass and scores the 50 points
    // of a top-row enemy.
    state.bullet.x = state.enemies[0].x + 16;
    state.bullet.y = state.enemies[0].y + 6;
    game.pass();
    ASSERT_TRUE(state.gameOver);
    EXPECT_EQ(game.dir.read("highscore.json"), written_text_of(GameState::score_start + 50));
    // A frame reads the record before it writes a better one, so the 50 points are in the file
    // while high_score still holds the earlier value.
    EXPECT_EQ(state.high_score, GameState::score_start);
    const Rect& restart = state.restart_button.rect;
    game.click(restart.left + restart.width / 2, restart.top + restart.height / 2);
    game.pass();
    EXPECT_FALSE(state.game_started);
    EXPECT_FALSE(state.gameOver);
    // The pass before only handled the click; this one draws the start screen. It shows the value
    // in memory and does not read the file again, so the 50 points are missing from it.
    game.pass();
    EXPECT_TRUE(shows_text(game.media, game.frame(), state.scorefont,
                           "Highscore: " + std::to_string(GameState::score_start), 10, 0));
}

}  // namespace
}  // namespace vexilor
