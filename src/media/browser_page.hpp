#pragma once

#include <set>
#include <string>

#include "media/point.hpp"

namespace vexilor {

// The game's place in its web page (the browser build only): the keyboard, and the canvas's
// size and place in the page.
//
// Keys are taken from the whole page and handed to the game as the desktop's are: each press
// and release by its key symbol (the typed letter, in lower case, for a letter key), the
// browser's repeats marked as repeats. Only the keys that would scroll the page (Space, the
// arrows, Page Up and Down, Home, End) are kept from the browser; every shortcut (reload, close,
// zoom, full screen) goes on to it untouched. When the page loses the keyboard, every key still
// held is released, as on the desktop when the window loses focus.
//
// The canvas always holds the picture at its own size; the page shows it scaled into the stage
// element (which fills the window, or what the page leaves it) by the desktop's Letterbox
// rules, worked out in device pixels so that whole-number steps stay crisp at any device pixel
// ratio, and centred on the stage's black.
class BrowserPage {
  public:
    // After the media have started. stage and canvas are the elements' ids.
    BrowserPage(Size picture, std::string stage = "stage", std::string canvas = "canvas");
    ~BrowserPage();
    BrowserPage(const BrowserPage&) = delete;
    BrowserPage& operator=(const BrowserPage&) = delete;

    // Places the canvas for the stage's size now; does nothing when that has not changed.
    void fit();

    // For the page's key listeners.
    bool key(bool press, const std::string& key, bool repeat, bool modified);
    void release_held_keys();

  private:
    Size picture_;
    std::string stage_;
    std::string canvas_;
    Size fitted_for_{};
    double fitted_ratio_ = 0.0;
    std::set<int> held_;
};

}  // namespace vexilor
