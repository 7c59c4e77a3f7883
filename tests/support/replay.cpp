/*
 * Records what a game reads from its media services, pass by pass, and plays it back to check that
 * the game behaves the same. ReplayRecorder listens to clock, draws, events and pointer and
 * gathers them in a Replay, which format_replay and parse_replay turn into lines of text and back.
 * ReplayFeed scripts the same services from such a Replay, notes what the game takes and throws
 * ReplayError at the first pass that differs. Its calls go in order: check_start, then begin_pass
 * and check_pass for each pass, then check_final. Both classes use the record file in the working
 * folder.
 */
#include "support/replay.hpp"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <sstream>
#include <string_view>

#include "support/state_digest.hpp"

namespace vexilor::testing {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view header = "vexilor-replay 1";
// Kept apart from the full header so that parse_replay can tell a replay of another version from a
// file that is no replay at all.
constexpr std::string_view header_word = "vexilor-replay";
// The game's record file, opened by bare name in the working folder.
constexpr const char* record_file = "highscore.json";

// ---- Writing ----------------------------------------------------------------------------------

std::string quoted(const std::string& text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        // A plain char may be negative; as an unsigned byte it compares properly with 0x7e and its
        // upper half gives an index from 0 to 15.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                // Anything outside printable ASCII becomes \x and exactly two digits, so byte 0xe9
                // is written \xe9 and a digit that follows it in the text cannot be mistaken for
                // part of the escape.
                if (byte < 0x20 || byte > 0x7e) {
                    out += "\\x";
                    out += hex[byte >> 4];
                    out += hex[byte & 0xf];
                } else {
                    out += c;
                }
        }
    }
    return out + '"';
}

std::string event_word(const InputEvent& event) {
    switch (event.kind) {
        case InputEvent::Kind::quit:
            return "q";
        case InputEvent::Kind::key_press:
            return "k" + std::to_string(static_cast<std::int32_t>(event.key));
        case InputEvent::Kind::key_release:
            return "u" + std::to_string(static_cast<std::int32_t>(event.key));
        case InputEvent::Kind::mouse_press:
            return "m" + std::to_string(event.x) + ',' + std::to_string(event.y) + ',' +
                   std::to_string(event.button);
    }
    // Reached only by a kind outside the four above; parse_reading refuses this word.
    return "?";
}

std::string pointer_word(const Point& pointer) {
    return "p" + std::to_string(pointer.x) + ',' + std::to_string(pointer.y);
}

// The readings of one pass, each word led by a space; previous_ticks carries the clock from
// one line to the next.
std::string readings(const ReplayPass& pass, std::uint32_t& previous_ticks) {
    // The words are grouped by kind, pointer first and draws last. The order within a kind is
    // kept, but not how, say, clock readings and draws were interleaved.
    std::string out;
    if (pass.pointer) {
        out += ' ' + pointer_word(*pass.pointer);
    }
    for (const InputEvent& event : pass.events) {
        out += ' ' + event_word(event);
    }
    for (const std::uint32_t reading : pass.ticks) {
        // The clock is written as steps: after a previous reading of 1000, the readings 1016 and
        // 1033 become t16 and t17. The subtraction is done in 64 bits, so a clock that goes back
        // gives a negative step instead of wrapping.
        const std::int64_t delta =
            static_cast<std::int64_t>(reading) - static_cast<std::int64_t>(previous_ticks);
        out += " t" + std::to_string(delta);
        previous_ticks = reading;
    }
    for (const int value : pass.draws) {
        out += " r" + std::to_string(value);
    }
    // A seeded replay needs only the number of draws, because the seed brings back their values.
    if (pass.generated_draws > 0) {
        out += " g" + std::to_string(pass.generated_draws);
    }
    return out;
}

// ---- Reading ----------------------------------------------------------------------------------

[[noreturn]] void fail(std::size_t line, const std::string& what) {
    throw ReplayError("replay line " + std::to_string(line) + ": " + what);
}

template <typename Number>
std::optional<Number> number(std::string_view text) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text has to be the number: from_chars stops quietly at the first character it
    // cannot use, so "12a" is caught by the end pointer. An out-of-range value comes back as an
    // error, and a leading plus sign or space is refused.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// Numbers separated by commas, exactly count of them.
std::optional<std::vector<int>> numbers(std::string_view text, std::size_t count) {
    std::vector<int> values;
    while (true) {
        const std::size_t comma = text.find(',');
        // Without a comma, substr(0, npos) takes all that is left. A trailing comma, as in
        // "10,20,", leaves an empty last piece, which number() refuses.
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

std::string unquoted(std::string_view text, std::size_t line) {
    // The size test keeps a single quote character from passing as both the opening and the
    // closing one.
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
        // This also catches a closing quote that was itself escaped: in "abc\" the outer quotes
        // are cut off first, which leaves a lone backslash at the end.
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
                // Near the end of the text this may give fewer than two characters, hence the size
                // test below. A pair such as 4g fails too, as the conversion stops at the g.
                const std::string_view digits = text.substr(i + 1, 2);
                unsigned value = 0;
                const auto [end, error] =
                    std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
                if (digits.size() != 2 || error != std::errc{} ||
                    end != digits.data() + digits.size()) {
                    fail(line, "\\x must be followed by two hex digits");
                }
                out += static_cast<char>(value);
                // Steps onto the second digit; the loop's own increment then moves past it.
                i += 2;
                break;
            }
            default:
                fail(line, "unknown escape \\" + std::string(1, text[i]));
        }
    }
    return out;
}

void parse_reading(std::string_view word, std::size_t line, bool seeded,
                   std::uint32_t& previous_ticks, ReplayPass& pass) {
    // The word must not be empty, since its first character picks the kind of reading;
    // parse_readings skips empty words before calling.
    const std::string quoted_word = "\"" + std::string(word) + "\"";
    const std::string_view rest = word.substr(1);
    switch (word.front()) {
        case 't': {
            const auto delta = number<std::int64_t>(rest);
            if (!delta) {
                fail(line, "bad clock reading " + quoted_word);
            }
            constexpr std::int64_t ticks_max = std::numeric_limits<std::uint32_t>::max();
            // The step is clamped to 2^32 either way, so the sum cannot overflow 64 bits. A
            // clamped step still lands outside the clock's range from any previous reading, so the
            // check below refuses it: from 1000, t-5 gives 995, while t-1001 is an error.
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
            // Listed draws and a seed exclude each other, as do counted draws and no seed. The
            // seed line has to stand before the start line, so the answer is known by the time any
            // reading is parsed.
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
            // Several counts in one pass add up: g2 g3 means five draws.
            pass.generated_draws += *count;
            return;
        }
        case 'q':
            if (!rest.empty()) {
                fail(line, "unknown reading " + quoted_word);
            }
            pass.events.push_back(InputEvent::quit());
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
            // A pass holds one pointer position at most, just as the recorder keeps only the first
            // one read.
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

ReplayPass parse_readings(std::string_view text, std::size_t line, bool seeded,
                          std::uint32_t& previous_ticks) {
    ReplayPass pass;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        // Repeated or trailing spaces give empty words, which are passed over.
        if (!word.empty()) {
            parse_reading(word, line, seeded, previous_ticks, pass);
        }
        text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
    }
    return pass;
}

std::optional<std::string> read_file(const fs::path& file) {
    // A missing file and an empty one are different results: nullopt here, an empty string below.
    // The replay keeps them apart, since the game may start differently from each.
    if (!fs::exists(file)) {
        return std::nullopt;
    }
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

std::string describe(const std::optional<std::string>& record) {
    return record ? quoted(*record) : "no file";
}

std::string describe(const std::vector<InputEvent>& events) {
    std::string out = "[";
    for (const InputEvent& event : events) {
        // The opening bracket is already one character, so the space goes before every event but
        // the first.
        if (out.size() > 1) {
            out += ' ';
        }
        out += event_word(event);
    }
    return out + "]";
}

// The first word in which two state lines differ, as "recorded ... where the replay has ...".
std::string first_difference(const std::string& recorded, const std::string& replayed) {
    std::istringstream a(recorded);
    std::istringstream b(replayed);
    std::string word_a;
    std::string word_b;
    while (true) {
        // Both sides are read before either is tested, so they stay in step. For "a 3 b" against
        // "a 4 b" the answer names 3 and 4; a side that runs out first is shown as an empty word.
        // Lines that differ only in spacing give an empty answer.
        const bool more_a = static_cast<bool>(a >> word_a);
        const bool more_b = static_cast<bool>(b >> word_b);
        if (!more_a && !more_b) {
            return "";
        }
        if (!more_a || !more_b || word_a != word_b) {
            return "recorded \"" + (more_a ? word_a : "") + "\" where the replay has \"" +
                   (more_b ? word_b : "") + "\"";
        }
    }
}

}  // namespace

std::string format_replay(const Replay& replay) {
    std::string out(header);
    out += '\n';
    // An absent record leaves its line out, while an empty one is written as a pair of quotes, so
    // parse_replay can tell them apart.
    if (replay.record) {
        out += "record " + quoted(*replay.record) + '\n';
    }
    if (replay.seed) {
        out += "seed " + std::to_string(*replay.seed) + '\n';
    }
    // Starting from 0 means the first clock reading is written in full. The count then runs on
    // from the start line through all the passes, and parse_replay has to begin at the same value.
    std::uint32_t previous_ticks = 0;
    out += "start" + readings(replay.start, previous_ticks) + '\n';
    for (const ReplayPass& pass : replay.passes) {
        out += "pass" + readings(pass, previous_ticks) + '\n';
    }
    out += "final " + replay.final_state + '\n';
    if (replay.final_record) {
        out += "final_record " + quoted(*replay.final_record) + '\n';
    }
    return out;
}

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
            if (line != header) {
                // "vexilor-replay 2" is reported as an unknown version because what follows the
                // word is all digits; any other first line, even the right one with a carriage
                // return at its end, is reported as not a replay.
                const std::string version = line.starts_with(std::string(header_word) + ' ')
                                                ? line.substr(header_word.size() + 1)
                                                : std::string();
                if (!version.empty() &&
                    version.find_first_not_of("0123456789") == std::string::npos) {
                    fail(line_number, "version \"" + version +
                                          "\" is not known here; this build reads \"" +
                                          std::string(header) + "\"");
                }
                fail(line_number,
                     "not a replay: the first line must be \"" + std::string(header) + "\"");
            }
            continue;
        }
        // Comment lines are skipped but still counted, so error messages give the line number an
        // editor shows. The first line cannot be a comment, as it was checked above.
        if (line.starts_with('#')) {
            continue;
        }
        if (line.empty()) {
            fail(line_number, "an empty line");
        }
        const std::size_t space = line.find(' ');
        const std::string keyword = line.substr(0, space);
        // This view points into line, which the next getline overwrites, so whatever is kept from
        // it has to be copied within this turn of the loop.
        const std::string_view rest = space == std::string::npos
                                          ? std::string_view()
                                          : std::string_view(line).substr(space + 1);
        // Takes the line's place, after the lines that must come before it.
        const auto place_at = [&](Place wanted, Place after, const char* after_what) {
            // Places only move forward. With a seed already read, a record line is out of place
            // because its place is lower, and a second seed line because it is equal; pass lines
            // alone may repeat.
            if (place > wanted || (place == wanted && wanted != pass_line)) {
                fail(line_number, "\"" + keyword + "\" is out of place here");
            }
            // Optional lines may be left out, but not the one named by after: a pass directly
            // after the header fails here for want of a start line.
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
            replay.final_state = std::string(rest);
        } else if (keyword == "final_record") {
            place_at(end_line, final_line, "the final line");
            replay.final_record = unquoted(rest, line_number);
        } else {
            fail(line_number, "unknown line \"" + keyword + "\"");
        }
    }
    // The final line is required, so a file that stops after any earlier line is refused instead
    // of being played as a shorter game.
    if (place < final_line) {
        throw ReplayError("the replay ends after line " + std::to_string(line_number) +
                          " without its final line: it is cut short");
    }
    return replay;
}

void save_replay(const Replay& replay, const fs::path& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << format_replay(replay);
    // Closing writes out what is still buffered, so a full disk shows in the stream's state before
    // it is tested.
    out.close();
    if (!out) {
        throw ReplayError("cannot write the replay file " + file.string());
    }
}

Replay load_replay(const fs::path& file) {
    std::error_code error;
    // Opening a folder as a stream can succeed on Linux, so the kind of file is asked first. The
    // error code overload also turns a failed lookup into the ReplayError below.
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

int ReplayRandom::draw(int low, int high) {
    // A range of one value, or an upside-down one, gives low without using up an engine output,
    // which keeps later draws where they were.
    if (high <= low) {
        return low;
    }
    // Both ends are included, and the full int range has 2^32 values, which is why the size is
    // worked out in 64 bits.
    const std::uint64_t size =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(high) - low) + 1;
    constexpr std::uint64_t outputs = std::uint64_t{1} << 32;
    // Outputs past the last whole multiple of size are drawn again, since keeping them would
    // favour the low values. For 1 to 6, size is 6 and 2^32 leaves a remainder of 4, so the top
    // four outputs are refused; an output of 8 then gives 1 + 8 % 6 = 3. This arithmetic counts on
    // engine outputs below 2^32.
    const std::uint64_t limit = outputs - outputs % size;
    std::uint64_t output = engine_();
    while (output >= limit) {
        output = engine_();
    }
    return static_cast<int>(static_cast<std::int64_t>(low) +
                            static_cast<std::int64_t>(output % size));
}

// ---- Recording --------------------------------------------------------------------------------

ReplayRecorder::ReplayRecorder(MediaServices& media, std::optional<std::uint32_t> seed)
    : media_(media) {
    std::error_code error;
    // A folder or the like under this name could not be kept as text in the replay, so recording
    // is refused at the start.
    if (fs::exists(record_file, error) && !fs::is_regular_file(record_file, error)) {
        throw ReplayError(std::string(record_file) +
                          " is not a file: a game started with it cannot be replayed");
    }
    // The record is read now, before the game has a chance to write a new one over it.
    replay_.record = read_file(record_file);
    replay_.seed = seed;
    if (seed) {
        random_.emplace(*seed);
        // With a seed the recorder supplies the draws itself, from the same generator that
        // ReplayFeed uses. Without one, the draws are left as they are and each value is noted.
        media_.script_random([this](int low, int high) { return random_->draw(low, high); });
    }
    // The listeners hold this, so the recorder must stay where it is in memory until its
    // destructor removes them.
    media_.listen({
        .ticks = [this](std::uint32_t reading) { current().ticks.push_back(reading); },
        .draw =
            [this](int value) {
                if (random_) {
                    ++current().generated_draws;
                } else {
                    current().draws.push_back(value);
                }
            },
        .events =
            [this](const std::vector<InputEvent>& batch) {
                auto& events = current().events;
                events.insert(events.end(), batch.begin(), batch.end());
            },
        .pointer =
            [this](Point pointer) {
                // Later pointer readings in the same pass are dropped, and ReplayFeed does the
                // same, so reading the pointer twice in a pass makes no difference to the
                // comparison.
                if (!current().pointer) {
                    current().pointer = pointer;
                }
            },
    });
}

ReplayRecorder::~ReplayRecorder() {
    media_.listen({});
    // The random script is taken away only if the constructor put one in.
    if (random_) {
        media_.script_random(nullptr);
    }
}

void ReplayRecorder::next_pass() {
    // A pass in which the game reads nothing still counts: it is written as a bare pass line and
    // played back as an empty pass.
    replay_.passes.emplace_back();
}

Replay ReplayRecorder::finish(const GameState& state) const {
    // Works on a copy, so the recording itself is left as it was. The final record is read from
    // disk at this moment, so the game must have done its last write before this call.
    Replay replay = replay_;
    replay.final_state = describe_state(state);
    std::error_code error;
    if (fs::is_regular_file(state.HIGHSCORE_FILE, error)) {
        replay.final_record = read_file(state.HIGHSCORE_FILE);
    }
    return replay;
}

// ---- Replaying --------------------------------------------------------------------------------

ReplayFeed::ReplayFeed(MediaServices& media, const Replay& replay)
    : media_(media), replay_(replay), pass_(&replay.start) {
    // pass_ already points at the start of the replay handed in, so that replay has to stay alive
    // while the game starts up.
    std::error_code error;
    if (replay.record) {
        std::ofstream out(record_file, std::ios::binary | std::ios::trunc);
        out << *replay.record;
        out.close();
        if (!out) {
            throw ReplayError(std::string("cannot write ") + record_file + " for the replay");
        }
    } else {
        // The recording began without a record file, so one left in the folder would give the game
        // a different start.
        fs::remove(record_file, error);
    }
    if (replay.seed) {
        random_.emplace(*replay.seed);
        media_.script_random([this](int low, int high) { return random_->draw(low, high); });
    } else {
        // A draw beyond the recorded ones gives high; check_pass() reports it.
        media_.script_random([this](int, int high) {
            // The list of draws taken so far doubles as the position in the recorded list. With 4
            // and 2 recorded, the first draw finds it empty and gives 4; once the listener has
            // noted that, the next gives 2, and a third gives high.
            const std::size_t next = taken_.draws.size();
            return next < pass_->draws.size() ? pass_->draws[next] : high;
        });
    }
    // A reading beyond the recorded ones repeats the last; check_pass() reports it.
    media_.script_ticks([this]() -> std::uint32_t {
        const std::size_t next = taken_.ticks.size();
        if (next < pass_->ticks.size()) {
            return pass_->ticks[next];
        }
        return last_ticks_;
    });
    media_.listen({
        .ticks =
            [this](std::uint32_t reading) {
                taken_.ticks.push_back(reading);
                // Kept outside taken_, which begin_pass clears, so a pass with no recorded reading
                // still has the previous pass's time to repeat.
                last_ticks_ = reading;
            },
        .draw =
            [this](int value) {
                if (random_) {
                    ++taken_.generated_draws;
                } else {
                    taken_.draws.push_back(value);
                }
            },
        .events =
            [this](const std::vector<InputEvent>& batch) {
                taken_.events.insert(taken_.events.end(), batch.begin(), batch.end());
            },
        .pointer =
            [this](Point pointer) {
                if (!taken_.pointer) {
                    taken_.pointer = pointer;
                }
            },
    });
}

ReplayFeed::~ReplayFeed() {
    // These callbacks hold this as well. The constructor sets all three in every case, so all
    // three are cleared without a test.
    media_.listen({});
    media_.script_ticks(nullptr);
    media_.script_random(nullptr);
}

void ReplayFeed::check_start() {
    // Has to run before the first begin_pass, which throws away what the start-up took.
    expect(replay_.start, "the start-up");
}

bool ReplayFeed::begin_pass() {
    if (pass_index_ >= replay_.passes.size()) {
        return false;
    }
    // The index moves on at once, so during a pass it is that pass's number counted from 1, which
    // is what check_pass puts in its message.
    pass_ = &replay_.passes[pass_index_++];
    taken_ = ReplayPass{};
    // A pass without a pointer reading leaves the pointer where it was; if the game reads it all
    // the same, check_pass reports that.
    if (pass_->pointer) {
        media_.move_pointer(pass_->pointer->x, pass_->pointer->y);
    }
    for (const InputEvent& event : pass_->events) {
        media_.push_event(event);
    }
    return true;
}

void ReplayFeed::check_pass() {
    // Call it after the game has run the pass and before the next begin_pass, which replaces both
    // sides of the comparison.
    expect(*pass_, "pass " + std::to_string(pass_index_));
}

void ReplayFeed::expect(const ReplayPass& recorded, const std::string& where) {
    // The full comparison decides; the tests below only find words for the difference, and several
    // parts are joined with semicolons.
    if (taken_ == recorded) {
        return;
    }
    std::string what;
    const auto add = [&what](const std::string& part) {
        what += (what.empty() ? "" : "; ") + part;
    };
    if (taken_.events != recorded.events) {
        add("took the events " + describe(taken_.events) + " where the replay has " +
            describe(recorded.events));
    }
    if (taken_.pointer != recorded.pointer) {
        const auto word = [](const std::optional<Point>& p) {
            return p ? pointer_word(*p) : std::string("none");
        };
        add("read the pointer as " + word(taken_.pointer) + " where the replay has " +
            word(recorded.pointer));
    }
    // Counts are enough here, because the clock values were fed from the recording: a difference
    // shows as one reading too many or too few.
    if (taken_.ticks.size() != recorded.ticks.size()) {
        add("read the clock " + std::to_string(taken_.ticks.size()) +
            " times where the replay has " + std::to_string(recorded.ticks.size()));
    }
    if (taken_.draws.size() != recorded.draws.size() ||
        taken_.generated_draws != recorded.generated_draws) {
        // Either the listed or the generated draws are zero, depending on the seed, so the sum is
        // the number of draws in both cases.
        add("drew " + std::to_string(taken_.draws.size() + taken_.generated_draws) +
            " times where the replay has " +
            std::to_string(recorded.draws.size() + recorded.generated_draws));
    }
    throw ReplayError("the game left the replay in " + where + ": it " + what);
}

void ReplayFeed::check_final(const GameState& state) const {
    const std::string replayed = describe_state(state);
    // The state texts must match exactly; first_difference serves only to point at the first word
    // that does not.
    if (replayed != replay_.final_state) {
        throw ReplayError("the replay ends in another state: " +
                          first_difference(replay_.final_state, replayed));
    }
    std::error_code error;
    const std::optional<std::string> record = fs::is_regular_file(state.HIGHSCORE_FILE, error)
                                                  ? read_file(state.HIGHSCORE_FILE)
                                                  : std::nullopt;
    // Comparing the optionals also tells a missing record file from an empty one, which describe
    // shows as "no file" and as a pair of quotes.
    if (record != replay_.final_record) {
        throw ReplayError("the replay ends with the record file " + describe(record) +
                          " where the recording has " + describe(replay_.final_record));
    }
}

}  // namespace vexilor::testing
