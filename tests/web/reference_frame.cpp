// Writes the desktop game's start screen as a PNG, for the browser tests to hold the page's
// picture against: the real frame pass on SDL's dummy drivers, the pointer off the button.
//
//   vexilor_reference_frame FILE [RECORD_TEXT]
//
// RECORD_TEXT is what "highscore.json" holds when the game starts; without it there is none.

#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "media/picture.hpp"
#include "support/scripted_game.hpp"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: vexilor_reference_frame FILE [RECORD_TEXT]\n";
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    try {
        const std::string file = std::filesystem::absolute(argv[1]).string();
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
