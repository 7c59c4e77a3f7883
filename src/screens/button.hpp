#pragma once

#include <string>

#include "media/image.hpp"
#include "media/input_event.hpp"
#include "media/media_services.hpp"
#include "media/rect.hpp"

namespace vexilor {

// A picture button that lights up under the pointer and reports presses inside it.
class Button {
  public:
    Button(MediaServices& media, const std::string& normal_file, const std::string& hover_file,
           int x, int y);
    Button(const Button&) = delete;
    Button& operator=(const Button&) = delete;

    // Chooses the picture from where the pointer is now.
    void update(const MediaServices& media);
    // True for a press of any mouse button inside rect.
    bool clicked(const InputEvent& event) const;
    // True for a click (clicked) or a controller's press of the screen's button (confirm): each
    // screen has one button, which either presses.
    bool pressed(const InputEvent& event) const;
    // update, then the chosen picture at the button's corner.
    void draw(MediaServices& screen);

    Image normal_image;
    Image hover_image;
    const Image* image;
    Rect rect;
};

}  // namespace vexilor
