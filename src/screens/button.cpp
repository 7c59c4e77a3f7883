/*
 * Draws one of two loaded pictures by where the pointer is and tests events against one rectangle
 * for both. That rectangle takes its size from the normal picture, so a hover picture of another
 * size leaves the area that reacts as it is.
 */
#include "screens/button.hpp"

namespace vexilor {

Button::Button(MediaServices& media, const std::string& normal_file, const std::string& hover_file,
               int x, int y)
    : normal_image(media.load_image(normal_file)),
      hover_image(media.load_image(hover_file)),
      image(&normal_image),
      rect(Rect::at_corner(normal_image, x, y)) {}

void Button::update(const MediaServices& media) {
    const Point pointer = media.mouse_position();
    image = rect_contains(rect, pointer.x, pointer.y) ? &hover_image : &normal_image;
}

bool Button::clicked(const InputEvent& event) const {
    return event.kind == InputEvent::Kind::mouse_press && rect_contains(rect, event.x, event.y);
}

bool Button::pressed(const InputEvent& event) const {
    return clicked(event) || event.kind == InputEvent::Kind::confirm;
}

void Button::draw(MediaServices& screen) {
    update(screen);
    screen.draw_image(*image, rect.left, rect.top);
}

}  // namespace vexilor
