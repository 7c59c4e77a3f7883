#pragma once

#include <cstdint>

namespace vexilor {

// A key symbol. Letters and the space bar carry their character's code; other keys keep the
// platform's symbol value and compare unequal to the named ones.
enum class Key : std::int32_t { space = ' ', a = 'a', d = 'd' };

struct InputEvent {
    // confirm: the screen's one button pressed by other means than the mouse (a controller's
    // south button or Start), as a mouse press inside it would; play takes no notice.
    enum class Kind { quit, key_press, key_release, mouse_press, confirm };

    Kind kind = Kind::quit;
    Key key{};  // key presses and releases
    int x = 0;  // mouse presses: position in the picture's pixels (MediaServices::poll_events)
    int y = 0;
    int button = 0;  // mouse presses: 1 left, 2 middle, 3 right, ...

    static InputEvent quit() { return {}; }
    static InputEvent key_press(Key key) { return {Kind::key_press, key}; }
    static InputEvent key_release(Key key) { return {Kind::key_release, key}; }
    static InputEvent mouse_press(int x, int y, int button = 1) {
        return {Kind::mouse_press, Key{}, x, y, button};
    }
    static InputEvent confirm() { return {Kind::confirm}; }

    friend bool operator==(const InputEvent&, const InputEvent&) = default;
};

}  // namespace vexilor
