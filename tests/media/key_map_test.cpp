/*
 * Checks how a key becomes the game's key. One table gives game_key a symbol and a place and
 * compares the key chosen; the other test reads a web page's code into a place and its key text
 * into a character number, with 0 for none. Those are the same two kinds of value that game_key
 * takes. Only free functions and plain values are used, so the rows need no window and no order.
 */
#include "media/key_map.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>

namespace vexilor {
namespace {

// Which game key a key is, by the character its layout gives and its place.
TEST(KeyMap, ALetterByItsLabelAnythingElseByItsPlace) {
    struct Case {
        const char* what;
        std::int32_t symbol;
        KeyPlace place;
        Key key;
    };
    // A Latin letter goes by its label, so 'q' in A's place stays 'q', while 0x444, ';' or 0 there
    // falls back on the place and gives Key::a. Away from the known places 0x444 keeps its own
    // number.
    const Case cases[] = {
        {"US a", 'a', KeyPlace::a, Key::a},
        {"US d", 'd', KeyPlace::d, Key::d},
        {"Shift or Caps Lock on D", 'D', KeyPlace::d, Key::d},
        {"Shift or Caps Lock on A", 'A', KeyPlace::a, Key::a},
        {"the space bar", ' ', KeyPlace::space, Key::space},
        {"the space bar giving something else", 0xA0, KeyPlace::space, Key::space},
        {"a space typed elsewhere", ' ', KeyPlace::other, Key::space},
        {"Russian ef in A's place", 0x444, KeyPlace::a, Key::a},
        {"Russian ve in D's place", 0x432, KeyPlace::d, Key::d},
        {"Russian capital VE in D's place", 0x412, KeyPlace::d, Key::d},
        {"Greek alpha in A's place", 0x3B1, KeyPlace::a, Key::a},
        {"Hebrew shin in A's place", 0x5E9, KeyPlace::a, Key::a},
        {"Arabic in D's place", 0x64A, KeyPlace::d, Key::d},
        {"AZERTY's A, in Q's place", 'a', KeyPlace::other, Key::a},
        {"AZERTY's Q, in A's place", 'q', KeyPlace::a, static_cast<Key>('q')},
        {"Dvorak's A, in A's place", 'a', KeyPlace::a, Key::a},
        {"Dvorak's E, in D's place", 'e', KeyPlace::d, static_cast<Key>('e')},
        {"Dvorak's D, in H's place", 'd', KeyPlace::other, Key::d},
        {"a sign in A's place", ';', KeyPlace::a, Key::a},
        {"a dead key in D's place (no character)", 0, KeyPlace::d, Key::d},
        {"Cyrillic elsewhere", 0x444, KeyPlace::other, static_cast<Key>(0x444)},
        {"W", 'w', KeyPlace::other, static_cast<Key>('w')},
        {"a digit", '1', KeyPlace::other, static_cast<Key>('1')},
        {"left Shift (SDL's symbol)", SDLK_LSHIFT, KeyPlace::other, static_cast<Key>(SDLK_LSHIFT)},
        {"no character, elsewhere", 0, KeyPlace::other, Key{0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(game_key(c.symbol, c.place), c.key) << c.what;
    }
}

// A page's KeyboardEvent: the code's place, and the key's one character.
TEST(KeyMap, APagesKeyAndCode) {
    EXPECT_EQ(place_of_code("KeyA"), KeyPlace::a);
    EXPECT_EQ(place_of_code("KeyD"), KeyPlace::d);
    EXPECT_EQ(place_of_code("Space"), KeyPlace::space);
    // The whole code has to match, in its exact case: keya and KeyAA both give other.
    for (const char* other : {"KeyQ", "keya", "", "Digit1", "ShiftLeft", "KeyAA"}) {
        EXPECT_EQ(place_of_code(other), KeyPlace::other) << other;
    }
    struct Case {
        const char* key;
        std::int32_t character;
    };
    // Names, pairs, cut-off or stray bytes and control characters give 0. For 0xD0 0xB2 the
    // payload bits are 0x10 and 0x32, and 0x10 * 64 + 0x32 = 0x432.
    const Case cases[] = {
        {"a", 'a'},
        {"D", 'D'},
        {" ", ' '},
        {"\xD0\xB2", 0x432},            // в
        {"\xCE\xB1", 0x3B1},            // α
        {"\xE2\x82\xAC", 0x20AC},       // €
        {"\xF0\x9F\x98\x80", 0x1F600},  // an emoji
        {"Shift", 0},
        {"Dead", 0},
        {"Unidentified", 0},
        {"", 0},
        {"ab", 0},
        {"\xD0", 0},
        {"\xD0\xB2x", 0},
        {"\x80", 0},
        {"\t", 0},
        {"\x7F", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(character_of(c.key), c.character) << c.key;
    }
}

}  // namespace
}  // namespace vexilor
