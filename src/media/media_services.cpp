#include "media/media_services.hpp"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <iostream>
#include <string>

#include "media/audio.hpp"
#include "media/controllers.hpp"
#include "media/key_map.hpp"
#include "media/media_error.hpp"
#include "media/platform.hpp"
#include "media/presentation.hpp"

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

// The type of event push_event() queues for the screen's button pressed from a controller. SDL
// hands out the numbers for a program's own events once for the whole process.
Uint32 confirm_event_type() {
    static const Uint32 type = SDL_RegisterEvents(1);
    return type;
}

// Where a key is on the keyboard: SDL's scan codes are places (X11 gives them by the key's
// place on a US keyboard, whatever the layout).
KeyPlace place_of(SDL_Scancode scancode) {
    switch (scancode) {
        case SDL_SCANCODE_A:
            return KeyPlace::a;
        case SDL_SCANCODE_D:
            return KeyPlace::d;
        case SDL_SCANCODE_SPACE:
            return KeyPlace::space;
        default:
            return KeyPlace::other;
    }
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
    platform::prepare_libraries();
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
    if (platform::reads_controllers_through_sdl()) {
        // Standard output is kept for the record file's own message.
        controllers_ = std::make_unique<Controllers>(std::cerr);
    }
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    const Uint32 window_flags = platform::prepare_window();
    window_ = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               width, height, window_flags);
    if (window_ == nullptr) {
        fail("cannot open the window");
    }
    // Keys are read as keys, never as text: no input method may take them.
    SDL_StopTextInput();
    // SDL's software renderer, drawing into the window's own memory (shared with the X server
    // on X11): it draws a whole frame of this game in well under a millisecond and is ready at
    // once, where an OpenGL renderer, or a window surface kept in an OpenGL texture, first takes
    // a few hundred milliseconds to set up without a graphics card (docs/performance.md has the
    // figures).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_ == nullptr) {
        fail("cannot draw into the window");
    }
    presentation_ = std::make_unique<Presentation>(window_, renderer_, picture_size_);
}

MediaServices::~MediaServices() {
    close_window();
}

void MediaServices::close_window() {
    audio_.reset();
    controllers_.reset();
    presentation_.reset();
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
    presentation_->fill(colour);
}

void MediaServices::present_frame() {
    if (frames_shown_) {
        presentation_->present();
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
    return presentation_->read();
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

bool MediaServices::music_held() const {
    return audio_->music_held();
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
                    events.push_back(InputEvent::key_press(key_down(event.key.keysym)));
                }
                break;
            case SDL_KEYUP:
                events.push_back(InputEvent::key_release(key_up(event.key.keysym)));
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                    event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                    presentation_->window_changed();
                }
                // As SDL lets go of the keys then.
                if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && controllers_) {
                    controllers_->release_all(events);
                }
                break;
            case SDL_MOUSEBUTTONDOWN: {
                const Point at =
                    presentation_->letterbox().to_picture(Point{event.button.x, event.button.y});
                events.push_back(InputEvent::mouse_press(at.x, at.y, event.button.button));
                break;
            }
            default:
                if (event.type == confirm_event_type()) {
                    events.push_back(InputEvent::confirm());
                } else if (controllers_) {
                    controllers_->take(event, events);
                }
                break;
        }
    }
    if (listeners_.events) {
        listeners_.events(events);
    }
    return events;
}

Key MediaServices::key_down(const SDL_Keysym& key) {
    const Key game = game_key(key.sym, place_of(key.scancode));
    if (key.scancode != SDL_SCANCODE_UNKNOWN) {
        keys_down_[key.scancode] = game;
    }
    return game;
}

Key MediaServices::key_up(const SDL_Keysym& key) {
    // The key that this physical key pressed, whatever it gives now.
    const auto held = keys_down_.find(key.scancode);
    if (key.scancode == SDL_SCANCODE_UNKNOWN || held == keys_down_.end()) {
        return game_key(key.sym, place_of(key.scancode));
    }
    const Key game = held->second;
    keys_down_.erase(held);
    return game;
}

Point MediaServices::mouse_position() const {
    Point in_window;
    SDL_GetMouseState(&in_window.x, &in_window.y);
    const Point position =
        scripted_pointer_ ? *scripted_pointer_ : presentation_->letterbox().to_picture(in_window);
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

// Seams for scripted play and recording.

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
            event.key.keysym.scancode = input.key == Key::a   ? SDL_SCANCODE_A
                                        : input.key == Key::d ? SDL_SCANCODE_D
                                        : input.key == Key::space
                                            ? SDL_SCANCODE_SPACE
                                            : SDL_GetScancodeFromKey(event.key.keysym.sym);
            break;
        }
        case InputEvent::Kind::mouse_press: {
            const Point at = presentation_->letterbox().to_window(Point{input.x, input.y});
            event.type = SDL_MOUSEBUTTONDOWN;
            event.button.windowID = SDL_GetWindowID(window_);
            event.button.state = SDL_PRESSED;
            event.button.button = static_cast<Uint8>(input.button);
            event.button.clicks = 1;
            event.button.x = at.x;
            event.button.y = at.y;
            break;
        }
        case InputEvent::Kind::confirm:
            event.type = confirm_event_type();
            break;
    }
    SDL_PushEvent(&event);
}

void MediaServices::move_pointer(int x, int y) {
    const Point at = presentation_->letterbox().to_window(Point{x, y});
    if (!platform::move_pointer(window_, at)) {
        // Where the program cannot move the pointer (a page cannot move the browser's), the
        // game reads this position instead from now on.
        scripted_pointer_ = Point{x, y};
    }
}

}  // namespace vexilor
