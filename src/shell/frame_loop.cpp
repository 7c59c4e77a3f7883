/*
 * Runs one screen per pass between clearing and showing the window, with the flags read afresh
 * each time, so a screen's change of them takes effect in the next pass.
 */
#include "shell/frame_loop.hpp"

#include "records/highscore.hpp"
#include "rules/play_step.hpp"
#include "screens/game_over_screen.hpp"
#include "screens/start_screen.hpp"

namespace vexilor {

namespace {
constexpr int frames_per_second = 60;
}

void run_frame(GameState& state) {
    state.media.fill_screen(black);
    if (!state.game_started) {
        start_screen_frame(state);
    } else {
        draw_field(state);
        if (!state.gameOver) {
            play_step(state);
        } else {
            game_over_frame(state);
        }
    }
    state.media.present_frame();
}

void run_pass(GameState& state) {
    run_frame(state);
    state.media.hold_frame_rate(state.clock, frames_per_second);
}

void run_frame_loop(GameState& state) {
    // running is tested after the pass, so a quit still gets its frame shown before the record is
    // flushed.
    do {
        run_pass(state);
    } while (state.running);
    if (state.record_saved) {
        flush_high_score(state.HIGHSCORE_FILE);  // the program ends: its record goes to the disk
    }
}

}  // namespace vexilor
