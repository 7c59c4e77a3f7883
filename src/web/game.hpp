#pragma once

#include <functional>

#include "media/browser/pads.hpp"
#include "media/browser/page.hpp"
#include "media/frame_schedule.hpp"
#include "media/media_services.hpp"
#include "rules/game_state.hpp"
#include "shell/window_facts.hpp"
#include "web/record.hpp"

namespace vexilor {

// Everything the page keeps between the browser's frame calls (the browser build only): made
// once at start-up and kept for as long as the page is open. Closing the tab ends it all.
struct BrowserGame {
    MediaServices media{window_caption, picture_width, picture_height};
    BrowserPage page{media, picture_size};
    BrowserPads pads{media};
    GameState state{media};
    BrowserRecord record{state.HIGHSCORE_FILE};
    FrameSchedule schedule;
    // The frame call at which the sound opens (MediaServices::open_audio): the first call's
    // picture is shown at the end of it, and the page takes its loading words away at the second,
    // so neither waits for the browser's audio set-up.
    static constexpr long long audio_call = 3;
    // The browser's frame calls so far, and the passes run.
    long long calls = 0;
    long long passes = 0;
    // While held (by the test build's seam), frame calls run no passes.
    bool held = false;
    // Run at the start of every pass when set (by the test build's seam, to make a pass fail).
    std::function<void()> before_pass;

    // One pass of the frame loop, then the record kept.
    void pass();
    // One frame call of the browser, at its timestamp in milliseconds: the controllers read, then
    // the passes the schedule owes by then, the picture of the last one shown.
    void frame_call(double timestamp);
};

}  // namespace vexilor
