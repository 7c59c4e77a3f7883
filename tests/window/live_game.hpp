#pragma once

// The real game program in a real X window: a private Xvfb server, the program started in a
// folder of its own, and an X client that reads the window's pixels and sends real pointer and
// key events through the XTEST extension.

#include <sys/types.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "media/picture.hpp"

// Xlib's types, without its macros (None, Status, Bool...) leaking into every test.
struct _XDisplay;
using XlibWindow = unsigned long;
using XlibKeySym = unsigned long;

namespace vexilor::window {

using namespace std::chrono_literals;
using Milliseconds = std::chrono::milliseconds;

// Asks check again and again, a few milliseconds apart, until it gives true or limit has passed.
bool wait_until(const std::function<bool()>& check, Milliseconds limit);

// An Xvfb server of its own, on the first free display number, for as long as this lives.
class VirtualDisplay {
  public:
    // Starts the server with one screen of 24-bit colour, 1024 x 768 unless told. Throws when it
    // cannot.
    explicit VirtualDisplay(int width = 1024, int height = 768);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    // The display name to hand to clients, such as ":3".
    const std::string& name() const { return name_; }

  private:
    pid_t pid_ = -1;
    std::string name_;
};

// One change to the environment the program starts in: set the variable, or unset it.
struct EnvironmentChange {
    std::string name;
    std::optional<std::string> value;
};

// What a game shown in display's X server starts with: no Wayland, SDL's choice of video driver,
// no sound card, home as its home and no shader cache written there.
std::vector<EnvironmentChange> x_window_environment(const VirtualDisplay& display,
                                                    const std::filesystem::path& home);

// command run as the ordinary user nobody (through setpriv) when the tests run as root, as CI
// does, and as it is otherwise.
std::vector<std::string> as_ordinary_user(std::vector<std::string> command);

// The game program, started in a folder with its standard output and error kept in files.
// Killed if it is still running when this goes.
class GameProcess {
  public:
    GameProcess(const std::filesystem::path& folder,
                const std::vector<EnvironmentChange>& environment);
    // Runs command (a program looked up on the PATH, then its arguments) in place of the
    // program the build leaves, such as an installed launcher.
    GameProcess(const std::filesystem::path& folder,
                const std::vector<EnvironmentChange>& environment,
                const std::vector<std::string>& command);
    ~GameProcess();
    GameProcess(const GameProcess&) = delete;
    GameProcess& operator=(const GameProcess&) = delete;

    // The folder the build leaves the program in.
    static std::filesystem::path program();

    // Waits up to limit for the program to end, and gives its wait status if it has.
    std::optional<int> wait_for_exit(Milliseconds limit);
    bool has_exited() { return wait_for_exit(0ms).has_value(); }

    std::string standard_output() const { return contents(output_); }
    std::string standard_error() const { return contents(error_); }

  private:
    static std::string contents(std::FILE* file);

    pid_t pid_ = -1;
    std::optional<int> status_;
    std::FILE* output_ = nullptr;
    std::FILE* error_ = nullptr;
};

// An X client on the display: finds the game's window, reads its pixels and sends it input as a
// user's pointer and keyboard would.
class GameWindow {
  public:
    // Connects to the display. Throws when it cannot, or when the server lacks XTEST.
    explicit GameWindow(const std::string& display_name);
    ~GameWindow();
    GameWindow(const GameWindow&) = delete;
    GameWindow& operator=(const GameWindow&) = delete;

    // Waits up to limit for a mapped top-level window with this caption that shows a drawn
    // frame, then gives it the keyboard focus (there is no window manager to do that). False if
    // none appears in time.
    bool find(const std::string& caption, Milliseconds limit);

    // The window's pixels as the server holds them now, 0xFFRRGGBB; empty if they cannot be
    // read (the window has gone).
    Picture capture();

    // Gives the found window the keyboard focus, as find() does; or gives it to no window, as
    // when the player turns to another one. SDL takes the news at its next look at the events.
    void focus();
    void take_focus_away();

    // Input. Positions are window pixels.
    void move_pointer(int x, int y);
    void click(unsigned int button = 1);
    void key_down(XlibKeySym key);
    void key_up(XlibKeySym key);
    void tap(XlibKeySym key);
    // The same by the key's X key code, its place on the keyboard, whatever the layout gives.
    void key_code_down(unsigned int code);
    void key_code_up(unsigned int code);
    // Asks the window to close, as a window manager's close button does: a WM_DELETE_WINDOW
    // client message.
    void close();
    // Moves the window's top-left corner to (x, y) on the screen and gives it this size, as a
    // window manager does when the player resizes, maximises or fills the screen with it.
    void move_resize(int x, int y, int width, int height);

  private:
    // The mapped top-level window with this caption, or 0.
    XlibWindow look_for(const std::string& caption);

    _XDisplay* display_ = nullptr;
    XlibWindow window_ = 0;
};

// The key symbols the game listens to.
extern const XlibKeySym key_a;
extern const XlibKeySym key_d;
extern const XlibKeySym key_space;

// Whether the frame shows the picture with its top-left corner at (x, y), drawn over black:
// every opaque pixel exactly, every clear one black, and a part-clear one as its colour scaled by
// its opacity, within one step a channel (renderers round that blend differently). A picture
// reaching outside the frame is not shown.
bool shows_over_black(const Picture& frame, const Picture& picture, int x, int y);

// From the start screen: the pointer over the START button, which lights up, then a press on it,
// and play begun (the lit button gone), each waited for up to limit. What did not happen, or
// nothing when all did.
std::optional<std::string> start_a_game(GameWindow& window, Milliseconds limit);

// Every left edge at which the frame shows the picture over black with its top at y.
std::vector<int> find_in_row(const Picture& frame, const Picture& picture, int y);

// Every top edge at which the frame shows the picture over black with its left edge at x.
std::vector<int> find_in_column(const Picture& frame, const Picture& picture, int x);

}  // namespace vexilor::window
