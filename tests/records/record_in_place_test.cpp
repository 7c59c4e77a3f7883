// The record written over in place, where the folder refuses the player new files: the new text
// goes over the old from its start and the file is then cut to the new length, so that a write
// the disk cuts short (here a file size limit, which binds root too) leaves the old record byte
// for byte, and a longer record becomes exactly the written form. Run as the ordinary user in a
// folder that user may not add to.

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
#include "support/ordinary_user.hpp"
#include "support/record_folder.hpp"

namespace vexilor {
namespace {

using testing::ChildRun;
using testing::inode_of;
using testing::RecordFolder;
using testing::run_as_ordinary_user;
using testing::WritePath;

struct InPlaceCase {
    const char* name;
    std::string before;
    std::int64_t written;
    std::optional<rlim_t> size_limit;  // bytes a file may grow to, none when unset
    std::string after;
    bool error_line;
};

void PrintTo(const InPlaceCase& c, std::ostream* out) {
    *out << c.name;
}

class RecordWrittenInPlace : public ::testing::TestWithParam<InPlaceCase> {};

TEST_P(RecordWrittenInPlace, EndsAsTheOldRecordOrExactlyTheNewOne) {
    const InPlaceCase& c = GetParam();
    const RecordFolder folder(WritePath::in_place, c.before);
    struct stat before {};
    ASSERT_EQ(stat(folder.record().c_str(), &before), 0);

    const ChildRun run = run_as_ordinary_user([&] {
        if (c.size_limit) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{*c.size_limit, *c.size_limit};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                throw std::runtime_error("cannot set the file size limit");
            }
        }
        save_high_score(c.written, folder.record());
    });

    ASSERT_TRUE(run.ended_normally()) << run.how_it_ended() << "; it printed: " << run.output;
    if (c.error_line) {
        EXPECT_EQ(run.output.rfind("Error writing to file: ", 0), 0U) << run.output;
        EXPECT_NE(run.output.find("highscore.json: File too large\n"), std::string::npos)
            << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    } else {
        EXPECT_EQ(run.output, "");
    }
    EXPECT_EQ(folder.record_text(), c.after);
    struct stat after {};
    ASSERT_EQ(stat(folder.record().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the record was replaced, not written in place";
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"highscore.json"});
}

const std::string record_999 = R"({"high_score": 999})";                     // 19 bytes
const std::string record_1000 = R"({"high_score": 1000})";                   // 20 bytes
const std::string long_record = R"({"high_score": 5, "name": "xxxxxxxx"})";  // 37 bytes

INSTANTIATE_TEST_SUITE_P(
    FolderRefusingNewFiles, RecordWrittenInPlace,
    ::testing::Values(
        // The limit lets the write reach past the old text but not to the end of the new.
        InPlaceCase{"size_limit_between_old_and_new_length", record_999, 1000, 19, record_999,
                    true},
        // The write stops inside the old text.
        InPlaceCase{"size_limit_inside_old_text", record_999, 1000, 10, record_999, true},
        InPlaceCase{"size_limit_at_new_length", record_999, 1000, 20, record_1000, false},
        InPlaceCase{"longer_record_cut_to_written_form", long_record, 60, std::nullopt,
                    R"({"high_score": 60})", false},
        // Written over the old text and cut: the file never grows, so the limit never binds.
        InPlaceCase{"longer_record_under_size_limit_at_its_length", long_record, 60,
                    long_record.size(), R"({"high_score": 60})", false}),
    [](const ::testing::TestParamInfo<InPlaceCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace vexilor
