// Start-up: how long the game takes from nothing to its first shown frame, with every picture,
// both fonts and the first wave loaded.
//
// In the process: the window with the media libraries (MediaServices), the whole game state
// (GameState: objects, wave, fonts, buttons, the record) and the first pass of the frame loop,
// timed phase by phase, on SDL's dummy drivers and, where a window build is there, in a real
// X window on a private Xvfb server. Then the real program: from fork and exec to the moment
// its first frame (the start button) can be read back from its X window.
//
//   vexilor_startup_bench [runs]     (20 runs of each by default)

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/bench_start.hpp"
#include "common/figures.hpp"
#include "common/window_facts.hpp"
#include "shell/frame_loop.hpp"
#include "shell/window_facts.hpp"
#include "support/game_dir.hpp"

#ifdef VEXILOR_BENCH_WINDOW
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

#include "window/live_game.hpp"
#endif

namespace vexilor::bench {
namespace {

struct Phases {
    std::vector<double> window_ms;
    std::vector<double> state_ms;
    std::vector<double> pass_ms;
    std::vector<double> total_ms;
};

void print_spread(const char* what, const std::vector<double>& samples) {
    const Spread s = spread_of(samples);
    std::printf("  %-34s median %8.2f ms   max %8.2f ms   first %8.2f ms\n", what, s.median, s.max,
                samples.empty() ? 0.0 : samples.front());
}

// Starts the game in this process `runs` times, each in a fresh folder.
void in_process(const char* label, int runs) {
    Phases phases;
    std::string renderer;
    for (int run = 0; run < runs; ++run) {
        testing::GameDir dir;
        const double start = wall_seconds();
        MediaServices media(window_caption, picture_width, picture_height);
        // A standing clock makes the pass return once its frame is shown, without the wait
        // for the next one.
        media.set_ticks(0);
        const double window_open = wall_seconds();
        GameState state(media);
        const double state_made = wall_seconds();
        run_pass(state);
        const double shown = wall_seconds();
        phases.window_ms.push_back((window_open - start) * 1000.0);
        phases.state_ms.push_back((state_made - window_open) * 1000.0);
        phases.pass_ms.push_back((shown - state_made) * 1000.0);
        phases.total_ms.push_back((shown - start) * 1000.0);
        renderer = renderer_in_use();
    }
    std::printf("in process, %s, renderer %s, %d runs:\n", label, renderer.c_str(), runs);
    print_spread("MediaServices (libraries, window)", phases.window_ms);
    print_spread("GameState (pictures, fonts, wave)", phases.state_ms);
    print_spread("first run_pass (start screen)", phases.pass_ms);
    print_spread("to the first shown frame", phases.total_ms);
}

#ifdef VEXILOR_BENCH_WINDOW

using Clock = std::chrono::steady_clock;

// Watches the display for the game's window and for its first frame: the start button drawn
// where the start screen puts it.
class FirstFrameWatch {
  public:
    explicit FirstFrameWatch(const std::string& display_name)
        : display_(XOpenDisplay(display_name.c_str())),
          button_(load_picture(testing::GameDir::data_dir() / "ButtonOff.png")),
          button_hover_(load_picture(testing::GameDir::data_dir() / "ButtonOn.png")) {
        if (display_ == nullptr) {
            throw std::runtime_error("cannot connect to " + display_name);
        }
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    }
    ~FirstFrameWatch() { XCloseDisplay(display_); }
    FirstFrameWatch(const FirstFrameWatch&) = delete;
    FirstFrameWatch& operator=(const FirstFrameWatch&) = delete;

    bool found() const { return window_ != 0; }

    // True once the window shows the start button.
    bool shown() {
        if (window_ == 0 && !find_window()) {
            return false;
        }
        XImage* image = XGetImage(display_, window_, button_x, button_y,
                                  static_cast<unsigned int>(button_.width),
                                  static_cast<unsigned int>(button_.height), AllPlanes, ZPixmap);
        if (image == nullptr) {
            // SDL may make the window anew for the renderer it picks: look again.
            window_ = 0;
            return false;
        }
        Picture part;
        part.width = button_.width;
        part.height = button_.height;
        part.pixels.resize(Picture::offset(part.width, 0, part.height));
        for (int y = 0; y < part.height; ++y) {
            for (int x = 0; x < part.width; ++x) {
                // 24-bit TrueColor: 0xRRGGBB.
                part.pixels[Picture::offset(part.width, x, y)] =
                    0xff000000u | static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xffffffu);
            }
        }
        XDestroyImage(image);
        return window::shows_over_black(part, button_, 0, 0) ||
               window::shows_over_black(part, button_hover_, 0, 0);
    }

  private:
    static constexpr int button_x = 280;
    static constexpr int button_y = 400;

    bool find_window() {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) ==
            0) {
            return false;
        }
        for (unsigned int i = 0; i < count && window_ == 0; ++i) {
            XWindowAttributes attributes{};
            XTextProperty name{};
            if (XGetWindowAttributes(display_, children[i], &attributes) == 0 ||
                attributes.map_state != IsViewable ||
                XGetWMName(display_, children[i], &name) == 0) {
                continue;
            }
            // The caption is plain ASCII, spelt alike in every encoding.
            if (name.value != nullptr && std::string(reinterpret_cast<const char*>(name.value),
                                                     name.nitems) == window_caption) {
                window_ = children[i];
            }
            XFree(name.value);
        }
        XFree(children);
        return window_ != 0;
    }

    Display* display_;
    Window window_ = 0;
    Picture button_;
    Picture button_hover_;
};

// Starts the real program `runs` times and times each until its first frame can be seen.
void real_program(const std::string& display_name, int runs) {
    std::vector<double> first_frame_ms;
    for (int run = 0; run < runs; ++run) {
        testing::GameDir dir;
        FirstFrameWatch watch(display_name);
        const auto start = Clock::now();
        window::GameProcess game(dir.path(), {{"DISPLAY", display_name},
                                              {"SDL_VIDEODRIVER", std::nullopt},
                                              {"SDL_AUDIODRIVER", "dummy"}});
        const auto limit = start + std::chrono::seconds(10);
        bool seen = false;
        while (!(seen = watch.shown()) && Clock::now() < limit && !game.has_exited()) {
            std::this_thread::sleep_for(std::chrono::microseconds(250));
        }
        const auto end = Clock::now();
        if (!seen) {
            std::fprintf(stderr,
                         "run %d: no first frame seen in %.0f ms (window %s, program %s)\n%s", run,
                         std::chrono::duration<double, std::milli>(end - start).count(),
                         watch.found() ? "found" : "not found",
                         game.has_exited() ? "ended" : "running", game.standard_error().c_str());
            continue;
        }
        first_frame_ms.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::printf("the real program in an X window (Xvfb), %zu runs:\n", first_frame_ms.size());
    print_spread("exec to the first frame seen", first_frame_ms);
}

void in_window(int runs) {
    window::VirtualDisplay display;
    setenv("DISPLAY", display.name().c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    in_process("X window (Xvfb)", runs);
    real_program(display.name(), runs);
}

#endif

}  // namespace
}  // namespace vexilor::bench

int main(int argc, char** argv) {
    const auto count = vexilor::bench::start_counting(argc, argv, 20, 1, "[runs]");
    if (!count) {
        return 2;
    }
    const int runs = static_cast<int>(*count);
    vexilor::bench::print_machine_line();
    vexilor::bench::in_process("dummy drivers", runs);
#ifdef VEXILOR_BENCH_WINDOW
    try {
        vexilor::bench::in_window(runs);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "no window figures: %s\n", error.what());
    }
#endif
    return 0;
}
