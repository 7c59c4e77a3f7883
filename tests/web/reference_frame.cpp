// Writes a frame of the desktop game as a PNG, for the browser tests to hold the page's picture
// against: the real frame pass on SDL's dummy drivers.
//
//   vexilor_reference_frame FILE [RECORD_TEXT]     the start screen, the pointer off the button
//   vexilor_reference_frame FILE --replay REPLAY   the last frame of a replayed game
//
// RECORD_TEXT is what "highscore.json" holds when the game starts; without it there is none.

#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "media/picture.hpp"
#include "replay/replay_reader.hpp"
#include "support/scripted_game.hpp"

int main(int argc, char** argv) {
    const bool replay = argc == 4 && std::strcmp(argv[2], "--replay") == 0;
    if (argc < 2 || argc > 4 || (argc == 4 && !replay)) {
        std::cerr << "usage: vexilor_reference_frame FILE [RECORD_TEXT | --replay REPLAY]\n";
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    try {
        const std::string file = std::filesystem::absolute(argv[1]).string();
        if (replay) {
            vexilor::testing::ReplayGame game(vexilor::load_replay(argv[3]));
            game.run();
            vexilor::save_picture(game.media.read_frame(), file);
            return 0;
        }
        std::optional<std::string> record;
        if (argc == 3) {
            record = argv[2];
        }
        vexilor::testing::ScriptedGame game(0, record);
        game.pass();
        vexilor::save_picture(game.frame(), file);
    } catch (const std::exception& error) {
        std::cerr << "vexilor_reference_frame: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
