// The record's writes where only POSIX systems can put them to the test: the permission bits a
// write keeps, and a write cut short by a file size limit.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <iostream>
#include <string>

#include "records/highscore.hpp"
#include "support/game_dir.hpp"

namespace vexilor {
namespace {

using testing::GameDir;
namespace fs = std::filesystem;

class PosixRecordFile : public ::testing::Test {
  protected:
    GameDir dir{false};
};

TEST_F(PosixRecordFile, WriteLeavesNoTemporaryFilesAndKeepsPermissions) {
    dir.write("highscore.json", R"({"high_score": 1})");
    fs::permissions(dir.path() / "highscore.json",
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    save_high_score(20);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) {
        ++files;
    }
    EXPECT_EQ(files, 1U);
    EXPECT_EQ(fs::status(dir.path() / "highscore.json").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// What save_high_score prints, caught through a pipe: a pipe, unlike the file GoogleTest
// captures into, is not bound by a file size limit.
std::string printed_by_save(std::int64_t record) {
    std::array<int, 2> ends{};
    if (pipe(ends.data()) != 0) {
        return "no pipe";
    }
    std::cout.flush();
    const int saved = dup(STDOUT_FILENO);
    dup2(ends[1], STDOUT_FILENO);
    save_high_score(record);
    std::cout.flush();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    close(ends[1]);
    std::string printed;
    std::array<char, 256> buffer{};
    ssize_t got = 0;
    while ((got = read(ends[0], buffer.data(), buffer.size())) > 0) {
        printed.append(buffer.data(), static_cast<std::size_t>(got));
    }
    close(ends[0]);
    return printed;
}

// A disk that fills up mid-write, made with a file size limit (which binds root too): the
// write fails after its first bytes, and the record already there stays whole.
TEST_F(PosixRecordFile, WriteCutShortLeavesThePreviousRecordWhole) {
    dir.write("highscore.json", R"({"high_score": 50})");
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string output = printed_by_save(60);
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previous_handler);

    EXPECT_EQ(output.rfind("Error writing to file: ", 0), 0U) << output;
    EXPECT_EQ(dir.read("highscore.json"), R"({"high_score": 50})");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "the temporary file was left behind";
}

}  // namespace
}  // namespace vexilor
