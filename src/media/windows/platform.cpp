// The Windows window: one of its own, which the player may resize, with the real pointer, as
// on the Linux desktop; sharp on a high-DPI screen.

#include "media/platform.hpp"

#include <SDL.h>

namespace vexilor::platform {

// The process is aware of each screen's DPI, so that Windows never draws the window's picture
// blurred, enlarged from its pixels: the window keeps its size in pixels (one SDL coordinate is
// one pixel), and the player who makes it larger gets the picture scaled with its letterbox, as
// on Linux. SDL's DPI-scaled coordinates (SDL_HINT_WINDOWS_DPI_SCALING) are left off: they
// would make the window's size points while its surface, which the picture is drawn into,
// stays in pixels.
void prepare_libraries() {
    SDL_SetHint(SDL_HINT_WINDOWS_DPI_AWARENESS, "permonitorv2");
}

std::uint32_t prepare_window() {
    return SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE;
}

// XInput pads among them.
bool reads_controllers_through_sdl() {
    return true;
}

bool move_pointer(SDL_Window* window, Point at) {
    SDL_WarpMouseInWindow(window, at.x, at.y);
    return true;
}

}  // namespace vexilor::platform
