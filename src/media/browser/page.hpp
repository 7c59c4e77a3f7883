#pragma once

#include <map>
#include <string>

#include "media/input_event.hpp"
#include "media/point.hpp"

namespace vexilor {

class MediaServices;

// The game's place in its web page (the browser build only): the keyboard, and the canvas's
// size and place in the page.
//
// Keys are taken from the whole page and handed to the game (MediaServices::queue_input, the
// way in for every input from outside SDL) as the desktop's are: each press as the game's key
// its layout and place make it (game_key, from KeyboardEvent.key and .code), and each release as
// the key that the same physical key (its code) pressed, whatever it gives then; the browser's
// repeats press nothing, as held keys do not repeat. On an Apple system (macOS, iPadOS, iOS), where
// a key pressed or held while Cmd is held may get no key-up, every key still held is released when
// Cmd is (a player still holding one presses it again); elsewhere a key is released by its own
// key-up alone. Only the keys that would scroll the page (Space, the arrows, Page Up and Down,
// Home, End) are kept from the browser; every shortcut (reload, close, zoom, full screen) goes on
// to it untouched. When the page loses the keyboard, every key still held is released, as on the
// desktop when the window loses focus.
//
// The canvas always holds the picture at its own size; the page shows it scaled into the stage
// element (which fills the window, or what the page leaves it) by the desktop's Letterbox
// rules, worked out in device pixels so that whole-number steps stay crisp at any device pixel
// ratio, and centred on the stage's black.
class BrowserPage {
  public:
    // After the media have started; the keys and touch controls go into media's input.
    // stage and canvas are the elements' ids.
    BrowserPage(MediaServices& media, Size picture, std::string stage = "stage",
                std::string canvas = "canvas");
    ~BrowserPage();
    BrowserPage(const BrowserPage&) = delete;
    BrowserPage& operator=(const BrowserPage&) = delete;

    // Places the canvas for the stage's size now; does nothing when that has not changed.
    void fit();

    // For the page's key listeners: one KeyboardEvent. Gives whether the browser's own action
    // is to be kept from it.
    struct KeyEvent {
        bool press = true;
        std::string key;   // KeyboardEvent.key: the character, or the key's name
        std::string code;  // KeyboardEvent.code: the key's place
        bool repeat = false;
        bool ctrl_or_alt = false;
        bool meta = false;
    };
    bool key(const KeyEvent& event);
    void release_held_keys();

    // The page's touch controls (left, right and fire, drawn by the page on touch screens) hold
    // and release the keys they stand for, A, D and Space, as the keyboard does: through the
    // same held keys, which losing the keyboard releases too. The page reaches this through
    // Module.vexilorControl(name, pressed), which the constructor gives it; names other than
    // "left", "right" and "fire" do nothing.
    enum class Control { left, right, fire };
    void control(Control control, bool pressed);

    // Tells the page whether a game is being played now (it keeps the screen awake meanwhile):
    // "vexilor-playing" is sent to the window at every change, its detail true or false.
    void set_playing(bool playing);

  private:
    // Keys by what pressed them: "key " and the key's code, or "control " and a control's name.
    void hold(const std::string& physical, Key game);
    void let_go(const std::string& physical);
    // Every key of the keyboard still held (not the touch controls).
    void let_go_keys();

    MediaServices& media_;
    Size picture_;
    std::string stage_;
    std::string canvas_;
    Size fitted_for_{};
    double fitted_ratio_ = 0.0;
    std::map<std::string, Key> held_;
    bool cmd_swallows_key_ups_ = false;
    bool playing_ = false;
};

}  // namespace vexilor
