#include "shell/frame_loop.hpp"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>

#include "support/game_dir.hpp"
#include "support/scripted_game.hpp"

namespace vexilor {
namespace {

using testing::GameDir;
using testing::ScriptedGame;

TEST(FrameLoop, QuitOnTheStartScreenEndsAfterThatPassWritingNothing) {
    ScriptedGame game;
    game.quit();
    run_frame_loop(game.state());
    EXPECT_FALSE(game.state().running);
    EXPECT_FALSE(game.state().game_started);
    EXPECT_FALSE(game.dir.exists("highscore.json"));
}

TEST(FrameLoop, RunsAWholeGameUntilQuit) {
    ScriptedGame game;
    game.start_game();
    game.press(Key::space);
    game.pass();
    game.quit();
    run_frame_loop(game.state());
    EXPECT_EQ(game.dir.read("highscore.json"), testing::written_text_of(GameState::score_start));
}

struct BinaryRun {
    int status;
    std::string output;
};

constexpr const char* dummy_drivers = "SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy";

// Runs the game binary in the current folder under the given environment settings, with its
// standard output and error joined; a run that hangs is stopped after 20 seconds.
BinaryRun run_game_binary(const std::string& environment = dummy_drivers) {
    const std::string command = "env " + environment + " timeout 20 '" +
                                (GameDir::data_dir() / "vexilor").string() + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    BinaryRun run{-1, ""};
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 256> buffer{};
    while (fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
        run.output += buffer.data();
    }
    run.status = pclose(pipe);
    return run;
}

TEST(StartUp, MissingPictureStopsWithOneLineNamingIt) {
    GameDir dir;
    std::filesystem::remove(dir.path() / "pewpew.png");
    const BinaryRun run = run_game_binary();
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_NE(run.output.find("pewpew.png"), std::string::npos) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
}

TEST(StartUp, UnreadableFontStopsWithOneLineNamingIt) {
    GameDir dir;
    dir.write("SourceCodePro-Medium.ttf", "not a font");
    const BinaryRun run = run_game_binary();
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_NE(run.output.find("SourceCodePro-Medium.ttf"), std::string::npos) << run.output;
}

// Without a display SDL would fall back to drawing into memory, and the game would run where
// nobody sees it. Where SDL opens its windows through X11 or Wayland, as here, the game stops
// before SDL probes its drivers: probing Wayland without XDG_RUNTIME_DIR prints a complaint of
// its own.
TEST(StartUp, NoDisplayStopsWithOneLineSayingSo) {
    GameDir dir;
    const BinaryRun run = run_game_binary(
        "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER -u XDG_RUNTIME_DIR "
        "SDL_AUDIODRIVER=dummy");
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_NE(run.output.find("vexilor: cannot open the window: no display"), std::string::npos)
        << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    EXPECT_FALSE(dir.exists("highscore.json"));
}

}  // namespace
}  // namespace vexilor
