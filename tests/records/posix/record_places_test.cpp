// What stands in the record's place: a symbolic link, which is followed to the file it leads to,
// or something that is not a regular file, which is never waited on nor written into. And the
// flush to the disk, which touches nothing it should not.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "records/highscore.hpp"
#include "support/files.hpp"
#include "support/game_dir.hpp"
#include "support/posix/ordinary_user.hpp"
#include "support/posix/player_folder.hpp"
#include "support/table_rows.hpp"

namespace vexilor {
namespace {

using vexilor::testing::PrintTo;

namespace fs = std::filesystem;
using testing::ChildRun;
using testing::GameDir;
using testing::PlayerFolder;
using testing::run_as_ordinary_user;
using testing::run_in_child;
using testing::running_as_root;
using testing::text_of;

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

// highscore.json and then `count - 1` further links, one after another, to record.json.
std::vector<std::pair<std::string, std::string>> chain_of_links(int count) {
    std::vector<std::pair<std::string, std::string>> links;
    std::string link = "highscore.json";
    for (int hop = 1; hop < count; ++hop) {
        const std::string next = "hop" + std::to_string(hop);
        links.emplace_back(link, next);
        link = next;
    }
    links.emplace_back(link, "record.json");
    return links;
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
    ::testing::Values(
        LinkCase{"relative",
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
                 false},
        LinkCase{"chain_of_three",
                 {"a", "b"},
                 {{"highscore.json", "a/one"}, {"a/one", "../b/two"}, {"b/two", "@/record.json"}},
                 "record.json",
                 true},
        // As many links as the kernel follows in one name.
        LinkCase{"chain_of_forty", {}, chain_of_links(40), "record.json", true},
        LinkCase{"dangling_chain_of_forty", {}, chain_of_links(40), "record.json", false}),
    vexilor::testing::row_name);

TEST(RecordBehindABrokenLink, ReadsZeroAndFailsToWriteWithOneLine) {
    const std::vector<std::pair<const char*, std::vector<std::pair<std::string, std::string>>>>
        cases = {
            {"loop", {{"highscore.json", "other.json"}, {"other.json", "highscore.json"}}},
            {"into_a_missing_folder", {{"highscore.json", "missing/highscore.json"}}},
            // One more link than the kernel follows.
            {"chain_of_forty_one", chain_of_links(41)},
        };
    for (const auto& [name, links] : cases) {
        SCOPED_TRACE(name);
        GameDir dir(false);
        for (const auto& [link, target] : links) {
            fs::create_symlink(target, dir.path() / link);
        }
        // A record at the chain's end, which only the number of links keeps out of reach.
        dir.write("record.json", R"({"high_score": 5})");
        const std::vector<std::string> before = everything_in(dir.path());
        EXPECT_EQ(loading_highscore(), 0);
        ::testing::internal::CaptureStdout();
        save_high_score(60);
        const std::string output = ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(is_one_error_line(output)) << output;
        EXPECT_EQ(everything_in(dir.path()), before);
        EXPECT_EQ(dir.read("record.json"), R"({"high_score": 5})");
    }
}

// ---- Where the links lead ----

// The new file is made beside the file the links lead to, never beside the link: a link kept in
// a folder the player may not write still leads to a record that can be made and replaced.
TEST(RecordBehindALink, IsMadeAndReplacedWhereItLeadsFromAFolderThePlayerCannotWrite) {
    const PlayerFolder folder;
    const fs::path locked = folder.path() / "locked";
    const fs::path open = folder.path() / "open";
    for (const fs::path& inner : {locked, open}) {
        fs::create_directory(inner);
        PlayerFolder::hand_over(inner, 0755, folder.user_);
    }
    fs::create_symlink("../open/highscore.json", locked / "highscore.json");
    ASSERT_EQ(chmod(locked.c_str(), 0555), 0);

    for (const std::int64_t record : {60, 70}) {
        const ChildRun run = run_as_ordinary_user([&] {
            if (chdir(locked.c_str()) != 0) {
                throw std::runtime_error("cannot enter the folder");
            }
            save_high_score(record);
        });
        ASSERT_TRUE(run.ended_normally()) << run.how_it_ended();
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(testing::written_record(text_of(open / "highscore.json")), record);
    }
    EXPECT_TRUE(fs::is_symlink(locked / "highscore.json"));
    EXPECT_EQ(everything_in(locked), std::vector<std::string>{"highscore.json"});
    EXPECT_EQ(everything_in(open), std::vector<std::string>{"highscore.json"});
}

// A rename cannot cross file systems, so a record behind a link into another one is replaced from
// a new file made there.
TEST(RecordBehindALink, IsMadeAndReplacedOnAnotherFileSystem) {
    GameDir dir(false);
    std::string pattern = "/dev/shm/vexilor-elsewhere-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const fs::path elsewhere = pattern;
    struct stat here {};
    struct stat there {};
    ASSERT_EQ(stat(dir.path().c_str(), &here), 0);
    ASSERT_EQ(stat(elsewhere.c_str(), &there), 0);
    ASSERT_NE(here.st_dev, there.st_dev)
        << "the temporary folder and /dev/shm must be on different file systems";
    fs::create_symlink(elsewhere / "highscore.json", dir.path() / "highscore.json");

    ::testing::internal::CaptureStdout();
    save_high_score(60);  // made
    save_high_score(70);  // replaced
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(text_of(elsewhere / "highscore.json"), R"({"high_score": 70})");
    EXPECT_EQ(loading_highscore(), 70);
    EXPECT_TRUE(fs::is_symlink(dir.path() / "highscore.json"));
    EXPECT_EQ(everything_in(elsewhere), std::vector<std::string>{"highscore.json"});
    fs::remove_all(elsewhere);
}

// fs.protected_symlinks keeps a link planted in a shared sticky folder (/tmp) by another user from
// being followed by anyone but that user: the game lets the kernel follow its links, so the
// protection applies to it. Root here, whom the link would otherwise lead to a file of root's.
TEST(RecordBehindALink, PlantedInASharedFolderByAnotherUserIsNotFollowed) {
    if (!running_as_root()) {
        GTEST_SKIP() << "only root can turn the kernel's protection on; CI runs as root";
    }
    const char* const setting = "/proc/sys/fs/protected_symlinks";
    const std::string was = text_of(setting);
    std::ofstream(setting) << "1";
    ASSERT_EQ(text_of(setting), "1\n");

    GameDir shared(false);
    ASSERT_EQ(chmod(shared.path().c_str(), 01777), 0);
    GameDir roots(false);
    roots.write("precious.json", R"({"high_score": 5})");
    const fs::path victim = roots.path() / "precious.json";
    const ChildRun plant =
        run_as_ordinary_user([&] { fs::create_symlink(victim, shared.path() / "highscore.json"); });
    ASSERT_TRUE(plant.ended_normally()) << plant.how_it_ended();

    const ChildRun run = run_in_child([&] {
        if (chdir(shared.path().c_str()) != 0) {
            throw std::runtime_error("cannot enter the folder");
        }
        save_high_score(60);
    });
    std::ofstream(setting) << was;

    ASSERT_TRUE(run.ended_normally()) << run.how_it_ended();
    EXPECT_TRUE(is_one_error_line(run.output)) << run.output;
    EXPECT_EQ(roots.read("precious.json"), R"({"high_score": 5})");
    EXPECT_TRUE(fs::is_symlink(shared.path() / "highscore.json"));
}

// ---- The kernel's own files ----

// A write into a file of proc, sysfs and the like is an instruction to the kernel: the game
// never writes one, named directly or behind a link. /proc/self/comm is the writer's own name.
TEST(KernelFile, IsNeverWrittenInto) {
    for (const bool behind_a_link : {false, true}) {
        SCOPED_TRACE(behind_a_link ? "behind a link" : "named directly");
        GameDir dir(false);
        if (behind_a_link) {
            fs::create_symlink("/proc/self/comm", dir.path() / "highscore.json");
        }
        const std::string name = behind_a_link ? "highscore.json" : "/proc/self/comm";
        const ChildRun run = run_in_child([&] {
            const std::string before = text_of("/proc/self/comm");
            save_high_score(60, name);
            if (text_of("/proc/self/comm") != before) {
                throw std::runtime_error("the process was renamed");
            }
        });
        ASSERT_TRUE(run.ended_normally()) << run.how_it_ended();
        // The refusal's own reason: a write there would fail anyway ("Illegal seek").
        EXPECT_EQ(run.output,
                  "Error writing to file: cannot write " + name + ": a file of the kernel's own\n");
    }
}

// A kernel file that would take the write: the host name, in a UTS namespace of the child's
// own so that nothing outside it could change.
TEST(KernelFile, ThatWouldTakeTheWriteIsLeftAsItIs) {
    if (!running_as_root()) {
        GTEST_SKIP() << "only root can make a namespace and set the host name; CI runs as root";
    }
    const std::string hostname = "/proc/sys/kernel/hostname";
    const ChildRun run = run_in_child([&] {
        if (unshare(CLONE_NEWUTS) != 0 || sethostname("kept", 4) != 0) {
            throw std::runtime_error("cannot have a host name of its own");
        }
        save_high_score(60, hostname);
        std::cout << "host name " << text_of(hostname);
    });
    ASSERT_TRUE(run.ended_normally()) << run.how_it_ended() << "; it printed: " << run.output;
    EXPECT_EQ(run.output, "Error writing to file: cannot write " + hostname +
                              ": a file of the kernel's own\nhost name kept\n");
}

// ---- A record mounted on its own ----

// A single file bound over the record (as into a container) cannot be renamed over: it is written
// in place, every time, rather than failing in every frame.
TEST(RecordMountedOnItsOwn, IsWrittenInPlace) {
    if (!running_as_root()) {
        GTEST_SKIP() << "only root can mount; CI runs the tests as root";
    }
    GameDir dir(false);
    dir.write("highscore.json", R"({"high_score": 50})");
    GameDir outside(false);
    outside.write("kept.json", R"({"high_score": 50})");
    const fs::path kept = outside.path() / "kept.json";
    const fs::path record = dir.path() / "highscore.json";

    const ChildRun run = run_in_child([&] {
        // A mount of this child's own, gone with it.
        if (unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount(kept.c_str(), record.c_str(), nullptr, MS_BIND, nullptr) != 0) {
            throw std::runtime_error("cannot bind the record");
        }
        save_high_score(60, record);
        save_high_score(70, record);
        std::cout << loading_highscore(record);
    });
    ASSERT_TRUE(run.ended_normally()) << run.how_it_ended() << "; it printed: " << run.output;
    EXPECT_EQ(run.output, "70");
    EXPECT_EQ(outside.read("kept.json"), R"({"high_score": 70})");
    EXPECT_EQ(dir.read("highscore.json"), R"({"high_score": 50})") << "the file under the mount";
    EXPECT_EQ(everything_in(dir.path()), std::vector<std::string>{"highscore.json"});
}

// ---- Things that are not regular files ----

enum class Kind { named_pipe, named_pipe_with_no_reader, socket, device };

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
            case Kind::named_pipe_with_no_reader:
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

// Some devices act on being opened, and a pipe's writer waits on its reader: whatever is not a
// regular file is asked what it is and never opened, by the reader, the writer or the flush.
// inotify reports every open of the record's place.
TEST_P(NotARegularFile, IsNeverOpened) {
    if (GetParam().kind == Kind::device && !running_as_root()) {
        GTEST_SKIP() << "only root can make a device node of its own to watch; CI runs as root";
    }
    const int watcher = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watcher, 0);
    ASSERT_GE(inotify_add_watch(watcher, "highscore.json", IN_OPEN), 0);
    const ChildRun run = run_in_child(
        [] {
            loading_highscore();
            save_high_score(60);
            flush_high_score();
        },
        5);
    ASSERT_TRUE(run.ended_normally()) << run.how_it_ended();
    std::array<char, 4096> events{};
    const ssize_t got = read(watcher, events.data(), events.size());
    const int error = errno;
    close(watcher);
    EXPECT_EQ(got, -1) << "the record's place was opened";
    EXPECT_EQ(error, EAGAIN);
    EXPECT_TRUE(unchanged());
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, NotARegularFile,
    ::testing::Values(OddCase{"named_pipe", Kind::named_pipe},
                      OddCase{"named_pipe_with_no_reader", Kind::named_pipe_with_no_reader},
                      OddCase{"socket", Kind::socket}, OddCase{"device", Kind::device}),
    vexilor::testing::row_name);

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
