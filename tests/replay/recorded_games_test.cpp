// The games recorded in tests/replays/ by tools/recorder/record-game.sh, each a real game played
// in a real window to its end, replayed pass by pass through the frame loop.

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "replay/replay_reader.hpp"
#include "replay/state_digest.hpp"
#include "shell/window_facts.hpp"
#include "support/scripted_game.hpp"

namespace vexilor {
namespace {

namespace fs = std::filesystem;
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
    EXPECT_EQ(describe_state(game.state()), game.replay().final_state);
    EXPECT_TRUE(game.state().game_started);
    EXPECT_TRUE(game.state().gameOver);
    EXPECT_FALSE(game.state().running);
}

// The player resizes the window in the middle of a game: to twice its size, to fill a 1920 x
// 1080 screen, to a tall narrow window smaller than the picture, and back. The game draws its
// picture at its own size whatever the window's, so it plays on exactly as at the first size,
// pass for pass, and draws the very same picture.
TEST_P(RecordedGame, PlaysPassForPassAlikeWhileTheWindowIsResizedMidGame) {
    const Replay replay = load_replay(replays_dir() / GetParam());
    // The passes of play: the start and game-over screens read the pointer, which a window
    // smaller than the picture cannot put on every picture pixel.
    std::size_t first_play = 0;
    while (first_play < replay.passes.size() && replay.passes[first_play].pointer) {
        ++first_play;
    }
    std::size_t end_play = first_play;
    while (end_play < replay.passes.size() && !replay.passes[end_play].pointer) {
        ++end_play;
    }
    ASSERT_GT(end_play - first_play, 500u) << "the replay holds too short a game";
    struct Resize {
        std::size_t before_pass;
        Size window;
    };
    const std::size_t step = (end_play - first_play) / 5;
    const std::vector<Resize> resizes{{first_play + step, {2 * picture_width, 2 * picture_height}},
                                      {first_play + 2 * step, {1920, 1080}},
                                      {first_play + 3 * step, {360, 1000}},
                                      {first_play + 4 * step, picture_size}};
    // Compared pass for pass, and the picture in the passes just after each resize.
    const auto compared_frame = [&](std::size_t pass) {
        return std::any_of(resizes.begin(), resizes.end(), [&](const Resize& r) {
            return pass == r.before_pass || pass == r.before_pass + 1;
        });
    };

    std::vector<std::string> states;
    std::map<std::size_t, Picture> frames;
    {
        ReplayGame game(replay);
        for (std::size_t pass = 0; game.run_next_pass(); ++pass) {
            states.push_back(describe_state(game.state()));
            if (compared_frame(pass)) {
                frames[pass] = game.media.read_frame();
            }
        }
    }
    ASSERT_EQ(states.size(), replay.passes.size());

    ReplayGame game(replay);
    SDL_Window* const window = SDL_GetWindowFromID(1);
    ASSERT_NE(window, nullptr);
    auto next_resize = resizes.begin();
    Size size = picture_size;
    for (std::size_t pass = 0; pass < states.size(); ++pass) {
        if (next_resize != resizes.end() && next_resize->before_pass == pass) {
            size = next_resize->window;
            SDL_SetWindowSize(window, size.width, size.height);
            ++next_resize;
        }
        SCOPED_TRACE(::testing::Message() << "pass " << pass + 1 << " in a window of " << size.width
                                          << "x" << size.height);
        bool ran = false;
        ASSERT_NO_THROW(ran = game.run_next_pass());
        ASSERT_TRUE(ran) << "the replay ended early";
        ASSERT_EQ(describe_state(game.state()), states[pass]);
        if (compared_frame(pass)) {
            const SDL_Surface* const shown = SDL_GetWindowSurface(window);
            ASSERT_NE(shown, nullptr);
            ASSERT_EQ((Size{shown->w, shown->h}), size) << "the window was not resized";
            const Picture frame = game.media.read_frame();
            ASSERT_EQ(frame.width, picture_width);
            ASSERT_EQ(frame.height, picture_height);
            ASSERT_TRUE(frame.pixels == frames[pass].pixels) << "another picture was drawn";
        }
    }
    EXPECT_FALSE(game.run_next_pass()) << "the replay holds more passes than the first run";
    EXPECT_NO_THROW(game.check_end());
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
