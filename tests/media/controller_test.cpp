// Game controllers in the real media layer: SDL's own virtual controllers, which it maps by
// itself, read through SDL's game controller support on the dummy video driver.

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "objects/states.hpp"
#include "replay/state_digest.hpp"
#include "screens/game_over_screen.hpp"
#include "support/environment.hpp"
#include "support/scripted_game.hpp"
#include "support/table_rows.hpp"
#include "support/virtual_controller.hpp"

namespace vexilor {
namespace {

using testing::PrintTo;
using testing::ScriptedGame;
using testing::VirtualController;

constexpr auto south = SDL_CONTROLLER_BUTTON_A;
constexpr auto start = SDL_CONTROLLER_BUTTON_START;
constexpr auto dpad_left = SDL_CONTROLLER_BUTTON_DPAD_LEFT;
constexpr auto dpad_right = SDL_CONTROLLER_BUTTON_DPAD_RIGHT;

// Counts shots by the sound recorded for each, because the one bullet in the state shows whether a
// shot is in flight now, not how many went before.
std::ptrdiff_t shots_fired(const ScriptedGame& game) {
    return std::count(game.sounds.begin(), game.sounds.end(), "shoot.wav");
}

// The game over: a member of the formation past the invasion line, seen at the next pass.
void end_the_game(ScriptedGame& game) {
    // The position is written straight into the state, so a single pass ends the game instead of
    // the many a descent would take. The formation needs a member at index 0, so the game has to
    // be in play by now.
    game.state().enemies[0].y = 530;
    game.pass();
    ASSERT_TRUE(game.state().gameOver);
}

// ---- In play: the buttons and the stick against the ship's direction and the shot -------------

// One thing done with the controller, then one pass of the game.
struct Move {
    enum class What { press, release, stick, wait };
    What what;
    SDL_GameControllerButton button = SDL_CONTROLLER_BUTTON_INVALID;
    double x = 0.0;  // stick: the left stick's x
    // The pass that follows each move is counted in it, so 1 adds nothing and 150 means 149 passes
    // plus that one.
    int passes = 1;  // wait: passes with nothing done
};
Move press(SDL_GameControllerButton button) {
    return {Move::What::press, button};
}
Move release(SDL_GameControllerButton button) {
    return {Move::What::release, button};
}
Move stick(double x) {
    return {Move::What::stick, SDL_CONTROLLER_BUTTON_INVALID, x};
}
// Long enough for a shot to leave the field.
Move shot_flies_out() {
    return {Move::What::wait, SDL_CONTROLLER_BUTTON_INVALID, 0.0, 150};
}

struct PlayRow {
    const char* name;
    std::vector<Move> moves;
    int direction;  // the ship's x_change at the end: -3 left, 0 still, 3 right
    long shots;     // shots fired in all
};

// The stick rows pin two thresholds. From rest, -0.25 steers and 0.24 does not; once it steers,
// -0.21 still holds and 0.19 lets go. Without the gap between them, a stick resting near the edge,
// as in -0.3, -0.21, -0.26, -0.21, would press and release over and over. The d-pad and the stick
// also count as one hold per direction: with both on left, releasing the d-pad leaves -3, whereas
// releasing left after a press of right stops the ship.
const PlayRow play_rows[] = {
    {"dpad_left", {press(dpad_left)}, -3, 0},
    {"dpad_right", {press(dpad_right)}, 3, 0},
    {"dpad_left_let_go", {press(dpad_left), release(dpad_left)}, 0, 0},
    {"last_press_sets_the_direction", {press(dpad_left), press(dpad_right)}, 3, 0},
    {"last_press_sets_the_direction_back", {press(dpad_right), press(dpad_left)}, -3, 0},
    {"a_release_of_either_stops", {press(dpad_left), press(dpad_right), release(dpad_right)}, 0, 0},
    {"a_release_of_the_other_stops",
     {press(dpad_left), press(dpad_right), release(dpad_left)},
     0,
     0},
    {"stick_full_left", {stick(-1.0)}, -3, 0},
    {"stick_full_right", {stick(1.0)}, 3, 0},
    {"stick_at_a_quarter", {stick(-0.25)}, -3, 0},
    {"stick_drifting_inside_the_dead_zone",
     {stick(-0.24), stick(0.2), stick(0.24), stick(-0.1)},
     0,
     0},
    {"stick_resting_at_the_edge", {stick(-0.3), stick(-0.21), stick(-0.26), stick(-0.21)}, -3, 0},
    {"stick_back_under_the_edge", {stick(0.3), stick(0.19)}, 0, 0},
    {"stick_swung_across", {stick(-1.0), stick(1.0)}, 3, 0},
    {"stick_and_dpad_are_one_left", {press(dpad_left), stick(-1.0), release(dpad_left)}, -3, 0},
    {"dpad_against_the_stick", {stick(-1.0), press(dpad_right)}, 3, 0},
    {"south_fires", {press(south)}, 0, 1},
    {"south_held_fires_once", {press(south), shot_flies_out()}, 0, 1},
    {"south_in_flight_is_not_remembered",
     {press(south), release(south), press(south), release(south), shot_flies_out()},
     0,
     1},
    {"south_again_once_the_shot_is_out",
     {press(south), release(south), shot_flies_out(), press(south)},
     0,
     2},
    {"fire_while_moving", {stick(1.0), press(south)}, 3, 1},
    {"start_in_play_does_nothing", {press(start), release(start)}, 0, 0},
    {"other_buttons_do_nothing",
     {press(SDL_CONTROLLER_BUTTON_B), press(SDL_CONTROLLER_BUTTON_X),
      press(SDL_CONTROLLER_BUTTON_Y), press(SDL_CONTROLLER_BUTTON_DPAD_UP),
      press(SDL_CONTROLLER_BUTTON_LEFTSHOULDER), press(SDL_CONTROLLER_BUTTON_BACK)},
     0,
     0},
};

class ControllerInPlay : public ::testing::TestWithParam<PlayRow> {};

TEST_P(ControllerInPlay, MovesTheShipAndFiresAsTheKeys) {
    ScriptedGame game;
    VirtualController pad;
    game.start_game();
    for (const Move& move : GetParam().moves) {
        switch (move.what) {
            case Move::What::press:
                pad.press(move.button);
                break;
            case Move::What::release:
                pad.release(move.button);
                break;
            case Move::What::stick:
                pad.stick(move.x);
                break;
            case Move::What::wait:
                game.pass(move.passes - 1);
                break;
        }
        game.pass();
    }
    const GameState& state = game.state();
    EXPECT_TRUE(state.game_started);
    EXPECT_FALSE(state.gameOver);
    EXPECT_EQ(state.player.x_change, GetParam().direction);
    EXPECT_EQ(shots_fired(game), GetParam().shots);
    const int before = state.player.x;
    game.pass();
    EXPECT_EQ(state.player.x, before + GetParam().direction) << "the ship goes on as it went";
}

// gtest accepts letters, digits and underscores in the name of a case and needs the names within a
// suite to differ, so a new row has to be named the same way as these.
INSTANTIATE_TEST_SUITE_P(Table, ControllerInPlay, ::testing::ValuesIn(play_rows),
                         testing::row_name);

// ---- Plugged in, pulled out, two at once, the focus --------------------------------------------

TEST(Controllers, OnePulledOutLetsGoAndOnePluggedInAgainPlays) {
    ScriptedGame game;
    auto pad = std::make_unique<VirtualController>();
    game.start_game();
    GameState& state = game.state();
    pad->press(dpad_left);
    pad->press(south);
    game.pass();
    ASSERT_EQ(state.player.x_change, -3);
    ASSERT_EQ(state.bullet.state, fire_state);
    pad->pull_out();
    game.pass();
    EXPECT_EQ(state.player.x_change, 0) << "the ship stops";
    const int stopped_at = state.player.x;
    game.pass(5);
    EXPECT_EQ(state.player.x, stopped_at);

    // The same controller plugged in again is a new one to SDL.
    pad = std::make_unique<VirtualController>();
    // This pass lets the game find the new controller with nothing pressed. A button already down
    // when a controller is first seen does not count until it is let go and pressed again, so
    // pressing before this pass would leave the ship still.
    game.pass();
    pad->press(dpad_right);
    game.pass();
    EXPECT_EQ(state.player.x_change, 3);
    pad->release(dpad_right);
    game.pass();
    EXPECT_EQ(state.player.x_change, 0);
}

// A controller that vanishes (a cable pulled, a radio lost) with a direction held and no word
// of a release: the ship stops all the same.
TEST(Controllers, OneGoneWithNoReleaseLetsGoOfWhatItHeld) {
    for (const bool on_the_stick : {false, true}) {
        SCOPED_TRACE(on_the_stick ? "the stick pushed left" : "the d-pad's left held");
        ScriptedGame game;
        VirtualController pad;
        game.start_game();
        GameState& state = game.state();
        on_the_stick ? pad.stick(-1.0) : pad.press(dpad_left);
        game.pass();
        ASSERT_EQ(state.player.x_change, -3);
        pad.vanish();
        game.pass();
        EXPECT_EQ(state.player.x_change, 0) << "the ship stops";
        const int stopped_at = state.player.x;
        game.pass(5);
        EXPECT_EQ(state.player.x, stopped_at);
    }
}

TEST(Controllers, TwoAtOncePlayAsOnePlayerAsTwoKeyboardsWould) {
    ScriptedGame game;
    VirtualController first;
    VirtualController second;
    game.start_game();
    GameState& state = game.state();
    first.press(dpad_left);
    game.pass();
    EXPECT_EQ(state.player.x_change, -3);
    second.press(south);
    game.pass();
    EXPECT_EQ(state.player.x_change, -3);
    EXPECT_EQ(shots_fired(game), 1);
    second.stick(1.0);
    game.pass();
    EXPECT_EQ(state.player.x_change, 3) << "the last press sets the direction";
    // The stick's return lets go of right while the first controller still holds left. The ship
    // stops instead of turning back to left, because a release does not bring an older hold back
    // to life; left has to be pressed again, as it is further down.
    second.stick(0.0);
    game.pass();
    EXPECT_EQ(state.player.x_change, 0) << "a release of either stops, the other held";
    first.release(dpad_left);
    game.pass();
    EXPECT_EQ(state.player.x_change, 0);
    first.press(dpad_left);
    game.pass();
    EXPECT_EQ(state.player.x_change, -3);
    // The second controller's stick is centred by now, so its removal has no direction to let go
    // of. Were a removal to stop the ship whatever the controller held, the first one's left would
    // be lost here.
    second.pull_out();
    game.pass();
    EXPECT_EQ(state.player.x_change, -3) << "the one pulled out held nothing";
}

TEST(Controllers, TheWindowLosingTheFocusLetsGoUntilPressedAgain) {
    ScriptedGame game;
    VirtualController pad;
    game.start_game();
    GameState& state = game.state();
    pad.press(dpad_right);
    game.pass();
    ASSERT_EQ(state.player.x_change, 3);
    // The event is built by hand with just its type and kind set, the braces having zeroed the
    // rest. SDL_PushEvent copies it into the queue, and the next pass takes it like one from the
    // window system.
    SDL_Event focus_lost{};
    focus_lost.type = SDL_WINDOWEVENT;
    focus_lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&focus_lost);
    game.pass();
    EXPECT_EQ(state.player.x_change, 0);
    // The d-pad has been down all along, so right is still held, and the stick joining it makes no
    // new press. Three passes show that the hold does not come back later either.
    pad.stick(1.0);
    game.pass(3);
    EXPECT_EQ(state.player.x_change, 0) << "still held: no new press";
    // Both holders of right have to be let go, and a pass has to see it, before the d-pad can make
    // a new press.
    pad.release(dpad_right);
    pad.stick(0.0);
    game.pass();
    pad.press(dpad_right);
    game.pass();
    EXPECT_EQ(state.player.x_change, 3);
}

// A control held as the controller comes, plugged in or there as the game starts: it counts only
// once let go and pressed again, as a player plugging a pad in with a thumb on a button expects.
struct ComingRow {
    const char* name;
    enum class When { before_the_first_pass, on_the_start_screen, in_play } when;
    enum class Held { south_button, start_button, dpad_right_button, stick_right } held;
};
using When = ComingRow::When;
using Held = ComingRow::Held;

// The first two rows have the controller there at the game's first pass; the others bring it in
// after the game has run, either on the start screen or in play. Both ways have to treat a control
// that is already down as old, or a thumb resting on south would start a game or fire a shot
// unasked.
const ComingRow coming_rows[] = {
    {"south_held_as_the_game_starts", When::before_the_first_pass, Held::south_button},
    {"start_held_as_the_game_starts", When::before_the_first_pass, Held::start_button},
    {"south_held_when_plugged_in_on_the_start_screen", When::on_the_start_screen,
     Held::south_button},
    {"start_held_when_plugged_in_on_the_start_screen", When::on_the_start_screen,
     Held::start_button},
    {"south_held_when_plugged_in_in_play", When::in_play, Held::south_button},
    {"dpad_right_held_when_plugged_in_in_play", When::in_play, Held::dpad_right_button},
    {"stick_pushed_when_plugged_in_in_play", When::in_play, Held::stick_right},
};

class ControllerComingWithAControlHeld : public ::testing::TestWithParam<ComingRow> {};

TEST_P(ControllerComingWithAControlHeld, CountsItOnlyOnceLetGoAndPressedAgain) {
    const ComingRow& row = GetParam();
    ScriptedGame game;
    GameState& state = game.state();
    if (row.when == When::in_play) {
        game.start_game();
    } else if (row.when == When::on_the_start_screen) {
        game.pass(2);
    }
    // Made and held before a pass sees it: the game finds it with the control down.
    VirtualController pad;
    const auto hold = [&pad, &row](bool held) {
        switch (row.held) {
            case Held::south_button:
                pad.set(south, held);
                break;
            case Held::start_button:
                pad.set(start, held);
                break;
            case Held::dpad_right_button:
                pad.set(dpad_right, held);
                break;
            case Held::stick_right:
                pad.stick(held ? 1.0 : 0.0);
                break;
        }
    };
    // Whether the game took the control: a game begun on the start screen, in play the ship
    // going right or a shot fired.
    const auto counted = [&] {
        if (row.when != When::in_play) {
            return state.game_started;
        }
        // In play the south button shows in the count of shots, and the other controls used there,
        // d-pad and stick, both push right, hence 3. A row holding a different control in play
        // needs a test of its own here.
        return row.held == Held::south_button ? shots_fired(game) > 0 : state.player.x_change == 3;
    };
    hold(true);
    game.pass(5);
    EXPECT_FALSE(counted()) << "held as it came";
    hold(false);
    game.pass();
    EXPECT_FALSE(counted()) << "let go";
    hold(true);
    game.pass();
    EXPECT_TRUE(counted()) << "pressed again";
}

INSTANTIATE_TEST_SUITE_P(Table, ControllerComingWithAControlHeld, ::testing::ValuesIn(coming_rows),
                         testing::row_name);

TEST(Controllers, ADeviceSdlCannotMapIsIgnored) {
    ScriptedGame game;
    VirtualController unmapped(SDL_JOYSTICK_TYPE_UNKNOWN);
    // Lets the game meet the device before its buttons go down; otherwise the rule about controls
    // held on arrival could hide a wrong start.
    game.pass();
    // In SDL 2's button enumeration 0, 6, 13 and 14 are south, start, d-pad left and d-pad right.
    // If the device were opened as a controller with its buttons in that order, the first two
    // would start the game.
    for (const int button : {0, 6, 13, 14}) {
        SDL_JoystickSetVirtualButton(SDL_JoystickFromInstanceID(unmapped.id()), button, 1);
    }
    game.pass(2);
    EXPECT_EQ(SDL_GameControllerFromInstanceID(unmapped.id()), nullptr);
    EXPECT_FALSE(game.state().game_started);
}

// Plugged in and pulled out again and again, sixteen at a time, each one opened and each one
// playing: the sanitizer build (tools/test.sh) finds anything left behind.
TEST(Controllers, SixteenPluggedAndPulledInALoop) {
    ScriptedGame game;
    game.start_game();
    GameState& state = game.state();
    // Eight rounds of sixteen make 128 controllers. Even rounds press left and odd ones right, so
    // the direction of one round cannot pass for that of the next.
    for (int round = 0; round < 8; ++round) {
        std::vector<std::unique_ptr<VirtualController>> pads;
        for (int i = 0; i < 16; ++i) {
            pads.push_back(std::make_unique<VirtualController>());
        }
        game.pass();
        for (const auto& pad : pads) {
            ASSERT_NE(SDL_GameControllerFromInstanceID(pad->id()), nullptr) << "round " << round;
            pad->press(round % 2 == 0 ? dpad_left : dpad_right);
        }
        game.pass();
        EXPECT_EQ(state.player.x_change, round % 2 == 0 ? -3 : 3) << "round " << round;
        for (const auto& pad : pads) {
            const SDL_JoystickID id = pad->id();
            pad->pull_out();
            game.pass();
            EXPECT_EQ(SDL_GameControllerFromInstanceID(id), nullptr) << "round " << round;
        }
        EXPECT_EQ(state.player.x_change, 0) << "round " << round;
    }
}

// ---- The screens' buttons ----------------------------------------------------------------------

struct ButtonRow {
    const char* name;
    SDL_GameControllerButton button;
};
const ButtonRow button_rows[] = {{"south", south}, {"start", start}};

class ControllerOnTheScreens : public ::testing::TestWithParam<ButtonRow> {};

TEST_P(ControllerOnTheScreens, StartsAndRestarts) {
    ScriptedGame game;
    VirtualController pad;
    GameState& state = game.state();
    game.pass(2);
    EXPECT_FALSE(state.game_started);
    pad.press(GetParam().button);
    game.pass();
    ASSERT_TRUE(state.game_started);
    // The button is still down from the start screen. For south that is also the fire button, so
    // these passes show that a hold carried into play is not taken as a shot.
    game.pass(2);
    EXPECT_EQ(state.bullet.state, ready) << "the press that started the game fires nothing";
    EXPECT_EQ(state.score_value, GameState::score_start);
    pad.release(GetParam().button);
    game.pass();
    end_the_game(game);
    game.pass(2);
    EXPECT_TRUE(state.gameOver);
    game.advance(controller_restart_wait);
    pad.press(GetParam().button);
    game.pass();
    EXPECT_FALSE(state.game_started) << "back on the start screen";
    EXPECT_FALSE(state.gameOver);
}

TEST_P(ControllerOnTheScreens, AButtonHeldAsTheGameEndsDoesNotRestartIt) {
    ScriptedGame game;
    VirtualController pad;
    GameState& state = game.state();
    game.start_game();
    pad.press(GetParam().button);
    game.pass();
    end_the_game(game);
    game.pass(5);
    EXPECT_TRUE(state.gameOver) << "held since play";
    // With the wait over, the clock no longer holds a press back, so the release that follows is
    // seen to be no press by itself.
    game.advance(controller_restart_wait);
    pad.release(GetParam().button);
    game.pass(2);
    EXPECT_TRUE(state.gameOver) << "let go";
    pad.press(GetParam().button);
    game.pass();
    EXPECT_FALSE(state.gameOver);
    EXPECT_FALSE(state.game_started);
    // The press was taken from the queue by the game-over screen, so the start screen, which runs
    // from the next pass, must not find it again.
    pad.release(GetParam().button);
    game.pass(3);
    EXPECT_FALSE(state.game_started) << "the press that restarted does not start the next game";
}

INSTANTIATE_TEST_SUITE_P(Buttons, ControllerOnTheScreens, ::testing::ValuesIn(button_rows),
                         testing::row_name);

// ---- The game-over screen: a controller's press counts once the screen has been up a moment ---

// What the player does at a time after the pass that ended the game, followed by one pass.
struct Later {
    enum class Do { nothing, press_south, release_south, press_start, release_start, click };
    std::uint32_t at;  // ms after the pass that ended the game
    Do what;
};
using Do = Later::Do;

constexpr std::uint32_t restart_wait = controller_restart_wait;

// The south button pressed and let go every 100 ms from the first game-over pass, up to its first
// press that counts: a player still firing as the last heart goes.
std::vector<Later> fire_hammered() {
    // With a wait of 750 the presses fall at 0, 200, 400, 600 and 800 and the releases between
    // them, at 100 up to 700. The press at 800 is the first one not below 750, so the list ends
    // there with nine steps, the last at index 8.
    std::vector<Later> steps;
    for (std::uint32_t at = 0;; at += 100) {
        const bool press = at % 200 == 0;
        steps.push_back({at, press ? Do::press_south : Do::release_south});
        if (press && at >= restart_wait) {
            return steps;
        }
    }
}

struct RestartRow {
    const char* name;
    std::vector<Later> steps;
    std::size_t restarts_at;  // the step whose pass restarts the game
    std::uint32_t game_ends_at = 5000;
};

// Times are written against restart_wait. In the second row a press at 749 is dropped, the release
// comes at 800, and the press at 850, step 2, restarts. The last row ends the game at 4294967195,
// 100 short of the counter's largest value: the press 749 ms later finds the clock at 648, and 648
// - 4294967195 modulo 2^32 is 749 again, still too soon; 770 ms after the end it is enough.
const RestartRow restart_rows[] = {
    {"south_as_the_screen_comes_then_held_on_never_counts",
     {{0, Do::press_south},
      {restart_wait + 100, Do::nothing},
      {restart_wait + 200, Do::release_south},
      {restart_wait + 300, Do::press_south}},
     3},
    {"south_a_moment_too_soon_is_dropped_not_kept",
     {{restart_wait - 1, Do::press_south},
      {restart_wait + 50, Do::release_south},
      {restart_wait + 100, Do::press_south}},
     2},
    {"south_once_the_screen_has_been_up_long_enough", {{restart_wait, Do::press_south}}, 0},
    {"start_as_the_screen_comes_then_again",
     {{0, Do::press_start}, {50, Do::release_start}, {restart_wait, Do::press_start}},
     2},
    {"fire_hammered_through_the_game_over", fire_hammered(), fire_hammered().size() - 1},
    {"a_click_counts_at_once", {{0, Do::click}}, 0},
    {"across_the_clocks_wrap",
     {{restart_wait - 1, Do::press_south},
      {restart_wait + 10, Do::release_south},
      {restart_wait + 20, Do::press_south}},
     2,
     0xFFFFFFFFu - 100},
};

class ControllerOnTheGameOverScreen : public ::testing::TestWithParam<RestartRow> {};

TEST_P(ControllerOnTheGameOverScreen, CountsOnceTheScreenHasBeenUpAMoment) {
    const RestartRow& row = GetParam();
    ScriptedGame game;
    VirtualController pad;
    GameState& state = game.state();
    game.start_game();
    // Set before the pass that ends the game, so that this pass falls at game_ends_at and the
    // steps' times count from it.
    game.set_time(row.game_ends_at);
    end_the_game(game);
    const Rect& restart = state.restart_button.rect;
    for (std::size_t step = 0; step < row.steps.size(); ++step) {
        const Later& later = row.steps[step];
        SCOPED_TRACE(::testing::Message() << "step " << step << ", " << later.at << " ms on");
        // Set outright from the end of the game, not added step by step, so passes cannot make the
        // times drift. The sum is unsigned and wraps like the clock itself.
        game.set_time(row.game_ends_at + later.at);
        switch (later.what) {
            case Do::nothing:
                break;
            case Do::press_south:
                pad.press(south);
                break;
            case Do::release_south:
                pad.release(south);
                break;
            case Do::press_start:
                pad.press(start);
                break;
            case Do::release_start:
                pad.release(start);
                break;
            case Do::click:
                game.click(restart.left + 5, restart.top + 5);
                break;
        }
        game.pass();
        // A step before the restart must leave the game over. The step that should restart ends
        // the test by returning, so the FAIL after the loop is reached only if restarts_at lies
        // beyond the row's last step.
        if (step < row.restarts_at) {
            ASSERT_TRUE(state.gameOver) << "restarted too soon";
        } else {
            EXPECT_FALSE(state.gameOver) << "no restart";
            EXPECT_FALSE(state.game_started) << "back on the start screen";
            return;
        }
    }
    FAIL() << "the row ends before its restart";
}

INSTANTIATE_TEST_SUITE_P(Table, ControllerOnTheGameOverScreen, ::testing::ValuesIn(restart_rows),
                         testing::row_name);

// ---- A whole game on the controller, and the same on the keys ---------------------------------

// What the player does, then how many passes follow, 17 ms apart.
struct Moment {
    enum class Act {
        nothing,
        press_start_button,
        left,
        stop_left,
        right,
        stop_right,
        fire,
        stop_fire,
        enemies_fire,
        until_game_over,
        press_restart_button,
        let_go_restart
    };
    Act act;
    int passes;
};
using Act = Moment::Act;

// clang-format off
const Moment whole_game[] = {
    {Act::nothing, 5},
    {Act::press_start_button, 1}, {Act::stop_fire, 3},
    {Act::left, 40}, {Act::fire, 2}, {Act::stop_fire, 30}, {Act::stop_left, 2},
    {Act::right, 10}, {Act::left, 10}, {Act::stop_right, 5}, {Act::stop_left, 1},
    {Act::fire, 60}, {Act::stop_fire, 1},
    {Act::right, 70}, {Act::fire, 1}, {Act::stop_fire, 1}, {Act::fire, 1}, {Act::stop_right, 20},
    {Act::enemies_fire, 0}, {Act::left, 30}, {Act::stop_left, 0},
    // The game-over screen up long enough for a controller's press of RESTART.
    {Act::until_game_over, 0}, {Act::nothing, 50},
    {Act::press_restart_button, 1}, {Act::let_go_restart, 5},
};
// clang-format on

// Plays whole_game on a controller, or on the keys and the mouse, and gives the state after every
// pass.
std::vector<std::string> play_whole_game(bool on_controller, Replay* recorded = nullptr) {
    ScriptedGame game(2500, std::nullopt,
                      recorded ? ScriptedGame::Recording::on : ScriptedGame::Recording::off);
    std::optional<VirtualController> pad;
    if (on_controller) {
        pad.emplace();
    }
    GameState& state = game.state();
    const auto click = [&game](const Button& button) {
        game.click(button.rect.left + button.rect.width / 2,
                   button.rect.top + button.rect.height / 2);
    };
    const auto key = [&](Key pressed, bool down) {
        down ? game.press(pressed) : game.release(pressed);
    };
    std::vector<std::string> states;
    const auto pass = [&] {
        game.play(1, 17);
        states.push_back(describe_state(state));
    };
    for (const Moment& moment : whole_game) {
        switch (moment.act) {
            case Act::nothing:
                break;
            case Act::press_start_button:
                // South starts the game and is still down as play begins; the stop_fire that
                // follows lets go of it. On the keys that same moment releases space, which was
                // not down, and the states have to agree all the same.
                on_controller ? pad->press(south) : click(state.start_button);
                break;
            case Act::left:
                on_controller ? pad->stick(-1.0) : key(Key::a, true);
                break;
            case Act::stop_left:
                on_controller ? pad->stick(0.0) : key(Key::a, false);
                break;
            case Act::right:
                on_controller ? pad->press(dpad_right) : key(Key::d, true);
                break;
            case Act::stop_right:
                on_controller ? pad->release(dpad_right) : key(Key::d, false);
                break;
            case Act::fire:
                on_controller ? pad->press(south) : key(Key::space, true);
                break;
            case Act::stop_fire:
                on_controller ? pad->release(south) : key(Key::space, false);
                break;
            case Act::enemies_fire:
                game.draw_when_idle(0);
                break;
            case Act::until_game_over: {
                // The player walks into the enemies' fire: under the shot falling, or else
                // under the enemy that fires next.
                int going = 0;
                // The bound keeps a game that does not end from hanging the test: after 5000
                // passes the run goes on, and the search for gameOver=1 in the test below is left
                // to report it.
                for (int i = 0; i < 5000 && !state.gameOver; ++i) {
                    // The 28 comes off in both cases. With no shot falling and the first enemy at
                    // 300 the target is 300 + 16 - 28 = 288; a first shot at 300 gives 272.
                    const int target = (state.enemy_bullets.empty() ? state.enemies[0].x + 16
                                                                    : state.enemy_bullets[0].x) -
                                       28;
                    // A margin of 3, the distance the ship moves in a pass, keeps it from swinging
                    // to and fro about the target. For a target of 288, a ship at 284 goes right,
                    // and one from 285 to 291 stands still.
                    const int want = target > state.player.x + 3   ? 1
                                     : target < state.player.x - 3 ? -1
                                                                   : 0;
                    // Input is sent on a change of direction only, since a key held down needs no
                    // second press.
                    if (want != going) {
                        if (on_controller) {
                            pad->stick(want);
                        } else {
                            if (going != 0) {
                                // The old key is released before the new one is pressed. The other
                                // way round, the release would come last and stop the ship, as a
                                // release of either direction does.
                                key(going < 0 ? Key::a : Key::d, false);
                            }
                            if (want != 0) {
                                key(want < 0 ? Key::a : Key::d, true);
                            }
                        }
                        going = want;
                    }
                    pass();
                }
                break;
            }
            case Act::press_restart_button:
                // The 50 passes since the game ended have moved the clock by 50 x 17 = 850 ms,
                // past the 750 a controller has to wait. The click would count at once, but it
                // waits as long, so the two runs stay in step.
                on_controller ? pad->press(start) : click(state.restart_button);
                break;
            case Act::let_go_restart:
                if (on_controller) {
                    pad->release(start);
                }
                break;
        }
        for (int i = 0; i < moment.passes; ++i) {
            pass();
        }
    }
    if (recorded) {
        *recorded = game.recorded();
    }
    return states;
}

// The states are compared as text after every pass, so the two kinds of input must agree not just
// in the result but in the pass in which each thing happens.
TEST(Controllers, AWholeGameOnTheControllerIsTheSameGameAsOnTheKeys) {
    Replay recorded;
    const std::vector<std::string> on_controller = play_whole_game(true, &recorded);
    const std::vector<std::string> on_keys = play_whole_game(false);
    // Equal lengths come first: the loop below indexes both lists, and until_game_over runs for as
    // many passes as the game itself takes, so a difference there shows up as a length.
    ASSERT_EQ(on_controller.size(), on_keys.size());
    for (std::size_t pass = 0; pass < on_keys.size(); ++pass) {
        ASSERT_EQ(on_controller[pass], on_keys[pass]) << "pass " << pass;
    }
    // It went from the start screen through play to the game over and back.
    EXPECT_NE(on_keys.front().find("game_started=0"), std::string::npos);
    EXPECT_TRUE(std::any_of(on_keys.begin(), on_keys.end(), [](const std::string& s) {
        return s.find("gameOver=1") != std::string::npos;
    }));
    EXPECT_NE(on_keys.back().find("game_started=0 gameOver=0"), std::string::npos);
    EXPECT_NE(on_keys.back().find("score_value=" + std::to_string(GameState::score_start)),
              std::string::npos);

    // Its replay holds the controller's presses of the buttons, and plays again.
    EXPECT_TRUE(std::any_of(recorded.passes.begin(), recorded.passes.end(), [](const auto& pass) {
        return std::count(pass.events.begin(), pass.events.end(), InputEvent::confirm()) == 1;
    }));
    testing::ReplayGame replay(recorded);
    EXPECT_NO_THROW(replay.run());
}

// ---- SDL_GAMECONTROLLERCONFIG ------------------------------------------------------------------

// A mapping as SDL writes them, for a controller that is not plugged in.
constexpr const char* good_mapping =
    "03000000de2800000000000000000000,Test Pad,a:b0,b:b1,back:b6,start:b7,dpleft:h0.8,"
    "dpright:h0.2,leftx:a0,lefty:a1,";

struct ConfigRow {
    const char* name;
    std::string config;
    std::string said;  // the one line said on the console, or nothing
};

// In the second row the two unreadable lines are "no name" and "x,y": the message counts both,
// quotes the first without its carriage return, and passes over the empty line and the two good
// ones. Blank lines, lines of spaces and lines starting with # say nothing.
const ConfigRow config_rows[] = {
    {"one_unreadable", "not a mapping",
     "vexilor: SDL_GAMECONTROLLERCONFIG holds a controller mapping SDL cannot read (\"not a "
     "mapping\"), left out; the keys and every other controller play\n"},
    {"unreadable_among_good",
     std::string(good_mapping) + "\nno name\r\n\n" + good_mapping + "\nx,y",
     "vexilor: SDL_GAMECONTROLLERCONFIG holds 2 controller mappings SDL cannot read (\"no "
     "name\"), left out; the keys and every other controller play\n"},
    {"good", good_mapping, ""},
    {"blank_lines_and_notes", "\n  \n# my pads\n" + std::string(good_mapping) + "\n", ""},
};

class ControllerConfig : public ::testing::TestWithParam<ConfigRow> {
  protected:
    // SetUp runs before the test's body, so the variable is in place when the game is made; SDL
    // reads it as its controller support starts.
    void SetUp() override {
        testing::set_environment("SDL_GAMECONTROLLERCONFIG", GetParam().config);
    }
    // Without this the mapping would still be set for the tests that run later in the same
    // process.
    void TearDown() override { testing::unset_environment("SDL_GAMECONTROLLERCONFIG"); }
};

TEST_P(ControllerConfig, AnUnreadableMappingIsSaidOnceAndTheGamePlaysOn) {
    ::testing::internal::CaptureStderr();
    ::testing::internal::CaptureStdout();
    std::string said;
    std::string written;
    {
        ScriptedGame game;
        VirtualController pad;
        game.start_game();
        game.press(Key::a);
        game.pass();
        EXPECT_EQ(game.state().player.x_change, -3) << "the keys play";
        // The key is let go before the d-pad goes down: a release coming after the press would
        // stop the ship.
        game.release(Key::a);
        pad.press(dpad_right);
        game.pass(10);
        EXPECT_EQ(game.state().player.x_change, 3) << "a controller SDL maps by itself plays";
        written = ::testing::internal::GetCapturedStdout();
        said = ::testing::internal::GetCapturedStderr();
    }
    // The whole text has to match, so a message printed a second time fails as well as one left
    // out.
    EXPECT_EQ(said, GetParam().said);
    EXPECT_EQ(written, "") << "standard output is the record's";
}

INSTANTIATE_TEST_SUITE_P(Table, ControllerConfig, ::testing::ValuesIn(config_rows),
                         testing::row_name);

}  // namespace
}  // namespace vexilor
