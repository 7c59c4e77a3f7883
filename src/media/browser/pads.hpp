#pragma once

#include <vector>

#include "media/input_event.hpp"
#include "media/pad_input.hpp"

namespace vexilor {

class MediaServices;

// The controllers the browser shows the page (the browser build only), read from its Gamepad
// API once a browser frame and handed to the game through the desktop's rules (PadInput), by the
// media's way in for input from outside SDL (MediaServices::queue_input), as the page's keys and
// touch controls are.
//
// Each pad the browser lists is read by the numbers of the "standard" mapping: buttons 0 (south),
// 9 (Start), 14 (left) and 15 (right) and axis 0 (the left stick's x); a pad of another mapping by
// the same numbers where it has them. A browser lists no pad until a button is pressed on one
// while the page is shown: that press is the player's own, made with the page in sight, and
// counts. From then on the browser lists a pad as soon as it is plugged in, and a button it
// holds then counts only once let go and pressed again, as on the desktop. A pad gone
// from the list (pulled out: the browser has taken it off by the time it says
// gamepaddisconnected) lets go what it held; a hidden page lets every pad's controls go, and one
// still held counts again only once let go and pressed again.
class BrowserPads {
  public:
    explicit BrowserPads(MediaServices& media);
    ~BrowserPads();
    BrowserPads(const BrowserPads&) = delete;
    BrowserPads& operator=(const BrowserPads&) = delete;

    // Once a browser frame: every pad in the browser's list now.
    void read();
    // The page hidden.
    void hidden();

  private:
    void hand_over();

    MediaServices& media_;
    PadInput input_;
    // Which of the browser's places held a pad at the last reading.
    std::vector<bool> listed_;
    // Whether the browser has listed a pad to the page yet.
    bool shown_pads_ = false;
    std::vector<InputEvent> events_;
};

}  // namespace vexilor
