// A game killed outright (SIGKILL) while it raises the record leaves a whole record behind: the
// very frame pass of the program, in a child process that passes the record in every frame and
// is killed at random moments, many times over on the same record file, along both the game's
// ways of writing it. Nothing else is left in the folder but, at most, the game's own file of the
// write a kill cut short, which the next write takes away; nothing under that name keeps a write
// from going through.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "records/highscore.hpp"
#include "support/files.hpp"
#include "support/game_dir.hpp"
#include "support/posix/file_modes.hpp"
#include "support/posix/folder_locks.hpp"
#include "support/posix/ordinary_user.hpp"
#include "support/posix/record_folder.hpp"
#include "support/scripted_game.hpp"
#include "support/table_rows.hpp"

namespace vexilor {
namespace {

using vexilor::testing::PrintTo;

namespace fs = std::filesystem;
using testing::entries_of;
using testing::GameDir;
using testing::inode_of;
using testing::ScriptedGame;
using testing::WritePath;
using testing::written_record;

// The name under which a new record waits for its rename; a kill between the two leaves it.
const std::string leftover = ".highscore.json.vexilor-new";

// Gives a folder made read-only for the in-place path its write permission back when the test
// ends, so that it can be removed when the tests do not run as root.
class WritableAgain {
  public:
    explicit WritableAgain(fs::path folder) : folder_(std::move(folder)) {}
    ~WritableAgain() { chmod(folder_.c_str(), 0755); }
    WritableAgain(const WritableAgain&) = delete;
    WritableAgain& operator=(const WritableAgain&) = delete;

  private:
    fs::path folder_;
};

class RecordUnderSigkill : public ::testing::TestWithParam<WritePath> {};

TEST_P(RecordUnderSigkill, IsAlwaysWholeNeverFallsBackAndLeavesNothingBehind) {
    const WritePath path = GetParam();
    ScriptedGame game(0, std::string(R"({"high_score": 3})"));
    game.start_game();
    const fs::path folder = game.dir.path();
    // Before any write: the record and the data files the game was given, nothing else.
    const std::vector<std::string> before = entries_of(folder);
    for (const std::string& name : before) {
        EXPECT_TRUE(name == "highscore.json" || fs::exists(GameDir::data_dir() / name)) << name;
    }
    std::vector<std::string> with_leftover = before;
    with_leftover.push_back(leftover);
    std::sort(with_leftover.begin(), with_leftover.end());
    // The game runs as the ordinary user, who owns the record; on the in-place path in a folder
    // that refuses that user new files.
    const WritableAgain writable_again(folder);
    testing::prepare_for_ordinary_user(folder, folder / "highscore.json", path);
    const ino_t inode = inode_of(folder / "highscore.json");

    std::int64_t previous = 3;
    std::mt19937 chance(20261216);  // the same moments on every run
    std::uniform_int_distribution<int> lifetime_us(500, 25'000);
    int rounds_with_writes = 0;
    // Rounds until 100 of them have written, or for 20 s once 20 have (a sanitizer build is
    // slow). On a busy machine a child killed within 25 ms often never got to run at all, so the
    // rounds go on past the 20 s until 20 have written, within an outer bound of 5 minutes.
    const auto started = std::chrono::steady_clock::now();
    const auto enough = [&] {
        const auto spent = std::chrono::steady_clock::now() - started;
        return rounds_with_writes >= 100 ||
               (rounds_with_writes >= 20 && spent >= std::chrono::seconds(20)) ||
               spent >= std::chrono::minutes(5);
    };

    for (int round = 0; !enough(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Every frame of the child passes the record it reads, so every frame writes.
        game.state().score_value = previous + 1;
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(30);  // never outlives a test that has stopped waiting for it
            try {
                testing::become_ordinary_user();
            } catch (...) {
                _exit(1);
            }
            while (true) {
                game.state().score_value += 7;
                game.pass();
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(lifetime_us(chance)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the game ended before it was killed, status " << status;

        const std::string text = game.dir.read("highscore.json");
        const std::optional<std::int64_t> record = written_record(text);
        ASSERT_TRUE(record.has_value()) << "the record file holds: \"" << text << "\"";
        ASSERT_GE(*record, previous) << "the record went back";
        if (*record > previous) {
            ++rounds_with_writes;
        }
        previous = *record;

        const std::vector<std::string> now = entries_of(folder);
        if (path == WritePath::renamed && now == with_leftover) {
            // Made whole before it was named: a record, at most one frame ahead of the kill.
            const std::string left = game.dir.read(leftover);
            EXPECT_TRUE(written_record(left).has_value())
                << "the leftover holds: \"" << left << "\"";
        } else {
            ASSERT_EQ(now, before);
        }
        if (path == WritePath::in_place) {
            ASSERT_EQ(inode_of(folder / "highscore.json"), inode) << "the record was replaced";
        }
    }
    // A round that wrote nothing tests nothing.
    EXPECT_GE(rounds_with_writes, 20);

    // One more write, left to finish: whatever the kills left is gone.
    game.state().score_value = previous + 1;
    const testing::ChildRun last = testing::run_as_ordinary_user([&] { game.pass(); }, 30);
    ASSERT_TRUE(last.ended_normally()) << last.how_it_ended();
    EXPECT_EQ(last.output, "");
    EXPECT_EQ(written_record(game.dir.read("highscore.json")), previous + 1);
    EXPECT_EQ(entries_of(folder), before);
}

INSTANTIATE_TEST_SUITE_P(BothWritePaths, RecordUnderSigkill,
                         ::testing::Values(WritePath::renamed, WritePath::in_place),
                         [](const ::testing::TestParamInfo<WritePath>& param_info) {
                             return testing::name_of(param_info.param);
                         });

// What a kill between naming the new record and renaming it leaves, and what only shares its
// name: the next write takes away the game's own file and writes the record; anything else of
// that name is never touched, and the new record takes a name of its own, so that the write goes
// through all the same. On a file system that does not lock (flock refused, as on some network
// file systems), even the game's own file is left alone, as it may be another copy's half-made
// record.
struct LeftoverCase {
    const char* name;
    std::function<void(const fs::path& folder)> make;
    bool taken_away;
    bool locks_refused = false;
};

class FileUnderTheNewRecordsName : public ::testing::TestWithParam<LeftoverCase> {};

TEST_P(FileUnderTheNewRecordsName, IsTakenAwayOnlyWhenTheGameLeftItAndNeverBlocksAWrite) {
    const LeftoverCase& c = GetParam();
    const testing::RecordFolder folder(WritePath::renamed, R"({"high_score": 50})");
    c.make(folder.path());
    const testing::OrdinaryUser user = testing::ordinary_user();
    ASSERT_EQ(lchown((folder.path() / leftover).c_str(), user.uid, user.gid), 0);
    const std::vector<std::string> with_leftover = folder.entries();
    const std::string leftover_text = testing::text_of(folder.path() / leftover);

    testing::refuse_locks(c.locks_refused ? ENOLCK : 0);
    const testing::ChildRun run =
        testing::run_as_ordinary_user([&] { save_high_score(60, folder.record()); });
    testing::refuse_locks(0);

    ASSERT_TRUE(run.ended_normally()) << run.how_it_ended();
    EXPECT_EQ(run.output, "");
    EXPECT_EQ(folder.record_text(), R"({"high_score": 60})");
    if (c.taken_away) {
        EXPECT_EQ(folder.entries(), std::vector<std::string>{"highscore.json"});
    } else {
        EXPECT_EQ(folder.entries(), with_leftover);
        EXPECT_EQ(testing::text_of(folder.path() / leftover), leftover_text);
    }
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

INSTANTIATE_TEST_SUITE_P(
    LeftByAKill, FileUnderTheNewRecordsName,
    ::testing::Values(
        LeftoverCase{
            "the_games_own_new_record",
            [](const fs::path& folder) { write_file(folder / leftover, R"({"high_score": 57})"); },
            true},
        LeftoverCase{
            "a_file_larger_than_a_record",
            [](const fs::path& folder) { write_file(folder / leftover, std::string(200, 'x')); },
            false},
        LeftoverCase{"a_file_with_another_name",
                     [](const fs::path& folder) {
                         write_file(folder / "notes.txt", "mine");
                         fs::create_hard_link(folder / "notes.txt", folder / leftover);
                     },
                     false},
        LeftoverCase{"a_folder",
                     [](const fs::path& folder) { fs::create_directory(folder / leftover); },
                     false},
        LeftoverCase{"a_symbolic_link",
                     [](const fs::path& folder) {
                         write_file(folder / "notes.txt", "mine");
                         fs::create_symlink("notes.txt", folder / leftover);
                     },
                     false},
        LeftoverCase{
            "the_games_own_new_record_where_nothing_locks",
            [](const fs::path& folder) { write_file(folder / leftover, R"({"high_score": 57})"); },
            false, true}),
    vexilor::testing::row_name);

}  // namespace
}  // namespace vexilor
