// Plays a replay through the real frame loop and prints the game's state digest after the
// start-up and after every pass, one a line, then checks the recorded end. Built for the desktop
// and for the browser (run in node), the two lists must be the same line for line.
//
//   vexilor_replay_digests FILE
//
// Exits 1, saying why on standard error, when the replay cannot be read or the game leaves it.

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>

#include "support/replay.hpp"
#include "support/scripted_game.hpp"
#include "support/state_digest.hpp"

namespace {

void print_digest(const char* what, std::size_t pass, std::uint64_t digest) {
    std::printf("%s %zu %016" PRIx64 "\n", what, pass, digest);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: vexilor_replay_digests FILE\n";
        return 2;
    }
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    using namespace vexilor::testing;
    try {
        ReplayGame game(load_replay(std::filesystem::absolute(argv[1])));
        print_digest("start", 0, state_hash(game.state()));
        std::size_t pass = 0;
        while (game.run_next_pass()) {
            print_digest("pass", ++pass, state_hash(game.state()));
        }
        game.check_end();
        std::printf("end %s\n", describe_state(game.state()).c_str());
    } catch (const std::exception& error) {
        std::cerr << "vexilor_replay_digests: " << error.what() << '\n';
        return 1;
    }
    return 0;
}
