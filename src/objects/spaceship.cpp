/*
 * Flies the mystery ship left while its state is moving; once past the exit it is put back at the
 * start as cannot_spawn, which reset() lifts.
 */
#include "objects/spaceship.hpp"

#include <cmath>

namespace vexilor {

Spaceship::Spaceship(MediaServices& media) : image(media.load_image("MysteryCheese.png")) {}

int Spaceship::pixel_x() const {
    // The cast alone rounds toward zero: -0.5 must give -1, not 0.
    return static_cast<int>(std::floor(x));
}

void Spaceship::render(MediaServices& screen) const {
    screen.draw_image(image, pixel_x(), y);
}

void Spaceship::movement(MediaServices& media) {
    if (state == moving) {
        x -= x_change;
    }
    if (x < gone_x) {
        state = cannot_spawn;
        x = start_x;
    }
    if (!sound_played) {
        media.play_sound("ufo_lowpitch.wav");
        sound_played = true;
    }
}

void Spaceship::reset() {
    x = start_x;
    state = can_spawn;
}

}  // namespace vexilor
