#pragma once

#include <SDL.h>

namespace vexilor::testing {

// A controller of SDL's own making, plugged in while this lives: its virtual joystick of the game
// controller type, which SDL maps by itself in the standard layout (its button and axis numbers
// are SDL's SDL_GameControllerButton and SDL_GameControllerAxis). SDL's joystick support must be
// running (the game's MediaServices starts it) for as long as this lives.
//
// A change shows in SDL's events at the next poll_events() that pumps them: a press and a
// release with no poll between them are not seen.
class VirtualController {
  public:
    // A game controller; or with SDL_JOYSTICK_TYPE_UNKNOWN, a device SDL cannot map. Throws
    // std::runtime_error when SDL cannot make one.
    explicit VirtualController(SDL_JoystickType type = SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    ~VirtualController();
    VirtualController(const VirtualController&) = delete;
    VirtualController& operator=(const VirtualController&) = delete;

    void press(SDL_GameControllerButton button) { set(button, true); }
    void release(SDL_GameControllerButton button) { set(button, false); }
    void set(SDL_GameControllerButton button, bool held);
    // The left stick's x as a share of its travel: -1 full left, 1 full right.
    void stick(double x);
    // Pulls it out; nothing after this changes anything.
    void pull_out();
    // Pulls it out with nothing let go before: the releases and the stick's centring that SDL
    // queues of its own as it removes a device are taken off the queue again, leaving the
    // removal alone. SDL does not always send them (a stick it first read pushed is centred where
    // it stood, and stays pushed), and a game must not count on them.
    void vanish();

    // SDL's number for it, which its events carry.
    SDL_JoystickID id() const { return id_; }
    bool plugged_in() const { return joystick_ != nullptr; }

  private:
    SDL_Joystick* joystick_ = nullptr;
    SDL_JoystickID id_ = -1;
};

}  // namespace vexilor::testing
