// Plays an installed game as a player would: started by the command a desktop runs (given on
// the command line, so it may also switch to another user), in a private Xvfb server, with
// real pointer and key events.
//
//   vexilor_installed_game play DATA_DIR RECORD_FILE -- COMMAND...
//       checks the window, starts a game and fires until RECORD_FILE holds a record above a
//       new game's first one (10), then closes the window; prints the record
//   vexilor_installed_game start-screen DATA_DIR RECORD -- COMMAND...
//       checks the window and that the start screen's record line reads "Highscore: RECORD",
//       then closes the window
//
// DATA_DIR holds the game's pictures and font, to know the screens by. Exits 0 when every check
// holds, 1 naming the first that fails.

#include <sys/wait.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "media/media_services.hpp"
#include "media/picture.hpp"
#include "rules/game_state.hpp"
#include "shell/window_facts.hpp"
#include "support/frame_checks.hpp"
#include "support/game_dir.hpp"
#include "window/live_game.hpp"

namespace vexilor::window {
namespace {

namespace fs = std::filesystem;

constexpr Milliseconds patience = 30s;
constexpr int start_button_x = 280;
constexpr int start_button_y = 400;
constexpr int ship_y = 580;
// A game's first frame writes its counter's start as the record.
constexpr std::int64_t first_record = GameState::score_start;

void need(bool ok, const std::string& what) {
    if (!ok) {
        throw std::runtime_error(what);
    }
}

// The record a record file holds, or -1 when it is missing or not a record.
int read_record(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    const std::optional<std::int64_t> record = testing::written_record(content.str());
    return record ? static_cast<int>(*record) : -1;
}

class InstalledGame {
  public:
    InstalledGame(const fs::path& data, const std::vector<std::string>& command)
        : data_(data),
          game_("/",
                {{"DISPLAY", display_.name()},
                 {"WAYLAND_DISPLAY", std::nullopt},
                 {"SDL_VIDEODRIVER", std::nullopt},
                 {"SDL_AUDIODRIVER", "dummy"}},
                command),
          window_(display_.name()) {
        need(window_.find(window_caption, patience),
             std::string("no window captioned \"") + window_caption +
                 "\" appeared; the game said: " + game_.standard_error());
        const Picture frame = window_.capture();
        need(frame.width == picture_width && frame.height == picture_height,
             "the window is " + std::to_string(frame.width) + " x " + std::to_string(frame.height) +
                 ", not " + std::to_string(picture_width) + " x " + std::to_string(picture_height));
        window_.move_pointer(40, 620);
        need(wait_until(
                 [&] {
                     return shows_over_black(window_.capture(), load("ButtonOff.png"),
                                             start_button_x, start_button_y);
                 },
                 patience),
             "the start screen did not appear");
    }

    // Starts a game and fires from where the ship stands until the record file holds more than
    // a new game's first record.
    int play_for_a_record(const fs::path& record_file) {
        const Picture button_on = load("ButtonOn.png");
        window_.move_pointer(start_button_x + button_on.width / 2,
                             start_button_y + button_on.height / 2);
        need(wait_until(
                 [&] {
                     return shows_over_black(window_.capture(), button_on, start_button_x,
                                             start_button_y);
                 },
                 patience),
             "the start button did not light up under the pointer");
        window_.click();
        const Picture ship = load("pewpew.png");
        need(wait_until([&] { return find_in_row(window_.capture(), ship, ship_y).size() == 1; },
                        patience),
             "no game began after a click on START");
        window_.move_pointer(700, 640);
        int record = -1;
        need(wait_until(
                 [&] {
                     window_.tap(key_space);
                     std::this_thread::sleep_for(300ms);
                     record = read_record(record_file);
                     return record > first_record;
                 },
                 patience),
             "no record above " + std::to_string(first_record) + " in " + record_file.string() +
                 " (it reads " + std::to_string(read_record(record_file)) + ")");
        return record;
    }

    void expect_record_line(int record) {
        // The line as the game's own font draws it, on SDL's dummy driver in this process.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        MediaServices media("record line", picture_width, picture_height);
        const Font font = media.load_font((data_ / "SourceCodePro-Medium.ttf").string(), 28);
        const std::string line = "Highscore: " + std::to_string(record);
        need(wait_until(
                 [&] {
                     return vexilor::testing::shows_text(media, window_.capture(), font, line, 10,
                                                         0);
                 },
                 patience),
             "the start screen does not show \"" + line + "\"");
    }

    // Closes the window as a close button does; the game must end at once, cleanly and silently.
    void close() {
        window_.close();
        const std::optional<int> status = game_.wait_for_exit(patience);
        need(status.has_value(), "the game did not end when its window was closed");
        need(WIFEXITED(*status) && WEXITSTATUS(*status) == 0,
             "the game ended with wait status " + std::to_string(*status) +
                 "; it said: " + game_.standard_error());
        need(game_.standard_output().empty(),
             "the game wrote on standard output: " + game_.standard_output());
    }

  private:
    Picture load(const char* name) const { return load_picture((data_ / name).string()); }

    fs::path data_;
    VirtualDisplay display_;
    GameProcess game_;
    GameWindow window_;
};

int usage() {
    std::cerr << "usage: vexilor_installed_game play DATA_DIR RECORD_FILE -- COMMAND...\n"
                 "       vexilor_installed_game start-screen DATA_DIR RECORD -- COMMAND...\n";
    return 2;
}

}  // namespace
}  // namespace vexilor::window

int main(int argc, char** argv) {
    using namespace vexilor::window;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() < 5 || args[3] != "--" || (args[0] != "play" && args[0] != "start-screen")) {
        return usage();
    }
    const std::vector<std::string> command(args.begin() + 4, args.end());
    try {
        InstalledGame game(args[1], command);
        if (args[0] == "play") {
            std::cout << game.play_for_a_record(args[2]) << '\n';
        } else {
            game.expect_record_line(std::stoi(args[2]));
        }
        game.close();
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "vexilor_installed_game: " << error.what() << '\n';
        return 1;
    }
}
