#include "media/presentation.hpp"

#include <SDL.h>

#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

namespace vexilor {

namespace {

// Whether the renderer is SDL's software renderer, which draws straight into the window's
// surface.
bool is_software_renderer(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(renderer, &info) == 0 && std::string_view(info.name) == "software";
}

// SDL's software renderer clears with non-temporal stores, which bypass the cache: on the
// machines we measured that takes about four times as long as a plain memset of the same
// 1.9 MB, and was two thirds of the cost of a frame (docs/performance.md has the figures). As that
// renderer draws straight into the window's surface, once its queued drawing has run a black fill
// can be written there directly. Gives false, having done nothing, where that does not hold.
bool clear_window_memory(SDL_Window* window, SDL_Renderer* renderer, Colour colour) {
    if (colour.r != 0 || colour.g != 0 || colour.b != 0 ||
        SDL_GetRenderTarget(renderer) != nullptr) {
        return false;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (surface == nullptr || SDL_MUSTLOCK(surface) || surface->pixels == nullptr ||
        SDL_MapRGB(surface->format, 0, 0, 0) != 0) {
        return false;
    }
    SDL_RenderFlush(renderer);
    std::memset(surface->pixels, 0,
                static_cast<std::size_t>(surface->pitch) * static_cast<std::size_t>(surface->h));
    return true;
}

}  // namespace

Presentation::Presentation(SDL_Window* window, SDL_Renderer* renderer, Size picture)
    : window_(window),
      renderer_(renderer),
      picture_size_(picture),
      draws_into_window_memory_(is_software_renderer(renderer)) {}

Presentation::~Presentation() {
    if (offscreen_ != nullptr) {
        SDL_DestroyTexture(offscreen_);
    }
}

void Presentation::fill(Colour colour) {
    follow_window_size();
    SDL_SetRenderDrawColor(renderer_, colour.r, colour.g, colour.b, 255);
    const bool cleared = drawing_offscreen_ ? clear_offscreen(colour)
                         : draws_into_window_memory_
                             ? clear_window_memory(window_, renderer_, colour)
                             : false;
    if (!cleared) {
        SDL_RenderClear(renderer_);
    }
}

// At the picture's own size the frame is drawn straight into the window's memory, as fast as
// that goes; at any other it is drawn offscreen at the picture's size, so that every frame is
// drawn alike whatever the window's size, and scaled into the window when presented. A resize
// takes effect from the next frame: SDL makes the window's memory anew when its size changes.
void Presentation::follow_window_size() {
    const bool offscreen = !letterbox().one_to_one();
    if (offscreen == drawing_offscreen_) {
        return;
    }
    if (offscreen && offscreen_ == nullptr) {
        offscreen_ =
            SDL_CreateTexture(renderer_, SDL_GetWindowPixelFormat(window_),
                              SDL_TEXTUREACCESS_TARGET, picture_size_.width, picture_size_.height);
        if (offscreen_ == nullptr) {
            return;  // Drawn into the window's corner, unscaled, rather than not at all.
        }
        SDL_SetTextureScaleMode(offscreen_, SDL_ScaleModeNearest);
        Uint32 format = 0;
        SDL_QueryTexture(offscreen_, &format, nullptr, nullptr, nullptr);
        SDL_PixelFormat* const pixels = SDL_AllocFormat(format);
        if (pixels != nullptr && pixels->BytesPerPixel == 4 && SDL_MapRGB(pixels, 0, 0, 0) == 0) {
            black_picture_.assign(Picture::offset(picture_size_.width, 0, picture_size_.height),
                                  0u);
        }
        SDL_FreeFormat(pixels);
    }
    if (SDL_SetRenderTarget(renderer_, offscreen ? offscreen_ : nullptr) == 0) {
        drawing_offscreen_ = offscreen;
    }
}

// The offscreen picture's black fill, for the reason clear_window_memory() gives: copied from a
// black picture kept for it, once the renderer's queued drawing has run. Gives false, having
// done nothing, where black is not a zero word.
bool Presentation::clear_offscreen(Colour colour) {
    if (colour.r != 0 || colour.g != 0 || colour.b != 0 || black_picture_.empty()) {
        return false;
    }
    SDL_RenderFlush(renderer_);
    return SDL_UpdateTexture(offscreen_, nullptr, black_picture_.data(), picture_size_.width * 4) ==
           0;
}

void Presentation::present() {
    if (drawing_offscreen_) {
        present_scaled();
    } else {
        SDL_RenderPresent(renderer_);
    }
}

void Presentation::present_scaled() {
    const Letterbox shown = letterbox();
    SDL_Surface* const surface = SDL_GetWindowSurface(window_);
    // Where the window's memory holds 32-bit pixels with black as a zero word (as it does on
    // X11 and on the dummy driver), the picture is read back and scaled into it here, through
    // the very mapping that turns pointer positions into picture positions, so that what the
    // pointer is over is exactly what is shown under it. Elsewhere SDL scales it.
    const bool by_hand =
        draws_into_window_memory_ && surface != nullptr && !SDL_MUSTLOCK(surface) &&
        surface->pixels != nullptr && surface->format->BytesPerPixel == 4 &&
        SDL_MapRGB(surface->format, 0, 0, 0) == 0 && Size{surface->w, surface->h} == shown.window();
    bool drawn = false;
    if (by_hand) {
        scaling_buffer_.resize(Picture::offset(picture_size_.width, 0, picture_size_.height));
        drawn = SDL_RenderReadPixels(renderer_, nullptr, surface->format->format,
                                     scaling_buffer_.data(), picture_size_.width * 4) == 0;
    }
    SDL_SetRenderTarget(renderer_, nullptr);
    if (drawn) {
        show_changes(shown, surface);
    } else {
        const Rect& at = shown.placement();
        const SDL_Rect target{at.left, at.top, at.width, at.height};
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, offscreen_, nullptr, &target);
        SDL_RenderPresent(renderer_);
        scaled_into_ = nullptr;
    }
    SDL_SetRenderTarget(renderer_, offscreen_);
}

// Into new window memory (SDL makes it anew at every resize) the whole picture is scaled, with
// the bars, and all of it sent to the display. Later frames scale and send only the rows of the
// picture that differ from the last frame's: in play a few bands of rows, where the ship, the
// shots or the wave have moved.
void Presentation::show_changes(const Letterbox& shown, SDL_Surface* surface) {
    auto* const pixels = static_cast<std::uint32_t*>(surface->pixels);
    const int pitch = surface->pitch / 4;
    const Size window = shown.window();
    const int width = picture_size_.width;
    std::vector<SDL_Rect> changed;
    if (surface->pixels != scaled_into_ || window != scaled_size_ ||
        shown_picture_.size() != scaling_buffer_.size()) {
        shown.draw(scaling_buffer_.data(), width, pixels, pitch);
        changed.push_back(SDL_Rect{0, 0, window.width, window.height});
    } else {
        const auto row_changed = [&](int y) {
            const std::size_t at = Picture::offset(width, 0, y);
            return std::memcmp(scaling_buffer_.data() + at, shown_picture_.data() + at,
                               static_cast<std::size_t>(width) * sizeof(std::uint32_t)) != 0;
        };
        // Bands of changed rows; a gap of a few unchanged rows is sent along rather than split.
        constexpr int gap = 8;
        int y = 0;
        while (y < picture_size_.height) {
            if (!row_changed(y)) {
                ++y;
                continue;
            }
            const int first = y;
            int end = y + 1;
            for (int next = end; next < picture_size_.height && next < end + gap; ++next) {
                if (row_changed(next)) {
                    end = next + 1;
                }
            }
            const Rect at =
                shown.draw_rows(scaling_buffer_.data(), width, pixels, pitch, first, end);
            if (at.width > 0 && at.height > 0) {
                changed.push_back(SDL_Rect{at.left, at.top, at.width, at.height});
            }
            y = end;
        }
    }
    scaled_into_ = surface->pixels;
    scaled_size_ = window;
    std::swap(shown_picture_, scaling_buffer_);
    if (!changed.empty()) {
        // What SDL_RenderPresent does for this renderer, for the parts that changed.
        SDL_UpdateWindowSurfaceRects(window_, changed.data(), static_cast<int>(changed.size()));
    }
}

Picture Presentation::read() const {
    Picture frame;
    if (drawing_offscreen_) {
        frame.width = picture_size_.width;
        frame.height = picture_size_.height;
    } else {
        SDL_GetRendererOutputSize(renderer_, &frame.width, &frame.height);
    }
    frame.pixels.resize(Picture::offset(frame.width, 0, frame.height));
    SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, frame.pixels.data(),
                         frame.width * 4);
    return frame;
}

Letterbox Presentation::letterbox() const {
    Size window;
    SDL_GetWindowSize(window_, &window.width, &window.height);
    return Letterbox(picture_size_, window);
}

}  // namespace vexilor
