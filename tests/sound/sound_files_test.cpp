// Reading sound files: the game's WAV files, in the one form the mixer plays as it is, and the
// file SDL's disk audio driver writes.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/game_dir.hpp"
#include "support/sound_capture.hpp"
#include "support/sound_samples.hpp"
#include "support/table_rows.hpp"

namespace vexilor::testing {
namespace {

using vexilor::testing::PrintTo;

// Appends the low `size` bytes of the value, lowest first, the order WAV files use: 44100 is
// 0xAC44 and becomes 44 AC 00 00 in four bytes.
void put(std::string& bytes, std::uint32_t value, int size) {
    for (int i = 0; i < size; ++i) {
        bytes.push_back(static_cast<char>(value >> (8 * i) & 0xff));
    }
}

std::string samples_bytes(const std::vector<std::int16_t>& samples) {
    std::string bytes;
    for (const std::int16_t s : samples) {
        // The cast keeps the bits of a negative sample, so -1 is written as FF FF and -32768 as 00
        // 80.
        put(bytes, static_cast<std::uint16_t>(s), 2);
    }
    return bytes;
}

// The defaults are the form the reader accepts, so a row changes just the field it wants refused.
struct WavForm {
    std::uint32_t format = 1;
    std::uint32_t channels = 1;
    std::uint32_t rate = 44100;
    std::uint32_t bits = 16;
};

// A WAV file of the form given, a chunk of its own before the format, holding `data`.
std::string wav_bytes(const WavForm& form, const std::string& data) {
    // The samples begin at byte 56: 12 bytes for RIFF, its size and WAVE, 12 for LIST with its
    // padding, 24 for the format and 8 for the head of the data. The rows and the test rely on
    // that number, so a change of layout must change them too.
    std::string body = "WAVE";
    body += "LIST";
    // The size leaves out the padding byte, so a reader has to round it up to find the next chunk.
    put(body, 3, 4);
    body += "abc";
    body.push_back('\0');  // a chunk of odd size is padded to an even one
    body += "fmt ";
    put(body, 16, 4);
    put(body, form.format, 2);
    put(body, form.channels, 2);
    put(body, form.rate, 4);
    // Bytes a second, then bytes a frame: 88200 and 2 in the default form.
    put(body, form.rate * form.channels * form.bits / 8, 4);
    put(body, form.channels * form.bits / 8, 2);
    put(body, form.bits, 2);
    body += "data";
    put(body, static_cast<std::uint32_t>(data.size()), 4);
    body += data;
    std::string file = "RIFF";
    // The RIFF size does not count the eight bytes of the name and the size itself.
    put(file, static_cast<std::uint32_t>(body.size()), 4);
    return file + body;
}

const std::vector<std::int16_t> some_samples = {0, 1, -1, 32767, -32768, 1234, -4321};

struct WavCase {
    const char* name;
    std::string bytes;
    std::string error;  // what reading it must throw, or "" when it reads
};

class WavCases : public ::testing::TestWithParam<WavCase> {};

// Cutting at 48 ends the file just before its data chunk. Cutting at 56 + 11 keeps 11 of the 14
// bytes the data chunk announces.
const WavCase wav_cases[] = {
    {"the game's form", wav_bytes({}, samples_bytes(some_samples)), ""},
    {"data cut short by the file's end",
     wav_bytes({}, samples_bytes(some_samples)).substr(0, 56 + 11), ""},
    {"not a WAV file", "RIFX....WAVEfmt ", "is not a WAV file"},
    {"empty", "", "cannot read"},
    {"compressed", wav_bytes({.format = 3}, samples_bytes(some_samples)), "format 3, not 1"},
    {"stereo", wav_bytes({.channels = 2}, samples_bytes(some_samples)), "channels 2, not 1"},
    {"another rate", wav_bytes({.rate = 22050}, samples_bytes(some_samples)),
     "samples a second 22050, not 44100"},
    {"8-bit", wav_bytes({.bits = 8}, samples_bytes(some_samples)), "bits a sample 8, not 16"},
    {"no data", wav_bytes({}, "").substr(0, 48), "has no format and data"},
};

TEST_P(WavCases, ReadsTheGameFormOrSaysWhatIsWrong) {
    const WavCase& row = GetParam();
    const GameDir dir(false);
    dir.write("sound.wav", row.bytes);
    if (row.error.empty()) {
        const Samples samples = read_wav(dir.path() / "sound.wav");
        // Whole samples present in the file: (67 - 56) / 2 = 5 for the cut one, whose odd byte is
        // dropped, and (70 - 56) / 2 = 7 for the full one.
        const std::size_t whole = (row.bytes.size() - 56) / 2;
        ASSERT_EQ(samples.size(), std::min(whole, some_samples.size()));
        EXPECT_TRUE(std::equal(samples.begin(), samples.end(), some_samples.begin()));
        return;
    }
    try {
        read_wav(dir.path() / "sound.wav");
        ADD_FAILURE() << "read";
    } catch (const std::runtime_error& error) {
        // The row holds a part of the message, so the reader may say more around it.
        EXPECT_NE(std::string(error.what()).find(row.error), std::string::npos) << error.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Files, WavCases, ::testing::ValuesIn(wav_cases));

TEST(DiskOutput, GivesTheLeftChannelAndWhetherTheRightIsTheSame) {
    const GameDir dir(false);
    struct Row {
        std::vector<std::int16_t> interleaved;
        std::string tail;  // bytes of a frame the driver had not finished
        std::vector<std::int16_t> left;
        bool equal;
    };
    // A frame is a left and a right sample. In the second row -7 against -6 must clear
    // channels_equal while the left channel is still read whole; an empty file counts as equal.
    const Row rows[] = {
        {{5, 5, -7, -7, 32767, 32767}, "", {5, -7, 32767}, true},
        {{5, 5, -7, -6, 0, 0}, "", {5, -7, 0}, false},
        {{1, 1, 2, 2}, "\x03\x00\x04", {1, 2}, true},
        {{}, "", {}, true},
    };
    for (const Row& row : rows) {
        dir.write("disk.raw", samples_bytes(row.interleaved) + row.tail);
        SoundCapture capture;
        read_disk_output(dir.path() / "disk.raw", capture);
        EXPECT_EQ(capture.left, row.left);
        EXPECT_EQ(capture.channels_equal, row.equal);
    }
}

TEST(MixedChunks, PlaceTheSoundsOfAPassAndTheFirstThatSounds) {
    // Passes as a capture marks them: the second pass was under way when chunk 2 was taken.
    const std::vector<MixedChunk> mixed = {
        {0, 0, false}, {1, 1, true}, {2, 1, true}, {2, 2, false}, {3, 3, true}};
    struct Row {
        int pass;
        std::size_t earliest;
        std::size_t latest;
    };
    // The earliest chunk is the first by which the pass had begun, the latest the first by which
    // it had ended: chunks 2 and 3 for pass 2. Pass 4 is not in the marks, so both give 5, the
    // number of chunks.
    for (const Row& row : {Row{1, 1, 1}, Row{2, 2, 3}, Row{3, 4, 4}, Row{4, 5, 5}}) {
        const ChunkRange range = chunks_for_pass(mixed, row.pass);
        EXPECT_EQ(range.earliest, row.earliest) << "pass " << row.pass;
        EXPECT_EQ(range.latest, row.latest) << "pass " << row.pass;
    }
    EXPECT_EQ(first_sounding_chunk(mixed), 1u);
    // With no sounding chunk the result is the number of chunks, one past the last index.
    EXPECT_EQ(first_sounding_chunk({{0, 0, false}, {1, 1, false}}), 2u);
}

}  // namespace
}  // namespace vexilor::testing
