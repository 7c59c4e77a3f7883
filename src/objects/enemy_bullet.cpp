/*
 * Launches, drops and draws an enemy's shot; movement() returns true only on the frame that ends
 * the flight.
 */
#include "objects/enemy_bullet.hpp"

namespace vexilor {

EnemyBullet::EnemyBullet(MediaServices& media) : image(media.load_image("Bullet.png")) {}

void EnemyBullet::render(MediaServices& screen) const {
    screen.draw_image(image, x, y);
}

void EnemyBullet::fire(int enemy_x, int enemy_y) {
    state = fire_state;
    x = enemy_x + 16;
    y = enemy_y + 10;
}

bool EnemyBullet::movement() {
    if (state != fire_state) {
        return false;
    }
    y += y_change;
    // A shot at y = 650 steps to 655, past 654, and ends there.
    if (y >= bottom) {
        state = ready;
        return true;
    }
    return false;
}

}  // namespace vexilor
