#include <gtest/gtest.h>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#endif

#include "support/environment.hpp"

int main(int argc, char** argv) {
#ifdef _WIN32
    // Lines end in a line feed alone, as ctest reads the list of tests through Wine.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    // The real SDL layer, on drivers that need neither a display nor a sound card.
    vexilor::testing::set_environment("SDL_VIDEODRIVER", "dummy", false);
    vexilor::testing::set_environment("SDL_AUDIODRIVER", "dummy", false);
    // The dummy video driver gives no window the focus, and SDL passes a controller's presses
    // on only to a program with a focused window unless told otherwise.
    vexilor::testing::set_environment("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", false);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
