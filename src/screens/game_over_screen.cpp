#include "screens/game_over_screen.hpp"

#include "rules/game_reset.hpp"
#include "screens/text.hpp"

namespace vexilor {

namespace {

// Whether a controller's press may count now. The clock is read only for such a press: a pass of
// this screen without one reads none, as the games recorded before the wait expect.
bool screen_up_long_enough(GameState& state) {
    // Modulo 2^32, right across the counter's wrap.
    const std::uint32_t shown_for = state.media.ticks() - state.game_over_time;
    return shown_for >= controller_restart_wait;
}

}  // namespace

void game_over_frame(GameState& state) {
    game_over(state);
    state.restart_button.draw(state.media);
    for (const InputEvent& event : state.media.poll_events()) {
        if (event.kind == InputEvent::Kind::quit) {
            state.running = false;
        }
        if (event.kind == InputEvent::Kind::confirm && !screen_up_long_enough(state)) {
            continue;
        }
        if (state.restart_button.pressed(event)) {
            reset_game(state);
            state.game_started = false;
        }
    }
}

}  // namespace vexilor
