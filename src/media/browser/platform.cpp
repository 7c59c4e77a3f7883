// The browser's window: the page's canvas, which keeps the picture's size while the page scales
// it (BrowserPage), and the browser's pointer, which a page cannot move.

#include "media/platform.hpp"

#include <SDL.h>

namespace vexilor::platform {

void prepare_libraries() {}

std::uint32_t prepare_window() {
    // The page takes the keys itself (BrowserPage): SDL's own listeners would keep the
    // browser's shortcuts from it.
    SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#sdl-keyboard");
    return SDL_WINDOW_SHOWN;
}

// The page's SDL is built without its joystick support.
bool reads_controllers_through_sdl() {
    return false;
}

bool move_pointer(SDL_Window*, Point) {
    return false;
}

}  // namespace vexilor::platform
