/*
 * Turns what a keyboard reports into the game's keys. A page's strings become a place and a code
 * point, the two things game_key() decides from, and there a letter outranks the place.
 */
#include "media/key_map.hpp"

namespace vexilor {

Key game_key(std::int32_t symbol, KeyPlace place) {
    if (symbol >= 'A' && symbol <= 'Z') {
        symbol += 'a' - 'A';
    }
    if (symbol >= 'a' && symbol <= 'z') {
        return static_cast<Key>(symbol);
    }
    if (symbol == ' ' || place == KeyPlace::space) {
        return Key::space;
    }
    // Neither a letter nor a space gets this far: Cyrillic 0x444 typed in A's place becomes
    // Key::a.
    switch (place) {
        case KeyPlace::a:
            return Key::a;
        case KeyPlace::d:
            return Key::d;
        default:
            return static_cast<Key>(symbol);
    }
}

KeyPlace place_of_code(std::string_view code) {
    return code == "KeyA"    ? KeyPlace::a
           : code == "KeyD"  ? KeyPlace::d
           : code == "Space" ? KeyPlace::space
                             : KeyPlace::other;
}

std::int32_t character_of(std::string_view key) {
    // One UTF-8 sequence, and nothing after it.
    if (key.empty()) {
        return 0;
    }
    const auto lead = static_cast<unsigned char>(key.front());
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    if (length == 0 || key.size() != length) {
        return 0;
    }
    // The mask keeps the lead byte's own bits: for two bytes it is 0x7F >> 2 = 0x1F, so 0xD1 0x84
    // starts as 0x11 and ends as 0x444.
    std::int32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(key[i]);
        if ((next >> 6) != 0x2) {
            return 0;
        }
        point = (point << 6) | (next & 0x3F);
    }
    // Control characters type nothing.
    return point < 0x20 || point == 0x7F ? 0 : point;
}

}  // namespace vexilor
