#pragma once

#include <string>

#include "media/image.hpp"
#include "media/media_services.hpp"
#include "media/rect.hpp"
#include "objects/states.hpp"

namespace vexilor {

// The mystery ship: crosses the top of the window from right to left, at most once a level.
class Spaceship {
  public:
    static constexpr double start_x = 718.0;
    static constexpr double gone_x = -64.0;  // a ship left of this has left the window

    explicit Spaceship(MediaServices& media);

    // The whole pixel the fractional x falls in (rounded down), for drawing and hit tests alike.
    int pixel_x() const;
    Rect rect() const { return Rect::at_corner(image, pixel_x(), y); }

    void render(MediaServices& screen) const;
    // One frame of flight, the exit test, and the flight sound once a level.
    void movement(MediaServices& media);
    // Back to the start position, waiting. Leaves y and sound_played alone.
    void reset();

    Image image;
    double x = start_x;
    int y = 50;
    double x_change = 1.75;
    int enemy_value = 1500;
    std::string state{can_spawn};
    bool sound_played = false;
};

}  // namespace vexilor
