// Vexilor in a web page: the same game, its passes run from the browser's frame calls.

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <exception>
#include <iostream>

#include "shell/frame_loop.hpp"
#include "web/game.hpp"

#ifdef VEXILOR_WEB_SEAM
#include "web/seam.hpp"
#endif

namespace vexilor {

void BrowserGame::pass() {
    run_frame(state);
    ++passes;
    record.after_pass();
    page.set_playing(state.game_started && !state.gameOver);
}

void BrowserGame::frame_call(double timestamp) {
    ++calls;
    page.fit();
    if (schedule.due(timestamp) && !held) {
        pass();
    }
}

}  // namespace vexilor

namespace {

EM_BOOL on_frame(double timestamp, void* data) {
    auto& game = *static_cast<vexilor::BrowserGame*>(data);
    game.frame_call(timestamp);
    return game.state.running ? EM_TRUE : EM_FALSE;
}

}  // namespace

int main() {
    try {
        // Kept for as long as the page is open: the browser calls it for every frame of the
        // screen, and closing the tab ends it with the page.
        auto* game = new vexilor::BrowserGame();
#ifdef VEXILOR_WEB_SEAM
        vexilor::open_seam(*game);
#endif
        emscripten_request_animation_frame_loop(on_frame, game);
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "vexilor: " << error.what() << '\n';
        return 1;
    }
}
