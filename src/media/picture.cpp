/*
 * Moves pictures between image files and memory by way of SDL surfaces. Each surface sits in a
 * SurfacePtr, so it is freed when an error is thrown too.
 */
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

std::string last_media_error() {
    return SDL_GetError();
}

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
    // The offset of the row just past the last is the pixel count: 4 x 3 gives 3 * 4 + 0 = 12.
    picture.pixels.resize(Picture::offset(argb->w, 0, argb->h));
    // Copied row by row because a surface's pitch, in bytes, may be wider than its pixels, while
    // the picture keeps no padding.
    for (int row = 0; row < argb->h; ++row) {
        std::memcpy(&picture.pixels[Picture::offset(argb->w, 0, row)],
                    static_cast<const char*>(argb->pixels) + row * argb->pitch,
                    Picture::offset(argb->w, argb->w, 0) * 4);
    }
    return picture;
}

void save_picture(const Picture& picture, const std::string& file) {
    // The surface borrows the picture's pixels, so they must outlive it, and freeing it leaves
    // them alone.
    SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<std::uint32_t*>(picture.pixels.data()), picture.width, picture.height, 32,
        picture.width * 4, SDL_PIXELFORMAT_ARGB8888));
    if (!surface || IMG_SavePNG(surface.get(), file.c_str()) != 0) {
        throw MediaError("cannot write picture \"" + file + "\": " + last_media_error());
    }
}

}  // namespace vexilor
