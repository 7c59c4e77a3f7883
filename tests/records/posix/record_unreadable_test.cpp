// A record that exists but cannot be read holds a value the game cannot know, perhaps more than
// anything it would write: it is never written, whichever way the game would write it, and every
// attempt prints the error line with the reason, while a text that merely holds no record (empty,
// cut short, not JSON) is still replaced. The reads are made to fail here by a disk that refuses
// them (EIO); records the player may not read are in record_permissions_test and
// record_in_place_test, and the real program's in window/record_unreadable_test.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "records/highscore.hpp"
#include "records/posix/descriptor.hpp"
#include "records/posix/record_file.hpp"
#include "support/files.hpp"
#include "support/posix/failing_reads.hpp"
#include "support/posix/ordinary_user.hpp"
#include "support/posix/record_folder.hpp"
#include "support/table_rows.hpp"

namespace vexilor {
namespace {

using vexilor::testing::PrintTo;

using testing::ChildRun;
using testing::RecordFolder;
using testing::WritePath;

// The reader tells a failed read from a text that holds no record.
struct ReadingCase {
    const char* name;
    std::string text;
    int refused_with;  // 0: the reads go through
    RecordReading expected;
};

class RecordReadings : public ::testing::TestWithParam<ReadingCase> {};

TEST_P(RecordReadings, SayWhetherTheFileCouldBeRead) {
    const ReadingCase& c = GetParam();
    const RecordFolder folder(WritePath::renamed, c.text);
    const Descriptor file(open(folder.record().c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(file.valid());

    testing::refuse_reads(c.refused_with);
    const RecordReading reading = read_record(file.get());
    testing::refuse_reads(0);

    EXPECT_EQ(reading.record, c.expected.record);
    EXPECT_EQ(reading.error, c.expected.error);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, RecordReadings,
    ::testing::Values(ReadingCase{"record", R"({"high_score": 5000})", 0, {5000, 0}},
                      ReadingCase{"empty", "", 0, {0, 0}},
                      ReadingCase{"cut_short", R"({"high_score": 50)", 0, {0, 0}},
                      ReadingCase{"not_json", "high score: 5000", 0, {0, 0}},
                      ReadingCase{"record_unreadable", R"({"high_score": 5000})", EIO, {0, EIO}},
                      ReadingCase{"empty_unreadable", "", EIO, {0, EIO}}),
    vexilor::testing::row_name);

// The writer never writes what it could not read: on both ways of writing, a higher record or a
// lower one, the record keeps its bytes and its file, and the line gives the reason.
struct UnreadCase {
    const char* name;
    WritePath path;
    std::int64_t stored;
    std::int64_t offered;
};

class RecordThatCannotBeRead : public ::testing::TestWithParam<UnreadCase> {};

TEST_P(RecordThatCannotBeRead, IsNeverWrittenAndTheLineSaysWhy) {
    const UnreadCase& c = GetParam();
    const std::string before = written_form(c.stored);
    const RecordFolder folder(c.path, before);
    struct stat entry_before {};
    ASSERT_EQ(stat(folder.record().c_str(), &entry_before), 0);

    const ChildRun run = testing::run_as_ordinary_user([&] {
        testing::refuse_reads(EIO);
        save_high_score(c.offered, folder.record());
        std::cout << "read " << loading_highscore(folder.record()) << "\n";
    });

    ASSERT_TRUE(run.ended_normally()) << run.how_it_ended() << "; it printed: " << run.output;
    EXPECT_EQ(run.output, "Error writing to file: cannot read " + folder.record().string() +
                              ": Input/output error\nread 0\n");
    EXPECT_EQ(folder.record_text(), before);
    struct stat entry_after {};
    ASSERT_EQ(stat(folder.record().c_str(), &entry_after), 0);
    EXPECT_EQ(entry_after.st_ino, entry_before.st_ino) << "the record was replaced";
    EXPECT_EQ(entry_after.st_mode, entry_before.st_mode);
    EXPECT_EQ(entry_after.st_uid, entry_before.st_uid);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"highscore.json"});
}

INSTANTIATE_TEST_SUITE_P(
    BothWaysOfWriting, RecordThatCannotBeRead,
    ::testing::Values(UnreadCase{"renamed_lower_offered", WritePath::renamed, 999, 60},
                      UnreadCase{"renamed_higher_offered", WritePath::renamed, 999, 5000},
                      UnreadCase{"in_place_lower_offered", WritePath::in_place, 999, 60},
                      UnreadCase{"in_place_higher_offered", WritePath::in_place, 999, 5000}),
    vexilor::testing::row_name);

// A missing record is still made, and a text that holds no record still replaced, with no line.
TEST(RecordThatCanBeRead, IsWrittenWhateverItsTextHeld) {
    for (const std::string text : {"", R"({"high_score": 5)", "{}", "garbage"}) {
        SCOPED_TRACE("\"" + text + "\"");
        const RecordFolder folder(WritePath::renamed, text);
        const ChildRun run =
            testing::run_as_ordinary_user([&] { save_high_score(60, folder.record()); });
        ASSERT_TRUE(run.ended_normally()) << run.how_it_ended();
        EXPECT_EQ(run.output, "");
        EXPECT_EQ(folder.record_text(), R"({"high_score": 60})");
    }
}

}  // namespace
}  // namespace vexilor
