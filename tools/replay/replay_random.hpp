#pragma once

#include <cstdint>
#include <random>

namespace vexilor {

// The draws of a seeded replay: the same seed always gives the same draws.
class ReplayRandom {
  public:
    explicit ReplayRandom(std::uint32_t seed) : engine_(seed) {}
    int draw(int low, int high);

  private:
    std::mt19937 engine_;
};

}  // namespace vexilor
