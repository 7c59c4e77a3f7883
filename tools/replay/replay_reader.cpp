/*
 * Turns the text of a replay file into a Replay and refuses text that strays from the format.
 * load_replay() reads the file and hands its text to parse_replay(), which takes it line by line,
 * checks that each keyword stands in its place and passes the rest of the line on. Start and pass
 * lines go through parse_readings(), which splits them into words for parse_reading(). The clock
 * value runs on from one of these lines to the next, so they must be parsed in file order.
 * Malformed text ends in a ReplayError, without a partial Replay.
 */
#include "replay/replay_reader.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string_view>
#include <vector>

namespace vexilor {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(std::size_t line, const std::string& what) {
    throw ReplayError("replay line " + std::to_string(line) + ": " + what);
}

// Reads the whole text as one decimal number, or gives nothing. from_chars() takes no leading
// space or plus sign, and a number too large for the type is an error. Comparing end with the end
// of the text refuses leftovers, so "12x" fails although 12 was read.
template <typename Number>
std::optional<Number> number(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Numbers separated by commas, exactly count of them.
std::optional<std::vector<int>> numbers(std::string_view text, std::size_t count) {
    std::vector<int> values;
    // Each round takes the piece before the next comma; without a comma, substr() takes all that
    // is left and the loop ends. "3,4," leaves an empty last piece, which number() refuses.
    while (true) {
        const std::size_t comma = text.find(',');
        const auto value = number<int>(text.substr(0, comma));
        if (!value) {
            return std::nullopt;
        }
        values.push_back(*value);
        if (comma == std::string_view::npos) {
            break;
        }
        text.remove_prefix(comma + 1);
    }
    if (values.size() != count) {
        return std::nullopt;
    }
    return values;
}

// Undoes quoted_text(): drops the outer quotes and resolves the escapes. The text between them
// must be printable ASCII, so a tab or line break can only come in as an escape.
std::string unquoted(std::string_view text, std::size_t line) {
    if (text.size() < 2 || text.front() != '"' || text.back() != '"') {
        fail(line, "the text must stand between double quotes");
    }
    text = text.substr(1, text.size() - 2);
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"') {
            fail(line, "a double quote inside the text must be written \\\"");
        }
        if (byte < 0x20 || byte > 0x7e) {
            fail(line, "a byte outside printable ASCII must be written \\xHH");
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        if (++i == text.size()) {
            fail(line, "the text ends in the middle of an escape");
        }
        switch (text[i]) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'x': {
                // Near the end of the text substr() may give fewer than two characters, and
                // from_chars() would accept a single digit, so the length is checked too. For \x4a
                // value becomes 74, and i then moves past both digits.
                const std::string_view digits = text.substr(i + 1, 2);
                unsigned value = 0;
                const auto [end, error] =
                    std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
                if (digits.size() != 2 || error != std::errc{} ||
                    end != digits.data() + digits.size()) {
                    fail(line, "\\x must be followed by two hex digits");
                }
                out += static_cast<char>(value);
                i += 2;
                break;
            }
            default:
                fail(line, "unknown escape \\" + std::string(1, text[i]));
        }
    }
    return out;
}

// Adds one word to pass: the first letter chooses the kind, the rest gives the value. The word
// must not be empty. Kinds may be mixed freely on a line, as only the order of the words within a
// kind is kept.
void parse_reading(std::string_view word, std::size_t line, bool seeded,
                   std::uint32_t& previous_ticks, ReplayPass& pass) {
    const std::string quoted_word = std::string("\"").append(word).append("\"");
    const std::string_view rest = word.substr(1);
    switch (word.front()) {
        case 't': {
            const auto delta = number<std::int64_t>(rest);
            if (!delta) {
                fail(line, "bad clock reading " + quoted_word);
            }
            // A t word holds the difference from the reading before: after 1000, t-10 gives 990.
            // Clamping keeps the sum from overflowing 64 bits, yet leaves a huge difference out of
            // range from either end: 0 + 4294967296 is too large, and 4294967295 - 4294967296 is
            // below 0.
            constexpr std::int64_t ticks_max = std::numeric_limits<std::uint32_t>::max();
            const std::int64_t reading = static_cast<std::int64_t>(previous_ticks) +
                                         std::clamp(*delta, -ticks_max - 1, ticks_max + 1);
            if (reading < 0 || reading > ticks_max) {
                fail(line, "clock reading " + quoted_word + " leaves the range of ticks()");
            }
            previous_ticks = static_cast<std::uint32_t>(reading);
            pass.ticks.push_back(previous_ticks);
            return;
        }
        case 'r': {
            // With a seed the draws come from the generator and only their number is recorded, so
            // r words and g words exclude each other.
            if (seeded) {
                fail(line, "listed draw " + quoted_word + " in a replay with a seed");
            }
            const auto value = number<int>(rest);
            if (!value) {
                fail(line, "bad draw " + quoted_word);
            }
            pass.draws.push_back(*value);
            return;
        }
        case 'g': {
            if (!seeded) {
                fail(line, "generated draws " + quoted_word + " in a replay without a seed");
            }
            const auto count = number<std::uint64_t>(rest);
            if (!count) {
                fail(line, "bad count of draws " + quoted_word);
            }
            pass.generated_draws += *count;
            return;
        }
        case 'q':
        case 'c':
            if (!rest.empty()) {
                fail(line, "unknown reading " + quoted_word);
            }
            pass.events.push_back(word.front() == 'q' ? InputEvent::quit() : InputEvent::confirm());
            return;
        case 'k':
        case 'u': {
            const auto key = number<std::int32_t>(rest);
            if (!key) {
                fail(line, "bad key symbol in " + quoted_word);
            }
            pass.events.push_back(word.front() == 'k' ? InputEvent::key_press(Key{*key})
                                                      : InputEvent::key_release(Key{*key}));
            return;
        }
        case 'm': {
            const auto values = numbers(rest, 3);
            if (!values || (*values)[2] < 1 || (*values)[2] > 255) {
                fail(line,
                     "a mouse press is mX,Y,B with a button from 1 to 255, not " + quoted_word);
            }
            pass.events.push_back(
                InputEvent::mouse_press((*values)[0], (*values)[1], (*values)[2]));
            return;
        }
        case 'p': {
            const auto values = numbers(rest, 2);
            if (!values) {
                fail(line, "a pointer reading is pX,Y, not " + quoted_word);
            }
            if (pass.pointer) {
                fail(line, "a second pointer reading " + quoted_word);
            }
            pass.pointer = Point{(*values)[0], (*values)[1]};
            return;
        }
        default:
            fail(line, "unknown reading " + quoted_word);
    }
}

// Splits a line's readings at spaces; empty text gives an empty pass. previous_ticks belongs to
// the caller, so the first t word of a line counts from the last reading of the lines before.
ReplayPass parse_readings(std::string_view text, std::size_t line, bool seeded,
                          std::uint32_t& previous_ticks) {
    ReplayPass pass;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        // Two spaces in a row leave an empty word, which has no first letter for parse_reading()
        // to look at.
        if (!word.empty()) {
            parse_reading(word, line, seeded, previous_ticks, pass);
        }
        text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
    }
    return pass;
}

}  // namespace

// Reads the lines in one go, with place recording how far the file has come. A seed line can only
// stand before the start line, so whether draws are listed or generated is settled before the
// first reading is parsed.
Replay parse_replay(const std::string& text) {
    if (text.empty()) {
        throw ReplayError("an empty file is not a replay");
    }
    // Each kind of line has its place; only pass lines may follow one another.
    enum Place { header_line, record_line, seed_line, start_line, pass_line, final_line, end_line };
    Replay replay;
    Place place = header_line;
    std::uint32_t previous_ticks = 0;
    std::size_t line_number = 0;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        ++line_number;
        if (line_number == 1) {
            if (line != replay_header) {
                // A first line made of the header word, a space and digits alone is reported as an
                // unknown version, any other wrong one as not a replay.
                const std::string version = line.starts_with(std::string(replay_header_word) + ' ')
                                                ? line.substr(replay_header_word.size() + 1)
                                                : std::string();
                if (!version.empty() &&
                    version.find_first_not_of("0123456789") == std::string::npos) {
                    fail(line_number, "version \"" + version +
                                          "\" is not known here; this build reads \"" +
                                          std::string(replay_header) + "\"");
                }
                fail(line_number,
                     "not a replay: the first line must be \"" + std::string(replay_header) + "\"");
            }
            continue;
        }
        // Skipped lines still count in line_number, so the messages keep naming the right line of
        // the file.
        if (line.starts_with('#')) {
            continue;
        }
        if (line.empty()) {
            fail(line_number, "an empty line");
        }
        const std::size_t space = line.find(' ');
        const std::string keyword = line.substr(0, space);
        // rest is a view into line: a view of line.substr() would outlive its temporary string. It
        // holds only until the next getline(), so whatever the replay keeps is copied out of it.
        const std::string_view rest = space == std::string::npos
                                          ? std::string_view()
                                          : std::string_view(line).substr(space + 1);
        // Takes the line's place, after the lines that must come before it.
        const auto place_at = [&](Place wanted, Place after, const char* after_what) {
            // place only moves forward. A seed line (2) after the start line (3) is refused, and
            // so is a second seed line (2 against 2), while one pass line may follow another.
            if (place > wanted || (place == wanted && wanted != pass_line)) {
                fail(line_number, "\"" + keyword + "\" is out of place here");
            }
            if (place < after) {
                fail(line_number, "\"" + keyword + "\" must come after " + after_what);
            }
            place = wanted;
        };
        if (keyword == "record") {
            place_at(record_line, header_line, "the header");
            replay.record = unquoted(rest, line_number);
        } else if (keyword == "seed") {
            place_at(seed_line, header_line, "the header");
            const auto seed = number<std::uint32_t>(rest);
            if (!seed) {
                fail(line_number, "the seed must be a whole number from 0 to 4294967295");
            }
            replay.seed = *seed;
        } else if (keyword == "start") {
            place_at(start_line, header_line, "the header");
            replay.start =
                parse_readings(rest, line_number, replay.seed.has_value(), previous_ticks);
        } else if (keyword == "pass") {
            place_at(pass_line, start_line, "the start line");
            replay.passes.push_back(
                parse_readings(rest, line_number, replay.seed.has_value(), previous_ticks));
        } else if (keyword == "final") {
            place_at(final_line, start_line, "the start line");
            if (rest.empty()) {
                fail(line_number, "the final line must give the final state");
            }
            // Kept word for word, since check_final() compares it with describe_state() as plain
            // text.
            replay.final_state = std::string(rest);
        } else if (keyword == "final_record") {
            place_at(end_line, final_line, "the final line");
            replay.final_record = unquoted(rest, line_number);
        } else {
            fail(line_number, "unknown line \"" + keyword + "\"");
        }
    }
    // The final_record line is optional, so having reached the final line is enough.
    if (place < final_line) {
        throw ReplayError("the replay ends after line " + std::to_string(line_number) +
                          " without its final line: it is cut short");
    }
    return replay;
}

Replay load_replay(const std::filesystem::path& file) {
    std::error_code error;
    if (!fs::is_regular_file(file, error)) {
        throw ReplayError("cannot read the replay file " + file.string() + ": not a file");
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    // An empty file marks text as failed; parse_replay() rejects it with its own message.
    text << in.rdbuf();
    if (!in.is_open() || in.bad()) {
        throw ReplayError("cannot read the replay file " + file.string());
    }
    return parse_replay(text.str());
}

}  // namespace vexilor
