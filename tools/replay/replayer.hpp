#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "media/media_services.hpp"
#include "replay/replay.hpp"
#include "replay/replay_random.hpp"
#include "rules/game_state.hpp"

namespace vexilor {

// Hands a game, through its MediaServices, what a replay recorded: the record file, the clock
// readings and draws in order, and each pass's input and pointer. After each pass it checks that
// the game took exactly what the recording holds for it, no more and no less.
class ReplayFeed {
  public:
    // Writes or removes the record file in the working folder and scripts media's clock and
    // chance; the game's start-up comes next.
    ReplayFeed(MediaServices& media, const Replay& replay);
    ~ReplayFeed();
    ReplayFeed(const ReplayFeed&) = delete;
    ReplayFeed& operator=(const ReplayFeed&) = delete;

    // Throws ReplayError when the start-up did not take what was recorded.
    void check_start();
    // Readies the next recorded pass: its pointer and its input. False when there is none.
    bool begin_pass();
    // Throws ReplayError when the pass just run did not take what was recorded for it.
    void check_pass();
    // Throws ReplayError when the game's state or record file differ from the recorded end.
    void check_final(const GameState& state) const;

  private:
    void expect(const ReplayPass& recorded, const std::string& where);

    MediaServices& media_;
    const Replay& replay_;
    const ReplayPass* pass_;
    std::size_t pass_index_ = 0;
    std::optional<ReplayRandom> random_;
    // What the game took of pass_ so far, and the last clock reading it took.
    ReplayPass taken_;
    std::uint32_t last_ticks_ = 0;
};

}  // namespace vexilor
