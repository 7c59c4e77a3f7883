/*
 * Builds an enemy from the picture, place and value its caller gives, and draws it where it
 * stands.
 */
#include "objects/enemy.hpp"

namespace vexilor {

Enemy::Enemy(MediaServices& media, int x_, int y_, const std::string& image_file, int enemyvalue)
    : image(media.load_image(image_file)), x(x_), y(y_), enemy_value(enemyvalue) {}

void Enemy::render(MediaServices& screen) const {
    screen.draw_image(image, x, y);
}

}  // namespace vexilor
