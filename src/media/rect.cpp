/*
 * Places image-sized rectangles and tests them with half-open edges: the right and bottom edges
 * lie just outside.
 */
#include "media/rect.hpp"

#include "media/image.hpp"

namespace vexilor {

Rect Rect::at_corner(const Image& image, int x, int y) {
    return {x, y, image.width(), image.height()};
}

Rect Rect::centred_on(const Image& image, int x, int y) {
    // Integer division drops the half: a width of 5 centred on x = 10 starts at 8 and covers 8 to
    // 12.
    return {x - image.width() / 2, y - image.height() / 2, image.width(), image.height()};
}

bool rects_overlap(const Rect& a, const Rect& b) {
    if (a.width <= 0 || a.height <= 0 || b.width <= 0 || b.height <= 0) {
        return false;  // an empty rectangle has no pixel to share
    }
    return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
           b.top < a.top + a.height;
}

bool rect_contains(const Rect& r, int x, int y) {
    return r.left <= x && x < r.left + r.width && r.top <= y && y < r.top + r.height;
}

}  // namespace vexilor
