/*
 * Drives the real frame loop one pass at a time, either from a scripted clock, draws and queued
 * input or from a replay. Both constructors put their hooks on the media services before building
 * the GameState, so its start-up already meets them. After that every pass goes through run_pass,
 * with the recorder told beforehand, or the replay feed asked beforehand and checked afterwards.
 */
#include "support/scripted_game.hpp"

#include <ostream>
#include <stdexcept>

#include "shell/frame_loop.hpp"

namespace vexilor::testing {

void PrintTo(const SoundStart& start, std::ostream* out) {
    *out << (start.kind == SoundKind::music ? "music " : "effect ") << start.file;
}

ScriptedGame::ScriptedGame(std::uint32_t start_ms, std::optional<std::string> record_text,
                           Recording recording)
    : now_(start_ms) {
    if (record_text) {
        dir.write("highscore.json", *record_text);
    }
    media.set_ticks(now_);
    // The bounds asked for are ignored, so a script may return a value outside them. With 3 and 7
    // queued, the draws give 3, 7, then the idle value for as long as the queue stays empty.
    media.script_random([this](int, int) {
        if (draws_.empty()) {
            return idle_draw_;
        }
        const int value = draws_.front();
        draws_.pop_front();
        return value;
    });
    media.on_sound([this](const std::string& file, SoundKind kind) {
        sounds.push_back(file);
        sound_starts.push_back({kind, file});
    });
    if (recording == Recording::on) {
        recorder_ = std::make_unique<ReplayRecorder>(media);
    }
    state_ = std::make_unique<GameState>(media);
}

void ScriptedGame::set_time(std::uint32_t ms) {
    now_ = ms;
    media.set_ticks(ms);
}

void ScriptedGame::run_one_pass() {
    if (recorder_) {
        recorder_->next_pass();
    }
    run_pass(*state_);
}

void ScriptedGame::pass(int count) {
    for (int i = 0; i < count; ++i) {
        run_one_pass();
    }
}

void ScriptedGame::play(int count, std::uint32_t ms_per_pass) {
    for (int i = 0; i < count; ++i) {
        // The clock moves before the pass: play(3, 16) from 0 runs passes at 16, 32 and 48.
        advance(ms_per_pass);
        run_one_pass();
    }
}

void ScriptedGame::start_game() {
    const Rect& button = state_->start_button.rect;
    click(button.left + button.width / 2, button.top + button.height / 2);
    pass();
}

Replay ScriptedGame::recorded() const {
    if (!recorder_) {
        throw std::logic_error("this game was not started with Recording::on");
    }
    return recorder_->finish(*state_);
}

ReplayGame::ReplayGame(Replay replay) : replay_(std::move(replay)) {
    media.on_sound([this](const std::string& file, SoundKind) { sounds.push_back(file); });
    feed_ = std::make_unique<ReplayFeed>(media, replay_);
    state_ = std::make_unique<GameState>(media);
    feed_->check_start();
}

void ReplayGame::run() {
    while (run_next_pass()) {
    }
    check_end();
}

bool ReplayGame::run_next_pass() {
    // False here means the replay has no pass left, so neither the loop nor the check runs.
    if (!feed_->begin_pass()) {
        return false;
    }
    run_pass(*state_);
    feed_->check_pass();
    return true;
}

void ReplayGame::check_end() const {
    feed_->check_final(*state_);
}

}  // namespace vexilor::testing
