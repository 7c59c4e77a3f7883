#pragma once

#include <string>

#include "media/image.hpp"
#include "media/media_services.hpp"
#include "objects/player.hpp"
#include "objects/states.hpp"

namespace vexilor {

// The player's one shot: at rest ("ready") or climbing ("fire").
class Bullet {
  public:
    explicit Bullet(MediaServices& media);

    void render(MediaServices& screen) const;
    // Launches the shot from the ship at (player_x, player_y), with its sound.
    void fire(MediaServices& media, int player_x, int player_y);
    // One frame of flight; at the top of the window the shot comes to rest at the ship's y.
    void movement(const Player& player);

    Image image;
    int x = 0;
    int y = 0;
    int y_change = -5;
    std::string state{ready};
};

}  // namespace vexilor
