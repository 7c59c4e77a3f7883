// Vexilor in a web page: the same game, its passes run from the browser's frame calls.

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <exception>

#include "shell/frame_loop.hpp"
#include "web/game.hpp"

#ifdef VEXILOR_WEB_SEAM
#include "web/seam.hpp"
#endif

namespace vexilor {

void BrowserGame::pass() {
    if (before_pass) {
        before_pass();
    }
    run_frame(state);
    ++passes;
    record.after_pass();
    page.set_playing(state.game_started && !state.gameOver);
}

void BrowserGame::frame_call(double timestamp) {
    ++calls;
    if (calls == audio_call) {
        media.open_audio();
    }
    page.fit();
    pads.read();
    const int due = schedule.due(timestamp);
    if (held) {
        return;
    }
    // Each pass runs whole, as on the desktop, but only the last one's picture is shown. The
    // first pass takes every event that came since the last call.
    struct ShowAgain {
        MediaServices& media;
        ~ShowAgain() { media.show_frames(true); }
    } show_again{media};
    for (int run = 1; run <= due && state.running; ++run) {
        media.show_frames(run == due);
        pass();
    }
}

}  // namespace vexilor

namespace {

// Tells the page that the game cannot go on, and why (status.js): the page hands the record
// file's text to storage, then says so in the picture's place.
EM_JS(void, tell_failure, (const char* reason), {
    if (Module["vexilorFailed"]) {
        Module["vexilorFailed"](UTF8ToString(reason));
    } else {
        console.error("vexilor: " + UTF8ToString(reason));
    }
});

// A pass that throws ends the frame calls: the page is told once, and draws no frozen picture as
// if nothing had happened.
EM_BOOL on_frame(double timestamp, void* data) {
    auto& game = *static_cast<vexilor::BrowserGame*>(data);
    try {
        game.frame_call(timestamp);
    } catch (const std::exception& error) {
        tell_failure(error.what());
        return EM_FALSE;
    } catch (...) {
        tell_failure("an unknown exception");
        return EM_FALSE;
    }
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
        // The page says it, on the console too.
        tell_failure(error.what());
        return 1;
    }
}
