#pragma once

namespace vexilor {

class Image;

// A rectangle of whole pixels, placed by its top-left corner.
struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;

    // The image's size with its top-left corner at (x, y).
    static Rect at_corner(const Image& image, int x, int y);
    // The image's size centred on (x, y); an odd pixel falls to the right and below.
    static Rect centred_on(const Image& image, int x, int y);

    friend bool operator==(const Rect&, const Rect&) = default;
};

// True when the two share at least one pixel; touching edges do not count.
bool rects_overlap(const Rect& a, const Rect& b);

// left <= x < left + width and top <= y < top + height.
bool rect_contains(const Rect& r, int x, int y);

}  // namespace vexilor
