#pragma once

#include <string>

namespace vexilor::bench {

// The name of the SDL renderer that draws into the game's open window ("software", "opengl",
// ...), or "none" when no window is open.
std::string renderer_in_use();

// Moves the game's open window to the screen's top-left corner and gives it this size, as a
// window manager does when the player resizes or maximises it, and waits up to two seconds for
// SDL to report the new size. False if it does not.
bool resize_window(int width, int height);

// Sets SDL's dummy video and audio drivers unless the environment already names drivers.
void default_to_dummy_drivers();

}  // namespace vexilor::bench
