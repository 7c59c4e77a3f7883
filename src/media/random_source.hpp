#pragma once

#include <functional>
#include <random>

namespace vexilor {

// Uniform whole numbers with both ends included. A script may take the place of the engine.
class RandomSource {
  public:
    using Script = std::function<int(int low, int high)>;

    RandomSource();

    int random_int(int low, int high);
    void script(Script draws) { script_ = std::move(draws); }

  private:
    std::mt19937 engine_;
    Script script_;
};

}  // namespace vexilor
