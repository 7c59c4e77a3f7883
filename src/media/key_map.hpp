#pragma once

#include <cstdint>
#include <string_view>

#include "media/input_event.hpp"

namespace vexilor {

// Where a key is on the keyboard, whatever its layout labels it, as far as the game cares: the
// places of a US keyboard's A, D and space bar, or elsewhere.
enum class KeyPlace { other, a, d, space };

// The game's key for a key that goes down, from the character its layout gives (a Unicode code
// point, or for a key that types none a platform value that is no character) and its place.
//
// A key that gives a letter a to z, in either case, is that letter (Shift and Caps Lock change
// nothing; AZERTY's A is A wherever it sits); a key that gives anything else is known by its
// place, so that the keys in A's and D's places of a Cyrillic or Greek layout are A and D. The
// space bar is Space by either. Every other key keeps the symbol it came with (0 for none), and
// the game ignores it.
//
// Decided when the key goes down: the same physical key coming up releases what it pressed,
// whatever it gives then (after a dead key, Shift, or the layout switched while it was held).
Key game_key(std::int32_t symbol, KeyPlace place);

// For a page: the place of a key by its KeyboardEvent.code ("KeyA", "KeyD", "Space").
KeyPlace place_of_code(std::string_view code);

// For a page: the character of a KeyboardEvent.key as a code point: the key's one character,
// or 0 for a named key ("Shift", "Dead", "ArrowLeft", "Unidentified").
std::int32_t character_of(std::string_view key);

}  // namespace vexilor
