/*
 * Checks how the record is read from and written to a small JSON file. The parameterised cases
 * write a text, read it back and compare the result: a text that is malformed, is not an object or
 * has no number under the key counts as 0, while a number outside the 64-bit range is held at its
 * nearer end. The file tests cover a missing file, deep nesting, the exact form written and failed
 * writes. In these cases a failure does not reach the caller: reading gives 0 and writing prints
 * one line.
 */
#include "records/highscore.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>

#include "support/game_dir.hpp"
#include "support/table_rows.hpp"

namespace vexilor {
namespace {

using vexilor::testing::PrintTo;

using testing::GameDir;
namespace fs = std::filesystem;

// The two ends of the record's range. One above counter_max, 9223372036854775808, is read as
// counter_max, and counter_min holds in the same way at the bottom.
constexpr auto counter_max = std::numeric_limits<std::int64_t>::max();
constexpr auto counter_min = std::numeric_limits<std::int64_t>::min();

struct ReadCase {
    const char* name;
    std::string content;
    std::int64_t expected;
};

class RecordReading : public ::testing::TestWithParam<ReadCase> {
  protected:
    // The tests give dir and the record functions the same bare file name, so such names must
    // resolve to this folder. gtest builds a new fixture, and so a new GameDir, for each row.
    GameDir dir{false};
};

TEST_P(RecordReading, GivesTheRecordOrZero) {
    dir.write("highscore.json", GetParam().content);
    EXPECT_EQ(loading_highscore("highscore.json"), GetParam().expected);
}

// Only a member of the outermost object counts, with the key spelled exactly: the 9 inside the
// list is passed over and a nested 99 gives 0. Where the key is repeated the last one wins, so 1
// then 2 gives 2. A negative record is kept as it is, and a leading byte order mark is skipped.
INSTANTIATE_TEST_SUITE_P(
    WellFormed, RecordReading,
    ::testing::Values(
        ReadCase{"written_form", R"({"high_score": 60})", 60},
        ReadCase{"white_space_and_line_ends", " \n\t{\r\n  \"high_score\" :\n 60 \n}\n\n", 60},
        ReadCase{"other_members_around",
                 R"({"name": "x", "high_score": 7, "list": [1, {"high_score": 9}]})", 7},
        ReadCase{"nested_key_is_not_the_record", R"({"inner": {"high_score": 99}})", 0},
        ReadCase{"key_letter_case_matters", R"({"High_Score": 60})", 0},
        ReadCase{"empty_object", "{}", 0},
        ReadCase{"repeated_key_last_counts", R"({"high_score": 1, "high_score": 2})", 2},
        ReadCase{"negative", R"({"high_score": -5})", -5},
        ReadCase{"zero", R"({"high_score": 0})", 0},
        ReadCase{"byte_order_mark", "\xEF\xBB\xBF{\"high_score\": 12}", 12},
        ReadCase{"utf8_in_other_members", "{\"n\u00e4me\": \"\u00e9\u6f22\", \"high_score\": 3}",
                 3}),
    vexilor::testing::row_name);

// One error spoils the whole text, even after a complete value: several rows hold a readable 60
// and must still give 0. The length 18 in the last row counts the zero byte; without it the string
// would end there and the row would only repeat the text that is cut short.
INSTANTIATE_TEST_SUITE_P(
    Malformed, RecordReading,
    ::testing::Values(ReadCase{"empty_file", "", 0}, ReadCase{"only_white_space", "  \n ", 0},
                      ReadCase{"cut_short", R"({"high_score": 6)", 0},
                      ReadCase{"cut_after_value", R"({"high_score": 60,)", 0},
                      ReadCase{"trailing_garbage", R"({"high_score": 60} x)", 0},
                      ReadCase{"two_objects", R"({"high_score": 60}{"high_score": 70})", 0},
                      ReadCase{"single_quotes", "{'high_score': 60}", 0},
                      ReadCase{"comment", "{\"high_score\": 60 /* best */}", 0},
                      ReadCase{"invalid_utf8_in_string",
                               "{\"high_score\": 60, \"x\": \"\xC3\x28\"}", 0},
                      ReadCase{"invalid_byte_outside_strings", "{\"high_score\": 60}\xFF", 0},
                      ReadCase{"nul_byte", std::string("{\"high_score\": 6\0}", 18), 0}),
    vexilor::testing::row_name);

// The outermost value must itself be an object. A bare 60 is valid JSON but gives 0, and an array
// is not searched for an object that holds the record.
INSTANTIATE_TEST_SUITE_P(
    NotAnObject, RecordReading,
    ::testing::Values(ReadCase{"bare_number", "60", 0}, ReadCase{"array", "[60]", 0},
                      ReadCase{"string", R"("high_score")", 0}, ReadCase{"null", "null", 0},
                      ReadCase{"array_of_records", R"([{"high_score": 60}])", 0}),
    vexilor::testing::row_name);

// Values are not converted: the string "60" and true both give 0. In the last row the later string
// replaces the earlier number, so the result is 0 and not 60.
INSTANTIATE_TEST_SUITE_P(NotANumber, RecordReading,
                         ::testing::Values(ReadCase{"string", R"({"high_score": "60"})", 0},
                                           ReadCase{"true", R"({"high_score": true})", 0},
                                           ReadCase{"null", R"({"high_score": null})", 0},
                                           ReadCase{"array", R"({"high_score": [60]})", 0},
                                           ReadCase{"object",
                                                    R"({"high_score": {"high_score": 60}})", 0},
                                           ReadCase{"number_then_string",
                                                    R"({"high_score": 60, "high_score": "x"})", 0}),
                         vexilor::testing::row_name);

// Rounding down keeps every comparison with a whole counter c the same as with the number
// itself: c > 59.5 holds exactly when c > 59.
INSTANTIATE_TEST_SUITE_P(
    UnusualNumbers, RecordReading,
    ::testing::Values(
        ReadCase{"fraction_rounds_down", R"({"high_score": 59.5})", 59},
        ReadCase{"negative_fraction_rounds_down", R"({"high_score": -0.5})", -1},
        ReadCase{"exponent", R"({"high_score": 6e1})", 60},
        ReadCase{"negative_zero", R"({"high_score": -0})", 0},
        ReadCase{"largest_counter", R"({"high_score": 9223372036854775807})", counter_max},
        // Numbers of 19 digits inside the counter's range, which only a number of over 30
        // digits' reach is too far for the parser to be handed as it is.
        ReadCase{"just_below_largest_counter", R"({"high_score": 9223372036854775806})",
                 counter_max - 1},
        ReadCase{"ten_to_the_18", R"({"high_score": 1000000000000000000})",
                 1'000'000'000'000'000'000},
        ReadCase{"minus_five_times_ten_to_the_18", R"({"high_score": -5e18})",
                 -5'000'000'000'000'000'000},
        ReadCase{"just_beyond_counter", R"({"high_score": 9223372036854775808})", counter_max},
        ReadCase{"largest_unsigned", R"({"high_score": 18446744073709551615})", counter_max},
        ReadCase{"beyond_unsigned", R"({"high_score": 18446744073709551616})", counter_max},
        ReadCase{"smallest_counter", R"({"high_score": -9223372036854775808})", counter_min},
        ReadCase{"below_counter", R"({"high_score": -9223372036854775809})", counter_min},
        ReadCase{"ten_to_the_30", R"({"high_score": 1e30})", counter_max},
        ReadCase{"minus_ten_to_the_30", R"({"high_score": -1e30})", counter_min},
        // Beyond a double's range, held at the ends like any number beyond the counter's.
        ReadCase{"ten_to_the_400", R"({"high_score": 1e400})", counter_max},
        ReadCase{"minus_ten_to_the_400", R"({"high_score": -1e400})", counter_min},
        ReadCase{"ten_to_the_400_then_more_members",
                 R"({"high_score": 1e400, "list": [2e400, {"x": -3e400}]})", counter_max},
        ReadCase{"ten_to_the_400_then_the_record", R"({"high_score": 1e400, "high_score": 7})", 7},
        ReadCase{"ten_to_the_400_cut_short", R"({"high_score": 1e400,)", 0},
        ReadCase{"tiny", R"({"high_score": 1e-400})", 0},
        ReadCase{"just_past_the_top_as_a_fraction", R"({"high_score": 9223372036854775808.0})",
                 counter_max},
        ReadCase{"the_top_as_a_fraction", R"({"high_score": 9223372036854775807.0})", counter_max},
        ReadCase{"the_bottom_as_a_fraction", R"({"high_score": -9223372036854775808.0})",
                 counter_min},
        ReadCase{"just_past_the_bottom_as_a_fraction", R"({"high_score": -9223372036854775809.0})",
                 counter_min},
        ReadCase{"barely_negative", R"({"high_score": -1e-400})", -1}),
    vexilor::testing::row_name);

// Numbers of any size: beyond even the widest floating-point type (about 1e4932) a number is
// held at the counter's nearest end like any other too large for it, never read as malformed.
// A number of that reach that is itself malformed still makes the text malformed.
INSTANTIATE_TEST_SUITE_P(
    NumbersOfAnySize, RecordReading,
    ::testing::Values(
        ReadCase{"ten_to_the_5000", R"({"high_score": 1e5000})", counter_max},
        ReadCase{"minus_ten_to_the_5000", R"({"high_score": -1e5000})", counter_min},
        ReadCase{"huge_exponent", R"({"high_score": 2E+99999999999999999999999})", counter_max},
        ReadCase{"thousands_of_digits", "{\"high_score\": " + std::string(6000, '9') + "}",
                 counter_max},
        ReadCase{"thousands_of_digits_negative",
                 "{\"high_score\": -1" + std::string(6000, '0') + ".5}", counter_min},
        ReadCase{"fraction_with_a_far_exponent", R"({"high_score": 0.000001e5000})", counter_max},
        ReadCase{"tiny_beyond_the_widest_type", R"({"high_score": 1e-99999})", 0},
        ReadCase{"far_zero", R"({"high_score": 0e99999})", 0},
        ReadCase{"far_numbers_elsewhere_then_the_record",
                 R"({"list": [1e5000, -1e5000], "high_score": 7, "x": {"y": 1e99999}})", 7},
        ReadCase{"far_number_inside_a_string", R"({"high_score": 5, "x": "1e5000\"1e9"})", 5},
        ReadCase{"far_number_then_the_record", R"({"high_score": 1e5000, "high_score": 8})", 8},
        ReadCase{"far_number_with_a_leading_zero", R"({"high_score": 01e5000})", 0},
        ReadCase{"far_number_with_no_exponent_digits", R"({"high_score": 1e5000e})", 0},
        ReadCase{"far_number_cut_short", R"({"high_score": 1e5000)", 0}),
    vexilor::testing::row_name);

class RecordFile : public ::testing::Test {
  protected:
    GameDir dir{false};
};

TEST_F(RecordFile, MissingFileGivesZero) {
    // The result is the same as for a stored 0, so the caller cannot tell the two apart.
    EXPECT_EQ(loading_highscore("highscore.json"), 0);
}

TEST_F(RecordFile, FolderInPlaceOfTheFileGivesZero) {
    fs::create_directory(dir.path() / "highscore.json");
    EXPECT_EQ(loading_highscore("highscore.json"), 0);
}

// A reader that called itself once per bracket would need a million nested calls and could run out
// of stack. In the first text the record follows the nesting, so the whole array must be passed to
// reach 8; the second never closes its brackets and gives 0.
TEST_F(RecordFile, DeepNestingDoesNotExhaustTheStack) {
    const std::size_t depth = 1'000'000;
    dir.write("highscore.json", "{\"a\": " + std::string(depth, '[') + std::string(depth, ']') +
                                    ", \"high_score\": 8}");
    EXPECT_EQ(loading_highscore("highscore.json"), 8);
    dir.write("highscore.json", std::string(depth, '['));
    EXPECT_EQ(loading_highscore("highscore.json"), 0);
}

TEST_F(RecordFile, WritesExactlyTheRecordForm) {
    ::testing::internal::CaptureStdout();
    // With no file name given, this writes the same file that loading_highscore reads by default.
    // A successful write prints nothing.
    save_high_score(60);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(dir.read("highscore.json"), R"({"high_score": 60})");
    // 15 characters up to the space, two digits and the closing brace make 18, so no line end
    // follows the brace.
    EXPECT_EQ(dir.read("highscore.json").size(), 18U);
    EXPECT_EQ(loading_highscore(), 60);
}

TEST_F(RecordFile, WriteReplacesEverythingThatWasThere) {
    // The old text is longer than the new, so a write over it that kept the old length would leave
    // its tail behind. The other members are not carried over.
    dir.write("highscore.json",
              R"({"name": "someone", "high_score": 5, "padding": "xxxxxxxxxxxxxxxxxxxx"})");
    save_high_score(10, "highscore.json");
    EXPECT_EQ(dir.read("highscore.json"), R"({"high_score": 10})");
}

TEST_F(RecordFile, ExtremeRecordsRoundTrip) {
    // counter_min has no positive counterpart in 64 bits, so turning it positive before writing
    // its digits would overflow.
    for (const std::int64_t record : {counter_min, std::int64_t{-1}, counter_max}) {
        save_high_score(record);
        EXPECT_EQ(loading_highscore(), record);
    }
}

// A folder where the record should be: the write fails even for root, which permission bits
// would not stop.
TEST_F(RecordFile, FailedWriteReportsOneLineAndCleansUp) {
    fs::create_directory(dir.path() / "highscore.json");
    ::testing::internal::CaptureStdout();
    save_high_score(60);
    // Fetching the text also ends the capture. gtest allows one stdout capture at a time, so each
    // must be fetched before the next begins.
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(output.rfind("Error writing to file: ", 0), 0U) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
    // With a single line end counted above, this makes the report exactly one complete line.
    EXPECT_EQ(output.back(), '\n');
    EXPECT_NE(output.find("highscore.json"), std::string::npos) << output;
    // Beside the folder, at most the lock file that Windows' copies of the game share.
    for (const auto& entry : fs::directory_iterator(dir.path())) {
        // Any name but these two would be a helper file that the failed write did not remove.
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name == "highscore.json" || name == ".highscore.json.vexilor-lock")
            << name << " was left behind";
    }
    // The folder must be neither replaced nor used as a place to write into.
    EXPECT_TRUE(fs::is_empty(dir.path() / "highscore.json"));
}

TEST_F(RecordFile, WriteIntoMissingFolderReportsAndGoesOn) {
    ::testing::internal::CaptureStdout();
    // The missing folder makes this a failed write, reported in the same form, and the call
    // returns normally.
    save_high_score(60, "no-such-folder/highscore.json");
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(output.rfind("Error writing to file: ", 0), 0U) << output;
    EXPECT_EQ(std::count(output.begin(), output.end(), '\n'), 1) << output;
}

}  // namespace
}  // namespace vexilor
