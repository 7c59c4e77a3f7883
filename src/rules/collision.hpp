#pragma once

#include "media/image.hpp"

namespace vexilor {

// Whether two pictures, placed by their top-left corners, share at least one pixel.
bool collision(int enemy_x, int enemy_y, int bullet_x, int bullet_y, const Image& enemy_img,
               const Image& bullet_img);

// The same test for an enemy shot against the player's ship.
bool player_collision(int player_x, int player_y, int bullet_x, int bullet_y,
                      const Image& player_img, const Image& bullet_img);

}  // namespace vexilor
