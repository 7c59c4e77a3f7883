// Game controllers in the real media layer: SDL's own virtual controllers, which it maps by
// itself, read through SDL's game controller support on the dummy video driver.

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "objects/states.hpp"
#include "replay/state_digest.hpp"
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

std::ptrdiff_t shots_fired(const ScriptedGame& game) {
    return std::count(game.sounds.begin(), game.sounds.end(), "shoot.wav");
}

// The game over: a member of the formation past the invasion line, seen at the next pass.
void end_the_game(ScriptedGame& game) {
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
    game.pass();
    pad->press(dpad_right);
    game.pass();
    EXPECT_EQ(state.player.x_change, 3);
    pad->release(dpad_right);
    game.pass();
    EXPECT_EQ(state.player.x_change, 0);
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
    second.stick(0.0);
    game.pass();
    EXPECT_EQ(state.player.x_change, 0) << "a release of either stops, the other held";
    first.release(dpad_left);
    game.pass();
    EXPECT_EQ(state.player.x_change, 0);
    first.press(dpad_left);
    game.pass();
    EXPECT_EQ(state.player.x_change, -3);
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
    SDL_Event focus_lost{};
    focus_lost.type = SDL_WINDOWEVENT;
    focus_lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
    SDL_PushEvent(&focus_lost);
    game.pass();
    EXPECT_EQ(state.player.x_change, 0);
    pad.stick(1.0);
    game.pass(3);
    EXPECT_EQ(state.player.x_change, 0) << "still held: no new press";
    pad.release(dpad_right);
    pad.stick(0.0);
    game.pass();
    pad.press(dpad_right);
    game.pass();
    EXPECT_EQ(state.player.x_change, 3);
}

TEST(Controllers, ADeviceSdlCannotMapIsIgnored) {
    ScriptedGame game;
    VirtualController unmapped(SDL_JOYSTICK_TYPE_UNKNOWN);
    game.pass();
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
    game.pass(2);
    EXPECT_EQ(state.bullet.state, ready) << "the press that started the game fires nothing";
    EXPECT_EQ(state.score_value, GameState::score_start);
    pad.release(GetParam().button);
    game.pass();
    end_the_game(game);
    game.pass(2);
    EXPECT_TRUE(state.gameOver);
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
    pad.release(GetParam().button);
    game.pass(2);
    EXPECT_TRUE(state.gameOver) << "let go";
    pad.press(GetParam().button);
    game.pass();
    EXPECT_FALSE(state.gameOver);
    EXPECT_FALSE(state.game_started);
    pad.release(GetParam().button);
    game.pass(3);
    EXPECT_FALSE(state.game_started) << "the press that restarted does not start the next game";
}

INSTANTIATE_TEST_SUITE_P(Buttons, ControllerOnTheScreens, ::testing::ValuesIn(button_rows),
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
    {Act::until_game_over, 0}, {Act::nothing, 10},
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
                for (int i = 0; i < 5000 && !state.gameOver; ++i) {
                    const int target = (state.enemy_bullets.empty() ? state.enemies[0].x + 16
                                                                    : state.enemy_bullets[0].x) -
                                       28;
                    const int want = target > state.player.x + 3   ? 1
                                     : target < state.player.x - 3 ? -1
                                                                   : 0;
                    if (want != going) {
                        if (on_controller) {
                            pad->stick(want);
                        } else {
                            if (going != 0) {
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

TEST(Controllers, AWholeGameOnTheControllerIsTheSameGameAsOnTheKeys) {
    Replay recorded;
    const std::vector<std::string> on_controller = play_whole_game(true, &recorded);
    const std::vector<std::string> on_keys = play_whole_game(false);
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
    void SetUp() override {
        testing::set_environment("SDL_GAMECONTROLLERCONFIG", GetParam().config);
    }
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
        game.release(Key::a);
        pad.press(dpad_right);
        game.pass(10);
        EXPECT_EQ(game.state().player.x_change, 3) << "a controller SDL maps by itself plays";
        written = ::testing::internal::GetCapturedStdout();
        said = ::testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(said, GetParam().said);
    EXPECT_EQ(written, "") << "standard output is the record's";
}

INSTANTIATE_TEST_SUITE_P(Table, ControllerConfig, ::testing::ValuesIn(config_rows),
                         testing::row_name);

}  // namespace
}  // namespace vexilor
