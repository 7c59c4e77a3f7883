#pragma once

#include <cstdint>
#include <string>

#include "rules/game_state.hpp"

namespace vexilor {

// Everything of a game that play can change, written out as one line of text: two games are in
// the same state exactly when their descriptions are equal. Pictures and fonts are left out;
// they are fixed by the objects that hold them.
std::string describe_state(const GameState& state);

// A 64-bit FNV-1a hash of describe_state, for comparing long runs cheaply.
std::uint64_t state_hash(const GameState& state);

}  // namespace vexilor
