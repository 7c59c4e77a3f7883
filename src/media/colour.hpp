/*
 * An RGB colour with eight bits a channel, black unless set otherwise.
 */
#pragma once

#include <cstdint>

namespace vexilor {

struct Colour {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
};

inline constexpr Colour black{0, 0, 0};
inline constexpr Colour white{255, 255, 255};

}  // namespace vexilor
