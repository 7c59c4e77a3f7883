/*
 * Runs the game as a separate program on a private X server, works its window with pointer and key
 * events, and reads the result back from the screen. VirtualDisplay starts Xvfb and learns its
 * name, GameProcess starts a command in a changed environment, and GameWindow joins the display as
 * a client of its own. GameWindow::find() has to succeed before the input methods are used, since
 * it picks the window and gives it the focus. The game answers in its own time, so callers poll
 * capture() and the picture matching functions through wait_until().
 */
#include "window/live_game.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "close_request.hpp"
#include "support/game_dir.hpp"

namespace vexilor::window {

namespace {

using Clock = std::chrono::steady_clock;

// Xlib's default error handler ends the program; a window that has just gone must not.
int ignore_x_error(Display*, XErrorEvent*) {
    // Xlib ignores this value. The failed call still reports its failure to its caller, which is
    // what look_for() and capture() test for.
    return 0;
}

// In a child: ends it with the given signal when the test program ends, however that ends (a
// test killed at its time limit must not leave a server or a game behind).
void end_with_parent(int signal) {
    if (prctl(PR_SET_PDEATHSIG, signal) != 0) {
        // _exit, not exit: the child must not run the parent's exit handlers or flush its copies
        // of the parent's output buffers.
        _exit(127);
    }
}

// Makes fd the descriptor target of the child, or ends the child.
void redirect(int fd, int target) {
    // A negative fd is caught here, so a caller can pass on the result of open() unchecked.
    if (fd < 0 || dup2(fd, target) < 0) {
        _exit(127);
    }
}

std::uint32_t channel(unsigned long pixel, unsigned long mask) {
    // A zero mask has no lowest set bit to shift by, and would make `top` the divisor zero.
    if (mask == 0) {
        return 0;
    }
    // Scales the masked bits to 0..255 whatever their width: under the mask 0xf800 the shift is 11
    // and top is 31, so a value of 16 becomes 16 * 255 / 31 = 131, and 31 becomes 255.
    const int shift = std::countr_zero(mask);
    const unsigned long value = (pixel & mask) >> shift;
    const unsigned long top = mask >> shift;
    return static_cast<std::uint32_t>(value * 255 / top);
}

}  // namespace

const XlibKeySym key_a = XK_a;
const XlibKeySym key_d = XK_d;
const XlibKeySym key_space = XK_space;

// The check comes before the deadline, so it runs at least once even with a zero limit, and once
// more after the last sleep. It may run many times, so what it does besides looking (a key tap, a
// pass of the game) is repeated too.
bool wait_until(const std::function<bool()>& check, Milliseconds limit) {
    const Clock::time_point deadline = Clock::now() + limit;
    while (true) {
        if (check()) {
            return true;
        }
        if (Clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(5ms);
    }
}

// ---- VirtualDisplay ----

VirtualDisplay::VirtualDisplay(int width, int height) {
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        throw std::runtime_error("cannot make a pipe for Xvfb");
    }
    // The child inherits the write end under the same descriptor number, so the number can be
    // turned into text before the fork.
    const std::string fd_text = std::to_string(pipe_ends[1]);
    pid_ = fork();
    if (pid_ == 0) {
        end_with_parent(SIGTERM);
        close(pipe_ends[0]);
        const int quiet = open("/dev/null", O_WRONLY);
        redirect(quiet, STDOUT_FILENO);
        redirect(quiet, STDERR_FILENO);
        // -displayfd: the server picks a free display number and writes it to the pipe once it
        // accepts clients.
        execlp("Xvfb", "Xvfb", "-displayfd", fd_text.c_str(), "-screen", "0", screen.c_str(),
               "-nolisten", "tcp", "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // With the parent's copy of the write end closed, an Xvfb that dies early ends the pipe:
    // read() returns 0 and the loop below stops at once instead of waiting out its 30 seconds.
    close(pipe_ends[1]);
    if (pid_ < 0) {
        close(pipe_ends[0]);
        throw std::runtime_error("cannot start Xvfb");
    }
    std::string number;
    const Clock::time_point deadline = Clock::now() + 30s;
    while (number.empty() || number.back() != '\n') {
        // Worked out anew for each byte, so the deadline covers the whole number and not each
        // wait.
        const auto left = std::chrono::duration_cast<Milliseconds>(deadline - Clock::now()).count();
        pollfd waiting{pipe_ends[0], POLLIN, 0};
        char c = 0;
        if (left <= 0 || poll(&waiting, 1, static_cast<int>(left)) <= 0 ||
            read(pipe_ends[0], &c, 1) != 1) {
            break;
        }
        number += c;
    }
    close(pipe_ends[0]);
    // Without the closing newline the loop was broken off, and the number may be missing or cut
    // short. The destructor does not run when a constructor throws, so the server is ended and
    // reaped here.
    if (number.empty() || number.back() != '\n') {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        throw std::runtime_error("Xvfb did not start (is it installed?)");
    }
    // What was read as "99\n" becomes the display name ":99".
    number.pop_back();
    name_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
}

// ---- GameProcess ----

std::filesystem::path GameProcess::program() {
    return std::filesystem::path(VEXILOR_GAME_DIR) / "vexilor";
}

std::vector<EnvironmentChange> x_window_environment(const VirtualDisplay& display,
                                                    const std::filesystem::path& home) {
    // A variable without a value is removed from the child's environment. SDL_VIDEODRIVER has to
    // go because a test program may have set it to "dummy" for itself, and the child would inherit
    // that and open no X window.
    return {{"DISPLAY", display.name()},       {"WAYLAND_DISPLAY", std::nullopt},
            {"SDL_VIDEODRIVER", std::nullopt}, {"SDL_AUDIODRIVER", "dummy"},
            {"HOME", home.string()},           {"MESA_SHADER_CACHE_DISABLE", "true"}};
}

std::vector<std::string> as_ordinary_user(std::vector<std::string> command) {
    // setpriv replaces itself with the command that follows it, so the process id GameProcess
    // holds is still that of the program.
    if (geteuid() == 0) {
        command.insert(command.begin(),
                       {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    }
    return command;
}

GameProcess::GameProcess(const std::filesystem::path& folder,
                         const std::vector<EnvironmentChange>& environment)
    : GameProcess(folder, environment, {program().string()}) {}

GameProcess::GameProcess(const std::filesystem::path& folder,
                         const std::vector<EnvironmentChange>& environment,
                         const std::vector<std::string>& command)
    : output_(std::tmpfile()), error_(std::tmpfile()) {
    if (output_ == nullptr || error_ == nullptr) {
        throw std::runtime_error("cannot make files for the program's output");
    }
    if (command.empty()) {
        throw std::invalid_argument("no command to start");
    }
    // These point into the strings of `command`, which must stay unchanged until the exec; execvp
    // wants the list ended by a null pointer.
    std::vector<char*> arguments;
    for (const std::string& word : command) {
        arguments.push_back(const_cast<char*>(word.c_str()));
    }
    arguments.push_back(nullptr);
    pid_ = fork();
    if (pid_ == 0) {
        end_with_parent(SIGKILL);
        // As a program is started from a shell: a signal the test runner ignores stays ignored
        // across exec, and SIGXFSZ ignored would hide a game that does not handle a file size
        // limit itself.
        for (const int sig : {SIGXFSZ, SIGPIPE}) {
            std::signal(sig, SIG_DFL);
        }
        redirect(fileno(output_), STDOUT_FILENO);
        redirect(fileno(error_), STDERR_FILENO);
        if (chdir(folder.c_str()) != 0) {
            _exit(127);
        }
        for (const EnvironmentChange& change : environment) {
            if (change.value) {
                setenv(change.name.c_str(), change.value->c_str(), 1);
            } else {
                unsetenv(change.name.c_str());
            }
        }
        // Comes after the folder and environment changes, so a relative path starts from `folder`
        // and a changed PATH is the one searched. It returns only on failure, which the parent
        // sees as exit status 127 and not as an exception.
        execvp(arguments[0], arguments.data());
        _exit(127);
    }
    if (pid_ < 0) {
        throw std::runtime_error("cannot start " + command.front());
    }
}

GameProcess::~GameProcess() {
    // Once a process has been waited for, its id may pass to another one, so the signal is sent
    // only to a child not yet known to have ended.
    if (!has_exited()) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    std::fclose(output_);
    std::fclose(error_);
}

std::optional<int> GameProcess::wait_for_exit(Milliseconds limit) {
    wait_until(
        [this] {
            int status = 0;
            // waitpid reports an end only once, so the status is kept and later calls return it
            // straight away. It is the raw wait status, to be read with WIFEXITED and its like; on
            // a timeout the result is empty.
            if (!status_ && waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = status;
            }
            return status_.has_value();
        },
        limit);
    return status_;
}

std::string GameProcess::contents(std::FILE* file) {
    std::string text;
    // Rewinding also clears the end-of-file mark, so a later call reads the whole text again with
    // whatever was added since.
    std::rewind(file);
    char buffer[512];
    std::size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
        text.append(buffer, count);
    }
    return text;
}

// ---- GameWindow ----

GameWindow::GameWindow(const std::string& display_name)
    : display_(XOpenDisplay(display_name.c_str())) {
    if (display_ == nullptr) {
        throw std::runtime_error("cannot connect to X display " + display_name);
    }
    // The handler holds for the whole process, and so for every X connection in it, SDL's
    // included.
    XSetErrorHandler(ignore_x_error);
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (XTestQueryExtension(display_, &event_base, &error_base, &major, &minor) == False) {
        // The destructor will not run after the throw, so the connection is closed by hand.
        XCloseDisplay(display_);
        throw std::runtime_error("the X server has no XTEST extension");
    }
}

GameWindow::~GameWindow() {
    XCloseDisplay(display_);
}

// Looks only at the root's direct children, which is where a program's main window sits when no
// window manager puts a frame around it. Returns 0 when no visible window has the caption.
XlibWindow GameWindow::look_for(const std::string& caption) {
    Window root = 0;
    Window parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(display_, DefaultRootWindow(display_), &root, &parent, &children, &count) == 0) {
        return 0;
    }
    Window found = 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        XWindowAttributes attributes{};
        XTextProperty name{};
        // A window may go between the listing and these questions about it; the calls then fail
        // and it is passed over.
        if (XGetWindowAttributes(display_, children[i], &attributes) == 0 ||
            attributes.map_state != IsViewable || XGetWMName(display_, children[i], &name) == 0) {
            continue;
        }
        // The caption is plain ASCII, spelt alike in every encoding a client may name.
        if (name.value != nullptr &&
            std::string(reinterpret_cast<const char*>(name.value), name.nitems) == caption) {
            found = children[i];
        }
        XFree(name.value);
    }
    XFree(children);
    return found;
}

bool GameWindow::find(const std::string& caption, Milliseconds limit) {
    // SDL may replace the window it first shows with a new one when it sets up drawing, so the
    // game's window is the one with the caption that shows a drawn frame.
    const auto drawn = [this, &caption] {
        // Looked up afresh at each try, so a replaced window is not held on to. With no window
        // yet, capture() gives an empty picture, which has no pixel that is not black, and the
        // wait goes on.
        window_ = look_for(caption);
        const Picture frame = capture();
        return std::any_of(frame.pixels.begin(), frame.pixels.end(),
                           [](std::uint32_t pixel) { return pixel != 0xff000000u; });
    };
    if (!wait_until(drawn, limit)) {
        window_ = 0;
        return false;
    }
    focus();
    // SDL drops a click that comes within a few milliseconds of the window taking the focus, as
    // the click that gave it the focus; a person is never that quick.
    std::this_thread::sleep_for(100ms);
    return true;
}

void GameWindow::focus() {
    // XTEST key events go to the window with the focus, so this must come before any key. XSync
    // waits until the server has acted, not until the game has noticed.
    XSetInputFocus(display_, window_, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
}

void GameWindow::take_focus_away() {
    // The root window takes the focus, and the game's window is sent a focus-out event that it
    // sees when it next reads its events.
    XSetInputFocus(display_, PointerRoot, RevertToPointerRoot, CurrentTime);
    XSync(display_, False);
}

// Gives an empty picture when no window is set or it has gone; otherwise each pixel is 0xffRRGGBB,
// fully opaque.
Picture GameWindow::capture() {
    Picture picture;
    XWindowAttributes attributes{};
    if (window_ == 0 || XGetWindowAttributes(display_, window_, &attributes) == 0) {
        return picture;
    }
    XImage* image = XGetImage(display_, window_, 0, 0, static_cast<unsigned int>(attributes.width),
                              static_cast<unsigned int>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) {
        return picture;
    }
    picture.width = attributes.width;
    picture.height = attributes.height;
    picture.pixels.resize(Picture::offset(picture.width, 0, picture.height));
    // 32 bits a pixel in the machine's byte order, the usual case, is read straight from the
    // rows; anything else through Xlib's slower XGetPixel.
    const bool straight =
        image->bits_per_pixel == 32 &&
        image->byte_order == (std::endian::native == std::endian::little ? LSBFirst : MSBFirst);
    for (int y = 0; y < picture.height; ++y) {
        // Rows may be padded, so they are stepped by the image's own line length rather than by
        // width times 4.
        const char* row = image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line;
        for (int x = 0; x < picture.width; ++x) {
            std::uint32_t word = 0;
            if (straight) {
                std::memcpy(&word, row + static_cast<std::ptrdiff_t>(x) * 4, sizeof word);
            }
            const unsigned long pixel = straight ? word : XGetPixel(image, x, y);
            picture.pixels[Picture::offset(picture.width, x, y)] =
                0xff000000u | channel(pixel, image->red_mask) << 16 |
                channel(pixel, image->green_mask) << 8 | channel(pixel, image->blue_mask);
        }
    }
    XDestroyImage(image);
    return picture;
}

void GameWindow::move_pointer(int x, int y) {
    int root_x = 0;
    int root_y = 0;
    Window child = 0;
    // XTEST moves the pointer in root coordinates: with the window at (100, 50), the point (40,
    // 620) in it is (140, 670) there.
    XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), x, y, &root_x, &root_y,
                          &child);
    XTestFakeMotionEvent(display_, -1, root_x, root_y, CurrentTime);
    XSync(display_, False);
}

void GameWindow::click(unsigned int button) {
    // The click lands wherever the pointer is, so move_pointer() comes first.
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
    XSync(display_, False);
}

void GameWindow::key_down(XlibKeySym key) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), True, CurrentTime);
    XSync(display_, False);
}

void GameWindow::key_up(XlibKeySym key) {
    XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, key), False, CurrentTime);
    XSync(display_, False);
}

void GameWindow::key_code_down(unsigned int code) {
    // Takes the keycode as it is, without the keysym lookup that key_down() makes through the
    // server's keyboard map.
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XSync(display_, False);
}

void GameWindow::key_code_up(unsigned int code) {
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XSync(display_, False);
}

void GameWindow::tap(XlibKeySym key) {
    key_down(key);
    key_up(key);
}

void GameWindow::close() {
    request_close(display_, window_);
}

void GameWindow::move_resize(int x, int y, int width, int height) {
    XMoveResizeWindow(display_, window_, x, y, static_cast<unsigned int>(width),
                      static_cast<unsigned int>(height));
    XSync(display_, False);
}

// ---- Matching pictures ----

bool shows_over_black(const Picture& frame, const Picture& picture, int x, int y) {
    // A picture reaching past the frame is no match. This also turns down the empty frame
    // capture() gives for a window that has gone.
    if (x < 0 || y < 0 || x + picture.width > frame.width || y + picture.height > frame.height) {
        return false;
    }
    for (int row = 0; row < picture.height; ++row) {
        for (int column = 0; column < picture.width; ++column) {
            const std::uint32_t want = picture.at(column, row);
            const std::uint32_t got = frame.at(x + column, y + row);
            const std::uint32_t alpha = want >> 24;
            // Blue, green and red in turn; the frame's own alpha is not compared.
            for (int shift = 0; shift <= 16; shift += 8) {
                const std::uint32_t shown = (got >> shift) & 0xffu;
                const std::uint32_t colour = (want >> shift) & 0xffu;
                // Over black only the picture's share is left: colour 200 at alpha 128 gives 200 *
                // 128 / 255 = 100, and 99 to 101 pass, to allow for rounding. At alpha 255 the
                // colour must be exact, and at alpha 0 the frame must be black.
                const std::uint32_t blended = colour * alpha / 255;
                const std::uint32_t slack = (alpha == 0 || alpha == 255) ? 0 : 1;
                // The slack is added on either side and not subtracted, as these are unsigned and
                // 0 - 1 would wrap round.
                if (shown + slack < blended || shown > blended + slack) {
                    return false;
                }
            }
        }
    }
    return true;
}

std::vector<int> find_in_row(const Picture& frame, const Picture& picture, int y) {
    std::vector<int> found;
    // Tries every place where the picture fits whole: one 64 wide in a frame 800 wide is tried at
    // x from 0 to 736. An empty frame yields no places.
    for (int x = 0; x + picture.width <= frame.width; ++x) {
        if (shows_over_black(frame, picture, x, y)) {
            found.push_back(x);
        }
    }
    return found;
}

std::vector<int> find_in_column(const Picture& frame, const Picture& picture, int x) {
    std::vector<int> found;
    for (int y = 0; y + picture.height <= frame.height; ++y) {
        if (shows_over_black(frame, picture, x, y)) {
            found.push_back(y);
        }
    }
    return found;
}

}  // namespace vexilor::window

namespace vexilor::window {

// Returns nothing on success, else what went wrong. The limit holds for each of the two waits, so
// a call may take twice as long.
std::optional<std::string> start_a_game(GameWindow& window, Milliseconds limit) {
    constexpr int start_button_x = 280;
    constexpr int start_button_y = 400;
    const Picture lit = load_picture((testing::GameDir::data_dir() / "ButtonOn.png").string());
    const auto shows_lit = [&] {
        return shows_over_black(window.capture(), lit, start_button_x, start_button_y);
    };
    window.move_pointer(start_button_x + lit.width / 2, start_button_y + lit.height / 2);
    // Waiting for the lit button shows that the game has taken in the pointer's move before the
    // click is sent.
    if (!wait_until(shows_lit, limit)) {
        return "the start button did not light up";
    }
    window.click();
    if (!wait_until([&] { return !shows_lit(); }, limit)) {
        return "no game began";
    }
    return std::nullopt;
}

}  // namespace vexilor::window
