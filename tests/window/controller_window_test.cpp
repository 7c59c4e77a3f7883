// A game controller in a real X window on a private Xvfb server: the game's media layer in this
// process (SDL's virtual controller exists only in the process that makes it, so the real
// program cannot be handed one), with the window's real keyboard focus, which SDL asks before it
// passes a controller's presses on.

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "shell/window_facts.hpp"
#include "support/scripted_game.hpp"
#include "support/virtual_controller.hpp"
#include "window/live_game.hpp"

namespace vexilor::window {
namespace {

using vexilor::testing::ScriptedGame;
using vexilor::testing::VirtualController;

constexpr Milliseconds patience = 30s;

TEST(ControllerInAWindow, PlaysWithTheFocusAndLetsGoWhenTheWindowLosesIt) {
    VirtualDisplay display;
    setenv("DISPLAY", display.name().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    unsetenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS");
    ScriptedGame game;
    VirtualController pad;
    GameState& state = game.state();
    game.pass();
    GameWindow window(display.name());
    ASSERT_TRUE(window.find(window_caption, patience));
    const auto focused = [&game](bool wanted) {
        return wait_until(
            [&] {
                game.pass();
                return (SDL_GetKeyboardFocus() != nullptr) == wanted;
            },
            patience);
    };
    ASSERT_TRUE(focused(true));

    pad.press(SDL_CONTROLLER_BUTTON_START);
    game.pass();
    ASSERT_TRUE(state.game_started) << "Start pressed START";
    pad.release(SDL_CONTROLLER_BUTTON_START);
    pad.stick(-1.0);
    game.pass();
    EXPECT_EQ(state.player.x_change, -3);

    window.take_focus_away();
    ASSERT_TRUE(focused(false));
    EXPECT_EQ(state.player.x_change, 0) << "the window losing the focus let go";
    pad.press(SDL_CONTROLLER_BUTTON_A);
    game.pass(3);
    EXPECT_EQ(state.bullet.state, "ready") << "no press passed on without the focus";
    pad.release(SDL_CONTROLLER_BUTTON_A);

    window.focus();
    ASSERT_TRUE(focused(true));
    game.pass();
    EXPECT_EQ(state.player.x_change, 0) << "the stick still held counts once let go";
    pad.stick(0.0);
    game.pass();
    pad.stick(1.0);
    game.pass();
    EXPECT_EQ(state.player.x_change, 3);
    pad.press(SDL_CONTROLLER_BUTTON_A);
    game.pass();
    EXPECT_EQ(state.bullet.state, "fire");
}

}  // namespace
}  // namespace vexilor::window
