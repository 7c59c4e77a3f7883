// The record where there is no /proc (a chroot, a sandbox): the new file, which can no longer be
// named through /proc/self/fd once whole, is made under its temporary name from the start; and a
// record behind a symbolic link has its real folder found by following the link, so that a copy
// of the game reaching it through the link and one naming it directly lock the same folder, and
// the link stays a link. Each case runs as the ordinary user in a child with a mount namespace of
// its own, where an empty file system hides /proc.

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "records/highscore.hpp"
#include "support/files.hpp"
#include "support/posix/folder_locks.hpp"
#include "support/posix/ordinary_user.hpp"
#include "support/posix/player_folder.hpp"
#include "support/table_rows.hpp"

namespace vexilor {
namespace {

using vexilor::testing::PrintTo;

namespace fs = std::filesystem;
using testing::ChildRun;
using testing::PlayerFolder;
using testing::running_as_root;
using testing::text_of;

// Runs work as the ordinary user in the folder, with /proc hidden under an empty tmpfs.
ChildRun run_without_proc(const fs::path& folder, const std::function<void()>& work) {
    return testing::run_in_child([&] {
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
            throw std::runtime_error("cannot hide /proc");
        }
        if (fs::exists("/proc/self")) {
            throw std::runtime_error("/proc is still there");
        }
        testing::become_ordinary_user();
        if (chdir(folder.c_str()) != 0) {
            throw std::runtime_error("cannot enter the folder");
        }
        work();
    });
}

struct NoProcCase {
    const char* name;
    // A record there before, or none.
    bool record_exists;
    // Whether highscore.json is a link to synced/record.json rather than the record itself.
    bool behind_a_link;
};

class RecordWithoutProc : public ::testing::TestWithParam<NoProcCase> {};

TEST_P(RecordWithoutProc, IsWrittenAndReadWithoutALine) {
    if (!running_as_root()) {
        GTEST_SKIP() << "only root can hide /proc in a mount namespace; CI runs as root";
    }
    const NoProcCase& c = GetParam();
    const PlayerFolder folder;
    const fs::path synced = folder.path() / "synced";
    fs::create_directory(synced);
    PlayerFolder::hand_over(synced, 0755, folder.user_);
    const fs::path record = c.behind_a_link ? synced / "record.json" : folder.record();
    if (c.behind_a_link) {
        fs::create_symlink("synced/record.json", folder.record());
    }
    if (c.record_exists) {
        std::ofstream(record, std::ios::binary) << R"({"high_score": 50})";
        PlayerFolder::hand_over(record, 0644, folder.user_);
    }

    const ChildRun run = run_without_proc(folder.path(), [] {
        save_high_score(60);
        save_high_score(70);
        std::cout << "read " << loading_highscore() << "\n";
        flush_high_score();
    });

    ASSERT_TRUE(run.ended_normally()) << run.how_it_ended() << "; it printed: " << run.output;
    EXPECT_EQ(run.output, "read 70\n");
    EXPECT_EQ(text_of(record), R"({"high_score": 70})");
    EXPECT_EQ(fs::is_symlink(folder.record()), c.behind_a_link) << "the link was replaced";
    EXPECT_EQ(testing::entries_of(folder.path()),
              (std::vector<std::string>{"highscore.json", "synced"}))
        << "a temporary file was left behind";
    EXPECT_EQ(testing::entries_of(synced), c.behind_a_link ? std::vector<std::string>{"record.json"}
                                                           : std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordWithoutProc,
                         ::testing::Values(NoProcCase{"replaced", true, false},
                                           NoProcCase{"made", false, false},
                                           NoProcCase{"behind_a_link", true, true},
                                           NoProcCase{"behind_a_dangling_link", false, true}),
                         vexilor::testing::row_name);

// Two copies of the game, one reaching the record through a link and one naming the file the link
// leads to, lock one and the same folder, the file's, for every read and write: else each could
// read, compare and write under a lock the other never asks for, and lower the other's record.
TEST(RecordWithoutProc, IsLockedInItsRealFolderHoweverItIsReached) {
    if (!running_as_root()) {
        GTEST_SKIP() << "only root can hide /proc in a mount namespace; CI runs as root";
    }
    const PlayerFolder folder;
    const fs::path synced = folder.path() / "synced";
    fs::create_directory(synced);
    PlayerFolder::hand_over(synced, 0755, folder.user_);
    fs::create_symlink("synced/record.json", folder.record());
    std::ofstream(synced / "record.json", std::ios::binary) << R"({"high_score": 50})";
    PlayerFolder::hand_over(synced / "record.json", 0644, folder.user_);
    struct stat real_folder {};
    ASSERT_EQ(stat(synced.c_str(), &real_folder), 0);

    // Each lock the child asks for, as "device inode" lines, after the name the record had.
    const ChildRun run = run_without_proc(folder.path(), [] {
        for (const char* name : {"highscore.json", "synced/record.json"}) {
            testing::forget_lock_attempts();
            save_high_score(name[0] == 'h' ? 60 : 70, name);
            static_cast<void>(loading_highscore(name));
            for (const testing::LockAttempt& attempt : testing::lock_attempts()) {
                std::cout << name << " " << attempt.device << " " << attempt.inode << "\n";
            }
        }
    });

    ASSERT_TRUE(run.ended_normally()) << run.how_it_ended() << "; it printed: " << run.output;
    std::istringstream lines(run.output);
    std::vector<std::string> names;
    std::string name;
    dev_t device = 0;
    ino_t inode = 0;
    while (lines >> name >> device >> inode) {
        names.push_back(name);
        EXPECT_EQ(device, real_folder.st_dev) << name << " locked another folder";
        EXPECT_EQ(inode, real_folder.st_ino) << name << " locked another folder";
    }
    // A write and a read each, through the link and directly.
    EXPECT_EQ(std::count(names.begin(), names.end(), "highscore.json"), 2) << run.output;
    EXPECT_EQ(std::count(names.begin(), names.end(), "synced/record.json"), 2) << run.output;
    EXPECT_EQ(text_of(synced / "record.json"), R"({"high_score": 70})");
    EXPECT_TRUE(fs::is_symlink(folder.record()));
}

}  // namespace
}  // namespace vexilor
