#include "media/controllers.hpp"

#include <SDL.h>

#include <algorithm>
#include <sstream>
#include <string>

#include "media/media_error.hpp"

namespace vexilor {

namespace {

// SDL reads SDL_GAMECONTROLLERCONFIG by itself as its controller support starts, one mapping a
// line, and passes over a line it cannot read without a word. Each line is handed to it again
// here (adding a mapping it holds already changes nothing) to name those it cannot.
void report_unreadable_mappings(std::ostream& console) {
    const char* const config = SDL_getenv("SDL_GAMECONTROLLERCONFIG");
    if (config == nullptr) {
        return;
    }
    std::istringstream lines(config);
    std::string line;
    std::string first;
    int unreadable = 0;
    while (std::getline(lines, line)) {
        const auto end = line.find_last_not_of(" \t\r");
        line.erase(end == std::string::npos ? 0 : end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (SDL_GameControllerAddMapping(line.c_str()) < 0 && unreadable++ == 0) {
            first = line;
        }
    }
    if (unreadable == 0) {
        return;
    }
    console << "vexilor: SDL_GAMECONTROLLERCONFIG holds "
            << (unreadable == 1 ? std::string("a controller mapping")
                                : std::to_string(unreadable) + " controller mappings")
            << " SDL cannot read (\"" << first
            << "\"), left out; the keys and every other controller play\n";
}

// A stick's position as a share of its travel, -1 to 1.
double share_of_travel(Sint16 value) {
    return std::max(-1.0, static_cast<double>(value) / SDL_JOYSTICK_AXIS_MAX);
}

// The controls the game reads, as they stand now.
PadReading reading_of(SDL_GameController* controller) {
    const auto held = [controller](SDL_GameControllerButton button) {
        return SDL_GameControllerGetButton(controller, button) != 0;
    };
    return {.left = held(SDL_CONTROLLER_BUTTON_DPAD_LEFT),
            .right = held(SDL_CONTROLLER_BUTTON_DPAD_RIGHT),
            .south = held(SDL_CONTROLLER_BUTTON_A),
            .start = held(SDL_CONTROLLER_BUTTON_START),
            .stick_x =
                share_of_travel(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_LEFTX))};
}

// The control a button stands for in a reading, or none.
bool* control_of(PadReading& reading, Uint8 button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return &reading.left;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return &reading.right;
        case SDL_CONTROLLER_BUTTON_A:
            return &reading.south;
        case SDL_CONTROLLER_BUTTON_START:
            return &reading.start;
        default:
            return nullptr;
    }
}

}  // namespace

Controllers::Controllers(std::ostream& console) {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        console << "vexilor: controllers cannot be read (" << last_media_error()
                << "); the keys and the mouse play\n";
        return;
    }
    started_ = true;
    report_unreadable_mappings(console);
}

Controllers::~Controllers() {
    open_.clear();
    if (started_) {
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
}

void Controllers::Close::operator()(SDL_GameController* controller) const {
    SDL_GameControllerClose(controller);
}

void Controllers::take(const SDL_Event& event, std::vector<InputEvent>& events) {
    switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED:
            // Every controller not open yet, not only the one named: a device's number in the
            // event is its place in SDL's list when it came, which a removal since may change.
            for (int index = 0; index < SDL_NumJoysticks(); ++index) {
                open(index, events);
            }
            return;
        case SDL_CONTROLLERDEVICEREMOVED:
            open_.erase(event.cdevice.which);
            pads_.remove(event.cdevice.which, events);
            return;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const auto found = open_.find(event.cbutton.which);
            if (found == open_.end()) {
                return;
            }
            PadReading& reading = found->second.reading;
            if (bool* const control = control_of(reading, event.cbutton.button)) {
                *control = event.cbutton.state == SDL_PRESSED;
                pads_.read(found->first, reading, events);
            }
            return;
        }
        case SDL_CONTROLLERAXISMOTION: {
            const auto found = open_.find(event.caxis.which);
            if (found == open_.end() || event.caxis.axis != SDL_CONTROLLER_AXIS_LEFTX) {
                return;
            }
            PadReading& reading = found->second.reading;
            reading.stick_x = share_of_travel(event.caxis.value);
            pads_.read(found->first, reading, events);
            return;
        }
        default:
            return;
    }
}

void Controllers::open(int device_index, std::vector<InputEvent>& events) {
    const SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
    if (id < 0 || open_.contains(id) || SDL_IsGameController(device_index) == SDL_FALSE) {
        return;
    }
    // Null when SDL cannot map it after all, or it went again at once: it plays no part.
    SDL_GameController* const handle = SDL_GameControllerOpen(device_index);
    if (handle == nullptr) {
        return;
    }
    Open& controller = open_[id];
    controller.handle.reset(handle);
    controller.reading = reading_of(handle);
    // A button held as it comes (or as the game starts) is no press: a player plugging it in
    // with a thumb on a button starts nothing.
    pads_.plug_in(id, controller.reading, events);
}

}  // namespace vexilor
