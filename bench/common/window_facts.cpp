/*
 * Reaches the game's window through SDL's window ids, so a benchmark needs no handle from the
 * game. The driver defaults go into the environment, which SDL reads when its video and audio
 * start, so they must be set before that.
 */
#include "common/window_facts.hpp"

#include <SDL.h>

#include <cstdlib>

namespace vexilor::bench {

namespace {

// The game keeps its window to itself; window ids are small numbers counted from 1.
SDL_Window* game_window() {
    for (Uint32 id = 1; id < 1000; ++id) {
        if (SDL_Window* window = SDL_GetWindowFromID(id); window != nullptr) {
            return window;
        }
    }
    return nullptr;
}

}  // namespace

std::string renderer_in_use() {
    if (SDL_Window* window = game_window(); window != nullptr) {
        SDL_Renderer* renderer = SDL_GetRenderer(window);
        SDL_RendererInfo info{};
        if (renderer != nullptr && SDL_GetRendererInfo(renderer, &info) == 0) {
            return info.name;
        }
    }
    return "none";
}

bool resize_window(int width, int height) {
    SDL_Window* window = game_window();
    if (window == nullptr) {
        return false;
    }
    SDL_SetWindowPosition(window, 0, 0);
    SDL_SetWindowSize(window, width, height);
    const Uint64 give_up = SDL_GetTicks64() + 2000;
    while (SDL_GetTicks64() < give_up) {
        // Pumping lets SDL take in the window system's answer while the loop waits.
        SDL_PumpEvents();
        int now_width = 0;
        int now_height = 0;
        SDL_GetWindowSize(window, &now_width, &now_height);
        // Both sides must match exactly: a window held to another size runs out the two seconds
        // and gives false.
        if (now_width == width && now_height == height) {
            return true;
        }
        SDL_Delay(5);
    }
    return false;
}

void default_to_dummy_drivers() {
    // The final 0 keeps a value that is already set.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

}  // namespace vexilor::bench
