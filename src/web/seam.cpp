#include "web/seam.hpp"

#include <emscripten/emscripten.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <deque>
#include <exception>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

#include "media/input_event.hpp"
#include "records/posix/record_file.hpp"
#include "replay/replay_random.hpp"
#include "replay/replay_reader.hpp"
#include "replay/replayer.hpp"
#include "replay/state_digest.hpp"
#include "shell/frame_loop.hpp"

namespace vexilor {

// What the seam keeps beside the game: the draws it scripts (those pushed one by one first,
// then a seeded generator's) and the last text it handed to the page's script.
struct Seam {
    BrowserGame& game;
    std::deque<int> pushed_draws;
    std::optional<ReplayRandom> seeded_draws;
    std::string answer;
};

namespace {
EM_JS(void, hand_to_page, (Seam * seam), { Module["vexilorSeamHandle"] = seam; });
}  // namespace

void open_seam(BrowserGame& game) {
    // Kept, like the game, for as long as the page is open.
    auto* seam = new Seam{game, {}, {}, {}};
    hand_to_page(seam);
}

}  // namespace vexilor

using vexilor::Seam;

extern "C" {

EMSCRIPTEN_KEEPALIVE void vexilor_seam_hold(Seam* seam, int held) {
    seam->game.held = held != 0;
}

EMSCRIPTEN_KEEPALIVE void vexilor_seam_step(Seam* seam, int passes) {
    for (int i = 0; i < passes; ++i) {
        seam->game.pass();
    }
}

EMSCRIPTEN_KEEPALIVE double vexilor_seam_passes(Seam* seam) {
    return static_cast<double>(seam->game.passes);
}

EMSCRIPTEN_KEEPALIVE double vexilor_seam_calls(Seam* seam) {
    return static_cast<double>(seam->game.calls);
}

EMSCRIPTEN_KEEPALIVE void vexilor_seam_set_ticks(Seam* seam, double milliseconds) {
    seam->game.media.set_ticks(static_cast<std::uint32_t>(milliseconds));
}

EMSCRIPTEN_KEEPALIVE void vexilor_seam_seed_draws(Seam* seam, double seed) {
    seam->seeded_draws.emplace(static_cast<std::uint32_t>(seed));
    seam->game.media.script_random([seam](int low, int high) {
        if (!seam->pushed_draws.empty()) {
            const int value = seam->pushed_draws.front();
            seam->pushed_draws.pop_front();
            return value;
        }
        return seam->seeded_draws->draw(low, high);
    });
}

EMSCRIPTEN_KEEPALIVE void vexilor_seam_push_draw(Seam* seam, int value) {
    seam->pushed_draws.push_back(value);
}

EMSCRIPTEN_KEEPALIVE void vexilor_seam_key(Seam* seam, int press, int key) {
    const auto symbol = static_cast<vexilor::Key>(key);
    seam->game.media.queue_input(press != 0 ? vexilor::InputEvent::key_press(symbol)
                                            : vexilor::InputEvent::key_release(symbol));
}

EMSCRIPTEN_KEEPALIVE void vexilor_seam_click(Seam* seam, int x, int y, int button) {
    seam->game.media.queue_input(vexilor::InputEvent::mouse_press(x, y, button));
}

EMSCRIPTEN_KEEPALIVE void vexilor_seam_pointer(Seam* seam, int x, int y) {
    seam->game.media.move_pointer(x, y);
}

// The next pass first writes the record file with the text given, then throws.
EMSCRIPTEN_KEEPALIVE void vexilor_seam_fail_next_pass(Seam* seam, const char* record_text) {
    seam->game.before_pass = [seam, text = std::string(record_text)] {
        // Only locals from here on: letting go of the hook lets go of this function.
        const std::string record = text;
        vexilor::BrowserGame& game = seam->game;
        game.before_pass = nullptr;
        std::ofstream(game.state.HIGHSCORE_FILE, std::ios::binary | std::ios::trunc) << record;
        throw std::runtime_error("the seam made this pass fail");
    };
}

// The record the game's own reader finds in a text, in decimal.
EMSCRIPTEN_KEEPALIVE const char* vexilor_seam_read_record(Seam* seam, const char* text) {
    const char* const file = "/tmp/vexilor-seam-record.json";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
    const int fd = open(file, O_RDONLY);
    if (fd < 0) {
        seam->answer = "error";
        return seam->answer.c_str();
    }
    const vexilor::RecordReading reading = vexilor::read_record(fd);
    close(fd);
    seam->answer = reading.failed() ? "error" : std::to_string(reading.record);
    return seam->answer.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* vexilor_seam_state(Seam* seam) {
    seam->answer = vexilor::describe_state(seam->game.state);
    return seam->answer.c_str();
}

// Plays a replay's text through a game of its own, made on the page's media as at start-up,
// pass by pass, all within one call (so between two of the page's own passes); gives "ok " and the
// final state, or "error " and what went wrong.
EMSCRIPTEN_KEEPALIVE const char* vexilor_seam_replay(Seam* seam, const char* text) {
    try {
        const vexilor::Replay replay = vexilor::parse_replay(text);
        vexilor::ReplayFeed feed(seam->game.media, replay);
        vexilor::GameState state(seam->game.media);
        feed.check_start();
        while (feed.begin_pass()) {
            vexilor::run_pass(state);
            feed.check_pass();
        }
        feed.check_final(state);
        seam->answer = "ok " + vexilor::describe_state(state);
    } catch (const std::exception& error) {
        seam->answer = std::string("error ") + error.what();
    }
    return seam->answer.c_str();
}

}  // extern "C"
