#pragma once

#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "media/input_event.hpp"
#include "media/pad_input.hpp"

union SDL_Event;
struct _SDL_GameController;

namespace vexilor {

// The game controllers SDL reads, through its game controller support: every controller it can
// map, with its own mapping database and any mapping the player gives in
// SDL_GAMECONTROLLERCONFIG, opened when SDL tells it is there (those present at the start too)
// and closed when it goes. Their buttons and sticks are played as the game's keys (PadInput).
class Controllers {
  public:
    // Starts SDL's controller support; SDL itself must be started. When it cannot start, or
    // SDL_GAMECONTROLLERCONFIG holds mappings SDL cannot read, says so in one line on console;
    // the keys and the mouse play all the same.
    explicit Controllers(std::ostream& console);
    // Closes every controller and stops SDL's controller support.
    ~Controllers();
    Controllers(const Controllers&) = delete;
    Controllers& operator=(const Controllers&) = delete;

    // Takes an event of SDL's, appending the game's events it makes: a controller added is
    // opened (what it holds then counts only once let go and pressed again), a controller
    // removed lets go what it held, and the buttons and the stick of one open are read. Every
    // other event it leaves alone.
    void take(const SDL_Event& event, std::vector<InputEvent>& events);
    // Every controller lets go of what it holds (the window lost the focus): a control held on
    // counts again once let go and pressed again.
    void release_all(std::vector<InputEvent>& events) { pads_.release_all(events); }

  private:
    struct Close {
        void operator()(_SDL_GameController* controller) const;
    };
    struct Open {
        std::unique_ptr<_SDL_GameController, Close> handle;
        PadReading reading;
    };

    // Opens the controller at this place in SDL's list, unless it is open or no controller.
    void open(int device_index, std::vector<InputEvent>& events);

    bool started_ = false;
    // By SDL's instance number of each, which its events name.
    std::map<int, Open> open_;
    PadInput pads_;
};

}  // namespace vexilor
