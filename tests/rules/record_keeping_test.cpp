#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>

#include "support/scripted_game.hpp"
#include "support/table_rows.hpp"

namespace vexilor {
namespace {

using testing::ScriptedGame;
using testing::written_text_of;

// What the first frame of a game writes when it beats the record: the counter's start.
constexpr std::int64_t start = GameState::score_start;
const std::string first_record = written_text_of(start);
// The start in another spacing than the game's.
const std::string spaced_start = "{ \"high_score\" : " + std::to_string(start) + " }\n";

struct FirstFrameCase {
    const char* name;
    std::optional<std::string> record_before;
    std::string record_after;
    std::int64_t high_score_after;
};

class FirstFrameOfPlay : public ::testing::TestWithParam<FirstFrameCase> {};

// Every game starts its counter at the same value, so the first frame of play writes the record
// unless the file already holds that much or more.
TEST_P(FirstFrameOfPlay, WritesTheRecordOnlyWhenTheCounterPassesIt) {
    const FirstFrameCase& c = GetParam();
    ScriptedGame game(0, c.record_before);
    game.start_game();
    EXPECT_EQ(game.dir.exists("highscore.json"), c.record_before.has_value())
        << "the start screen wrote the record";
    game.pass();
    EXPECT_EQ(game.dir.read("highscore.json"), c.record_after);
    EXPECT_EQ(game.state().high_score, c.high_score_after);
}

INSTANTIATE_TEST_SUITE_P(
    RecordFile, FirstFrameOfPlay,
    ::testing::Values(
        FirstFrameCase{"no_file", std::nullopt, first_record, 0},
        FirstFrameCase{"no_member", "{}", first_record, 0},
        FirstFrameCase{"below_the_start", written_text_of(start - 5), first_record, start - 5},
        FirstFrameCase{"other_members_dropped", R"({"who": "me", "high_score": 3})", first_record,
                       3},
        FirstFrameCase{"malformed", R"({"high_score": 9)", first_record, 0},
        // Equal is not greater: the file keeps its own spacing because it is not rewritten.
        FirstFrameCase{"equal", spaced_start, spaced_start, start},
        FirstFrameCase{"above", R"({"high_score": 500})", R"({"high_score": 500})", 500}),
    vexilor::testing::row_name);

class RecordDuringPlay : public ::testing::Test {
  protected:
    RecordDuringPlay() { game.start_game(); }
    ScriptedGame game{0, std::string(R"({"high_score": 40})")};
    GameState& state = game.state();
};

TEST_F(RecordDuringPlay, AChangeFromOutsideCountsFromTheNextFrame) {
    game.pass();
    EXPECT_EQ(state.high_score, 40);
    game.dir.write("highscore.json", R"({"high_score": 1000})");
    game.pass();
    EXPECT_EQ(state.high_score, 1000);
    EXPECT_EQ(game.dir.read("highscore.json"), R"({"high_score": 1000})");
    game.dir.write("highscore.json", R"({"high_score": 2})");
    game.pass();
    EXPECT_EQ(state.high_score, 2);
    EXPECT_EQ(game.dir.read("highscore.json"), first_record);
}

TEST_F(RecordDuringPlay, BeatingTheRecordWritesTheCounterAndTheNextFrameReadsIt) {
    state.score_value = 60;  // a score line of "Score: 50"
    game.pass();
    EXPECT_EQ(game.dir.read("highscore.json"), R"({"high_score": 60})");
    EXPECT_EQ(state.high_score, 40) << "the frame keeps the value it read";
    game.pass();
    EXPECT_EQ(state.high_score, 60);
}

// A folder where the record should be makes every write fail, whoever runs the game.
TEST(RecordWriteFailure, EveryFrameOfPlayReportsOnceAndTheGameGoesOn) {
    ScriptedGame game;
    std::filesystem::create_directory(game.dir.path() / "highscore.json");
    ::testing::internal::CaptureStdout();
    game.pass(3);  // the start screen neither reads nor writes
    game.start_game();
    game.press(Key::d);
    game.pass(4);
    const std::string output = ::testing::internal::GetCapturedStdout();

    std::size_t lines = 0;
    std::size_t from = 0;
    while (from < output.size()) {
        const std::size_t end = output.find('\n', from);
        ASSERT_NE(end, std::string::npos) << "an unfinished line: " << output;
        EXPECT_EQ(output.compare(from, 23, "Error writing to file: "), 0) << output;
        ++lines;
        from = end + 1;
    }
    EXPECT_EQ(lines, 4U) << output;
    EXPECT_TRUE(game.state().running);
    EXPECT_EQ(game.state().player.x, 382);
    EXPECT_EQ(game.state().high_score, 0);
}

}  // namespace
}  // namespace vexilor
