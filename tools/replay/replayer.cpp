/*
 * Plays a recording back to a game and compares what the game took with what was recorded. The
 * constructor prepares the record file and hooks into the media; after the game's start-up comes
 * check_start(), then begin_pass(), the game's pass and check_pass() in turn until begin_pass()
 * returns false, and last check_final(). The scripts hand out values from pass_, while the
 * listeners collect in taken_ what the game took. expect() compares the two and throws on a
 * difference.
 */
#include "replay/replayer.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "replay/replay_writer.hpp"
#include "replay/state_digest.hpp"

namespace vexilor {

namespace fs = std::filesystem;

namespace {

// Keeps a missing file apart from an empty one, which shows as two quotes.
std::string describe(const std::optional<std::string>& record) {
    return record ? quoted_text(*record) : "no file";
}

std::string describe(const std::vector<InputEvent>& events) {
    std::string out = "[";
    for (const InputEvent& event : events) {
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
        // Both sides advance on every round, so the words stay paired. "level=2 lives=3" against
        // "level=2 lives=1" passes the first pair and reports the second; a side that has run out
        // shows as empty quotes.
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

// Keeps references to media and replay and a pointer into replay, so both must outlive the feed.
// pass_ begins at the start line, so the hooks serve the start-up before any begin_pass().
ReplayFeed::ReplayFeed(MediaServices& media, const Replay& replay)
    : media_(media), replay_(replay), pass_(&replay.start) {
    std::error_code error;
    if (replay.record) {
        std::ofstream out(replay_record_file, std::ios::binary | std::ios::trunc);
        out << *replay.record;
        out.close();
        if (!out) {
            throw ReplayError(std::string("cannot write ") + replay_record_file +
                              " for the replay");
        }
    } else {
        // A record file left from an earlier run would otherwise stand where the recording had
        // none.
        fs::remove(replay_record_file, error);
    }
    if (replay.seed) {
        random_.emplace(*replay.seed);
        media_.script_random([this](int low, int high) { return random_->draw(low, high); });
    } else {
        // A draw beyond the recorded ones gives high; check_pass() reports it.
        media_.script_random([this](int, int high) {
            // The number of draws already taken is the position of the next one, and it moves on
            // only when the draw listener below stores a value. With 4 and 9 recorded, the first
            // call gives 4 and, once that is stored, the next gives 9.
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
                // A recorded pass has room for one pointer reading, so only the first of a pass is
                // kept.
                if (!taken_.pointer) {
                    taken_.pointer = pointer;
                }
            },
    });
}

ReplayFeed::~ReplayFeed() {
    // The hooks hold this feed's address, so they must be taken out before it is gone.
    media_.listen({});
    media_.script_ticks(nullptr);
    media_.script_random(nullptr);
}

void ReplayFeed::check_start() {
    expect(replay_.start, "the start-up");
}

// Starts taken_ afresh, so the pass before must be checked first. last_ticks_ is kept, so a pass
// without recorded readings still repeats the latest clock value instead of 0.
bool ReplayFeed::begin_pass() {
    if (pass_index_ >= replay_.passes.size()) {
        return false;
    }
    // The index moves on here, so during the pass it is the pass's number counted from 1, as
    // check_pass() names it.
    pass_ = &replay_.passes[pass_index_++];
    taken_ = ReplayPass{};
    if (pass_->pointer) {
        media_.move_pointer(pass_->pointer->x, pass_->pointer->y);
    }
    for (const InputEvent& event : pass_->events) {
        media_.queue_input(event);
    }
    return true;
}

void ReplayFeed::check_pass() {
    expect(*pass_, "pass " + std::to_string(pass_index_));
}

// One comparison decides; the parts after it only gather the differences, joined by semicolons, so
// that one message names them together.
void ReplayFeed::expect(const ReplayPass& recorded, const std::string& where) {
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
    if (taken_.ticks.size() != recorded.ticks.size()) {
        add("read the clock " + std::to_string(taken_.ticks.size()) +
            " times where the replay has " + std::to_string(recorded.ticks.size()));
    }
    if (taken_.draws.size() != recorded.draws.size() ||
        taken_.generated_draws != recorded.generated_draws) {
        add("drew " + std::to_string(taken_.draws.size() + taken_.generated_draws) +
            " times where the replay has " +
            std::to_string(recorded.draws.size() + recorded.generated_draws));
    }
    throw ReplayError("the game left the replay in " + where + ": it " + what);
}

void ReplayFeed::check_final(const GameState& state) const {
    const std::string replayed = describe_state(state);
    if (replayed != replay_.final_state) {
        throw ReplayError("the replay ends in another state: " +
                          first_difference(replay_.final_state, replayed));
    }
    std::error_code error;
    // An empty optional stands for a missing file, as it does in the recorded final_record.
    const std::optional<std::string> record = fs::is_regular_file(state.HIGHSCORE_FILE, error)
                                                  ? read_record_file(state.HIGHSCORE_FILE)
                                                  : std::nullopt;
    if (record != replay_.final_record) {
        throw ReplayError("the replay ends with the record file " + describe(record) +
                          " where the recording has " + describe(replay_.final_record));
    }
}

}  // namespace vexilor
