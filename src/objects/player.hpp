#pragma once

#include "media/image.hpp"
#include "media/media_services.hpp"

namespace vexilor {

// The player's gun ship, sliding along the bottom of the window.
class Player {
  public:
    // Fixed numbers of the rules, which follow neither the ship's picture nor the window: the
    // right one is the picture's width (shell/window_facts.hpp) less 64.
    static constexpr int left_limit = 0;
    static constexpr int right_limit = 663;

    explicit Player(MediaServices& media);

    void render(MediaServices& screen) const;
    // One frame of sideways motion, held within the limits.
    void movement();

    Image image;
    int x = 370;
    int y = 580;
    int x_change = 0;
};

}  // namespace vexilor
