/*
 * Records a game by hooking into its MediaServices. The constructor saves the record file, then
 * installs callbacks that append to current(), the start-up or the newest pass. finish() returns a
 * copy completed with the final state, so recording can go on.
 */
#include "replay/recorder.hpp"

#include <filesystem>
#include <string>
#include <system_error>

#include "replay/state_digest.hpp"

namespace vexilor {

namespace fs = std::filesystem;

ReplayRecorder::ReplayRecorder(MediaServices& media, std::optional<std::uint32_t> seed)
    : media_(media) {
    std::error_code error;
    if (fs::exists(replay_record_file, error) && !fs::is_regular_file(replay_record_file, error)) {
        throw ReplayError(std::string(replay_record_file) +
                          " is not a file: a game started with it cannot be replayed");
    }
    // Read before the game can change it, so construct the recorder before the GameState.
    replay_.record = read_record_file(replay_record_file);
    replay_.seed = seed;
    if (seed) {
        random_.emplace(*seed);
        media_.script_random([this](int low, int high) { return random_->draw(low, high); });
    }
    media_.listen({
        .ticks = [this](std::uint32_t reading) { current().ticks.push_back(reading); },
        .draw =
            [this](int value) {
                // Seeded draws can be generated again, so a count is enough.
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
                // Keeps only the pass's first reading.
                if (!current().pointer) {
                    current().pointer = pointer;
                }
            },
    });
}

// The callbacks hold this, so they must be removed before the recorder goes.
ReplayRecorder::~ReplayRecorder() {
    media_.listen({});
    if (random_) {
        media_.script_random(nullptr);
    }
}

void ReplayRecorder::next_pass() {
    replay_.passes.emplace_back();
}

Replay ReplayRecorder::finish(const GameState& state) const {
    Replay replay = replay_;
    replay.final_state = describe_state(state);
    std::error_code error;
    // Without a regular file, final_record stays empty.
    if (fs::is_regular_file(state.HIGHSCORE_FILE, error)) {
        replay.final_record = read_record_file(state.HIGHSCORE_FILE);
    }
    return replay;
}

}  // namespace vexilor
