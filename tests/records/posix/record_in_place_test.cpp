// The record written over in place, where the folder refuses the player new files: the new text
// goes over the old from its start and the file is then cut to the new length, so that a write
// the disk cuts short (here a file size limit, which binds root too) leaves the old record byte
// for byte, and a longer record becomes exactly the written form. A record the player may write
// but not read is never written, on either way of writing. And a size limit on the other way of
// writing, by a new file renamed over the record. Run as the ordinary user, in a child whose only
// set-up is the limit: SIGXFSZ stands at its default, which ends a process, until the game's own
// code sets it.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "records/highscore.hpp"
#include "support/posix/ordinary_user.hpp"
#include "support/posix/record_folder.hpp"
#include "support/table_rows.hpp"

namespace vexilor {
namespace {

using vexilor::testing::PrintTo;

using testing::ChildRun;
using testing::RecordFolder;
using testing::run_as_ordinary_user;
using testing::WritePath;

struct InPlaceCase {
    const char* name;
    WritePath path;
    std::string before;
    mode_t record_mode;
    std::int64_t written;
    std::optional<rlim_t> size_limit;  // bytes a file may grow to, none when unset
    std::string after;
    // How the one error line ends, after "highscore.json: "; no line when empty.
    std::string error_end;
    // How it begins, after "Error writing to file: ".
    std::string refusal = "cannot write";
};

class RecordUnderASizeLimit : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(RecordUnderASizeLimit, EndsAsTheOldRecordOrExactlyTheNewOneAndTheGameGoesOn) {
    const InPlaceCase& c = GetParam();
    const RecordFolder folder(c.path, c.before, c.record_mode);
    struct stat before {};
    ASSERT_EQ(stat(folder.record().c_str(), &before), 0);

    const ChildRun run = run_as_ordinary_user([&] {
        std::signal(SIGXFSZ, SIG_DFL);  // as a program starts, whatever the test program set
        if (c.size_limit) {
            const rlimit limit{*c.size_limit, *c.size_limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                throw std::runtime_error("cannot set the file size limit");
            }
        }
        save_high_score(c.written, folder.record());
        std::cout << "alive\n";
    });

    ASSERT_TRUE(run.ended_normally()) << run.how_it_ended() << "; it printed: " << run.output;
    const std::string error_line = c.error_end.empty()
                                       ? ""
                                       : "Error writing to file: " + c.refusal + " " +
                                             folder.record().string() + ": " + c.error_end + "\n";
    EXPECT_EQ(run.output, error_line + "alive\n");
    EXPECT_EQ(folder.record_text(), c.after);
    struct stat after {};
    ASSERT_EQ(stat(folder.record().c_str(), &after), 0);
    if (c.path == WritePath::in_place || !c.error_end.empty()) {
        EXPECT_EQ(after.st_ino, before.st_ino) << "the record was replaced";
    }
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"highscore.json"});
}

const std::string record_999 = R"({"high_score": 999})";                     // 19 bytes
const std::string record_1000 = R"({"high_score": 1000})";                   // 20 bytes
const std::string long_record = R"({"high_score": 5, "name": "xxxxxxxx"})";  // 37 bytes
// Old and new text are the same up to here, {"high_score": , 15 bytes: a cut past it shows
// whether what the write changed was put back.
constexpr rlim_t past_the_same_start = 17;
const std::string too_large = "File too large";
const std::string kept = too_large + "; the old record is kept";

INSTANTIATE_TEST_SUITE_P(
    FolderRefusingNewFiles, RecordUnderASizeLimit,
    ::testing::Values(
        // The limit lets the write reach past the old text but not to the end of the new.
        InPlaceCase{"size_limit_between_old_and_new_length", WritePath::in_place, record_999, 0644,
                    1000, 19, record_999, kept},
        // The write stops inside the old text, after it has changed some of it.
        InPlaceCase{"size_limit_inside_old_text", WritePath::in_place, record_999, 0644, 1000,
                    past_the_same_start, record_999, kept},
        InPlaceCase{"size_limit_at_new_length", WritePath::in_place, record_999, 0644, 1000, 20,
                    record_1000, ""},
        InPlaceCase{"longer_record_cut_to_written_form", WritePath::in_place, long_record, 0644, 60,
                    std::nullopt, R"({"high_score": 60})", ""},
        // Written over the old text and cut: the file never grows, so the limit never binds.
        InPlaceCase{"longer_record_under_size_limit_at_its_length", WritePath::in_place,
                    long_record, 0644, 60, long_record.size(), R"({"high_score": 60})", ""},
        // The player may write the record but not read it: what it holds is unknown, perhaps more
        // than the game would write, so it is never written, shorter or longer, limit or none.
        InPlaceCase{"write_only_record", WritePath::in_place, record_999, 0200, 1000, std::nullopt,
                    record_999, "Permission denied", "cannot read"},
        InPlaceCase{"write_only_higher_record", WritePath::in_place, record_999, 0200, 60,
                    std::nullopt, record_999, "Permission denied", "cannot read"},
        InPlaceCase{"write_only_longer_record", WritePath::in_place, long_record, 0200, 60,
                    std::nullopt, long_record, "Permission denied", "cannot read"},
        InPlaceCase{"write_only_record_under_size_limit", WritePath::in_place, record_999, 0200,
                    1000, 19, record_999, "Permission denied", "cannot read"}),
    vexilor::testing::row_name);

// The new file cannot be written whole: the record is not touched at all.
INSTANTIATE_TEST_SUITE_P(
    FolderTakingNewFiles, RecordUnderASizeLimit,
    ::testing::Values(InPlaceCase{"size_limit_inside_the_new_text", WritePath::renamed, record_999,
                                  0644, 1000, past_the_same_start, record_999, too_large},
                      InPlaceCase{"size_limit_at_new_length", WritePath::renamed, record_999, 0644,
                                  1000, 20, record_1000, ""},
                      InPlaceCase{"write_only_record", WritePath::renamed, record_999, 0200, 1000,
                                  std::nullopt, record_999, "Permission denied", "cannot read"},
                      InPlaceCase{"write_only_higher_record", WritePath::renamed, record_999, 0200,
                                  60, std::nullopt, record_999, "Permission denied",
                                  "cannot read"}),
    vexilor::testing::row_name);

}  // namespace
}  // namespace vexilor
