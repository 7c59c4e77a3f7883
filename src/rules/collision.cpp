/*
 * Tests hits on the rectangles of two placed pictures, so blank corners count as much as drawn
 * pixels. Both functions share one test, and a change to it affects enemies, the mystery ship and
 * the player alike.
 */
#include "rules/collision.hpp"

#include "media/rect.hpp"

namespace vexilor {

bool collision(int enemy_x, int enemy_y, int bullet_x, int bullet_y, const Image& enemy_img,
               const Image& bullet_img) {
    return rects_overlap(Rect::at_corner(enemy_img, enemy_x, enemy_y),
                         Rect::at_corner(bullet_img, bullet_x, bullet_y));
}

bool player_collision(int player_x, int player_y, int bullet_x, int bullet_y,
                      const Image& player_img, const Image& bullet_img) {
    return collision(player_x, player_y, bullet_x, bullet_y, player_img, bullet_img);
}

}  // namespace vexilor
