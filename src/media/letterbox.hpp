#pragma once

#include <cstdint>

#include "media/point.hpp"
#include "media/rect.hpp"

namespace vexilor {

// How the game's picture is shown in a window of any size: as large as the window allows with
// its proportions kept, centred, with black bars on the spare sides, every picture pixel shown
// as a block of window pixels (nearest neighbour, never smoothed).
//
// The scale is a whole number whenever a whole number fills at least nine tenths of what the
// largest fit would: then every picture pixel is the same square block. Otherwise (a 1920 x 1080
// screen is one case, where a whole number would leave the picture at its first size) the
// picture takes the largest fit, and its pixels are blocks of two neighbouring sizes.
//
// Window pixels map to picture pixels, and back, with no clamping: a window pixel on a bar maps
// outside the picture.
class Letterbox {
  public:
    Letterbox(Size picture, Size window);

    Size picture() const { return picture_; }
    Size window() const { return window_; }
    // Where the picture lies in the window. Empty when the window has no pixels.
    const Rect& placement() const { return placement_; }
    // True when the picture is shown pixel for pixel at the window's top-left corner, filling it.
    bool one_to_one() const;

    // The picture pixel shown at this window pixel; outside the picture for a bar.
    Point to_picture(Point window) const;
    // The top-left window pixel of the block showing this picture pixel (with the picture larger
    // than the window, the nearest pixel that shows it or a later one).
    Point to_window(Point picture) const;

    // Drawing, into 32-bit pixels row by row; a pitch counts pixels from one row's start to the
    // next. draw() draws the whole picture, scaled, and the bars black (a zero word);
    // draw_rows() only the picture's rows first_row to end_row - 1, into the window pixels that
    // show them, and gives that window rectangle.
    void draw(const std::uint32_t* picture, int picture_pitch, std::uint32_t* window,
              int window_pitch) const;
    Rect draw_rows(const std::uint32_t* picture, int picture_pitch, std::uint32_t* window,
                   int window_pitch, int first_row, int end_row) const;

  private:
    Size picture_;
    Size window_;
    Rect placement_;
};

}  // namespace vexilor
