// Two copies of the game keeping one record at once, each a real process: the record never goes
// down, is never read half-written, and ends at the higher of the two.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "records/highscore.hpp"
#include "records/windows/scratch_folder.hpp"
#include "support/game_dir.hpp"

namespace vexilor {
namespace {

using testing::CopyRun;
using testing::entries_of;
using testing::OtherCopy;
using testing::record_and_lock_file;
using testing::ScratchFolder;
using testing::text_of;

// Every line a copy printed is a failed write of a kind that the next pass tries again.
::testing::AssertionResult only_passing_failures(const std::string& output) {
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("Error writing to file: cannot lock the folder of highscore.json: ", 0) !=
                0 &&
            line.rfind("Error writing to file: cannot replace highscore.json: ", 0) != 0) {
            return ::testing::AssertionFailure() << "printed \"" << line << "\"";
        }
    }
    return ::testing::AssertionSuccess();
}

// Two copies raise the record at once, one through the odd scores, the other through the even;
// the test watches it meanwhile, as a third copy reading it would.
TEST(WindowsRecordCopies, TwoCopiesNeverLowerTheRecord) {
    ScratchFolder folder(L"Zo\u00eb");
    OtherCopy odd(folder.path(), L"--record-copy=1,601");
    OtherCopy even(folder.path(), L"--record-copy=2,600");
    std::int64_t seen = 0;
    for (int look = 0; look < 2000; ++look) {
        const std::int64_t now = loading_highscore();
        ASSERT_GE(now, seen) << "the record went down";
        seen = now;
        if (seen == 601) {
            break;
        }
    }
    const CopyRun odd_run = odd.finish();
    const CopyRun even_run = even.finish();
    EXPECT_EQ(odd_run.status, 0U) << odd_run.output;
    EXPECT_EQ(even_run.status, 0U) << even_run.output;
    EXPECT_TRUE(only_passing_failures(odd_run.output));
    EXPECT_TRUE(only_passing_failures(even_run.output));
    EXPECT_EQ(testing::written_record(text_of(folder.record())), 601);
    EXPECT_EQ(entries_of(folder.path()), record_and_lock_file());
}

// Another copy stopped while it holds the lock: a write here waits a moment only, fails with the
// line and leaves the record alone; once that copy lets go, the next write goes through.
TEST(WindowsRecordCopies, CopyHoldingTheLockCostsAFailedWriteOnly) {
    ScratchFolder folder;
    testing::write_text(folder.record(), R"({"high_score": 50})");
    OtherCopy holder(folder.path(), L"--hold-lock=3000");
    ASSERT_TRUE(holder.wait_for_line("held"));
    ::testing::internal::CaptureStdout();
    save_high_score(60);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed.rfind("Error writing to file: cannot lock the folder of highscore.json: ", 0),
              0U)
        << printed;
    EXPECT_EQ(loading_highscore(), 50);
    EXPECT_EQ(holder.finish().status, 0U);

    ::testing::internal::CaptureStdout();
    save_high_score(60);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(text_of(folder.record()), R"({"high_score": 60})");
}

}  // namespace
}  // namespace vexilor
