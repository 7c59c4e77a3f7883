#pragma once

#include <cstdint>
#include <optional>

#include "media/media_services.hpp"
#include "replay/replay.hpp"
#include "replay/replay_random.hpp"
#include "rules/game_state.hpp"

namespace vexilor {

// Writes down everything a MediaServices hands the game, pass by pass. What comes before the
// first next_pass() is the start-up. The record file is read by its bare name, in the working
// folder, when recording starts and when it finishes. A change made to it from outside during
// the game is not written down, and would not replay.
class ReplayRecorder {
  public:
    // Listens to media until destroyed. With a seed, the recorder makes the game's draws
    // itself, from ReplayRandom(seed), and only counts them.
    explicit ReplayRecorder(MediaServices& media, std::optional<std::uint32_t> seed = std::nullopt);
    ~ReplayRecorder();
    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    // What follows belongs to a new pass.
    void next_pass();
    // The recording so far, ended with the game's state and record file as they are now.
    Replay finish(const GameState& state) const;

  private:
    ReplayPass& current() { return replay_.passes.empty() ? replay_.start : replay_.passes.back(); }

    MediaServices& media_;
    Replay replay_;
    std::optional<ReplayRandom> random_;
};

}  // namespace vexilor
