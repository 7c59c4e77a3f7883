/*
 * Starts with full lives and draws a heart for each one left.
 */
#include "objects/health.hpp"

namespace vexilor {

Health::Health(MediaServices& media, int max_lives_)
    : image(media.load_image("luv.png")), max_lives(max_lives_), lives(max_lives_) {}

void Health::render(MediaServices& screen) const {
    for (int i = 0; i < lives; ++i) {
        // Three lives put hearts at x = 654, 614 and 574.
        screen.draw_image(image, first_heart_x - heart_pitch * i, heart_y);
    }
}

void Health::loose_life() {
    if (lives > 0) {
        --lives;
    }
}

}  // namespace vexilor
