#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vexilor {

// Pixels in memory, 0xAARRGGBB row by row: a frame read back from the window or a picture file.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    std::uint32_t at(int x, int y) const { return pixels[offset(width, x, y)]; }

    // Where pixel (x, y) lies in a row-by-row buffer of the given width.
    static std::size_t offset(int width, int x, int y) {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
               static_cast<std::size_t>(x);
    }
};

// Reads a PNG file into memory. Throws MediaError when it cannot.
Picture load_picture(const std::string& file);

// Writes a picture as a PNG file. Throws MediaError when it cannot.
void save_picture(const Picture& picture, const std::string& file);

}  // namespace vexilor
