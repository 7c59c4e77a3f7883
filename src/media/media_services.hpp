#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "media/colour.hpp"
#include "media/font.hpp"
#include "media/frame_clock.hpp"
#include "media/image.hpp"
#include "media/input_event.hpp"
#include "media/picture.hpp"
#include "media/point.hpp"
#include "media/random_source.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Keysym;

namespace vexilor {

class Audio;
class Controllers;
class Presentation;

// How a sound was started: as an effect on a channel of its own, or in the one music stream.
enum class SoundKind { effect, music };

// The game's one window with its drawing, sound, input, clock and chance: everything a pass of
// the game asks of SDL goes through here. Where the desktop's window and the browser's canvas
// differ, it asks media/platform.hpp; the page around the canvas is BrowserPage's
// (media/browser/), and the record file is the game's own (records/).
//
// Tests may script exactly four things: the clock that ticks() reads, the draws of
// random_int(), the input events, and a listener told of every sound the game starts. A
// recording listens to what the game is handed, and a replay hands it the same again.
class MediaServices {
  public:
    // Starts the media libraries and opens the window. Throws MediaError when the libraries
    // cannot start or the window cannot open. Without an audio device the game runs silently.
    //
    // The window opens at the picture's size, width x height, and the player may resize it,
    // maximise it or make it full screen; the game still draws a picture of width x height, and
    // shows it scaled as Letterbox tells. Every position the game is given or gives (drawing,
    // the pointer, mouse presses) is in the picture's pixels.
    MediaServices(const std::string& caption, int width, int height);
    ~MediaServices();
    MediaServices(const MediaServices&) = delete;
    MediaServices& operator=(const MediaServices&) = delete;

    // Shuts the window, the sound and the libraries down. Called once at the end (the
    // destructor does it otherwise); every image and font must be gone before.
    void close_window();

    // Pictures and text. Loading throws MediaError when the file is missing or unreadable.
    Image load_image(const std::string& file);
    void draw_image(const Image& image, int x, int y);
    void fill_screen(Colour colour);
    // Shows the picture drawn, unless showing is off.
    void present_frame();
    // While off, present_frame() shows nothing: a page that runs several passes at one frame
    // call of the browser shows only the last one's picture. On from the start.
    void show_frames(bool shown) { frames_shown_ = shown; }
    Font load_font(const std::string& file, int points);
    Image render_text(const Font& font, const std::string& text, Colour colour);
    // The picture as drawn so far (at its own size, whatever the window's).
    Picture read_frame() const;

    // Sound. Each effect is loaded from its file at every call. The audio device opens with the
    // window, or where it does not (platform.hpp) at open_audio(): silent until then.
    void open_audio();
    void play_sound(const std::string& file);
    void play_music_once(const std::string& file);
    bool has_audio() const;
    // How many sound chunks are held, playing or not yet freed.
    std::size_t sounds_held() const;
    // Whether a music file is held for the stream: the last one that loaded, until the next
    // start replaces or frees it.
    bool music_held() const;

    // Input. Held keys do not repeat. A key is the game's key its layout and place make it when
    // it goes down (game_key), and its release releases that, whatever it gives then. Positions are
    // picture pixels: a window pixel on a bar left of or above the picture gives a negative
    // position, and one right of or below it a position past the picture's size. Game
    // controllers, wherever SDL reads them (platform.hpp), are played as the keys and as a press
    // of the screen's button (Controllers, PadInput), each event in its place among the others;
    // the window losing the focus lets go whatever they held.
    std::vector<InputEvent> poll_events();
    Point mouse_position() const;
    // The one way in for input that does not come through SDL's own devices: the page's keys,
    // touch controls and controllers (media/browser/), and the play that tests, benchmarks and
    // the replay tools script. The event joins SDL's queue behind what is there, and
    // poll_events() hands it over in its place, as if the player had made it through SDL: a key
    // is the game's key (its release releases it), a mouse press's position is in picture
    // pixels, and a confirm is the screen's button pressed from a controller.
    void queue_input(const InputEvent& event);

    // Time and chance.
    std::uint32_t ticks() const;
    void hold_frame_rate(FrameClock& clock, int rate);
    int random_int(int low, int high);

    // Seams for scripted play and recording: the tests, the benchmarks and the replay tools use
    // them, the game itself never does (scripted input goes in with queue_input()).
    //
    // From now on ticks() reads this value, and hold_frame_rate() returns at once.
    void set_ticks(std::uint32_t milliseconds) { scripted_ticks_ = milliseconds; }
    void script_random(RandomSource::Script draws) { random_.script(std::move(draws)); }
    // Moves the pointer as if the user had moved it, to a position in picture pixels.
    void move_pointer(int x, int y);
    // Called with the file name of every sound effect or music the game starts, and which it is.
    void on_sound(std::function<void(const std::string& file, SoundKind kind)> listener) {
        sound_listener_ = std::move(listener);
    }
    // From now on ticks() asks source for every reading, and hold_frame_rate() returns at once.
    // While set, the source takes the place of set_ticks().
    void script_ticks(std::function<std::uint32_t()> source) { ticks_source_ = std::move(source); }
    // Told of everything the game is handed, as it is handed over: for recording a game.
    struct Listeners {
        std::function<void(std::uint32_t reading)> ticks;                  // every ticks()
        std::function<void(int value)> draw;                               // every random_int()
        std::function<void(const std::vector<InputEvent>& batch)> events;  // every poll_events()
        std::function<void(Point pointer)> pointer;                        // every mouse_position()
    };
    void listen(Listeners listeners) { listeners_ = std::move(listeners); }

  private:
    Key key_down(const SDL_Keysym& key);
    Key key_up(const SDL_Keysym& key);

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    // The picture's size, which the window opens at.
    Size picture_size_;
    std::unique_ptr<Presentation> presentation_;
    std::unique_ptr<Audio> audio_;
    std::unique_ptr<Controllers> controllers_;
    bool libraries_started_ = false;
    bool frames_shown_ = true;
    std::optional<std::uint32_t> scripted_ticks_;
    RandomSource random_;
    std::function<void(const std::string&, SoundKind)> sound_listener_;
    std::function<std::uint32_t()> ticks_source_;
    // Where move_pointer() put the pointer, where the program cannot move the real one (a page
    // cannot move the browser's): mouse_position() reads it instead.
    std::optional<Point> scripted_pointer_;
    Listeners listeners_;
    // The game's key each physical key held (by SDL's scan code) pressed.
    std::map<int, Key> keys_down_;
};

}  // namespace vexilor
