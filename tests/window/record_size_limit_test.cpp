// The real program under a file size limit smaller than its record (prlimit --fsize), run as an
// ordinary user: the kernel's signal for a write past the limit would end it in the first frame
// of play. It plays on instead, prints the error line, and leaves the old record whole.

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "media/picture.hpp"
#include "shell/window_facts.hpp"
#include "support/game_dir.hpp"
#include "window/live_game.hpp"

namespace vexilor::window {
namespace {

namespace fs = std::filesystem;
using vexilor::testing::GameDir;

constexpr Milliseconds patience = 30s;

TEST(RecordUnderASizeLimit, TheRealProgramPlaysOnAndKeepsTheOldRecord) {
    GameDir dir;
    // Below 10, so every frame of play tries to write a record of 18 bytes.
    const std::string old_record = R"({"high_score": 3})";
    dir.write("highscore.json", old_record);
    // The limit binds every file the game writes, its own output among them: the output goes
    // through a pipe, which no limit binds, and the limit is set by prlimit inside it.
    std::vector<std::string> command{"sh", "-c", "prlimit --fsize=10 \"$0\" 2>&1 | cat",
                                     GameProcess::program().string()};
    if (geteuid() == 0) {
        // The folder and its files handed to the ordinary user the game then runs as.
        const passwd* const nobody = getpwnam("nobody");
        const group* const nogroup = getgrnam("nogroup");
        ASSERT_NE(nobody, nullptr);
        ASSERT_NE(nogroup, nullptr);
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            ASSERT_EQ(chown(entry.path().c_str(), nobody->pw_uid, nogroup->gr_gid), 0);
        }
        ASSERT_EQ(chown(dir.path().c_str(), nobody->pw_uid, nogroup->gr_gid), 0);
    }
    const VirtualDisplay display;
    GameProcess game(dir.path(), x_window_environment(display, dir.path()),
                     as_ordinary_user(command));
    GameWindow window(display.name());
    ASSERT_TRUE(window.find(window_caption, patience)) << game.standard_output();
    const std::optional<std::string> not_started = start_a_game(window, patience);
    ASSERT_FALSE(not_started) << *not_started;
    // Frames of play, each of which tries the write.
    ASSERT_TRUE(wait_until([&] { return !game.standard_output().empty(); }, patience))
        << "no frame of play printed the error line";
    std::this_thread::sleep_for(500ms);
    ASSERT_FALSE(game.has_exited()) << "the game ended: " << game.standard_output();

    window.close();
    const std::optional<int> status = game.wait_for_exit(patience);
    ASSERT_TRUE(status.has_value()) << "the game did not end when its window was closed";
    std::istringstream output(game.standard_output());
    int lines = 0;
    for (std::string line; std::getline(output, line); ++lines) {
        ASSERT_EQ(line, "Error writing to file: cannot write highscore.json: File too large");
    }
    EXPECT_GE(lines, 2) << "the error line comes in every frame of play";
    EXPECT_EQ(dir.read("highscore.json"), old_record);
    EXPECT_FALSE(dir.exists(".highscore.json.vexilor-new"));
}

}  // namespace
}  // namespace vexilor::window
