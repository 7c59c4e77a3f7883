/*
 * Hands the texture to a unique_ptr, whose deleter gives it back through SDL_DestroyTexture.
 */
#include "media/image.hpp"

#include <SDL.h>

namespace vexilor {

Image::Image(SDL_Texture* texture, int width, int height)
    : texture_(texture), width_(width), height_(height) {}

void Image::Destroy::operator()(SDL_Texture* texture) const {
    SDL_DestroyTexture(texture);
}

}  // namespace vexilor
