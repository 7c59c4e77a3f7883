#include "support/virtual_controller.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

namespace vexilor::testing {

VirtualController::VirtualController(SDL_JoystickType type) {
    const int index =
        SDL_JoystickAttachVirtual(type, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0) {
        throw std::runtime_error(std::string("cannot attach a virtual controller: ") +
                                 SDL_GetError());
    }
    // Its state is set through a joystick handle of its own.
    joystick_ = SDL_JoystickOpen(index);
    if (joystick_ == nullptr) {
        const std::string error = SDL_GetError();
        SDL_JoystickDetachVirtual(index);
        throw std::runtime_error("cannot open the virtual controller: " + error);
    }
    id_ = SDL_JoystickInstanceID(joystick_);
}

VirtualController::~VirtualController() {
    pull_out();
}

void VirtualController::set(SDL_GameControllerButton button, bool held) {
    if (joystick_ != nullptr) {
        SDL_JoystickSetVirtualButton(joystick_, button, held ? SDL_PRESSED : SDL_RELEASED);
    }
}

void VirtualController::stick(double x) {
    if (joystick_ != nullptr) {
        const long value = std::clamp(std::lround(x * SDL_JOYSTICK_AXIS_MAX),
                                      long{SDL_JOYSTICK_AXIS_MIN}, long{SDL_JOYSTICK_AXIS_MAX});
        SDL_JoystickSetVirtualAxis(joystick_, SDL_CONTROLLER_AXIS_LEFTX,
                                   static_cast<Sint16>(value));
    }
}

void VirtualController::pull_out() {
    if (joystick_ == nullptr) {
        return;
    }
    // Detached by its place in SDL's list, which other controllers coming and going change.
    for (int index = 0; index < SDL_NumJoysticks(); ++index) {
        if (SDL_JoystickGetDeviceInstanceID(index) == id_) {
            SDL_JoystickDetachVirtual(index);
            break;
        }
    }
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
}

void VirtualController::vanish() {
    pull_out();
    // SDL queued them as it removed the device: every release and stick motion still queued
    // goes, so a change made before must have been taken by a pass first.
    SDL_FlushEvent(SDL_CONTROLLERBUTTONUP);
    SDL_FlushEvent(SDL_CONTROLLERAXISMOTION);
}

}  // namespace vexilor::testing
