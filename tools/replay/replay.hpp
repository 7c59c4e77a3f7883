#pragma once

// The replay tools: replay_writer.hpp writes a replay file, replay_reader.hpp reads one,
// recorder.hpp records a game as it is played and replayer.hpp plays it again; state_digest.hpp
// describes the state a replay ends in. This header holds what they share: the format and a
// replay's contents.
//
// Replays: everything a game is handed besides its data files, written down as it is handed
// over so that the same game can be played again to the same end.
//
// The file is text, one item a line, ASCII only:
//
//   vexilor-replay 1           the header, with the format's version
//   record "TEXT"              optional: what highscore.json held when the game started up;
//                              without it there was no record file
//   seed N                     optional: the draws come from ReplayRandom(N) and are only
//                              counted; without it every draw is listed
//   start READINGS             what the start-up was handed, before the first pass
//   pass READINGS              one line for each pass of the frame loop, in order
//   final STATE                describe_state() of the game after its last pass
//   final_record "TEXT"        optional: what highscore.json held at the end; without it there
//                              was no record file
//
// The lines come in this order; lines starting with '#' are comments and may stand anywhere
// after the header. READINGS are words separated by spaces, each one thing the pass (or the
// start-up) was handed. Words of different kinds may come in any order; the words of one kind
// (clock readings, draws, input events) keep the order in which the game took them:
//
//   tD         a ticks() reading: D is the reading less the one before it in the file (the
//              first reading less 0), so "t16" is 16 ms after the previous one; D may be negative
//   rV         a random_int() draw that gave V (files without a seed)
//   gN         N draws made by the seeded generator (files with a seed)
//   q          the quit request, as poll_events() handed it over
//   kS, uS     a key press, a key release, with its key symbol S (97 for A, 100 for D, 32 Space)
//   mX,Y,B     a mouse-button press at (X, Y) with button B (1 to 255)
//   c          the screen's button pressed from a controller (InputEvent::confirm)
//   pX,Y       the pointer at (X, Y), as the pass first read it (it selects the buttons' hover
//              pictures; play never reads it)
//
// For example "pass p364,327 m363,428,1" is a pass of the start screen that read the pointer
// and took a click on START; "pass k100 t17 g51" a pass of play that took a press of D, read the
// clock 17 ms after its previous reading and made 51 draws.
//
// TEXT is the file's bytes between double quotes, with \" \\ \n \r \t and \xHH (two hex
// digits) for a quote, a backslash and every byte outside printable ASCII.
//
// The seeded generator, ReplayRandom, is std::mt19937 seeded with N; a draw in [low, high]
// takes the engine's next outputs until one, u, is below the largest multiple of the range's
// size that fits in 2^32, and gives low + u mod size. Both the engine's outputs and this
// mapping are fixed, so a seed gives the same draws on every machine.
//
// A file that breaks any of this is rejected with a ReplayError naming the line.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "media/input_event.hpp"
#include "media/point.hpp"

namespace vexilor {

inline constexpr std::string_view replay_header = "vexilor-replay 1";
inline constexpr std::string_view replay_header_word = "vexilor-replay";
// The game's record file, which a replay holds as it was at the start and at the end: opened by
// bare name in the working folder.
inline constexpr const char* replay_record_file = "highscore.json";

// A replay file that cannot be read, or a replay that the game did not follow.
class ReplayError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// What one pass (or the start-up) was handed.
struct ReplayPass {
    std::vector<InputEvent> events;     // as poll_events() handed them over, in order
    std::optional<Point> pointer;       // the first mouse_position() reading, when there was one
    std::vector<std::uint32_t> ticks;   // every ticks() reading, in order
    std::vector<int> draws;             // every random_int() draw, in order (without a seed)
    std::uint64_t generated_draws = 0;  // draws made by the seeded generator (with a seed)

    friend bool operator==(const ReplayPass&, const ReplayPass&) = default;
};

struct Replay {
    std::optional<std::string> record;  // highscore.json at start-up, when there was one
    std::optional<std::uint32_t> seed;  // the seeded generator's seed, when it made the draws
    ReplayPass start;
    std::vector<ReplayPass> passes;
    std::string final_state;                  // describe_state() after the last pass
    std::optional<std::string> final_record;  // highscore.json at the end, when there was one

    friend bool operator==(const Replay&, const Replay&) = default;
};

// What a record file holds; nothing when there is no such file.
std::optional<std::string> read_record_file(const std::filesystem::path& file);

}  // namespace vexilor
