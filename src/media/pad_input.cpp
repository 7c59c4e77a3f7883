/*
 * Turns controller readings into key presses, key releases and confirms by comparing what each pad
 * holds with what the game was last told. A reading goes through hold(), which updates held, and
 * then tell(), which appends an event for each difference that matters and records the new state
 * in told. The waiting flags mute a control that was already down at plug-in or at a general
 * release, until a reading shows it up.
 */
#include "media/pad_input.hpp"

namespace vexilor {

namespace {

// The key each control stands for; Start stands for none.
constexpr Key keys[] = {Key::a, Key::d, Key::space};

}  // namespace

void PadInput::read(int pad_number, const PadReading& reading, std::vector<InputEvent>& events) {
    Pad& pad = pads_[pad_number];
    hold(pad, reading);
    tell(pad, events);
}

void PadInput::plug_in(int pad_number, const PadReading& reading, std::vector<InputEvent>& events) {
    remove(pad_number, events);
    Pad& pad = pads_[pad_number];
    hold(pad, reading);
    for (int control = 0; control < control_count; ++control) {
        pad.waiting[control] = pad.held[control];
    }
}

void PadInput::remove(int pad_number, std::vector<InputEvent>& events) {
    const auto found = pads_.find(pad_number);
    if (found == pads_.end()) {
        return;
    }
    let_go(found->second, events);
    pads_.erase(found);
}

void PadInput::release_all(std::vector<InputEvent>& events) {
    for (auto& [number, pad] : pads_) {
        let_go(pad, events);
        // let_go() has cleared told, so without this mark the next reading would press a control
        // that is still down a second time.
        for (int control = 0; control < control_count; ++control) {
            pad.waiting[control] = pad.held[control];
        }
    }
}

void PadInput::hold(Pad& pad, const PadReading& reading) {
    const double x = reading.stick_x;
    // A side already engaged holds down to 0.2, while a free one engages only at 0.25: at -0.22
    // left stays held if it was held, and stays off if it was not.
    pad.stick_left = pad.stick_left ? x <= -let_go_under : x <= -engage_at;
    pad.stick_right = pad.stick_right ? x >= let_go_under : x >= engage_at;
    pad.held[left] = reading.left || pad.stick_left;
    pad.held[right] = reading.right || pad.stick_right;
    pad.held[south] = reading.south;
    pad.held[start] = reading.start;
}

void PadInput::tell(Pad& pad, std::vector<InputEvent>& events) {
    bool counts[control_count] = {};
    for (int control = 0; control < control_count; ++control) {
        if (!pad.held[control]) {
            pad.waiting[control] = false;
        }
        counts[control] = pad.held[control] && !pad.waiting[control];
    }
    // Releases before presses: a stick swung from left to right in one reading lets A go
    // before it presses D, and the ship goes right.
    for (int control = left; control < start; ++control) {
        if (pad.told[control] && !counts[control]) {
            events.push_back(InputEvent::key_release(keys[control]));
        }
    }
    for (int control = 0; control < control_count; ++control) {
        if (counts[control] && !pad.told[control]) {
            // Start has no entry in keys, so indexing with it would read past the array; south
            // makes a key press and then a confirm.
            if (control != start) {
                events.push_back(InputEvent::key_press(keys[control]));
            }
            if (control == south || control == start) {
                events.push_back(InputEvent::confirm());
            }
        }
        pad.told[control] = counts[control];
    }
}

void PadInput::let_go(Pad& pad, std::vector<InputEvent>& events) {
    for (int control = left; control < start; ++control) {
        if (pad.told[control]) {
            events.push_back(InputEvent::key_release(keys[control]));
        }
        pad.told[control] = false;
    }
    pad.told[start] = false;
}

}  // namespace vexilor
