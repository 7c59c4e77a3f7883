/*
 * Writes a Replay as text that parse_replay() can read back. format_replay() puts the lines in the
 * order the reader demands and fills the start and pass lines through readings(), with one clock
 * value carried through all of them. save_replay() puts that text into a file. The functions for
 * single words also serve the replayer's error messages, so a change to them shows in both places.
 */
#include "replay/replay_writer.hpp"

#include <cstdint>
#include <fstream>

namespace vexilor {

namespace {

// The readings of one pass, each word led by a space; previous_ticks carries the clock from
// one line to the next.
std::string readings(const ReplayPass& pass, std::uint32_t& previous_ticks) {
    std::string out;
    if (pass.pointer) {
        out += ' ' + pointer_word(*pass.pointer);
    }
    for (const InputEvent& event : pass.events) {
        out += ' ' + event_word(event);
    }
    for (const std::uint32_t reading : pass.ticks) {
        // Widened to 64 bits because the difference may be negative. Starting from 0, the readings
        // 1000, 1016 and 990 become t1000 t16 t-26.
        const std::int64_t delta =
            static_cast<std::int64_t>(reading) - static_cast<std::int64_t>(previous_ticks);
        out += " t" + std::to_string(delta);
        previous_ticks = reading;
    }
    // A replay with a seed must hold only generated_draws and one without a seed only draws;
    // parse_reading() refuses the other word.
    for (const int value : pass.draws) {
        out += " r" + std::to_string(value);
    }
    if (pass.generated_draws > 0) {
        out += " g" + std::to_string(pass.generated_draws);
    }
    return out;
}

}  // namespace

// Puts any bytes into printable ASCII on a single line, so that a record with line breaks cannot
// break up the line format. unquoted() reverses it.
std::string quoted_text(const std::string& text) {
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char c : text) {
        // Where char is signed, a byte such as 0xe9 is negative and could not index hex; as
        // unsigned it gives e and 9.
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
            return std::string("k").append(std::to_string(static_cast<std::int32_t>(event.key)));
        case InputEvent::Kind::key_release:
            return std::string("u").append(std::to_string(static_cast<std::int32_t>(event.key)));
        case InputEvent::Kind::mouse_press:
            return std::string("m")
                .append(std::to_string(event.x))
                .append(",")
                .append(std::to_string(event.y))
                .append(",")
                .append(std::to_string(event.button));
        case InputEvent::Kind::confirm:
            return "c";
    }
    // Reached only by a kind outside the cases above; the reader refuses this word.
    return "?";
}

std::string pointer_word(const Point& pointer) {
    return std::string("p")
        .append(std::to_string(pointer.x))
        .append(",")
        .append(std::to_string(pointer.y));
}

std::string format_replay(const Replay& replay) {
    std::string out(replay_header);
    out += '\n';
    if (replay.record) {
        out += "record " + quoted_text(*replay.record) + '\n';
    }
    if (replay.seed) {
        out += "seed " + std::to_string(*replay.seed) + '\n';
    }
    // Starts at 0 as in parse_replay(); the two must agree, or every reading would be shifted.
    std::uint32_t previous_ticks = 0;
    out += "start" + readings(replay.start, previous_ticks) + '\n';
    for (const ReplayPass& pass : replay.passes) {
        out += "pass" + readings(pass, previous_ticks) + '\n';
    }
    out += "final " + replay.final_state + '\n';
    if (replay.final_record) {
        out += "final_record " + quoted_text(*replay.final_record) + '\n';
    }
    return out;
}

void save_replay(const Replay& replay, const std::filesystem::path& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << format_replay(replay);
    // Closing flushes what is still buffered, so the check after it also catches a write that
    // fails late, as well as a file that did not open.
    out.close();
    if (!out) {
        throw ReplayError("cannot write the replay file " + file.string());
    }
}

}  // namespace vexilor
