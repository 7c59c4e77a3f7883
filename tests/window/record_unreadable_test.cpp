// The real program, run as an ordinary user, with a record of 5000 that the player may write but
// not read: the game cannot know what it holds, so no frame of play writes it, on either way of
// writing (a new file renamed over it, or in place where the folder refuses new files). Every
// frame of play prints the error line, and the record keeps its bytes, mode and owner.

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/window_facts.hpp"
#include "support/game_dir.hpp"
#include "support/table_rows.hpp"
#include "window/live_game.hpp"

namespace vexilor::window {
namespace {

using vexilor::testing::PrintTo;

namespace fs = std::filesystem;
using vexilor::testing::GameDir;

constexpr Milliseconds patience = 30s;

struct UnreadableCase {
    const char* name;
    // Whether the folder is the player's own (the record is replaced through a new file) or
    // root's, open to the player to read and enter only (the record is written in place).
    bool players_folder;
};

class WriteOnlyRecord : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(WriteOnlyRecord, IsNeverWrittenByTheRealProgram) {
    // As root (as CI runs) the files go to the ordinary user the game then runs as; otherwise
    // the game runs as the tester, whose own files these are.
    const bool as_root = geteuid() == 0;
    const passwd* const nobody = getpwnam("nobody");
    const group* const nogroup = getgrnam("nogroup");
    ASSERT_NE(nobody, nullptr);
    ASSERT_NE(nogroup, nullptr);
    GameDir dir;
    const std::string record = R"({"high_score": 5000})";
    dir.write("highscore.json", record);
    if (as_root) {
        for (const auto& entry : fs::recursive_directory_iterator(dir.path())) {
            ASSERT_EQ(chown(entry.path().c_str(), nobody->pw_uid, nogroup->gr_gid), 0);
        }
        if (GetParam().players_folder) {
            ASSERT_EQ(chown(dir.path().c_str(), nobody->pw_uid, nogroup->gr_gid), 0);
        }
    }
    const fs::path record_path = dir.path() / "highscore.json";
    ASSERT_EQ(chmod(record_path.c_str(), 0200), 0);
    ASSERT_EQ(chmod(dir.path().c_str(), GetParam().players_folder ? 0755 : 0555), 0);
    struct stat before {};
    ASSERT_EQ(stat(record_path.c_str(), &before), 0);

    const VirtualDisplay display;
    GameProcess game(dir.path(), x_window_environment(display, dir.path()),
                     as_ordinary_user({GameProcess::program().string()}));
    GameWindow window(display.name());
    ASSERT_TRUE(window.find(window_caption, patience)) << game.standard_output();
    EXPECT_EQ(game.standard_output(), "") << "the start screen wrote or printed";
    const std::optional<std::string> not_started = start_a_game(window, patience);
    ASSERT_FALSE(not_started) << *not_started;
    ASSERT_TRUE(wait_until([&] { return !game.standard_output().empty(); }, patience))
        << "no frame of play printed the error line";
    std::this_thread::sleep_for(500ms);

    window.close();
    const std::optional<int> status = game.wait_for_exit(patience);
    ASSERT_TRUE(status.has_value()) << "the game did not end when its window was closed";
    EXPECT_EQ(*status, 0);
    std::istringstream output(game.standard_output());
    int lines = 0;
    for (std::string line; std::getline(output, line); ++lines) {
        ASSERT_EQ(line, "Error writing to file: cannot read highscore.json: Permission denied");
    }
    EXPECT_GE(lines, 2) << "the error line comes in every frame of play";
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    EXPECT_EQ(dir.read("highscore.json"), record);
    struct stat after {};
    ASSERT_EQ(stat(record_path.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the record was replaced";
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_FALSE(dir.exists(".highscore.json.vexilor-new"));
}

INSTANTIATE_TEST_SUITE_P(BothWaysOfWriting, WriteOnlyRecord,
                         ::testing::Values(UnreadableCase{"replaced_through_a_new_file", true},
                                           UnreadableCase{"written_in_place", false}),
                         vexilor::testing::row_name);

}  // namespace
}  // namespace vexilor::window
