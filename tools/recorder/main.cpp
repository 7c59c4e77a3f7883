// vexilor-recorder FILE: the game in its window, played as vexilor plays it, with the real clock,
// real chance and real input, while everything the game is handed is written down. When the
// window is closed, FILE gets the replay, ended with the game's final state; tests/support/
// replay.hpp describes the format, and tests replay such files to the same end.
//
// The draws come from the replay format's seeded generator, seeded at random at start-up, so
// that the file keeps the seed and a count of draws a pass instead of every draw.
//
// The recorder notes on standard error when a game begins and ends, for the script that drives
// it; standard output stays the game's own.

#include <exception>
#include <filesystem>
#include <iostream>
#include <random>

#include "media/media_services.hpp"
#include "rules/game_state.hpp"
#include "shell/frame_loop.hpp"
#include "support/replay.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: vexilor-recorder REPLAY_FILE\n";
        return 2;
    }
    const std::filesystem::path file = std::filesystem::absolute(argv[1]);
    try {
        vexilor::MediaServices media("Vexilor Clone", 727, 654);
        vexilor::testing::Replay replay;
        {
            vexilor::testing::ReplayRecorder recorder(media, std::random_device{}());
            vexilor::GameState state(media);
            std::size_t passes = 0;
            bool started = false;
            bool over = false;
            do {
                recorder.next_pass();
                vexilor::run_pass(state);
                ++passes;
                if (passes == 1 || state.game_started != started || state.gameOver != over) {
                    started = state.game_started;
                    over = state.gameOver;
                    std::cerr << "vexilor-recorder: pass " << passes << ": "
                              << (!started ? "start screen"
                                  : over   ? "game over"
                                           : "play")
                              << std::endl;
                }
            } while (state.running);
            replay = recorder.finish(state);
        }
        media.close_window();
        vexilor::testing::save_replay(replay, file);
        std::cerr << "vexilor-recorder: " << replay.passes.size() << " passes written to "
                  << file.string() << '\n';
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "vexilor-recorder: " << error.what() << '\n';
        return 1;
    }
}
