#include "common/window_facts.hpp"

#include <SDL.h>

#include <cstdlib>

namespace vexilor::bench {

std::string renderer_in_use() {
    // The game keeps its window to itself; window ids are small numbers counted from 1.
    for (Uint32 id = 1; id < 1000; ++id) {
        SDL_Window* window = SDL_GetWindowFromID(id);
        if (window == nullptr) {
            continue;
        }
        SDL_Renderer* renderer = SDL_GetRenderer(window);
        SDL_RendererInfo info{};
        if (renderer != nullptr && SDL_GetRendererInfo(renderer, &info) == 0) {
            return info.name;
        }
    }
    return "none";
}

void default_to_dummy_drivers() {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
}

}  // namespace vexilor::bench
