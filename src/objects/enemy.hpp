#pragma once

#include <string>

#include "media/image.hpp"
#include "media/media_services.hpp"

namespace vexilor {

// One member of the enemy formation.
class Enemy {
  public:
    Enemy(MediaServices& media, int x, int y, const std::string& image_file, int enemyvalue);

    void render(MediaServices& screen) const;
    // One formation step sideways; bounds and turns belong to the play step.
    void movement() { x += x_change; }

    Image image;
    int x;
    int y;
    int x_change = 15;
    int y_change = 20;
    int enemy_value;
};

}  // namespace vexilor
