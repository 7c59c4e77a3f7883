#include "media/picture.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <memory>

#include "media/media_error.hpp"

namespace vexilor {

namespace {
struct FreeSurface {
    void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, FreeSurface>;
}  // namespace

std::string last_media_error() { return SDL_GetError(); }

Picture load_picture(const std::string& file) {
    SurfacePtr loaded(IMG_Load(file.c_str()));
    if (!loaded) {
        throw MediaError("cannot load picture \"" + file + "\": " + last_media_error());
    }
    SurfacePtr argb(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
    if (!argb) {
        throw MediaError("cannot convert picture \"" + file + "\": " + last_media_error());
    }
    Picture picture{argb->w, argb->h, {}};
    picture.pixels.resize(static_cast<std::size_t>(argb->w) * argb->h);
    for (int row = 0; row < argb->h; ++row) {
        std::memcpy(&picture.pixels[static_cast<std::size_t>(row) * argb->w],
                    static_cast<const char*>(argb->pixels) + row * argb->pitch,
                    static_cast<std::size_t>(argb->w) * 4);
    }
    return picture;
}

void save_picture(const Picture& picture, const std::string& file) {
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(picture.pixels.data()), picture.width, picture.height, 32,
        picture.width * 4, SDL_PIXELFORMAT_ARGB8888));
    if (!surface || IMG_SavePNG(surface.get(), file.c_str()) != 0) {
        throw MediaError("cannot write picture \"" + file + "\": " + last_media_error());
    }
}

}  // namespace vexilor
