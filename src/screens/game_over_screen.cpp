#include "screens/game_over_screen.hpp"

#include "rules/game_reset.hpp"
#include "screens/text.hpp"

namespace vexilor {

void game_over_frame(GameState& state) {
    game_over(state);
    state.restart_button.draw(state.media);
    for (const InputEvent& event : state.media.poll_events()) {
        if (event.kind == InputEvent::Kind::quit) {
            state.running = false;
        }
        if (state.restart_button.pressed(event)) {
            reset_game(state);
            state.game_started = false;
        }
    }
}

}  // namespace vexilor
