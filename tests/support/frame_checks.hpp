#pragma once

#include <string>

#include "media/font.hpp"
#include "media/media_services.hpp"
#include "media/picture.hpp"

namespace vexilor::testing {

// Whether every opaque pixel of picture stands unchanged in frame with the picture's top-left
// corner at (x, y). A picture without opaque pixels never counts as shown.
bool shows_picture(const Picture& frame, const Picture& picture, int x, int y);

// Whether the frame shows text, white in font, with its top-left corner at (x, y): the text is
// drawn alone on black and its box compared pixel for pixel. Leaves the window drawn over.
bool shows_text(MediaServices& media, const Picture& frame, const Font& font,
                const std::string& text, int x, int y);

// Whether every pixel of the frame inside the box is black.
bool black_box(const Picture& frame, int x, int y, int width, int height);

}  // namespace vexilor::testing
