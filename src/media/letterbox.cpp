/*
 * Places a picture in a window and copies its pixels there. The constructor works out the
 * placement once, and the mappings and both drawing functions go by it. to_picture() rounds down
 * and to_window() rounds up, so the two agree on where each block starts; draw_rows() needs this
 * to find its window rows and then their source pixels. draw() blackens the bars and leaves the
 * rest to draw_rows().
 */
#include "media/letterbox.hpp"

#include <algorithm>
#include <cstring>
#include <vector>

namespace vexilor {

namespace {

// A whole-number scale is taken when it fills at least this share of the largest fit.
constexpr std::int64_t whole_share_tenths = 9;

// Rounds towards minus infinity, so that a bar left of or above the picture maps below zero.
int floor_div(std::int64_t numerator, std::int64_t denominator) {
    std::int64_t quotient = numerator / denominator;
    // Division truncates towards zero, so -1 / 2 gives 0, which would put a bar pixel in the
    // picture; the step down makes it -1.
    if ((numerator % denominator != 0) && ((numerator < 0) != (denominator < 0))) {
        --quotient;
    }
    return static_cast<int>(quotient);
}

int ceil_div(std::int64_t numerator, std::int64_t denominator) {
    return -floor_div(-numerator, denominator);
}

Rect place(Size picture, Size window) {
    if (picture.width <= 0 || picture.height <= 0 || window.width <= 0 || window.height <= 0) {
        return Rect{};
    }
    const std::int64_t pw = picture.width;
    const std::int64_t ph = picture.height;
    const std::int64_t ww = window.width;
    const std::int64_t wh = window.height;
    // The largest fit with the proportions kept, its short side rounded to the nearest pixel.
    std::int64_t width = ww;
    std::int64_t height = wh;
    // Compares ww / pw with wh / ph without fractions; the smaller ratio limits the scale. A 3 x 2
    // picture in a 100 x 100 window is limited by width, and its height is (400 + 3) / 6 = 67.
    if (ww * ph <= wh * pw) {
        height = (2 * ww * ph + pw) / (2 * pw);
    } else {
        width = (2 * wh * pw + ph) / (2 * ph);
    }
    const std::int64_t whole = std::min(ww / pw, wh / ph);
    // Below 1 the picture is larger than the window and only the largest fit will do. Width alone
    // is tested, as both sizes keep the proportions: 800 x 600 in 1700 x 1300 fits 1700 wide, and
    // twice its size passes with 16000 against 15300.
    if (whole >= 1 && whole * pw * 10 >= width * whole_share_tenths) {
        width = whole * pw;
        height = whole * ph;
    }
    return Rect{static_cast<int>((ww - width) / 2), static_cast<int>((wh - height) / 2),
                static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace

Letterbox::Letterbox(Size picture, Size window)
    : picture_(picture), window_(window), placement_(place(picture, window)) {}

bool Letterbox::one_to_one() const {
    return window_ == picture_ && placement_ == Rect{0, 0, picture_.width, picture_.height};
}

Point Letterbox::to_picture(Point window) const {
    // An empty placement would make the divisions below divide by zero.
    if (placement_.width <= 0 || placement_.height <= 0) {
        return Point{-1, -1};
    }
    return Point{floor_div(static_cast<std::int64_t>(window.x - placement_.left) * picture_.width,
                           placement_.width),
                 floor_div(static_cast<std::int64_t>(window.y - placement_.top) * picture_.height,
                           placement_.height)};
}

Point Letterbox::to_window(Point picture) const {
    if (placement_.width <= 0 || placement_.height <= 0) {
        return Point{-1, -1};
    }
    // Rounding down would name the last pixel of the block before: with 2 picture columns over 3
    // window columns, column 1 starts at ceil(3 / 2) = 2, and to_picture() maps 2 back to 1.
    return Point{placement_.left + ceil_div(static_cast<std::int64_t>(picture.x) * placement_.width,
                                            picture_.width),
                 placement_.top + ceil_div(static_cast<std::int64_t>(picture.y) * placement_.height,
                                           picture_.height)};
}

void Letterbox::draw(const std::uint32_t* picture, int picture_pitch, std::uint32_t* window,
                     int window_pitch) const {
    const auto bytes = [](int pixels) {
        return static_cast<std::size_t>(pixels) * sizeof(std::uint32_t);
    };
    const int right = placement_.left + placement_.width;
    const int bottom = placement_.top + placement_.height;
    for (int y = 0; y < window_.height; ++y) {
        std::uint32_t* const row = window + static_cast<std::ptrdiff_t>(y) * window_pitch;
        if (y < placement_.top || y >= bottom) {
            std::memset(row, 0, bytes(window_.width));
        } else {
            std::memset(row, 0, bytes(placement_.left));
            std::memset(row + right, 0, bytes(window_.width - right));
        }
    }
    draw_rows(picture, picture_pitch, window, window_pitch, 0, picture_.height);
}

Rect Letterbox::draw_rows(const std::uint32_t* picture, int picture_pitch, std::uint32_t* window,
                          int window_pitch, int first_row, int end_row) const {
    if (placement_.width <= 0 || placement_.height <= 0 || first_row >= end_row) {
        return Rect{};
    }
    const int left = placement_.left;
    const int top = to_window(Point{0, first_row}).y;
    // Ends where the next row's block starts, so adjoining ranges neither overlap nor leave a gap.
    // In a shrunken picture a range may have no window row of its own, and the rectangle returned
    // then has height 0.
    const int bottom = to_window(Point{0, end_row}).y;
    // The picture column shown in each column of the placement.
    std::vector<int> columns(static_cast<std::size_t>(placement_.width));
    for (int x = 0; x < placement_.width; ++x) {
        columns[static_cast<std::size_t>(x)] = to_picture(Point{left + x, top}).x;
    }
    const auto row_of = [&](int y) {
        return window + static_cast<std::ptrdiff_t>(y) * window_pitch + left;
    };
    int last_source_row = -1;
    for (int y = top; y < bottom; ++y) {
        std::uint32_t* const row = row_of(y);
        const int source_row = to_picture(Point{left, y}).y;
        // The row above was written by this same call, since -1 matches no source row on the first
        // pass.
        if (source_row == last_source_row) {
            // The block's next row is the same as the one above it.
            std::memcpy(row, row_of(y - 1),
                        static_cast<std::size_t>(placement_.width) * sizeof(std::uint32_t));
            continue;
        }
        last_source_row = source_row;
        const std::uint32_t* const source =
            picture + static_cast<std::ptrdiff_t>(source_row) * picture_pitch;
        std::uint32_t* out = row;
        for (const int column : columns) {
            *out++ = source[column];
        }
    }
    return Rect{left, top, placement_.width, bottom - top};
}

}  // namespace vexilor
