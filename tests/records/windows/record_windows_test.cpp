// The record kept with Windows' own calls: names outside ASCII, a record another program holds
// open, a read-only record, a folder the player may not write in, the lock two copies share.

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "records/highscore.hpp"
#include "records/windows/record_lock.hpp"
#include "records/windows/scratch_folder.hpp"
#include "support/table_rows.hpp"

namespace vexilor {
namespace {

using testing::entries_of;
using testing::PrintTo;
using testing::record_and_lock_file;
using testing::ScratchFolder;
using testing::text_of;
using testing::write_text;
namespace fs = std::filesystem;

// What save_high_score printed.
std::string printed_by_save(std::int64_t record, const std::string& path = "highscore.json") {
    ::testing::internal::CaptureStdout();
    save_high_score(record, path);
    return ::testing::internal::GetCapturedStdout();
}

// One error line that begins with what and goes on to give a reason: "Error writing to file:
// cannot write highscore.json: Access denied".
::testing::AssertionResult is_error_line(const std::string& printed, const std::string& what) {
    const std::string head = "Error writing to file: " + what;
    if (printed.rfind(head, 0) != 0 || printed.size() < head.size() + 3 || printed.back() != '\n' ||
        std::count(printed.begin(), printed.end(), '\n') != 1) {
        return ::testing::AssertionFailure() << "printed \"" << printed << "\"";
    }
    return ::testing::AssertionSuccess();
}

struct FolderName {
    const char* name;
    std::wstring folder;
};

class NamesOutsideAscii : public ::testing::TestWithParam<FolderName> {};

// A player called Zoë, a folder called «Игры»: the record is read and written in its working
// folder, and by its path in UTF-8 from the folder above.
TEST_P(NamesOutsideAscii, RecordIsWrittenAndReadBack) {
    ScratchFolder folder(GetParam().folder);
    EXPECT_EQ(printed_by_save(60), "");
    EXPECT_EQ(text_of(folder.record()), R"({"high_score": 60})");
    EXPECT_EQ(loading_highscore(), 60);

    fs::current_path(folder.path().parent_path());
    const std::string path = folder.utf8_path() + "\\highscore.json";
    EXPECT_EQ(printed_by_save(70, path), "");
    EXPECT_EQ(text_of(folder.record()), R"({"high_score": 70})");
    EXPECT_EQ(loading_highscore(path), 70);
    EXPECT_EQ(entries_of(folder.path()), record_and_lock_file());
}

INSTANTIATE_TEST_SUITE_P(
    Folders, NamesOutsideAscii,
    ::testing::Values(FolderName{"latin", L"Zo\u00eb"},
                      FolderName{"cyrillic", L"\u00ab\u0418\u0433\u0440\u044b\u00bb"},
                      FolderName{"mixed_with_spaces",
                                 L"Zo\u00eb \u00ab\u0418\u0433\u0440\u044b\u00bb \u6f22\u5b57"}),
    vexilor::testing::row_name);

class WindowsRecord : public ::testing::Test {
  protected:
    ScratchFolder folder;
};

TEST_F(WindowsRecord, NameThatIsNotUtf8IsAFailedWrite) {
    EXPECT_TRUE(is_error_line(printed_by_save(60, "Zo\xEB.json"), "cannot write Zo"));
    EXPECT_EQ(loading_highscore("Zo\xEB.json"), 0);
    EXPECT_TRUE(entries_of(folder.path()).empty());
}

// Written many times over, the folder holds the record and the lock file, and nothing else.
TEST_F(WindowsRecord, WritesLeaveNoOtherFiles) {
    for (std::int64_t record = 10; record <= 200; record += 10) {
        ASSERT_EQ(printed_by_save(record), "");
    }
    EXPECT_EQ(text_of(folder.record()), R"({"high_score": 200})");
    EXPECT_EQ(entries_of(folder.path()), record_and_lock_file());
}

// A record as high as the one offered, or higher, is left alone with nothing said.
TEST_F(WindowsRecord, HigherRecordIsLeftAlone) {
    write_text(folder.record(), R"({"high_score": 999})");
    EXPECT_EQ(printed_by_save(60), "");
    EXPECT_EQ(text_of(folder.record()), R"({"high_score": 999})");
}

// A read-only record (its attribute set in Explorer, say) is kept, with the line at every write.
TEST_F(WindowsRecord, ReadOnlyRecordIsKept) {
    write_text(folder.record(), R"({"high_score": 50})");
    ASSERT_NE(SetFileAttributesW(folder.record().wstring().c_str(), FILE_ATTRIBUTE_READONLY), 0);
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_TRUE(is_error_line(printed_by_save(60), "cannot write highscore.json: "));
    }
    EXPECT_EQ(text_of(folder.record()), R"({"high_score": 50})");
    EXPECT_NE(GetFileAttributesW(folder.record().wstring().c_str()) & FILE_ATTRIBUTE_READONLY, 0U);
    EXPECT_EQ(loading_highscore(), 50);
    EXPECT_EQ(entries_of(folder.path()), record_and_lock_file());

    ASSERT_NE(SetFileAttributesW(folder.record().wstring().c_str(), FILE_ATTRIBUTE_NORMAL), 0);
    EXPECT_EQ(printed_by_save(60), "");
    EXPECT_EQ(text_of(folder.record()), R"({"high_score": 60})");
}

// Another program (a virus scanner, an editor) holding the record open with the sharing it
// allows: a write it keeps out fails with the line, leaves the record as it was and no file
// behind, and the next write after it lets go goes through.
struct Holder {
    const char* name;
    DWORD access;
    DWORD sharing;
    std::int64_t read_meanwhile;  // what the game reads while it holds the record
    const char* failure;          // how the error line begins
};

class RecordHeldOpen : public ::testing::TestWithParam<Holder> {
  protected:
    ScratchFolder folder;
};

TEST_P(RecordHeldOpen, WriteFailsWithTheLineAndTheNextOneGoesThrough) {
    write_text(folder.record(), R"({"high_score": 50})");
    HANDLE held =
        CreateFileW(folder.record().wstring().c_str(), GetParam().access, GetParam().sharing,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_EQ(loading_highscore(), GetParam().read_meanwhile);
    EXPECT_TRUE(is_error_line(printed_by_save(60), GetParam().failure));
    CloseHandle(held);
    EXPECT_EQ(text_of(folder.record()), R"({"high_score": 50})");
    EXPECT_EQ(entries_of(folder.path()), record_and_lock_file());

    EXPECT_EQ(printed_by_save(60), "");
    EXPECT_EQ(text_of(folder.record()), R"({"high_score": 60})");
    EXPECT_EQ(entries_of(folder.path()), record_and_lock_file());
}

INSTANTIATE_TEST_SUITE_P(
    Sharing, RecordHeldOpen,
    ::testing::Values(
        // Nothing shared: the game cannot even read it, and never writes a record blind.
        Holder{"nothing_shared", GENERIC_READ, 0, 0, "cannot read highscore.json: "},
        // Reading shared: the game reads it, but may neither write nor replace it.
        Holder{"reading_shared", GENERIC_READ, FILE_SHARE_READ, 50,
               "cannot write highscore.json: "},
        // Reading and writing shared, not deleting: the new record cannot take its place.
        Holder{"reading_and_writing_shared", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, 50,
               "cannot replace highscore.json: "}),
    vexilor::testing::row_name);

// Another copy holding the lock for writing: a write waits for it a moment only, then fails with
// the line; a read goes ahead and finds the record whole.
TEST_F(WindowsRecord, LockHeldElsewhereFailsTheWriteNotTheRead) {
    write_text(folder.record(), R"({"high_score": 50})");
    {
        const RecordLock held(L"highscore.json", RecordLock::Kind::exclusive);
        ASSERT_EQ(held.outcome(), RecordLock::Outcome::held);
        EXPECT_TRUE(
            is_error_line(printed_by_save(60), "cannot lock the folder of highscore.json: "));
        EXPECT_EQ(loading_highscore(), 50);
        EXPECT_EQ(text_of(folder.record()), R"({"high_score": 50})");
    }
    EXPECT_EQ(printed_by_save(60), "");
    EXPECT_EQ(text_of(folder.record()), R"({"high_score": 60})");
}

// A folder in the record's place: never touched, and each write says so.
TEST_F(WindowsRecord, FolderInTheRecordsPlace) {
    fs::create_directory(folder.record());
    EXPECT_EQ(loading_highscore(), 0);
    EXPECT_TRUE(is_error_line(printed_by_save(60), "cannot replace highscore.json: "));
    EXPECT_TRUE(fs::is_directory(folder.record()));
}

// A folder the player may not write in (mode 0555 under Wine, for a player who is not root):
// with no record there, each write prints the line and the game plays on; a record there is kept
// as it is. Nothing is left behind.
TEST_F(WindowsRecord, FolderThePlayerMayNotWriteIn) {
    if (!testing::under_wine()) {
        GTEST_SKIP() << "the folder's rights are taken away through Wine's Unix permissions";
    }
    ASSERT_TRUE(folder.refuse_new_files())
        << "the folder still takes new files: run the tests as a player who is not root "
           "(tools/wine-run.sh --as-player)";
    for (int pass = 0; pass < 2; ++pass) {
        EXPECT_EQ(loading_highscore(), 0);
        EXPECT_TRUE(
            is_error_line(printed_by_save(60), "cannot create a file beside highscore.json: "));
    }
    EXPECT_TRUE(entries_of(folder.path()).empty());
}

TEST_F(WindowsRecord, RecordInAFolderThePlayerMayNotWriteInIsKept) {
    if (!testing::under_wine()) {
        GTEST_SKIP() << "the folder's rights are taken away through Wine's Unix permissions";
    }
    write_text(folder.record(), R"({"high_score": 50})");
    ASSERT_TRUE(folder.refuse_new_files())
        << "the folder still takes new files: run the tests as a player who is not root "
           "(tools/wine-run.sh --as-player)";
    EXPECT_EQ(loading_highscore(), 50);
    EXPECT_TRUE(is_error_line(printed_by_save(60), "cannot create a file beside highscore.json: "));
    EXPECT_EQ(text_of(folder.record()), R"({"high_score": 50})");
    EXPECT_EQ(entries_of(folder.path()), std::vector<std::string>{"highscore.json"});
}

}  // namespace
}  // namespace vexilor
