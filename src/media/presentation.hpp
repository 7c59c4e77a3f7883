#pragma once

#include <cstdint>
#include <vector>

#include "media/colour.hpp"
#include "media/letterbox.hpp"
#include "media/picture.hpp"
#include "media/point.hpp"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;

namespace vexilor {

// How the game's picture, always drawn at its own size, reaches a window of any size.
//
// At the picture's own size a frame is drawn straight into the window's memory. At any other it
// is drawn offscreen at the picture's size, read back when presented, and scaled into the window
// as Letterbox tells, bars and all; after the first frame into new window memory, only the rows
// that changed are scaled and sent to the display. A black fill, the costliest drawing of a
// frame, is written straight into memory wherever that holds.
//
// The window and its renderer belong to the caller and must outlive this.
class Presentation {
  public:
    Presentation(SDL_Window* window, SDL_Renderer* renderer, Size picture);
    ~Presentation();
    Presentation(const Presentation&) = delete;
    Presentation& operator=(const Presentation&) = delete;

    // Starts a frame, drawn into the window or offscreen as the window's size now asks, by
    // filling the picture with one colour.
    void fill(Colour colour);
    // Shows the frame drawn since fill() in the window.
    void present();
    // The picture as drawn so far (at its own size, whatever the window's).
    Picture read() const;

    // How the picture is shown in the window at its size now.
    Letterbox letterbox() const;
    // The window was resized or uncovered: the next frame is sent whole, bars included.
    void window_changed() { scaled_into_ = nullptr; }

  private:
    // Chooses, at the start of a frame, whether it is drawn straight into the window (at the
    // picture's size) or offscreen (at any other).
    void follow_window_size();
    bool clear_offscreen(Colour colour);
    // Shows the offscreen picture, scaled, in the window.
    void present_scaled();
    // Scales into the window's memory what changed since the last frame, and shows it.
    void show_changes(const Letterbox& shown, SDL_Surface* surface);

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    // The picture's size, which the window opens at.
    Size picture_size_;
    // Whether the renderer draws straight into the window's memory, so a black fill may too.
    bool draws_into_window_memory_ = false;
    // While the window has another size than the picture, the frame is drawn into this picture
    // of its own (made the first time it is needed), and shown scaled at present().
    SDL_Texture* offscreen_ = nullptr;
    bool drawing_offscreen_ = false;
    // A black picture to fill the offscreen one with: empty where black is not a zero word.
    std::vector<std::uint32_t> black_picture_;
    // The offscreen picture's pixels, read back to be scaled into the window.
    std::vector<std::uint32_t> scaling_buffer_;
    // The window memory the last scaled frame went into, whose bars are black already, and the
    // picture it shows.
    const void* scaled_into_ = nullptr;
    Size scaled_size_;
    std::vector<std::uint32_t> shown_picture_;
};

}  // namespace vexilor
