/*
 * Holds the pixel work behind the pictures: filling, blending, enlarging, measuring clear edges
 * and encoding to PNG. fill and draw clip to the picture before they reach set and at, which do no
 * bounds check of their own. fill replaces pixels, alpha included, while draw goes through blend
 * and mixes them with what is there. encode_png flattens the finished pixels into bytes for
 * libpng.
 */
#include "image.hpp"

#include <png.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace assetgen {

Image::Image(int width, int height, Rgba fill)
    : width_(width),
      height_(height),
      pixels_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), fill) {
    if (width <= 0 || height <= 0) {
        throw std::runtime_error("a picture must be at least 1 x 1 pixels");
    }
}

void Image::fill(int x, int y, int w, int h, Rgba colour) {
    for (int row = std::max(y, 0); row < std::min(y + h, height_); ++row) {
        for (int column = std::max(x, 0); column < std::min(x + w, width_); ++column) {
            set(column, row, colour);
        }
    }
}

void Image::blend(int x, int y, Rgba colour) {
    // Leaving early on zero alpha also keeps the division in mix valid, since alpha is then at
    // least 1.
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || colour.a == 0) {
        return;
    }
    Rgba under = at(x, y);
    // Source over, in whole numbers so that every machine gets the same bytes.
    int source_alpha = colour.a;
    // What still shows of the pixel below. Source alpha 128 over an opaque pixel gives 255 * 127 /
    // 255 = 127, so alpha is 255; white over black then mixes to (255 * 128 + 127) / 255 = 128.
    int under_alpha = under.a * (255 - source_alpha) / 255;
    int alpha = source_alpha + under_alpha;
    auto mix = [&](std::uint8_t top, std::uint8_t bottom) {
        // Adding alpha / 2 rounds to the nearest value instead of down.
        int value = (top * source_alpha + bottom * under_alpha + alpha / 2) / alpha;
        return static_cast<std::uint8_t>(value);
    };
    set(x, y,
        Rgba{mix(colour.r, under.r), mix(colour.g, under.g), mix(colour.b, under.b),
             static_cast<std::uint8_t>(alpha)});
}

void Image::draw(const Image& other, int x, int y) {
    for (int row = 0; row < other.height(); ++row) {
        for (int column = 0; column < other.width(); ++column) {
            blend(x + column, y + row, other.at(column, row));
        }
    }
}

Image Image::scaled(int scale) const {
    if (scale < 1) {
        throw std::runtime_error("a scale must be 1 or more");
    }
    Image big(width_ * scale, height_ * scale);
    for (int row = 0; row < height_; ++row) {
        for (int column = 0; column < width_; ++column) {
            // Cell (2, 1) at scale 4 fills the 4 x 4 block from (8, 4). fill copies the alpha
            // unchanged, so half-clear pixels stay as they were.
            big.fill(column * scale, row * scale, scale, scale, at(column, row));
        }
    }
    return big;
}

int Image::widest_clear_margin() const {
    auto row_clear = [&](int row) {
        for (int column = 0; column < width_; ++column) {
            if (at(column, row).a != 0) {
                return false;
            }
        }
        return true;
    };
    auto column_clear = [&](int column) {
        for (int row = 0; row < height_; ++row) {
            if (at(column, row).a != 0) {
                return false;
            }
        }
        return true;
    };
    int top = 0;
    // The bound ends the count on a fully transparent picture, whose result is the larger of its
    // width and height.
    while (top < height_ && row_clear(top)) {
        ++top;
    }
    int bottom = 0;
    while (bottom < height_ && row_clear(height_ - 1 - bottom)) {
        ++bottom;
    }
    int left = 0;
    while (left < width_ && column_clear(left)) {
        ++left;
    }
    int right = 0;
    while (right < width_ && column_clear(width_ - 1 - right)) {
        ++right;
    }
    return std::max({top, bottom, left, right});
}

std::vector<std::uint8_t> encode_png(const Image& image) {
    std::vector<std::uint8_t> rgba;
    rgba.reserve(image.pixels().size() * 4);
    for (const Rgba& pixel : image.pixels()) {
        rgba.insert(rgba.end(), {pixel.r, pixel.g, pixel.b, pixel.a});
    }

    png_image description{};
    description.version = PNG_IMAGE_VERSION;
    description.width = static_cast<png_uint_32>(image.width());
    description.height = static_cast<png_uint_32>(image.height());
    description.format = PNG_FORMAT_RGBA;

    // The first call measures, the second writes.
    png_alloc_size_t size = 0;
    // A row stride of 0 tells libpng the rows are packed without padding, as rgba is.
    if (!png_image_write_to_memory(&description, nullptr, &size, 0, rgba.data(), 0, nullptr)) {
        throw std::runtime_error(std::string("libpng: ") + description.message);
    }
    std::vector<std::uint8_t> bytes(size);
    if (!png_image_write_to_memory(&description, bytes.data(), &size, 0, rgba.data(), 0, nullptr)) {
        throw std::runtime_error(std::string("libpng: ") + description.message);
    }
    // size now holds the bytes really written, so nothing is left over after the end of the PNG.
    bytes.resize(size);
    png_image_free(&description);
    return bytes;
}

}  // namespace assetgen
