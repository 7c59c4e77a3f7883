/*
 * Draws the start screen and then empties the event queue. A press starts a fresh game, but the
 * rest of the queue is still read here, so a quit behind it still counts.
 */
#include "screens/start_screen.hpp"

#include "rules/game_reset.hpp"
#include "screens/text.hpp"

namespace vexilor {

void start_screen(GameState& state) {
    state.media.fill_screen(black);
    title(state);
    highscoretext(state, 10, 0);
    state.start_button.draw(state.media);
}

void start_screen_frame(GameState& state) {
    start_screen(state);
    for (const InputEvent& event : state.media.poll_events()) {
        if (event.kind == InputEvent::Kind::quit) {
            state.running = false;
        }
        if (state.start_button.pressed(event)) {
            state.game_started = true;
            reset_game(state);
        }
    }
}

}  // namespace vexilor
