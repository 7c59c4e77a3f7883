#pragma once

#include <string>

#include "media/image.hpp"
#include "media/media_services.hpp"
#include "objects/states.hpp"

namespace vexilor {

// One enemy shot, falling from the enemy that fired it.
class EnemyBullet {
  public:
    // Where a shot leaves play: a fixed number of the rules, the picture's height
    // (shell/window_facts.hpp).
    static constexpr int bottom = 654;

    explicit EnemyBullet(MediaServices& media);

    void render(MediaServices& screen) const;
    // Launches the shot from the enemy at (enemy_x, enemy_y). No sound.
    void fire(int enemy_x, int enemy_y);
    // One frame of fall. Returns true when the shot has passed the bottom and left play: it is
    // then "ready", and whoever holds it takes it out of the list of shots in play.
    bool movement();

    Image image;
    int x = 0;
    int y = 0;
    int y_change = 5;
    std::string state{ready};
};

}  // namespace vexilor
