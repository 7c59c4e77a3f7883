// What stands in the record's place: a symbolic link, which is followed to the file it leads to,
// or something that is not a regular file, which is never waited on nor written into. And the
// flush to the disk, which touches nothing it should not.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "records/highscore.hpp"
#include "support/game_dir.hpp"
#include "support/ordinary_user.hpp"

namespace vexilor {
namespace {

namespace fs = std::filesystem;
using testing::ChildRun;
using testing::GameDir;
using testing::run_in_child;
using testing::running_as_root;

// Every file, folder and link under the folder, by path relative to it.
std::vector<std::string> everything_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        names.push_back(entry.path().lexically_relative(folder).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

bool is_one_error_line(const std::string& output) {
    return output.rfind("Error writing to file: ", 0) == 0 &&
           std::count(output.begin(), output.end(), '\n') == 1 && output.back() == '\n' &&
           output.find("highscore.json") != std::string::npos;
}

// ---- Symbolic links ----

struct LinkCase {
    const char* name;
    std::vector<std::string> folders;
    // Each link and the target it holds; "@" at the start of a target stands for the test
    // folder's absolute path.
    std::vector<std::pair<std::string, std::string>> links;
    std::string record;  // where the record really lives, relative to the test folder
    bool record_exists;
};

void PrintTo(const LinkCase& c, std::ostream* out) {
    *out << c.name;
}

std::string case_name(const ::testing::TestParamInfo<LinkCase>& param_info) {
    return param_info.param.name;
}

class RecordBehindALink : public ::testing::TestWithParam<LinkCase> {
  protected:
    GameDir dir{false};
};

TEST_P(RecordBehindALink, IsReadAndWrittenWhereTheLinkLeadsAndTheLinkStays) {
    const LinkCase& c = GetParam();
    for (const std::string& folder : c.folders) {
        fs::create_directories(dir.path() / folder);
    }
    for (const auto& [link, target] : c.links) {
        const std::string resolved =
            target.starts_with("@") ? dir.path().string() + target.substr(1) : target;
        fs::create_symlink(resolved, dir.path() / link);
    }
    if (c.record_exists) {
        dir.write(c.record, R"({"high_score": 5})");
        fs::permissions(dir.path() / c.record,
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    }
    const std::vector<std::string> before = everything_in(dir.path());
    EXPECT_EQ(loading_highscore(), c.record_exists ? 5 : 0);

    ::testing::internal::CaptureStdout();
    save_high_score(60);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    EXPECT_EQ(dir.read(c.record), R"({"high_score": 60})");
    EXPECT_EQ(loading_highscore(), 60);
    for (const auto& [link, target] : c.links) {
        EXPECT_TRUE(fs::is_symlink(dir.path() / link)) << link << " is no longer a link";
    }
    if (c.record_exists) {
        EXPECT_EQ(fs::status(dir.path() / c.record).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        EXPECT_EQ(everything_in(dir.path()), before) << "a temporary file was left behind";
    } else {
        std::vector<std::string> expected = before;
        expected.push_back(c.record);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(everything_in(dir.path()), expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Links, RecordBehindALink,
    ::testing::Values(LinkCase{"relative",
                               {"synced"},
                               {{"highscore.json", "synced/highscore.json"}},
                               "synced/highscore.json",
                               true},
                      LinkCase{"absolute",
                               {"synced"},
                               {{"highscore.json", "@/synced/record.json"}},
                               "synced/record.json",
                               true},
                      // Each relative target is taken from the folder of the link that holds it.
                      LinkCase{"chain_through_folders",
                               {"a", "b"},
                               {{"highscore.json", "a/link"}, {"a/link", "../b/record.json"}},
                               "b/record.json",
                               true},
                      // A link made before the first record: the record is made where it leads.
                      LinkCase{"dangling",
                               {"synced"},
                               {{"highscore.json", "synced/highscore.json"}},
                               "synced/highscore.json",
                               false}),
    case_name);

TEST(RecordBehindABrokenLink, ReadsZeroAndFailsToWriteWithOneLine) {
    const std::vector<std::pair<const char*, std::vector<std::pair<std::string, std::string>>>>
        cases = {
            {"loop", {{"highscore.json", "other.json"}, {"other.json", "highscore.json"}}},
            {"into_a_missing_folder", {{"highscore.json", "missing/highscore.json"}}},
        };
    for (const auto& [name, links] : cases) {
        SCOPED_TRACE(name);
        GameDir dir(false);
        for (const auto& [link, target] : links) {
            fs::create_symlink(target, dir.path() / link);
        }
        const std::vector<std::string> before = everything_in(dir.path());
        EXPECT_EQ(loading_highscore(), 0);
        ::testing::internal::CaptureStdout();
        save_high_score(60);
        const std::string output = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(is_one_error_line(output)) << output;
        EXPECT_EQ(everything_in(dir.path()), before);
    }
}

// ---- Things that are not regular files ----

enum class Kind { named_pipe, socket, device };

struct OddCase {
    const char* name;
    Kind kind;
};

class NotARegularFile : public ::testing::TestWithParam<OddCase> {
  protected:
    void SetUp() override {
        const fs::path place = dir.path() / "highscore.json";
        switch (GetParam().kind) {
            case Kind::named_pipe:
                ASSERT_EQ(mkfifo(place.c_str(), 0666), 0);
                break;
            case Kind::socket: {
                socket_ = socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                const std::string name = place.string();
                ASSERT_LT(name.size(), sizeof address.sun_path);
                std::memcpy(address.sun_path, name.c_str(), name.size());
                ASSERT_EQ(
                    bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
                break;
            }
            case Kind::device:
                // The null device: made here by root; otherwise linked to, which an ordinary
                // user could not replace even if the writer tried.
                if (running_as_root()) {
                    ASSERT_EQ(mknod(place.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
                } else {
                    fs::create_symlink("/dev/null", place);
                }
                break;
        }
        ASSERT_EQ(stat(place.c_str(), &before_), 0);
    }
    void TearDown() override {
        if (socket_ >= 0) {
            close(socket_);
        }
    }

    // Whether the record's place still holds the very same thing.
    bool unchanged() const {
        struct stat now {};
        return stat((dir.path() / "highscore.json").c_str(), &now) == 0 &&
               now.st_ino == before_.st_ino && now.st_dev == before_.st_dev &&
               now.st_mode == before_.st_mode;
    }

    GameDir dir{false};
    int socket_ = -1;
    struct stat before_ {};
};

void PrintTo(const OddCase& c, std::ostream* out) {
    *out << c.name;
}

std::string odd_case_name(const ::testing::TestParamInfo<OddCase>& param_info) {
    return param_info.param.name;
}

// In a child with a time limit, so that a read or a write that waits fails the test instead of
// hanging it.
TEST_P(NotARegularFile, ReadsZeroWithoutWaiting) {
    const ChildRun run = run_in_child([] { std::cout << loading_highscore(); }, 5);
    ASSERT_TRUE(run.ended_normally()) << run.how_it_ended();
    EXPECT_EQ(run.output, "0");
    EXPECT_TRUE(unchanged());
}

TEST_P(NotARegularFile, IsNeitherReplacedNorWrittenInto) {
    // A reader on the pipe, so that a writer could open it and write.
    const int reader =
        GetParam().kind == Kind::named_pipe ? open("highscore.json", O_RDONLY | O_NONBLOCK) : -1;
    const ChildRun run = run_in_child([] { save_high_score(60); }, 5);
    ASSERT_TRUE(run.ended_normally()) << run.how_it_ended();
    EXPECT_TRUE(is_one_error_line(run.output)) << run.output;
    EXPECT_TRUE(unchanged()) << "the record's place was replaced";
    EXPECT_EQ(everything_in(dir.path()), std::vector<std::string>{"highscore.json"});
    if (reader >= 0) {
        char byte = 0;
        EXPECT_LE(read(reader, &byte, 1), 0) << "the record was written into the pipe";
        close(reader);
    }
    const ChildRun flush = run_in_child([] { flush_high_score(); }, 5);
    ASSERT_TRUE(flush.ended_normally()) << flush.how_it_ended();
    EXPECT_EQ(flush.output, "");
    EXPECT_TRUE(unchanged());
}

INSTANTIATE_TEST_SUITE_P(Kinds, NotARegularFile,
                         ::testing::Values(OddCase{"named_pipe", Kind::named_pipe},
                                           OddCase{"socket", Kind::socket},
                                           OddCase{"device", Kind::device}),
                         odd_case_name);

// ---- The flush to the disk ----

// A flush neither makes a record nor changes one, and says nothing when it succeeds.
TEST(RecordFlush, TouchesNothingAndSaysNothing) {
    GameDir dir(false);
    ::testing::internal::CaptureStdout();
    flush_high_score();
    EXPECT_FALSE(dir.exists("highscore.json")) << "a flush made a record";

    save_high_score(60);
    flush_high_score();
    EXPECT_EQ(dir.read("highscore.json"), R"({"high_score": 60})");

    fs::create_directory(dir.path() / "synced");
    fs::rename(dir.path() / "highscore.json", dir.path() / "synced/highscore.json");
    fs::create_symlink("synced/highscore.json", dir.path() / "highscore.json");
    flush_high_score();
    EXPECT_TRUE(fs::is_symlink(dir.path() / "highscore.json"));
    EXPECT_EQ(dir.read("synced/highscore.json"), R"({"high_score": 60})");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
}  // namespace vexilor
