#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    // The real SDL layer, on drivers that need neither a display nor a sound card.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // The dummy video driver gives no window the focus, and SDL passes a controller's presses
    // on only to a program with a focused window unless told otherwise.
    setenv("SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS", "1", 0);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
