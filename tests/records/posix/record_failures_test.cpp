// A writable record whose new file cannot be made: only a folder that refuses new files (EACCES,
// EPERM) has the record written in place. Any other reason (a name too long for the folder, no
// file descriptors left, a full disk) gives the one error line and leaves the record whole, as
// it was and where it was: writing it in place then would give up the safety of the new file
// for no reason the player chose.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "records/highscore.hpp"
#include "support/files.hpp"
#include "support/game_dir.hpp"
#include "support/posix/file_modes.hpp"
#include "support/posix/ordinary_user.hpp"
#include "support/table_rows.hpp"

namespace vexilor {
namespace {

using vexilor::testing::PrintTo;

namespace fs = std::filesystem;
using testing::ChildRun;
using testing::entries_of;
using testing::GameDir;
using testing::inode_of;
using testing::run_in_child;
using testing::running_as_root;
using testing::text_of;

constexpr const char* old_record = R"({"high_score": 50})";
constexpr const char* new_record = R"({"high_score": 60})";

// What became of a record of 50 that a write of 60 was tried on: what the write printed, the
// record's text after it, whether it is still the same file, and everything in its folder.
struct AfterTheWrite {
    std::string printed;
    std::string text;
    bool same_file = false;
    std::string folder;
};

std::ostream& operator<<(std::ostream& out, const AfterTheWrite& after) {
    return out << "printed \"" << after.printed << "\", the record holds \"" << after.text << "\" "
               << (after.same_file ? "in the same file" : "in a new file")
               << ", the folder holds: " << after.folder;
}

bool is_error_line(const std::string& output) {
    return output.rfind("Error writing to file: ", 0) == 0 &&
           std::count(output.begin(), output.end(), '\n') == 1 && output.back() == '\n';
}

// Runs, in a child: prepare (which enters the folder to write in and may set up a file system of
// the child's own), the record of 50 made there under `name`, spoil (which takes away what the
// new file needs, and may hold descriptors, all closed after), the write of 60, and then reports
// what became of the record.
AfterTheWrite try_the_write(const std::string& name, const std::function<void()>& prepare,
                            const std::function<void()>& spoil) {
    const ChildRun run = run_in_child([&] {
        prepare();
        std::ofstream(name, std::ios::binary) << old_record;
        const ino_t before = inode_of(name);
        spoil();
        save_high_score(60, name);
        close_range(3, ~0U, 0);  // whatever spoil held: the report below needs descriptors
        std::cout << "@@" << text_of(name) << "@@" << (inode_of(name) == before ? "same" : "new")
                  << "@@";
        for (const std::string& entry : entries_of(".")) {
            std::cout << entry.size() << ":" << entry << " ";
        }
    });
    if (!run.ended_normally()) {
        throw std::runtime_error("the write's child " + run.how_it_ended() + ": " + run.output);
    }
    AfterTheWrite after;
    std::istringstream parts(run.output);
    std::string same;
    std::getline(parts, after.printed, '@');
    parts.ignore(1);
    std::getline(parts, after.text, '@');
    parts.ignore(1);
    std::getline(parts, same, '@');
    parts.ignore(1);
    std::getline(parts, after.folder);
    after.same_file = same == "same";
    return after;
}

// Runs in a tmpfs mounted with the given options on a new folder in the working folder, in a mount
// namespace of the child's own, so that the mount goes with the child.
std::function<void()> in_small_tmpfs(const std::string& options) {
    return [options] {
        if (mkdir("small", 0755) != 0 || unshare(CLONE_NEWNS) != 0 ||
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("tmpfs", "small", "tmpfs", 0, options.c_str()) != 0 || chdir("small") != 0) {
            throw std::runtime_error("cannot mount a small tmpfs");
        }
    };
}

// Fills the file system the working folder is on with files until it takes no more.
void fill_up(const std::string& content) {
    for (int file = 0;; ++file) {
        const std::string name = "filler" + std::to_string(file);
        const int fd = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        if (fd < 0) {
            return;
        }
        const bool whole =
            ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
        ::close(fd);
        if (!whole) {
            return;
        }
    }
}

struct FailureCase {
    const char* name;
    bool needs_root;
    std::string record_name;
    std::function<void()> prepare;
    std::function<void()> spoil;
    const char* reason;  // the kernel's, which the error line ends with
};

class NewFileCannotBeMade : public ::testing::TestWithParam<FailureCase> {};

TEST_P(NewFileCannotBeMade, GivesTheErrorLineAndLeavesTheRecordAsItWas) {
    const FailureCase& c = GetParam();
    if (c.needs_root && !running_as_root()) {
        GTEST_SKIP() << "only root can mount a small file system; CI runs the tests as root";
    }
    GameDir dir(false);
    const AfterTheWrite after = try_the_write(c.record_name, c.prepare, c.spoil);
    EXPECT_TRUE(is_error_line(after.printed)) << after;
    EXPECT_TRUE(after.printed.ends_with(std::string(": ") + c.reason + "\n")) << after;
    EXPECT_EQ(after.text, old_record) << after;
    EXPECT_TRUE(after.same_file) << after;
    EXPECT_EQ(after.folder.find(".vexilor-new"), std::string::npos) << after;
}

const std::string long_name(250, 'r');  // the longest a name may be is 255 bytes

INSTANTIATE_TEST_SUITE_P(
    Reasons, NewFileCannotBeMade,
    ::testing::Values(
        // The record's name fits; the new file's, a few bytes longer, does not.
        FailureCase{"name_too_long_for_the_folder", false, long_name, [] {}, [] {},
                    "File name too long"},
        // A full disk that has blocks left but no room for one more file.
        FailureCase{"no_files_left_on_the_disk", true, "highscore.json",
                    in_small_tmpfs("nr_inodes=8,size=1m"), [] { fill_up(""); },
                    "No space left on device"},
        // A full disk that takes a new file but not its text.
        FailureCase{"no_space_left_on_the_disk", true, "highscore.json", in_small_tmpfs("size=64k"),
                    [] { fill_up(std::string(4096, 'x')); }, "No space left on device"}),
    vexilor::testing::row_name);

// With one file descriptor too few, the new file cannot be opened. At every count of free
// descriptors the write either replaces the record by a new file or fails and leaves it where it
// was; at the smallest counts it fails, at larger ones it succeeds.
TEST(NewFileCannotBeMade, ForWantOfFileDescriptorsLeavesTheRecordAsItWas) {
    GameDir dir(false);
    int failures = 0;
    int replacements = 0;
    for (int free_descriptors = 0; free_descriptors <= 8; ++free_descriptors) {
        SCOPED_TRACE(std::to_string(free_descriptors) + " descriptors free");
        std::vector<int> held;
        const AfterTheWrite after = try_the_write(
            "highscore.json", [] {},
            [&] {
                // The sanitizers' type checks want descriptors of their own the first time they
                // meet a type: they meet the reader's and the error line's here, while there are.
                {
                    std::ostringstream unheard;
                    std::streambuf* const heard = std::cout.rdbuf(unheard.rdbuf());
                    loading_highscore("highscore.json");
                    save_high_score(1, "no-such-folder/highscore.json");
                    std::cout.rdbuf(heard);
                }
                const rlimit few{64, 64};
                if (setrlimit(RLIMIT_NOFILE, &few) != 0) {
                    throw std::runtime_error("cannot set the limit on descriptors");
                }
                for (int fd; (fd = dup(STDERR_FILENO)) >= 0;) {
                    held.push_back(fd);
                }
                for (int i = 0; i < free_descriptors && !held.empty(); ++i) {
                    ::close(held.back());
                    held.pop_back();
                }
            });
        if (is_error_line(after.printed)) {
            ++failures;
            EXPECT_EQ(after.text, old_record) << after;
            EXPECT_TRUE(after.same_file) << after;
        } else {
            ++replacements;
            EXPECT_EQ(after.printed, "") << after;
            EXPECT_EQ(after.text, new_record) << after;
            EXPECT_FALSE(after.same_file) << "written into the old file: " << after;
        }
        EXPECT_EQ(after.folder, "14:highscore.json ") << after;
    }
    EXPECT_GT(failures, 0) << "no count of descriptors was too small";
    EXPECT_GT(replacements, 0) << "no count of descriptors was enough";
}

// A folder that refuses new files even to root, made immutable: the writable record in it is
// written in place.
TEST(NewFileCannotBeMade, InAnImmutableFolderTheRecordIsWrittenInPlace) {
    if (!running_as_root()) {
        GTEST_SKIP() << "only root can make a folder immutable; CI runs the tests as root";
    }
    GameDir dir(false);
    dir.write("highscore.json", old_record);
    const ino_t before = inode_of(dir.path() / "highscore.json");
    const auto set_immutable = [&](bool on) {
        const int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        const bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                          (flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL,
                           ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        if (fd >= 0) {
            ::close(fd);
        }
        return done;
    };
    ASSERT_TRUE(set_immutable(true)) << "the folder's file system cannot make it immutable";
    ::testing::internal::CaptureStdout();
    save_high_score(60);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(set_immutable(false));

    EXPECT_EQ(printed, "");
    EXPECT_EQ(dir.read("highscore.json"), new_record);
    EXPECT_EQ(inode_of(dir.path() / "highscore.json"), before);
}

}  // namespace
}  // namespace vexilor
