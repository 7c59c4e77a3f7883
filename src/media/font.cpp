/*
 * Gives the TTF font back to SDL_ttf when its owner goes.
 */
#include "media/font.hpp"

#include <SDL_ttf.h>

namespace vexilor {

Font::Font(_TTF_Font* font, int points) : font_(font), points_(points) {}

void Font::Close::operator()(_TTF_Font* font) const {
    TTF_CloseFont(font);
}

}  // namespace vexilor
