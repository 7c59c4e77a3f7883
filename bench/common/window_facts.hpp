#pragma once

#include <string>

namespace vexilor::bench {

// The name of the SDL renderer that draws into the game's open window ("software", "opengl",
// ...), or "none" when no window is open.
std::string renderer_in_use();

// Sets SDL's dummy video and audio drivers unless the environment already names drivers.
void default_to_dummy_drivers();

}  // namespace vexilor::bench
