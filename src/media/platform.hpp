#pragma once

#include <cstdint>

#include "media/point.hpp"

struct SDL_Window;

namespace vexilor::platform {

// Where the game's window differs between its homes: a desktop window of its own (on Linux or
// on Windows), or the canvas of a web page. Each build links one source for these
// (media/desktop/, media/windows/ or media/browser/), picked by its folder.

// Sets what SDL must know before it starts.
void prepare_libraries();

// Sets what SDL must know before the window opens, and gives the flags to open it with.
std::uint32_t prepare_window();

// Whether the game reads game controllers through SDL's game controller support (Controllers).
bool reads_controllers_through_sdl();

// Moves the pointer to at, in the window's pixels. False where the program cannot move it (a
// page cannot move the browser's pointer); the caller then stands in for it.
bool move_pointer(SDL_Window* window, Point at);

}  // namespace vexilor::platform
