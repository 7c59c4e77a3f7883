/*
 * Lets GoogleTest print input events by their replay words.
 */
#include "support/input_events.hpp"

#include "replay/replay_writer.hpp"

namespace vexilor {

void PrintTo(const InputEvent& event, std::ostream* out) {
    *out << event_word(event);
}

}  // namespace vexilor
