// Makes the README's screenshots: the real program on a private Xvfb server, played with real
// pointer and key events, its window saved as it stands.
//
//   vexilor_screenshots FOLDER   writes FOLDER/start-screen.png and FOLDER/playing.png

#include <filesystem>
#include <iostream>
#include <thread>

#include "media/media_error.hpp"
#include "media/picture.hpp"
#include "shell/window_facts.hpp"
#include "support/game_dir.hpp"
#include "window/live_game.hpp"

namespace vexilor::window {
namespace {

using vexilor::testing::GameDir;

constexpr Milliseconds patience = 30s;
constexpr int ship_y = 580;
constexpr int shot_start_y = 570;

Picture load(const char* name) {
    return load_picture((GameDir::data_dir() / name).string());
}

class Session {
  public:
    Session()
        : game_(dir_.path(), {{"DISPLAY", display_.name()},
                              {"WAYLAND_DISPLAY", std::nullopt},
                              {"SDL_VIDEODRIVER", std::nullopt},
                              {"SDL_AUDIODRIVER", "dummy"}}),
          window_(display_.name()) {
        need(window_.find(window_caption, patience), "the game's window did not appear");
    }

    void start_screen(const std::filesystem::path& file) {
        window_.move_pointer(40, 620);
        need(wait_until([&] { return shows_over_black(window_.capture(), button_off_, 280, 400); },
                        patience),
             "the start screen did not appear");
        std::this_thread::sleep_for(500ms);
        save_picture(window_.capture(), file.string());
    }

    void playing(const std::filesystem::path& file) {
        window_.move_pointer(280 + button_off_.width / 2, 400 + button_off_.height / 2);
        need(wait_until([&] { return shows_over_black(window_.capture(), button_on_, 280, 400); },
                        patience),
             "the start button did not light up");
        window_.click();
        need(wait_until([&] { return ship_x() == 370; }, patience), "no game began");
        window_.move_pointer(700, 640);

        // A few shots from different places, each left to hit or fly out.
        const Milliseconds holds[] = {0ms, 350ms, 700ms, 300ms};
        const XlibKeySym directions[] = {key_d, key_a, key_a, key_d};
        for (std::size_t i = 0; i < std::size(holds); ++i) {
            slide(directions[i], holds[i]);
            fire_and_wait_for_the_shot(std::nullopt);
        }
        slide(key_d, 250ms);
        fire_and_wait_for_the_shot(file);
    }

  private:
    static void need(bool ok, const char* what) {
        if (!ok) {
            throw std::runtime_error(what);
        }
    }

    int ship_x() {
        const std::vector<int> at = find_in_row(window_.capture(), ship_, ship_y);
        return at.size() == 1 ? at[0] : -1;
    }

    void slide(XlibKeySym direction, Milliseconds hold) {
        if (hold == 0ms) {
            return;
        }
        window_.key_down(direction);
        std::this_thread::sleep_for(hold);
        window_.key_up(direction);
    }

    // The shot's top edge above the ship standing at x, or -1.
    int shot_y(const Picture& frame, int x) {
        std::vector<int> at = find_in_column(frame, shot_, x + 16);
        std::erase_if(at, [](int y) { return y >= shot_start_y; });
        return at.size() == 1 ? at[0] : -1;
    }

    // Fires from where the ship stands. With a file, saves the window once the shot has climbed
    // a third of the way; otherwise waits until the shot has hit something or left the top.
    void fire_and_wait_for_the_shot(const std::optional<std::filesystem::path>& file) {
        // The game takes a key's release in its next frame: wait for the ship to stand still.
        int x = -1;
        need(wait_until(
                 [&] {
                     x = ship_x();
                     std::this_thread::sleep_for(60ms);
                     return x >= 0 && ship_x() == x;
                 },
                 patience),
             "the ship is not to be seen standing");
        window_.tap(key_space);
        need(wait_until([&] { return shot_y(window_.capture(), x) > 0; }, patience),
             "no shot after Space");
        if (file) {
            Picture frame;
            need(wait_until(
                     [&] {
                         frame = window_.capture();
                         const int y = shot_y(frame, x);
                         return y > 0 && y < 400;
                     },
                     patience),
                 "the shot did not climb");
            save_picture(frame, file->string());
            return;
        }
        wait_until([&] { return shot_y(window_.capture(), x) < 0; }, patience);
    }

    GameDir dir_;
    VirtualDisplay display_;
    GameProcess game_;
    GameWindow window_;
    const Picture button_off_ = load("ButtonOff.png");
    const Picture button_on_ = load("ButtonOn.png");
    const Picture ship_ = load("pewpew.png");
    const Picture shot_ = load("Bullet.png");
};

}  // namespace
}  // namespace vexilor::window

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: vexilor_screenshots FOLDER\n";
        return 2;
    }
    try {
        const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
        std::filesystem::create_directories(folder);
        vexilor::window::Session session;
        session.start_screen(folder / "start-screen.png");
        session.playing(folder / "playing.png");
        std::cout << "wrote " << (folder / "start-screen.png").string() << " and "
                  << (folder / "playing.png").string() << '\n';
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "vexilor_screenshots: " << error.what() << '\n';
        return 1;
    }
}
