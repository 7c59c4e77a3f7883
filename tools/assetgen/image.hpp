#pragma once

#include <cstdint>
#include <vector>

#include "description.hpp"

namespace assetgen {

// An RGBA picture, row by row from the top left.
class Image {
  public:
    Image() = default;
    Image(int width, int height, Rgba fill = Rgba{});

    int width() const { return width_; }
    int height() const { return height_; }

    Rgba at(int x, int y) const { return pixels_[index(x, y)]; }
    void set(int x, int y, Rgba colour) { pixels_[index(x, y)] = colour; }

    // Sets every pixel of the rectangle, clipped to the picture.
    void fill(int x, int y, int w, int h, Rgba colour);
    // Paints the colour over what is there, as seen through its alpha.
    void blend(int x, int y, Rgba colour);
    // Paints another picture over this one with its top left at (x, y), clipped.
    void draw(const Image& other, int x, int y);
    // The picture with every pixel made a scale-by-scale block.
    Image scaled(int scale) const;

    // The widest fully transparent band along any of the four edges, in pixels.
    int widest_clear_margin() const;

    const std::vector<Rgba>& pixels() const { return pixels_; }

  private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
               static_cast<std::size_t>(x);
    }

    int width_ = 0;
    int height_ = 0;
    std::vector<Rgba> pixels_;
};

// The picture as the bytes of an 8-bit RGBA PNG file with no chunks that change from run to run.
std::vector<std::uint8_t> encode_png(const Image& image);

}  // namespace assetgen
