// vexilor-close-window WINDOW: asks an X window to close just as a window manager's close button
// does, with a WM_DELETE_WINDOW message. Under a virtual display without a window manager this
// is how a script ends the game the way a player does: SDL turns the message into its quit
// request. WINDOW is the window's id in decimal or 0x hex, as xdotool gives it.

#include <X11/Xlib.h>

#include <cstdlib>
#include <iostream>

#include "close_request.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: vexilor-close-window WINDOW\n";
        return 2;
    }
    char* end = nullptr;
    const unsigned long window = std::strtoul(argv[1], &end, 0);
    if (*argv[1] == '\0' || *end != '\0') {
        std::cerr << "vexilor-close-window: not a window id: " << argv[1] << '\n';
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::cerr << "vexilor-close-window: cannot open the display\n";
        return 1;
    }
    const bool sent = vexilor::request_close(display, window);
    XCloseDisplay(display);
    if (!sent) {
        std::cerr << "vexilor-close-window: the message could not be sent\n";
        return 1;
    }
    return 0;
}
