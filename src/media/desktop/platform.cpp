// The desktop's window: one of its own, which the player may resize, with the real pointer.

#include "media/platform.hpp"

#include <SDL.h>

namespace vexilor::platform {

void prepare_libraries() {}

std::uint32_t prepare_window() {
    return SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE;
}

bool reads_controllers_through_sdl() {
    return true;
}

bool move_pointer(SDL_Window* window, Point at) {
    SDL_WarpMouseInWindow(window, at.x, at.y);
    return true;
}

}  // namespace vexilor::platform
