/*
 * Compares a captured frame with what should stand in it. Colours are compared without their alpha
 * byte, and pixels that fall outside the frame are passed over. The two checks that look for
 * something also demand that at least one telling pixel was compared, so that a picture or text
 * wholly outside the frame does not pass.
 */
#include "support/frame_checks.hpp"

namespace vexilor::testing {

namespace {
constexpr std::uint32_t rgb(std::uint32_t pixel) {
    return pixel & 0xffffffu;
}

bool inside(const Picture& frame, int x, int y) {
    return x >= 0 && y >= 0 && x < frame.width && y < frame.height;
}
}  // namespace

bool shows_picture(const Picture& frame, const Picture& picture, int x, int y) {
    bool compared = false;
    for (int row = 0; row < picture.height; ++row) {
        for (int column = 0; column < picture.width; ++column) {
            const std::uint32_t pixel = picture.at(column, row);
            if ((pixel >> 24) != 255 || !inside(frame, x + column, y + row)) {
                continue;
            }
            if (rgb(frame.at(x + column, y + row)) != rgb(pixel)) {
                return false;
            }
            compared = true;
        }
    }
    return compared;
}

bool shows_text(MediaServices& media, const Picture& frame, const Font& font,
                const std::string& text, int x, int y) {
    // The expected pixels come from the same renderer, drawn and read back, so edge smoothing is
    // the same on both sides. This overwrites the window, so the frame must have been read before
    // the call.
    const Image image = media.render_text(font, text, white);
    media.fill_screen(black);
    media.draw_image(image, x, y);
    const Picture expected = media.read_frame();
    bool ink = false;
    for (int row = y; row < y + image.height(); ++row) {
        for (int column = x; column < x + image.width(); ++column) {
            if (!inside(frame, column, row)) {
                continue;
            }
            if (rgb(frame.at(column, row)) != rgb(expected.at(column, row))) {
                return false;
            }
            // A blank text would match a black frame, so one pixel that is not black must be
            // expected inside the frame.
            ink = ink || rgb(expected.at(column, row)) != 0;
        }
    }
    return ink;
}

bool black_box(const Picture& frame, int x, int y, int width, int height) {
    for (int row = y; row < y + height; ++row) {
        for (int column = x; column < x + width; ++column) {
            if (inside(frame, column, row) && rgb(frame.at(column, row)) != 0) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace vexilor::testing
