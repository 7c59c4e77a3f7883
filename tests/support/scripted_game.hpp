#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "media/media_services.hpp"
#include "replay/recorder.hpp"
#include "replay/replayer.hpp"
#include "rules/game_state.hpp"
#include "shell/window_facts.hpp"
#include "support/game_dir.hpp"

namespace vexilor::testing {

// A sound the game started: as an effect or in the music stream, and from which file.
struct SoundStart {
    SoundKind kind;
    std::string file;

    friend bool operator==(const SoundStart&, const SoundStart&) = default;
};
void PrintTo(const SoundStart& start, std::ostream* out);

// The real game in a temporary folder on SDL's dummy drivers, with only its time, chance and
// input scripted: passes of the very frame loop the program runs, one at a time.
class ScriptedGame {
  public:
    // Whether the game writes down everything it is handed, to be saved as a replay.
    enum class Recording { off, on };

    // Starts the game up with the clock at start_ms, and with "highscore.json" holding
    // record_text when it is given.
    explicit ScriptedGame(std::uint32_t start_ms = 0,
                          std::optional<std::string> record_text = std::nullopt,
                          Recording recording = Recording::off);

    GameDir dir;
    MediaServices media{window_caption, picture_width, picture_height};

    GameState& state() { return *state_; }

    // Time: the clock that ticks() reads.
    void set_time(std::uint32_t ms);
    void advance(std::uint32_t ms) { set_time(now_ + ms); }
    std::uint32_t now() const { return now_; }

    // Chance: the next draws of random_int, in order. Once they run out every draw gives
    // idle_draw, 1000 by default: no enemy fires and the mystery ship stays at rest.
    void draws(std::initializer_list<int> values) { draws_.insert(draws_.end(), values); }
    void draw_when_idle(int value) { idle_draw_ = value; }
    std::size_t draws_left() const { return draws_.size(); }

    // Input, handled by the next pass.
    void press(Key key) { media.queue_input(InputEvent::key_press(key)); }
    void release(Key key) { media.queue_input(InputEvent::key_release(key)); }
    void click(int x, int y, int button = 1) {
        media.queue_input(InputEvent::mouse_press(x, y, button));
    }
    void quit() { media.queue_input(InputEvent::quit()); }

    // Runs passes of the frame loop, the clock standing still.
    void pass(int count = 1);
    // Runs passes with the clock moving on by ms_per_pass before each.
    void play(int count, std::uint32_t ms_per_pass);
    // From the start screen: a press on the start button, and the pass that handles it.
    void start_game();

    // Every sound file the game has started, in order.
    std::vector<std::string> sounds;
    // The same, each with whether it started as an effect or in the music stream.
    std::vector<SoundStart> sound_starts;
    // The frame as last presented.
    Picture frame() const { return media.read_frame(); }

    // With Recording::on: everything the game has been handed so far, ended with its state and
    // record file as they are now. Passes run other than by pass(), play() and start_game()
    // are counted into the pass before them.
    Replay recorded() const;

  private:
    void run_one_pass();

    std::uint32_t now_ = 0;
    std::deque<int> draws_;
    int idle_draw_ = 1000;
    std::unique_ptr<ReplayRecorder> recorder_;
    std::unique_ptr<GameState> state_;
};

// A game played again from a replay, on SDL's dummy drivers in a temporary folder: the
// recorded record file, clock readings, draws, input and pointer, through the very frame loop.
class ReplayGame {
  public:
    // Starts the game up as recorded. Throws ReplayError when the start-up leaves the replay.
    explicit ReplayGame(Replay replay);

    GameDir dir;
    MediaServices media{window_caption, picture_width, picture_height};

    GameState& state() { return *state_; }
    const Replay& replay() const { return replay_; }

    // Runs every recorded pass, then compares the game's state and record file with the
    // recorded end. Throws ReplayError at the first pass that takes other readings, draws or
    // input than recorded, or when the end differs.
    void run();
    // The same a pass at a time: runs the next recorded pass and gives true, or gives false when
    // every pass has run. Throws ReplayError when the pass takes other readings, draws or input
    // than recorded.
    bool run_next_pass();
    // Throws ReplayError when the game's state or record file differ from the recorded end.
    void check_end() const;

    // Every sound file the game has started, in order.
    std::vector<std::string> sounds;

  private:
    Replay replay_;
    std::unique_ptr<ReplayFeed> feed_;
    std::unique_ptr<GameState> state_;
};

}  // namespace vexilor::testing
