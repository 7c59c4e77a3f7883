/*
 * Checks that a recorded game can be written as text, read back and played again to the same
 * outcome, and that damaged or edited recordings are refused. The format tests hold a hand-written
 * text against the same Replay built in memory, then load malformed files and look for the
 * expected message. The later tests play passes under a recorder, take the Replay once the last
 * pass has run, and run it in a new ReplayGame after the recording game is gone. Draws are covered
 * in both their forms: listed one by one, and made again from a seed.
 */
#include <gtest/gtest.h>

#include <climits>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>

#include "replay/recorder.hpp"
#include "replay/replay_random.hpp"
#include "replay/replay_reader.hpp"
#include "replay/replay_writer.hpp"
#include "replay/state_digest.hpp"
#include "shell/frame_loop.hpp"
#include "shell/window_facts.hpp"
#include "support/frame_checks.hpp"
#include "support/game_dir.hpp"
#include "support/scripted_game.hpp"
#include "support/table_rows.hpp"

namespace vexilor {
namespace {

using vexilor::testing::PrintTo;

using testing::GameDir;
using testing::ReplayGame;
using testing::ScriptedGame;

// Gives nullopt for a missing file and "" for an empty one, so a game that left no record file
// never compares equal to one that left an empty file.
std::optional<std::string> record_file(const GameDir& dir) {
    return dir.exists("highscore.json") ? std::optional(dir.read("highscore.json")) : std::nullopt;
}

// ---- The file format --------------------------------------------------------------------------

// A small replay written out by hand: every kind of line and reading, with the text escapes
// and clock readings that go back as well as forward.
const char* const small_replay_text =
    "vexilor-replay 1\n"
    "record \"{\\\"high_score\\\": 5}\\n\\t\\\\\\xc3\\xa9\\r\"\n"
    "start t1000\n"
    "pass p300,420 m310,430,1 t16 r1000 r0\n"
    "pass k97 k32 u97 k1073742049 t17 t0\n"
    "pass c k32 u32 t4\n"
    "pass q t-33\n"
    "final running=0 game_started=1\n"
    "final_record \"{\\\"high_score\\\": 60}\"\n";

// The same replay as small_replay_text, field for field, so a change to one needs the matching
// change to the other. Clock readings are absolute here but steps from the previous reading in the
// text, carried across passes: 1000, then t16 gives 1016, t17 gives 1033, t0 gives 1033 again, t4
// gives 1037 and t-33 gives 1004.
Replay small_replay() {
    Replay replay;
    replay.record = "{\"high_score\": 5}\n\t\\\xc3\xa9\r";
    replay.start.ticks = {1000};
    // Each reference from emplace_back is used up before the next pass is added, because growing
    // the vector may move its passes and leave older references dangling.
    ReplayPass& click = replay.passes.emplace_back();
    click.pointer = Point{300, 420};
    click.events = {InputEvent::mouse_press(310, 430, 1)};
    click.ticks = {1016};
    click.draws = {1000, 0};
    ReplayPass& keys = replay.passes.emplace_back();
    // The order matters: events are written as k97 k32 u97 in the order they stand here. The last
    // key symbol, 1073742049, shows that symbols far beyond the character codes are kept whole.
    keys.events = {InputEvent::key_press(Key::a), InputEvent::key_press(Key::space),
                   InputEvent::key_release(Key::a), InputEvent::key_press(Key{1073742049})};
    keys.ticks = {1033, 1033};
    ReplayPass& controller = replay.passes.emplace_back();
    controller.events = {InputEvent::confirm(), InputEvent::key_press(Key::space),
                         InputEvent::key_release(Key::space)};
    controller.ticks = {1037};
    ReplayPass& quit = replay.passes.emplace_back();
    quit.events = {InputEvent::quit()};
    quit.ticks = {1004};
    replay.final_state = "running=0 game_started=1";
    replay.final_record = "{\"high_score\": 60}";
    return replay;
}

// Writing and reading are each held against the fixed text rather than against one another, so a
// mistake made alike in both directions still shows.
TEST(ReplayFormat, WritesAndReadsEveryKindOfLineAndReading) {
    EXPECT_EQ(format_replay(small_replay()), small_replay_text);
    EXPECT_EQ(parse_replay(small_replay_text), small_replay());
}

// The start line has no clock reading, so the steps count from 0: t5 gives 5 and t1 gives 6. The
// two counts g20 and g30 add up to 50. Readings of different kinds may be mixed, but those of one
// kind keep their order.
TEST(ReplayFormat, ReadsCommentsAndReadingsInAnyOrder) {
    const Replay replay = parse_replay(
        "vexilor-replay 1\n"
        "# made by hand\n"
        "seed 7\n"
        "start\n"
        "pass t5 g20 k100 t1 g30 u100\n"
        "# the end\n"
        "final x=1\n");
    ASSERT_EQ(replay.passes.size(), 1u);
    EXPECT_EQ(replay.seed, 7u);
    EXPECT_FALSE(replay.record);
    EXPECT_FALSE(replay.final_record);
    EXPECT_EQ(replay.passes[0].ticks, (std::vector<std::uint32_t>{5, 6}));
    EXPECT_EQ(replay.passes[0].generated_draws, 50u);
    EXPECT_EQ(replay.passes[0].events, (std::vector<InputEvent>{InputEvent::key_press(Key::d),
                                                                InputEvent::key_release(Key::d)}));
}

TEST(ReplayFormat, SavesAndLoadsRealFiles) {
    GameDir dir(false);
    save_replay(small_replay(), dir.path() / "game.replay");
    EXPECT_EQ(dir.read("game.replay"), small_replay_text);
    EXPECT_EQ(load_replay(dir.path() / "game.replay"), small_replay());
}

// Covers four ways to fail: reading a missing file, reading a folder, writing where a folder
// stands, and writing into a folder that does not exist. The folder cases matter because a stream
// may open a folder and fail only once it is read.
TEST(ReplayFormat, FilesThatCannotBeReadOrWrittenAreErrors) {
    GameDir dir(false);
    std::filesystem::create_directory(dir.path() / "folder.replay");
    EXPECT_THROW(load_replay(dir.path() / "missing.replay"), ReplayError);
    EXPECT_THROW(load_replay(dir.path() / "folder.replay"), ReplayError);
    EXPECT_THROW(save_replay(small_replay(), dir.path() / "folder.replay"), ReplayError);
    EXPECT_THROW(save_replay(small_replay(), dir.path() / "no-such-folder" / "game.replay"),
                 ReplayError);
}

// One broken replay and the error it must give. The text is a std::string because most rows join
// it from the shared pieces below.
struct MalformedCase {
    const char* name;
    std::string text;
    // A part of the error's message: the line it names and what is wrong.
    const char* message;
};

class MalformedReplay : public ::testing::TestWithParam<MalformedCase> {};

// The text goes through a real file and load_replay, so the whole path a stored replay takes is
// tested. An exception of another type is not caught here and fails the test as well.
TEST_P(MalformedReplay, IsRejectedWithAClearError) {
    GameDir dir(false);
    dir.write("bad.replay", GetParam().text);
    try {
        load_replay(dir.path() / "bad.replay");
        ADD_FAILURE() << "the replay was accepted";
    } catch (const ReplayError& error) {
        // Only a part of the message is looked for, so whatever else the error says, before or
        // after that part, does not matter to the rows.
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos)
            << error.what();
    }
}

const std::string head = "vexilor-replay 1\n";
const std::string seeded = head + "seed 3\n";
const std::string tail = "final x=1\n";

INSTANTIATE_TEST_SUITE_P(
    Lines, MalformedReplay,
    ::testing::Values(
        MalformedCase{"empty_file", "", "an empty file is not a replay"},
        MalformedCase{"no_header", "start\n" + tail, "line 1: not a replay"},
        MalformedCase{"header_with_a_carriage_return", "vexilor-replay 1\r\nstart\n" + tail,
                      "line 1: not a replay"},
        MalformedCase{"another_version", "vexilor-replay 2\nstart\n" + tail,
                      "line 1: version \"2\" is not known here"},
        MalformedCase{"header_only", head, "without its final line: it is cut short"},
        MalformedCase{"cut_after_a_pass", head + "start t0\npass t16\n",
                      "ends after line 3 without its final line"},
        MalformedCase{"pass_before_start", head + "pass t16\n" + tail,
                      "line 2: \"pass\" must come after the start line"},
        MalformedCase{"final_before_start", head + tail,
                      "line 2: \"final\" must come after the start line"},
        MalformedCase{"two_starts", head + "start\nstart\n" + tail,
                      "line 3: \"start\" is out of place"},
        MalformedCase{"seed_after_start", head + "start\nseed 4\n" + tail,
                      "line 3: \"seed\" is out of place"},
        MalformedCase{"record_after_seed", seeded + "record \"\"\nstart\n" + tail,
                      "line 3: \"record\" is out of place"},
        MalformedCase{"pass_after_final", head + "start\n" + tail + "pass\n",
                      "line 4: \"pass\" is out of place"},
        MalformedCase{"two_finals", head + "start\n" + tail + tail,
                      "line 4: \"final\" is out of place"},
        MalformedCase{"final_record_before_final", head + "start\nfinal_record \"\"\n" + tail,
                      "line 3: \"final_record\" must come after the final line"},
        MalformedCase{"line_after_final_record",
                      head + "start\n" + tail + "final_record \"\"\n" + "final_record \"\"\n",
                      "line 5: \"final_record\" is out of place"},
        MalformedCase{"unknown_line", head + "start\nfrobnicate 3\n" + tail,
                      "line 3: unknown line \"frobnicate\""},
        MalformedCase{"empty_line", head + "start\n\n" + tail, "line 3: an empty line"},
        MalformedCase{"final_without_state", head + "start\nfinal\n",
                      "line 3: the final line must give the final state"},
        MalformedCase{"seed_not_a_number", head + "seed x\nstart\n" + tail,
                      "line 2: the seed must be a whole number"},
        MalformedCase{"seed_negative", head + "seed -1\nstart\n" + tail,
                      "line 2: the seed must be a whole number"},
        MalformedCase{"seed_too_large", head + "seed 4294967296\nstart\n" + tail,
                      "line 2: the seed must be a whole number"}),
    vexilor::testing::row_name);

// The single readings of a pass, mostly at the edge of their range. Clock steps are checked by the
// value they lead to: from 5, t-6 would give -1, and from 4294967295, t1 would give 4294967296.
// The largest 64-bit step added to 5 would overflow even the wider sum, so it must be refused
// without wrapping round. Draws and key symbols stop at 2147483647. Listed draws (r) and a seed
// exclude each other, while counted draws (g) need one.
INSTANTIATE_TEST_SUITE_P(
    Readings, MalformedReplay,
    ::testing::Values(
        MalformedCase{"unknown_reading", head + "start\npass x5\n" + tail,
                      "line 3: unknown reading \"x5\""},
        MalformedCase{"quit_with_a_number", head + "start\npass q1\n" + tail,
                      "line 3: unknown reading \"q1\""},
        MalformedCase{"clock_not_a_number", head + "start\npass t1x\n" + tail,
                      "line 3: bad clock reading \"t1x\""},
        MalformedCase{"clock_with_a_plus", head + "start\npass t+1\n" + tail,
                      "line 3: bad clock reading \"t+1\""},
        MalformedCase{"clock_empty", head + "start\npass t\n" + tail,
                      "line 3: bad clock reading \"t\""},
        MalformedCase{"clock_below_zero", head + "start t5\npass t-6\n" + tail,
                      "line 3: clock reading \"t-6\" leaves the range of ticks()"},
        MalformedCase{"clock_beyond_32_bits", head + "start t4294967295\npass t1\n" + tail,
                      "line 3: clock reading \"t1\" leaves the range of ticks()"},
        MalformedCase{"clock_step_beyond_64_bits",
                      head + "start t5\npass t9223372036854775807\n" + tail,
                      "line 3: clock reading \"t9223372036854775807\" leaves the range"},
        MalformedCase{"draw_beyond_an_int", head + "start\npass r2147483648\n" + tail,
                      "line 3: bad draw \"r2147483648\""},
        MalformedCase{"listed_draw_with_a_seed", seeded + "start\npass r5\n" + tail,
                      "line 4: listed draw \"r5\" in a replay with a seed"},
        MalformedCase{"generated_draws_without_a_seed", head + "start\npass g5\n" + tail,
                      "line 3: generated draws \"g5\" in a replay without a seed"},
        MalformedCase{"generated_draws_negative", seeded + "start\npass g-5\n" + tail,
                      "line 4: bad count of draws \"g-5\""},
        MalformedCase{"key_not_a_number", head + "start\npass ka\n" + tail,
                      "line 3: bad key symbol in \"ka\""},
        MalformedCase{"key_beyond_32_bits", head + "start\npass k2147483648\n" + tail,
                      "line 3: bad key symbol in \"k2147483648\""},
        MalformedCase{"release_empty", head + "start\npass u\n" + tail,
                      "line 3: bad key symbol in \"u\""},
        MalformedCase{"confirm_with_a_number", head + "start\npass c1\n" + tail,
                      "line 3: unknown reading \"c1\""},
        MalformedCase{"mouse_press_without_button", head + "start\npass m1,2\n" + tail,
                      "line 3: a mouse press is mX,Y,B"},
        MalformedCase{"mouse_press_with_four_numbers", head + "start\npass m1,2,1,4\n" + tail,
                      "line 3: a mouse press is mX,Y,B"},
        MalformedCase{"mouse_button_zero", head + "start\npass m1,2,0\n" + tail,
                      "line 3: a mouse press is mX,Y,B with a button from 1 to 255"},
        MalformedCase{"mouse_button_too_large", head + "start\npass m1,2,256\n" + tail,
                      "line 3: a mouse press is mX,Y,B with a button from 1 to 255"},
        MalformedCase{"mouse_press_empty_number", head + "start\npass m1,,1\n" + tail,
                      "line 3: a mouse press is mX,Y,B"},
        MalformedCase{"pointer_with_one_number", head + "start\npass p1\n" + tail,
                      "line 3: a pointer reading is pX,Y, not \"p1\""},
        MalformedCase{"two_pointer_readings", head + "start\npass p1,2 p3,4\n" + tail,
                      "line 3: a second pointer reading \"p3,4\""}),
    vexilor::testing::row_name);

// The quoted texts of record and final_record. In escape_at_the_end the line holds "a\" and its
// last quote counts as the closing one, which leaves the backslash with nothing to escape. Raw
// tabs and bytes outside ASCII are refused even though their escaped forms are valid.
INSTANTIATE_TEST_SUITE_P(
    Texts, MalformedReplay,
    ::testing::Values(
        MalformedCase{"record_without_quotes", head + "record {}\nstart\n" + tail,
                      "line 2: the text must stand between double quotes"},
        MalformedCase{"record_without_closing_quote", head + "record \"{}\nstart\n" + tail,
                      "line 2: the text must stand between double quotes"},
        MalformedCase{"record_empty", head + "record\nstart\n" + tail,
                      "line 2: the text must stand between double quotes"},
        MalformedCase{"bare_quote_inside", head + "record \"a\"b\"\nstart\n" + tail,
                      "line 2: a double quote inside the text must be written \\\""},
        MalformedCase{"raw_byte_outside_ascii", head + "record \"\xc3\xa9\"\nstart\n" + tail,
                      "line 2: a byte outside printable ASCII must be written \\xHH"},
        MalformedCase{"raw_tab", head + "record \"a\tb\"\nstart\n" + tail,
                      "line 2: a byte outside printable ASCII"},
        MalformedCase{"unknown_escape", head + "record \"\\q\"\nstart\n" + tail,
                      "line 2: unknown escape \\q"},
        MalformedCase{"escape_at_the_end", head + "record \"a\\\"\nstart\n" + tail,
                      "line 2: the text ends in the middle of an escape"},
        MalformedCase{"hex_escape_with_one_digit", head + "record \"\\x4\"\nstart\n" + tail,
                      "line 2: \\x must be followed by two hex digits"},
        MalformedCase{"hex_escape_not_hex", head + "record \"\\xg0\"\nstart\n" + tail,
                      "line 2: \\x must be followed by two hex digits"},
        MalformedCase{"final_record_without_quotes", head + "start\n" + tail + "final_record {}\n",
                      "line 4: the text must stand between double quotes"}),
    vexilor::testing::row_name);

// ---- The seeded draws -------------------------------------------------------------------------

TEST(ReplayRandom, GivesTheEnginesFixedOutputsMappedIntoTheRange) {
    // std::mt19937 seeded with 5489 begins 3499211612, 581869302, 3890346734.
    ReplayRandom chance(5489);
    // A draw is the low end plus the engine's output modulo the size of the range: 3499211612 %
    // 1001 is 897, and the next line gives 581869302 % 1001, which is 14. Stored seeded replays
    // depend on this exact mapping, so changing it changes what they play.
    EXPECT_EQ(chance.draw(0, 1000), 3499211612 % 1001);
    EXPECT_EQ(chance.draw(0, 1000), 581869302 % 1001);
    // A range of one value takes nothing from the engine: the draw after it still gets the third
    // output, 3890346734, whose remainder by 11 is 10, giving 5.
    EXPECT_EQ(chance.draw(10, 10), 10);
    EXPECT_EQ(chance.draw(-5, 5), -5 + static_cast<int>(3890346734 % 11));
    ReplayRandom whole_range(5489);
    // The full range holds 2^32 values, a size that does not fit in 32 bits, so the output is only
    // shifted: 3499211612 - 2147483648 = 1351727964. The sum is made in 64 bits to keep it from
    // overflowing.
    EXPECT_EQ(whole_range.draw(INT_MIN, INT_MAX), static_cast<int>(3499211612LL + INT_MIN));
}

// The seed is fixed, so the 2000 draws are the same in every run and the test cannot fail by
// chance.
TEST(ReplayRandom, StaysInTheRangeAndReachesBothEnds) {
    ReplayRandom chance(99);
    bool low_seen = false;
    bool high_seen = false;
    for (int i = 0; i < 2000; ++i) {
        const int value = chance.draw(-1, 1);
        ASSERT_GE(value, -1);
        ASSERT_LE(value, 1);
        low_seen = low_seen || value == -1;
        high_seen = high_seen || value == 1;
    }
    EXPECT_TRUE(low_seen);
    EXPECT_TRUE(high_seen);
}

// ---- Recording and replaying ------------------------------------------------------------------

// Random play through the real frame loop: keys, clicks on and off the buttons, pointer moves,
// clock steps of a frame or of a second and more, and draws that let the enemies and the mystery
// ship fire and fly far more often than at level 1. Tells whether a game over was seen.
bool play_randomly(ScriptedGame& game, std::mt19937& chance, int passes) {
    // Kept across the passes instead of read at the end, since a later click may start a new game
    // and clear the state's flag.
    bool game_over_seen = false;
    // Gives 0 to n - 1, so n must be above zero. The engine is taken by reference, so successive
    // calls of play_randomly go on with one stream instead of repeating the same play.
    const auto roll = [&chance](int n) {
        return static_cast<int>(chance() % static_cast<unsigned>(n));
    };
    const Key keys[] = {Key::a, Key::d, Key::space, Key{'x'}};
    for (int i = 0; i < passes; ++i) {
        for (int draw = 0; draw < 60; ++draw) {
            // About 4 draws in 100 are 0, where an even draw from 0 to 1000 would give about one
            // in a thousand. Sixty are supplied for each pass; a pass of the short game further
            // down uses 51.
            game.draws({roll(100) < 4 ? 0 : roll(1001)});
        }
        // Of the 40 values, 6 press a key, 4 release one, 3 use the mouse and the other 27 leave
        // the pass without input. Presses and releases are picked apart from each other, so a key
        // may be released without being held or pressed twice.
        const int what = roll(40);
        if (what < 6) {
            game.press(keys[roll(4)]);
        } else if (what < 10) {
            game.release(keys[roll(4)]);
        } else if (what == 10) {
            // Aims at x 280 to 449 and y 400 to 459, around the point (363, 428) that other tests
            // use for the start button, with mouse buttons 1 to 3. Clicks over the whole picture
            // alone would seldom start a game.
            game.click(280 + roll(170), 400 + roll(60), 1 + roll(3));
        } else if (what == 11) {
            game.click(roll(picture_width), roll(picture_height));
        } else if (what == 12) {
            game.media.move_pointer(roll(picture_width), roll(picture_height));
        }
        // One pass in ten comes a second or more late, so that the wave steps and comes down.
        game.advance(roll(10) == 0 ? 1000 + static_cast<std::uint32_t>(roll(600))
                                   : 16 + static_cast<std::uint32_t>(roll(2)));
        game.pass();
        game_over_seen = game_over_seen || game.state().gameOver;
    }
    return game_over_seen;
}

// The seed drives the random play of the test and is not a replay seed: these recordings list
// their draws. A record of nullopt starts the game without a record file.
struct RoundTripCase {
    const char* name;
    std::uint32_t seed;
    std::optional<std::string> record;
};

class ReplayRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// What the recording game showed is copied out before it is destroyed, then compared twice: with
// what the recorder stored, and with what the replay reaches. The first tells a recording mistake
// from a replaying one.
TEST_P(ReplayRoundTrip, SavedLoadedAndReplayedReachesTheSameStateSoundsAndRecord) {
    GameDir files(false);
    const std::filesystem::path file = files.path() / "game.replay";
    Replay recorded;
    std::string final_state;
    std::optional<std::string> final_record;
    std::vector<std::string> sounds;
    bool game_over_seen = false;
    {
        ScriptedGame game(2500, GetParam().record, ScriptedGame::Recording::on);
        std::mt19937 chance(GetParam().seed);
        for (int round = 0; round < 30; ++round) {
            // The call must stand on the left of ||: the other way round, the first game over
            // would stop play_randomly from being called in all later rounds.
            game_over_seen = play_randomly(game, chance, 100) || game_over_seen;
        }
        game.quit();
        // The quit is only an event waiting in the queue until a pass reads it, so one more pass
        // runs before the recording and the final state are taken.
        game.pass();
        recorded = game.recorded();
        final_state = describe_state(game.state());
        final_record = record_file(game.dir);
        sounds = game.sounds;
        save_replay(recorded, file);
    }
    EXPECT_TRUE(game_over_seen) << "the random play should reach a game over";
    EXPECT_EQ(recorded.record, GetParam().record);
    EXPECT_EQ(recorded.final_state, final_state);
    EXPECT_EQ(recorded.final_record, final_record);

    const Replay loaded = load_replay(file);
    // Checked before the replay runs, so anything lost in the file shows here and not as a
    // puzzling divergence later.
    EXPECT_EQ(loaded, recorded);
    ReplayGame replay(loaded);
    EXPECT_NO_THROW(replay.run());
    EXPECT_EQ(describe_state(replay.state()), final_state);
    EXPECT_EQ(record_file(replay.dir), final_record);
    EXPECT_EQ(replay.sounds, sounds);
}

// The unreadable record holds a quote, a line break and a byte outside ASCII, so it also takes the
// text escapes through a real save and load.
INSTANTIATE_TEST_SUITE_P(
    RandomPlay, ReplayRoundTrip,
    ::testing::Values(RoundTripCase{"no_record_file", 1, std::nullopt},
                      RoundTripCase{"record_file_to_beat", 2, R"({"high_score": 300})"},
                      RoundTripCase{"record_file_unreadable", 3, "not json \"\n\xff"}),
    vexilor::testing::row_name);

// A short game: the start click, then 40 passes of play with the ship moving and firing, and
// the quit.
Replay short_game() {
    ScriptedGame game(0, std::nullopt, ScriptedGame::Recording::on);
    game.start_game();
    game.press(Key::d);
    game.press(Key::space);
    game.play(40, 17);
    game.quit();
    game.pass();
    return game.recorded();
}

// One change to the short game and a part of the error it must lead to.
struct DivergenceCase {
    const char* name;
    std::function<void(Replay&)> edit;
    const char* message;
};

class ReplayDivergence : public ::testing::TestWithParam<DivergenceCase> {};

// Shows that the short game replays as it is, so the errors in the cases below come from their
// edits. The parameterized tests register as Edits/ReplayDivergence, which keeps this plain test
// in a suite apart from them.
TEST(ReplayDivergence, TheUneditedGameReplays) {
    ReplayGame game(short_game());
    EXPECT_NO_THROW(game.run());
}

// The ReplayGame is made inside the try as well, so an error thrown during the start-up is checked
// like one from a pass.
TEST_P(ReplayDivergence, AnEditedGameIsCaughtWhereItLeavesTheRecording) {
    Replay replay = short_game();
    GetParam().edit(replay);
    try {
        ReplayGame game(replay);
        game.run();
        ADD_FAILURE() << "the edited replay went through";
    } catch (const ReplayError& error) {
        EXPECT_NE(std::string(error.what()).find(GetParam().message), std::string::npos)
            << error.what();
    }
}

// Messages count passes from 1, so passes[5] is "pass 6". A wrong number of readings is caught in
// its own pass, but a lost start click shows only in pass 2, where the start screen is still up
// and reads the pointer instead of the clock and the draws. A draw changed to 0 in passes[35]
// keeps the count of draws right and is found only in the final state. The edits index into the
// game directly, so a shorter short_game would put them out of range.
INSTANTIATE_TEST_SUITE_P(
    Edits, ReplayDivergence,
    ::testing::Values(
        DivergenceCase{"a_clock_reading_fewer", [](Replay& r) { r.passes[5].ticks.clear(); },
                       "in pass 6: it read the clock 1 times where the replay has 0"},
        DivergenceCase{"a_draw_more", [](Replay& r) { r.passes[5].draws.push_back(7); },
                       "in pass 6: it drew 51 times where the replay has 52"},
        DivergenceCase{"a_start_up_reading_more",
                       [](Replay& r) { r.start.ticks.push_back(r.start.ticks[0]); },
                       "in the start-up: it read the clock 1 times where the replay has 2"},
        DivergenceCase{"the_start_click_lost", [](Replay& r) { r.passes[0].events.clear(); },
                       "in pass 2: it read the pointer as p0,0 where the replay has none; read "
                       "the clock 0 times where the replay has 1; drew 0 times"},
        DivergenceCase{"an_enemy_fires", [](Replay& r) { r.passes[35].draws[1] = 0; },
                       "ends in another state: recorded \"enemy_bullets=0\" where the replay "
                       "has \"enemy_bullets=1\""},
        DivergenceCase{"the_quit_lost", [](Replay& r) { r.passes.back().events.clear(); },
                       "ends in another state: recorded \"running=0\" where the replay has "
                       "\"running=1\""},
        DivergenceCase{"another_record_file",
                       [](Replay& r) { r.final_record = R"({"high_score": 11})"; },
                       "ends with the record file \"{\\\"high_score\\\": 10}\" where the "
                       "recording has \"{\\\"high_score\\\": 11}\""},
        DivergenceCase{"no_record_file", [](Replay& r) { r.final_record.reset(); },
                       "where the recording has no file"}),
    vexilor::testing::row_name);

// The pointer changes no state, only the buttons' pictures; the replay moves it where the game
// read it.
TEST(ReplayPointer, SelectsTheButtonsHoverPicturesAsRecorded) {
    Replay recorded;
    {
        ScriptedGame game(0, std::nullopt, ScriptedGame::Recording::on);
        game.pass();
        game.media.move_pointer(363, 428);
        game.pass();
        recorded = game.recorded();
    }
    // The pointer is optional, so this stops the test before the next line would read an empty
    // one.
    ASSERT_TRUE(recorded.passes.back().pointer);
    EXPECT_EQ(*recorded.passes.back().pointer, (Point{363, 428}));
    // Replays the whole game and names the picture in its last frame. The place comes from the
    // game's own state, and "neither" keeps a wrongly drawn button from passing for one of the
    // two.
    const auto last_button_picture = [](const Replay& replay) {
        ReplayGame game(replay);
        game.run();
        const Rect& button = game.state().start_button.rect;
        const Picture frame = game.media.read_frame();
        if (testing::shows_picture(frame, load_picture("ButtonOn.png"), button.left, button.top)) {
            return "on";
        }
        if (testing::shows_picture(frame, load_picture("ButtonOff.png"), button.left, button.top)) {
            return "off";
        }
        return "neither";
    };
    EXPECT_STREQ(last_button_picture(recorded), "on");
    // Only the last pointer reading is changed. The replay still runs to its end without an error,
    // and the button alone shows the difference.
    recorded.passes.back().pointer = Point{5, 5};
    EXPECT_STREQ(last_button_picture(recorded), "off");
}

// Opened in binary so that line ends come through unchanged on every platform. A file that cannot
// be opened gives "".
std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Drives the recorder and the frame loop directly, with a seed handed to the recorder, so the
// draws come from there and the file holds only their counts.
TEST(SeededReplay, TheRecorderMakesTheDrawsAndTheSeedMakesThemAgain) {
    GameDir files(false);
    const std::filesystem::path file = files.path() / "game.replay";
    {
        GameDir dir;
        MediaServices media(window_caption, picture_width, picture_height);
        std::uint32_t now = 40;
        media.set_ticks(now);
        // Made after the clock is set and before the GameState, so that what the game reads while
        // starting up is recorded too.
        ReplayRecorder recorder(media, 20261216);
        GameState state(media);
        // One recorded pass: the input and the clock are set first, then next_pass opens the new
        // pass in the recording, then the frame loop runs. Running the loop before next_pass would
        // put its readings into the previous pass.
        const auto pass = [&](std::optional<InputEvent> input) {
            if (input) {
                media.queue_input(*input);
            }
            now += 17;
            media.set_ticks(now);
            recorder.next_pass();
            run_pass(state);
        };
        pass(InputEvent::mouse_press(363, 428));
        for (int i = 0; i < 600; ++i) {
            // Fires on every 40th pass, 15 presses in all, and sends no input in the others.
            pass(i % 40 == 0 ? std::optional(InputEvent::key_press(Key::space)) : std::nullopt);
        }
        pass(InputEvent::quit());
        save_replay(recorder.finish(state), file);
    }
    // The line breaks on both sides make this match a whole line, not the start of a longer
    // number.
    EXPECT_NE(read_text(file).find("\nseed 20261216\n"), std::string::npos);
    Replay replay = load_replay(file);
    // A seeded replay must list no draws. The sum guards against a recording in which nothing was
    // drawn, which would replay alike with any seed.
    std::uint64_t generated = 0;
    for (const ReplayPass& pass : replay.passes) {
        EXPECT_TRUE(pass.draws.empty());
        generated += pass.generated_draws;
    }
    EXPECT_GT(generated, 0u);
    {
        ReplayGame game(replay);
        EXPECT_NO_THROW(game.run());
    }
    // The counts of draws stay as recorded and only the values change, so the error shows that the
    // seed really decides the game.
    replay.seed = 20261217;
    ReplayGame other_draws(replay);
    EXPECT_THROW(other_draws.run(), ReplayError);
}

}  // namespace
}  // namespace vexilor
