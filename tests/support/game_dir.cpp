/*
 * Gives a test its own working folder and reads and writes the record file's exact text. The
 * constructor remembers the current folder, makes a new one, fills it if asked and moves into it;
 * the destructor goes back and deletes it. The working directory belongs to the whole process, so
 * objects whose lives overlap must end in the reverse order of their making.
 */
#include "support/game_dir.hpp"

#ifndef _WIN32
#include <unistd.h>
#endif

#include <charconv>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace vexilor::testing {

namespace fs = std::filesystem;

namespace {
const char* const data_files[] = {"pewpew.png",  "Bullet.png",       "greendude.png",
                                  "reddude.png", "bluedude.png",     "MysteryCheese.png",
                                  "luv.png",     "ButtonOff.png",    "ButtonOn.png",
                                  "Restart.png", "RestartOn.png",    "SourceCodePro-Medium.ttf",
                                  "shoot.wav",   "zarnidkilled.wav", "ufo_lowpitch.wav"};
// The record file as the game writes it, up to the number.
const std::string written_head = "{\"high_score\": ";
}  // namespace

fs::path GameDir::data_dir() {
    return VEXILOR_GAME_DIR;
}

namespace {

// A new folder of a name of its own in the temporary folder, which only its maker may enter
// where the system has permission bits.
fs::path new_temporary_folder() {
#ifndef _WIN32
    // mkdtemp replaces the six X's in place and creates the folder with access for its owner
    // alone, so the string afterwards holds the real path.
    std::string pattern = (fs::temp_directory_path() / "vexilor-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    return pattern;
#else
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 draw(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = "vexilor-test-";
        for (int i = 0; i < 6; ++i) {
            // The array's size counts its closing null, so one is taken off: draws run from 0 to
            // 35 and pick a letter or digit.
            name += letters[draw() % (sizeof letters - 1)];
        }
        const fs::path folder = fs::temp_directory_path() / name;
        // create_directory gives false when the folder already exists, so a name in use leads to
        // another draw and a folder is never shared.
        if (fs::create_directory(folder)) {
            return folder;
        }
    }
    throw std::runtime_error("cannot make a temporary folder");
#endif
}

}  // namespace

GameDir::GameDir(bool with_data) : previous_(fs::current_path()) {
    path_ = new_temporary_folder();
    if (with_data) {
        for (const char* file : data_files) {
            fs::copy_file(data_dir() / file, path_ / file);
        }
    }
    fs::current_path(path_);
}

// Leaves the folder before deleting it, since Windows does not remove a process's current
// directory. Errors go into a code because a destructor must not throw.
GameDir::~GameDir() {
    std::error_code ignored;
    fs::current_path(previous_, ignored);
    fs::remove_all(path_, ignored);
}

std::string GameDir::read(const std::string& name) const {
    std::ifstream in(path_ / name, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void GameDir::write(const std::string& name, const std::string& content) const {
    std::ofstream(path_ / name, std::ios::binary) << content;
}

bool GameDir::exists(const std::string& name) const {
    return fs::exists(path_ / name);
}

std::optional<std::int64_t> written_record(const std::string& text) {
    // The shortest text accepted has one digit and the brace after the head: 15 + 2 = 17
    // characters.
    if (text.size() < written_head.size() + 2 ||
        text.compare(0, written_head.size(), written_head) != 0 || text.back() != '}') {
        return std::nullopt;
    }
    const char* first = text.data() + written_head.size();
    const char* last = text.data() + text.size() - 1;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value);
    // A leading zero passes only as the whole number: "0" is one character long and is taken, "07"
    // is two and is refused.
    const bool canonical = *first != '0' || last - first == 1;
    // Stopping short of the brace, as at the space in "12 ", means the text was padded; a number
    // too large for 64 bits gives an error.
    if (error != std::errc{} || end != last || !canonical) {
        return std::nullopt;
    }
    return value;
}

std::string written_text_of(std::int64_t record) {
    return written_head + std::to_string(record) + "}";
}

}  // namespace vexilor::testing
