/*
 * Loads a text file whole and hands it out a statement at a time, with helpers that turn words
 * into colours and numbers. The constructor fills lines_, and position_ is the one cursor shared
 * by done, next and next_raw. A nested reader can therefore take lines from inside an
 * each_statement callback, and the outer loop resumes after them. Bad input leaves as a
 * std::runtime_error whose text starts with the file, followed by the line number where a Line is
 * at hand.
 */
#include "description.hpp"

#include <charconv>
#include <fstream>
#include <stdexcept>

namespace assetgen {

namespace {

// '\r' counts as blank because the file is opened in binary mode, so a CRLF file keeps one at the
// end of its lines.
bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string trim(std::string_view text) {
    std::size_t first = 0;
    while (first < text.size() && is_blank(text[first])) {
        ++first;
    }
    std::size_t last = text.size();
    while (last > first && is_blank(text[last - 1])) {
        --last;
    }
    return std::string(text.substr(first, last - first));
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::vector<std::string> split_words(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i])) {
            ++i;
        }
        std::size_t start = i;
        while (i < text.size() && !is_blank(text[i])) {
            ++i;
        }
        if (i > start) {
            words.emplace_back(text.substr(start, i - start));
        }
    }
    return words;
}

bool parse_colour(std::string_view word, Rgba& colour) {
    if (word == "transparent") {
        colour = Rgba{};
        return true;
    }
    if ((word.size() != 7 && word.size() != 9) || word[0] != '#') {
        return false;
    }
    // Alpha starts at 255, so a colour given with six digits comes out opaque.
    std::uint8_t channels[4] = {0, 0, 0, 255};
    // Runs three times for a 7-character word (c * 2 + 1 is 1, 3, 5) and a fourth time for 9
    // characters. The caller's colour is left untouched if a digit is bad.
    for (std::size_t c = 0; c * 2 + 1 < word.size(); ++c) {
        int high = hex_digit(word[1 + c * 2]);
        int low = hex_digit(word[2 + c * 2]);
        if (high < 0 || low < 0) {
            return false;
        }
        channels[c] = static_cast<std::uint8_t>(high * 16 + low);
    }
    colour = Rgba{channels[0], channels[1], channels[2], channels[3]};
    return true;
}

Description::Description(const std::filesystem::path& file) : file_(file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error(file.string() + ": cannot be opened");
    }
    std::string line;
    while (std::getline(in, line)) {
        lines_.push_back(line);
    }
}

// Moves position_ past blank and comment lines, so a next_raw after it starts at the statement
// found, not at the lines skipped.
bool Description::done() {
    while (position_ < lines_.size()) {
        std::string text = trim(lines_[position_]);
        if (!text.empty() && text[0] != '#') {
            return false;
        }
        ++position_;
    }
    return true;
}

Line Description::next() {
    if (done()) {
        fail("ends too early");
    }
    // done() has stopped at a non-blank line, so the words of a statement are not empty and
    // callers may use words.front().
    return next_raw();
}

void Description::each_statement(
    const std::function<bool(const Line& line, const std::string& key)>& read) {
    while (!done()) {
        const Line line = next();
        const std::string& key = line.words.front();
        if (!read(line, key)) {
            fail(line, "unknown word '" + key + "'");
        }
    }
}

Line Description::next_raw() {
    if (position_ >= lines_.size()) {
        fail("ends too early");
    }
    Line line;
    // Taken before position_ moves on; people count lines from 1.
    line.number = static_cast<int>(position_) + 1;
    line.text = trim(lines_[position_]);
    line.words = split_words(line.text);
    ++position_;
    return line;
}

void Description::fail(const Line& line, std::string_view message) const {
    throw std::runtime_error(file_.string() + ":" + std::to_string(line.number) + ": " +
                             std::string(message));
}

void Description::fail(std::string_view message) const {
    throw std::runtime_error(file_.string() + ": " + std::string(message));
}

void Description::expect_words(const Line& line, std::size_t count) const {
    if (line.words.size() != count) {
        // count includes the keyword itself, so a count of 3 is reported as 2 values.
        fail(line, "'" + line.words.front() + "' takes " + std::to_string(count - 1) + " value(s)");
    }
}

double Description::number(const Line& line, const std::string& word) const {
    double value = 0.0;
    const char* end = word.data() + word.size();
    auto [stop, error] = std::from_chars(word.data(), end, value);
    // stop must reach the end of the word, or "12px" would pass as 12.
    if (error != std::errc{} || stop != end) {
        fail(line, "'" + word + "' is not a number");
    }
    return value;
}

int Description::whole(const Line& line, const std::string& word) const {
    int value = 0;
    const char* end = word.data() + word.size();
    auto [stop, error] = std::from_chars(word.data(), end, value);
    if (error != std::errc{} || stop != end) {
        fail(line, "'" + word + "' is not a whole number");
    }
    return value;
}

}  // namespace assetgen
