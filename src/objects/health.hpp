#pragma once

#include "media/image.hpp"
#include "media/media_services.hpp"

namespace vexilor {

// The player's lives, drawn as a row of hearts at the top right.
class Health {
  public:
    static constexpr int first_heart_x = 654;
    static constexpr int heart_pitch = 40;
    static constexpr int heart_y = 10;

    Health(MediaServices& media, int max_lives);

    // One heart per life left, leftward from the first.
    void render(MediaServices& screen) const;
    // Takes one life, if any is left.
    void loose_life();
    bool is_game_over() const { return lives <= 0; }

    Image image;
    int max_lives;
    int lives;
};

}  // namespace vexilor
