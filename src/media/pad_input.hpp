#pragma once

#include <map>
#include <vector>

#include "media/input_event.hpp"

namespace vexilor {

// What one controller holds at a moment, in the standard layout.
struct PadReading {
    bool left = false;   // the d-pad's left
    bool right = false;  // the d-pad's right
    // The south face button: A on an Xbox-style pad, Cross on a PlayStation-style one.
    bool south = false;
    bool start = false;    // Start (Options, Menu, +)
    double stick_x = 0.0;  // the left stick's x: -1 full left, 0 at rest, 1 full right
};

// Game controllers played as the game's keys, with no platform in sight: the desktop's SDL and a
// page's Gamepad API hand it their readings and pass on the events it makes.
//
// Left is the d-pad's left or the stick pushed left past its dead zone, and stands for A; right
// likewise for D; the south button stands for Space. Their changes make the key presses and
// releases the keyboard would, so the game's key rules hold as they are. A press of the south
// button or of Start also presses the screen's button (InputEvent::confirm). Each controller is
// tracked on its own, and several at once play as one player, as two keyboards would.
class PadInput {
  public:
    // How far the stick must go, as a share of its travel, to engage left or right, and how far
    // back it must come to let go: a stick resting at the edge does not chatter, and one that
    // drifts inside the dead zone moves nothing.
    static constexpr double engage_at = 0.25;
    static constexpr double let_go_under = 0.2;

    // A controller's reading now (a pad not seen before is added): appends the game's events
    // that its changes make.
    void read(int pad, const PadReading& reading, std::vector<InputEvent>& events);
    // A controller come with this reading (plugged in, or there as the game starts): what it
    // holds already counts only once let go and pressed again, so a button held as it comes
    // starts nothing. A pad of that number still here goes first, letting go what it held.
    void plug_in(int pad, const PadReading& reading, std::vector<InputEvent>& events);
    // A controller gone: lets go whatever it held.
    void remove(int pad, std::vector<InputEvent>& events);
    // Every controller lets go (the page hidden, the window losing the focus); a control still
    // held then counts again only once it is let go and pressed again.
    void release_all(std::vector<InputEvent>& events);

  private:
    enum Control { left, right, south, start, control_count };

    struct Pad {
        // Where the stick stands, with its hysteresis.
        bool stick_left = false;
        bool stick_right = false;
        // What the controller holds, and what the game has been told it holds.
        bool held[control_count] = {};
        bool told[control_count] = {};
        // Held when every control let go, or when the pad came: not told until let go.
        bool waiting[control_count] = {};
    };

    // Takes a reading into what the pad holds, the stick through its hysteresis.
    static void hold(Pad& pad, const PadReading& reading);
    static void tell(Pad& pad, std::vector<InputEvent>& events);
    static void let_go(Pad& pad, std::vector<InputEvent>& events);

    std::map<int, Pad> pads_;
};

}  // namespace vexilor
