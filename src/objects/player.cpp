/*
 * Draws the ship and moves it by x_change each frame.
 */
#include "objects/player.hpp"

namespace vexilor {

Player::Player(MediaServices& media) : image(media.load_image("pewpew.png")) {}

void Player::render(MediaServices& screen) const {
    screen.draw_image(image, x, y);
}

void Player::movement() {
    x += x_change;
    // Clamped after the step: a move from 660 to 665 ends at 663.
    if (x <= left_limit) {
        x = left_limit;
    } else if (x >= right_limit) {
        x = right_limit;
    }
}

}  // namespace vexilor
