// The games recorded in tests/replays/ by tools/recorder/record-game.sh, each a real game played
// in a real window to its end, replayed pass by pass through the frame loop.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/replay.hpp"
#include "support/scripted_game.hpp"
#include "support/state_digest.hpp"

namespace vexilor {
namespace {

namespace fs = std::filesystem;
using testing::load_replay;
using testing::ReplayGame;

fs::path replays_dir() {
    return fs::path(__FILE__).parent_path().parent_path() / "replays";
}

std::vector<std::string> recorded_games() {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(replays_dir(), error)) {
        if (entry.path().extension() == ".replay") {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(RecordedGames, AreKeptBesideTheTests) {
    EXPECT_FALSE(recorded_games().empty()) << "no .replay file in " << replays_dir();
}

class RecordedGame : public ::testing::TestWithParam<std::string> {};

TEST_P(RecordedGame, ReplaysToItsStoredEndAfterAGameOver) {
    ReplayGame game(load_replay(replays_dir() / GetParam()));
    ASSERT_NO_THROW(game.run());
    EXPECT_EQ(testing::describe_state(game.state()), game.replay().final_state);
    EXPECT_TRUE(game.state().game_started);
    EXPECT_TRUE(game.state().gameOver);
    EXPECT_FALSE(game.state().running);
}

std::string file_case_name(const ::testing::TestParamInfo<std::string>& param_info) {
    std::string name = fs::path(param_info.param).stem().string();
    std::replace_if(
        name.begin(), name.end(),
        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }, '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Replays, RecordedGame, ::testing::ValuesIn(recorded_games()),
                         file_case_name);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(RecordedGame);

}  // namespace
}  // namespace vexilor
