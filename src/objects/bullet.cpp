/*
 * Takes the shot through its two states: fire() launches it, and movement() lifts it frame by
 * frame until y reaches 0.
 */
#include "objects/bullet.hpp"

namespace vexilor {

Bullet::Bullet(MediaServices& media) : image(media.load_image("Bullet.png")) {}

void Bullet::render(MediaServices& screen) const {
    screen.draw_image(image, x, y);
}

void Bullet::fire(MediaServices& media, int player_x, int player_y) {
    state = fire_state;
    media.play_sound("shoot.wav");
    x = player_x + 16;
    y = player_y - 10;
}

void Bullet::movement(const Player& player) {
    if (state != fire_state) {
        return;
    }
    y += y_change;
    if (y <= 0) {
        state = ready;
        // Only y goes back to the ship; x keeps its last value until fire() sets both.
        y = player.y;
    }
}

}  // namespace vexilor
