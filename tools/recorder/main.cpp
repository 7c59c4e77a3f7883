// vexilor-recorder FILE: the game in its window, played as vexilor plays it, with the real clock,
// real chance and real input, while everything the game is handed is written down. When the
// window is closed, FILE gets the replay, ended with the game's final state; tools/replay/
// replay.hpp describes the format, and tests replay such files to the same end.
//
// The draws come from the replay format's seeded generator, seeded at random at start-up, so
// that the file keeps the seed and a count of draws a pass instead of every draw.
//
// The recorder notes on standard error when a game begins and ends, for the script that drives
// it; standard output stays the game's own.
//
// vexilor-recorder --replay FILE: plays FILE again, as fast as it goes, on SDL's dummy drivers
// (no window, no sound), and tells whether the game took exactly what the file holds and ended
// in its final state. It writes the recorded record file into the working folder, as the game
// found it there: run it in a scratch folder with the data files.

#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "media/media_services.hpp"
#include "replay/recorder.hpp"
#include "replay/replay_reader.hpp"
#include "replay/replay_writer.hpp"
#include "replay/replayer.hpp"
#include "rules/game_state.hpp"
#include "shell/frame_loop.hpp"
#include "shell/window_facts.hpp"

namespace {

int record_game(const std::filesystem::path& file) {
    vexilor::MediaServices media(vexilor::window_caption, vexilor::picture_width,
                                 vexilor::picture_height);
    vexilor::Replay replay;
    {
        vexilor::ReplayRecorder recorder(media, std::random_device{}());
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
    vexilor::save_replay(replay, file);
    std::cerr << "vexilor-recorder: " << replay.passes.size() << " passes written to "
              << file.string() << '\n';
    return 0;
}

int replay_game(const std::filesystem::path& file) {
    const vexilor::Replay replay = vexilor::load_replay(file);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    vexilor::MediaServices media(vexilor::window_caption, vexilor::picture_width,
                                 vexilor::picture_height);
    {
        vexilor::ReplayFeed feed(media, replay);
        vexilor::GameState state(media);
        feed.check_start();
        while (feed.begin_pass()) {
            vexilor::run_pass(state);
            feed.check_pass();
        }
        feed.check_final(state);
    }
    media.close_window();
    std::cerr << "vexilor-recorder: " << file.string() << ": " << replay.passes.size()
              << " passes replayed to the recorded final state\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const bool replaying = args.size() == 2 && args[0] == "--replay";
    if (args.size() != 1 && !replaying) {
        std::cerr << "usage: vexilor-recorder REPLAY_FILE\n"
                     "       vexilor-recorder --replay REPLAY_FILE\n";
        return 2;
    }
    try {
        const std::filesystem::path file = std::filesystem::absolute(args.back());
        return replaying ? replay_game(file) : record_game(file);
    } catch (const std::exception& error) {
        std::cerr << "vexilor-recorder: " << error.what() << '\n';
        return 1;
    }
}
