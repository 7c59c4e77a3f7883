/*
 * Turns the browser's gamepad list into game input by comparing each sample with the one before.
 * Readings and removals go to PadInput along with one shared event buffer, which hand_over then
 * empties into the media queue. Hiding the page takes the same way out, through a callback
 * registered for the object's lifetime, so held controls are let go without waiting for the next
 * read.
 */
#include "media/browser/pads.hpp"

#include <emscripten/html5.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "media/media_services.hpp"

namespace vexilor {

namespace {

PadReading reading_of(const EmscriptenGamepadEvent& pad) {
    const auto pressed = [&pad](int button) {
        // A button the pad lacks reads as not pressed: with 10 buttons, Start (9) can work but
        // left (14) cannot.
        return button < pad.numButtons && pad.digitalButton[button] != 0;
    };
    PadReading reading;
    reading.south = pressed(0);
    reading.start = pressed(9);
    reading.left = pressed(14);
    reading.right = pressed(15);
    const double x = pad.numAxes > 0 ? pad.axis[0] : 0.0;
    reading.stick_x = std::isfinite(x) ? x : 0.0;
    return reading;
}

EM_BOOL on_visibility(int, const EmscriptenVisibilityChangeEvent* event, void* pads) {
    if (event->hidden != 0) {
        static_cast<BrowserPads*>(pads)->hidden();
    }
    return EM_FALSE;
}

}  // namespace

BrowserPads::BrowserPads(MediaServices& media) : media_(media) {
    emscripten_set_visibilitychange_callback(this, EM_TRUE, on_visibility);
}

BrowserPads::~BrowserPads() {
    // The browser would otherwise go on calling on_visibility with a pointer to a destroyed
    // object.
    emscripten_set_visibilitychange_callback(nullptr, EM_TRUE, nullptr);
}

void BrowserPads::read() {
    // A browser with no Gamepad API lists nothing.
    const int count = emscripten_sample_gamepad_data() == EMSCRIPTEN_RESULT_SUCCESS
                          ? emscripten_get_num_gamepads()
                          : 0;
    std::vector<bool> listed(static_cast<std::size_t>(count > 0 ? count : 0), false);
    for (int pad = 0; pad < count; ++pad) {
        EmscriptenGamepadEvent status{};
        if (emscripten_get_gamepad_status(pad, &status) == EMSCRIPTEN_RESULT_SUCCESS &&
            status.connected != 0) {
            const auto place = static_cast<std::size_t>(pad);
            listed[place] = true;
            const bool come = place >= listed_.size() || !listed_[place];
            if (come && shown_pads_) {
                // Plugged in while the page is shown pads: what it holds waits to be let go.
                input_.plug_in(pad, reading_of(status), events_);
            } else {
                // The pads the browser first shows the page, shown by a press that counts; or
                // one listed before.
                input_.read(pad, reading_of(status), events_);
            }
        }
    }
    // Set only after the loop, so that pads first listed together are treated alike: if 0 and 1
    // appear at once, both go to read.
    shown_pads_ = shown_pads_ || std::find(listed.begin(), listed.end(), true) != listed.end();
    for (std::size_t pad = 0; pad < listed_.size(); ++pad) {
        // The new list may be shorter: with places 0 and 1 filled before and a count of 1 now, pad
        // 1 is removed.
        if (listed_[pad] && (pad >= listed.size() || !listed[pad])) {
            input_.remove(static_cast<int>(pad), events_);
        }
    }
    listed_ = std::move(listed);
    hand_over();
}

void BrowserPads::hidden() {
    input_.release_all(events_);
    hand_over();
}

void BrowserPads::hand_over() {
    for (const InputEvent& event : events_) {
        media_.queue_input(event);
    }
    events_.clear();
}

}  // namespace vexilor
