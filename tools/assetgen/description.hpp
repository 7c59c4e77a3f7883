#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace assetgen {

// One line of a description file, split into words at blanks.
struct Line {
    int number = 0;
    std::string text;
    std::vector<std::string> words;
};

// A description file read line by line. Lines whose first non-blank character is '#' are
// comments and blank lines are skipped, except where a reader asks for raw lines (grids).
// Every error names the file and line.
class Description {
  public:
    explicit Description(const std::filesystem::path& file);

    const std::filesystem::path& path() const { return file_; }

    // True when no statement (non-blank, non-comment line) is left.
    bool done();
    // The next statement; fails at the end of the file.
    Line next();
    // The next line as written, blank or not, without its surrounding blanks.
    Line next_raw();
    // Hands every statement left to `read` with its first word, its keyword; `read` gives false
    // for a keyword it does not know, and reading fails there, naming it.
    void each_statement(const std::function<bool(const Line& line, const std::string& key)>& read);

    [[noreturn]] void fail(const Line& line, std::string_view message) const;
    [[noreturn]] void fail(std::string_view message) const;

    // Fails unless the line has exactly count words.
    void expect_words(const Line& line, std::size_t count) const;

    double number(const Line& line, const std::string& word) const;
    int whole(const Line& line, const std::string& word) const;

  private:
    std::filesystem::path file_;
    std::vector<std::string> lines_;
    std::size_t position_ = 0;
};

// An 8-bit RGBA colour.
struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0;

    bool operator==(const Rgba&) const = default;
};

// Reads "#RRGGBB", "#RRGGBBAA" or "transparent"; false when the word is none of them.
bool parse_colour(std::string_view word, Rgba& colour);

// Splits text at blanks.
std::vector<std::string> split_words(std::string_view text);

}  // namespace assetgen
