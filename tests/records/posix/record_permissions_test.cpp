// What permissions allow the record writer to do, checked on real files as an ordinary user: as
// nobody in a child process when the tests run as root (as CI does), since root passes every
// permission check, and as the user running the tests otherwise.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "records/highscore.hpp"
#include "records/record_text.hpp"
#include "support/files.hpp"
#include "support/posix/file_modes.hpp"
#include "support/posix/ordinary_user.hpp"
#include "support/posix/player_folder.hpp"
#include "support/table_rows.hpp"

namespace vexilor {
namespace {

using vexilor::testing::PrintTo;

namespace fs = std::filesystem;
using testing::ChildRun;
using testing::entries_of;
using testing::PlayerFolder;
using testing::running_as_root;
using testing::text_of;

// What a file is as the player would see it listed.
struct FileState {
    std::string content;
    mode_t mode;
    uid_t owner;
    gid_t group;

    bool operator==(const FileState&) const = default;
};

void PrintTo(const FileState& file, std::ostream* out) {
    *out << "\"" << file.content << "\" mode " << std::oct << file.mode << std::dec << " owner "
         << file.owner << ":" << file.group;
}

FileState state_of(const fs::path& path) {
    struct stat entry {};
    if (stat(path.c_str(), &entry) != 0) {
        return {"(missing)", 0, 0, 0};
    }
    return {testing::readable_text_of(path), entry.st_mode & 07777, entry.st_uid, entry.st_gid};
}

bool is_one_error_line(const std::string& output) {
    return output.rfind("Error writing to file: ", 0) == 0 &&
           std::count(output.begin(), output.end(), '\n') == 1 && output.back() == '\n' &&
           output.find("highscore.json") != std::string::npos;
}

struct PermissionCase {
    const char* name;
    mode_t folder_mode;
    std::optional<mode_t> record_mode;  // no record when unset
    bool record_is_someone_elses;
    enum class Outcome {
        left_alone,      // with the error line
        kept_as_higher,  // the stored record is as high: nothing written, nothing printed
        written_in_place,
        replaced,
    } outcome;
    // What the error line says, for a record left alone: how it begins after "Error writing to
    // file: " and the kernel's reason it ends with.
    const char* refusal = "";
    const char* reason = "";
    // The record stored before, and the one the game then offers.
    std::int64_t stored = 50;
    std::int64_t offered = 60;
};

class RecordPermissions : public ::testing::TestWithParam<PermissionCase> {};

TEST_P(RecordPermissions, AreRespectedAndTheGameGoesOn) {
    const PermissionCase& c = GetParam();
    if (c.record_is_someone_elses && !running_as_root()) {
        GTEST_SKIP() << "only root can give a file to another user; CI runs the tests as root";
    }
    PlayerFolder folder;
    const std::string before = written_form(c.stored);
    if (c.record_mode) {
        std::ofstream(folder.record(), std::ios::binary) << before;
        // Someone else's record is left with root, who made it.
        if (!c.record_is_someone_elses) {
            PlayerFolder::hand_over(folder.record(), *c.record_mode, folder.user_);
        }
        ASSERT_EQ(chmod(folder.record().c_str(), *c.record_mode), 0);
    }
    ASSERT_EQ(chmod(folder.path().c_str(), c.folder_mode), 0);
    const FileState record_before = state_of(folder.record());
    const ino_t inode_before = testing::inode_of(folder.record());

    const ChildRun run = folder.save(c.offered);
    // Open again to be listed, also by a tester who is not root.
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);

    ASSERT_TRUE(run.ended_normally()) << run.how_it_ended() << "; it printed: " << run.output;
    if (c.outcome == PermissionCase::Outcome::left_alone) {
        EXPECT_TRUE(is_one_error_line(run.output)) << run.output;
        EXPECT_TRUE(run.output.starts_with(std::string("Error writing to file: ") + c.refusal))
            << run.output;
        EXPECT_TRUE(run.output.ends_with(std::string(": ") + c.reason + "\n")) << run.output;
        EXPECT_EQ(state_of(folder.record()), record_before);
        EXPECT_EQ(testing::inode_of(folder.record()), inode_before);
    } else if (c.outcome == PermissionCase::Outcome::kept_as_higher) {
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(state_of(folder.record()), record_before);
        EXPECT_EQ(testing::inode_of(folder.record()), inode_before);
    } else {
        EXPECT_EQ(run.output, "");
        FileState expected = record_before;
        expected.content = written_form(c.offered);
        EXPECT_EQ(state_of(folder.record()), expected);
        const bool replaced = testing::inode_of(folder.record()) != inode_before;
        EXPECT_EQ(replaced, c.outcome == PermissionCase::Outcome::replaced);
    }
    std::vector<std::string> expected_entries;
    if (c.record_mode) {
        expected_entries.push_back("highscore.json");
        // A folder the player may not list is locked through a file beside the record.
        if ((c.folder_mode & 0400) == 0) {
            expected_entries.insert(expected_entries.begin(), ".highscore.json.vexilor-lock");
        }
    }
    EXPECT_EQ(entries_of(folder.path()), expected_entries);
}

using Outcome = PermissionCase::Outcome;

INSTANTIATE_TEST_SUITE_P(
    OrdinaryUser, RecordPermissions,
    ::testing::Values(
        PermissionCase{"read_only_record", 0755, 0444, false, Outcome::left_alone, "cannot write",
                       "Permission denied"},
        PermissionCase{"someone_elses_record", 0755, 0644, true, Outcome::left_alone,
                       "cannot write", "Permission denied"},
        PermissionCase{"folder_refuses_new_files", 0555, 0640, false, Outcome::written_in_place},
        PermissionCase{"folder_refuses_new_files_and_record_read_only", 0555, 0444, false,
                       Outcome::left_alone, "cannot write", "Permission denied"},
        PermissionCase{"folder_refuses_new_files_and_no_record", 0555, std::nullopt, false,
                       Outcome::left_alone, "cannot create a file beside", "Permission denied"},
        PermissionCase{"writable_record", 0755, 0644, false, Outcome::replaced},
        PermissionCase{"higher_record", 0755, 0644, false, Outcome::kept_as_higher, "", "", 999,
                       60},
        PermissionCase{"higher_record_in_a_folder_refusing_new_files", 0555, 0644, false,
                       Outcome::kept_as_higher, "", "", 999, 60},
        // A record the player may write but not read may hold more than the game would write:
        // it is never written blind, whichever way the game would write it, lower or higher.
        PermissionCase{"write_only_record", 0755, 0200, false, Outcome::left_alone, "cannot read",
                       "Permission denied"},
        PermissionCase{"write_only_higher_record", 0755, 0200, false, Outcome::left_alone,
                       "cannot read", "Permission denied", 999, 60},
        PermissionCase{"folder_refuses_new_files_and_record_write_only", 0555, 0200, false,
                       Outcome::left_alone, "cannot read", "Permission denied"},
        PermissionCase{"folder_refuses_new_files_and_higher_record_write_only", 0555, 0200, false,
                       Outcome::left_alone, "cannot read", "Permission denied", 999, 60},
        PermissionCase{"someone_elses_record_writable_by_all", 0755, 0622, true,
                       Outcome::left_alone, "cannot read", "Permission denied", 5000, 60},
        PermissionCase{"record_neither_readable_nor_writable", 0755, 0000, false,
                       Outcome::left_alone, "cannot read", "Permission denied"},
        // A folder the player may not list, locked through a lock file of its own.
        PermissionCase{"folder_unreadable", 0333, 0644, false, Outcome::replaced}),
    vexilor::testing::row_name);

// A record the player may write but does not own (here root's, writable by all) keeps its owner
// when the game runs as root, and its permission bits in every case.
TEST(RecordOwner, IsKeptWhenRootWritesSomeoneElsesRecord) {
    if (!running_as_root()) {
        GTEST_SKIP() << "only root can give a file to another user; CI runs the tests as root";
    }
    PlayerFolder folder;
    std::ofstream(folder.record(), std::ios::binary) << R"({"high_score": 50})";
    PlayerFolder::hand_over(folder.record(), 0604, folder.user_);
    FileState expected = state_of(folder.record());

    const ChildRun run = testing::run_in_child([&] { save_high_score(60, folder.record()); });

    ASSERT_TRUE(run.ended_normally()) << run.how_it_ended();
    EXPECT_EQ(run.output, "");
    expected.content = R"({"high_score": 60})";
    EXPECT_EQ(state_of(folder.record()), expected);
}

// A file under the name a new record takes before it is renamed into place, as a copy of the game
// killed meanwhile leaves it for good. Under the lock only one copy writes at a time, so it can
// only be a killed copy's, and is taken away; so also in a folder the player may not list (mode
// 0300, 0333), which is locked through a lock file instead. No write is kept from the record, and
// none prints anything.
struct LeftoverCase {
    const char* name;
    mode_t folder_mode;
    std::vector<std::string> entries_after;
};

class AFileLeftUnderTheNewRecordsName : public ::testing::TestWithParam<LeftoverCase> {};

TEST_P(AFileLeftUnderTheNewRecordsName, IsTakenAwayAndEveryWriteGoesThrough) {
    const LeftoverCase& c = GetParam();
    PlayerFolder folder;
    std::ofstream(folder.record(), std::ios::binary) << R"({"high_score": 50})";
    PlayerFolder::hand_over(folder.record(), 0644, folder.user_);
    const fs::path half_made = folder.path() / ".highscore.json.vexilor-new";
    std::ofstream(half_made, std::ios::binary) << R"({"high_score": 7)";
    PlayerFolder::hand_over(half_made, 0644, folder.user_);
    ASSERT_EQ(chmod(folder.path().c_str(), c.folder_mode), 0);

    // Three frames of play in a row, each passing the record.
    std::vector<ChildRun> runs;
    for (const std::int64_t record : {60, 70, 80}) {
        runs.push_back(folder.save(record));
    }
    ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);

    for (const ChildRun& run : runs) {
        ASSERT_TRUE(run.ended_normally()) << run.how_it_ended() << "; it printed: " << run.output;
        EXPECT_EQ(run.output, "");
    }
    EXPECT_EQ(text_of(folder.record()), R"({"high_score": 80})");
    EXPECT_EQ(entries_of(folder.path()), c.entries_after);
}

INSTANTIATE_TEST_SUITE_P(
    ListedOrNot, AFileLeftUnderTheNewRecordsName,
    ::testing::Values(
        LeftoverCase{"folder_0755", 0755, {"highscore.json"}},
        LeftoverCase{"folder_0300", 0300, {".highscore.json.vexilor-lock", "highscore.json"}},
        LeftoverCase{"folder_0333", 0333, {".highscore.json.vexilor-lock", "highscore.json"}}),
    vexilor::testing::row_name);

}  // namespace
}  // namespace vexilor
