#include "media/media_services.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cstring>
#include <string>
#include <string_view>

#include "media/audio.hpp"
#include "media/media_error.hpp"

namespace vexilor {

namespace {

constexpr const char* no_display =
    "cannot open the window: no display to show it on (is DISPLAY set?)";

// Whether this SDL opens its windows through X11 or Wayland, as on Linux and the BSDs, going by
// its own build facts in SDL_config.h. Where it has a windowing system of the platform's own
// (Windows, macOS, iOS, Android, Haiku), no display is named in the environment: SDL decides.
#if (defined(SDL_VIDEO_DRIVER_X11) || defined(SDL_VIDEO_DRIVER_WAYLAND)) &&   \
    !(defined(SDL_VIDEO_DRIVER_WINDOWS) || defined(SDL_VIDEO_DRIVER_WINRT) || \
      defined(SDL_VIDEO_DRIVER_COCOA) || defined(SDL_VIDEO_DRIVER_UIKIT) ||   \
      defined(SDL_VIDEO_DRIVER_ANDROID) || defined(SDL_VIDEO_DRIVER_HAIKU))
constexpr bool windows_open_through_x11_or_wayland = true;
#else
constexpr bool windows_open_through_x11_or_wayland = false;
#endif

// Whether there is an X or Wayland display to open the window on, or a video driver asked for
// by name (SDL_VIDEODRIVER=kmsdrm on a text console, say). Without one the game stops before
// SDL probes its drivers, some of which print their own complaints.
bool display_named() {
    const auto set = [](const char* name) {
        const char* const value = SDL_getenv(name);
        return value != nullptr && *value != '\0';
    };
    return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("SDL_VIDEODRIVER");
}

// With no display SDL falls back to drivers that draw into memory, and the game would run
// where nobody can see it. Those drivers are used only when asked for by name (as the tests do
// with SDL_VIDEODRIVER=dummy).
bool video_driver_shows_windows() {
    const std::string driver = SDL_GetCurrentVideoDriver();
    if (driver != "offscreen" && driver != "dummy") {
        return true;
    }
    const char* const asked = SDL_getenv("SDL_VIDEODRIVER");
    return asked != nullptr && driver == asked;
}

// Whether the renderer is SDL's software renderer, which draws straight into the window's
// surface.
bool is_software_renderer(SDL_Renderer* renderer) {
    SDL_RendererInfo info{};
    return SDL_GetRendererInfo(renderer, &info) == 0 && std::string_view(info.name) == "software";
}

// SDL's software renderer clears with non-temporal stores, which bypass the cache: on the
// machines we measured that takes about four times as long as a plain memset of the same
// 1.9 MB, and was two thirds of the cost of a frame (bench/ has the figures). As that renderer
// draws straight into the window's surface, once its queued drawing has run a black fill can be
// written there directly. Gives false, having done nothing, where that does not hold.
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

MediaServices::MediaServices(const std::string& caption, int width, int height)
    : picture_size_{width, height} {
    const auto fail = [this](const std::string& what) {
        const std::string reason = what + ": " + last_media_error();
        close_window();
        throw MediaError(reason);
    };
    if (windows_open_through_x11_or_wayland && !display_named()) {
        throw MediaError(no_display);
    }
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0) {
        throw MediaError("cannot start SDL: " + last_media_error());
    }
    libraries_started_ = true;
    if (!video_driver_shows_windows()) {
        close_window();
        throw MediaError(no_display);
    }
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
        fail("cannot start SDL_image");
    }
    if (TTF_Init() != 0) {
        fail("cannot start SDL_ttf");
    }
    audio_ = std::make_unique<Audio>();
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    window_ = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               width, height, SDL_WINDOW_SHOWN | SDL_WINDOW_RESIZABLE);
    if (window_ == nullptr) {
        fail("cannot open the window");
    }
    // SDL's software renderer, drawing into the window's own memory (shared with the X server
    // on X11): it draws a whole frame of this game in well under a millisecond and is ready at
    // once, where an OpenGL renderer, or a window surface kept in an OpenGL texture, first takes
    // a few hundred milliseconds to set up without a graphics card (bench/ has the figures).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) {
        fail("cannot draw into the window");
    }
    draws_into_window_memory_ = is_software_renderer(renderer_);
}

MediaServices::~MediaServices() {
    close_window();
}

void MediaServices::close_window() {
    audio_.reset();
    if (offscreen_ != nullptr) {
        SDL_DestroyTexture(offscreen_);
        offscreen_ = nullptr;
        drawing_offscreen_ = false;
    }
    if (renderer_ != nullptr) {
        SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
    }
    if (window_ != nullptr) {
        SDL_DestroyWindow(window_);
        window_ = nullptr;
    }
    if (libraries_started_) {
        libraries_started_ = false;
        if (TTF_WasInit() != 0) {
            TTF_Quit();
        }
        IMG_Quit();
        SDL_Quit();
    }
}

Image MediaServices::load_image(const std::string& file) {
    SDL_Texture* texture = IMG_LoadTexture(renderer_, file.c_str());
    if (texture == nullptr) {
        throw MediaError("cannot load picture \"" + file + "\": " + last_media_error());
    }
    int width = 0;
    int height = 0;
    SDL_QueryTexture(texture, nullptr, nullptr, &width, &height);
    return Image(texture, width, height);
}

void MediaServices::draw_image(const Image& image, int x, int y) {
    if (image.texture() == nullptr) {
        return;
    }
    const SDL_Rect target{x, y, image.width(), image.height()};
    SDL_RenderCopy(renderer_, image.texture(), nullptr, &target);
}

void MediaServices::fill_screen(Colour colour) {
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

// The offscreen picture's black fill, for the reason clear_window_memory() gives: copied from a
// black picture kept for it, once the renderer's queued drawing has run. Gives false, having
// done nothing, where black is not a zero word.
bool MediaServices::clear_offscreen(Colour colour) {
    if (colour.r != 0 || colour.g != 0 || colour.b != 0 || black_picture_.empty()) {
        return false;
    }
    SDL_RenderFlush(renderer_);
    return SDL_UpdateTexture(offscreen_, nullptr, black_picture_.data(), picture_size_.width * 4) ==
           0;
}

void MediaServices::present_frame() {
    if (drawing_offscreen_) {
        present_scaled();
    } else {
        SDL_RenderPresent(renderer_);
    }
}

Letterbox MediaServices::letterbox() const {
    Size window;
    SDL_GetWindowSize(window_, &window.width, &window.height);
    return Letterbox(picture_size_, window);
}

// At the picture's own size the frame is drawn straight into the window's memory, as fast as
// that goes; at any other it is drawn offscreen at the picture's size, so that every frame is
// drawn alike whatever the window's size, and scaled into the window when presented. A resize
// takes effect from the next frame: SDL makes the window's memory anew when its size changes.
void MediaServices::follow_window_size() {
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

void MediaServices::present_scaled() {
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
void MediaServices::show_changes(const Letterbox& shown, SDL_Surface* surface) {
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

Font MediaServices::load_font(const std::string& file, int points) {
    TTF_Font* font = TTF_OpenFont(file.c_str(), points);
    if (font == nullptr) {
        throw MediaError("cannot load font \"" + file + "\": " + last_media_error());
    }
    return Font(font, points);
}

Image MediaServices::render_text(const Font& font, const std::string& text, Colour colour) {
    SDL_Surface* surface = TTF_RenderUTF8_Blended(font.handle(), text.c_str(),
                                                  SDL_Color{colour.r, colour.g, colour.b, 255});
    if (surface == nullptr) {
        return Image(nullptr, 0, 0);
    }
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
    const int width = surface->w;
    const int height = surface->h;
    SDL_FreeSurface(surface);
    if (texture == nullptr) {
        return Image(nullptr, 0, 0);
    }
    return Image(texture, width, height);
}

Picture MediaServices::read_frame() const {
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

void MediaServices::play_sound(const std::string& file) {
    if (sound_listener_) {
        sound_listener_(file, SoundKind::effect);
    }
    audio_->play_sound(file);
}

void MediaServices::play_music_once(const std::string& file) {
    if (sound_listener_) {
        sound_listener_(file, SoundKind::music);
    }
    audio_->play_music_once(file);
}

bool MediaServices::has_audio() const {
    return audio_->available();
}

std::size_t MediaServices::sounds_held() const {
    return audio_->chunks_held();
}

std::vector<InputEvent> MediaServices::poll_events() {
    audio_->release_finished();
    std::vector<InputEvent> events;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
        switch (event.type) {
            case SDL_QUIT:
                events.push_back(InputEvent::quit());
                break;
            case SDL_KEYDOWN:
                if (event.key.repeat == 0) {
                    events.push_back(InputEvent::key_press(static_cast<Key>(event.key.keysym.sym)));
                }
                break;
            case SDL_KEYUP:
                events.push_back(InputEvent::key_release(static_cast<Key>(event.key.keysym.sym)));
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                    event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                    scaled_into_ = nullptr;  // the bars are sent again with the next frame
                }
                break;
            case SDL_MOUSEBUTTONDOWN: {
                const Point at = letterbox().to_picture(Point{event.button.x, event.button.y});
                events.push_back(InputEvent::mouse_press(at.x, at.y, event.button.button));
                break;
            }
            default:
                break;
        }
    }
    if (listeners_.events) {
        listeners_.events(events);
    }
    return events;
}

Point MediaServices::mouse_position() const {
    Point in_window;
    SDL_GetMouseState(&in_window.x, &in_window.y);
    const Point position = letterbox().to_picture(in_window);
    if (listeners_.pointer) {
        listeners_.pointer(position);
    }
    return position;
}

std::uint32_t MediaServices::ticks() const {
    const std::uint32_t reading = ticks_source_     ? ticks_source_()
                                  : scripted_ticks_ ? *scripted_ticks_
                                                    : SDL_GetTicks();
    if (listeners_.ticks) {
        listeners_.ticks(reading);
    }
    return reading;
}

void MediaServices::hold_frame_rate(FrameClock& clock, int rate) {
    if (!scripted_ticks_ && !ticks_source_) {
        clock.hold_frame_rate(rate);
    }
}

int MediaServices::random_int(int low, int high) {
    const int value = random_.random_int(low, high);
    if (listeners_.draw) {
        listeners_.draw(value);
    }
    return value;
}

void MediaServices::push_event(const InputEvent& input) {
    SDL_Event event{};
    switch (input.kind) {
        case InputEvent::Kind::quit:
            event.type = SDL_QUIT;
            break;
        case InputEvent::Kind::key_press:
        case InputEvent::Kind::key_release: {
            const bool press = input.kind == InputEvent::Kind::key_press;
            event.type = press ? SDL_KEYDOWN : SDL_KEYUP;
            event.key.state = press ? SDL_PRESSED : SDL_RELEASED;
            event.key.windowID = SDL_GetWindowID(window_);
            event.key.keysym.sym = static_cast<SDL_Keycode>(input.key);
            break;
        }
        case InputEvent::Kind::mouse_press: {
            const Point at = letterbox().to_window(Point{input.x, input.y});
            event.type = SDL_MOUSEBUTTONDOWN;
            event.button.windowID = SDL_GetWindowID(window_);
            event.button.state = SDL_PRESSED;
            event.button.button = static_cast<Uint8>(input.button);
            event.button.clicks = 1;
            event.button.x = at.x;
            event.button.y = at.y;
            break;
        }
    }
    SDL_PushEvent(&event);
}

void MediaServices::move_pointer(int x, int y) {
    const Point at = letterbox().to_window(Point{x, y});
    SDL_WarpMouseInWindow(window_, at.x, at.y);
}

}  // namespace vexilor
